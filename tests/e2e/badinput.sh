#!/usr/bin/env bash
# The program on machines it cannot use as they are: a registry file that is empty, cut off within a
# value, with escapes that lead nowhere, with binary garbage or without its header; a root that is
# read-only, a file, a FIFO, a dangling link, in a folder the user may not write, or not to be found
# at all; a startup folder that is a dangling link or whose parent is a file. Each time it says so
# (the "Error opening the registry" box for the Run key; the system's box naming the folder and the
# reason, then the program's own, without a machine), goes on running as long as it has a machine,
# and changes no file.
set -euo pipefail
exe=$1 shots=$2
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/windows.sh"
mkdir -p "$shots"
fail() {
  import -window root "$shots/failed.png" 2>/dev/null || true
  echo "FAIL [$case]: $*" >&2
  [ -s "$tmp/stderr" ] && sed 's/^/  program: /' "$tmp/stderr" >&2
  exit 1
}

header='WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

#arch=win32
'
run_key='[Software\\Microsoft\\Windows\\CurrentVersion\\Run] 1766300000
#time=1dc72b1e9a3b200
"Agent"="C:\\Tools\\agent.exe"
'

# A machine as the program makes it, with one Run value and one file in the startup folder.
make_root() {
  local root=$1
  mkdir -p "$root/drive_c/WINDOWS/Start Menu/Programs/StartUp" "$root/drive_c/Tools" "$root/dosdevices"
  printf '%s\n%s' "$header" "$run_key" >"$root/system.reg"
  echo MZ >"$root/drive_c/Tools/agent.exe"
  echo L >"$root/drive_c/WINDOWS/Start Menu/Programs/StartUp/Tool.lnk"
  ln -s ../drive_c "$root/dosdevices/c:"
  ln -s / "$root/dosdevices/z:"
}

# Every entry under $1 (or $1 itself) with its type, mode, link target and content; the registry's
# lock file, which every attempt to write makes, and the entries named by $2 left out.
snapshot() {
  find "$1" ! -name system.reg.pellomarch-lock ${2:+! -path "$1/$2"} -printf '%P %y %m %l\n' | sort
  find "$1" -type f ! -name system.reg.pellomarch-lock ${2:+! -path "$1/$2"} -exec sha256sum {} + | sed "s|$1||" | sort
}

# Whether the list's rows (below its header, right of the tree) are all white in the main window.
list_is_empty() {
  import -window "$wid" "$tmp/window.png"
  [ "$(convert "$tmp/window.png" -crop 400x250+205+72 +repage -format '%[fx:minima]' info:)" = 1 ]
}

# Starts the program on the machine $1 (through the command in run_as, if set) and waits for its
# first window. With many X servers starting at once a connection to ours now and then fails at
# once; such a start is made again.
start() {
  export PELLOMARCH_ROOT=$1
  for attempt in 1 2 3; do
    ${run_as[@]+"${run_as[@]}"} "$exe" 2>"$tmp/stderr" &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 300); do
      [ -n "$(visible '^Pellomarch|^pellomarch - System Error$')" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && return 0
    wait "$pid" || true
    grep -q "could not connect to display" "$tmp/stderr" || return 0
    echo "attempt $attempt: no connection to $DISPLAY" >&2
  done
  fail "no connection to the display"
}

# The Run key's listing fails with the box, at start and at every refresh; the startup folder is
# still listed; nothing is written.
expect_registry_box() {
  start "$root"
  wid=$(await_main_window) || fail "no main window"
  answer_box "$tmp/box.png"
  if [ -z "${reference_box:-}" ]; then
    reference_box=$shots/error-opening-the-registry.png
    cp "$tmp/box.png" "$reference_box"
  fi
  [ "$(compare -metric AE "$tmp/box.png" "$reference_box" null: 2>&1)" = 0 ] \
    || fail "the box is not the \"Error opening the registry\" box"
  list_is_empty || fail "rows listed from a registry that could not be opened"
  xdotool windowfocus --sync "$wid" key Down # "Startup"
  sleep 0.7
  [ -z "$(boxes)" ] || fail "a box for the startup folder"
  list_is_empty && fail "the startup folder's file is not listed"
  xdotool key Up # "Registry" again
  answer_box "$tmp/box-again.png"
  quit
}

# The Run key is listed and the startup folder lists nothing, without a box.
expect_no_startup_rows() {
  start "$root"
  wid=$(await_main_window) || fail "no main window"
  sleep 0.7
  [ -z "$(boxes)" ] || fail "a box at start"
  list_is_empty && fail "the Run value is not listed"
  xdotool windowfocus --sync "$wid" key Down
  sleep 0.7
  [ -z "$(boxes)" ] || fail "a box for a startup folder that cannot be listed"
  list_is_empty || fail "rows listed from a startup folder that is not there"
  quit
}

# No machine at all: the platform's box first, then the program's start-up box (each the only
# window), the folder ($names, else the root) and $reason on standard error too, and an end with a
# failing status. The root given to the program is $below the machine made, if set.
expect_no_machine() {
  start "$root${below:+/$below}"
  answer_no_machine
  grep -qF "${names:-$root}" "$tmp/stderr" && grep -qF "${reason:-}" "$tmp/stderr" \
    || fail "standard error does not say what is wrong: $(cat "$tmp/stderr")"
}

# run_case <name> <expectation> [<file the program may change>]: the machine made by make_root,
# then changed by the function set_up_<name>.
run_case() {
  case=$1 expect=$2 may_change=${3:-}
  root=$tmp/cases/$case
  mkdir -p "$tmp/cases"
  make_root "$root"
  "set_up_${case//-/_}"
  local before
  before=$(snapshot "$root" "$may_change")
  "$expect"
  [ "$(snapshot "$root" "$may_change")" = "$before" ] \
    || fail "a file of the machine changed: $(diff <(echo "$before") <(snapshot "$root" "$may_change"))"
  chmod -R u+w "$root" 2>/dev/null || true
  echo "ok $case"
}

reg() { printf '%s' "$@" >"$root/system.reg"; }
set_up_missing_run_key() { reg "$header" $'\n[Software\\\\Other] 1\n'; }
set_up_empty_file() { reg; }
set_up_cut_within_value() { reg "$header" $'\n' "$run_key" '"Second"="C:\\Too'; }
set_up_cut_within_hex_value() { reg "$header" $'\n' "$run_key" $'"Blob"=hex:01,02,\\\n'; }
set_up_escape_at_line_end() { reg "$header" $'\n' "$run_key" $'"Bad"="C:\\\\Tools\\\n"\n'; }
set_up_escape_in_key_name() { reg "$header" $'\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\\] 1\n'; }
set_up_binary_blob() {
  reg "$header" $'\n' "$run_key"
  head -c 512 /dev/urandom | tr -d '\n' >>"$root/system.reg"
  echo >>"$root/system.reg"
}
set_up_no_header() { reg "$run_key"; }
set_up_registry_is_a_folder() { rm "$root/system.reg"; mkdir "$root/system.reg"; }
set_up_read_only_root() { chmod 0444 "$root/system.reg"; chmod 0555 "$root"; }
set_up_startup_dangling_link() {
  rm -r "$root/drive_c/WINDOWS/Start Menu/Programs/StartUp"
  ln -s nowhere "$root/drive_c/WINDOWS/Start Menu/Programs/StartUp"
}
set_up_start_menu_is_a_file() { rm -r "$root/drive_c/WINDOWS/Start Menu"; echo x >"$root/drive_c/WINDOWS/Start Menu"; }
set_up_root_is_a_file() { rm -r "$root"; echo x >"$root"; }
set_up_root_dangling_link() { rm -r "$root"; ln -s "$tmp/nowhere" "$root"; }

# First the case whose box is known to be "Error opening the registry": the key is not there. The
# file is sound, so the program's class registration at start may go into it, beside the rest.
run_case missing-run-key expect_registry_box system.reg
grep -qxF '[Software\\Other] 1' "$root/system.reg" && ! grep -qF 'CurrentVersion\\Run]' "$root/system.reg" \
  || fail "the listing changed the Run key or the key beside it"
for case in empty-file cut-within-value cut-within-hex-value escape-at-line-end escape-in-key-name binary-blob \
            no-header registry-is-a-folder read-only-root; do
  run_case "$case" expect_registry_box
done
# A sound registry again, so the class registration may join it; the Run key stays as it was.
for case in startup-dangling-link start-menu-is-a-file; do
  run_case "$case" expect_no_startup_rows system.reg
  grep -qxF '"Agent"="C:\\Tools\\agent.exe"' "$root/system.reg" || fail "the Run value changed"
done
run_case root-is-a-file expect_no_machine
run_case root-dangling-link expect_no_machine
set_up_root_is_a_fifo() { rm -r "$root"; mkfifo "$root"; }
run_case root-is-a-fifo expect_no_machine
# Root passes permission bits by: the program runs as nobody, on a root still to be made in a
# folder it may not write.
set_up_root_in_a_locked_folder() { chmod 0555 "$root"; chmod 0711 "$tmp"; }
run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
below=machine reason="machine cannot be created: Permission denied"
run_case root-in-a-locked-folder expect_no_machine
# No root chosen and no home folder to fall back on: a user without an entry of its own.
set_up_no_root_and_no_home() { :; }
run_as=(env -u PELLOMARCH_ROOT -u HOME -u XDG_DATA_HOME setpriv --reuid=54321 --regid=54321 --clear-groups)
names="No machine folder" reason=
run_case no-root-and-no-home expect_no_machine
unset run_as below names reason
echo "bad input checks passed"
