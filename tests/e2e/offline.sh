#!/usr/bin/env bash
# The program's real window on an offline Windows installation: a folder holding
# Windows/System32/config/SOFTWARE, made by the test, as the machine root. Start-up leaves the
# installation byte for byte as it was (no class registration planted in someone's Windows); the
# Registry category lists the hive's Run values; an Add and a Remove there change exactly those
# values, as hivexregedit reads the hive back.
set -euo pipefail
exe=$1 fixture=$2 shot=$3
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/windows.sh"
fail() {
  import -window root "${shot%.png}-failed.png" 2>/dev/null || true
  echo "FAIL: $*" >&2
  [ -s "$tmp/stderr" ] && sed 's/^/  program: /' "$tmp/stderr" >&2
  exit 1
}

root="$tmp/windows"
export PELLOMARCH_ROOT="$root" XDG_STATE_HOME="$tmp/state"
software="$root/Windows/System32/config/SOFTWARE"
"$fixture" "$root" 'Agent=C:\Tools\agent.exe /quiet' 'Updater=C:\Tools\updater.exe'
mkdir -p "$root/ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp" "$root/Tools"
echo MZ >"$root/Tools/Backup.Agent.exe"

# Every file of the installation with its size and checksum, so that start-up is seen to add,
# change or remove nothing.
inventory() { (cd "$root" && find . -printf '%y %s %p\n' | sort && find . -type f -print0 | sort -z | xargs -0 md5sum); }
# The hive's values as hivexregedit exports them, each line after its key.
exported() { hivexregedit --export "$software" '\' | awk '/^\[/ { key = $0; next } NF { print key " " $0 }' | sort; }
# A text as REG_SZ bytes in an export: UTF-16LE with its final NUL.
reg_sz() { printf '%s\0' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -s ' \n' '\n' | grep . | paste -sd, -; }
run_value() { echo "[\\Microsoft\\Windows\\CurrentVersion\\Run] \"$1\"=hex(1):$(reg_sz "$2")"; }

# Rows of the list that show text, counted from the top: the list's rows are 14 pixels high below
# its header, as in the window's own tests.
text_in_row() {
  convert "$2" -crop "180x12+200+$((69 + 14 * $1))" -depth 8 txt:- | tail -n +2 |
    awk '{ split($0, a, "#"); if (substr(a[2], 1, 2) < "60") n++ } END { print n + 0 }'
}
rows_shown() {
  local shown=0
  while [ "$shown" -lt 20 ] && [ "$(text_in_row "$shown" "$1")" -gt 10 ]; do shown=$((shown + 1)); done
  echo "$shown"
}
# Whether a screenshot taken now, kept in $2, shows $1 rows: the window lists anew after a change.
shows_rows() { import -window root "$2" && [ "$(rows_shown "$2")" -eq "$1" ]; }

inventory >"$tmp/files-before"
exported >"$tmp/values-before"
grep -qxF "$(run_value Agent 'C:\Tools\agent.exe /quiet')" "$tmp/values-before" || fail "the fixture has no Run value"

"$exe" 2>"$tmp/stderr" & pids+=($!)
wid=$(await_main_window)
# The Registry category lists both Run values.
eventually shows_rows 2 "$shot" || fail "the list shows $(rows_shown "$shot") rows, not the two Run values"
[ -z "$(boxes)" ] || fail "a box stands beside the window after start-up"
inventory | diff "$tmp/files-before" - >&2 || fail "start-up changed the installation"

# The values that differ from those before, "-" before those gone and "+" before those added.
changes() { exported | diff "$tmp/values-before" - | sed -n 's/^< /- /p; s/^> /+ /p'; }
# Whether the changes are those given, in any order; read anew at each call, for `eventually`.
changes_are() { [ "$(changes | sort)" = "$(printf '%s\n' "$@" | sort)" ]; }

xdotool windowfocus --sync "$wid"
xdotool key Home # "Registry"
sleep 0.5
xdotool key ctrl+a
dialog=$(await_window '^Add Program to Registry$')
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 'C:\Tools\Backup.Agent.exe'
xdotool key Return
await_count '^Add Program to Registry$' 0
answer_box
added="+ $(run_value Backup.Agent 'C:\Tools\Backup.Agent.exe')"
eventually changes_are "$added" || fail "Add changed other than one Run value: $(changes)"
eventually shows_rows 3 "${shot%.png}-added.png" || fail "the list does not show the added value"

# Remove the first row, the first Run value.
xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 250 75 click 1
sleep 0.5
xdotool key ctrl+r
answer_box
removed="- $(run_value Agent 'C:\Tools\agent.exe /quiet')"
eventually changes_are "$added" "$removed" ||
  fail "Remove changed other than the first Run value: $(changes)"
[ -z "$(find "$root" -newer "$tmp/files-before" ! -path "$software" ! -path "$(dirname "$software")")" ] ||
  fail "more than the hive changed on the Windows drive: $(find "$root" -newer "$tmp/files-before")"
eventually shows_rows 2 "${shot%.png}-removed.png" || fail "the list still shows the removed value"
[ -s "$tmp/stderr" ] && sed 's/^/  program: /' "$tmp/stderr"
echo "offline window checks passed"
