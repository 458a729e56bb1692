#!/usr/bin/env bash
# Installs what is missing, checks the package dependencies, builds, starts a throwaway PostgreSQL
# and runs every test.
# Exits with CTest's status; its output ends with CTest's summary.
# Arguments go to ctest, e.g. scripts/test.sh -R Chan or scripts/test.sh -L pg.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Absolute, as the tests run from inside it and some call scripts/pg.sh with PELDOR_PG_DIR.
mkdir -p "${BUILD_DIR:-$top/build}"
build=$(cd "${BUILD_DIR:-$top/build}" && pwd)
export BUILD_DIR=$build

"$top/scripts/install-deps.sh"
# The package graph must be the include graph, in layer order, and src/README.md its map; a
# violation fails the run.
python3 "$top/scripts/check_deps.py"
"$top/scripts/build.sh"

export PELDOR_PG_DIR=${PELDOR_PG_DIR:-$build/pg}
trap '"$top/scripts/pg.sh" stop >/dev/null 2>&1 || true' EXIT
if "$top/scripts/pg.sh" start; then
  eval "$("$top/scripts/pg.sh" env)"
else
  echo "test.sh: the test PostgreSQL did not start; the pg tests will fail under CI" >&2
fi

cd "$build"
ctest --output-on-failure -j "${PELDOR_JOBS:-$(nproc)}" --timeout 600 "$@"
