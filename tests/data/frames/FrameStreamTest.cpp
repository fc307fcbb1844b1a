/*
 * Exercises the frame stream and bitmap list formats end to end: writers produce bytes, readers
 * play them back, and the bytes are checked exactly, against Python's zlib and against ffprobe.
 * Helpers build kind-0 streams by hand, as a 14-byte header followed by a zlib body of raw pixel
 * bytes. They also record raw AVI clips through TAVIRecorder, so readers can be fed data that no
 * frame writer produced. Kind-1 tests count the files in the user data directory to show that each
 * reader's scratch file appears while it lives and is gone afterwards. Hostile cases copy one good
 * stream, damage it in one place, and state whether construction or playback must raise.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "AviTestUtil.h"
#include "ScriptedPrompts.h"
#include "data/frames/FrameDataStreams.h"
#include "data/video/GLAVIRecorder.h"
#include "platform/SysUtils.h"

using namespace glimora;
using namespace avitest;

namespace {

// Formats N bytes as uppercase two-digit hex separated by single spaces, e.g. {0x40, 0x0A} gives
// "40 0A"; an N of zero gives an empty string.
std::string Hex(const uint8_t* P, size_t N)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < N; ++i) {
        if (i)
            s += ' ';
        // The high nibble comes first, then the low one.
        s += digits[P[i] >> 4];
        s += digits[P[i] & 15];
    }
    return s;
}

// Copies exactly ByteSize() bytes from Bits, so frames are compared by content rather than by
// pointer.
Bytes FrameBytes(const TFrameData& F) { return Bytes(F.Bits, F.Bits + F.ByteSize()); }

// A kind-0 stream of Count frames of W x H whose pixel bytes count up from Seed.
Bytes Kind0(int W, int H, int Count, uint8_t Seed = 0)
{
    TMemoryStream m;
    TFrameStreamHeader h;
    h.Width = uint16_t(W);
    h.Height = uint16_t(H);
    h.FrameCount = uint32_t(Count);
    // The header is first written as a placeholder so that the body starts at offset 14; BodySize
    // is filled in once the body's length is known.
    h.Write(m);
    {
        // The compressor lives in its own scope so it is finished and destroyed before the stream
        // is rewound to patch the header.
        TZCompressionStream z(&m, false);
        // Bytes wrap modulo 256; W=2, H=1, Count=3, Seed=10 gives frames 10..15, 16..21 and
        // 22..27.
        for (int i = 0; i < W * H * 3 * Count; ++i)
            z.WriteByte(uint8_t(Seed + i));
        z.Finish();
    }
    m.SetPosition(0);
    // BodySize counts everything after the 14-byte header; the second Write overwrites the
    // placeholder in place at position 0.
    h.BodySize = uint32_t(m.Size() - 14);
    h.Write(m);
    return m.Bytes();
}

// A raw AVI of ours with frames Pattern(W, H, i).
Bytes OwnAvi(const TTempDir& Dir, int W, int H, int Count)
{
    TAVIRecorder r;
    r.Filename = Dir.File("clip.avi");
    r.SetWidth(W);
    r.SetHeight(H);
    r.CreateAVIFile(0);
    for (int i = 0; i < Count; ++i)
        r.AddFrameFromBitmap(Pattern(W, H, i));
    r.CloseAVIFile(false);
    return ReadFileBytes(r.Filename);
}

// Counts the direct entries of Dir without descending into subdirectories.
size_t FilesIn(const std::string& Dir)
{
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(Dir); it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

}  // namespace

TEST(FrameStream, WriterHeaderAndBodyAsZlibReadsThem)
{
    // The writer stores a 10-byte clip and afterwards leaves its stream rewound to 0.
    TFrameDataWriter w(64, 1, 32);
    TMemoryStream clip;
    for (uint8_t i = 0; i < 10; ++i)
        clip.WriteByte(i);
    w.WriteStream(clip);
    w.Finish();
    TMemoryStream& s = *w.Stream();
    EXPECT_EQ(s.Position(), 0);
    ASSERT_GT(s.Size(), 14);
    // For these constructor arguments and one written clip, the first ten header bytes are fixed.
    EXPECT_EQ(Hex(s.Memory(), 10), "40 00 20 00 01 00 00 00 00 00");
    // Offset 10 holds the body length, which is everything after the 14-byte header.
    EXPECT_EQ(LE32At(s.Bytes(), 10), uint32_t(s.Size() - 14));

    // Checking the body with an independent zlib proves it is a standard zlib stream and not just
    // one this code can read back.
    if (std::system("/usr/bin/python3 -c 'import zlib' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    TTempDir dir;
    const std::string body = dir.File("body.z");
    WriteFileBytes(body, Bytes(s.Bytes().begin() + 14, s.Bytes().end()));
    const std::string inflated = RunText("/usr/bin/python3 -c \"import sys, zlib; "
                                         "print(zlib.decompress(open(sys.argv[1], 'rb').read()).hex(' ').upper())\" '" +
                                         body + "'");
    // The inflated body is a little-endian 32-bit length (10) followed by the clip's bytes in
    // order.
    EXPECT_EQ(inflated, "0A 00 00 00 00 01 02 03 04 05 06 07 08 09\n");
}

TEST(FrameStream, Kind0FixturePlaysThroughAndAgainAfterRewind)
{
    const Bytes fixture = ReadFileBytes(std::string(GLIMORA_FIXTURES) + "/framestream/kind0_2x1.bin");
    ASSERT_FALSE(fixture.empty());
    // Behind other bytes, as in a block file: Rewind goes back to its own start.
    Bytes inBlock = {9, 9, 9};
    inBlock.insert(inBlock.end(), fixture.begin(), fixture.end());
    TMemoryStream m;
    m.WriteBuffer(inBlock.data(), int64_t(inBlock.size()));
    m.SetPosition(3);
    // The reader is created at position 3 and must remember that position as its start.
    TFrameDataReader r(&m);
    ASSERT_EQ(r.FrameCount(), 2);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(r.ReadNext());
        EXPECT_EQ(FrameBytes(*r.CurrentFrame()), (Bytes{1, 2, 3, 4, 5, 6}));
        ASSERT_TRUE(r.ReadNext());
        EXPECT_EQ(FrameBytes(*r.CurrentFrame()), (Bytes{0x11, 0x12, 0x13, 0x14, 0x15, 0x16}));
        // The stream is exhausted after the second frame; Rewind must then replay the same two
        // frames, which the second round checks.
        EXPECT_FALSE(r.ReadNext());
        r.Rewind();
    }
}

TEST(FrameStream, SectionScalesTheClipIntoItsFrameSize)
{
    // Three 2 x 1 frames whose bytes start at 10, so frame i holds 10 + 6i through 15 + 6i.
    const Bytes clip = Kind0(2, 1, 3, 10);
    TMemoryStream m;
    m.WriteBuffer(clip.data(), int64_t(clip.size()));
    m.SetPosition(0);
    TFrameDataReader reader(&m);
    TSectionFrameDataStream section;
    section.SetReader(&reader);
    for (int i = 0; i < 3; ++i) {
        TFrameData* f = section.GetFrame(i);
        ASSERT_EQ(f->Width, 2);
        Bytes want(6);
        for (int b = 0; b < 6; ++b)
            want[size_t(b)] = uint8_t(10 + i * 6 + b);
        EXPECT_EQ(FrameBytes(*f), want) << i;
    }
    // Doubling both sides means each source pixel must fill a 2 x 2 block: the left half shows the
    // first pixel (10, 11, 12) and the right half shows the second (13, 14, 15).
    section.SetFrameSize(4, 2);
    TFrameData* f = section.GetFrame(0);
    ASSERT_EQ(f->Width, 4);
    ASSERT_EQ(f->Height, 2);
    const Bytes left = {10, 11, 12}, right = {13, 14, 15};
    // PixelPtr takes the row first, then the column.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Bytes(f->PixelPtr(y, x), f->PixelPtr(y, x) + 3), x < 2 ? left : right) << x << "," << y;
}

TEST(FrameStream, Kind1ReadersEachHaveTheirOwnClipAndLeaveNoFile)
{
    TTempDir dir;
    const std::string home = UserDataDir();
    // Kind-1 readers put scratch files into the user data directory, so the test counts its
    // entries before and after.
    const size_t before = FilesIn(home);
    const Bytes avi = OwnAvi(dir, 6, 4, 3);
    TFrameDataWriter w(6, 1, 4);
    TMemoryStream clip;
    clip.WriteBuffer(avi.data(), int64_t(avi.size()));
    w.WriteStream(clip);
    w.Finish();
    {
        TFrameDataReader a(w.Stream());
        // The first reader moved the shared stream, so it is rewound before the second reader
        // reads the same bytes.
        w.Stream()->SetPosition(0);
        TFrameDataReader b(w.Stream());
        // Each reader keeps a file of its own, hence two new entries while both readers are alive.
        EXPECT_EQ(FilesIn(home), before + 2);
        ASSERT_EQ(a.FrameCount(), 3);
        ASSERT_EQ(b.FrameCount(), 3);
        ASSERT_TRUE(a.AVIReader()->Opened);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(a.ReadNext());
            ASSERT_TRUE(b.ReadNext());
            std::unique_ptr<TFrameData> want(FrameDataFromBitmap32(Pattern(6, 4, i)));
            EXPECT_EQ(FrameBytes(*a.CurrentFrame()), FrameBytes(*want)) << i;
            EXPECT_EQ(FrameBytes(*b.CurrentFrame()), FrameBytes(*want)) << i;
        }
        EXPECT_FALSE(a.ReadNext());
    }
    // Destroying both readers removes both files.
    EXPECT_EQ(FilesIn(home), before);
    // A clip whose video breaks off in damaged data leaves nothing either.
    Bytes damaged = w.Stream()->Bytes();
    // Eight bytes in the middle of the stream are flipped with 0xA5.
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8; ++i)
        damaged[i] ^= 0xA5;
    TReadOnlyMemoryStream s(damaged.data(), int64_t(damaged.size()));
    // Construction fails while inflating, and the failed reader must leave no scratch file behind.
    EXPECT_THROW(TFrameDataReader r(&s), EZDecompressionError);
    EXPECT_EQ(FilesIn(home), before);
}

TEST(FrameStream, Kind1WithABadVideoReportsThroughTheAviReader)
{
    TFrameDataWriter w(4, 1, 4);
    TMemoryStream junk;
    junk.WriteBuffer("not a video", 11);
    w.WriteStream(junk);
    w.Finish();
    // Prompts raised during the test are captured instead of shown; the reader reports the bad
    // video once and then behaves as an empty clip.
    TScriptedPrompts prompts;
    TFrameDataReader r(w.Stream());
    EXPECT_EQ(r.FrameCount(), 0);
    EXPECT_FALSE(r.ReadNext());
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"The file couldn't be read"});
}

TEST(FrameStream, HostileStreamsRaiseOrReadShort)
{
    // Five 4 x 3 frames; every case starts from a copy of this stream.
    const Bytes good = Kind0(4, 3, 5);
    struct Case {
        const char* Name;
        std::function<void(Bytes&)> Damage;
        // When RaisesOnCreate is set, the constructor must throw EStreamError; otherwise
        // RaisesOnRead chooses between EZDecompressionError during playback and a full play of all
        // five frames.
        bool RaisesOnCreate;
        bool RaisesOnRead;
    };
    // The first four bytes hold the frame size, offset 6 the frame count and offset 10 the body
    // size; a size or count that cannot fit is refused at creation, while a short or overstated
    // body still plays all five frames.
    const Case cases[] = {
        {"no header", [](Bytes& b) { b.resize(9); }, true, false},
        {"huge count", [](Bytes& b) { PutLE32At(b, 6, 0xFFFFFFF0); }, true, false},
        {"huge size", [](Bytes& b) { b[0] = b[1] = b[2] = b[3] = 0xFF; }, true, false},
        {"body cut short", [](Bytes& b) { b.resize(b.size() - 20); }, false, false},
        {"body size past the end", [](Bytes& b) { PutLE32At(b, 10, 0x7FFFFFFF); }, false, false},
        {"damaged body", [](Bytes& b) { b[16] ^= 0xFF; b[17] ^= 0x55; }, false, true},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.Damage(b);
        TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
        std::unique_ptr<TFrameDataReader> r;
        if (c.RaisesOnCreate) {
            // The continue skips playback, because r stays empty when the constructor throws.
            EXPECT_THROW(r = std::make_unique<TFrameDataReader>(&s), EStreamError) << c.Name;
            continue;
        }
        r = std::make_unique<TFrameDataReader>(&s);
        // Counts the frames read until ReadNext reports the end.
        auto playAll = [&] {
            int n = 0;
            while (r->ReadNext())
                ++n;
            return n;
        };
        if (c.RaisesOnRead)
            EXPECT_THROW(playAll(), EZDecompressionError) << c.Name;
        else
            EXPECT_EQ(playAll(), 5) << c.Name;
    }
}

TEST(BitmapList, EmptyListIsTwentyBytes)
{
    // A list with no entries still has a header and a finished zlib body, 20 bytes in all.
    TBitmapListWriter w;
    w.Finish();
    EXPECT_EQ(Hex(w.Stream()->Memory(), size_t(w.Stream()->Size())),
              "42 4D 50 53 00 00 00 00 08 00 00 00 78 9C 03 00 00 00 00 01");
    TBitmapListReader r(w.Stream());
    EXPECT_TRUE(r.Bitmaps.empty());
    // A stream whose signature differs in its fourth byte reads as an empty list rather than
    // raising.
    const Bytes other = {'B', 'M', 'P', 'X', 1, 0, 0, 0, 0, 0, 0, 0};
    TReadOnlyMemoryStream s(other.data(), int64_t(other.size()));
    EXPECT_TRUE(TBitmapListReader(&s).Bitmaps.empty());
}

TEST(BitmapList, EntriesRoundTripAndAreBmpFilesToFFprobe)
{
    TBitmapListWriter w;
    // Two entries of different sizes show that each keeps its own width and height.
    const TBitmap32 a = Pattern(3, 2, 1), b = Pattern(5, 4, 2);
    w.Add(a);
    w.Add(b);
    w.Finish();
    EXPECT_EQ(w.Count(), 2);
    TBitmapListReader r(w.Stream());
    ASSERT_EQ(r.Bitmaps.size(), 2u);
    EXPECT_EQ(BGRA(*r.Bitmaps[0]), BGRA(a));
    EXPECT_EQ(BGRA(*r.Bitmaps[1]), BGRA(b));

    if (!HaveFFmpeg())
        GTEST_SKIP() << "ffprobe is not installed";
    TTempDir dir;
    TMemoryStream bmp;
    // When one entry is saved on its own as a BMP, ffprobe must see a 5 x 4 bgr24 bitmap, so the
    // 32-bit picture is written with three bytes per pixel.
    SaveBitmap32ToBMP(b, bmp);
    const std::string file = dir.File("entry.bmp");
    WriteFileBytes(file, bmp.Bytes());
    const std::string probe = Probe({file})[0];
    for (const char* line : {"codec_name=bmp", "width=5", "height=4", "pix_fmt=bgr24"})
        EXPECT_NE(probe.find(line), std::string::npos) << line << " in\n" << probe;
}

TEST(BitmapList, LoaderTakesPalettedAnd32BitAndRefusesTheRest)
{
    // 2 x 2 pictures: 14 + 40 byte headers, then palette and rows.
    auto make = [](uint16_t Bits, uint32_t Compression, int32_t Height, const Bytes& Palette, const Bytes& Rows) {
        // Fills the file header (total size at 2, pixel offset at 10) and the 40-byte info header
        // (width 2 at 18, height at 22, one plane, bit count at 28, compression at 30, palette
        // entry count at 46); a negative height marks top-down rows.
        Bytes b(54, 0);
        b[0] = 'B';
        b[1] = 'M';
        PutLE32At(b, 2, uint32_t(54 + Palette.size() + Rows.size()));
        PutLE32At(b, 10, uint32_t(54 + Palette.size()));
        PutLE32At(b, 14, 40);
        PutLE32At(b, 18, 2);
        PutLE32At(b, 22, uint32_t(Height));
        b[26] = 1;
        b[28] = uint8_t(Bits);
        PutLE32At(b, 30, Compression);
        PutLE32At(b, 46, uint32_t(Palette.size() / 4));
        b.insert(b.end(), Palette.begin(), Palette.end());
        b.insert(b.end(), Rows.begin(), Rows.end());
        return b;
    };
    auto load = [](const Bytes& B) {
        TReadOnlyMemoryStream s(B.data(), int64_t(B.size()));
        TBitmap32 bmp;
        LoadBitmap32FromBMP(bmp, s);
        return bmp;
    };
    // Two palette entries, each stored as blue, green, red and a reserved byte.
    const Bytes palette = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
    // Bottom-up: the first stored row is the lower one.
    TBitmap32 p = load(make(8, 0, 2, palette, {1, 0, 0, 0, 0, 1, 0, 0}));
    // Pixel takes (x, y); palette colours come out with alpha 0xFF, and row 0 is the second stored
    // row {0, 1}.
    EXPECT_EQ(p.Pixel(0, 0), 0xFF302010u);
    EXPECT_EQ(p.Pixel(1, 0), 0xFF605040u);
    EXPECT_EQ(p.Pixel(0, 1), 0xFF605040u);
    EXPECT_EQ(p.Pixel(1, 1), 0xFF302010u);
    // Top-down 32-bit keeps its bytes.
    TBitmap32 q = load(make(32, 0, -2, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Each 32-bit pixel is its four stored bytes read little-endian, with the fourth byte kept as
    // alpha; Pixel(1, 1) is the last four bytes.
    EXPECT_EQ(q.Pixel(0, 0), 0x04030201u);
    EXPECT_EQ(q.Pixel(1, 1), 0x100F0E0Du);

    // Rows are padded to four bytes: two pixels at 16 bits take 4 bytes a row, and at 24 bits 6
    // bytes padded to 8, so two rows need 8 and 16 bytes.
    const Bytes rows16(8, 0), rows24(16, 0);
    // Refused inputs are 16-bit, 8-bit with compression 1, 24-bit with compression 3, 24-bit rows
    // shorter than the 16 bytes needed, and a file that stops after four bytes.
    for (const Bytes& bad : {make(16, 0, 2, {}, rows16), make(8, 1, 2, palette, rows16), make(24, 3, 2, {}, rows24),
                             make(24, 0, 2, {}, Bytes(10, 0)), Bytes{'B', 'M', 1, 2}})
        EXPECT_THROW(load(bad), EInvalidGraphic);
}

TEST(BitmapList, HostileListsRaise)
{
    TBitmapListWriter w;
    w.Add(Pattern(3, 2, 0));
    w.Finish();
    // One 3 x 2 entry; offset 4 holds the entry count.
    const Bytes good = w.Stream()->Bytes();
    struct Case {
        const char* Name;
        std::function<void(Bytes&)> Damage;
    };
    const Case cases[] = {
        {"huge count", [](Bytes& b) { PutLE32At(b, 4, 0xFFFFFFF0); }},
        {"count past the entries", [](Bytes& b) { PutLE32At(b, 4, 2); }},
        {"body cut short", [](Bytes& b) { b.resize(b.size() - 8); }},
        {"damaged body", [](Bytes& b) { b[20] ^= 0xFF; }},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.Damage(b);
        TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
        // Any exception type is accepted, but every case must raise.
        EXPECT_ANY_THROW(TBitmapListReader r(&s)) << c.Name;
    }
}
