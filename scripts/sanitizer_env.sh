# Sourced, not run: the environment under which the (uninstrumented) interpreter loads the sanitizer
# build of the module. Used by scripts/test.sh --sanitize and fuzz/run.sh.
#
# The ASan and UBSan runtimes are preloaded because the interpreter itself is not linked against them.
#
# Leaks: LeakSanitizer checks the native heap when the interpreter exits (VANTREL_DETECT_LEAKS=0 turns
# it off). The interpreter then allocates with malloc (PYTHONMALLOC=malloc) so that every block and
# every pointer inside Python objects is visible to it, and scripts/lsan_suppressions.txt suppresses
# blocks the interpreter and the libraries it loads (numpy) leave behind at exit. Reference leaks of
# Python objects are checked by tests/test_reliability_repetition.py instead.
sanitizer_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
if [ "${VANTREL_DETECT_LEAKS:-1}" = 1 ]; then
    export PYTHONMALLOC=malloc
    export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$sanitizer_root/scripts/lsan_suppressions.txt:print_suppressions=0}
else
    export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0}
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
