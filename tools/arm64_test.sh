#!/bin/bash
# The arm64 build and its checks, on an x86-64 machine: the cross build of every program and of
# the suite (preset arm64), each program's load segments aligned for 64 KB pages, the suite under
# qemu-user, the end-to-end cases again with 16 KB and 64 KB pages, and the arm64 programs'
# output compared byte for byte with the x86-64 build's on the end-to-end boards and the
# fuzzers' regression inputs.
#
#   bash tools/arm64_test.sh [X86_BUILD]     X86_BUILD: a native build with the programs
#                                            (default build-release)
#
# Needs Debian's g++-aarch64-linux-gnu, qemu-user and qemu-user-binfmt, the arm64 libraries
# (libgtest-dev:arm64, libpugixml-dev:arm64) and the kernel's binfmt_misc entry for arm64
# programs, which the programs the tests start need (.ci/run sets all this up). Jobs: the
# processor count, or MORVIDAN_JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."
x86="${1:-build-release}"
arm64=build-arm64
jobs="${MORVIDAN_JOBS:-$(nproc)}"
begun=$SECONDS
phase() { echo "==== arm64: $* (at $((SECONDS - begun)) s)"; }
fail() {
  echo "arm64_test: $*" >&2
  exit 1
}

# The programs the tests start run through the kernel's entry for arm64 programs; without it
# every one of those tests would fail the same way.
[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] ||
  fail "no binfmt_misc entry for arm64 programs: apt-get install qemu-user-binfmt, then as root
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc (if it is not mounted) and
  /lib/systemd/systemd-binfmt /usr/lib/binfmt.d/qemu-aarch64.conf"

rm -f "$arm64/ctest-arm64.xml"  # the suite's list of tests, written by this run alone
phase "cross build"
cmake --preset arm64 > /dev/null
cmake --build --preset arm64 -j "$jobs"

phase "load segments"
# Every program the install puts in bin/, as the package holds them.
installed="$(mktemp -d)"
trap 'rm -rf "$installed"' EXIT
cmake --install "$arm64" --prefix "$installed" > /dev/null
for file in "$installed"/bin/*; do
  program="$(basename "$file")"
  [ "$(readelf -h "$file" | sed -n 's/^ *Machine: *//p')" = AArch64 ] || fail "$program is not an arm64 program"
  # Each LOAD line of readelf -lW ends in the segment's alignment.
  aligns="$(readelf -lW "$file" | awk '$1 == "LOAD" { print $NF }')"
  [ -n "$aligns" ] || fail "$program has no load segment"
  for align in $aligns; do
    [ $((align)) -ge $((0x10000)) ] || fail "$program has a load segment aligned to $align, below 0x10000"
  done
  echo "$program: every load segment aligned to $(sort -u <<< "$aligns" | tr '\n' ' ')"
done

phase "suite under qemu-user"
ctest --preset arm64 -j "$jobs" --output-junit ctest-arm64.xml

# A kernel with larger pages: qemu-user takes the page size from QEMU_PAGESIZE, for the test
# programs ctest starts and for the programs they start in turn.
#
# With 64 KB pages qemu-user maps a shared library's file only up to the file's end, in this
# machine's 4 KB pages, and leaves the rest of its last 64 KB page unmapped, where a 64 KB
# kernel gives zeros: the arm64 glibc's data that lies there (the buffer of ptsname, which the
# terminal tests' harness calls) faults under the emulator alone. Those two tests run with
# 4 KB and 16 KB pages.
for size in 16384 65536; do
  phase "end-to-end cases with $((size / 1024)) KB pages"
  QEMU_PAGESIZE=$size "$arm64/morvidan" --version | grep -q '^Morvidan 2\.0' ||
    fail "morvidan does not start with $size-byte pages"
  left_out=()
  if [ "$size" = 65536 ]; then
    left_out=(-E KeysOnTheTerminalTest)
    echo "left out with 64 KB pages: KeysOnTheTerminalTest (qemu-user leaves part of glibc's data unmapped)"
  fi
  QEMU_PAGESIZE=$size ctest --preset arm64 -j "$jobs" -R 'EndToEnd|InstallTest' "${left_out[@]}"
done

phase "output of the arm64 programs beside the x86-64 ones"
python3 tools/same_output_test.py "$x86" "$arm64"
phase "done"
