// Lines, polylines and polygon fills on a TBitmap32, all clipped to its clip
// rectangle and blended with the colour's alpha. Lines take pixel centres at
// whole coordinates; fills take pixel x as the square [x, x + 1).
#pragma once

#include <cstdint>

#include "platform/Bitmap32.h"
#include "platform/FixedTypes.h"
#include "platform/Region.h"

namespace glimora {

// Thin line between whole pixels, no antialiasing; the last pixel only when lastPixel.
void LineTS(TBitmap32& bmp, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c, bool lastPixel = true);
// Antialiased line between whole pixels.
void LineAS(TBitmap32& bmp, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c, bool lastPixel = true);
// Antialiased line between 16.16 points.
void LineXS(TBitmap32& bmp, TFixed x1, TFixed y1, TFixed x2, TFixed y2, TColor32 c, bool lastPixel = true);

// Polylines over 16.16 points: every joint is drawn once (each segment leaves
// out its last pixel; an open line adds its final point). TS and AS round the
// points to whole pixels first.
void PolylineTS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, bool closed);
void PolylineAS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, bool closed);
void PolylineXS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, bool closed);

// Fills without antialiasing: a pixel is filled when its centre is inside.
void PolyPolygonTS(TBitmap32& bmp, const TArrayOfArrayOfFixedPoint& polys, TColor32 c, TPolyFillMode mode);
void PolygonTS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, TPolyFillMode mode);
// Antialiased fills: each pixel blended by the exact share of it covered.
void PolyPolygonXS(TBitmap32& bmp, const TArrayOfArrayOfFixedPoint& polys, TColor32 c, TPolyFillMode mode);
void PolygonXS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, TPolyFillMode mode);

// Crossing rule: true when a ray from p crosses the closed polygon's edges an odd number of times.
bool PtInPolygon(const TFixedPoint& p, const TArrayOfFixedPoint& pts);

// Lines of 16.16 points that together make one shape.
class TPolygon32 {
public:
    TArrayOfArrayOfFixedPoint Points{TArrayOfFixedPoint()};
    TArrayOfArrayOfFixedPoint Normals;
    bool Closed = true;
    bool Antialiased = false;
    TPolyFillMode FillMode = TPolyFillMode::pfAlternate;

    void Clear()
    {
        Points.assign(1, TArrayOfFixedPoint());
        Normals.clear();
    }
    // Starts a new line unless the current one is still empty.
    void NewLine()
    {
        if (!Points.back().empty())
            Points.emplace_back();
    }
    void Add(const TFixedPoint& p) { Points.back().push_back(p); }

    void DrawFill(TBitmap32& bmp, TColor32 c) const;
    void DrawEdge(TBitmap32& bmp, TColor32 c) const;
};

}  // namespace glimora
