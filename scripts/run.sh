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
exec "$BUILD_DIR/src/main/peldor" "$@"
