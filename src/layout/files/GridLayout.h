// A whole wired grid layout without a drawing: one lamp per cell of a
// Cols x Rows grid fitted into the play data's 1024 x 768 plane, enough
// four-port controllers for all of them, and port chains, labels and wires
// in the chosen wiring order. Also the cell order of a rectangular module
// block for the layout editor's module placement.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/Types.h"

namespace glimora {

class TLEDControlHelper;
class TPlayData;

GLIMORA_EXCEPTION(EGridLayoutError, Exception);

inline constexpr int32_t MaxGridSide = 2000;
// The ports the generator makes hold this many lamps.
inline constexpr int32_t GridPortCapacity = 1024;

// The grid's place in the 1024 x 768 plane: the same cell size on both axes,
// the grid centred. Lamp (C, R) lies at (C x Cell + OffsetX, R x Cell + OffsetY).
struct TGridGeometry {
    float Cell = 0;
    float OffsetX = 0;
    float OffsetY = 0;
};
TGridGeometry GridGeometry(int32_t Cols, int32_t Rows);

// Visits every cell of a Cols x Rows grid once, in wiring order: lines are
// rows (ByRows) or columns; Corner 0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right picks the side the lines are taken from and their one-way
// direction. With Snake a line's direction follows the parity of its own
// index (even lines run away from corners 0 and 3), not its place in the
// visiting order. A Corner outside 0..3 visits nothing.
template <class TVisit>
void VisitGridOrder(int32_t Cols, int32_t Rows, int32_t Corner, bool ByRows, bool Snake, TVisit&& Visit)
{
    if (Corner < 0 || Corner > 3 || Cols < 1 || Rows < 1)
        return;
    const bool left = Corner == 0 || Corner == 2, top = Corner == 0 || Corner == 1;
    const bool evenUp = Corner == 0 || Corner == 3;
    const int32_t lines = ByRows ? Rows : Cols, length = ByRows ? Cols : Rows;
    const bool linesUp = ByRows ? top : left;
    const bool oneWayUp = ByRows ? left : top;
    for (int32_t l = 0; l < lines; ++l) {
        const int32_t line = linesUp ? l : lines - 1 - l;
        const bool up = Snake ? ((line % 2 == 0) == evenUp) : oneWayUp;
        for (int32_t k = 0; k < length; ++k) {
            const int32_t along = up ? k : length - 1 - k;
            if (ByRows)
                Visit(along, line);
            else
                Visit(line, along);
        }
    }
}

// What a generated layout holds, for the caller's views.
struct TGridLayoutResult {
    int32_t Controllers = 0;
    int32_t Chains = 0;
};

// Replaces the play data and the wiring model by a Cols x Rows grid layout:
// the lamps row by row, N = ceil(Cols x Rows / (4 x PortPixels)) controllers
// "C1".."CN" of four 1024-lamp ports, and chains of PortPixels lamps in the
// wiring order, each starting at its label point and labelled "%d-p%d" by
// controller and port. Cols and Rows must lie in 1..MaxGridSide and
// PortPixels in 1..GridPortCapacity; otherwise EGridLayoutError is raised
// and nothing changes. Everything is built aside first, so running out of
// memory also leaves both as they were.
TGridLayoutResult CreateGridLayout(TPlayData& PlayData, TLEDControlHelper& Root, int32_t Cols, int32_t Rows,
                                   int32_t PortPixels, int32_t Corner, bool ByRows, bool Snake);
// CreateGridLayout's refusal, for a caller that asks the user before it.
void CheckGridLayout(int32_t Cols, int32_t Rows, int32_t PortPixels);

// The cells of a Width x Height module block in wiring order: the lines are
// taken from the corner's side (Corner 0 top-left, 1 top-right, 2
// bottom-left, 3 bottom-right), the first runs away from the corner and,
// with Snake, each next one the other way from the one before. Column a and
// row b land on cell ((HSpacing + 1) x a, (VSpacing + 1) x b). Empty for a
// side below 1 or a negative spacing.
std::vector<TPoint> ModuleBlockCells(int32_t Width, int32_t Height, int32_t Corner, bool ByRows, bool Snake,
                                     int32_t HSpacing, int32_t VSpacing);

}  // namespace glimora
