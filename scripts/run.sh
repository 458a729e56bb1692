#!/usr/bin/env bash
# Quick start: installs what is missing, builds, starts a private PostgreSQL under the build tree
# (scripts/pg.sh, with the schema of resources/sql) and runs the service on it. Outside the
# appliance the service needs a management server (--slthost, --sltport, --slt-user, --slt-pwd),
# a fixed inventory (-i id:address) or the agent environment.
#
# Without arguments it is the data road on loopback: the simulated host fleet of tools/ (3 hosts,
# 10 counters, 4 VMs each), the stand-in management server of tools/ with the fleet's estate in
# its inventory and the demo user "peldor-demo" (whose password is made once, kept beside the
# build and handed over in files readable by their owner only, never on a command line), and the
# service pointed at the stand-in. Through the service's JSON-RPC API, as the demo user whose
# bearer token the stand-in writes (readable by its owner only), peldor-dwix-call opens a session,
# creates the specs of every fleet host and prints every interval how many points the API answers
# for the last interval.
#
# Ctrl-C stops the service, then the API client, the stand-in, the fleet and the PostgreSQL.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$top/build}
# The specs' interval, and how often the stored points are read.
interval=10

standin=
fleet=
counter=

stop() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

cleanup() {
  stop "$counter"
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

# A secret made once for the quick start, kept beside the build and readable by its owner only.
secret_file() {
  if [ ! -s "$1" ]; then
    (umask 077 && od -An -v -tx1 -N"$2" /dev/urandom | tr -d ' \n' >"$1")
  fi
}

start_pg() {
  "$top/scripts/pg.sh" start
  trap cleanup EXIT
  # A signal ends the script through its exit, so the helpers and the cluster stop then too.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  eval "$("$top/scripts/pg.sh" env)"
  pg="host=$PELDOR_TEST_PGHOST port=$PELDOR_TEST_PGPORT user=$PELDOR_TEST_PGUSER sslmode=disable"
  coredb="$pg dbname=peldor_coredb search_path=peldor_coredb_schema"
  sttdb="$pg dbname=peldor_db search_path=peldor_db_schema"
}

# The fleet and the stand-in run in sessions of their own, so Ctrl-C stops the service first and
# the service can still reach them while it stops.
start_fleet() {
  estate_file=$BUILD_DIR/peldor-fleet-estate.json
  rm -f "$estate_file"
  setsid "$BUILD_DIR/tools/peldor-host-fleet" --hosts 3 --counters 10 --vms 4 \
    --estate-out "$estate_file" &
  fleet=$!
  wait_for_file "$estate_file" "$fleet" || { echo "the host fleet did not start" >&2; exit 1; }
  # The service trusts the fleet's authority as the system's bundle (SSL_CERT_FILE); the system's
  # certificate directory still serves every other peer.
  SSL_CERT_FILE=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["ca_file"])' \
    "$estate_file")
  export SSL_CERT_FILE
}

start_standin() {
  password_file=$BUILD_DIR/peldor-demo.password
  secret_file "$password_file" 16
  local port_file=$BUILD_DIR/peldor-mgmt-standin.port
  rm -f "$port_file"
  bearer_file=$BUILD_DIR/peldor-demo.bearer
  rm -f "$bearer_file"
  PELDOR_DEMO_PASSWORD=$(cat "$password_file") setsid "$BUILD_DIR/tools/peldor-mgmt-standin" \
    --port-file "$port_file" --user peldor-demo --estate "$estate_file" \
    --api-metadata "$top/resources/jsonrpc/com.tuvora.peldor_metadata.json" \
    --bearer-out "$bearer_file" &
  standin=$!
  wait_for_file "$port_file" "$standin" ||
    { echo "the stand-in management server did not start" >&2; exit 1; }
  standin_port=$(cat "$port_file")
}

# A free port for the service's JSON-RPC API, which listens on every interface; the demo's client
# reaches it at 127.0.0.1.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Once the API answers, creates the fleet's specs through it and prints every interval the points
# it answers for the last interval (peldor-dwix-call road), until it is stopped.
read_points() {
  (
    # Stopped before the client started (the service ended first), there is no client to stop.
    client=
    trap '[ -z "$client" ] || kill "$client" 2>/dev/null; exit 0' TERM
    until python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' \
      "$jrpc_port" 2>/dev/null; do
      sleep 0.5
    done
    "$BUILD_DIR/tools/peldor-dwix-call" road --estate "$estate_file" --bearer "$bearer_file" \
      --interval "$interval" --url "http://127.0.0.1:$jrpc_port/" &
    client=$!
    wait "$client"
  ) &
  counter=$!
}

# The service in the foreground, so Ctrl-C reaches it; its options are the script's arguments
# and what the steps above made.
run_service() {
  # The JSON-RPC API's metadata (schemes and privileges per operation) and its message bundle,
  # from the checkout, wherever the service is started from.
  case " $* " in
    *" --dwix-auth-json"*) ;;
    *) set -- --dwix-auth-json "$top/resources/jsonrpc/com.tuvora.peldor_metadata.json" "$@" ;;
  esac
  case " $* " in
    *" --resource-bundles-dir"*) ;;
    *) set -- --resource-bundles-dir "$top/resources/messages" "$@" ;;
  esac
  # The key that encrypts the push endpoints' secrets in the core database.
  case " $* " in
    *" --coredb-secret-key-file"*) ;;
    *)
      secret_file "$BUILD_DIR/peldor-secret.key" 64
      set -- --coredb-secret-key-file "$BUILD_DIR/peldor-secret.key" "$@"
      ;;
  esac
  "$BUILD_DIR/src/main/peldor" --postgres-coredb "$coredb" --postgres-sttdb "$sttdb" "$@"
}

# The demo's service options: the stand-in, with the password in a configuration file, never on
# the service's command line.
demo_options() {
  demo_config=$BUILD_DIR/peldor-demo.json
  (umask 077 && printf '{"slt_pwd": "%s"}\n' "$(cat "$password_file")" >"$demo_config")
  jrpc_port=$(free_port)
  demo_args=(-c "$demo_config" --slthost 127.0.0.1 --sltport "$standin_port"
    --slt-user peldor-demo --jsonrpc-port "$jrpc_port")
}

# A cluster of its own: what the service stores must not meet the tests, which expect a fresh one.
# The demo's fleet is made anew at every start (new ports, a new authority), so what an earlier
# demo stored names hosts that are gone and the service would keep asking them: the demo starts on
# an empty cluster of its own.
choose_pg_dir() {
  if [ $# -eq 0 ] && [ -z "${PELDOR_PG_DIR:-}" ]; then
    export PELDOR_PG_DIR=$BUILD_DIR/pg-demo
    "$top/scripts/pg.sh" stop >/dev/null 2>&1 || true
    rm -rf "$PELDOR_PG_DIR"
  fi
  export PELDOR_PG_DIR=${PELDOR_PG_DIR:-$BUILD_DIR/pg-run}
}

main() {
  choose_pg_dir "$@"
  "$top/scripts/install-deps.sh"
  "$top/scripts/build.sh"
  start_pg
  if [ $# -eq 0 ]; then
    start_fleet
    start_standin
    demo_options
    read_points
    run_service "${demo_args[@]}"
  else
    run_service "$@"
  fi
}

# Sourced (by scripts/run_test.sh), the script only defines its steps.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
