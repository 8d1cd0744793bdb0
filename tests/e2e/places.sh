#!/usr/bin/env bash
# Every place of a Wine prefix made by `wineboot -i`, through the program's real window driven from
# the keyboard as a user would: each place's one entry (a program that leaves a marker file) is
# listed in its category and disabled there; then Wine's registry tool no longer finds the values,
# a plain wineboot runs none of them, and the command line lists each as disabled. Enabled again
# from the window, a wineboot runs them. The window's Undo takes back a disable the command line
# made, and the command line's undo one the window made.
set -euo pipefail
exe=$1 cli=$2 clipboard=$3 shot=$4
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/windows.sh"
fail() {
  import -window root "${shot%.png}-failed.png" 2>/dev/null || true
  echo "FAIL: $*" >&2
  exit 1
}
export WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all XDG_STATE_HOME="$tmp/state"
unset PELLOMARCH_ROOT
prefix="$tmp/prefix"
export WINEPREFIX="$prefix"
env -u DISPLAY wineboot -i >/dev/null 2>&1 || fail "wineboot -i failed"
wineserver -w
[ -f "$prefix/system.reg" ] || fail "wineboot -i made no prefix"

# The places in the order of the window's categories after Temp; the first two are Registry's and
# Startup's. A folder place's entry is a link.
places=(hklm-run user-startup hklm-run-wow64 hkcu-run hklm-runonce hklm-runonce-wow64 hklm-runservices
        hklm-runservicesonce hkcu-runonce hklm-policies-run hkcu-policies-run common-startup)
mkdir -p "$prefix/drive_c/Tools"
name_of() { case $1 in *-startup) echo "Mark-$1.lnk" ;; *) echo "Mark-$1" ;; esac; }
for place in "${places[@]}"; do
  printf '@echo ran> C:\\Tools\\%s.ran\r\n' "$place" >"$prefix/drive_c/Tools/mark-$place.cmd"
  "$cli" add "$place" "Mark-$place" "C:\\Tools\\mark-$place.cmd" >/dev/null || fail "no entry in $place"
done
# `location,enabled` of each entry of ours, as the command line lists them.
states() { "$cli" list --csv | awk -F, '$3 ~ /^Mark-/ { print $2 "," $7 }' | sort; }
expect_states() {
  local want
  want=$(for place in "${places[@]}"; do echo "$place,$1"; done | sort)
  [ "$(states)" = "$want" ] || { states >&2; fail "$2"; }
}
expect_states true "not every entry was made"
# What a plain wineboot runs (a session start of the prefix's server, then the boot's own places).
boot_markers() {
  rm -f "$prefix"/drive_c/Tools/*.ran
  env -u DISPLAY wineboot >/dev/null 2>&1 || true
  wineserver -w
  (cd "$prefix/drive_c/Tools" && ls -- *.ran 2>/dev/null | sed 's/\.ran$//' | sort) || true
}

"$exe" 2>"$tmp/stderr" & pid=$!
pids+=("$pid")
wid=$(await_main_window) || fail "no main window"
sleep 1
xdotool windowfocus --sync "$wid"

# The tree has the focus at start. Category i (0 is Registry) is chosen with Home and Down; F6 goes
# to the list, End selects its last row (a place's entry of ours comes after Wine's own).
choose() {
  xdotool key Home
  for _ in $(seq "$1"); do xdotool key Down; sleep 0.05; done
  sleep 0.6
  xdotool key F6
  sleep 0.3
  xdotool key End
  sleep 0.3
}
back_to_tree() { xdotool key F6; sleep 0.3; }
category_of() { # the tree's index of a place's category
  case $1 in hklm-run) echo 0 ;; user-startup) echo 1 ;; *)
    local i=3
    for place in "${places[@]:2}"; do [ "$place" = "$1" ] && { echo $i; return; }; i=$((i + 1)); done ;;
  esac
}
disabled_category=$((3 + ${#places[@]} - 2))

# Each listed in its category: Copy Command from the context menu (the Menu key, then its key C)
# hands the selected row's command to the clipboard, which a program of the test reads back.
for place in "${places[@]}"; do
  choose "$(category_of "$place")"
  xdotool key Menu
  sleep 0.4
  xdotool key c
  sleep 0.4
  copied=$(QT_QPA_PLATFORM=xcb "$clipboard" 2>/dev/null || true)
  [ "$copied" = "C:\\Tools\\mark-$place.cmd" ] || [ "$copied" = "\"C:\\Tools\\mark-$place.cmd\"" ] \
    || fail "category of $place shows '$copied' as its last row's command"
  back_to_tree
done
echo "ok each entry is listed in its category"

# Disabled from the window, each in its category.
for place in "${places[@]}"; do
  choose "$(category_of "$place")"
  xdotool key ctrl+d
  sleep 0.5
  back_to_tree
done
[ -z "$(boxes)" ] || fail "a box came beside the window"
expect_states false "the command line does not list every entry disabled"
cv='Software\Microsoft\Windows\CurrentVersion'
for key in "HKLM\$cv\Run" "HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run" "HKCU\$cv\Run" \
           "HKLM\$cv\RunOnce" "HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce" \
           "HKLM\$cv\RunServices" "HKLM\$cv\RunServicesOnce" "HKCU\$cv\RunOnce" \
           "HKLM\$cv\Policies\Explorer\Run" "HKCU\$cv\Policies\Explorer\Run"; do
  if wine reg query "$key" 2>/dev/null | grep 'Mark-' >&2; then fail "wine reg query $key still finds a disabled value"; fi
done
wineserver -w
[ -z "$(boot_markers)" ] || fail "a plain wineboot ran a disabled entry: $(boot_markers)"
echo "ok disabled from the window, Wine runs none"

# Enabled again: a place category shows its entry marked and selected; "Disabled" holds those of
# the first two.
for place in "${places[@]:2}"; do
  choose "$(category_of "$place")"
  xdotool key ctrl+e
  sleep 0.5
  back_to_tree
done
for _ in 1 2; do
  choose "$disabled_category"
  xdotool key ctrl+e
  sleep 0.5
  back_to_tree
done
expect_states true "the command line does not list every entry enabled again"
ran=$(boot_markers)
for place in hklm-run hklm-run-wow64 hkcu-run user-startup; do
  grep -qx "$place" <<<"$ran" || fail "a plain wineboot did not run the enabled $place entry (ran: $ran)"
done
echo "ok enabled again, wineboot runs them"

# The window's Undo (Ctrl+Z) takes back the command line's disable; the command line's undo the
# window's. The window reads the journal anew, and the list shows what the undo left.
"$cli" disable hklm-run/Mark-hklm-run >/dev/null
sleep 0.5
choose 0
xdotool key ctrl+z
sleep 0.8
"$cli" list --csv | grep -q ',hklm-run,Mark-hklm-run,.*,true,' || fail "the window's Undo did not take back the command line's disable"
back_to_tree
choose 0
xdotool key ctrl+d
sleep 0.8
"$cli" list --csv | grep -q ',hklm-run,Mark-hklm-run,.*,false,' || fail "the window did not disable the entry"
"$cli" undo >/dev/null || fail "the command line's undo failed"
"$cli" list --csv | grep -q ',hklm-run,Mark-hklm-run,.*,true,' || fail "the command line's undo did not take back the window's disable"
echo "ok undo across the window and the command line"

# The window as it looks with every category, the first place's row selected.
back_to_tree
choose 3
sleep 0.5
import -window "$wid" "$shot"
quit
echo "places checks passed"
