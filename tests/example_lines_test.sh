#!/usr/bin/env bash
# Every example command line of the README and the manual pages that holds a
# DOS path with backslashes quotes it, so that the line works as it stands
# when pasted into bash (unquoted, bash drops the backslashes).
# The example lines: the indented code blocks of README.md; in a manual page
# the .EX blocks and the tag lines of the EXAMPLES section.
# Usage: example_lines_test.sh <source dir>
set -euo pipefail
src=$(cd "$1" && pwd)

. "$(dirname "${BASH_SOURCE[0]}")/example_lines.sh"

failed=0
for file in "$src/README.md" "$src"/docs/*.1; do
  lines=$(example_lines "$file")
  [ -n "$lines" ] || { echo "FAIL: no example lines found in $file"; failed=1; continue; }
  # What is left outside '...' and "..." must hold no drive path with a
  # backslash.
  bad=$(sed -E "s/'[^']*'//g; s/\"([^\"\\\\]|\\\\.)*\"//g" <<<"$lines" | grep -E '[A-Za-z]:\\' || true)
  if [ -n "$bad" ]; then
    echo "FAIL: $(basename "$file"): a DOS path with backslashes is not quoted in"
    grep -F -f <(sed -E 's/^ +//' <<<"$bad") <<<"$lines" | sed 's/^/    /'
    failed=1
  else
    echo "ok: $(basename "$file")"
  fi
done
exit $failed
