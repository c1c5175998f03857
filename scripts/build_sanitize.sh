#!/usr/bin/env bash
# Builds the AddressSanitizer + UndefinedBehaviorSanitizer variant of the module and the C++ unit tests
# into build/sanitize; prints its path. Used by scripts/test.sh --sanitize and fuzz/run.sh.
#
# -O1 with line tables only (-g1): reports still name functions, files and lines (inlined frames
# included), and the build takes about half the compile time of -O2 -g, which matters on CI where it
# is built from scratch on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/build.sh build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DVANTREL_SANITIZE=address,undefined
