/*
 * Checks the moving effects built by TZEZuzudaEX against hand-written letter grids, expected frame
 * counts, and the plain transcriptions in ReferenceEffects.h. Shipped and Reference turn the same
 * TEffectSetup into each side's builder input, so a difference can only come from the rendering. A
 * seeded sweep of random settings compares both sides frame by frame, in order and then by random
 * jumps, and also asks for indices out of range. Further tests cover how a background shows and is
 * attached late, and how much heap a large canvas holds.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <map>
#include <random>

#include "EffectsTestUtil.h"
#include "ReferenceEffects.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// FillMove has no type code; -1 stands for it here.
constexpr int kFillMove = -1;

struct TEffectSetup {
    int Type = 0;
    int Kind = 0;
    int Width = 1, Height = 1;
    std::string Letters{};
    int Step = 1;
    TRect Area{};
    int RepeatY = 1, RepeatX = 1;
    int Frames = 0;
    bool UseLength = false;
    int Shape = 0;
    std::shared_ptr<TBitmap32> Background{};
};

// Copies the setup into the factory's fields and builds; FillMove has its own builder, since it
// has no type code.
std::unique_ptr<TActionSection> Shipped(const TEffectSetup& s, const TColorArray& palette)
{
    TZEZuzudaEX f;
    f.Step = s.Step;
    f.RepeatY = s.RepeatY;
    f.RepeatX = s.RepeatX;
    f.Area = s.Area;
    f.Length = s.Frames;
    f.UseLength = s.UseLength;
    f.Shape = s.Shape;
    f.Background = s.Background;
    if (s.Type == kFillMove)
        return f.CreateFillMoveSection(s.Kind, s.Width, s.Height, palette);
    return f.CreateSection(s.Type, s.Kind, s.Width, s.Height, palette);
}

std::unique_ptr<TActionSection> Reference(const TEffectSetup& s, const TColorArray& palette)
{
    TRefParams p;
    p.Width = s.Width;
    p.Height = s.Height;
    p.Area = s.Area;
    p.RepeatY = s.RepeatY;
    p.RepeatX = s.RepeatX;
    p.Step = s.Step;
    p.Frames = s.Frames;
    p.UseLength = s.UseLength;
    p.Background = s.Background;
    p.Palette = palette;
    // For VMove the reference takes shape and direction in one number, Shape x 4 + Kind; the other
    // effects take Kind alone.
    return BuildReference(s.Type, s.Type == 9 ? s.Shape * 4 + s.Kind : s.Kind, p);
}

class MovingEffects : public ::testing::Test {
protected:
    TListFactoryScope lists;
};

struct TGolden {
    const char* Name;
    TEffectSetup Setup;
    int Count;
    std::map<int, std::vector<std::string>> Frames;
};

std::vector<std::string> Rows(int n, const std::string& row) { return std::vector<std::string>(size_t(n), row); }

TEST_F(MovingEffects, GoldenGridsRenderedInOrder)
{
    // The expected tiled frame: pattern only in the area, columns 2 to 7 and rows 3 to 8.
    std::vector<std::string> area = Rows(12, "............");
    for (int y = 3; y <= 8; ++y)
        area[size_t(y)] = "..ABAABA....";
    // In a grid each letter is a palette colour and '.' is black. Only the listed frames are
    // checked.
    const TGolden goldens[] = {
        {"Move right to left",
         {.Type = 0, .Kind = 0, .Width = 10, .Height = 4, .Letters = "ABCDE"},
         20,
         {{0, Rows(4, ".........A")}, {4, Rows(4, ".....ABCDE")}, {12, Rows(4, "DEABCDEABC")},
          {19, Rows(4, "ABCDEABCDE")}}},
        {"Move tiled in an area",
         {.Type = 0, .Kind = 0, .Width = 12, .Height = 12, .Letters = "AB", .Area = Rect(2, 3, 8, 9), .RepeatY = 2,
          .RepeatX = 2},
         6,
         {{2, area}}},
        {"ColorMove step 2",
         {.Type = 5, .Kind = 0, .Width = 4, .Height = 2, .Letters = "ABC", .Step = 2},
         24,
         {{0, Rows(2, "A...")}, {5, Rows(2, "CAB.")}, {6, Rows(2, "ABCA")}, {23, Rows(2, "CABC")}}},
        {"FillMove",
         {.Type = kFillMove, .Kind = 0, .Width = 4, .Height = 1, .Letters = "ABC"},
         12,
         {{0, {"...."}},
          {1, {"...A"}},
          {2, {"..AA"}},
          {3, {".AAA"}},
          {4, {"AAAA"}},
          {5, {"AAAB"}},
          {6, {"AABB"}},
          {7, {"ABBB"}},
          {8, {"BBBB"}},
          {9, {"BBBC"}},
          {10, {"BBCC"}},
          {11, {"BCCC"}}}},
        {"DuiChengMove odd width",
         {.Type = 6, .Kind = 0, .Width = 7, .Height = 1, .Letters = "AB"},
         6,
         {{0, {"...AA.."}}, {2, {".ABAABA"}}, {5, {"ABABBAB"}}}},
        {"DuiChengMove odd width from the sides",
         {.Type = 6, .Kind = 1, .Width = 7, .Height = 1, .Letters = "AB"},
         6,
         {{0, {"A.....A"}}, {2, {"ABA.ABA"}}, {5, {"BABABAB"}}}},
        {"JiaoCuo rows",
         {.Type = 7, .Kind = 0, .Width = 4, .Height = 2, .Letters = "AB"},
         8,
         {{0, {"...A", "A..."}}, {3, {"ABAB", "BABA"}}}},
    };
    for (const TGolden& g : goldens) {
        SCOPED_TRACE(g.Name);
        auto section = Shipped(g.Setup, LetterPalette(g.Setup.Letters));
        ASSERT_NE(section, nullptr);
        ASSERT_EQ(section->Count(), g.Count);
        for (int i = 0; i < g.Count; ++i) {
            // Every frame is rendered in order, even when unlisted, so any state carried from one
            // frame to the next is built as in playback.
            const auto grid = Grid(*section->GetFrame(i));
            if (auto it = g.Frames.find(i); it != g.Frames.end()) {
                EXPECT_EQ(grid, it->second) << "frame " << i;
            }
        }
    }
}

TEST_F(MovingEffects, FrameCountsFollowLengthStepAndKind)
{
    struct Case {
        TEffectSetup Setup;
        int Count;
    };
    const Case cases[] = {
        // Frames 30 taken as the period, four pixels a frame.
        {{.Type = 0, .Kind = 0, .Width = 10, .Height = 4, .Letters = "AB", .Step = 4, .Frames = 30, .UseLength = true},
         8},
        // No colours to move: one black frame.
        {{.Type = 0, .Kind = 0, .Width = 10, .Height = 4, .Letters = "AB", .Frames = 0, .UseLength = true}, 1},
        // Chevron: 2 colours + extra (12 + 6) entries, then extra blacks.
        {{.Type = 9, .Kind = 0, .Width = 12, .Height = 4, .Letters = "AB"}, 38},
        // Shape 1 adds the width for the second chevron.
        {{.Type = 9, .Kind = 0, .Width = 12, .Height = 4, .Letters = "AB", .Shape = 1}, 50},
        // Frames counts palette rounds.
        {{.Type = 9, .Kind = 0, .Width = 12, .Height = 4, .Letters = "AB", .Frames = 3, .UseLength = true}, 42},
        // Shape 2, upwards: extra = hh x Step + hh.
        {{.Type = 9, .Kind = 2, .Width = 5, .Height = 7, .Letters = "ABC", .Step = 2, .Shape = 2}, 3 + 12 + 12 + 4},
        {{.Type = 5, .Kind = 2, .Width = 3, .Height = 5, .Letters = "ABC", .Step = 3}, 36},
        {{.Type = 5, .Kind = 6, .Width = 3, .Height = 5, .Letters = "ABC"}, 6},
        {{.Type = kFillMove, .Kind = 5, .Width = 3, .Height = 5, .Letters = "ABC"}, 24},
    };
    for (const Case& c : cases) {
        auto s = Shipped(c.Setup, LetterPalette(c.Setup.Letters));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Count(), c.Count) << "type " << c.Setup.Type << " kind " << c.Setup.Kind;
    }
}

TEST_F(MovingEffects, ColorMoveKindsFourToSevenStayBlack)
{
    // ColorMove kinds 4 to 7 give frames that are black throughout.
    auto s = Shipped({.Type = 5, .Kind = 5, .Width = 4, .Height = 3, .Letters = "AB"}, LetterPalette("AB"));
    for (int i = 0; i < s->Count(); ++i)
        EXPECT_EQ(Grid(*s->GetFrame(i)), Rows(3, "...."));
}

// A background of distinct opaque pixels, some fully transparent.
std::shared_ptr<TBitmap32> Picture(std::mt19937& rng, int w, int h)
{
    auto b = std::make_shared<TBitmap32>(w, h);
    for (int i = 0; i < w * h; ++i)
        b->Bits()[i] = rng() % 5 == 0 ? 0 : (rng() | 0xFF000000u);
    return b;
}

TEST_F(MovingEffects, SeededSweepMatchesThePlainTranscription)
{
    // A fixed seed makes any failing round repeat; the trace below prints its settings.
    std::mt19937 rng(20261213);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int types[] = {0, 5, 6, 7, 9, kFillMove};
    for (int round = 0; round < 1500; ++round) {
        TEffectSetup s;
        s.Type = types[round % 6];
        // JiaoCuo has kinds 0 to 1 and VMove directions 0 to 3; the others take 0 to 7.
        s.Kind = s.Type == 7 ? pick(0, 1) : s.Type == 9 ? pick(0, 3) : pick(0, 7);
        s.Shape = pick(0, 2);
        s.Width = pick(1, 17);
        s.Height = pick(1, 17);
        // Steps up to width + 3 include steps larger than the frame.
        s.Step = pick(1, s.Width + 3);
        s.RepeatY = pick(1, 3);
        s.RepeatX = pick(1, 3);
        // Two rounds in three get an area. It may start off the frame, be empty, or reach past it,
        // so clipping and ignored areas are both exercised.
        if (pick(0, 2) != 0) {
            const int l = pick(-2, s.Width), t = pick(-2, s.Height);
            s.Area = Rect(l, t, l + pick(0, s.Width), t + pick(0, s.Height));
        }
        s.UseLength = pick(0, 1) == 1;
        s.Frames = pick(0, 30);
        TColorArray palette;
        for (int i = pick(1, 6); i > 0; --i)
            palette.push_back(pick(0, 4) == 0 ? 0 : TColor(rng() & 0xFFFFFF));
        if (pick(0, 1) == 1)
            s.Background = Picture(rng, pick(1, 20), pick(1, 20));
        SCOPED_TRACE(::testing::Message() << "round " << round << " type " << s.Type << " kind " << s.Kind
                                          << " shape " << s.Shape << " " << s.Width << "x" << s.Height << " step "
                                          << s.Step << " repeat " << s.RepeatY << "x" << s.RepeatX);
        auto mine = Shipped(s, palette);
        auto plain = Reference(s, palette);
        ASSERT_NE(mine, nullptr);
        ASSERT_EQ(mine->Count(), plain->Count());
        // At most 400 frames a round are compared, which bounds the run time of long effects.
        const int n = std::min(mine->Count(), 400);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(FrameBytes(*mine->GetFrame(i)), FrameBytes(*plain->GetFrame(i))) << "frame " << i;
        // A preview may start anywhere and jump about: the same state on
        // both sides, nothing read outside.
        auto mine2 = Shipped(s, palette);
        auto plain2 = Reference(s, palette);
        for (int k = 0; k < 12 && mine2->Count() > 0; ++k) {
            const int i = pick(0, mine2->Count() - 1);
            ASSERT_EQ(FrameBytes(*mine2->GetFrame(i)), FrameBytes(*plain2->GetFrame(i))) << "frame " << i;
        }
        // Past the end and before the start there is nothing to show, and
        // nothing to fail.
        mine2->GetFrame(mine2->Count() + pick(0, 40));
        mine2->GetFrame(-pick(1, 40));
    }
}

TEST_F(MovingEffects, BackgroundShowsUntilTheColoursCoverIt)
{
    // Direction 6: colours rise from the bottom while the picture slides to
    // the right, its left column repeated.
    auto bg = std::make_shared<TBitmap32>(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            bg->Pixel(x, y) = Color32(uint8_t(10 + x), uint8_t(20 + y), 0);
    TEffectSetup s{.Type = 0, .Kind = 6, .Width = 4, .Height = 3, .Letters = "AB", .Background = bg};
    auto section = Shipped(s, LetterPalette("AB"));
    // Frame 0 is rendered first, so frame 1 follows it in order.
    section->GetFrame(0);
    const TFrameData* f = section->GetFrame(1);
    // Top row, away from the band: the picture moved one pixel right.
    EXPECT_EQ(f->GetPixelRGB(0, 0).R, 10);
    EXPECT_EQ(f->GetPixelRGB(0, 1).R, 10);
    EXPECT_EQ(f->GetPixelRGB(0, 3).R, 12);
    // The background is never drawn again once the colours cover it.
    for (int i = 2; i < section->Count(); ++i)
        section->GetFrame(i);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NE(LetterOf(*section->GetFrame(section->Count() - 1), y, x), '?');
}

TEST_F(MovingEffects, ALaterStartMakesTheBackgroundCopyOnFirstUse)
{
    auto bg = std::make_shared<TBitmap32>(6, 20);
    bg->Clear(0xFF336699);
    for (int type : {0, 6, 7, 9}) {
        // JiaoCuo only has kinds 0 and 1, so it uses 1; the others use 2.
        TEffectSetup s{.Type = type, .Kind = type == 7 ? 1 : 2, .Width = 6, .Height = 20, .Letters = "AB"};
        auto section = Shipped(s, LetterPalette("AB"));
        // Attached after the build, as the frame generator does.
        section->Action()->FBackground = bg;
        // The first frame asked for is frame 3, so the late background must be taken up on that
        // first use; blue 0x99 comes from 0xFF336699.
        const TFrameData* f = section->GetFrame(3);
        bool sawBackground = false;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 6; ++x)
                sawBackground |= f->GetPixelRGB(y, x).B == 0x99;
        EXPECT_TRUE(sawBackground) << "type " << type;
    }
}

// Bytes malloc holds for the program, mapped chunks included.
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    // glibc's in-use arena bytes plus bytes in mapped chunks.
    return m.uordblks + m.hblkhd;
}

TEST_F(MovingEffects, LargeCanvasesHoldLittleBesideTheirBitmaps)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the sanitizer's allocator does not report through mallinfo2";
#endif
    TColorArray palette;
    for (int i = 0; i < 32; ++i)
        palette.push_back(RGB(uint8_t(8 * i), uint8_t(255 - 8 * i), uint8_t(i)));
    const TEffectSetup setups[] = {
        {.Type = 5, .Kind = 0, .Width = 3000, .Height = 3000, .Step = 30},
        {.Type = 9, .Kind = 0, .Width = 3000, .Height = 3000, .Frames = 10000, .UseLength = true},
        {.Type = 9, .Kind = 2, .Width = 3000, .Height = 3000, .Frames = 10000, .UseLength = true, .Shape = 2},
    };
    // One bitmap is 3000 x 3000 x 4 = 36,000,000 bytes and a frame at 3 bytes a pixel is
    // 27,000,000. The limit is 72,000,000 + 27,000,000 plus 64 MiB.
    const size_t bitmap = size_t(3000) * 3000 * 4, frame = size_t(3000) * 3000 * 3;
    for (const TEffectSetup& s : setups) {
        const size_t before = HeapInUse();
        auto section = Shipped(s, palette);
        ASSERT_NE(section, nullptr);
        section->GetFrame(0);
        // Both the first and the last frame are asked for, so any buffers needed to reach far
        // frames are made before measuring.
        section->GetFrame(section->Count() - 1);
        // Measured while the section is still alive, so everything it keeps is counted.
        const size_t held = HeapInUse() - before;
        // The canvas, the render bitmap and the frame.
        EXPECT_LT(held, 2 * bitmap + frame + (size_t(64) << 20)) << "type " << s.Type << " frames " << section->Count();
    }
}

}  // namespace
