/*
 * Checks TRegion, a pixel set kept as horizontal bands of sorted edge pairs, against simple
 * per-pixel references. Mask renders a region as rows of '#' and '.'. ExpectBanded checks the band
 * structure and that Rects covers each contained pixel exactly once. PolygonRef and EllipseRef
 * decide single pixels by their centres. The tests cover the makers on small shapes, both fill
 * rules on a star, random shapes under all four combine operators, and offset and box behaviour
 * out to the 32-bit limits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>

#include "platform/Region.h"

using namespace glimora;

namespace {

// The region's pixels in the window (0, 0, w, h), one string per row.
std::vector<std::string> Mask(const TRegion& g, int w, int h)
{
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x)
            row += g.Contains(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Bands top-down without overlap, spans sorted and apart, no two touching
// bands alike; and the rectangles cover exactly the pixels Contains reports.
void ExpectBanded(const TRegion& g, int w, int h)
{
    // Each band has Top and Bottom and a slice of Edges starting at First, Count entries long. The
    // edges alternate between span start and span end, so Count is even.
    const auto& bands = g.Bands();
    const auto& e = g.Edges();
    for (size_t i = 0; i < bands.size(); ++i) {
        const auto& b = bands[i];
        ASSERT_LT(b.Top, b.Bottom);
        ASSERT_GT(b.Count, 0u);
        ASSERT_EQ(b.Count % 2, 0u);
        // Strictly increasing edges mean that no spans overlap or touch; touching spans would have
        // been joined.
        for (uint32_t k = 1; k < b.Count; ++k)
            ASSERT_LT(e[b.First + k - 1], e[b.First + k]) << "spans must be sorted and apart";
        if (i > 0) {
            const auto& p = bands[i - 1];
            ASSERT_LE(p.Bottom, b.Top);
            if (p.Bottom == b.Top) {
                ASSERT_FALSE(p.Count == b.Count && std::equal(e.begin() + p.First, e.begin() + p.First + p.Count,
                                                             e.begin() + b.First))
                    << "touching bands with the same spans must be one band";
            }
        }
    }
    // Counts how many rectangles cover each pixel of the window, so overlaps and gaps both show.
    std::vector<std::vector<int>> hits(h, std::vector<int>(w, 0));
    int lastTop = INT_MIN, lastLeft = INT_MIN;
    for (const TRect& r : g.Rects()) {
        ASSERT_TRUE(r.Top > lastTop || (r.Top == lastTop && r.Left > lastLeft)) << "rows top-down, left to right";
        lastTop = r.Top;
        lastLeft = r.Left;
        for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, h); ++y)
            for (int x = std::max(r.Left, 0); x < std::min(r.Right, w); ++x)
                ++hits[y][x];
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(hits[y][x], g.Contains(x, y) ? 1 : 0) << x << "," << y;
}

// Winding number at the pixel centre, a crossing at or left of the centre
// counting: a centre on an edge takes the side to the edge's right.
bool PolygonRef(const std::vector<TPoint>& p, TPolyFillMode mode, int x, int y)
{
    // Each edge is ordered top to bottom, and dir records whether it pointed down (+1) or up (-1).
    // The half-open test y0 <= yc < y1 skips horizontal edges and counts a vertex shared by two
    // edges only once.
    const double xc = x + 0.5, yc = y + 0.5;
    int w = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        double x0 = p[i].X, y0 = p[i].Y, x1 = p[(i + 1) % p.size()].X, y1 = p[(i + 1) % p.size()].Y;
        int dir = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dir = -1;
        }
        if (!(y0 <= yc && yc < y1))
            continue;
        // This is the edge's x at height yc; a crossing at or left of the centre adds the edge's
        // direction to the winding count.
        if (x0 + (yc - y0) * (x1 - x0) / (y1 - y0) <= xc)
            w += dir;
    }
    return mode == TPolyFillMode::pfWinding ? w != 0 : (w & 1) != 0;
}

bool EllipseRef(int l, int t, int r, int b, int x, int y)
{
    // The pixel centre's distance from the box centre, scaled by the half-axes; a centre strictly
    // inside the ellipse inscribed in (l, t, r, b) is in.
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, a = (r - l) / 2.0, c = (b - t) / 2.0;
    const double dx = (x + 0.5 - cx) / a, dy = (y + 0.5 - cy) / c;
    return dx * dx + dy * dy < 1;
}

}  // namespace

// Each case is rendered in a window the size of its wanted mask and also checked for banding.
// Swapped corners are put in order, a polygon of fewer than three points and a zero-width
// rectangle are empty, and FromRects joins overlapping rectangles.
TEST(Region, MakersOnSmallShapes)
{
    using Rows = std::vector<std::string>;
    struct Case {
        const char* name;
        TRegion g;
        Rows want;
    } cases[] = {
        {"rect", TRegion::FromRect(1, 1, 4, 3), {"......", ".###..", ".###..", "......"}},
        {"swapped corners", TRegion::FromRect(4, 3, 1, 1), {"......", ".###..", ".###..", "......"}},
        {"ellipse", TRegion::Ellipse(0, 0, 6, 4), {".####.", "######", "######", ".####."}},
        {"round rect", TRegion::RoundRect(0, 0, 10, 6, 4, 4),
         {".########.", "##########", "##########", "##########", "##########", ".########."}},
        // Centres on the slanted edge lie left of the inside: left out.
        {"triangle, hypotenuse on the right", TRegion::Polygon({{0, 0}, {4, 0}, {0, 4}}, TPolyFillMode::pfAlternate),
         {"###.", "##..", "#...", "...."}},
        // Here the inside lies right of those centres: kept.
        {"triangle, hypotenuse on the left", TRegion::Polygon({{0, 0}, {4, 0}, {4, 4}}, TPolyFillMode::pfWinding),
         {"####", ".###", "..##", "...#"}},
        {"rect list", TRegion::FromRects({{0, 0, 2, 2}, {1, 1, 4, 2}, {5, 0, 6, 1}}), {"##...#", "####..", "......"}},
        {"too few points", TRegion::Polygon({{0, 0}, {4, 4}}, TPolyFillMode::pfWinding), {"....", "....", "....", "...."}},
        {"empty rect", TRegion::FromRect(2, 2, 2, 5), {"....", "....", "...."}},
    };
    for (const auto& c : cases) {
        const int w = int(c.want[0].size()), h = int(c.want.size());
        EXPECT_EQ(Mask(c.g, w, h), c.want) << c.name;
        SCOPED_TRACE(c.name);
        ExpectBanded(c.g, w, h);
    }
    // A rectangle is one band; corners as large as the box give the ellipse.
    EXPECT_EQ(TRegion::FromRect(0, 0, 5, 9).Bands().size(), 1u);
    EXPECT_EQ(TRegion::RoundRect(0, 0, 7, 5, 100, 100), TRegion::Ellipse(0, 0, 7, 5));
    // A zero corner width gives the plain rectangle even with a nonzero corner height.
    EXPECT_EQ(TRegion::RoundRect(1, 1, 7, 5, 0, 3), TRegion::FromRect(1, 1, 7, 5));
}

// The star's centre pentagon winds twice, so the winding rule fills it and the alternate rule
// leaves it out. Their difference is that pentagon alone, with box (7, 7, 13, 14), and every pixel
// of the 20 by 20 window is then compared with PolygonRef.
TEST(Region, StarFillRules)
{
    const std::vector<TPoint> star{{10, 0}, {16, 19}, {1, 7}, {19, 7}, {4, 19}};
    const TRegion winding = TRegion::Polygon(star, TPolyFillMode::pfWinding);
    const TRegion alternate = TRegion::Polygon(star, TPolyFillMode::pfAlternate);
    EXPECT_TRUE(winding.Contains(10, 10));
    EXPECT_FALSE(alternate.Contains(10, 10));
    EXPECT_TRUE(alternate.Contains(10, 3));
    EXPECT_EQ((winding - alternate).Box(), (TRect{7, 7, 13, 14}));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(winding.Contains(x, y), PolygonRef(star, TPolyFillMode::pfWinding, x, y));
            ASSERT_EQ(alternate.Contains(x, y), PolygonRef(star, TPolyFillMode::pfAlternate, x, y));
        }
}

TEST(Region, RandomShapesAndCombinationsMatchPerPixelReference)
{
    // A fixed seed makes all 150 rounds repeat identically from run to run.
    std::mt19937 rng(20261213);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int W = 48, H = 40;
    using Ref = std::vector<std::vector<bool>>;
    auto shape = [&](Ref& ref) {
        ref.assign(H, std::vector<bool>(W, false));
        const int kind = uni(0, 3);
        TRegion g;
        if (kind == 0 || kind == 1) {
            // Rectangles and ellipses start in (-5, -5) to (40, 32) and are 1 to 25 pixels wide
            // and high, so they can reach past the 48 by 40 window.
            const int l = uni(-5, 40), t = uni(-5, 32), r = l + uni(1, 25), b = t + uni(1, 25);
            g = kind == 0 ? TRegion::FromRect(l, t, r, b) : TRegion::Ellipse(l, t, r, b);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    ref[y][x] = kind == 0 ? (x >= l && x < r && y >= t && y < b) : EllipseRef(l, t, r, b, x, y);
        } else {
            std::vector<TPoint> pts(uni(3, 9));
            for (auto& p : pts)
                p = TPoint{uni(-6, W + 6), uni(-6, H + 6)};
            const auto mode = kind == 2 ? TPolyFillMode::pfWinding : TPolyFillMode::pfAlternate;
            g = TRegion::Polygon(pts, mode);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    ref[y][x] = PolygonRef(pts, mode, x, y);
        }
        return g;
    };
    for (int round = 0; round < 150; ++round) {
        Ref ra, rb;
        TRegion a = shape(ra), b = shape(rb);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(a.Contains(x, y), ra[y][x]) << round << ": " << x << "," << y;
            }
        // The values 0 to 3 are taken as the four operators; the reference treats any operator
        // other than And, Or and Xor as a minus b.
        const TRegionOp op = TRegionOp(uni(0, 3));
        TRegion c = TRegion::Combine(a, b, op);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool p = ra[y][x], q = rb[y][x];
                const bool want = op == TRegionOp::roAnd ? p && q
                                  : op == TRegionOp::roOr ? p || q
                                  : op == TRegionOp::roXor ? p != q
                                                           : p && !q;
                ASSERT_EQ(c.Contains(x, y), want) << round << " op " << int(op) << ": " << x << "," << y;
            }
        ExpectBanded(c, W, H);
        // The shapes stay inside (-6, -6, W + 6, H + 6), so the window above
        // saw all of the combination when its box fits.
        const TRect box = c.Box();
        // Intersects with the window must agree with a non-empty intersection. A non-empty region
        // must meet its own box but not the strip just right of it.
        EXPECT_EQ(c.Intersects(TRect{0, 0, W, H}), !(c & TRegion::FromRect(0, 0, W, H)).IsEmpty());
        if (!c.IsEmpty()) {
            EXPECT_TRUE(c.Intersects(box));
            EXPECT_FALSE(c.Intersects(TRect{box.Right, box.Top, box.Right + 5, box.Bottom}));
        }
    }
}

TEST(Region, OffsetBoxAndTests)
{
    TRegion g = TRegion::FromRect(0, 0, 4, 2) | TRegion::FromRect(6, 1, 8, 5);
    EXPECT_EQ(g.Box(), (TRect{0, 0, 8, 5}));
    // Row 0 holds one rectangle, row 1 holds two, and rows 2 to 4 hold one, so there are 4.
    EXPECT_EQ(g.RectCount(), 4u);
    g.Offset(10, -1);
    EXPECT_EQ(g.Box(), (TRect{10, -1, 18, 4}));
    EXPECT_TRUE(g.Contains(10, -1));
    EXPECT_FALSE(g.Contains(14, -1));
    // After the offset the left part is (10, -1, 14, 1) and the right part is (16, 0, 18, 4). So
    // (13, 0) is covered, while the columns 14 and 15 fall in the gap.
    EXPECT_TRUE(g.Intersects(TRect{13, 0, 17, 1}));
    EXPECT_FALSE(g.Intersects(TRect{14, -1, 16, 4}));
    // An empty rectangle meets nothing, and an empty region's box is the empty rectangle.
    EXPECT_FALSE(g.Intersects(TRect{}));
    EXPECT_EQ(TRegion().Box(), TRect{});
    EXPECT_TRUE((g - g).IsEmpty());
    // Xor with the empty region leaves g unchanged.
    EXPECT_EQ(g ^ TRegion(), g);

    // Shapes at the ends of the 32-bit range stay whole and never wrap.
    TRegion big = TRegion::FromRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_TRUE(big.Contains(0, 0));
    EXPECT_TRUE(big.Contains(INT_MIN, INT_MAX - 1));
    // The left edge moves to INT_MIN + INT_MAX = -1, and the right edge stops at INT_MAX instead
    // of overflowing.
    big.Offset(INT_MAX, 0);
    EXPECT_FALSE(big.Contains(-2, 0));
    EXPECT_TRUE(big.Contains(-1, 0));
    EXPECT_EQ(big.Box().Right, INT_MAX);
    TRegion far = TRegion::FromRect(INT_MAX - 3, 0, INT_MAX, 2);
    // Moved wholly past INT_MAX, the rectangle leaves nothing instead of wrapping round to the
    // negative side.
    far.Offset(10, 0);
    EXPECT_TRUE(far.IsEmpty());
    // A polygon whose vertices span the whole x range still fills pixels.
    TRegion tri = TRegion::Polygon({{INT_MIN, 0}, {INT_MAX, 1}, {INT_MIN, 3}}, TPolyFillMode::pfWinding);
    EXPECT_FALSE(tri.IsEmpty());
}
