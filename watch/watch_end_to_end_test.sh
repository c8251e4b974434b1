#!/bin/bash
# morvidan-watch end to end: the real watcher runs the real program on a copy of the example
# board while the test writes calls into the caller logs as a board does.
# Usage: watch_end_to_end_test.sh MORVIDAN MORVIDAN-WATCH CASE
#   CASE: catch-up, quiet, polled, stop-during-run, kill-and-restart, idle, thousand-calls,
#         sigchld-ignored, board-moved, fatal-report, missing-log, not-executable,
#         configuration-changed, pieces, stopped, mark, under-way, killed-in-backlog,
#         log-directory-replaced
set -euo pipefail
morvidan="$(realpath "$1")"
watcher="$(realpath "$2")"
case="$3"
source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../testsupport/example_board.sh
source "$source_root/testsupport/example_board.sh"

# shellcheck source=../testsupport/watch_test_setup.sh
source "$source_root/testsupport/watch_test_setup.sh"
watch_test_setup "watch_end_to_end_test ($case)"

# Sends the signal and waits for the watcher's end; its exit status is in $watcher_status.
stop_watcher() {
  watcher_running || fail "the watcher had ended before it was sent SIG$1"
  kill "-$1" "$watcher_pid"
  watcher_status=0
  wait "$watcher_pid" || watcher_status=$?
  watcher_pid=""
}

# Waits up to $1 seconds for the command behind it to succeed.
wait_until() {
  local limit=$(($1 * 20))
  shift
  for ((i = 0; i < limit; i++)); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}

history_lines() { if [ -f "$board/$1" ]; then grep -c '' "$board/$1"; else echo 0; fi; }
has_lines() { [ "$(history_lines "$1")" -ge "$2" ]; }
said() { grep -q -- "$1" "$work/watch.err"; }

# A call as the board writes it to node $1's log: the separator, the caller's line, then the
# log-off line.
call() {
  printf -- '----------\r\n14:50 %s [%s] 9600 bps\r\n14:59 Time Logged: 9\r\n' "$2" "$1" \
    >> "$board/NODE$1.LOG"
}

# The saved position is the log's length: the run saw all of it.
check_position_whole() {
  local saved
  saved="$(tr -d ' \r\n' < "$board/NODE$1.POS")"
  [ "$saved" = "$(stat -c %s "$board/NODE$1.LOG")" ] ||
    fail "node $1 saved position $saved, but its log is $(stat -c %s "$board/NODE$1.LOG") bytes"
}

# The caller lines of a history file, names only, one a line.
recorded_names() {
  sed 's/.*@0F@\([^@]*\)@.*/\1/; s/ *$//' "$board/$1" | tr -d '\r'
}

# The files of the watcher's views in the board directory.
view_files() {
  find "$board" -maxdepth 1 -regextype posix-extended -regex '.*/\.[0-9A-F]{7}\.(CFG|LOG)'
}

# When the board's file $1 was last changed, in seconds with a fraction.
modified() { stat -c %.9Y "$board/$1"; }

# True once the watcher has ended (gone, or a zombie not yet waited for).
watcher_ended() {
  local state
  state="$(awk '{ print $3 }' "/proc/$watcher_pid/stat" 2> /dev/null || true)"
  [ -z "$state" ] || [ "$state" = Z ]
}

# How many lines of what the watcher said hold $1.
said_count() { grep -c -- "$1" "$work/watch.err" || true; }

# The processor time the watcher has used, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$watcher_pid/stat"; }

# A program that starts the real one two seconds late, so that a run is under way long enough.
slow_morvidan() {
  cat > "$work/slow-morvidan" << EOF
#!/bin/sh
sleep 2
exec "$morvidan" "\$@"
EOF
  chmod +x "$work/slow-morvidan"
  echo "$work/slow-morvidan"
}

case "$case" in
  catch-up)
    # Both nodes hold an ended call behind position 1; node 1 a second one behind it: each call
    # is recorded on its own, in order, as runs of the board after each call would have.
    cp -r "$source_root/example/board" "$board"
    call 1 "SECOND CALLER"
    start_watcher NODE1.CFG NODE2.CFG
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "node 1's calls were not run"
    wait_until 10 has_lines HISTORY2.TXT 1 || fail "node 2's call was not run"
    wait_until 5 said "node 2 (NODE2.CFG): recorded SUSAN QUINN, run " ||
      fail "no report of node 2's run"
    said "node 1 (NODE1.CFG): recorded JOHN DOE, run " || fail "no report of node 1's first run"
    said "node 1 (NODE1.CFG): recorded SECOND CALLER, run " ||
      fail "no report of node 1's second run"
    sleep 1
    [ "$(recorded_names HISTORY1.TXT)" = "$(printf 'JOHN DOE\nSECOND CALLER')" ] ||
      fail "node 1 recorded $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    [ "$(recorded_names HISTORY2.TXT)" = "SUSAN QUINN" ] || fail "node 2 recorded $(recorded_names HISTORY2.TXT)"
    grep -q '@0E@14:31 ' "$board/HISTORY1.TXT" || fail "JOHN DOE took another call's log-off time"
    check_position_whole 1
    check_position_whole 2
    [ "$(grep -c 'recorded' "$work/watch.err")" = 3 ] || fail "not one report a run"
    [ -z "$(view_files)" ] || fail "the watcher left its view files"
    # SIGHUP reads the configurations again; the nodes are still watched.
    kill -HUP "$watcher_pid"
    wait_until 5 said "read the configurations again: 2 nodes" || fail "no reread on SIGHUP"
    call 2 "THIRD CALLER"
    wait_until 10 has_lines HISTORY2.TXT 2 || fail "node 2's call after SIGHUP was not run"
    stop_watcher INT
    [ "$watcher_status" = 0 ] || fail "SIGINT ended the watcher with status $watcher_status"
    [ ! -e "$board/1.err" ] && [ ! -e "$board/2.err" ] || fail "a run logged an error"
    ;;

  quiet)
    # A caller's line without the log-off line: run once the log has been quiet for the period,
    # not before; a board's ready line alone is no call.
    example_board_after_calls "$board" "$morvidan"
    start_watcher --quiet 2 -v NODE1.CFG
    wait_until 5 said "watching" || fail "the watcher did not start"
    printf -- '----------\r\n15:00 ANN LEE [1] 9600 bps\r\n' >> "$board/NODE1.LOG"
    first_growth="$(modified NODE1.LOG)"
    sleep 1
    printf '15:01 ANN LEE read message 3\r\n' >> "$board/NODE1.LOG"
    last_growth="$(modified NODE1.LOG)"
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "the quiet period did not end the call"
    # The run came after 2 s in which the log did not grow, whatever the machine's load made of
    # the test's own pause: the history line was written 2 s or more after the growth before it
    # (the second line, or the first when the second came later than that).
    recorded="$(modified HISTORY1.TXT)"
    awk -v first="$first_growth" -v last="$last_growth" -v run="$recorded" \
      'BEGIN { before = run >= last ? last : first; exit !(run - before >= 1.9) }' ||
      fail "a run started before the log was quiet (log grew at $first_growth and $last_growth, history written at $recorded)"
    [ "$(history_lines HISTORY1.TXT)" = 2 ] || fail "more than one run for the call"
    [ "$(recorded_names HISTORY1.TXT | tail -1)" = "ANN LEE" ] || fail "the wrong caller"
    printf -- '----------\r\n15:09 NODE 1 READY FOR CALLS\r\n' >> "$board/NODE1.LOG"
    sleep 3
    [ "$(grep -c 'started' "$work/watch.err")" = 1 ] || fail "the ready line alone started a run"
    stop_watcher TERM
    [ "$watcher_status" = 0 ] || fail "SIGTERM ended the watcher with status $watcher_status"
    ;;

  polled)
    # Looking at the log every poll period, as on a FUSE or network file system: a call is run
    # at the first look after its end, and only once.
    example_board_after_calls "$board" "$morvidan"
    start_watcher --always-poll --poll 0.3 -v NODE1.CFG
    wait_until 5 said "looked at every 0.30 s" || fail "the watcher does not poll"
    call 1 "HUGO IVES"
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "the polled call was not run"
    sleep 1
    [ "$(recorded_names HISTORY1.TXT)" = "$(printf 'JOHN DOE\nHUGO IVES')" ] ||
      fail "recorded: $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    check_position_whole 1
    stop_watcher TERM
    [ "$watcher_status" = 0 ] || fail "SIGTERM ended the watcher with status $watcher_status"
    ;;

  stop-during-run)
    # SIGTERM while a run is under way: the run finishes whole, then the watcher ends with 0.
    example_board_after_calls "$board" "$morvidan"
    start_watcher --morvidan "$(slow_morvidan)" -v NODE1.CFG
    wait_until 5 said "watching" || fail "the watcher did not start"
    call 1 "DORA BELL"
    wait_until 5 said "started" || fail "no run started"
    ended_at="$(stat -c %s "$board/NODE1.LOG")"
    # The log grows while the run is under way: the watcher waits for the run without spinning,
    # and the run, which opens the log only now, reads it up to the call's end alone.
    before="$(ticks)"
    printf -- '----------\r\n15:20 NEXT CALLER [1] 9600 bps\r\n' >> "$board/NODE1.LOG"
    sleep 1
    after="$(ticks)"
    [ $((after - before)) -le 2 ] ||
      fail "the watcher used $((after - before)) ticks in a second of waiting for a run"
    stop_watcher TERM
    [ "$watcher_status" = 0 ] || fail "SIGTERM ended the watcher with status $watcher_status"
    [ "$(recorded_names HISTORY1.TXT | tail -1)" = "DORA BELL" ] || fail "the run under way did not finish"
    grep -q '^DORA BELL' "$board/MORVIDAN.DAT" || fail "the store lacks the caller"
    [ "$(grep -c '' "$board/MORVIDAN.DAT")" = 45 ] || fail "the store is not whole"
    [ "$(tr -d ' \r\n' < "$board/NODE1.POS")" = "$ended_at" ] ||
      fail "the run saved $(tr -d ' \r\n' < "$board/NODE1.POS"), not the call's end $ended_at"
    said "node 1 (NODE1.CFG): recorded DORA BELL" || fail "the run was not reported"
    ;;

  kill-and-restart)
    # kill -9 in mid-run: the run goes on alone; a watcher started at once waits for it rather
    # than run the call a second time, then takes the next call. The test holds the store's
    # lock meanwhile, so that the run stays between reading the saved position and saving it.
    # kill -9 while idle: a call made meanwhile is caught up at the restart.
    example_board_after_calls "$board" "$morvidan"
    start_watcher --poll 0.2 -v NODE1.CFG
    wait_until 5 said "watching" || fail "the watcher did not start"
    mkfifo "$work/held"
    python3 -c 'import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.lockf(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").write("held\n")
time.sleep(1.5)' "$board/morvidan.lck" "$work/held" &
    locker=$!
    read -r _ < "$work/held"
    call 1 "EVE ADAMS"
    wait_until 5 said "started" || fail "no run started"
    sleep 0.2
    stop_watcher KILL
    start_watcher --poll 0.2 -v NODE1.CFG
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "the run the killed watcher left did not finish"
    wait "$locker"
    sleep 2
    [ "$(history_lines HISTORY1.TXT)" = 2 ] || fail "the call was run twice"
    call 1 "FRED COLE"
    wait_until 10 has_lines HISTORY1.TXT 3 || fail "the restarted watcher did not run the next call"
    wait_until 5 said "recorded FRED COLE" || fail "the run was not reported"
    stop_watcher KILL
    call 1 "GINA HALL"
    start_watcher -v NODE1.CFG
    wait_until 10 has_lines HISTORY1.TXT 4 || fail "the restart did not catch up"
    sleep 1
    expected="$(printf 'JOHN DOE\nEVE ADAMS\nFRED COLE\nGINA HALL')"
    [ "$(recorded_names HISTORY1.TXT)" = "$expected" ] ||
      fail "recorded: $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    check_position_whole 1
    [ ! -e "$board/1.err" ] || fail "a run logged: $(cat "$board/1.err")"
    stop_watcher TERM
    ;;

  idle)
    # Nothing happening: no processor time at all over ten seconds.
    example_board_after_calls "$board" "$morvidan"
    start_watcher NODE1.CFG NODE2.CFG
    sleep 1
    before="$(ticks)"
    sleep 10
    after="$(ticks)"
    [ "$before" = "$after" ] || fail "the idle watcher used $((after - before)) ticks in 10 seconds"
    stop_watcher TERM
    ;;

  thousand-calls)
    # 1,000 calls on one node, one after another, each closed by the board's ready line: every
    # one recorded once, memory flat.
    example_board_after_calls "$board" "$morvidan"
    # Under the address sanitizer, freed memory is held back for a while (its quarantine), which
    # would hide whether the watcher's own memory stays flat.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" start_watcher NODE1.CFG
    sleep 0.5
    python3 - "$board" "$watcher_pid" << 'EOF' || fail "the calls were not all recorded"
import os, sys, time
board, pid = sys.argv[1], sys.argv[2]
history = os.path.join(board, "HISTORY1.TXT")

def lines():
    with open(history, "rb") as f:
        return f.read().count(b"\r\n")

def resident():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])

start = lines()
at_hundred = None
for n in range(1, 1001):
    with open(os.path.join(board, "NODE1.LOG"), "ab") as log:
        log.write(b"----------\r\n14:50 CALLER %04d [1] 9600 bps\r\n14:59 Time Logged: 9\r\n"
                  b"----------\r\n15:00 NODE 1 READY FOR CALLS\r\n" % n)
    deadline = time.monotonic() + 10
    while lines() < start + n:
        if time.monotonic() > deadline:
            sys.exit(f"call {n} was not recorded")
        time.sleep(0.001)
    if n == 100:
        at_hundred = resident()
time.sleep(0.5)
with open(history, "rb") as f:
    names = [line[line.index(b"@0F@") + 4:].split(b"@")[0].strip() for line in f.read().splitlines()]
wanted = [b"CALLER %04d" % n for n in range(1, 1001)]
if names[-1000:] != wanted or len(names) != start + 1000:
    sys.exit("the history does not hold each caller once, in order")
grown = resident() - at_hundred
print(f"VmRSS after 100 calls {at_hundred} kB, after 1000 {at_hundred + grown} kB")
# Under an emulator the resident memory is the emulator's, its translated code included.
emulator = os.environ.get("MORVIDAN_EMULATOR")
if emulator:
    print(f"the memory bound is not checked: the memory measured is {emulator}'s")
elif grown > 256:
    sys.exit(f"the watcher's memory grew by {grown} kB over 900 calls")
EOF
    check_position_whole 1
    [ "$(grep -c 'recorded CALLER' "$work/watch.err")" = 1000 ] || fail "not one report a run"
    stop_watcher TERM
    [ "$watcher_status" = 0 ] || fail "SIGTERM ended the watcher with status $watcher_status"
    ;;

  sigchld-ignored)
    # Started with SIGCHLD ignored, as a parent may leave it: every run is still collected, the
    # next call run, and SIGTERM still ends the watcher.
    example_board_after_calls "$board" "$morvidan"
    cat > "$work/ignoring-watcher" << EOF
#!/bin/sh
exec python3 -c 'import os, signal, sys
signal.signal(signal.SIGCHLD, signal.SIG_IGN)
os.execv(sys.argv[1], sys.argv[1:])' "$watcher" "\$@"
EOF
    chmod +x "$work/ignoring-watcher"
    watcher="$work/ignoring-watcher"
    start_watcher -v NODE1.CFG
    wait_until 5 said "watching" || fail "the watcher did not start"
    call 1 "IDA MOSS"
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "the first call was not run"
    call 1 "JAY KEMP"
    wait_until 10 has_lines HISTORY1.TXT 3 || fail "no second run: the first was never collected"
    wait_until 5 said "recorded JAY KEMP" || fail "the second run was not reported"
    kill -TERM "$watcher_pid"
    wait_until 10 watcher_ended || fail "SIGTERM did not end the watcher"
    watcher_status=0
    wait "$watcher_pid" || watcher_status=$?
    watcher_pid=""
    [ "$watcher_status" = 0 ] || fail "SIGTERM ended the watcher with status $watcher_status"
    ;;

  board-moved)
    # The board directory moved away and a copy put back, as a sysop restoring it does: the
    # watcher says so once, watches the copy and runs its calls there.
    example_board_after_calls "$board" "$morvidan"
    start_watcher --poll 0.3 NODE1.CFG
    sleep 0.5
    mv "$board" "$work/moved"
    cp -r "$work/moved" "$board"
    wait_until 10 said "watching $board again" || fail "the copy put back is not watched"
    [ "$(said_count "was removed or moved away")" = 1 ] || fail "the move was not said once"
    call 1 "KIM NASH"
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "the call in the copy put back was not run"
    wait_until 5 said "recorded KIM NASH" || fail "the run was not reported"
    [ "$(grep -c '' "$work/moved/HISTORY1.TXT")" = 1 ] || fail "a run went to the board moved away"
    check_position_whole 1
    stop_watcher TERM
    ;;

  fatal-report)
    # A run that stops with the fatal report (the node label's directory is missing, so the
    # first failure, the missing position file, cannot be logged): the report's line is said,
    # without --verbose.
    example_board_after_calls "$board" "$morvidan"
    printf 'NODE1.LOG\r\nBULLETIN.BBS\r\nHISTORY1.TXT\r\nNOPOS.POS\r\nLOGS\\1\r\n' > "$board/NODE3.CFG"
    start_watcher NODE3.CFG
    wait_until 10 said "fatal report: Path not found in open of " ||
      fail "the fatal report was not said"
    said 'node LOGS.1 (NODE3.CFG): .*, run .*; fatal report: Path not found in open of .*LOGS.1.ERR$' ||
      fail "the fatal report is not the run's own line"
    stop_watcher TERM
    ;;

  missing-log)
    # A caller log that does not exist (a wrong name): said once without --verbose, and the
    # log made later is watched.
    example_board_after_calls "$board" "$morvidan"
    printf 'NODE9.LOG\r\nBULLETIN.BBS\r\nHISTORY9.TXT\r\nNODE9.POS\r\n9\r\n' > "$board/NODE9.CFG"
    start_watcher NODE9.CFG
    wait_until 5 said "no caller log NODE9.LOG in $board" || fail "the missing log was not said"
    # Looked at again on each change of its position file: said once all the same.
    printf ' 1 \r\n' > "$board/NODE9.POS"
    sleep 0.5
    printf ' 1 \r\n' > "$board/NODE9.POS"
    sleep 0.5
    [ "$(said_count "no caller log")" = 1 ] || fail "the missing log was said more than once"
    : > "$board/NODE9.LOG"
    wait_until 5 said "its caller log NODE9.LOG is there now" || fail "the log made was not said"
    call 9 "MAE ORTIZ"
    wait_until 10 has_lines HISTORY9.TXT 1 || fail "the call in the log made later was not run"
    stop_watcher TERM
    ;;

  not-executable)
    # The program cannot be started (not executable), then it is fixed: the call that ended
    # meanwhile is run, with the log unchanged; the refusal is said once.
    if [ -n "${MORVIDAN_EMULATOR:-}" ]; then
      echo "skipped: $MORVIDAN_EMULATOR runs posix_spawn's child as a copy of the watcher, not in" \
        "its memory, so a start that fails comes back as a child that exits 127, not as the refusal"
      exit 77
    fi
    example_board_after_calls "$board" "$morvidan"
    printf '#!/bin/sh\nexec "%s" "$@"\n' "$morvidan" > "$work/later-morvidan"
    start_watcher --morvidan "$work/later-morvidan" NODE1.CFG
    sleep 0.5
    call 1 "NED QUAY"
    wait_until 5 said "cannot start $work/later-morvidan (posix_spawn: Permission denied)" ||
      fail "the refused start was not said"
    sleep 2
    chmod +x "$work/later-morvidan"
    wait_until 40 has_lines HISTORY1.TXT 2 || fail "the ended call was not run once it could be"
    [ "$(said_count "cannot start")" = 1 ] || fail "the refused start was said more than once"
    [ "$(recorded_names HISTORY1.TXT | tail -1)" = "NED QUAY" ] || fail "the wrong caller"
    stop_watcher TERM
    ;;

  configuration-changed)
    # A configuration changed on disk without SIGHUP is read again by itself.
    example_board_after_calls "$board" "$morvidan"
    start_watcher NODE1.CFG
    sleep 0.5
    printf 'NODE1.LOG\r\nBULLETIN.BBS\r\nHISTORY7.TXT\r\nNODE1.POS\r\n1\r\n' > "$board/NODE1.CFG.new"
    mv "$board/NODE1.CFG.new" "$board/NODE1.CFG"
    wait_until 5 said "NODE1.CFG changed: reading the configurations again" ||
      fail "the changed configuration was not read again"
    call 1 "OLGA REED"
    wait_until 10 has_lines HISTORY7.TXT 1 || fail "the run did not use the new configuration"
    [ "$(history_lines HISTORY1.TXT)" = 1 ] || fail "the old history was written"
    stop_watcher TERM
    ;;

  pieces)
    # The board writes its lines in pieces of 1 to 16 bytes, the log-off line's CR and LF apart,
    # the separator and the ready line a moment apart: each call is recorded once, with its own
    # log-off time, as running the program after each call would.
    example_board_after_calls "$board" "$morvidan"
    start_watcher -v NODE1.CFG
    wait_until 5 said "watching" || fail "the watcher did not start"
    python3 - "$board" << 'EOF' || fail "the calls written in pieces were not all recorded"
import os, random, sys, time
board = sys.argv[1]
rng = random.Random(7)
history = os.path.join(board, "HISTORY1.TXT")

def lines():
    with open(history, "rb") as f:
        return f.read().count(b"\r\n")

def write(data):
    with open(os.path.join(board, "NODE1.LOG"), "ab") as log:
        log.write(data)

def in_pieces(data, gap):
    i = 0
    while i < len(data):
        n = rng.randint(1, 16)
        write(data[i:i + n])
        i += n
        time.sleep(gap)

start = lines()
for n in range(1, 13):
    write(b"----------\r\n14:%02d CALLER %02d [1] 9600 bps\r\n" % (n, n))
    in_pieces(b"14:%02d Time Logged: 9" % (n + 20), 0.002)
    write(b"\r")
    time.sleep(0.01)
    write(b"\n")
    if n % 3:
        time.sleep(0.0005 if n % 2 else 0.2)
        in_pieces(b"----------\r\n", 0.0005)
        in_pieces(b"15:00 NODE 1 READY FOR CALLS\r\n", 0.0005)
    deadline = time.monotonic() + 15
    while lines() < start + n:
        if time.monotonic() > deadline:
            sys.exit(f"call {n} was not recorded")
        time.sleep(0.01)
time.sleep(1.5)
with open(history, "rb") as f:
    got = f.read().splitlines()[start:]
wanted = [(b"CALLER %02d" % n, b"@0E@14:%02d " % (n + 20)) for n in range(1, 13)]
if len(got) != len(wanted) or any(name not in line or off not in line
                                  for (name, off), line in zip(wanted, got)):
    sys.exit("recorded: " + repr(got))
EOF
    [ ! -e "$board/1.err" ] || fail "a run logged: $(cat "$board/1.err")"
    stop_watcher TERM
    ;;

  stopped)
    # Calls that end while the watcher is stopped (SIGSTOP): recorded call by call, in order,
    # each with its own log-off time, as the board would have recorded them.
    example_board_after_calls "$board" "$morvidan"
    start_watcher -v NODE1.CFG
    wait_until 5 said "watching" || fail "the watcher did not start"
    kill -STOP "$watcher_pid"
    for n in 1 2 3 4 5 6; do
      if [ "$n" = 4 ]; then
        printf -- '----------\r\n15:40 ILLEGAL LOGIN ATTEMPT BY X\r\n' >> "$board/NODE1.LOG"
      else
        printf -- '----------\r\n15:0%s CALLER %s [1] 9600 bps\r\n15:1%s Time Logged: 9\r\n' \
          "$n" "$n" "$n" >> "$board/NODE1.LOG"
      fi
      # One call without the board's closing lines.
      [ "$n" = 2 ] || printf -- '----------\r\n15:20 NODE 1 READY FOR CALLS\r\n' >> "$board/NODE1.LOG"
    done
    kill -CONT "$watcher_pid"
    wait_until 15 has_lines HISTORY1.TXT 6 ||
      fail "the backlog was not recorded: $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    sleep 1.5
    expected="$(printf 'JOHN DOE\nCALLER 1\nCALLER 2\nCALLER 3\nCALLER 5\nCALLER 6')"
    [ "$(recorded_names HISTORY1.TXT)" = "$expected" ] ||
      fail "recorded: $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    for n in 1 2 3 5 6; do
      grep -q "CALLER $n .*@0E@15:1$n " "$board/HISTORY1.TXT" ||
        fail "CALLER $n has another log-off time"
    done
    check_position_whole 1
    [ ! -e "$board/1.err" ] || fail "a run logged: $(cat "$board/1.err")"
    stop_watcher TERM
    ;;

  mark)
    # A byte 0x1A in the log: as by hand, the run after it records nothing and moves the position
    # past it, and the calls after that are recorded again.
    example_board_after_calls "$board" "$morvidan"
    start_watcher -v NODE1.CFG
    wait_until 5 said "watching" || fail "the watcher did not start"
    call 1 "BEFORE MARK"
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "the call before the mark was not recorded"
    printf '\032' >> "$board/NODE1.LOG"
    call 1 "AFTER MARK"
    wait_until 10 said "no caller recorded" || fail "the call after the mark was not run"
    call 1 "LATER CALLER"
    wait_until 10 has_lines HISTORY1.TXT 3 || fail "the node was not run again after the mark"
    sleep 1.5
    [ "$(recorded_names HISTORY1.TXT)" = "$(printf 'JOHN DOE\nBEFORE MARK\nLATER CALLER')" ] ||
      fail "recorded: $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    check_position_whole 1
    stop_watcher TERM
    ;;

  under-way)
    # At start, an ended call followed by a call under way: the catch-up covers the ended call
    # only; the call under way is recorded once it ends, with its own log-off time.
    example_board_after_calls "$board" "$morvidan"
    call 1 "ENDED CALLER"
    printf -- '----------\r\n15:30 MIDDLE CALLER [1] 9600 bps\r\n' >> "$board/NODE1.LOG"
    start_watcher -v NODE1.CFG
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "the ended call was not caught up"
    sleep 2
    [ "$(history_lines HISTORY1.TXT)" = 2 ] || fail "the call under way was run"
    printf '15:45 MIDDLE CALLER read mail\r\n15:50 Time Logged: 20\r\n' >> "$board/NODE1.LOG"
    wait_until 10 has_lines HISTORY1.TXT 3 || fail "the call was not recorded when it ended"
    sleep 1.5
    [ "$(recorded_names HISTORY1.TXT)" = "$(printf 'JOHN DOE\nENDED CALLER\nMIDDLE CALLER')" ] ||
      fail "recorded: $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    grep -q 'MIDDLE CALLER .*@0E@15:50 ' "$board/HISTORY1.TXT" || fail "the wrong log-off time"
    [ ! -e "$board/1.err" ] || fail "a run logged: $(cat "$board/1.err")"
    check_position_whole 1
    stop_watcher TERM
    ;;

  killed-in-backlog)
    # kill -9 while the first run of a backlog is under way: the run goes on alone, a watcher
    # started at once waits for it and goes on from the position it saved; every caller is
    # recorded once, in order, and no view file is left.
    example_board_after_calls "$board" "$morvidan"
    for n in 1 2 3 4; do
      printf -- '----------\r\n16:0%s BACKLOG %s [1] 9600 bps\r\n16:1%s Time Logged: 9\r\n' \
        "$n" "$n" "$n" >> "$board/NODE1.LOG"
    done
    start_watcher --morvidan "$(slow_morvidan)" -v NODE1.CFG
    wait_until 10 said "started" || fail "no run started"
    stop_watcher KILL
    start_watcher --poll 0.2 -v NODE1.CFG
    wait_until 20 has_lines HISTORY1.TXT 5 ||
      fail "the backlog was not recorded: $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    sleep 1.5
    [ "$(recorded_names HISTORY1.TXT)" = "$(printf 'JOHN DOE\nBACKLOG 1\nBACKLOG 2\nBACKLOG 3\nBACKLOG 4')" ] ||
      fail "recorded: $(recorded_names HISTORY1.TXT | tr '\n' ',')"
    for n in 1 2 3 4; do
      grep -q "BACKLOG $n .*@0E@16:1$n " "$board/HISTORY1.TXT" ||
        fail "BACKLOG $n has another log-off time"
    done
    check_position_whole 1
    [ -z "$(view_files)" ] || fail "view files were left: $(view_files)"
    [ ! -e "$board/1.err" ] || fail "a run logged: $(cat "$board/1.err")"
    stop_watcher TERM
    ;;

  log-directory-replaced)
    # The caller log's directory removed and made again: watched again by its path, said once,
    # and the call in the log made anew is run.
    example_board_after_calls "$board" "$morvidan"
    mkdir "$board/LOGS"
    mv "$board/NODE1.LOG" "$board/LOGS/NODE1.LOG"
    printf 'LOGS\\NODE1.LOG\r\nBULLETIN.BBS\r\nHISTORY1.TXT\r\nNODE1.POS\r\n1\r\n' > "$board/NODE1.CFG"
    start_watcher --poll 0.3 NODE1.CFG
    sleep 0.5
    rm -r "$board/LOGS"
    wait_until 5 said "$board/LOGS was removed or moved away" || fail "the removal was not said"
    mkdir "$board/LOGS"
    wait_until 10 said "watching $board/LOGS again" || fail "the directory made again is not watched"
    printf -- '----------\r\n14:50 PAT GRAY [1] 9600 bps\r\n14:59 Time Logged: 9\r\n' \
      >> "$board/LOGS/NODE1.LOG"
    wait_until 10 has_lines HISTORY1.TXT 2 || fail "the call in the log made anew was not run"
    [ "$(recorded_names HISTORY1.TXT | tail -1)" = "PAT GRAY" ] || fail "the wrong caller"
    [ "$(said_count "was removed or moved away")" = 1 ] || fail "the removal was said more than once"
    stop_watcher TERM
    ;;

  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
echo "watch_end_to_end_test ($case): passed"
