// Colour ramps, palette positions and index maps of the effects. A palette
// position is 16.16 fixed point: the signed high 16 bits are the colour
// index, bits 8..15 the weight of the next colour.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"

namespace glimora {

using TColor32Array = std::vector<TColor32>;
using TIndexMap = std::vector<int32_t>;

enum class TWrapMode { wmClamp, wmRepeat, wmMirror };

// Colors with its first colour once more at the end; empty stays empty.
TColor32Array CloseColors(const TColor32Array& Colors);
// The colour at 16.16 position Pos, indexes wrapped into 0..MaxIndex.
// An empty palette gives 0.
TColor32 PaletteColorAt(const TColor32Array& Colors, int32_t Pos, int32_t MaxIndex, TWrapMode WrapMode);
// Count colours spread evenly over Colors.
TColor32Array BuildColourRamp(const TColor32Array& Colors, int32_t Count);
// A Size x Size disc, bright in the middle, written into byte Channel
// (0 blue .. 3 alpha) of every pixel.
void RadialMap(TBitmap32& Bitmap, int32_t Size, int32_t Channel);
// Row-by-row index maps of a W x H canvas: the angle about the centre, and a
// spiral about it.
TIndexMap ConicMap(int32_t W, int32_t H, int32_t Count);
TIndexMap SpiralMap(int32_t W, int32_t H, int32_t Count, bool Clockwise);
void FillFromMap(TBitmap32& Bitmap, const TIndexMap& Map, const TColor32Array& Colors, int32_t MaxIndex);
void FillFromMap(TBitmap32& Bitmap, const TIndexMap& Map, const TColor32Array& Colors);
void FillSpiral(TBitmap32& Bitmap, const TColor32Array& Colors, bool Clockwise);
// Turned by K mod Length places; empty stays empty.
TColor32Array RotateColorsLeft(const TColor32Array& Colors, int32_t K);
TColor32Array RotateColorsRight(const TColor32Array& Colors, int32_t K);

}  // namespace glimora
