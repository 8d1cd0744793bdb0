#!/usr/bin/env bash
# Started as the README says, the program maps one window captioned "Pellomarch": toolbar and
# status bar around a tree column 192 pixels wide and the list. Keys reach it as a user's do.
set -euo pipefail
exe=$1 shot=$2
. "$(dirname "$0")/xvfb.sh"

"$exe" & pids+=($!)
wid=$(await_window '^Pellomarch$')
[ "$(visible '^Pellomarch$' | wc -l)" -eq 1 ] || fail "more than one Pellomarch window"
sleep 1
import -window "$wid" "$shot"

read -r width height < <(identify -format '%w %h\n' "$shot")
# Along the middle row: the tree's white ends and the splitter begins at 192 pixels (give or take
# the panes' borders), and the list's white follows.
row=$(convert "$shot" -crop "${width}x1+0+$((height / 2))" -depth 8 txt:- | tail -n +2 |
      awk -F'[,:]' '{ split($0, a, "#"); print $1, substr(a[2], 1, 6) }')
# The row goes in as a here-string: awk stops at its first match, and a pipe's writer would then
# die of SIGPIPE, failing the script (pipefail) now and then.
edge=$(awk '$1 > 8 && $2 != "FFFFFF" { print $1; exit }' <<<"$row")
[ -n "$edge" ] || fail "no pane edge in the middle row"
[ "$edge" -ge 186 ] && [ "$edge" -le 196 ] || fail "tree column ends at $edge, not at 192"
after=$(awk -v e="$edge" '$1 > e && $2 == "FFFFFF" { print $1; exit }' <<<"$row")
[ -n "$after" ] && [ "$after" -le $((edge + 12)) ] || fail "no list right of the splitter"
# The toolbar under the menu: its yellow images (the open folder, the question mark).
yellow=$(convert "$shot" -crop "320x34+0+18" -depth 8 txt:- | tail -n +2 |
         awk -F'[()]' '{ split($2, c, ","); if (c[1] > 192 && c[2] > 192 && c[3] < 64) n++ } END { print n + 0 }')
[ "$yellow" -gt 5 ] || fail "no toolbar images"
# The status bar's idle text: dark pixels in the bottom rows' left part.
dark=$(convert "$shot" -crop "200x16+0+$((height - 18))" -depth 8 txt:- | tail -n +2 |
       awk '{ split($0, a, "#"); v = substr(a[2], 1, 2); if (v < "60") n++ } END { print n + 0 }')
[ "$dark" -gt 10 ] || fail "no status bar text"

# F1 opens the program's own manual, found beside the program as pellomarch.HLP.
xdotool windowfocus --sync "$wid" key F1
await_window '^Pellomarch Help$' >/dev/null || fail "F1 did not show the manual"
echo "main window checks passed"
