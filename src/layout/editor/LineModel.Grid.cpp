// New layouts from the new-layout dialog, module blocks for placement and
// block fills from the fill-a-block dialog.
#include <algorithm>
#include <memory>

#include "layout/files/GridLayout.h"
#include "layout/editor/LinePoints.h"
#include "layout/editor/LineModel.h"

namespace glimora {

// Maps the new-layout dialog's model choice to a setting; choices 3 and 4 also depend on the
// layout choice. For example, model 3 with layout 1 gives {2, 1, 0}. Any pair not listed returns
// false and leaves Setting untouched.
bool ModelTableEntry(int32_t ModelChoice, int32_t LayoutChoice, TModelSetting& Setting)
{
    switch (ModelChoice) {
    case 0: Setting = {3, 0, 1}; return true;  // four ports
    case 1: Setting = {0, 0, 1}; return true;
    case 2: Setting = {0, 1, 1}; return true;  // eight ports
    case 3:
        switch (LayoutChoice) {
        case 0: Setting = {2, 0, 0}; return true;
        case 1: Setting = {2, 1, 0}; return true;
        case 2: Setting = {2, 0, 1}; return true;
        default: return false;
        }
    case 4:
        switch (LayoutChoice) {
        case 0: Setting = {6, 1, 0}; return true;
        case 1: Setting = {6, 1, 1}; return true;
        default: return false;
        }
    case 5: Setting = {7, 0, 2}; return true;
    default: return false;
    }
}

// An unlisted model and layout pair keeps the current family, port count choice and point mode,
// but the new layout is still built.
void TLineModel::NewLayoutFromModel(int32_t Cols, int32_t Rows, int32_t ModelChoice, int32_t LayoutChoice)
{
    // Refused before the question and before the old layout is cleared.
    CheckLampGrid(Cols, Rows);
    // Declining the question leaves both the old layout and the old model settings as they were.
    if (!ConfirmReplaceLayout())
        return;
    TModelSetting s;
    if (ModelTableEntry(ModelChoice, LayoutChoice, s)) {
        FFamily = s.Family;
        FPortCountChoice = s.PortCountChoice;
        SetPortPointMode(s.PointMode);
    }
    if (FView != nullptr)
        FView->ResetZoom();
    ClearLayout();
    // A start node of (0, 0) means none is set. ClearSizeStartNode relies on this to skip its
    // redraw.
    FSizeStartNode = TPoint{0, 0};
    SetLayoutSize(Cols, Rows, true);
    PatternFollowsLayout();
    if (FHost != nullptr)
        FHost->BuildSceneMenu();
    BuildTree(false);
    ExpandAllNodes(true);
    RedrawView();
    if (FHost != nullptr)
        FHost->ShowFirstPages();
    HidePortNumberEdit();
}

// Redraws only when a start node was actually set.
void TLineModel::ClearSizeStartNode()
{
    if (FSizeStartNode.X == 0 && FSizeStartNode.Y == 0)
        return;
    FSizeStartNode = TPoint{0, 0};
    RedrawView();
}

void TLinePoints::BuildGridLayout(int32_t Width, int32_t Height, int32_t Corner, bool ByRows, bool Snake,
                                  int32_t HSpacing, int32_t VSpacing)
{
    std::vector<TPoint> cells = ModuleBlockCells(Width, Height, Corner, ByRows, Snake, HSpacing, VSpacing);
    // With no module cells, nothing is held and any block already held stays.
    if (cells.empty())
        return;
    auto block = std::make_unique<THeldBlock>();
    block->Points.SetCapacity(int(cells.size()));
    for (const TPoint& c : cells) {
        auto* p = new TLnfData;
        p->FCellX = c.X;
        p->FCellY = c.Y;
        p->FExactX = float(c.X);
        p->FExactY = float(c.Y);
        block->Points.Add(p);
    }
    // The module's cells cover its whole grid from cell (0, 0), so the
    // block already sits where a copied block is normalised to.
    const TRect bounds = block->Points.BoundsRect();
    block->Points.Zoom(float(L.FCellSize));
    block->Rect = TRect{0, 0, bounds.Width(), bounds.Height()};
    block->CellLists.push_back(std::move(cells));
    block->Turns = 0;
    HoldBlock(std::move(block));
}

void TLinePoints::FillCellRect(const TRect& Rect)
{
    // The corner is read from the rectangle as dragged, before it is normalised, so the drag
    // direction still chooses where the fill starts.
    const int32_t corner = CornerOf(Rect);
    const TRect cells{std::max(std::min(Rect.Left, Rect.Right), 0), std::max(std::min(Rect.Top, Rect.Bottom), 0),
                      std::min(std::max(Rect.Left, Rect.Right), L.FLayoutWidth),
                      std::min(std::max(Rect.Top, Rect.Bottom), L.FLayoutHeight)};
    // A rectangle that lies wholly outside the layout only drops the start node. No undo step is
    // pushed.
    if (cells.Width() <= 0 || cells.Height() <= 0) {
        L.FSizeStartNode = TPoint{0, 0};
        L.RedrawView();
        return;
    }
    L.PushUndo();
    auto clamp = [](int32_t V, int32_t Hi) { return std::clamp(V, 0, Hi); };
    // Each edge is clamped on its own, so the drag orientation survives. For example, on a 10 x 10
    // layout, {-3, 5, 2, 1} becomes {0, 5, 2, 1}, while the normalised cells become {0, 1, 2, 5}.
    const TRect oriented{clamp(Rect.Left, L.FLayoutWidth), clamp(Rect.Top, L.FLayoutHeight),
                         clamp(Rect.Right, L.FLayoutWidth), clamp(Rect.Bottom, L.FLayoutHeight)};
    // The fill holds the tree and the labels back until its last point.
    FillRect(oriented, corner);
    L.UpdateSelectedNodeText();
    L.FSizeStartNode = TPoint{0, 0};
    L.RebuildOccupancy();
    L.RedrawView();
}

}  // namespace glimora
