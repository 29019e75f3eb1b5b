#!/usr/bin/env bash
# Every example of the README and of each manual page works when pasted in
# order into bash on a fresh machine: the example lines (the README's
# indented blocks; a page's .EX blocks and the tag lines of its EXAMPLES
# section) are run one by one, in order, each document in a shell of its
# own with a fresh home and the programs in PATH as an installation puts
# them. A line is not run only when the table below says why (the
# contents of a file, a synopsis, what a program prints, a command that
# installs into the system or needs DOSBox); a line in no table entry and
# failing when run fails the test.
#
#   example_runs_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for program in siftweed lwsplit swreport swundo; do ln -s "$build/$program" "$work/bin/$program"; done

# Lines that are shown, not run: "kind|line". Kinds: file (the contents of
# a file), synopsis, output (what a program prints), system (installs into
# the system or builds a package), make (the make targets, run by CI and by
# the make_targets test), dosbox (needs DOSBox and a display).
not_run="\
make|make demo    # build the programs, then filter a copy of the bundled example news directory
make|make test    # configure, build and run every test
output|...
synopsis|siftweed [help] [-case] [-hist] [-killgrp] [-lw] [-sample] [-zerodlu] [dir[<path>]]
synopsis|lwsplit <message file>
dosbox|dosbox -c 'mount C \"\$c\"' -c 'C:' -c 'cd \\LW' -c 'READER.EXE -hist' -c 'exit'
dosbox|dosbox -c 'mount C \"/srv/dos/c\"' -c 'C:' -c 'cd \\LW' -c 'READER.EXE -hist' -c 'exit'
file|#!/bin/sh
file|# /usr/local/bin/loftwing-dosbox: DOSBox with its own settings.
file|exec dosbox -conf \"\$HOME/loftwing.conf\" -fullscreen \"\$@\"
system|make install PREFIX=/usr/local            # or: cmake --install build --strip --prefix ...
system|make install PREFIX=/usr DESTDIR=/tmp/stage
system|cd build && cpack -G DEB                  # siftweed_7.2.0_<arch>.deb
system|dpkg-buildpackage -us -uc -b              # the Debian source package: ../siftweed_7.2.0_<arch>.deb
synopsis|swundo                                 # the kept runs
synopsis|swundo show RUN [GROUP]                # what a run killed, and by which kill text
synopsis|swundo [--dry-run] restore RUN [NAME]...
synopsis|swreport [--stale-days N] [--killed|--no-killed] [--json] [--with-lists DIR] [--] [siftweed options]
output|Reading MSGS.TXT...
output|MSGS.001 created.
output|MSGS.002 created.
file|comp-lan.dlu
file|rec-bikes.dlu
file|*.udr
file|MAKE MONEY FAST
file|free credit report
file| 3            03-12-2025
"

shown_only() { # LINE: true when the table names it
  local entry
  while IFS= read -r entry; do
    [ -n "$entry" ] && [ "${entry#*|}" = "$1" ] && return 0
  done <<<"$not_run"
  return 1
}

. "$(dirname "${BASH_SOURCE[0]}")/example_lines.sh"
# The README's code lines that are commands: without the drawings of the
# screen, and without their indent.
readme_commands() { grep -v '[█▀▄]' | sed -E 's/^(    |	)//'; }

failed=0
for doc in "$src/README.md" "$src"/docs/*.1; do
  name=$(basename "$doc")
  lines=$(example_lines "$doc" readme_commands)
  # The document's shell: a fresh home; the README's runs in a checkout
  # (examples/ and build/ of this one).
  home="$work/home-$name"
  mkdir -p "$home" "$work/checkout-$name"
  ln -s "$src/examples" "$work/checkout-$name/examples"
  ln -s "$build" "$work/checkout-$name/build"
  script="$work/$name.sh"
  : >"$script"
  count=0
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    shown_only "$line" && continue
    count=$((count + 1))
    printf '%s\n' "$line" >"$work/line-$count"
    printf '{ %s\n} </dev/null >"$OUT.%s" 2>&1 || { echo "FAIL: %s: exit status $? of: $(cat "%s")"; tail -5 "$OUT.%s"; }\n' \
      "$line" "$count" "$name" "$work/line-$count" "$count" >>"$script"
  done <<<"$lines"
  [ "$count" -gt 0 ] || { echo "FAIL: $name: no example line is run"; failed=1; continue; }
  result=$(cd "$work/checkout-$name" &&
    env -i HOME="$home" PATH="$work/bin:/usr/bin:/bin" TERM=dumb LANG=C.UTF-8 OUT="$work/$name.out" bash "$script" 2>&1)
  if grep -q '^FAIL' <<<"$result"; then
    echo "$result"
    failed=1
  else
    echo "ok: $name ($count lines run)"
  fi
done

# The options table: every option of siftweed with what it turns off, in
# the README and at the start of siftweed(1)'s OPTIONS.
options_section=$(sed -n '/^\.SH OPTIONS/,/^\.fi/p' "$src/docs/siftweed.1")
for option in case hist killgrp lw sample zerodlu; do
  grep -q "^| \`-$option\` | " "$src/README.md" || { echo "FAIL: the README's options table lacks -$option"; failed=1; }
  grep -q "^\\\\-$option " <<<"$options_section" || { echo "FAIL: siftweed(1) OPTIONS does not open with -$option"; failed=1; }
done
grep -q '^| Option | What it turns off |$' "$src/README.md" || { echo "FAIL: the README has no options table"; failed=1; }
exit $failed
