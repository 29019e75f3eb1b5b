#!/usr/bin/env bash
# The licence: the MIT licence in LICENSE, the same in Debian's
# machine-readable copyright file (as Expat), and the README says so; every
# program is named where the programs are listed.
#
#   licence_test.sh SOURCE_DIR
set -euo pipefail
src=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

grep -q '^MIT License$' "$src/LICENSE" || fail "LICENSE holds no MIT licence"
grep -q 'Permission is hereby granted, free of charge' "$src/LICENSE" || fail "LICENSE lacks the grant"
copyright=$src/packaging/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "packaging/copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "packaging/copyright names no Expat licence"
grep -qi 'reserved' "$copyright" && fail "packaging/copyright still reserves all rights"
grep -q 'MIT licence' "$src/README.md" || fail "the README does not name the licence"

# Every place that lists the programs lists all four.
for place in "$copyright" "$src/packaging/changelog.in" "$src/README.md"; do
  for program in siftweed lwsplit swreport swundo; do
    grep -q "$program" "$place" || fail "$(basename "$place") does not name $program"
  done
done
grep -q 'All three' "$src/README.md" && fail "the README still speaks of three programs"
for page in siftweed lwsplit swreport swundo; do
  see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$src/docs/$page.1")
  for program in siftweed lwsplit swreport swundo; do
    [ "$program" = "$page" ] && continue
    grep -q "^\.BR $program (1)" <<<"$see_also" || fail "$page(1) SEE ALSO lacks $program(1)"
  done
done
grep -q 'man -l docs/swundo.1' "$src/README.md" || fail "the README's man -l line lacks swundo"

[ $failed = 0 ] && echo "licence and program lists are complete"
exit $failed
