# Sourced, not run: the environment under which the (uninstrumented) interpreter loads the sanitizer
# build of the module. Used by scripts/test.sh --sanitize and fuzz/run.sh.
#
# The ASan and UBSan runtimes are preloaded because the interpreter itself is not linked against them.
#
# Leaks: by default the engine's leaks are checked by tests/test_reliability_repetition.py (native heap
# in use and reference counts of payload objects stay flat over repeated calls), because at exit the
# interpreter and the libraries it loads (pyarrow, numpy) leave blocks that LeakSanitizer reports as
# leaks. VANTREL_DETECT_LEAKS=1 turns LeakSanitizer on as well: the interpreter then allocates with
# malloc (PYTHONMALLOC=malloc) so that every block and every pointer inside Python objects is visible,
# and scripts/lsan_suppressions.txt suppresses the interpreter's own allocation sites only, so a block
# the engine loses is still reported.
sanitizer_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
if [ "${VANTREL_DETECT_LEAKS:-0}" = 1 ]; then
    export PYTHONMALLOC=malloc
    export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$sanitizer_root/scripts/lsan_suppressions.txt:print_suppressions=0}
else
    export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0}
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
