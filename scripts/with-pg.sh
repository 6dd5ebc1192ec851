#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL cluster: initdb into a temporary folder, a server
# listening only on a Unix socket there, ZR_PG_CONNINFO naming it for the command. The cluster is
# stopped and removed when the command ends, failure and interruption included.
# Usage: scripts/with-pg.sh CMD ARGS...
set -euo pipefail
bindir=$(pg_config --bindir 2>/dev/null || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
fi
[ -x "$bindir/initdb" ] || { echo "with-pg: no PostgreSQL server programs (postgresql)" >&2; exit 1; }
dir=$(mktemp -d /tmp/zrpg.XXXXXX)
# The server refuses to run as root: root hands the cluster to the postgres account.
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as=(runuser -u postgres --)
fi
cleanup() {
  "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"${as[@]}" "$bindir/initdb" --no-sync -D "$dir/data" -U zr --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
"${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
  -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
  start || { cat "$dir/server.log" >&2; exit 1; }
export ZR_PG_CONNINFO="host=$dir port=5432 user=zr dbname=postgres"
"$@"
