// Glyph outlines as closed cubic Bezier curves and their flattening into
// point lists by halving each segment until it is flat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/text/FontLookup.h"
#include "platform/Bitmap32Draw.h"
#include "platform/FixedTypes.h"

namespace glimora {

// The point on the curve, the control of the segment arriving at it, the
// control of the segment leaving it; a corner has all three equal.
struct TBezierVertex {
    TFloatPoint Point;
    TFloatPoint ArrivingControl;
    TFloatPoint LeavingControl;
};
using TArrayOfBezierVertex = std::vector<TBezierVertex>;
using TArrayOfArrayOfBezierVertex = std::vector<TArrayOfBezierVertex>;

// Flatness below which a segment is taken as straight, in pixels.
inline constexpr float BezierFlatnessTolerance = 0.25f;

class TCustomShape {
public:
    virtual ~TCustomShape() = default;
    // Empties the polygon's points and normals, then appends this shape.
    void AssignTo(TPolygon32& dest) const;
    virtual void AppendToPolygon(TPolygon32& polygon) const = 0;
};

class TCustomCurve : public TCustomShape {
public:
    virtual void Clear() {}
};

class TBezierCurve : public TCustomCurve {
public:
    TArrayOfArrayOfBezierVertex Contours;
    bool Closed = false;

    // One new line per contour, flattened to 16.16.
    void AppendToPolygon(TPolygon32& polygon) const override;
    void Clear() override { Contours.clear(); }
};

struct TGlyphMetrics {
    int32_t Advance = 0;
};

// Code points of UTF-8 text; a malformed byte stands for U+FFFD.
std::u32string DecodeUtf8(const std::string& text);

// The outlines of text in the font, flattened and appended to polygons. The
// pen starts at (x, y + ascent); LF returns it to x, CR moves it one line
// down; other characters below 32 are skipped.
void TextToPolygons(const TFont& font, const std::u32string& text, TArrayOfArrayOfFloatPoint& polygons, float x,
                    float y);
void TextToPolygons(const TFont& font, const std::string& text, TArrayOfArrayOfFloatPoint& polygons, float x, float y);

// The character's outline moved by (x, y); nullptr when it has none.
std::unique_ptr<TBezierCurve> GlyphToCurve(const TFont& font, char32_t ch, TGlyphMetrics& metrics, float x, float y);
// The curve of an outline already read from the font.
std::unique_ptr<TBezierCurve> OutlineToCurve(const TGlyphOutline& outline, float x, float y);

float BezierFlatness(const TFloatPoint& p1, const TFloatPoint& p2, const TFloatPoint& p3, const TFloatPoint& p4);
// The segment end points; a closed contour ends on its first vertex. The
// halving stops 16 levels deep, so curves with non-finite points end.
TArrayOfFloatPoint FlattenContour(const TArrayOfBezierVertex& contour, bool closed);
// The same in 16.16, starting with the contour's first point.
TArrayOfFixedPoint FlattenContourFixed(const TArrayOfBezierVertex& contour, bool closed);

}  // namespace glimora
