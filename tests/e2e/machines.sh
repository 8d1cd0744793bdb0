#!/usr/bin/env bash
# The window's Machine menu as a user meets it: a Bottles bottle made by `wineboot -i`, chosen from
# the menu by its name from the keyboard, is shown as a start would show it and left byte for byte
# by the look; a Remove there changes that bottle alone. The next start, and pellomarch-cli without
# --prefix, take the machine chosen last. "Open Machine Folder..." shows an offline Windows and
# refuses a folder that holds no machine; a machine chosen last that is gone is said once.
set -euo pipefail
exe=$1 cli=$2 fixture=$3 shots=$4
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/windows.sh"
fail() {
  import -window root "$shots-failed.png" 2>/dev/null || true
  echo "FAIL [$case]: $*" >&2
  [ -s "$tmp/stderr" ] && sed 's/^/  program: /' "$tmp/stderr" >&2
  exit 1
}
export WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state"
unset PELLOMARCH_ROOT WINEPREFIX
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'

inventory() {
  (cd "$1" && find . -printf '%P %y %m %s %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
start() {
  "$exe" 2>"$tmp/stderr" &
  pid=$!
  pids+=("$pid")
}
# The main window, whose caption names the machine shown: $1 is that caption.
await_caption() { wid=$(await_window "^$1\$") || fail "no window captioned '$1'"; }
# Opens the Machine menu from the keyboard, goes $1 items down from its first and presses Return.
machine_item() {
  xdotool windowfocus --sync "$wid" key alt+m
  sleep 0.5
  for _ in $(seq "$1"); do xdotool key Down; sleep 0.1; done
  xdotool key Return
}
# Each category in turn, as a user looks.
look_around() {
  xdotool windowfocus --sync "$wid" key Home
  for _ in 1 2; do sleep 0.5; xdotool key Down; done
  sleep 0.5
  xdotool key Home
  sleep 0.5
}

case=bottle-from-the-menu
bottle="$HOME/.local/share/bottles/bottles/Games"
mkdir -p "$bottle"
printf 'Name: Games Bottle\nArch: win64\n' >"$bottle/bottle.yml"
env -u DISPLAY WINEPREFIX="$bottle" wineboot -i >/dev/null 2>&1 || true
WINEPREFIX="$bottle" wineserver -k >/dev/null 2>&1 || true
WINEPREFIX="$bottle" wineserver -w
[ -f "$bottle/system.reg" ] || fail "wineboot -i made no prefix"
"$cli" add --prefix "$bottle" hklm-run GameLauncher 'C:\windows\notepad.exe' >/dev/null || fail "the command line added nothing"
"$cli" prefixes | grep -qF "	bottles	Games Bottle" || fail "pellomarch-cli prefixes does not name the bottle"
inventory "$bottle" >"$tmp/bottle-before"

start
await_caption 'Pellomarch'
sleep 0.7
xdotool windowfocus --sync "$wid" key alt+m
sleep 0.7
import -window root "$shots-menu.png"
xdotool key Escape Escape
machine_item 0 # "Games Bottle (Bottles)", the first machine found
await_caption 'Pellomarch - Games Bottle'
[ "$(cat "$XDG_CONFIG_HOME/pellomarch/machine")" = "$bottle" ] || fail "the choice was not kept"
look_around
import -window root "$shots-bottle.png"
inventory "$bottle" | diff "$tmp/bottle-before" - >&2 || fail "showing the bottle changed it"

# Remove the bottle's one Run value from the window: the bottle loses it, nothing else changes.
xdotool windowfocus --sync "$wid" key Home
sleep 0.5
xdotool mousemove --window "$wid" 250 75 click 1
sleep 0.5
xdotool key ctrl+r
answer_box
still_there() { "$cli" list --csv --prefix "$bottle" | grep -q ',hklm-run,GameLauncher,'; }
eventually eval '! still_there' || fail "the Run value is still in the bottle"
quit
echo "ok $case"

case=next-start-takes-the-machine-chosen-last
start
await_caption 'Pellomarch - Games Bottle'
"$cli" add hklm-run Chosen 'C:\windows\notepad.exe' >/dev/null 2>"$tmp/cli-stderr" || fail "pellomarch-cli add failed"
grep -q 'Chosen' "$bottle/system.reg" || fail "pellomarch-cli without --prefix did not work on the bottle"
[ ! -s "$tmp/cli-stderr" ] || fail "pellomarch-cli said: $(cat "$tmp/cli-stderr")"
echo "ok $case"

case=open-machine-folder
windows="$HOME/windows"
"$fixture" "$windows" 'Agent=C:\Tools\agent.exe'
mkdir -p "$windows/ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp"
inventory "$windows" >"$tmp/windows-before"
plain="$tmp/plain"
mkdir -p "$plain"
echo mine >"$plain/notes.txt"
inventory "$plain" >"$tmp/plain-before"
# "Open Machine Folder...", the menu's last item (up from the first), with $1 typed into the picker.
open_folder() {
  xdotool windowfocus --sync "$wid" key alt+m
  sleep 0.5
  xdotool key Up Return
  picker=$(await_window '^Open Machine Folder$') || fail "no folder picker"
  xdotool windowfocus --sync "$picker"
  xdotool type --delay 10 "$1"
  xdotool key Return
}
open_folder "$plain"
answer_box "$shots-no-machine.png"
await_caption 'Pellomarch - Games Bottle'
inventory "$plain" | diff "$tmp/plain-before" - >&2 || fail "something was made in the folder without a machine"

open_folder "$windows"
await_caption 'Pellomarch - ~/windows'
look_around
import -window root "$shots-windows.png"
inventory "$windows" | diff "$tmp/windows-before" - >&2 || fail "showing the offline Windows changed it"
quit
echo "ok $case"

case=machine-chosen-last-gone
rm -rf "$windows"
start
box=$(await_window '^Pellomarch$') || fail "no box about the machine chosen last"
[ "$(visible '^Pellomarch')" = "$box" ] || fail "the window came before the box"
import -window root "$shots-gone.png"
xdotool windowfocus --sync "$box" key Return
await_caption 'Pellomarch'
[ ! -e "$XDG_CONFIG_HOME/pellomarch/machine" ] || fail "the machine that is gone is still the choice"
quit
start
await_caption 'Pellomarch'
sleep 1
[ "$(visible '^Pellomarch')" = "$wid" ] || fail "a box at the second start"
quit
echo "ok $case"
echo "machine menu checks passed"
