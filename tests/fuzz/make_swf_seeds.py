#!/usr/bin/python3
"""Writes the Flash movie seeds of fuzz_pattern_files into corpus/pattern_files,
one for each kind of head the header reader refuses or takes: the text file
that begins like a plain movie, plain, zlib and LZMA movies stating more than
they hold (one by 4 GiB), heads stating more frames than the tags hold, a tag that
runs past the stated end, a zlib body of junk, and whole plain, zlib and LZMA
movies. Each seed is byte 0 = 6 (the movie header reader), two bytes the
reader ignores, then the file."""
import lzma
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "pattern_files")
PREFIX = bytes([6, 0, 0])


def bits(fields, width):
    """The stage rectangle: 5 bits of width, then the fields, padded to bytes."""
    s = format(width, "05b") + "".join(format(v & ((1 << width) - 1), "0%db" % width) for v in fields)
    s += "0" * (-len(s) % 8)
    return bytes(int(s[i:i + 8], 2) for i in range(0, len(s), 8))


def tag(code, body=b""):
    return struct.pack("<H", code << 6 | len(body)) + body


def movie(frames, stated_frames=None, end=True):
    """A plain 80 x 40 movie of `frames` show-frame tags."""
    body = bits([0, 1600, 0, 800], 12) + struct.pack("<HH", 0x1900, frames if stated_frames is None else stated_frames)
    body += tag(9, b"\0\0\0") + tag(1) * frames + (tag(0) if end else b"")
    return b"FWS\x08" + struct.pack("<I", 8 + len(body)) + body


def packed(plain, kind, stated=None):
    head = plain[:8]
    length = struct.unpack_from("<I", head, 4)[0] if stated is None else stated
    if kind == "C":
        return b"CWS" + head[3:4] + struct.pack("<I", length) + zlib.compress(plain[8:], 9)
    raw = lzma.compress(plain[8:], format=lzma.FORMAT_ALONE)
    return b"ZWS" + head[3:4] + struct.pack("<I", length) + struct.pack("<I", len(raw) - 13) + raw[:5] + raw[13:]


def restate(data, length):
    return data[:4] + struct.pack("<I", length) + data[8:]


SEEDS = {
    "swf_garbage": b"FWS\x09garbage garbage garbage",
    "swf_plain": movie(12),
    "swf_zlib": packed(movie(12), "C"),
    "swf_lzma": packed(movie(12), "Z"),
    "swf_plain_longer": restate(movie(12), len(movie(12)) + 1),
    "swf_zlib_longer": packed(movie(12), "C", len(movie(12)) + 100),
    "swf_lzma_longer": packed(movie(12), "Z", len(movie(12)) + 100),
    "swf_zlib_4g": packed(movie(12), "C", 0xFFFFFFFF),
    "swf_frames_13_of_12": movie(12, 13),
    "swf_frames_65535_of_2": movie(2, 65535),
    "swf_tag_past_end": restate(movie(12, end=False) + struct.pack("<H", 2 << 6 | 0x3E),
                                len(movie(12, end=False)) + 2),
    "swf_zlib_junk": b"CWS\x09" + struct.pack("<I", 1000) + b"garbage garbage garbage",
}

if __name__ == "__main__":
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(PREFIX + data)
