#!/bin/bash
# The program's conventions, run for real: --help and --version, the exit statuses 0, 1 and 2
# with the reason on standard error, --out replacing its file, and a board without a journal
# counted from its nodes' history files.
# Usage: stats_program_test.sh MORVIDAN MORVIDAN-STATS
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../testsupport/example_board.sh"
morvidan="$(realpath "$1")"
stats="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
example_board_after_calls "$work/board" "$morvidan"
cd "$work/board"
failed=0
# expect STATUS STDOUT-PATTERN STDERR-PATTERN ARGUMENTS...: the status and what each stream
# holds (a grep -aE pattern; "" for an empty stream).
expect() {
  local status="$1" out="$2" err="$3" got=0
  shift 3
  "$stats" "$@" > "$work/out" 2> "$work/err" || got=$?
  local problem=""
  [ "$got" = "$status" ] || problem="exit $got, not $status"
  if [ -z "$out" ]; then [ ! -s "$work/out" ] || problem+=" stdout not empty"
  else grep -qaE -- "$out" "$work/out" || problem+=" stdout lacks /$out/"; fi
  if [ -z "$err" ]; then [ ! -s "$work/err" ] || problem+=" stderr not empty"
  else grep -qaE -- "$err" "$work/err" || problem+=" stderr lacks /$err/"; fi
  if [ -n "$problem" ]; then
    echo "FAIL: morvidan-stats $*: $problem"
    sed 's/^/  out: /' "$work/out" | head -n 30
    sed 's/^/  err: /' "$work/err"
    failed=1
  fi
}
expect 0 '^Usage: morvidan-stats' '' --help
expect 0 '^Usage: ' '' --days x --help
expect 0 '^morvidan-stats 2\.0$' '' --version
expect 2 '' "unknown option '--color'.*" --color
expect 2 '' "Try 'morvidan-stats --help'" --days 0
expect 2 '' "--date takes a day as YYYY-MM-DD" --date 2027-02-30
expect 2 '' "--svg takes hours, days or nodes" --svg pie
expect 2 '' "give one of --svg and --html" --svg hours --html
expect 2 '' "option --out needs a value" --out
# No journal and no node: nothing to count.
expect 1 '' "there is no journal CALLERS.JSONL" 
# No journal: the history files, undated; the example board's two calls.
expect 0 "Every call in the nodes' history files" '' NODE1.CFG node2.cfg
expect 0 'Calls .*2.*Uploads .*1' '' NODE1.CFG node2.cfg
if grep -qa "CALLS PER DAY" "$work/out"; then
  echo "FAIL: a graph of days without dates"
  failed=1
fi
expect 1 '' 'NODE9.CFG: .*code 53' NODE9.CFG
expect 0 'No dates' '' --svg days NODE1.CFG
# --out replaces the file as a whole and prints nothing; a directory that is not there fails.
echo old > STATS.BBS
expect 0 '' '' --out STATS.BBS NODE1.CFG NODE2.CFG
if ! head -c 5 STATS.BBS | grep -qa '@CLS@' || [ -n "$(find . -name '*.tmp*')" ]; then
  echo "FAIL: --out did not replace STATS.BBS with the bulletin alone"
  failed=1
fi
expect 1 '' 'cannot .*no/such/dir' --out "$work/no/such/dir/STATS.BBS" NODE1.CFG
# A journal, once there, is read instead of the history files.
printf '%s\n' '{"seq":1,"id":"a","time":"2027-01-02T10:00:00+01:00","node":"7","logOn":"09:00","name":"FROM THE JOURNAL","logOff":"09:30","comment":"","line":"x","source":{"file":"/h","device":1,"inode":1,"start":0,"end":1}}' > CALLERS.JSONL
expect 0 'FROM THE JOURNAL' '' --date 2027-01-02 NODE1.CFG
expect 0 'Node 7' '' --date 2027-01-02
expect 0 'No calls in these days' '' --date 2027-01-02 --hide 'from the journal'
[ "$failed" = 0 ] || exit 1
echo "PASS: help, version, exit statuses and their reasons, --out, history files and journal"
