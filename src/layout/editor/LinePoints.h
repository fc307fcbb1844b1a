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
#include "layout/editor/LayoutEditHost.h"
#include "layout/editor/LineModel.h"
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

// The offsets from the selection, in visiting order, of an array of
// Columns x Rows blocks BW x BH cells apart growing from start corner Corner
// (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right), line by line
// (rows with ByRows, else columns), every second line backwards with Snake.
// The first offset is always (0, 0).
std::vector<TPoint> ArrayOffsets(int32_t Corner, int32_t Columns, int32_t Rows, int32_t BW, int32_t BH, bool Snake,
                                 bool ByRows);

// ----------------------------------------------------------- point editing

// Keys the point editing takes from the view.
enum class TPointKey { Other, V, H, S, Space, Enter, Escape, Delete, Shift, Alt };

// A block that follows the mouse until it is placed: a pasted copy or a
// module. Its cells are placed relative to the clicked cell.
struct THeldBlock {
    TLnfDataList Points{true};
    TRect Rect;
    std::vector<std::vector<TPoint>> CellLists;
    int32_t Turns = 0;
    bool Pasted = false;  // a pasted copy makes a controller when there is none

    TBlockRef Ref() { return TBlockRef{Points, Rect, CellLists, Turns}; }
};

// The mouse and keyboard editing of the layout editor's points: an input
// state machine fed with image coordinates (pixels of the view's image,
// cell c at (c + 1) x 10), buttons, modifiers and keys. It works on the
// editor's model and keeps only the state of the gestures under way.
class TLinePoints {
public:
    explicit TLinePoints(TLineModel& Line) : L(Line) {}
    TLinePoints(const TLinePoints&) = delete;
    TLinePoints& operator=(const TLinePoints&) = delete;

    TLineModel& L;
    float FViewScale = 1.0f;  // view pixels per image pixel, for the hit tests

    // Two-click modes.
    TPoint FClickA{0, 0};
    TPoint FClickB{0, 0};
    int32_t FClickCount = 0;
    uint8_t FShiftHeld = 0;
    uint8_t FAltHeld = 0;
    uint8_t FPendingDelete = 0;
    int32_t FPlacementLimit = 0;
    // The mode 3 cursor after the first click: 207, else 203.
    int32_t FReverseCursor = 203;
    // Point drag.
    uint8_t FPointDragging = 0;
    uint8_t FSingleClickSelect = 0;
    TFloatPoint FPointDragFrom{0, 0};
    TFloatPoint FPointDragLast{0, 0};
    TFloatPoint FPressPos{0, 0};
    // Scaling frame: left, top, right, bottom in cells.
    uint8_t FScaling = 0;
    float FScaleFrame[4] = {};
    float FScaleStartW = 0;
    float FScaleStartH = 0;
    int32_t FScaleHandle = 0;  // the handle being dragged; 0 none
    float FScaleDragFrame[4] = {};
    TFloatPoint FScaleDragMouse{0, 0};
    // The held block and the cell it follows.
    std::unique_ptr<THeldBlock> FHeld;
    TPoint FHeldCell{-1, -1};

    // ------------------------------------------------------------ view events
    void MouseDown(const TFloatPoint& Point, const TLineShift& Shift);
    void MouseMove(const TFloatPoint& Point, const TLineShift& Shift);
    void MouseUp(const TFloatPoint& Point, const TLineShift& Shift);
    void KeyDown(TPointKey Key, const TLineShift& Shift);
    void KeyUp(TPointKey Key);

    // ------------------------------------------------------------- actions
    void ActionInsertExecute();
    void ActionSelectExecute();
    void ActionQuFanExecute();
    void actionLinkExecute();
    void N15Click();
    void actAllExecute();
    void actDelExecute();
    void actVMirrorExecute() { MirrorSelectionVertical(); }
    void actHMirrorExecute() { MirrorSelectionHorizontal(); }

    // ------------------------------------------ clipboard and what it ends
    // A cut waits for the next rectangle selection in select mode.
    uint8_t FPendingCut = 0;
    void actionCopyExecute();
    void actionCutExecute();
    void actionParsteExecute();
    // The port menu's copy, cut and paste of the current port's points.
    void N30Click();
    void N31Click();
    void N32Click();
    // The form's undo and redo: the cut waiting for its rectangle and the
    // block in hand belong to the model being left, so both end with it.
    void ActionUndoExecute();
    void ActionRedoExecute();
    // Ends a paste that follows the mouse and the view's drag-to-pan mode.
    void CancelDrag();
    // Ends a module block that follows the mouse.
    void CancelPlacement();
    void FinishEdit();

    // ---------------------------------------------------------- operations
    int32_t PortLimitOf(const TCom* Port) const;
    // The cell of the grid node within 3 view pixels of the point.
    bool CellAtNode(const TFloatPoint& Point, TPoint& Cell) const;
    // Cell numbered from 1.
    void AddPointAt(TPoint Node);
    void AddOnePoint(int32_t X, int32_t Y) { AddPointRaw(X, Y); }
    void AddPointRaw(int32_t X, int32_t Y);
    void AddPointAtClick(TPoint Cell);
    void FillRect(const TRect& Oriented, int32_t Corner);
    void SelectInRect(const TRect& Cells);
    bool DeselectInRect(const TRect& Cells);
    void MoveSelection(int32_t DX, int32_t DY);
    void MirrorSelectionVertical();
    void MirrorSelectionHorizontal();
    void ClearSelection(bool Redraw);
    void SelectPortOfLastSelected();
    void DeleteSelectedPoints();
    void DeleteSelection();
    // True when the block collides and nothing was placed.
    bool PlacePoints(const std::vector<TPoint>& Cells, int32_t DX, int32_t DY, TLnfDataList* Out);
    void PlaceModule(const std::vector<std::vector<TPoint>>& Chains, int32_t DX, int32_t DY);
    bool BlockCollides(const std::vector<TPoint>& Cells, int32_t DX, int32_t DY) const;
    // Hands a block to the mouse; placing starts with the next click.
    void HoldBlock(std::unique_ptr<THeldBlock> Block);
    void DropHeldBlock();
    void TurnHeldBlock(TBlockOp Op);
    // Copies of the selected block, Wide across and High down at most, as
    // far as the layout has room from the start corner; the selection stands
    // at the first position.
    void PlaceArray(int32_t Corner, int32_t Wide, int32_t VSpace, int32_t HSpace, uint8_t Snake, uint8_t ByRows,
                    int32_t High);

    // Scaling.
    bool BeginScale();
    int32_t ScaleHandleAt(const TFloatPoint& Point) const;
    void BeginScaleFrame(const TFloatPoint& Point);
    void DragScaleFrame(const TFloatPoint& Point);
    void ApplyScale();
    void CancelScale();

    // ------------------------------------ module blocks and block fills
    // Holds a Width x Height block of new points in wiring order for
    // placement with the mouse (ModuleBlockCells gives the cells).
    void BuildGridLayout(int32_t Width, int32_t Height, int32_t Corner, bool ByRows, bool Snake,
                         int32_t HSpacing, int32_t VSpacing);
    // Fills the cells of an oriented rectangle (start corner's sides first,
    // far sides one past the last cell) that lie in the layout, in the
    // editor's link order; a rectangle with no cell in the layout adds
    // nothing. Either way the marked size node is cleared.
    void FillCellRect(const TRect& Rect);

    // The selected points' exact positions: left, top, right, bottom.
    bool SelectionBounds(float Bounds[4]) const;
    // Every gesture under way ends; used by the mode actions.
    void EndGestures();

private:
    TLayoutEditHost* Host() const { return dynamic_cast<TLayoutEditHost*>(L.FHost); }
    bool AlignOn() const;
    // The first port with room becomes current; with none, a new controller.
    void EnsureCurrentPort();
    // Steps on until the current port has room; false when no port ever will.
    bool AdvanceUntilRoom(int32_t Needed);
    TLnfData* NewPoint(int32_t X, int32_t Y);
    void Mark(const TLnfData* P, uint8_t Value);
    void RebuildLabels();
    void FinishBand(const TLineShift& Shift);
    bool SelectOrDragPoint(const TFloatPoint& Point, const TLineShift& Shift);
    void StartPointDrag(const TFloatPoint& Point);
    void DropDraggedPoints();
    void TwoClick(const TFloatPoint& Point);
    void LinkAt(TPoint Cell);
    void SelectRun(TPoint A, TPoint B);
    void ReverseRun(TPoint A, TPoint B);
    TCom* PortNear(const TFloatPoint& Point, float Radius) const;
    void AfterPointsMoved();
    void MirrorSelection(bool Vertical);
    void ModeAction(uint8_t Mode, bool ClearsSelection);
    void PlaceHeldBlock(TPoint Cell);
    void KeepPastedBlock();
    void CopyCurrentPort(bool Cut);
    void StepHistory(bool Undo);

    bool FLabelsHeld = false;
};

// The point editor that drives a form's view, made on first use.
TLinePoints& PointEditorOf(class TLineFrame& Frame);

}  // namespace glimora
