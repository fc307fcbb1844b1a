// Point editing on the layout editor's model: adding, filling, selecting,
// moving, mirroring, scaling, deleting and placing blocks of points.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "layout/editor/LinePoints.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

// Half-open test: Left and Top are inside, Right and Bottom are not. For R = {0, 0, 4, 4}, X = 3
// is inside and X = 4 is outside.
bool Inside(const TRect& R, int32_t X, int32_t Y) { return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom; }

// Shows Text in an information box with only an OK button. The placement paths call it to say why
// a block was refused.
void ShowPlacementMessage(const std::string& Text)
{
    UserPrompts().MessageBox(Text, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Information);
}

}  // namespace

// When this is true, display positions snap to whole cells. When it is false, they follow the
// exact, fractional positions.
bool TLinePoints::AlignOn() const { return !Settings().FAlignOff; }

// The limit is the port's FCapacity times a multiplier. The result is then capped by
// FPortLimitValue when that is at least 1. For FCapacity 512 with FPortLimitValue 1536, m is 3, so
// the product is 1536 and the cap leaves 1536. For FCapacity 512 with FPortLimitValue 400, the
// limit is 400. With FPortLimitValue 0 and header byte 14 not 7, the limit is just FCapacity.
int32_t TLinePoints::PortLimitOf(const TCom* Port) const
{
    const int32_t m = (L.FPortLimitValue == 1536 || L.FLineHeader[14] == 7) ? 3 : 1;
    int32_t limit = Port->FCapacity * m;
    if (L.FPortLimitValue >= 1)
        limit = std::min(limit, L.FPortLimitValue);
    return limit;
}

// Snaps a view position to the nearest grid node and accepts it only within 3 pixels. The
// tolerance is divided by FViewScale, so it stays 3 screen pixels at any zoom. With cell size 10
// and scale 1, point (31, 19) gives node (3, 2). Both distances are 1, which is within 3, so Cell
// becomes (2, 1). A cell size of zero or less falls back to 10.
bool TLinePoints::CellAtNode(const TFloatPoint& Point, TPoint& Cell) const
{
    const float size = float(L.FCellSize > 0 ? L.FCellSize : 10);
    const int32_t nx = int32_t(Round(Point.X / size)), ny = int32_t(Round(Point.Y / size));
    const float tolerance = 3.0f / (FViewScale > 0 ? FViewScale : 1.0f);
    if (std::fabs(Point.X - float(nx) * size) > tolerance || std::fabs(Point.Y - float(ny) * size) > tolerance)
        return false;
    // Node n maps to cell n - 1, because NewPoint draws cell X at (X + 1) * FCellSize.
    Cell = TPoint{nx - 1, ny - 1};
    return true;
}

// Skipped while FLabelsHeld is set, so that a fill rebuilds the port labels once at its end
// instead of once per point.
void TLinePoints::RebuildLabels()
{
    if (!FLabelsHeld)
        L.UpdatePortLabels();
}

// Writes into the occupancy grid. NewPoint writes 255 and DeleteSelection writes 0. AddPointRaw
// and BlockCollides treat any non-zero value as a taken cell.
void TLinePoints::Mark(const TLnfData* P, uint8_t Value) { L.FOccupancy.SetValue(P->FCellX, P->FCellY, Value); }

// Creates a point whose cell, exact and display positions agree. With cell size 10, X = 4 gives
// FExactX 4.0 and FDisplayX 50. The cell is marked taken at once, so the caller must also add the
// point to a port's list.
TLnfData* TLinePoints::NewPoint(int32_t X, int32_t Y)
{
    auto* p = new TLnfData;
    p->FCellX = X;
    p->FCellY = Y;
    p->FExactX = float(X);
    p->FExactY = float(Y);
    p->FDisplayX = float((X + 1) * L.FCellSize);
    p->FDisplayY = float((Y + 1) * L.FCellSize);
    Mark(p, 255);
    return p;
}

// Moves on while the current port cannot take Needed more points. Fullness is judged with
// PortLimitOf, not with FCapacity alone. Returns false when there is no next port, or when
// AdvanceToNextPort leaves the same port current, so a stuck advance cannot loop forever. The port
// and controller counts are taken before each advance to tell whether that advance created
// something.
bool TLinePoints::AdvanceUntilRoom(int32_t Needed)
{
    auto full = [&] { return L.FCurrentPort->Count() + Needed > PortLimitOf(L.FCurrentPort); };
    while (full()) {
        TCom* before = L.FCurrentPort;
        const size_t portsBefore = L.FModel->Coms().size();
        const int32_t controllersBefore = L.FModel->ControllerCount();
        L.AdvanceToNextPort();
        if (L.FCurrentPort == nullptr || L.FCurrentPort == before)
            return false;
        // A port made just now without room means no new port ever has any:
        // stop rather than add controllers without end.
        const bool made = L.FModel->Coms().size() != portsBefore || L.FModel->ControllerCount() != controllersBefore;
        if (made && full())
            return false;
    }
    return true;
}

// Keeps a current port when there is one. Otherwise it picks the first port, in model order, that
// is below its limit. Only when every port is full is a controller added.
void TLinePoints::EnsureCurrentPort()
{
    if (L.FCurrentPort != nullptr)
        return;
    for (TCom* port : L.FModel->Coms())
        if (port->Count() < PortLimitOf(port)) {
            L.SetCurrentPort(port);
            return;
        }
    L.AddNewController();
}

// Silently drops cells outside the layout, calls made with no current port, and occupied cells
// while FUniquePoints is set. The occupancy test comes before AdvanceUntilRoom, so a rejected
// duplicate never moves the fill on to the next port.
void TLinePoints::AddPointRaw(int32_t X, int32_t Y)
{
    if (X < 0 || Y < 0 || X >= L.FLayoutWidth || Y >= L.FLayoutHeight || L.FCurrentPort == nullptr)
        return;
    if (L.FUniquePoints != 0 && L.FOccupancy.GetValue(X, Y) != 0)
        return;
    if (!AdvanceUntilRoom(1))
        return;
    TCom* port = L.FCurrentPort;
    // A port about to take its first points gets room for all it may take
    // at once: growing a few thousand pointer lists step by step while
    // millions of points are made between the steps is what a large fill
    // would otherwise spend its time on.
    if (FLabelsHeld && port->Count() == 0 && port->Capacity() < PortLimitOf(port))
        port->TList::SetCapacity(PortLimitOf(port));
    // The point goes to whichever port AdvanceUntilRoom left current, which may not be the port
    // that was current on entry.
    port->Add(NewPoint(X, Y));
    RebuildLabels();
}

// Node is a 1-based grid node. If the port is empty, or its last point already sits on the target,
// one point is added. Otherwise the run from the last point to the target is filled. Straight
// runs, and any run while align is on, use rounded cells through AddOnePoint. Diagonal runs with
// align off use exact positions through AddPointAtPosition.
void TLinePoints::AddPointAt(TPoint Node)
{
    TCom* port = L.FCurrentPort;
    if (port == nullptr)
        return;
    const TPoint target{Node.X - 1, Node.Y - 1};
    if (port->Count() == 0 || port->Lamps(port->Count() - 1)->IsAt(target.X, target.Y)) {
        AddOnePoint(target.X, target.Y);
        return;
    }
    // The last point's cell is copied into the RunPositions argument before the loop starts.
    // Points added during the loop therefore do not change the run.
    const TLnfData* last = port->Lamps(port->Count() - 1);
    const bool straight = last->FCellX == target.X || last->FCellY == target.Y;
    const bool align = AlignOn();
    for (const TFloatPoint& p : RunPositions({last->FCellX, last->FCellY}, target)) {
        if (straight || align)
            AddOnePoint(int32_t(Round(p.X)), int32_t(Round(p.Y)));
        else
            L.AddPointAtPosition(p.X, p.Y);
    }
}

void TLinePoints::AddPointAtClick(TPoint Cell)
{
    // The snapshot is taken first, so one click is undone as one step.
    L.PushUndo();
    AddOnePoint(Cell.X, Cell.Y);
    L.UpdateSelectedNodeText();
    L.RedrawView();
}

// A fill turns tree rebuilding off and holds label updates. The catch block restores both before
// rethrowing, so an exception cannot leave the tree disabled or the labels frozen. On success both
// are refreshed once.
void TLinePoints::FillRect(const TRect& Oriented, int32_t Corner)
{
    // Neither labels nor tree follow each point of a fill; both once at the end.
    FLabelsHeld = true;
    const uint8_t tree = L.FTreeEnabled;
    L.FTreeEnabled = 0;
    try {
        FillCells(Oriented, Corner, L.FLayoutWidth, L.FLayoutHeight, L.FLinkByRows != 0, L.FLinkZigzag != 0,
                  [this](int32_t X, int32_t Y) { AddPointRaw(X, Y); });
    } catch (...) {
        FLabelsHeld = false;
        L.FTreeEnabled = tree;
        throw;
    }
    FLabelsHeld = false;
    L.FTreeEnabled = tree;
    L.RefreshTree();
    L.UpdatePortLabels();
}

// ------------------------------------------------------------- selection

void TLinePoints::SelectInRect(const TRect& Cells)
{
    // With Shift held, points are added to the selection and the ports are walked from last to
    // first. The taken set is seeded with the cells already selected, so each cell gains at most
    // one selected point. Where several points share a cell, the one latest in port order wins.
    // Without Shift, only shown ports are searched, in forward order.
    if (L.FCurrentPort == nullptr)
        return;
    const TComList& ports = L.FModel->Coms();
    std::set<std::pair<int32_t, int32_t>> taken;
    if (FShiftHeld != 0) {
        for (int32_t i = 0; i < L.FSelection.Count(); ++i)
            taken.insert({L.FSelection.Items(i)->FCellX, L.FSelection.Items(i)->FCellY});
        for (auto it = ports.rbegin(); it != ports.rend(); ++it)
            for (int j = (*it)->Count() - 1; j >= 0; --j) {
                TLnfData* p = (*it)->Lamps(j);
                if (p->FSelected || !Inside(Cells, p->FCellX, p->FCellY) || !taken.insert({p->FCellX, p->FCellY}).second)
                    continue;
                p->FSelected = true;
                L.FSelection.Add(p);
            }
    } else {
        for (TCom* port : ports) {
            if (!port->FShown)
                continue;
            // With Alt held, each shown port's points lose their selected flag before the
            // rectangle is tested. Alt also allows one point per cell, and the first one found in
            // forward order wins.
            if (FAltHeld != 0)
                for (int j = 0; j < port->Count(); ++j)
                    port->Lamps(j)->FSelected = false;
            for (int j = 0; j < port->Count(); ++j) {
                TLnfData* p = port->Lamps(j);
                if (p->FSelected || !Inside(Cells, p->FCellX, p->FCellY))
                    continue;
                if (FAltHeld != 0 && !taken.insert({p->FCellX, p->FCellY}).second)
                    continue;
                p->FSelected = true;
                L.FSelection.Add(p);
            }
        }
    }
    // Delete mode, set by actDelExecute, turns the rectangle into a delete as soon as it selected
    // anything.
    if (L.FSelection.Count() > 0 && FPendingDelete != 0)
        DeleteSelection();
    // A pending cut in edit mode 1 copies first, then deletes. It returns to the mode saved before
    // placement and clears the flag, so the next rectangle selects normally.
    if (L.FSelection.Count() > 0 && FPendingCut != 0 && L.FEditMode == 1) {
        L.CopySelection();
        DeleteSelection();
        L.SetEditMode(L.FModeBeforePlacement);
        FPendingCut = 0;
    }
}

bool TLinePoints::DeselectInRect(const TRect& Cells)
{
    bool any = false;
    // The list is walked backwards, so Delete(i) only shifts entries that have already been
    // visited.
    for (int i = L.FSelection.Count() - 1; i >= 0; --i) {
        TLnfData* p = L.FSelection.Items(i);
        if (Inside(Cells, p->FCellX, p->FCellY)) {
            p->FSelected = false;
            L.FSelection.Delete(i);
            any = true;
        }
    }
    return any;
}

void TLinePoints::ClearSelection(bool Redraw)
{
    L.ClearSelection();
    if (Redraw)
        L.RedrawView();
}

// Finds the port that holds the most recently added selected point. It then replaces the selection
// with that whole port and makes the port current. If no port holds the point, nothing changes.
void TLinePoints::SelectPortOfLastSelected()
{
    if (L.FSelection.Count() == 0)
        return;
    const TLnfData* last = L.FSelection.Items(L.FSelection.Count() - 1);
    for (TCom* port : L.FModel->Coms())
        if (port->IndexOf(last) >= 0) {
            L.ClearSelection();
            L.SetCurrentPort(port);
            for (int j = 0; j < port->Count(); ++j) {
                port->Lamps(j)->FSelected = true;
                L.FSelection.Add(port->Lamps(j));
            }
            L.RefreshTree();
            L.RedrawView();
            return;
        }
}

// Selects every point of every port, whether or not its port is shown.
void TLinePoints::actAllExecute()
{
    L.ClearSelection();
    for (TCom* port : L.FModel->Coms())
        for (int j = 0; j < port->Count(); ++j) {
            port->Lamps(j)->FSelected = true;
            L.FSelection.Add(port->Lamps(j));
        }
    L.RedrawView();
}

// Only clears the selection and redraws; no point leaves its port here.
void TLinePoints::DeleteSelectedPoints() { ClearSelection(true); }

// The snapshot is taken before any point goes. Ports and points are both walked in reverse, so
// Delete(j) by index stays valid for the entries still to come. Ports that are not shown are
// skipped.
void TLinePoints::DeleteSelection()
{
    L.PushUndo();
    bool scaled = false;
    const TComList& ports = L.FModel->Coms();
    for (auto it = ports.rbegin(); it != ports.rend(); ++it) {
        TCom* port = *it;
        if (!port->FShown)
            continue;
        for (int j = port->Count() - 1; j >= 0; --j) {
            TLnfData* p = port->Lamps(j);
            if (!p->FSelected)
                continue;
            // The cell is cleared before the point is deleted. FDropPoint is dropped for the same
            // reason, so nothing keeps the deleted point's address.
            if (L.FOccupancy.GetValue(p->FCellX, p->FCellY) != 0)
                Mark(p, 0);
            if (L.FDropPoint == p)
                L.FDropPoint = nullptr;
            // Any deleted point that is still in FScaleList cancels the scale, because the list
            // would otherwise hold deleted points.
            scaled = scaled || std::any_of(L.FScaleList.begin(), L.FScaleList.end(),
                                           [p](const TScaleData& d) { return d.Point == p; });
            port->Delete(j);
        }
    }
    if (scaled)
        CancelScale();
    L.RefreshTree();
    L.FSelection.Clear();
    L.UpdatePortLabels();
    L.RedrawView();
}

// With a selection, this deletes at once. With none, it saves the edit mode, switches to mode 5
// and sets FPendingDelete. SelectInRect then deletes whatever the next rectangle selects.
void TLinePoints::actDelExecute()
{
    EndGestures();
    if (L.FSelection.Count() > 0) {
        DeleteSelection();
        return;
    }
    L.FModeBeforePlacement = L.FEditMode;
    L.SetEditMode(5);
    if (TLayoutEditHost* host = Host())
        host->EnterDeleteMode();
    FPendingDelete = 1;
}

// ------------------------------------------------------ moving, mirroring

void TLinePoints::AfterPointsMoved()
{
    // Only selected points are refreshed, so callers must move nothing else. Display positions
    // come from cells when align is on and from exact positions when it is off. Occupancy is
    // rebuilt from scratch, because the old cells were left marked.
    const bool align = AlignOn();
    for (int i = 0; i < L.FSelection.Count(); ++i) {
        TLnfData* p = L.FSelection.Items(i);
        if (align) {
            p->FDisplayX = float((p->FCellX + 1) * L.FCellSize);
            p->FDisplayY = float((p->FCellY + 1) * L.FCellSize);
        } else {
            p->FDisplayX = (p->FExactX + 1) * float(L.FCellSize);
            p->FDisplayY = (p->FExactY + 1) * float(L.FCellSize);
        }
    }
    L.UpdatePortLabels();
    L.RebuildOccupancy();
    L.RedrawView();
}

// The whole move is refused if any point would leave the layout, so the selection keeps its shape.
// With width 100, Right 98 and DX 3, Right + DX is 101, which is over 100, so nothing moves. An
// empty selection also returns here, before any snapshot is taken.
void TLinePoints::MoveSelection(int32_t DX, int32_t DY)
{
    const TRect b = L.FSelection.BoundsRect();
    if (L.FSelection.Count() == 0 || b.Left + DX < 0 || b.Top + DY < 0 || b.Right + DX > L.FLayoutWidth ||
        b.Bottom + DY > L.FLayoutHeight)
        return;
    L.PushUndo();
    for (int i = 0; i < L.FSelection.Count(); ++i) {
        TLnfData* p = L.FSelection.Items(i);
        p->FCellX += DX;
        p->FCellY += DY;
        p->FExactX += float(DX);
        p->FExactY += float(DY);
    }
    AfterPointsMoved();
}

void TLinePoints::MirrorSelectionVertical() { MirrorSelection(true); }

void TLinePoints::MirrorSelectionHorizontal() { MirrorSelection(false); }

// Each coordinate is reflected inside the selection's bounds as sum - c - 1. For Left 2 and Right
// 6, sum is 8: cell 2 goes to 5 and cell 5 goes to 2, so the block stays over cells 2 to 5.
// Vertical set to true flips Y and false flips X. The exact positions get the same formula.
void TLinePoints::MirrorSelection(bool Vertical)
{
    if (L.FSelection.Count() == 0)
        return;
    L.PushUndo();
    const TRect b = L.FSelection.BoundsRect();
    const int32_t sum = Vertical ? b.Top + b.Bottom : b.Left + b.Right;
    for (int i = 0; i < L.FSelection.Count(); ++i) {
        TLnfData* p = L.FSelection.Items(i);
        int32_t& cell = Vertical ? p->FCellY : p->FCellX;
        float& exact = Vertical ? p->FExactY : p->FExactX;
        cell = sum - cell - 1;
        exact = float(sum) - exact - 1;
    }
    AfterPointsMoved();
}

// -------------------------------------------------------------- scaling

bool TLinePoints::SelectionBounds(float Bounds[4]) const
{
    // Gives inclusive minima and maxima of the exact positions, in the order left, top, right,
    // bottom. On an empty selection it returns false and leaves Bounds untouched.
    if (L.FSelection.Count() == 0)
        return false;
    const TLnfData* first = L.FSelection.Items(0);
    Bounds[0] = Bounds[2] = first->FExactX;
    Bounds[1] = Bounds[3] = first->FExactY;
    for (int i = 1; i < L.FSelection.Count(); ++i) {
        const TLnfData* p = L.FSelection.Items(i);
        Bounds[0] = std::min(Bounds[0], p->FExactX);
        Bounds[1] = std::min(Bounds[1], p->FExactY);
        Bounds[2] = std::max(Bounds[2], p->FExactX);
        Bounds[3] = std::max(Bounds[3], p->FExactY);
    }
    return true;
}

// Stores the frame, its starting width and height, and each point's offset from the frame's
// top-left. ApplyScale later rebuilds positions from these offsets. Handle 0 means no drag is
// under way.
bool TLinePoints::BeginScale()
{
    if (!SelectionBounds(FScaleFrame))
        return false;
    FScaleStartW = FScaleFrame[2] - FScaleFrame[0];
    FScaleStartH = FScaleFrame[3] - FScaleFrame[1];
    L.FScaleList.clear();
    for (int i = 0; i < L.FSelection.Count(); ++i) {
        TLnfData* p = L.FSelection.Items(i);
        L.FScaleList.push_back(TScaleData{p, p->FExactX - FScaleFrame[0], p->FExactY - FScaleFrame[1]});
    }
    FScaling = 1;
    FScaleHandle = 0;
    L.RedrawView();
    return true;
}

// The frame is turned into view coordinates with the same +1 shift as the display positions. The
// handles are numbered 1 to 4 for the corners, clockwise from top-left, and 5 to 8 for the left,
// top, right and bottom midpoints. 9 means the interior and 0 means nothing, or no scale in
// progress. Handles are tested before the interior, so a corner wins.
int32_t TLinePoints::ScaleHandleAt(const TFloatPoint& Point) const
{
    if (FScaling == 0)
        return 0;
    const float size = float(L.FCellSize);
    const float l = (FScaleFrame[0] + 1) * size, t = (FScaleFrame[1] + 1) * size;
    const float r = (FScaleFrame[2] + 1) * size, b = (FScaleFrame[3] + 1) * size;
    const float half = 3.0f / (FViewScale > 0 ? FViewScale : 1.0f);
    auto at = [&](float X, float Y) { return std::fabs(Point.X - X) <= half && std::fabs(Point.Y - Y) <= half; };
    const float mx = (l + r) / 2, my = (t + b) / 2;
    const TFloatPoint handles[8] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, my}, {mx, t}, {r, my}, {mx, b}};
    for (int i = 0; i < 8; ++i)
        if (at(handles[i].X, handles[i].Y))
            return i + 1;
    if (Point.X >= l && Point.X <= r && Point.Y >= t && Point.Y <= b)
        return 9;
    return 0;
}

// The mouse is stored in cell units: view / size - 1, the inverse of (c + 1) * size. The frame is
// copied, so each drag step is computed from the start and errors do not build up.
void TLinePoints::BeginScaleFrame(const TFloatPoint& Point)
{
    FScaleHandle = ScaleHandleAt(Point);
    const float size = float(L.FCellSize);
    FScaleDragMouse = TFloatPoint{Point.X / size - 1, Point.Y / size - 1};
    std::copy(FScaleFrame, FScaleFrame + 4, FScaleDragFrame);
}

// Handle 9 moves the frame by the mouse delta. Handles 5 to 8 move one edge freely. Corners set
// the X edge under the mouse and derive the height from the starting aspect ratio, anchored at the
// opposite Y edge; the mouse Y is ignored. For a start frame of 0, 0, 10, 5, dragging handle 3 to
// X 20 gives width 20, height 10 and bottom 10.
void TLinePoints::DragScaleFrame(const TFloatPoint& Point)
{
    if (FScaleHandle == 0)
        return;
    const float size = float(L.FCellSize);
    const TFloatPoint m{Point.X / size - 1, Point.Y / size - 1};
    const float* s = FScaleDragFrame;
    float* f = FScaleFrame;
    const float w0 = s[2] - s[0], h0 = s[3] - s[1];
    switch (FScaleHandle) {
    case 9: {
        const float dx = m.X - FScaleDragMouse.X, dy = m.Y - FScaleDragMouse.Y;
        f[0] = s[0] + dx;
        f[1] = s[1] + dy;
        f[2] = s[2] + dx;
        f[3] = s[3] + dy;
        break;
    }
    case 5: f[0] = m.X; break;
    case 6: f[1] = m.Y; break;
    case 7: f[2] = m.X; break;
    case 8: f[3] = m.Y; break;
    default: {
        // With a zero starting height, the corner handles change only the width.
        if (w0 == 0)
            break;  // no ratio to keep
        const bool left = FScaleHandle == 1 || FScaleHandle == 4;
        const bool top = FScaleHandle == 1 || FScaleHandle == 2;
        f[left ? 0 : 2] = m.X;
        const float w = f[2] - f[0];
        if (h0 != 0) {
            const float h = w * h0 / w0;
            if (top)
                f[1] = f[3] - h;
            else
                f[3] = f[1] + h;
        }
        break;
    }
    }
    L.RedrawView();
}

// Each factor is the new size over the start size. A start size of 0 gives a factor of 0, which
// puts every point on the frame's left or top edge. For a start width of 10 and a new width of 20,
// fx is 2, so an offset of 3 lands at left + 6.
void TLinePoints::ApplyScale()
{
    if (FScaling == 0)
        return;
    L.PushUndo();
    const float fx = FScaleStartW != 0 ? (FScaleFrame[2] - FScaleFrame[0]) / FScaleStartW : 0;
    const float fy = FScaleStartH != 0 ? (FScaleFrame[3] - FScaleFrame[1]) / FScaleStartH : 0;
    const bool align = AlignOn();
    for (const TScaleData& d : L.FScaleList) {
        TLnfData* p = d.Point;
        p->FExactX = FScaleFrame[0] + d.OffsetX * fx;
        p->FExactY = FScaleFrame[1] + d.OffsetY * fy;
        // The cell follows, or a lamp sampled at its cell would not move.
        p->FCellX = int32_t(Round(p->FExactX));
        p->FCellY = int32_t(Round(p->FExactY));
        // The display position follows the rounded cell when align is on, and the exact position
        // when it is off.
        const float dx = align ? float(p->FCellX) : p->FExactX, dy = align ? float(p->FCellY) : p->FExactY;
        p->FDisplayX = (dx + 1) * float(L.FCellSize);
        p->FDisplayY = (dy + 1) * float(L.FCellSize);
    }
    // CancelScale clears FScaleList only after the loop has read it. Occupancy is then rebuilt for
    // the new cells.
    CancelScale();
    L.UpdatePortLabels();
    L.RebuildOccupancy();
}

// Drops the frame and the offsets; no point moves.
void TLinePoints::CancelScale()
{
    FScaling = 0;
    FScaleHandle = 0;
    L.FScaleList.clear();
    L.RedrawView();
}

// ------------------------------------------------------------ placement

bool TLinePoints::BlockCollides(const std::vector<TPoint>& Cells, int32_t DX, int32_t DY) const
{
    // Collisions count only while FUniquePoints is set. A single taken cell under the shifted
    // block rejects the whole block.
    if (L.FUniquePoints == 0)
        return false;
    return std::any_of(Cells.begin(), Cells.end(),
                       [&](const TPoint& c) { return L.FOccupancy.GetValue(c.X + DX, c.Y + DY) != 0; });
}

// Returns true only when the block collides. Every other outcome returns false, whether the block
// was placed or refused with a message.
bool TLinePoints::PlacePoints(const std::vector<TPoint>& Cells, int32_t DX, int32_t DY, TLnfDataList* Out)
{
    if (L.FCurrentPort == nullptr)
        return false;
    if (BlockCollides(Cells, DX, DY))
        return true;
    const int32_t n = int32_t(Cells.size());
    if (n > L.FCurrentPort->FCapacity) {
        ShowPlacementMessage(Format(std::string(LangStr(SPlaceParste)), {n, L.FCurrentPort->FCapacity}));
        return false;
    }
    // A positive FPlacementLimit overrides FPortLimitValue. If both are zero, any non-empty block
    // is refused.
    const int32_t limit = FPlacementLimit > 0 ? FPlacementLimit : L.FPortLimitValue;
    if (n > limit) {
        ShowPlacementMessage(Format(std::string(LangStr(SComXianZhi)), {n, limit}));
        return false;
    }
    auto fits = [&](const TCom* p) { return p->Count() + n <= p->FCapacity && p->Count() + n <= limit; };
    const TComList& ports = L.FModel->Coms();
    // The search runs from the current port forwards. Earlier ports with room are never used.
    auto it = std::find(ports.begin(), ports.end(), L.FCurrentPort);
    auto found = it == ports.end() ? ports.end() : std::find_if(it, ports.end(), fits);
    if (found != ports.end()) {
        L.SetCurrentPort(*found);
    } else {
        // Ports run out: controllers are added while each new one has room.
        const size_t before = ports.size();
        // This path relies on AddNewController leaving a port with room current; if it does not,
        // nothing is placed.
        L.AddNewController();
        if (L.FModel->Coms().size() == before || L.FCurrentPort == nullptr || !fits(L.FCurrentPort))
            return false;
    }
    // The whole block goes into one port. Each point is selected and, when Out is given, also
    // collected there.
    for (const TPoint& c : Cells) {
        TLnfData* p = NewPoint(c.X + DX, c.Y + DY);
        p->FSelected = true;
        L.FCurrentPort->Add(p);
        L.FSelection.Add(p);
        if (Out != nullptr)
            Out->Add(p);
    }
    return false;
}

// Each chain goes to its own port. With no current port, the model's selected port is used. The
// whole module is checked for collisions before anything is added.
void TLinePoints::PlaceModule(const std::vector<std::vector<TPoint>>& Chains, int32_t DX, int32_t DY)
{
    if (L.FCurrentPort == nullptr)
        L.SetCurrentPort(L.FModel->SelectedCom());
    if (L.FCurrentPort == nullptr || Chains.empty())
        return;
    std::vector<TPoint> all;
    for (const auto& c : Chains)
        all.insert(all.end(), c.begin(), c.end());
    if (BlockCollides(all, DX, DY))
        return;

    auto place = [&](TCom* Port, const std::vector<TPoint>& Chain) {
        for (const TPoint& c : Chain) {
            TLnfData* p = NewPoint(c.X + DX, c.Y + DY);
            p->FSelected = true;
            Port->Add(p);
            L.FSelection.Add(p);
        }
    };
    // A single chain is checked against FPortLimitValue alone. The multi-chain path also checks
    // each port's FCapacity.
    const int32_t se1 = L.FPortLimitValue;

    if (Chains.size() == 1) {
        const int32_t n = int32_t(Chains[0].size());
        if (n > se1) {
            ShowPlacementMessage(Format(std::string(LangStr(SComXianZhi)), {n, se1}));
            return;
        }
        auto fits = [&](const TCom* p) { return p->Count() + n <= se1; };
        const TComList& ports = L.FModel->Coms();
        auto it = std::find(ports.begin(), ports.end(), L.FCurrentPort);
        auto found = it == ports.end() ? ports.end() : std::find_if(it, ports.end(), fits);
        TCom* target = found != ports.end() ? *found : nullptr;
        if (target == nullptr) {
            const size_t before = ports.size();
            L.AddNewController();
            if (L.FModel->Coms().size() == before || L.FCurrentPort == nullptr || !fits(L.FCurrentPort))
                return;
            target = L.FCurrentPort;
        }
        // The old selection is dropped before placing, so the new chain becomes the whole
        // selection.
        L.ClearSelection();
        L.SetCurrentPort(target);
        place(target, Chains[0]);
    } else {
        const TComList& flat = L.FModel->Coms();
        // No chain may be longer than 512, or 1024 unless every port is at most 512 as
        // AllPortsUpTo512 judges it.
        const int32_t limit = TComs::AllPortsUpTo512(&flat) ? 512 : 1024;
        size_t longest = 0;
        for (const auto& c : Chains)
            longest = std::max(longest, c.size());
        if (int32_t(longest) > limit) {
            ShowPlacementMessage(LangStr(SPortMaxCount512));
            return;
        }
        const size_t k = Chains.size();
        // Checks that the k ports starting at s all exist and that each can take its chain within
        // both FCapacity and FPortLimitValue.
        auto runAt = [&](size_t s) {
            const TComList& ports = L.FModel->Coms();
            if (s + k > ports.size())
                return false;
            for (size_t i = 0; i < k; ++i) {
                const TCom* p = ports[s + i];
                const int32_t after = p->Count() + int32_t(Chains[i].size());
                if (after > p->FCapacity || after > se1)
                    return false;
            }
            return true;
        };
        auto index = [&] {
            const TComList& ports = L.FModel->Coms();
            auto it = std::find(ports.begin(), ports.end(), L.FCurrentPort);
            return size_t(it - ports.begin());
        };
        // If the current port is not in the list, start is the old list size. Only ports added
        // later are then searched.
        const size_t start = index();
        std::optional<size_t> run;
        // Controllers are added until the run exists, as long as each brings
        // ports and no more are needed than the chains could fill.
        for (size_t added = 0;; ++added) {
            // Every pass searches again from start. A controller is added only after a failed
            // search, and the current port is restored afterwards. With k = 2, the searches run at
            // added 0, 1, 2 and 3, so at most three controllers are added. Adding stops early when
            // a controller brings no ports.
            for (size_t s = start; s < L.FModel->Coms().size() && !run; ++s)
                if (runAt(s))
                    run = s;
            if (run || added > k)
                break;
            const size_t before = L.FModel->Coms().size();
            TCom* current = L.FCurrentPort;
            L.AddNewController();
            L.SetCurrentPort(current);
            if (L.FModel->Coms().size() == before)
                break;
        }
        if (!run)
            return;
        L.ClearSelection();
        for (size_t i = 0; i < k; ++i)
            place(L.FModel->Coms()[*run + i], Chains[i]);
        // The last port used becomes current, so later placements continue after the module.
        L.SetCurrentPort(L.FModel->Coms()[*run + k - 1]);
    }
    L.RefreshTree();
    L.UpdatePortLabels();
    L.RedrawView();
}

// Takes ownership of Block. FHeldCell {-1, -1} means no cell is under the block yet.
void TLinePoints::HoldBlock(std::unique_ptr<THeldBlock> Block)
{
    FHeld = std::move(Block);
    FHeldCell = TPoint{-1, -1};
    L.RedrawView();
}

void TLinePoints::DropHeldBlock()
{
    FHeld.reset();
    FHeldCell = TPoint{-1, -1};
    L.RedrawView();
}

// Does nothing without a non-empty held block. A pasted block is passed to KeepPastedBlock again
// after each turn.
void TLinePoints::TurnHeldBlock(TBlockOp Op)
{
    if (FHeld && FHeld->Points.Count() > 0) {
        TransformBlock(FHeld->Ref(), Op, L.FCellSize);
        if (FHeld->Pasted)
            KeepPastedBlock();
        L.RedrawView();
    }
}

// Cell is added to every held point's cell. FHeld must not be null here. If the block's rectangle
// would leave the layout, nothing happens, not even a snapshot.
void TLinePoints::PlaceHeldBlock(TPoint Cell)
{
    const TRect& r = FHeld->Rect;
    if (Cell.X + r.Left < 0 || Cell.Y + r.Top < 0 || Cell.X + r.Right > L.FLayoutWidth ||
        Cell.Y + r.Bottom > L.FLayoutHeight)
        return;
    FPendingCut = 0;
    // The snapshot comes before the controller a paste into an empty layout
    // brings, so undo takes that controller away with the lamps.
    L.PushUndo();
    if (FHeld->Pasted && L.FModel->ControllerCount() == 0)
        L.AddNewController();
    EnsureCurrentPort();
    // Only the held points' cells are used; their other fields are not copied into the new points.
    std::vector<TPoint> cells;
    for (int i = 0; i < FHeld->Points.Count(); ++i)
        cells.push_back({FHeld->Points.Items(i)->FCellX, FHeld->Points.Items(i)->FCellY});
    L.ClearSelection();
    PlacePoints(cells, Cell.X, Cell.Y, nullptr);
    L.RefreshTree();
    L.UpdatePortLabels();
    L.RedrawView();
}

}  // namespace glimora
