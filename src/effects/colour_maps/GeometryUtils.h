// Single-precision vector routines of the colour maps: lengths and angles
// about a canvas centre.
#pragma once

#include "platform/FloatTypes.h"

namespace glimora {

float VecLength(TFloatPoint P);
// The direction of P in [0, 2 pi); y grows downwards, so the angle turns
// clockwise on the screen. (0, 0) gives 0.
float VecAngle(TFloatPoint P);
// (A / 2, B / 2): with W - 1 and H - 1 the centre of a W x H canvas.
TFloatPoint VecHalf(float A, float B);

}  // namespace glimora
