/*
 * Tests the ring-based effects that TZEZuzudaEX builds for types 1, 3, 4 and 8, and the ring
 * builders beneath them. Build turns a type, kind, size, letter palette and length settings into a
 * section. AllGrids and Grid turn the rendered frames into letters, so whole frames can be
 * compared at once. Several tests rebuild the expected result step by step, such as the background
 * flow along rings and the stored frames of the level-meter bars. Those rebuilt frames are then
 * compared byte for byte with what the effects draw on demand.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <map>
#include <set>

#include "EffectsTestUtil.h"
#include "effects/colour_maps/GraphicUtils.h"

using namespace glimora;
using namespace glimora::test;

namespace {

class RingEffects : public ::testing::Test {
protected:
    TListFactoryScope Lists;
};

// Sets Step, Length and UseLength on a fresh factory, then builds the section from a palette made
// of the given letters.
std::unique_ptr<TActionSection> Build(int Type, int Kind, int W, int H, const std::string& Letters, int Step = 1,
                                      int Frames = 0, bool UseLength = false)
{
    TZEZuzudaEX f;
    f.Step = Step;
    f.Length = Frames;
    f.UseLength = UseLength;
    return f.CreateSection(Type, Kind, W, H, LetterPalette(Letters));
}

std::vector<std::vector<std::string>> AllGrids(TActionSection& s)
{
    std::vector<std::vector<std::string>> g;
    for (int i = 0; i < s.Count(); ++i)
        g.push_back(Grid(*s.GetFrame(i)));
    return g;
}

TEST_F(RingEffects, RectangleRingsSendColoursOutFromTheMiddle)
{
    // Type 3, kind 4, on a 6 x 4 canvas with three colours gives 6 frames.
    auto s = Build(3, 4, 6, 4, "ABC");
    ASSERT_TRUE(s);
    const auto g = AllGrids(*s);
    ASSERT_EQ(g.size(), 6u);
    using G = std::vector<std::string>;
    // Frame 0 fills only the inner ring, with A. Each later frame moves the colours one ring
    // outward, cycling A, B, C, and frame 2 repeats frame 1.
    EXPECT_EQ(g[0], (G{"......", ".AAAA.", ".AAAA.", "......"}));
    EXPECT_EQ(g[1], (G{"AAAAAA", "ABBBBA", "ABBBBA", "AAAAAA"}));
    EXPECT_EQ(g[2], g[1]);
    EXPECT_EQ(g[3], (G{"BBBBBB", "BCCCCB", "BCCCCB", "BBBBBB"}));
    EXPECT_EQ(g[4], (G{"CCCCCC", "CAAAAC", "CAAAAC", "CCCCCC"}));
}

// Every canvas pixel lies in exactly one ring, and the rings up to k together
// are the disc of radius k + 1.5 about the centre pixel: the rings run from
// the inside out, one pixel wide.
TEST_F(RingEffects, CircleRingsCoverEveryCanvasOnceInsideOut)
{
    for (int w = 1; w <= 40; ++w)
        for (int h = 1; h <= 40; ++h) {
            TRingList rings;
            BuildCircleRings(rings, TRect{0, 0, w, h});
            // The centre is the pixel (w / 2, h / 2); for a 5 x 3 canvas that is (2, 1).
            const int cx = w / 2, cy = h / 2;
            std::vector<int> ringOf(size_t(w * h), -1);
            int64_t maxR2 = 0;
            for (size_t k = 0; k < rings.size(); ++k)
                for (const TPoint& p : rings[k]) {
                    if (p.X < 0 || p.X >= w || p.Y < 0 || p.Y >= h) {
                        // Only ring 0 may hold points off the canvas, and those points are
                        // skipped.
                        ASSERT_EQ(k, 0u) << "only the first ring may reach past a tiny canvas";
                        continue;
                    }
                    int& slot = ringOf[size_t(p.Y * w + p.X)];
                    // A pixel claimed by two rings fails at once.
                    ASSERT_EQ(slot, -1) << w << "x" << h << " pixel " << p.X << "," << p.Y << " twice";
                    slot = int(k);
                }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int k = ringOf[size_t(y * w + x)];
                    ASSERT_GE(k, 0) << w << "x" << h << " pixel " << x << "," << y << " in no ring";
                    // Inside the disc of radius k + 1.5 but not that of k + 0.5.
                    const double d2 = double((x - cx) * (x - cx) + (y - cy) * (y - cy));
                    // Ring 0 is every pixel with squared distance under 2.25, the centre and its
                    // eight neighbours. A ring k above 0 lies between (k + 0.5) squared and (k +
                    // 1.5) squared: for k = 2, above 6.25 and below 12.25.
                    EXPECT_LT(d2, (k + 1.5) * (k + 1.5)) << w << "x" << h << " " << x << "," << y;
                    if (k > 0) {
                        EXPECT_GT(d2, (k + 0.5) * (k + 0.5)) << w << "x" << h << " " << x << "," << y;
                    }
                    maxR2 = std::max<int64_t>(maxR2, int64_t(d2));
                }
            // No empty ring may be left at the end of the list.
            EXPECT_FALSE(rings.back().empty()) << w << "x" << h << ": the list ends at its last ring";
        }
}

TEST_F(RingEffects, RingShapes)
{
    TRingList rings;
    // Diamond rings on a 5 x 3 rect give 4 rings. The first ring is the four corners, with the far
    // corners at x = 5 and y = 3.
    BuildDiamondRings(rings, TRect{0, 0, 5, 3});
    ASSERT_EQ(rings.size(), 3u + 2u - 1u);
    const std::set<std::pair<int, int>> corners{{0, 0}, {5, 0}, {0, 3}, {5, 3}};
    std::set<std::pair<int, int>> first;
    for (const TPoint& p : rings[0])
        first.insert({p.X, p.Y});
    EXPECT_EQ(first, corners);

    BuildRectRings(rings, TRect{0, 0, 5, 3});
    ASSERT_EQ(rings.size(), 2u);
    // The rect's points run 0 to 5 and 0 to 3, a 6 x 4 grid. Its outer frame has 2 x 6 + 2 x 4 - 4
    // = 16 points, and the 4 x 2 grid inside has 2 x 4 + 2 x 2 - 4 = 8.
    EXPECT_EQ(rings[0].size(), 16u);
    EXPECT_EQ(rings[1].size(), 8u);
    EXPECT_EQ(rings[0].front(), (TPoint{0, 0}));

    // Even kinds start in the middle, odd kinds at the edge.
    for (int kind = 0; kind < 6; ++kind) {
        const TRingList k = BuildKindRings(kind, 9, 7);
        const TPoint p = k.front().front();
        // On a 9 x 7 canvas the edge is x = 0 or 8, or y = 0 or 6.
        const bool edge = p.X == 0 || p.Y == 0 || p.X == 8 || p.Y == 6;
        EXPECT_EQ(edge, kind % 2 == 1) << kind;
    }
    // Kind 6 has no ring shape and gives an empty list.
    EXPECT_TRUE(BuildKindRings(6, 9, 7).empty());
}

TEST_F(RingEffects, FangGuangEdgeCases)
{
    struct TCase {
        int Kind, W, H;
        std::string Letters;
        int Step, Frames;
        bool UseLength;
        int Count;
    } cases[] = {
        {4, 6, 4, "ABC", 1, 0, false, 6},
        {4, 6, 4, "ABC", 4, 0, false, 2},    // 6 colours over rings in steps of 4
        {0, 9, 9, "AB", 1, 0, false, 12},    // 6 rings: period 2 x 6 = 12
        {3, 7, 5, "ABC", 1, 25, true, 25},   // the fixed length wins
        {5, 1, 1, "A", 1, 0, false, 1},      // one ring, one colour
        {7, 5, 5, "AB", 1, 0, false, 4},     // no rings of that kind: the colours alone
    };
    for (const TCase& c : cases) {
        auto s = Build(3, c.Kind, c.W, c.H, c.Letters, c.Step, c.Frames, c.UseLength);
        ASSERT_TRUE(s);
        // Every case also renders all of its frames, so none of them may throw.
        EXPECT_EQ(s->Count(), c.Count) << c.Kind << " " << c.W << "x" << c.H;
        for (int i = 0; i < s->Count(); ++i)
            s->GetFrame(i);
    }

    // A length of two thousand million places costs no more than any other.
    auto longest = Build(3, 4, 6, 4, "ABC", 1, 2000000000, true);
    // With UseLength set, the count is the length itself, and frame 0 matches the same effect
    // built with no fixed length.
    ASSERT_EQ(longest->Count(), 2000000000);
    EXPECT_EQ(Grid(*longest->GetFrame(0)), Grid(*Build(3, 4, 6, 4, "ABC")->GetFrame(0)));
    // Type 1, kind 1, step 1 cycles A, B, C, one colour per frame. Since 1999999999 % 3 = 1, the
    // last frame is B.
    auto held = Build(1, 1, 2, 2, "ABC", 1, 2000000000, true);
    ASSERT_EQ(held->Count(), 2000000000);
    EXPECT_EQ(Grid(*held->GetFrame(1999999999))[0], "BB");

    // Offsets R - 1 and R paint the same colours.
    TFangGuangAction a(6, 4);
    a.FPalette = LetterPalette("ABCDEF");
    a.FUseLength = true;
    a.FLength = 6;
    a.Init(4);
    // r is the number of rings. Painting with offset r - 1 and with offset r must leave all 24
    // pixels of the 6 x 4 canvas alike.
    const int r = int(a.FRings.size());
    a.ClearCanvas();
    a.PaintRings(*a.FCanvas, r - 1);
    const TBitmap32 before = *a.FCanvas;
    a.ClearCanvas();
    a.PaintRings(*a.FCanvas, r);
    EXPECT_TRUE(std::equal(before.Bits(), before.Bits() + 24, a.FCanvas->Bits()));
}

// The picture under the rings flows outwards along them and is no longer
// drawn once the colours have passed.
TEST_F(RingEffects, FangGuangBackgroundFlowsOutAlongTheRings)
{
    TZEZuzudaEX f;
    auto s = f.CreateSection(3, 4, 6, 6, LetterPalette("A"));
    ASSERT_TRUE(s);
    auto bg = std::make_shared<TBitmap32>(6, 6);
    // A background of colour 1 with a 2 x 2 block of colour 2 in the middle; these show as B and C
    // in the grids.
    bg->Clear(OpaqueColor(LetterColour(1)));
    bg->FillRectS(TRect{2, 2, 4, 4}, OpaqueColor(LetterColour(2)));
    s->Action()->FBackground = bg;
    using G = std::vector<std::string>;
    // Frame 0: the inner ring's colour C has moved one ring out, under A.
    EXPECT_EQ(Grid(*s->GetFrame(0)), (G{"BBBBBB", "BCCCCB", "BCAACB", "BCAACB", "BCCCCB", "BBBBBB"}));
    EXPECT_EQ(Grid(*s->GetFrame(1)), (G{"CCCCCC", "CAAAAC", "CAAAAC", "CAAAAC", "CAAAAC", "CCCCCC"}));
    // Past the rings' count the picture is gone.
    EXPECT_EQ(Grid(*s->GetFrame(3)), (G(6, "AAAAAA")));
}

// The picture's flow along the rings, step by step as written: colours read
// from a copy taken first, spread over the next ring by a colour ramp.
TEST_F(RingEffects, BackgroundFlowMatchesTheStepByStepFlow)
{
    for (int kind = 0; kind < 6; ++kind)
        for (int step : {1, 2, 3}) {
            TFangGuangAction a(9, 7);
            a.FPalette = LetterPalette("AB");
            a.SetRepeat(1, 1, step);
            a.Init(kind);
            TBitmap32 work(9, 7), expected(9, 7);
            for (int i = 0; i < 63; ++i)
                work.Bits()[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
            expected = work;
            for (int round = 0; round < 3; ++round) {
                a.RingBackgroundStep(work, step);
                // Every ring reads from this snapshot, so a ring written earlier in the round is
                // never read again in that round.
                const TBitmap32 snapshot = expected;
                // Ring i feeds ring i + step; pairs that would run past the last ring are skipped.
                for (size_t i = 0; i + size_t(step) < a.FRings.size(); ++i) {
                    const auto& from = a.FRings[i];
                    const auto& to = a.FRings[i + size_t(step)];
                    if (from.empty() || to.empty())
                        continue;
                    TColor32Array colours;
                    for (const TPoint& p : from)
                        colours.push_back(snapshot.GetPixelS(p.X, p.Y));
                    const TColor32Array ramp = BuildColourRamp(colours, int32_t(to.size()));
                    for (size_t j = 0; j < to.size(); ++j)
                        expected.SetPixelS(to[j].X, to[j].Y, ramp[j]);
                }
                // Three rounds check that the step also holds when applied to its own output.
                ASSERT_TRUE(std::equal(work.Bits(), work.Bits() + 63, expected.Bits())) << kind << " " << step;
            }
        }
}

TEST_F(RingEffects, XuanZhuanTurnsOncePerFrame)
{
    auto s = Build(4, 0, 9, 7, "ABCDE", 3, 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Count(), 67);
    // With five colours the turning repeats every 5 frames, so frame i must equal frame i + 5.
    const int n = 5;
    for (int kind : {0, 1, 2}) {
        auto k = Build(4, kind, 9, 7, "ABCDE");
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 2 * n + 1; ++i)
            frames.push_back(FrameBytes(*k->GetFrame(i)));
        for (int i = 0; i + n < int(frames.size()); ++i)
            EXPECT_EQ(frames[size_t(i)], frames[size_t(i + n)]) << kind << " " << i;
        EXPECT_NE(frames[0], frames[1]) << kind;
    }
    auto k2 = Build(4, 2, 9, 7, "ABCDE");
    auto k3 = Build(4, 3, 9, 7, "ABCDE");
    std::vector<std::vector<uint8_t>> two;
    for (int i = 0; i < n; ++i)
        two.push_back(FrameBytes(*k2->GetFrame(i)));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(FrameBytes(*k3->GetFrame(i)), two[size_t((n - i) % n)]) << i;
    // Each frame is the palette, turned, filled through the map pixel by
    // pixel.
    for (int kind : {0, 1, 2, 3}) {
        auto k = Build(4, kind, 13, 8, "ABCDEFG");
        TColor32Array colours;
        for (TColor c : LetterPalette("ABCDEFG"))
            colours.push_back(OpaqueColor(c));
        for (int i : {0, 3, 9}) {
            TBitmap32 plain(13, 8);
            // Kind 3 turns the colours left and the other kinds turn them right, by i places.
            // Kinds 0 and 1 then fill a spiral, with the flag told apart by kind; kinds 2 and 3
            // fill through ConicMap.
            const TColor32Array turned = kind == 3 ? RotateColorsLeft(colours, i) : RotateColorsRight(colours, i);
            if (kind < 2)
                FillSpiral(plain, turned, kind == 0);
            else
                FillFromMap(plain, ConicMap(13, 8, 7), CloseColors(turned));
            TFrameData expected(8, 13);
            Bitmap32ToFrameData(plain, expected);
            EXPECT_EQ(FrameBytes(*k->GetFrame(i)), FrameBytes(expected)) << kind << " " << i;
        }
    }
    // The spiral stays one map: its frame is the same whatever came before.
    auto a = Build(4, 0, 9, 7, "ABCDE");
    auto b = Build(4, 0, 9, 7, "ABCDE");
    // Rendering frames 0 to 3 first must leave frame 4 the same as on a fresh section.
    for (int i = 0; i < 4; ++i)
        a->GetFrame(i);
    EXPECT_EQ(FrameBytes(*a->GetFrame(4)), FrameBytes(*b->GetFrame(4)));
}

TEST_F(RingEffects, JianBianModes)
{
    struct TCase {
        int SubType, Step, Frames;
        bool UseLength;
        int Count;
        std::string Colours;  // the letter of every frame
    } cases[] = {
        {1, 4, 0, false, 12, "AAAABBBBCCCC"},
        {1, 2, 4, true, 8, "AABBCCAA"},
        {1, 0, 0, false, 3, "ABC"},   // a step of 0 holds each colour once
        {2, 1, 5, false, 5, "ABCAB"},  // plain past the palette starts over
        {2, 1, 0, false, 0, ""},
    };
    for (const TCase& c : cases) {
        auto s = Build(1, c.SubType, 3, 2, "ABC", c.Step, c.Frames, c.UseLength);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->Count(), c.Count) << c.SubType << " " << c.Step;
        std::string got;
        for (int i = 0; i < s->Count(); ++i) {
            const auto g = Grid(*s->GetFrame(i));
            // Every frame is one colour over the whole 3 x 2 area.
            EXPECT_EQ(g, std::vector<std::string>(2, std::string(3, g[0][0])));
            got += g[0][0];
        }
        EXPECT_EQ(got, c.Colours);
    }
    // Subtypes 0 and 3 give no section at all.
    EXPECT_FALSE(Build(1, 0, 3, 2, "ABC"));
    EXPECT_FALSE(Build(1, 3, 3, 2, "ABC"));
}

// The stored frames of the level-meter bars, transcribed step by step: 50
// frames ahead, every bar animated, every bar but the first animated once
// more over the first, heights drawn from one sequence in that order,
// mirrored for kinds 1 and 3, the first 50 frames dropped.
std::vector<std::vector<uint8_t>> StoredYingfu(int Kind, int W, int H, const TColorArray& Palette, int Frames,
                                               int BarWidth, int32_t Seed)
{
    // 50 extra frames are drawn first and dropped at the end, so the kept frames start with the
    // bars already moving.
    const int total = Frames + 50, n = int(Palette.size());
    std::vector<std::unique_ptr<TFrameData>> owned;
    for (int i = 0; i < total; ++i) {
        owned.push_back(std::make_unique<TFrameData>(H, W));
        owned.back()->Clear();
    }
    auto frames = [&](size_t i) -> TFrameData& { return *owned[i]; };
    const bool horizontal = Kind < 2;
    // A bar is never longer than the side it runs along, nor longer than the palette: 5 colours on
    // a width of 9 give 5 levels.
    const int levels = std::min(horizontal ? W : H, n);
    std::vector<int> starts;
    for (int p = 0; p < (horizontal ? H : W); p += BarWidth)
        starts.push_back(p);
    // All bars in order, then every bar but the first once more. Each pass restarts at frame 0, so
    // the second pass paints over the first.
    std::vector<int> order = starts;
    order.insert(order.end(), starts.begin() + 1, starts.end());
    int32_t state = Seed;
    for (int start : order) {
        int f = 0;
        // Paints a bar s cells long that ends at the far edge, colour j - 1 going to cell length -
        // 1 - (s - j). On a length of 9 with s = 3, colours 0, 1 and 2 land on cells 6, 7 and 8.
        // Returns false once the frames run out.
        auto show = [&](int s) {
            for (int r = start; r < start + BarWidth; ++r)
                for (int j = 1; j <= s; ++j) {
                    const int along = (horizontal ? W : H) - 1 - (s - j);
                    // Rows past the canvas are skipped where the last bar overhangs it.
                    if (horizontal && r < H)
                        frames(size_t(f)).SetPixelColor(r, along, Palette[size_t(j - 1)]);
                    if (!horizontal && r < W)
                        frames(size_t(f)).SetPixelColor(along, r, Palette[size_t(j - 1)]);
                }
            return ++f < total;
        };
        while (f < total) {
            // Each rise and fall takes one draw from the shared state, so every bar pass reads the
            // same sequence in turn.
            const int l = RandomFrom(state, levels);
            bool more = true;
            // Grows from 1 to l + 1 cells, then shrinks from l + 1 down to 0: 2l + 3 frames in
            // all, which is 7 for l = 2.
            for (int s = 1; more && s <= l + 1; ++s)
                more = show(s);
            for (int s = l + 1; more && s >= 0; --s)
                more = show(s);
        }
    }
    std::vector<std::vector<uint8_t>> out;
    for (int i = 50; i < total; ++i) {
        if (Kind == 1)
            frames(size_t(i)).FlipHorizontal();
        if (Kind == 3)
            frames(size_t(i)).FlipVertical();
        out.push_back(FrameBytes(frames(size_t(i))));
    }
    return out;
}

TEST_F(RingEffects, YingfuDrawsTheStoredFramesOnDemand)
{
    const TColorArray palette = LetterPalette("ABCDE");
    for (int kind = 0; kind < 4; ++kind)
        for (int32_t seed = 1; seed <= 20; ++seed) {
            // Size, bar width and length vary with the seed: seed 5 gives 9 x 6, bars of 3 and 35
            // frames.
            const int w = 7 + seed % 3, h = 5 + seed % 4, bar = 1 + seed % 3, frames = 30 + seed;
            auto a = std::make_unique<TYingfuAction>(w, h);
            a->FPalette = palette;
            a->FLength = frames;
            a->SetRepeat(1, 1, bar);
            a->SetRandSeed(seed);
            a->Init(kind);
            TActionSection s;
            s.SetSize(w, h);
            s.SetAction(std::move(a));
            const auto stored = StoredYingfu(kind, w, h, palette, frames, bar, seed);
            ASSERT_EQ(s.Count(), int(stored.size()));
            for (int i = 0; i < s.Count(); ++i)
                ASSERT_EQ(FrameBytes(*s.GetFrame(i)), stored[size_t(i)]) << kind << " seed " << seed << " frame " << i;

            THYYingfu worker;
            worker.BarWidth = bar;
            int32_t state = seed;
            // The worker, started from the same seed, must give the same frames without going
            // through the section.
            auto built = worker.Build(kind, TRect{0, 0, w, h}, palette, frames, state);
            ASSERT_EQ(built->Count(), frames);
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ(FrameBytes(*built->GetFrame(i)), stored[size_t(i)]) << kind << " seed " << seed;
        }
}

TEST_F(RingEffects, YingfuBarsAndLimits)
{
    // 20 x 8, kind 0, step 2: four bars of two rows, none longer than 5.
    TYingfuAction a(20, 8);
    a.FPalette = LetterPalette("ABCDE");
    a.SetRepeat(1, 1, 2);
    a.SetRandSeed(7);
    a.Init(0);
    EXPECT_EQ(a.FrameCount(), 200);
    // 8 rows in bars of 2 make 4 bar positions.
    EXPECT_EQ(a.FBars.Positions, 4);
    TBitmap32 t(20, 8);
    bool longest = false;
    for (int i = 0; i < a.FrameCount(); ++i) {
        a.RenderFrame(t, i);
        for (int y = 0; y < 8; y += 2)
            for (int x = 0; x < 20; ++x) {
                // Both rows of a bar are alike. With five colours a bar reaches at most 5 of the
                // 20 columns from the right, so columns 0 to 14 stay opaque black.
                EXPECT_EQ(t.Pixel(x, y), t.Pixel(x, y + 1));
                if (x < 15) {
                    EXPECT_EQ(t.Pixel(x, y), 0xFF000000u);
                }
                longest = longest || (x == 15 && t.Pixel(x, y) != 0xFF000000u);
            }
    }
    // Some frame must reach column 15, the longest a bar can be.
    EXPECT_TRUE(longest);

    // The same seed gives the same bars; another seed others.
    auto bars = [](int32_t seed) {
        int32_t s = seed;
        // Bar lengths for kind 2 on 9 x 9 with 6 colours and 60 frames, taken from a copy of the
        // seed.
        return THYYingfu().Bars(2, 9, 9, LetterPalette("ABCDEF"), 60, s).Lengths;
    };
    EXPECT_EQ(bars(3), bars(3));
    EXPECT_NE(bars(3), bars(4));

    // At the byte limit the effect has no frames.
    EXPECT_TRUE(THYYingfu::Fits(1000, 1000, 630));
    EXPECT_FALSE(THYYingfu::Fits(1000, 1000, 631));
    int32_t s = 1;
    EXPECT_EQ(THYYingfu().Build(0, TRect{0, 0, 1000, 1000}, LetterPalette("AB"), 631, s)->Count(), 0);
    auto big = Build(8, 0, 1000, 1000, "AB", 1, 631);
    EXPECT_EQ(big->Count(), 0);
}

TEST_F(RingEffects, YingfuHoldsLittleMemory)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the sanitizer's allocator does not report through mallinfo2";
#endif
    TColorArray palette;
    for (int i = 0; i < 32; ++i)
        palette.push_back(RGB(uint8_t(8 * i), 1, 2));
    // Bytes in use from the heap plus bytes in separately mapped blocks, read before and after
    // building.
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    TZEZuzudaEX f;
    f.Length = 2000;
    auto s = f.CreateSection(8, 0, 512, 512, palette);
    ASSERT_EQ(s->Count(), 2000);
    const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
    // 2000 frames of 512 x 512 at 3 bytes a pixel would be about 1.57 thousand million bytes.
    // Adding under 32 MiB means the section cannot be holding every frame at once.
    EXPECT_LT(after - before, size_t(32) << 20);
}

}  // namespace
