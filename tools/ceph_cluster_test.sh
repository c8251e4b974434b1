#!/bin/bash
# Nodes of one board on several machines over CephFS with Ceph's default settings: one monitor,
# one OSD keeping its objects in memory, one metadata server, all in a network namespace of
# their own, and two ceph-fuse clients each in a network namespace of its own, all on one bridge,
# so that to the file system they are separate machines. Eight nodes run at once, half of them
# with their current directory on each client, round after round: every caller must reach the
# store once and in order, no file may be torn and no run may hang. Then the faults: a client's
# ceph-fuse killed while its node holds the store's lock (the lock comes free when the metadata
# server evicts that client, a minute or so later at the default session timeout), and a
# client's network cut while its node holds the lock, then restored. morvidan-check is run on a
# board on tmpfs and on CephFS.
#
# No client or metadata-server setting is changed: the configuration names only where the
# daemons keep their state, logs and sockets, the monitor's address, auth none, pools of one
# copy and the OSD's object store in memory.
#
# Needs root, FUSE, network namespaces and Debian's ceph-mon, ceph-osd, ceph-mds, ceph-fuse,
# ceph-common, nftables, iproute2 and strace. Where root and /dev/fuse are there (as in CI) it
# must run: what it lacks is a failure. Elsewhere it says why it cannot run and passes. Traffic
# stays on loopback and on 10.214.0.0/24 inside the namespaces it makes.
# Usage: tools/ceph_cluster_test.sh [program]   (the program defaults to build/morvidan, and
# morvidan-check is the one beside it). MORVIDAN_CLUSTER_ROUNDS sets the number of rounds (20).
set -Eeuo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/morvidan}")
test_name="cluster test (CephFS)"
checker="$(dirname "$program")/morvidan-check"
source tools/cluster_common.sh
run_outside 720 "ceph-mon, ceph-osd, ceph-mds, ceph-fuse, ceph-common" \
  ceph-mon ceph-osd ceph-mds ceph-fuse ceph monmaptool

# ---------------------------------------------------------------------------------------------
# Inside the mount namespace.
work=$MORVIDAN_CLUSTER_WORK
net=mc
subnet=10.214.0
server=$subnet.1
state="$work/state"
log="$work/log"
# Client 0, in the daemons' namespace, is where the board is read as it is: no node runs there.
seen="$work/c0"
clients=(1 2)
nodes=(1 2 3 4 5 6 7 8)
rounds=${MORVIDAN_CLUSTER_ROUNDS:-20}
started=$(date +%s)
trap 'fail "line $LINENO: $BASH_COMMAND"' ERR

# The ceph command, from the daemons' namespace, bounded.
ceph_do() {
  nsenter --net="/run/netns/${net}srv" timeout 60 ceph -c "$work/ceph.conf" --connect-timeout 20 "$@"
}

cleanup() {
  local status=$?
  trap - ERR
  set +e
  [ $status = 0 ] || show_logs
  jobs -p | xargs -r kill -KILL 2> /dev/null
  for c in 0 "${clients[@]}"; do
    mountpoint -q "$work/c$c" && umount -l "$work/c$c"
    stop_pid_file "$state/run/client.c$c.pid"
  done
  for daemon in mds.a osd.0 mon.a; do stop_pid_file "$state/run/$daemon.pid"; done
  remove_network
  mountpoint -q "$work/local" && umount "$work/local"
  umount "$state" /run 2> /dev/null
  exit $status
}

show_logs() {
  # MORVIDAN_CLUSTER_KEEP names a directory that gets the logs of a failed run whole.
  if [ -n "${MORVIDAN_CLUSTER_KEEP:-}" ]; then
    mkdir -p "$MORVIDAN_CLUSTER_KEEP" && cp -r "$log" "$work/run" "$MORVIDAN_CLUSTER_KEEP/"
  fi
  echo "---- last lines of the Ceph logs" >&2
  find "$log" -name '*.log' -exec tail -n 5 -v {} + >&2 2> /dev/null
}

# ---------------------------------------------------------------------------------------------
# The cluster: the monitor, the OSD and the metadata server in namespace mcsrv, which holds the
# bridge; their state on a tmpfs of this mount namespace (so the monitor never finds its disk
# short of room), their logs in $log.
set_up_cluster() {
  mkdir -p "$state" "$log"
  mount -t tmpfs -o mode=0755 tmpfs /run
  mount -t tmpfs -o mode=0755 tmpfs "$state"
  mkdir -p "$state/run" "$state/mon/mon.a" "$state/osd/osd.0" "$state/mds/mds.a"
  trap cleanup EXIT
  make_network
  local fsid uuid id ready=0
  fsid=$(cat /proc/sys/kernel/random/uuid)
  cat > "$work/ceph.conf" << EOF
[global]
fsid = $fsid
mon host = $server
auth cluster required = none
auth service required = none
auth client required = none
keyring = /dev/null
osd pool default size = 1
osd pool default min size = 1
mon allow pool size one = true
osd objectstore = memstore
run dir = $state/run
pid file = $state/run/\$name.pid
admin socket = $state/run/\$name.asok
log file = $log/\$name.log
mon data = $state/mon/\$name
osd data = $state/osd/\$name
mds data = $state/mds/\$name
EOF
  monmaptool --create --add a "$server" --fsid "$fsid" "$work/monmap" > /dev/null
  in_server ceph-mon -c "$work/ceph.conf" --mkfs -i a --monmap "$work/monmap"
  in_server ceph-mon -c "$work/ceph.conf" -i a
  uuid=$(cat /proc/sys/kernel/random/uuid)
  id=$(ceph_do osd new "$uuid")
  [ "$id" = 0 ] || fail "the OSD got id $id"
  in_server timeout 60 ceph-osd -c "$work/ceph.conf" -i 0 --mkfs --osd-uuid "$uuid" 2> /dev/null
  in_server ceph-osd -c "$work/ceph.conf" -i 0 2> /dev/null
  ceph_do osd pool create cephfs_metadata 8 > /dev/null 2>&1
  ceph_do osd pool create cephfs_data 8 > /dev/null 2>&1
  ceph_do fs new cephfs cephfs_metadata cephfs_data > /dev/null 2>&1
  in_server ceph-mds -c "$work/ceph.conf" -i a > /dev/null 2>&1
  for _ in $(seq 120); do
    if ceph_do mds stat 2> /dev/null | grep -q 'up:active' &&
      ceph_do osd stat 2> /dev/null | grep -q '1 up'; then
      ready=1
      break
    fi
    sleep 0.5
  done
  [ $ready = 1 ] || fail "the metadata server or the OSD did not come up: $(ceph_do -s 2>&1)"
}

# A command in the daemons' namespace.
in_server() { nsenter --net="/run/netns/${net}srv" "$@"; }

# Mounts client c (0 in the daemons' namespace) with ceph-fuse as it comes.
mount_client() {
  local c=$1 ns="${net}c$1"
  [ "$c" = 0 ] && ns="${net}srv"
  nsenter --net="/run/netns/$ns" ceph-fuse -c "$work/ceph.conf" --id "c$c" "$work/c$c" \
    > /dev/null 2>&1
  for _ in $(seq 150); do
    if mountpoint -q "$work/c$c" && stat "$work/c$c/." > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "client $c did not mount"
}

kill_client() { kill -KILL "$(cat "$state/run/client.c$1.pid")"; }
remount_client() { mount_client "$1"; }

set_up_cluster
say "cluster up"

# A board on tmpfs, on this machine alone: the checker's sentence for it.
mkdir -p "$work/local" "$work/c0"
mount -t tmpfs tmpfs "$work/local"
mount --bind "$work/local" "$work/c1"
make_board local
check_checker "is on tmpfs (tmpfs, mounted at $work/c1), a file system of this machine: fine for nodes on this machine." 0
umount "$work/c1" "$work/local"

for c in 0 "${clients[@]}"; do mount_client "$c"; done
make_board cephfs
check_checker "is on CephFS through ceph-fuse (ceph-fuse, mounted at $work/c1): fine for nodes on this machine and on other machines, with Ceph's default settings." 0
run_rounds cephfs strict
fault_client_killed
fault_network_cut
say "passed"
