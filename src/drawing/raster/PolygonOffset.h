// Outlines, offsets and open-path cuts of 16.16 polygons, through the
// polygon clipping library (integer coordinates, so 16.16 values are used as
// they are and nothing is rounded twice).
#pragma once

#include <cstdint>

#include "platform/Bitmap32Draw.h"
#include "platform/FixedTypes.h"

namespace glimora {

enum class TJoinStyle : uint8_t {
    jsSquare,  // corners cut off square at the offset distance
    jsMitre,   // sharp corners, cut square once they reach twice the distance
};

// Every line of the polygon grown by delta on both sides: an open polygon
// gets square ends, a closed one becomes a ring. The result is meant for the
// non-zero rule. False (result untouched) when a grown point would leave
// what 16.16 holds.
bool GrowOutline(const TPolygon32& polygon, TFixed delta, TJoinStyle join, TArrayOfArrayOfFixedPoint& result);

// Closed polygons moved inwards (negative delta) or outwards; same limits.
bool OffsetClosed(const TArrayOfArrayOfFixedPoint& polygons, TFixed delta, TJoinStyle join,
                  TArrayOfArrayOfFixedPoint& result);

// The pieces of the open lines that lie outside the area (non-zero rule).
bool CutOpenPaths(const TArrayOfArrayOfFixedPoint& lines, const TArrayOfArrayOfFixedPoint& area,
                  TArrayOfArrayOfFixedPoint& pieces);

// Non-zero rule.
bool PtInPolygons(const TFixedPoint& p, const TArrayOfArrayOfFixedPoint& polygons);

}  // namespace glimora
