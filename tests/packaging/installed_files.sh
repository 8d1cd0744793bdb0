# Sourced: checks of an installed tree, as a desktop, a software centre and man would read it.
# Needs fail() and $tmp from the caller.

# The desktop id, from the one desktop entry under $1/share/applications.
desktop_id() {
  local entries=("$1"/share/applications/*.desktop)
  [ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "not one desktop entry: ${entries[*]}"
  basename "${entries[0]}" .desktop
}

# check_tree PREFIX SOURCE VERSION: the files under PREFIX (/usr, or an install prefix).
check_tree() {
  local p=$1 src=$2 version=$3 id
  id=$(desktop_id "$p")
  [[ $id =~ ^[a-z]+\.[a-z0-9]+\.[A-Za-z0-9]+$ ]] || fail "desktop id $id is not reverse-DNS"
  [ -x "$p/bin/pellomarch" ] || fail "no bin/pellomarch"
  # Nothing outside bin/ and share/ but the Windows helper program in libexec/pellomarch/.
  local stray
  stray=$(cd "$p" && find . -mindepth 1 -maxdepth 1 ! -name bin ! -name share ! -name libexec)
  [ -z "$stray" ] || fail "installed outside bin/, libexec/ and share/: $stray"
  if [ -e "$p/libexec" ]; then
    stray=$(cd "$p/libexec" && find . -mindepth 1 ! -path ./pellomarch ! -path ./pellomarch/pellomarch-registry.exe)
    [ -z "$stray" ] || fail "libexec/ holds more than pellomarch/pellomarch-registry.exe: $stray"
    file -b "$p/libexec/pellomarch/pellomarch-registry.exe" | grep -q '^PE32+ executable (console) x86-64' ||
      fail "libexec/pellomarch/pellomarch-registry.exe is not a 64-bit Windows program"
  fi

  # The desktop entry: valid without a word from the validator, naming the program and its icon.
  local entry="$p/share/applications/$id.desktop" said
  said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $said"
  [ -z "$said" ] || fail "desktop-file-validate: $said"
  key() { sed -n "s/^$1=//p" "$entry"; }
  local k
  for k in Name GenericName Comment; do [ -n "$(key $k)" ] || fail "the entry has no $k"; done
  [ "$(key Name)" = Pellomarch ] || fail "Name is $(key Name)"
  [[ "$(key Categories)" =~ ^Utility\;[A-Za-z-]+\;$ ]] || fail "Categories: $(key Categories)"
  for k in Wine startup autostart; do
    [[ ";$(key Keywords)" == *";$k;"* ]] || fail "Keywords lack $k: $(key Keywords)"
  done
  [ "$(key Icon)" = "$id" ] || fail "Icon is $(key Icon), not $id"
  [ "$(key StartupWMClass)" = "$id" ] || fail "StartupWMClass is $(key StartupWMClass), not $id"
  local exec
  exec=$(key Exec)
  [ -x "$p/bin/${exec%% *}" ] || fail "Exec=$exec is not an installed program"

  # AppStream: valid offline, and it names the entry, the version and the README's screenshot.
  local meta="$p/share/metainfo/$id.metainfo.xml"
  said=$(appstreamcli validate --no-net "$meta" 2>&1) || fail "appstreamcli validate: $said"
  python3 - "$meta" "$id" "$version" "$src" <<'PY' || fail "metainfo does not describe the program"
import pathlib, sys, xml.etree.ElementTree as ET
meta, id, version, src = sys.argv[1:]
root = ET.parse(meta).getroot()
errors = []
if root.findtext("id") != id: errors.append("id " + str(root.findtext("id")))
if root.findtext("launchable") != id + ".desktop": errors.append("launchable")
if [r.get("version") for r in root.iter("release")] != [version]: errors.append("release")
image = root.findtext("screenshots/screenshot/image") or ""
if not image.endswith("/docs/screenshot.png") or not (pathlib.Path(src) / "docs/screenshot.png").is_file():
    errors.append("screenshot " + image)
if errors: sys.exit("metainfo: " + ", ".join(errors))
PY

  # Icons: the program's own icon at 16 and 32 pixels, the larger ones its pixels scaled up as
  # squares, with no smoothing.
  local icons="$p/share/icons/hicolor" size from
  for size in 16 32 48 64 128 256; do
    [ "$(identify -format '%w %h %m' "$icons/${size}x$size/apps/$id.png")" = "$size $size PNG" ] ||
      fail "no $size-pixel PNG icon"
  done
  convert "$src/res/Pellomarch.ico[0]" "png32:$tmp/ico32.png"
  convert "$src/res/Pellomarch.ico[1]" "png32:$tmp/ico16.png"
  for size in 16 32 48 64 128 256; do
    from=32; ((size % 32 == 0)) || from=16
    convert "$tmp/ico$from.png" -sample "$((size * 100 / from))%" "png32:$tmp/want.png"
    compare -metric AE "$tmp/want.png" "$icons/${size}x$size/apps/$id.png" null: 2>/dev/null ||
      fail "the $size-pixel icon is not the program's icon scaled without smoothing"
  done
  # The scalable icon: squares that cover the 32-pixel icon's pixels, each in its colour.
  convert "$tmp/ico32.png" -depth 8 txt:- >"$tmp/ico32.txt"
  python3 - "$icons/scalable/apps/$id.svg" "$tmp/ico32.txt" <<'PY' || fail "the scalable icon is not the program's icon"
import re, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "{http://www.w3.org/2000/svg}svg" and root.get("viewBox") == "0 0 32 32", root.attrib
drawn = {}
for rect in root.iter("{http://www.w3.org/2000/svg}rect"):
    x, y, w, h = (int(rect.get(k)) for k in ("x", "y", "width", "height"))
    for i in range(x, x + w):
        for j in range(y, y + h):
            drawn[i, j] = rect.get("fill").lower()
want = {}
for line in open(sys.argv[2]).read().splitlines()[1:]:
    m = re.match(r"(\d+),(\d+): .*#([0-9A-Fa-f]{6})([0-9A-Fa-f]{2})", line)
    if m and m.group(4).lower() == "ff":
        want[int(m.group(1)), int(m.group(2))] = "#" + m.group(3).lower()
assert want and drawn == want, (len(drawn), len(want))
PY

  # The manual pages: compressed, and man reads each without a warning at 80 columns.
  local name page
  for name in pellomarch pellomarch-cli; do
    page="$p/share/man/man1/$name.1.gz"
    gzip -t "$page" || fail "$name.1.gz is not gzip"
    said=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$said" ] || fail "man warns on $name.1: $said"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^ *$name - " || fail "$name.1 has no NAME line"
  done
  zcat "$p/share/man/man1/pellomarch.1.gz" | head -n 1 | grep -q "\"Pellomarch $version\"" ||
    fail "the manual page's version is not $version"

  # The help file, where the program looks for it, and the package's documents.
  cmp -s "$p/share/pellomarch/pellomarch.HLP" "$src/app/help/pellomarch-help.html" || fail "help file"
  [ -s "$p/share/doc/pellomarch/copyright" ] || fail "no copyright file"
  zcat "$p/share/doc/pellomarch/changelog.gz" | head -n 1 | grep -q "^pellomarch ($version) " ||
    fail "the changelog does not start with $version"
}

# check_helper PREFIX BUILD: the Windows helper program installed where the build made one, and
# only then.
check_helper() {
  local made=$2/libexec/pellomarch/pellomarch-registry.exe installed=$1/libexec/pellomarch/pellomarch-registry.exe
  if [ -e "$made" ]; then
    cmp -s "$made" "$installed" || fail "the helper program the build made is not installed"
  else
    [ ! -e "$1/libexec" ] || fail "libexec/ installed, but the build made no helper program"
  fi
}

# check_window PROGRAM ID: started from the installed tree, the program maps its window with the
# desktop id as its class, stays up, and F1 finds the installed help file. Needs xvfb.sh.
check_window() {
  local program=$1 id=$2 pid wid class
  "$program" & pid=$!
  pids+=("$pid")
  wid=$(await_window '^Pellomarch$') || fail "$program showed no window"
  class=$(xprop -id "$wid" WM_CLASS)
  [ "$class" = "WM_CLASS(STRING) = \"pellomarch\", \"$id\"" ] || fail "the window's class: $class"
  xdotool windowfocus --sync "$wid" key F1
  await_window '^Pellomarch Help$' >/dev/null || fail "F1 did not show the installed manual"
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
}
