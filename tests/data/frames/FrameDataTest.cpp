/*
 * Exercises the frame pixel buffer and its helpers: construction, resizing and views, clipped
 * pixel access, the colour byte order, the stream and DIB forms, blits and draw routines, the
 * 32-bit bitmap conversions, the row-conversion forms, colour utilities and the throttled message
 * pump. The helpers in the anonymous namespace build frames with known bytes and reset Modified,
 * so a test can tell whether a later call wrote anything. The only shared state is the fake tick
 * counter, and its scope guard restores the real tick source and clears the pump hook on exit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "platform/Ticks.h"

using namespace glimora;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies exactly ByteSize() bytes, so a comparison covers the whole buffer and nothing past it; a
// 2 x 3 frame gives 18 bytes, three per pixel.
Bytes BitsOf(const TFrameData& f) { return Bytes(f.Bits, f.Bits + f.ByteSize()); }

// A frame whose every byte differs from its neighbours: byte i = first + i.
std::unique_ptr<TFrameData> Numbered(int h, int w, uint8_t first = 1)
{
    // Byte i is first + i, wrapping past 255 through the uint8_t cast, so every pixel and channel
    // can be told apart in a failure message.
    auto f = std::make_unique<TFrameData>(h, w);
    for (size_t i = 0; i < f->ByteSize(); ++i)
        f->Bits[i] = uint8_t(first + i);
    // Cleared after the fill so a test can check that a refused or out-of-range write leaves the
    // flag false.
    f->Modified = false;
    return f;
}

// Like Numbered, but every pixel gets the same colour, and Modified is cleared after Fill for the
// same reason.
std::unique_ptr<TFrameData> Filled(int h, int w, TColor c)
{
    auto f = std::make_unique<TFrameData>(h, w);
    f->Fill(c);
    f->Modified = false;
    return f;
}

// Returns the stored byte order by listing the B, G, R fields; RGB(0x11, 0x22, 0x33) comes back as
// {0x33, 0x22, 0x11}.
Bytes Px(const TFrameData& f, int y, int x)
{
    TRGBBytes v = f.GetPixelRGB(y, x);
    return {v.B, v.G, v.R};
}

// Takes the save routine as a member pointer, so one helper captures the bytes of both
// SaveToStream and SaveToDIB.
Bytes Saved(const TFrameData& f, void (TFrameData::*save)(TStream&) const)
{
    TMemoryStream m;
    (f.*save)(m);
    return m.Bytes();
}

}  // namespace

TEST(FrameData, CreateTakesHeightFirstAndClampsToZero)
{
    // The constructor takes height before width: Width reads 3 and Height 2, giving 2 * 3 * 3 = 18
    // zero bytes.
    TFrameData f(2, 3);
    EXPECT_EQ(f.Width, 3);
    EXPECT_EQ(f.Height, 2);
    EXPECT_EQ(BitsOf(f), Bytes(18, 0));
    EXPECT_FALSE(f.Modified);
    EXPECT_EQ(f.PixelMode, 2);
    EXPECT_EQ(f.DrawMode, 0);
    EXPECT_EQ(f.ChannelMask, 7);
    EXPECT_EQ(f.ColorKey, 0u);
    // A zero or negative height is clamped to 0, while the width is kept as given.
    for (int h : {0, -1}) {
        TFrameData g(h, 5);
        EXPECT_EQ(g.Height, 0);
        EXPECT_EQ(g.Width, 5);
        EXPECT_TRUE(g.IsEmpty());
    }
}

TEST(FrameData, AViewKeepsItsSizeAndIsNeverResized)
{
    // With false, CreateEx makes a view: the height is kept unclamped at -1 and no pixel buffer is
    // allocated.
    std::unique_ptr<TFrameData> v(TFrameData::CreateEx(-1, 4, false));
    EXPECT_EQ(v->Height, -1);
    EXPECT_EQ(v->Bits, nullptr);
    EXPECT_TRUE(v->IsEmpty());
    std::unique_ptr<TFrameData> w(TFrameData::CreateEx(2, 2, false));
    uint8_t buffer[12] = {};
    w->Bits = buffer;
    // Pixel (1, 1) of a 2 x 2 view starts at (1 * 2 + 1) * 3 = 9 in the attached buffer, and the
    // first brace value is the blue byte stored there.
    w->SetPixelRGB(1, 1, {1, 2, 3});
    EXPECT_EQ(buffer[9], 1);
    // A view cannot change size; asking for its current size is accepted as a no-op.
    EXPECT_THROW(w->SetSize(3, 3), EInvalidOperation);
    w->SetSize(2, 2);  // same size: nothing to do
    w->Bits = nullptr;
    // With Bits detached, reads give black and the writes and Fill below must simply do nothing.
    EXPECT_EQ(Px(*w, 0, 0), Bytes({0, 0, 0}));  // unattached: reads black, writes nothing
    w->SetPixelColor(0, 0, clWhite);
    w->Fill(clWhite);
}

TEST(FrameData, ResizingKeepsTheLeadingBytesAndRefusesAbsurdSizes)
{
    auto f = Numbered(1, 2);
    // The 1 x 2 frame had six bytes, 1..6; the new size holds nine, so the first six are kept and
    // the rest are zeroed.
    f->SetSize(3, 1);
    EXPECT_EQ(BitsOf(*f), Bytes({1, 2, 3, 4, 5, 6, 0, 0, 0}));
    f->SetHeight(0);
    // A zero height releases the buffer yet keeps the width.
    EXPECT_EQ(f->Bits, nullptr);
    EXPECT_EQ(f->Width, 3);
    // 100000 * 100000 * 3 bytes is far too large, so construction throws; the resize below throws
    // as well and leaves Width 3 and Height 0 as they were.
    EXPECT_THROW(TFrameData(100000, 100000), EOutOfMemory);
    EXPECT_THROW(f->SetSize(INT32_MAX, INT32_MAX), EOutOfMemory);
    EXPECT_EQ(f->Width, 3);
    EXPECT_EQ(f->Height, 0);
}

TEST(FrameData, PixelsOutsideReadBlackAndIgnoreWrites)
{
    auto f = Numbered(2, 3);
    const Bytes before = BitsOf(*f);
    // Each position is outside the 2 x 3 frame, including the extremes where y * width arithmetic
    // could overflow.
    const int at[][2] = {{0, 3}, {2, 0}, {-1, 0}, {0, -1}, {INT32_MIN, INT32_MAX}};
    for (auto [y, x] : at) {
        EXPECT_EQ(Px(*f, y, x), Bytes({0, 0, 0}));
        EXPECT_EQ(f->GetPixelColor(y, x), 0u);
        f->SetPixelRGB(y, x, {9, 9, 9});
        f->SetPixelColor(y, x, clWhite);
    }
    // All writes were ignored, so neither the bytes nor Modified changed.
    EXPECT_EQ(BitsOf(*f), before);
    EXPECT_FALSE(f->Modified);
}

TEST(FrameData, ColoursAreStoredBlueFirst)
{
    TFrameData f(1, 2);
    // Stored blue first: RGB(0x11, 0x22, 0x33) lands as 0x33, 0x22, 0x11, and setting a pixel sets
    // Modified.
    f.SetPixelColor(0, 0, RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(Px(f, 0, 0), Bytes({0x33, 0x22, 0x11}));
    EXPECT_EQ(f.GetPixelColor(0, 0), RGB(0x11, 0x22, 0x33));
    EXPECT_TRUE(f.Modified);
    // Pixel mode 0 keeps red first, halved, and doubles on the way back.
    f.SetPixelMode(0);
    // In mode 0, R 0x11, G 0x22 and B 0xF3 are halved to 0x08, 0x11, 0x79 and stored in that
    // order; doubling them back gives 0x10, 0x22, 0xF2, so each low bit is lost.
    f.SetPixelColor(0, 1, RGB(0x11, 0x22, 0xF3));
    EXPECT_EQ(Px(f, 0, 1), Bytes({0x08, 0x11, 0x79}));
    EXPECT_EQ(f.GetPixelColor(0, 1), RGB(0x10, 0x22, 0xF2));
}

TEST(FrameData, StreamFormStoresHalvedRedFirst)
{
    TFrameData f(1, 1);
    f.SetPixelRGB(0, 0, {0x33, 0x22, 0x11});
    // The stream form halves each channel and writes red first: blue 0x33, green 0x22, red 0x11
    // become 0x08, 0x11, 0x19.
    EXPECT_EQ(Saved(f, &TFrameData::SaveToStream), Bytes({0x08, 0x11, 0x19}));
    TReadOnlyMemoryStream in("\x08\x11\x19", 3);
    f.Modified = false;
    // Loading doubles 0x08, 0x11, 0x19 back to red 0x10, green 0x22 and blue 0x32, and stores them
    // blue first; a load sets Modified.
    f.LoadFromStream(in);
    EXPECT_EQ(BitsOf(f), Bytes({0x32, 0x22, 0x10}));
    EXPECT_TRUE(f.Modified);

    // Every byte value: a save and load keeps the top seven bits.
    TFrameData all(1, 86);
    for (int i = 0; i < 256; ++i)
        all.Bits[i] = uint8_t(i);
    TMemoryStream m;
    all.SaveToStream(m);
    EXPECT_EQ(m.Size(), 258);
    m.SetPosition(0);
    TFrameData back(1, 86);
    back.LoadFromStream(m);
    // Halving and doubling drops only the lowest bit, so each value i comes back as i & 0xFE.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(back.Bits[i], uint8_t(i & 0xFE)) << i;
}

TEST(FrameData, AShortStreamLeavesThePixelsAsTheyWere)
{
    // A 2 x 2 frame needs 12 bytes; both streams are shorter, so each load throws before touching
    // the pixels or Modified.
    auto f = Numbered(2, 2);
    const Bytes before = BitsOf(*f);
    TReadOnlyMemoryStream in("\x01\x02\x03\x04\x05", 5);
    EXPECT_THROW(f->LoadFromStream(in), EReadError);
    TReadOnlyMemoryStream dib("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    EXPECT_THROW(f->LoadFromDIB(dib), EReadError);
    EXPECT_EQ(BitsOf(*f), before);
    EXPECT_FALSE(f->Modified);
}

TEST(FrameData, DIBRowsRunBottomUpPaddedToFourBytes)
{
    // Each 5-pixel row is 15 bytes, padded to 16; rows are written bottom row first, so the
    // expected bytes list row 1 and then row 0.
    auto f = Numbered(2, 5);
    const Bytes dib = Saved(*f, &TFrameData::SaveToDIB);
    Bytes want;
    for (int row : {1, 0}) {
        for (int i = 0; i < 15; ++i)
            want.push_back(uint8_t(1 + row * 15 + i));
        want.push_back(0);
    }
    EXPECT_EQ(dib, want);
    EXPECT_FALSE(f->Modified);
    TFrameData g(2, 5);
    TReadOnlyMemoryStream in(dib.data(), int64_t(dib.size()));
    g.LoadFromDIB(in);
    EXPECT_EQ(BitsOf(g), BitsOf(*f));
    // The load consumes the padding bytes as well, leaving nothing unread.
    EXPECT_EQ(in.Remaining(), 0);
}

// An outside decoder reads SaveToDIB's pixel block behind a BMP header back
// to exactly the frame's bytes.
TEST(FrameData, SaveToDIBDecodesWithFFmpeg)
{
    // The check skips the test when the outside decoder is not installed instead of failing it.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg not installed";
    const int w = 7, h = 3;
    // A width of 7 makes each row 21 bytes, so every DIB row carries three padding bytes that the
    // decoder must skip.
    auto f = Numbered(h, w, 17);
    TMemoryStream pixels;
    f->SaveToDIB(pixels);

    // A 14-byte file header and a 40-byte info header are placed before the pixels, which
    // therefore start at offset 54.
    TMemoryStream bmp;
    bmp.WriteByte('B');
    bmp.WriteByte('M');
    bmp.WriteUInt32(uint32_t(14 + 40 + pixels.Size()));
    bmp.WriteUInt32(0);
    bmp.WriteUInt32(14 + 40);
    bmp.WriteUInt32(40);
    bmp.WriteInt32(w);
    bmp.WriteInt32(h);  // positive height: bottom-up rows
    bmp.WriteUInt16(1);
    bmp.WriteUInt16(24);
    bmp.WriteUInt32(0);
    bmp.WriteUInt32(uint32_t(pixels.Size()));
    bmp.WriteInt32(2835);
    bmp.WriteInt32(2835);
    bmp.WriteUInt32(0);
    bmp.WriteUInt32(0);
    pixels.SetPosition(0);
    bmp.CopyFrom(pixels, 0);
    const std::string path = UserDataDir() + "odd.bmp";
    bmp.SaveToFile(path);

    // The decoder writes raw top-down bgr24 rows without padding, which is the frame's own layout,
    // so the output compares directly with BitsOf.
    const std::string cmd = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 -";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    Bytes decoded;
    uint8_t buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        decoded.insert(decoded.end(), buf, buf + n);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(decoded, BitsOf(*f));
}

TEST(FrameData, AssignAndCloneCopySizeAndPixelsOnly)
{
    auto src = Numbered(2, 3);
    src->DrawMode = 3;
    src->ChannelMask = 1;
    TFrameData dst(5, 5);
    // Assign takes the size and pixels but not the draw settings: DrawMode and ChannelMask stay at
    // their defaults of 0 and 7.
    dst.Assign(*src);
    EXPECT_EQ(dst.Width, 3);
    EXPECT_EQ(dst.Height, 2);
    EXPECT_EQ(BitsOf(dst), BitsOf(*src));
    EXPECT_EQ(dst.DrawMode, 0);
    EXPECT_EQ(dst.ChannelMask, 7);
    EXPECT_TRUE(dst.Modified);
    // A clone owns a separate buffer holding equal bytes.
    std::unique_ptr<TFrameData> c(src->Clone());
    EXPECT_EQ(BitsOf(*c), BitsOf(*src));
    EXPECT_NE(c->Bits, src->Bits);
    // Assigning a frame to itself must leave its bytes intact.
    dst.Assign(dst);
    EXPECT_EQ(BitsOf(dst), BitsOf(*src));
}

TEST(FrameData, FillRectFillsOnlyTheClippedRectangle)
{
    // Rectangles are Left, Top, Right, Bottom with right and bottom exclusive: {1, 0, 3, 2} fills
    // columns 1-2 of rows 0-1. Extreme bounds clip to the whole frame, while inverted or off-frame
    // rectangles fill nothing.
    struct Case {
        TRect r;
        const char* rows;  // x = filled
    } cases[] = {
        {{1, 0, 3, 2}, ".xx.|.xx.|...."},
        {{-5, 2, 2, 99}, "....|....|xx.."},
        {{3, -9, 99, 1}, "...x|....|...."},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, "xxxx|xxxx|xxxx"},
        {{2, 2, 1, 3}, "....|....|...."},
        {{0, 3, 4, 9}, "....|....|...."},
    };
    for (const auto& c : cases) {
        TFrameData f(3, 4);
        f.FillRect(c.r, clWhite);
        std::string got;
        for (int y = 0; y < 3; ++y) {
            if (y)
                got += '|';
            for (int x = 0; x < 4; ++x)
                got += f.GetPixelColor(y, x) == clWhite ? 'x' : '.';
        }
        EXPECT_EQ(got, c.rows) << c.r.Left << "," << c.r.Top << "," << c.r.Right << "," << c.r.Bottom;
    }
}

TEST(FrameData, FlipsSwapRowsAndColumns)
{
    // A row of three pixels is 9 bytes, so pixel (y, x) starts with byte 9y + 3x.
    auto f = Numbered(2, 3, 0);  // pixel (y, x) has first byte 9y + 3x
    auto first = [](const TFrameData& g, int y, int x) { return int(g.GetPixelRGB(y, x).B); };
    // Row 0 becomes 6, 3, 0, and (1, 2) takes the old (1, 0), which is 9.
    f->FlipHorizontal();
    EXPECT_EQ(first(*f, 0, 0), 6);
    EXPECT_EQ(first(*f, 0, 1), 3);  // the middle column stays
    EXPECT_EQ(first(*f, 1, 2), 9);
    f->FlipVertical();
    // After both flips, (0, 0) holds the original (1, 2): 9 + 6 = 15.
    EXPECT_EQ(first(*f, 0, 0), 15);
    EXPECT_TRUE(f->Modified);

    // In a 3 x 3 frame the first byte is 9y + 3x; row 2 lies outside the clipped rectangle, so (2,
    // 1) keeps 18 + 3 = 21.
    auto g = Numbered(3, 3, 0);
    g->FlipHorizontalRect({1, -4, 10, 2});  // clipped to columns 1-2, rows 0-1
    EXPECT_EQ(first(*g, 0, 1), 6);
    EXPECT_EQ(first(*g, 0, 2), 3);
    EXPECT_EQ(first(*g, 2, 1), 21);
    g->FlipVerticalRect({-1, 1, 1, 77});  // column 0, rows 1-2
    EXPECT_EQ(first(*g, 0, 0), 0);
    // Rows 1 and 2 of column 0 swap, so (1, 0) gets 18 and (2, 0) gets 9, while row 0 keeps 0.
    EXPECT_EQ(first(*g, 1, 0), 18);
    EXPECT_EQ(first(*g, 2, 0), 9);
}

TEST(FrameData, CopyRect)
{
    auto f = Numbered(3, 4);
    std::unique_ptr<TFrameData> all(f->CopyRect(f->BoundsRect()));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(BitsOf(*all), BitsOf(*f));
    // A rectangle wider or taller than the frame gives null, but one that fits in size yet runs
    // past an edge is copied, with black where the frame has no pixels.
    EXPECT_EQ(f->CopyRect({0, 0, 5, 1}), nullptr);
    EXPECT_EQ(f->CopyRect({0, 0, 1, 4}), nullptr);
    std::unique_ptr<TFrameData> part(f->CopyRect({1, 1, 3, 3}));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Width, 2);
    EXPECT_EQ(Px(*part, 0, 0), Px(*f, 1, 1));
    EXPECT_EQ(Px(*part, 1, 1), Px(*f, 2, 2));
    std::unique_ptr<TFrameData> outside(f->CopyRect({3, 2, 5, 4}));  // partly beyond: the rest stays black
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(Px(*outside, 0, 0), Px(*f, 2, 3));
    EXPECT_EQ(Px(*outside, 1, 1), Bytes({0, 0, 0}));
}

TEST(FrameData, DrawAtPlacesTheSourceByItsOffset)
{
    auto src = Numbered(1, 4, 100);
    TFrameData dst(1, 4);
    // At x offset -2, target columns 0 and 1 take source columns 2 and 3, and column 2 has no
    // source pixel, so it stays black.
    dst.DrawAt(-2, 0, src.get());
    EXPECT_EQ(Px(dst, 0, 0), Px(*src, 0, 2));
    EXPECT_EQ(Px(dst, 0, 1), Px(*src, 0, 3));
    EXPECT_EQ(Px(dst, 0, 2), Bytes({0, 0, 0}));

    auto target = Numbered(2, 2);
    const Bytes before = BitsOf(*target);
    // With draw mode 1 on the source, the target bytes do not change, but the draw still sets
    // Modified.
    src->DrawMode = 1;
    target->DrawAt(0, 0, src.get());
    EXPECT_EQ(BitsOf(*target), before);
    EXPECT_TRUE(target->Modified);
}

TEST(FrameData, KeyedAndMaskedBlits)
{
    auto src = Numbered(1, 3, 50);
    src->SetPixelColor(0, 1, clBlack);
    // Draw mode 3 skips black source pixels, so the middle target pixel keeps RGB(1, 2, 3).
    src->DrawMode = 3;
    auto dst = Filled(1, 3, RGB(1, 2, 3));
    dst->Draw(src.get());
    EXPECT_EQ(Px(*dst, 0, 0), Px(*src, 0, 0));
    EXPECT_EQ(dst->GetPixelColor(0, 1), RGB(1, 2, 3));
    EXPECT_EQ(Px(*dst, 0, 2), Px(*src, 0, 2));

    src->DrawMode = 0;
    // Channel mask 4 copies only the third stored byte: the target stored as {3, 2, 1} becomes {3,
    // 2, source third byte}.
    src->ChannelMask = 4;
    dst = Filled(1, 3, RGB(1, 2, 3));
    dst->Draw(src.get());
    EXPECT_EQ(Px(*dst, 0, 0), Bytes({3, 2, src->Bits[2]}));
    EXPECT_EQ(Px(*dst, 0, 1), Bytes({3, 2, 0}));
}

TEST(FrameData, BlitsClipOnBothSides)
{
    // Arguments are the target offset, the target clip rectangle, the source and the source
    // rectangle; the source is a white 4 x 4 on a 3 x 4 target.
    struct Case {
        int x, y;
        TRect destRect, srcRect;
        int written;  // target pixels that change
    } cases[] = {
        {2, 1, {0, 0, 4, 3}, {0, 0, 4, 4}, 4},
        {-3, -3, {0, 0, 4, 3}, {0, 0, 4, 4}, 1},
        {0, 0, {1, 1, 2, 2}, {0, 0, 4, 4}, 1},
        {0, 0, {0, 0, 4, 3}, {-2, -2, 2, 2}, 2 * 1},
        {INT32_MAX, INT32_MAX, {0, 0, 4, 3}, {0, 0, 4, 4}, 0},
        {INT32_MIN, 0, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MIN, 0, INT32_MAX, 4}, 4 * 3},
        {9, 0, {0, 0, 4, 3}, {0, 0, 4, 4}, 0},
    };
    auto src = Filled(4, 4, clWhite);
    for (const auto& c : cases) {
        TFrameData dst(3, 4);
        BlitFrame(&dst, c.x, c.y, c.destRect, src.get(), c.srcRect);
        int written = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                written += dst.GetPixelColor(y, x) == clWhite;
        EXPECT_EQ(written, c.written) << c.x << "," << c.y;
        // Every case sets Modified, even those that write no pixel.
        EXPECT_TRUE(dst.Modified);
    }
    TFrameData dst(1, 1);
    // A null source or null target is ignored and does not mark the target.
    BlitFrame(&dst, 0, 0, dst.BoundsRect(), nullptr, {});
    BlitFrame(nullptr, 0, 0, {}, src.get(), {});
    EXPECT_FALSE(dst.Modified);
}

TEST(FrameData, AFrameDrawnOntoItselfCopiesFromTheOriginal)
{
    auto f = Numbered(1, 4, 0);
    // Drawing at x 1 onto itself reads the original pixels: pixels 1-3 take the old pixels 0-2,
    // giving 0,1,2 | 0,1,2 | 3,4,5 | 6,7,8 instead of pixel 0 smeared along the row.
    f->DrawAt(1, 0, f.get());
    EXPECT_EQ(BitsOf(*f), Bytes({0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    f = Numbered(1, 4, 0);
    // Mask 3 copies only the first two bytes of each pixel, so the third bytes keep 5, 8 and 11.
    f->ChannelMask = 3;
    f->DrawAt(1, 0, f.get());
    EXPECT_EQ(BitsOf(*f), Bytes({0, 1, 2, 0, 1, 5, 3, 4, 8, 6, 7, 11}));
}

TEST(FrameData, BlendPixelModes)
{
    // The stored source bytes {10, 200, 30} read as blue 10, green 200, red 30, which is RGB(30,
    // 200, 10).
    const uint8_t src[3] = {10, 200, 30};
    struct Case {
        int mode;
        Bytes target, want;
        TColor key = 0;
    } cases[] = {
        {0, {50, 50, 50}, {10, 200, 30}},
        {1, {50, 50, 50}, {50, 200, 50}},
        {2, {50, 50, 50}, {10, 50, 30}},
        {3, {50, 50, 50}, {50, 50, 50}},
        {4, {50, 50, 50}, {10, 200, 30}, RGB(10, 200, 30)},
        {4, {50, 50, 50}, {50, 50, 50}, RGB(30, 200, 10)},
        {5, {50, 50, 50}, {50, 50, 50}},
        {-1, {50, 50, 50}, {50, 50, 50}},
    };
    for (auto c : cases) {
        BlendPixel(c.target.data(), src, c.mode, c.key);
        EXPECT_EQ(c.target, c.want) << c.mode;
    }
    uint8_t t[3] = {5, 6, 7};
    const uint8_t black[3] = {0, 0, 0};
    // In mode 3 a black source turns the target black, whereas the non-black source above left it
    // at 50.
    BlendPixel(t, black, 3, 0);
    EXPECT_EQ(Bytes(t, t + 3), Bytes({0, 0, 0}));
}

// The eight routines on a 3 x 2 target with a 2 x 2 source at (1, 0)-(3, 2).
TEST(FrameData, DrawRoutinesByIndex)
{
    // A row of two pixels is 6 bytes, so a, b, c and d start with 0, 3, 6 and 9.
    auto src = Numbered(2, 2, 0);  // pixels a=(0,0) b=(0,1) c=(1,0) d=(1,1): first bytes 0 3 6 9
    const TRect r{1, 0, 3, 2};
    struct Case {
        int index;
        int want[2][3];  // first byte of each target pixel, -1 = untouched (50)
    } cases[] = {
        {0, {{-1, 0, 3}, {-1, 6, 9}}}, {1, {{-1, 3, 0}, {-1, 9, 6}}}, {2, {{-1, 6, 9}, {-1, 0, 3}}},
        {3, {{-1, 0, 3}, {-1, 6, 9}}}, {4, {{-1, 0, 3}, {-1, 6, 9}}}, {5, {{-1, 3, 0}, {-1, 9, 6}}},
        {6, {{-1, 6, 9}, {-1, 0, 3}}}, {7, {{-1, 0, 3}, {-1, 6, 9}}}, {8, {{-1, -1, -1}, {-1, -1, -1}}},
    };
    for (const auto& c : cases) {
        auto t = Filled(2, 3, RGB(50, 50, 50));
        t->DrawRoutine(c.index, src.get(), r, 0, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                int want = c.want[y][x] < 0 ? 50 : c.want[y][x];
                EXPECT_EQ(t->GetPixelRGB(y, x).B, want) << "routine " << c.index << " at " << y << "," << x;
            }
        // Routines 0 to 7 mark the target; index 8 draws nothing and leaves Modified false.
        EXPECT_EQ(t->Modified, c.index < 8) << c.index;
    }
    // Mirrored paste H needs an exact fit; V and plain paste write black outside the source.
    auto t = Filled(2, 3, RGB(50, 50, 50));
    // A 3-wide rectangle does not fit the 2-wide source exactly, so the horizontal mirror writes
    // nothing.
    t->PasteMirroredH(src.get(), {0, 0, 3, 2});
    EXPECT_EQ(t->GetPixelRGB(0, 0).B, 50);
    t->PasteMirroredV(src.get(), {0, 0, 3, 2});
    EXPECT_EQ(t->GetPixelRGB(0, 2).B, 0);
    // The vertical mirror puts source row 0 into target row 1, so (1, 1) gets b, which is 3, and
    // column 2 has no source pixel and is written black.
    EXPECT_EQ(t->GetPixelRGB(1, 1).B, 3);
}

// Rectangles and indexes out of range stay inside both buffers; the sanitizer
// build turns any stray access into a failure.
TEST(FrameData, OutOfRangeRectanglesStayInsideMemory)
{
    const TRect rects[] = {
        {-5, -5, 2, 2}, {2, 1, 50, 50}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {3, 3, -3, -3},
        {INT32_MAX - 1, 0, INT32_MAX, 1}, {0, INT32_MIN, 1, INT32_MIN + 2},
    };
    auto src = Numbered(2, 2);
    for (const TRect& r : rects) {
        for (int routine = -1; routine <= 8; ++routine) {
            auto t = Filled(3, 4, clWhite);
            // The index runs one past each end of the table, and the mode argument routine % 5 is
            // -1 for routine -1, so unknown indexes and modes are exercised too.
            t->DrawRoutine(routine, src.get(), r, routine % 5, clWhite);
            t->DrawRoutine(routine, nullptr, r, 0, 0);
        }
        auto t = Filled(3, 4, clWhite);
        t->FillRect(r, clBlack);
        t->FlipHorizontalRect(r);
        t->FlipVerticalRect(r);
        t->PasteFrame(src.get(), r);
        t->DrawRect(r, r, src.get());
        t->DrawRect(r, src->BoundsRect(), t.get());
        // CopyRect may return null here, and deleting null is harmless.
        delete t->CopyRect(r);
    }
    // A source smaller than the rectangle draws only where it has pixels.
    auto t = Filled(3, 4, clWhite);
    // Only the 2 x 2 corner that the source covers is drawn; pixel (2, 3) stays white.
    t->DrawBlended(src.get(), t->BoundsRect(), 0, 0);
    EXPECT_EQ(Px(*t, 1, 1), Px(*src, 1, 1));
    EXPECT_EQ(t->GetPixelColor(2, 3), clWhite);
}

TEST(FrameData, Bitmap32ConversionsKeepAlphaAndRoundTrip)
{
    // Sizes that run the wide rounds, the sixteen-pixel blocks and the remainder.
    const int sizes[][2] = {{3, 37}, {1, 16}, {1, 17}, {2, 33}, {1, 1}};
    for (auto [h, w] : sizes) {
        auto f = Numbered(h, w, uint8_t(w));
        TBitmap32 bmp(w, h);
        // The 0x5A alpha must survive while the three stored bytes fill the low 24 bits of each
        // pixel.
        bmp.Clear(0x5A000000);
        FrameDataToBitmap32(bmp, *f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = f->PixelPtr(y, x);
                ASSERT_EQ(bmp.Pixel(x, y), 0x5A000000u | p[0] | (p[1] << 8) | (p[2] << 16)) << w << ":" << x;
            }
        // Starting at 1 x 1 checks that the reverse conversion resizes the frame to the bitmap and
        // sets Modified.
        TFrameData back(1, 1);
        Bitmap32ToFrameData(bmp, back);
        EXPECT_EQ(back.Width, w);
        EXPECT_EQ(back.Height, h);
        EXPECT_EQ(BitsOf(back), BitsOf(*f)) << w;
        EXPECT_TRUE(back.Modified);
    }
    auto f = Numbered(3, 37, 7);
    TBitmap32 bmp;
    FrameDataToBitmap32(bmp, *f);
    // A bitmap of the wrong size is resized to the frame's 37 columns.
    TBitmap32 other(2, 2);
    FrameDataToBitmap32(other, *f);
    EXPECT_EQ(other.Width(), 37);
    std::unique_ptr<TFrameData> g(FrameDataFromBitmap32(bmp));
    EXPECT_EQ(BitsOf(*g), BitsOf(*f));
    auto b2 = Bitmap32FromFrameData(*f);
    // Only the low 24 bits are compared, since the alpha of a bitmap made from a frame is not
    // pinned by this test.
    EXPECT_EQ(b2->Pixel(36, 2) & 0xFFFFFF, bmp.Pixel(36, 2) & 0xFFFFFF);
}

// Channel c of pixel i takes every byte value once in each 256 pixels, a
// different one in each channel.
uint8_t ChannelByte(size_t i, int c) { return uint8_t(i * (2 * c + 1) + 37 * c); }

TEST(FrameData, EveryRowFormGivesThePlainFormsBytes)
{
    // The first form must be "plain"; it alone is checked against the definition, and every other
    // form must then produce its exact bytes.
    const std::vector<TFrameRowForm> forms = FrameRowForms();
    ASSERT_FALSE(forms.empty());
    ASSERT_STREQ(forms.front().Name, "plain");
    // Around every round width of every form, plus whole rows of all byte values.
    const size_t counts[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,   11,  12,  15,  16,   17,   31,
                             32, 33, 34, 35, 36, 47, 48, 63, 64,  65,  95,  96,  97,   255,  256, 257, 1921};
    constexpr uint8_t kGuard = 0xEE;
    for (size_t n : counts)
        for (size_t shift : {0u, 1u}) {  // unaligned starts as well
            // The sources end exactly where their pixels end, so the sanitizer
            // build sees any read past them; the targets carry guard bytes.
            Bytes frame(shift + n * 3);
            std::vector<TColor32> bits(shift + n);
            // Four extra words of 0xEEEEEEEE follow the n alpha words, so a write past n pixels
            // shows up in the comparison.
            std::vector<TColor32> alphas(n + 4, 0xEEEEEEEEu);
            for (size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 3; ++c)
                    frame[shift + i * 3 + size_t(c)] = ChannelByte(i, c);
                bits[shift + i] = TColor32(ChannelByte(i, 0)) | TColor32(ChannelByte(i, 1)) << 8 |
                                  TColor32(ChannelByte(i, 2)) << 16 | TColor32(ChannelByte(i, 3)) << 24;
                // Each target word starts with its own alpha and a low 0xABCDEF; ToBits must keep
                // that alpha and replace the low three bytes.
                alphas[i] = TColor32(ChannelByte(i + 5, 3)) << 24 | 0x00ABCDEFu;
            }
            std::vector<TColor32> plainBits;
            Bytes plainFrame;
            for (const TFrameRowForm& form : forms) {
                std::vector<TColor32> toBits = alphas;
                form.ToBits(frame.data() + shift, toBits.data(), n);
                // ToFrame writes three bytes per pixel and drops the source alpha; the four guard
                // bytes after them must stay 0xEE.
                Bytes toFrame(n * 3 + 4, kGuard);
                form.ToFrame(bits.data() + shift, toFrame.data(), n);
                if (plainBits.empty()) {
                    // The plain form itself against the definition, byte by byte.
                    for (size_t i = 0; i < n; ++i) {
                        const TColor32 want = (alphas[i] & 0xFF000000u) | ChannelByte(i, 0) |
                                              TColor32(ChannelByte(i, 1)) << 8 | TColor32(ChannelByte(i, 2)) << 16;
                        ASSERT_EQ(toBits[i], want) << n << " pixel " << i;
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(toFrame[i * 3 + size_t(c)], ChannelByte(i, c)) << n << " pixel " << i;
                    }
                    EXPECT_EQ(std::vector<TColor32>(toBits.begin() + std::ptrdiff_t(n), toBits.end()),
                              std::vector<TColor32>(4, 0xEEEEEEEEu));
                    EXPECT_EQ(Bytes(toFrame.begin() + std::ptrdiff_t(n * 3), toFrame.end()), Bytes(4, kGuard));
                    plainBits = toBits;
                    plainFrame = toFrame;
                    continue;
                }
                EXPECT_EQ(toBits, plainBits) << form.Name << " to bits, " << n << " pixels, shift " << shift;
                EXPECT_EQ(toFrame, plainFrame) << form.Name << " to frame, " << n << " pixels, shift " << shift;
            }
        }
}

TEST(FrameData, RenderFrameDataByPixelType)
{
    TFrameData f(1, 1);
    // Stored bytes 0x10, 0x20, 0x30; a plain RGB render gives 0x302010, with 0x30 in bits 16-23.
    f.SetPixelRGB(0, 0, {0x10, 0x20, 0x30});
    struct Case {
        TPixelRGBType type;
        uint32_t rgb;
    } cases[] = {
        {ptRGB, 0x302010}, {ptRGBW, 0x302010}, {ptRW, 0x303030}, {ptRY, 0x303000}, {TPixelRGBType(9), 0x302010},
    };
    for (const auto& c : cases) {
        TBitmap32 bmp;
        RenderFrameData(f, bmp, c.type);
        ASSERT_EQ(bmp.Width(), 1);
        EXPECT_EQ(bmp.Pixel(0, 0) & 0xFFFFFF, c.rgb) << int(c.type);
    }
}

TEST(FrameData, ColourHelpers)
{
    uint8_t b[3];
    // A TColor holds red in its low byte, so 0x00332211 is stored blue first as 0x33, 0x22, 0x11.
    ColorToBGR(0x00332211, b);
    EXPECT_EQ(Bytes(b, b + 3), Bytes({0x33, 0x22, 0x11}));
    EXPECT_EQ(BGRToColor(b), 0x00332211u);
    EXPECT_TRUE(IsGrayColor(0x00777777));
    // Gray and yellow ignore the top byte; yellow needs equal red and green with zero blue, so
    // RGB(9, 8, 0) is not yellow.
    EXPECT_TRUE(IsGrayColor(0xFF777777));
    EXPECT_FALSE(IsGrayColor(0x00777776));
    EXPECT_TRUE(IsYellowColor(RGB(9, 9, 0)));
    EXPECT_TRUE(IsYellowColor(0xFF000000 | RGB(9, 9, 0)));
    EXPECT_FALSE(IsYellowColor(RGB(0, 9, 9)));
    EXPECT_FALSE(IsYellowColor(RGB(9, 8, 0)));
    EXPECT_TRUE(SameRGB(0x01123456, 0x02123456));
    EXPECT_FALSE(SameRGB(0x123456, 0x123457));
    EXPECT_EQ(SwapEndian32(0x11223344), 0x44332211u);
    EXPECT_EQ(SwapEndian16(0x1122), 0x2211);
    uint8_t h[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // The first four bytes are reversed, bytes 4-11 are swapped in pairs, and the last two are
    // left as they are.
    SwapFrameFileHeader(h);
    EXPECT_EQ(Bytes(h, h + 14), Bytes({4, 3, 2, 1, 6, 5, 8, 7, 10, 9, 12, 11, 13, 14}));
}

namespace {

// A clock the test moves by hand; restored to the real one on scope exit.
uint32_t gFakeTicks = 0;
// Returns whatever the test last stored, so elapsed time is set exactly by hand.
uint32_t FakeTicks() { return gFakeTicks; }

struct TFakeClock {
    TTickSource Saved;
    // SetTickSource returns the previous source, which is kept for the destructor to put back.
    explicit TFakeClock(uint32_t Start) : Saved(SetTickSource(&FakeTicks)) { gFakeTicks = Start; }
    ~TFakeClock()
    {
        SetTickSource(Saved);
        // The hook is cleared too, so a hook that captures a test's locals is not called after the
        // test has ended.
        SetMessagePumpHook(nullptr);
    }
};

}  // namespace

// A pump fires only once more than 200 ticks have passed since the reset or the last pump: 199 and
// 200 do nothing and 201 fires.
TEST(FrameData, PumpMessagesAtMostEvery200ms)
{
    // The second start is just before the 32-bit tick wraps, so the wait
    // crosses zero.
    for (uint32_t start : {1000u, 0xFFFFFF40u}) {
        SCOPED_TRACE(start);
        TFakeClock clock(start);
        int pumped = 0;
        SetMessagePumpHook([&] { ++pumped; });
        ResetMessagePump();
        gFakeTicks = start + 199;
        PumpMessages();
        gFakeTicks = start + 200;
        PumpMessages();
        EXPECT_EQ(pumped, 0);
        gFakeTicks = start + 201;
        PumpMessages();
        // The pump restarted the wait, so a second call at the same tick does not fire.
        PumpMessages();  // the pump restarted the wait
        EXPECT_EQ(pumped, 1);
        gFakeTicks = start + 201 + 199;
        PumpMessages();
        EXPECT_EQ(pumped, 1);
        gFakeTicks = start + 201 + 201;
        PumpMessages();
        EXPECT_EQ(pumped, 2);

        SetMessagePumpHook(nullptr);
        gFakeTicks += 1000;
        // With no hook set, a call due to fire does nothing, and the count stays 2.
        PumpMessages();  // without a hook pumping is a no-op
        EXPECT_EQ(pumped, 2);
    }
}
