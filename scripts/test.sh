#!/usr/bin/env bash
# Sets up, builds and runs every test: the C++ unit tests and the pytest suites.
# Usage: scripts/test.sh [--sanitize] [pytest arguments...]
#   --sanitize  builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the suites under them.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=1
    shift
fi

scripts/setup.sh

if [ $sanitize -eq 1 ]; then
    build_dir=$(scripts/build.sh build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_SANITIZE=address,undefined)
    # The interpreter itself is not instrumented: load the runtime first and ignore its own leaks.
    export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
    build_dir=$(scripts/build.sh build/release)
fi

if [ -x "$build_dir/vantrel_cpp_tests" ]; then
    "$build_dir/vantrel_cpp_tests" --gtest_brief=1
fi
PYTHONPATH="$PWD/$build_dir:$PWD/python${PYTHONPATH:+:$PYTHONPATH}" python3 -m pytest -q tests "$@"
