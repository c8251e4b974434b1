#!/bin/bash
# The journal under load: eight nodes of one board each take a call, run the program and then
# morvidan-feed record at once, round after round, while records are killed (SIGKILL) at random
# moments. Then every history line must be in the journal exactly once, in its node's order,
# and every journal line must be a whole entry.
# Usage: journal_load_test.sh MORVIDAN MORVIDAN-FEED [ROUNDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
morvidan="$(realpath "$1")"
feed="$(realpath "$2")"
rounds="${3:-12}"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/../example/board/MORVIDAN.DAT" .
for node in 1 2 3 4 5 6 7 8; do
  printf 'NODE%s.LOG\r\nBULLETIN.BBS\r\nHISTORY%s.TXT\r\nNODE%s.POS\r\n%s\r\n' \
    "$node" "$node" "$node" "$node" > "NODE$node.CFG"
  printf ' 1 \r\n' > "NODE$node.POS"
  : > "NODE$node.LOG"
done

# One node's call: the board's log lines, the program, then the record (killed or not).
call() {
  local node="$1" round="$2" kill_after="$3"
  printf -- '-----\r\n14:%02d CALLER %s-%s [%s] 2400 bps\r\n14:%02d Time Logged: 1\r\n' \
    "$round" "$node" "$round" "$node" "$round" >> "NODE$node.LOG"
  printf -- '-----\r\n14:%02d NODE %s READY FOR CALLS\r\n' "$round" "$node" >> "NODE$node.LOG"
  setsid -w "$morvidan" "NODE$node.CFG" < /dev/null > /dev/null 2>&1 || true
  "$feed" record "NODE$node.CFG" 2>> errors.txt &
  local record=$!
  if [ "$kill_after" != none ]; then
    sleep "$kill_after"
    kill -9 "$record" 2> /dev/null || true
  fi
  wait "$record" 2> /dev/null || true
}

killed=0
for round in $(seq 1 "$rounds"); do
  for node in 1 2 3 4 5 6 7 8; do
    # About half the records are killed, after 0 to 9 ms.
    if [ $((RANDOM % 2)) = 0 ]; then
      kill_after="0.00$((RANDOM % 10))"
      killed=$((killed + 1))
    else
      kill_after=none
    fi
    call "$node" "$round" "$kill_after" &
  done
  wait
done
# The next record, not killed, takes what the killed ones left.
"$feed" record NODE1.CFG NODE2.CFG NODE3.CFG NODE4.CFG NODE5.CFG NODE6.CFG NODE7.CFG NODE8.CFG
echo "$rounds rounds of 8 calls, $killed records sent SIGKILL"

if compgen -G '.CALLERS.JSONL.pos.*' > /dev/null; then
  echo "FAIL: killed records' temporaries are left: $(ls -a)"
  exit 1
fi

"$python" - "$work" << 'PYTHON'
import json
import os
import sys

work = sys.argv[1]
failures = []
entries = []
with open(os.path.join(work, "CALLERS.JSONL"), "rb") as journal:
    data = journal.read()
if not data.endswith(b"\n"):
    failures.append("the journal does not end with a whole line")
for number, line in enumerate(data.split(b"\n")[:-1], 1):
    try:
        entries.append(json.loads(line.decode("utf-8")))
    except ValueError as error:
        failures.append("journal line %d is no whole JSON: %s" % (number, error))
seqs = [entry["seq"] for entry in entries]
if seqs != list(range(1, len(entries) + 1)):
    failures.append("seq does not count 1, 2, 3...")
if len({entry["id"] for entry in entries}) != len(entries):
    failures.append("an id repeats")
total = 0
for node in range(1, 9):
    name = "HISTORY%d.TXT" % node
    with open(os.path.join(work, name), "rb") as history:
        lines = history.read().decode("latin-1").split("\r\n")
    if lines[-1] != "":
        failures.append("%s ends in a line without its end" % name)
    lines = lines[:-1]
    total += len(lines)
    recorded = [entry for entry in entries if entry["source"]["file"].endswith("/" + name)]
    if [entry["line"] for entry in recorded] != lines:
        failures.append("node %d: journal %r, history %r" % (
            node, [entry["name"] for entry in recorded], lines))
    for entry in recorded:
        if entry["node"] != str(node) or not entry["name"].startswith("CALLER %d-" % node):
            failures.append("node %d: entry %r" % (node, entry))
if total != len(entries):
    failures.append("%d history lines, %d journal entries" % (total, len(entries)))
if total < 8:
    failures.append("only %d calls reached the history files" % total)
for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("PASS: %d history lines, each once in the journal, in each node's order" % total)
PYTHON
