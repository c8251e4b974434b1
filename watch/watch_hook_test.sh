#!/bin/bash
# morvidan-watch's hook end to end: on node 1, hooks that hang (taking no SIGTERM, or leaving a
# child that takes none), fail and crash, while node 2 takes calls. No call is lost, node 1's next calls still run after each
# hook, and node 2 is not held up by node 1's hook. Order and counts are checked, never times.
# Usage: watch_hook_test.sh MORVIDAN MORVIDAN-WATCH
set -euo pipefail
morvidan="$(realpath "$1")"
watcher="$(realpath "$2")"
source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../testsupport/example_board.sh
source "$source_root/testsupport/example_board.sh"
# shellcheck source=../testsupport/watch_test_setup.sh
source "$source_root/testsupport/watch_test_setup.sh"
watch_test_setup "watch_hook_test"

# Waits a minute at most until the watcher has said $1.
said_soon() {
  for ((i = 0; i < 1200; i++)); do
    grep -q -- "$1" "$work/watch.err" && return 0
    sleep 0.05
  done
  fail "the watcher did not say: $1"
}
# The number of the first line of what the watcher said that holds $1.
line_of() {
  local number
  number="$(grep -n -m 1 -- "$1" "$work/watch.err" | cut -d: -f1)"
  [ -n "$number" ] || fail "the watcher never said: $1"
  echo "$number"
}
before() { [ "$(line_of "$1")" -lt "$(line_of "$2")" ] || fail "\"$1\" was not said before \"$2\""; }
call() {
  printf -- '----------\r\n14:50 %s [%s] 9600 bps\r\n14:59 Time Logged: 9\r\n' "$2" "$1" \
    >> "$board/NODE$1.LOG"
  printf -- '----------\r\n15:00 NODE %s READY FOR CALLS\r\n' "$1" >> "$board/NODE$1.LOG"
}
# True when the process $1 is gone (or a zombie not yet collected).
gone() {
  local state
  state="$(awk '{ print $3 }' "/proc/$1/stat" 2> /dev/null || true)"
  [ -z "$state" ] || [ "$state" = Z ]
}
recorded_names() { sed 's/.*@0F@\([^@]*\)@.*/\1/; s/ *$//' "$board/$1" | tr -d '\r' | tr '\n' ,; }

# The example's waiting calls are run first, without the watcher: no hook for them.
example_board_after_calls "$board" "$morvidan"
# What each hook does, by the caller's name; each that ends by itself says so in hooks.txt.
cat > "$work/hook" << 'EOF'
ulimit -c 0
case "$MORVIDAN_NAME" in
  HANGS) trap '' TERM; sleep 1000 & echo $! > hang.pid; wait ;;
  # The shell takes SIGTERM, the child it left behind does not.
  LINGERS) trap '' TERM; sleep 1000 & echo $! > linger.pid; trap - TERM; wait ;;
  FAILS) echo "failing on node $MORVIDAN_NODE"; exit 1 ;;
  CRASHES) kill -SEGV $$ ;;
esac
echo "$MORVIDAN_NODE $MORVIDAN_NAME $MORVIDAN_LOG_ON $MORVIDAN_LOG_OFF" >> hooks.txt
EOF
start_watcher -v --then-timeout 5 --then "exec sh '$work/hook'" NODE1.CFG NODE2.CFG
said_soon "watching"
call 1 "HANGS"
said_soon "started the hook for HANGS"
call 2 "NODE TWO A"
said_soon "hook for NODE TWO A done"
call 1 "FAILS"  # its run waits for the hanging hook's end
said_soon "hook for FAILS failed, exit status 1"
call 1 "CRASHES"
said_soon "hook for CRASHES ended by signal 11"
call 1 "LINGERS"
said_soon "hook for LINGERS ended by signal 15"
call 1 "LAST ONE"
said_soon "hook for LAST ONE done"
call 2 "NODE TWO B"
said_soon "hook for NODE TWO B done"
stop_watcher() {
  kill -TERM "$watcher_pid"
  local status=0
  wait "$watcher_pid" || status=$?
  watcher_pid=""
  [ "$status" = 0 ] || fail "SIGTERM ended the watcher with status $status"
}
stop_watcher

# No call lost, each recorded once, in order.
[ "$(recorded_names HISTORY1.TXT)" = "JOHN DOE,HANGS,FAILS,CRASHES,LINGERS,LAST ONE," ] ||
  fail "node 1 recorded $(recorded_names HISTORY1.TXT)"
[ "$(recorded_names HISTORY2.TXT)" = "SUSAN QUINN,NODE TWO A,NODE TWO B," ] ||
  fail "node 2 recorded $(recorded_names HISTORY2.TXT)"
[ "$(grep -c ': recorded ' "$work/watch.err")" = 7 ] || fail "not one report a run"
# The hooks that end by themselves, each once, told their call.
[ "$(cat "$board/hooks.txt")" = "$(printf '2 NODE TWO A 14:50 14:59\n1 LAST ONE 14:50 14:59\n2 NODE TWO B 14:50 14:59')" ] ||
  fail "the hooks said: $(cat "$board/hooks.txt")"
# The hanging hook, which takes no SIGTERM, was killed with what it started; node 2's call and
# hook ran meanwhile, and node 1's next run waited for the hook's end.
before "node 1 (NODE1.CFG): the hook for HANGS has run 5.00 s: ending it (SIGTERM)" \
  "node 1 (NODE1.CFG): the hook for HANGS is still running: killing it"
before "node 2 (NODE2.CFG): hook for NODE TWO A done" "the hook for HANGS has run 5.00 s"
before "hook for HANGS ended by signal 9" "node 1 (NODE1.CFG): recorded FAILS"
said_soon "hook for HANGS ended by signal 9, .* s, ended at its time-out"
gone "$(cat "$board/hang.pid")" || fail "the hanging hook's own child is still running"
# What the lingering hook's shell left in its group is killed after the grace, though the shell
# ended at SIGTERM.
for ((i = 0; i < 1200; i++)); do gone "$(cat "$board/linger.pid")" && break; sleep 0.05; done
gone "$(cat "$board/linger.pid")" || fail "what the lingering hook left behind still runs"
! grep -q "hook for LINGERS is still running" "$work/watch.err" ||
  fail "the lingering hook's shell was taken as still running"
# What a hook writes is shown with its node; a failing one's status too.
said_soon "node 1 (NODE1.CFG): hook: failing on node 1"
before "hook: failing on node 1" "hook for FAILS failed, exit status 1"
echo "PASS: watch_hook_test"
