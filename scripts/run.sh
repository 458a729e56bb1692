#!/usr/bin/env bash
# Quick start: installs what is missing, builds and runs the service with what stands so far.
# Outside the appliance the service needs a management-server user (--slt-user), a fixed
# inventory (-i id:address) or the agent environment; without arguments it runs as user
# "peldor-demo". Ctrl-C stops it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$top/build}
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
exec "$BUILD_DIR/src/main/peldor" "$@"
