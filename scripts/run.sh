#!/usr/bin/env bash
# Quick start: installs what is missing, builds, starts a private PostgreSQL under the build tree
# (scripts/pg.sh, with the schema of resources/sql) and runs the service on it with what stands
# so far. Outside the appliance the service needs a management-server user (--slt-user), a fixed
# inventory (-i id:address) or the agent environment; without arguments it runs as user
# "peldor-demo". Ctrl-C stops the service and the PostgreSQL it started.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$top/build}
export PELDOR_PG_DIR=${PELDOR_PG_DIR:-$BUILD_DIR/pg}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
if [ $# -eq 0 ]; then
  set -- --slt-user peldor-demo
fi
# The key that encrypts the push endpoints' secrets in the core database: made once for the
# quick start, kept beside the build and readable by its owner only.
key_file=$BUILD_DIR/peldor-secret.key
if [ ! -s "$key_file" ]; then
  (umask 077 && od -An -v -tx1 -N64 /dev/urandom | tr -d ' \n' >"$key_file")
fi
case " $* " in
  *" --coredb-secret-key-file"*) ;;
  *) set -- --coredb-secret-key-file "$key_file" "$@" ;;
esac

# The stores: the core and the state database of the private cluster (the time-series store
# shares the state database's connection).
"$top/scripts/pg.sh" start
trap '"$top/scripts/pg.sh" stop' EXIT
eval "$("$top/scripts/pg.sh" env)"
pg="host=$PELDOR_TEST_PGHOST port=$PELDOR_TEST_PGPORT user=$PELDOR_TEST_PGUSER sslmode=disable"
"$BUILD_DIR/src/main/peldor" \
  --postgres-coredb "$pg dbname=peldor_coredb search_path=peldor_coredb_schema" \
  --postgres-sttdb "$pg dbname=peldor_db search_path=peldor_db_schema" \
  "$@"
