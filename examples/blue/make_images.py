#!/usr/bin/env python3
"""Draws the fifteen images of the example "blue" skin as RGBA PNG files.

Run it in this folder to make the images again; it needs only Python 3.
"""
import math
import struct
import zlib


def png(width, height, pixel):
    """PNG bytes of an RGBA image; pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def glass(x, y, width, height, alpha=200):
    """A blue glass gradient, lighter at the top."""
    t = y / max(height - 1, 1)
    return (int(40 + 60 * (1 - t)), int(90 + 80 * (1 - t)), int(200 + 55 * (1 - t)), alpha)


def disc(cx, cy, r, colour):
    def pixel(x, y):
        d = math.hypot(x - cx, y - cy)
        if d > r:
            return (0, 0, 0, 0)
        edge = min(1.0, r - d)
        shade = 1 - 0.5 * d / r
        return (int(colour[0] * shade), int(colour[1] * shade), int(colour[2] * shade),
                int(255 * edge))
    return pixel


def border(width, height, rounded_side):
    def pixel(x, y):
        if rounded_side is not None:
            cx = width if rounded_side == "left" else -1
            if math.hypot(x - cx, y - height / 2) > width + 0.5 and (y < 8 or y > height - 8):
                return (0, 0, 0, 0)
        return glass(x, y, width, height)
    return pixel


def icon(shape, colour, size=48):
    def pixel(x, y):
        u, v = x - size / 2 + 0.5, y - size / 2 + 0.5
        inside = {
            "square": max(abs(u), abs(v)) < 18,
            "diamond": abs(u) + abs(v) < 22,
            "ring": 12 < math.hypot(u, v) < 20,
            "cross": min(abs(u), abs(v)) < 5 and max(abs(u), abs(v)) < 20,
            "check": abs(v - (abs(u + 6) - 6) * 0.9 - 2) < 4 and -16 < u < 18,
            "folder": -16 < u < 20 and -10 < v < 16 or -16 < u < 0 and -15 < v < 16,
            "open": -18 < u < 20 and -4 < v < 16 or -16 < u < 4 and -12 < v < 16,
            "screen": -20 < u < 20 and -16 < v < 8 or -6 < u < 6 and 8 <= v < 18,
            "bin": -14 < u < 14 and -14 < v < 20 or -18 < u < 18 and -18 < v < -14,
            "stack": any(abs(v - k) < 3 and abs(u) < 18 for k in (-12, 0, 12)),
            "triangle": v < 16 and abs(u) < (v + 20) * 0.6,
        }[shape]
        if not inside:
            return (0, 0, 0, 0)
        light = 1 - 0.35 * (y / size)
        return (int(colour[0] * light), int(colour[1] * light), int(colour[2] * light), 235)
    return size, size, pixel


IMAGES = {
    "left.png": (16, 64, border(16, 64, "left")),
    "middle.png": (64, 64, border(64, 64, None)),
    "right.png": (16, 64, border(16, 64, "right")),
    "break.png": (8, 64, lambda x, y: (230, 240, 255, 180 if 2 <= x <= 5 else 0)),
    "check.png": icon("check", (60, 220, 90)),
    "close.png": icon("cross", (230, 60, 60)),
    "openfolder.png": icon("open", (250, 200, 80)),
    "indicator.png": (12, 12, disc(5.5, 5.5, 5, (255, 255, 255))),
    "stackoff.png": icon("stack", (150, 160, 180)),
    "stackon.png": icon("stack", (90, 170, 255)),
    "folder.png": icon("folder", (240, 180, 60)),
    "controlpanel.png": icon("diamond", (180, 110, 240)),
    "mycomputer.png": icon("screen", (120, 200, 230)),
    "recycler.png": icon("bin", (170, 180, 190)),
    "recyclerfull.png": icon("bin", (90, 200, 120)),
}

if __name__ == "__main__":
    for name, (width, height, pixel) in IMAGES.items():
        with open(name, "wb") as out:
            out.write(png(width, height, pixel))
