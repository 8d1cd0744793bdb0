#!/usr/bin/env python3
"""Writes Toolbar.bmp, Pellomarch.ico and PellomarchDoc.ico from the drawings in pixels/.

Each drawing is a text file with one character per pixel, top row first, in the standard 16-colour
palette; '_' is transparent (icons only). Run it from anywhere after changing a drawing, and commit
the drawings and the images together; with --check it only tells whether the images in the tree
are what the drawings give.

The build also draws the program's icon for the desktop: --png SIZE FILE writes it as a PNG of
SIZE pixels square, each pixel of the drawing a square block (no smoothing), and --svg FILE as a
scalable image of the same squares.
"""

import pathlib
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent
PIXELS = HERE / "pixels"

# The standard 16-colour palette in its usual order, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
COLOURS = "kmgontp.drlybfcw"  # one letter for each palette entry, in order
TRANSPARENT = "_"

TOOLBAR = ["add", "remove", "cut", "copy", "paste", "print", "about", "contexthelp"]
BUTTON_WIDTH, BUTTON_HEIGHT = 16, 15


def read_drawing(name, width, height, transparent_ok):
    path = PIXELS / name
    rows = path.read_text(encoding="ascii").splitlines()
    if len(rows) != height:
        sys.exit(f"{path}: {len(rows)} rows, expected {height}")
    for number, row in enumerate(rows, 1):
        if len(row) != width:
            sys.exit(f"{path}:{number}: {len(row)} pixels, expected {width}")
        for ch in row:
            if ch not in COLOURS and not (transparent_ok and ch == TRANSPARENT):
                sys.exit(f"{path}:{number}: unknown colour '{ch}'")
    return rows


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def pixel_rows_4bit(rows):
    """Bottom-up rows of 4-bit indices, each padded to four bytes; transparent pixels are black."""
    out = bytearray()
    for row in reversed(rows):
        indices = [0 if ch == TRANSPARENT else COLOURS.index(ch) for ch in row]
        if len(indices) % 2:
            indices.append(0)
        line = bytes(indices[i] << 4 | indices[i + 1] for i in range(0, len(indices), 2))
        out += line + b"\0" * (-len(line) % 4)
    return bytes(out)


def mask_rows(rows):
    """Bottom-up AND mask: 1 where the icon lets the background through."""
    out = bytearray()
    for row in reversed(rows):
        bits = [1 if ch == TRANSPARENT else 0 for ch in row]
        bits += [0] * (-len(bits) % 8)
        line = bytes(sum(bit << (7 - k) for k, bit in enumerate(bits[i:i + 8])) for i in range(0, len(bits), 8))
        out += line + b"\0" * (-len(line) % 4)
    return bytes(out)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size, 0, 0, 16, 0)


def bitmap_bytes(rows):
    width, height = len(rows[0]), len(rows)
    pixels = pixel_rows_4bit(rows)
    offset = 14 + 40 + 16 * 4
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info_header(width, height, len(pixels)) + palette_bytes() + pixels


def icon_bytes(images):
    """images: drawings in the order they go into the file."""
    entries, bodies = b"", b""
    offset = 6 + 16 * len(images)
    for rows in images:
        width, height = len(rows[0]), len(rows)
        xor, mask = pixel_rows_4bit(rows), mask_rows(rows)
        # An icon's header counts the colour and the mask bitmap together, hence twice the height.
        body = info_header(width, 2 * height, len(xor) + len(mask)) + palette_bytes() + xor + mask
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4, len(body), offset)
        bodies += body
        offset += len(body)
    return struct.pack("<HHH", 0, 1, len(images)) + entries + bodies


def png_bytes(rows, size):
    """RGBA PNG of the drawing scaled by a whole factor to size pixels square."""
    factor = size // len(rows)
    lines = b""
    for row in rows:
        line = b"".join(b"\0\0\0\0" if ch == TRANSPARENT else bytes(PALETTE[COLOURS.index(ch)]) + b"\xff"
                        for ch in row for _ in range(factor))
        lines += (b"\0" + line) * factor

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(lines, 9))
            + chunk(b"IEND", b""))


def svg_bytes(rows):
    """The drawing as squares, one rectangle for each run of a colour along a row."""
    size = len(rows)
    shapes = []
    for y, row in enumerate(rows):
        x = 0
        while x < size:
            end = x
            while end < size and row[end] == row[x]:
                end += 1
            if row[x] != TRANSPARENT:
                colour = "#%02x%02x%02x" % PALETTE[COLOURS.index(row[x])]
                shapes.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" fill="{colour}"/>')
            x = end
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}" shape-rendering="crispEdges">\n'
            + "\n".join(shapes) + "\n</svg>\n").encode("ascii")


def program_icon(size):
    """The largest drawing of the program's icon that scales to size by a whole factor."""
    for drawn in (32, 16):
        if size % drawn == 0:
            return read_drawing(f"pellomarch-{drawn}.txt", drawn, drawn, True)
    sys.exit(f"no drawing scales to {size} pixels")


def draw_for_desktop(args):
    if len(args) == 3 and args[0] == "--png" and args[1].isdigit() and int(args[1]) > 0:
        pathlib.Path(args[2]).write_bytes(png_bytes(program_icon(int(args[1])), int(args[1])))
    elif len(args) == 2 and args[0] == "--svg":
        pathlib.Path(args[1]).write_bytes(svg_bytes(program_icon(32)))
    else:
        sys.exit("usage: draw-images.py [--check | --png SIZE FILE | --svg FILE]")


def main():
    if sys.argv[1:2] in (["--png"], ["--svg"]):
        draw_for_desktop(sys.argv[1:])
        return
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        sys.exit("usage: draw-images.py [--check | --png SIZE FILE | --svg FILE]")
    buttons = [read_drawing(f"toolbar-{i}-{name}.txt", BUTTON_WIDTH, BUTTON_HEIGHT, False)
               for i, name in enumerate(TOOLBAR, 1)]
    strip = ["".join(button[y] for button in buttons) for y in range(BUTTON_HEIGHT)]
    images = {"Toolbar.bmp": bitmap_bytes(strip)}
    for name, file in (("pellomarch", "Pellomarch.ico"), ("pellomarchdoc", "PellomarchDoc.ico")):
        images[file] = icon_bytes([read_drawing(f"{name}-{size}.txt", size, size, True) for size in (32, 16)])

    stale = []
    for file, data in images.items():
        path = HERE / file
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(file)
        else:
            path.write_bytes(data)
    if stale:
        sys.exit("not drawn from pixels/ as they stand: " + ", ".join(stale))


if __name__ == "__main__":
    main()
