#!/usr/bin/env python3
"""Builds the program's pointer files from the text pixel art in this folder.

    tools/pointers/make_pointers.py [output folder]

Each pointer file is a bitmap array of two colour icons, 32 x 32 for any
display and 40 x 40 for 1024 x 768 displays. Every entry is

    bitmap-array header  "BA", size 40, offset of the next entry,
                         display width and height
    colour-icon header   "CI", size 26, hot spot, offset of the mask bits
      info header (12)   width, double height, 1 plane, 1 bit
      colour table       2 RGB triples (black, white)
    colour-icon header   "CI", size 26, hot spot, offset of the colour bits
      info header (12)   width, height, 1 plane, 8 bits
      colour table       256 RGB triples

and all bits follow the two entries: mask and colour bits of the first
entry, then those of the second. Rows are stored bottom-up, each padded to
4 bytes. The lower half of a mask (stored first) is the XOR mask, the upper
half the AND mask: AND set and XOR clear leaves the screen as it is, which
is how transparent pixels are written. RGB triples are stored blue, green,
red. All numbers are little-endian.

The art files hold one character per pixel, top row first; palette.txt
gives the colour of each character ('.' is transparent).
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "..", "shell", "resources")

# output file -> art of the 32 x 32 and the 40 x 40 image
POINTERS = {
    "taskwart.ptr": ("taskwart-32.txt", "taskwart-40.txt"),
    "about.ptr": ("about-32.txt", "about-40.txt"),
}

# (icon size, display width, display height) of the two array entries
ENTRIES = ((32, 0, 0), (40, 1024, 768))

BA_HEADER = 14 + 14 + 12  # array header + colour-icon header + info header
CI_HEADER = 14 + 12       # colour-icon header + info header
TRANSPARENT = "."


def read_palette(path):
    colours = []  # [(char, (r, g, b))], index = position + 0
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            ch, r, g, b = line.split()[:4]
            colours.append((ch, (int(r), int(g), int(b))))
    if len(colours) > 256:
        raise SystemExit("palette.txt: more than 256 colours")
    return colours


def read_art(path, size, index_of):
    with open(path, encoding="utf-8") as f:
        rows = [line.rstrip("\n") for line in f if not line.startswith("#")]
    rows = [r for r in rows if r]
    if len(rows) != size or any(len(r) != size for r in rows):
        raise SystemExit(f"{path}: expected {size} rows of {size} pixels")
    for r in rows:
        for ch in r:
            if ch != TRANSPARENT and ch not in index_of:
                raise SystemExit(f"{path}: colour {ch!r} is not in palette.txt")
    return rows


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def mask_bits(rows):
    """XOR rows (all clear) then AND rows, each half bottom-up."""
    size = len(rows)
    stride = row_bytes(size, 1)
    xor_half = bytes(stride * size)
    and_half = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, ch in enumerate(row):
            if ch == TRANSPARENT:
                line[x // 8] |= 0x80 >> (x % 8)
        and_half += line
    return xor_half + bytes(and_half)


def colour_bits(rows, index_of):
    size = len(rows)
    stride = row_bytes(size, 8)
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, ch in enumerate(row):
            line[x] = 0 if ch == TRANSPARENT else index_of[ch]
        out += line
    return bytes(out)


def info_header(width, height, bits):
    return struct.pack("<IHHHH", 12, width, height, 1, bits)


def icon_header(hot, off_bits):
    return b"CI" + struct.pack("<IHHI", 26, hot, hot, off_bits)


def build(art_paths, palette):
    index_of = {ch: i for i, (ch, _) in enumerate(palette)}
    table256 = bytearray(256 * 3)
    for i, (_, (r, g, b)) in enumerate(palette):
        table256[i * 3:i * 3 + 3] = bytes((b, g, r))
    mono = bytes((0, 0, 0, 255, 255, 255))

    entry_size = BA_HEADER + len(mono) + CI_HEADER + len(table256)
    headers_end = entry_size * len(ENTRIES)

    headers = bytearray()
    bits = bytearray()
    for n, ((size, cx_display, cy_display), art) in enumerate(zip(ENTRIES, art_paths)):
        rows = read_art(os.path.join(HERE, art), size, index_of)
        mask = mask_bits(rows)
        colour = colour_bits(rows, index_of)
        off_mask = headers_end + len(bits)
        off_colour = off_mask + len(mask)
        bits += mask + colour

        last = n == len(ENTRIES) - 1
        off_next = 0 if last else entry_size * (n + 1)
        hot = size // 2
        headers += b"BA" + struct.pack("<IIHH", 40, off_next, cx_display, cy_display)
        headers += icon_header(hot, off_mask) + info_header(size, size * 2, 1) + mono
        headers += icon_header(hot, off_colour) + info_header(size, size, 8) + table256
        assert len(headers) == entry_size * (n + 1)
    return bytes(headers + bits)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    palette = read_palette(os.path.join(HERE, "palette.txt"))
    for name, arts in POINTERS.items():
        data = build(arts, palette)
        assert len(data) == 5200, len(data)
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
