// The lamps of a show drawn as dots in their cells' colours: the output
// preview of both windows and the player paint a frame this way. No widgets:
// the caller hands in its view's buffer and zoom.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/FloatTypes.h"

namespace glimora {

class TFrameData;
class TPlayData;
class TSection;

// The grid cell of one lamp of the play data: column and row.
struct TFramePos {
    uint16_t X = 0;
    uint16_t Y = 0;
    friend bool operator==(const TFramePos&, const TFramePos&) = default;
};
using TFramePosArray = std::vector<TFramePos>;

// One cell per lamp of the play data, in the lamps' order: the lamp's offset
// from the grid origin divided by the cell size, rounded half to even. A lamp
// left of or above the grid, or a grid without a cell size, gets 0xFFFF,
// which no frame contains.
void BuildFramePositions(const TPlayData& PlayData, TFramePosArray& Positions);

// How image points land in the buffer: Buffer = Image * Scale + Offset.
struct TLampDotView {
    float Scale = 1;
    float OffsetX = 0;
    float OffsetY = 0;
};

// The part of the drawing the show's lamps take, each with its dot (a lone
// lamp or a straight row still has its dot's size); empty without lamps.
TFloatRect ShowExtent(const TPlayData& PlayData);

// The pixels a fitted lamp preview leaves free on each side of the lamps.
inline constexpr int32_t LampPreviewMargin = 5;

// The lamp preview of the output page and of the player program: the show's
// lamps, each with its dot, scaled to fill a Width x Height view less the
// margin and centred in it, so every lamp is drawn whole inside the view at
// any size, wherever in the plane the play data put them. Without lamps, the
// 1024 x 768 plane is fitted so; a view without pixels gets scale 0.
TLampDotView FitLampPreview(const TPlayData& PlayData, int32_t Width, int32_t Height);

// The three looks of a lamp by its radius on screen.
enum class TLampDotShape { Pixel, Square, Round };
TLampDotShape LampDotShapeOf(float ScreenRadius);

// A circle of radius R around (X, Y) in buffer pixels, drawn with the
// vector drawing options; nothing when it lies beyond the fixed-point range.
void DrawLampCircle(TBitmap32& Buffer, float X, float Y, float R, TColor32 Color, int32_t Options);

// The frame's colour of a cell, opaque; black outside the frame.
TColor32 CellColor(const TFrameData& Frame, const TFramePos& Cell);

// Draws every lamp of PlayData that the buffer shows, coloured from Frame at
// its cell in Positions. Nothing is drawn, and False returned, when Positions
// does not hold one cell per lamp (the layout changed since they were built).
bool PaintLampDots(TBitmap32& Buffer, const TPlayData& PlayData, const TFramePosArray& Positions,
                   const TFrameData& Frame, const TLampDotView& View);

// The frame of Section at Index painted as PaintLampDots does; nothing when
// there is no such frame. False, the buffer as it was, when there was no
// memory to make the frame: a paint goes on, and the caller tells the user.
bool PaintSectionFrame(TBitmap32& Buffer, const TPlayData& PlayData, const TFramePosArray& Positions,
                       TSection* Section, int32_t Index, const TLampDotView& View);

}  // namespace glimora
