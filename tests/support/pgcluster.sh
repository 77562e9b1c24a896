#!/usr/bin/env bash
# Throwaway PostgreSQL servers on TCP (127.0.0.1) for the tests that need two of them: a primary
# and a hot standby streaming from it, promoted when the primary is gone. Durable commits (fsync)
# unless told; max_connections 100, as a server out of the box.
# pgcluster.sh primary DIR PORT [OWNER_PID] [sync]   sync: commits wait for a standby to have them
# pgcluster.sh standby DIR PORT PRIMARY_PORT [OWNER_PID]
# pgcluster.sh kill DIR | promote DIR | stop DIR | destroy DIR ; exit 77 = no server
# As root the servers run as the `postgres` account. With OWNER_PID, DIR goes with that process.
set -euo pipefail
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1 || true)
[ -n "$PGBIN" ] && [ -x "$PGBIN/initdb" ] || exit 77
as=()
if [ "$(id -u)" -eq 0 ]; then acct=postgres; id "$acct" >/dev/null 2>&1 || acct=nobody; as=(runuser -u "$acct" --); fi
cmd=$1 dir=$2 self=$(readlink -f "$0")
pgctl() { (cd / && "${as[@]}" "$PGBIN/pg_ctl" -D "$dir/data" "$@"); }
watch() {
  [ -n "${1:-}" ] || return 0
  setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; exec bash "$2" destroy "$3"' \
    watcher "$1" "$self" "$dir" </dev/null >/dev/null 2>&1 &
}
prepare() { mkdir -p "$dir"; chmod 700 "$dir"; [ ${#as[@]} -eq 0 ] || chown "$acct" "$dir"; }
opts() { echo "-p $1 -k $dir -c listen_addresses=127.0.0.1"; }
case $cmd in
primary)
  port=$3; prepare
  (cd / && "${as[@]}" "$PGBIN/initdb" -D "$dir/data" -U ketrin -A trust -E UTF8 --locale=C --no-sync) >"$dir/initdb.log" 2>&1
  {
    echo "max_connections = 100"
    echo "fsync = on"
    echo "synchronous_commit = on"
    echo "wal_level = replica"
    echo "max_wal_senders = 4"
    echo "hot_standby = on"
    echo "wal_retrieve_retry_interval = '500ms'"
    [ "${5:-}" = sync ] && echo "synchronous_standby_names = '*'"
  } >>"$dir/data/postgresql.conf"
  echo "host replication all 127.0.0.1/32 trust" >>"$dir/data/pg_hba.conf"
  pgctl -l "$dir/server.log" -w -t 60 -o "$(opts "$port")" start >/dev/null
  watch "${4:-}" ;;
standby)
  port=$3 primary=$4; prepare
  (cd / && "${as[@]}" "$PGBIN/pg_basebackup" -h 127.0.0.1 -p "$primary" -U ketrin -D "$dir/data" -R -X stream -c fast) \
    >"$dir/basebackup.log" 2>&1
  # Promoted, it has no standby of its own: its commits must not wait for one.
  echo "synchronous_standby_names = ''" >>"$dir/data/postgresql.conf"
  pgctl -l "$dir/server.log" -w -t 60 -o "$(opts "$port")" start >/dev/null
  watch "${5:-}" ;;
kill)    # The machine gone: the postmaster and every process of it at once.
         pid=$(head -n1 "$dir/data/postmaster.pid")
         kill -9 "$pid" $(ps -o pid= --ppid "$pid") ;;
promote) pgctl -w -t 60 promote >/dev/null ;;
stop)    pgctl -m fast -w stop >/dev/null ;;
destroy) if [ -f "$dir/data/postmaster.pid" ]; then pgctl -m immediate -w stop >/dev/null 2>&1 || true; fi
         rm -rf "$dir" ;;
*) echo "usage: $0 primary DIR PORT [OWNER_PID] [sync] | standby DIR PORT PRIMARY_PORT [OWNER_PID] | kill|promote|stop|destroy DIR" >&2; exit 2 ;;
esac
