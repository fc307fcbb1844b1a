/*
 * Checks the PNG loader against fixture files whose 5 x 4 pixels are known from simple formulas.
 * Each colour type must give the right pixels and the right transparency flag. Damaged or
 * misleading inputs must raise EPngError with a telling message, leaving the target bitmap and the
 * flag as they were. Where ffmpeg is installed, the loaded bytes must equal ffmpeg's own BGRA
 * decode of the same files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include <zlib.h>

#include "effects/builders/ZEZuzuda.h"
#include "platform/Classes.h"

using namespace glimora;

namespace {

// The pixels make_pngs.py writes, 5 x 4.
constexpr int W = 5, H = 4;
// The fixture's channels as functions of column x and row y: at x = 4, y = 3, R gives 200, G gives
// 180 and B gives (4 + 3) x 20 = 140.
uint8_t R(int x, int) { return uint8_t(x * 50); }
uint8_t G(int, int y) { return uint8_t(y * 60); }
uint8_t B(int x, int y) { return uint8_t((x + y) * 20); }
uint8_t Grey(int x, int y) { return uint8_t(x * 40 + y * 10); }
// Alpha wraps past 255: at x = 4, y = 3 it is (200 + 60) % 256 = 4.
uint8_t Alpha(int x, int y) { return uint8_t((x * 50 + y * 20) % 256); }
// Palette colours with alpha in the top byte, all fully opaque; pixel (x, y) takes entry (x + y) %
// 4, so (1, 0) and (0, 1) both take entry 1.
const TColor32 kPalette[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0A141E};
TColor32 PaletteAt(int x, int y) { return kPalette[(x + y) % 4]; }

std::string Fixture(const std::string& name) { return std::string(GLIMORA_FIXTURES) + "/png/" + name; }

struct TPngCase {
    const char* File;
    bool HasAlpha;
    std::function<TColor32(int, int)> Pixel;
};

TEST(PngLoading, EachColourTypeGivesItsTransparency)
{
    const TPngCase cases[] = {
        {"grey.png", false, [](int x, int y) { return Color32(Grey(x, y), Grey(x, y), Grey(x, y)); }},
        {"rgb.png", false, [](int x, int y) { return Color32(R(x, y), G(x, y), B(x, y)); }},
        // One transparent colour: the pixel at (1, 1) carries it.
        {"rgb_trns.png", true,
         [](int x, int y) {
             const TColor32 c = Color32(R(x, y), G(x, y), B(x, y));
             // Masking with 0x00FFFFFF clears only the top, alpha byte and keeps the colour.
             return x == 1 && y == 1 ? c & 0x00FFFFFF : c;
         }},
        {"palette.png", false, PaletteAt},
        // Palette entry 1 is fully clear: its colour becomes transparent.
        {"palette_trns.png", true,
         [](int x, int y) { return (x + y) % 4 == 1 ? PaletteAt(x, y) & 0x00FFFFFF : PaletteAt(x, y); }},
        // Partial alpha in a palette is not shown, and nothing claims it is.
        {"palette_partial.png", false, PaletteAt},
        {"grey_alpha.png", true,
         [](int x, int y) { return Color32(Grey(x, y), Grey(x, y), Grey(x, y), Alpha(x, y)); }},
        {"rgba.png", true, [](int x, int y) { return Color32(R(x, y), G(x, y), B(x, y), Alpha(x, y)); }},
    };
    for (const TPngCase& c : cases) {
        SCOPED_TRACE(c.File);
        TBitmap32 b;
        // Set to the opposite of the expected answer, so the check can only pass if the loader
        // writes the flag.
        bool hasAlpha = !c.HasAlpha;
        LoadPngToBitmap32(b, Fixture(c.File), hasAlpha);
        EXPECT_EQ(hasAlpha, c.HasAlpha);
        ASSERT_EQ(b.Width(), W);
        ASSERT_EQ(b.Height(), H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                EXPECT_EQ(b.Pixel(x, y), c.Pixel(x, y)) << std::hex << x << "," << y;
    }
}

std::vector<uint8_t> ReadAll(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(PngLoading, BadDataLeavesTheBitmapAsItWas)
{
    const std::vector<uint8_t> rgba = ReadAll(Fixture("rgba.png"));
    std::vector<uint8_t> badCrc = rgba;
    // Changes one byte inside the chunk data; the loader is expected to report it as damaged.
    badCrc[40] ^= 0x55;
    std::vector<uint8_t> huge = rgba;
    // The header claims 16000 x 16000 pixels over a few dozen bytes.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x3E, huge[19] = 0x80;
    huge[20] = 0, huge[21] = 0, huge[22] = 0x3E, huge[23] = 0x80;
    // The chunk CRC covers the 4 type bytes and 13 data bytes from byte 12, 17 in all, and is
    // stored big-endian at bytes 29 to 32. Recomputing it lets the file get past the CRC check, so
    // the size check is what fails.
    const uLong crc = crc32(0, huge.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        huge[size_t(29 + i)] = uint8_t(crc >> (24 - 8 * i));
    // 70000 pixels wide: past the side libpng is held to.
    std::vector<uint8_t> wide = rgba;
    // Only the width changes, to 0x011170 = 70000, with its CRC redone the same way.
    wide[16] = 0, wide[17] = 0x01, wide[18] = 0x11, wide[19] = 0x70;
    const uLong wideCrc = crc32(0, wide.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        wide[size_t(29 + i)] = uint8_t(wideCrc >> (24 - 8 * i));
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Says = "PNG";
    };
    const Case cases[] = {
        {"truncated", ReadAll(Fixture("truncated.png")), "PNG data ends before"},
        {"a JPEG named .png", ReadAll(Fixture("jpeg_named.png")), "not a PNG image"},
        {"empty", {}, "not a PNG image"},
        {"signature only", std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8), "PNG data ends before"},
        {"damaged chunk", badCrc, "PNG data is damaged"},
        {"header larger than its data", huge, "larger than its data"},
        {"wider than the limit", wide, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap32 b(3, 2);
        // A known 3 x 2 pattern and hasAlpha = true: after every failure both must be exactly as
        // before.
        b.Clear(0x12345678);
        bool hasAlpha = true;
        TReadOnlyMemoryStream m(c.Bytes.data(), int64_t(c.Bytes.size()));
        try {
            LoadPngStreamToBitmap32(b, m, hasAlpha);
            ADD_FAILURE() << "no error";
        } catch (const EPngError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
        }
        EXPECT_TRUE(hasAlpha);
        ASSERT_EQ(b.Width(), 3);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(b.Bits()[i], 0x12345678u);
    }
    TBitmap32 b;
    bool hasAlpha = false;
    // A missing file raises EFOpenError rather than EPngError.
    EXPECT_THROW(LoadPngToBitmap32(b, Fixture("missing.png"), hasAlpha), EFOpenError);
    // Read from a file, the message names it.
    try {
        // Loaded from a path rather than a memory stream, the error message must contain that
        // path.
        LoadPngToBitmap32(b, Fixture("truncated.png"), hasAlpha);
        ADD_FAILURE() << "no error";
    } catch (const EPngError& e) {
        EXPECT_NE(std::string(e.what()).find(Fixture("truncated.png")), std::string::npos) << e.what();
    }
}

// ffmpeg's own decode of a file as 32-bit blue, green, red, alpha.
std::vector<uint8_t> FfmpegBgra(const std::string& file)
{
    // Decodes to raw BGRA on standard output, with ffmpeg's own messages silenced.
    const std::string cmd = "ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt bgra - 2>/dev/null";
    std::vector<uint8_t> out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.insert(out.end(), buf, buf + n);
        // A failed ffmpeg run yields an empty result, which then fails the size check in the test.
        if (pclose(p) != 0)
            out.clear();
    }
    return out;
}

TEST(PngLoading, PlainAndAlphaPicturesMatchFfmpeg)
{
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const char* name : {"rgb.png", "rgba.png"}) {
        TBitmap32 b;
        bool hasAlpha = false;
        LoadPngToBitmap32(b, Fixture(name), hasAlpha);
        const std::vector<uint8_t> want = FfmpegBgra(Fixture(name));
        ASSERT_EQ(want.size(), size_t(W * H * 4)) << name;
        // The bitmap's pixel memory is read byte by byte and must match ffmpeg's blue, green, red,
        // alpha order exactly.
        const auto* got = reinterpret_cast<const uint8_t*>(b.Bits());
        EXPECT_EQ(std::vector<uint8_t>(got, got + want.size()), want) << name;
    }
}

}  // namespace
