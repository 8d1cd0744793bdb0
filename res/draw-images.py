#!/usr/bin/env python3
"""Writes Toolbar.bmp, Pellomarch.ico and PellomarchDoc.ico from the drawings in pixels/.

Each drawing is a text file with one character per pixel, top row first, in the standard 16-colour
palette; '_' is transparent (icons only). Run it from anywhere after changing a drawing, and commit
the drawings and the images together; with --check it only tells whether the images in the tree
are what the drawings give.
"""

import pathlib
import struct
import sys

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


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        sys.exit("usage: draw-images.py [--check]")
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
