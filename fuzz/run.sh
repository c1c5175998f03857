#!/usr/bin/env bash
# Runs the fuzz harnesses against the AddressSanitizer + UndefinedBehaviorSanitizer build, one after
# the other in a single process at a time (the machine has two cores).
# Usage: fuzz/run.sh [--smoke | --seconds N | --runs N] [harness...]
#   --smoke      60 seconds per harness (the CI run)
#   --seconds N  N seconds per harness (default 600)
#   --runs N     N executions per harness
#   harness      names such as program_bytes, execute_block (default: all of them)
# Findings (crashing inputs) go to fuzz/findings/; new corpus entries to build/fuzz-corpus/ (not kept).
# A summary line per harness is appended to build/fuzz-runs.log.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=600)
case "${1:-}" in
    --smoke) limit=(-max_total_time=60); shift ;;
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
esac
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
    harnesses=(program_bytes program_structure render arrow_import execute_block)
fi

python3 -c "import atheris" 2>/dev/null || python3 -m pip install --quiet --disable-pip-version-check "atheris>=2.3"
if [ -z "${VANTREL_BUILD_DIR:-}" ]; then
    scripts/setup.sh
    VANTREL_BUILD_DIR=$(scripts/build_sanitize.sh)
fi
case "$VANTREL_BUILD_DIR" in /*) ;; *) VANTREL_BUILD_DIR="$PWD/$VANTREL_BUILD_DIR" ;; esac
export VANTREL_BUILD_DIR
if grep -q '^VANTREL_SANITIZE:STRING=.\+' "$VANTREL_BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
    # One fuzzing process lives for the whole run: leaks are checked by the sanitizer test run instead.
    export VANTREL_DETECT_LEAKS=0
    # shellcheck source=scripts/sanitizer_env.sh
    source scripts/sanitizer_env.sh
fi

mkdir -p fuzz/findings build/fuzz-corpus
status=0
for harness in "${harnesses[@]}"; do
    seeds="fuzz/corpus/$harness"
    case "$harness" in program_bytes | program_structure) seeds=fuzz/corpus/programs ;; esac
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
    echo "$(date -u +%FT%TZ) $harness runs=$runs $outcome build=$VANTREL_BUILD_DIR" | tee -a build/fuzz-runs.log
done
exit $status
