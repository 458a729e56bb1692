#!/bin/sh
# The temporary roots of the test runs of one build tree (cmake/TestRoot.cmake). A run is one
# ctest process, and its root is PREFIX followed by "-" and that process's id.
#
#   test_root.sh setup PREFIX    makes the root of the run that calls it (its parent, ctest) afresh,
#                                after removing the roots of runs that have ended
#   test_root.sh cleanup PREFIX  removes the root of the run that calls it
#   test_root.sh sweep PREFIX    removes the roots of runs that have ended (a run killed before
#                                its clean-up leaves its root behind)
#   test_root.sh run PREFIX COMMAND...
#                                runs a test's COMMAND with TMPDIR set to the root of the run that
#                                calls it
set -eu
action=$1
prefix=$2

sweep() {
  for root in "$prefix"-*; do
    [ -d "$root" ] || continue
    pid=${root##*-}
    case $pid in '' | *[!0-9]*) continue ;; esac
    kill -0 "$pid" 2>/dev/null || rm -rf "$root"
  done
}

case $action in
  setup)
    sweep
    rm -rf "$prefix-$PPID"
    mkdir -m 700 "$prefix-$PPID"
    ;;
  cleanup) rm -rf "$prefix-$PPID" ;;
  sweep) sweep ;;
  run)
    shift 2
    TMPDIR=$prefix-$PPID exec "$@"
    ;;
  *)
    echo "test_root.sh: unknown action $action" >&2
    exit 2
    ;;
esac
