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
# Output that cannot be written (a full disk) fails the program, as any file it cannot write.
if [ -w /dev/full ]; then
  for arguments in "--version" "json"; do
    got=0
    # shellcheck disable=SC2086
    "$feed" $arguments > /dev/full 2> "$work/err" || got=$?
    if [ "$got" != 1 ] || ! grep -q '^morvidan-feed: cannot write standard output' "$work/err"; then
      echo "FAIL: morvidan-feed $arguments > /dev/full: exit $got"
      sed 's/^/  err: /' "$work/err"
      failed=1
    fi
  done
fi
# The call's id and time, minted by the watcher for its hook, go to the entry of the call's
# line; stamps of another form are said and the record mints its own.
setsid -w "$morvidan" NODE2.CFG < /dev/null > /dev/null 2>&1
line="$(tr -d '\r' < HISTORY2.TXT)"
MORVIDAN_ID=1b4e28ba-2fa1-41d2-883f-0016d3cca427 MORVIDAN_TIME=2027-01-02T14:31:05+01:00 \
  MORVIDAN_LINE="$line" expect 0 '' '' record NODE1.CFG NODE2.CFG
expect 0 '"time": "2027-01-02T14:31:05\+01:00"' '' json --id 1b4e28ba-2fa1-41d2-883f-0016d3cca427
grep -q '"name": "SUSAN QUINN"' "$work/out" || { echo "FAIL: the id is not SUSAN QUINN's"; failed=1; }
printf -- '-----\r\n14:02 ANN LEE [2] 2400 bps\r\n14:31 Time Logged: 29\r\n' >> NODE2.LOG
setsid -w "$morvidan" NODE2.CFG < /dev/null > /dev/null 2>&1
line="$(tail -n 1 HISTORY2.TXT | tr -d '\r')"
MORVIDAN_ID=not-a-uuid MORVIDAN_TIME=2027-01-02T14:31:05+01:00 MORVIDAN_LINE="$line" \
  expect 0 '' 'MORVIDAN_ID, MORVIDAN_TIME and MORVIDAN_LINE are no call' record NODE2.CFG
expect 0 '"name": "ANN LEE"' '' json --count 1
! grep -q 'not-a-uuid' CALLERS.JSONL || { echo "FAIL: an id of another form was taken"; failed=1; }
[ "$failed" = 0 ] || exit 1
echo "PASS: help, version, exit statuses and their reasons"
