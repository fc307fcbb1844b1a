// Antialiased polygon fills through the scanline rasterizer, and the
// renderer that records a shape's spans as coverage bytes so that it can be
// painted again later, in any colour, without rasterising it again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/ByteMap.h"
#include "platform/FixedTypes.h"
#include "platform/Rasterizer.h"

namespace glimora {

// Fill modes as bytes: 0 alternate (even-odd), 1 non-zero winding.
inline constexpr uint8_t pfAlternateByte = 0;
inline constexpr uint8_t pfWindingByte = 1;

class TPolygonRenderer : public TSpanSink {
public:
    void RenderSpan(const TValueSpan& span, int32_t y) override = 0;
};

using TFillProc = void (*)(const float* values, int32_t count, TColor32* out, TColor32 color);

class TPolygonRenderer32 : public TPolygonRenderer {
public:
    TPolygonRenderer32();
    explicit TPolygonRenderer32(TBitmap32* bitmap) : TPolygonRenderer32() { FBitmap = bitmap; }

    void SetColor(TColor32 color) { FColor = color; }
    void SetFillMode(uint8_t mode);
    void UpdateFillProc();
    void RenderSpan(const TValueSpan& span, int32_t y) override;

protected:
    TBitmap32* FBitmap = nullptr;
    uint8_t FFillMode = pfAlternateByte;
    TFillProc FFillProc = nullptr;
    TColor32 FColor = 0;
    // One span's colours; kept between spans so a fill allocates once.
    std::vector<TColor32> FBuffer;
};

class TPolygonRenderer32EX : public TPolygonRenderer32 {
public:
    TPolygonRenderer32EX() = default;
    explicit TPolygonRenderer32EX(TBitmap32* bitmap) : TPolygonRenderer32(bitmap) {}

    // Capture mode (no mask): the arrays are sized to the rows before the
    // first span and cut to the spans recorded after the last.
    void BeginSpans(int32_t rowCount) override;
    void RenderSpan(const TValueSpan& span, int32_t y) override;
    void EndSpans() override;

    TArrayOfPoint FStarts;
    TArrayofArrayofByte FCoverages;
    int32_t FCount = 0;
    const TByteMap* FMask = nullptr;

private:
    void RenderSpanMasked(const TValueSpan& span, int32_t y);
};

void PolyPolygonFS(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode);
void PolygonFS(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode);
// Leaves the bitmap as it is; it only gives the clip rectangle.
void PolyPolygonFSCapture(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode,
                          TArrayofArrayofByte& coverages, TArrayOfPoint& starts);
void PolygonFSCapture(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode,
                      TArrayofArrayofByte& coverages, TArrayOfPoint& starts);
// The mask's byte at each pixel is that pixel's master alpha; a mask smaller
// than the bitmap draws nothing.
void PolyPolygonFSMasked(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode,
                         const TByteMap& mask);
void PolygonFSMasked(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode,
                     const TByteMap& mask);

}  // namespace glimora
