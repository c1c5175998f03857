#!/usr/bin/env bash
# Builds the extension module (and the C++ unit tests) into a build directory; prints its path.
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/release}
shift || true
cmake -S . -B "$build_dir" -G Ninja -DVANTREL_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$build_dir" >&2
echo "$build_dir"
