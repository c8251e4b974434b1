#!/bin/bash
# Installs the build tree $1 under a scratch prefix, checks that every file is in its place, and
# runs the installed morvidan on a copy of the installed example board.
set -euo pipefail
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"

expected=(
  bin/morvidan
  bin/morvidan-check
  bin/morvidan-preview
  bin/morvidan-watch
  bin/morvidan-feed
  share/man/man1/morvidan-feed.1
  bin/morvidan-stats
  share/man/man1/morvidan-stats.1
  share/morvidan/callers.schema.json
  share/man/man1/morvidan-check.1
  share/man/man1/morvidan-preview.1
  share/man/man1/morvidan-watch.1
  share/man/man1/morvidan.1
  share/man/man5/morvidan.5
  share/doc/morvidan/README.md
  lib/systemd/system/morvidan-watch@.service
  share/doc/morvidan/docs/guarantees.md
  share/doc/morvidan/docs/several-machines.md
  share/doc/morvidan/example/NODE1.CFG
  share/doc/morvidan/example/MORVIDAN.DAT
)
failed=0
for file in "${expected[@]}"; do
  if [ ! -f "$prefix/$file" ]; then
    echo "install_test: $file is not installed" >&2
    failed=1
  fi
done
for program in "$prefix"/bin/*; do
  [ -x "$program" ] || { echo "install_test: $program is not executable" >&2; failed=1; }
done
[ "$failed" = 0 ] || exit 1

# The installed programs on the installed example: the checker finds node 1 sound, and node 1
# has a call waiting.
cp -r "$prefix/share/doc/morvidan/example" "$scratch/board"
cd "$scratch/board"
"$prefix/bin/morvidan-check" NODE1.CFG || { echo "install_test: morvidan-check failed" >&2; exit 1; }
"$prefix/bin/morvidan" NODE1.CFG < /dev/null > /dev/null
if [ -e 1.err ]; then
  echo "install_test: the installed morvidan logged: $(cat 1.err)" >&2
  exit 1
fi
grep -q 'node 1' BULLETIN.BBS || { echo "install_test: no bulletin with node 1's caller" >&2; exit 1; }
# The installed watcher runs the installed morvidan beside it for node 2's waiting call.
"$prefix/bin/morvidan-watch" NODE2.CFG 2> "$scratch/watch.err" &
watcher=$!
for ((i = 0; i < 100; i++)); do
  [ -s HISTORY2.TXT ] && break
  sleep 0.05
done
kill -TERM "$watcher"
wait "$watcher" || { echo "install_test: morvidan-watch failed: $(cat "$scratch/watch.err")" >&2; exit 1; }
grep -q 'node 2 (NODE2.CFG): recorded SUSAN QUINN' "$scratch/watch.err" ||
  { echo "install_test: the installed watcher did not run node 2: $(cat "$scratch/watch.err")" >&2; exit 1; }
# The installed feed records both nodes' calls and shows them.
"$prefix/bin/morvidan-feed" record NODE1.CFG NODE2.CFG ||
  { echo "install_test: morvidan-feed record failed" >&2; exit 1; }
"$prefix/bin/morvidan-feed" json | grep -q '"name": "SUSAN QUINN"' ||
  { echo "install_test: the installed feed does not show node 2's caller" >&2; exit 1; }
# The installed statistics count both calls from the feed's journal.
"$prefix/bin/morvidan-stats" | grep -aq 'Calls @0F@2' ||
  { echo "install_test: the installed statistics do not count the two calls" >&2; exit 1; }
echo "install_test: installed and ran under $prefix"
