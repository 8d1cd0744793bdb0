#!/usr/bin/env bash
# scripts/install-deps on machines it cannot or need not install on, as a user without root: the
# packages come from stand-ins for dpkg-query and apt-get, and nothing is installed.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps
# Under /tmp, which every user may enter, as the user the script runs as must: a TMPDIR may be
# its owner's alone.
tmp=$(mktemp -d /tmp/pellomarch-deps.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The tools the script uses, without sudo, apt-get and dpkg-query: each case adds its stand-ins.
mkdir "$tmp/tools"
for tool in bash env id grep cat; do ln -s "$(command -v "$tool")" "$tmp/tools/$tool"; done
stand_in() { # folder name body
  mkdir -p "$tmp/$1"
  printf '#!/bin/sh\n%s\n' "$3" >"$tmp/$1/$2"
  chmod 755 "$tmp/$1/$2"
}
# Debian with only cmake installed; apt-get writes down what it was asked.
stand_in debian dpkg-query '[ "$3" = cmake ] && { printf "install ok installed"; exit 0; }; exit 1'
stand_in debian apt-get "echo \"\$*\" >>$tmp/apt-log"
stand_in asking sudo '[ "$1" = -n ] && exit 1; exec "$@"'
stand_in willing sudo '[ "$1" = -n ] && exit 0; echo sudo >>'"$tmp"'/apt-log; exec "$@"'
touch "$tmp/apt-log" && chmod 666 "$tmp/apt-log"

# Runs the script as a user (nobody, when the test runs as root) with PATH of the folders named;
# leaves its exit status in $status and what it said in $tmp/out.
run_as_user() { # folders... -- arguments...
  local path=""
  while [ "$1" != -- ]; do path+="$tmp/$1:"; shift; done
  shift
  local as=()
  [ "$(id -u)" -ne 0 ] || as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  status=0
  "${as[@]}" env -i PATH="${path}$tmp/tools" bash "$script" "$@" </dev/null >"$tmp/out" 2>&1 || status=$?
}

for sudo_case in "" asking; do
  # No sudo, or a sudo that would ask for a password with nobody to answer: the one line to run.
  run_as_user debian $sudo_case -- 
  [ "$status" -eq 1 ] || fail "without sudo ($sudo_case): exit $status, not 1: $(cat "$tmp/out")"
  line=$(grep -E '^ +apt-get install --no-install-recommends ' "$tmp/out") || fail "no apt-get line: $(cat "$tmp/out")"
  [ "$(grep -c 'apt-get install' "$tmp/out")" -eq 1 ] || fail "more than one apt-get line"
  grep -q "not root" "$tmp/out" || fail "no reason given"
  for p in build-essential ninja-build qt6-base-dev qt6-qpa-plugins python3; do
    [[ " $line " == *" $p "* ]] || fail "the line lacks $p: $line"
  done
  for p in cmake wine xvfb valgrind clang-14 lintian; do
    [[ " $line " != *" $p "* ]] || fail "the line to run the program names $p: $line"
  done
done
[ ! -s "$tmp/apt-log" ] || fail "apt-get ran without root: $(cat "$tmp/apt-log")"

# --tests adds what the tests need.
run_as_user debian -- --tests
[ "$status" -eq 1 ] || fail "--tests without sudo: exit $status"
line=$(grep -E '^ +apt-get install ' "$tmp/out")
for p in qt6-base-dev xvfb xdotool imagemagick wine liblnk-utils dbus valgrind clang-14 lintian appstream; do
  [[ " $line " == *" $p "* ]] || fail "--tests: the line lacks $p"
done

# A sudo that needs no password installs just what is missing.
run_as_user debian willing -- 
[ "$status" -eq 0 ] || fail "with sudo: exit $status: $(cat "$tmp/out")"
grep -q '^sudo$' "$tmp/apt-log" || fail "apt-get not run through sudo"
grep -q '^install -y -q --no-install-recommends build-essential ' "$tmp/apt-log" || fail "no install: $(cat "$tmp/apt-log")"
! grep -q ' cmake\b' "$tmp/apt-log" || fail "installs cmake, which is there"
: >"$tmp/apt-log"

# Nothing missing: nothing to do, even without sudo.
stand_in complete dpkg-query 'printf "install ok installed"'
stand_in complete apt-get "echo \"\$*\" >>$tmp/apt-log"
run_as_user complete -- --tests
[ "$status" -eq 0 ] && [ ! -s "$tmp/out" ] && [ ! -s "$tmp/apt-log" ] || fail "complete system: exit $status, $(cat "$tmp/out")"

# Not Debian-like: what to get, by what it is, and no failure, so that a build can still be tried.
run_as_user -- --tests
[ "$status" -eq 0 ] || fail "not Debian: exit $status"
grep -q "not a Debian-like system" "$tmp/out" || fail "not Debian: $(cat "$tmp/out")"
for what in "C++20 compiler" "CMake 3.25" "Qt 6" "Xvfb" "Wine" "lnkinfo"; do
  grep -q "$what" "$tmp/out" || fail "not Debian: no mention of $what"
done

# A wrong argument is refused.
run_as_user debian -- --test
[ "$status" -eq 2 ] || fail "--test: exit $status"
echo "install-deps checks passed"
