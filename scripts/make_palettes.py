#!/usr/bin/env python3
"""Writes resources/Glimora.col, the palette templates that ship with the
program: 57 colour lists of our own, in the palette file's format (header
"col", version 1, Adler-32 from 0xFFFFFFFF over everything after the 20-byte
header, then the count, the tags and the lists).

Colours are 0x00BBGGRR, red in the low byte. Built-in tags are 1; a template
the user saves carries 256. Run from the repository root; output is stable.
"""
import colorsys
import itertools
import os
import struct
import zlib

BUILT_IN_TAG = 1


def rgb(r, g, b):
    return (int(b) << 16) | (int(g) << 8) | int(r)


def hexrgb(h):
    return rgb((h >> 16) & 0xFF, (h >> 8) & 0xFF, h & 0xFF)


def hue(h, s=1.0, v=1.0):
    r, g, b = colorsys.hsv_to_rgb(h % 1.0, s, v)
    return rgb(round(r * 255), round(g * 255), round(b * 255))


def blend(stops, n):
    """n colours running evenly through the stops (0xRRGGBB values)."""
    out = []
    for i in range(n):
        t = i * (len(stops) - 1) / (n - 1)
        k = min(int(t), len(stops) - 2)
        f = t - k
        a, b = stops[k], stops[k + 1]
        ch = [round(((a >> s) & 0xFF) * (1 - f) + ((b >> s) & 0xFF) * f) for s in (16, 8, 0)]
        out.append(rgb(*ch))
    return out


def templates():
    t = []
    # Hue wheels of several lengths and saturations.
    for n in (6, 7, 12, 24, 36):
        t.append([hue(i / n) for i in range(n)])
    t.append([hue(i / 12, 0.5) for i in range(12)])
    t.append([hue(i / 12, 1.0, 0.5) for i in range(12)])
    # Greys for white layers and yellows for yellow ones.
    t.append(blend([0x000000, 0xFFFFFF], 16))
    t.append(blend([0x000000, 0xFFFFFF, 0x000000], 16))
    t.append([rgb(v, v, v) for v in (255, 0, 255, 0, 128, 0, 64, 0)])
    t.append(blend([0x000000, 0xFFFF00], 16))
    t.append(blend([0x000000, 0xFFFF00, 0x000000], 16))
    # Every pair of the eight plain colours, there and back.
    plain = [0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, 0xFF8000]
    for a, b in itertools.combinations(plain, 2):
        t.append(blend([a, b, a], 16))
    # Scenes.
    scenes = [
        [0x000000, 0x800000, 0xFF4000, 0xFFC000, 0xFFFFC0],   # embers
        [0x000020, 0x0040FF, 0x80E0FF, 0xFFFFFF],             # frost
        [0x001830, 0x006080, 0x00C0C0, 0xE0FFFF],             # lagoon
        [0x102000, 0x208000, 0x80C000, 0xE0FF80],             # meadow
        [0x200040, 0xC00060, 0xFF8000, 0xFFE080],             # dusk
        [0xFF80C0, 0xFFE0F0, 0x80C0FF, 0xC0FFE0],             # candy
        [0x400000, 0xFF0000, 0xFFFFFF, 0x0000FF, 0x000040],   # flags
        [0x000000, 0x00FF40, 0x000000, 0x00FF40],             # signal
        [0xFF0000, 0x000000, 0x00FF00, 0x000000, 0x0000FF, 0x000000],  # chase
        [0xFFD700, 0xFFFFFF, 0xC0C0C0, 0xFFD700],             # gold and silver
        [0x300018, 0x9000C0, 0x4080FF, 0x00FFC0],             # aurora
        [0x802000, 0xC06020, 0xE0B070, 0xFFF0D0],             # sand
    ]
    for s in scenes:
        t.append(blend(s, 32))
    t.append([hexrgb(h) for h in plain])
    t.append([hue(i / 48) for i in range(48)])
    t.append([hue(i / 64 * 0.2) for i in range(16)])         # warm half
    t.append([hue(0.45 + i / 16 * 0.3) for i in range(16)])  # cool half
    t.append([hue(i / 24, 0.3) for i in range(24)])           # pastels
    return t


def encode(lists, tag):
    body = struct.pack("<i", len(lists))
    body += b"".join(struct.pack("<i", tag) for _ in lists)
    for colours in lists:
        body += struct.pack("<i", len(colours)) + b"".join(struct.pack("<I", c) for c in colours)
    checksum = zlib.adler32(body, 0xFFFFFFFF)
    header = b"col\0" + struct.pack("<HHI", 1, 0, checksum) + bytes(8)
    return header + body


def main():
    lists = templates()
    assert len(lists) == 57, len(lists)
    os.makedirs("resources", exist_ok=True)
    with open(os.path.join("resources", "Glimora.col"), "wb") as f:
        f.write(encode(lists, BUILT_IN_TAG))


if __name__ == "__main__":
    main()
