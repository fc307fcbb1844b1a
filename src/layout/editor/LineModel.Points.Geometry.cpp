// Point-editing geometry that needs no editor state.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "layout/editor/LinePoints.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// Returns 1 for positive, -1 for negative and 0 for zero, so a step direction can be multiplied by
// a count.
int32_t Sign(int32_t V) { return V > 0 ? 1 : (V < 0 ? -1 : 0); }

}  // namespace

// Builds the lamp positions from Last to Target, leaving out Last and ending on Target, one
// position per unit step along the longer axis. Equal points give an empty run. For example, Last
// (0,0) and Target (4,2) step along X with slope 0.5 and give (1,0.5), (2,1), (3,1.5), (4,2).
std::vector<TFloatPoint> RunPositions(TPoint Last, TPoint Target)
{
    std::vector<TFloatPoint> run;
    const int32_t dx = Target.X - Last.X, dy = Target.Y - Last.Y;
    if (dx == 0 && dy == 0)
        return run;
    // Stepping along the longer axis leaves no gap between the lamps; the
    // shorter one follows the line.
    const bool alongX = std::abs(dx) >= std::abs(dy);
    const int32_t steps = alongX ? std::abs(dx) : std::abs(dy);
    // The slope is divided by the absolute length, so its sign comes from the shorter axis, while
    // Sign() gives the direction of the longer one.
    const double slope = alongX ? double(dy) / std::abs(dx) : double(dx) / std::abs(dy);
    run.reserve(size_t(steps));
    for (int32_t k = 1; k <= steps; ++k) {
        const double along = alongX ? Last.X + Sign(dx) * k : Last.Y + Sign(dy) * k;
        const double across = (alongX ? Last.Y : Last.X) + slope * k;
        run.push_back(alongX ? TFloatPoint{float(along), float(across)} : TFloatPoint{float(across), float(along)});
    }
    // Puts the last position exactly on Target so rounding in the slope sum cannot move it. The
    // run here has at least one element, because the zero-length case returned above.
    run.back() = TFloatPoint{float(Target.X), float(Target.Y)};
    return run;
}

// Gives the corner an oriented rectangle grows from. 0 covers Left <= Right, and also Left ==
// Right with Top > Bottom. 1 is Left > Right with Top < Bottom, 2 is Left > Right with Top >=
// Bottom, and 3 is Left < Right with Top > Bottom.
int32_t CornerOf(const TRect& R)
{
    if (R.Left > R.Right)
        return R.Top >= R.Bottom ? 2 : 1;
    if (R.Left < R.Right && R.Top > R.Bottom)
        return 3;
    return 0;
}

// Calls Visit once for each cell of the oriented rectangle. It starts at r.Left/r.Top and walks
// toward r.Right/r.Bottom, line by line: rows when ByRows is set, otherwise columns. With Zigzag,
// each odd line runs backwards.
void FillCells(const TRect& Oriented, int32_t Corner, int32_t GridW, int32_t GridH, bool ByRows, bool Zigzag,
               const std::function<void(int32_t X, int32_t Y)>& Visit)
{
    // The growing sides lie one past their last cell; bring them onto it.
    TRect r = Oriented;
    // Corner 0 also pulls Left/Top back by one when they sit at or past the grid size, and leaves
    // Right/Bottom alone at zero. Corners 1 to 3 decrement without any check.
    switch (Corner) {
    case 0:
        if (r.Right > 0)
            --r.Right;
        if (r.Bottom > 0)
            --r.Bottom;
        if (r.Left >= GridW)
            --r.Left;
        if (r.Top >= GridH)
            --r.Top;
        break;
    case 1:
        --r.Left;
        --r.Bottom;
        break;
    case 2:
        --r.Left;
        --r.Top;
        break;
    case 3:
        --r.Right;
        --r.Top;
        break;
    // An unknown corner visits no cell.
    default:
        return;
    }
    const int32_t sx = Sign(r.Right - r.Left), sy = Sign(r.Bottom - r.Top);
    // Both counts are inclusive. For example, r {0,0,2,1} ByRows gives 2 lines of 3 cells. With
    // Zigzag, row 0 visits x 0,1,2 and row 1 visits x 2,1,0.
    const int32_t lines = ByRows ? std::abs(r.Bottom - r.Top) + 1 : std::abs(r.Right - r.Left) + 1;
    const int32_t length = ByRows ? std::abs(r.Right - r.Left) + 1 : std::abs(r.Bottom - r.Top) + 1;
    for (int32_t l = 0; l < lines; ++l) {
        const bool backwards = Zigzag && (l % 2) == 1;
        for (int32_t k = 0; k < length; ++k) {
            const int32_t along = backwards ? length - 1 - k : k;
            if (ByRows)
                Visit(r.Left + sx * along, r.Top + sy * l);
            else
                Visit(r.Left + sx * l, r.Top + sy * along);
        }
    }
}

// Turns a band in image coordinates into an oriented rectangle, for filling, and a grid-clipped
// cell rectangle, for selecting. A coordinate maps to cell Round(c/size)-1, the inverse of the
// (cell+1)*size display position. With size 10, start (40,20) and end (10,10) give x0=3, y0=1,
// x1=0, y1=0, so Oriented becomes {4,2,0,0} with corner 2. FillCells then walks it from (3,1) back
// to (0,0).
TBandCells BandToCells(TFloatPoint Start, TFloatPoint End, int32_t CellSize, int32_t GridW, int32_t GridH)
{
    // A cell size of zero or less falls back to 10, so the division never fails.
    const double size = CellSize > 0 ? CellSize : 10;
    const int32_t x0 = int32_t(Round(Start.X / size)) - 1, y0 = int32_t(Round(Start.Y / size)) - 1;
    const int32_t x1 = int32_t(Round(End.X / size)) - 1, y1 = int32_t(Round(End.Y / size)) - 1;
    TBandCells band;
    TRect& o = band.Oriented.Rect;
    // Each growing side one past its last cell, as the size dialog builds it.
    if (x1 >= x0) {
        o.Left = x0;
        o.Right = x1 + 1;
    } else {
        o.Left = x0 + 1;
        o.Right = x1;
    }
    if (y1 >= y0) {
        o.Top = y0;
        o.Bottom = y1 + 1;
    } else {
        o.Top = y0 + 1;
        o.Bottom = y1;
    }
    band.Oriented.Corner = CornerOf(o);
    // Cells is normalised, with right and bottom exclusive, and clipped to [0,GridW) by [0,GridH).
    band.Cells = TRect{std::max(std::min(x0, x1), 0), std::max(std::min(y0, y1), 0),
                       std::min(std::max(x0, x1) + 1, GridW), std::min(std::max(y0, y1) + 1, GridH)};
    // A band wholly outside the grid clips to nothing and is replaced by a default rectangle.
    if (band.Cells.Right <= band.Cells.Left || band.Cells.Bottom <= band.Cells.Top)
        band.Cells = TRect{};
    return band;
}

namespace {

// Smallest and largest coordinates over all lists; false when they are empty.
bool CellListBounds(std::span<std::vector<TPoint>> Lists, TPoint& Lo, TPoint& Hi)
{
    bool any = false;
    for (const auto& l : Lists)
        for (const TPoint& p : l) {
            // The first point seeds both bounds; every later point only widens them.
            Lo = any ? TPoint{std::min(Lo.X, p.X), std::min(Lo.Y, p.Y)} : p;
            Hi = any ? TPoint{std::max(Hi.X, p.X), std::max(Hi.Y, p.Y)} : p;
            any = true;
        }
    return any;
}

// Shifts every point so the smallest X and Y become zero. With no points the loop does no work, so
// whatever lo holds is never applied.
void NormaliseCellLists(std::span<std::vector<TPoint>> Lists)
{
    TPoint lo, hi;
    CellListBounds(Lists, lo, hi);
    for (auto& l : Lists)
        for (TPoint& p : l) {
            p.X -= lo.X;
            p.Y -= lo.Y;
        }
}

// Mirrors the points inside their own bounds, or turns them with (x,y) to (-y,x), then moves them
// back to a zero origin. For example, with lo.Y 3 and hi.Y 7, a vertical mirror sends y 4 to 6.
void TransformCellLists(std::span<std::vector<TPoint>> Lists, TBlockOp Op)
{
    TPoint lo, hi;
    CellListBounds(Lists, lo, hi);
    for (auto& l : Lists)
        for (TPoint& p : l) {
            switch (Op) {
            case TBlockOp::MirrorVertical: p.Y = lo.Y + hi.Y - p.Y; break;
            case TBlockOp::MirrorHorizontal: p.X = lo.X + hi.X - p.X; break;
            // The turn can make coordinates negative; the normalisation below brings them back.
            case TBlockOp::QuarterTurn: p = TPoint{-p.Y, p.X}; break;
            }
        }
    NormaliseCellLists(Lists);
}

}  // namespace

// Mirrors or turns the block's points in cell units inside Block.Rect, whose right and bottom are
// exclusive, then moves them to the origin. For a quarter turn it also advances Turns and anchors
// the rectangle for the new turn. The cell size is applied only at the end, after every cell-unit
// step.
void TransformBlock(TBlockRef Block, TBlockOp Op, int32_t CellSize)
{
    TLnfDataList& points = Block.Points;
    const TRect before = Block.Rect;
    for (int i = 0; i < points.Count(); ++i) {
        TLnfData* p = points.Items(i);
        switch (Op) {
        case TBlockOp::MirrorVertical:
            // With Top 0 and Bottom 3, y 0 becomes 2 and y 2 becomes 0, so the rows swap inside
            // the rectangle.
            p->FCellY = before.Top + before.Bottom - p->FCellY - 1;
            p->FExactY = float(before.Top + before.Bottom) - p->FExactY - 1;
            break;
        case TBlockOp::MirrorHorizontal:
            p->FCellX = before.Left + before.Right - p->FCellX - 1;
            p->FExactX = float(before.Left + before.Right) - p->FExactX - 1;
            break;
        case TBlockOp::QuarterTurn: {
            const int32_t w = before.Width();
            const int32_t x = p->FCellX, y = p->FCellY;
            p->FCellX = w - y;
            p->FCellY = x;
            const float ex = p->FExactX, ey = p->FExactY;
            p->FExactX = float(w) - ey;
            p->FExactY = ex;
            break;
        }
        }
    }
    // The same normalisation as a fresh copy.
    const TRect bounds = points.BoundsRect();
    points.Offset(-bounds.Left, -bounds.Top);
    Block.Rect = TRect{0, 0, bounds.Width(), bounds.Height()};
    // A block with no points keeps the old rectangle with width and height swapped. Turns counts 0
    // to 3. The shift sets the anchor cell for each turn: with w=3 and h=2 at turn 1, the shift is
    // (-2,0) and Rect becomes {-2,0,1,2}.
    if (Op == TBlockOp::QuarterTurn) {
        if (points.Count() == 0)
            Block.Rect = TRect{0, 0, before.Height(), before.Width()};
        Block.Turns = (Block.Turns + 1) % 4;
        const int32_t w = Block.Rect.Width(), h = Block.Rect.Height();
        TPoint shift;
        switch (Block.Turns) {
        case 1: shift = {-(w - 1), 0}; break;
        case 2: shift = {-(w - 1), -(h - 1)}; break;
        case 3: shift = {0, -(h - 1)}; break;
        default: break;
        }
        points.Offset(shift.X, shift.Y);
        Block.Rect = TRect{shift.X, shift.Y, shift.X + w, shift.Y + h};
    }
    points.Zoom(float(CellSize));
    // The cell lists are transformed against their own bounds and end at a zero origin, without
    // the per-turn shift.
    TransformCellLists(Block.CellLists, Op);
}

}  // namespace glimora
