# Sourced, not run: the environment under which the (uninstrumented) interpreter loads the sanitizer
# build of the module. Used by scripts/test.sh --sanitize and fuzz/run.sh.
#
# The ASan and UBSan runtimes are preloaded because the interpreter itself is not linked against them.
# The interpreter allocates with malloc (PYTHONMALLOC=malloc) so that LeakSanitizer sees every block
# and every pointer inside Python objects; the interpreter's and its libraries' own allocations that
# are never freed by design are suppressed by scripts/lsan_suppressions.txt, whose entries name only
# allocation sites outside the engine, so a block the engine loses is still reported.
sanitizer_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
export PYTHONMALLOC=malloc
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$sanitizer_root/scripts/lsan_suppressions.txt:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
