#!/bin/bash
# The statistics bulletin in a real terminal: morvidan-stats writes it, tmux runs
# `morvidan-preview --ansi` on it, and what the pane shows (`tmux capture-pane -e -p`) is
# checked by terminal_bars_check.py: the bar graph's blocks at their hours, rows and colours;
# and the same blocks in `morvidan-preview --text`.
# Usage: terminal_view_test.sh MORVIDAN-STATS MORVIDAN-PREVIEW
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
stats="$(realpath "$1")"
preview="$(realpath "$2")"
for tool in tmux python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed (.ci/run installs it)"
    exit 77
  fi
done
work="$(mktemp -d)"
tmux=(tmux -u -L "morvidan-stats-test-$$" -f /dev/null)
trap '"${tmux[@]}" kill-server > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
# 20 calls at 03:xx, 10 at 14:xx and 1 at 22:xx, all on 2027-01-02 on node 1.
python3 - "$work/CALLERS.JSONL" << 'PYTHON'
import json, sys
with open(sys.argv[1], "w") as journal:
    for seq, hour in enumerate([3] * 20 + [14] * 10 + [22], 1):
        journal.write(json.dumps({
            "seq": seq, "id": str(seq), "time": f"2027-01-02T{hour:02d}:30:00+01:00", "node": "1",
            "logOn": f"{hour:02d}:05", "name": "CALLER", "logOff": f"{hour:02d}:30", "comment": "",
            "line": "x", "source": {"file": "/h", "device": 1, "inode": 1, "start": 0, "end": 1}}) + "\n")
PYTHON
(cd "$work" && "$stats" --date 2027-01-02 --out STATS.BBS)
# A pane tall enough for every screen, which the preview shows one after another.
LC_ALL=C.UTF-8 "${tmux[@]}" new-session -d -s stats -x 100 -y 90 \
  "cd '$work' && unset NO_COLOR && '$preview' --ansi STATS.BBS; echo \"[ended \$?]\"; sleep 600"
for _ in $(seq 1 200); do
  if "${tmux[@]}" capture-pane -p -t stats | grep -qF "[ended"; then break; fi
  sleep 0.1
done
"${tmux[@]}" capture-pane -e -p -t stats > "$work/pane.txt"
if ! grep -qF "[ended 0]" "$work/pane.txt" ||
  ! python3 "$here/terminal_bars_check.py" "$work/pane.txt"; then
  echo "FAIL: the pane, escapes shown:"
  cat -v "$work/pane.txt"
  exit 1
fi
# The preview's plain text view shows the same blocks in the same places.
"$preview" --text "$work/STATS.BBS" > "$work/text.txt"
if ! python3 "$here/terminal_bars_check.py" --no-colour "$work/text.txt"; then
  echo "FAIL: the text view:"
  cat "$work/text.txt"
  exit 1
fi
echo "PASS: the terminal and the text view show the statistics bulletin's bars at their hours, heights and colours"
