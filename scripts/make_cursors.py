#!/usr/bin/env python3
"""Draws the base cursor set as 32 x 32 PNG files in resources/cursors.

Each cursor is a black shape with a one-pixel white rim on a transparent
background, so it stays visible on dark and light canvases alike. The hot
spot of each cursor (kept in the program's cursor table) is where its tip
or centre is drawn here. Run from the repository root; output is stable.
"""
import math
import os
import struct
import zlib

SIZE = 32


def png(path, pixels):
    raw = b"".join(b"\0" + bytes(sum((list(p) for p in row), [])) for row in pixels)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Canvas:
    def __init__(self):
        self.ink = [[False] * SIZE for _ in range(SIZE)]

    def dot(self, x, y):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.ink[y][x] = True

    def polygon(self, pts):
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(pts, x + 0.5, y + 0.5):
                    self.ink[y][x] = True
        for i in range(len(pts)):
            self.line(pts[i], pts[(i + 1) % len(pts)], 0.5)

    def line(self, a, b, half_width):
        (ax, ay), (bx, by) = a, b
        for y in range(SIZE):
            for x in range(SIZE):
                if seg_dist(ax, ay, bx, by, x, y) <= half_width:
                    self.ink[y][x] = True

    def ring(self, cx, cy, r, half_width):
        for y in range(SIZE):
            for x in range(SIZE):
                if abs(math.hypot(x - cx, y - cy) - r) <= half_width:
                    self.ink[y][x] = True

    def pixels(self):
        out = []
        for y in range(SIZE):
            row = []
            for x in range(SIZE):
                if self.ink[y][x]:
                    row.append((0, 0, 0, 255))
                elif any(
                    0 <= x + dx < SIZE and 0 <= y + dy < SIZE and self.ink[y + dy][x + dx]
                    for dx in (-1, 0, 1)
                    for dy in (-1, 0, 1)
                ):
                    row.append((255, 255, 255, 255))
                else:
                    row.append((0, 0, 0, 0))
            out.append(row)
        return out


def inside(pts, x, y):
    c = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            c = not c
        j = i
    return c


def seg_dist(ax, ay, bx, by, x, y):
    dx, dy = bx - ax, by - ay
    t = 0 if dx == dy == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def arrow(c, x=0, y=0):
    """The usual pointer with its tip at (x, y)."""
    c.polygon([(x + p, y + q) for p, q in [(0, 0), (0, 15), (4, 11), (7, 17), (9, 16), (6, 10), (11, 10)]])


def c201(c):  # pointer with a small pen nib: editing
    arrow(c)
    c.line((16, 26), (26, 16), 1.2)
    c.line((15, 27), (16, 26), 0.5)


def c202(c):  # cross hair centred on 15,15
    c.line((15, 3), (15, 12), 0.5)
    c.line((15, 18), (15, 27), 0.5)
    c.line((3, 15), (12, 15), 0.5)
    c.line((18, 15), (27, 15), 0.5)
    c.dot(15, 15)


def c203(c):  # arrow pointing down, tip at 11,29
    c.line((11, 4), (11, 22), 1.0)
    c.polygon([(4, 22), (18, 22), (11, 29)])


def c205(c):  # pointer with a lamp ring: placing
    arrow(c)
    c.ring(21, 22, 5, 0.7)


def c206(c):  # four-way move arrows centred on 15,16
    c.line((15, 5), (15, 27), 0.7)
    c.line((4, 16), (26, 16), 0.7)
    c.polygon([(15, 2), (11, 7), (19, 7)])
    c.polygon([(15, 30), (11, 25), (19, 25)])
    c.polygon([(1, 16), (6, 12), (6, 20)])
    c.polygon([(29, 16), (24, 12), (24, 20)])


def c207(c):  # upward pointer, tip at 11,2
    c.polygon([(11, 2), (4, 11), (9, 11), (9, 22), (13, 22), (13, 11), (18, 11)])


def c208(c):  # left-pointing arrow, tip at 1,14
    c.polygon([(1, 14), (9, 7), (9, 12), (22, 12), (22, 16), (9, 16), (9, 21)])


def c209(c):  # magnifier, lens centred on 16,12
    c.ring(16, 12, 6, 0.8)
    c.dot(16, 12)
    c.line((20, 17), (26, 24), 1.3)


def c210(c):  # pen, nib at 8,16
    c.polygon([(8, 16), (10, 11), (13, 14)])
    c.line((12, 12), (24, 1), 1.6)


CURSORS = {201: c201, 202: c202, 203: c203, 205: c205, 206: c206, 207: c207, 208: c208, 209: c209, 210: c210}

if __name__ == "__main__":
    folder = os.path.join("resources", "cursors")
    os.makedirs(folder, exist_ok=True)
    for ident, draw in CURSORS.items():
        c = Canvas()
        draw(c)
        png(os.path.join(folder, "cursor%d.png" % ident), c.pixels())
