#!/usr/bin/python3
"""Writes the seeds of fuzz_packed_vid into corpus/packed_vid, one for each
kind of file the packed reader's table test meets: stored RAR4 and RAR5
archives holding a small video document, one whose entry states more scenes
or frames than it holds, a sparse tar, uu-encoded data for lrzip, grzip and
lzop, a zip behind "Ra", a plain tar named "Ra.vid", a bzip2 bomb, and
compressed RAR5 archives: a small document, one after an entry in a solid
archive, a large scene table, an entry stating 0 bytes that unpacks to far
more on the way to the document, and a document of far-reaching frames."""
import bz2
import io
import os
import struct
import tarfile
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "packed_vid")
TABLE = 22
SCENE_HEAD = 264
COUNT_AT = 260


def vid(width, height, frames, scenes=1, whole=True):
    """A document stating `scenes` scenes of width x height, the first counting
    `frames` frames; the frames are there when `whole`."""
    head = bytearray(TABLE + 8 + SCENE_HEAD)
    head[0:6] = b"kelo1\0"
    struct.pack_into("<HH", head, 10, height, width)
    struct.pack_into("<IIII", head, 14, 0x00010001, scenes, width, height)
    struct.pack_into("<I", head, TABLE + 8 + COUNT_AT, frames)
    if not whole:
        return bytes(head)
    row = (width * 3 + 3) & ~3
    body = bytes((i * 7 + f) & 0xFF for f in range(frames) for i in range(row * height))
    return bytes(head) + body


def rar4_header(from_type):
    return struct.pack("<H", zlib.crc32(from_type) & 0xFFFF) + from_type


def stored_rar(entries):
    """RAR4, stored; an entry is (name, data, stated unpacked size or None)."""
    out = b"Rar!\x1a\x07\x00" + rar4_header(b"\x73" + struct.pack("<HHHI", 0, 13, 0, 0))
    for name, data, stated in entries:
        stated = len(data) if stated is None else stated
        large = stated > 0xFFFFFFFF
        h = b"\x74" + struct.pack("<HHIIBIIBBHI", 0x8000 | (0x100 if large else 0), 32 + (8 if large else 0) + len(name),
                                  len(data), stated & 0xFFFFFFFF, 2, zlib.crc32(data), 0x5A210000, 20, 0x30,
                                  len(name), 0x20)
        if large:
            h += struct.pack("<II", 0, stated >> 32)
        out += rar4_header(h + name) + data
    return out + rar4_header(b"\x7b" + struct.pack("<HH", 0x4000, 7))


def vint(v):
    out = bytearray()
    while True:
        out.append((v & 0x7F) | (0x80 if v > 0x7F else 0))
        v >>= 7
        if not v:
            return bytes(out)


def rar5_block(from_type):
    sized = vint(len(from_type)) + from_type
    return struct.pack("<I", zlib.crc32(sized)) + sized


def stored_rar5(entries):
    out = b"Rar!\x1a\x07\x01\x00" + rar5_block(b"\x01\x00\x00")
    for name, data, stated in entries:
        stated = len(data) if stated is None else stated
        h = (vint(2) + vint(2) + vint(len(data)) + vint(4) + vint(stated) + vint(0x20) +
             struct.pack("<I", zlib.crc32(data)) + vint(0) + vint(0) + vint(len(name)) + name)
        out += rar5_block(h) + data
    return out + rar5_block(b"\x05\x00\x00")


class Bits:
    """Bits as RAR5's unpacker reads them: the highest bit of each byte first."""

    def __init__(self):
        self.data = bytearray()
        self.used = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            if self.used % 8 == 0:
                self.data.append(0)
            if (value >> i) & 1:
                self.data[-1] |= 0x80 >> (self.used % 8)
            self.used += 1


def canonical_codes(lengths):
    count = [0] * 16
    for length in lengths:
        count[length] += 1
    count[0] = 0
    following = [0] * 16
    for length in range(1, 16):
        following[length] = (following[length - 1] + count[length - 1]) << 1
    codes = [0] * len(lengths)
    for symbol, length in enumerate(lengths):
        if length:
            codes[symbol] = following[length]
            following[length] += 1
    return codes


MAX_MATCH = 4097
REACH = 32


def periodic(pattern, total):
    """Pieces (bytes, repeats of their last match) that unpack to `total`
    bytes of `pattern` over and over."""
    p = len(pattern)

    def cycle(start, n):
        return bytes(pattern[(start + i) % p] for i in range(n))

    if total <= 2 * (p + MAX_MATCH):
        return [(cycle(0, total), 0)]
    rest = total - p - MAX_MATCH
    pieces = [(cycle(0, p + MAX_MATCH), rest // MAX_MATCH)]
    if rest % MAX_MATCH:
        pieces.append((cycle((total - rest % MAX_MATCH) % p, rest % MAX_MATCH), 0))
    return pieces


def rar5_compressed(pieces):
    """One block with fixed Huffman tables: literals 9 bits, "repeat the last
    match" 2, the match lengths 8, the ten nearest distances 4; greedy
    matches within REACH bytes back inside each piece, then its repeats.
    Returns the block and what it unpacks to."""
    main = [9] * 256 + [0, 2, 0, 0, 0, 0] + [8] * 44
    dist = [4] * 10 + [0] * 54
    main_codes, dist_codes = canonical_codes(main), canonical_codes(dist)
    bits = Bits()
    length_codes = canonical_codes([5] * 20)
    for _ in range(20):
        bits.put(5, 4)
    for length in main + dist + [0] * (16 + 44):
        bits.put(length_codes[length], 5)
    unpacked = 0
    for data, repeats in pieces:
        at = 0
        last = 0
        while at < len(data):
            best, best_back = 0, 0
            for back in range(1, min(at, REACH) + 1):
                n = 0
                while at + n < len(data) and n < MAX_MATCH and data[at + n] == data[at + n - back]:
                    n += 1
                if n > best:
                    best, best_back = n, back
            if best < 4:
                bits.put(main_codes[data[at]], 9)
                at += 1
                continue
            length = best - 2
            if length < 8:
                bits.put(main_codes[262 + length], 8)
            else:
                lbits = length.bit_length() - 3
                bits.put(main_codes[262 + 4 * (lbits + 1) + ((length >> lbits) & 3)], 8)
                bits.put(length & ((1 << lbits) - 1), lbits)
            v = best_back - 1
            if v < 4:
                bits.put(dist_codes[v], 4)
            else:
                dbits = v.bit_length() - 2
                bits.put(dist_codes[2 * (dbits + 1) + ((v >> dbits) & 1)], 4)
                bits.put(v & ((1 << dbits) - 1), dbits)
            last = best
            at += best
        assert repeats == 0 or last
        for _ in range(repeats):
            bits.put(main_codes[257], 2)
        unpacked += len(data) + repeats * last
    body = bytes(bits.data)
    size_bytes = 1 if len(body) < 0x100 else 2 if len(body) < 0x10000 else 3
    flags = 0x80 | 0x40 | (size_bytes - 1) << 3 | (bits.used + 7) % 8
    check = 0x5A ^ flags ^ (len(body) & 0xFF) ^ ((len(body) >> 8) & 0xFF) ^ ((len(body) >> 16) & 0xFF)
    return bytes([flags, check]) + len(body).to_bytes(size_bytes, "little") + body, unpacked


def packed_rar5(entries, solid=False):
    """RAR5, compressed (method 3, the smallest dictionary); an entry is
    (name, pieces, stated unpacked size or None)."""
    out = b"Rar!\x1a\x07\x01\x00" + rar5_block(b"\x01\x00" + vint(4 if solid else 0))
    for i, (name, pieces, stated) in enumerate(entries):
        data, unpacked = rar5_compressed(pieces)
        whole = all(repeats == 0 for _, repeats in pieces)
        plain = b"".join(piece for piece, _ in pieces)
        h = vint(2) + vint(2) + vint(len(data)) + vint(4 if whole else 0)
        h += vint(unpacked if stated is None else stated) + vint(0x20)
        if whole:
            h += struct.pack("<I", zlib.crc32(plain))
        h += vint(3 << 7 | (0x40 if solid and i else 0)) + vint(0) + vint(len(name)) + name
        out += rar5_block(h) + data
    return out + rar5_block(b"\x05\x00\x00")


def repeated_vid(width, height, scenes, frames):
    """A document's head stating `scenes` scenes, the table, the first scene's
    header counting `frames` and as many black frames, compressed however
    large; its entry states the headers of the later scenes too."""
    one = vid(width, height, frames, 1, False)
    head = bytearray(one[:TABLE])
    struct.pack_into("<I", head, 18, scenes)
    row = (width * 3 + 3) & ~3
    pieces = ([(bytes(head), 0)] + periodic(one[TABLE:TABLE + 8], scenes * 8) + [(one[TABLE + 8:], 0)] +
              periodic(b"\0", row * height * frames))
    return pieces, TABLE + scenes * (8 + SCENE_HEAD) + row * height * frames


def sparse_tar(name, real_size, data=b""):
    h = bytearray(512)

    def octal(at, width, value):
        h[at:at + width - 1] = b"%0*o" % (width - 1, value)

    h[0:len(name)] = name
    for at, width, value in ((100, 8, 0o644), (108, 8, 0), (116, 8, 0), (124, 12, len(data)), (136, 12, 0),
                             (483, 12, real_size)):
        octal(at, width, value)
    region = 386
    if data:
        octal(region, 12, 0)
        octal(region + 12, 12, len(data))
        region += 24
    octal(region, 12, real_size)
    octal(region + 12, 12, 0)
    h[156] = ord("S")
    h[257:265] = b"ustar  \0"
    h[148:156] = b" " * 8
    h[148:155] = b"%06o\0" % sum(h)
    out = bytes(h) + data
    return out + b"\0" * (-len(out) % 512)


def uuencoded(before, name, data):
    def sextet(v):
        return b"`" if v == 0 else bytes([32 + v])

    text = before + b"begin 644 " + name + b"\n"
    for at in range(0, len(data), 45):
        piece = data[at:at + 45]
        line = sextet(len(piece))
        padded = piece + b"\0" * (-len(piece) % 3)
        for i in range(0, len(padded), 3):
            v = int.from_bytes(padded[i:i + 3], "big")
            line += b"".join(sextet((v >> (6 * k)) & 0x3F) for k in (3, 2, 1, 0))
        text += line + b"\n"
    return text + b"`\nend\n"


def stored_zip(prefix, name, data):
    crc = zlib.crc32(data)
    common = struct.pack("<HHHIIIIHH", 10, 0, 0, 0x5A210000, crc, len(data), len(data), len(name), 0)
    local = b"PK\x03\x04" + common + name + data
    central = (b"PK\x01\x02" + struct.pack("<H", 20) + common + struct.pack("<HHHII", 0, 0, 0, 0, len(prefix)) +
               name)
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), len(prefix) + len(local), 0)
    return prefix + local + central + end


def bzip2_bomb(streams):
    head = bytearray(512)
    head[0:7] = b"big.bin"
    for at, width, value in ((100, 8, 0o644), (108, 8, 0), (116, 8, 0), (124, 12, 0o77777777777), (136, 12, 0)):
        head[at:at + width - 1] = b"%0*o" % (width - 1, value)
    head[156] = ord("0")
    head[257:265] = b"ustar\x0000"
    head[148:156] = b" " * 8
    head[148:155] = b"%06o\0" % sum(head)
    zeros = bz2.compress(b"\0" * 45000000, 9)
    return uuencoded(b"Ra\n", b"big.tar.bz2", bz2.compress(bytes(head), 9) + zeros * streams)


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
    small = vid(3, 2, 2)
    gb = 1 << 30
    lrzip = b"LRZI\0\x06" + b"\0" * 18
    grzip = b"GRZipII\0\x02\x04:)"
    lzop = b"\x89LZO\0\r\n\x1a\n\x10\x30\x20\xa0\x09\x40\x01\x05\x03\0\0\x01\0\0\x81\xa4"
    seeds = {
        "stored_rar": stored_rar([(b"readme.txt", b"hi", None), (b"Show.VID", small, None)]),
        "stored_rar5": stored_rar5([(b"readme.txt", b"hi", None), (b"Show.VID", small, None)]),
        "rar_no_frame": stored_rar([(b"x.vid", vid(3, 2, 0), None)]),
        "rar_50m_scenes": stored_rar([(b"x.vid", vid(4, 3, 3, 50000000, False), 15 * gb)]),
        "rar5_4g_scenes": stored_rar5([(b"x.vid", vid(4, 3, 3, 4000000000, False), 1100 * gb)]),
        "rar5_300_large_frames": stored_rar5([(b"x.vid", vid(1000, 1000, 300, 1, False), gb)]),
        "plain_tar": plain_tar("Ra.vid", vid(2, 2, 3)),
        "sparse_tar": sparse_tar(b"Ra.vid", 1830 << 20, vid(1000, 1000, 300, 1, False)),
        "sparse_tar_50m_scenes": sparse_tar(b"Ra.vid", 15 * gb, vid(4, 3, 3, 50000000, False)),
        "uu_lrzip": uuencoded(b"Ra\n", b"Ra.vid", lrzip + small),
        "uu_grzip": uuencoded(b"Ra\n", b"Ra.vid", grzip + small),
        "uu_lzop": uuencoded(b"Ra\n", b"Ra.vid", lzop + small),
        "zip_behind_ra": stored_zip(b"Ra", b"Ra.vid", small),
        # Within the target's 4096 bytes: some 1.8 GB unpacked.
        "bzip2_bomb": bzip2_bomb(40),
        "rar5_packed": packed_rar5([(b"readme.txt", [(b"hi", 0)], None), (b"Show.VID", [(small, 0)], None)]),
        "rar5_solid": packed_rar5([(b"readme.txt", [(b"hi", 0)], None), (b"Show.VID", [(small, 0)], None)], True),
        # Each within the 4096 bytes: 48 MB unpacked.
        "rar5_packed_6m_scenes": packed_rar5([(b"Show.VID", *repeated_vid(4, 3, 6000000, 3))]),
        "rar5_solid_after_48m": packed_rar5([(b"big.bin", periodic(b"\0", 48 << 20), 0),
                                             (b"Show.VID", [(small, 0)], None)], True),
        "rar5_packed_16_large_frames": packed_rar5([(b"Show.VID", *repeated_vid(1000, 1000, 1, 16))]),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
