#!/usr/bin/env bash
# The program's real window on machines that are the user's: a Wine prefix made by `wineboot -i`
# and an offline Windows installation are left byte for byte, with no file made, by a start that
# visits every category and a quit, and by /Unregister. A WINEPREFIX that names no prefix gets the
# system's box and the program's, a failing status, and nothing made there. On the program's own
# machine a start writes the class registration, and /Unregister takes every key of it away.
set -euo pipefail
exe=$1 fixture=$2
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/windows.sh"
fail() {
  import -window root "$tmp/failed.png" 2>/dev/null || true
  echo "FAIL [$case]: $*" >&2
  [ -s "$tmp/stderr" ] && sed 's/^/  program: /' "$tmp/stderr" >&2
  exit 1
}
export WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all
unset PELLOMARCH_ROOT WINEPREFIX
service="$XDG_DATA_HOME/dbus-1/services/Pellomarch.Document.service"
own="$XDG_DATA_HOME/pellomarch"

# Every entry below $1 with its type, mode, size and link target, then every file's checksum.
inventory() {
  (cd "$1" && find . -printf '%P %y %m %s %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# Starts the program with the environment words given before it, as a user would.
start() {
  env "$@" "$exe" ${arguments[@]+"${arguments[@]}"} 2>"$tmp/stderr" &
  pid=$!
  pids+=("$pid")
}

# A start on the machine the words name, each category shown in turn, then a quit.
look_and_quit() {
  arguments=()
  start "$@"
  wid=$(await_main_window) || fail "no main window"
  sleep 0.7
  xdotool windowfocus --sync "$wid" key Home
  for _ in 1 2; do sleep 0.7; xdotool key Down; done # "Startup", "Temp"
  sleep 0.7
  [ -z "$(boxes)" ] || fail "a box beside the window"
  quit
}

# /Unregister on the machine the words name: it ends by itself with status 0.
unregister() {
  arguments=(/Unregister)
  start "$@"
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" || fail "/Unregister ended with status $?"
}

# A machine of the user's: looked at and quit, then /Unregister, leave every file of it as it was.
expect_untouched() {
  local root=$1
  shift
  inventory "$root" >"$tmp/before"
  rm -f "$service"
  look_and_quit "$@"
  inventory "$root" | diff "$tmp/before" - >&2 || fail "a start and a quit changed the machine"
  [ -f "$service" ] || fail "no activation file: automation would not work on this machine"
  unregister "$@"
  inventory "$root" | diff "$tmp/before" - >&2 || fail "/Unregister changed the machine"
  [ ! -e "$own" ] || fail "the program's own machine was made as well"
  echo "ok $case"
}

case=wine-prefix
prefix="$tmp/prefix"
env -u DISPLAY WINEPREFIX="$prefix" wineboot -i >/dev/null 2>&1 || true
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
WINEPREFIX="$prefix" wineserver -w
[ -f "$prefix/system.reg" ] || fail "wineboot -i made no prefix"
expect_untouched "$prefix" WINEPREFIX="$prefix"

case=offline-windows
windows="$tmp/windows"
"$fixture" "$windows" 'Agent=C:\Tools\agent.exe'
mkdir -p "$windows/ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp"
expect_untouched "$windows" PELLOMARCH_ROOT="$windows"

# WINEPREFIX names no prefix: the system's box naming the folder, then the program's, then the end
# with a failing status; the folder as it was.
for case in mistyped-wineprefix wineprefix-without-registry; do
  folder="$tmp/$case"
  [ "$case" = mistyped-wineprefix ] || { mkdir -p "$folder/drive_c"; echo mine >"$folder/drive_c/notes.txt"; }
  before=$(ls -lAR "$tmp" | grep -v -e stderr -e display)
  arguments=()
  start WINEPREFIX="$folder"
  answer_no_machine
  grep -qF "The folder $folder that WINEPREFIX names" "$tmp/stderr" || fail "standard error does not name the folder"
  [ "$(ls -lAR "$tmp" | grep -v -e stderr -e display)" = "$before" ] || fail "something was made"
  echo "ok $case"
done

# The program's own machine, made at the first start, holds the class registration; /Unregister
# leaves no key of it under Software\Classes.
case=own-machine
look_and_quit
registry="$own/system.reg"
grep -qF '[Software\\Classes\\Pellomarch.Document]' "$registry" || fail "no ProgID in the program's own machine"
grep -qF '[Software\\Classes\\CLSID\\{3F6A1C2E-5B7D-4E90-A1C3-8D2F4B6E7A15}\\LocalServer32]' "$registry" \
  || fail "no LocalServer32 in the program's own machine"
unregister
if grep -nE 'Pellomarch\.Document|3F6A1C2E-5B7D-4E90-A1C3-8D2F4B6E7A15' "$registry" >&2; then
  fail "/Unregister left keys of the class"
fi
[ ! -e "$service" ] || fail "/Unregister left the activation file"
echo "ok $case"
echo "prefix checks passed"
