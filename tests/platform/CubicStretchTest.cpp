// The cubic and linear stretches against plain per-pixel sums written from
// their formulas and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// Keys cubic kernel with a = −0.5, zero from |x| = 2 on. Keys(0) = 1, Keys(1) = 0, Keys(0.5) =
// 0.5625 and Keys(1.5) = −0.0625, so the four taps at a half-pixel offset sum to 1, and a
// whole-pixel offset picks one source pixel alone.
double Keys(double x)
{
    x = std::fabs(x);
    const double a = -0.5;
    if (x <= 1)
        return (a + 2) * x * x * x - (a + 3) * x * x + 1;
    if (x < 2)
        return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
    return 0;
}

// Destination pixel (x, y) of srcRect stretched into dstRect: every source
// pixel within the (widened) kernel's reach, clamped to the source rectangle.
TColor32 Reference(const TBitmap32& src, const TRect& s, const TRect& d, int x, int y)
{
    // sx and sy are source pixels per destination pixel. When shrinking they exceed 1, and wx, wy
    // widen the kernel by that factor: 17 → 6 gives wx ≈ 2.83, so the kernel reaches about 5.7
    // source pixels each side. Enlarging keeps the width at 1.
    const double sx = double(s.Width()) / d.Width(), sy = double(s.Height()) / d.Height();
    const double wx = std::max(1.0, sx), wy = std::max(1.0, sy);
    // u and v are the destination pixel centre mapped into coordinates relative to the source
    // rectangle. For 5 → 13 at x = 0, u = 0.5·5/13 − 0.5 ≈ −0.31.
    const double u = (x - d.Left + 0.5) * sx - 0.5, v = (y - d.Top + 0.5) * sy - 0.5;
    double acc[4] = {}, sum = 0;
    // The loops run one pixel past the kernel's reach of 2·w on each side. Indices off the
    // rectangle are clamped, so edge pixels repeat and nothing outside srcRect is read.
    for (int j = int(std::floor(v - 2 * wy)) - 1; j <= int(std::ceil(v + 2 * wy)) + 1; ++j)
        for (int i = int(std::floor(u - 2 * wx)) - 1; i <= int(std::ceil(u + 2 * wx)) + 1; ++i) {
            const double k = Keys((i - u) / wx) * Keys((j - v) / wy);
            if (k == 0)
                continue;
            const TColor32 c = src.Pixel(s.Left + std::clamp(i, 0, s.Width() - 1), s.Top + std::clamp(j, 0, s.Height() - 1));
            for (int b = 0; b < 4; ++b)
                acc[b] += k * ((c >> (8 * b)) & 0xFF);
            sum += k;
        }
    TColor32 out = 0;
    // Dividing by the weight sum normalises a widened kernel, whose sampled weights need not add
    // up to 1. The negative lobes can push a byte outside 0..255, so it is clamped before being
    // packed back into its place.
    for (int b = 0; b < 4; ++b)
        out |= TColor32(std::clamp(std::lround(acc[b] / sum), 0L, 255L)) << (8 * b);
    return out;
}

// Each pixel is one 32-bit draw from a seeded Mersenne Twister, so all four bytes, alpha included,
// vary, and a seed gives the same picture on every run.
TBitmap32 Noise(int w, int h, unsigned seed)
{
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Pixel(x, y) = rng();
    return b;
}

}  // namespace

TEST(CubicStretch, MatchesTheDirectSum)
{
    struct Case {
        int sw, sh;
        TRect srcRect, dstRect;
        int dw, dh;
        TRect clip;
    } cases[] = {
        {5, 4, {0, 0, 5, 4}, {0, 0, 13, 11}, 13, 11, {0, 0, 13, 11}},       // enlarging
        {17, 13, {0, 0, 17, 13}, {0, 0, 6, 5}, 6, 5, {0, 0, 6, 5}},         // shrinking widens the kernel
        {9, 9, {2, 1, 7, 8}, {3, 2, 19, 6}, 24, 10, {5, 0, 17, 5}},         // part of the source, clipped target
        {40, 3, {0, 0, 40, 3}, {-4, -2, 11, 9}, 8, 8, {0, 0, 8, 8}},        // shrink across, enlarge down, off the edge
        {1, 1, {0, 0, 1, 1}, {0, 0, 4, 3}, 4, 3, {0, 0, 4, 3}},             // one pixel spreads evenly
    };
    // For each case the target is filled with a marker, clipped and drawn into, and only the
    // intersection of dstRect and the clip may change. For example, dstRect (3,2,19,6) clipped to
    // (5,0,17,5) leaves columns 5..16 of rows 2..4.
    for (const Case& c : cases) {
        const TBitmap32 src = Noise(c.sw, c.sh, unsigned(c.sw * 100 + c.sh));
        TBitmap32 dst(c.dw, c.dh);
        dst.Clear(0x12345678);
        dst.SetClipRect(c.clip);
        dst.Draw(c.dstRect, c.srcRect, src, TStretchFilter::sfCubic);
        const TRect inside = IntersectRect(c.dstRect, dst.ClipRect());
        int off = 0, total = 0;
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                const TColor32 got = dst.Pixel(x, y);
                if (x < inside.Left || x >= inside.Right || y < inside.Top || y >= inside.Bottom) {
                    ASSERT_EQ(got, 0x12345678u) << "outside the clipped target at " << x << "," << y;
                    continue;
                }
                // The reference uses dstRect's own origin, so in the fourth case, whose dstRect
                // starts at (−4, −2), the visible pixels are still placed as part of the whole
                // stretch.
                const TColor32 want = Reference(src, c.srcRect, c.dstRect, x, y);
                // Each byte may differ from the double-precision reference by one. off and total
                // count those differences and the comparisons, and the final check allows at most
                // one unit per hundred bytes.
                for (int b = 0; b < 32; b += 8) {
                    const int diff = std::abs(int((got >> b) & 0xFF) - int((want >> b) & 0xFF));
                    ASSERT_LE(diff, 1) << std::hex << got << " vs " << want << " at " << std::dec << x << "," << y;
                    off += diff;
                    ++total;
                }
            }
        // Float against double may round a half the other way, rarely.
        EXPECT_LE(off * 100, total) << c.sw << "x" << c.sh;
    }
}

TEST(CubicStretch, FlatStaysFlatAndEqualSizeCopies)
{
    // A single colour stays exact because the weights are normalised: 7×5 → 23×3 must give back
    // 0x80C04020 in every byte of every pixel.
    TBitmap32 flat(7, 5);
    flat.Clear(0x80C04020);
    TBitmap32 big(23, 3);
    big.Draw(big.BoundsRect(), flat.BoundsRect(), flat, TStretchFilter::sfCubic);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 23; ++x)
            ASSERT_EQ(big.Pixel(x, y), 0x80C04020u);

    // At equal size sx = 1 and every sample falls on a whole source pixel, where Keys is 1 at zero
    // and 0 at every other integer, so each pixel must copy exactly.
    const TBitmap32 src = Noise(6, 6, 7);
    TBitmap32 same(6, 6);
    same.Draw(same.BoundsRect(), src.BoundsRect(), src, TStretchFilter::sfCubic);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(same.Pixel(x, y), src.Pixel(x, y));

    // A hard edge overshoots and is clamped, not wrapped.
    TBitmap32 edge(2, 1);
    edge.Pixel(0, 0) = 0xFF000000;
    edge.Pixel(1, 0) = 0xFFFFFFFF;
    // Stretching 2 → 8 lets the negative lobes undershoot near the black side and overshoot near
    // the white. The checks need the low byte never to fall along the row and the two ends to keep
    // the source's own colours.
    TBitmap32 wide(8, 1);
    wide.Draw(wide.BoundsRect(), edge.BoundsRect(), edge, TStretchFilter::sfCubic);
    for (int x = 1; x < 8; ++x)
        EXPECT_GE(wide.Pixel(x, 0) & 0xFF, wide.Pixel(x - 1, 0) & 0xFF);
    EXPECT_EQ(wide.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(wide.Pixel(7, 0), 0xFFFFFFFFu);
}

TEST(CubicStretch, BlendsPerTheSourceDrawMode)
{
    // Every source pixel has alpha 0 and the source draws in dmBlend, so whatever its colour
    // bytes, all 25 canvas pixels must keep their colour.
    TBitmap32 src(2, 2);
    src.Clear(0x00FFFFFF);
    src.DrawMode = TDrawMode::dmBlend;
    TBitmap32 dst(5, 5);
    dst.Clear(0xFF102030);
    dst.Draw(dst.BoundsRect(), src.BoundsRect(), src, TStretchFilter::sfCubic);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(dst.Pixel(x, y), 0xFF102030u) << "a transparent picture leaves the canvas";
}

// The linear stretch, one pixel at a time from its formula: the source
// point under the pixel centre, its four neighbours clamped to the source
// rectangle (read as OuterColor outside the bitmap), halves to even.
TEST(LinearStretch, SameBytesAsThePlainFormula)
{
    struct Case {
        int sw, sh;
        TRect srcRect, dstRect;
    } cases[] = {
        {5, 4, {0, 0, 5, 4}, {0, 0, 13, 11}},
        {17, 13, {0, 0, 17, 13}, {0, 0, 6, 5}},
        {9, 9, {2, 1, 7, 8}, {3, 2, 19, 6}},
        {6, 6, {-2, 3, 9, 8}, {-3, -1, 14, 12}},  // source rectangle past the bitmap
        {64, 48, {0, 0, 64, 48}, {0, 0, 200, 150}},
    };
    for (const Case& c : cases) {
        TBitmap32 src = Noise(c.sw, c.sh, unsigned(c.sw + 7 * c.sh));
        src.OuterColor = 0x80402010;
        // The target reaches dstRect's right and bottom edges. Parts of dstRect at negative
        // coordinates fall off it, which is why both loops start at 0.
        TBitmap32 dst(c.dstRect.Right, c.dstRect.Bottom);
        dst.Clear(0x11111111);
        dst.Draw(c.dstRect, c.srcRect, src, TStretchFilter::sfLinear);
        const TRect& s = c.srcRect;
        const double fx = double(s.Width()) / c.dstRect.Width(), fy = double(s.Height()) / c.dstRect.Height();
        for (int y = std::max(c.dstRect.Top, 0); y < c.dstRect.Bottom; ++y)
            for (int x = std::max(c.dstRect.Left, 0); x < c.dstRect.Right; ++x) {
                // sx and sy are in bitmap coordinates. For 5 → 13 at x = 0, sx ≈ −0.31, so x0 = −1
                // and wx ≈ 0.69, and both horizontal taps clamp to column 0.
                const double sx = (x - c.dstRect.Left + 0.5) * fx - 0.5 + s.Left;
                const double sy = (y - c.dstRect.Top + 0.5) * fy - 0.5 + s.Top;
                const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
                const double wx = sx - x0, wy = sy - y0;
                // Clamping is to srcRect, not to the bitmap. In the fourth case, columns −2, −1
                // and 6 to 8 and rows 6 and 7 therefore reach GetPixelS beyond the 6×6 bitmap.
                auto at = [&](int px, int py) {
                    return src.GetPixelS(std::clamp(px, s.Left, s.Right - 1), std::clamp(py, s.Top, s.Bottom - 1));
                };
                TColor32 want = 0;
                for (int b = 0; b < 32; b += 8) {
                    // Each byte is weighted by the two fractional distances, and the four weights
                    // always sum to 1.
                    const double v = ((at(x0, y0) >> b) & 0xFF) * (1 - wx) * (1 - wy) +
                                     ((at(x0 + 1, y0) >> b) & 0xFF) * wx * (1 - wy) +
                                     ((at(x0, y0 + 1) >> b) & 0xFF) * (1 - wx) * wy +
                                     ((at(x0 + 1, y0 + 1) >> b) & 0xFF) * wx * wy;
                    want |= TColor32(std::clamp<int64_t>(Round(v), 0, 255)) << b;
                }
                // Unlike the cubic test, no tolerance is allowed here: every pixel must match to
                // the bit.
                ASSERT_EQ(dst.Pixel(x, y), want) << x << "," << y;
            }
    }
}
