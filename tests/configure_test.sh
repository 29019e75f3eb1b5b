#!/usr/bin/env bash
# tools/configure, as the Makefile uses it: a first configure that failed
# leaves nothing the next one trips over, a configured tree is configured
# again only when a flag asks for something its cache does not hold, and a
# tree configured without the tests gets them when they are asked for.
# cmake runs for real, through a stand-in that counts its runs.
# Usage: configure_test.sh <source dir>
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
real_cmake=$(command -v cmake)
cat >"$work/bin/cmake" <<EOF
#!/bin/sh
echo run >>"$work/runs"
exec "$real_cmake" "\$@"
EOF
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH"

build=$work/build
# No package can be found below the find root: configuring the tests fails
# as it does on a machine without GoogleTest and nlohmann-json3-dev.
no_packages=(-DCMAKE_FIND_ROOT_PATH="$work/nothing" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
             -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY)

# step NAME EXPECTED-STATUS EXPECTED-CMAKE-RUNS FLAG...
step() {
  local name=$1 status=$2 runs=$3 got=0
  shift 3
  : >"$work/runs"
  (cd "$src" && tools/configure "$build" "$@") >"$work/out" 2>&1 || got=$?
  [ "$got" = "$status" ] || { cat "$work/out"; fail "$name: exit status $got, not $status"; }
  [ "$(wc -l <"$work/runs")" = "$runs" ] || fail "$name: cmake ran $(wc -l <"$work/runs") times, not $runs"
  echo "ok: $name"
}
testing() { grep -x 'BUILD_TESTING:BOOL=.*' "$build/CMakeCache.txt"; }

step "a first configure that fails" 1 1 -DBUILD_TESTING=ON "${no_packages[@]}"
[ ! -e "$build/CMakeCache.txt" ] || fail "the failed configure left its cache behind"
grep -q 'tools/configure: configuring .* failed' "$work/out" || fail "the failure is not reported"

step "the next configure, of the programs alone" 0 1 -DBUILD_TESTING=OFF
[ -f "$build/Makefile" ] || fail "no Makefile was generated"
[ "$(testing)" = BUILD_TESTING:BOOL=OFF ] || fail "configured with $(testing)"
[ ! -s "$work/out" ] || { cat "$work/out"; fail "the configure was not quiet"; }

step "a configured tree, asked for what it holds" 0 0 -DBUILD_TESTING=OFF
step "a configured tree, asked for nothing" 0 0

step "a tree without the tests, asked for them" 0 1 -DBUILD_TESTING=ON
[ "$(testing)" = BUILD_TESTING:BOOL=ON ] || fail "configured with $(testing)"
step "the same again" 0 0 -DBUILD_TESTING:BOOL=ON

