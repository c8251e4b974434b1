#!/bin/bash
# The example board's bulletin in a real terminal: tmux runs morvidan-preview on it and what
# the pane shows (`tmux capture-pane -e -p`) is checked by terminal_view_check.py.
# Usage: terminal_view_test.sh MORVIDAN MORVIDAN-PREVIEW
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../testsupport/example_board.sh"
morvidan="$(realpath "$1")"
preview="$(realpath "$2")"
for tool in tmux python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed (.ci/run installs it)"
    exit 77
  fi
done
work="$(mktemp -d)"
# A server of its own, without the user's configuration.
tmux=(tmux -u -L "morvidan-preview-test-$$" -f /dev/null)
trap '"${tmux[@]}" kill-server > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
example_board_after_calls "$work/board" "$morvidan"

marker="[preview ended]"
LC_ALL=C.UTF-8 "${tmux[@]}" new-session -d -s view -x 100 -y 30 \
  "cd '$work/board' && env -u NO_COLOR '$preview' BULLETIN.BBS; echo '$marker'; sleep 600"
for _ in $(seq 1 200); do
  if "${tmux[@]}" capture-pane -p -t view | grep -qF "$marker"; then break; fi
  sleep 0.1
done
"${tmux[@]}" capture-pane -e -p -t view > "$work/capture.txt"
if ! grep -qF "$marker" "$work/capture.txt"; then
  echo "FAIL: morvidan-preview did not end in the terminal; the pane shows:"
  cat "$work/capture.txt"
  exit 1
fi
if ! python3 "$here/terminal_view_check.py" "$work/capture.txt"; then
  echo "The pane, escapes shown:"
  cat -v "$work/capture.txt"
  exit 1
fi
echo "PASS: the terminal shows the bulletin's text and colours at their columns"
