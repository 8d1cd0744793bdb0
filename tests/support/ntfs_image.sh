# Sourced by the tests that mount an NTFS partition through ntfs-3g: `ntfs_image FOLDER SIZE`
# skips where this process cannot mount one, and makes FOLDER (a mktemp -d template) as `$tmp`
# with an image of SIZE made by mkntfs and a loop device `$loop` onto it, both gone at exit.
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

ntfs_image() {
  [ "$(id -u)" -eq 0 ] || skip "mounting needs root"
  [ -c /dev/fuse ] || skip "no /dev/fuse"
  tmp=$(mktemp -d "$1")
  loop=
  trap '[ -z "$loop" ] || losetup -d "$loop"; rm -rf "$tmp"' EXIT
  truncate -s "$2" "$tmp/ntfs.img"
  mkntfs --force --quick --quiet "$tmp/ntfs.img" >/dev/null 2>&1 || fail "mkntfs could not make an NTFS image"
  loop=$(losetup --find --show "$tmp/ntfs.img" 2>/dev/null) || { loop=; skip "no loop device"; }
}
