# The example lines of the README and the manual pages, for the tests that
# check them (sourced). The README's are its indented code blocks; a manual
# page's are its .EX blocks and the tag lines of its EXAMPLES section, with
# the roff escapes for "\" and "-" undone.

# markdown_code_lines FILE: the README's indented lines, as they stand.
markdown_code_lines() { grep -E '^(    |	)' "$1" || true; }

# manpage_examples FILE
manpage_examples() {
  awk '/^\.EE/ { ex = 0 }
       ex { print }
       /^\.EX/ { ex = 1 }
       /^\.SH/ { examples = ($2 == "EXAMPLES") }
       tag { print; tag = 0 }
       examples && /^\.TP/ { tag = 1 }' "$1" |
    sed -E 's/^\.[A-Z]+ //; s/\\e/\\/g; s/\\-/-/g'
}

# example_lines FILE: the example lines of a README (.md) or a manual page,
# through FILTER (a command reading the README's lines; cat when none).
example_lines() {
  case $1 in
    *.md) markdown_code_lines "$1" | "${2:-cat}" ;;
    *) manpage_examples "$1" ;;
  esac
}
