// The scanline polygon rasterizer under every antialiased fill: it turns a
// set of closed polygons into at most one span per pixel row, top-down, each
// pixel holding the signed area the polygons cover of it (0 outside, ±1
// inside one outline, larger where outlines or windings overlap). The
// polygons are clipped to the clip rectangle first in a way that keeps every
// value inside it exact.
#pragma once

#include <cstdint>

#include "platform/FixedTypes.h"
#include "platform/FloatTypes.h"

namespace glimora {

struct TValueSpan {
    int32_t X1 = 0;  // first and last column, inclusive
    int32_t X2 = 0;
    const float* Values = nullptr;  // X2 − X1 + 1 values
};

class TSpanSink {
public:
    virtual ~TSpanSink() = default;
    // Before the first span: no more than rowCount spans will follow.
    virtual void BeginSpans(int32_t rowCount) { (void)rowCount; }
    virtual void RenderSpan(const TValueSpan& span, int32_t y) = 0;
    virtual void EndSpans() {}
};

// Spans stay inside the columns floor(Left) .. ceil(Right) − 1 and rows
// floor(Top) .. ceil(Bottom) − 1 of clip. A polygon with a non-finite corner
// is left out; rows whose values are all 0 give no span.
void RasterizePolygons(const TArrayOfArrayOfFloatPoint& polygons, const TFloatRect& clip, TSpanSink& sink);
void RasterizePolygons(const TArrayOfArrayOfFixedPoint& polygons, const TFloatRect& clip, TSpanSink& sink);

// The clip rectangle of a bitmap as the rasterizer takes it.
inline TFloatRect ClipAsFloat(const TRect& r) { return TFloatRect{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)}; }

// A coverage value as a fraction of 65536 (0 .. 65536) under a fill rule:
// the non-zero rule caps it, the alternate rule folds odd windings back.
inline uint32_t FoldCoverage(uint32_t c, bool nonZero)
{
    if (nonZero)
        return c > 65536 ? 65536 : c;
    c &= 131071;
    return c >= 65536 ? c ^ 131071 : c;
}

}  // namespace glimora
