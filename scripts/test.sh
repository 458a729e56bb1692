#!/usr/bin/env bash
# Installs what is missing, checks the package dependencies, builds, starts throwaway PostgreSQL
# clusters and runs every test.
# Exits with CTest's status; its output ends with CTest's summary.
# Arguments go to ctest, e.g. scripts/test.sh -R Chan or scripts/test.sh -L pg.
#
# Many tests wait (on a peer, a time-out, a server) more than they compute, so CTest runs
# PELDOR_TEST_JOBS tests at once (default: twice PELDOR_JOBS, or twice every core). The pg tests
# each take one of PELDOR_TEST_PG_CLUSTERS clusters (default: the test jobs, at most 4) for
# themselves, through a CTest resource spec: the first cluster is in PELDOR_PG_DIR (default
# build/pg), the others beside it in PELDOR_PG_DIR-2, PELDOR_PG_DIR-3 and so on.
# The run's temporary root (cmake/TestRoot.cmake) goes when the run ends, however it ends.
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

jobs=${PELDOR_JOBS:-$(nproc)}
test_jobs=${PELDOR_TEST_JOBS:-$((2 * jobs))}
clusters=${PELDOR_TEST_PG_CLUSTERS:-$((test_jobs < 4 ? test_jobs : 4))}
first=${PELDOR_PG_DIR:-$build/pg}
dirs=("$first")
for ((i = 2; i <= clusters; i++)); do dirs+=("$first-$i"); done

root_prefix=$(cat "$build/test-root-prefix")
stop_all() {
  local d
  for d in "${dirs[@]}"; do PELDOR_PG_DIR=$d "$top/scripts/pg.sh" stop >/dev/null 2>&1 || true; done
  # Our run's root, when an interrupted ctest left it; another run's stays while that run lasts.
  sh "$top/cmake/test_root.sh" sweep "$root_prefix"
}
trap stop_all EXIT
# A signal ends the script through its exit, so the clusters stop and the root goes then too.
trap 'exit 130' INT
trap 'exit 143' TERM

# Started side by side: each initdb and start mostly waits on the disk.
pids=()
for d in "${dirs[@]}"; do
  PELDOR_PG_DIR=$d "$top/scripts/pg.sh" start &
  pids+=($!)
done
started=1
for p in "${pids[@]}"; do wait "$p" || started=0; done

resources=$build/pg-resources.json
if [ "$started" = 1 ]; then
  export PELDOR_PG_DIR=$first
  eval "$("$top/scripts/pg.sh" env)"
  ports=()
  slots=()
  for i in "${!dirs[@]}"; do
    ports+=("$(cat "${dirs[$i]}/port")")
    slots+=("{\"id\": \"$i\", \"slots\": 1}")
  done
  # A pg test run by CTest finds its cluster's port and directory at the index of its
  # resource's id (testing/pg.cc).
  export PELDOR_TEST_PGPORTS=$(IFS=,; echo "${ports[*]}")
  export PELDOR_TEST_PGDIRS=$(IFS=:; echo "${dirs[*]}")
  echo "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"postgres\": [$(IFS=,; echo "${slots[*]}")]}]}" >"$resources"
else
  echo "test.sh: a test PostgreSQL did not start; the pg tests will fail under CI" >&2
  # One slot still, so the pg tests run (and fail or skip) one at a time.
  echo '{"version": {"major": 1, "minor": 0}, "local": [{"postgres": [{"id": "0", "slots": 1}]}]}' >"$resources"
fi

cd "$build"
ctest --output-on-failure -j "$test_jobs" --resource-spec-file "$resources" --timeout 600 "$@"
