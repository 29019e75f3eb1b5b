#!/usr/bin/env bash
# The Makefile's targets: `make` alone builds and runs no package manager;
# `make demo` and `make test` make sure of their packages unless
# SIFTWEED_NO_INSTALL=1; the demo leaves the user's state directory alone.
#
#   make_targets_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# What make would run (-n: nothing is run) with the setting SETTING, for
# the target TARGET (none: make alone).
#   planned SETTING [TARGET]
planned() { (cd "$src" && env "$1" make -n BUILD="$build" ${2:+"$2"} 2>&1) || true; }

planned SIFTWEED_NO_INSTALL= | grep -q 'install-deps' && fail "make alone runs tools/install-deps"
planned SIFTWEED_NO_INSTALL= demo | grep -q 'tools/install-deps demo' || fail "make demo does not install what it needs"
planned SIFTWEED_NO_INSTALL= test | grep -q 'tools/install-deps test' || fail "make test does not install what it needs"
for target in demo test check-faults bench; do
  planned SIFTWEED_NO_INSTALL=1 "$target" | grep -q 'tools/install-deps' &&
    fail "SIFTWEED_NO_INSTALL=1 make $target still runs tools/install-deps"
done

# make alone, in the built tree (nothing is left to build): a line per program.
if ! out=$(cd "$src" && SIFTWEED_NO_INSTALL= make BUILD="$build" 2>&1); then fail "make alone failed:"; echo "$out"; fi
for program in siftweed lwsplit swreport swundo; do
  grep -qx "  $program built" <<<"$out" || { fail "make shows no progress line for $program"; echo "$out"; }
done

# The demo with a home of its own: no state directory appears there.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
rel=$(realpath --relative-to="$src" "$build")
if ! out=$(cd "$src" && env -u SIFTWEED_STATE_DIR -u XDG_STATE_HOME HOME="$home" ./examples/demo.sh "$rel" 2>&1); then
  fail "the demo failed:"; echo "$out"
fi
grep -q '== exit status 0 ==' <<<"$out" || { fail "the demo's run did not end with status 0"; echo "$out"; }
[ -z "$(ls -A "$home")" ] || fail "the demo wrote into the user's home: $(cd "$home" && find . | head)"

[ $failed = 0 ] && echo "all make target checks passed"
exit $failed
