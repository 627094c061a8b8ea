#!/usr/bin/env python3
"""Draws the application icon for the desktop from the program's own pointer
art (tools/pointers/taskwart-32.txt and -40.txt with palette.txt), as PNG
files of the hicolor icon theme.

    tools/icons/make_icons.py [output folder]

writes <output folder>/<n>x<n>/apps/taskwart.png for every size below
(default output: packaging/icons/hicolor). The files are committed, so the
build needs neither Python nor image tools; run this again after changing
the art (scripts/package.sh checks that the committed files are current).

Sizes that are a multiple of an art's size are that art with every pixel
repeated; the others are resampled by area (each icon pixel is the
coverage-weighted mean of the art pixels under it, in premultiplied alpha).
Smaller sizes come from the 32 x 32 art, which is drawn for small displays.
The output depends on the art alone (no time stamps), so it is reproducible.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
POINTERS = os.path.join(HERE, "..", "pointers")
DEFAULT_OUT = os.path.join(HERE, "..", "..", "packaging", "icons", "hicolor")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ARTS = {32: "taskwart-32.txt", 40: "taskwart-40.txt"}

sys.path.insert(0, POINTERS)
from make_pointers import TRANSPARENT, read_art, read_palette  # noqa: E402


def load_art(size, colours):
    rows = read_art(os.path.join(POINTERS, ARTS[size]), size, colours)
    return [[(0, 0, 0, 0) if ch == TRANSPARENT else colours[ch] + (255,) for ch in row] for row in rows]


def source_size(size):
    """The art to draw an icon of `size` pels from."""
    for art in sorted(ARTS):
        if size % art == 0:
            return art
    return 32 if size < 32 else max(ARTS)


def spans(out_size, in_size):
    """For each output pixel, the (input pixel, weight) pairs it covers."""
    scale = in_size / out_size
    result = []
    for o in range(out_size):
        lo, hi = o * scale, (o + 1) * scale
        covered = []
        i = int(lo)
        while i < hi and i < in_size:
            w = min(hi, i + 1) - max(lo, i)
            if w > 1e-9:
                covered.append((i, w / scale))
            i += 1
        result.append(covered)
    return result


def resample(art, size):
    cover = spans(size, len(art))
    image = []
    for ys in cover:
        row = []
        for xs in cover:
            r = g = b = a = 0.0
            for y, wy in ys:
                for x, wx in xs:
                    pr, pg, pb, pa = art[y][x]
                    w = wx * wy * pa / 255.0
                    r, g, b, a = r + pr * w, g + pg * w, b + pb * w, a + wx * wy * pa
            row.append((0, 0, 0, 0) if a == 0 else
                       (round(r * 255 / a), round(g * 255 / a), round(b * 255 / a), round(a)))
        image.append(row)
    return image


def png(image):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    size = len(image)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in image)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    colours = {ch: rgb for ch, rgb in read_palette(os.path.join(POINTERS, "palette.txt"))}
    arts = {size: load_art(size, colours) for size in ARTS}
    for size in SIZES:
        folder = os.path.join(out_dir, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "taskwart.png"), "wb") as f:
            f.write(png(resample(arts[source_size(size)], size)))


if __name__ == "__main__":
    main()
