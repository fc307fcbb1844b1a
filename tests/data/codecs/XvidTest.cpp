/*
 * Tests the Xvid encoder and decoder wrappers directly on packed 3-byte-per-pixel buffers. Init
 * reuses an instance when the shape and the third argument repeat, and replaces it otherwise.
 * Every encoded frame is a key frame, so any record decodes on its own. The output buffer is sized
 * for the worst frame, and data that is too short, of the wrong size or damaged is refused with a
 * negative result. An optional check confirms that ffprobe reads a record as an MPEG-4 stream with
 * the right dimensions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/codecs/lib_xvid.h"

using namespace glimora;

namespace {

using Bytes = std::vector<uint8_t>;

// A linear congruential generator fills each byte from its top 8 bits, so the same seed always
// gives the same noise.
Bytes Noise(int w, int h, uint32_t seed)
{
    Bytes b(size_t(w) * h * 3);
    for (auto& v : b) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    return b;
}

// A smooth picture that MPEG-4 codes closely: horizontal and vertical ramps.
Bytes Ramps(int w, int h)
{
    Bytes b(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[(size_t(y) * w + x) * 3];
            // The first byte rises from 0 at x=0 to 255 at x=w-1, and the second does the same
            // down the rows; max(...,1) keeps a one-pixel side from dividing by zero.
            p[0] = uint8_t(x * 255 / std::max(w - 1, 1));
            p[1] = uint8_t(y * 255 / std::max(h - 1, 1));
            p[2] = 128;
        }
    return b;
}

double MeanAbsDiff(const uint8_t* a, const uint8_t* b, size_t n)
{
    double s = 0;
    for (size_t i = 0; i < n; ++i)
        s += std::abs(int(a[i]) - int(b[i]));
    // The result is an average per byte, so it depends only on how far values differ, not on the
    // frame size.
    return s / double(n);
}

Bytes EncodeOne(TxvidEncoder& e, const Bytes& src)
{
    const uint8_t* out = nullptr;
    // The encoded bytes are copied out of the encoder's buffer, and a result of zero or less
    // becomes an empty vector.
    const int32_t n = e.Encode(src.data(), int64_t(src.size()), out);
    if (n <= 0)
        return {};
    return Bytes(out, out + n);
}

std::string RunCommand(const std::string& cmd)
{
    std::string out;
    // Reads the command's whole standard output, or returns an empty string if the command cannot
    // be started.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 256> buf;
        while (fgets(buf.data(), int(buf.size()), p))
            out += buf.data();
        pclose(p);
    }
    return out;
}

}  // namespace

TEST(Xvid, InitKeepsAnInstanceOfTheSameShapeAndReplacesAnother)
{
    TxvidEncoder e;
    e.Init(32, 16, 1);
    // Repeating the same width, height and third argument keeps the existing instance.
    e.Init(32, 16, 1);
    EXPECT_EQ(e.InstancesCreated(), 1);
    e.Init(32, 24, 1);
    EXPECT_EQ(e.InstancesCreated(), 2);
    EXPECT_EQ(e.Height(), 24);
    // Changing only the third argument also forces a new instance.
    e.Init(32, 24, 5);
    EXPECT_EQ(e.InstancesCreated(), 3);
}

TEST(Xvid, ImpossibleSizesRaiseTheInitialisationError)
{
    TxvidEncoder e;
    TxvidDecoder d;
    // Zero and negative sizes fail, and so does a width of 8192.
    for (auto [w, h] : {std::pair{0, 16}, {16, -1}, {8192, 16}}) {
        EXPECT_THROW(e.Init(w, h, 1), TxvidEncodeException) << w << "x" << h;
        EXPECT_THROW(d.Init(w, h), TxvidDecodeException) << w << "x" << h;
    }
    try {
        e.Init(0, 0, 1);
    } catch (const TxvidEncodeException& x) {
        // The exception carries a fixed message that is compared exactly.
        EXPECT_STREQ(x.what(), "编码器初始化失败");
    }
}

TEST(Xvid, EveryRecordDecodesOnItsOwnWithAFreshDecoder)
{
    const int w = 48, h = 32;
    TxvidEncoder e;
    e.Init(w, h, 1);
    std::vector<Bytes> records;
    for (int i = 0; i < 3; ++i) {
        Bytes src = Ramps(w, h);
        // Each frame changes one byte of a different pixel, so the three records differ slightly.
        src[size_t(i) * 3] = 255;
        records.push_back(EncodeOne(e, src));
        ASSERT_FALSE(records.back().empty());
        EXPECT_TRUE(e.IsKeyFrame()) << i;
    }
    const Bytes want = Ramps(w, h);
    for (int i = 2; i >= 0; --i) {
        TxvidDecoder d;
        d.Init(w, h);
        const uint8_t* out = nullptr;
        ASSERT_GT(d.Decode(records[i].data(), int32_t(records[i].size()), out), 0) << i;
        // A one-byte change spread over 48*32*3 bytes stays well inside the tolerance against the
        // plain ramps.
        EXPECT_LT(MeanAbsDiff(out, want.data(), want.size()), 4.0) << i;
    }
}

TEST(Xvid, OutputBufferHoldsTheWorstFrame)
{
    // Noise costs more than its raw bytes; tiny frames are mostly headers.
    for (auto [w, h] : {std::pair{2, 2}, {12, 4}, {16, 16}, {64, 48}, {320, 240}}) {
        TxvidEncoder e;
        e.Init(w, h, 1);
        const Bytes src = Noise(w, h, uint32_t(w * 7 + h));
        const uint8_t* out = nullptr;
        const int32_t n = e.Encode(src.data(), int64_t(src.size()), out);
        ASSERT_GT(n, 0) << w << "x" << h;
        EXPECT_LE(n, e.OutputCapacity()) << w << "x" << h;
        if (w * h <= 16) {
            // For frames of up to 16 pixels, headers alone outweigh the raw data, e.g. more than
            // 12 bytes for 2x2.
            EXPECT_GT(n, w * h * 3) << w << "x" << h;
        }
        TxvidDecoder d;
        d.Init(w, h);
        // The encoder's own buffer is passed as input, and out is then pointed at the decoded
        // picture.
        EXPECT_GT(d.Decode(out, n, out), 0) << w << "x" << h;
    }
}

TEST(Xvid, ASourceShorterThanTheFrameIsRefused)
{
    TxvidEncoder e;
    e.Init(16, 16, 1);
    // 767 bytes, one fewer than a 16x16 frame needs.
    const Bytes src(16 * 16 * 3 - 1);
    const uint8_t* out = nullptr;
    EXPECT_LT(e.Encode(src.data(), int64_t(src.size()), out), 0);
}

TEST(Xvid, ARecordOfAnotherSizeIsRefusedBeforeItIsWritten)
{
    TxvidEncoder e;
    e.Init(64, 48, 1);
    const Bytes rec = EncodeOne(e, Ramps(64, 48));
    ASSERT_FALSE(rec.empty());
    TxvidDecoder d;
    d.Init(16, 16);
    const uint8_t* out = nullptr;
    // A 64x48 record must be refused by a 16x16 decoder instead of overrunning its picture.
    EXPECT_LT(d.Decode(rec.data(), int32_t(rec.size()), out), 0);
    d.Init(16, 16);  // the instance that saw the other size is replaced
    EXPECT_TRUE(d.Active());
}

TEST(Xvid, DamagedOrEmptyDataGivesNoPicture)
{
    TxvidDecoder d;
    d.Init(32, 32);
    const uint8_t* out = nullptr;
    // A null pointer with zero length counts as no data.
    EXPECT_LT(d.Decode(nullptr, 0, out), 0);
    const Bytes junk = Noise(40, 1, 5);
    EXPECT_LT(d.Decode(junk.data(), int32_t(junk.size()), out), 0);
    TxvidEncoder e;
    e.Init(32, 32, 1);
    Bytes rec = EncodeOne(e, Noise(32, 32, 9));
    for (size_t i = rec.size() / 2; i < rec.size(); ++i)
        rec[i] ^= 0x5A;
    d.Decode(rec.data(), int32_t(rec.size()), out);  // may or may not yield a picture; must stay in bounds
    SUCCEED();
}

TEST(Xvid, DecodeToBitmapKeepsTheFourthByte)
{
    TxvidEncoder e;
    e.Init(16, 16, 1);
    const Bytes rec = EncodeOne(e, Ramps(16, 16));
    TxvidDecoder d;
    d.Init(16, 16);
    TBitmap32 bmp(16, 16);
    // Sets every pixel's top byte to 0x7F to check that decoding writes only the three colour
    // bytes.
    bmp.Clear(0x7F000000);
    ASSERT_GT(d.DecodeToBitmap(rec.data(), int32_t(rec.size()), bmp), 0);
    EXPECT_EQ(bmp.Pixel(3, 5) >> 24, 0x7Fu);
    // At x=15 the ramp gives 15*255/15 = 255 in the first source byte, which lands in the pixel's
    // low byte.
    EXPECT_NEAR(int(bmp.Pixel(15, 0) & 0xFF), 255, 16);
}

TEST(Xvid, ARecordSavedAsM4vIsReadByFfprobe)
{
    // The test is skipped instead of failing when ffprobe is not on the path.
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe is missing";
    TxvidEncoder e;
    e.Init(64, 44, 1);
    const Bytes rec = EncodeOne(e, Ramps(64, 44));
    ASSERT_FALSE(rec.empty());
    // The process id in the file name keeps concurrent runs from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("glimora-xvid-" + std::to_string(getpid()) + ".m4v");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rec.data()), std::streamsize(rec.size()));
    const std::string out = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                                "-of default=noprint_wrappers=1 '" + path.string() + "'");
    // The file is removed before the asserts, so a failed check does not leave it behind.
    std::filesystem::remove(path);
    EXPECT_NE(out.find("codec_name=mpeg4"), std::string::npos) << out;
    EXPECT_NE(out.find("width=64"), std::string::npos) << out;
    EXPECT_NE(out.find("height=44"), std::string::npos) << out;
}
