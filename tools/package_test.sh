#!/bin/bash
# Builds the Debian package from a build without the tests (so without GoogleTest), checks it
# with lintian and, as root, installs it with apt-get, runs the example board with the
# installed programs and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
fail() {
  echo "package_test: $*" >&2
  exit 1
}

mkdir -p "$build"
log="$build/package_test.log"
# As on a machine without GoogleTest: the programs must build all the same.
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVIDAN_TESTS=AUTO \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON &&
    cmake --build "$build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" &&
    rm -f "$build"/morvidan_*.deb && (cd "$build" && cpack -G DEB)
} > "$log" 2>&1 || { cat "$log" >&2; fail "the build or cpack failed"; }
debs=("$build"/morvidan_2.0*_amd64.deb)
[ -f "${debs[0]}" ] || fail "cpack made no morvidan_2.0*_amd64.deb"
deb="$(pwd)/${debs[0]}"
echo "package_test: built $deb"

# What the package says of itself and what it holds.
info="$(dpkg-deb --info "$deb")"
grep -q '^ Section: comm$' <<< "$info" || fail "no section comm"
grep -q '^ Depends: .*libc6' <<< "$info" || fail "no dependencies computed from the programs"
grep -q '^  morvidan-check checks' <<< "$info" || fail "no long description"
contents="$(dpkg-deb --contents "$deb")"
for file in usr/bin/morvidan usr/bin/morvidan-check usr/bin/morvidan-preview usr/bin/morvidan-watch \
  usr/bin/morvidan-feed usr/share/man/man1/morvidan-feed.1.gz usr/share/morvidan/callers.schema.json \
  usr/share/man/man1/morvidan-watch.1.gz usr/lib/systemd/system/morvidan-watch@.service \
  usr/share/man/man1/morvidan.1.gz usr/share/man/man1/morvidan-check.1.gz \
  usr/share/man/man1/morvidan-preview.1.gz usr/share/man/man5/morvidan.5.gz \
  usr/share/doc/morvidan/copyright usr/share/doc/morvidan/changelog.gz \
  usr/share/doc/morvidan/README.md usr/share/doc/morvidan/docs/guarantees.md \
  usr/share/doc/morvidan/example/NODE1.CFG; do
  grep -q " \./$file\$" <<< "$contents" || fail "the package lacks /$file"
done

lintian --fail-on error "$deb" ||
  fail "lintian reports errors"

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
apt-get install -y -q "$deb" < /dev/null > "$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "apt-get install failed"; }
[ "$(command -v morvidan)" = /usr/bin/morvidan ] || fail "morvidan is not /usr/bin/morvidan"

# The installed programs on the installed example board: both nodes have a call waiting.
cp -r /usr/share/doc/morvidan/example "$scratch/board"
cd "$scratch/board"
morvidan-check NODE1.CFG > /dev/null || fail "the installed morvidan-check finds node 1 unsound"
morvidan NODE1.CFG < /dev/null > /dev/null
morvidan NODE2.CFG < /dev/null > /dev/null
morvidan-watch --version | grep -q '^morvidan-watch 2\.0' || fail "the installed morvidan-watch has no version"
morvidan-feed record NODE1.CFG NODE2.CFG || fail "the installed morvidan-feed cannot record"
morvidan-feed json | grep -q '"name": "SUSAN QUINN"' || fail "the installed morvidan-feed shows no caller"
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
  [ ! -e /usr/bin/morvidan-feed ] ||
  fail "programs left behind"
[ ! -e /usr/share/man/man1/morvidan.1.gz ] || fail "manual pages left behind"
echo "package_test: installed, ran the example board and removed the package"
