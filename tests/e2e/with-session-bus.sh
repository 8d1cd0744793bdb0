#!/usr/bin/env bash
# Runs a command on a session bus of its own, with a machine root and a data folder of its own, so
# that the bus activates the program into the same temporary world as the test. The world has no
# display: a copy started for automation needs none.
set -euo pipefail
tmp=$(mktemp -d "${TMPDIR:-/tmp}/pellomarch-bus.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export PELLOMARCH_ROOT="$tmp/machine" XDG_DATA_HOME="$tmp/data" HOME="$tmp"
unset WINEPREFIX DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_DATA_HOME/dbus-1/services"
dbus-run-session -- "$@"
