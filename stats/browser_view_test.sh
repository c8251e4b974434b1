#!/bin/bash
# The statistics for the web opened in headless Chromium: the three SVG graphs and the web page
# of a journal with known counts, and the statistics bulletin as morvidan-preview --html shows
# it. The SVGs must be well-formed XML; the screenshots are checked by their pixels
# (browser_view_check.py): each bar where its hour, day or node is and as high as its count,
# no bar elsewhere, nothing at the picture's edges, the page's graphs and top callers there.
# Usage: browser_view_test.sh MORVIDAN-STATS MORVIDAN-PREVIEW [PAGE.png]
# With PAGE.png the page's screenshot is also kept there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
stats="$(realpath "$1")"
preview="$(realpath "$2")"
for tool in chromium python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed (.ci/run installs it)"
    exit 77
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# 20 calls at 03:xx on 2027-01-02 on node 1 by a caller of a 30-character name, 10 at 14:xx on
# 2026-12-25 on node 2 and 1 at 22:xx on 2026-12-06 on node 3.
python3 - "$work/CALLERS.JSONL" << 'PYTHON'
import json, sys
calls = [(3, "2027-01-02", "1", "A" * 29 + "Z")] * 20 + [(14, "2026-12-25", "2", "BOB")] * 10 \
    + [(22, "2026-12-06", "3", "EVE")]
with open(sys.argv[1], "w") as journal:
    for seq, (hour, day, node, name) in enumerate(calls, 1):
        journal.write(json.dumps({
            "seq": seq, "id": str(seq), "time": f"{day}T{hour:02d}:30:00+01:00", "node": node,
            "logOn": f"{hour:02d}:05", "name": name, "logOff": f"{hour:02d}:30", "comment": "",
            "line": "x", "source": {"file": "/h", "device": 1, "inode": 1, "start": 0, "end": 1}}) + "\n")
PYTHON
cd "$work"
for graph in hours days nodes; do
  "$stats" --date 2027-01-02 --svg "$graph" --out "$graph.svg"
done
"$stats" --date 2027-01-02 --html --name "Frog's Pond" --out stats.html
"$stats" --date 2027-01-02 --out STATS.BBS
"$preview" --html STATS.BBS > bulletin.html

flags=(--headless --disable-gpu --disable-dev-shm-usage --disable-quic --no-first-run
  --disable-background-networking --disable-component-update --disable-sync
  --user-data-dir="$work/profile" --hide-scrollbars --force-device-scale-factor=1)
# Chromium's sandbox cannot run as root.
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
# shot FILE WIDTH HEIGHT: FILE's screenshot as FILE.png.
shot() {
  if ! timeout 120 chromium "${flags[@]}" --window-size="$2,$3" --screenshot="$work/$1.png" \
    "file://$work/$1" > "$work/chromium.log" 2>&1 || [ ! -s "$work/$1.png" ]; then
    echo "FAIL: chromium made no screenshot of $1"
    cat "$work/chromium.log"
    exit 1
  fi
}
for graph in hours days nodes; do shot "$graph.svg" 720 320; done
shot stats.html 800 1200
shot bulletin.html 800 1400
python3 "$here/browser_view_check.py" "$work"
if [ $# -ge 3 ]; then cp "$work/stats.html.png" "$3"; fi
echo "PASS: the graphs, the page and the previewed bulletin show their bars in Chromium"
