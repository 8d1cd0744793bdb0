#!/usr/bin/env bash
# pellomarch-cli finds a Windows installation on a real NTFS partition mounted through ntfs-3g (a
# loop device onto an image made by mkntfs, in a mount namespace of the test's own): `prefixes`
# names the mount point, quoted for its blank, once though it is bound to a second place, and
# `list --all` lists its Run value. The same installation on a tmpfs is not looked into.
set -euo pipefail
cli=$1 fixture=$2
. "$(dirname "$0")/../support/ntfs_image.sh"
ntfs_image "${TMPDIR:-/tmp}/pellomarch-mounts.XXXXXX" 16M
mkdir -p "$tmp/system disk" "$tmp/again" "$tmp/memory" "$tmp/home"

# In the namespace: prints what `prefixes` and `list --all --csv` print.
inside() {
  set -euo pipefail
  ntfs-3g "$loop" "$tmp/system disk" || exit 77
  mount --bind "$tmp/system disk" "$tmp/again"
  mount -t tmpfs none "$tmp/memory"
  "$fixture" "$tmp/system disk" 'Agent=C:\Tools\agent.exe'
  "$fixture" "$tmp/memory" 'Agent=C:\Tools\agent.exe'
  export HOME="$tmp/home" XDG_STATE_HOME="$tmp/state"
  unset WINEPREFIX PELLOMARCH_ROOT
  "$cli" prefixes >"$tmp/prefixes"
  "$cli" list --all --csv | tr -d '\r' >"$tmp/list"
  umount "$tmp/memory" "$tmp/again" "$tmp/system disk"
}
export -f inside
export tmp loop cli fixture
status=0
unshare --mount --propagation private bash -c inside || status=$?
[ "$status" -ne 77 ] || skip "ntfs-3g could not mount the image"
[ "$status" -eq 0 ] || fail "the commands failed ($status)"

[ "$(cat "$tmp/prefixes")" = "'$tmp/system disk'	windows	system disk" ] || fail "prefixes printed: $(cat "$tmp/prefixes")"
grep -qxF "$tmp/system disk,hklm-run,Agent,C:\\Tools\\agent.exe,REG_SZ,logon,true,C:\\Tools\\agent.exe,false,system disk,windows" "$tmp/list" ||
  fail "list --all printed: $(cat "$tmp/list")"
[ "$(wc -l <"$tmp/list")" -eq 2 ] || fail "list --all printed more than the one value: $(cat "$tmp/list")"
echo "mounted discovery checks passed"
