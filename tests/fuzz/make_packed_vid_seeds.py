#!/usr/bin/python3
"""Writes the seeds of fuzz_packed_vid into corpus/packed_vid: a sparse tar
whose only entry, "Ra.vid", states 1.8 GB and holds nothing, a stored RAR4
and a plain tar each holding a small video document."""
import io
import os
import struct
import tarfile
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "packed_vid")


def vid(width, height, frames):
    head = bytearray(294)
    head[0:6] = b"kelo1\0"
    struct.pack_into("<HH", head, 10, height, width)
    struct.pack_into("<IIII", head, 14, 0x00010001, 1, width, height)
    struct.pack_into("<I", head, 22 + 8 + 260, frames)
    row = (width * 3 + 3) & ~3
    body = bytes((i * 7 + f) & 0xFF for f in range(frames) for i in range(row * height))
    return bytes(head) + body


def sparse_tar(name, real_size):
    h = bytearray(512)

    def octal(at, width, value):
        h[at:at + width - 1] = b"%0*o" % (width - 1, value)

    h[0:len(name)] = name
    for at, width, value in ((100, 8, 0o644), (108, 8, 0), (116, 8, 0), (124, 12, 0), (136, 12, 0),
                             (386, 12, real_size), (398, 12, 0), (483, 12, real_size)):
        octal(at, width, value)
    h[156] = ord("S")
    h[257:265] = b"ustar  \0"
    h[148:156] = b" " * 8
    h[148:155] = b"%06o\0" % sum(h)
    return bytes(h)


def rar_header(from_type):
    return struct.pack("<H", zlib.crc32(from_type) & 0xFFFF) + from_type


def stored_rar(entries):
    out = b"Rar!\x1a\x07\x00" + rar_header(b"\x73" + struct.pack("<HHHI", 0, 13, 0, 0))
    for name, data in entries:
        h = b"\x74" + struct.pack("<HHIIBIIBBHI", 0x8000, 32 + len(name), len(data), len(data), 2,
                                  zlib.crc32(data), 0x5A210000, 20, 0x30, len(name), 0x20) + name
        out += rar_header(h) + data
    return out + rar_header(b"\x7b" + struct.pack("<HH", 0x4000, 7))


def plain_tar(name, data):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.USTAR_FORMAT) as t:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        t.addfile(info, io.BytesIO(data))
    # Without the end blocks and the record padding: the reader needs the entry alone.
    return buffer.getvalue()[:512 + (len(data) + 511) // 512 * 512]


def main():
    os.makedirs(HERE, exist_ok=True)
    seeds = {
        "sparse_tar": sparse_tar(b"Ra.vid", 1830 << 20),
        "stored_rar": stored_rar([(b"readme.txt", b"hi"), (b"Show.VID", vid(3, 2, 2))]),
        "plain_tar": plain_tar("Ra.vid", vid(2, 2, 3)),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
