#!/usr/bin/env bash
# `cmake --install` into a prefix of its own: the files, as desktops and man read them.
set -euo pipefail
build=$1 src=$2 version=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/pellomarch-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/installed_files.sh"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
check_tree "$tmp/prefix" "$src" "$version"
check_helper "$tmp/prefix" "$build"
# The program's version resource gives the same version as the build.
grep -Eq "^ *FILEVERSION ${version//./,}\$" "$src/res/Pellomarch.rc" || fail "the version resource is not $version"
echo "install tree checks passed"
