/*
 * Turns a show's lamp positions into grid cells and paints each lamp as a dot in its cell's colour
 * from a frame. BuildFramePositions fills the cell array that every paint then receives, and
 * PaintLampDots refuses an array whose length differs from the lamp count. FitLampPreview, through
 * ShowExtent, yields the TLampDotView that maps image points to buffer pixels. PaintLampDots picks
 * one dot look for all lamps from the scaled radius. PaintSectionFrame fetches a section's frame
 * and turns a failed allocation into a false result.
 */
#include "drawing/raster/LampDots.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "data/frames/FrameDataUnit.h"
#include "drawing/raster/G32_Interface.h"
#include "drawing/show/QxMovieUnit.h"

namespace glimora {

namespace {

// A NaN or non-positive cell size, an offset that rounds below 0, or one at or past 0xFFFF all
// give 0xFFFF, so a real cell is at most 0xFFFE. Example with origin 0 and cell 10: position 25
// gives 2.5, rounded to 2; 35 gives 3.5, rounded to 4; -3 gives -0.3, which rounds to -0, passes
// the test and becomes cell 0.
uint16_t CellOf(float Position, float Origin, float Cell)
{
    if (!(Cell > 0))
        return 0xFFFF;
    const double v = std::nearbyint((double(Position) - Origin) / Cell);  // halves to even
    if (!(v >= 0) || v >= 0xFFFF)
        return 0xFFFF;
    return uint16_t(v);
}

// Whole pixels, halves to even, kept where an int32_t holds them. Adding and
// taking away 1.5 * 2^52 rounds in the default mode without a library call.
inline int32_t PixelOf(float V)
{
    // NaN fails this test too, so it comes out as the low bound rather than reaching the
    // conversion.
    if (!(V > -1e9))
        return -1000000000;
    if (V > 1e9)
        return 1000000000;
    constexpr double Magic = 6755399441055744.0;
    // The sum is rounded to a whole number by the addition itself, so 2.5 comes back as 2 and 3.5
    // as 4.
    const double shifted = double(V) + Magic;
    return int32_t(shifted - Magic);
}

}  // namespace

void BuildFramePositions(const TPlayData& PlayData, TFramePosArray& Positions)
{
    // Positions is resized to the lamp count, so an array of another length can be passed in and
    // every entry is overwritten.
    Positions.resize(PlayData.FPoints.size());
    for (size_t i = 0; i < PlayData.FPoints.size(); ++i) {
        const auto& p = PlayData.FPoints[i];
        Positions[i] = {CellOf(p.X, PlayData.FOriginX, PlayData.FCellWidth),
                        CellOf(p.Y, PlayData.FOriginY, PlayData.FCellHeight)};
    }
}

TFloatRect ShowExtent(const TPlayData& PlayData)
{
    // A dot radius that is zero, negative, NaN or infinite is taken as 1, so every lamp still has
    // some extent.
    const float dot = PlayData.FDotRadius > 0 && std::isfinite(PlayData.FDotRadius) ? PlayData.FDotRadius : 1.0f;
    // any marks whether r has been seeded. Lamps with a NaN or infinite coordinate are skipped,
    // and with none left r stays default-constructed. Example with dot 2: lamps at (10, 20) and
    // (30, 5) give {8, 3, 32, 22}.
    bool any = false;
    TFloatRect r;
    for (const TFloatPoint& p : PlayData.FPoints) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            continue;
        const TFloatRect d{p.X - dot, p.Y - dot, p.X + dot, p.Y + dot};
        if (!any) {
            r = d;
            any = true;
            continue;
        }
        r.Left = std::min(r.Left, d.Left);
        r.Top = std::min(r.Top, d.Top);
        r.Right = std::max(r.Right, d.Right);
        r.Bottom = std::max(r.Bottom, d.Bottom);
    }
    return r;
}

TLampDotView FitLampPreview(const TPlayData& PlayData, int32_t Width, int32_t Height)
{
    TFloatRect area = ShowExtent(PlayData);
    // An empty or inverted extent, as when no lamp has finite coordinates, or one whose size is
    // not finite, is replaced by the whole plane.
    if (!(area.Right > area.Left) || !(area.Bottom > area.Top) || !std::isfinite(area.Right - area.Left) ||
        !std::isfinite(area.Bottom - area.Top))
        area = TFloatRect{0, 0, TPlayData::AreaWidth, TPlayData::AreaHeight};
    // Scale 0 makes PaintLampDots draw nothing.
    if (Width <= 0 || Height <= 0)
        return TLampDotView{0, 0, 0};
    // A view too small for the margin gives it up rather than the lamps.
    const int32_t margin = std::min({LampPreviewMargin, (Width - 1) / 2, (Height - 1) / 2});
    const double w = double(area.Right) - area.Left, h = double(area.Bottom) - area.Top;
    // The smaller of the two scales, so the extent fits both ways. Example: extent 0..100 by 0..50
    // in a 210 x 110 view with margin 5 gives min(200 / 100, 100 / 50) = 2, centre (50, 25) and
    // offsets 105 - 100 = 5 and 55 - 50 = 5.
    const double scale = std::min((Width - 2.0 * margin) / w, (Height - 2.0 * margin) / h);
    const double cx = (double(area.Left) + area.Right) / 2, cy = (double(area.Top) + area.Bottom) / 2;
    return TLampDotView{float(scale), float(Width / 2.0 - cx * scale), float(Height / 2.0 - cy * scale)};
}

TLampDotShape LampDotShapeOf(float ScreenRadius)
{
    // Example: dot radius 2 at scale 0.4 gives 0.8, a single pixel; at scale 1 a square; at scale
    // 2 a circle. NaN fails both tests and gives a pixel.
    if (ScreenRadius > 3.0f)
        return TLampDotShape::Round;
    if (ScreenRadius > 1.0f)
        return TLampDotShape::Square;
    return TLampDotShape::Pixel;
}

TColor32 CellColor(const TFrameData& Frame, const TFramePos& Cell)
{
    // Inside and PixelPtr take the row first, so Y comes before X.
    if (!Frame.Inside(Cell.Y, Cell.X))
        return 0xFF000000;
    const uint8_t* p = Frame.PixelPtr(Cell.Y, Cell.X);
    // Bytes 2, 1 and 0 of the pixel go to bits 16, 8 and 0 under a full alpha byte.
    return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void DrawLampCircle(TBitmap32& Buffer, float X, float Y, float R, TColor32 Color, int32_t Options)
{
    TRect box;
    // Each box edge is converted to 16.16 on its own; if any of the four fails, nothing is drawn.
    if (TryFloatToFixed(double(X) - R, box.Left) && TryFloatToFixed(double(Y) - R, box.Top) &&
        TryFloatToFixed(double(X) + R, box.Right) && TryFloatToFixed(double(Y) + R, box.Bottom))
        DrawEllipse(Buffer, box, Color, Options);
}

bool PaintLampDots(TBitmap32& Buffer, const TPlayData& PlayData, const TFramePosArray& Positions,
                   const TFrameData& Frame, const TLampDotView& View)
{
    // A length mismatch is the only false result; an empty buffer or a zero, negative or NaN scale
    // draws nothing but still counts as success.
    if (Positions.size() != PlayData.FPoints.size())
        return false;
    if (Buffer.Empty() || !(View.Scale > 0))
        return true;
    const float scale = View.Scale;
    const float r = PlayData.FDotRadius * scale;
    // One shape for all lamps, as they all share the same screen radius.
    const TLampDotShape shape = LampDotShapeOf(r);
    const TRect clip = Buffer.ClipRect();
    // The visible image area, widened by the 2 units a lamp may reach into it.
    const float left = -View.OffsetX / scale - 2;
    const float top = -View.OffsetY / scale - 2;
    const float right = (Buffer.Width() - View.OffsetX) / scale + 2;
    const float bottom = (Buffer.Height() - View.OffsetY) / scale + 2;

    const size_t n = PlayData.FPoints.size();
    for (size_t i = 0; i < n; ++i) {
        const TFloatPoint p = PlayData.FPoints[i];
        // Written as a negated range test, so a lamp with a NaN coordinate is skipped as well.
        if (!(p.X >= left && p.X <= right && p.Y >= top && p.Y <= bottom))
            continue;
        const float x = p.X * scale + View.OffsetX;
        const float y = p.Y * scale + View.OffsetY;
        // Positions[i] belongs to FPoints[i]; the size check above keeps i within both.
        const TColor32 c = CellColor(Frame, Positions[i]);
        switch (shape) {
        case TLampDotShape::Round:
            DrawLampCircle(Buffer, x, y, r, c, 15);
            break;
        case TLampDotShape::Square: {
            // Clipped by hand: a few pixels a row do not pay for a general fill.
            const int32_t l = std::max(PixelOf(x - r), clip.Left), t = std::max(PixelOf(y - r), clip.Top);
            const int32_t rr = std::min(PixelOf(x + r), clip.Right), b = std::min(PixelOf(y + r), clip.Bottom);
            for (int32_t row = t; row < b; ++row) {
                TColor32* line = Buffer.ScanLine(row);
                for (int32_t col = l; col < rr; ++col)
                    line[col] = c;
            }
            break;
        }
        case TLampDotShape::Pixel:
            Buffer.SetPixelS(PixelOf(x), PixelOf(y), c);
            break;
        }
    }
    return true;
}

bool PaintSectionFrame(TBitmap32& Buffer, const TPlayData& PlayData, const TFramePosArray& Positions,
                       TSection* Section, int32_t Index, const TLampDotView& View)
{
    // A missing section or an index outside 0..Count-1 is not an error: nothing is painted and
    // true comes back.
    if (Section == nullptr || Index < 0 || Index >= Section->Count())
        return true;
    const TFrameData* frame = nullptr;
    // Only the two out-of-memory exceptions are caught; anything else FrameToShow throws goes on
    // to the caller.
    try {
        frame = Section->FrameToShow(Index);
    } catch (const EOutOfMemory&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A null frame paints nothing. PaintLampDots' own result is not passed on, so true here speaks
    // only of memory.
    if (frame != nullptr)
        PaintLampDots(Buffer, PlayData, Positions, *frame, View);
    return true;
}

}  // namespace glimora
