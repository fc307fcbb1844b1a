#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

using TSetup = std::function<void(TCom&)>;

// A lamp far outside every frame has no cell an int can hold; only its exact
// position is read then.
int32_t CellOf(float v) { return std::fabs(v) < 1e9f ? int32_t(v) : -1; }

void AddLamp(TCom& c, float x, float y, int32_t code = -1)
{
    auto* p = new TLnfData;
    p->FExactX = x;
    p->FExactY = y;
    p->FCellX = CellOf(x);
    p->FCellY = CellOf(y);
    p->FCode = code;
    c.Add(p);
}

void Port(TCom& c, int32_t capacity)
{
    c.FCapacity = capacity;
    c.FCurveGamma = 10;
    c.FCurveLow = 0;
    c.FCurveHigh = 255;
}

// Encodes with the plain and the fast form on twin ports; both must agree.
std::vector<uint8_t> Encode(const TSetup& setup, const TBitmapArray& bitmaps, const TArrayofPixelRGBType& kinds)
{
    TCom plain, fast;
    setup(plain);
    setup(fast);
    plain.EncodeSectionsExactReference(bitmaps, kinds, {});
    fast.EncodeSectionsExact(bitmaps, kinds, {});
    EXPECT_EQ(plain.FBuffer, fast.FBuffer);
    return fast.FBuffer;
}

std::vector<uint8_t> Head(const std::vector<uint8_t>& b, size_t n) { return std::vector<uint8_t>(b.begin(), b.begin() + std::ptrdiff_t(n)); }

// Fills a bitmap with a pattern that differs in every channel of every pixel.
TBitmap32 Pattern(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Pixel(x, y) = Color32(uint8_t(x * 5 + 1), uint8_t(y * 7 + 2), uint8_t(x + y + 3));
    return b;
}

}  // namespace

TEST(ExactEncoder, ColourOrderOfOneSection)
{
    TBitmap32 b(8, 8);
    b.Pixel(3, 4) = 0xFF000000 | 30 << 16 | 20 << 8 | 10;  // stored bytes 10, 20, 30
    auto bytes = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FColorOrder = 2;
            AddLamp(c, 3, 4);
        },
        {&b}, {ptRGB});
    EXPECT_EQ(Head(bytes, 4), (std::vector<uint8_t>{20, 30, 10, 0}));
}

TEST(ExactEncoder, ExactAndWholeCellSampling)
{
    TBitmap32 b(8, 8);
    b.Pixel(2, 4) = Color32(100, 0, 10);
    b.Pixel(3, 4) = Color32(201, 0, 20);
    b.Pixel(0, 4) = Color32(200, 100, 50);
    auto at = [&](bool exact, float x, float y) {
        return Head(Encode(
                        [&](TCom& c) {
                            Port(c, 512);
                            c.FExactSampling = exact;
                            AddLamp(c, x, y);
                        },
                        {&b}, {ptRGB}),
                    3);
    };
    EXPECT_EQ(at(true, 2.5f, 4), (std::vector<uint8_t>{151, 0, 15}));  // half and half, halves up
    EXPECT_EQ(at(false, 2.5f, 4), (std::vector<uint8_t>{100, 0, 10}));
    EXPECT_EQ(at(false, 3.5f, 4), (std::vector<uint8_t>{0, 0, 0}));  // rounds to 4: black there
    EXPECT_EQ(at(true, 3, 4), (std::vector<uint8_t>{201, 0, 20}));
    // Lamps outside the frame read black, also far away and through the blend.
    EXPECT_EQ(at(false, -1, 4), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(at(false, 8, 4), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(at(true, 1e30f, -1e30f), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(at(true, -0.5f, 4), (std::vector<uint8_t>{100, 50, 25}));  // half black from outside
    // Between the last column and the edge the last column is read unblended.
    b.Pixel(7, 4) = Color32(90, 90, 90);
    EXPECT_EQ(at(true, 7.5f, 4), (std::vector<uint8_t>{90, 90, 90}));
    EXPECT_EQ(at(true, 7, 4.25f), (std::vector<uint8_t>{68, 68, 68}));  // (90 x 192 + 0 x 64) / 256 = 67.5
}

TEST(ExactEncoder, SectionsOfDifferentKinds)
{
    TBitmap32 rgb(4, 4), w(4, 4);
    rgb.Pixel(1, 1) = Color32(1, 2, 3);
    w.Pixel(1, 1) = Color32(77, 5, 6);
    auto bytes = Encode(
        [](TCom& c) {
            Port(c, 512);
            AddLamp(c, 1, 1);
        },
        {&rgb, &w}, {ptRGB, ptRW});
    EXPECT_EQ(Head(bytes, 5), (std::vector<uint8_t>{1, 2, 3, 77, 0}));
}

TEST(ExactEncoder, WhiteFirstChannelMode)
{
    TBitmap32 b(4, 4);
    b.Pixel(0, 0) = Color32(200, 120, 50);
    auto bytes = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FChannelMode = 4;
            c.FWPosition = 4;
            AddLamp(c, 0, 0);
            AddLamp(c, 0, 0);
        },
        {&b}, {ptRGBW});
    EXPECT_EQ(Head(bytes, 9), (std::vector<uint8_t>{50, 150, 70, 0, 50, 150, 70, 0, 0}));
}

TEST(ExactEncoder, HorizontalCopyHalvesThePort)
{
    TBitmap32 b = Pattern(40, 20);
    auto bytes = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FCopyDirection = 1;
            for (int i = 0; i < 400; ++i)
                AddLamp(c, float(i % 20), float(i / 20));
        },
        {&b}, {ptRGB});
    for (int i = 0; i < 256; ++i) {
        const int x = i % 20, y = i / 20;
        const TColor p = WinColor(b.Pixel(x, y)), q = WinColor(b.Pixel(x + 20, y));
        ASSERT_EQ(bytes[size_t(6 * i)], GetRValue(p)) << i;
        ASSERT_EQ(bytes[size_t(6 * i + 2)], GetBValue(p)) << i;
        ASSERT_EQ(bytes[size_t(6 * i + 3)], GetRValue(q)) << i;
        ASSERT_EQ(bytes[size_t(6 * i + 5)], GetBValue(q)) << i;
    }
    EXPECT_EQ(bytes.size(), 1536u);  // 256 lamps x 2 samples x 3 bytes fill it exactly

    // Vertically the second sample comes from the lower half.
    auto down = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FCopyDirection = 2;
            AddLamp(c, 3, 2);
        },
        {&b}, {ptRGB});
    EXPECT_EQ(down[3], GetRValue(WinColor(b.Pixel(3, 12))));
    EXPECT_EQ(down[4], GetGValue(WinColor(b.Pixel(3, 12))));
}

TEST(ExactEncoder, PinSetGroupsAndFirstSectionLamps)
{
    TRGBDatas sets;
    sets.Add(std::make_unique<TRGBData>());
    auto set = std::make_unique<TRGBData>();
    set->PixelCount = 2;
    set->PinMap = {2, 1, 0, 5, 4, 3};
    sets.Add(std::move(set));
    auto idle = std::make_unique<TRGBData>();
    idle->PixelCount = 0;
    idle->PinMap = {0, 1, 2};
    sets.Add(std::move(idle));
    ActivePinSets = &sets;

    TBitmap32 b(4, 4), second(4, 4);
    b.Pixel(0, 0) = Color32(1, 2, 3);
    b.Pixel(1, 0) = Color32(4, 5, 6);
    b.Pixel(2, 0) = Color32(7, 8, 9);
    auto bytes = Encode(
        [](TCom& c) {
            Port(c, 512);
            AddLamp(c, 0, 0, 33);
            AddLamp(c, 1, 0, 5);       // part of the group: its own code does not count
            AddLamp(c, 2, 0, 34);      // a group of no lamps is skipped
            AddLamp(c, 2, 0, 32 + 9);  // no such set: skipped, the next lamp moves up
            AddLamp(c, 2, 0, -1);
        },
        {&b}, {ptRGB});
    EXPECT_EQ(Head(bytes, 10), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 7, 8, 9, 0}));

    b.Pixel(0, 0) = Color32(10, 20, 30);
    second.Pixel(0, 0) = Color32(99, 99, 99);
    auto first = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FWPosition = 4;
            AddLamp(c, 0, 0, 1024 + 5);
            AddLamp(c, 0, 0, 1024);
        },
        {&b, &second}, {ptRGBW, ptRGBW});
    EXPECT_EQ(Head(first, 7), (std::vector<uint8_t>{30, 20, 10, 10, 20, 30, 0}));
    ActivePinSets = nullptr;

    // Without pin sets in force a group lamp is skipped.
    auto none = Encode(
        [](TCom& c) {
            Port(c, 512);
            AddLamp(c, 0, 0, 33);
            AddLamp(c, 0, 0, 0);
        },
        {&b}, {ptRGB});
    EXPECT_EQ(Head(none, 4), (std::vector<uint8_t>{10, 20, 30, 0}));
}

TEST(ExactEncoder, PinGroupMustEndBeforeTheBufferEnds)
{
    // 170 lamps fill 510 of the 512 bytes; a group of two pins would end
    // exactly at the end and so ends the walk, a group of one pin still fits.
    TRGBDatas sets;
    for (int pins : {2, 1}) {
        auto set = std::make_unique<TRGBData>();
        set->PinMap.assign(size_t(pins), 0);
        sets.Add(std::move(set));
    }
    ActivePinSets = &sets;
    TBitmap32 b(1, 1);
    b.Pixel(0, 0) = Color32(7, 7, 7);
    for (int set : {0, 1}) {
        auto bytes = Encode(
            [&](TCom& c) {
                Port(c, 1);
                for (int i = 0; i < 170; ++i)
                    AddLamp(c, 0, 0);
                AddLamp(c, 0, 0, 32 + set);
            },
            {&b}, {ptRGB});
        ASSERT_EQ(bytes.size(), 512u);
        EXPECT_EQ(bytes[509], 7);
        EXPECT_EQ(bytes[510], set == 0 ? 0 : 7) << set;
    }
    ActivePinSets = nullptr;
}

TEST(ExactEncoder, PinMapOnlyUpToThreeSections)
{
    TBitmap32 b(2, 2);
    b.Pixel(0, 0) = Color32(1, 2, 3);
    auto with = [&](int sections) {
        TBitmapArray bitmaps(size_t(sections), &b);
        TArrayofPixelRGBType kinds(size_t(sections), ptRW);
        return Head(Encode(
                        [](TCom& c) {
                            Port(c, 512);
                            c.SetPinMap({1, 0});
                            AddLamp(c, 0, 0);
                        },
                        bitmaps, kinds),
                    4);
    };
    EXPECT_EQ(with(2), (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(with(3), (std::vector<uint8_t>{1, 1, 0, 0}));  // group of 3: [1 1 1] -> slots 1, 0
    EXPECT_EQ(with(4), (std::vector<uint8_t>{1, 1, 1, 1}));  // ignored
}

TEST(ExactEncoder, ChannelModesAndPostProcessing)
{
    TBitmap32 b(4, 1), w(4, 1);
    b.Pixel(0, 0) = Color32(255, 1, 30);
    w.Pixel(0, 0) = Color32(200, 0, 0);

    // "[3]" with one white section: one byte per lamp, inverted.
    auto white = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FChannelMode = 1;
            c.FInvert = true;
            AddLamp(c, 0, 0);
            AddLamp(c, 1, 0);
        },
        {&w}, {ptRW});
    EXPECT_EQ(Head(white, 3), (std::vector<uint8_t>{55, 255, 0}));

    // "WY": the white byte of the RGBW section and the yellow section, no RGB.
    auto wy = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FChannelMode = 3;
            c.FWPosition = 4;
            AddLamp(c, 0, 0);
        },
        {&b, &b, &w}, {ptRGBW, ptRGB, ptRY});
    EXPECT_EQ(Head(wy, 3), (std::vector<uint8_t>{1, 200, 0}));

    // Brightness 50 after the curve: 255 -> 128, 1 -> 1, 30 -> 15.
    auto dim = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FBrightness = 50;
            AddLamp(c, 0, 0);
        },
        {&b}, {ptRGB});
    EXPECT_EQ(Head(dim, 4), (std::vector<uint8_t>{128, 1, 15, 0}));

    // A channel mode without a branch writes nothing, and its pin map has no group.
    auto none = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FChannelMode = 9;
            c.SetPinMap({0, -2});
            AddLamp(c, 0, 0);
        },
        {&b}, {ptRGB});
    EXPECT_EQ(none, std::vector<uint8_t>(1536, 0));
}

TEST(ExactEncoder, FullPortsDropWhatDoesNotFit)
{
    // 512 lamps of RGBW in a buffer sized for 3 bytes a lamp: 384 fit.
    TBitmap32 b(1, 1);
    b.Pixel(0, 0) = Color32(9, 9, 9);
    auto bytes = Encode(
        [](TCom& c) {
            Port(c, 512);
            c.FWPosition = 4;
            c.FWhiteMode = 3;
            for (int i = 0; i < 512; ++i)
                AddLamp(c, 0, 0);
        },
        {&b}, {ptRGBW});
    ASSERT_EQ(bytes.size(), 1536u);
    EXPECT_EQ(bytes[1535], 0);
    EXPECT_EQ(bytes[1534], 9);
}

TEST(ExactEncoder, SectionCountsMustMatch)
{
    TBitmap32 b(1, 1);
    TCom c;
    Port(c, 512);
    EXPECT_THROW(c.EncodeSectionsExact({&b}, {}, {}), EInvalidOperation);
    EXPECT_THROW(c.EncodeSectionsExactReference({&b}, {ptRGB, ptRW}, {}), EInvalidOperation);
}
