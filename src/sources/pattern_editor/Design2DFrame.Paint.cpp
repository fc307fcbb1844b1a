// The grid painter. A show can be thousands of cells wide, so every pass
// walks only the buffer pixels, cells, lines and lamps that are in view.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/ImgViewState.h"
#include "drawing/raster/G32_Interface.h"
#include "drawing/text/OutlineText.h"
#include "platform/Bitmap32Draw.h"
#include "platform/Blend.h"
#include "platform/SysUtils.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

// Opaque white, used for outlines, cell dots and selected lamps.
constexpr TColor32 White = 0xFFFFFFFF;

// 16.16 fixed point: 1.5 becomes 98304.
TFixed ToFixed(double V) { return TFixed(std::lround(V * 65536.0)); }

// Cuts the segment to R (Liang-Barsky); false when nothing of it is inside.
// Keeps far-off coordinates of a deep zoom out of the 16.16 range.
bool ClipSegment(double& X1, double& Y1, double& X2, double& Y2, const TRect& R)
{
    // Parameter range of the kept part of the segment, narrowed edge by edge.
    double t0 = 0, t1 = 1;
    const double dx = X2 - X1, dy = Y2 - Y1;
    // Entries are for the left, right, top and bottom edges; a point at parameter t is inside edge
    // i when t times p[i] is at most q[i].
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {X1 - R.Left, R.Right - X1, Y1 - R.Top, R.Bottom - Y1};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge is wholly outside it when q is negative, and otherwise
        // is not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p enters across this edge and raises the start; a positive p leaves across it
        // and lowers the end.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The new start goes into temporaries because X1 and Y1 are still needed to work out the new
    // end.
    const double ax = X1 + t0 * dx, ay = Y1 + t0 * dy;
    X2 = X1 + t1 * dx;
    Y2 = Y1 + t1 * dy;
    X1 = ax;
    Y1 = ay;
    return true;
}

// The buffer's clip rectangle with a margin, for lines that may start outside.
TRect Margin(const TRect& R, int32_t M) { return TRect{R.Left - M, R.Top - M, R.Right + M, R.Bottom + M}; }

void SubpixelLine(TBitmap32& Buffer, double X1, double Y1, double X2, double Y2, TColor32 C)
{
    // The 2-pixel margin lets lines that start just outside the clip still be drawn across its
    // border; LineXS clips to the buffer itself.
    if (!ClipSegment(X1, Y1, X2, Y2, Margin(Buffer.ClipRect(), 2)))
        return;
    LineXS(Buffer, ToFixed(X1), ToFixed(Y1), ToFixed(X2), ToFixed(Y2), C);
}

// One-pixel outline through the corner pixels (L, T) and (R, B).
void Outline(TBitmap32& Buffer, const TRect& R, TColor32 C)
{
    // Four one-pixel bands; the +1 makes Right and Bottom inclusive, e.g. {0,0,4,4} outlines a 5x5
    // square.
    Buffer.FillRectS(TRect{R.Left, R.Top, R.Right + 1, R.Top + 1}, C);
    Buffer.FillRectS(TRect{R.Left, R.Bottom, R.Right + 1, R.Bottom + 1}, C);
    Buffer.FillRectS(TRect{R.Left, R.Top, R.Left + 1, R.Bottom + 1}, C);
    Buffer.FillRectS(TRect{R.Right, R.Top, R.Right + 1, R.Bottom + 1}, C);
}

// Clamped before the cast so a huge or infinite coordinate cannot overflow int32.
int32_t RoundToInt(double V) { return int32_t(std::clamp<double>(std::nearbyint(V), -2e9, 2e9)); }

// Per-channel scale by W / 255, alpha kept.
TColor32 Tint(TColor32 C, uint32_t W)
{
    // Each colour channel is scaled alone: a channel of 200 with W 160 becomes 125.
    auto ch = [&](int Shift) { return ((((C >> Shift) & 0xFF) * W) / 255) << Shift; };
    return (C & 0xFF000000) | ch(16) | ch(8) | ch(0);
}

}  // namespace

void TDesign2DFrame::PaintGrid(TBitmap32& Buffer)
{
    if (Buffer.Empty())
        return;
    // Normal mode paints the opaque cell picture; the other mode blends the cells over the buffer,
    // then adds the dot grid, the ports and the selection outline again on top of the ports.
    if (FNormalPaint) {
        PaintNormal(Buffer, false);
    } else {
        PaintNormal(Buffer, true);
        PaintDotGrid(Buffer);
        PaintPorts(Buffer);
        if (FSelectionVisible)
            PaintSelection(Buffer);
    }
    // The rubber band of a mouse drag goes on top in either mode.
    if (FCreating)
        PaintBand(Buffer);
}

void TDesign2DFrame::PaintNormal(TBitmap32& Buffer, bool Blended)
{
    // An empty grid paints nothing, not even its border.
    if (FCols <= 0 || FRows <= 0)
        return;
    PaintCells(Buffer, Blended);
    PaintGridLines(Buffer);
    if (FSelectionVisible)
        PaintSelection(Buffer);
}

void TDesign2DFrame::PaintCells(TBitmap32& Buffer, bool Blended)
{
    const double scale = ViewScale();
    const double sx = FCellWidth * scale, sy = FCellHeight * scale;
    // The negated test also rejects NaN and a zero cell size.
    if (!(sx > 0) || !(sy > 0))
        return;
    const TFloatPoint o = ImageOrigin();
    const TRect clip = Buffer.ClipRect();

    // Nearest cell of every buffer pixel by its centre; -1 off the grid.
    auto mapAxis = [](std::vector<int32_t>& Map, int32_t From, int32_t To, double Origin, double Step, int32_t Count,
                      int32_t& First, int32_t& Last) {
        // A map entry's index is the buffer coordinate minus From.
        Map.assign(size_t(std::max(To - From, 0)), -1);
        First = To;
        Last = From - 1;
        for (int32_t v = From; v < To; ++v) {
            // Example: origin 10 and step 4; pixel 13 has its centre at 13.5, giving 3.5 / 4 and
            // cell 0, while pixel 14 gives 4.5 / 4 and cell 1.
            const double c = std::floor((v + 0.5 - Origin) / Step);
            // First and Last end as the first and last pixels on the grid; when no pixel is on it,
            // First stays above Last.
            if (c >= 0 && c < Count) {
                Map[size_t(v - From)] = int32_t(c);
                First = std::min(First, v);
                Last = v;
            }
        }
    };
    int32_t x0, x1, y0, y1;
    mapAxis(FColOfX, clip.Left, clip.Right, o.X, sx, FCols, x0, x1);
    mapAxis(FRowOfY, clip.Top, clip.Bottom, o.Y, sy, FRows, y0, y1);
    if (x0 > x1 || y0 > y1)
        return;

    // The cells in view, taken from the frame picture (cells it lacks keep
    // what the working copy held).
    const int32_t c0 = FColOfX[size_t(x0 - clip.Left)], c1 = FColOfX[size_t(x1 - clip.Left)];
    const int32_t r0 = FRowOfY[size_t(y0 - clip.Top)], r1 = FRowOfY[size_t(y1 - clip.Top)];
    // The cell picture follows the grid size, filled with opaque black.
    if (FCellBitmap.Width() != FCols || FCellBitmap.Height() != FRows) {
        FCellBitmap.SetSize(FCols, FRows);
        FCellBitmap.Clear(0xFF000000);
    }
    // The frame picture may be smaller than the grid; only the part where both overlap is copied.
    const int32_t cc1 = std::min(c1 + 1, FFrameBitmap.Width());
    if (cc1 > c0)
        for (int32_t r = r0; r <= std::min(r1, FFrameBitmap.Height() - 1); ++r)
            std::memcpy(FCellBitmap.ScanLine(r) + c0, FFrameBitmap.ScanLine(r) + c0,
                        size_t(cc1 - c0) * sizeof(TColor32));

    const int32_t* colOf = FColOfX.data() + (x0 - clip.Left);
    const size_t n = size_t(x1 - x0 + 1);
    int32_t prevRow = -1;
    TColor32* prevLine = nullptr;
    for (int32_t y = y0; y <= y1; ++y) {
        const int32_t r = FRowOfY[size_t(y - clip.Top)];
        TColor32* dst = Buffer.ScanLine(y) + x0;
        // In opaque mode a pixel row showing the same cell row as the one before is copied whole;
        // blended rows depend on what is under them, so each is computed.
        if (!Blended && r == prevRow) {
            std::memcpy(dst, prevLine, n * sizeof(TColor32));
            continue;
        }
        const TColor32* src = FCellBitmap.ScanLine(r);
        if (Blended)
            for (size_t i = 0; i < n; ++i)
                dst[i] = BlendRegEx(src[colOf[i]] | 0xFF000000, dst[i], 128);
        else
            for (size_t i = 0; i < n; ++i)
                dst[i] = src[colOf[i]] | 0xFF000000;
        prevRow = r;
        prevLine = dst;
    }
}

void TDesign2DFrame::PaintGridLines(TBitmap32& Buffer)
{
    const double scale = ViewScale();
    const double sx = FCellWidth * scale, sy = FCellHeight * scale;
    const TFloatPoint o = ImageOrigin();
    // Grid edges in view pixels; the border is always drawn, the inner lines only when FGridLines
    // is set.
    const double left = o.X, top = o.Y, right = o.X + FCols * sx, bottom = o.Y + FRows * sy;
    SubpixelLine(Buffer, left, top, right, top, GridLineColor);
    SubpixelLine(Buffer, left, bottom, right, bottom, GridLineColor);
    SubpixelLine(Buffer, left, top, left, bottom, GridLineColor);
    SubpixelLine(Buffer, right, top, right, bottom, GridLineColor);
    if (!FGridLines)
        return;
    const TRect clip = Buffer.ClipRect();
    // Inner lines are skipped at 3 pixels per cell or less.
    if (sy > 3) {
        const int32_t from = std::max<int32_t>(1, int32_t(std::floor((clip.Top - 1 - top) / sy)));
        const int32_t to = std::min<int32_t>(FRows - 1, int32_t(std::ceil((clip.Bottom + 1 - top) / sy)));
        for (int32_t r = from; r <= to; ++r)
            SubpixelLine(Buffer, left, top + r * sy, right, top + r * sy, GridLineColor);
    }
    if (sx > 3) {
        const int32_t from = std::max<int32_t>(1, int32_t(std::floor((clip.Left - 1 - left) / sx)));
        const int32_t to = std::min<int32_t>(FCols - 1, int32_t(std::ceil((clip.Right + 1 - left) / sx)));
        for (int32_t c = from; c <= to; ++c)
            SubpixelLine(Buffer, left + c * sx, top, left + c * sx, bottom, GridLineColor);
    }
}

void TDesign2DFrame::PaintSelection(TBitmap32& Buffer) { Outline(Buffer, SelectionInView(), White); }

void TDesign2DFrame::PaintBand(TBitmap32& Buffer) { Outline(Buffer, BandRect(), White); }

void TDesign2DFrame::PaintDotGrid(TBitmap32& Buffer)
{
    // FCellWidth sets the step on both axes.
    const double step = FCellWidth * double(ViewScale());
    const TImgViewState& s = *State();
    auto outline = [&](double L, double T, double R, double B, TColor32 C) {
        const TFloatRect v = s.BitmapToControlRect(TFloatRect{float(L), float(T), float(R), float(B)});
        Outline(Buffer, TRect{RoundToInt(v.Left), RoundToInt(v.Top), RoundToInt(v.Right), RoundToInt(v.Bottom)}, C);
    };
    // Half a cell in image pixels, offsetting the outline by half a cell.
    const int32_t half = FCellWidth / 2;
    // Above 2 view pixels per cell a white dot is set at each visible cell centre and a grey
    // outline drawn half a cell outside the grid; otherwise only a white outline starting half a
    // cell inside.
    if (step > 2.0) {
        const TFloatPoint o = ImageOrigin();
        const TRect clip = Buffer.ClipRect();
        // The cell range in view, widened by one pixel and clamped to the grid.
        const int32_t c0 = std::max<int32_t>(0, int32_t(std::floor((clip.Left - 1 - o.X) / step)));
        const int32_t c1 = std::min<int32_t>(FCols - 1, int32_t(std::ceil((clip.Right - o.X) / step)));
        const int32_t r0 = std::max<int32_t>(0, int32_t(std::floor((clip.Top - 1 - o.Y) / step)));
        const int32_t r1 = std::min<int32_t>(FRows - 1, int32_t(std::ceil((clip.Bottom - o.Y) / step)));
        for (int32_t r = r0; r <= r1; ++r) {
            const int32_t y = RoundToInt(o.Y + (r + 0.5) * step);
            for (int32_t c = c0; c <= c1; ++c)
                Buffer.SetPixelS(RoundToInt(o.X + (c + 0.5) * step), y, White);
        }
        outline(-half, -half, double(FCols) * FCellWidth, double(FRows) * FCellWidth, Color32(128, 128, 128));
    } else {
        outline(half, half, double(FCols) * FCellWidth, double(FRows) * FCellWidth, White);
    }
}

void TDesign2DFrame::PaintPorts(TBitmap32& Buffer)
{
    if (!FWiring)
        return;
    const float scale = ViewScale();
    // Lamp radius in view pixels, half of 2 * scale rounded: scale 3 gives 3.
    const int32_t d = int32_t(Round(2.0 * scale)) / 2;
    const TImgViewState& s = *State();
    const TRect clip = Buffer.ClipRect();
    // A lamp centred up to d pixels outside the clip still overlaps it, so the test area is
    // widened by d.
    const TRect area = Margin(clip, d);
    const TComList& coms = FWiring->Coms();
    std::vector<TFloatPoint> pts;
    for (int32_t i = 0; i < int32_t(coms.size()); ++i) {
        const TCom* com = coms[size_t(i)];
        if (!com || !com->FShown || com->Count() == 0)
            continue;
        // Ports cycle through four colours by their index.
        const TColor32 colour = Color32(PortColors[i % 4]);
        pts.resize(size_t(com->Count()));
        for (int32_t k = 0; k < com->Count(); ++k) {
            const TLnfData* lamp = com->Lamps(k);
            // Each lamp's display position is turned into image pixels and then into view pixels.
            pts[size_t(k)] = s.BitmapToControl({(lamp->FDisplayX - 5) / 2, (lamp->FDisplayY - 5) / 2});
        }
        // Consecutive lamps are joined in port order; SubpixelLine drops segments wholly out of
        // view.
        for (size_t k = 1; k < pts.size(); ++k)
            SubpixelLine(Buffer, pts[k - 1].X, pts[k - 1].Y, pts[k].X, pts[k].Y, colour);
        for (int32_t k = 0; k < com->Count(); ++k) {
            const TFloatPoint p = pts[size_t(k)];
            if (p.X < area.Left || p.X >= area.Right || p.Y < area.Top || p.Y >= area.Bottom)
                continue;
            // Selected lamps are drawn white.
            const TColor32 c = com->Lamps(k)->FSelected ? White : colour;
            // Lamps with a radius over 2 pixels are circles; smaller ones are filled squares of
            // side 2d + 1.
            if (d > 2) {
                DrawEllipse(Buffer, TRect{ToFixed(p.X - d), ToFixed(p.Y - d), ToFixed(p.X + d), ToFixed(p.Y + d)}, c, 3);
            } else {
                const int32_t x = RoundToInt(p.X), y = RoundToInt(p.Y);
                Buffer.FillRectS(TRect{x - d, y - d, x + d + 1, y + d + 1}, c);
            }
            // Numbers appear only above a 5-pixel radius; they are 1-based, placed above and right
            // of the lamp and dimmed from the port colour.
            if (d > 5) {
                TTextDatas& label = LampLabel(k + 1);
                const TFloatPoint at{p.X + d + 1 + label.HalfWidth() * scale, p.Y - d - label.HalfHeight() * scale};
                label.Draw(Buffer, at, Tint(colour, 160), scale);
            }
        }
    }
}

}  // namespace glimora
