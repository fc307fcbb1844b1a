// Outline text in the installed CJK face.
#include <gtest/gtest.h>

#include <filesystem>

#include <QImage>

#include "drawing/text/OutlineText.h"
#include "platform/Bitmap32Qt.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// One factory shared by every test that calls this, built on first use, so glyphs it loads for one
// test stay loaded for the next.
TTextDatasFactory& Factory()
{
    static TTextDatasFactory f;
    return f;
}

// Compares the first Width × Height pixels of a with b's, so b must hold at least as many pixels
// as a; the tests pass bitmaps of the same size.
bool Unchanged(const TBitmap32& a, const TBitmap32& b)
{
    return std::equal(a.Bits(), a.Bits() + size_t(a.Width()) * size_t(a.Height()), b.Bits());
}

TFloatRect Extent(const TArrayOfArrayOfFloatPoint& polys)
{
    // Starts as an inverted box so the first point sets all four sides; with no points the box
    // stays inverted, with Left greater than Right.
    TFloatRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (const auto& p : polys)
        for (const auto& q : p)
            r = TFloatRect{std::min(r.Left, q.X), std::min(r.Top, q.Y), std::max(r.Right, q.X), std::max(r.Bottom, q.Y)};
    return r;
}

}  // namespace

TEST(OutlineText, LayoutSizesAndCase)
{
    TTextDatas lower, upper;
    lower.Layout("c1-p2", Factory().Glyphs(), 10);
    upper.Layout("C1-P2", Factory().Glyphs(), 10);
    // Lower and upper case lay out the same outline.
    EXPECT_EQ(lower.Outline(), upper.Outline());
    ASSERT_FALSE(upper.Outline().empty());

    struct Case {
        const char* text;
        bool widthBound;
    } cases[] = {{"1", false}, {"-", true}, {"C1-P2", true}, {"1024-1024-1024", true}, {"中文", true}};
    for (const auto& c : cases) {
        TTextDatas t;
        t.Layout(c.text, Factory().Glyphs(), 12);
        const TFloatRect r = Extent(t.Outline());
        const float w = r.Right - r.Left, h = r.Bottom - r.Top;
        if (c.widthBound) {
            EXPECT_NEAR(w, 18, 1e-3) << c.text;
            EXPECT_LT(h, 12) << c.text;
        } else {
            EXPECT_NEAR(h, 12, 1e-3) << c.text;
            EXPECT_LE(w, 18 + 1e-3) << c.text;
        }
        // Centred on the origin: Left is the negative of Right, so their sum is zero.
        EXPECT_NEAR(r.Left + r.Right, 0, 1e-3) << "centred: " << c.text;
        EXPECT_NEAR(r.Top + r.Bottom, 0, 1e-3) << c.text;
        EXPECT_NEAR(t.HalfWidth() * 2, w, 1e-3);
        for (const auto& p : t.Outline())
            EXPECT_EQ(p.front(), p.back()) << "each polygon is closed";
    }
    // Nothing visible lays out empty and draws nothing.
    for (const char* blank : {"", "   "}) {
        TTextDatas t;
        t.Layout(blank, Factory().Glyphs(), 10);
        EXPECT_TRUE(t.Outline().empty());
        EXPECT_EQ(t.HalfWidth(), 0);
        TBitmap32 bmp(20, 20), before(20, 20);
        t.Draw(bmp, TFloatPoint{10, 10}, 0xFFFFFFFF, 1);
        // The second draw turns the cache off and uses another scale, so both drawing paths are
        // checked on a blank layout.
        t.RasterCache = false;
        t.Draw(bmp, TFloatPoint{10, 10}, 0xFFFFFFFF, 2);
        EXPECT_TRUE(Unchanged(bmp, before));
    }
}

TEST(OutlineText, RasterRebuiltOnlyOnANewScale)
{
    TTextDatas t;
    t.Layout("C12-P3", Factory().Glyphs(), 10);
    TBitmap32 bmp(80, 40);
    bmp.Clear(0xFF000000);
    t.Draw(bmp, TFloatPoint{40, 20}, 0xFFFFFFFF, 2);
    t.Draw(bmp, TFloatPoint{30, 20}, 0xFFFFFFFF, 2);
    // Moving the position at the same scale reuses the raster, so only one build is counted.
    EXPECT_EQ(t.RasterBuilds(), 1);
    t.Draw(bmp, TFloatPoint{30, 20}, 0xFFFFFFFF, 3);
    EXPECT_EQ(t.RasterBuilds(), 2);
    EXPECT_FALSE(t.RasterOffsets().empty());
    // Too small to show: the raster is emptied, not the old scale's kept.
    t.Draw(bmp, TFloatPoint{30, 20}, 0xFFFFFFFF, 0.01f);
    EXPECT_TRUE(t.RasterOffsets().empty());
    EXPECT_EQ(t.RasterBounds(), TRect{});

    // The raster draws what filling the outline draws, near enough.
    TBitmap32 cached(80, 40), filled(80, 40);
    cached.Clear(0xFF000000);
    filled.Clear(0xFF000000);
    TTextDatas a, b;
    a.Layout("C12-P3", Factory().Glyphs(), 10);
    b.Layout("C12-P3", Factory().Glyphs(), 10);
    b.RasterCache = false;
    a.Draw(cached, TFloatPoint{40, 20}, 0xFF00FF00, 3);
    // The raster's centre pixel sits where the outline's box starts plus half its rounded size.
    const auto shift = [](float half) { return half * 3 - float((int(Round(2.0 * half * 3)) + 1) / 2); };
    // Worked example: a half size of 5 at scale 3 gives 15 - (30+1)/2 = 0; 5.1 gives 15.3 -
    // (31+1)/2 = -0.7.
    b.Draw(filled, TFloatPoint{40 + shift(b.HalfWidth()), 20 + shift(b.HalfHeight())}, 0xFF00FF00, 3);
    int lit = 0, far = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            // Both drawings are pure green, so only the green byte (bits 8 to 15) is compared.
            const int d = int((cached.Pixel(x, y) >> 8) & 0xFF) - int((filled.Pixel(x, y) >> 8) & 0xFF);
            lit += (cached.Pixel(x, y) & 0xFF00) != 0;
            // A pixel counts as far when the two greens differ by more than 8 of 255.
            far += std::abs(d) > 8;
        }
    // Enough lit pixels keep the zero-difference check from passing on an empty picture.
    EXPECT_GT(lit, 100);
    EXPECT_EQ(far, 0);
}

TEST(OutlineText, LabelsAtTheEdgeStayInsideTheClip)
{
    TTextDatas t;
    t.Layout("C1-P2", Factory().Glyphs(), 10);
    TBitmap32 bmp(60, 40);
    bmp.Clear(0xFF202020);
    const TBitmap32 before = bmp;
    const TRect clip{4, 3, 56, 37};
    bmp.SetClipRect(clip);
    // Centres on each clip edge, and two outside the clip, so much of each label falls outside it.
    for (auto [x, y] : {std::pair{4.f, 20.f}, {56.f, 20.f}, {30.f, 3.f}, {30.f, 37.f}, {2.f, 2.f}, {58.f, 39.f}}) {
        t.Draw(bmp, TFloatPoint{x, y}, 0xFFFFFF00, 2);
        t.DrawScaled(bmp, TFloatPoint{x, y}, 0xFF00FFFF, 2, 1);
    }
    int inside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // The clip's Right and Bottom are exclusive here.
            const bool in = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
            if (!in) {
                ASSERT_EQ(bmp.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
            } else {
                inside += bmp.Pixel(x, y) != before.Pixel(x, y);
            }
        }
    EXPECT_GT(inside, 50);
}

TEST(OutlineText, FactoriesAndPlacedLabels)
{
    TTextDatasFactory f;
    TTextDatas* small = f.GetText("c1-p2", 10);
    // Texts are looked up by text without regard to case and by size.
    EXPECT_EQ(f.GetText("C1-P2", 10), small) << "found without regard to case";
    TTextDatas* large = f.GetText("C1-P2", 20);
    EXPECT_NE(large, small) << "another size is another layout";
    EXPECT_NEAR(large->HalfHeight(), 2 * small->HalfHeight(), 1e-3);
    // A lone digit is bound by height, so size 20 gives a half height of 10.
    EXPECT_NEAR(f.GetText("1", 20)->HalfHeight(), 10, 1e-3);
    const size_t glyphs = f.Glyphs().Count();
    // C, - and P plus the ten digits make 13 glyphs.
    EXPECT_EQ(glyphs, 13u) << "C, -, P and the digits come pre-filled";
    f.GetText("中", 10);
    // A character not yet loaded adds exactly one glyph.
    EXPECT_EQ(f.Glyphs().Count(), glyphs + 1);

    TTextPos pos;
    pos.SetText("C3-P4", f, 10);
    ASSERT_NE(pos.Outline, nullptr);
    EXPECT_EQ(pos.HalfWidth, pos.Outline->HalfWidth());
    pos.SetCenter(TFloatPoint{50, 40});
    // SetCenter puts the bounds around the centre: centre 50 gives Left + Right = 100.
    EXPECT_NEAR(pos.Bounds.Top, 40 - pos.HalfHeight, 1e-3);
    EXPECT_NEAR(pos.Bounds.Left + pos.Bounds.Right, 100, 1e-3);
    pos.Left += 10;
    // Moving Left shows in Bounds only after UpdateBounds; 10 more moves the sum to 120.
    pos.UpdateBounds();
    EXPECT_NEAR(pos.Bounds.Left + pos.Bounds.Right, 120, 1e-3);
    TTextPos empty;
    TBitmap32 bmp(10, 10), before(10, 10);
    // A label with no text set has no outline and draws nothing.
    empty.Draw(bmp, TFloatPoint{0, 0}, 0xFFFFFFFF, 1, 1);
    EXPECT_TRUE(Unchanged(bmp, before));
    f.Clear();
    EXPECT_EQ(f.Glyphs().Count(), glyphs + 1) << "clearing the texts keeps the glyphs";
}

TEST(OutlineText, SavesAPictureToLookAt)
{
    TBitmap32 bmp(360, 120);
    bmp.Clear(0xFF000000);
    TTextDatasFactory& f = Factory();
    // Uses the shared factory, so these texts reuse the glyphs the other tests loaded.
    f.GetText("C1-P2", 20)->Draw(bmp, TFloatPoint{70, 30}, 0xFFFFFFFF, 2);
    f.GetText("中文", 20)->Draw(bmp, TFloatPoint{250, 30}, 0xFFFFC000, 2);
    f.GetText("1024", 20)->Draw(bmp, TFloatPoint{70, 90}, 0xFF40FF40, 1.5f);
    TTextPos label;
    label.SetText("m1-s2-p3", f, 20);
    label.Draw(bmp, TFloatPoint{160, 70}, 0xFF80C0FF, 1.5f, 1.5f);
    int lit = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 360; ++x)
            lit += bmp.Pixel(x, y) != 0xFF000000;
    EXPECT_GT(lit, 1000);
    const auto path = std::filesystem::path(GLIMORA_PROGRAM_DIR).parent_path() / "outline-text.png";
    // The picture goes beside the program folder; save returns false when the file cannot be
    // written, which fails the test.
    EXPECT_TRUE(AsQImage(bmp).save(QString::fromStdString(path.string()), "PNG"));
}
