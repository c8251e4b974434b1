#!/bin/bash
# The example board's bulletin in a real terminal: tmux runs morvidan-preview on it and what
# the pane shows (`tmux capture-pane -e -p`) is checked: the text and colours at their columns
# (terminal_view_check.py), NO_COLOR, --clear at @CLS@, --pause waiting for a key, Ctrl+C at the
# pause and no FILE on a terminal.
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
failed=0
fail() {
  echo "FAIL: $1; the pane, escapes shown:"
  cat -v "$2"
  failed=1
}

# Starts `command` (run with $P as the preview) in a pane of its own named $1; the pane then
# shows "[ended STATUS]" and stays.
start() {
  LC_ALL=C.UTF-8 "${tmux[@]}" new-session -d -s "$1" -x 100 -y 30 \
    "cd '$work/board' && unset NO_COLOR && P='$preview' && $2; echo \"[ended \$?]\"; sleep 600"
}
# Waits until pane $1 shows `text` (up to 20 s); false when it never does.
await() {
  for _ in $(seq 1 200); do
    if "${tmux[@]}" capture-pane -p -t "$1" | grep -qF -- "$2"; then return 0; fi
    sleep 0.1
  done
  return 1
}
capture() { "${tmux[@]}" capture-pane -e -p -t "$1" > "$work/$1.txt"; }
# Waits until pane $1's terminal is in key mode (no line editing, no echo), as the preview sets
# it while it waits for a key (up to 20 s); false when it never is.
await_key_mode() {
  local tty
  tty="$("${tmux[@]}" display-message -p -t "$1" '#{pane_tty}')"
  for _ in $(seq 1 200); do
    if stty -F "$tty" -a | tr ' ' '\n' | grep -qx -- -icanon; then return 0; fi
    sleep 0.1
  done
  return 1
}

start plain '"$P" BULLETIN.BBS'
start nocolour 'NO_COLOR=1 "$P" BULLETIN.BBS'
start clear 'echo "SHOWN BEFORE"; "$P" --clear BULLETIN.BBS'
start pause '"$P" --pause BULLETIN.BBS'
start interrupt '"$P" --pause BULLETIN.BBS; s=$?; stty -a | tr " " "\n" | grep -qx echo && echo "[echo on]"; (exit $s)'
start noinput '"$P"'

await plain "[ended 0]" || true
capture plain
if ! grep -qF "[ended 0]" "$work/plain.txt"; then
  fail "morvidan-preview did not end with status 0" "$work/plain.txt"
elif ! python3 "$here/terminal_view_check.py" "$work/plain.txt"; then
  fail "the terminal view is not the bulletin" "$work/plain.txt"
fi

await nocolour "[ended 0]" || true
capture nocolour
if ! grep -qF "SUSAN QUINN" "$work/nocolour.txt" || grep -q $'\e\[[0-9;]*[1-9][0-9;]*m' "$work/nocolour.txt"; then
  fail "with NO_COLOR set the bulletin is not shown without colours" "$work/nocolour.txt"
fi

await clear "[ended 0]" || true
capture clear
if grep -qF "SHOWN BEFORE" "$work/clear.txt" || ! head -n 1 "$work/clear.txt" | grep -qF "Welcome"; then
  fail "--clear does not clear the terminal at @CLS@" "$work/clear.txt"
fi

# --pause: the prompt stays until a key is pressed, then the preview ends. The key is sent only
# once the preview reads keys, however long the machine's load made it take to get there; half a
# second is left to a preview that would not wait to end.
await pause "Press a key" || true
await_key_mode pause || true
sleep 0.5
capture pause
if grep -qF "[ended" "$work/pause.txt" || ! grep -qF "Press a key" "$work/pause.txt"; then
  fail "--pause does not wait at the prompt" "$work/pause.txt"
else
  "${tmux[@]}" send-keys -t pause Space
  await pause "[ended 0]" || true
  capture pause
  if ! grep -qF "[ended 0]" "$work/pause.txt" || grep -qF "Press a key" "$work/pause.txt"; then
    fail "after a key the prompt is not blanked or the preview does not end with 0" \
      "$work/pause.txt"
  fi
fi

# Ctrl+C at the pause ends the preview with 130 and gives the terminal its echo back.
await interrupt "Press a key" || true
await_key_mode interrupt || true
"${tmux[@]}" send-keys -t interrupt C-c
await interrupt "[ended" || true
capture interrupt
if ! grep -qF "[echo on]" "$work/interrupt.txt" || ! grep -qF "[ended 130]" "$work/interrupt.txt"; then
  fail "Ctrl+C at the pause does not end with 130 and the terminal's echo on" \
    "$work/interrupt.txt"
fi

# No FILE with the terminal as standard input: bad usage, not a wait for typed input.
await noinput "[ended" || true
capture noinput
if ! grep -qF "[ended 2]" "$work/noinput.txt" ||
  ! grep -qF "no FILE given and standard input is a terminal" "$work/noinput.txt"; then
  fail "no FILE on a terminal is not bad usage" "$work/noinput.txt"
fi

[ "$failed" = 0 ] || exit 1
echo "PASS: the terminal shows the bulletin's text and colours at their columns; NO_COLOR, --clear, --pause, Ctrl+C at the pause and no FILE on a terminal work"
