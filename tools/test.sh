#!/bin/bash
# Builds Morvidan in Release with warnings as errors and runs every test: the suite on that
# build, then the suite again under the address and undefined-behaviour sanitizers, then the fuzz
# targets side by side for a bounded time (FUZZ_SECONDS). From right after the first build, nodes
# on several machines share the board over GlusterFS and over CephFS (as root with FUSE), in the
# background; their output comes at the end. So does the arm64 cross build with its suite under
# qemu-user (tools/arm64_test.sh), started once this build is whole; the number of tests each
# architecture ran is printed side by side at the end. Builds use every processor the machine has
# (MORVIDAN_JOBS to choose another number), and the suites twice as many tests at once, as most
# tests wait (for pauses, child processes, the watcher's periods) more than they compute.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${MORVIDAN_JOBS:-$(nproc)}"
test_jobs=$((jobs * 2))
export FUZZ_JOBS="$jobs"
begun=$SECONDS
# The step of the main line now running, and where its output goes besides the terminal: a
# failure names it in the last lines, which are what a CI page shows.
current="start" current_log=/dev/null
phase() { echo "==== $* (at $((SECONDS - begun)) s)"; }
step() {
  current="$1" current_log="$scratch/main.log"
  phase "$1"
}
# Everything that failed, each with its last lines, printed once more at the very end.
failed_steps=()

# The steps started in the background so far (the cluster tests, the arm64 build and suite):
# each one's name, process and log.
names=() pids=() logs=()
scratch="$(mktemp -d)"
# Each suite's list of tests (JUnit), written by this run alone.
rm -f build-release/ctest-x86-64.xml build-arm64/ctest-arm64.xml
# Whatever ended the script, the steps started are waited for (the cluster tests take down their
# own namespaces and mounts), their output is shown and a failure of theirs fails the whole.
finish() {
  local status=$?
  [ "$status" = 0 ] || failed_steps+=("$current:$current_log")
  for i in "${!pids[@]}"; do
    local own=0
    wait "${pids[$i]}" || own=$?
    phase "${names[$i]}: exit $own"
    if [ -s "${logs[$i]}" ]; then
      sed "s/^/${names[$i]}: /" "${logs[$i]}"
    else
      echo "${names[$i]}: (it printed nothing)"
    fi
    [ "$own" = 0 ] || { status=1 && failed_steps+=("${names[$i]} (exit $own):${logs[$i]}"); }
  done
  if [ -f build-release/ctest-x86-64.xml ] && [ -f build-arm64/ctest-arm64.xml ]; then
    python3 tools/tests_side_by_side.py x86-64=build-release/ctest-x86-64.xml \
      arm64=build-arm64/ctest-arm64.xml || status=1
  fi
  local failure
  for failure in "${failed_steps[@]}"; do
    echo "==== FAILED: ${failure%%:*}; its last lines:"
    tail -n 40 "${failure#*:}" 2> /dev/null | sed 's/^/  | /'
  done
  rm -rf "$scratch"
  phase "done: exit $status"
  exit "$status"
}
trap finish EXIT

# A Release build of everything, the tests included, with warnings as errors: the build stays
# free of warnings, and the suite runs on it.
step "release-werror build"
cmake --preset release-werror > /dev/null
cmake --build --preset release-werror -j "$jobs" 2>&1 | tee "$current_log"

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
names+=(arm64)
logs+=("$scratch/arm64.log")
bash tools/arm64_test.sh build-release < /dev/null > "${logs[-1]}" 2>&1 &
pids+=($!)
phase "arm64 build and suite started in the background"

step "suite on the release-werror build"
ctest --preset release-werror -j "$test_jobs" --output-junit ctest-x86-64.xml 2>&1 |
  tee "$current_log"

step "sanitize build"
cmake --preset sanitize > /dev/null
cmake --build --preset sanitize -j "$jobs" 2>&1 | tee "$current_log"
step "suite on the sanitize build"
ctest --preset sanitize -j "$test_jobs" 2>&1 | tee "$current_log"

step "fuzz targets"
bash tools/fuzz.sh 2>&1 | tee "$current_log"
step "waiting for the cluster tests"
