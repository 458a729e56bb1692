#!/usr/bin/env bash
# Quick start: installs what is missing, builds and runs the service with what stands so far.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
exec "$BUILD_DIR/src/main/peldor" "$@"
