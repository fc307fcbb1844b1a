// Blends, lines, polylines, fills and byte maps beside TBitmap32.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "platform/Bitmap32Draw.h"
#include "platform/Blend.h"
#include "platform/ByteMap.h"

using namespace glimora;

namespace {

// F is one pixel in TFixed units, so 2 * F + F / 2 places a point at 2.5.
constexpr TFixed F = FixedOne;

// The canvas is opaque black, so white drawn with some alpha shows that alpha directly as a grey
// level.
TBitmap32 Black(int w, int h)
{
    TBitmap32 b(w, h);
    b.Clear(0xFF000000);
    return b;
}

// Counts the pixels that differ. It reads b at a's coordinates, so b must be at least as large as
// a.
int Changed(const TBitmap32& a, const TBitmap32& b)
{
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            n += a.Pixel(x, y) != b.Pixel(x, y);
    return n;
}

}  // namespace

TEST(Blend, OneRuleWithMasterAlpha)
{
    struct Case {
        TColor32 s, d;
        uint32_t m;
        TColor32 want;
    } cases[] = {
        {0x00FFFFFF, 0xFF102030, 255, 0xFF102030},  // transparent source
        {0xFF808080, 0x00000000, 255, 0xFF808080},  // opaque source
        {0x80FF0000, 0xFF0000FF, 255, 0xFF80007F},  // (255·128 + 127) / 255 and (255·127 + 127) / 255
        {0x80FF0000, 0x00000000, 255, 0x80800000},  // on a transparent scratch the alpha is the coverage
        {0xFFFF0000, 0xFF000000, 128, 0xFF800000},  // master alpha scales the source alpha
        {0xFFFF0000, 0xFF000000, 0, 0xFF000000},
        {0x80FF0000, 0x40000000, 255, 0xA0800000},  // 128 + (64·127 + 127) / 255
    };
    // Each case goes through the single-pixel blend with its master alpha, and the message prints
    // the failing inputs in hex.
    for (const auto& c : cases)
        EXPECT_EQ(BlendRegEx(c.s, c.d, c.m), c.want) << std::hex << c.s << " over " << c.d << " at " << c.m;
    // BlendLine applies the same rule along a run. Opaque white replaces the pixel, transparent
    // white leaves it, and 0x80 white over black gives 0x80 in each colour byte.
    TColor32 src[3] = {0xFFFFFFFF, 0x00FFFFFF, 0x80FFFFFF}, dst[3] = {0xFF000000, 0xFF000000, 0xFF000000};
    BlendLine(src, dst, 3);
    EXPECT_EQ(dst[0], 0xFFFFFFFFu);
    EXPECT_EQ(dst[1], 0xFF000000u);
    EXPECT_EQ(dst[2], 0xFF808080u);
    // These checks pin four entries of the table, with both ends mapping to themselves.
    EXPECT_EQ(GammaTable()[0], 0);
    EXPECT_EQ(GammaTable()[64], 97);
    EXPECT_EQ(GammaTable()[128], 157);
    EXPECT_EQ(GammaTable()[255], 255);
}

TEST(Lines, ThinAntialiasedAndJointsOnce)
{
    TBitmap32 b = Black(10, 5);
    // The final false leaves out the end pixel, so x = 1..5 are drawn and 6 stays black. The call
    // on row 3 uses the default and includes it.
    LineTS(b, 1, 2, 6, 2, 0xFFFFFFFF, false);
    EXPECT_EQ(b.Pixel(1, 2), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(5, 2), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(6, 2), 0xFF000000u) << "without its last pixel";
    LineTS(b, 1, 3, 6, 3, 0xFFFFFFFF);
    EXPECT_EQ(b.Pixel(6, 3), 0xFFFFFFFFu);

    // Half a pixel off the row: the two rows share the pixel.
    TBitmap32 aa = Black(10, 5);
    // The line runs along y = 2.5, so its coverage splits between rows 2 and 3 as 0x7F and 0x80,
    // which together make one full pixel.
    LineXS(aa, 1 * F, 2 * F + F / 2, 8 * F, 2 * F + F / 2, 0xFFFFFFFF);
    EXPECT_EQ(aa.Pixel(4, 2), 0xFF7F7F7Fu);
    EXPECT_EQ(aa.Pixel(4, 3), 0xFF808080u);

    // A half-transparent polyline blends every pixel once, joints included, closed or open.
    for (bool closed : {false, true}) {
        // Each pixel must be black or exactly one 0x80 blend. A joint blended twice would come out
        // lighter than 0x808080 and fail.
        TBitmap32 p = Black(12, 12);
        PolylineTS(p, {{1 * F, 1 * F}, {9 * F, 1 * F}, {9 * F, 9 * F}, {1 * F, 9 * F}}, 0x80FFFFFF, closed);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_TRUE(p.Pixel(x, y) == 0xFF000000u || p.Pixel(x, y) == 0xFF808080u) << x << "," << y;
        EXPECT_EQ(p.Pixel(1, 9), 0xFF808080u) << "the end or the closing joint";
        // (1,5) lies only on the edge from (1,9) back to (1,1), which is drawn only when the
        // polyline is closed.
        EXPECT_EQ(p.Pixel(1, 5), closed ? 0xFF808080u : 0xFF000000u);
    }
}

TEST(Lines, ClippedAndFarAway)
{
    TBitmap32 b = Black(20, 20);
    const TBitmap32 before = b;
    b.SetClipRect(TRect{4, 4, 16, 16});
    // All four calls use endpoints at or near the integer extremes. They must neither overflow nor
    // write outside the clip.
    LineTS(b, -100, 10, 100, 10, 0xFFFFFFFF);
    LineAS(b, 10, INT_MIN, 10, INT_MAX, 0xFFFFFFFF);
    LineXS(b, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xFFFFFFFF);
    PolylineXS(b, {{INT_MIN, 5 * F}, {INT_MAX, 6 * F}, {0, INT_MAX}}, 0xFFFF0000, true);
    int inside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = x >= 4 && x < 16 && y >= 4 && y < 16;
            if (!in) {
                // Every pixel outside the clip must match the copy taken before drawing, while
                // changes inside are counted.
                ASSERT_EQ(b.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
            }
            inside += in && b.Pixel(x, y) != before.Pixel(x, y);
        }
    EXPECT_GT(inside, 24);
}

TEST(Fills, PixelCentresAsRegionsAndExactAreas)
{
    // The unantialiased fill takes the pixels a region of the same polygon takes.
    std::mt19937 rng(11);
    // Coordinates from −4 to 28 put vertices outside the 24×24 bitmap. Rounds alternate fill modes
    // and use 3 to 8 vertices.
    std::uniform_int_distribution<int> u(-4, 28);
    for (int round = 0; round < 40; ++round) {
        std::vector<TPoint> pts(size_t(3 + round % 6));
        TArrayOfFixedPoint fixed;
        for (auto& p : pts) {
            p = TPoint{u(rng), u(rng)};
            fixed.push_back(TFixedPoint{p.X * F, p.Y * F});
        }
        const auto mode = round % 2 ? TPolyFillMode::pfWinding : TPolyFillMode::pfAlternate;
        TBitmap32 b = Black(24, 24);
        PolygonTS(b, fixed, 0xFFFFFFFF, mode);
        const TRegion g = TRegion::Polygon(pts, mode);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                ASSERT_EQ(b.Pixel(x, y) == 0xFFFFFFFFu, g.Contains(x, y)) << round << ": " << x << "," << y;
    }
    // The antialiased fill blends by the share covered, with the colour's alpha.
    TBitmap32 b = Black(16, 16);
    // The square spans x 2.5 to 12.5, so column 2 is half covered and blends to 0x80, while (5,5)
    // is fully inside.
    PolygonXS(b, {{2 * F + F / 2, 2 * F}, {12 * F + F / 2, 2 * F}, {12 * F + F / 2, 12 * F}, {2 * F + F / 2, 12 * F}},
              0xFFFFFFFF, TPolyFillMode::pfAlternate);
    EXPECT_EQ(b.Pixel(2, 5), 0xFF808080u);
    EXPECT_EQ(b.Pixel(5, 5), 0xFFFFFFFFu);
    TBitmap32 overlap = Black(16, 16);
    // The two 8×8 squares overlap in columns 4..7. The alternate rule leaves the overlap unfilled,
    // so (6,4) stays black. With winding, the 0x80 red covers the overlap only once.
    const TArrayOfArrayOfFixedPoint two{{{0, 0}, {8 * F, 0}, {8 * F, 8 * F}, {0, 8 * F}},
                                        {{4 * F, 0}, {12 * F, 0}, {12 * F, 8 * F}, {4 * F, 8 * F}}};
    PolyPolygonXS(overlap, two, 0xFFFFFFFF, TPolyFillMode::pfAlternate);
    EXPECT_EQ(overlap.Pixel(6, 4), 0xFF000000u);
    PolyPolygonTS(overlap, two, 0x80FF0000, TPolyFillMode::pfWinding);
    EXPECT_EQ(overlap.Pixel(6, 4), 0xFF800000u);

    // The point and the polygon use the same raw units, so the small values need not be multiples
    // of F.
    EXPECT_TRUE(PtInPolygon(TFixedPoint{5, 5}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_FALSE(PtInPolygon(TFixedPoint{15, 5}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_FALSE(PtInPolygon(TFixedPoint{5, 5}, {}));
    // Crossing rule: the middle of a doubly wound square is outside.
    EXPECT_FALSE(PtInPolygon(TFixedPoint{5, 5}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}));

    TPolygon32 poly;
    poly.Add(TFixedPoint{0, 0});
    poly.Add(TFixedPoint{4 * F, 0});
    poly.Add(TFixedPoint{4 * F, 4 * F});
    poly.NewLine();
    poly.NewLine();
    // Two contours are expected after two NewLine calls, so the second call, with nothing added
    // since the first, must not open another.
    EXPECT_EQ(poly.Points.size(), 2u);
    TBitmap32 t = Black(8, 8), before = t;
    // DrawFill must still fill the three-point contour even though an empty one follows it.
    poly.DrawFill(t, 0xFFFFFFFF);
    EXPECT_GT(Changed(t, before), 0);
}

TEST(ByteMaps, ResizeStepRunsOnlyOnChange)
{
    // Counts every ChangeSize call while still resizing through the base class.
    struct TCounting : TByteMap {
        int Resizes = 0;
        void ChangeSize(int32_t w, int32_t h) override
        {
            ++Resizes;
            TByteMap::ChangeSize(w, h);
        }
    } m;
    m.SetSize(4, 3);
    // Asking again for the same 4×3 size must not reach ChangeSize.
    m.SetSize(4, 3);
    EXPECT_EQ(m.Resizes, 1);
    m.Clear(9);
    // (3,2) is the last pixel of the 4×3 map, so the Clear value must reach the very end.
    EXPECT_EQ(m.Value(3, 2), 9);
    // A negative width ends up as 0 and leaves the map empty. This size change is the second
    // ChangeSize call.
    m.SetSize(-1, 5);
    EXPECT_EQ(m.Width(), 0);
    EXPECT_TRUE(m.Empty());
    TByteMap src;
    src.SetSize(2, 2);
    src.Clear(4);
    m.Assign(src);
    EXPECT_EQ(m.Value(1, 1), 4);
    // Assigning a 2×2 map resizes once more, making three calls in all.
    EXPECT_EQ(m.Resizes, 3);
}
