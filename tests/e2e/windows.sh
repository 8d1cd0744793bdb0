# Waiting for the program's windows and answering its boxes, for the scripts that drive it under
# xvfb.sh; `wid` is the main window. Sourced.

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

# Answers the box beside the main window with Return, once it is shot into $1 where given.
answer_box() {
  await_count '^Pellomarch$' 2
  local box
  box=$(visible '^Pellomarch$' | grep -vx "$wid" | head -n 1)
  [ -z "${1:-}" ] || import -window "$box" "$1"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  await_count '^Pellomarch$' 1
}
