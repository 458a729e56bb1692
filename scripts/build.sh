#!/usr/bin/env bash
# Configures (once) and builds Peldor in BUILD_DIR (default build/) with PELDOR_JOBS jobs
# (default: every core).
# Extra arguments go to the first configure, e.g. -DPELDOR_SANITIZE=address.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja "$@"
fi
cmake --build "$build" -j "${PELDOR_JOBS:-$(nproc)}"
