// Glyph outlines from fonts made by tests/fixtures/fonts/make_fonts.py
// (640 units per em: at 30 pt, a 40 px em, one unit is 1/16 px).
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/text/VectorCurves.h"

using namespace glimora;

namespace {

// The fixture folder comes from the GLIMORA_FIXTURES macro.
const std::string Fonts = std::string(GLIMORA_FIXTURES) + "/fonts/";

// A vertex's point, arriving control and leaving control, in the order ExpectVertices compares
// them.
struct V {
    float px, py, ax, ay, lx, ly;
};

// The counts must match first; then each vertex's six coordinates must match within 1e-4.
void ExpectVertices(const TArrayOfBezierVertex& got, const std::vector<V>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& g = got[i];
        const V& w = want[i];
        const float v[6] = {g.Point.X, g.Point.Y, g.ArrivingControl.X, g.ArrivingControl.Y, g.LeavingControl.X,
                            g.LeavingControl.Y};
        const float e[6] = {w.px, w.py, w.ax, w.ay, w.lx, w.ly};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(v[k], e[k], 1e-4) << "vertex " << i << " value " << k;
    }
}

// Within float rounding of b moved by (dx, dy).
::testing::AssertionResult MovedBy(const TArrayOfFloatPoint& a, const TArrayOfFloatPoint& b, float dx, float dy)
{
    // Passes when every a[i] - b[i] equals (dx, dy) within 1e-4 on both axes.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " points against " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].X - b[i].X - dx) > 1e-4f || std::fabs(a[i].Y - b[i].Y - dy) > 1e-4f)
            return ::testing::AssertionFailure() << "point " << i << " differs";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Glyphs, CurvesFromTrueTypeAndCffOutlines)
{
    const TFont quad = TFont::FromFiles({Fonts + "quad.ttf"}, 30);
    const TFont cubic = TFont::FromFiles({Fonts + "cubic.otf"}, 30);
    ASSERT_TRUE(quad.Valid());
    ASSERT_TRUE(cubic.Valid());
    // At 30 pt the height is one 40 px em and the ascent 32 px.
    EXPECT_DOUBLE_EQ(quad.Ascent(), 32);
    EXPECT_DOUBLE_EQ(quad.Height(), 40);
    TGlyphMetrics m;

    // On (0,0), off (0,640), off (640,640), on (640,0): point | arriving | leaving.
    auto a = GlyphToCurve(quad, U'A', m, 0, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(m.Advance, 40);
    ASSERT_EQ(a->Contours.size(), 1u);
    ExpectVertices(a->Contours[0], {{0, 0, 0, 0, 0, -26.666666f},
                                    {20, -40, 6.666667f, -40, 33.333333f, -40},
                                    {40, 0, 40, -26.666666f, 40, 0}});

    // The cubic keeps both controls.
    auto c = GlyphToCurve(cubic, U'C', m, 0, 0);
    ASSERT_TRUE(c);
    ExpectVertices(c->Contours[0], {{0, 0, 0, 0, 0, -20}, {40, -40, 20, -40, 40, -40}, {40, 0, 40, 0, 40, 0}});

    // Lines only: corners only.
    auto b = GlyphToCurve(quad, U'B', m, 3, 4);
    ASSERT_TRUE(b);
    EXPECT_EQ(m.Advance, 25);
    ExpectVertices(b->Contours[0], {{3, 4, 3, 4, 3, 4}, {3, -16, 3, -16, 3, -16}, {23, -16, 23, -16, 23, -16},
                                    {23, 4, 23, 4, 23, 4}});

    // Beyond 16 bits, and characters without outline.
    EXPECT_TRUE(GlyphToCurve(quad, U'\U0001F600', m, 0, 0));
    EXPECT_EQ(m.Advance, 40);
    EXPECT_FALSE(GlyphToCurve(quad, U' ', m, 0, 0));
    EXPECT_EQ(m.Advance, 20);
    EXPECT_FALSE(GlyphToCurve(quad, U'Z', m, 0, 0));
    EXPECT_EQ(m.Advance, 20) << "the missing glyph's advance";
}

TEST(Glyphs, TextLayoutOfSpacesAndLineBreaks)
{
    const TFont quad = TFont::FromFiles({Fonts + "quad.ttf"}, 30);
    TArrayOfArrayOfFloatPoint one, spaced, broken, wide;
    TextToPolygons(quad, std::string("A"), one, 0, 0);
    ASSERT_EQ(one.size(), 1u);
    // The pen starts at the 32 px ascent, so font y = 0 lands on y = 32.
    EXPECT_EQ(one[0].back(), (TFloatPoint{0, 32})) << "the pen starts on the baseline; a contour ends on its start";
    TextToPolygons(quad, std::string("A A"), spaced, 0, 0);
    ASSERT_EQ(spaced.size(), 2u) << "the space adds no polygon";
    EXPECT_TRUE(MovedBy(spaced[1], one[0], 60, 0)) << "A's 40 px and the space's 20 px";
    // The "\r" right after "\n" adds no second line: the x offset 5 comes back and y moves one 40
    // px line.
    TextToPolygons(quad, std::string("A\n\rA"), broken, 5, 0);
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_TRUE(MovedBy(broken[1], one[0], 5, 40)) << "back to the start, one line down";
    // The four bytes are one code point with a 40 px advance; the tab adds no polygon.
    TextToPolygons(quad, std::string("\xF0\x9F\x98\x80" "A\t"), wide, 0, 0);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_TRUE(MovedBy(wide[1], one[0], 40, 0));

    // A later face gives what the first lacks; a font without faces gives nothing.
    const TFont both = TFont::FromFiles({Fonts + "quad.ttf", Fonts + "cubic.otf"}, 30);
    TArrayOfArrayOfFloatPoint mixed;
    // 'A' comes from quad.ttf and 'C' from cubic.otf.
    TextToPolygons(both, std::string("AC"), mixed, 0, 0);
    EXPECT_EQ(mixed.size(), 2u);
    const TFont none = TFont::FromFiles({Fonts + "missing.ttf"}, 30);
    EXPECT_FALSE(none.Valid());
    TArrayOfArrayOfFloatPoint nothing;
    TextToPolygons(none, std::string("AC"), nothing, 0, 0);
    EXPECT_TRUE(nothing.empty());
}

TEST(Glyphs, FlatteningContours)
{
    // A corner-to-corner segment is as flat as twice its length: only below
    // 1/8 px do three corners give three points.
    const float e = 0.05f;
    const TArrayOfBezierVertex tiny{{{0, 0}, {0, 0}, {0, 0}}, {{e, 0}, {e, 0}, {e, 0}}, {{0, e}, {0, e}, {0, e}}};
    // A closed contour starts at the second vertex and ends on the first; an open one leaves the
    // first point out.
    EXPECT_EQ(FlattenContour(tiny, true), (TArrayOfFloatPoint{{e, 0}, {0, e}, {0, 0}}));
    EXPECT_EQ(FlattenContour(tiny, false), (TArrayOfFloatPoint{{e, 0}, {0, e}}));
    const TArrayOfBezierVertex tri{{{0, 0}, {0, 0}, {0, 0}}, {{10, 0}, {10, 0}, {10, 0}}, {{0, 10}, {0, 10}, {0, 10}}};
    const auto edge = FlattenContour(tri, true);
    // The 10 px edges are split into more than one point each.
    EXPECT_GT(edge.size(), 3u);
    EXPECT_EQ(edge.back(), (TFloatPoint{0, 0}));
    for (const auto& p : edge)
        EXPECT_TRUE(p.Y == 0 || p.X == 0 || std::fabs(p.X + p.Y - 10) < 1e-4) << "on the triangle's edges";
    const auto fixed = FlattenContourFixed(tri, true);
    // The fixed list adds the first vertex in front and turns each float point into 16.16 by
    // scaling by 65536 and rounding.
    ASSERT_EQ(fixed.size(), edge.size() + 1);
    EXPECT_EQ(fixed.front(), (TFixedPoint{0, 0}));
    EXPECT_EQ(fixed[1], (TFixedPoint{TFixed(std::lround(edge[0].X * 65536.0)), TFixed(std::lround(edge[0].Y * 65536.0))}));
    // A curved segment is halved until flat; its points stay on the curve's hull.
    const TArrayOfBezierVertex arc{{{0, 0}, {0, 0}, {0, 10}}, {{20, 10}, {10, 10}, {20, 10}}};
    const auto pts = FlattenContour(arc, false);
    EXPECT_GT(pts.size(), 4u);
    EXPECT_EQ(pts.back(), (TFloatPoint{20, 10}));
    EXPECT_FLOAT_EQ(BezierFlatness({0, 0}, {0, 10}, {10, 10}, {20, 10}), 10 + 10);
    // Points that are not numbers still end.
    const float nan = std::nanf("");
    const TArrayOfBezierVertex bad{{{0, 0}, {0, 0}, {nan, 1}}, {{5, 5}, {nan, nan}, {5, 5}}};
    // Even with NaN coordinates, flattening ends with no more than 2 << 16 = 131072 points.
    EXPECT_LE(FlattenContour(bad, true).size(), size_t(2) << 16);

    TBezierCurve curve;
    curve.Contours = {tri, tri};
    curve.Closed = true;
    TPolygon32 poly;
    poly.Add(TFixedPoint{1, 1});
    // AssignTo replaces the polygon's earlier point (1, 1) with one fixed contour per Bezier
    // contour.
    curve.AssignTo(poly);
    ASSERT_EQ(poly.Points.size(), 2u);
    EXPECT_EQ(poly.Points[0].front(), (TFixedPoint{0, 0}));
    EXPECT_EQ(poly.Points[1], fixed);
    curve.Clear();
    EXPECT_TRUE(curve.Contours.empty());
}

TEST(Glyphs, HeiTiResolvesThroughTheFallbackList)
{
    // The family name resolves through FamilyFallbacks, and the first face must come from that
    // list.
    const TFont hei("黑体", 30);
    ASSERT_TRUE(hei.Valid());
    const auto families = hei.FaceFamilies();
    const auto list = FamilyFallbacks("黑体");
    ASSERT_FALSE(families.empty());
    EXPECT_NE(std::find(list.begin(), list.end(), families.front()), list.end())
        << "a CJK face from the list comes first, not fontconfig's Latin answer: " << families.front();
    TGlyphOutline g;
    EXPECT_TRUE(hei.Glyph(U'中', g));
    EXPECT_FALSE(g.Contours.empty());
    EXPECT_GT(g.Advance, 30);
    EXPECT_TRUE(hei.Glyph(U'C', g));
    // An invalid byte such as 0xFF decodes to U+FFFD.
    EXPECT_EQ(DecodeUtf8("a\xE4\xB8\xAD\xFF"), (std::u32string{U'a', U'中', U'\uFFFD'}));
}
