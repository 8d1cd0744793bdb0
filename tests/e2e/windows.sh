# Waiting for the program's windows, answering its boxes and quitting it, for the scripts that
# drive it under xvfb.sh; `wid` is the main window, `pid` the program. Sourced.

# Runs "$@" until it succeeds, for up to 10 s.
eventually() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Waits until $2 visible windows are named $1 (the boxes carry the main window's title).
await_count() {
  for _ in $(seq 300); do
    [ "$(visible "$1" | wc -l)" -eq "$2" ] && return 0
    sleep 0.1
  done
  fail "not $2 windows named $1"
}

# Waits until $1 boxes stand beside the main window.
await_boxes() {
  for _ in $(seq 300); do
    [ "$(boxes | wc -l)" -eq "$1" ] && return 0
    sleep 0.1
  done
  fail "not $1 boxes beside the main window"
}

# A window's picture (a .png) once it stopped changing: a box just mapped may not be painted yet,
# the more so in a slow (sanitized) build.
settled_shot() {
  local window=$1 file=$2 next=${2%.png}.next.png _
  import -window "$window" "$file"
  for _ in $(seq 20); do
    sleep 0.15
    import -window "$window" "$next"
    if [ "$(compare -metric AE "$file" "$next" null: 2>&1)" = 0 ]; then
      rm -f "$next"
      return 0
    fi
    mv "$next" "$file"
  done
}

# Answers the box beside the main window with Return, once it is shot into $1 where given.
answer_box() {
  await_boxes 1
  local box
  box=$(boxes | head -n 1)
  [ -z "${1:-}" ] || settled_shot "$box" "$1"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  await_boxes 0
}

# Quits through File > Exit, as a user does; the program must end by itself and cleanly.
quit() {
  xdotool windowfocus --sync "$wid" key alt+f
  sleep 0.3
  xdotool key x
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not quit"
  wait "$pid" || fail "the program ended with status $?"
}

# Answers the boxes of a start without a machine, the platform's and then the program's (each the
# only window), and waits for the end, which must come by itself with a failing status.
answer_no_machine() {
  local box status=0
  box=$(await_window '^pellomarch - System Error$') || fail "no system error box"
  [ -z "$(visible '^Pellomarch$')" ] || fail "the program's box came before the system's"
  sleep 0.5
  xdotool windowfocus --sync "$box" key Return
  box=$(await_window '^Pellomarch$') || fail "no start-up box after the system's"
  sleep 0.5
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program goes on without a machine"
  wait "$pid" || status=$?
  [ "$status" -ne 0 ] || fail "the start without a machine ended with status 0"
}
