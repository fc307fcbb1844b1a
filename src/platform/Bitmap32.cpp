/*
 * Draws into a 32-bit bitmap: setting its size, reading and writing single pixels with bounds or
 * clip checks, filling, flipping, and copying another bitmap with or without scaling. Each pixel
 * taken from a source bitmap is written through PutPixel or its inlined equivalent, following the
 * source's DrawMode. The rectangle form of Draw chooses its path by size and filter: equal sizes
 * take DrawUnscaled, otherwise cubic, nearest or linear filtering. CombineReg mixes two colours
 * channel by channel with an 8-bit weight.
 */
#include "platform/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Blend.h"
#include "platform/RasterSize.h"
#include "platform/SysUtils.h"

namespace glimora {

void TBitmap32::SetSize(int32_t width, int32_t height)
{
    // The stored size is whatever NormaliseRasterSize leaves, and the clip rectangle is reset to
    // the whole new bitmap.
    NormaliseRasterSize(width, height);
    AllocateRaster(FBits, width, height);
    FWidth = width;
    FHeight = height;
    FClipRect = BoundsRect();
}

TColor32 TBitmap32::GetPixelS(int32_t x, int32_t y) const
{
    // Checks against the bitmap's bounds, not the clip rectangle, and gives OuterColor outside
    // them.
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        return OuterColor;
    return Pixel(x, y);
}

void TBitmap32::SetPixelS(int32_t x, int32_t y, TColor32 c)
{
    // Writes are limited by the clip rectangle, so pixels outside it are left alone even when they
    // lie in the bitmap.
    if (x >= FClipRect.Left && x < FClipRect.Right && y >= FClipRect.Top && y < FClipRect.Bottom)
        Pixel(x, y) = c;
}

// Fills every pixel, ignoring the clip rectangle.
void TBitmap32::Clear(TColor32 c) { std::fill(FBits.begin(), FBits.end(), c); }

void TBitmap32::FillRectS(const TRect& r, TColor32 c)
{
    TRect d = IntersectRect(r, FClipRect);
    for (int32_t y = d.Top; y < d.Bottom; ++y)
        std::fill(ScanLine(y) + d.Left, ScanLine(y) + d.Right, c);
}

void TBitmap32::PutPixel(TColor32* dst, TColor32 s, const TBitmap32& src) const
{
    // The mode is the source's, and dmTransparent treats the source's OuterColor as a colour key
    // that leaves the destination unchanged.
    switch (src.DrawMode) {
    case TDrawMode::dmOpaque:
        *dst = s;
        break;
    case TDrawMode::dmBlend:
        *dst = BlendReg(s, *dst);
        break;
    case TDrawMode::dmTransparent:
        if (s != src.OuterColor)
            *dst = s;
        break;
    }
}

void TBitmap32::Draw(int32_t x, int32_t y, const TBitmap32& src)
{
    // Both rectangles have the source's size, so this takes the unscaled path, or draws nothing
    // when the source is empty.
    Draw(TRect{x, y, x + src.Width(), y + src.Height()}, src.BoundsRect(), src);
}

namespace {

// Where destination pixel d of a span samples the source: the two
// neighbours (clamped to the source span) and the weight of the second.
struct TLinearTap {
    int32_t I0, I1;
    double W;
};

std::vector<TLinearTap> LinearTaps(int32_t dstStart, int32_t dstLen, int32_t lo, int32_t hi, int32_t srcLo,
                                   int32_t srcLen)
{
    // Taps are placed relative to dstStart, so clipping to lo..hi does not shift the sampling.
    // With srcLen 2 and dstLen 4, d = 1 gives sf = 1.5 * 0.5 - 0.5 = 0.25, so taps 0 and 1 with
    // weight 0.25, while d = 0 gives sf = -0.25, with both taps clamped to 0.
    const double f = double(srcLen) / dstLen;
    std::vector<TLinearTap> taps(size_t(hi - lo));
    for (int32_t d = lo; d < hi; ++d) {
        const double sf = (d - dstStart + 0.5) * f - 0.5 + srcLo;
        const int32_t i0 = int32_t(std::floor(sf));
        taps[size_t(d - lo)] = TLinearTap{std::clamp(i0, srcLo, srcLo + srcLen - 1),
                                          std::clamp(i0 + 1, srcLo, srcLo + srcLen - 1), sf - i0};
    }
    return taps;
}

}  // namespace

void TBitmap32::Draw(const TRect& dstRect, const TRect& srcRect, const TBitmap32& src, TStretchFilter filter)
{
    if (dstRect.IsEmpty() || srcRect.IsEmpty() || src.Empty())
        return;
    TRect clip = IntersectRect(dstRect, FClipRect);
    if (clip.IsEmpty())
        return;
    const int32_t dw = dstRect.Width(), dh = dstRect.Height();
    const int32_t sw = srcRect.Width(), sh = srcRect.Height();
    if (dw == sw && dh == sh) {
        DrawUnscaled(dstRect, srcRect, clip, src);
        return;
    }
    if (filter == TStretchFilter::sfCubic) {
        DrawCubic(dstRect, srcRect, clip, src);
        return;
    }
    if (filter == TStretchFilter::sfNearest) {
        for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
            // int64_t keeps the product from overflowing; with sh 2 and dh 4, destination rows 0
            // to 3 read source rows 0, 0, 1, 1.
            int32_t sy = srcRect.Top + int32_t(int64_t(y - dstRect.Top) * sh / dh);
            for (int32_t x = clip.Left; x < clip.Right; ++x) {
                int32_t sx = srcRect.Left + int32_t(int64_t(x - dstRect.Left) * sw / dw);
                // GetPixelS yields OuterColor where srcRect reaches past the source bitmap.
                PutPixel(&Pixel(x, y), src.GetPixelS(sx, sy), src);
            }
        }
        return;
    }
    // Linear: sample at pixel centres, edges clamped to the source rectangle;
    // each channel rounded half to even.
    const auto cols = LinearTaps(dstRect.Left, dstRect.Width(), clip.Left, clip.Right, srcRect.Left, srcRect.Width());
    const auto rows = LinearTaps(dstRect.Top, dstRect.Height(), clip.Top, clip.Bottom, srcRect.Top, srcRect.Height());
    // Taps are already clamped to srcRect, so when srcRect lies within the source the unchecked
    // Pixel reads stay in range.
    const bool inside = srcRect.Left >= 0 && srcRect.Top >= 0 && srcRect.Right <= src.Width() &&
                        srcRect.Bottom <= src.Height();
    for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
        const TLinearTap r = rows[size_t(y - clip.Top)];
        const double wy = r.W;
        TColor32* d = ScanLine(y) + clip.Left;
        for (size_t i = 0; i < cols.size(); ++i) {
            const TLinearTap c = cols[i];
            const double wx = c.W;
            TColor32 c00, c10, c01, c11;
            if (inside) {
                c00 = src.Pixel(c.I0, r.I0), c10 = src.Pixel(c.I1, r.I0);
                c01 = src.Pixel(c.I0, r.I1), c11 = src.Pixel(c.I1, r.I1);
            } else {
                c00 = src.GetPixelS(c.I0, r.I0), c10 = src.GetPixelS(c.I1, r.I0);
                c01 = src.GetPixelS(c.I0, r.I1), c11 = src.GetPixelS(c.I1, r.I1);
            }
            TColor32 out = 0;
            // All four bytes, alpha included, are interpolated alike.
            for (int shift = 0; shift < 32; shift += 8) {
                const double v = ((c00 >> shift) & 0xFF) * (1 - wx) * (1 - wy) + ((c10 >> shift) & 0xFF) * wx * (1 - wy) +
                                 ((c01 >> shift) & 0xFF) * (1 - wx) * wy + ((c11 >> shift) & 0xFF) * wx * wy;
                // nearbyint rounds halves to even, as Round does.
                out |= TColor32(std::clamp(std::nearbyint(v), 0.0, 255.0)) << shift;
            }
            PutPixel(d + i, out, src);
        }
    }
}


// Unscaled draws only touch what lies inside both bitmaps, and go row by row:
// effects tile and composite whole canvases every frame.
void TBitmap32::DrawUnscaled(const TRect& dstRect, const TRect& srcRect, TRect clip, const TBitmap32& src)
{
    // Only the part of srcRect inside the source, moved to destination coordinates, is drawn, so
    // no row read leaves the source.
    const int32_t dx = dstRect.Left - srcRect.Left, dy = dstRect.Top - srcRect.Top;
    clip = IntersectRect(clip, OffsetRect(IntersectRect(srcRect, src.BoundsRect()), dx, dy));
    if (clip.IsEmpty())
        return;
    const size_t n = size_t(clip.Width());
    for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
        TColor32* d = ScanLine(y) + clip.Left;
        const TColor32* s = src.ScanLine(y - dy) + (clip.Left - dx);
        switch (src.DrawMode) {
        case TDrawMode::dmOpaque:
            // memmove keeps a row copy correct if its source and destination ranges overlap in the
            // same buffer.
            std::memmove(d, s, n * sizeof(TColor32));
            break;
        case TDrawMode::dmBlend:
            for (size_t i = 0; i < n; ++i)
                PutPixel(d + i, s[i], src);
            break;
        case TDrawMode::dmTransparent: {
            const TColor32 key = src.OuterColor;
            for (size_t i = 0; i < n; ++i)
                if (s[i] != key)
                    d[i] = s[i];
            break;
        }
        }
    }
}

void TBitmap32::FlipHorz()
{
    for (int32_t y = 0; y < FHeight; ++y)
        std::reverse(ScanLine(y), ScanLine(y) + FWidth);
}

void TBitmap32::FlipVert()
{
    // Rows are swapped from both ends towards the middle, so with an odd height the middle row
    // stays put.
    for (int32_t y = 0, z = FHeight - 1; y < z; ++y, --z)
        std::swap_ranges(ScanLine(y), ScanLine(y) + FWidth, ScanLine(z));
}

TColor32 CombineReg(TColor32 X, TColor32 Y, uint32_t W)
{
    // Only the low byte of W counts, so 256 acts as 0.
    W &= 0xFF;
    TColor32 r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t x = (X >> shift) & 0xFF, y = (Y >> shift) & 0xFF;
        // Each channel is rounded to nearest, so x = 255, y = 0 and W = 128 give (32640 + 127) /
        // 255 = 128, while W = 255 yields x and W = 0 yields y.
        r |= ((x * W + y * (255 - W) + 127) / 255) << shift;
    }
    return r;
}

}  // namespace glimora
