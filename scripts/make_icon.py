#!/usr/bin/env python3
"""Draws the program icon resources/QD.ico: a dark rounded tile holding a
4 x 4 matrix of lit pixel lamps in a colour sweep. The icon file holds PNG
images of 16, 24, 32, 48 and 256 pixels. Run from the repository root;
output is stable.
"""
import colorsys
import struct
import zlib

SIZES = (16, 24, 32, 48, 256)
LAMPS = 4
SUB = 4  # samples per pixel side


def inside_rounded(x, y, radius):
    # Unit square with rounded corners.
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def sample(x, y):
    """Colour (r, g, b, a) at a point of the unit square."""
    if not inside_rounded(x, y, 0.18):
        return (0, 0, 0, 0)
    # Tile: deep blue, a little lighter at the top.
    base = (int(28 + 20 * (1 - y)), int(36 + 24 * (1 - y)), int(64 + 40 * (1 - y)))
    margin = 0.16
    pitch = (1 - 2 * margin) / (LAMPS - 1)
    best = None
    for row in range(LAMPS):
        for col in range(LAMPS):
            lx = margin + col * pitch
            ly = margin + row * pitch
            d2 = (x - lx) ** 2 + (y - ly) ** 2
            if best is None or d2 < best[0]:
                best = (d2, row, col)
    d2, row, col = best
    hue = ((row + col) / (2 * (LAMPS - 1))) * 0.8
    r, g, b = colorsys.hsv_to_rgb(hue, 0.85, 1.0)
    lamp = (int(r * 255), int(g * 255), int(b * 255))
    core = 0.075
    glow = 0.13
    d = d2 ** 0.5
    if d <= core:
        t = 1.0
    elif d <= glow:
        t = 0.55 * (1 - (d - core) / (glow - core))
    else:
        t = 0.0
    return tuple(int(base[i] * (1 - t) + lamp[i] * t) for i in range(3)) + (255,)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SUB):
                for sx in range(SUB):
                    c = sample((px + (sx + 0.5) / SUB) / size, (py + (sy + 0.5) / SUB) / size)
                    acc[0] += c[0] * c[3]
                    acc[1] += c[1] * c[3]
                    acc[2] += c[2] * c[3]
                    acc[3] += c[3]
            a = acc[3]
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a // (SUB * SUB)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = [png(s, render(s)) for s in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for s, data in zip(SIZES, images):
        dim = 0 if s >= 256 else s
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open("resources/QD.ico", "wb") as f:
        f.write(header + entries + b"".join(images))


if __name__ == "__main__":
    main()
