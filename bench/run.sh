#!/bin/bash
# Builds Morvidan and the benchmark tools in Release mode in build-bench/ and prints the table
# of the program measured from outside against cat and grep (see bench/README.md).
#
#   bash bench/run.sh          the table (about two minutes; a run waiting out its retries
#                              alone takes some 40 seconds)
#   bash bench/run.sh micro    the Google Benchmark micro-benchmarks instead
#   bash bench/run.sh feed     morvidan-feed's costs instead (record, and json over a
#                              journal of a million calls; needs the feed's libraries)
#   bash bench/run.sh stats    morvidan-stats' costs instead (a journal of 500,000 calls)
#   bash bench/run.sh arm64    the typical run of this build's program, then of the arm64 one
#                              (cross-built in build-bench-arm64) under qemu-user: for the
#                              record, the emulator is not the machine
#
#   BENCH_TMPFS      a tmpfs directory for the boards (default /dev/shm)
#   BENCH_DISK       a disk-backed directory for the boards (default build-bench/boards)
#   BENCH_ROUNDS     alternating rounds of the short cases (default 41)
#   BENCH_ARGS       further options for morvidan_bench (see build-bench/bench/morvidan_bench --help)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
echo "==== Release build in $build" >&2
mkdir -p "$build"
# The compiler's output goes to a log, shown only when the build fails.
quietly() {
  if ! "$@" >> "$build/build.log" 2>&1; then
    tail -n 40 "$build/build.log" >&2
    exit 1
  fi
}
: > "$build/build.log"
quietly cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVIDAN_TESTS=OFF -DMORVIDAN_BENCH=ON
quietly cmake --build "$build" -j 6 --target morvidan morvidan_bench peak_memory make_caller_log
if [ "${1:-}" = micro ]; then
  quietly cmake --build "$build" -j 6 --target micro_bench
  BENCH_TMPFS="${BENCH_TMPFS:-/dev/shm}" "$build/bench/micro_bench"
  exit 0
fi
if [ "${1:-}" = feed ]; then
  quietly cmake --build "$build" -j 6 --target feed_bench morvidan-feed do_nothing
  "$build/bench/feed_bench" --program "$build/morvidan" --feed "$build/morvidan-feed" \
    --peak-memory "$build/bench/peak_memory" --do-nothing "$build/bench/do_nothing" \
    --dir "${BENCH_TMPFS:-/dev/shm}/morvidan-feed-bench" \
    --rounds "${BENCH_ROUNDS:-41}"
  rm -rf "${BENCH_TMPFS:-/dev/shm}/morvidan-feed-bench"
  exit 0
fi
if [ "${1:-}" = stats ]; then
  quietly cmake --build "$build" -j 4 --target stats_bench morvidan-stats
  "$build/bench/stats_bench" --stats "$build/morvidan-stats" --peak-memory "$build/bench/peak_memory" \
    --dir "${BENCH_TMPFS:-/dev/shm}/morvidan-stats-bench" --rounds "${BENCH_ROUNDS:-11}"
  rm -rf "${BENCH_TMPFS:-/dev/shm}/morvidan-stats-bench"
  exit 0
fi
label="$(git rev-parse --short HEAD 2> /dev/null || echo unknown)"
if [ "${1:-}" = arm64 ]; then
  quietly cmake -S . -B build-bench-arm64 --toolchain cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=Release -DMORVIDAN_TESTS=OFF
  quietly cmake --build build-bench-arm64 -j 6 --target morvidan
  for side in "x86-64:$build/morvidan" "arm64 under qemu-user:build-bench-arm64/morvidan"; do
    "$build/bench/morvidan_bench" --program "${side#*:}" --peak-memory "$build/bench/peak_memory" \
      --tmpfs "${BENCH_TMPFS:-/dev/shm}" --disk "${BENCH_DISK:-$build/boards}" \
      --rounds "${BENCH_ROUNDS:-41}" --typical-only --label "commit $label, ${side%%:*}"
  done
  exit 0
fi
# shellcheck disable=SC2086
"$build/bench/morvidan_bench" --program "$build/morvidan" --peak-memory "$build/bench/peak_memory" \
  --tmpfs "${BENCH_TMPFS:-/dev/shm}" \
  --disk "${BENCH_DISK:-$build/boards}" --rounds "${BENCH_ROUNDS:-41}" --label "commit $label" \
  ${BENCH_ARGS:-}
