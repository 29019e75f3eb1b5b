#!/usr/bin/env bash
# tools/install-deps against stand-ins for dpkg-query, dpkg, id, sudo and
# apt-get on a PATH of their own: what it installs, how, and what it prints
# when it cannot install. Nothing is installed for real.
# Usage: install_deps_test.sh <source dir>
set -euo pipefail
script=$(cd "$1" && pwd)/tools/install-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The stand-ins. dpkg-query knows every package but those in FAKE_MISSING
# (never installed) and FAKE_REMOVED (removed, configuration kept), as the
# real one reports them; apt-get and sudo write what they were asked to
# $work/calls.
bin=$work/bin
mkdir "$bin"
for tool in bash awk grep head mktemp rm cat env; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/bash
status=0
for arg in "$@"; do
  case $arg in
    -*) ;;
    *) if [[ " $FAKE_MISSING " == *" $arg "* ]]; then
         echo "dpkg-query: no packages found matching $arg" >&2; status=1
       elif [[ " $FAKE_REMOVED " == *" $arg "* ]]; then echo "$arg rc "
       else echo "$arg:amd64 ii "
       fi ;;
  esac
done
exit $status
EOF
cat >"$bin/dpkg" <<'EOF'
#!/bin/bash
[ "$1" = --print-architecture ] && echo amd64
EOF
cat >"$bin/id" <<'EOF'
#!/bin/bash
echo "$FAKE_UID"
EOF
cat >"$bin/sudo" <<'EOF'
#!/bin/bash
[ "$1" = -n ] || exit 1
shift
[ "$FAKE_SUDO" = works ] || { echo "sudo: a password is required" >&2; exit 1; }
[ "$1" = true ] && exit 0
echo -n "sudo " >>"$FAKE_CALLS"
exec "$@"
EOF
cat >"$bin/apt-get" <<'EOF'
#!/bin/bash
echo "DEBIAN_FRONTEND=$DEBIAN_FRONTEND apt-get $*" >>"$FAKE_CALLS"
command=$(printf '%s\n' "$@" | grep -v '^-' | head -1)
echo "apt-get output for $command"
[ "$command" = update ] || exit "$FAKE_APT_STATUS"
EOF
chmod +x "$bin"/dpkg-query "$bin"/dpkg "$bin"/id "$bin"/sudo "$bin"/apt-get

# Columns: targets | uid | sudo: works, asks (for a password) or absent |
# packages not installed | packages removed | apt-get install status |
# expected exit status | expected apt-get calls, ";" between them |
# a line the output must hold ("-": the output must be empty).
update='DEBIAN_FRONTEND=noninteractive apt-get -q -y update'
install='DEBIAN_FRONTEND=noninteractive apt-get -q -y install --no-install-recommends'
cases="\
test              | 1000 | asks   |                                  |      | 0   | 0 |  | -
test check-faults | 0    | absent |                                  |      | 0   | 0 |  | -
demo              | 1000 | absent | libgtest-dev nlohmann-json3-dev  | tmux | 0   | 0 |  | -
test              | 1000 | absent | cmake nlohmann-json3-dev         |      | 0   | 1 |  |     apt-get install cmake nlohmann-json3-dev
test              | 1000 | asks   | nlohmann-json3-dev               | tmux | 0   | 1 |  |     sudo apt-get install nlohmann-json3-dev tmux
check-faults      | 1000 | absent | libclang-rt-14-dev tmux          |      | 0   | 1 |  |     apt-get install tmux libclang-rt-14-dev
test              | 0    | absent | nlohmann-json3-dev               |      | 0   | 0 | $update;$install nlohmann-json3-dev | tools/install-deps: make test needs nlohmann-json3-dev; installing with apt-get
test              | 1000 | works  | nlohmann-json3-dev               | tmux | 0   | 0 | sudo $update;sudo $install nlohmann-json3-dev tmux | -x
demo              | 0    | absent | cmake libgtest-dev               |      | 0   | 0 | $update;$install cmake | -x
bench             | 0    | absent | libhyperscan-dev ripgrep g++     |      | 0   | 0 | $update;$install g++ ripgrep libhyperscan-dev | -x
test              | 0    | absent | tmux                             |      | 100 | 1 | $update;$install tmux | apt-get output for install
nonsense          | 0    | absent |                                  |      | 0   | 2 |  | -x
"

while IFS='|' read -r targets uid sudo missing removed apt_status status calls line; do
  [ -n "${targets// /}" ] || continue
  read -r -a targets <<<"$targets"
  read -r uid sudo apt_status status <<<"$uid $sudo $apt_status $status"
  read -r missing <<<"$missing"; read -r removed <<<"$removed"; read -r calls <<<"$calls"
  line=${line# }
  what="install-deps ${targets[*]} (uid $uid, sudo $sudo, missing '$missing', removed '$removed')"
  path=$bin
  [ "$sudo" = absent ] && { mkdir -p "$work/nosudo"; cp -a "$bin"/. "$work/nosudo"; rm "$work/nosudo/sudo"; path=$work/nosudo; }
  : >"$work/calls"
  got_status=0
  env -i PATH="$path" FAKE_MISSING="$missing" FAKE_REMOVED="$removed" FAKE_UID="$uid" FAKE_SUDO="$sudo" \
    FAKE_APT_STATUS="$apt_status" FAKE_CALLS="$work/calls" "$bin/bash" "$script" "${targets[@]}" \
    >"$work/out" 2>&1 || got_status=$?
  [ "$got_status" = "$status" ] || { cat "$work/out"; fail "$what: exit status $got_status, not $status"; }
  want_calls=$(tr ';' '\n' <<<"$calls")
  got_calls=$(cat "$work/calls")
  [ "$got_calls" = "$want_calls" ] || fail "$what: apt-get calls
$got_calls
instead of
$want_calls"
  case $line in
    -) [ ! -s "$work/out" ] || { cat "$work/out"; fail "$what printed something"; } ;;
    -x) ;;
    *) grep -qxF -e "$line" "$work/out" || { cat "$work/out"; fail "$what did not print the line '$line'"; } ;;
  esac
  echo "ok: $what"
done <<<"$cases"
