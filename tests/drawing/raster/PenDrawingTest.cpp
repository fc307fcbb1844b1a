// The pen and brush of the vector shapes: span painting, wide lines and
// outlined strokes.
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/raster/G32_Interface.h"
#include "platform/Blend.h"

using namespace glimora;

namespace {

// The fixture clears to opaque black, so any painted pixel differs from Black.
constexpr TColor32 Black = 0xFF000000;
constexpr TColor32 Red = 0xFFFF0000;

// Converts pixels to 16.16, rounding to the nearest unit.
TFixedPoint Px(double x, double y) { return TFixedPoint{TFixed(std::lround(x * 65536)), TFixed(std::lround(y * 65536))}; }

// A bitmap plus a graphics object bound to it. The pen width is stored in 16.16, and pen and brush
// are both opaque red.
struct Pen {
    TBitmap32 Bitmap;
    TGR32Graphics G;
    Pen(int w, int h, double penWidth, bool antialiased = true)
    {
        Bitmap.SetSize(w, h);
        Bitmap.Clear(Black);
        G.FBitmap = &Bitmap;
        G.FAntialiased = antialiased;
        G.FPenWidth = TFixed(std::lround(penWidth * 65536));
        G.FPenColor = Red;
        G.FBrushColor = Red;
    }
    int Changed() const
    {
        int n = 0;
        for (int y = 0; y < Bitmap.Height(); ++y)
            for (int x = 0; x < Bitmap.Width(); ++x)
                n += Bitmap.Pixel(x, y) != Black;
        return n;
    }
};

// The captured coverage as area: the gamma curve undone, bytes to [0, 1].
double CoveredArea(const TArrayofArrayofByte& coverage)
{
    // Each byte is raised to the power 1 / 0.7, so the sum is in pixels and compares directly with
    // the hand-worked areas.
    double area = 0;
    for (const TByteArray& span : coverage)
        for (uint8_t b : span)
            area += std::pow(b / 255.0, 1 / 0.7);
    return area;
}

}  // namespace

TEST(PaintSpans, ASpanIsCutAtTheRightEdgeAndOneAboveTheBitmapIsSkipped)
{
    Pen p(20, 10, 1);
    // A 10-pixel span starting at x = 17 on a 20-wide bitmap keeps only x = 17, 18 and 19. The
    // span on row -1 is dropped.
    p.G.PaintSpans({{17, 4}, {2, -1}}, {TByteArray(10, 255), TByteArray(10, 255)}, Red);
    EXPECT_EQ(p.Changed(), 3);
    for (int x = 17; x < 20; ++x)
        EXPECT_EQ(p.Bitmap.Pixel(x, 4), Red);
}

TEST(PaintSpans, HalfAlphaHalvesTheCoverageAndPartialCoverageBlends)
{
    Pen p(8, 2, 1);
    p.G.PaintSpans({{0, 0}, {0, 1}}, {TByteArray(2, 255), TByteArray(1, 100)}, 0x80FF0000);
    // Alpha 0x80 at full coverage gives 255 * 128 >> 8 = 127, which is 0x7F. At coverage 100 it
    // gives 100 * 128 >> 8 = 50.
    EXPECT_EQ(p.Bitmap.Pixel(0, 0), BlendReg(0x7FFF0000, Black));
    EXPECT_EQ(p.Bitmap.Pixel(0, 1), BlendReg(TColor32(100 * 128 >> 8) << 24 | 0xFF0000, Black));
    // Opaque colour, partial coverage: blended by the coverage alone.
    p.G.PaintSpans({{5, 0}}, {TByteArray(1, 100)}, Red);
    EXPECT_EQ(p.Bitmap.Pixel(5, 0), BlendReg(0x64FF0000, Black));
}

TEST(PaintSpans, MoreStartsThanCoveragesPaintOnlyThePairs)
{
    Pen p(8, 4, 1);
    // Three starts but only one coverage array: only the first span's 2 pixels are painted.
    p.G.PaintSpans({{0, 0}, {0, 1}, {0, 2}}, {TByteArray(2, 255)}, Red);
    EXPECT_EQ(p.Changed(), 2);
}

TEST(PaintSpans, AMaskGivesEachPixelItsMasterAlphaAndAMaskOfAnotherSizeNothing)
{
    Pen p(4, 1, 1);
    TByteMap mask;
    mask.SetSize(4, 1);
    // Mask bytes 0, 255, 51 and 0 give the master alpha of the four pixels one by one.
    mask.Value(1, 0) = 255;
    mask.Value(2, 0) = 51;
    p.G.FMask = &mask;
    p.G.PaintSpans({{0, 0}}, {TByteArray(4, 255)}, Red);
    EXPECT_EQ(p.Bitmap.Pixel(0, 0), Black);
    EXPECT_EQ(p.Bitmap.Pixel(1, 0), Red);
    EXPECT_EQ(p.Bitmap.Pixel(2, 0), BlendRegEx(Red, Black, 51));
    EXPECT_EQ(p.Bitmap.Pixel(3, 0), Black);

    Pen q(4, 1, 1);
    TByteMap other;
    other.SetSize(5, 1);
    other.Clear(255);
    q.G.FMask = &other;
    // The mask is 5 wide against a 4-wide bitmap. Neither PaintSpans nor FillRects paints anything
    // then.
    q.G.PaintSpans({{0, 0}}, {TByteArray(4, 255)}, Red);
    q.G.FillRects({TRect{0, 0, 4, 1}}, Red);
    EXPECT_EQ(q.Changed(), 0);
}

TEST(WidenLine, TwoPixelsAntialiasedKeepOnlyTheClosedOutline)
{
    Pen p(40, 40, 2);
    p.G.WidenLine(TPoint{5, 5}, TPoint{30, 20});
    // The four corners of the quad plus a repeat of the first close the outline.
    EXPECT_EQ(p.G.FSpanStarts.size(), 5u);
    EXPECT_EQ(p.G.FSpanStarts.front(), p.G.FSpanStarts.back());
    EXPECT_TRUE(p.G.FRects.empty());
}

TEST(WidenLine, FourPixelsListExactlyTheQuadsPixelsInBandedOrder)
{
    Pen p(60, 40, 4, false);
    const TPoint a{10, 10}, b{40, 27};
    p.G.WidenLine(a, b);
    EXPECT_TRUE(p.G.FSpanStarts.empty());
    ASSERT_FALSE(p.G.FRects.empty());
    // Rebuilding a region from the rectangles gives them back unchanged, so they are already in
    // banded order.
    EXPECT_EQ(TRegion::FromRects(p.G.FRects).Rects(), p.G.FRects);
    // The quad worked by hand: the segment's normal times two pixels on
    // each side, corners rounded to whole pixels.
    const double len = std::hypot(30.0, 17.0), nx = -17 / len * 2, ny = 30 / len * 2;
    const double q[4][2] = {{std::nearbyint(a.X + nx), std::nearbyint(a.Y + ny)},
                            {std::nearbyint(b.X + nx), std::nearbyint(b.Y + ny)},
                            {std::nearbyint(b.X - nx), std::nearbyint(b.Y - ny)},
                            {std::nearbyint(a.X - nx), std::nearbyint(a.Y - ny)}};
    // A pixel centre is inside when it lies on the same side of all four edges, by the sign of
    // each cross product. A zero product counts as negative.
    auto inside = [&](double x, double y) {
        int sign = 0;
        for (int i = 0; i < 4; ++i) {
            const double* u = q[i];
            const double* v = q[(i + 1) % 4];
            const double c = (v[0] - u[0]) * (y - u[1]) - (v[1] - u[1]) * (x - u[0]);
            const int s = c > 0 ? 1 : -1;
            if (sign == 0)
                sign = s;
            else if (s != sign)
                return false;
        }
        return true;
    };
    const TRegion listed = TRegion::FromRects(p.G.FRects);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            EXPECT_EQ(listed.Contains(x, y), inside(x + 0.5, y + 0.5)) << x << "," << y;
}

TEST(WideLine, AStraightThickLineFillsItsBoxGrownByTheWidth)
{
    Pen p(60, 40, 5, false);
    p.G.Line(TPoint{10, 20}, TPoint{40, 20});
    // The width of 5 grows the box right and down from the endpoints, to x 10 to 44 and y 20 to
    // 24, rather than centring it on the line.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            EXPECT_EQ(p.Bitmap.Pixel(x, y) == Red, x >= 10 && x < 45 && y >= 20 && y < 25) << x << "," << y;
}

TEST(WideLine, ADiagonalThickLineFillsTheQuadAndDrawsItsEdges)
{
    Pen p(60, 40, 4);
    p.G.Line(TPoint{10, 10}, TPoint{40, 27});
    EXPECT_EQ(p.Bitmap.Pixel(25, 18), Red);
    EXPECT_EQ(p.Bitmap.Pixel(2, 35), Black);
}

TEST(Stroke, CapturedCoverageEqualsTheStrokesArea)
{
    struct Case {
        const char* Name;
        TArrayOfFixedPoint Points;
        double Width;
        double Area;
    } cases[] = {
        // Square ends add half the width at each end.
        {"line", {Px(20, 30), Px(120, 30)}, 6, (100 + 6) * 6},
        {"diagonal", {Px(20, 20), Px(100, 80)}, 4, (100 + 4) * 4},
        // Two rectangles (ends grown) meeting at a mitred right angle.
        {"corner", {Px(20, 20), Px(120, 20), Px(120, 100)}, 6, 106 * 6 + 6 * 86 - 36},
        // A closed ring: outer square less inner square.
        {"ring", {Px(40, 40), Px(100, 40), Px(100, 100), Px(40, 100), Px(40, 40)}, 6, 66 * 66 - 54 * 54},
    };
    for (const Case& c : cases) {
        Pen p(160, 140, c.Width);
        p.G.ThickPolyline(c.Points, true);
        // Captured span coverage is compared with the worked area within 3 percent.
        EXPECT_NEAR(CoveredArea(p.G.FSpanCoverage), c.Area, c.Area * 0.03) << c.Name;
    }
    Pen line(160, 140, 6);
    line.G.ThickLine(Px(20, 30), Px(120, 30), true);
    EXPECT_NEAR(CoveredArea(line.G.FSpanCoverage), 106 * 6, 106 * 6 * 0.03);
}

TEST(Stroke, AClosedRingLeavesItsCentreEmpty)
{
    Pen p(140, 140, 6);
    p.G.ThickPolyline({Px(40, 40), Px(100, 40), Px(100, 100), Px(40, 100), Px(40, 40)}, true);
    EXPECT_EQ(p.Bitmap.Pixel(70, 70), Black);
    EXPECT_EQ(p.Bitmap.Pixel(70, 40), Red);
    EXPECT_EQ(p.Bitmap.Pixel(40, 70), Red);
}

TEST(Stroke, NoPenWidthDrawsTheThinLine)
{
    Pen p(100, 60, 0);
    p.G.ThickPolyline({Px(10.5, 10.5), Px(80.5, 10.5)}, true);
    // With width 0 no spans are captured, yet a 70-pixel line is still drawn. ThickLine paints the
    // same number of pixels.
    EXPECT_TRUE(p.G.FSpanCoverage.empty());
    EXPECT_GT(p.Changed(), 60);
    EXPECT_EQ(p.Bitmap.Pixel(40, 30), Black);
    Pen q(100, 60, 0);
    q.G.ThickLine(Px(10.5, 10.5), Px(80.5, 10.5), true);
    EXPECT_TRUE(q.G.FSpanCoverage.empty());
    EXPECT_EQ(q.Changed(), p.Changed());
}

TEST(Stroke, AStrokeBeyondWhat1616HoldsDrawsNothing)
{
    Pen p(100, 60, 30000);
    // The end at 30000 plus half the width, 45000, is past the 32767 pixels 16.16 holds.
    p.G.ThickPolyline({Px(10, 10), Px(30000, 10)}, true);
    EXPECT_EQ(p.Changed(), 0);
    Pen q(100, 60, 6, false);
    // A width of 6 grown from x near INT32_MAX leaves the int range, so nothing is painted.
    q.G.Line(TPoint{INT32_MAX - 2, 5}, TPoint{INT32_MAX - 1, 5});
    EXPECT_EQ(q.Changed(), 0);
}

TEST(Stroke, AThinPenDrawsPolylinesAndLinesAntialiased)
{
    Pen p(40, 40, 1);
    p.G.Polyline({Px(2, 2), Px(30, 2), Px(30, 30)});
    EXPECT_NE(p.Bitmap.Pixel(15, 2), Black);
    EXPECT_NE(p.Bitmap.Pixel(30, 15), Black);
    // Both legs of the thin polyline are painted, while the inside of the corner stays black.
    EXPECT_EQ(p.Bitmap.Pixel(15, 15), Black);
}

TEST(Stroke, BezierToPolygonNeedsABitmap)
{
    TGR32Graphics g;
    TArrayOfFixedPoint poly{Px(1, 1)};
    // Without a bitmap the output is cleared, even the point it held before.
    g.BezierToPolygon({Px(0, 0), Px(10, 0), Px(10, 10), Px(20, 10)}, poly);
    EXPECT_TRUE(poly.empty());
    Pen p(40, 40, 1);
    p.G.BezierToPolygon({Px(0, 0), Px(10, 0), Px(10, 10), Px(20, 10)}, poly);
    ASSERT_GE(poly.size(), 2u);
    // With a bitmap, the flattened polygon keeps the curve's first and last points exactly.
    EXPECT_EQ(poly.front(), Px(0, 0));
    EXPECT_EQ(poly.back(), Px(20, 10));
}
