#!/usr/bin/env bash
# The program under valgrind's memcheck in a real X window: start, each category shown in turn and
# "Registry" again, then File > Exit. No invalid access anywhere, and no use of uninitialised memory
# or definite leak in our own code (valgrind_report.py).
set -euo pipefail
exe=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
mkdir -p "$out"

# A machine with something to list in each category.
root=$PELLOMARCH_ROOT
mkdir -p "$root/drive_c/WINDOWS/Start Menu/Programs/StartUp" "$root/dosdevices"
printf '%s\n' 'WINE REGISTRY Version 2' ';; All keys relative to REGISTRY\\Machine' '' '#arch=win32' '' \
  '[Software\\Microsoft\\Windows\\CurrentVersion\\Run] 1766300000' '#time=1dc72b1e9a3b200' \
  '"Agent"="C:\\Tools\\agent.exe"' '@="unnamed"' '"Number"=dword:00000010' '"Blob"=hex:41,00,42' \
  '"Expand"=str(2):"%ProgramFiles%\\x.exe"' >"$root/system.reg"
for name in Tool.lnk "Second Tool.Lnk" readme.txt; do echo L >"$root/drive_c/WINDOWS/Start Menu/Programs/StartUp/$name"; done
mkdir "$root/drive_c/WINDOWS/Start Menu/Programs/StartUp/folder"
ln -s ../drive_c "$root/dosdevices/c:"
ln -s / "$root/dosdevices/z:"

# With many X servers starting at once a connection to ours now and then fails at once; such a
# start, which the program never reached, is made again, up to three times.
wid=
for attempt in 1 2 3; do
  valgrind --tool=memcheck --xml=yes --xml-file="$out/memcheck.xml" --leak-check=full --show-leak-kinds=definite \
    --num-callers=40 --child-silent-after-fork=yes "$exe" 2>"$out/stderr" &
  pid=$!
  pids+=("$pid")
  # Under valgrind everything is many times slower than usual.
  for _ in $(seq 1200); do
    wid=$(main_window)
    [ -n "$wid" ] && break 2
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "no window under valgrind"
  status=0
  wait "$pid" 2>/dev/null || status=$?
  grep -q "could not connect to display" "$out/stderr" \
    || fail "the program ended with status $status before its window came: $(tail -n 20 "$out/stderr")"
  echo "attempt $attempt: no connection to $DISPLAY (its server $(kill -0 "${pids[0]}" 2>/dev/null && echo runs || echo is gone))" >&2
done
[ -n "$wid" ] || fail "no connection to the display"
sleep 3
[ -z "$(boxes)" ] || fail "a box at start"
xdotool windowfocus --sync "$wid"
for key in Home Down Down Up Up; do # Registry, Startup, Temp, Startup, Registry
  xdotool key "$key"
  sleep 2
done
[ -z "$(boxes)" ] || fail "a box while listing"
import -window "$wid" "$out/window.png"
xdotool key alt+f
sleep 1
xdotool key x
for _ in $(seq 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not quit"
wait "$pid" || fail "the program ended with status $?"
python3 "$here/valgrind_report.py" "$out/memcheck.xml" "$exe" "$(cd "$here/../.." && pwd)/"
