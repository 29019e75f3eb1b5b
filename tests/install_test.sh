#!/usr/bin/env bash
# Installs the build into temporary DESTDIRs, once through `make install` and
# once through `cmake --install`, and runs the installed programs; then builds
# the Debian package, runs the programs it holds and has lintian check it.
# Usage: install_test.sh <source dir> <build dir>
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# What the installed siftweed must print for "help": what the built one prints.
help_text=$("$build/siftweed" help </dev/null) || fail "the built siftweed's help ended with status $?"
[ -n "$help_text" ] || fail "the built siftweed printed no help"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# The installed tree below <root><prefix>: every file in place, the programs
# working; stripped of their symbols when <stripped> is yes.
check_installation() {
  local root=$1 prefix=$2 stripped=$3 what=$4
  local top=$root$prefix
  for program in siftweed lwsplit swreport swundo; do
    [ -x "$top/bin/$program" ] || fail "$what: $prefix/bin/$program is not installed as a program"
    if [ "$stripped" = yes ] && readelf -S "$top/bin/$program" | grep -q '\.symtab'; then
      fail "$what: $prefix/bin/$program is not stripped"
    fi
  done
  for page in siftweed.1 lwsplit.1 swreport.1 swundo.1; do
    cmp -s "$src/docs/$page" <(gzip -dc "$top/share/man/man1/$page.gz" 2>/dev/null) ||
      fail "$what: $page.gz missing or different"
  done
  local doc=$top/share/doc/siftweed
  cmp -s "$src/README.md" "$doc/README.md" || fail "$what: README.md missing or different"
  cmp -s "$src/packaging/copyright" "$doc/copyright" || fail "$what: copyright missing or different"
  gzip -dc "$doc/changelog.gz" 2>/dev/null | head -1 | grep -qF "siftweed ($version)" ||
    fail "$what: changelog.gz missing or not of version $version"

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
  out=$("$top/bin/swreport" --version </dev/null) || fail "$what: swreport --version ended with status $?"
  [ "$out" = "swreport $version" ] || fail "$what: swreport --version printed: $out"
  out=$("$top/bin/swundo" --version </dev/null) || fail "$what: swundo --version ended with status $?"
  [ "$out" = "swundo $version" ] || fail "$what: swundo --version printed: $out"
  echo "ok: $what"
}

make -C "$src" --no-print-directory install BUILD="$build" PREFIX=/usr DESTDIR="$work/make" >"$work/make.log" 2>&1 ||
  { cat "$work/make.log"; fail "make install"; }
check_installation "$work/make" /usr yes "make install PREFIX=/usr DESTDIR=..."

DESTDIR="$work/cmake" cmake --install "$build" --prefix /opt/loftwing >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "cmake --install"; }
check_installation "$work/cmake" /opt/loftwing no "cmake --install --prefix /opt/loftwing with DESTDIR"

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
check_installation "$work/unpacked" /usr yes "cpack -G DEB ($(basename "$deb"))"

# The package as Debian's own checker sees it: no error.
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian finds errors in $(basename "$deb")"; }
echo "ok: lintian $(basename "$deb")"
