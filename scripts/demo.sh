#!/usr/bin/env bash
# Sets up, builds and runs the demo data step over generated data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=$(scripts/build.sh build/release)
PYTHONPATH="$PWD/$build_dir:$PWD/python${PYTHONPATH:+:$PYTHONPATH}" python3 scripts/demo.py "$@"
