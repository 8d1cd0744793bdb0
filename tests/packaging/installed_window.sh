#!/usr/bin/env bash
# The program installed with `cmake --install` and started from there, away from the build tree.
set -euo pipefail
build=$1
. "$(dirname "$0")/../e2e/xvfb.sh"
. "$(dirname "$0")/installed_files.sh"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
check_window "$tmp/prefix/bin/pellomarch" "$(desktop_id "$tmp/prefix")"
echo "installed window checks passed"
