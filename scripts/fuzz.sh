#!/usr/bin/env bash
# Builds every libFuzzer target with clang 16 (in BUILD_DIR, default build-fuzz/) and runs each for
# SECONDS (default 300), PARALLEL at a time (default 2). Each target starts from the seed inputs
# kept beside its source (<stem>_corpus/), keeps what it adds in BUILD_DIR/corpus/<target>/ and
# writes what it finds (crash-*, leak-*, timeout-*) and its log to BUILD_DIR/findings/<target>/.
# Exits 1 when any target found something.
#
#   scripts/fuzz.sh [SECONDS [PARALLEL]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-fuzz}
seconds=${1:-300}
parallel=${2:-2}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DPELDOR_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j "${PELDOR_JOBS:-$(nproc)}" --target peldor_fuzzers

run_one() {
  local exe=$1 name seeds=()
  name=$(basename "$exe")
  mkdir -p "$build/corpus/$name" "$build/findings/$name"
  # The seed inputs kept in the tree are read, never written: new inputs go to the build's corpus.
  [ -d "$build/fuzz-seeds/$name" ] && seeds=("$build/fuzz-seeds/$name")
  if (cd "$build/findings/$name" &&
      "$exe" -max_total_time="$seconds" -print_final_stats=1 "$build/corpus/$name" "${seeds[@]}" \
        >run.log 2>&1); then
    echo "$name: nothing found ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
      "$build/findings/$name/run.log" | grep -o '[0-9]*$') runs)"
  else
    echo "$name: FOUND something, see $build/findings/$name/run.log"
    return 1
  fi
}
export -f run_one
export build seconds

find "$build/src" -type f -name 'peldor_*_fuzz' -perm -u+x | sort |
  xargs -P "$parallel" -I{} bash -c 'run_one {}'
