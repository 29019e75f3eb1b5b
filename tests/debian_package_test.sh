#!/usr/bin/env bash
# The Debian source package: `dpkg-buildpackage -us -uc -b` builds it, in a
# copy of the source tree, with the hardening flags of dpkg-buildflags and
# warnings as errors; lintian finds nothing in what it builds, also with
# --pedantic; and the package holds the four programs.
# 77 (skipped) when dpkg-buildpackage, debhelper or lintian is missing.
#
#   debian_package_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The tree as it is, without build directories (and without the .git of a
# checkout): what a source package holds.
mkdir "$work/siftweed"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -co --exclude-standard -z | grep -zv '^build' | tar -cf - --null -T -) | tar -xf - -C "$work/siftweed"
else
  (cd "$src" && tar -cf - --exclude='./build*' --exclude=./.git .) | tar -xf - -C "$work/siftweed"
fi

if ! (cd "$work/siftweed" && DEB_BUILD_OPTIONS=parallel=4 dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1); then
  tail -40 "$work/build.log"
  echo "FAIL: dpkg-buildpackage -us -uc -b"
  exit 1
fi
echo "ok: dpkg-buildpackage -us -uc -b"

# Every compile has the flags of dpkg-buildflags, and warnings are errors.
expected=$(cd "$work/siftweed" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
compiles=$(grep -E ' -c .*\.cpp$' "$work/build.log" || true)
[ -n "$compiles" ] || fail "no compiler command in the build log"
for flag in $expected -D_FORTIFY_SOURCE=2 -Werror; do
  [[ $flag == -ffile-prefix-map=* ]] && continue
  missing=$(grep -cvF -- " $flag " <<<"$compiles" || true)
  [ "$missing" = 0 ] || fail "$missing compiles lack $flag"
done
grep -q -- '-Wl,-z,now' "$work/build.log" || fail "the programs are not linked with -z now"

deb=$(ls "$work"/siftweed_*.deb)
dpkg-deb -c "$deb" >"$work/contents"
for program in siftweed lwsplit swreport swundo; do
  grep -q "/usr/bin/$program\$" "$work/contents" || fail "the package lacks /usr/bin/$program"
done

changes=$(ls "$work"/siftweed_*.changes)
if ! lintian --pedantic --fail-on error,warning,info,pedantic "$changes" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian --pedantic finds something"
else
  echo "ok: lintian --pedantic"
fi
exit $failed
