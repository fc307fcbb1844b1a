// Picture transitions: procedures that draw, over a display already showing
// the from-picture, the part of the to-picture that has come in at a given
// progress, together with the region helpers they are built from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/Region.h"
#include "platform/Types.h"

namespace glimora {

// What a transition reads besides its geometry. Every transition carries its
// own step count, so transitions of different lengths can run side by side.
struct TTransitionContext {
    int32_t Steps = 200;
    int32_t HalfSteps = 100;
    // The filter of scaled copies of the to-picture.
    TStretchFilter Resampler = TStretchFilter::sfNearest;
};

// A step count below 1 counts as 100, so neither Steps nor HalfSteps is 0
// for any count a transition is run with (0 < Progress < Steps).
TTransitionContext TransitionContext(int32_t Steps, TStretchFilter Resampler = TStretchFilter::sfNearest);

// Display shows the from-picture and receives the drawing; Image is the
// to-picture. Both are at least W x H. ProgX runs 0..W, ProgY 0..H and
// Progress 0..Steps. Nothing is drawn outside the display, and what is not
// drawn keeps showing the from-picture.
using TTransitionProc = void (*)(TBitmap32& Display, const TBitmap32& Image, int32_t W, int32_t H, int32_t ProgX,
                                 int32_t ProgY, int32_t Progress, const TTransitionContext& Context);

struct TEffect {
    std::string Name;
    TTransitionProc Proc = nullptr;
};

struct TTransitionProcedure {
    int32_t Number;
    const char* Name;
    TTransitionProc Proc;
};

// The procedures of the catalogue in ascending number.
const std::vector<TTransitionProcedure>& TransitionProcedures();
// The procedure of catalogue number Number, or null for a number without one.
TTransitionProc FindTransitionProcedure(int32_t Number);

// Copies the source pixel at (x + SrcX - DstRect.Left, y + SrcY - DstRect.Top)
// to every destination pixel (x, y) inside DstRect, the destination, the
// source (mapped over) and Rgn. A source in the blend draw mode is blended,
// any other copied as it is.
void DrawBitmapRegion(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, int32_t SrcX, int32_t SrcY,
                      const TRegion& Rgn);

// Rectangles collected one by one and made into one region. A rectangle is
// kept as given, empty or far outside any picture as well.
class TComplexRegion {
public:
    void Clear();
    void AddRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
    // The union of the rectangles; nothing when none was added.
    std::optional<TRegion> CreateRegion() const;

    size_t Count() const { return FRects.size(); }
    // The box around every rectangle added, empty or not.
    TRect Bounds() const { return FBounds; }

private:
    static constexpr TRect kNoBounds{2147483647, 2147483647, -2147483647, -2147483647};
    std::vector<TRect> FRects;
    TRect FBounds = kNoBounds;
};

// A winding-filled polygon through (Coords[0], Coords[1]), (Coords[2], ...);
// an odd last value is ignored.
TRegion MakePolygonRegion(const std::vector<int32_t>& Coords);
// A pie from (CX, CY): the centre, then N points on the circle of radius R
// at StartAngle + k (EndAngle - StartAngle) / N, k = 0..N-1 (radians, y
// downwards, so growing angles turn clockwise on the screen). N below 1
// gives an empty region.
TRegion SweepRegion(int32_t CX, int32_t CY, int32_t R, double StartAngle, double EndAngle, int32_t N);

}  // namespace glimora
