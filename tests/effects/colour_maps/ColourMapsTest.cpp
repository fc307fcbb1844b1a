/*
 * Checks the colour-map helpers: vector angles and lengths, palette closing and rotation, even
 * colour ramps, palette lookup at 16.16 fixed-point positions under each wrap mode, and the
 * radial, conic and spiral maps that feed fills and gradient strips. The index maps are checked
 * against double-precision formulas to within one step of the weight byte. The fills must equal
 * PaletteColorAt applied pixel by pixel. Colours are often character codes or small blue values so
 * that results read as short strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "EffectsTestUtil.h"
#include "effects/colour_maps/GeometryUtils.h"
#include "effects/colour_maps/GraphicUtils.h"

using namespace glimora;
using namespace glimora::test;

namespace {

constexpr double kPi = std::numbers::pi;

TEST(ColourMaps, VectorAnglesTurnClockwiseOnTheScreen)
{
    struct Case {
        float x, y;
        double want;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 1, kPi / 2}, Case{-1, 0, kPi}, Case{0, -1, 1.5 * kPi},
                          Case{1, 1, kPi / 4}, Case{-1, -1, 1.25 * kPi}, Case{1, -1, 1.75 * kPi}}) {
        // VecAngle gives atan2's angle moved into [0, 2 pi); with y growing down the screen, (0,
        // 1) is a quarter turn clockwise, and the zero vector gives 0.
        const float a = VecAngle(TFloatPoint{c.x, c.y});
        EXPECT_NEAR(a, c.want, 1e-6) << c.x << "," << c.y;
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, float(2 * kPi));
    }
    // Just below the positive x axis the angle stays inside [0, 2 pi).
    EXPECT_LT(VecAngle(TFloatPoint{1e8f, -1e-30f}), float(2 * kPi));
    EXPECT_FLOAT_EQ(VecLength(TFloatPoint{3, -4}), 5);
    EXPECT_EQ(VecHalf(4, 7), (TFloatPoint{2, 3.5f}));
}

TEST(ColourMaps, ClosingAndTurningPalettes)
{
    const TColor32Array abcd{'A', 'B', 'C', 'D'};
    // CloseColors appends the first colour so the palette wraps back to its start; an empty
    // palette stays empty.
    EXPECT_EQ(CloseColors({'A', 'B', 'C'}), (TColor32Array{'A', 'B', 'C', 'A'}));
    EXPECT_EQ(CloseColors({}), TColor32Array{});
    // Turns are taken modulo the size: left by 5 on four colours is left by 1, and right by -1
    // equals left by 1; an empty palette comes back unchanged.
    EXPECT_EQ(RotateColorsLeft(abcd, 5), (TColor32Array{'B', 'C', 'D', 'A'}));
    EXPECT_EQ(RotateColorsRight(abcd, 1), (TColor32Array{'D', 'A', 'B', 'C'}));
    EXPECT_EQ(RotateColorsRight(abcd, -1), (TColor32Array{'B', 'C', 'D', 'A'}));
    EXPECT_EQ(RotateColorsLeft({}, 3), TColor32Array{});
}

TEST(ColourMaps, RampsSpreadTheColoursEvenly)
{
    const TColor32 red = 0xFFFF0000, black = 0xFF000000;
    // Red to black over 32 entries: entry i has red 255 - (2114 * i >> 8), so entry 1 is 255 - 8 =
    // 247, entry 16 is 255 - 132 = 123 and entry 31 is 255 - 255 = 0, with alpha kept at 0xFF.
    const TColor32Array ramp = BuildColourRamp({red, black}, 32);
    ASSERT_EQ(ramp.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(ramp[size_t(i)], 0xFF000000u | (TColor32(255 - ((2114 * i) >> 8)) << 16)) << i;
    EXPECT_EQ(RedComponent(ramp[1]), 247);
    EXPECT_EQ(RedComponent(ramp[16]), 123);
    EXPECT_EQ(RedComponent(ramp[31]), 0);
    // A ramp as long as its colours returns them; one colour fills any length; length 0 is empty,
    // and no colours give zeros of the asked length.
    EXPECT_EQ(BuildColourRamp({'A', 'B'}, 2), (TColor32Array{'A', 'B'}));
    EXPECT_EQ(BuildColourRamp({'A'}, 1), (TColor32Array{'A'}));
    EXPECT_EQ(BuildColourRamp({'A'}, 3), (TColor32Array{'A', 'A', 'A'}));
    EXPECT_EQ(BuildColourRamp({'A', 'B'}, 0), TColor32Array{});
    EXPECT_EQ(BuildColourRamp({}, 2), (TColor32Array{0, 0}));
}

TEST(ColourMaps, PalettePositionsBlendNeighboursAndWrap)
{
    const TColor32Array c{0xFF000000, 0xFF0000FF, 0xFFFF0000};
    // Positions are 16.16 fixed point: 1 << 16 is entry 1 exactly.
    EXPECT_EQ(PaletteColorAt(c, 1 << 16, 2, TWrapMode::wmRepeat), 0xFF0000FFu);
    // Half way from the last colour back to the first.
    EXPECT_EQ(PaletteColorAt(c, (2 << 16) | (128 << 8), 2, TWrapMode::wmRepeat), 0xFF7F0000u);
    // wmClamp has no entry after the last, so red stays.
    EXPECT_EQ(PaletteColorAt(c, (2 << 16) | (128 << 8), 2, TWrapMode::wmClamp), 0xFFFF0000u);
    // Entry -1 wraps to entry 2 under wmRepeat, and under wmMirror entry 3 lands on red as well.
    EXPECT_EQ(PaletteColorAt(c, -(1 << 16), 2, TWrapMode::wmRepeat), 0xFFFF0000u);
    EXPECT_EQ(PaletteColorAt(c, (3 << 16), 2, TWrapMode::wmMirror), 0xFFFF0000u);
    EXPECT_EQ(PaletteColorAt(c, 0x7F, 2, TWrapMode::wmRepeat), 0xFF000000u);  // bits 0..7 play no part
    // An empty palette gives 0.
    EXPECT_EQ(PaletteColorAt({}, 0, 0, TWrapMode::wmRepeat), 0u);
    EXPECT_EQ(PaletteColorAt(c, 5 << 16, 40, TWrapMode::wmRepeat), 0xFFFF0000u);  // never past the palette
}

TEST(ColourMaps, RadialMapIsADiscFadingToTheEdge)
{
    TBitmap32 b;
    // Size 5, second argument 2: the centre pixel holds 255 in the red byte with alpha 0, distance
    // 1 gives 127, distance sqrt 2 gives 75, and every pixel at distance 2 or more is 0.
    RadialMap(b, 5, 2);
    ASSERT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Pixel(2, 2), 255u << 16);
    EXPECT_EQ(b.Pixel(1, 2), 127u << 16);
    EXPECT_EQ(b.Pixel(1, 1), 75u << 16);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (std::hypot(x - 2.0, y - 2.0) >= 2) {
                EXPECT_EQ(b.Pixel(x, y), 0u) << x << "," << y;
            }
    // With the second argument 0 every pixel of the 2 x 2 map holds the same value.
    RadialMap(b, 2, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.Bits()[i], 0x00C80000u);
    RadialMap(b, 1, 1);
    EXPECT_EQ(b.Pixel(0, 0), 0x0000FF00u);
    // A size of 0 or below leaves the bitmap empty.
    for (int size : {0, -3}) {
        RadialMap(b, size, 2);
        EXPECT_TRUE(b.Empty());
    }
}

// The weight positions of a map and its double-precision reference differ by
// at most one step of the weight byte.
void ExpectNearReference(const TIndexMap& map, int w, int h, const std::function<double(double, double)>& ref)
{
    // Maps are row-major, one 16.16 position per pixel.
    ASSERT_EQ(map.size(), size_t(w) * size_t(h));
    // Offsets are measured from the grid's centre, which for an even size lies between two pixels.
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both sides are shifted right by 8, so they compare in steps of 1/256 of an entry and
            // may differ by one step.
            const int64_t want = std::llround(ref(x - cx, y - cy) * 65536) >> 8;
            const int64_t got = int64_t(map[size_t(y * w + x)]) >> 8;
            EXPECT_LE(std::abs(got - want), 1) << x << "," << y;
        }
}

double Angle(double x, double y)
{
    // atan2 moved into [0, 2 pi), the same range VecAngle uses.
    const double a = std::atan2(y, x);
    return a < 0 ? a + 2 * kPi : a;
}

TEST(ColourMaps, ConicAndSpiralMapsFollowTheirFormulas)
{
    for (const auto& c : {std::tuple{17, 9, 5}, std::tuple{32, 32, 9}, std::tuple{3, 40, 2}}) {
        const int w = std::get<0>(c), h = std::get<1>(c), count = std::get<2>(c);
        // The conic map spreads one full turn over entries 0 to count - 1: with count 5 the angle
        // pi lands on entry 2.
        const double scale = (count - 1) / (2 * kPi);
        ExpectNearReference(ConicMap(w, h, count), w, h, [&](double x, double y) { return Angle(x, y) * scale; });
        for (bool clockwise : {true, false}) {
            ExpectNearReference(SpiralMap(w, h, count, clockwise), w, h, [&](double x, double y) {
                // The spiral adds (or, counter-clockwise, subtracts) the angle to the radius times
                // 8 / count, wraps the sum into [0, 2 pi) and scales it like the conic map.
                const double k = 8.0 / count;
                double v = clockwise ? std::hypot(x, y) * k + Angle(x, y) : std::hypot(x, y) * k - Angle(x, y);
                v = std::fmod(v, 2 * kPi);
                if (v < 0)
                    v += 2 * kPi;
                return v * scale;
            });
        }
    }
    // Zero width gives an empty map.
    EXPECT_TRUE(ConicMap(0, 5, 3).empty());
}

TEST(ColourMaps, FillsReadEveryPixelThroughThePalette)
{
    TBitmap32 b(9, 7);
    const TColor32Array colours{0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    // FillSpiral must match a spiral map read through the closed palette with wmRepeat, using
    // count 4 for the 4 closed colours and 3 as PaletteColorAt's third argument.
    FillSpiral(b, colours, true);
    const TColor32Array closed = CloseColors(colours);
    const TIndexMap map = SpiralMap(9, 7, 4, true);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(b.Bits()[i], PaletteColorAt(closed, map[size_t(i)], 3, TWrapMode::wmRepeat));
    // A short map leaves the rest alone.
    b.Clear(1);
    // A map shorter than the bitmap fills only its own length: pixel 1 reads entry 1, green, and
    // pixel 2 keeps the 1 it was cleared to.
    FillFromMap(b, TIndexMap{0, 1 << 16}, colours);
    EXPECT_EQ(b.Bits()[1], 0xFF00FF00u);
    EXPECT_EQ(b.Bits()[2], 1u);
}

std::string StripRow(const TBitmap32& s, int y)
{
    std::string r;
    for (int x = 0; x < s.Width(); ++x) {
        const TColor32 c = s.Pixel(x, y);
        // A space is a zero pixel, '.' opaque black, and a colour with blue byte 1, 2 or 3 prints
        // as A, B or C.
        r += c == 0 ? ' ' : c == 0xFF000000 ? '.' : char('A' + (c & 0xFF) - 1);
    }
    return r;
}

TEST(ColourMaps, GradientStripsCarryThePaletteThenTheLastColour)
{
    const TColorArray abc{RGB(0, 0, 1), RGB(0, 0, 2), RGB(0, 0, 3)};
    // Kind 0 at length 4, height 2: 4 + 3 colours give 7 columns, the palette in order and then
    // the last colour repeated, drawn opaque.
    auto k0 = BuildGradientStrip(0, 4, 2, abc);
    ASSERT_EQ(k0->Width(), 7);
    ASSERT_EQ(k0->Height(), 2);
    EXPECT_EQ(StripRow(*k0, 0), "ABCCCCC");
    EXPECT_EQ(StripRow(*k0, 1), "ABCCCCC");
    EXPECT_EQ(k0->DrawMode, TDrawMode::dmOpaque);
    // Kind 1 runs the other way.
    EXPECT_EQ(StripRow(*BuildGradientStrip(1, 4, 2, abc), 1), "CCCCCBA");
    // Kind 3 is vertical: 2 + 3 = 5 rows, with A on the bottom row.
    auto k3 = BuildGradientStrip(3, 2, 2, abc);
    ASSERT_EQ(k3->Height(), 5);
    EXPECT_EQ(StripRow(*k3, 4), "AA");
    EXPECT_EQ(StripRow(*k3, 0), "CC");
    // Diagonal bands over a transparent top-left corner.
    auto k4 = BuildGradientStrip(4, 3, 2, abc);
    // Kind 4 is 3 + 2 + 3 = 8 wide, each row starting one pixel further left than the row above;
    // the pixels before the bands stay zero and the strip is drawn transparent.
    ASSERT_EQ(k4->Width(), 8);
    EXPECT_EQ(k4->DrawMode, TDrawMode::dmTransparent);
    EXPECT_EQ(StripRow(*k4, 0), "  ABCCCC");
    EXPECT_EQ(StripRow(*k4, 1), " ABCCCCC");
    EXPECT_EQ(StripRow(*BuildGradientStrip(5, 3, 2, abc), 0), " ABCCCCC");
    // Kind 6 is the vertical diagonal: 2 + 2 + 3 = 7 rows, each column starting one row lower than
    // the one to its left.
    auto k6 = BuildGradientStrip(6, 2, 2, abc);
    ASSERT_EQ(k6->Height(), 7);
    EXPECT_EQ(StripRow(*k6, 0), "A ");
    EXPECT_EQ(StripRow(*k6, 1), "BA");
    EXPECT_EQ(StripRow(*BuildGradientStrip(7, 2, 2, abc), 6), "A ");
    // No colours: a black strip, nothing read before the palette.
    EXPECT_EQ(StripRow(*BuildGradientStrip(0, 3, 1, {}), 0), "...");
    // Without colours the bands are black and the size counts no colours: 3 columns, or 2 + 1 for
    // kind 4.
    EXPECT_EQ(StripRow(*BuildGradientStrip(4, 2, 1, {}), 0), " ..");
    // Kind 8 gives an empty strip.
    EXPECT_TRUE(BuildGradientStrip(8, 3, 3, abc)->Empty());
}

TEST(ColourMaps, StripShapesDrawWhatTheStripsHold)
{
    const TColorArray palette{RGB(0, 0, 1), RGB(0, 0, 2), RGB(0, 0, 3)};
    for (int kind = 0; kind < 8; ++kind)
        for (int count : {0, 2, 7}) {
            const TColorArray colours = RepeatPalette(palette, count);
            auto strip = BuildGradientStrip(kind, 4, 3, colours);
            // GradientStripShape must give the strip's size and, drawn with the repeated palette,
            // every pixel BuildGradientStrip gives, for each kind and for 0, 2 and 7 colours.
            const TStripShape shape = GradientStripShape(kind, 4, 3, count);
            ASSERT_EQ(shape.Width, strip->Width());
            ASSERT_EQ(shape.Height, strip->Height());
            TBitmap32 drawn(strip->Width(), strip->Height());
            shape.DrawTo(drawn, drawn.BoundsRect(), 0, 0, RepeatedLine(palette, count));
            EXPECT_EQ(std::vector<TColor32>(drawn.Bits(), drawn.Bits() + drawn.Width() * drawn.Height()),
                      std::vector<TColor32>(strip->Bits(), strip->Bits() + strip->Width() * strip->Height()))
                << "kind " << kind << " count " << count;
        }
}

}  // namespace
