#!/usr/bin/env bash
# Runs the fuzz harnesses against the AddressSanitizer + UndefinedBehaviorSanitizer build, one after
# the other in a single process at a time (the machine has two cores).
# Usage: fuzz/run.sh [--smoke | --seconds N | --runs N] [harness...]
#   --smoke      60 seconds per harness from a fixed seed (the CI run: the same inputs on every machine)
#   --seconds N  N seconds per harness (default 600)
#   --runs N     N executions per harness
#   harness      names such as program_bytes, execute_block, row_loops (default: all of them)
# Findings (crashing inputs) go to fuzz/findings/; new corpus entries to build/fuzz-corpus/ (not kept).
# A summary line per harness is appended to build/fuzz-runs.log.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=600)
case "${1:-}" in
    --smoke) limit=(-max_total_time=60 -seed=20261213); export PYTHONHASHSEED=0; shift ;;
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
esac
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
    harnesses=(program_bytes program_structure render arrow_import execute_block row_loops)
fi

python3 -c "import atheris" 2>/dev/null || python3 -m pip install --quiet --disable-pip-version-check "atheris>=2.3"
if [ -z "${VANTREL_BUILD_DIR:-}" ]; then
    scripts/setup.sh
    VANTREL_BUILD_DIR=$(scripts/build_sanitize.sh)
fi
case "$VANTREL_BUILD_DIR" in /*) ;; *) VANTREL_BUILD_DIR="$PWD/$VANTREL_BUILD_DIR" ;; esac
export VANTREL_BUILD_DIR
if grep -q '^VANTREL_SANITIZE:STRING=.\+' "$VANTREL_BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
    # See fuzz/coverage_bridge.c: without it libFuzzer sees no coverage under the sanitizer runtimes.
    export VANTREL_ATHERIS_CORE
    VANTREL_ATHERIS_CORE=$(python3 -c 'import atheris, glob, os
print(glob.glob(os.path.join(os.path.dirname(atheris.__file__), "core_with_libfuzzer*.so"))[0])')
    bridge="$VANTREL_BUILD_DIR/fuzz_coverage_bridge.so"
    if [ ! "$bridge" -nt fuzz/coverage_bridge.c ]; then
        cc -O2 -shared -fPIC -o "$bridge" fuzz/coverage_bridge.c -ldl
    fi
    # One fuzzing process lives for the whole run: leaks are checked by the sanitizer test run instead.
    export VANTREL_DETECT_LEAKS=0
    # shellcheck source=scripts/sanitizer_env.sh
    source scripts/sanitizer_env.sh
    export LD_PRELOAD="$bridge $LD_PRELOAD" ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
fi

mkdir -p fuzz/findings build/fuzz-corpus
status=0
for harness in "${harnesses[@]}"; do
    seeds="fuzz/corpus/$harness"
    case "$harness" in
        program_bytes | program_structure) seeds=fuzz/corpus/programs ;;
        row_loops) seeds=fuzz/corpus/execute_block ;;
    esac
    work="build/fuzz-corpus/$harness"
    mkdir -p "$work"
    log="build/fuzz-$harness.log"
    echo "fuzzing $harness (${limit[*]})"
    outcome=clean
    if ! python3 "fuzz/fuzz_$harness.py" "${limit[@]}" -max_len=65536 -len_control=0 -timeout=30 \
            -rss_limit_mb=6000 -print_final_stats=1 -artifact_prefix="fuzz/findings/$harness-" \
            "$work" "$seeds" </dev/null >"$log" 2>&1; then
        status=1
        outcome=finding
        echo "FINDING in $harness: see $log and fuzz/findings/" >&2
        tail -n 40 "$log" >&2
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    corpus=$(grep -o 'corp: [0-9]*/[0-9a-zA-Z]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
    summary="$(date -u +%FT%TZ) $harness runs=$runs corpus=${corpus:-?} $outcome build=$VANTREL_BUILD_DIR"
    echo "$summary"
    # The record of runs is a convenience: failing to write it must not fail the run.
    echo "$summary" >>build/fuzz-runs.log || echo "could not append to build/fuzz-runs.log" >&2
done
exit $status
