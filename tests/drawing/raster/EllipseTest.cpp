// Ellipses, Bezier paths, markers, the occupancy map and the cached circle.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "drawing/show/CachedShapes.h"
#include "drawing/raster/G32_Interface.h"
#include "platform/Bitmap32Draw.h"

using namespace glimora;

namespace {

// F turns whole pixels into the fixed-point units the drawing calls take, so 5 * F is five pixels
// and 5 * F / 2 is two and a half.
constexpr TFixed F = FixedOne;

// Sizes are compared first, so std::equal never reads past the end of b; the size_t casts keep
// Width * Height from overflowing int.
bool SameBits(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * size_t(a.Height()), b.Bits());
}

// Returns the largest difference of any single 8-bit channel over all pixels; shifts 0, 8, 16 and
// 24 pick the four bytes of each 32-bit colour. b must be at least as large as a.
int MaxChannelDifference(const TBitmap32& a, const TBitmap32& b)
{
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            for (int s = 0; s < 32; s += 8)
                worst = std::max(worst, std::abs(int((a.Pixel(x, y) >> s) & 0xFF) - int((b.Pixel(x, y) >> s) & 0xFF)));
    return worst;
}

// A canvas filled with one opaque colour, so that any drawn pixel shows up as a change.
TBitmap32 Canvas(int w, int h, TColor32 c = 0xFF102030)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

}  // namespace

// The rectangle is 100 x 50 pixels. The 13 points are four cubic arcs of three points each, plus
// the start repeated. The ellipse starts at the middle of the left side and passes the top middle
// (p[3]), the right middle (p[6]) and the bottom middle (p[9]).
TEST(Bezier, EllipseControlPoints)
{
    TArrayOfFixedPoint p;
    EllipseToBezier(TPoint{0, 0}, TPoint{6553600, 3276800}, p);
    ASSERT_EQ(p.size(), 13u);
    EXPECT_EQ(p[0], (TFixedPoint{0, 1638400}));
    EXPECT_EQ(p[12], p[0]);
    // 904863 is the control offset for the 25-pixel half height. 1809726 is exactly twice it, for
    // the 50-pixel half width, so the offset scales with each radius.
    EXPECT_EQ(p[1], (TFixedPoint{0, 1638400 - 904863}));
    EXPECT_EQ(p[2], (TFixedPoint{3276800 - 1809726, 0}));
    EXPECT_EQ(p[3], (TFixedPoint{3276800, 0}));
    EXPECT_EQ(p[6], (TFixedPoint{6553600, 1638400}));
    EXPECT_EQ(p[9], (TFixedPoint{3276800, 3276800}));

    // A point-sized rectangle: 13 equal points, all straight, 5 segment ends.
    EllipseToBezier(TPoint{5 * F, 7 * F}, TPoint{5 * F, 7 * F}, p);
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [&](const TFixedPoint& q) { return q == p[0]; }));
    // Zero-length arcs are never split, so flattening keeps exactly the 13 input points.
    FlattenBezierUnclipped(p, BezierTolerance * F);
    EXPECT_EQ(FlattenBuffer().Count, 13);
    TArrayOfFixedPoint poly;
    // The polygon holds the start plus one end per arc, which makes 5 points, all at the same
    // spot.
    BezierToPolygonUnclipped(p, poly);
    EXPECT_EQ(poly, TArrayOfFixedPoint(5, p[0]));
}

TEST(Bezier, FlatteningSplitsAndSkipsOutside)
{
    // One arc is split at least once: the start and two flat segments or more.
    const TArrayOfFixedPoint arc{{0, 0}, {0, 2 * F}, {F, 3 * F}, {3 * F, 3 * F}};
    // Output is stored as control points. One split gives the start plus two halves of three
    // points each, hence at least 7. The last stored point must still be the arc's own end.
    FlattenBezierUnclipped(arc, BezierTolerance * F);
    EXPECT_GE(FlattenBuffer().Count, 7);
    EXPECT_EQ(FlattenBuffer().Points[size_t(FlattenBuffer().Count - 1)], arc[3]);

    // Counts that are not 3n + 1 draw nothing.
    TBitmap32 bmp = Canvas(20, 20), before = bmp;
    // None of these counts forms a whole set of arcs of 1 + 3n points with n at least 1.
    for (size_t n : {0u, 1u, 5u, 6u}) {
        TArrayOfFixedPoint pts(n, TFixedPoint{5 * F, 5 * F});
        // The points are spread 3 pixels apart, so nothing being drawn comes from the count alone
        // and not from a zero-size shape.
        for (size_t i = 0; i < n; ++i)
            pts[i].X += TFixed(i) * 3 * F;
        DrawBezier(bmp, pts, 0xFFFFFFFF, 0, false, 0);
    }
    EXPECT_TRUE(SameBits(bmp, before));

    // Wholly right of the bitmap: nothing. Straddling its right edge: the arcs
    // beyond it are kept whole.
    DrawEllipse(bmp, TRect{25 * F, 2 * F, 35 * F, 12 * F}, 0xFFFFFFFF, 15);
    EXPECT_TRUE(SameBits(bmp, before));
    TArrayOfFixedPoint circle;
    EllipseToBezier(TPoint{10 * F, 0}, TPoint{40 * F, 30 * F}, circle);  // centre x = 25 beyond the 20 px edge
    // Flattening is clipped to the bitmap's 20 x 20 pixel rectangle.
    FlattenBezier(circle, BezierTolerance * F, TRect{0, 0, 20 * F, 20 * F});
    const TFlattenBuffer& fb = FlattenBuffer();
    const TArrayOfFixedPoint kept(fb.Points.begin(), fb.Points.begin() + fb.Count);
    // Checks whether the six control points circle[from..from+5] appear in the output as one
    // unbroken run, which happens only if those two arcs were never subdivided.
    auto holds = [&](size_t from) {
        return std::search(kept.begin(), kept.end(), circle.begin() + long(from), circle.begin() + long(from) + 6) !=
               kept.end();
    };
    // Points 4 to 9 are the controls and ends of arcs two and three, which run from the top
    // through the right side to the bottom. Those lie past x = 20.
    EXPECT_TRUE(holds(4)) << "top-to-right and right-to-bottom arcs stay unsplit";
    FlattenBezierUnclipped(circle, BezierTolerance * F);
    // Keeping the outside arcs whole leaves fewer points than flattening without a clip.
    EXPECT_LT(kept.size(), size_t(FlattenBuffer().Count));
}

TEST(Bezier, OptionBitsChooseTheSameDrawings)
{
    TArrayOfFixedPoint pts;
    EllipseToBezier(TPoint{3 * F + 1234, 2 * F}, TPoint{27 * F, 21 * F + 999}, pts);
    auto draw = [&](int32_t options, bool closed) {
        TBitmap32 b = Canvas(32, 24);
        DrawBezier(b, pts, 0xC0F0A050, options, closed, 0);
        return b;
    };
    // Each equal pair differs by a bit that has no effect in that combination: bit 2 without bit
    // 1, bit 8 alongside 4, and bit 2 once 1 and 4 are set. Bit 1 and bit 4 each change the
    // drawing, and so does bit 2 when bit 1 is set without 4.
    EXPECT_TRUE(SameBits(draw(0, true), draw(2, true)));
    EXPECT_TRUE(SameBits(draw(4, true), draw(12, true)));
    EXPECT_TRUE(SameBits(draw(5, true), draw(7, true)));
    EXPECT_FALSE(SameBits(draw(0, true), draw(1, true)));
    EXPECT_FALSE(SameBits(draw(1, true), draw(3, true)));
    EXPECT_FALSE(SameBits(draw(4, true), draw(5, true)));
    // 15: the unantialiased fill, then the closed 16.16 outline, whatever Closed says.
    TBitmap32 want = Canvas(32, 24);
    TArrayOfFixedPoint poly;
    BezierToPolygon(pts, TRect{0, 0, 32 * F, 24 * F}, poly);
    PolygonTS(want, poly, 0xC0F0A050, TPolyFillMode::pfAlternate);
    PolylineXS(want, poly, 0xC0F0A050, true);
    EXPECT_TRUE(SameBits(draw(15, false), want));
    // 31 is 15 with bit 16 added.
    EXPECT_TRUE(SameBits(draw(31, false), want)) << "bits above the low four count for nothing";
}

TEST(Bezier, MarkersAndRoutines)
{
    const TColor32 c = 0xFFFFFFFF;
    for (uint8_t kind = 0; kind < 8; ++kind) {
        TBitmap32 b = Canvas(20, 20), before = b;
        DrawMarker(b, TFixedPoint{10 * F, 10 * F}, kind, 5 * F, c, 3);
        // Marker kinds 0 to 5 change pixels; kinds 6 and 7 leave the bitmap untouched.
        EXPECT_EQ(SameBits(b, before), kind >= 6) << int(kind);
    }
    // The expected codes for five positions around a 20 x 20 rectangle, including (20, 20), which
    // sits on its right and bottom edges.
    EXPECT_EQ(OutCode(TFixedPoint{30, 30}, TRect{0, 0, 20, 20}), 1);
    EXPECT_EQ(OutCode(TFixedPoint{10, 30}, TRect{0, 0, 20, 20}), 3);
    EXPECT_EQ(OutCode(TFixedPoint{-1, -1}, TRect{0, 0, 20, 20}), 0);
    EXPECT_EQ(OutCode(TFixedPoint{10, -1}, TRect{0, 0, 20, 20}), 2);
    EXPECT_EQ(OutCode(TFixedPoint{20, 20}, TRect{0, 0, 20, 20}), 4);
    // An empty point list counts as lying wholly outside one side.
    EXPECT_TRUE(AllOutsideOneSide({}, TRect{0, 0, 1, 1}));
    // The sum INT_MIN + INT_MIN + 1 overflows int, yet halving gives INT_MIN + 1, so the sum is
    // taken wider. The midpoint -2147483647.5 rounds toward zero. In the same way (-3, 3) with (0,
    // 0) gives -1.5 and 1.5, which become -1 and 1.
    EXPECT_EQ(FixedMidPoint(TFixedPoint{INT_MAX, INT_MIN}, TFixedPoint{INT_MAX, INT_MIN + 1}),
              (TFixedPoint{INT_MAX, INT_MIN + 1}));  // toward zero
    EXPECT_EQ(FixedMidPoint(TFixedPoint{-3, 3}, TFixedPoint{0, 0}), (TFixedPoint{-1, 1}));
    // Each of the three legs spans INT_MAX - INT_MIN = UINT32_MAX in x, so the total only fits in
    // 64 bits.
    EXPECT_EQ(ControlPolygonLength({INT_MIN, 0}, {INT_MAX, 0}, {INT_MIN, 0}, {INT_MAX, 0}), 3 * int64_t(UINT32_MAX));
    EXPECT_EQ(FixedDistance(TFixedPoint{0, 0}, TFixedPoint{3 * F, 4 * F}), 5 * F);
    // The rectangle is half-open: y = 9 is inside, while x = 10 on the right edge is outside.
    EXPECT_TRUE(PtInFixedRect(TRect{0, 0, 10, 10}, TFixedPoint{0, 9}));
    EXPECT_FALSE(PtInFixedRect(TRect{0, 0, 10, 10}, TFixedPoint{10, 0}));
    // "Strictly" means the inner rectangle may not touch the outer edge, so a shared left edge at
    // 0 fails.
    EXPECT_TRUE(RectStrictlyInside(TRect{1, 1, 9, 9}, TRect{0, 0, 10, 10}));
    EXPECT_FALSE(RectStrictlyInside(TRect{0, 1, 9, 9}, TRect{0, 0, 10, 10}));
    TArrayOfFixedPoint circle;
    EllipseToBezier(TPoint{0, 0}, TPoint{20 * F, 20 * F}, circle);
    // The centre lies inside; (1, 1) lies in the corner region outside the circle.
    EXPECT_TRUE(PtInBezierShape(circle, TFixedPoint{10 * F, 10 * F}));
    EXPECT_FALSE(PtInBezierShape(circle, TFixedPoint{F, F}));
    TArrayOfFixedPoint poly;
    TRect bounds;
    BezierToPolygonBounds(circle, poly, bounds);
    // The flattened circle's bounds are exactly the rectangle it was built from.
    EXPECT_EQ(bounds, (TRect{0, 0, 20 * F, 20 * F}));
    // An empty list gives the empty rectangle.
    FixedPointsBounds({}, bounds);
    EXPECT_EQ(bounds, TRect{});
}

TEST(Bezier, ClippedAndFarAwayShapes)
{
    // Shapes across every edge of an inset clip leave everything outside it.
    TBitmap32 bmp = Canvas(40, 40);
    const TBitmap32 before = bmp;
    const TRect clip{5, 6, 33, 35};
    bmp.SetClipRect(clip);
    TCacheCircle stamp;
    stamp.Color = 0x00FF8040;
    // The centres sit on the left, right, top and bottom clip edges and on two opposite corners.
    for (auto [cx, cy] : {std::pair{5, 20}, {33, 20}, {20, 6}, {20, 35}, {5, 6}, {33, 35}}) {
        // A 12 x 9 pixel box around each centre. The offsets 777 and -321 keep its edges off whole
        // pixels.
        const TRect r{(cx - 6) * F + 777, (cy - 4) * F, (cx + 6) * F, (cy + 5) * F - 321};
        for (int32_t o : {0, 1, 3, 4, 5, 15})
            DrawEllipse(bmp, r, 0xFFFFFFFF, o);
        for (uint8_t kind = 0; kind < 6; ++kind)
            DrawMarker(bmp, TFixedPoint{cx * F, cy * F}, kind, 4 * F, 0xFFFFFF00, 5);
        stamp.Draw(bmp, TFloatPoint{float(cx), float(cy)}, 3.5f);
    }
    int changedInside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
            if (!inside) {
                ASSERT_EQ(bmp.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
            } else {
                changedInside += bmp.Pixel(x, y) != before.Pixel(x, y);
            }
        }
    // More than 100 changed pixels inside the clip shows the shapes were really drawn, not wholly
    // dropped.
    EXPECT_GT(changedInside, 100);

    // Rectangles at the ends of the 16.16 range finish; float input beyond it draws nothing.
    TBitmap32 far = Canvas(16, 16);
    for (int32_t o : {0, 1, 3, 4, 5, 15}) {
        // These only have to finish. farBefore is taken afterwards, so only the float stamps below
        // are checked for drawing nothing.
        DrawEllipse(far, TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0xFFFFFFFF, o);
        DrawEllipse(far, TRect{INT_MAX - 5, INT_MIN, INT_MAX, INT_MIN + 5}, 0xFFFFFFFF, o);
        DrawMarker(far, TFixedPoint{INT_MAX, INT_MIN}, 0, INT_MAX, 0xFFFFFFFF, o);
        DrawMarker(far, TFixedPoint{0, 0}, 5, INT_MAX, 0xFFFFFFFF, o);
    }
    const TBitmap32 farBefore = far;
    // 40000 is beyond the 32767 whole pixels that 16.16 holds, whether used as centre or radius,
    // and also when negative.
    stamp.Draw(far, TFloatPoint{40000, -40000}, 3);
    stamp.Draw(far, TFloatPoint{8, 8}, 40000);
    stamp.Draw(far, TFloatPoint{8, 8}, -40000);
    EXPECT_TRUE(SameBits(far, farBefore));
}

TEST(CacheCircle, StampsMatchTheDirectOutline)
{
    for (float radius : {1.0f, 2.5f, 4.0f, 7.25f, 12.0f}) {
        TBitmap32 stamped = Canvas(40, 40, 0xFF306090), direct = stamped;
        TCacheCircle c;
        // The stamp ignores the alpha, so the direct outline uses the same colour made opaque.
        c.Color = 0x20FFC000;  // its alpha is ignored
        c.Draw(stamped, TFloatPoint{20, 19}, radius);
        TFixed r;
        ASSERT_TRUE(TryFloatToFixed(radius, r));
        DrawEllipse(direct, TRect{20 * F - r, 19 * F - r, 20 * F + r, 19 * F + r}, 0xFFFFC000, 3);
        // Antialiasing in the two paths may differ by at most 2 in any channel.
        EXPECT_LE(MaxChannelDifference(stamped, direct), 2) << radius;
        EXPECT_FALSE(SameBits(stamped, Canvas(40, 40, 0xFF306090)));
    }
}

TEST(CacheCircle, RasterisesOncePerRadiusAndRoundsCentres)
{
    TCacheCircle c;
    TBitmap32 bmp = Canvas(20, 20), blank = bmp;
    c.Draw(bmp, TFloatPoint{5, 5}, 0);
    EXPECT_TRUE(SameBits(bmp, blank)) << "radius 0 on a fresh circle draws nothing";
    // PrepareCount counts rasterisations. Radius 0 rasterises nothing.
    EXPECT_EQ(c.PrepareCount(), 0);
    c.Draw(bmp, TFloatPoint{5, 5}, 2.0f);
    c.Draw(bmp, TFloatPoint{9, 9}, 2.0f);
    // The same radius at another centre reuses the first rasterisation.
    EXPECT_EQ(c.PrepareCount(), 1);
    // Radius 2 gives a 5 x 5 scratch from -2 to 2; radius 2.5 widens it to 7 x 7.
    EXPECT_EQ(c.Bounds(), (TRect{-2, -2, 3, 3}));
    c.Draw(bmp, TFloatPoint{9, 9}, 2.5f);
    EXPECT_EQ(c.PrepareCount(), 2);
    EXPECT_EQ(c.Bounds(), (TRect{-3, -3, 4, 4}));  // a 7 x 7 scratch
    EXPECT_EQ(c.Offsets().size(), c.Coverage().size());
    // Offsets and coverage are parallel lists that keep only pixels with some coverage.
    EXPECT_TRUE(std::none_of(c.Coverage().begin(), c.Coverage().end(), [](uint8_t v) { return v == 0; }));

    // 1.5 px goes down to column 1, one unit more up to column 2.
    auto at = [&](TFixed x, TColor32 color) {
        TBitmap32 b = Canvas(20, 20);
        c.Color = color;
        c.DrawX(b, TFixedPoint{x, 10 * F}, 5 * F / 2);
        return b;
    };
    auto atPixel = [&](int px) {
        TBitmap32 b = Canvas(20, 20);
        c.Color = 0x00FFFFFF;
        c.Blend(b, TPoint{px, 10});
        return b;
    };
    EXPECT_TRUE(SameBits(at(98304, 0x00FFFFFF), atPixel(1)));
    EXPECT_TRUE(SameBits(at(98305, 0x00FFFFFF), atPixel(2)));
    // Colour alpha 0xFF and 0x00 give the same result, so only the RGB bytes are used.
    EXPECT_TRUE(SameBits(at(98304, 0xFFFFFFFF), at(98304, 0x00FFFFFF)));

    // Centred on the bitmap's edge: drawn in part, nothing written outside.
    TBitmap32 edge = Canvas(20, 20);
    // The centre is at the left edge on the bottom row. Pixel (2, 19) is 2 pixels right, inside
    // radius 2.5.
    c.Draw(edge, TFloatPoint{0, 19}, 2.5f);
    EXPECT_NE(edge.Pixel(2, 19), blank.Pixel(2, 19));

    // A radius whose scratch would pass 4 M pixels is drawn straight onto the target.
    TBitmap32 big = Canvas(64, 64);
    c.Color = 0x00FFFFFF;
    // Radius 1100 needs a 2201 x 2201 scratch, about 4.8 million pixels. No offsets are kept then,
    // yet the edge of the circle passes through x = 0 on row 32.
    c.Draw(big, TFloatPoint{1100, 32}, 1100);
    EXPECT_TRUE(c.Offsets().empty());
    EXPECT_NE(big.Pixel(0, 32), Canvas(1, 1).Pixel(0, 0));
}

TEST(MaskByteMap, ReadsAndWritesStayInsideTheMask)
{
    TMaskByteMap m;
    m.SetSize(8, 6);
    m.Clear(0);
    EXPECT_EQ(m.MaskRect(), (TRect{0, 0, 8, 6}));
    // Writes outside the map are dropped and reads there give 0. All 48 bytes of the 8 x 6 map
    // stay 0.
    for (auto [x, y] : {std::pair{8, 0}, {0, 6}, {-1, 2}, {3, -1}}) {
        m.SetValue(x, y, 9);
        EXPECT_EQ(m.GetValue(x, y), 0);
    }
    EXPECT_TRUE(std::all_of(m.Bits(), m.Bits() + 48, [](uint8_t v) { return v == 0; }));
    m.SetValue(7, 5, 255);
    EXPECT_EQ(m.GetValue(7, 5), 255);

    // The mask rectangle is cut to the map, so {4, -3, 20, 3} becomes {4, 0, 8, 3}.
    m.SetMaskRect(TRect{4, -3, 20, 3});
    EXPECT_EQ(m.MaskRect(), (TRect{4, 0, 8, 3}));
    // (7, 5) still holds 255 but lies outside the mask, so GetValue gives 0.
    EXPECT_EQ(m.GetValue(7, 5), 0);
    m.SetValue(1, 1, 5);
    // Value reads the stored byte directly, showing that SetValue outside the mask never wrote it.
    EXPECT_EQ(m.Value(1, 1), 0);
    // A rectangle wholly outside the map leaves an empty mask, and every read then gives 0.
    m.SetMaskRect(TRect{10, 10, 20, 20});
    EXPECT_EQ(m.MaskRect(), TRect{});
    EXPECT_EQ(m.GetValue(5, 1), 0);

    // Another size resets the mask to the whole map, even after narrowing.
    m.SetMaskRect(TRect{1, 1, 2, 2});
    m.SetSize(3, 4);
    EXPECT_EQ(m.MaskRect(), (TRect{0, 0, 3, 4}));

    TMaskByteMap src;
    src.SetSize(5, 5);
    src.Clear(7);
    src.SetMaskRect(TRect{1, 1, 4, 4});
    // Assign copies size, contents and mask rectangle. (0, 0) holds 7 but reads 0 because it is
    // outside {1, 1, 4, 4}.
    m.Assign(src);
    EXPECT_EQ(m.Width(), 5);
    EXPECT_EQ(m.MaskRect(), (TRect{1, 1, 4, 4}));
    EXPECT_EQ(m.GetValue(2, 2), 7);
    EXPECT_EQ(m.GetValue(0, 0), 0);
    TByteMap plain;
    plain.SetSize(2, 2);
    plain.Clear(3);
    // A plain byte map has no mask, so the mask becomes the whole 2 x 2 map.
    m.Assign(plain);
    EXPECT_EQ(m.MaskRect(), (TRect{0, 0, 2, 2}));
    EXPECT_EQ(m.GetValue(1, 1), 3);
}
