#!/bin/bash
# Builds Morvidan in Release with warnings as errors and runs every test: the suite on that
# build, then the suite again under the address and undefined-behaviour sanitizers, then the fuzz
# targets side by side for a bounded time (FUZZ_SECONDS). From right after the first build, nodes
# on several machines share the board over GlusterFS and over CephFS (as root with FUSE), in the
# background; their output comes at the end. Builds use every processor the machine has
# (MORVIDAN_JOBS to choose another number), and the suites twice as many tests at once, as most
# tests wait (for pauses, child processes, the watcher's periods) more than they compute.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${MORVIDAN_JOBS:-$(nproc)}"
test_jobs=$((jobs * 2))
export FUZZ_JOBS="$jobs"
begun=$SECONDS
phase() { echo "==== $* (at $((SECONDS - begun)) s)"; }

# The cluster tests started so far: each one's name, process and log.
names=() pids=() logs=()
scratch="$(mktemp -d)"
# Whatever ended the script, the cluster tests started are waited for (they take down their
# own namespaces and mounts), their output is shown and a failure of theirs fails the whole.
finish() {
  local status=$?
  for i in "${!pids[@]}"; do
    local own=0
    wait "${pids[$i]}" || own=$?
    phase "${names[$i]} cluster test: exit $own"
    if [ -s "${logs[$i]}" ]; then
      sed "s/^/${names[$i]}: /" "${logs[$i]}"
    else
      echo "${names[$i]}: (it printed nothing)"
    fi
    [ "$own" = 0 ] || status=1
  done
  rm -rf "$scratch"
  phase "done: exit $status"
  exit "$status"
}
trap finish EXIT

# A Release build of everything, the tests included, with warnings as errors: the build stays
# free of warnings, and the suite runs on it. The two programs the cluster tests run come first.
phase "release-werror build"
cmake --preset release-werror > /dev/null
cmake --build --preset release-werror -j "$jobs" --target morvidan morvidan-check

# The two cluster tests, GlusterFS and CephFS, side by side with the rest: each has its own
# namespaces, addresses and scratch directory. They take longest, and their servers and clients
# slow down when the builds and suites take every processor, so they come first for the
# processors (a higher priority needs root, as they do; elsewhere they only say why they skip).
for cluster in GlusterFS:cluster_test.sh CephFS:ceph_cluster_test.sh; do
  names+=("${cluster%%:*}")
  logs+=("$scratch/${cluster%%:*}.log")
  nice -n -10 bash "tools/${cluster#*:}" build-release/morvidan < /dev/null > "${logs[-1]}" 2>&1 &
  pids+=($!)
done
phase "cluster tests started in the background"
cmake --build --preset release-werror -j "$jobs"

phase "suite on the release-werror build"
ctest --preset release-werror -j "$test_jobs"

phase "sanitize build"
cmake --preset sanitize > /dev/null
cmake --build --preset sanitize -j "$jobs"
phase "suite on the sanitize build"
ctest --preset sanitize -j "$test_jobs"

phase "fuzz targets"
bash tools/fuzz.sh
phase "waiting for the cluster tests"
