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
# The interpreter binary itself, not a launcher script: under the sanitizer environment every process
# started is instrumented, and a launcher's short-lived shells would report their own leaks.
python=$(python3 -c 'import sys; print(sys.executable)')

if [ $sanitize -eq 1 ]; then
    build_dir=$(scripts/build_sanitize.sh)
    # shellcheck source=scripts/sanitizer_env.sh
    source scripts/sanitizer_env.sh
else
    build_dir=$(scripts/build.sh build/release)
fi

if [ -x "$build_dir/vantrel_cpp_tests" ]; then
    # The unit tests embed an interpreter that is never finalised: LeakSanitizer watches the pytest run.
    ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0" "$build_dir/vantrel_cpp_tests" --gtest_brief=1
fi
export PYTHONPATH="$PWD/$build_dir:$PWD/python${PYTHONPATH:+:$PYTHONPATH}"
"$python" -m pytest -q tests "$@"
# Most programs run in the compiled row loop; the suite runs once more with the interpreter alone, so
# that both loops stay held to every expectation.
echo "again with the interpreted row loop only:"
VANTREL_ROW_LOOP=interpreted "$python" -m pytest -q tests "$@"
