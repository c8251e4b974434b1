#!/bin/bash
# A board in a real DOS environment: two headless DOSBox instances, each running a DOS batch
# file in the mounted board directory that writes a call to its node's caller log as a board
# does (the separator and the caller's line, then, after a pause the test ends, the log-off
# line), while morvidan-watch runs on the host. Each caller is recorded once, after the log-off
# line and because of it (well before the 30-second quiet period could end the call), never
# before it.
# Usage: dosbox_test.sh MORVIDAN MORVIDAN-WATCH. Skips (77) where dosbox is not installed.
set -euo pipefail
morvidan="$(realpath "$1")"
watcher="$(realpath "$2")"
if ! command -v dosbox > /dev/null; then
  echo "dosbox_test: dosbox is not installed (apt-get install dosbox); skipped"
  exit 77
fi
source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../testsupport/example_board.sh
source "$source_root/testsupport/example_board.sh"

# shellcheck source=../testsupport/watch_test_setup.sh
source "$source_root/testsupport/watch_test_setup.sh"
watch_test_setup dosbox_test

example_board_after_calls "$board" "$morvidan"
# DOS writes CR LF line ends. DOSBox keeps the mounted directory's listing from the mount on,
# so the loop asks it to look again (RESCAN) for the file the test makes to end the pause.
for node in 1 2; do
  printf '@echo off\r\necho ---------->>NODE%s.LOG\r\necho 14:50 DOS CALLER %s [%s] 9600 bps>>NODE%s.LOG\r\n:pause\r\nrescan>nul\r\nif not exist GO%s goto pause\r\necho 14:59 Time Logged: 9>>NODE%s.LOG\r\n' \
    "$node" "$node" "$node" "$node" "$node" "$node" > "$board/CALL$node.BAT"
done

# The watcher with its defaults: a 30-second quiet period, so only the log-off line ends a call
# within the test.
start_watcher -v NODE1.CFG NODE2.CFG

python3 - "$board" "$work" << 'EOF' || fail "the calls in DOSBox were not recorded as they should be"
import os, subprocess, sys, time
board, work = sys.argv[1], sys.argv[2]

def environment(node):
    # Each emulator writes its settings file in a home of its own.
    home = os.path.join(work, f"home{node}")
    os.makedirs(home, exist_ok=True)
    return dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")

def read(name):
    try:
        with open(os.path.join(board, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""

def recorded(node):
    return read(f"HISTORY{node}.TXT").count(b"\r\n")

before = {node: recorded(node) for node in (1, 2)}
emulators = [subprocess.Popen(["dosbox", "-c", f"mount c {board}", "-c", "c:",
                               "-c", f"CALL CALL{node}.BAT", "-c", "exit"],
                              env=environment(node), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for node in (1, 2)]

def fail(reason):
    for emulator in emulators:
        emulator.kill()
    sys.exit(reason)

deadline = time.monotonic() + 60
while not all(f"DOS CALLER {node} [".encode() in read(f"NODE{node}.LOG") for node in (1, 2)):
    if time.monotonic() > deadline:
        fail("DOSBox wrote no caller lines")
    time.sleep(0.01)
# The call lasts a few seconds: nothing may be recorded meanwhile.
time.sleep(3)
for node in (1, 2):
    if recorded(node) != before[node]:
        fail(f"node {node}'s caller was recorded in mid-call")
    open(os.path.join(board, f"GO{node}"), "w").close()
ended, taken = {}, {}
deadline = time.monotonic() + 30
while len(taken) < 2:
    now = time.monotonic()
    if now > deadline:
        fail(f"logged off: {sorted(ended)}, recorded: {sorted(taken)}")
    for node in (1, 2):
        # The history before the log: a caller found recorded was recorded before this look at
        # the log, so a log without the log-off line then means it was recorded too early.
        grown = recorded(node) > before[node]
        if node not in ended and b" Time Logged: " in read(f"NODE{node}.LOG").split(b"DOS CALLER")[-1]:
            ended[node] = now
        if node not in taken and grown:
            if node not in ended:
                fail(f"node {node}'s caller was recorded before the log-off line")
            taken[node] = now
    time.sleep(0.01)
for emulator in emulators:
    if emulator.wait(timeout=30) != 0:
        fail("DOSBox ended with a failure")
time.sleep(1)
for node in (1, 2):
    delay = taken[node] - ended[node]
    print(f"node {node}: recorded {delay:.2f} s after the log-off line")
    # The log-off line ended the call, not the quiet period: that would take 30 s from the
    # line, the log's last growth. The margin is wide, as a loaded machine may be slow.
    if delay > 20:
        fail(f"node {node}'s caller was recorded {delay:.2f} s after the log-off line")
    if recorded(node) != before[node] + 1:
        fail(f"node {node} recorded {recorded(node) - before[node]} callers")
    line = read(f"HISTORY{node}.TXT").splitlines()[-1]
    if f"@0F@DOS CALLER {node} ".encode() not in line or b"@0E@14:59 " not in line:
        fail(f"node {node}'s history line is {line!r}, not the call with its log-off time")
bulletin = read("BULLETIN.BBS")
if b"DOS CALLER 1" not in bulletin or b"DOS CALLER 2" not in bulletin:
    fail("the bulletin lacks a DOS caller")
EOF

kill -TERM "$watcher_pid"
status=0
wait "$watcher_pid" || status=$?
watcher_pid=""
[ "$status" = 0 ] || fail "SIGTERM ended the watcher with status $status"
for node in 1 2; do
  [ "$(grep -c "recorded DOS CALLER $node" "$work/watch.err")" = 1 ] || fail "node $node: not one report"
done
[ ! -e "$board/1.err" ] && [ ! -e "$board/2.err" ] || fail "a run logged an error"
echo "dosbox_test: both DOS calls recorded once, after their log-off lines"
