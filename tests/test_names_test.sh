#!/usr/bin/env bash
# Every table of test cases names its cases and prints its parameter by that
# name: no case is known by its position alone ("/3") and no listed
# parameter is the raw bytes of an object ("8-byte object <...>"), which
# would make a failure hard to place and the test listing unreadable.
# Usage: test_names_test.sh <test binary>...
set -euo pipefail
failed=0
for binary in "$@"; do
  listing=$("$binary" --gtest_list_tests)
  unnamed=$(grep -E '^  [^ ]*/[0-9]+( |$)' <<<"$listing" || true)
  raw=$(grep -E 'GetParam\(\) = .*byte object' <<<"$listing" || true)
  if [ -n "$unnamed" ] || [ -n "$raw" ]; then
    echo "FAIL: $(basename "$binary") has cases without a name or printed as raw bytes:"
    printf '%s\n' "$unnamed" "$raw" | grep -v '^$' | cut -c1-160 | head -20
    failed=1
  fi
done
exit $failed
