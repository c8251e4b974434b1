#!/bin/bash
# Builds Morvidan in Release with warnings as errors, then runs every test: the suite, the suite
# again under the address and undefined-behaviour sanitizers, then each fuzz target for a bounded
# time (FUZZ_SECONDS), then nodes on several machines sharing the board over GlusterFS and over
# CephFS (as root with FUSE).
set -euo pipefail
cd "$(dirname "$0")/.."
# First a Release build of everything, the tests included, with warnings as errors: the build
# stays free of warnings.
echo "==== release-werror build"
cmake --preset release-werror > /dev/null
cmake --build --preset release-werror
for preset in default sanitize; do
  echo "==== $preset build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
bash tools/fuzz.sh
# The two cluster tests, GlusterFS and CephFS, run side by side: each has its own namespaces,
# addresses and scratch directory, so together they take about as long as the longer one.
( bash tools/cluster_test.sh build/morvidan 2>&1 | sed -u 's/^/GlusterFS: /' ) &
glusterfs=$!
( bash tools/ceph_cluster_test.sh build/morvidan 2>&1 | sed -u 's/^/CephFS: /' ) &
cephfs=$!
status=0
wait $glusterfs || status=1
wait $cephfs || status=1
exit $status
