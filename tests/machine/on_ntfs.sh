#!/usr/bin/env bash
# Runs tests on a real NTFS partition mounted through ntfs-3g (a loop device onto an image made by
# mkntfs, in a mount namespace of the test's own): on_ntfs.sh TESTS FILTER PLACE, PLACE being
# `tmpdir` (the tests' TMPDIR on the partition) or `other` (PELLOMARCH_OTHER_FILE_SYSTEM on it, the
# tests' own folders beside it). The hive tests of writers that exclude each other, of leftovers
# of killed writers and of reads again after another process's change run there, since the kernel
# keeps the folder's lock there though ntfs-3g has no locks of its own, and a reader finds the
# hive while ntfs-3g renames a writer's file over it, which it does in two steps; and StartUp files
# moved between an offline Windows there and the state folder.
set -euo pipefail
tests=$1
filter=$2
place=$3
. "$(dirname "$0")/../support/ntfs_image.sh"
# In /tmp, which every user may enter: the tests act as another user too.
ntfs_image /tmp/pellomarch-ntfs.XXXXXX 32M
mkdir "$tmp/disk"
chmod 755 "$tmp"

inside() {
  set -euo pipefail
  ntfs-3g "$loop" "$tmp/disk" || exit 77
  [ "$(stat -f -c %T "$tmp/disk")" = fuseblk ] || { echo "not mounted through FUSE" >&2; exit 1; }
  status=0
  case "$place" in
    tmpdir) TMPDIR="$tmp/disk" "$tests" --gtest_filter="$filter" || status=$? ;;
    other) PELLOMARCH_OTHER_FILE_SYSTEM="$tmp/disk" "$tests" --gtest_filter="$filter" || status=$? ;;
  esac
  umount "$tmp/disk"
  exit "$status"
}
export -f inside
export tmp loop tests filter place
status=0
unshare --mount --propagation private bash -c inside || status=$?
[ "$status" -ne 77 ] || skip "ntfs-3g could not mount the image"
[ "$status" -eq 0 ] || fail "the tests failed on ntfs-3g ($status)"
echo "tests on ntfs-3g passed"
