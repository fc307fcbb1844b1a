// The view's mouse and keys as one state machine over the editor's model.
#include <algorithm>
#include <cmath>

#include "layout/editor/LinePoints.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

bool Near(const TLnfData* P, const TFloatPoint& Point, float Radius)
{
    // A square hit test on display coordinates; a point exactly Radius away on an axis still
    // counts.
    return std::fabs(P->FDisplayX - Point.X) <= Radius && std::fabs(P->FDisplayY - Point.Y) <= Radius;
}

// The first points of a chain at two cells; false unless both are there.
bool RunEnds(const TCom* Port, TPoint A, TPoint B, int& IndexA, int& IndexB)
{
    // Each index is the first occurrence in the chain, and stays -1 when its cell is absent.
    IndexA = IndexB = -1;
    for (int j = 0; j < Port->Count(); ++j) {
        if (IndexA < 0 && Port->Lamps(j)->IsAt(A.X, A.Y))
            IndexA = j;
        if (IndexB < 0 && Port->Lamps(j)->IsAt(B.X, B.Y))
            IndexB = j;
    }
    return IndexA >= 0 && IndexB >= 0;
}

}  // namespace

// Searches the ports from last to first, so the last port with a lamp in range wins. Unlike
// SelectOrDragPoint, it does not skip ports whose FShown is off.
TCom* TLinePoints::PortNear(const TFloatPoint& Point, float Radius) const
{
    const TComList& ports = L.FModel->Coms();
    for (auto it = ports.rbegin(); it != ports.rend(); ++it)
        for (int j = 0; j < (*it)->Count(); ++j)
            if (Near((*it)->Lamps(j), Point, Radius))
                return *it;
    return nullptr;
}

// ------------------------------------------------------------------ modes

void TLinePoints::EndGestures()
{
    // Ends any point drag through AfterPointsMoved, drops the held block and sets the held cell to
    // (-1,-1). It also hides the port number edit.
    if (FPointDragging != 0) {
        // A drag that ends without a drop puts the points back on their cells.
        FPointDragging = 0;
        FSingleClickSelect = 0;
        AfterPointsMoved();
    }
    FHeld.reset();
    FHeldCell = TPoint{-1, -1};
    L.HidePortNumberEdit();
}

// Every tool change passes through here, so no gesture, click count or pending cut carries into
// the new mode. FReverseCursor goes back to the value TwoClick restores after a reverse.
void TLinePoints::ModeAction(uint8_t Mode, bool ClearsSelection)
{
    EndGestures();
    if (ClearsSelection)
        L.ClearSelection();
    FClickCount = 0;
    FReverseCursor = 203;
    // A pending delete survives only a switch into mode 5.
    if (Mode != 5)
        FPendingDelete = 0;
    // Choosing a tool abandons a cut still waiting for its rectangle.
    FPendingCut = 0;
    L.SetEditMode(Mode);
    L.RedrawView();
}

void TLinePoints::ActionInsertExecute() { ModeAction(0, true); }
void TLinePoints::ActionSelectExecute() { ModeAction(1, false); }
void TLinePoints::ActionQuFanExecute() { ModeAction(3, true); }
void TLinePoints::actionLinkExecute() { ModeAction(4, true); }

// Enters mode 2, the run-selecting two-click mode. Unlike ModeAction, it does not end gestures,
// keep or clear the selection, reset the cut or redraw.
void TLinePoints::N15Click()
{
    FClickCount = 0;
    FPendingDelete = 0;
    L.SetEditMode(2);
}

// -------------------------------------------------------- two-click modes

void TLinePoints::LinkAt(TPoint Cell)
{
    // Moves the tail of another port's chain onto the end of the current port. The tail runs from
    // the lamp at Cell to the chain's end. The break leaves only the inner loop, so source ends as
    // the last port in list order that has a lamp at Cell.
    TCom* current = L.FCurrentPort;
    TCom* source = nullptr;
    for (TCom* port : L.FModel->Coms())
        for (int j = 0; j < port->Count(); ++j)
            if (port->Lamps(j)->IsAt(Cell.X, Cell.Y)) {
                source = port;
                break;
            }
    if (current == nullptr || source == nullptr || source == current)
        return;
    int from = -1;
    // Takes the last occurrence of Cell in the source chain. For example, with 5 lamps and the
    // cell at indexes 1 and 3, from is 3 and 2 lamps move.
    for (int j = source->Count() - 1; j >= 0 && from < 0; --j)
        if (source->Lamps(j)->IsAt(Cell.X, Cell.Y))
            from = j;
    const int moved = source->Count() - from;
    // A move that would overflow the capacity is refused whole, before any undo step is recorded.
    if (current->Count() + moved > current->FCapacity)
        return;
    L.PushUndo();
    // The chain is collected first because Extract shifts the later indexes. Collecting also keeps
    // the lamps in their original order.
    std::vector<TLnfData*> chain;
    for (int j = from; j < source->Count(); ++j)
        chain.push_back(source->Lamps(j));
    for (TLnfData* p : chain) {
        source->Extract(p);
        current->Add(p);
    }
    L.RefreshTree();
    L.UpdatePortLabels();
    L.RedrawView();
}

// Replaces the selection with the current port's lamps between the first occurrences of A and B,
// both included, whichever click came first. The undo step is taken only when both ends are found.
void TLinePoints::SelectRun(TPoint A, TPoint B)
{
    TCom* port = L.FCurrentPort;
    if (port == nullptr)
        return;
    int a, b;
    if (!RunEnds(port, A, B, a, b))
        return;
    L.PushUndo();
    L.ClearSelection();
    for (int j = 0; j < port->Count(); ++j)
        port->Lamps(j)->FSelected = false;
    for (int j = std::min(a, b); j <= std::max(a, b); ++j) {
        port->Lamps(j)->FSelected = true;
        L.FSelection.Add(port->Lamps(j));
    }
    L.RedrawView();
}

// The inner loop stops once a port matches, but the outer loop goes on. The chain that gets
// reversed is therefore that of the last port holding a lamp at A.
void TLinePoints::ReverseRun(TPoint A, TPoint B)
{
    TCom* port = nullptr;
    for (TCom* p : L.FModel->Coms())
        for (int j = 0; j < p->Count() && port != p; ++j)
            if (p->Lamps(j)->IsAt(A.X, A.Y))
                port = p;
    if (port == nullptr)
        return;
    int a, b;
    if (!RunEnds(port, A, B, a, b))
        return;
    L.PushUndo();
    // Swaps pairs from both ends inward. For example, indexes 2..5 swap (2,5) and (3,4).
    for (int i = std::min(a, b), k = std::max(a, b); i < k; ++i, --k)
        port->Exchange(i, k);
    L.UpdatePortLabels();
    L.RedrawView();
}

// A press off any node changes nothing. A first click, meaning a count of 0 or 2, records A, and
// mode 4 links at once. The second click records B and sets the count to 2, so the next click
// starts over. In mode 4 that second click does nothing, so links happen on alternate clicks.
void TLinePoints::TwoClick(const TFloatPoint& Point)
{
    TPoint cell;
    if (!CellAtNode(Point, cell))
        return;
    if (FClickCount != 1) {
        FClickA = cell;
        FClickCount = 1;
        if (L.FEditMode == 3)
            FReverseCursor = 207;
        if (L.FEditMode == 4)
            LinkAt(cell);
        return;
    }
    FClickB = cell;
    FClickCount = 2;
    if (L.FEditMode == 2)
        SelectRun(FClickA, FClickB);
    else if (L.FEditMode == 3) {
        FReverseCursor = 203;
        ReverseRun(FClickA, FClickB);
    }
}

// ----------------------------------------------------- selecting, dragging

void TLinePoints::StartPointDrag(const TFloatPoint& Point)
{
    // The undo step is taken before any point moves, so the whole drag undoes as one step.
    FPointDragFrom = FPointDragLast = Point;
    if (L.FUniquePoints != 0)
        for (int i = 0; i < L.FSelection.Count(); ++i)
            Mark(L.FSelection.Items(i), 0);
    L.PushUndo();
    FPointDragging = 1;
}

bool TLinePoints::SelectOrDragPoint(const TFloatPoint& Point, const TLineShift& Shift)
{
    // Two screen pixels turned into image units. For example, a view scale of 4 gives a radius of
    // 0.5, and a scale of zero or less counts as 1.
    const float radius = 2.0f / (FViewScale > 0 ? FViewScale : 1.0f);
    // Pressing on a point that is already selected, without Ctrl, toggles the drag. The first
    // press picks the points up and the next press drops them.
    if (L.FSelection.Count() > 0 && !Shift.Ctrl)
        for (int i = 0; i < L.FSelection.Count(); ++i)
            if (Near(L.FSelection.Items(i), Point, radius)) {
                if (FPointDragging == 0)
                    StartPointDrag(Point);
                else
                    DropDraggedPoints();
                return true;
            }
    const TComList& ports = L.FModel->Coms();
    // Shown ports and their lamps are searched from last to first, so the last lamp in range is
    // hit. Ctrl removes it from the selection, Shift adds it, and a plain press replaces the
    // selection.
    for (auto it = ports.rbegin(); it != ports.rend(); ++it) {
        if (!(*it)->FShown)
            continue;
        for (int j = (*it)->Count() - 1; j >= 0; --j) {
            TLnfData* p = (*it)->Lamps(j);
            if (!Near(p, Point, radius))
                continue;
            if (Shift.Ctrl) {
                p->FSelected = false;
                L.FSelection.Remove(p);
            } else {
                if (!Shift.ShiftKey)
                    L.ClearSelection();
                if (!p->FSelected) {
                    p->FSelected = true;
                    L.FSelection.Add(p);
                }
                // Only a selection of exactly one point starts dragging here. FSingleClickSelect
                // lets MouseUp at the same spot cancel that drag.
                if (L.FSelection.Count() == 1) {
                    if (FPointDragging == 0)
                        StartPointDrag(Point);
                    FSingleClickSelect = 1;
                }
            }
            L.RedrawView();
            return true;
        }
    }
    return false;
}

// Moves the selection by one shared offset taken from its dragged box. The box is in cell units,
// (display - size)/size, the inverse of (cell+1)*size. For example, with size 10 a point on cell
// (5,5) dropped at display (83,41) gives (7.3,3.1). With alignment this rounds to (7,3), so the
// offset is (2,-2).
void TLinePoints::DropDraggedPoints()
{
    FPointDragging = 0;
    FSingleClickSelect = 0;
    if (L.FSelection.Count() == 0)
        return;
    const bool align = AlignOn();
    const float size = float(L.FCellSize);
    // The dragged box, kept whole inside the grid.
    float dl = 1e30f, dt = 1e30f, dr = -1e30f, db = -1e30f, el = 1e30f, et = 1e30f;
    for (int i = 0; i < L.FSelection.Count(); ++i) {
        const TLnfData* p = L.FSelection.Items(i);
        float x = (p->FDisplayX - size) / size, y = (p->FDisplayY - size) / size;
        if (align) {
            x = float(Round(x));
            y = float(Round(y));
        }
        dl = std::min(dl, x);
        dt = std::min(dt, y);
        dr = std::max(dr, x);
        db = std::max(db, y);
        el = std::min(el, align ? float(p->FCellX) : p->FExactX);
        et = std::min(et, align ? float(p->FCellY) : p->FExactY);
    }
    // Overflow on the right or bottom moves the box's left or top back. The zero clamp comes last,
    // so it wins when the box is wider than the layout.
    const float maxX = float(L.FLayoutWidth - 1), maxY = float(L.FLayoutHeight - 1);
    if (dr > maxX) {
        dl -= dr - maxX;
    }
    if (db > maxY) {
        dt -= db - maxY;
    }
    dl = std::max(dl, 0.0f);
    dt = std::max(dt, 0.0f);
    const float deltaX = dl - el, deltaY = dt - et;
    const int32_t cx = int32_t(Round(deltaX)), cy = int32_t(Round(deltaY));

    std::vector<TPoint> cells;
    for (int i = 0; i < L.FSelection.Count(); ++i)
        cells.push_back({L.FSelection.Items(i)->FCellX, L.FSelection.Items(i)->FCellY});
    // Collisions are checked only with alignment. Without it the exact positions move and the
    // cells are rounded from them.
    if (align && BlockCollides(cells, cx, cy)) {
        // Onto an occupied cell: everything goes back where it was.
        for (int i = 0; i < L.FSelection.Count(); ++i) {
            TLnfData* p = L.FSelection.Items(i);
            p->FDisplayX = float(p->FCellX + 1) * size;
            p->FDisplayY = float(p->FCellY + 1) * size;
            Mark(p, 255);
        }
    } else {
        for (int i = 0; i < L.FSelection.Count(); ++i) {
            TLnfData* p = L.FSelection.Items(i);
            p->FExactX += deltaX;
            p->FExactY += deltaY;
            if (align) {
                p->FCellX += cx;
                p->FCellY += cy;
                p->FDisplayX = float(p->FCellX + 1) * size;
                p->FDisplayY = float(p->FCellY + 1) * size;
            } else {
                p->FCellX = int32_t(Round(p->FExactX));
                p->FCellY = int32_t(Round(p->FExactY));
                p->FDisplayX = (p->FExactX + 1) * size;
                p->FDisplayY = (p->FExactY + 1) * size;
            }
        }
        // Cell occupancy is rebuilt only after points have actually moved.
        L.RebuildOccupancy();
    }
    L.UpdatePortLabels();
    L.RedrawView();
}

// ------------------------------------------------------------- rectangle

void TLinePoints::FinishBand(const TLineShift& Shift)
{
    // The undo step in insert mode is taken before knowing whether anything changes.
    L.FBanding = 0;
    const TFloatPoint a = L.FBandStart, b = L.FBandEnd;
    L.FBandStart = L.FBandEnd = TFloatPoint{0, 0};
    if (L.FEditMode == 0)
        L.PushUndo();
    // A band less than one screen pixel wide or high is taken as a click. For example, at a view
    // scale of 2 a band 0.4 units wide gives 0.8, so it counts as a click.
    const bool click = std::fabs(a.X - b.X) * FViewScale < 1 || std::fabs(a.Y - b.Y) * FViewScale < 1;
    if (click) {
        TPoint cell;
        if (Shift.ShiftKey)
            ClearSelection(false);
        else if (L.FEditMode == 0 && CellAtNode(b, cell))
            AddOnePoint(cell.X, cell.Y);
    } else {
        const TBandCells band = BandToCells(a, b, L.FCellSize, L.FLayoutWidth, L.FLayoutHeight);
        const bool empty = band.Cells.Width() <= 0 || band.Cells.Height() <= 0;
        if (empty) {
            if (L.FEditMode == 1)
                L.ClearSelection();
        } else if (Shift.Ctrl && DeselectInRect(band.Cells)) {
        } else if (Shift.ShiftKey) {
            // FShiftHeld is forced on so SelectInRect adds to the selection, then restored so the
            // key state kept by KeyDown/KeyUp survives. A Shift band that adds nothing clears the
            // selection.
            const uint8_t held = FShiftHeld;
            FShiftHeld = 1;
            const int32_t before = L.FSelection.Count();
            SelectInRect(band.Cells);
            FShiftHeld = held;
            if (L.FSelection.Count() == before)
                L.ClearSelection();
        } else if (L.FEditMode == 0) {
            // Filling uses the oriented rectangle, so the fill starts at the corner the drag began
            // from.
            FillRect(band.Oriented.Rect, band.Oriented.Corner);
        } else if (L.FEditMode == 1 || L.FEditMode == 5 || L.FEditMode == 6) {
            L.ClearSelection();
            const uint8_t alt = FAltHeld;
            if (Shift.Alt)
                FAltHeld = 1;
            SelectInRect(band.Cells);
            FAltHeld = alt;
            if (L.FEditMode == 6 && L.FSelection.Count() > 0)
                if (TLayoutEditHost* host = Host())
                    host->OpenArrayDialog();
        }
    }
    L.UpdateSelectedNodeText();
    L.RedrawView();
}

// ------------------------------------------------------------------ mouse

void TLinePoints::MouseDown(const TFloatPoint& Point, const TLineShift& Shift)
{
    // The checks run in priority order: leaving pan mode, scale handles, a pending size, the held
    // block, dropping a drag, the per-mode handling, and finally bands. FPressPos is stored first
    // so MouseUp can tell a click from a drag.
    TLayoutEditHost* host = Host();
    FPressPos = Point;
    if (host != nullptr && host->PanMode()) {
        host->LeavePanMode();
        return;
    }
    if (FScaling != 0 && ScaleHandleAt(Point) != 0) {
        BeginScaleFrame(Point);
        return;
    }
    if (L.FSizePending != 0) {
        // A size no layout takes is refused before the question, and does
        // not stay in the edits.
        try {
            // When PendingSize throws, the typed edits are reverted and the exception is passed
            // on.
            L.PendingSize();
        } catch (...) {
            L.ApplySizeEdits(false);
            throw;
        }
        // The press confirms the typed size: a changed show is asked about
        // as by every replacing path, a saved one names the frames it loses.
        const int64_t frames = host != nullptr ? host->PatternFrameCount() : 0;
        const auto askSize = [frames] { return AskToDropFrames(frames); };
        // ConfirmReplacing is used only when a host exists and frames are saved; otherwise the
        // prompt is shown directly.
        const bool yes = host != nullptr && frames > 0 ? host->ConfirmReplacing(frames, askSize) : askSize();
        // That answer covers the frames the new size takes with it.
        L.FFramesDropAgreed = yes;
        L.ApplySizeEdits(yes);
        L.FFramesDropAgreed = 0;
        return;
    }
    if (FHeld) {
        if (Shift.Right) {
            DropHeldBlock();
            if (host != nullptr)
                host->ReturnToSelectMode();
        } else if (Shift.Left) {
            // The cell under the mouse uses the same Round(c/size)-1 mapping as BandToCells.
            PlaceHeldBlock(TPoint{int32_t(Round(Point.X / L.FCellSize)) - 1, int32_t(Round(Point.Y / L.FCellSize)) - 1});
        }
        return;
    }

    EnsureCurrentPort();
    if (FPointDragging != 0 && Shift.Right) {
        DropDraggedPoints();
        return;
    }
    const uint8_t mode = L.FEditMode;
    bool handled = false;
    // In the two-click modes, the right button switches to the insert tool. Setting handled stops
    // a band from starting, but an unfinished band and Alt+click are still processed below.
    if (mode == 2 || mode == 3 || mode == 4) {
        if (Shift.Right) {
            if (host != nullptr)
                host->UseInsertTool();
            return;
        }
        if (Shift.Left)
            TwoClick(Point);
        handled = true;
    } else if (mode == 1) {
        if (Shift.Double && Shift.Left) {
            SelectPortOfLastSelected();
            return;
        }
        // The right button cancels the first active state in this order: port number edit, band,
        // label drag. Failing those, Ctrl opens the view menu, and otherwise the insert tool is
        // chosen.
        if (Shift.Right) {
            if (L.FPortEditVisible != 0)
                L.HidePortNumberEdit();
            else if (L.FBanding != 0) {
                L.FBanding = 0;
                L.FBandStart = L.FBandEnd = TFloatPoint{0, 0};
                L.RedrawView();
            } else if (L.FLabelDragging != 0 || L.FDraggedLabel != nullptr)
                L.PortLabelClick(Shift, int32_t(Point.X), int32_t(Point.Y), Point);
            else if (Shift.Ctrl) {
                L.UpdateThreeChannelCheck();
                if (host != nullptr)
                    host->ShowViewMenu();
            } else if (host != nullptr)
                host->UseInsertTool();
            return;
        }
        if (Shift.Left && L.FBanding == 0) {
            const TTextPos* held = L.FDraggedLabel;
            const uint8_t dragging = L.FLabelDragging, edit = L.FPortEditVisible;
            L.PortLabelClick(Shift, int32_t(Point.X), int32_t(Point.Y), Point);
            // When the label click changed any label or edit state, or a label was already held,
            // it consumes the press and no point is selected.
            if (held != L.FDraggedLabel || dragging != L.FLabelDragging || edit != L.FPortEditVisible ||
                held != nullptr)
                return;
            handled = SelectOrDragPoint(Point, Shift);
        }
    } else if (mode == 5 || mode == 6) {
        // The right button returns to select mode and keeps the selection.
        if (Shift.Right) {
            ModeAction(1, false);
            if (host != nullptr)
                host->ReturnToSelectMode();
            return;
        }
        if (Shift.Left)
            handled = SelectOrDragPoint(Point, Shift);
    } else if (mode == 0 && Shift.Right) {
        if (L.FBanding != 0) {
            L.FBanding = 0;
            L.FBandStart = L.FBandEnd = TFloatPoint{0, 0};
            L.RedrawView();
            return;
        }
        TPoint cell;
        if (!CellAtNode(Point, cell))
            return;
        L.PushUndo();
        TCom* port = L.FCurrentPort;
        int hit = -1;
        for (int j = 0; port != nullptr && j < port->Count() && hit < 0; ++j)
            if (port->Lamps(j)->IsAt(cell.X, cell.Y))
                hit = j;
        // Hitting a lamp of the current port inserts a clone before it. Otherwise a new point is
        // added at the 1-based node, cell + 1.
        if (hit >= 0) {
            // The lamp then occurs twice in the chain.
            port->Insert(hit, port->Lamps(hit)->Clone().release());
            L.UpdatePortLabels();
        } else {
            AddPointAt(TPoint{cell.X + 1, cell.Y + 1});
        }
        L.UpdateSelectedNodeText();
        L.RedrawView();
        return;
    }

    // A band left open by an earlier press is finished before this press is handled.
    if (L.FBanding != 0)
        FinishBand(Shift);
    if (!Shift.Left)
        return;
    if (Shift.Alt) {
        // This radius is 2 image units, not scaled by the view the way SelectOrDragPoint's is.
        if (TCom* port = PortNear(Point, 2.0f)) {
            L.SetCurrentPort(port);
            L.BuildTree(false);
        }
        return;
    }
    if (handled)
        return;
    TPoint cell;
    if (Shift.Ctrl && mode == 0 && CellAtNode(Point, cell)) {
        if (host != nullptr) {
            // The node stays marked while the dialog is open.
            L.FSizeStartNode = TPoint{cell.X + 1, cell.Y + 1};
            L.RedrawView();
            host->OpenSizeDialog(cell);
        }
        return;
    }
    L.FBanding = 1;
    L.FBandStart = L.FBandEnd = Point;
}

void TLinePoints::MouseMove(const TFloatPoint& Point, const TLineShift& /*Shift*/)
{
    if (FScaling != 0 && FScaleHandle != 0) {
        DragScaleFrame(Point);
        return;
    }
    if (FPointDragging != 0) {
        // Only display positions follow the mouse; cells and exact positions change when the
        // points are dropped.
        const float dx = Point.X - FPointDragLast.X, dy = Point.Y - FPointDragLast.Y;
        for (int i = 0; i < L.FSelection.Count(); ++i) {
            TLnfData* p = L.FSelection.Items(i);
            p->FDisplayX += dx;
            p->FDisplayY += dy;
        }
        FPointDragLast = Point;
        L.UpdatePortLabels();
        L.RedrawView();
        return;
    }
    if (L.FBanding != 0) {
        L.FBandEnd = Point;
        L.RedrawView();
        return;
    }
    if (FHeld) {
        // The held block follows the cell under the mouse, using the same mapping as the
        // left-click placement.
        FHeldCell = TPoint{int32_t(Round(Point.X / L.FCellSize)) - 1, int32_t(Round(Point.Y / L.FCellSize)) - 1};
        L.RedrawView();
    }
}

void TLinePoints::MouseUp(const TFloatPoint& Point, const TLineShift& Shift)
{
    if (FScaleHandle != 0) {
        FScaleHandle = 0;
        return;
    }
    // The positions must be exactly equal. The undo step pushed when the drag started is kept even
    // though nothing moves.
    if (FSingleClickSelect != 0 && FPointDragging != 0 && Point.X == FPressPos.X && Point.Y == FPressPos.Y) {
        // A click that only picked the point: it stays where it is.
        FPointDragging = 0;
        FSingleClickSelect = 0;
        L.FBanding = 0;
        for (int i = 0; i < L.FSelection.Count(); ++i)
            Mark(L.FSelection.Items(i), 255);
        return;
    }
    FSingleClickSelect = 0;
    // During a point drag, releasing the button does not finish anything; the points follow the
    // mouse until the next press drops them.
    if (L.FBanding != 0 && FPointDragging == 0)
        FinishBand(Shift);
}

// ------------------------------------------------------------------- keys

void TLinePoints::KeyDown(TPointKey Key, const TLineShift& Shift)
{
    // Shift and Alt are tracked even when no port is current.
    if (Key == TPointKey::Shift) {
        FShiftHeld = 1;
        return;
    }
    if (Key == TPointKey::Alt) {
        FAltHeld = 1;
        L.RedrawView();
        return;
    }
    // Every other key needs a current port or a held block.
    if (L.FCurrentPort == nullptr && !FHeld)
        return;
    const bool plain = !Shift.Ctrl && !Shift.Alt && !Shift.ShiftKey;
    switch (Key) {
    case TPointKey::V:
    case TPointKey::H:
        if (!plain)
            return;
        if (FHeld)
            TurnHeldBlock(Key == TPointKey::V ? TBlockOp::MirrorVertical : TBlockOp::MirrorHorizontal);
        else if (Key == TPointKey::V)
            MirrorSelectionVertical();
        else
            MirrorSelectionHorizontal();
        break;
    // Space turns the held block whatever modifiers are down.
    case TPointKey::Space: TurnHeldBlock(TBlockOp::QuarterTurn); break;
    case TPointKey::S:
        if (plain)
            BeginScale();
        break;
    case TPointKey::Enter: ApplyScale(); break;
    case TPointKey::Escape:
        if (FScaling != 0)
            CancelScale();
        break;
    case TPointKey::Delete: actDelExecute(); break;
    default: break;
    }
}

void TLinePoints::KeyUp(TPointKey Key)
{
    if (Key == TPointKey::Shift)
        FShiftHeld = 0;
    if (Key == TPointKey::Alt) {
        FAltHeld = 0;
        L.RedrawView();
    }
}

}  // namespace glimora
