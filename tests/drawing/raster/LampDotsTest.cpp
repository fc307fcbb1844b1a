// The lamp-dot painter of the output previews and the player.
#include <gtest/gtest.h>

#include "data/frames/FrameDataUnit.h"
#include "drawing/raster/LampDots.h"
#include "drawing/show/QxMovieUnit.h"

namespace {

using namespace glimora;

constexpr TColor32 Back = 0xFF202020;

// Two lamps: cell (1, 0) inside a 2 x 1 frame, cell (5, 0) outside it.
struct TTwoLamps {
    TPlayData Play;
    TFramePosArray Positions;
    TFrameData Frame{1, 2};

    TTwoLamps()
    {
        Play.FOriginX = 100;
        Play.FOriginY = 100;
        Play.FCellWidth = 12;
        Play.FCellHeight = 12;
        Play.FDotRadius = 2;
        Play.FPoints = {{112, 100}, {160, 100}};
        BuildFramePositions(Play, Positions);
        Frame.SetPixelRGB(0, 1, TRGBBytes{0x30, 0x20, 0x10});
        Frame.SetPixelRGB(0, 0, TRGBBytes{0xFF, 0xFF, 0xFF});
    }
};

TEST(LampDots, FramePositionsRoundFromTheOrigin)
{
    TPlayData play;
    play.FOriginX = 10;
    play.FOriginY = 20;
    play.FCellWidth = 4;
    play.FCellHeight = 2;
    play.FPoints = {{10, 20}, {16, 23}, {14.1f, 22.9f}, {2, 20}};
    TFramePosArray p;
    BuildFramePositions(play, p);
    const TFramePosArray want = {{0, 0}, {2, 2}, {1, 1}, {0xFFFF, 0}};
    EXPECT_EQ(p, want);
}

TEST(LampDots, ShapeByScreenRadius)
{
    EXPECT_EQ(LampDotShapeOf(0.5f), TLampDotShape::Pixel);
    EXPECT_EQ(LampDotShapeOf(1.0f), TLampDotShape::Pixel);
    EXPECT_EQ(LampDotShapeOf(1.5f), TLampDotShape::Square);
    EXPECT_EQ(LampDotShapeOf(3.0f), TLampDotShape::Square);
    EXPECT_EQ(LampDotShapeOf(3.5f), TLampDotShape::Round);
}

TEST(LampDots, EachRegimePaintsTheCellColourAndBlackOutsideTheFrame)
{
    struct TCase {
        const char* Name;
        float Scale;
        int32_t Reach;  // pixels around the centre that must carry the colour
    };
    // Radius 2 at scale 0.25 is half a pixel, at 1 two pixels, at 4 eight.
    const std::vector<TCase> cases = {{"pixel", 0.25f, 0}, {"square", 1.0f, 1}, {"round", 4.0f, 5}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTwoLamps t;
        TBitmap32 buffer(800, 100);
        buffer.Clear(Back);
        const TLampDotView view{c.Scale, -100 * c.Scale + 10, -100 * c.Scale + 50};
        ASSERT_TRUE(PaintLampDots(buffer, t.Play, t.Positions, t.Frame, view));
        const int32_t x1 = int32_t(12 * c.Scale + 10), x2 = int32_t(60 * c.Scale + 10);
        for (int32_t d = -c.Reach; d <= c.Reach; ++d) {
            EXPECT_EQ(buffer.Pixel(x1 + d, 50), 0xFF102030u) << d;
            EXPECT_EQ(buffer.Pixel(x1, 50 + d), 0xFF102030u) << d;
            EXPECT_EQ(buffer.Pixel(x2 + d, 50), 0xFF000000u) << d;
        }
        // Nothing else: the lamp at cell (0, 0) of the frame does not exist.
        int32_t coloured = 0;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 800; ++x)
                coloured += buffer.Pixel(x, y) == 0xFFFFFFFFu;
        EXPECT_EQ(coloured, 0);
        EXPECT_EQ(buffer.Pixel(0, 0), Back);
    }
}

TEST(LampDots, NothingWhenPositionsAndPlayDataDisagreeOrTheLampIsOffScreen)
{
    TTwoLamps t;
    TBitmap32 buffer(50, 50);
    buffer.Clear(Back);
    t.Positions.pop_back();
    EXPECT_FALSE(PaintLampDots(buffer, t.Play, t.Positions, t.Frame, TLampDotView{1, -100, -100}));
    BuildFramePositions(t.Play, t.Positions);
    // Far outside the buffer, and a square that would reach in from the edge.
    EXPECT_TRUE(PaintLampDots(buffer, t.Play, t.Positions, t.Frame, TLampDotView{1, -1000, -1000}));
    EXPECT_TRUE(PaintLampDots(buffer, t.Play, t.Positions, t.Frame, TLampDotView{1, -113, -101}));
    // Lamp 1 at (-1, -1) reaches pixel (0, 0); lamp 2 at (47, -1), outside
    // the frame, reaches row 0 from 45 to 48 in black.
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            const TColor32 want = x == 0 && y == 0 ? 0xFF102030u : y == 0 && x >= 45 && x <= 48 ? 0xFF000000u : Back;
            ASSERT_EQ(buffer.Pixel(x, y), want) << x << "," << y;
        }
}

}  // namespace
