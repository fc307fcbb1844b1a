// The layout editor's cell-occupancy map, whose reads and writes stay inside
// a mask rectangle, and the lamp outline it stamps at thousands of positions:
// a circle outline rasterised once per radius and kept as pixel offsets with
// a coverage byte each.
#pragma once

#include <cstdint>

#include "platform/Bitmap32.h"
#include "platform/ByteMap.h"
#include "platform/FixedTypes.h"

namespace glimora {

class TMaskByteMap : public TByteMap {
public:
    // 0 outside the mask (nothing is read).
    uint8_t GetValue(int32_t x, int32_t y) const;
    // Ignored outside the mask.
    void SetValue(int32_t x, int32_t y, uint8_t value);
    // The part of r inside the map; (0, 0, 0, 0) when they do not meet.
    void SetMaskRect(const TRect& r);
    void ResetMask() { SetMaskRect(FullRect()); }
    TRect FullRect() const { return TRect{0, 0, Width(), Height()}; }
    TRect MaskRect() const { return FMaskRect; }

    void Assign(const TByteMap& source) override;

protected:
    void ChangeSize(int32_t newWidth, int32_t newHeight) override;

private:
    TRect FMaskRect;
};

// Blends color, each pixel's alpha replaced by its coverage byte, at p plus
// each offset; bounds is the offsets' box, pixels outside the clip are left.
void StampCoverage(TBitmap32& dst, const TPoint& p, const TArrayOfPoint& offsets, const TByteArray& coverage,
                   const TRect& bounds, TColor32 color);

class TCacheCircle {
public:
    // Only red, green and blue are drawn; each pixel's alpha is its coverage.
    TColor32 Color = 0x00FFFFFF;

    // A centre or radius beyond what 16.16 holds draws nothing.
    void Draw(TBitmap32& dst, const TFloatPoint& center, float radius);
    void DrawX(TBitmap32& dst, const TFixedPoint& center, TFixed radius);
    void Prepare(TFixed radius);
    void Blend(TBitmap32& dst, const TPoint& p) const;

    TFixed Radius() const { return FRadius; }
    const TArrayOfPoint& Offsets() const { return FOffsets; }
    const TByteArray& Coverage() const { return FCoverage; }
    TRect Bounds() const { return FBounds; }
    // How often the outline was rasterised.
    int32_t PrepareCount() const { return FPrepares; }

    // Above this many scratch pixels an outline is drawn straight onto the
    // target instead of being cached.
    static constexpr int64_t MaxScratchPixels = int64_t(4) << 20;

private:
    TFixed FRadius = 0;
    bool FDirect = false;
    TArrayOfPoint FOffsets;
    TByteArray FCoverage;
    TBitmap32 FScratch;
    TRect FBounds;
    int32_t FPrepares = 0;
};

}  // namespace glimora
