#!/usr/bin/python3
"""Writes the seeds of fuzz_video into corpus/video, the kinds of file the
video import's table test (tests/common/HostileVideos.h) meets, each within
the target's 4096 bytes. A name tells what the import must make of it:
"good_" is read, "states_" is refused as stating more than it holds,
"packed_" as a file whose blocks are unpacked.

good_raw.mp4: one track of 8 raw 4 x 4 frames.
states_two_tracks.mp4: that track and two stating 25,000,000 samples each.
states_repeated_chunks.mp4: 200 chunks of 40 samples, all at one chunk's data.
states_edits.mp4: a track of 200 one-byte samples shown 200 times over by
its edit list.
states_fragments.mp4: the good movie and a fragment whose run states
25,000,000 samples of the default size.
states_table_beyond_box.mp4: a chunk table stating a million entries in a
box of one.
packed_bzip2.mkv: a Matroska track of bzip2 blocks of 24 MiB each.
packed_zlib.mkv: the same track compressed with zlib (the default)."""
import bz2
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "video")
W, H = 4, 4
FRAME = W * H * 3
GOOD = 8


def box(kind, *parts):
    body = b"".join(parts)
    return struct.pack(">I", 8 + len(body)) + kind + body


def full(kind, flags, *parts):
    return box(kind, struct.pack(">I", flags), *parts)


MATRIX = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)


def raw_track(tid, samples, per_chunk, offsets, size, w=W, h=H, edits=0, chunk_table=None):
    tkhd = full(b"tkhd", 3, struct.pack(">5I", 0, 0, tid, 0, samples), b"\0" * 16, MATRIX,
                struct.pack(">II", w << 16, h << 16))
    mdhd = full(b"mdhd", 0, struct.pack(">4I", 0, 0, 25, samples), struct.pack(">HH", 0x55C4, 0))
    hdlr = full(b"hdlr", 0, struct.pack(">I", 0), b"vide", b"\0" * 13)
    entry = (b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 16 + struct.pack(">HH", w, h) +
             struct.pack(">III", 0x480000, 0x480000, 0) + struct.pack(">H", 1) + b"\0" * 32 + struct.pack(">hh", 24, -1))
    stsd = full(b"stsd", 0, struct.pack(">I", 1), box(b"raw ", entry))
    stco = chunk_table if chunk_table is not None else full(
        b"stco", 0, struct.pack(">I", len(offsets)), b"".join(struct.pack(">I", o) for o in offsets))
    stbl = box(b"stbl", stsd, full(b"stts", 0, struct.pack(">3I", 1, samples, 1)),
               full(b"stsc", 0, struct.pack(">4I", 1, 1, per_chunk, 1)),
               full(b"stsz", 0, struct.pack(">II", size, samples)), stco)
    dinf = box(b"dinf", full(b"dref", 0, struct.pack(">I", 1), full(b"url ", 1)))
    minf = box(b"minf", full(b"vmhd", 1, b"\0" * 8), dinf, stbl)
    parts = [tkhd]
    if edits:
        # Each edit shows the whole track (at 25 samples a second, in the
        # movie's milliseconds).
        whole = samples * 1000 // 25
        parts.append(box(b"edts", full(b"elst", 0, struct.pack(">I", edits),
                                       struct.pack(">IiI", whole, 0, 0x10000) * edits)))
    return box(b"trak", *parts, box(b"mdia", mdhd, hdlr, minf))


def movie(tracks_at, media, after=b"", extra_moov=b""):
    ftyp = box(b"ftyp", b"isom", struct.pack(">I", 512), b"isomiso2")
    mvhd = full(b"mvhd", 0, struct.pack(">4I", 0, 0, 1000, 0), struct.pack(">IH", 0x10000, 0x100), b"\0" * 10,
                MATRIX, b"\0" * 24, struct.pack(">I", 10))
    size = len(box(b"moov", mvhd, *tracks_at(0), extra_moov))
    at = len(ftyp) + size + 8
    return ftyp + box(b"moov", mvhd, *tracks_at(at), extra_moov) + box(b"mdat", media) + after


FRAMES = b"".join(bytes([30 * i]) * FRAME for i in range(GOOD))


def good_track(at, **more):
    return raw_track(1, GOOD, GOOD, [at], FRAME, **more)


def fragment_stating(samples):
    """A movie fragment of track 1 whose run states `samples` samples of
    the default size and gives none of them."""
    tfhd = full(b"tfhd", 0x10, struct.pack(">II", 1, FRAME))
    trun = full(b"trun", 0, struct.pack(">I", samples))
    return box(b"moof", full(b"mfhd", 0, struct.pack(">I", 1)), box(b"traf", tfhd, trun))


def ebml_size(n):
    for length in range(1, 9):
        if n < (1 << (7 * length)) - 1:
            return (n | (1 << (7 * length))).to_bytes(length, "big")
    raise ValueError(n)


def element(ident, payload):
    return ident.to_bytes((ident.bit_length() + 7) // 8, "big") + ebml_size(len(payload)) + payload


def unsigned(ident, value):
    return element(ident, value.to_bytes(max(1, (value.bit_length() + 7) // 8), "big"))


def matroska(algo, block, count):
    ebml = element(0x1A45DFA3, unsigned(0x4286, 1) + unsigned(0x42F7, 1) + unsigned(0x42F2, 4) +
                   unsigned(0x42F3, 8) + element(0x4282, b"matroska") + unsigned(0x4287, 4) + unsigned(0x4285, 2))
    info = element(0x1549A966, unsigned(0x2AD7B1, 1000000))
    compression = element(0x5034, unsigned(0x4254, algo)) if algo else element(0x5034, b"")
    track = element(0xAE, unsigned(0xD7, 1) + unsigned(0x73C5, 1) + unsigned(0x83, 1) + element(0x86, b"V_MJPEG") +
                    element(0xE0, unsigned(0xB0, W) + unsigned(0xBA, H)) +
                    element(0x6D80, element(0x6240, compression)))
    blocks = unsigned(0xE7, 0) + b"".join(element(0xA3, b"\x81" + struct.pack(">h", i) + b"\x80" + block)
                                          for i in range(count))
    return ebml + element(0x18538067, info + element(0x1654AE6B, track) + element(0x1F43B675, blocks))


def main():
    os.makedirs(HERE, exist_ok=True)
    seeds = {
        "good_raw.mp4": movie(lambda at: [good_track(at)], FRAMES),
        "states_two_tracks.mp4": movie(lambda at: [good_track(at), raw_track(2, 25000000, 25000000, [at], 440),
                                                   raw_track(3, 25000000, 25000000, [at], 440)], FRAMES),
        "states_repeated_chunks.mp4": movie(lambda at: [raw_track(1, 200 * 40, 40, [at] * 200, FRAME)],
                                            bytes(FRAME * 40)),
        "states_edits.mp4": movie(lambda at: [raw_track(1, 200, 200, [at], 1, edits=200)], bytes(200)),
        "states_fragments.mp4": movie(lambda at: [good_track(at)], FRAMES, fragment_stating(25000000),
                                      box(b"mvex", full(b"trex", 0, struct.pack(">5I", 1, 1, 1, FRAME, 0)))),
        "states_table_beyond_box.mp4": movie(
            lambda at: [good_track(at, chunk_table=full(b"stco", 0, struct.pack(">II", 1000000, at)))], FRAMES),
        "packed_bzip2.mkv": matroska(1, bz2.compress(b"\0" * (24 << 20), 9), 16),
        "packed_zlib.mkv": matroska(0, zlib.compress(b"\0" * (1 << 20), 9), 2),
    }
    for name, data in seeds.items():
        assert len(data) <= 4096, (name, len(data))
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
