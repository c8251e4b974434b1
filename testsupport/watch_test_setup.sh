# For the watcher's end-to-end tests (sourced by bash, after $watcher is set): a scratch
# directory with the board in it, removed at exit with any watcher still running, and the
# watcher started and stopped in the board directory, its messages kept in $work/watch.err.

# Sets work, board and watcher_pid, and removes the scratch directory at exit; `fail` then
# names the test as $1.
watch_test_setup() {
  watch_test_name="$1"
  work="$(mktemp -d)"
  board="$work/board"
  watcher_pid=""
  trap watch_test_cleanup EXIT
}

# The start time of process $1; `watcher_running` is true while $watcher_pid is still the
# watcher this test started. The shell reaps a watcher that ended at once, and on a busy machine
# its number soon belongs to another process, which a signal by number would then reach.
start_time_of() { local f; read -r -a f 2> /dev/null < "/proc/$1/stat" && echo "${f[21]}"; }
watcher_running() {
  [ -n "$watcher_pid" ] && [ "$(start_time_of "$watcher_pid")" = "$watcher_started" ]
}

watch_test_cleanup() {
  if watcher_running; then
    kill -KILL "$watcher_pid" 2> /dev/null || true
    wait "$watcher_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}

# Ends the test as failed, with the reason and what the watcher said.
fail() {
  echo "$watch_test_name: $*" >&2
  if [ -f "$work/watch.err" ]; then
    echo "--- the watcher said:" >&2
    cat "$work/watch.err" >&2
  fi
  exit 1
}

# Starts the watcher in the board directory with the options and nodes given.
start_watcher() {
  (cd "$board" && exec "$watcher" "$@" 2>> "$work/watch.err" < /dev/null) &
  watcher_pid=$!
  watcher_started="$(start_time_of "$watcher_pid")"
}
