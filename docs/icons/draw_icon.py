#!/usr/bin/env python3
"""Draws Liverypress's icon: a dock (a light bar holding three coloured
tiles) on a rounded blue square. Writes liverypress-48.png (for the Linux
desktop entry) and liverypress.ico (16, 32, 48 and 256 pixels, each a PNG,
for Windows) beside this script. Only the standard library: the images are
committed, and this script says how they were made.

    python3 docs/icons/draw_icon.py
"""
import os
import struct
import zlib

BACKGROUND = (31, 78, 160)
BAR = (226, 236, 250)
TILES = [(240, 176, 48), (76, 190, 120), (232, 84, 84)]


def inside_rounded(x, y, left, top, right, bottom, radius):
    """Whether the point lies in the rectangle with rounded corners."""
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The colour (RGBA) at a point of the unit square."""
    for i, tile in enumerate(TILES):
        left = 0.20 + i * 0.22
        if inside_rounded(x, y, left, 0.46, left + 0.16, 0.62, 0.03):
            return tile + (255,)
    if inside_rounded(x, y, 0.12, 0.60, 0.88, 0.74, 0.05):
        return BAR + (255,)
    if inside_rounded(x, y, 0.02, 0.02, 0.98, 0.98, 0.18):
        return BACKGROUND + (255,)
    return (0, 0, 0, 0)


def pixels(size, samples=4):
    """RGBA rows of the icon at `size` pixels, each pixel the mean of
    samples x samples points."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = colour_at((px + (sx + 0.5) / samples) / size,
                                           (py + (sy + 0.5) / samples) / size)
                    total = [total[0] + r * a, total[1] + g * a, total[2] + b * a, total[3] + a]
            n = samples * samples
            alpha = total[3]
            if alpha == 0:
                row += bytes(4)
            else:
                row += bytes([round(total[0] / alpha), round(total[1] / alpha),
                              round(total[2] / alpha), round(alpha / n)])
        rows.append(bytes(row))
    return rows


def png(size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + row for row in pixels(size))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An ICO file of PNG images, {size: bytes}."""
    header = struct.pack("<HHH", 0, 1, len(images))
    directory = b""
    data = b""
    offset = 6 + 16 * len(images)
    for size, image in sorted(images.items()):
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return header + directory + data


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    images = {size: png(size) for size in (16, 32, 48, 256)}
    with open(os.path.join(folder, "liverypress-48.png"), "wb") as out:
        out.write(images[48])
    with open(os.path.join(folder, "liverypress.ico"), "wb") as out:
        out.write(ico(images))


if __name__ == "__main__":
    main()
