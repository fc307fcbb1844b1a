// Single-precision points and rectangles of the drawing layer. Geometry that
// comes from drawings (DXF import, vector shapes, outline text, the image
// view's coordinate mapping) is kept in these.
#pragma once

namespace glimora {

struct TFloatPoint {
    float X = 0;
    float Y = 0;
    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

inline TFloatPoint FloatPoint(float x, float y) { return TFloatPoint{x, y}; }

struct TFloatRect {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

}  // namespace glimora
