/*
 * Exercises the action framework: a TActionSection asks its TCustomAction to paint a small canvas,
 * which the base RenderFrame tiles over the action's area in the section frame. The remaining
 * tests cover the section operations inherited from TSection on such computed frames, the
 * TZEZuzudaEX factory and how parameters reach it, each action's own random generator, and the
 * helper functions for periods, palettes, scrolls, mirrors and region points. Frames are compared
 * through their bytes or through letter grids, where each palette colour stands for a character.
 */
#include <gtest/gtest.h>

#include "EffectsTestUtil.h"
#include "platform/Classes.h"

using namespace glimora;
using namespace glimora::test;

namespace {

class EffectFramework : public ::testing::Test {
protected:
    TListFactoryScope lists;
};

// Paints canvas pixel (x, y) in a colour of its own and counts its frames.
class TPatternAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    // Three frames, so indices 0 to 2 are the valid ones.
    int32_t FrameCount() override { return 3; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override
    {
        for (int32_t y = 0; y < CanvasHeight(); ++y)
            for (int32_t x = 0; x < CanvasWidth(); ++x)
                FCanvas->Pixel(x, y) = Color32(uint8_t(x + 1), uint8_t(y + 1), uint8_t(Index + 1));
        // The base call spreads the canvas over the area; the tiling test below relies on it.
        TCustomAction::RenderFrame(Target, Index);
    }
};

std::unique_ptr<TActionSection> PatternSection(int32_t w, int32_t h, const TRect& area, int ry, int rx)
{
    auto s = std::make_unique<TActionSection>();
    s->SetSize(w, h);
    // The action is made with the whole section size; the canvas size then follows from the area
    // and the repeat counts.
    auto a = std::make_unique<TPatternAction>(w, h);
    a->SetArea(area);
    a->SetRepeat(ry, rx, 1);
    s->SetAction(std::move(a));
    return s;
}

TEST_F(EffectFramework, TilesRepeatTheCanvasAndStopAtTheAreaEdge)
{
    // 10 x 7 area, 3 columns and 2 rows of tiles: a 4 x 4 canvas.
    auto s = PatternSection(14, 9, Rect(2, 1, 12, 8), 2, 3);
    // The canvas is the area divided by the repeats, rounded up: 10 / 3 gives 4 and 7 / 2 gives 4.
    ASSERT_EQ(s->Action()->CanvasWidth(), 4);
    ASSERT_EQ(s->Action()->CanvasHeight(), 4);
    // Frame 1, so every painted pixel has blue 1 + 1 = 2.
    const TFrameData* f = s->GetFrame(1);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 14; ++x) {
            const TRGBBytes p = f->GetPixelRGB(y, x);
            if (x < 2 || x >= 12 || y < 1 || y >= 8) {
                EXPECT_EQ(p, TRGBBytes{}) << x << "," << y;
                continue;
            }
            // Tiles start again every 4 pixels from the area's left edge; the third column of
            // tiles is cut off at x = 12 after two pixels.
            EXPECT_EQ(p.R, (x - 2) % 4 + 1) << x << "," << y;
            EXPECT_EQ(p.G, (y - 1) % 4 + 1) << x << "," << y;
            EXPECT_EQ(p.B, 2);
        }
}

TEST_F(EffectFramework, AreaOnlyShrinksAndRepeatsStayAtLeastOne)
{
    TPatternAction a(20, 20);
    a.SetArea(Rect(2, 3, 8, 9));
    EXPECT_EQ(a.FArea, Rect(2, 3, 8, 9));
    a.SetArea(Rect(5, 5, 5, 9));    // empty
    a.SetArea(Rect(30, 30, 40, 40));  // misses
    // The empty rectangle and the one missing the area both leave it unchanged.
    EXPECT_EQ(a.FArea, Rect(2, 3, 8, 9));
    a.SetArea(Rect(0, 0, 4, 20));
    // A new area is intersected with the current one: (0,0,4,20) with (2,3,8,9) gives (2,3,4,9).
    EXPECT_EQ(a.FArea, Rect(2, 3, 4, 9));
    a.SetRepeat(0, -3, 0);
    // Repeat and step values below 1 become 1, so the canvas is the whole 2 x 6 area.
    EXPECT_EQ(a.FRepeatY, 1);
    EXPECT_EQ(a.FRepeatX, 1);
    EXPECT_EQ(a.FStep, 1);
    EXPECT_EQ(a.CanvasWidth(), 2);
    EXPECT_EQ(a.CanvasHeight(), 6);
}

TEST_F(EffectFramework, OneFrameObjectIsRenderedAgainOnEveryCall)
{
    auto s = PatternSection(5, 4, Rect(0, 0, 5, 4), 1, 1);
    TFrameData* a = s->GetFrame(0);
    EXPECT_EQ(a->GetPixelRGB(0, 0).B, 1);
    TFrameData* b = s->GetFrame(2);
    // The section hands back the same frame object for every index and renders into it anew, so
    // the earlier pointer now shows frame 2.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetPixelRGB(0, 0).B, 3);
    // Nothing can be stored into computed frames.
    TFrameData other(4, 5);
    s->PutFrame(0, &other);
    // The count still comes from the action after PutFrame; only ClearCount brings it to 0.
    EXPECT_EQ(s->Count(), 3);
    s->ClearCount();
    EXPECT_EQ(s->Count(), 0);
    // Without an action the frame comes back as it was.
    TActionSection empty;
    empty.SetSize(2, 2);
    EXPECT_EQ(empty.Count(), 0);
    // With no action, GetFrame returns the section's own frame even though Count is 0.
    EXPECT_EQ(empty.GetFrame(0), empty.FFrame.get());
}

// Each frame's bytes are copied at once, because an action section reuses one frame object for
// every index.
std::vector<std::vector<uint8_t>> Rendered(TActionSection& s)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < s.Count(); ++i)
        frames.push_back(FrameBytes(*s.GetFrame(i)));
    return frames;
}

// Has the same body as Rendered, but calls go through the TSection interface.
std::vector<std::vector<uint8_t>> Stored(TSection& s)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < s.Count(); ++i)
        frames.push_back(FrameBytes(*s.GetFrame(i)));
    return frames;
}

TEST_F(EffectFramework, InheritedOperationsKeepCopiesOfTheRenderedFrames)
{
    auto s = PatternSection(5, 4, Rect(0, 0, 5, 4), 1, 1);
    const auto want = Rendered(*s);

    TSection pasted;
    pasted.PasteFrames(0, s.get(), false);
    EXPECT_EQ(Stored(pasted), want);

    TSection copied;
    s->CopyFramesTo(&copied, 0, s->Count());
    EXPECT_EQ(Stored(copied), want);

    std::unique_ptr<TSection> clone(s->Clone());
    // The clone is a plain TSection holding stored frames, not another action section.
    EXPECT_EQ(dynamic_cast<TActionSection*>(clone.get()), nullptr);
    EXPECT_EQ(Stored(*clone), want);

    TSectionCompress compressed;
    compressed.PasteFrames(0, s.get(), false);
    EXPECT_EQ(Stored(compressed), want);

    // A repeat lists its copies; emptied or freed, each goes once.
    std::unique_ptr<TSection> twice(s->Repeat(2, true));
    // Two rounds of three frames; with true they come in reverse order, so frame 0 is the last
    // rendered frame and frame 5 the first.
    ASSERT_EQ(twice->Count(), 6);
    EXPECT_EQ(FrameBytes(*twice->GetFrame(0)), want[2]);
    EXPECT_EQ(FrameBytes(*twice->GetFrame(5)), want[0]);
    twice->Clear();
    std::unique_ptr<TSection> freed(s->Repeat(3, false));
    freed->FreeAll();

    // Drawn over a section through a repeat of the effect.
    TSection target;
    target.SetFrameSize(5, 4);
    for (int i = 0; i < 2; ++i)
        target.AddFrame(new TFrameData(4, 5));
    // The target starts with two frames and must end with exactly the three rendered ones.
    target.DrawSection(s.get(), Rect(0, 0, 5, 4), 0, 1, 0, false, 0, 0);
    EXPECT_EQ(Stored(target), want);

    // Pasted in reverse order after frame 0.
    TSection reversed;
    reversed.SetFrameSize(5, 4);
    reversed.AddFrame(new TFrameData(4, 5));
    reversed.DrawSectionEx(s.get(), Rect(0, 0, 5, 4), 0, 1, 3);
    // One existing frame plus the three pasted in reverse: frame 1 is the last rendered frame and
    // frame 3 the first.
    ASSERT_EQ(reversed.Count(), 4);
    EXPECT_EQ(FrameBytes(*reversed.GetFrame(1)), want[2]);
    EXPECT_EQ(FrameBytes(*reversed.GetFrame(3)), want[0]);

    TMemoryStream a, b;
    s->SaveToStream(a);
    clone->SaveToStream(b);
    ASSERT_EQ(a.Size(), b.Size());
    // Saving the action section writes the same bytes as saving its stored clone.
    EXPECT_EQ(0, std::memcmp(a.Memory(), b.Memory(), size_t(a.Size())));
}

TEST_F(EffectFramework, FactoryBuildsOnlyWhatItsTableKnows)
{
    TZEZuzudaEX f;
    const TColorArray palette = LetterPalette("ABC");
    // Types the table does not know give no section.
    for (int type : {2, 14, -1, 17, 1000})
        EXPECT_EQ(f.CreateSection(type, 0, 8, 8, palette), nullptr) << type;
    for (int type : {0, 5, 6, 7, 9}) {
        // Even a known type gives no section without colours, as does FillMove below.
        EXPECT_EQ(f.CreateSection(type, 0, 8, 8, {}), nullptr) << type;
        auto s = f.CreateSection(type, 0, 8, 8, palette);
        ASSERT_NE(s, nullptr) << type;
        EXPECT_GT(s->Count(), 0);
        EXPECT_EQ(s->FrameWidth, 8);
    }
    EXPECT_EQ(f.CreateFillMoveSection(0, 8, 8, {}), nullptr);
}

TEST_F(EffectFramework, ParametersReachTheFactoryAsTheFrameGeneratorPassesThem)
{
    TActionParams p;
    // Defaults of TActionParams: one pixel a step and 100 frames.
    EXPECT_EQ(p.Step, 1);
    EXPECT_EQ(p.Frames, 100);
    p.Step = 3;
    p.RepeatY = 2;
    p.RepeatX = 4;
    p.Frames = 30;
    p.Shape = 1;
    p.Bricks = {1, 2, 3, 4, 5, 6};
    TZEZuzudaEX f;
    f.FillFrom(p);
    EXPECT_EQ(f.Length, 30);
    EXPECT_EQ(f.Step, 3);
    EXPECT_EQ(f.RepeatY, 2);
    EXPECT_EQ(f.RepeatX, 4);
    EXPECT_EQ(f.Shape, 1);
    EXPECT_EQ(f.Bricks[5], 6);
    // Points is passed as a pointer to the parameters' own list, not as a copy.
    EXPECT_EQ(f.Points, &p.Points);
}

TEST_F(EffectFramework, TheBackgroundIsHeldUntilFreed)
{
    auto bg = std::make_shared<TBitmap32>(4, 4);
    TZEZuzudaEX f;
    auto s = f.CreateMoveSection(0, 4, 4, LetterPalette("AB"));
    s->Action()->FBackground = bg;
    // The action shares ownership of the background; FreeBackground drops only its own reference.
    EXPECT_EQ(bg.use_count(), 2);
    s->Action()->FreeBackground();
    EXPECT_EQ(bg.use_count(), 1);
    EXPECT_EQ(s->Action()->FBackground, nullptr);
}

TEST_F(EffectFramework, EachActionDrawsFromItsOwnSeed)
{
    TPatternAction a(2, 2), b(2, 2);
    a.SetRandSeed(1234);
    b.SetRandSeed(1234);
    // Changing the program-wide seed, and drawing from it between the two actions, must not change
    // either action's numbers.
    RandSeed = 99;
    std::vector<int32_t> first, second;
    for (int i = 0; i < 20; ++i) {
        first.push_back(a.Random(1000));
        Random(5);
        second.push_back(b.Random(1000));
    }
    EXPECT_EQ(first, second);
    a.RestartRandom();
    // RestartRandom goes back to the seed last set, so the first number comes again.
    EXPECT_EQ(a.Random(1000), first[0]);
    // The same numbers as the program-wide generator from that seed.
    RandSeed = 1234;
    EXPECT_EQ(Random(1000), first[0]);
}

TEST(EffectHelpers, PeriodsAndRepeatedPalettes)
{
    struct Case {
        int span, n, want;
    };
    // The cases include a zero span, a zero count, and a span at INT32_MAX that stays INT32_MAX
    // instead of overflowing.
    for (const Case& c : {Case{5, 1, 5}, Case{0, 1, 1}, Case{5, 0, 10}, Case{20, 7, 42}, Case{3, 7, 14},
                          Case{4, 2, 8}, Case{INT32_MAX, 3, INT32_MAX}})
        EXPECT_EQ(RoundPeriod(c.span, c.n), c.want) << c.span << " " << c.n;
    // The colours repeat cyclically up to the wanted length; a zero length or an empty palette
    // gives an empty result.
    EXPECT_EQ(RepeatPalette({1, 2, 3}, 8), (TColorArray{1, 2, 3, 1, 2, 3, 1, 2}));
    EXPECT_EQ(RepeatPalette({1, 2, 3}, 0), TColorArray{});
    EXPECT_EQ(RepeatPalette({}, 4), TColorArray{});
    EXPECT_EQ(CeilDiv(7, 2), 4);
    EXPECT_EQ(CeilDiv(8, 2), 4);
    EXPECT_EQ(CeilHalf(1), 1);
}

std::string Column(const TBitmap32& b, int x)
{
    std::string s;
    for (int y = 0; y < b.Height(); ++y)
        s += char(b.Pixel(x, y));
    return s;
}

std::string Row(const TBitmap32& b, int y)
{
    std::string s;
    for (int x = 0; x < b.Width(); ++x)
        s += char(b.Pixel(x, y));
    return s;
}

TBitmap32 Letters(const std::vector<std::string>& rows)
{
    TBitmap32 b(int32_t(rows[0].size()), int32_t(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            b.Pixel(int32_t(x), int32_t(y)) = TColor32(rows[y][x]);
    return b;
}

TEST(EffectHelpers, ScrollsExtendSidewaysAndRotateUpAndDown)
{
    struct Case {
        void (*scroll)(TBitmap32&, int32_t, const TRect&);
        int n;
        bool vertical;
        const char* want;
    };
    // Sideways scrolls fill the freed pixels with the edge pixel, and any amount of 5 or more
    // fills the row; zero or negative amounts do nothing. Vertical scrolls rotate, with the amount
    // taken modulo the height: 7 acts as 2, and 5 as none.
    const Case cases[] = {
        {ScrollLeft, 2, false, "cdeee"}, {ScrollRight, 2, false, "aaabc"}, {ScrollLeft, 5, false, "eeeee"},
        {ScrollRight, 9, false, "aaaaa"}, {ScrollLeft, 0, false, "abcde"}, {ScrollLeft, -1, false, "abcde"},
        {ScrollDown, 2, true, "deabc"},   {ScrollUp, 2, true, "cdeab"},    {ScrollUp, 4, true, "eabcd"},
        {ScrollUp, 7, true, "cdeab"},     {ScrollDown, 5, true, "abcde"},  {ScrollDown, 0, true, "abcde"},
    };
    for (const Case& c : cases) {
        TBitmap32 b = c.vertical ? Letters({"a", "b", "c", "d", "e"}) : Letters({"abcde"});
        c.scroll(b, c.n, b.BoundsRect());
        EXPECT_EQ(c.vertical ? Column(b, 0) : Row(b, 0), c.want) << c.n;
    }
    // Only the rectangle moves.
    TBitmap32 b = Letters({"abcde", "fghij"});
    // The rectangle is clipped to the bitmap, so only row 1, columns 1 to 3 move: "ghi" becomes
    // "hii", and 'j' in column 4 stays.
    ScrollLeft(b, 1, Rect(1, 1, 4, 9));
    EXPECT_EQ(Row(b, 0), "abcde");
    EXPECT_EQ(Row(b, 1), "fhiij");
    // Column 4, rows 0 and 1 rotate up by one: 'e' and 'j' swap.
    ScrollUp(b, 1, Rect(4, 0, 5, 2));
    EXPECT_EQ(Column(b, 4), "je");
}

TEST(EffectHelpers, MirrorsCopyTheFirstHalfOverTheSecond)
{
    TBitmap32 b = Letters({"abcde", "fghij", "klmno"});
    // With an odd width the middle column stays, and columns 3 and 4 take columns 1 and 0.
    MirrorHorizontal(b, b.BoundsRect());
    EXPECT_EQ(Row(b, 0), "abcba");
    EXPECT_EQ(Row(b, 2), "klmlk");
    MirrorVertical(b, b.BoundsRect());
    // Row 2 takes row 0; the middle row 1 stays as it was.
    EXPECT_EQ(Row(b, 2), "abcba");
    EXPECT_EQ(Row(b, 1), "fghgf");
}

TEST(EffectHelpers, RegionPointsGoBandByBandRectangleByRectangleRowByRow)
{
    // Band 1: rows 0..1, two rectangles; band 2: row 2, one rectangle.
    const TRegion r = TRegion::FromRects({Rect(5, 0, 7, 2), Rect(0, 0, 2, 2), Rect(1, 2, 3, 3)});
    ASSERT_EQ(r.Bands().size(), 2u);
    // In band 1 the rectangles come left to right, although the right one was given first. Each
    // rectangle's points are listed row by row before the next rectangle's.
    const std::vector<TPoint> want{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {5, 0}, {6, 0}, {5, 1}, {6, 1}, {1, 2}, {2, 2}};
    EXPECT_EQ(RegionToPoints(r), want);
    EXPECT_TRUE(RegionToPoints(TRegion()).empty());
}

}  // namespace
