#!/usr/bin/env bash
# A throwaway PostgreSQL server on a Unix socket in DIR, for the tests and the benchmarks.
# pgserver.sh start DIR [OWNER_PID] | restart DIR | stop DIR [fast|immediate] | destroy DIR
# exit 77 = no server. As root the server runs as the `postgres` account (initdb and pg_ctl refuse
# root). With OWNER_PID, the server and DIR go when that process is gone, however it ended.
# DIR belongs in /tmp: the server account may not be able to enter the build tree.
set -euo pipefail
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1 || true)
[ -n "$PGBIN" ] && [ -x "$PGBIN/initdb" ] || exit 77
as=()
if [ "$(id -u)" -eq 0 ]; then acct=postgres; id "$acct" >/dev/null 2>&1 || acct=nobody; as=(runuser -u "$acct" --); fi
cmd=$1 dir=$2
opts="-p 5432 -k $dir -c listen_addresses= -c fsync=off -c full_page_writes=off"
pgctl() { (cd / && "${as[@]}" "$PGBIN/pg_ctl" -D "$dir/data" "$@"); }   # cd /: our cwd may be closed to $acct
case $cmd in
start)   mkdir -p "$dir"; chmod 700 "$dir"; [ ${#as[@]} -eq 0 ] || chown "$acct" "$dir"
         (cd / && "${as[@]}" "$PGBIN/initdb" -D "$dir/data" -U ketrin -A trust -E UTF8 --locale=C --no-sync) >"$dir/initdb.log" 2>&1
         pgctl -l "$dir/server.log" -w -t 30 -o "$opts" start >/dev/null
         if [ -n "${3:-}" ]; then
           owner=$3
           setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; exec bash "$2" destroy "$3"' \
             watcher "$owner" "$0" "$dir" </dev/null >/dev/null 2>&1 &
         fi ;;
restart) pgctl -l "$dir/server.log" -w -t 30 -o "$opts" start >/dev/null ;;
stop)    pgctl -m "${3:-fast}" -w stop >/dev/null ;;
destroy) if [ -f "$dir/data/postmaster.pid" ]; then
           # A frozen server first takes up again, or it could not stop.
           pid=$(head -n1 "$dir/data/postmaster.pid")
           kill -CONT "$pid" $(ps -o pid= --ppid "$pid" 2>/dev/null) 2>/dev/null || true
           pgctl -m immediate -w stop >/dev/null || true
         fi
         rm -rf "$dir" ;;
*)       echo "usage: $0 start DIR [OWNER_PID] | restart DIR | stop DIR [fast|immediate] | destroy DIR" >&2; exit 2 ;;
esac
