#!/bin/bash
# Builds Morvidan and runs every test: the suite, the suite again under the address and
# undefined-behaviour sanitizers, then each fuzz target for a bounded time (FUZZ_SECONDS), then
# nodes on several machines sharing the board over a network file system (as root with FUSE).
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in default sanitize; do
  echo "==== $preset build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
bash tools/fuzz.sh
bash tools/cluster_test.sh build/morvidan
