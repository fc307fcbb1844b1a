/*
 * Builds colour ramps and 16.16 palette lookups, and fills bitmaps from per-pixel index maps.
 * ConicMap and SpiralMap turn each pixel's offset from the canvas centre into a fixed-point
 * palette position through MapAboutCentre. FillFromMap then reads each position with
 * PaletteColorAt under repeat wrapping. FillSpiral chains the two over a palette closed by
 * CloseColors. RadialMap writes a disc straight into one byte channel, and the rotate helpers only
 * shift a palette's order.
 */
#include "effects/colour_maps/GraphicUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/colour_maps/GeometryUtils.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// Held in double so angle scaling and the spiral's turn reduction run in double, even though
// VecAngle returns float.
constexpr double kTwoPi = 2 * std::numbers::pi;

// Maps any index into 0..maxIndex. With maxIndex 3, i = 5 gives 3 clamped, 1 repeated and 2
// mirrored (0 1 2 3 3 2 1 0 repeating). i = -1 gives 0, 3 and 0. A maxIndex of 0 or less always
// gives 0.
int32_t Wrap(int64_t i, int32_t maxIndex, TWrapMode mode)
{
    if (maxIndex <= 0)
        return 0;
    const int64_t n = int64_t(maxIndex) + 1;
    switch (mode) {
    case TWrapMode::wmClamp:
        return int32_t(std::clamp<int64_t>(i, 0, maxIndex));
    case TWrapMode::wmRepeat:
        return int32_t(((i % n) + n) % n);
    case TWrapMode::wmMirror: {
        const int64_t period = 2 * n;
        const int64_t v = ((i % period) + period) % period;
        return int32_t(v < n ? v : period - 1 - v);
    }
    }
    return 0;
}

// A canvas of W x H pixels, row by row, each given Value(dx, dy) about the
// centre; nothing for an empty canvas.
template <class F>
TIndexMap MapAboutCentre(int32_t W, int32_t H, F Value)
{
    TIndexMap map;
    if (W <= 0 || H <= 0)
        return map;
    map.resize(size_t(W) * size_t(H));
    // The centre is ((W-1)/2, (H-1)/2). A 4-wide row gives offsets -1.5, -0.5, 0.5 and 1.5, and an
    // odd width puts one pixel exactly on 0.
    const TFloatPoint c = VecHalf(float(W - 1), float(H - 1));
    size_t i = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            map[i++] = Value(TFloatPoint{float(x) - c.X, float(y) - c.Y});
    return map;
}

// Scales by 65536 and rounds, clamping into the int32 range so that far-out values cannot wrap.
int32_t FixedPosition(double v) { return int32_t(std::clamp<int64_t>(Round(v * 65536), INT32_MIN, INT32_MAX)); }

}  // namespace

TColor32Array CloseColors(const TColor32Array& Colors)
{
    TColor32Array r = Colors;
    if (!r.empty())
        r.push_back(r.front());
    return r;
}

TColor32 PaletteColorAt(const TColor32Array& Colors, int32_t Pos, int32_t MaxIndex, TWrapMode WrapMode)
{
    if (Colors.empty())
        return 0;
    // An index past the palette never reads outside it.
    MaxIndex = std::clamp<int32_t>(MaxIndex, 0, int32_t(Colors.size()) - 1);
    // The signed high half is the index. 0x00018000 gives index 1 with weight 128, half-way from
    // Colors[1] to Colors[2]. 0xFFFF0000 gives index -1, which the wrap mode resolves.
    const int32_t i = int16_t(uint32_t(Pos) >> 16);
    const uint32_t w = (uint32_t(Pos) >> 8) & 0xFF;
    const TColor32 a = Colors[size_t(Wrap(i, MaxIndex, WrapMode))];
    const TColor32 b = Colors[size_t(Wrap(int64_t(i) + 1, MaxIndex, WrapMode))];
    return CombineReg(b, a, w);
}

TColor32Array BuildColourRamp(const TColor32Array& Colors, int32_t Count)
{
    if (Count <= 0)
        return {};
    const int32_t n = int32_t(Colors.size());
    // An empty palette still yields Count entries, all 0.
    if (n == 0)
        return TColor32Array(size_t(Count), 0);
    if (Count == 1)
        return {Colors[0]};
    // Example: with 3 colours and Count 5, q is 0.5 and step is 32768, so positions run 0, 0.5, 1,
    // 1.5, 2. The last one reaches k = 2 = n - 1 and takes the final colour exactly. w weighs
    // Colors[k] and is 255 on an exact index.
    const float q = float(n - 1) / float(Count - 1);
    const int64_t step = Round(double(q) * 65536);
    TColor32Array r(static_cast<size_t>(Count));
    int64_t pos = 0;
    for (int32_t i = 0; i < Count; ++i, pos += step) {
        const int64_t k = pos >> 16;
        if (k >= n - 1) {
            r[size_t(i)] = Colors[size_t(n - 1)];
            continue;
        }
        const uint32_t w = 255 - uint32_t((pos >> 8) & 255);
        r[size_t(i)] = CombineReg(Colors[size_t(k)], Colors[size_t(k + 1)], w);
    }
    return r;
}

void RadialMap(TBitmap32& Bitmap, int32_t Size, int32_t Channel)
{
    Bitmap.SetSize(Size, Size);
    Bitmap.Clear(0);
    if (Bitmap.Empty() || Channel < 0 || Channel > 3)
        return;
    const int shift = 8 * Channel;
    if (Size == 1) {
        Bitmap.Pixel(0, 0) = TColor32(255) << shift;
        return;
    }
    if (Size == 2) {
        Bitmap.Clear(0x00C80000);
        return;
    }
    const TFloatPoint c = VecHalf(float(Size - 1), float(Size - 1));
    // Pixels at distance r or more stay 0. For Size 5 the centre is (2,2): the middle pixel gets
    // 255 and the edge midpoints at distance 2 stay 0.
    const float r = c.X < 1 ? 1.0f : c.X;
    for (int32_t y = 0; y < Size; ++y)
        for (int32_t x = 0; x < Size; ++x) {
            const float d = VecLength(TFloatPoint{float(x) - c.X, float(y) - c.Y});
            if (d < r)
                Bitmap.Pixel(x, y) = TColor32(255 - Round(double(d) / r * 255)) << shift;
        }
}

TIndexMap ConicMap(int32_t W, int32_t H, int32_t Count)
{
    // Maps the angle range 0..2π onto 0..Count-1. With Count 5, an angle of π becomes position
    // 2.0.
    const double scale = (Count - 1) / kTwoPi;
    return MapAboutCentre(W, H, [&](TFloatPoint p) { return FixedPosition(double(VecAngle(p)) * scale); });
}

TIndexMap SpiralMap(int32_t W, int32_t H, int32_t Count, bool Clockwise)
{
    if (Count < 1)
        return TIndexMap(W > 0 && H > 0 ? size_t(W) * size_t(H) : 0, 0);
    const double scale = (Count - 1) / kTwoPi;
    // The radius adds 8/Count radians per pixel. Counter-clockwise negates both k and the whole
    // sum, giving radius * 8/Count minus the angle.
    float k = 8.0f / float(Count);
    const float s = Clockwise ? 1.0f : -1.0f;
    if (!Clockwise)
        k = -k;
    return MapAboutCentre(W, H, [&](TFloatPoint p) {
        double v = (double(VecLength(p)) * k + VecAngle(p)) * s;
        // One reduction in place of turn-by-turn subtraction: the arms of a
        // large canvas lie many turns out.
        v -= kTwoPi * std::floor(v / kTwoPi);
        // Rounding in the floor reduction can leave v at 2π or just below 0; these two steps bring
        // it into [0, 2π).
        if (v >= kTwoPi)
            v -= kTwoPi;
        if (v < 0)
            v += kTwoPi;
        return FixedPosition(v * scale);
    });
}

void FillFromMap(TBitmap32& Bitmap, const TIndexMap& Map, const TColor32Array& Colors, int32_t MaxIndex)
{
    // Fills only as many pixels as both the map and the bitmap hold.
    const size_t n = std::min(Map.size(), size_t(Bitmap.Width()) * size_t(Bitmap.Height()));
    TColor32* bits = Bitmap.Bits();
    for (size_t i = 0; i < n; ++i)
        bits[i] = PaletteColorAt(Colors, Map[i], MaxIndex, TWrapMode::wmRepeat);
}

void FillFromMap(TBitmap32& Bitmap, const TIndexMap& Map, const TColor32Array& Colors)
{
    FillFromMap(Bitmap, Map, Colors, int32_t(Colors.size()) - 1);
}

void FillSpiral(TBitmap32& Bitmap, const TColor32Array& Colors, bool Clockwise)
{
    if (Colors.empty())
        return;
    // Closing the palette makes position Count-1, reached at 2π, the first colour again, so each
    // arm blends back into its start.
    const TColor32Array closed = CloseColors(Colors);
    FillFromMap(Bitmap, SpiralMap(Bitmap.Width(), Bitmap.Height(), int32_t(closed.size()), Clockwise), closed);
}

TColor32Array RotateColorsLeft(const TColor32Array& Colors, int32_t K)
{
    if (Colors.empty())
        return {};
    const int64_t n = int64_t(Colors.size());
    // K is reduced into 0..n-1 even when negative: with n 4, K -1 gives 3.
    const int64_t k = ((int64_t(K) % n) + n) % n;
    TColor32Array r = Colors;
    std::rotate(r.begin(), r.begin() + k, r.end());
    return r;
}

TColor32Array RotateColorsRight(const TColor32Array& Colors, int32_t K)
{
    if (Colors.empty())
        return {};
    const int64_t n = int64_t(Colors.size());
    const int64_t k = ((int64_t(K) % n) + n) % n;
    // Turning right by k is turning left by n - k. A k of 0 gives n, which RotateColorsLeft
    // reduces to 0.
    return RotateColorsLeft(Colors, int32_t(n - k));
}

}  // namespace glimora
