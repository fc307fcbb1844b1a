// The geometry of point editing that needs no editor state: the positions a
// run of points takes, the order in which a filled rectangle's cells join
// the chain, the cells a dragged rectangle covers, and the mirrors and the
// quarter turn of a held block of points (a pasted copy or a module).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/FloatTypes.h"
#include "platform/Types.h"
#include "wiring/LnfHelperUnit.h"

namespace glimora {

// The positions a run from the chain's last cell to Target adds, in order,
// ending at Target. Along a row or a column every cell between; otherwise one
// position per cell along the longer axis, the other coordinate following
// the straight line (fractional: the caller rounds it to a cell when lamps
// snap to the grid).
std::vector<TFloatPoint> RunPositions(TPoint Last, TPoint Target);

// An oriented cell rectangle as the fill takes it: Left/Top is the start
// corner's side, Right/Bottom the far side, one past the last cell on the
// sides that grow (see FillCells). Corner: 0 top-left to bottom-right, 1
// top-right to bottom-left, 2 bottom-right to top-left, 3 bottom-left to
// top-right.
struct TOrientedCells {
    TRect Rect;
    int32_t Corner = 0;
};

// Corner code of an oriented rectangle, from the order of its edges.
int32_t CornerOf(const TRect& Oriented);

// Visits the cells of an oriented rectangle from its start corner towards
// the far corner, line by line (rows with ByRows, else columns), every
// second line backwards with Zigzag. GridW and GridH bound the shrink of
// clamped edges.
void FillCells(const TRect& Oriented, int32_t Corner, int32_t GridW, int32_t GridH, bool ByRows, bool Zigzag,
               const std::function<void(int32_t X, int32_t Y)>& Visit);

// The cells a rectangle dragged from Start to End (image pixels, cell c at
// pixel (c + 1) x CellSize) covers: each corner snaps to its nearest cell.
// Oriented keeps the drag's direction; Cells is the normalised rectangle
// (right and bottom exclusive) clipped to the grid, empty when nothing of it
// lies inside.
struct TBandCells {
    TOrientedCells Oriented;
    TRect Cells;
};
TBandCells BandToCells(TFloatPoint Start, TFloatPoint End, int32_t CellSize, int32_t GridW, int32_t GridH);

// What a key does to a held block.
enum class TBlockOp { MirrorVertical, MirrorHorizontal, QuarterTurn };

// A held block of points: the points (cells; exact positions follow the
// mirrors and the turn), their rectangle, the cell lists that go with them
// (point groups of a copy, preview cells of a module) and the turn count.
struct TBlockRef {
    TLnfDataList& Points;
    TRect& Rect;
    std::span<std::vector<TPoint>> CellLists;
    int32_t& Turns;
};

// Mirrors the block inside its rectangle or turns it a quarter turn
// ((x, y) becomes (W - y, x), W the width before the turn); then moves it to
// start at cell (0, 0) with display positions cell x CellSize, and the cell
// lists to start at 0 on both axes. A turn also counts the turns modulo 4
// and shifts block and rectangle so that the block turns about the corner
// that follows the mouse: by (-(w - 1), 0), (-(w - 1), -(h - 1)),
// (0, -(h - 1)) or not at all, w and h being the new width and height.
void TransformBlock(TBlockRef Block, TBlockOp Op, int32_t CellSize);

}  // namespace glimora
