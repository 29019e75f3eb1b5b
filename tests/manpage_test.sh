#!/usr/bin/env bash
# A manual page must format without a single groff warning; given a program,
# every option of its help text must be described in the page.
# Usage: manpage_test.sh <page> [<program>]
set -euo pipefail
page=$1
if ! command -v groff >/dev/null; then
  echo "groff is not installed: $page not checked"
  exit 77
fi
warnings=$(groff -man -ww -z "$page" 2>&1) || { echo "$warnings"; echo "FAIL: groff could not format $page"; exit 1; }
if [ -n "$warnings" ]; then
  echo "$warnings"
  echo "FAIL: $page formats with warnings"
  exit 1
fi
if [ $# -ge 2 ]; then
  text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
  # The help text: a title line, then one option per line in front of its meaning.
  while read -r option _; do
    option=${option//[<>]/}
    grep -qF -- "$option" <<<"$text" || { echo "FAIL: option $option of '$2 help' is not described in $page"; exit 1; }
  done < <("$2" help </dev/null | tail -n +2)
fi
echo "ok: $page"
