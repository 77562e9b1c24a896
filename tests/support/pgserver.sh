#!/usr/bin/env bash
# A throwaway PostgreSQL server on a Unix socket in DIR, for the tests and the benchmarks.
# pgserver.sh start DIR | restart DIR | stop DIR [fast|immediate] | destroy DIR ; exit 77 = no server
# As root the server runs as the `postgres` account (initdb and pg_ctl refuse root).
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
         pgctl -l "$dir/server.log" -w -t 30 -o "$opts" start >/dev/null ;;
restart) pgctl -l "$dir/server.log" -w -t 30 -o "$opts" start >/dev/null ;;
stop)    pgctl -m "${3:-fast}" -w stop >/dev/null ;;
destroy) if [ -f "$dir/data/postmaster.pid" ]; then pgctl -m immediate -w stop >/dev/null || true; fi; rm -rf "$dir" ;;
*)       echo "usage: $0 start|restart|stop|destroy DIR [fast|immediate]" >&2; exit 2 ;;
esac
