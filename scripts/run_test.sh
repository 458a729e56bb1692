#!/usr/bin/env bash
# The quick start's API client runner (read_points of run.sh), stopped before the service's API
# ever answered, as when the service ends during its start-up: it ends cleanly (status 0), with
# nothing on standard error.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=run.sh
source "$here/run.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
armed=$work/armed
# Stands in for the probe of the API's port: never answering, it notes that the runner waits.
python3() {
  : >"$armed"
  return 1
}
jrpc_port=9
estate_file=$work/none
bearer_file=$work/none

read_points 2>"$work/stderr"
for _ in $(seq 600); do
  [ -e "$armed" ] && break
  sleep 0.05
done
[ -e "$armed" ] || { echo "FAIL: the runner never probed the API's port" >&2; exit 1; }
kill -TERM "$counter"
status=0
wait "$counter" || status=$?
if [ "$status" -ne 0 ] || [ -s "$work/stderr" ]; then
  echo "FAIL: the runner ended with status $status and wrote:" >&2
  cat "$work/stderr" >&2
  exit 1
fi
echo "PASS"
