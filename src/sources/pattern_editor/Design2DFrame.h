// The cell grid a frame is shown and edited on: one cell per layout position,
// drawn as a square of FCellWidth image pixels on an image view, with grid
// lines, a selection rectangle that snaps to whole cells, the cell under the
// mouse, and, while Ctrl is held, the wiring's port chains with lamp numbers.
//
// Everything but the cursor and the repaint request works without a window:
// the coordinate maps come from a TImgViewState (the view's own, or one a
// caller hands in), the mouse handlers take plain TMouseInfo records and the
// painter draws into any buffer.
#pragma once

#include <QPointer>
#include <Qt>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/ControlTypes.h"
#include "platform/Bitmap32.h"
#include "platform/FloatTypes.h"
#include "platform/Objects.h"
#include "platform/Types.h"

namespace glimora {

class TCharDataFactory;
class TCustomImgView32Ex;
class TCustomLayer;
class TImgViewState;
class TLEDControlHelper;
class TTextDatas;
struct TLoadCost;

class TDesign2DFrame : public TObject {
public:
    // Part of the selection under the mouse.
    enum THitCode : int32_t {
        hcNone = 0,
        hcTopLeft = 1,
        hcTopRight = 2,
        hcBottomRight = 3,
        hcBottomLeft = 4,
        hcLeft = 5,
        hcTop = 6,
        hcRight = 7,
        hcBottom = 8,
        hcInside = 9,
    };

    // Grey of the grid and border lines.
    static constexpr TColor32 GridLineColor = 0xFF7F7F7F;
    // Port colours by port index mod 4, as colour words (red in the low byte).
    static constexpr TColor PortColors[4] = {0x0000C8, 0x00C800, 0xC80000, 0xC800C8};
    // Height of the lamp numbers at view scale 1, in image pixels.
    static constexpr float LabelSize = 1.25f;

    TDesign2DFrame();
    ~TDesign2DFrame() override;

    // ---------------------------------------------- what the owners read and set
    int32_t FCellWidth = 5;
    int32_t FCellHeight = 5;
    // Grid size in cells; changed through SetGridSize.
    int32_t FCols = 0;
    int32_t FRows = 0;
    // One pixel per cell; the owner draws the current frame into it.
    TBitmap32 FFrameBitmap;
    // Selection in cells, right and bottom exclusive.
    TRect FSelectionCells;
    // Read freely; changed through SetSelectionVisible, which reports it.
    bool FSelectionVisible = false;
    // Selection editing is on.
    bool FRegionMode = false;
    // Inner grid lines are drawn (where a cell is more than 3 view pixels).
    bool FGridLines = false;
    // False while the wiring overlay is shown (Ctrl held).
    bool FNormalPaint = true;
    // The wiring whose ports the overlay draws; not owned.
    TLEDControlHelper* FWiring = nullptr;

    // The cell under the mouse; -1 for a coordinate outside the grid.
    std::function<void(int32_t Col, int32_t Row)> OnCellMove;
    // Selection (or rubber band) size in cells while it is dragged.
    std::function<void(int32_t Width, int32_t Height)> OnSelectionSize;
    // The selection or its visibility changed.
    TNotifyEvent OnChange;

    // --------------------------------------------------------------- operations
    // Moves the grid's paint layer to View (none: detached) and takes over the
    // view's mouse-down, -move and -up events.
    void SetView(TCustomImgView32Ex* View);
    TCustomImgView32Ex* View() const;
    // The maps between view and image pixels without a view; a view given to
    // SetView takes precedence.
    void SetViewState(const TImgViewState* State) { FState = State; }
    void SetGridSize(int32_t Cols, int32_t Rows);
    // Both bitmaps opaque black.
    void ClearBitmaps();
    // What a window that shows a stack of Cost's counts on a grid holds for
    // its frames: the frame of every layer decoded, and both bitmaps at the
    // largest frame's size. Each window's ShowingCost counts it.
    static int64_t ShowingBytes(const TLoadCost& Cost);
    void SetSelectionVisible(bool Value);
    // Ends the wiring overlay.
    void ShowNormal();
    // Asks the view for a repaint (nothing without a view).
    void Repaint();

    // Mouse handlers, in view pixels.
    void MouseDown(const TMouseInfo& Mouse);
    void MouseMove(const TMouseInfo& Mouse);
    void MouseUp(const TMouseInfo& Mouse);

    // The grid painter: the normal pass or the wiring overlay by FNormalPaint.
    void PaintGrid(TBitmap32& Buffer);

    // Hit code of view point P against rectangle R in view pixels.
    static int32_t HitTest(const TRect& R, TPoint P);

    // ---------------------------------------------------------- state, for views
    TRect Selection() const { return FSelection; }
    int32_t HitCode() const { return FHitCode; }
    bool Dragging() const { return FDragging; }
    bool Creating() const { return FCreating; }
    // The rubber band in view pixels while a new selection is drawn.
    TRect BandRect() const;
    // The cursor the view shows for the current hit code.
    Qt::CursorShape CursorShape() const;
    // Selection in view pixels.
    TRect SelectionInView() const;
    // The grid's rectangle in view pixels.
    TFloatRect GridInView() const;
    // Laid-out number N (1-based), made the first time it is asked for.
    TTextDatas& LampLabel(int32_t N);
    // Counts repaint requests, with or without a view.
    int32_t RepaintCount() const { return FRepaintCount; }

private:
    const TImgViewState* State() const;
    float ViewScale() const;
    TFloatPoint ImageOrigin() const;
    void SetCursorShape();
    void FireCellMove(TPoint ViewPoint);
    TRect ClipCells(TRect C) const;
    TRect BandCells() const;
    void DragTo(TPoint P);
    void EndCreate();
    void EndDrag();

    void PaintNormal(TBitmap32& Buffer, bool Blended);
    void PaintCells(TBitmap32& Buffer, bool Blended);
    void PaintGridLines(TBitmap32& Buffer);
    void PaintSelection(TBitmap32& Buffer);
    void PaintBand(TBitmap32& Buffer);
    void PaintDotGrid(TBitmap32& Buffer);
    void PaintPorts(TBitmap32& Buffer);

    // Cleared by Qt should the view go first.
    QPointer<TCustomImgView32Ex> FView;
    TCustomLayer* FLayer = nullptr;
    const TImgViewState* FState = nullptr;
    TBitmap32 FCellBitmap;
    TRect FSelection;
    int32_t FHitCode = hcNone;
    bool FDragging = false;
    bool FCreating = false;
    TPoint FDownPoint;
    TPoint FCurrentPoint;
    TPoint FDragStart;
    TRect FSavedRect;
    std::unique_ptr<TCharDataFactory> FGlyphs;
    std::vector<std::unique_ptr<TTextDatas>> FLabels;
    int32_t FRepaintCount = 0;
    // Buffer column and row to cell maps of the last paint, reused while the
    // view neither zooms nor pans.
    std::vector<int32_t> FColOfX;
    std::vector<int32_t> FRowOfY;
};

}  // namespace glimora
