#!/bin/bash
# The program's conventions, run for real: --help and --version, the exit statuses 0, 1 and 2
# with the reason on standard error, a record that goes on past a node it cannot read, and a
# view of a board that has no journal yet.
# Usage: feed_program_test.sh MORVIDAN MORVIDAN-FEED
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
morvidan="$(realpath "$1")"
feed="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$here/../example/board" "$work/board"
cd "$work/board"
failed=0
# expect STATUS STDOUT-PATTERN STDERR-PATTERN ARGUMENTS...: the status and what each stream
# holds (a grep -E pattern; "" for an empty stream).
expect() {
  local status="$1" out="$2" err="$3" got=0
  shift 3
  "$feed" "$@" > "$work/out" 2> "$work/err" || got=$?
  local problem=""
  [ "$got" = "$status" ] || problem="exit $got, not $status"
  if [ -z "$out" ]; then [ ! -s "$work/out" ] || problem+=" stdout not empty"
  else grep -qE -- "$out" "$work/out" || problem+=" stdout lacks /$out/"; fi
  if [ -z "$err" ]; then [ ! -s "$work/err" ] || problem+=" stderr not empty"
  else grep -qE -- "$err" "$work/err" || problem+=" stderr lacks /$err/"; fi
  if [ -n "$problem" ]; then
    echo "FAIL: morvidan-feed $*: $problem"
    sed 's/^/  out: /' "$work/out"
    sed 's/^/  err: /' "$work/err"
    failed=1
  fi
}
expect 0 '^Usage: morvidan-feed record' '' --help
expect 0 '^Usage: ' '' json --count 0 --help
expect 0 '^morvidan-feed 2\.0$' '' --version
expect 2 '' "^morvidan-feed: no command given$" 
expect 2 '' "unknown command 'show'" show
expect 2 '' "Try 'morvidan-feed --help'" json --count x
expect 2 '' "atom needs the board's address" atom
expect 2 '' "record needs at least one node" record
# No journal yet: an empty view, not a failure.
expect 0 '"callers": \[\]' '' json
# A node whose configuration is missing fails the record, and the other node is recorded.
setsid -w "$morvidan" NODE1.CFG < /dev/null > /dev/null 2>&1
expect 1 '' 'NODE9.CFG: .*code 53' record NODE9.CFG NODE1.CFG
expect 0 '"name": "JOHN DOE"' '' json
expect 1 '' 'cannot .*no/such/dir' json --out "$work/no/such/dir/callers.json"
expect 1 '' 'cannot .*journal' record --journal "$work/no/such/dir/journal" NODE1.CFG
[ "$failed" = 0 ] || exit 1
echo "PASS: help, version, exit statuses and their reasons"
