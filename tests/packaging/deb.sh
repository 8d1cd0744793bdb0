#!/usr/bin/env bash
# `cpack -G DEB`: a package lintian accepts, that depends on runtime libraries only and suggests
# Wine, and that, unpacked into a root of its own, holds the installed tree and starts.
set -euo pipefail
build=$1 src=$2 version=$3
. "$(dirname "$0")/../e2e/xvfb.sh"
. "$(dirname "$0")/installed_files.sh"
cpack -G DEB -B "$tmp/deb" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$tmp/cpack.log")"
debs=("$tmp"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "not one package: ${debs[*]}"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = pellomarch ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"

# Depends: shared libraries, and the toolkit's platform plugins; nothing to build or test with.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no dependencies"
IFS=, read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  name=$(echo "$entry" | awk '{ print $1 }')
  [[ $name =~ ^lib[a-z0-9.+-]+[0-9]$ || $name == qt6-qpa-plugins ]] || fail "depends on $name: $depends"
done
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
  [[ ", $depends" == *", $lib "* ]] || fail "no dependency on $lib: $depends"
done

# Wine is suggested, not needed: the program also keeps a machine of its own.
[ "$(dpkg-deb -f "$deb" Suggests)" = "wine, ansible" ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"

said=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian: $said"
! grep -q '^E: ' <<<"$said" || fail "lintian: $said"

# Unpacked into an empty root and started from there, with an environment that names nothing of
# the build.
dpkg-deb -x "$deb" "$tmp/root"
check_tree "$tmp/root/usr" "$src" "$version"
check_helper "$tmp/root/usr" "$build"
file "$tmp/root/usr/bin/pellomarch" | grep -q ', stripped' || fail "the program is not stripped"
cd "$tmp"
export PATH=/usr/bin:/bin
unset LD_LIBRARY_PATH QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH
check_window "$tmp/root/usr/bin/pellomarch" "$(desktop_id "$tmp/root/usr")"
echo "package checks passed"
