#!/usr/bin/env bash
# The demo: filters a copy of the bundled news directory with siftweed -LW
# and shows what was kept and what was killed.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin="$here/../$build/siftweed"
if [ ! -x "$bin" ]; then
  echo "siftweed is not built yet (expected $bin)"; exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/news" "$work/news"
cd "$work/news"
before=$(mktemp -d)
cp -r . "$before/"

echo "== siftweed -LW in a copy of examples/news (drive C: is that copy) =="
DOS_DRIVE_C="$work" "$bin" -LW </dev/null | cat
status=${PIPESTATUS[0]}
echo "== exit status $status =="
echo
for f in $(cd "$before" && ls); do
  if [ ! -e "$f" ]; then
    echo "-- $f: deleted"
  elif ! cmp -s "$before/$f" "$f"; then
    echo "-- $f: changed"
    diff <(tr -d '\r' <"$before/$f") <(tr -d '\r' <"$f") | sed 's/^/   /' || true
  fi
done
for f in $(ls); do
  [ -e "$before/$f" ] || { echo "-- $f: new"; tr -d '\r' <"$f" | sed 's/^/   /'; }
done
rm -rf "$before"
