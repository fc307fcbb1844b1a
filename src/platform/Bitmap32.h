// A 32-bit ARGB raster with a clip rectangle and the blits and stretches the
// frame model and the views need. Pixels are 0xAARRGGBB, stored row after row,
// the same bytes as QImage::Format_ARGB32 (see Bitmap32Qt.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

namespace glimora {

enum class TDrawMode {
    dmOpaque,       // source replaces destination
    dmBlend,        // source alpha blended over destination
    dmTransparent,  // source pixels whose whole value equals the source's OuterColor are skipped
};

// sfCubic: cubic convolution (Keys, a = -0.5) over 4 x 4 source pixels when
// enlarging; when shrinking the kernel widens with the scale, so every source
// pixel counts. Each channel, alpha too, is filtered on its own and clamped.
enum class TStretchFilter { sfNearest, sfLinear, sfCubic };

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(int32_t width, int32_t height) { SetSize(width, height); }

    // Negative sizes count as 0. Pixel contents after a resize are 0.
    void SetSize(int32_t width, int32_t height);
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
    TRect BoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }

    TColor32* Bits() { return FBits.data(); }
    const TColor32* Bits() const { return FBits.data(); }
    TColor32* ScanLine(int32_t y) { return FBits.data() + size_t(y) * size_t(FWidth); }
    const TColor32* ScanLine(int32_t y) const { return FBits.data() + size_t(y) * size_t(FWidth); }

    // Unchecked access: the caller keeps inside the bitmap.
    TColor32& Pixel(int32_t x, int32_t y) { return FBits[size_t(y) * size_t(FWidth) + size_t(x)]; }
    TColor32 Pixel(int32_t x, int32_t y) const { return FBits[size_t(y) * size_t(FWidth) + size_t(x)]; }
    // Checked access: reads outside give OuterColor; writes outside ClipRect are dropped.
    TColor32 GetPixelS(int32_t x, int32_t y) const;
    void SetPixelS(int32_t x, int32_t y, TColor32 c);

    // The area drawing operations may change; kept inside the bounds.
    TRect ClipRect() const { return FClipRect; }
    void SetClipRect(const TRect& r) { FClipRect = IntersectRect(r, BoundsRect()); }
    void ResetClipRect() { FClipRect = BoundsRect(); }

    // Read outside the bitmap, and the one value a dmTransparent source skips:
    // all 32 bits count, so 0x00000000 and 0xFF000000 are different keys.
    TColor32 OuterColor = 0;
    TDrawMode DrawMode = TDrawMode::dmOpaque;

    void Clear(TColor32 c = 0xFF000000);
    // Fills the part of r inside the clip rectangle.
    void FillRectS(const TRect& r, TColor32 c);

    // Draws src (per src's DrawMode) with its top-left corner at (x, y), clipped.
    void Draw(int32_t x, int32_t y, const TBitmap32& src);
    // Draws srcRect of src into dstRect, stretching when the sizes differ; clipped.
    void Draw(const TRect& dstRect, const TRect& srcRect, const TBitmap32& src,
              TStretchFilter filter = TStretchFilter::sfNearest);

    // Mirror the whole bitmap in place: left to right, top to bottom.
    void FlipHorz();
    void FlipVert();

private:
    void DrawUnscaled(const TRect& dstRect, const TRect& srcRect, TRect clip, const TBitmap32& src);
    void DrawCubic(const TRect& dstRect, const TRect& srcRect, const TRect& clip, const TBitmap32& src);
    void PutPixel(TColor32* dst, TColor32 s, const TBitmap32& src) const;

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<TColor32> FBits;
    TRect FClipRect;
};

// The cubic convolution kernel with a = -0.5: 1 at 0, 0 at the other
// integers, 0 from 2 outwards.
double CubicKernel(double x);

// Per byte, alpha included: (X * W + Y * (255 - W) + 127) div 255.
TColor32 CombineReg(TColor32 X, TColor32 Y, uint32_t W);

}  // namespace glimora
