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
# Usage: tools/cluster_test.sh [program]   (the program defaults to build/morvidan, and
# morvidan-check is the one beside it)
set -Eeuo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/morvidan}")
test_name="cluster test (GlusterFS)"
checker="$(dirname "$program")/morvidan-check"
source tools/cluster_common.sh
run_outside 600 "glusterfs-server, glusterfs-client" glusterd glusterfs gluster

# ---------------------------------------------------------------------------------------------
# Inside the mount namespace.
work=$MORVIDAN_CLUSTER_WORK
log="$work/log"
net=mv
subnet=10.213.0
server=$subnet.1
seen="$work/brick"
clients=(1 2)
nodes=(1 2 3 4 5 6 7 8)
rounds=20
volume=board
started=$(date +%s)
trap 'fail "line $LINENO: $BASH_COMMAND"' ERR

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
  remove_network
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
# namespace mvcN (make_network). glusterd's state, sockets and logs are
# this run's own, under tmpfs and bind mounts that only this mount namespace sees.
set_up_volume() {
  mkdir -p "$work/brick" "$log" "$work/state"
  mount -t tmpfs -o mode=0755 tmpfs /run
  mount --bind "$work/state" /var/lib/glusterd
  mount --bind "$log" /var/log/glusterfs
  trap cleanup EXIT
  make_network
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


kill_client() { kill -KILL "$(cat "$work/c$1.pid")"; }
remount_client() { mount_client "$1" "${tuned_mount[@]}"; }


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
check_checker "its client's entry timeout 1 s and attribute timeout 1 s: unsafe if nodes run on other machines" 1
run_rounds default count
for c in "${clients[@]}"; do unmount_client "$c"; done

# Tuned: no performance translators, no FUSE entry, attribute or negative caching.
configure_volume off
tuned_mount=(--entry-timeout=0 --attribute-timeout=0 --negative-timeout=0)
for c in "${clients[@]}"; do mount_client "$c" "${tuned_mount[@]}"; done
make_board tuned
check_checker "its client's entry and attribute timeouts 0: fine for nodes on other machines only if the volume's performance translators are off too" 0
run_rounds tuned strict
fault_client_killed
fault_network_cut
say "passed"
