#!/usr/bin/env bash
# Builds the fuzz targets with clang++ (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in a build directory of their own, and runs
# each one for a while from its seed corpus in tests/fuzz/corpus/<target>/.
# The seeds are copied first, so the committed corpus stays as it is. Exits
# non-zero when any target fails; the input that made it fail is kept in
# <build>/crashes/.
#
#   tests/fuzz/run_all.sh [seconds per target]   (10 by default)
#   FUZZ_BUILD=dir FUZZ_CXX=clang++-14 tests/fuzz/run_all.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-10}
build=${FUZZ_BUILD:-build-fuzz}
cxx=${FUZZ_CXX:-clang++}
jobs=$(nproc 2>/dev/null || echo 2)
targets=$(cd tests/fuzz/corpus && ls)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DSIFTWEED_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build "$build" -j "$jobs" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done) \
       >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  exit 1
fi

mkdir -p "$build/crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# libFuzzer ends without running exit handlers: the targets' scratch
# directories go below this run's own directory.
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
failed=()
for t in $targets; do
  mkdir -p "$work/$t"
  cp tests/fuzz/corpus/"$t"/* "$work/$t/"
  if "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
       -artifact_prefix="$build/crashes/$t-" "$work/$t" >"$work/$t.log" 2>&1; then
    echo "fuzz_$t: $(grep -o 'number_of_executed_units: [0-9]*' "$work/$t.log" | cut -d' ' -f2) runs, no failure"
  else
    echo "fuzz_$t: FAILED"
    grep -v '^#\|^INFO\|NEW_FUNC' "$work/$t.log" | tail -40
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $build/crashes/)"
  exit 1
fi
