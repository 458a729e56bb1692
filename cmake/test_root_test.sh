#!/usr/bin/env bash
# Test runs of one build tree that overlap keep their own temporary roots (test_root.sh): each
# run's tests see its root alone, a run's clean-up leaves the others' roots, and the root of a run
# killed before its clean-up goes at the next run's set-up while the runs alive keep theirs.
set -euo pipefail
script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test_root.sh
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
prefix=$work/peldor-run-x

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A run stands in for a ctest process: its children make its root, run a test that leaves a file
# in TMPDIR and says where TMPDIR is, and, once the run is told to end, remove its root.
start_run() {
  local name=$1
  mkfifo "$work/$name.ready" "$work/$name.end"
  (
    sh "$script" setup "$prefix"
    sh "$script" run "$prefix" sh -c 'touch "$TMPDIR/left-by-test" && echo "$TMPDIR"' \
      >"$work/$name.root"
    echo ready >"$work/$name.ready"
    read -r _ <"$work/$name.end"
    sh "$script" cleanup "$prefix"
    # Not the subshell's last command, so that bash does not run the clean-up in its place.
    :
  ) &
  pids+=($!)
  eval "${name}_pid=$!"
  read -r _ <"$work/$name.ready"
}
end_run() {
  echo end >"$work/$1.end"
  wait "$2"
}

start_run a
start_run b
root_a=$(cat "$work/a.root")
root_b=$(cat "$work/b.root")
[ "$root_a" = "$prefix-$a_pid" ] || fail "run a's test saw TMPDIR $root_a, not $prefix-$a_pid"
[ "$root_b" = "$prefix-$b_pid" ] || fail "run b's test saw TMPDIR $root_b, not $prefix-$b_pid"
[ -e "$root_a/left-by-test" ] && [ -e "$root_b/left-by-test" ] || fail "a test's file is missing"

end_run a "$a_pid"
[ ! -e "$root_a" ] || fail "run a's clean-up left its root"
[ -e "$root_b/left-by-test" ] || fail "run a's clean-up removed run b's root"

# A run killed before its clean-up: the next run's set-up removes its root, not b's.
start_run c
root_c=$(cat "$work/c.root")
kill -KILL "$c_pid"
wait "$c_pid" 2>/dev/null || true
[ -e "$root_c" ] || fail "run c's root went with its process"
start_run d
[ ! -e "$root_c" ] || fail "run d's set-up left the root of the killed run c"
[ -e "$root_b/left-by-test" ] || fail "run d's set-up removed the root of run b, which goes on"

end_run b "$b_pid"
end_run d "$d_pid"
[ -z "$(ls "$work" | grep peldor-run)" ] || fail "roots left: $(ls "$work")"
echo PASS
