#!/bin/bash
# The statistics against a count of the same journal made here, in a few lines of Python: a
# journal of random calls over two months (new users, uploads, four nodes, names in mixed case,
# a hidden caller, lines of another layout), then calls by hour (the SVG's bars) and the top
# callers (the bulletin's list) of the last 30 days compared.
# Usage: independent_count_test.sh MORVIDAN-STATS
set -euo pipefail
stats="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - << 'PYTHON'
import json, random, datetime
random.seed(24)
names = ["JOHN DOE", "John Doe", "JANE ROE", "SYSOP", "MARY MAJOR", "BOB SMITH", "KARL K", "Z"]
with open("CALLERS.JSONL", "w") as journal:
    for seq in range(1, 5001):
        day = datetime.date(2027, 1, 2) - datetime.timedelta(days=random.randrange(62))
        hour, minute = random.randrange(24), random.randrange(60)
        caller = random.random() > 0.02
        name = random.choice(names) if caller else None
        journal.write(json.dumps({
            "seq": seq, "id": str(seq), "time": f"{day}T{hour:02d}:{minute:02d}:00+01:00",
            "node": str(random.randrange(1, 5)), "logOn": f"{hour:02d}:{minute:02d}" if caller else None,
            "name": name, "logOff": "00:00" if caller else None, "comment": "" if caller else None,
            "line": "x", "source": {"file": "/h", "device": 1, "inode": 1, "start": 0, "end": 1}}) + "\n")
PYTHON
"$stats" --date 2027-01-02 --hide "bob smith" > bulletin.bbs
"$stats" --date 2027-01-02 --hide "bob smith" --svg hours > hours.svg
python3 - << 'PYTHON'
import json, re, sys, collections, xml.etree.ElementTree as tree
hours, callers = collections.Counter(), collections.Counter()
for text in open("CALLERS.JSONL"):
    entry = json.loads(text)
    if entry["name"] is None or entry["name"].upper() == "BOB SMITH":
        continue
    if not "2026-12-04" <= entry["time"][:10] <= "2027-01-02":
        continue
    hours[int(entry["logOn"][:2])] += 1
    callers[entry["name"].upper()] += 1
failures = []
shown = {}
for rect in tree.parse("hours.svg").getroot().iter("{http://www.w3.org/2000/svg}rect"):
    title = rect.find("{http://www.w3.org/2000/svg}title")
    if title is not None:
        hour, count = re.fullmatch(r"(\d\d):00: (\d+) calls", title.text).groups()
        shown[int(hour)] = int(count)
if shown != {hour: count for hour, count in hours.items() if count}:
    failures.append(f"calls by hour: {shown} instead of {dict(hours)}")
bulletin = open("bulletin.bbs", "rb").read().decode("cp437")
listed = [(name.rstrip().upper(), int(count)) for name, count in
          re.findall(r"@0F@ +\d+\. (.{30})@0B@ +(\d+)", bulletin)]
expected = sorted(callers.items(), key=lambda item: (-item[1], item[0]))[:10]
if listed != expected:
    failures.append(f"top callers: {listed} instead of {expected}")
total = re.search(r"Calls @0F@(\d+)", bulletin).group(1)
if int(total) != sum(callers.values()):
    failures.append(f"calls: {total} instead of {sum(callers.values())}")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
PYTHON
echo "PASS: calls by hour, the top callers and the calls as counted independently"
