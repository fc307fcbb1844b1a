#include <gtest/gtest.h>

#include <set>

#include "EffectsTestUtil.h"
#include "drawing/text/FontLookup.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Every character a box 5 pixels high and 2 + (code point mod 4) wide whose
// left column and top and bottom rows stay dark, so characters tell apart by
// their width and the text's last column is lit.
class TBoxRaster : public TTextRaster {
public:
    void SetFont(const std::string& Family, int32_t Size, int32_t Style) override
    {
        LastFamily = Family;
        LastSize = Size;
        LastStyle = Style;
    }
    static int32_t WidthOf(char32_t ch) { return 2 + int32_t(ch % 4); }
    TTextExtent TextExtent(const std::u32string& Text) override
    {
        TTextExtent e{0, 5};
        for (char32_t ch : Text)
            e.Width += WidthOf(ch);
        return e;
    }
    void RenderChar(char32_t Ch, TColor32 Color, TColor32 Back, TBitmap32& Target) override
    {
        Target.SetSize(WidthOf(Ch), 5);
        Target.Clear(Back);
        Target.FillRectS(TRect{1, 1, Target.Width(), 4}, Color);
    }
    std::string LastFamily;
    int32_t LastSize = 0, LastStyle = -1;
};

class TextEffect : public ::testing::Test {
protected:
    TListFactoryScope Lists;
};

std::unique_ptr<TActionSection> Text(const TFontData& d, int W, int H, const std::string& Letters = "",
                                     std::shared_ptr<TBoxRaster> Raster = nullptr)
{
    TZEZuzudaEX f;
    f.TextRaster = Raster ? Raster : std::make_shared<TBoxRaster>();
    return f.CreateFontSection(W, H, d, LetterPalette(Letters));
}

TFontData Data(std::vector<std::string> Lines)
{
    TFontData d;
    d.Lines = std::move(Lines);
    d.Color = OpaqueColor(LetterColour(25));
    return d;
}

// The lengths of the lit runs along row y.
std::vector<int> Runs(const TFrameData& f, int y)
{
    std::vector<int> runs;
    int run = 0;
    for (int x = 0; x <= f.Width; ++x) {
        const bool lit = x < f.Width && LetterOf(f, y, x) != '.';
        if (lit)
            ++run;
        else if (run) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

TEST_F(TextEffect, FrameCounts)
{
    // "ab" is 3 + 4 pixels wide and 5 high.
    struct TCase {
        const char* Name;
        std::vector<std::string> Lines;
        int Direction, Step, Hold, Scale, Spacing, Count;
    } cases[] = {
        {"left", {"ab"}, 0, 1, 1, 0, 0, 7 + 32},
        {"right", {"ab"}, 1, 1, 1, 100, 0, 7 + 32},
        {"hold", {"ab"}, 0, 1, 3, 0, 0, 3 * 39},
        {"step", {"ab"}, 0, 4, 1, 0, 0, 10},
        {"step and hold", {"ab"}, 0, 4, 2, 0, 0, 20},
        {"spacing", {"ab"}, 0, 1, 1, 0, 3, 10 + 32},
        {"half width", {"ab"}, 0, 1, 1, 50, 0, 4 + 32},
        // 2 + 2 drawn plus the unscaled spacing: wider than 9 scaled.
        {"half width with spacing", {"ab"}, 0, 1, 1, 50, 2, 6 + 32},
        {"widest line", {"a", "abc", ""}, 0, 1, 1, 0, 1, 14 + 32},
        {"up", {"ab"}, 2, 1, 1, 0, 0, 10 + 16},
        {"down with spacing", {"ab", "abc"}, 3, 1, 1, 0, 2, 19 + 16},
        {"step 0 is 1", {"ab"}, 0, 0, 0, 0, 0, 39},
    };
    for (const TCase& c : cases) {
        TFontData d = Data(c.Lines);
        d.Direction = c.Direction;
        d.Step = c.Step;
        d.Hold = c.Hold;
        d.Scale = c.Scale;
        d.Spacing = c.Spacing;
        auto s = Text(d, 32, 16);
        EXPECT_EQ(s->Count(), c.Count) << c.Name;
    }
}

TEST_F(TextEffect, TextEntersAtTheRightAndLeavesAtTheLeft)
{
    auto s = Text(Data({"ab"}), 32, 16);
    const int last = s->Count() - 1;
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(Grid(*s->GetFrame(0))[size_t(y)], std::string(32, '.'));
    // Rows 1..3 of the 5-high text, centred at (16 - 5) div 2 = 5.
    const auto g = Grid(*s->GetFrame(last));
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(g[size_t(y)], (y >= 6 && y <= 8 ? "Z" : ".") + std::string(31, '.')) << y;
    // Frame 1 shows the first column of the text at the right edge: dark.
    EXPECT_EQ(Grid(*s->GetFrame(1))[6], std::string(32, '.'));
    EXPECT_EQ(Grid(*s->GetFrame(2))[6], std::string(31, '.') + "Z");

    TFontData d = Data({"ab"});
    d.Direction = 1;
    d.Offset = -2;
    auto r = Text(d, 32, 16);
    EXPECT_EQ(Grid(*r->GetFrame(7))[4], ".ZZ.ZZZ" + std::string(25, '.'));
    EXPECT_EQ(Grid(*r->GetFrame(7))[7], std::string(32, '.'));
}

TEST_F(TextEffect, ReverseTurnsEveryLineByCodePoint)
{
    struct TCase {
        std::string Line;
        bool Reverse;
        std::vector<int> Runs;
    } cases[] = {
        {"abc", false, {2, 3, 4}},
        {"abc", true, {4, 3, 2}},
        // U+1F600 is one character two pixels wide, not two halves.
        {"a\xF0\x9F\x98\x80" "c", false, {2, 1, 4}},
        {"a\xF0\x9F\x98\x80" "c", true, {4, 1, 2}},
    };
    for (const TCase& c : cases) {
        TFontData d = Data({c.Line});
        d.Reverse = c.Reverse;
        d.Direction = 1;
        auto s = Text(d, 40, 5);
        const int width = s->Count() - 40;
        // Direction 1 starts left of the canvas: after width frames it is at 0.
        EXPECT_EQ(Runs(*s->GetFrame(width), 2), c.Runs) << c.Line << " " << c.Reverse;
    }
}

TEST_F(TextEffect, VerticalColumnsStandOnTheBottomEdge)
{
    TFontData d = Data({"a", "abc"});
    d.Direction = 3;
    d.Spacing = 1;
    auto s = Text(d, 12, 40);
    // Column 0: one 3-wide box 5 high; column 1: 5 wide, 3 boxes and 2 gaps:
    // 17 high. Text 8 x 17 starts at x = (12 - 8) div 2 = 2, y = -17.
    EXPECT_EQ(s->Count(), 17 + 40);
    const auto g = Grid(*s->GetFrame(17));
    // The single "a" stands at the bottom: its lit rows 13..15.
    EXPECT_EQ(g[13].substr(2, 3), ".ZZ");
    EXPECT_EQ(g[12].substr(2, 3), "...");
    // In the wide column "a" (3 wide) is centred: offset 1.
    EXPECT_EQ(g[1].substr(5, 5), "..ZZ.");
    // "c" is the column's full width.
    EXPECT_EQ(g[13].substr(5, 5), ".ZZZZ");
}

TEST_F(TextEffect, ColourPatterns)
{
    TFontData d = Data({"cc"});
    d.Direction = 1;
    d.ColorMode = 3;
    auto s = Text(d, 10, 5, "ABCD");
    // At frame 10 "cc" (two 5-wide boxes) fills the canvas from x = 0.
    // One frame on, the text has moved a pixel right and the stripes a row up.
    for (int n : {10, 11}) {
        const auto g = Grid(*s->GetFrame(n));
        for (int y = 1; y <= 3; ++y) {
            const std::string c(4, char('A' + (n + y) % 4));
            EXPECT_EQ(g[size_t(y)], n == 10 ? "." + c + "." + c : ".." + c + "." + c.substr(1)) << n << " " << y;
        }
        EXPECT_EQ(g[0], std::string(10, '.'));
    }
    d.ColorMode = 5;
    auto diag = Text(d, 10, 5, "ABC");
    const auto g = Grid(*diag->GetFrame(10));
    EXPECT_EQ(g[1][1], char('A' + (10 + 1 + 1) % 3));
    EXPECT_EQ(g[2][4], char('A' + (10 + 4 + 2) % 3));
    // Without a palette the letters keep the text colour.
    auto plain = Text(d, 10, 5);
    EXPECT_EQ(Grid(*plain->GetFrame(10))[2], ".ZZZZ.ZZZZ");
}

TEST_F(TextEffect, FontSettingsReachTheRaster)
{
    auto raster = std::make_shared<TBoxRaster>();
    TFontData d = Data({"a"});
    d.FontName = "Some Face";
    d.Size = 30;
    d.Style = 3;
    Text(d, 8, 8, "", raster);
    EXPECT_EQ(raster->LastFamily, "Some Face");
    EXPECT_EQ(raster->LastSize, 30);
    EXPECT_EQ(raster->LastStyle, 3);
}

TEST_F(TextEffect, MonoRasterDrawsCjkInTwoColours)
{
    const std::vector<TStyledFace> faces = StyledFaces("黑体", false, false);
    ASSERT_FALSE(faces.empty());
    const TFont font = TFont::FromFiles({faces.front().File}, 12);
    TGlyphOutline outline;
    EXPECT_TRUE(font.Glyph(U'中', outline)) << faces.front().File;

    auto raster = NewMonoTextRaster();
    raster->SetFont("黑体", 12, 0);
    const TTextExtent e = raster->TextExtent(U"中中");
    EXPECT_GT(e.Width, 10);
    EXPECT_GE(e.Height, 16);
    TBitmap32 b;
    raster->RenderChar(U'中', 0xFFFF0000, 0xFF000000, b);
    EXPECT_EQ(b.Width() * 2, e.Width);
    EXPECT_EQ(b.Height(), e.Height);
    std::set<TColor32> colours(b.Bits(), b.Bits() + b.Width() * b.Height());
    EXPECT_EQ(colours, (std::set<TColor32>{0xFF000000, 0xFFFF0000}));

    // Bold lights more pixels, whether the face has a bold or not.
    auto lit = [&](int style) {
        raster->SetFont("黑体", 36, style);
        raster->RenderChar(U'中', 0xFFFF0000, 0xFF000000, b);
        return std::count(b.Bits(), b.Bits() + b.Width() * b.Height(), 0xFFFF0000u);
    };
    EXPECT_GT(lit(1), lit(0));
    EXPECT_GT(lit(0), 0);
}

}  // namespace
