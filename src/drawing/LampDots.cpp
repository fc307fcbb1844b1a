/*
 * Paints every lamp of a show's play data as a dot coloured from one frame. BuildFramePositions
 * turns each lamp point into grid cell indices once. PaintLampDots needs those positions in the
 * same order and number as the lamps. It scales each lamp into buffer pixels, skips lamps outside
 * the view, and draws a disc, a square or one pixel depending on the scaled radius. CellColor
 * reads each dot's colour from the frame pixel at the lamp's cell, as opaque 32-bit colour.
 */
#include "drawing/LampDots.h"

#include <cmath>

#include "data/FrameDataUnit.h"
#include "drawing/G32_Interface.h"
#include "drawing/QxMovieUnit.h"

namespace glimora {

namespace {

// Nearest cell index along one axis, with 0xFFFF meaning no cell. For example, Position 30, Origin
// 5 and Cell 10 give 2.5, which rounds to 2.
uint16_t CellOf(float Position, float Origin, float Cell)
{
    // The negated test also rejects a NaN cell size, so a zero, negative or NaN size never
    // divides.
    if (!(Cell > 0))
        return 0xFFFF;
    const double v = std::nearbyint((double(Position) - Origin) / Cell);  // halves to even
    // This catches NaN and points more than half a cell before the origin. It also keeps 0xFFFF
    // free as the "no cell" mark.
    if (!(v >= 0) || v >= 0xFFFF)
        return 0xFFFF;
    return uint16_t(v);
}

// Whole pixels, halves to even, kept where an int32_t holds them.
int32_t PixelOf(double V)
{
    const double r = std::nearbyint(V);
    // NaN fails this test and ends up at the low clamp. Clamping to ±1e9 keeps the int32_t
    // conversion defined.
    if (!(r > -1e9))
        return -1000000000;
    if (r > 1e9)
        return 1000000000;
    return int32_t(r);
}

}  // namespace

void BuildFramePositions(const TPlayData& PlayData, TFramePosArray& Positions)
{
    // One position per lamp, index for index, which is the size check PaintLampDots makes first.
    Positions.resize(PlayData.FPoints.size());
    for (size_t i = 0; i < PlayData.FPoints.size(); ++i) {
        const auto& p = PlayData.FPoints[i];
        Positions[i] = {CellOf(p.X, PlayData.FOriginX, PlayData.FCellWidth),
                        CellOf(p.Y, PlayData.FOriginY, PlayData.FCellHeight)};
    }
}

// A scaled radius above 3 gives a disc and above 1 up to 3 a square. Anything else gives a single
// pixel, including zero, negative and NaN radii.
TLampDotShape LampDotShapeOf(float ScreenRadius)
{
    if (ScreenRadius > 3.0f)
        return TLampDotShape::Round;
    if (ScreenRadius > 1.0f)
        return TLampDotShape::Square;
    return TLampDotShape::Pixel;
}

TColor32 CellColor(const TFrameData& Frame, const TFramePos& Cell)
{
    // Cells outside the frame, including the 0xFFFF "no cell" mark, paint opaque black. Note the
    // row-then-column argument order.
    if (!Frame.Inside(Cell.Y, Cell.X))
        return 0xFF000000;
    const uint8_t* p = Frame.PixelPtr(Cell.Y, Cell.X);
    // Alpha is forced to 0xFF. Byte 2 goes to bits 16–23, byte 1 to bits 8–15 and byte 0 to the
    // low byte.
    return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool PaintLampDots(TBitmap32& Buffer, const TPlayData& PlayData, const TFramePosArray& Positions,
                   const TFrameData& Frame, const TLampDotView& View)
{
    // Positions from another play data would misindex the frame, so nothing is drawn and false is
    // returned. An empty buffer or a scale that is not positive draws nothing but still counts as
    // success.
    if (Positions.size() != PlayData.FPoints.size())
        return false;
    if (Buffer.Empty() || !(View.Scale > 0))
        return true;
    const double scale = View.Scale;
    const double r = double(PlayData.FDotRadius) * scale;
    const TLampDotShape shape = LampDotShapeOf(float(r));
    // The visible image area, widened by the 2 units a lamp may reach into it.
    const double left = (0 - double(View.OffsetX)) / scale - 2;
    const double top = (0 - double(View.OffsetY)) / scale - 2;
    // Example: OffsetX −100, scale 2 and width 800 give left 100/2 − 2 = 48 and right 900/2 + 2 =
    // 452.
    const double right = (Buffer.Width() - double(View.OffsetX)) / scale + 2;
    const double bottom = (Buffer.Height() - double(View.OffsetY)) / scale + 2;

    for (size_t i = 0; i < PlayData.FPoints.size(); ++i) {
        const auto& p = PlayData.FPoints[i];
        // The negated test also drops lamps with NaN coordinates.
        if (!(p.X >= left && p.X <= right && p.Y >= top && p.Y <= bottom))
            continue;
        const double x = p.X * scale + View.OffsetX;
        const double y = p.Y * scale + View.OffsetY;
        const TColor32 c = CellColor(Frame, Positions[i]);
        switch (shape) {
        case TLampDotShape::Round: {
            TRect box;
            // A disc is drawn only when all four box edges convert. Otherwise that lamp is
            // skipped.
            if (TryFloatToFixed(x - r, box.Left) && TryFloatToFixed(y - r, box.Top) &&
                TryFloatToFixed(x + r, box.Right) && TryFloatToFixed(y + r, box.Bottom))
                DrawEllipse(Buffer, box, c, 15);
            break;
        }
        case TLampDotShape::Square:
            // PixelOf clamps each edge, so huge screen coordinates still give a valid int32_t
            // rectangle.
            Buffer.FillRectS(TRect{PixelOf(x - r), PixelOf(y - r), PixelOf(x + r), PixelOf(y + r)}, c);
            break;
        case TLampDotShape::Pixel:
            Buffer.SetPixelS(PixelOf(x), PixelOf(y), c);
            break;
        }
    }
    return true;
}

}  // namespace glimora
