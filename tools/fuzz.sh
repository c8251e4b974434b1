#!/bin/bash
# Builds the libFuzzer targets with clang++ and runs them side by side, each for a bounded time
# on a copy of its seed corpus in fuzz/corpus/, which is never written to. Exits non-zero when a
# fuzzer finds a crash, a sanitizer report, a leak or a timeout; the input that did it is kept in
# <build dir>/artifacts/<target>/.
#
#   FUZZ_SECONDS    seconds each target runs (default 60)
#   FUZZ_TARGETS    the targets to run (default "reader_fuzz line_fuzz run_fuzz")
#   FUZZ_BUILD_DIR  the build directory (default build-fuzz)
#   FUZZ_JOBS       the build's parallel jobs (default: the processors the machine has)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
targets="${FUZZ_TARGETS:-reader_fuzz line_fuzz run_fuzz}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"

echo "==== fuzz build ($build)"
CXX="${FUZZ_CXX:-clang++}" cmake -S . -B "$build" -DMORVIDAN_FUZZ=ON -DMORVIDAN_TESTS=OFF \
  > /dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j "$jobs"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one target; its exit status and its whole output go to its log.
fuzz() {
  local target="$1" corpus="$2" artifacts="$3" log="$4"
  local status=0
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}" \
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" > "$log" 2>&1 ||
    status=$?
  return "$status"
}

pids=()
for target in $targets; do
  corpus_name="${target%_fuzz}"
  seeds="fuzz/corpus/$corpus_name"
  corpus="$work/$corpus_name"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$seeds" ]; then cp -R "$seeds/." "$corpus/"; fi
  echo "==== $target: ${seconds}s on $(find "$corpus" -type f | wc -l) seeds"
  fuzz "$target" "$corpus" "$artifacts" "$build/artifacts/$target.log" &
  pids+=($!)
done

failed=0
index=0
for target in $targets; do
  log="$build/artifacts/$target.log"
  status=0
  wait "${pids[$index]}" || status=$?
  index=$((index + 1))
  if [ "$status" -ne 0 ] ||
     grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:" "$log"; then
    echo "$target FAILED (exit $status); log: $log"
    grep -E "ERROR:|runtime error:|_fuzz: |Test unit written" "$log" | head -20 || true
    failed=1
  else
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$log" | sed "s/^/$target: /" || true
    echo "$target ran clean"
  fi
done
exit "$failed"
