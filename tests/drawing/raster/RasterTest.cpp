// The antialiased polygon fill, its span capture and its masked form.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "drawing/raster/GR32_PolygonsEx.h"
#include "platform/Blend.h"

using namespace glimora;

namespace {

// Corners run left-top, right-top, right-bottom, left-bottom. ReferenceCoverage therefore gives
// Box(0, 0, 1, 1) at pixel (0, 0) a value of −1: the shoelace sum is 2, which is halved and
// negated.
TArrayOfFloatPoint Box(float l, float t, float r, float b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

// Every value the rasterizer hands out, by pixel.
struct TCollect : TSpanSink {
    // Keyed by (column, row). A later span over the same pixel overwrites the earlier value
    // instead of adding to it.
    std::map<std::pair<int, int>, double> Values;
    int Spans = 0;
    // Number of spans handed out for each row. The random-polygon test requires exactly one per
    // row it touches.
    std::map<int, int> PerRow;
    void RenderSpan(const TValueSpan& s, int32_t y) override
    {
        ++Spans;
        ++PerRow[y];
        // X2 is inclusive, and Values is indexed from X1, so a span of one pixel has X1 == X2.
        for (int32_t x = s.X1; x <= s.X2; ++x)
            Values[{x, y}] = s.Values[x - s.X1];
    }
};

// Signed area of the polygon inside the pixel square: the polygon clipped to
// each side of the square in turn (which keeps the winding inside), then the
// shoelace sum; negated, as rows run downward.
double ReferenceCoverage(const TArrayOfFloatPoint& poly, int px, int py)
{
    // Working copy of the polygon. Each clip pass below replaces it with the part on one side of a
    // pixel border.
    std::vector<std::pair<double, double>> pts;
    for (const auto& p : poly)
        pts.push_back({p.X, p.Y});
    // One Sutherland–Hodgman pass against a half-plane. Each inside vertex is kept, and a crossing
    // point is added wherever an edge changes side. The wrap to index 0 closes the polygon.
    auto clip = [&](auto inside, auto cross) {
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < pts.size(); ++i) {
            auto a = pts[i], b = pts[(i + 1) % pts.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia)
                out.push_back(a);
            // The crossing is computed only when the two ends lie on different sides. Their
            // coordinates across the border then differ, so the division in atX or atY never has a
            // zero denominator.
            if (ia != ib)
                out.push_back(cross(a, b));
        }
        pts = out;
    };
    auto atX = [](double x) {
        return [x](std::pair<double, double> a, std::pair<double, double> b) {
            return std::pair<double, double>{x, a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first)};
        };
    };
    auto atY = [](double y) {
        return [y](std::pair<double, double> a, std::pair<double, double> b) {
            return std::pair<double, double>{a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second), y};
        };
    };
    // The comparisons are inclusive, so vertices lying on the pixel border count as inside and are
    // not duplicated.
    clip([&](auto p) { return p.first >= px; }, atX(px));
    clip([&](auto p) { return p.first <= px + 1; }, atX(px + 1));
    clip([&](auto p) { return p.second >= py; }, atY(py));
    clip([&](auto p) { return p.second <= py + 1; }, atY(py + 1));
    // Shoelace sum over the clipped polygon. If clipping left no points, the loop does not run and
    // the coverage is 0.
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        auto a = pts[i], b = pts[(i + 1) % pts.size()];
        area += a.first * b.second - b.first * a.second;
    }
    return -area / 2;
}

// Finds the first captured run on row y whose byte range covers x. A pixel outside every run reads
// 0, so "not captured" and "zero coverage" look the same to the assertions.
uint8_t CapturedAt(const TArrayofArrayofByte& cov, const TArrayOfPoint& starts, int x, int y)
{
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i].Y == y && x >= starts[i].X && x < starts[i].X + int(cov[i].size()))
            return cov[i][size_t(x - starts[i].X)];
    return 0;
}

}  // namespace

TEST(Capture, SpansOfSquaresAndEdges)
{
    TBitmap32 bmp(20, 20);
    struct Case {
        const char* name;
        TArrayOfArrayOfFloatPoint polys;
        int firstRow, lastRow;
        std::vector<std::pair<int, uint8_t>> row5;  // column, byte
    } cases[] = {
        {"square", {Box(2, 2, 12, 12)}, 2, 11, {{1, 0}, {2, 255}, {11, 255}, {12, 0}}},
        {"half pixels at the sides", {Box(2.5f, 2, 12.5f, 12)}, 2, 11, {{2, 157}, {3, 255}, {11, 255}, {12, 157}}},
        {"two squares and a gap", {Box(1, 3, 5, 8), Box(9, 3, 13, 8)}, 3, 7, {{4, 255}, {5, 0}, {8, 0}, {9, 255}}},
        // The capture applies no fill rule: the overlap is full.
        {"overlap", {Box(2, 2, 8, 8), Box(5, 2, 11, 8)}, 2, 7, {{4, 255}, {6, 255}, {10, 255}}},
    };
    for (const auto& c : cases) {
        // Both vectors start with junk so that the size checks prove the capture replaces their
        // contents rather than appending to them.
        TArrayofArrayofByte cov{{1, 2, 3}};
        TArrayOfPoint starts{{9, 9}};
        PolyPolygonFSCapture(bmp, c.polys, 0xFF00FF00, pfAlternateByte, cov, starts);
        // One start point per row. For the square, rows 2 to 11 are captured; row 12 lies below
        // the box's bottom edge at 12 and has no coverage. The two separate squares also give one
        // run per row, with the gap between them reading 0.
        ASSERT_EQ(starts.size(), size_t(c.lastRow - c.firstRow + 1)) << c.name;
        ASSERT_EQ(cov.size(), starts.size());
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ(starts[i].Y, c.firstRow + int(i)) << c.name;
        for (auto [x, want] : c.row5)
            EXPECT_EQ(CapturedAt(cov, starts, x, 5), want) << c.name << " column " << x;
    }
    // Quarter pixels in the corners.
    TArrayofArrayofByte cov;
    TArrayOfPoint starts;
    // A 0.5 offset on both axes leaves a quarter of each corner pixel covered. That reads 97, just
    // as a half-covered pixel above reads 157, so the byte is not proportional to area.
    PolygonFSCapture(bmp, Box(2.5f, 2.5f, 12.5f, 12.5f), 0xFFFFFFFF, pfWindingByte, cov, starts);
    for (auto [x, y] : {std::pair{2, 2}, {12, 2}, {2, 12}, {12, 12}})
        EXPECT_EQ(CapturedAt(cov, starts, x, y), 97) << x << "," << y;
    EXPECT_EQ(CapturedAt(cov, starts, 7, 7), 255);
    // Outside the clip rectangle, and an empty list: nothing.
    bmp.SetClipRect(TRect{0, 0, 10, 10});
    PolygonFSCapture(bmp, Box(12, 12, 18, 18), 0xFFFFFFFF, pfAlternateByte, cov, starts);
    EXPECT_TRUE(cov.empty());
    EXPECT_TRUE(starts.empty());
    // Entirely left of the bitmap.
    PolygonFSCapture(bmp, Box(-8, 2, -2, 8), 0xFFFFFFFF, pfAlternateByte, cov, starts);
    EXPECT_TRUE(starts.empty());
    PolyPolygonFSCapture(bmp, {}, 0xFFFFFFFF, pfAlternateByte, cov, starts);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(bmp.Pixel(5, 5), 0u) << "capture never draws";
}

TEST(Fill, ColoursFillRulesAndMasks)
{
    TBitmap32 bmp(20, 20);
    bmp.Clear(0xFF000000);
    // The half-covered edge columns get red 157, the same byte the capture reports for half a
    // pixel.
    PolygonFS(bmp, Box(2.5f, 2, 12.5f, 12), 0xFFFF0000, pfAlternateByte);
    EXPECT_EQ(bmp.Pixel(2, 5), 0xFF9D0000u);  // red 157
    EXPECT_EQ(bmp.Pixel(12, 5), 0xFF9D0000u);
    EXPECT_EQ(bmp.Pixel(7, 5), 0xFFFF0000u);
    EXPECT_EQ(bmp.Pixel(13, 5), 0xFF000000u);

    // Alternate leaves an overlap empty, non-zero fills it.
    const TArrayOfArrayOfFloatPoint two{Box(2, 2, 8, 8), Box(5, 2, 11, 8)};
    bmp.Clear(0xFF000000);
    PolyPolygonFS(bmp, two, 0xFFFFFFFF, pfAlternateByte);
    // Pixel (6, 4) lies in both boxes, so the alternate rule counts it twice and leaves it empty.
    // Pixel (3, 4) lies in the first box only.
    EXPECT_EQ(bmp.Pixel(6, 4), 0xFF000000u);
    EXPECT_EQ(bmp.Pixel(3, 4), 0xFFFFFFFFu);
    bmp.Clear(0xFF000000);
    PolyPolygonFS(bmp, two, 0xFFFFFFFF, pfWindingByte);
    EXPECT_EQ(bmp.Pixel(6, 4), 0xFFFFFFFFu);
    // The colour's alpha weighs the fill.
    bmp.Clear(0xFF000000);
    // Full coverage with colour alpha 0x80 over black. The resulting channel is looked up through
    // GammaTable at 128.
    PolygonFS(bmp, Box(0, 0, 4, 4), 0x80FFFFFF, pfAlternateByte);
    EXPECT_EQ(bmp.Pixel(1, 1) & 0xFF, GammaTable()[128]);

    // A mask gives each pixel its master alpha; a mask smaller than the bitmap draws nothing.
    TByteMap mask;
    mask.SetSize(20, 20);
    // The mask is zero everywhere except two pixels. Only those can change, and the one at 128
    // yields a channel of 0x80 over black.
    mask.Clear(0);
    mask.Value(3, 3) = 255;
    mask.Value(4, 3) = 128;
    bmp.Clear(0xFF000000);
    PolygonFSMasked(bmp, Box(0, 0, 10, 10), 0xFFFFFFFF, pfAlternateByte, mask);
    EXPECT_EQ(bmp.Pixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(bmp.Pixel(4, 3), 0xFF808080u);
    EXPECT_EQ(bmp.Pixel(5, 3), 0xFF000000u);
    TByteMap small;
    small.SetSize(10, 10);
    small.Clear(255);
    bmp.Clear(0xFF000000);
    // The mask is 10×10 against a 20×20 bitmap, so nothing is drawn even where the mask is 255.
    PolygonFSMasked(bmp, Box(0, 0, 10, 10), 0xFFFFFFFF, pfAlternateByte, small);
    EXPECT_EQ(bmp.Pixel(3, 3), 0xFF000000u);
}

TEST(Fill, RandomPolygonsMatchThePerPixelAreas)
{
    // A fixed seed keeps the polygons, and any failure they reveal, reproducible.
    std::mt19937 rng(7);
    // Vertices range well beyond the clip on every side, so edges cross all four borders. With up
    // to 400 vertices the polygons intersect themselves heavily.
    std::uniform_real_distribution<float> ux(-12, 52), uy(-10, 40);
    // Pixel columns 3 to 36 and rows 2 to 26 lie inside this clip, matching the inside test below.
    const TFloatRect clip{3, 2, 37, 27};
    for (int vertices : {3, 7, 40, 150, 400}) {
        TArrayOfFloatPoint poly(static_cast<size_t>(vertices));
        for (auto& p : poly)
            p = TFloatPoint{ux(rng), uy(rng)};
        TCollect got;
        // The raw rasterizer applies no fill rule. Its values are compared with the signed
        // reference area, so a pixel covered twice with opposite winding nets out to 0.
        RasterizePolygons(TArrayOfArrayOfFloatPoint{poly}, clip, got);
        for (const auto& [row, n] : got.PerRow)
            ASSERT_EQ(n, 1) << "one span per row, row " << row;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 3 && x < 37 && y >= 2 && y < 27;
                auto it = got.Values.find({x, y});
                // A pixel that no span covers counts as 0.
                const double v = it == got.Values.end() ? 0 : it->second;
                if (!inside) {
                    ASSERT_EQ(it, got.Values.end()) << "a span left the clip at " << x << "," << y;
                    continue;
                }
                // The sign and the magnitude must both match the clipped shoelace area to within
                // 1/1024.
                ASSERT_NEAR(v, ReferenceCoverage(poly, x, y), 1.0 / 1024) << vertices << " corners at " << x << "," << y;
            }
    }
}

TEST(Fill, BadPointsAndEmptyClips)
{
    TBitmap32 bmp(8, 8);
    bmp.Clear(0xFF000000);
    const float nan = std::nanf("");
    // The triangle with a NaN vertex is dropped, while the box after it in the same call is still
    // filled.
    PolyPolygonFS(bmp, {{{1, 1}, {nan, 1}, {6, 6}}, Box(0, 0, 2, 2)}, 0xFFFFFFFF, pfAlternateByte);
    EXPECT_EQ(bmp.Pixel(1, 1), 0xFFFFFFFFu) << "only the polygon with the bad point is left out";
    EXPECT_EQ(bmp.Pixel(4, 3), 0xFF000000u);
    // Coordinates of ±1e30 still fill the whole 8×8 bitmap.
    PolygonFS(bmp, Box(-1e30f, -1e30f, 1e30f, 1e30f), 0xFF0000FF, pfWindingByte);
    EXPECT_EQ(bmp.Pixel(7, 7), 0xFF0000FFu);
    TBitmap32 none;
    // A bitmap with no size: the call must simply return. There is nothing to assert.
    PolygonFS(none, Box(0, 0, 4, 4), 0xFFFFFFFF, pfWindingByte);
}
