/*
 * Confines a byte map's reads and writes to a mask rectangle, and caches a circle outline for
 * repeated stamping. TCacheCircle::DrawX calls Prepare only when the radius changes. Prepare
 * rasterises the outline into a scratch bitmap and keeps each touched pixel as an offset from the
 * centre, with its alpha as coverage. Blend passes these to StampCoverage at the rounded centre.
 * Outlines too large for the scratch limit are drawn straight onto the target instead.
 */
#include "drawing/show/CachedShapes.h"

#include <algorithm>
#include <climits>

#include "drawing/raster/G32_Interface.h"
#include "platform/Blend.h"

namespace glimora {

uint8_t TMaskByteMap::GetValue(int32_t x, int32_t y) const
{
    if (x < FMaskRect.Left || x >= FMaskRect.Right || y < FMaskRect.Top || y >= FMaskRect.Bottom)
        return 0;
    return Value(x, y);
}

void TMaskByteMap::SetValue(int32_t x, int32_t y, uint8_t value)
{
    if (x < FMaskRect.Left || x >= FMaskRect.Right || y < FMaskRect.Top || y >= FMaskRect.Bottom)
        return;
    Value(x, y) = value;
}

// Clipping to the map keeps every cell inside the mask a valid index for Value.
void TMaskByteMap::SetMaskRect(const TRect& r) { FMaskRect = IntersectRect(r, FullRect()); }

void TMaskByteMap::ChangeSize(int32_t newWidth, int32_t newHeight)
{
    TByteMap::ChangeSize(newWidth, newHeight);
    // An old mask may lie past the new size, so the resized map becomes wholly readable and
    // writable.
    ResetMask();
}

void TMaskByteMap::Assign(const TByteMap& source)
{
    TByteMap::Assign(source);
    if (auto* m = dynamic_cast<const TMaskByteMap*>(&source))
        FMaskRect = m->FMaskRect;
}

void TCacheCircle::Draw(TBitmap32& dst, const TFloatPoint& center, float radius)
{
    TFixed x, y, r;
    if (!TryFloatToFixed(center.X, x) || !TryFloatToFixed(center.Y, y) || !TryFloatToFixed(radius, r))
        return;
    DrawX(dst, TFixedPoint{x, y}, r);
}

void TCacheCircle::DrawX(TBitmap32& dst, const TFixedPoint& center, TFixed radius)
{
    // Stamps at one radius share a single rasterisation.
    if (radius != FRadius) {
        Prepare(radius);
        FRadius = radius;
    }
    if (FDirect) {
        // Too large to cache: the same outline, drawn where it belongs.
        const int64_t cx = center.X, cy = center.Y;
        const int64_t r = radius;
        auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        DrawEllipse(dst, TRect{clamp(cx - r), clamp(cy - r), clamp(cx + r), clamp(cy + r)}, Color | 0xFF000000, 3);
        return;
    }
    // Adding 32767 before the shift rounds the 16.16 centre to the nearest pixel, with exact
    // halves going down: 1.5 (98304) gives 1, and 2.25 (147456) gives 2.
    Blend(dst, TPoint{int32_t((int64_t(center.X) + 32767) >> 16), int32_t((int64_t(center.Y) + 32767) >> 16)});
}

void TCacheCircle::Prepare(TFixed radius)
{
    ++FPrepares;
    FOffsets.clear();
    FCoverage.clear();
    FBounds = TRect{};
    // Rounds up to whole pixels: 2.5 (163840) gives r = 3, a 7 x 7 scratch centred on pixel (3,
    // 3).
    const int64_t r = (int64_t(radius) + 65535) >> 16;
    const int64_t side = 2 * r + 1;
    // With the limit at 4194304, r = 1023 (side 2047, 4190209 pixels) is still cached, and r =
    // 1024 is drawn direct.
    FDirect = r > 0 && side * side > MaxScratchPixels;
    if (FDirect || r < 0) {
        FScratch.SetSize(0, 0);
        return;
    }
    FScratch.SetSize(int32_t(side), int32_t(side));
    FScratch.Clear(0);
    const int64_t c = r * FixedOne;
    auto fx = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    DrawEllipse(FScratch, TRect{fx(c - radius), fx(c - radius), fx(c + radius), fx(c + radius)}, 0xFFFF0000, 3);
    FOffsets.reserve(size_t(side * side));
    FCoverage.reserve(size_t(side * side));
    for (int32_t y = 0; y < int32_t(side); ++y)
        for (int32_t x = 0; x < int32_t(side); ++x) {
            // Untouched pixels are dropped, so a stamp blends only the outline's pixels.
            const uint8_t a = uint8_t(FScratch.Pixel(x, y) >> 24);
            if (a != 0) {
                FOffsets.push_back(TPoint{x - int32_t(r), y - int32_t(r)});
                FCoverage.push_back(a);
            }
        }
    FBounds = OffsetRect(TRect{0, 0, int32_t(side), int32_t(side)}, -int32_t(r), -int32_t(r));
    FOffsets.shrink_to_fit();
    FCoverage.shrink_to_fit();
}

void TCacheCircle::Blend(TBitmap32& dst, const TPoint& p) const { StampCoverage(dst, p, FOffsets, FCoverage, FBounds, Color); }

void StampCoverage(TBitmap32& dst, const TPoint& p, const TArrayOfPoint& offsets, const TByteArray& coverage,
                   const TRect& bounds, TColor32 color)
{
    const TColor32 rgb = color & 0xFFFFFF;
    // Wholly inside the bitmap and its clip: no pixel needs a bounds test.
    const TRect clip = dst.ClipRect();
    // The comparisons are strict and done in 64 bits, so a stamp touching the clip edge takes the
    // checked path and large offsets cannot overflow.
    const bool direct = int64_t(bounds.Left) + p.X > clip.Left && int64_t(bounds.Top) + p.Y > clip.Top &&
                        int64_t(bounds.Right) + p.X < clip.Right && int64_t(bounds.Bottom) + p.Y < clip.Bottom;
    const size_t n = std::min(offsets.size(), coverage.size());
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = TColor32(coverage[i]) << 24 | rgb;
        if (direct) {
            TColor32& d = dst.Pixel(p.X + offsets[i].X, p.Y + offsets[i].Y);
            d = BlendReg(c, d);
            continue;
        }
        const int64_t x = int64_t(p.X) + offsets[i].X, y = int64_t(p.Y) + offsets[i].Y;
        if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom)
            continue;
        TColor32& d = dst.Pixel(int32_t(x), int32_t(y));
        d = BlendReg(c, d);
    }
}

}  // namespace glimora
