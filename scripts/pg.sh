#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for tests and the quick start.
#
#   scripts/pg.sh start   initialise (once) and start the cluster, load resources/sql/*.sql
#   scripts/pg.sh stop    stop the cluster this script started
#   scripts/pg.sh restart stop and start the running cluster again, on the same port (for tests
#                         of what a server restart does to open connections)
#   scripts/pg.sh env     print the connection settings as shell exports
#
# The cluster lives in PELDOR_PG_DIR (default build/pg), listens on 127.0.0.1 on a free port
# and keeps its socket in its own directory. initdb refuses root, so as root it runs as the
# postgres user. Settings favour speed over durability: it holds nothing worth keeping. With
# PELDOR_PG_DURABLE=1 it starts with fsync, synchronous commit and full-page writes on instead,
# as a production server runs (for benchmarks; give it a PELDOR_PG_DIR of its own).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
dir=${PELDOR_PG_DIR:-$top/build/pg}
data=$dir/data
sock=$dir/sock
log=$dir/postgres.log
bin=/usr/lib/postgresql/15/bin
user=postgres

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# The user the tests connect as: the cluster's owner.
owner() { if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

running() { [ -f "$data/postmaster.pid" ] && as_owner "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; }

port() { cat "$dir/port"; }

load_schema() {
  local f
  shopt -s nullglob
  for f in "$top"/resources/sql/*.sql; do
    as_owner psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$(port)" -U "$(owner)" -d postgres \
      -f "$f" >>"$log" 2>&1 || { echo "pg.sh: loading $f failed, see $log" >&2; exit 1; }
  done
}

start() {
  mkdir -p "$dir" "$sock"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres: "$dir"; chmod 755 "$dir"; fi
  if running; then return 0; fi
  if [ ! -f "$data/PG_VERSION" ]; then
    as_owner "$bin/initdb" -D "$data" -U "$(owner)" -A trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 ||
      { echo "pg.sh: initdb failed, see $dir/initdb.log" >&2; exit 1; }
    fresh=1
  fi
  free_port >"$dir/port"
  local durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  if [ "${PELDOR_PG_DURABLE:-0}" = 1 ]; then
    durability="-c fsync=on -c synchronous_commit=on -c full_page_writes=on"
  fi
  as_owner "$bin/pg_ctl" -D "$data" -l "$log" -w -t 60 start -o \
    "-c listen_addresses=127.0.0.1 -p $(port) -k $sock $durability -c max_connections=300 -c timezone=UTC" \
    >/dev/null || { echo "pg.sh: PostgreSQL did not start, see $log" >&2; exit 1; }
  if [ "${fresh:-0}" = 1 ]; then load_schema; fi
}

stop() {
  if running; then as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null; fi
}

restart() {
  running || { echo "pg.sh: no cluster to restart" >&2; exit 1; }
  as_owner "$bin/pg_ctl" -D "$data" -l "$log" -m fast -w -t 60 restart >/dev/null
}

env_exports() {
  echo "export PELDOR_TEST_PGHOST=127.0.0.1"
  echo "export PELDOR_TEST_PGPORT=$(port)"
  echo "export PELDOR_TEST_PGUSER=$(owner)"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  restart) restart ;;
  env) env_exports ;;
  *) echo "usage: $0 start|stop|restart|env" >&2; exit 2 ;;
esac
