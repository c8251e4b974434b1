#!/bin/bash
# Runs Morvidan on a copy of the example board: node 1 after its call, then node 2 after its
# call, and shows the bulletin the board would display (byte 196 shown as "-").
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$here/../build/morvidan"
work="$here/../example-run"
rm -rf "$work"
cp -r "$here/board" "$work"
cd "$work"
"$binary" node1.cfg
"$binary" node2.cfg
echo "---- BULLETIN.BBS in $work ----"
tr '\304' '-' < BULLETIN.BBS | tr -d '\r'
echo "---- HISTORY2.TXT ----"
tr -d '\r' < HISTORY2.TXT
if [ -e 1.err ] || [ -e 2.err ]; then echo "---- error logs ----"; cat ./*.err; fi
