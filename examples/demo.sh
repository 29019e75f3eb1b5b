#!/usr/bin/env bash
# The demo: on a copy of the bundled news directory, swreport first tells
# what siftweed would kill and why, then siftweed -LW filters it, and the
# files it changed, deleted and wrote are listed. The runs are logged and
# kept in a state directory of the demo's own, which goes with the copy: the
# user's own state directory is not touched.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin="$here/../$build/siftweed"
report="$here/../$build/swreport"
if [ ! -x "$bin" ] || [ ! -x "$report" ]; then
  echo "siftweed is not built yet (expected $bin)"; exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SIFTWEED_STATE_DIR="$work/state"
cp -r "$here/news" "$work/news"
cd "$work/news"
before=$(mktemp -d)
cp -r . "$before/"

echo "== swreport: what siftweed would do in a copy of examples/news =="
DOS_DRIVE_C="$work" "$report"
echo

echo "== siftweed -LW in that copy (drive C: is the copy) =="
DOS_DRIVE_C="$work" "$bin" -LW </dev/null | cat
status=${PIPESTATUS[0]}
echo "== exit status $status =="
echo
for f in $(cd "$before" && ls); do
  if [ ! -e "$f" ]; then
    echo "-- $f: deleted"
  elif ! cmp -s "$before/$f" "$f"; then
    echo "-- $f: filtered, $(wc -c <"$before/$f") -> $(wc -c <"$f") bytes"
  fi
done
for f in $(ls); do
  if [ ! -e "$before/$f" ]; then
    if [ -s "$f" ]; then echo "-- $f: new"; tr -d '\r' <"$f" | sed 's/^/   /'; else echo "-- $f: new, empty"; fi
  fi
done
rm -rf "$before"
