#!/bin/bash
# Builds the Debian packages for amd64 and, cross-compiled, for arm64 (cmake/aarch64-linux-gnu.cmake)
# from builds without the tests (so without GoogleTest), checks each with lintian, compares what
# the two hold and, as root, installs each in turn with apt-get, runs the example board with the
# installed programs and removes the package again (the arm64 programs run through qemu-user's
# binfmt_misc entry, with the arm64 libraries installed beside the native ones, as .ci/run sets
# up).
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "package_test: $*" >&2
  exit 1
}

# build_package ARCHITECTURE BUILD_DIRECTORY [CMAKE_OPTION...]: the package in the directory.
build_package() {
  local architecture="$1" build="$2"
  shift 2
  mkdir -p "$build"
  local log="$build/package_test.log"
  # As on a machine without GoogleTest: the programs must build all the same.
  {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVIDAN_TESTS=AUTO \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "$@" &&
      cmake --build "$build" -j "$jobs" &&
      rm -f "$build"/morvidan_*.deb && (cd "$build" && cpack -G DEB)
  } > "$log" 2>&1 || { cat "$log" >&2; fail "the $architecture build or cpack failed"; }
  local debs=("$build"/morvidan_2.0*_"$architecture".deb)
  [ -f "${debs[0]}" ] || fail "cpack made no morvidan_2.0*_$architecture.deb"
}

# Both builds side by side, each with half the processors (MORVIDAN_JOBS to choose another
# number; at most six each); each one's failure is told, then the first fails the test.
jobs=$((${MORVIDAN_JOBS:-$(nproc)} / 2))
jobs=$((jobs < 1 ? 1 : jobs > 6 ? 6 : jobs))
build_package amd64 build-package & amd64_build=$!
build_package arm64 build-package-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake &
arm64_build=$!
built=0
wait "$amd64_build" || built=1
wait "$arm64_build" || built=1
[ "$built" = 0 ] || fail "a package was not built"

# check_package DEB ARCHITECTURE: what the package says of itself, what it holds, and lintian.
check_package() {
  local deb="$1" architecture="$2"
  echo "package_test: built $deb"
  # What the package says of itself and what it holds.
  info="$(dpkg-deb --info "$deb")"
  grep -q "^ Architecture: $architecture\$" <<< "$info" || fail "$deb is not for $architecture"
  grep -q '^ Section: comm$' <<< "$info" || fail "no section comm"
  grep -q '^ Depends: .*libc6' <<< "$info" || fail "no dependencies computed from the programs"
  grep -q '^  morvidan-check checks' <<< "$info" || fail "no long description"
  contents="$(dpkg-deb --contents "$deb")"
  for file in usr/bin/morvidan usr/bin/morvidan-check usr/bin/morvidan-preview usr/bin/morvidan-watch \
    usr/bin/morvidan-feed usr/share/man/man1/morvidan-feed.1.gz usr/share/morvidan/callers.schema.json \
    usr/bin/morvidan-stats usr/share/man/man1/morvidan-stats.1.gz \
    usr/share/man/man1/morvidan-watch.1.gz usr/lib/systemd/system/morvidan-watch@.service \
    usr/share/man/man1/morvidan.1.gz usr/share/man/man1/morvidan-check.1.gz \
    usr/share/man/man1/morvidan-preview.1.gz usr/share/man/man5/morvidan.5.gz \
    usr/share/doc/morvidan/copyright usr/share/doc/morvidan/changelog.gz \
    usr/share/doc/morvidan/README.md usr/share/doc/morvidan/docs/guarantees.md \
    usr/share/doc/morvidan/example/NODE1.CFG usr/share/lintian/overrides/morvidan; do
    grep -q " \./$file\$" <<< "$contents" || fail "the package lacks /$file"
  done

  # Clean of errors and warnings; the one override the package carries gives its reason.
  lintian --fail-on error,warning "$deb" ||
    fail "lintian reports errors or warnings on the $architecture package"
}
amd64="$(pwd)/$(echo build-package/morvidan_2.0*_amd64.deb)"
arm64="$(pwd)/$(echo build-package-arm64/morvidan_2.0*_arm64.deb)"
check_package "$amd64" amd64
check_package "$arm64" arm64
# The same files, directories and links with the same modes and owners on both.
listing() { dpkg-deb --contents "$1" | awk '{ print $1, $2, $6, $7, $8 }'; }
diff <(listing "$amd64") <(listing "$arm64") ||
  fail "the arm64 package does not hold what the amd64 package holds"
echo "package_test: both packages hold the same $(listing "$amd64" | wc -l) entries"

if [ "$(id -u)" != 0 ]; then
  echo "package_test: installing needs root (apt-get install); the install round trip is skipped"
  exit 0
fi
if dpkg -s morvidan > /dev/null 2>&1; then
  fail "a morvidan package is installed already; remove it first, this test removes its own"
fi
export DEBIAN_FRONTEND=noninteractive
scratch="$(mktemp -d)"
cleanup() {
  rm -rf "$scratch"
  if dpkg -s morvidan > /dev/null 2>&1; then apt-get remove -y -q morvidan < /dev/null > /dev/null; fi
}
trap cleanup EXIT
# round_trip DEB ARCHITECTURE MACHINE: installs the package, runs the example board with the
# installed programs (which must be MACHINE's, as readelf names it) and removes it again.
round_trip() {
  local deb="$1" architecture="$2" machine="$3"
  apt-get install -y -q "$deb" < /dev/null > "$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; fail "apt-get install failed"; }
  [ "$(command -v morvidan)" = /usr/bin/morvidan ] || fail "morvidan is not /usr/bin/morvidan"
  [ "$(readelf -h /usr/bin/morvidan | sed -n 's/^ *Machine: *//p')" = "$machine" ] ||
    fail "the installed morvidan is not an $architecture program"

  # The installed programs on the installed example board: both nodes have a call waiting.
  rm -rf "$scratch/board"
  cp -r /usr/share/doc/morvidan/example "$scratch/board"
  cd "$scratch/board"
  morvidan-check NODE1.CFG > /dev/null || fail "the installed morvidan-check finds node 1 unsound"
  morvidan NODE1.CFG < /dev/null > /dev/null
  morvidan NODE2.CFG < /dev/null > /dev/null
  morvidan-watch --version | grep -q '^morvidan-watch 2\.0' || fail "the installed morvidan-watch has no version"
  morvidan-feed record NODE1.CFG NODE2.CFG || fail "the installed morvidan-feed cannot record"
  morvidan-feed json | grep -q '"name": "SUSAN QUINN"' || fail "the installed morvidan-feed shows no caller"
  morvidan-stats NODE1.CFG NODE2.CFG | grep -q 'SUSAN QUINN' || fail "the installed morvidan-stats counts no caller"
  # The watcher's unit is installed, not enabled.
  if compgen -G '/etc/systemd/system/*.wants/morvidan-watch@*' > /dev/null; then
    fail "the package enabled the watcher's unit"
  fi
  for log in 1.err 2.err; do
    [ ! -e "$log" ] || fail "the installed morvidan logged: $(cat "$log")"
  done
  [ "$(grep -c ' node [12]' BULLETIN.BBS)" -ge 2 ] || fail "the bulletin lacks the two callers"
  [ -s HISTORY1.TXT ] && [ -s HISTORY2.TXT ] || fail "no history lines"
  cd /

  apt-get remove -y -q morvidan < /dev/null > /dev/null || fail "apt-get remove failed"
  [ ! -e /usr/bin/morvidan ] && [ ! -e /usr/bin/morvidan-check ] && [ ! -e /usr/bin/morvidan-preview ] &&
    [ ! -e /usr/bin/morvidan-watch ] && [ ! -e /usr/lib/systemd/system/morvidan-watch@.service ] &&
    [ ! -e /usr/bin/morvidan-feed ] && [ ! -e /usr/bin/morvidan-stats ] ||
    fail "programs left behind"
  [ ! -e /usr/share/man/man1/morvidan.1.gz ] || fail "manual pages left behind"
  echo "package_test: installed the $architecture package, ran the example board and removed it"
}
round_trip "$amd64" amd64 "Advanced Micro Devices X86-64"
round_trip "$arm64" arm64 AArch64
