#!/usr/bin/env bash
# Add and Remove through the program's real window: in "Registry" a Run value, in "Startup" a link,
# each added through the file dialog and removed after the confirmation, by keys, toolbar and
# clicks as a user would; the machine folder shows each change.
set -euo pipefail
exe=$1 shot=$2
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/windows.sh"
# A failure leaves the screen as it was beside the screenshot.
fail() { import -window root "${shot%.png}-failed.png" 2>/dev/null || true; echo "FAIL: $*" >&2; exit 1; }

"$exe" & pids+=($!)
wid=$(await_window '^Pellomarch$')
reg="$PELLOMARCH_ROOT/system.reg"
startup="$PELLOMARCH_ROOT/drive_c/WINDOWS/Start Menu/Programs/StartUp"
[ -f "$reg" ] && [ -d "$startup" ] || fail "the program made no machine"
mkdir -p "$PELLOMARCH_ROOT/drive_c/Tools"
echo MZ >"$PELLOMARCH_ROOT/drive_c/Tools/Backup.Agent.exe"

lacks() { ! grep -q "$1" "$2"; }

# Chooses a file in the dialog named $1 by typing its Windows path into the name field.
choose() {
  local dialog
  dialog=$(await_window "^$1\$")
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 10 "$2"
  xdotool key Return
  await_count "^$1\$" 0
}

# Clicks the list's first row, below its header.
select_first_row() {
  xdotool windowfocus --sync "$wid"
  xdotool mousemove --window "$wid" 250 75 click 1
  sleep 0.5
}

xdotool windowfocus --sync "$wid"
xdotool key Home # "Registry"
sleep 0.5

# Registry: Add through Ctrl+A, then the success box.
xdotool key ctrl+a
choose 'Add Program to Registry' 'C:\Tools\Backup.Agent.exe'
answer_box
eventually grep -qxF '"Backup.Agent"="C:\\Tools\\Backup.Agent.exe"' "$reg" || fail "no Run value after Add"

# Startup: Add through the first toolbar button (the tree's focus survives the click).
xdotool windowfocus --sync "$wid"
xdotool key Down
sleep 0.5
xdotool mousemove --window "$wid" 25 33 click 1
choose 'Add Program to Startup' 'C:\Tools\Backup.Agent.exe'
eventually test -f "$startup/Backup.Agent.Lnk" || fail "no link after Add"
[ "$(head -c 4 "$startup/Backup.Agent.Lnk" | od -An -tx1 | tr -d ' ')" = 4c000000 ] || fail "the link is no shell link"
import -window "$wid" "$shot"

# Remove the link: a click on its row, Ctrl+R, Yes (the default button).
select_first_row
xdotool key ctrl+r
answer_box
eventually test ! -e "$startup/Backup.Agent.Lnk" || fail "the link is still there after Remove"

# Remove the Run value the same way, from "Registry", chosen with a click in the tree.
xdotool mousemove --window "$wid" 48 57 click 1
sleep 0.5
select_first_row
xdotool key ctrl+r
answer_box
eventually lacks 'Backup.Agent' "$reg" || fail "the Run value is still there after Remove"
echo "commands checks passed"
