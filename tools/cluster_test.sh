#!/bin/bash
# Nodes of one board on several machines: a GlusterFS volume with one brick served from a network
# namespace of its own, two FUSE clients each in a network namespace of its own, all on one bridge,
# so that to the file system they are separate machines. Eight nodes run at once, half of them with
# their current directory on each client, round after round: first with the volume's default
# caching, where what goes wrong is counted and shown, then with its caches off, where every caller
# must reach the store once and in order. In both no file may be torn and no run may hang. Then the
# faults, on the volume with its caches off: a client's FUSE process killed while its node holds
# the store's lock, and a client's network cut while its node holds the lock, then restored.
#
# Needs root, FUSE, network namespaces and Debian's glusterfs-server, glusterfs-client, nftables,
# iproute2 and strace. Where root and /dev/fuse are there (as in CI) it must run: what it lacks is
# a failure. Elsewhere it says why it cannot run and passes. Traffic stays on loopback and on
# 10.213.0.0/24 inside the namespaces it makes.
# Usage: tools/cluster_test.sh [program]   (the program defaults to build/morvidan)
set -Eeuo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
program=$(realpath "${1:-build/morvidan}")

required=0
[ "$(id -u)" = 0 ] && [ -c /dev/fuse ] && required=1
skip() {
  if [ $required = 1 ]; then
    echo "FAIL: cluster test cannot run although this machine has root and /dev/fuse: $1" >&2
    exit 1
  fi
  echo "cluster test skipped: $1"
  exit 0
}

# ---------------------------------------------------------------------------------------------
# Outside: check what the test needs, make the scratch directory, run the test in a mount
# namespace of its own and check afterwards that nothing it started is left.
if [ "${MORVIDAN_CLUSTER_INSIDE:-}" != 1 ]; then
  [ -x "$program" ] || skip "no program at $program (build it first)"
  [ "$(id -u)" = 0 ] || skip "mounting FUSE clients and making network namespaces needs root"
  [ -c /dev/fuse ] || skip "no /dev/fuse: this machine cannot mount FUSE"
  for tool in glusterd glusterfs gluster nft ip unshare nsenter strace mountpoint timeout awk; do
    command -v "$tool" > /dev/null || skip "$tool is missing (glusterfs-server, glusterfs-client, nftables, iproute2, strace)"
  done
  grep -qw fuse /proc/filesystems || modprobe fuse 2> /dev/null || skip "the kernel has no FUSE"
  unshare --mount --net --propagation private true 2> /dev/null ||
    skip "mount and network namespaces cannot be made here"
  work=$(mktemp -d "${TMPDIR:-/tmp}/morvidan-cluster.XXXXXX")
  status=0
  MORVIDAN_CLUSTER_INSIDE=1 MORVIDAN_CLUSTER_WORK="$work" \
    timeout -s KILL 600 unshare --mount --propagation private bash "$0" "$program" || status=$?
  # Whatever the inside left running (it was killed, say) goes now, and counts as a failure.
  left=$(pgrep -f -- "$work" || true)
  if [ -n "$left" ]; then
    echo "FAIL: processes left behind: $left" >&2
    kill -KILL $left 2> /dev/null || true
    status=1
  fi
  if grep -q -- "$work" /proc/mounts; then
    echo "FAIL: mounts left behind" >&2
    status=1
  fi
  rm -rf "$work"
  exit $status
fi

# ---------------------------------------------------------------------------------------------
# Inside the mount namespace.
work=$MORVIDAN_CLUSTER_WORK
log="$work/log"
server=10.213.0.1
clients=(1 2)
nodes=(1 2 3 4 5 6 7 8)
rounds=20
volume=board
started=$(date +%s)

say() { printf '[%4ds] %s\n' $(($(date +%s) - started)) "$*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
trap 'fail "line $LINENO: $BASH_COMMAND"' ERR

# Ends a daemon by its pid file: TERM, a bounded wait, then KILL.
stop_pid_file() {
  local file=$1 pid
  [ -s "$file" ] || return 0
  pid=$(cat "$file")
  kill -TERM "$pid" 2> /dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2> /dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2> /dev/null || true
}

cleanup() {
  local status=$?
  trap - ERR
  set +e
  [ $status = 0 ] || show_logs
  jobs -p | xargs -r kill -KILL 2> /dev/null
  for c in "${clients[@]}"; do
    mountpoint -q "$work/c$c" && umount -l "$work/c$c"
    stop_pid_file "$work/c$c.pid"
  done
  for file in /run/gluster/vols/*/*.pid; do stop_pid_file "$file"; done
  stop_pid_file "$work/glusterd.pid"
  for ns in mvsrv "${clients[@]/#/mvc}"; do ip netns del "$ns" 2> /dev/null; done
  umount /var/log/glusterfs /var/lib/glusterd /run 2> /dev/null
  exit $status
}

show_logs() {
  # MORVIDAN_CLUSTER_KEEP names a directory that gets the logs of a failed run whole.
  if [ -n "${MORVIDAN_CLUSTER_KEEP:-}" ]; then
    mkdir -p "$MORVIDAN_CLUSTER_KEEP" && cp -r "$log" "$work/run" "$MORVIDAN_CLUSTER_KEEP/"; cp -a "$work/brick" "$MORVIDAN_CLUSTER_KEEP/" 2> /dev/null
  fi
  echo "---- last lines of the GlusterFS logs" >&2
  find "$log" -name '*.log' -exec tail -n 5 -v {} + >&2 2> /dev/null
}

# ---------------------------------------------------------------------------------------------
# The volume: glusterd and the brick in namespace mvsrv, which holds the bridge; client c in
# namespace mvcN, joined to the bridge by a veth pair. glusterd's state, sockets and logs are
# this run's own, under tmpfs and bind mounts that only this mount namespace sees.
set_up_volume() {
  mkdir -p "$work/brick" "$log" "$work/state"
  mount -t tmpfs -o mode=0755 tmpfs /run
  mount --bind "$work/state" /var/lib/glusterd
  mount --bind "$log" /var/log/glusterfs
  trap cleanup EXIT
  ip netns add mvsrv
  ip -n mvsrv link set lo up
  ip -n mvsrv link add br0 type bridge
  ip -n mvsrv addr add "$server/24" dev br0
  ip -n mvsrv link set br0 up
  for c in "${clients[@]}"; do
    ip netns add "mvc$c"
    ip -n "mvc$c" link set lo up
    ip -n "mvc$c" link add eth0 type veth peer name "c$c" netns mvsrv
    ip -n mvsrv link set "c$c" master br0 up
    ip -n "mvc$c" addr add "10.213.0.$((10 + c))/24" dev eth0
    ip -n "mvc$c" link set eth0 up
    mkdir -p "$work/c$c"
  done
  # glusterd must listen on the brick's own address, which is not a loopback one.
  cat > "$work/glusterd.vol" << EOF
volume management
    type mgmt/glusterd
    option working-directory /var/lib/glusterd
    option transport-type socket
    option transport.socket.bind-address $server
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
  nsenter --net=/run/netns/mvsrv glusterd -f "$work/glusterd.vol" -p "$work/glusterd.pid" \
    -l "$log/glusterd.log"
  local ready=0
  for _ in $(seq 100); do
    if gluster --mode=script volume list > /dev/null 2>&1; then
      ready=1
      break
    fi
    sleep 0.1
  done
  [ $ready = 1 ] || fail "glusterd did not answer"
  # The brick is on the root file system, which gluster accepts only with force.
  gluster --mode=script volume create "$volume" "$server:$work/brick" force > /dev/null
  gluster --mode=script volume start "$volume" > /dev/null
}

# The performance translators that cache or delay what other clients do.
performance_translators=(quick-read stat-prefetch open-behind write-behind io-cache read-ahead
  readdir-ahead)

configure_volume() {
  local value=$1
  for translator in "${performance_translators[@]}"; do
    gluster --mode=script volume set "$volume" "performance.$translator" "$value" > /dev/null
  done
}

# Mounts client c from its own namespace, with the FUSE options given.
mount_client() {
  local c=$1
  shift
  nsenter --net="/run/netns/mvc$c" glusterfs --volfile-server="$server" --volfile-id="$volume" \
    -l "$log/c$c.log" -p "$work/c$c.pid" "$@" "$work/c$c"
  for _ in $(seq 100); do
    if mountpoint -q "$work/c$c" && stat "$work/c$c/." > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "client $c did not mount"
}

unmount_client() {
  local c=$1
  umount "$work/c$c" 2> /dev/null || umount -l "$work/c$c"
  stop_pid_file "$work/c$c.pid"
}

# ---------------------------------------------------------------------------------------------
# The board: node n has NODEn.CFG, its caller log NODEn.LOG, its position NODEn.POS and its own
# history HISTORYn.TXT; all share BULLETIN.BBS and the store. Node n runs on client 1 + n % 2
# ... that is, odd nodes on client 1 and even ones on client 2.
client_of() { echo $((2 - $1 % 2)); }
board_on() { echo "$work/c$1/$board"; }

declare -A pending history_lines error_lines
previous_store=()

crlf() { printf '%s\r\n' "$@"; }

make_board() {
  board=$1
  local dir
  dir=$(board_on 1)
  mkdir "$dir"
  for i in $(seq 9); do crlf "09:0$i" "STORED $i" "09:1$i" "" "S"; done > "$dir/morvidan.dat"
  for n in "${nodes[@]}"; do
    crlf "NODE$n.LOG" BULLETIN.BBS "HISTORY$n.TXT" "NODE$n.POS" "$n" > "$dir/NODE$n.CFG"
    crlf "OLD LINE" > "$dir/NODE$n.LOG"
    crlf " 10 " > "$dir/NODE$n.POS"
    pending[$n]=""
    history_lines[$n]=0
    error_lines[$n]=0
  done
  read_store "$dir"
  previous_store=("${store[@]}")
}

# A call on node n: the caller log gets a separator, the entry and the log-off line.
log_call() {
  local n=$1 tag=$2 dir
  dir=$(board_on "$(client_of "$n")")
  local on off
  on=$(printf '%02d:%02d' $((n + 10)) $((${#tag} % 60)))
  off=$(printf '%02d:%02d' $((n + 11)) $((${#tag} % 60)))
  crlf "----------------------------------------" "$on $tag N$n [$n] 2400 bps" \
    "$off Time Logged: 12" >> "$dir/NODE$n.LOG"
  pending[$n]="$on|$tag N$n|$off||$n"
}

# The caller line of the bulletin and the history for a record on|name|off|comment|node.
caller_line() {
  local on name off comment node
  IFS='|' read -r on name off comment node <<< "$1"
  printf '@0E@%s @0F@%-30s@0E@%s @0A@%-20s@0C@ node %s' "$on" "$name " "$off" "$comment" "$node"
}

# Whether a file is whole lines, each ended by CR LF, and nothing else.
whole_lines() {
  local file=$1
  [ -s "$file" ] || return 1
  [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" = '\n' ] || return 1
  ! LC_ALL=C grep -q -v $'\r$' "$file" || return 1
  # No CR inside a line.
  ! LC_ALL=C grep -q $'\r.' "$file"
}

# Reads the store of `dir` into `store` as on|name|off|comment|node records, trimmed as a run
# reads them back; fails for a store that is not 45 whole lines.
read_store() {
  local dir=$1 lines i
  whole_lines "$dir/morvidan.dat" || fail "the store is torn: $(od -c "$dir/morvidan.dat" | tail -3)"
  mapfile -t lines < <(tr -d '\r' < "$dir/morvidan.dat" | sed 's/^[ \t]*//; s/ *$//')
  [ ${#lines[@]} = 45 ] || fail "the store holds ${#lines[@]} lines, not 45"
  store=()
  for ((i = 0; i < 45; i += 5)); do
    store+=("${lines[i]}|${lines[i + 1]}|${lines[i + 2]}|${lines[i + 3]}|${lines[i + 4]}")
  done
}

# Starts node n in the background under a time bound, after the gate file exists and behind the
# wrapper command given (if any); its console output and exit status land in $work/run/n.*.
start_node() {
  local n=$1 gate=$2
  shift 2
  (
    cd "$(board_on "$(client_of "$n")")"
    for _ in $(seq 2000); do [ -e "$gate" ] && break; sleep 0.005; done
    status=0 begun=$(date +%s.%N)
    timeout -s KILL 120 "$@" "$program" "NODE$n.CFG" < /dev/null > "$work/run/$n.out" 2>&1 ||
      status=$?
    echo "$begun $(date +%s.%N)" | awk '{ printf "%.1f\n", $2 - $1 }' > "$work/run/$n.time"
    echo $status > "$work/run/$n.rc"
  ) &
  node_pids+=($!)
}

new_run() {
  mkdir -p "$work/run"
  rm -f "$work/run/"*
  node_pids=()
}

# Runs the given nodes at once (each waits at a gate until all are started) and waits for them.
run_nodes() {
  local gate="$work/run/gate" n
  new_run
  for n in "$@"; do start_node "$n" "$gate"; done
  : > "$gate"
  wait "${node_pids[@]}"
}

# Node n (its client's board) holding the store's lock: it stops for `seconds` at its first read
# of the store, which comes right after it took the lock. Returns once it holds the lock.
start_holder() {
  local n=$1 seconds=$2 dir trace="$work/run/$1.trace"
  dir=$(board_on "$(client_of "$n")")
  : > "$work/run/open"
  start_node "$n" "$work/run/open" strace -o "$trace" -P "$dir/morvidan.lck" -P "$dir/morvidan.dat" \
    -e trace=fcntl,pread64 -e inject=pread64:delay_enter=$((seconds * 1000000)):when=1
  for _ in $(seq 300); do
    grep -q 'F_WRLCK.*= 0' "$trace" 2> /dev/null && return 0
    sleep 0.1
  done
  fail "node $n did not take the lock within 30 s"
}

# Checks the board after a round, read on the brick itself, which no client's cache can make
# look older than it is. Each node that ran either got its pending caller into the store and its
# history (recorded), or lost it with an error logged (with "file error # 70" after waiting for
# the lock where allowed), or left everything as it was because its client was gone (stuck, where
# allowed). Every file must be whole; the store holds the recorded callers, each once, above
# the records the previous round left, in their order.
# Usage: check_round "nodes that may lose" "nodes that may be stuck" node...
check_round() {
  local may_lose=" $1 " may_stick=" $2 " dir="$work/brick/$board" recorded=() n
  shift 2
  read_store "$dir"
  for n in "$@"; do
    local rc history_file="$dir/HISTORY$n.TXT" err="$dir/$n.err" lines=0 errors=0
    rc=$(cat "$work/run/$n.rc" 2> /dev/null || echo none)
    [ "$rc" = 0 ] || fail "node $n ended with status $rc: $(cat "$work/run/$n.out" 2> /dev/null)"
    if [ -e "$history_file" ]; then
      whole_lines "$history_file" || fail "node $n: history torn"
      lines=$(wc -l < "$history_file")
    fi
    if [ -e "$err" ]; then
      whole_lines "$err" || fail "node $n: error log torn"
      errors=$(wc -l < "$err")
    fi
    local position expected_position last_error=""
    position=$(cat "$dir/NODE$n.POS")
    expected_position=$(crlf " $(stat -c %s "$dir/NODE$n.LOG") ")
    [ "$errors" = $((${error_lines[$n]:-0} + 1)) ] && last_error=$(tail -n 1 "$err" | tr -d '\r')
    if [ "$lines" = $((history_lines[$n] + 1)) ]; then
      [ "$(tail -n 1 "$history_file")" = "$(caller_line "${pending[$n]}")"$'\r' ] ||
        fail "node $n: history line $(tail -n 1 "$history_file" | od -c | head -3), expected ${pending[$n]}"
      [ "$position" = "$expected_position" ] || fail "node $n: position $position"
      [ "$errors" = "${error_lines[$n]:-0}" ] || fail "node $n logged: $(tail -n 1 "$err")"
      [ "$(cat "$work/run/$n.out")" = "$(printf 'Morvidan 2.0\r\n\r\n\r')" ] ||
        fail "node $n printed: $(od -c "$work/run/$n.out" | head)"
      recorded+=("${pending[$n]}")
      pending[$n]=""
    elif [ "$lines" = "${history_lines[$n]}" ] && [[ $may_lose == *" $n "* ]] &&
      [[ $last_error == "file error # 70  at "* ]]; then
      [ "$position" = "$expected_position" ] || fail "node $n: position $position after an error"
      say "node $n gave up waiting for the lock: $last_error"
      pending[$n]=""
    elif [ "$lines" = "${history_lines[$n]}" ] && [[ $may_stick == *" $n "* ]] &&
      [ "$errors" = "${error_lines[$n]:-0}" ]; then
      say "node $n could not reach the volume: its client was gone"
    else
      fail "node $n: history $lines lines (had ${history_lines[$n]}), error log $errors lines" \
        "(had ${error_lines[$n]:-0}): $(tail -n 2 "$err" 2> /dev/null)"
    fi
    history_lines[$n]=$lines
    error_lines[$n]=$errors
  done
  local k=${#recorded[@]} newest expected
  newest=$(printf '%s\n' "${store[@]:0:k}" | sort)
  expected=$(printf '%s\n' "${recorded[@]}" | sort)
  [ "$newest" = "$expected" ] ||
    fail "a caller is missing or doubled: the store's newest $k are"$'\n'"$newest"$'\n'"expected"$'\n'"$expected"
  [ "$(printf '%s\n' "${store[@]:k}")" = "$(printf '%s\n' "${previous_store[@]:0:9-k}")" ] ||
    fail "the older records are not the ones before: $(printf '%s\n' "${store[@]}")"
  previous_store=("${store[@]}")
  check_bulletin
}

# The bulletin is whoever wrote last; it must be 21 whole lines.
check_bulletin() {
  local dir="$work/brick/$board"
  whole_lines "$dir/BULLETIN.BBS" && [ "$(wc -l < "$dir/BULLETIN.BBS")" = 21 ] ||
    fail "the bulletin is torn"
}

# After a round with the default caching, where callers do get lost, what went wrong is counted:
# each node's caller that did not reach the store (with an error logged or without), the records
# in the store more than once, the errors logged. Still no run may hang or crash and every file
# must be whole. What each node has is then taken as it is, for the next round.
count_round() {
  local dir="$work/brick/$board" n rc errors lines file
  read_store "$dir"
  for n in "$@"; do
    rc=$(cat "$work/run/$n.rc" 2> /dev/null || echo none)
    [ "$rc" = 0 ] || fail "node $n ended with status $rc: $(cat "$work/run/$n.out" 2> /dev/null)"
    for file in "HISTORY$n.TXT" "$n.err" "NODE$n.POS"; do
      [ ! -e "$dir/$file" ] || whole_lines "$dir/$file" || fail "node $n: $file torn"
    done
    errors=0 lines=0
    [ ! -e "$dir/$n.err" ] || errors=$(wc -l < "$dir/$n.err")
    [ ! -e "$dir/HISTORY$n.TXT" ] || lines=$(wc -l < "$dir/HISTORY$n.TXT")
    if [ "$errors" != "${error_lines[$n]}" ]; then
      counted_errors=$((counted_errors + 1))
      counted_codes+="${counted_codes:+, }$(tail -n 1 "$dir/$n.err" | sed 's/  at .*//')"
    fi
    if ! printf '%s\n' "${store[@]}" | grep -qxF -- "${pending[$n]}"; then
      counted_lost=$((counted_lost + 1))
      [ "$errors" != "${error_lines[$n]}" ] || counted_silent=$((counted_silent + 1))
    fi
    counted_runs=$((counted_runs + 1))
    error_lines[$n]=$errors history_lines[$n]=$lines pending[$n]=""
  done
  counted_doubled=$((counted_doubled + $(printf '%s\n' "${store[@]}" | sort | uniq -d | grep -c . || true)))
  previous_store=("${store[@]}")
  check_bulletin
}

# The longest run of the given nodes, in seconds.
longest_run() {
  local n
  for n in "$@"; do cat "$work/run/$n.time"; done | sort -n | tail -n 1
}

# No temporary file of a replacement may be left once every run has ended.
check_no_leftovers() {
  local dir="$work/brick/$board" left
  left=$(find "$dir" -maxdepth 1 -name '.*.tmp' -printf '%f ')
  [ -z "$left" ] || fail "temporary files left: $left"
}

# A new caller for each node that has none waiting (a node whose run could not reach the volume
# still has its caller to record).
log_calls() {
  local tag=$1 n
  for n in "${nodes[@]}"; do [ -n "${pending[$n]}" ] || log_call "$n" "$tag"; done
}

# Rounds of every node at once, each node with a new caller; each round checked strictly or
# counted.
run_rounds() {
  local config=$1 check=$2 round start
  start=$(date +%s)
  counted_runs=0 counted_lost=0 counted_silent=0 counted_doubled=0 counted_errors=0 counted_codes=""
  for round in $(seq "$rounds"); do
    log_calls "${config}R$round"
    run_nodes "${nodes[@]}"
    if [ "$check" = strict ]; then
      check_round "" "" "${nodes[@]}"
    else
      count_round "${nodes[@]}"
    fi
  done
  check_no_leftovers
  if [ "$check" = strict ]; then
    say "$config: $rounds rounds of ${#nodes[@]} nodes on ${#clients[@]} clients in" \
      "$(($(date +%s) - start)) s: every caller in the store once and in order, 0 lost, 0 doubled"
  else
    say "$config: $rounds rounds of ${#nodes[@]} nodes on ${#clients[@]} clients in" \
      "$(($(date +%s) - start)) s: $counted_runs runs, $counted_lost callers not in the store" \
      "($counted_silent of them without an error logged), $counted_doubled doubled," \
      "$counted_errors errors logged${counted_codes:+ ($counted_codes)}"
  fi
}

# A round after a fault: every node runs once more, and all must record (nothing is locked for
# good, no client is left unusable).
round_after() {
  local what=$1
  log_calls "after$what"
  run_nodes "${nodes[@]}"
  check_round "" "" "${nodes[@]}"
  check_no_leftovers
}

# Client 1's FUSE process killed while node 1, on it, holds the lock; the nodes on client 2 must
# go on. Then client 1 is mounted again.
fault_client_killed() {
  local n others=() c2=()
  log_calls killed
  new_run
  start_holder 1 10
  for n in "${nodes[@]}"; do
    [ "$n" = 1 ] && continue
    others+=("$n")
    [ "$(client_of "$n")" = 2 ] && c2+=("$n")
    start_node "$n" "$work/run/open"
  done
  sleep 1
  kill -KILL "$(cat "$work/c1.pid")"
  wait "${node_pids[@]}"
  check_round "${c2[*]}" "1 ${others[*]}" 1 "${others[@]}"
  for n in "${c2[@]}"; do
    [ -z "${pending[$n]}" ] || fail "node $n on the live client did not go on"
  done
  umount -l "$work/c1"
  mount_client 1 "${tuned_mount[@]}"
  say "client killed under the lock holder: the other client's nodes went on, the longest run" \
    "$(longest_run "${c2[@]}") s; the killed client's nodes ended after $(longest_run 1 "${others[@]}") s"
  round_after killed
}

# Client 1's network cut while node 1, on it, holds the lock, then restored; the others wait (or
# give up with "file error # 70"), and all go on once it is back.
fault_network_cut() {
  local n cut_seconds=12
  log_calls cut
  new_run
  start_holder 1 3
  ip netns exec mvc1 nft -f - << 'EOF'
table inet morvidan_cut {
  chain in { type filter hook input priority 0; policy drop; }
  chain out { type filter hook output priority 0; policy drop; }
}
EOF
  for n in "${nodes[@]}"; do [ "$n" = 1 ] || start_node "$n" "$work/run/open"; done
  sleep $cut_seconds
  ip netns exec mvc1 nft delete table inet morvidan_cut
  wait "${node_pids[@]}"
  check_round "${nodes[*]}" "" "${nodes[@]}"
  say "network of the lock holder's client cut for $cut_seconds s: all went on; the holder's run" \
    "took $(longest_run 1) s, the longest other $(longest_run "${nodes[@]:1}") s"
  round_after cut
}

set_up_volume
say "volume up"

if [ "${MORVIDAN_CLUSTER_SETUP_ONLY:-}" = 1 ]; then
  for c in "${clients[@]}"; do mount_client "$c"; done
  say "mounted; waiting (setup only)"
  sleep "${MORVIDAN_CLUSTER_HOLD:-600}"
  exit 0
fi

# Default caching: the volume as created, the clients' default timeouts. What it costs is shown.
for c in "${clients[@]}"; do mount_client "$c"; done
make_board default
run_rounds default count
for c in "${clients[@]}"; do unmount_client "$c"; done

# Tuned: no performance translators, no FUSE entry, attribute or negative caching.
configure_volume off
tuned_mount=(--entry-timeout=0 --attribute-timeout=0 --negative-timeout=0)
for c in "${clients[@]}"; do mount_client "$c" "${tuned_mount[@]}"; done
make_board tuned
run_rounds tuned strict
fault_client_killed
fault_network_cut
say "passed"
