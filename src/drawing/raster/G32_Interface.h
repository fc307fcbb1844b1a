// Ellipses, Bezier paths and markers on a TBitmap32 in 16.16 coordinates.
// An ellipse becomes four cubic arcs; a path is flattened by halving its
// segments until each is flat, and the points are drawn as a thin,
// antialiased or filled polyline or polygon chosen by option bits:
//   bit 2 clear: polyline; bit 0 clear thin, bit 0 set antialiased on whole
//   pixels, bits 0 and 1 set antialiased in 16.16;
//   bit 2 set: polygon; bit 0 clear unantialiased, set antialiased;
//   exactly 15: unantialiased fill, then its closed 16.16 antialiased outline.
#pragma once

#include <cstdint>

#include "platform/Bitmap32.h"
#include "platform/Bitmap32Draw.h"
#include "platform/ByteMap.h"
#include "platform/FixedTypes.h"
#include "platform/Region.h"

namespace glimora {

// A segment is flat once its control polygon is at most this many pixels long.
inline constexpr int32_t BezierTolerance = 8;

void DrawEllipse(TBitmap32& bitmap, const TRect& r, TColor32 color, int32_t options);
void EllipseToBezier(const TPoint& topLeft, const TPoint& bottomRight, TArrayOfFixedPoint& points);
void DrawBezier(TBitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, int32_t options, bool closed,
                uint8_t fillMode);
void DrawPoly(TBitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, int32_t options, bool closed,
              uint8_t fillMode);
void DrawMarker(TBitmap32& bitmap, const TFixedPoint& center, uint8_t kind, TFixed size, TColor32 color,
                int32_t options);

// The flattening result: the start, then per flat segment its two inner
// controls and its end. One buffer per thread, reused by every flattening.
struct TFlattenBuffer {
    TArrayOfFixedPoint Points;
    int32_t Count = 0;
};
TFlattenBuffer& FlattenBuffer();
void ResetFlattenBuffer();
void AppendFlattenPoint(const TFixedPoint& p);
void FlattenBezier(const TArrayOfFixedPoint& points, TFixed tolerance, const TRect& clipRect);
void FlattenBezierUnclipped(const TArrayOfFixedPoint& points, TFixed tolerance);

void BezierToPolygon(const TArrayOfFixedPoint& points, const TRect& clipRect, TArrayOfFixedPoint& poly);
void BezierToPolygonUnclipped(const TArrayOfFixedPoint& points, TArrayOfFixedPoint& poly);
void EllipseToPolygon(const TPoint& topLeft, const TPoint& bottomRight, TArrayOfFixedPoint& poly);
void BezierToPolygonBounds(const TArrayOfFixedPoint& points, TArrayOfFixedPoint& poly, TRect& bounds);
void FixedPointsBounds(const TArrayOfFixedPoint& points, TRect& r);
bool PtInFixedRect(const TRect& r, const TFixedPoint& p);
bool PtInBezierShape(const TArrayOfFixedPoint& points, const TFixedPoint& p);
bool RectStrictlyInside(const TRect& a, const TRect& b);
int32_t FixedDistance(const TFixedPoint& a, const TFixedPoint& b);

// Component-wise (a + b) div 2, toward zero, without overflow.
TFixedPoint FixedMidPoint(const TFixedPoint& a, const TFixedPoint& b);
bool IsZeroRect(const TRect& r);
// Manhattan length of the control polygon, in 64 bits so far points cannot wrap.
int64_t ControlPolygonLength(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2,
                             const TFixedPoint& p3);
// 1 right, 3 below, 0 left, 2 above (the first that holds), 4 inside.
int32_t OutCode(const TFixedPoint& p, const TRect& q);
bool AllOutsideOneSide(const TArrayOfFixedPoint& list, const TRect& q);
bool CurveOutsideOneSide(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3,
                         const TRect& q);
TArrayOfFloatPoint FixedToFloatPoints(const TArrayOfFixedPoint& points);
TArrayOfArrayOfFloatPoint FixedToFloatPolygons(const TArrayOfArrayOfFixedPoint& polygons);
std::vector<TRect> RegionToRects(const TRegion& region);

// A pen and brush over one bitmap for the vector shapes. A pen up to one
// pixel wide draws thin lines; a wider one is outlined and filled, either
// straight away or through captured spans that can be painted again in any
// colour without rasterising the shape again.
class TGR32Graphics {
public:
    TBitmap32* FBitmap = nullptr;
    bool FAntialiased = false;
    // The raw 1 (1/65536 pixel) picks the thin-line paths.
    TFixed FPenWidth = 1;
    TColor32 FPenColor = 0xFF000000;
    TColor32 FBrushColor = 0xFFFFFFFF;
    TPolygon32 FPolygon;
    TArrayOfPoint FSpanStarts;
    std::vector<TRect> FRects;
    TArrayofArrayofByte FSpanCoverage;
    bool FCacheValid = false;
    bool FCacheEnabled = false;
    const TByteMap* FMask = nullptr;

    void LineX(const TFixedPoint& p1, const TFixedPoint& p2);
    void Line(const TPoint& p1, const TPoint& p2);
    void ThickLine(const TFixedPoint& p1, const TFixedPoint& p2, bool paint);
    void Polyline(const TArrayOfFixedPoint& points);
    void ThickPolyline(const TArrayOfFixedPoint& points, bool paint);
    void FillPolygon(const TArrayOfFloatPoint& points);
    void FillPolyPolygon(const TArrayOfArrayOfFloatPoint& polys);
    void BezierToPolygon(const TArrayOfFixedPoint& points, TArrayOfFixedPoint& poly) const;
    void PaintSpans(const TArrayOfPoint& starts, const TArrayofArrayofByte& coverage, TColor32 color);

    // The steps the drawing operations are made of.
    void BuildOutline(bool closed);
    void FillOutline(const TArrayOfFixedPoint& points, bool capture);
    void BuildLineSpans(const TFixedPoint& p1, const TFixedPoint& p2, bool paint);
    void WidenLine(const TPoint& p1, const TPoint& p2);
    void FillRects(const std::vector<TRect>& rects, TColor32 color);
    void DrawPathEdges(const TArrayOfPoint& points, TColor32 color);
    void MarkCacheValid();

private:
    bool MaskFits() const;
    void ClearSpans();
};

}  // namespace glimora
