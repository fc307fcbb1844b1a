// 16.16 fixed-point coordinates (65536 = one pixel) and the point and byte
// array types the drawing routines pass around.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/FloatTypes.h"
#include "platform/Types.h"

namespace glimora {

using TFixed = int32_t;
inline constexpr TFixed FixedOne = 65536;
inline constexpr TFixed FixedHalf = 32768;

struct TFixedPoint {
    TFixed X = 0;
    TFixed Y = 0;
    friend bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};

using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;
using TArrayOfFloatPoint = std::vector<TFloatPoint>;
using TArrayOfArrayOfFloatPoint = std::vector<TArrayOfFloatPoint>;
using TArrayOfPoint = std::vector<TPoint>;
using TByteArray = std::vector<uint8_t>;
using TArrayofArrayofByte = std::vector<TByteArray>;

// The largest pixel coordinate a 16.16 value holds.
inline constexpr double FixedMaxPixels = 32767.0;

// v pixels as 16.16, rounded half to even; false (and out untouched) when v
// is not finite or lies beyond what 16.16 holds, so it can never wrap.
inline bool TryFloatToFixed(double v, TFixed& out)
{
    if (!std::isfinite(v) || std::fabs(v) > FixedMaxPixels)
        return false;
    out = TFixed(std::nearbyint(v * 65536.0));
    return true;
}

inline double FixedToFloat(TFixed v) { return double(v) / 65536.0; }

// Rounds to the nearest whole pixel; an exact half rounds down.
inline int32_t FixedRound(TFixed v) { return int32_t((int64_t(v) + 32767) >> 16); }

}  // namespace glimora
