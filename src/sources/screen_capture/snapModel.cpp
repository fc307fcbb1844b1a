/*
 * Keeps the selection rectangle and its eight corner bars, turns a drag of one corner into a new
 * clamped selection, and prepares the magnifier's source area, position and picture. MouseDown
 * records the start point and rectangle. MouseMove offsets the dragged corner's two edges from
 * that start, then recomputes the bars and repaints the overlay. MouseUp clears the corner. The
 * bars must be recomputed after every change to SelRect, because hit tests, the overlay and the
 * window's mask all read them.
 */
#include "sources/screen_capture/snapModel.h"

#include <algorithm>

#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// The magnifier is given a 220 x 220 square when placed: its 200-pixel picture plus the 20-pixel
// text strip.
constexpr int32_t kArea = TsnapModel::MagnifierSize + TsnapModel::MagnifierTextHeight;
// The 18-pixel gap keeps the magnifier clear of the bars, which stick 8 pixels out from the
// selection.
constexpr int32_t kGap = TsnapModel::BarThickness + 10;

}  // namespace

TsnapModel::TsnapModel()
{
    ComputeHandles(SelRect.Left, SelRect.Top, SelRect.Right, SelRect.Bottom);
    // The 200 x 200 magnifier picture is 4 times the 50 x 50 source area.
    FMagnifier.SetSize(MagnifierSize, MagnifierSize);
    FMagnifier.Clear();
}

void TsnapModel::SetScreenSize(int32_t Width, int32_t Height)
{
    ScreenWidth = Width;
    ScreenHeight = Height;
    FOverlay.SetSize(Width, Height);
    // Zero pixels of the overlay become transparent when it is drawn over the frozen screen, so
    // only the bars cover the screen.
    FOverlay.OuterColor = 0;
    FOverlay.DrawMode = TDrawMode::dmTransparent;
    PaintOverlay();
}

void TsnapModel::ComputeHandles(int32_t L, int32_t T, int32_t R, int32_t B)
{
    constexpr int32_t n = BarLength, t = BarThickness;
    // Each corner has a horizontal bar and then a vertical bar. Both lie just outside the
    // selection, are t thick and reach n inward. For L = T = 20 this gives the top-left pair
    // {12,12,44,20} and {12,12,20,44}.
    Bars = {TRect{L - t, T - t, L + n, T}, TRect{L - t, T - t, L, T + n},
            TRect{R - n, T - t, R + t, T}, TRect{R, T - t, R + t, T + n},
            TRect{R - n, B, R + t, B + t}, TRect{R, B - n, R + t, B + t},
            TRect{L - t, B - n, L, B + t}, TRect{L - t, B, L + n, B + t}};
}

int32_t TsnapModel::HitCorner(TPoint P) const
{
    for (size_t i = 0; i < Bars.size(); ++i) {
        const TRect& r = Bars[i];
        // The test is half-open, the first bar that matches wins, and its index divided by 2 is
        // the corner.
        if (P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom)
            return int32_t(i / 2);
    }
    return -1;
}

bool TsnapModel::MouseDown(TPoint P)
{
    const int32_t corner = HitCorner(P);
    if (corner < 0)
        return false;
    Corner = corner;
    FDownPoint = P;
    // Moves are measured from the drag's start rather than added step by step, so they do not pile
    // up rounding or clamping.
    FDownRect = SelRect;
    Dragging = true;
    PaintOverlay();
    return true;
}

bool TsnapModel::MouseMove(TPoint P, bool LeftButton)
{
    if (!Dragging)
        return false;
    // A move seen without the left button means the release was missed, so the drag ends.
    if (!LeftButton) {
        MouseUp();
        return false;
    }
    const int32_t dx = P.X - FDownPoint.X, dy = P.Y - FDownPoint.Y;
    TRect r = SelRect;
    const TRect& d = FDownRect;
    const bool left = Corner == 0 || Corner == 3, top = Corner == 0 || Corner == 1;
    // Each dragged edge keeps at least one pixel from the opposite edge. For example, dragging the
    // top-left corner 300 pixels right from Left = 20 with Right = 200 gives Left = min(320, 199)
    // = 199.
    if (left)
        r.Left = std::min(d.Left + dx, r.Right - 1);
    else
        r.Right = std::max(d.Right + dx, r.Left + 1);
    if (top)
        r.Top = std::min(d.Top + dy, r.Bottom - 1);
    else
        r.Bottom = std::max(d.Bottom + dy, r.Top + 1);
    // Clamping to the screen comes after the edge moves, so a corner dragged off screen stops at
    // the edge.
    r.Right = std::min(r.Right, ScreenWidth);
    r.Bottom = std::min(r.Bottom, ScreenHeight);
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    SelRect = r;
    ComputeHandles(r.Left, r.Top, r.Right, r.Bottom);
    PaintOverlay();
    // OnSelect is called only after the bars and overlay already match the new selection.
    if (OnSelect)
        OnSelect(SelRect);
    return true;
}

void TsnapModel::MouseUp()
{
    Corner = -1;
    Dragging = false;
    PaintOverlay();
}

TRect TsnapModel::MagnifierSource() const
{
    // The 50-pixel square takes in the dragged corner's outer bar edge. For the top-left corner of
    // {20,20,…} it is {12,12,62,62}; for the other corners the square ends at the outer edge
    // instead.
    constexpr int32_t s = MagnifierSourceSize, t = BarThickness;
    const TRect& r = SelRect;
    TPoint p;
    switch (Corner) {
    case 0: p = {r.Left - t, r.Top - t}; break;
    case 1: p = {r.Right + t - s, r.Top - t}; break;
    case 2: p = {r.Right + t - s, r.Bottom + t - s}; break;
    case 3: p = {r.Left - t, r.Bottom + t - s}; break;
    default: return TRect{};
    }
    return TRect{p.X, p.Y, p.X + s, p.Y + s};
}

TPoint TsnapModel::PlaceMagnifier(const TRect& Sel) const
{
    const int32_t w = Sel.Width(), h = Sel.Height();
    // A selection larger than 220 in both directions centres the magnifier inside it. For
    // {0,0,400,300} the result is (90, 40).
    if (w > kArea && h > kArea)
        return {Sel.Left + (w - kArea) / 2, Sel.Top + (h - kArea) / 2};
    TPoint p;
    // A narrow selection puts the magnifier to its right, centred vertically and kept on screen
    // vertically. When it would pass the right edge, it moves to the left of the selection.
    if (w <= kArea) {
        p = {Sel.Right + kGap, Sel.Top + (h - kArea) / 2};
        if (p.Y < 0)
            p.Y = 0;
        if (p.Y + kArea > ScreenHeight)
            p.Y = ScreenHeight - kArea - kGap;
        if (p.X + kArea > ScreenWidth)
            p.X = Sel.Left - kGap - kArea;
        return p;
    }
    // A selection that is wide but short puts the magnifier centred below it, or above it when
    // there is no room below.
    p = {Sel.Left + (w - kArea) / 2, Sel.Bottom + kGap};
    if (p.Y + kArea > ScreenHeight)
        p.Y = Sel.Top - kGap - kArea;
    return p;
}

std::string TsnapModel::MagnifierText() const
{
    return Format("%s:%d %s:%d", {std::string(LangStr(Swidth)), SelRect.Width(), std::string(LangStr(SHeight)),
                                  SelRect.Height()});
}

void TsnapModel::PaintOverlay()
{
    // Until SetScreenSize has sized the overlay there is nothing to paint.
    if (FOverlay.Empty())
        return;
    // The overlay is cleared to zero and the bars are filled with colour, the dragged corner's
    // bars in DraggedBarColor.
    FOverlay.Clear(0);
    for (size_t i = 0; i < Bars.size(); ++i)
        FOverlay.FillRectS(Bars[i], int32_t(i / 2) == Corner ? DraggedBarColor : BarColor);
}

void TsnapModel::DrawMagnifier()
{
    const TRect src = MagnifierSource();
    // Without a dragged corner the previous picture is kept.
    if (src.IsEmpty())
        return;
    FMagnifier.Clear();
    // Parts of the area beyond the screen stay black.
    const TRect inside = IntersectRect(src, FFrozen.BoundsRect());
    // Maps a screen rectangle into the picture by offsetting it from the source area and
    // multiplying by 4. With src {-8,-8,42,42}, the on-screen part {0,0,42,42} lands at
    // {32,32,200,200}.
    auto scaled = [&src](const TRect& r) {
        return TRect{(r.Left - src.Left) * MagnifierZoom, (r.Top - src.Top) * MagnifierZoom,
                     (r.Right - src.Left) * MagnifierZoom, (r.Bottom - src.Top) * MagnifierZoom};
    };
    if (!inside.IsEmpty()) {
        FMagnifier.Draw(scaled(inside), inside, FFrozen);
        // The bars are drawn over the frozen screen, so the enlarged view shows where the
        // selection edge lies.
        const TRect bars = IntersectRect(src, FOverlay.BoundsRect());
        if (!bars.IsEmpty())
            FMagnifier.Draw(scaled(bars), bars, FOverlay);
    }
}

}  // namespace glimora
