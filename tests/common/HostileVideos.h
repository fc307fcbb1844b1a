// Small video files whose tables state far more than they hold, made
// byte by byte (tests/fuzz/make_video_seeds.py writes the same kinds as
// fuzz seeds): QuickTime movies of raw 24-bit pictures whose sample tables
// state millions of samples, and a Matroska file whose blocks are each
// bzip2 that unpacks to 24 MiB. The good movie of 8 frames they start
// from is read as any video is: frame i is grey 30 * i.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace glimora::test::hostile {

using Bytes = std::vector<uint8_t>;

inline constexpr int32_t GoodWidth = 4;
inline constexpr int32_t GoodHeight = 4;
inline constexpr int32_t GoodFrames = 8;

inline void Be(Bytes& To, uint64_t Value, int Count)
{
    for (int i = Count - 1; i >= 0; --i)
        To.push_back(uint8_t(Value >> (8 * i)));
}

inline Bytes Cat(std::initializer_list<Bytes> Parts)
{
    Bytes out;
    for (const Bytes& p : Parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Box(const char* Type, const Bytes& Body)
{
    Bytes out;
    Be(out, 8 + Body.size(), 4);
    out.insert(out.end(), Type, Type + 4);
    out.insert(out.end(), Body.begin(), Body.end());
    return out;
}

inline Bytes FullBox(const char* Type, uint32_t Flags, const Bytes& Body)
{
    Bytes head;
    Be(head, Flags, 4);
    return Box(Type, Cat({head, Body}));
}

inline Bytes Words(std::initializer_list<uint64_t> Values, int Each = 4)
{
    Bytes out;
    for (uint64_t v : Values)
        Be(out, v, Each);
    return out;
}

inline Bytes Zeros(size_t Count) { return Bytes(Count, 0); }

// A track of raw 24-bit pictures: Samples samples of SampleSize bytes,
// PerChunk to a chunk, the chunks at ChunkOffsets.
inline Bytes RawTrack(uint32_t Id, uint64_t Samples, uint64_t PerChunk, const std::vector<uint64_t>& ChunkOffsets,
                      uint64_t SampleSize, int32_t W = GoodWidth, int32_t H = GoodHeight)
{
    const Bytes matrix = Words({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000});
    const Bytes tkhd = FullBox("tkhd", 3, Cat({Words({0, 0, Id, 0, Samples}), Zeros(16), matrix,
                                               Words({uint64_t(W) << 16, uint64_t(H) << 16})}));
    const Bytes mdhd = FullBox("mdhd", 0, Cat({Words({0, 0, 25, Samples}), Words({0x55C4, 0}, 2)}));
    Bytes handler = Words({0});
    handler.insert(handler.end(), {'v', 'i', 'd', 'e'});
    const Bytes hdlr = FullBox("hdlr", 0, Cat({handler, Zeros(13)}));
    const Bytes entry = Cat({Zeros(6), Words({1}, 2), Zeros(16), Words({uint64_t(W), uint64_t(H)}, 2),
                             Words({0x480000, 0x480000, 0}), Words({1}, 2), Zeros(32), Words({24, 0xFFFF}, 2)});
    const Bytes stsd = FullBox("stsd", 0, Cat({Words({1}), Box("raw ", entry)}));
    Bytes offsets = Words({ChunkOffsets.size()});
    for (uint64_t o : ChunkOffsets)
        Be(offsets, o, 4);
    const Bytes stbl = Box("stbl", Cat({stsd, FullBox("stts", 0, Words({1, Samples, 1})),
                                        FullBox("stsc", 0, Words({1, 1, PerChunk, 1})),
                                        FullBox("stsz", 0, Words({SampleSize, Samples})), FullBox("stco", 0, offsets)}));
    const Bytes dinf = Box("dinf", FullBox("dref", 0, Cat({Words({1}), FullBox("url ", 1, {})})));
    const Bytes minf = Box("minf", Cat({FullBox("vmhd", 1, Zeros(8)), dinf, stbl}));
    return Box("trak", Cat({tkhd, Box("mdia", Cat({mdhd, hdlr, minf}))}));
}

// A movie of the tracks TracksAt makes, given where the media data
// starts, then that data.
template <class TTracksAt>
Bytes Movie(TTracksAt TracksAt, const Bytes& Media, const char* Holder = "moov", const Bytes& Extra = {})
{
    const Bytes ftyp = Box("ftyp", Cat({{'i', 's', 'o', 'm'}, Words({512}), {'i', 's', 'o', 'm', 'i', 's', 'o', '2'}}));
    const Bytes mvhd = FullBox("mvhd", 0, Cat({Words({0, 0, 1000, 0}), Words({0x10000}), Words({0x100}, 2), Zeros(10),
                                               Words({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}), Zeros(24),
                                               Words({10})}));
    // The movie box's size does not depend on where the data starts.
    const size_t movieBox = Box(Holder, Cat({mvhd, TracksAt(0)})).size();
    const uint64_t dataAt = ftyp.size() + movieBox + Extra.size() + 8;
    return Cat({ftyp, Box(Holder, Cat({mvhd, TracksAt(dataAt)})), Extra, Box("mdat", Media)});
}

inline Bytes GoodFramesData()
{
    Bytes frames;
    for (int i = 0; i < GoodFrames; ++i)
        frames.insert(frames.end(), size_t(GoodWidth * GoodHeight * 3), uint8_t(30 * i));
    return frames;
}

// The good movie: one track of 8 raw 4 x 4 frames in one chunk.
inline Bytes GoodMovie()
{
    return Movie([](uint64_t At) { return RawTrack(1, GoodFrames, GoodFrames, {At}, GoodWidth * GoodHeight * 3); },
                 GoodFramesData());
}

// The good movie and Extra tracks stating Samples samples each, the movie's
// tables in a box of another name (Holder): a demuxer that finds no "moov"
// reads a "hoov" box, or a "free" one that starts as a movie box does, as
// the movie.
inline Bytes MovieInBox(const char* Holder, int Extra, uint64_t Samples = 25000000)
{
    return Movie(
        [&](uint64_t At) {
            Bytes tracks = RawTrack(1, GoodFrames, GoodFrames, {At}, GoodWidth * GoodHeight * 3);
            for (int i = 0; i < Extra; ++i) {
                const Bytes t = RawTrack(uint32_t(2 + i), Samples, Samples, {At}, 440);
                tracks.insert(tracks.end(), t.begin(), t.end());
            }
            return tracks;
        },
        GoodFramesData(), Holder);
}

// The good movie and Extra tracks, each stating Samples samples of 440
// bytes in one chunk at the good frames: 2 KB stating 50,000,000 samples
// with two.
inline Bytes MovieWithStatedTracks(int Extra, uint64_t Samples = 25000000)
{
    return MovieInBox("moov", Extra, Samples);
}

// The good movie, made ready for fragments, then a "free" box and a "meta"
// box holding a fragment header and a run of Samples samples of the good
// track, which state nothing per sample.
inline Bytes MovieWithRunInMeta(uint64_t Samples = 25000000)
{
    const Bytes trex = FullBox("trex", 0, Words({1, 1, 1, 48, 0}));
    const Bytes tfhd = FullBox("tfhd", 0x000018, Words({1, 1, 48}));
    const Bytes trun = FullBox("trun", 0, Words({Samples}));
    const Bytes hdlr = FullBox("hdlr", 0, Cat({Words({0}), {'m', 'd', 'i', 'r'}, Zeros(13)}));
    const Bytes meta = FullBox("meta", 0, Cat({hdlr, tfhd, trun}));
    const Bytes extra = Cat({Box("free", Zeros(8)), meta});
    return Movie(
        [&](uint64_t At) {
            return Cat({RawTrack(1, GoodFrames, GoodFrames, {At}, GoodWidth * GoodHeight * 3), Box("mvex", trex)});
        },
        GoodFramesData(), "moov", extra);
}

// ------------------------------------------------------------------ FLV

// An FLV file of 130 bytes whose script data states Keyframes key frames:
// a list of times and one of file positions, each of that length, and
// nothing in them.
inline Bytes FlvOfStatedKeyframes(uint32_t Keyframes = 70000000)
{
    auto text = [](const std::string& S) {
        Bytes out;
        Be(out, S.size(), 2);
        out.insert(out.end(), S.begin(), S.end());
        return out;
    };
    auto list = [&](const std::string& Name) {
        Bytes out = text(Name);
        out.push_back(0x0A);
        Be(out, Keyframes, 4);
        out.push_back(0x00);
        Be(out, 0, 8);
        return out;
    };
    Bytes script = {0x02};
    const Bytes name = text("onMetaData");
    script.insert(script.end(), name.begin(), name.end());
    script.push_back(0x08);
    Be(script, 1, 4);
    const Bytes key = text("keyframes");
    script.insert(script.end(), key.begin(), key.end());
    script.push_back(0x03);
    const Bytes times = list("times"), positions = list("filepositions");
    script.insert(script.end(), times.begin(), times.end());
    script.insert(script.end(), positions.begin(), positions.end());
    const Bytes end = {0x00, 0x00, 0x09, 0x00, 0x00, 0x09};
    script.insert(script.end(), end.begin(), end.end());
    Bytes out = {'F', 'L', 'V', 0x01, 0x01};
    Be(out, 9, 4);
    Be(out, 0, 4);
    out.push_back(18);
    Be(out, script.size(), 3);
    Be(out, 0, 4);
    Be(out, 0, 3);
    out.insert(out.end(), script.begin(), script.end());
    Be(out, 11 + script.size(), 4);
    // Pad to the size the list was found in.
    while (out.size() < 130)
        out.push_back(0);
    return out;
}

// One track of 8 x 4 pictures (96 bytes) whose Chunks chunks of PerChunk
// samples each all start at the same data, which holds one chunk: 960
// chunks of 25,000 are 24,000,000 samples in 2.4 MB.
inline Bytes MovieOfRepeatedChunks(uint64_t Chunks = 960, uint64_t PerChunk = 25000)
{
    const uint64_t size = 8 * 4 * 3;
    return Movie(
        [&](uint64_t At) { return RawTrack(1, Chunks * PerChunk, PerChunk, std::vector<uint64_t>(Chunks, At), size, 8, 4); },
        Bytes(size_t(size * PerChunk), 0x40));
}

// ------------------------------------------------------------- Matroska

inline Bytes EbmlSize(uint64_t N)
{
    for (int length = 1; length <= 8; ++length)
        if (N < (uint64_t(1) << (7 * length)) - 1) {
            Bytes out;
            Be(out, N | (uint64_t(1) << (7 * length)), length);
            return out;
        }
    return {};
}

inline Bytes Element(uint32_t Id, const Bytes& Payload)
{
    Bytes out;
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((Id >> shift) != 0)
            out.push_back(uint8_t(Id >> shift));
    const Bytes size = EbmlSize(Payload.size());
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), Payload.begin(), Payload.end());
    return out;
}

inline Bytes Unsigned(uint32_t Id, uint64_t Value)
{
    Bytes v;
    int n = 1;
    while (n < 8 && (Value >> (8 * n)) != 0)
        ++n;
    Be(v, Value, n);
    return Element(Id, v);
}

inline Bytes Text(uint32_t Id, const std::string& S) { return Element(Id, Bytes(S.begin(), S.end())); }

// 24 MiB of zeros, bzip2 at level 9: 49 bytes.
inline Bytes Bzip2Zeros()
{
    static const char hex[] = "425a68393141592653598ef94bd200c0c0c080c00000020008200030cc0529a680a02d840a02f1772453850908"
                              "ef94bd20";
    Bytes out;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// A Matroska file of one 4 x 4 MJPEG track compressed with Algo (1:
// bzip2), its Blocks simple blocks each Bzip2Zeros: 1 KB with 16.
inline Bytes MatroskaOfPackedBlocks(int Blocks = 16, uint64_t Algo = 1)
{
    const Bytes ebml = Element(0x1A45DFA3, Cat({Unsigned(0x4286, 1), Unsigned(0x42F7, 1), Unsigned(0x42F2, 4),
                                                Unsigned(0x42F3, 8), Text(0x4282, "matroska"), Unsigned(0x4287, 4),
                                                Unsigned(0x4285, 2)}));
    const Bytes info = Element(0x1549A966, Unsigned(0x2AD7B1, 1000000));
    const Bytes encodings = Element(0x6D80, Element(0x6240, Element(0x5034, Unsigned(0x4254, Algo))));
    const Bytes track = Element(0xAE, Cat({Unsigned(0xD7, 1), Unsigned(0x73C5, 1), Unsigned(0x83, 1),
                                           Text(0x86, "V_MJPEG"),
                                           Element(0xE0, Cat({Unsigned(0xB0, GoodWidth), Unsigned(0xBA, GoodHeight)})),
                                           encodings}));
    Bytes blocks = Unsigned(0xE7, 0);
    for (int i = 0; i < Blocks; ++i) {
        Bytes block = {0x81, uint8_t(i >> 8), uint8_t(i), 0x80};
        const Bytes zeros = Bzip2Zeros();
        block.insert(block.end(), zeros.begin(), zeros.end());
        const Bytes e = Element(0xA3, block);
        blocks.insert(blocks.end(), e.begin(), e.end());
    }
    const Bytes segment =
        Element(0x18538067, Cat({info, Element(0x1654AE6B, track), Element(0x1F43B675, blocks)}));
    return Cat({ebml, segment});
}

}  // namespace glimora::test::hostile
