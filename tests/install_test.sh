#!/usr/bin/env bash
# Installs the build into temporary DESTDIRs, once through `make install` and
# once through `cmake --install`, and runs the installed programs; then builds
# the Debian package and runs the programs it holds.
# Usage: install_test.sh <source dir> <build dir>
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

help_text='SIFTWEED command line options:
help        Print this help file only.
-case       Disable case sensitivity for newsgroup files.
-hist       Do not perform history tracking.
-killgrp    Do not perform automatic file deletion.
-lw         Do not return to Loftwing.
-sample     Do not display samples of killtext found.
-zerodlu    Do not automatically erase 0 sized dlu files.
dir[<path>] Run siftweed on the directory <path>.'

# The installed tree below <root><prefix>: every file in place, the programs
# working.
check_installation() {
  local root=$1 prefix=$2 what=$3
  local top=$root$prefix
  for file in bin/siftweed bin/lwsplit; do
    [ -x "$top/$file" ] || fail "$what: $prefix/$file is not installed as a program"
  done
  cmp -s "$src/docs/siftweed.1" "$top/share/man/man1/siftweed.1" || fail "$what: siftweed.1 missing or different"
  cmp -s "$src/docs/lwsplit.1" "$top/share/man/man1/lwsplit.1" || fail "$what: lwsplit.1 missing or different"
  cmp -s "$src/README.md" "$top/share/doc/siftweed/README.md" || fail "$what: README.md missing or different"

  local out
  out=$("$top/bin/siftweed" help </dev/null) || fail "$what: siftweed help ended with status $?"
  [ "$out" = "$help_text" ] || fail "$what: siftweed help printed:
$out"

  # lwsplit on drive C: in a directory of its own, with its progress lines.
  local drive
  drive=$(mktemp -d "$work/drive-XXXXXX")
  printf 'From: a\r\n.\r\nFrom: b, c\r\n .\r\n' >"$drive/msgs.txt"
  : >"$drive/lwsplit.out"
  out=$(cd "$drive" && DOS_DRIVE_C="$drive" "$top/bin/lwsplit" msgs.txt </dev/null) ||
    fail "$what: lwsplit ended with status $?"
  [ "$out" = $'Reading MSGS.TXT...\nMSGS.001 created.\nMSGS.002 created.' ] || fail "$what: lwsplit printed:
$out"
  cmp -s "$drive/MSGS.001" <(printf 'From: a\r\n.\r\n') || fail "$what: MSGS.001 is wrong"
  cmp -s "$drive/MSGS.002" <(printf 'From: b, c\r\n .\r\n') || fail "$what: MSGS.002 is wrong"
  [ ! -e "$drive/MSGS.003" ] || fail "$what: MSGS.003 was left behind"
  echo "ok: $what"
}

make -C "$src" --no-print-directory install BUILD="$build" PREFIX=/usr DESTDIR="$work/make" >"$work/make.log" 2>&1 ||
  { cat "$work/make.log"; fail "make install"; }
check_installation "$work/make" /usr "make install PREFIX=/usr DESTDIR=..."

DESTDIR="$work/cmake" cmake --install "$build" --prefix /opt/loftwing >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "cmake --install"; }
check_installation "$work/cmake" /opt/loftwing "cmake --install --prefix /opt/loftwing with DESTDIR"

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is not installed: the Debian package was not checked"
  exit 0
fi
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = siftweed ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
for field in Version Architecture Maintainer Description Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends lacks libc6: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -x "$deb" "$work/unpacked"
check_installation "$work/unpacked" /usr "cpack -G DEB ($(basename "$deb"))"
