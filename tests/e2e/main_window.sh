#!/usr/bin/env bash
# Started as the README says, the program maps one window captioned "Pellomarch": toolbar and
# status bar around a tree column 192 pixels wide and the list. Keys reach it as a user's do.
set -euo pipefail
exe=$1 shot=$2
. "$(dirname "$0")/xvfb.sh"

"$exe" & pids+=($!)
wid=$(await_window '^Pellomarch$')
[ "$(visible '^Pellomarch$' | wc -l)" -eq 1 ] || fail "more than one Pellomarch window"
# Whether a screenshot taken now, kept in $shot, shows the layout; $why tells what it lacks.
layout_shown() {
  why="no screenshot of the window"
  import -window "$wid" "$shot" || return 1
  local width height row edge after yellow dark
  read -r width height < <(identify -format '%w %h\n' "$shot") || return 1
  # Along the middle row: the tree's white ends and the splitter begins at 192 pixels (give or take
  # the panes' borders), and the list's white follows.
  row=$(convert "$shot" -crop "${width}x1+0+$((height / 2))" -depth 8 txt:- | tail -n +2 |
        awk -F'[,:]' '{ split($0, a, "#"); print $1, substr(a[2], 1, 6) }') || return 1
  # The row goes in as a here-string: awk stops at its first match, and a pipe's writer would then
  # die of SIGPIPE, failing the script (pipefail) now and then.
  edge=$(awk '$1 > 8 && $2 != "FFFFFF" { print $1; exit }' <<<"$row")
  why="no pane edge in the middle row"
  [ -n "$edge" ] || return 1
  why="tree column ends at $edge, not at 192"
  [ "$edge" -ge 186 ] && [ "$edge" -le 196 ] || return 1
  after=$(awk -v e="$edge" '$1 > e && $2 == "FFFFFF" { print $1; exit }' <<<"$row")
  why="no list right of the splitter"
  [ -n "$after" ] && [ "$after" -le $((edge + 12)) ] || return 1
  # The toolbar under the menu: its yellow images (the open folder, the question mark).
  yellow=$(convert "$shot" -crop "320x34+0+18" -depth 8 txt:- | tail -n +2 |
           awk -F'[()]' '{ split($2, c, ","); if (c[1] > 192 && c[2] > 192 && c[3] < 64) n++ } END { print n + 0 }')
  why="no toolbar images"
  [ "$yellow" -gt 5 ] || return 1
  # The status bar's idle text: dark pixels in the bottom rows' left part.
  dark=$(convert "$shot" -crop "200x16+0+$((height - 18))" -depth 8 txt:- | tail -n +2 |
         awk '{ split($0, a, "#"); v = substr(a[2], 1, 2); if (v < "60") n++ } END { print n + 0 }')
  why="no status bar text"
  [ "$dark" -gt 10 ] || return 1
}
# The window paints some time after it maps: up to 30 s for the layout to show.
shown=
for _ in $(seq 60); do
  layout_shown && { shown=1; break; }
  sleep 0.5
done
[ -n "$shown" ] || fail "$why"

# F1 opens the program's own manual, found beside the program as pellomarch.HLP.
xdotool windowfocus --sync "$wid" key F1
await_window '^Pellomarch Help$' >/dev/null || fail "F1 did not show the manual"
echo "main window checks passed"
