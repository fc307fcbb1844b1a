// Particles, random points, water drops and toy bricks. The water and the
// bricks are also written out plainly here, every frame's drops, spans and
// bricks kept as lists, and the shipped effects must draw the same frames.
#include <gtest/gtest.h>

#include <set>

#include "EffectsTestUtil.h"
#include "effects/colour_maps/GraphicUtils.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/MemoryStatus.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Joins the fixtures directory given as GLIMORA_FIXTURES with the pictures folder and the file
// name.
std::string Picture(const std::string& name) { return std::string(GLIMORA_FIXTURES) + "/pictures/" + name; }

// Copies Width times Height pixels from Bits, row by row, so a frame can be compared by value
// after its bitmap is reused.
std::vector<TColor32> Pixels(const TBitmap32& b) { return std::vector<TColor32>(b.Bits(), b.Bits() + b.Width() * b.Height()); }

// Renders frames 0 to count-1 into one bitmap and keeps a copy of each. The bitmap is cleared to
// opaque black before every frame, so nothing carries over from the previous frame and pixels an
// action leaves alone read as black; the area tests rely on this.
template <class TAction>
std::vector<std::vector<TColor32>> Frames(TAction& a, int w, int h, int count)
{
    std::vector<std::vector<TColor32>> out;
    TBitmap32 target(w, h);
    for (int i = 0; i < count; ++i) {
        target.Clear(0xFF000000);
        a.RenderFrame(target, i);
        out.push_back(Pixels(target));
    }
    return out;
}

// ------------------------------------------------------- water, written out

class TRefWaterDrip : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    // Kind 1 paints spans and drops white; any other value paints them in the frame's palette
    // colour.
    int32_t FKind = 0;
    struct TSpan {
        int32_t X1, X2;
    };
    // The three lists are pushed together at the end of each Init step, so index N of each
    // describes frame N.
    std::vector<std::vector<TSpan>> FSpans;
    std::vector<std::vector<TPoint>> FDrops;
    // Water height in simulated rows: a.Top means no row is filled yet, and a.Bottom means the
    // area is full.
    std::vector<int32_t> FLevels;

    // Runs the whole simulation up front. Each step widens the surface spans, merges those that
    // touch, and raises the level one row once a span covers the full width. It then spawns drops
    // at row a.Bottom-1 and moves each drop one row toward the level. The step on which the level
    // reaches a.Bottom is still recorded, with no spans and no drops, and ends the loop.
    void Init(int32_t Kind)
    {
        FKind = Kind;
        const TRect a = FArea;
        int32_t level = a.Top, f = 0;
        std::vector<TSpan> spans;
        std::vector<TPoint> drops;
        while (level < a.Bottom) {
            for (TSpan& s : spans) {
                // Growth is clamped to the area, so a span at an edge grows only inward; the
                // full-width check depends on reaching exactly a.Left and a.Right-1.
                if (s.X1 > a.Left)
                    s.X1 -= 1;
                if (s.X2 < a.Right - 1)
                    s.X2 += 1;
            }
            // When span j touches span i and sticks out past i's right end, i takes j's right end
            // and j is removed; the second test does the same on the left. Example: i = [2,4] and
            // j = [5,7] give 4+1 >= 5 and 7 > 4, so i becomes [2,7]. j is not advanced after a
            // removal, because the next span has moved into its slot.
            for (size_t i = 0; i < spans.size(); ++i) {
                size_t j = i + 1;
                while (j < spans.size()) {
                    if (spans[i].X2 + 1 >= spans[j].X1 && spans[j].X2 > spans[i].X2) {
                        spans[i].X2 = spans[j].X2;
                        spans.erase(spans.begin() + long(j));
                    } else if (spans[j].X2 + 1 >= spans[i].X1 && spans[j].X1 < spans[i].X1) {
                        spans[i].X1 = spans[j].X1;
                        spans.erase(spans.begin() + long(j));
                    } else {
                        j += 1;
                    }
                }
            }
            bool full = false;
            for (const TSpan& s : spans)
                full = full || (s.X1 <= a.Left && s.X2 >= a.Right - 1);
            // At most one row is gained per step, however many spans are full.
            if (full) {
                spans.clear();
                level += 1;
            }
            // Drops spawn on two steps of every three: f = 0 and 1 spawn, f = 2 does not. New
            // drops go to the front of the list. Each spawn makes one Random draw, and the shipped
            // effect is compared under the same seed.
            if (f % 3 < 2)
                drops.insert(drops.begin(), TPoint{a.Left + Random(CanvasWidth()), a.Bottom - 1});
            std::vector<TPoint> kept;
            for (TPoint d : drops) {
                // A drop above the level sinks one row; a drop at or below the level has landed.
                // From step 9 on (f > 8) a landed drop starts a one-pixel span; earlier landed
                // drops simply vanish.
                if (d.Y > level) {
                    d.Y -= 1;
                    kept.push_back(d);
                } else if (f > 8) {
                    spans.push_back(TSpan{d.X, d.X});
                }
            }
            drops = kept;
            if (level >= a.Bottom) {
                spans.clear();
                drops.clear();
            }
            FSpans.push_back(spans);
            FDrops.push_back(drops);
            FLevels.push_back(level);
            f += 1;
        }
    }
    int32_t FrameCount() override { return int32_t(FLevels.size()); }
    // Frames past the last one get only the base class drawing. The colour cycles through the
    // palette by frame number: frame 4 with three entries uses entry 1.
    void RenderFrame(TBitmap32& Target, int32_t N) override
    {
        TCustomAction::RenderFrame(Target, N);
        if (N >= FrameCount())
            return;
        TColor32 c = OpaqueColor(FPalette[size_t(N) % FPalette.size()]);
        const TRect a = FArea;
        // Drawn upside down, then turned over inside the area.
        TBitmap32 sim(Target.Width(), Target.Height());
        // Rows below the level are water and the rest of the area is black. Spans lie on the level
        // row itself, from X1 up to but not including X2.
        for (int y = a.Top; y < a.Bottom; ++y)
            for (int x = a.Left; x < a.Right; ++x)
                sim.Pixel(x, y) = y < FLevels[size_t(N)] ? c : 0xFF000000;
        // Changed only after the water is filled, so kind 1 keeps palette-coloured water under a
        // white surface and white drops.
        if (FKind == 1)
            c = 0xFFFFFFFF;
        for (const TSpan& s : FSpans[size_t(N)])
            for (int x = s.X1; x < s.X2; ++x)
                sim.Pixel(x, FLevels[size_t(N)]) = c;
        for (TPoint d : FDrops[size_t(N)])
            sim.Pixel(d.X, d.Y) = c;
        // Target row y takes simulated row a.Top + a.Bottom - 1 - y. With an area from 5 to 15,
        // target row 14 shows simulated row 5, so water that grows from a.Top rises from the
        // bottom on screen.
        for (int y = a.Top; y < a.Bottom; ++y)
            for (int x = a.Left; x < a.Right; ++x)
                Target.Pixel(x, y) = sim.Pixel(x, a.Top + a.Bottom - 1 - y);
    }
};

// ------------------------------------------------------ bricks, written out

class TRefToyBrick : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    // Kinds 0 and 1 move bricks along x, and kinds 2 and 3 along y. Kind 1 mirrors the picture
    // left to right, and kind 3 top to bottom.
    int32_t FKind = 0;
    // Brick width, brick height, lane count, delay, bounce length and spawn period, in that order.
    // The caller sets them before Init.
    std::array<int32_t, 6> FBricks{};
    struct TBrick {
        // Bounce stays -1 until the brick first arrives; after that it holds the steps of backward
        // movement still left.
        int32_t Lane, Pos, Target, Bounce;
    };
    std::vector<std::vector<TBrick>> FLevels;

    // Builds every frame before any rendering. Every `every` steps a brick enters the next lane at
    // the far end and slides one pixel per step toward the wall's current row. Once every lane has
    // had a brick, the row target moves on by one brick length.
    void Init(int32_t Kind)
    {
        FKind = Kind;
        // Width, height, lanes and spawn period are forced to at least 1, since they serve as
        // divisors and in CeilDiv; delay and bounce are left as given.
        for (int i : {0, 1, 2, 5})
            FBricks[size_t(i)] = std::max(FBricks[size_t(i)], 1);
        const bool turned = Kind >= 2;
        const int32_t bw = FBricks[0], bh = FBricks[1], delay = FBricks[3], bounce = FBricks[4], every = FBricks[5];
        // A reference, so the cap below is written back into FBricks and RenderFrame uses the
        // capped lane count.
        int32_t& lanes = FBricks[2];
        const int32_t len = turned ? bh : bw, across = turned ? bw : bh, room = turned ? CanvasWidth() : CanvasHeight();
        const int32_t lo = turned ? FArea.Top : FArea.Left, hi = turned ? FArea.Bottom : FArea.Right;
        // Example: 4 lanes of 3 pixels need 12 pixels on an 8-pixel canvas, so lanes becomes
        // CeilDiv(8, 3) = 3.
        if (lanes * across > room)
            lanes = CeilDiv(room, across);
        // Starting lane at lanes forces a wrap on step 0. With delay 0 this moves pos from lo -
        // len to lo, so the first row lands at the area's near edge.
        int32_t pos = lo - len, lane = lanes, f = 0;
        std::vector<TBrick> bricks;
        for (;;) {
            if (f % every == 0) {
                if (lane >= lanes) {
                    lane = 0;
                    // Rows started before step `delay` keep a target below lo, so their bricks
                    // slide through and are removed when they arrive.
                    if (f >= delay)
                        pos += len;
                }
                // A new brick spans hi-len+1 to hi, so its far pixel starts just past the area.
                bricks.push_back(TBrick{lane, hi - len + 1, pos, -1});
                lane += 1;
            }
            size_t i = 0;
            while (i < bricks.size()) {
                TBrick& b = bricks[i];
                if (b.Bounce >= 1) {
                    b.Pos += 1;
                    b.Bounce -= 1;
                } else if (b.Pos > b.Target) {
                    b.Pos -= 1;
                } else if (b.Target < lo) {
                    bricks.erase(bricks.begin());
                    i += 1;  // the brick after it now stands at i and is passed over
                    continue;
                } else if (b.Bounce < 0 && b.Target < hi - 2) {
                    b.Bounce = bounce;
                    if (bounce > 0)
                        b.Pos += 1;
                }
                i += 1;
            }
            f += 1;
            // The step that carries the row target to hi or beyond is not recorded.
            if (pos >= hi)
                break;
            FLevels.push_back(bricks);
        }
    }
    int32_t FrameCount() override { return int32_t(FLevels.size()); }
    // Bricks are drawn over a copy of the base class output, and the copy is then mirrored into
    // Target. N wraps modulo the frame count, so frames past the end start over.
    void RenderFrame(TBitmap32& Target, int32_t N) override
    {
        TCustomAction::RenderFrame(Target, N);
        const TColor32 c = OpaqueColor(FPalette[size_t(N) % FPalette.size()]);
        const bool turned = FKind >= 2;
        const int32_t bw = FBricks[0], bh = FBricks[1], lanes = FBricks[2];
        const TRect a = FArea;
        TBitmap32 drawn = Target;
        for (const TBrick& b : FLevels[size_t(N) % FLevels.size()])
            for (int y = a.Top; y < a.Bottom; ++y)
                for (int x = a.Left; x < a.Right; ++x) {
                    // Across the path, a pixel belongs to lane (offset / brick size) % lanes, so
                    // lanes repeat. With bh 2 and 4 lanes, rows 0-1 and rows 8-9 are both lane 0.
                    const bool in = turned ? (y >= b.Pos && y < b.Pos + bh && ((x - a.Left) / bw) % lanes == b.Lane)
                                           : (x >= b.Pos && x < b.Pos + bw && ((y - a.Top) / bh) % lanes == b.Lane);
                    if (in)
                        drawn.Pixel(x, y) = c;
                }
        for (int y = a.Top; y < a.Bottom; ++y)
            for (int x = a.Left; x < a.Right; ++x) {
                const int sx = FKind == 1 ? a.Left + a.Right - 1 - x : x;
                const int sy = FKind == 3 ? a.Top + a.Bottom - 1 - y : y;
                Target.Pixel(x, y) = drawn.Pixel(sx, sy);
            }
    }
};

struct TGrid {
    int W, H;
    TRect Area;
};

// Advances the caller's seed, so each call gives a new grid. The area starts at (l, t) and is at
// least one pixel each way.
TGrid RandomGrid(int32_t& seed)
{
    TGrid g;
    g.W = 1 + RandomFrom(seed, 24);
    g.H = 1 + RandomFrom(seed, 24);
    const int l = RandomFrom(seed, g.W), t = RandomFrom(seed, g.H);
    g.Area = Rect(l, t, l + 1 + RandomFrom(seed, g.W - l), t + 1 + RandomFrom(seed, g.H - t));
    return g;
}

// Both actions get the same palette, area and repeat, so any difference in their frames comes from
// the effects themselves.
template <class TAction>
void Place(TAction& a, const TGrid& g, int ry, int rx)
{
    a.FPalette = LetterPalette("ABC");
    a.SetArea(g.Area);
    a.SetRepeat(ry, rx, 1);
}

}  // namespace

// ------------------------------------------------------------------ bricks

TEST(ToyBrick, EqualsThePlainListsOnSeededGrids)
{
    // A fixed seed, so each test run draws the same 160 grids and parameter sets.
    int32_t seed = 2024;
    for (int run = 0; run < 160; ++run) {
        const TGrid g = RandomGrid(seed);
        const int kind = RandomFrom(seed, 4);
        // Lanes and spawn period can come out as 0 and bounce as -1, which exercises the clamping
        // in Init.
        const std::array<int32_t, 6> bricks{1 + RandomFrom(seed, 4), 1 + RandomFrom(seed, 4), RandomFrom(seed, 7),
                                            RandomFrom(seed, 14),    RandomFrom(seed, 5) - 1, RandomFrom(seed, 4)};
        TToyBrickAction fast(g.W, g.H);
        TRefToyBrick plain(g.W, g.H);
        Place(fast, g, 1, 1);
        Place(plain, g, 1, 1);
        fast.FBricks = bricks;
        plain.FBricks = bricks;
        fast.Init(kind);
        plain.Init(kind);
        SCOPED_TRACE(testing::Message() << "run " << run << " kind " << kind << " " << g.W << "x" << g.H);
        ASSERT_EQ(fast.FrameCount(), plain.FrameCount());
        // Bricks are compared in list order, so the shipped effect must keep the same order,
        // removals included.
        for (int n = 0; n < fast.FrameCount(); ++n) {
            std::vector<std::pair<int, int>> a, b;
            for (const auto& x : fast.Bricks(n))
                a.push_back({x.Lane, x.Pos});
            for (const auto& x : plain.FLevels[size_t(n)])
                b.push_back({x.Lane, x.Pos});
            ASSERT_EQ(a, b) << "frame " << n;
        }
        // The two extra frames check that both effects wrap to the start alike.
        ASSERT_EQ(Frames(fast, g.W, g.H, fast.FrameCount() + 2), Frames(plain, g.W, g.H, plain.FrameCount() + 2));
    }
}

TEST(ToyBrick, WallsOfThreeColumnsAndManyLanes)
{
    struct Case {
        int W, H;
        std::array<int32_t, 6> Bricks;
        // Bricks expected to lie inside the area on the last frame.
        size_t Count;
    } cases[] = {
        {12, 8, {4, 2, 4, 0, 0, 1}, 12},   // 4 lanes of 2 rows, three columns of bricks
        {12, 8, {4, 2, 4, 10, 0, 1}, 12},  // the bricks of the first 10 frames fly through and go
        {20, 300, {5, 1, 300, 0, 0, 1}, 1200},
    };
    for (const Case& c : cases) {
        TToyBrickAction a(c.W, c.H);
        a.FPalette = LetterPalette("A");
        a.FBricks = c.Bricks;
        a.Init(0);
        ASSERT_GT(a.FrameCount(), 0);
        const int last = a.FrameCount() - 1;
        // The last of the early bricks may still be on their way out.
        size_t wall = 0;
        std::set<int> lanes;
        for (const auto& b : a.Bricks(last))
            if (b.Pos >= 0) {
                ++wall;
                lanes.insert(b.Lane);
            }
        EXPECT_EQ(wall, c.Count) << c.H;
        // Every lane holds a brick in the finished wall.
        EXPECT_EQ(lanes.size(), size_t(c.Bricks[2]));
        TBitmap32 target(c.W, c.H);
        a.RenderFrame(target, last);
        // The last frame must be colour A everywhere except the rightmost column, which is not
        // checked.
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W - 1; ++x)
                ASSERT_EQ(target.Pixel(x, y), OpaqueColor(LetterColour(0))) << x << "," << y << " of " << c.H;
    }
}

TEST(ToyBrick, AWallThatCannotFitIsRefusedBeforeItIsBuilt)
{
    struct Case {
        const char* Name;
        int W, H;
        std::array<int32_t, 6> Bricks;
        int64_t Available;  // beyond the reserve; -1: what the system says
        bool Built;
    } cases[] = {
        {"3000 x 3000, one lane a row", 3000, 3000, {1, 1, 3000, 0, 0, 1}, -1, false},
        {"200 x 100, slow spawning", 200, 100, {1, 1, 100, 0, 0, 2000}, -1, false},
        {"a small wall with room", 32, 32, {1, 1, 32, 0, 0, 1}, int64_t(64) << 20, true},
        {"the same wall without room", 32, 32, {1, 1, 32, 0, 0, 1}, int64_t(1) << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The hook reports the reserve plus the case's amount; cases with -1 use the system's
        // figure.
        if (c.Available >= 0)
            SetAvailableMemoryHook([&] { return ImportMemoryReserve + c.Available; });
        TToyBrickAction a(c.W, c.H);
        a.FPalette = LetterPalette("A");
        a.FBricks = c.Bricks;
        if (c.Built) {
            a.Init(0);
            EXPECT_GT(a.FrameCount(), 0);
        } else {
            // The refusal is an EOutOfMemory thrown from Init itself.
            EXPECT_THROW(a.Init(0), EOutOfMemory);
        }
        // Cleared after every case, so later cases and tests see the system's figure again.
        SetAvailableMemoryHook({});
    }
}

TEST(ToyBrick, DrawsOnlyInsideItsArea)
{
    for (int kind = 0; kind < 4; ++kind) {
        TToyBrickAction a(32, 32);
        a.FPalette = LetterPalette("AB");
        a.SetArea(Rect(5, 5, 15, 15));
        // Bricks of 2 by 3 in 4 lanes, with delay 2 and bounce 2, spawning every step.
        a.FBricks = {2, 3, 4, 2, 2, 1};
        a.Init(kind);
        bool drew = false;
        for (const auto& f : Frames(a, 32, 32, a.FrameCount()))
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
                    if (!inside) {
                        // Alpha is masked off, so outside the area only the RGB bits must stay the
                        // black left by Frames.
                        ASSERT_EQ(f[size_t(y * 32 + x)] & 0xFFFFFF, 0u) << kind << ": " << x << "," << y;
                    }
                    drew = drew || (inside && (f[size_t(y * 32 + x)] & 0xFFFFFF) != 0);
                }
        // Fails a run that draws nothing at all.
        EXPECT_TRUE(drew);
    }
}

// ------------------------------------------------------------------- water

TEST(WaterDrip, EqualsThePlainListsOnSeededGrids)
{
    int32_t seed = 77;
    for (int run = 0; run < 120; ++run) {
        const TGrid g = RandomGrid(seed);
        const int kind = RandomFrom(seed, 2), ry = 1 + RandomFrom(seed, 2), rx = 1 + RandomFrom(seed, 2);
        TWaterDripAction fast(g.W, g.H);
        TRefWaterDrip plain(g.W, g.H);
        Place(fast, g, ry, rx);
        Place(plain, g, ry, rx);
        // Seeding both actions with the run number gives them the same random drops.
        fast.SetRandSeed(run);
        plain.SetRandSeed(run);
        fast.Init(kind);
        plain.Init(kind);
        SCOPED_TRACE(testing::Message() << "run " << run << " " << g.W << "x" << g.H);
        ASSERT_EQ(fast.FrameCount(), plain.FrameCount());
        for (int n = 0; n < fast.FrameCount(); ++n) {
            ASSERT_EQ(fast.Level(n), plain.FLevels[size_t(n)]);
            std::vector<std::pair<int, int>> a, b;
            for (const auto& s : fast.Spans(n))
                a.push_back({s.X1, s.X2});
            for (const auto& s : plain.FSpans[size_t(n)])
                b.push_back({s.X1, s.X2});
            ASSERT_EQ(a, b) << "frame " << n;
            // Drops are compared as multisets, so their order may differ but two drops on one
            // pixel still count twice. Spans are compared in order.
            std::multiset<std::pair<int, int>> da, db;
            for (TPoint p : fast.Drops(n))
                da.insert({p.X, p.Y});
            for (TPoint p : plain.FDrops[size_t(n)])
                db.insert({p.X, p.Y});
            ASSERT_EQ(da, db) << "frame " << n;
        }
        ASSERT_EQ(Frames(fast, g.W, g.H, fast.FrameCount() + 1), Frames(plain, g.W, g.H, plain.FrameCount() + 1));
    }
}

TEST(WaterDrip, OneColumnRisesARowPerLandedDrop)
{
    // In a one-pixel column, every landed drop becomes a span that already covers the full width.
    TWaterDripAction a(1, 12);
    a.FPalette = LetterPalette("A");
    a.SetRandSeed(5);
    a.Init(0);
    ASSERT_GT(a.FrameCount(), 20);
    // Starts at 9 because drops landing before step 9 vanish without a span.
    for (int f = 9; f + 1 < a.FrameCount(); ++f) {
        // Landed drops are those alive after frame f-1, plus one if frame f spawned, minus those
        // alive after f; for example 2 + 1 - 2 = 1. The full check in the next step raises the
        // level exactly one row, however many drops landed.
        const int landed = int(a.Drops(f - 1).size()) + (f % 3 < 2) - int(a.Drops(f).size());
        EXPECT_EQ(a.Level(f + 1) - a.Level(f), landed > 0 ? 1 : 0) << f;
    }
    EXPECT_EQ(a.Level(a.FrameCount() - 1), 12);
}

TEST(WaterDrip, RisesFromTheBottomOfItsAreaAndStaysInside)
{
    for (int kind = 0; kind < 2; ++kind) {
        TWaterDripAction a(32, 32);
        a.FPalette = LetterPalette("AB");
        a.SetArea(Rect(5, 5, 15, 15));
        a.SetRandSeed(11);
        a.Init(kind);
        const auto frames = Frames(a, 32, 32, a.FrameCount());
        for (size_t n = 0; n < frames.size(); ++n)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    if (!(x >= 5 && x < 15 && y >= 5 && y < 15)) {
                        ASSERT_EQ(frames[n][size_t(y * 32 + x)] & 0xFFFFFF, 0u) << n << ": " << x << "," << y;
                    }
        // When the water is two rows deep, it fills the area's two bottom rows.
        int n = 0;
        // Levels count from the area's top of 5, so 7 means two rows, shown after the flip as
        // target rows 14 and 13.
        while (a.Level(n) < 7)
            ++n;
        // Water takes palette entry n % 2, also for kind 1, which whitens only drops and spans.
        const TColor32 water = OpaqueColor(LetterColour(n % 2));
        for (int x = 5; x < 15; ++x) {
            EXPECT_EQ(frames[size_t(n)][size_t(14 * 32 + x)], water);
            EXPECT_EQ(frames[size_t(n)][size_t(13 * 32 + x)], water);
        }
    }
}

// ------------------------------------------------------------ random points

namespace {

// Size sets both the point width and the point height.
struct TRandSetup {
    int W, H;
    const char* Letters;
    int Count, Interval, Shape = 0, Size = 1;
};

// The seed is set before Init, which already places points, as the breathing test reads
// FRandPoints before any rendering.
std::unique_ptr<TRandAction> MakeRand(const TRandSetup& r, int32_t seed, int kind)
{
    auto a = std::make_unique<TRandAction>(r.W, r.H);
    a->FPalette = LetterPalette(r.Letters);
    a->FCount = r.Count;
    a->FInterval = r.Interval;
    a->FShape = r.Shape;
    a->FPointWidth = r.Size;
    a->FPointHeight = r.Size;
    a->SetRandSeed(seed);
    a->Init(kind);
    return a;
}

}  // namespace

TEST(Rand, ScatteredPointsMoveEveryIntervalAndTheColoursRunOn)
{
    const auto made = MakeRand({16, 16, "ABC", 2, 5}, 3, 0);
    TRandAction& a = *made;
    EXPECT_EQ(a.FrameCount(), 200);
    std::vector<std::set<int>> lit;
    TBitmap32 t(16, 16);
    for (int i = 0; i < 10; ++i) {
        a.RenderFrame(t, i);
        std::set<int> on;
        std::multiset<TColor32> colours;
        for (int p = 0; p < 256; ++p)
            if (t.Bits()[p] != 0xFF000000) {
                on.insert(p);
                colours.insert(t.Bits()[p]);
            }
        lit.push_back(on);
        // Frame i draws palette entries 2i and 2i + 1 (mod 3), in point order.
        const TPoint p0 = a.FPoints[0], p1 = a.FPoints[1];
        // If both points share a pixel, the second overwrites the first, so the colour check is
        // skipped.
        if (!(p0 == p1)) {
            EXPECT_EQ(t.Pixel(p0.X, p0.Y), OpaqueColor(LetterColour((2 * i) % 3))) << i;
            EXPECT_EQ(t.Pixel(p1.X, p1.Y), OpaqueColor(LetterColour((2 * i + 1) % 3))) << i;
        }
    }
    // With interval 5 the points move only on frames 0, 5, and so on. Frames 1 to 4 must light the
    // same pixels as the frame before them, and frame 5 different ones.
    for (int i = 1; i < 10; ++i)
        if (i % 5 != 0) {
            EXPECT_EQ(lit[size_t(i)], lit[size_t(i - 1)]) << i;
        }
    EXPECT_NE(lit[5], lit[4]);

    // A first frame that is not a multiple of the interval still gets its points.
    auto b = MakeRand({16, 16, "A", 3, 5}, 4, 0);
    // Frame 3, not a multiple of the interval, is the first frame rendered.
    b->RenderFrame(t, 3);
    EXPECT_EQ(b->FPoints.size(), 3u);
}

TEST(Rand, BreathingPointsFadeOnceAndComeBackAfterTheInterval)
{
    const auto made = MakeRand({6, 6, "B", 1, 3}, 8, 1);
    TRandAction& a = *made;
    // Init is expected to replace the palette with this 32-step ramp from colour B to black.
    const TColor32Array ramp = BuildColourRamp({OpaqueColor(LetterColour(1)), 0xFF000000}, 32);
    ASSERT_EQ(a.FPalette.size(), 32u);
    TBitmap32 t(6, 6);
    // index tracks the live point's place on the ramp, and dark counts consecutive frames without
    // a point.
    int index = a.FRandPoints[0].Index, dark = 0;
    for (int i = 0; i < 120; ++i) {
        const bool live = !a.FRandPoints.empty();
        // Read before rendering, because rendering can replace or remove the point.
        const TPoint at = live ? TPoint{a.FRandPoints[0].X, a.FRandPoints[0].Y} : TPoint{};
        a.RenderFrame(t, i);
        if (live) {
            ASSERT_EQ(t.Pixel(at.X, at.Y), ramp[size_t(index)]) << i;
            // A point must come back either at once or after exactly the interval of 3 dark
            // frames.
            ASSERT_EQ(dark == 0 || dark == 3, true) << "gone for exactly the interval, " << dark;
            dark = 0;
            index = index + 1 == 32 ? 0 : index + 1;
        } else {
            ++dark;
            EXPECT_EQ(Pixels(t), std::vector<TColor32>(36, 0xFF000000));
        }
    }
}

TEST(Rand, ShapesCoverWithTheMasksRedByte)
{
    for (int shape : {1, 2}) {
        const auto made = MakeRand({9, 9, "C", 1, 1, shape, 5}, 1, 0);
        TRandAction& a = *made;
        TBitmap32 t(9, 9);
        a.RenderFrame(t, 0);
        const TPoint p = a.FPoints[0];
        const TColor32 c = OpaqueColor(LetterColour(2));
        // p is the shape's corner, so p + 2 is the middle of the 5x5 shape; it is checked only
        // when it falls on the bitmap.
        if (p.X + 2 < 9 && p.Y + 2 < 9) {
            EXPECT_EQ(t.Pixel(p.X + 2, p.Y + 2), c) << shape;
        }
        EXPECT_EQ(t.Pixel(p.X, p.Y), 0xFF000000u) << "a corner of shape " << shape << " is uncovered";
        EXPECT_EQ((a.FShapeMask.Pixel(2, 2) >> 16) & 0xFF, 255u);
    }
}

TEST(Rand, AFixedSeedRepeatsEveryRandomEffect)
{
    for (int kind : {0, 1}) {
        // Kind 0 runs with shape 0 and kind 1 with shape 2: 7 points of size 2, interval 2, over
        // 40 frames.
        auto run = [&](int32_t seed) { return Frames(*MakeRand({12, 10, "ABCD", 7, 2, kind * 2, 2}, seed, kind), 12, 10, 40); };
        EXPECT_EQ(run(42), run(42));
        // A different seed must change at least one of the 40 frames.
        EXPECT_NE(run(42), run(43));
    }
    auto drip = [](int32_t seed) {
        TWaterDripAction a(10, 8);
        a.FPalette = LetterPalette("AB");
        a.SetRandSeed(seed);
        a.Init(0);
        return Frames(a, 10, 8, a.FrameCount());
    };
    EXPECT_EQ(drip(5), drip(5));
    EXPECT_NE(drip(5), drip(6));
}

// --------------------------------------------------------------- particles

TEST(Particle, PicturesByNameAndWhitePixelsWithout)
{
    // Frame 0 has one point, frame 1 an empty list and frame 2 two points; frame 3 has no list at
    // all.
    std::vector<std::vector<TSmallPoint>> lists{{{4, 3}}, {}, {{10, 10}, {0, 0}}};
    struct Case {
        std::string File;
        TDrawMode Mode;
    } cases[] = {{Picture("HALF.PNG"), TDrawMode::dmBlend},
                 {Picture("rgb.bmp"), TDrawMode::dmTransparent},
                 {Picture("nothing.png"), TDrawMode::dmOpaque}};
    for (const Case& c : cases) {
        TParticleAction a(12, 12);
        a.FLength = 3;
        a.SetPoints(lists);
        // A file that cannot be loaded leaves FParticle empty, and the points are then drawn as
        // single white pixels.
        a.SetParticle(c.File, 8, 6);
        const auto frames = Frames(a, 12, 12, 4);
        SCOPED_TRACE(c.File);
        // Frame 1 has no particles, frame 3 no list: black.
        EXPECT_EQ(frames[1], std::vector<TColor32>(144, 0xFF000000));
        EXPECT_EQ(frames[3], frames[1]);
        if (!a.FParticle) {
            EXPECT_EQ(c.Mode, TDrawMode::dmOpaque);
            EXPECT_EQ(frames[0][size_t(3 * 12 + 4)], 0xFFFFFFFFu);
            EXPECT_EQ(frames[2][0], 0xFFFFFFFFu);
            continue;
        }
        EXPECT_EQ(a.FParticle->DrawMode, c.Mode);
        EXPECT_EQ(a.FParticle->Width(), 8);
        // Centred on (4, 3): the picture's pixel (x, y) lands on (x, y).
        if (c.Mode == TDrawMode::dmBlend) {
            // In blend mode a clear picture pixel keeps the black background, and a covered one
            // shows with alpha forced to full.
            EXPECT_EQ(frames[0][size_t(1 * 12 + 1)], 0xFF000000u) << "the clear half";
            EXPECT_EQ(frames[0][size_t(1 * 12 + 6)], a.FParticle->Pixel(6, 1) | 0xFF000000);
        } else {
            // In the other modes the key colour is the picture's top-left pixel.
            EXPECT_EQ(a.FParticle->OuterColor, a.FParticle->Pixel(0, 0));
            EXPECT_EQ(frames[0][0], 0xFF000000u) << "the key colour stays out";
            EXPECT_EQ(frames[0][size_t(2 * 12 + 5)], a.FParticle->Pixel(5, 2));
        }
    }
    TParticleAction bad(4, 4);
    // A file that is cut short throws rather than falling back to white pixels.
    EXPECT_THROW(bad.SetParticle(Picture("truncated.png"), 4, 4), Exception);
}

TEST(SimulatedEffects, FactoryRows)
{
    TListFactoryScope lists;
    TZEZuzudaEX f;
    f.Step = 5;
    f.RepeatX = 2;
    f.RepeatY = 3;
    f.Interval = 4;
    f.Shape = 1;
    f.Length = 30;
    f.Bricks = {2, 2, 3, 0, 1, 1};
    const std::vector<std::vector<TSmallPoint>> points{{{1, 1}}, {{2, 2}}};
    f.Points = &points;
    const TColorArray palette = LetterPalette("AB");
    // With an empty palette, types 11, 15 and 16 give no section, while type 12 is created below
    // without one.
    for (int type : {11, 15, 16})
        EXPECT_EQ(f.CreateSection(type, 0, 8, 8, {}), nullptr) << type;
    auto rand = f.CreateSection(11, 0, 8, 8, palette);
    ASSERT_NE(rand, nullptr);
    auto& r = dynamic_cast<TRandAction&>(*rand->Action());
    // RepeatX and RepeatY become the point width and height, Step the point count, and Length the
    // section's frame count.
    EXPECT_EQ(r.FPointWidth, 2);
    EXPECT_EQ(r.FPointHeight, 3);
    EXPECT_EQ(r.FCount, 5);
    EXPECT_EQ(r.FInterval, 4);
    EXPECT_EQ(r.FShape, 1);
    EXPECT_EQ(r.CanvasWidth(), 8) << "one tile";
    EXPECT_EQ(rand->Count(), 30);
    auto particle = f.CreateSection(12, 0, 8, 8, {});
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->Count(), 30);
    // No particle picture is set, so frame 1's point at (2, 2) is a plain white pixel.
    EXPECT_EQ(particle->GetFrame(1)->GetPixelRGB(2, 2), (TRGBBytes{255, 255, 255}));
    auto drip = f.CreateSection(15, 0, 8, 8, palette);
    ASSERT_NE(drip, nullptr);
    EXPECT_GT(drip->Count(), 0);
    auto bricks = f.CreateSection(16, 0, 8, 8, palette);
    ASSERT_NE(bricks, nullptr);
    EXPECT_EQ(dynamic_cast<TToyBrickAction&>(*bricks->Action()).FBricks[0], 2);
    EXPECT_GT(bricks->Count(), 0);
}
