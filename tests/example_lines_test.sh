#!/usr/bin/env bash
# Every example command line of the README and the manual pages that holds a
# DOS path with backslashes quotes it, so that the line works as it stands
# when pasted into bash (unquoted, bash drops the backslashes).
# The example lines: the indented code blocks of README.md; in a manual page
# the .EX blocks and the tag lines of the EXAMPLES section.
# Usage: example_lines_test.sh <source dir>
set -euo pipefail
src=$(cd "$1" && pwd)

markdown_examples() { grep -E '^(    |	)' "$1" || true; }

manpage_examples() {
  awk '/^\.EE/ { ex = 0 }
       ex { print }
       /^\.EX/ { ex = 1 }
       /^\.SH/ { examples = ($2 == "EXAMPLES") }
       tag { print; tag = 0 }
       examples && /^\.TP/ { tag = 1 }' "$1" |
    sed -E 's/^\.[A-Z]+ //; s/\\e/\\/g; s/\\-/-/g'
}

failed=0
for file in "$src/README.md" "$src"/docs/*.1; do
  case $file in
    *.md) lines=$(markdown_examples "$file") ;;
    *) lines=$(manpage_examples "$file") ;;
  esac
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
