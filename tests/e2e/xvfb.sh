# Sourced: starts an Xvfb on a free display (it picks the number itself) and a temporary world for
# the program; cleans both up on exit.
# Under /tmp, which every user may enter, as cases that run as another user must: a TMPDIR may be
# its owner's alone.
tmp=$(mktemp -d /tmp/pellomarch-e2e.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$tmp/display")"
export PELLOMARCH_ROOT="$tmp/machine" XDG_DATA_HOME="$tmp/data" HOME="$tmp" QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus"
unset WINEPREFIX

# The ids of the visible top-level windows whose name matches $1.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# The program's main window: captioned "Pellomarch" on the program's own machine, else "Pellomarch
# - " and the name of the machine shown; and its boxes beside the main window $wid, captioned
# "Pellomarch" alone.
main_window() { { visible '^Pellomarch - '; visible '^Pellomarch$'; } | head -n 1; }
boxes() { visible '^Pellomarch$' | grep -vx "${wid:-}" || true; }

# Waits up to 30 s for the main window and prints its id.
await_main_window() {
  for _ in $(seq 300); do
    local id
    id=$(main_window)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "no main window" >&2
  return 1
}

# Waits up to 30 s for a visible window named $1 and prints its id.
await_window() {
  for _ in $(seq 300); do
    local id
    id=$(visible "$1" | head -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

fail() { echo "FAIL: $*" >&2; exit 1; }
