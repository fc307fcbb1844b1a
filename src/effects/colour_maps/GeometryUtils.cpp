#include "effects/colour_maps/GeometryUtils.h"

#include <cmath>
#include <numbers>

namespace glimora {

float VecLength(TFloatPoint P) { return std::sqrt(P.X * P.X + P.Y * P.Y); }

// The same branches as the drawing layer's vector angle, kept in single
// precision: the colour maps are built from these values pixel by pixel.
float VecAngle(TFloatPoint P)
{
    constexpr float pi = std::numbers::pi_v<float>;
    float result = 0;
    if (P.X == 0) {
        if (P.Y > 0)
            result = pi / 2;
        else if (P.Y < 0)
            result = -pi / 2;
    } else {
        result = std::atan(P.Y / P.X);
        if (P.X < 0)
            result += P.Y < 0 ? pi : -pi;
    }
    if (result < 0)
        result += 2 * pi;
    // Single-precision sums can land exactly on 2 pi.
    if (result >= 2 * pi)
        result = 0;
    return result;
}

TFloatPoint VecHalf(float A, float B) { return TFloatPoint{A / 2, B / 2}; }

}  // namespace glimora
