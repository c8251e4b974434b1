#!/bin/bash
# What the cluster tests share (sourced by tools/cluster_test.sh and tools/ceph_cluster_test.sh):
# running the test in a mount namespace of its own, the network namespaces that make a server
# and two clients on one bridge, and the board: eight nodes on the two clients, the rounds and
# the fault cases, and how each round is checked or counted.
#
# A test sets, before calling run_outside: test_name, program and checker (morvidan-check). Inside it
# sets work, net (the namespaces' prefix), subnet (the first three numbers of its addresses),
# seen (the directory where the board is read as it is), nodes, clients, rounds and started,
# and defines kill_client and remount_client for the fault of a killed client.

cluster_required=0
[ "$(id -u)" = 0 ] && [ -c /dev/fuse ] && cluster_required=1

# Where root and /dev/fuse are there (as in CI) the test must run: what it lacks is a failure.
# Elsewhere it says why it cannot run and passes.
skip() {
  if [ $cluster_required = 1 ]; then
    echo "FAIL: $test_name cannot run although this machine has root and /dev/fuse: $1" >&2
    exit 1
  fi
  echo "$test_name skipped: $1"
  exit 0
}

# Outside: check what the test needs (the tools named, with the packages that bring them), make
# the scratch directory, run the test script again inside a mount namespace of its own, within
# `bound` seconds, and check afterwards that nothing it started is left. Returns only inside.
# Usage: run_outside bound "packages" tool...
run_outside() {
  [ "${MORVIDAN_CLUSTER_INSIDE:-}" != 1 ] || return 0
  local bound=$1 packages=$2 tool work status left
  shift 2
  [ -x "$program" ] || skip "no program at $program (build it first)"
  [ -x "$checker" ] || skip "no morvidan-check at $checker (build it first)"
  [ "$(id -u)" = 0 ] || skip "mounting FUSE clients and making network namespaces needs root"
  [ -c /dev/fuse ] || skip "no /dev/fuse: this machine cannot mount FUSE"
  for tool in "$@" nft ip unshare nsenter strace mountpoint timeout awk; do
    command -v "$tool" > /dev/null || skip "$tool is missing ($packages, nftables, iproute2, strace)"
  done
  grep -qw fuse /proc/filesystems || modprobe fuse 2> /dev/null || skip "the kernel has no FUSE"
  unshare --mount --net --propagation private true 2> /dev/null ||
    skip "mount and network namespaces cannot be made here"
  work=$(mktemp -d "${TMPDIR:-/tmp}/morvidan-cluster.XXXXXX")
  status=0
  MORVIDAN_CLUSTER_INSIDE=1 MORVIDAN_CLUSTER_WORK="$work" \
    timeout -s KILL "$bound" unshare --mount --propagation private bash "$0" "$program" || status=$?
  # Said here too, so that a test killed before it could say anything still says how it ended.
  [ $status = 0 ] || echo "FAIL: $test_name ended with status $status (137: killed at its bound of $bound s)" >&2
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
}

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

# The network: namespace ${net}srv holds the bridge and the server's address $subnet.1; client c
# is namespace ${net}cN, joined to the bridge by a veth pair, at $subnet.(10 + c).
make_network() {
  local c
  ip netns add "${net}srv"
  ip -n "${net}srv" link set lo up
  ip -n "${net}srv" link add br0 type bridge
  ip -n "${net}srv" addr add "$subnet.1/24" dev br0
  ip -n "${net}srv" link set br0 up
  for c in "${clients[@]}"; do
    ip netns add "${net}c$c"
    ip -n "${net}c$c" link set lo up
    ip -n "${net}c$c" link add eth0 type veth peer name "c$c" netns "${net}srv"
    ip -n "${net}srv" link set "c$c" master br0 up
    ip -n "${net}c$c" addr add "$subnet.$((10 + c))/24" dev eth0
    ip -n "${net}c$c" link set eth0 up
    mkdir -p "$work/c$c"
  done
}

remove_network() {
  local ns
  for ns in "${net}srv" "${clients[@]/#/${net}c}"; do ip netns del "$ns" 2> /dev/null; done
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

# Checks the board after a round, read where it is seen as it is ($seen: the brick itself, or a
# client of the file system's own that no node uses). Each node that ran either got its pending caller into the store and its
# history (recorded), or lost it with an error logged (with "file error # 70" after waiting for
# the lock where allowed), or left everything as it was because its client was gone (stuck, where
# allowed). Every file must be whole; the store holds the recorded callers, each once, above
# the records the previous round left, in their order.
# Usage: check_round "nodes that may lose" "nodes that may be stuck" node...
check_round() {
  local may_lose=" $1 " may_stick=" $2 " dir="$seen/$board" recorded=() n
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
      say "node $n could not reach the file system: its client was gone"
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
  local dir="$seen/$board"
  whole_lines "$dir/BULLETIN.BBS" && [ "$(wc -l < "$dir/BULLETIN.BBS")" = 21 ] ||
    fail "the bulletin is torn"
}

# After a round with the default caching, where callers do get lost, what went wrong is counted:
# each node's caller that did not reach the store (with an error logged or without), the records
# in the store more than once, the errors logged. Still no run may hang or crash and every file
# must be whole. What each node has is then taken as it is, for the next round.
count_round() {
  local dir="$seen/$board" n rc errors lines file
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
  local dir="$seen/$board" left
  left=$(find "$dir" -maxdepth 1 -name '.*.tmp' -printf '%f ')
  [ -z "$left" ] || fail "temporary files left: $left"
}

# A new caller for each node that has none waiting (a node whose run could not reach the file system
# still has its caller to record).
log_calls() {
  local tag=$1 n
  for n in "${nodes[@]}"; do [ -n "${pending[$n]}" ] || log_call "$n" "$tag"; done
}

# Rounds of every node at once, each node with a new caller; each round checked strictly or
# counted.
run_rounds() {
  local config=$1 check=$2 round start n times=()
  start=$(date +%s)
  counted_runs=0 counted_lost=0 counted_silent=0 counted_doubled=0 counted_errors=0 counted_codes=""
  for round in $(seq "$rounds"); do
    log_calls "${config}R$round"
    run_nodes "${nodes[@]}"
    for n in "${nodes[@]}"; do times+=("$(cat "$work/run/$n.time")"); done
    if [ "$check" = strict ]; then
      check_round "" "" "${nodes[@]}"
    else
      count_round "${nodes[@]}"
    fi
  done
  check_no_leftovers
  # How long the runs took: half of them within the median, the longest.
  local spread
  spread=$(printf '%s\n' "${times[@]}" | sort -n |
    awk '{ t[NR] = $1 } END { printf "runs of %.1f s median, %.1f s longest", t[int((NR + 1) / 2)], t[NR] }')
  say "$config: $spread"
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

# Client 1's FUSE process killed (kill_client) while node 1, on it, holds the lock; the nodes on
# client 2 must go on. Then client 1 is mounted again (remount_client).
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
  kill_client 1
  wait "${node_pids[@]}"
  check_round "${c2[*]}" "1 ${others[*]}" 1 "${others[@]}"
  for n in "${c2[@]}"; do
    [ -z "${pending[$n]}" ] || fail "node $n on the live client did not go on"
  done
  umount -l "$work/c1"
  remount_client 1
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
  ip netns exec "${net}c1" nft -f - << 'EOF'
table inet morvidan_cut {
  chain in { type filter hook input priority 0; policy drop; }
  chain out { type filter hook output priority 0; policy drop; }
}
EOF
  for n in "${nodes[@]}"; do [ "$n" = 1 ] || start_node "$n" "$work/run/open"; done
  sleep $cut_seconds
  ip netns exec "${net}c1" nft delete table inet morvidan_cut
  wait "${node_pids[@]}"
  check_round "${nodes[*]}" "" "${nodes[@]}"
  say "network of the lock holder's client cut for $cut_seconds s: all went on; the holder's run" \
    "took $(longest_run 1) s, the longest other $(longest_run "${nodes[@]:1}") s"
  round_after cut
}

# morvidan-check on node 1 of the board, on client 1: its line on the store's file system must
# hold `expected`, and its exit status be `status` (1 where the mount is unsafe, 0 where the
# node and its file system are sound).
check_checker() {
  local expected=$1 status=$2 dir rc=0 said
  dir=$(board_on 1)
  said=$(cd "$dir" && "$checker" NODE1.CFG 2>&1) || rc=$?
  [[ $said == *"$dir/morvidan.dat: "*"$expected"* ]] ||
    fail "morvidan-check on $board said: $said (wanted: $expected)"
  [ "$rc" = "$status" ] || fail "morvidan-check on $board ended with $rc, not $status: $said"
  say "morvidan-check on $board: $(grep -F "$dir/morvidan.dat: " <<< "$said" | sed "s|^$dir/||")"
}
