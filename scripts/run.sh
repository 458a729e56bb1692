#!/usr/bin/env bash
# Quick start: installs what is missing, builds, starts a private PostgreSQL under the build tree
# (scripts/pg.sh, with the schema of resources/sql) and runs the service on it with what stands
# so far. Outside the appliance the service needs a management server (--slthost, --sltport,
# --slt-user, --slt-pwd), a fixed inventory (-i id:address) or the agent environment. Without
# arguments it starts the simulated host fleet of tools/ on loopback (3 hosts, 10 counters, 4
# VMs each) and the stand-in management server of tools/ with the fleet's estate in its inventory
# and the demo user "peldor-demo", whose password is made once, kept beside the build and handed
# over in files readable by their owner only, never on a command line; it points the service at
# the stand-in. Ctrl-C stops the service, then the stand-in, the fleet and the PostgreSQL.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$top/build}
# A cluster of its own: what the service stores must not meet the tests, which expect a fresh one.
export PELDOR_PG_DIR=${PELDOR_PG_DIR:-$BUILD_DIR/pg-run}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
demo=0
if [ $# -eq 0 ]; then
  demo=1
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

standin=
fleet=
stop() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$standin"
  stop "$fleet"
  "$top/scripts/pg.sh" stop
}
# Waits for a file a helper writes once it serves; false when the helper ended first.
wait_for_file() {
  for _ in $(seq 300); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -s "$1" ]
}
"$top/scripts/pg.sh" start
trap cleanup EXIT
eval "$("$top/scripts/pg.sh" env)"

if [ "$demo" = 1 ]; then
  password_file=$BUILD_DIR/peldor-demo.password
  if [ ! -s "$password_file" ]; then
    (umask 077 && od -An -v -tx1 -N16 /dev/urandom | tr -d ' \n' >"$password_file")
  fi
  password=$(cat "$password_file")
  # The fleet and the stand-in run in sessions of their own, so Ctrl-C stops the service first
  # and the service can still reach them while it stops.
  estate_file=$BUILD_DIR/peldor-fleet-estate.json
  rm -f "$estate_file"
  setsid "$BUILD_DIR/tools/peldor-host-fleet" --hosts 3 --counters 10 --vms 4 \
    --estate-out "$estate_file" &
  fleet=$!
  wait_for_file "$estate_file" "$fleet" || { echo "the host fleet did not start" >&2; exit 1; }
  port_file=$BUILD_DIR/peldor-mgmt-standin.port
  rm -f "$port_file"
  PELDOR_DEMO_PASSWORD=$password setsid "$BUILD_DIR/tools/peldor-mgmt-standin" \
    --port-file "$port_file" --user peldor-demo --estate "$estate_file" &
  standin=$!
  wait_for_file "$port_file" "$standin" ||
    { echo "the stand-in management server did not start" >&2; exit 1; }
  # The service trusts the fleet's authority as the system's bundle (SSL_CERT_FILE); the system's
  # certificate directory still serves every other peer.
  SSL_CERT_FILE=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["ca_file"])' \
    "$estate_file")
  export SSL_CERT_FILE
  # The password reaches the service in its configuration file, never on its command line.
  demo_config=$BUILD_DIR/peldor-demo.json
  (umask 077 && printf '{"slt_pwd": "%s"}\n' "$password" >"$demo_config")
  set -- "$@" -c "$demo_config" --slthost 127.0.0.1 --sltport "$(cat "$port_file")" \
    --slt-user peldor-demo
fi

# The stores: the core and the state database of the private cluster (the time-series store
# shares the state database's connection).
pg="host=$PELDOR_TEST_PGHOST port=$PELDOR_TEST_PGPORT user=$PELDOR_TEST_PGUSER sslmode=disable"
# The JSON-RPC API's metadata (schemes and privileges per operation) and its message bundle, from
# the checkout, wherever the service is started from.
case " $* " in
  *" --dwix-auth-json"*) ;;
  *) set -- --dwix-auth-json "$top/resources/jsonrpc/com.tuvora.peldor_metadata.json" "$@" ;;
esac
case " $* " in
  *" --resource-bundles-dir"*) ;;
  *) set -- --resource-bundles-dir "$top/resources/messages" "$@" ;;
esac
"$BUILD_DIR/src/main/peldor" \
  --postgres-coredb "$pg dbname=peldor_coredb search_path=peldor_coredb_schema" \
  --postgres-sttdb "$pg dbname=peldor_db search_path=peldor_db_schema" \
  "$@"
