#!/usr/bin/env bash
# Sets up, builds and runs the benchmark: three data steps over generated rows, the engine against a
# plain Python loop, DuckDB and Polars, printing rows per second and ratios.
# Usage: bench/run.sh [--rows N] [--repeat K]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python3 -m pip install -q -r bench/requirements.txt
build_dir=$(scripts/build.sh build/release)
PYTHONPATH="$PWD/$build_dir:$PWD/tests:$PWD/python${PYTHONPATH:+:$PYTHONPATH}" python3 bench/bench.py "$@"
