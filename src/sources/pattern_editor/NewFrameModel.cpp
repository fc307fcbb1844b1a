/*
 * Keeps the editing state behind a frame-pattern editor and reports each change to a single
 * OnChange callback as a mask of fc flags. The model holds a stack of layers, where each layer is
 * a list of sections and a scene is the sections at one index across all layers. It also holds one
 * tab per layer, the scroll, timeline and preview positions, a clipboard, and an undo history that
 * calls back into the model as its host. Drawing goes to a grid link, which is a plain owned grid
 * unless SetGrid supplies another; layout work goes to an optional FHost. Setup must run before
 * any method that touches FLayers or FClipboard.
 */
#include "sources/pattern_editor/NewFrameModel.h"

#include <algorithm>
#include <charconv>

#include <QCoreApplication>

#include "data/block_store/ReallocUtils.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

// ------------------------------------------------------------- plain grid

void TPlainFrameGrid::SetGridSize(int32_t Cols, int32_t Rows)
{
    // Only the stored size changes; the bitmap is neither resized nor cleared here.
    FCols = Cols;
    FRows = Rows;
}

void TPlainFrameGrid::ClearBitmaps() { FFrameBitmap.Clear(0xFF000000); }

// ------------------------------------------------------------ tab helpers

TPixelRGBType PixelTypeOfTabKind(int32_t Kind)
{
    // Maps each tab kind to its pixel type; any unknown kind falls back to plain RGB, and
    // TabKindOfPixelType below is its inverse for the four known kinds.
    switch (Kind) {
    case tkWhite:
        return ptRW;
    case tkYellow:
        return ptRY;
    case tkRGBW:
        return ptRGBW;
    default:
        return ptRGB;
    }
}

int32_t TabKindOfPixelType(uint8_t PixelType)
{
    // An unknown pixel type yields tkRGB, so a round trip through PixelTypeOfTabKind always ends
    // at a known kind.
    switch (PixelType) {
    case ptRW:
        return tkWhite;
    case ptRY:
        return tkYellow;
    case ptRGBW:
        return tkRGBW;
    default:
        return tkRGB;
    }
}

std::string ColorOrderText(int32_t Order, int32_t WPosition)
{
    // The six channel orders are indexed by Order, so 0 gives R, G, B and 5 gives B, G, R.
    static constexpr const char* kOrders[] = {"R1G1B1", "R1B1G1", "G1R1B1", "G1B1R1", "B1R1G1", "B1G1R1"};
    // Out-of-range values give an empty string rather than an index past the table.
    if (Order < 0 || Order > 5 || WPosition < 0 || WPosition > 4)
        return {};
    std::string text = kOrders[Order];
    // The white pair goes in before channel WPosition, two characters per channel: Order 0 with
    // WPosition 2 inserts at offset 2 and gives "R1W1G1B1", and WPosition 4 inserts at offset 6
    // and appends it. WPosition 0 means no white.
    if (WPosition > 0)
        text.insert(size_t(WPosition - 1) * 2, "W1");
    return text;
}

// ------------------------------------------------------------------ model

TFrameCreateModel::TFrameCreateModel(int64_t UndoSizeCap)
    : FOwnGrid(std::make_unique<TPlainFrameGrid>()),
      FHistory(std::make_unique<TFrameUndoHistory>(static_cast<TFrameUndoHost&>(*this), UndoSizeCap))
{
    // The model draws on its own grid until SetGrid hands it another one.
    FGrid = FOwnGrid.get();
}

TFrameCreateModel::~TFrameCreateModel()
{
    // The window that shows the note may be going first.
    FHistory->OnNoteChanged = nullptr;
    // The history is emptied before the layers are freed, because its steps can still refer to
    // frame data in the store.
    FHistory->ClearHistory();
    FreePreview();
    if (FLayers)
        FLayers->FreeAll();
}

// Passing null goes back to the owned grid, so FGrid is never null.
void TFrameCreateModel::SetGrid(TFrameGridLink* Grid) { FGrid = Grid ? Grid : FOwnGrid.get(); }

void TFrameCreateModel::Notify(uint32_t Changes)
{
    // With no listener attached, changes are simply dropped.
    if (OnChange)
        OnChange(Changes);
}

void TFrameCreateModel::Setup()
{
    // Rebuilds everything from scratch: one visible 32 by 32 layer with 10-unit cells, no tabs,
    // and an empty clipboard.
    FLayers = std::make_unique<TFrameDataLayers>();
    FLayers->Reset();
    FActiveLayer = FLayers->GetLayer(0);
    FActiveLayer->Visible = true;
    FActiveLayer->SetHeight(32);
    FActiveLayer->SetWidth(32);
    FActiveLayer->CellWidth = 10;
    FActiveLayer->CellHeight = 10;
    if (TSection* s = FActiveLayer->GetSection(0))
        s->Owner = FActiveLayer;
    FGrid->SetGridSize(32, 32);
    // The frame count is recomputed before the first tab exists, so the scroll range starts out
    // valid.
    UpdateFrameCount();
    FLayerTabs.clear();
    FSelectedTab = -1;
    FTimelineLayerCount = 0;
    // With one layer and no tabs, AddLayer reuses layer 0 and only gives it the RGB pixel type
    // instead of stacking a second layer.
    AddLayer();
    FPreview.reset();
    FClipboard = std::make_unique<TSectionCompress>();
    SetPlaying(false);
    Notify(fcAll);
}

// The number of tabs, and so of layers, that AddLayer allows comes from the settings.
int32_t TFrameCreateModel::LayerLimit() const { return Settings().GetLayerCount(); }

TSectionCompress* NewSectionFor(TFrameDataLayer* Layer)
{
    // Builds an empty section that matches the layer's owner, pixel type and frame size; the raw
    // pointer goes to the caller, because the unique_ptr gives it up on return.
    auto s = std::make_unique<TSectionCompress>();
    s->Owner = Layer;
    s->PixelType = TPixelRGBType(Layer->PixelType);
    s->SetFrameSize(Layer->Width, Layer->Height);
    return s.release();
}

// ------------------------------------------------------------------ scenes

TSection* TFrameCreateModel::CurrentSection() const
{
    return FActiveLayer ? FActiveLayer->GetCurrentSection() : nullptr;
}

int32_t TFrameCreateModel::SceneFrameCount() const
{
    // A scene's length is its longest section: if layers hold 10 and 4 frames in their current
    // sections, the result is 10. With no layers the result is 0.
    int32_t n = 0;
    if (!FLayers)
        return 0;
    for (int i = 0; i < FLayers->Count(); ++i)
        if (TFrameDataLayer* l = FLayers->GetLayer(i))
            if (TSection* s = l->GetCurrentSection())
                n = std::max(n, s->Count());
    return n;
}

bool TFrameCreateModel::IsSceneEmpty() const
{
    TSection* s = CurrentSection();
    // A missing active layer or section counts as an empty scene.
    return s == nullptr || s->Count() == 0;
}

namespace {

int SelectedIndex(const TFrameDataLayer* Layer)
{
    // Returns the first selected section of the layer, or -1 when none is selected.
    for (int i = 0; i < Layer->Count(); ++i)
        if (TSection* s = Layer->GetSection(i); s != nullptr && s->Selected)
            return i;
    return -1;
}

}  // namespace

void TFrameCreateModel::SelectScene(int32_t Index)
{
    // Re-selecting the current index, or an index outside the active layer, changes no selection;
    // the current frame is still redrawn below.
    if (Index != FSceneIndex && Index >= 0 && FActiveLayer && Index < FActiveLayer->Count()) {
        FSceneIndex = Index;
        for (int i = 0; i < FLayers->Count(); ++i) {
            TFrameDataLayer* l = FLayers->GetLayer(i);
            l->ClearSelection();
            // Layers with fewer sections than Index are left with nothing selected.
            if (Index < l->Count())
                l->GetSection(Index)->Selected = true;
        }
        Notify(fcFrames);
        UpdateFrameCount();
    }
    ScrollBar1Change();
}

void TFrameCreateModel::AddScene()
{
    // Each layer gets a new empty section at its end, and the last index of the active layer then
    // becomes the current scene.
    SaveUndo();
    for (int i = 0; i < FLayers->Count(); ++i) {
        TFrameDataLayer* l = FLayers->GetLayer(i);
        TSectionCompress* s = NewSectionFor(l);
        l->ClearSelection();
        l->AddSection(s);
    }
    if (FActiveLayer && FActiveLayer->Count() > 0)
        SelectScene(FActiveLayer->Count() - 1);
}

void TFrameCreateModel::InsertScene()
{
    // The new scene goes in at the selected index of the active layer; a layer shorter than that
    // index gets it appended instead.
    SaveUndo();
    const int index = FActiveLayer ? SelectedIndex(FActiveLayer) : -1;
    if (index < 0)
        return;
    for (int i = 0; i < FLayers->Count(); ++i) {
        TFrameDataLayer* l = FLayers->GetLayer(i);
        TSectionCompress* s = NewSectionFor(l);
        l->ClearSelection();
        l->InsertSection(std::min(index, l->Count()), s);
    }
    // The new scene stands at the old one's index: without this the count
    // and the picture would stay those of the scene that moved on.
    FSceneIndex = -1;
    SelectScene(index);
}

void TFrameCreateModel::DeleteScene()
{
    SaveUndo();
    if (!FActiveLayer)
        return;
    // One index for every layer, taken before any selection changes: a scene
    // is the sections at one index, and selecting in between would make the
    // later layers lose a different section.
    int index = -1;
    // The search runs from the end, so the last selected section decides the index; with none
    // selected, scene 0 goes.
    for (int i = FActiveLayer->Count() - 1; i >= 0 && index < 0; --i)
        if (FActiveLayer->GetSection(i)->Selected)
            index = i;
    if (index < 0)
        index = 0;
    int select = -1;
    for (int i = 0; i < FLayers->Count(); ++i) {
        TFrameDataLayer* l = FLayers->GetLayer(i);
        if (l->Count() == 0)
            continue;
        // A layer's only section is emptied rather than removed, so no layer is left without a
        // section.
        if (l->Count() == 1) {
            l->GetSection(0)->FreeAll();
            select = 0;
        } else if (index < l->Count()) {
            l->Delete(index);
            // The scene before the deleted one becomes current, or scene 0 when the first one
            // went: deleting index 3 selects 2.
            select = index > 0 ? index - 1 : 0;
        }
    }
    if (select < 0)
        return;
    for (int i = 0; i < FLayers->Count(); ++i) {
        TFrameDataLayer* l = FLayers->GetLayer(i);
        l->ClearSelection();
        if (select < l->Count())
            l->GetSection(select)->Selected = true;
    }
    // Resetting the index stops SelectScene from skipping when the new scene has the same number
    // as the deleted one.
    FSceneIndex = -1;
    Notify(fcFrames);
    SelectScene(select);
}

void TFrameCreateModel::MoveScene(int32_t Delta)
{
    SaveUndo();
    const int index = FActiveLayer ? SelectedIndex(FActiveLayer) : -1;
    if (index < 0)
        return;
    // Computed in 64 bits, so a large Delta cannot wrap; each layer swaps the two sections only
    // where both indices exist in it, so index 2 with Delta -1 swaps sections 2 and 1 and makes 1
    // current.
    const int64_t target = int64_t(index) + Delta;
    for (int i = 0; i < FLayers->Count(); ++i) {
        TFrameDataLayer* l = FLayers->GetLayer(i);
        if ((Delta >= 0 && target < l->Count() && index < l->Count()) || (Delta < 0 && target >= 0 && index < l->Count())) {
            l->Exchange(index, int(target));
            FSceneIndex = int32_t(target);
        }
    }
    Notify(fcFrames | fcTimeline);
}

void TFrameCreateModel::ResetLayers()
{
    // Leaves a single visible RGB layer with 10-unit cells; its tab and its frames are handled by
    // the callers.
    FLayers->Reset();
    FActiveLayer = FLayers->GetLayer(0);
    FActiveLayer->PixelType = ptRGB;
    FActiveLayer->Visible = true;
    FActiveLayer->CellWidth = 10;
    FActiveLayer->CellHeight = 10;
    if (TSection* s = FActiveLayer->GetSection(0))
        s->Owner = FActiveLayer;
}

void TFrameCreateModel::FreeCurrentFrames()
{
    // Only the frames of the active layer's current section are freed; other layers keep theirs.
    if (TSection* s = CurrentSection())
        s->FreeAll();
}

void TFrameCreateModel::StartPattern(int32_t Cols, int32_t Rows)
{
    // Playback and preview stop first, so no timer tick reads layers that are about to be reset.
    SetPlaying(false);
    FPreviewing = false;
    FreePreview();
    FLayers->Reset();
    RemoveLayerTabs();
    ResetLayers();
    FreeCurrentFrames();
    // Steps of the old size would bring back frames that no longer fit the grid.
    ClearHistory();
    FGrid->SetGridSize(Cols, Rows);
}

void TFrameCreateModel::NewPattern(int32_t Cols, int32_t Rows)
{
    // The layout takes the pattern's size: a size no layout takes is refused
    // before the pattern is emptied.
    CheckLampGrid(Cols, Rows);
    // StartPattern leaves no tabs, and AddLayer then gives the reset layer its RGB tab.
    StartPattern(Cols, Rows);
    AddLayer();
    if (FHost) {
        // A layout of the pattern's own size stays whole, its controllers
        // and lamp map untouched: a first controller belongs only to a
        // layout that was just cleared.
        if (FHost->LayoutWidth() != Cols || FHost->LayoutHeight() != Rows) {
            FHost->ClearLayout();
            FHost->SetLayoutSize(Cols, Rows, true);
        }
    }
    // The active layer takes the new size only after AddLayer, which here reuses the single reset
    // layer.
    FActiveLayer->SetHeight(Rows);
    FActiveLayer->SetWidth(Cols);
    ClearFrameBitmap();
    // The canvas and frame positions are sized only when the host has its advanced window open.
    if (FHost && FHost->HasAdvancedWindow()) {
        FHost->SetCanvasSize(Cols, Rows);
        FHost->ResetFramePositions();
    }
    FSceneIndex = 0;
    FScrollPos = 0;
    ShowGridSize();
    UpdateFrameCount();
    Notify(fcFrames | fcTimeline | fcView | fcCenter);
}

int64_t TFrameCreateModel::LayerFrameTotal(const TFrameDataLayer& Layer)
{
    // Adds up the frames of every section in the layer, not only the current scene.
    int64_t total = 0;
    for (int j = 0; j < Layer.Count(); ++j)
        if (const TSection* s = Layer.GetSection(j))
            total += s->Count();
    return total;
}

int64_t TFrameCreateModel::FrameTotal(const TFrameDataLayers* Layers)
{
    int64_t total = 0;
    // A null stack counts as zero frames, which ConfirmNewPattern relies on before Setup has run.
    for (int i = 0; Layers != nullptr && i < Layers->Count(); ++i)
        if (TFrameDataLayer* layer = Layers->GetLayer(i))
            total += LayerFrameTotal(*layer);
    return total;
}

bool TFrameCreateModel::ConfirmNewPattern(int32_t Cols, int32_t Rows) const
{
    const int64_t frames = FrameTotal(FLayers.get());
    // The layout is only counted as lost when its size differs and it has points, matching when
    // NewPattern clears it.
    const bool layoutGoes = FHost != nullptr && (FHost->LayoutWidth() != Cols || FHost->LayoutHeight() != Rows) &&
                            FHost->LayoutPointCount() > 0;
    // Nothing would be lost, so no question is asked.
    if (frames == 0 && !layoutGoes)
        return true;
    const auto askNamingWhatGoes = [&] {
        const std::string text =
            layoutGoes ? Format(QCoreApplication::translate("glimora::TFrameCreate",
                                                            "新建花样将清除现有的 %d 帧和 %d 个灯点的造型，是否继续?")
                                    .toStdString(),
                                {frames, int64_t(FHost->LayoutPointCount())})
                       : Format(QCoreApplication::translate("glimora::TFrameCreate",
                                                            "新建花样将清除现有的 %d 帧，是否继续?")
                                    .toStdString(),
                                {frames});
        // Only a Yes answer goes ahead; closing or No keeps the pattern.
        return UserPrompts().MessageBox(text, LangStr(SInfo), TPromptButtons::YesNo, TPromptIcon::Question) ==
               TPromptAnswer::Yes;
    };
    // Neither history brings back what goes: a changed show is asked about as
    // before every such replacement, with the host's save question.
    return FHost != nullptr ? FHost->ConfirmReplacePattern(frames, askNamingWhatGoes) : askNamingWhatGoes();
}

void TFrameCreateModel::ResizePattern(int32_t Cols, int32_t Rows)
{
    // Unlike NewPattern, the host layout and canvas size are left as they are; only the frame
    // positions are reset.
    StartPattern(Cols, Rows);
    FActiveLayer->SetHeight(Rows);
    FActiveLayer->SetWidth(Cols);
    ClearFrameBitmap();
    if (FHost && FHost->HasAdvancedWindow())
        FHost->ResetFramePositions();
    Notify(fcFrames);
    // AddLayer comes after the frame notice here, which gives the reset layer its single tab.
    AddLayer();
    FSceneIndex = 0;
    FScrollPos = 0;
    ShowGridSize();
    UpdateFrameCount();
    Notify(fcCenter | fcView);
}

void TFrameCreateModel::ClearAll()
{
    FPreviewing = false;
    FreePreview();
    ResetLayers();
    FreeCurrentFrames();
    // Setting -1 makes the next SelectScene run fully, even for scene 0.
    FSceneIndex = -1;
    ClearHistory();
}

void TFrameCreateModel::SyncActiveLayer()
{
    // The Visible flag marks the active layer, so the first visible layer becomes active.
    FActiveLayer = FLayers->GetFirstVisibleLayer();
    if (FActiveLayer == nullptr && FLayers->Count() > 0) {
        // A stack without an active mark would leave the editor without a
        // layer to work on: the first one takes the mark.
        FActiveLayer = FLayers->GetLayer(0);
        FActiveLayer->Visible = true;
    }
    if (FActiveLayer == nullptr)
        return;
    // Grid and canvas are resized to the active layer only when the advanced window is open.
    ClearFrameBitmap();
    if (FHost && FHost->HasAdvancedWindow()) {
        FGrid->SetGridSize(FActiveLayer->Width, FActiveLayer->Height);
        FHost->SetCanvasSize(FActiveLayer->Width, FActiveLayer->Height);
    }
    ShowGridSize();
    Notify(fcView | fcCenter);
}

// ------------------------------------------------------------------ layers

void TFrameCreateModel::AddLayer()
{
    // Refuses when the tab count has reached the settings limit, or when the only layer is RGBW.
    const int tabs = int(FLayerTabs.size());
    if (tabs >= LayerLimit())
        return;
    if (FLayers->Count() == 1 && FLayers->GetLayer(0)->PixelType == ptRGBW)
        return;
    // The first tab is RGB; once any colour-order tab exists, the next is white, or yellow if a
    // white one is already shown.
    int32_t kind = tkRGB;
    const bool hasColorTab =
        std::any_of(FLayerTabs.begin(), FLayerTabs.end(), [](const TLayerTab& t) { return t.IsColorOrderTab(); });
    if (hasColorTab) {
        const bool hasWhite =
            std::any_of(FLayerTabs.begin(), FLayerTabs.end(), [](const TLayerTab& t) { return t.ShowsWhite(); });
        kind = hasWhite ? tkYellow : tkWhite;
    }
    AddLayerTab(kind, 0, 0);
    // The very first tab reuses the lone existing layer instead of adding a second one.
    if (FLayers->Count() == 1 && FLayerTabs.size() == 1) {
        FLayers->GetLayer(0)->PixelType = PixelTypeOfTabKind(kind);
    } else {
        auto layer = std::make_unique<TFrameDataLayer>();
        layer->PixelType = PixelTypeOfTabKind(kind);
        TFrameDataLayer* l = layer.get();
        FLayers->AddLayer(layer.release());
        // Besides the size, the new layer gets one empty section for each section of the active
        // layer, so scene indices stay lined up across layers.
        FActiveLayer->AssignSizeTo(l);
        l->SetWidth(FActiveLayer->Width);
        l->SetHeight(FActiveLayer->Height);
        // The new layer joins the scene being edited rather than scene 0.
        const int current = SelectedIndex(FActiveLayer);
        for (int i = 0; i < FActiveLayer->Count(); ++i) {
            TSectionCompress* s = NewSectionFor(l);
            s->Selected = i == current;
            l->AddSection(s);
        }
        if (FHost)
            FHost->ClearPinText();
        // The new layer takes the active mark from the old one.
        FActiveLayer->Visible = false;
        l->Visible = true;
        FActiveLayer = l;
    }
    AfterLayerAdded();
    Notify(fcTimeline | fcFrames);
}

void TFrameCreateModel::OrderLayers()
{
    // With two layers an RGB second layer moves to the front. With three, the first RGB layer
    // found at 1 or 2 moves to 0, then a white layer at 2 moves to 1; so RY, RGB, RW becomes RGB,
    // RY, RW and then RGB, RW, RY.
    auto type = [this](int i) { return FLayers->GetLayer(i)->PixelType; };
    if (FLayers->Count() == 2) {
        if (type(1) == ptRGB)
            FLayers->Exchange(0, 1);
    } else if (FLayers->Count() == 3) {
        for (int i = 1; i <= 2; ++i)
            if (type(i) == ptRGB) {
                FLayers->Exchange(0, i);
                break;
            }
        if (type(2) == ptRW)
            FLayers->Exchange(1, 2);
    }
}

void TFrameCreateModel::UpdateWYPermissions()
{
    // With three tabs neither of the later tabs may switch between white and yellow; with two tabs
    // the second may.
    if (FLayerTabs.size() == 3) {
        FLayerTabs[1].WYEnabled = false;
        FLayerTabs[2].WYEnabled = false;
    } else if (FLayerTabs.size() == 2) {
        FLayerTabs[1].WYEnabled = true;
    }
}

void TFrameCreateModel::AfterLayerAdded()
{
    // A single tab needs no reordering; from two tabs on, the layers are sorted and the tabs
    // rebuilt to follow the new order.
    if (FLayerTabs.size() < 2)
        return;
    OrderLayers();
    RebuildLayerTabs();
    UpdateWYPermissions();
    Notify(fcTabs);
}

void TFrameCreateModel::AddLayerTab(int32_t Kind, int32_t WPosition, int32_t Order)
{
    TLayerTab tab;
    tab.Kind = Kind;
    tab.WPosition = WPosition;
    tab.Order = Order;
    FLayerTabs.push_back(tab);
    // The timeline shows one row per tab.
    FTimelineLayerCount = int32_t(FLayerTabs.size());
    // The new tab becomes the selected one; while tabs and layers differ in number, SelectLayerTab
    // only marks it.
    SelectLayerTab(int32_t(FLayerTabs.size()) - 1);
    Notify(fcTabs | fcTimeline);
}

void TFrameCreateModel::RemoveLayerTabs()
{
    FLayerTabs.clear();
    FSelectedTab = -1;
    FTimelineLayerCount = 0;
    Notify(fcTabs | fcTimeline);
}

void TFrameCreateModel::RebuildLayerTabs()
{
    // One tab a layer, made at once and told once: a stack of many layers
    // costs its tabs once, not each tab again for every one after it.
    FLayerTabs.clear();
    FLayerTabs.reserve(size_t(FLayers->Count()));
    for (int i = 0; i < FLayers->Count(); ++i) {
        const TFrameDataLayer* l = FLayers->GetLayer(i);
        TLayerTab tab;
        tab.Kind = TabKindOfPixelType(l->PixelType);
        tab.WPosition = l->WhitePosition();
        tab.Order = l->ColorOrder();
        FLayerTabs.push_back(tab);
    }
    // Clearing the selection first lets SelectLayerTab treat the last tab as a fresh choice.
    FSelectedTab = -1;
    FTimelineLayerCount = int32_t(FLayerTabs.size());
    if (FLayerTabs.empty())
        Notify(fcTabs);
    else
        SelectLayerTab(int32_t(FLayerTabs.size()) - 1);
    Notify(fcTimeline);
    // The last layer ends up active even when SelectLayerTab returned early.
    if (FLayers->Count() > 0)
        FActiveLayer = FLayers->GetLayer(FLayers->Count() - 1);
}

void TFrameCreateModel::SelectLayerTab(int32_t Index)
{
    if (Index < 0 || Index >= int32_t(FLayerTabs.size()))
        return;
    for (size_t i = 0; i < FLayerTabs.size(); ++i)
        FLayerTabs[i].Selected = int32_t(i) == Index;
    FSelectedTab = Index;
    Notify(fcTabs);
    // The tabs and the layers only correspond once both are complete.
    if (int(FLayerTabs.size()) != FLayers->Count())
        return;
    for (int i = 0; i < FLayers->Count(); ++i)
        FLayers->GetLayer(i)->Visible = FLayerTabs[size_t(i)].Selected;
    FActiveLayer = FLayers->GetLayer(Index);
    UpdateFrameCount();
    ScrollBar1Change();
}

void TFrameCreateModel::LayerTabsSwapped(int32_t A, int32_t B)
{
    const int n = int(FLayerTabs.size());
    // Out-of-range, equal or single-tab requests change nothing, and both indices must exist in
    // the layer stack too.
    if (n < 2 || A < 0 || B < 0 || A >= n || B >= n || A == B || std::max(A, B) >= FLayers->Count())
        return;
    std::swap(FLayerTabs[size_t(A)], FLayerTabs[size_t(B)]);
    FLayers->Exchange(A, B);
    // The selection follows the tab that moved: if tab 0 was selected and tabs 0 and 2 swap, tab 2
    // is selected.
    if (FSelectedTab == A)
        FSelectedTab = B;
    else if (FSelectedTab == B)
        FSelectedTab = A;
    Notify(fcTabs | fcTimeline | fcFrames);
}

void TFrameCreateModel::LayerTabWhiteChanged(bool White)
{
    if (!FActiveLayer)
        return;
    // Only two-channel layers are toggled here: true gives white, false gives yellow.
    FActiveLayer->PixelType = White ? ptRW : ptRY;
    if (FSelectedTab >= 0)
        FLayerTabs[size_t(FSelectedTab)].Kind = White ? tkWhite : tkYellow;
    ScrollBar1Change();
}

void TFrameCreateModel::LayerTabOrderChanged(int32_t Order, int32_t WPosition, bool FourChannel)
{
    if (!FActiveLayer)
        return;
    FActiveLayer->SetColorOrder(Order);
    // A four-channel layer takes the white position; a three-channel layer keeps the tab's old
    // white position unchanged.
    if (FourChannel) {
        FActiveLayer->SetWhitePosition(WPosition);
        FActiveLayer->PixelType = ptRGBW;
    } else {
        FActiveLayer->PixelType = ptRGB;
    }
    if (FSelectedTab >= 0) {
        TLayerTab& t = FLayerTabs[size_t(FSelectedTab)];
        t.Order = Order;
        if (FourChannel)
            t.WPosition = WPosition;
        t.Kind = FourChannel ? tkRGBW : tkRGB;
    }
}

void TFrameCreateModel::DeleteLayer()
{
    // Without a selected tab nothing is deleted and no undo step is saved.
    if (FSelectedTab < 0 || FSelectedTab >= int32_t(FLayerTabs.size()))
        return;
    // Both branches free frames: the step makes that undoable.
    SaveUndo();
    // The last remaining layer is never removed; only its current frames are freed.
    if (FLayerTabs.size() < 2) {
        FreeCurrentFrames();
        UpdateFrameCount();
        Notify(fcView | fcTimeline | fcFrames);
        SetPlaying(false);
        ScrollBar1Change();
        return;
    }
    const int index = FSelectedTab;
    FLayerTabs.erase(FLayerTabs.begin() + index);
    if (index < FLayers->Count()) {
        // Dropping the pointer before Delete keeps FActiveLayer from pointing at the freed layer.
        if (FActiveLayer == FLayers->GetLayer(index))
            FActiveLayer = nullptr;
        FLayers->Delete(index);
    }
    if (FHost)
        FHost->ClearPinText();
    FSelectedTab = -1;
    if (FActiveLayer == nullptr && FLayers->Count() > 0)
        FActiveLayer = FLayers->GetLayer(0);
    // The last remaining tab becomes selected, which also makes its layer active and visible.
    SelectLayerTab(int32_t(FLayerTabs.size()) - 1);
    FTimelineLayerCount = std::max(FTimelineLayerCount - 1, 0);
    UpdateWYPermissions();
    Notify(fcTabs | fcTimeline | fcFrames);
}

std::string TFrameCreateModel::GetChannelOrderText() const
{
    if (!FLayers || FLayers->Count() == 0)
        return {};
    // One layer gives its own channel order: RGB and RGBW use the order table, white and yellow
    // give one channel each, and an RGBW layer without a white position gives an empty string.
    if (FLayers->Count() == 1) {
        const TFrameDataLayer* l = FActiveLayer ? FActiveLayer : FLayers->GetLayer(0);
        switch (l->PixelType) {
        case ptRGB:
            return ColorOrderText(l->ColorOrder(), 0);
        case ptRGBW:
            if (l->WhitePosition() < 1)
                return {};
            return ColorOrderText(l->ColorOrder(), l->WhitePosition());
        case ptRW:
            return "W1";
        case ptRY:
            return "Y1";
        default:
            return {};
        }
    }
    std::string text;
    // With several layers the layer texts are joined in stack order, for example an RGB layer with
    // order 0 and a white layer give "R1G1B1W1"; layer types not named in the loop add nothing.
    for (int i = 0; i < FLayers->Count(); ++i) {
        const TFrameDataLayer* l = FLayers->GetLayer(i);
        if (l->PixelType == ptRGB)
            text += ColorOrderText(l->ColorOrder(), 0);
        else if (l->PixelType == ptRW)
            text += "W1";
        else if (l->PixelType == ptRY)
            text += "Y1";
    }
    return text;
}

// ---------------------------------------------------- frame and controls

void TFrameCreateModel::ClearFrameBitmap()
{
    TBitmap32& b = FGrid->FrameBitmap();
    b.Clear(0xFF000000);
}

void TFrameCreateModel::RenderToBitmap(const TFrameData& Frame)
{
    // The active layer's pixel type decides how the frame is drawn, and RGB is used when there is
    // none.
    RenderFrameData(Frame, FGrid->FrameBitmap(), TPixelRGBType(FActiveLayer ? FActiveLayer->PixelType : uint8_t(ptRGB)));
}

void TFrameCreateModel::ScrollBar1Change()
{
    // The position is clamped into the scroll range, and the edit box shows it counted from 1, or
    // as is when the scene has no frames.
    const int32_t pos = std::clamp(FScrollPos, 0, FScrollMax);
    const int32_t n = SceneFrameCount();
    FEdt1 = IntToStr(n == 0 ? pos : pos + 1);
    FTimelinePos = pos;
    Notify(fcTimeline | fcControls);
    TSection* s = CurrentSection();
    const TFrameData* f = nullptr;
    if (s != nullptr && s->Count() > 0) {
        // A position just past the last frame shows the last frame instead, so a section shorter
        // than the scene still shows something.
        if (pos < s->Count())
            f = s->FrameToShow(pos);
        else if (pos == s->Count() && pos >= 1)
            f = s->FrameToShow(pos - 1);
    }
    // With no frame to show, the bitmap is cleared and the frame edit box is left unchanged.
    if (f == nullptr) {
        ClearFrameBitmap();
        FGrid->Repaint();
        Notify(fcView);
        return;
    }
    RenderToBitmap(*f);
    FEdit1 = n < 1 ? "0" : IntToStr(pos + 1);
    FGrid->Repaint();
    Notify(fcView | fcControls);
}

void TFrameCreateModel::SetScrollPosition(int32_t Pos)
{
    // The position is clamped before comparing, so an out-of-range request equal to the current
    // clamped value does nothing.
    const int32_t p = std::clamp(Pos, 0, FScrollMax);
    if (p == FScrollPos)
        return;
    FScrollPos = p;
    ScrollBar1Change();
}

std::string TFrameCreateModel::FrameCountText() const
{
    // No label is shown while the scene has no frames.
    return FShownFrameCount > 0 ? std::string(LangStr(SFrameCount)) + " " + IntToStr(FShownFrameCount) : std::string();
}

void TFrameCreateModel::UpdateFrameCount()
{
    const int32_t n = SceneFrameCount();
    // The range ends at the last frame, so 5 frames give 0 to 4; an empty scene gives 0 to 0 and a
    // cleared grid.
    FScrollMax = std::max(n - 1, 0);
    FScrollPos = std::clamp(FScrollPos, 0, FScrollMax);
    if (n == 0)
        FGrid->ClearBitmaps();
    FShownFrameCount = n;
    if (n == 0)
        FEdt1 = "0";
    FGrid->Repaint();
    Notify(fcView | fcTimeline | fcControls | fcFrames);
}

namespace {

bool ParseInt(const std::string& Text, int64_t& Value)
{
    // Spaces and tabs around the number are ignored and one leading plus sign is allowed; blank
    // text, trailing characters or a value that overflows int64 fail, so " 12 " gives 12 and "12a"
    // fails.
    size_t b = Text.find_first_not_of(" \t");
    size_t e = Text.find_last_not_of(" \t");
    if (b == std::string::npos)
        return false;
    const char* first = Text.data() + b;
    const char* last = Text.data() + e + 1;
    if (*first == '+')
        ++first;
    auto [p, ec] = std::from_chars(first, last, Value);
    return ec == std::errc() && p == last;
}

}  // namespace

void TFrameCreateModel::FrameNumberEdited(const std::string& Text)
{
    int64_t n = 0;
    // Text that is not a number puts the current frame number back in the box.
    if (!ParseInt(Text, n)) {
        FEdt1 = IntToStr(FScrollPos + 1);
        Notify(fcControls);
        return;
    }
    const int32_t count = SceneFrameCount();
    if (n >= 1 && n <= count) {
        FEdt1 = Text;
        // Re-entering the frame already shown changes nothing.
        if (n - 1 == FScrollPos && FTimelinePos == FScrollPos)
            return;
        FScrollPos = int32_t(n - 1);
        // While a preview runs, only the position is stored; the editor frame is not redrawn.
        if (!FPreviewing) {
            FTimelinePos = FScrollPos;
            ScrollBar1Change();
        }
        Notify(fcControls | fcTimeline);
        return;
    }
    // A number below 1 shows as 0, and a number past the end restores the current frame number.
    FEdt1 = n < 1 ? "0" : IntToStr(FScrollPos + 1);
    Notify(fcControls);
}

void TFrameCreateModel::TimelineChange(int32_t Cursor)
{
    // A cursor past the last frame moves only the timeline marker, not the frame shown.
    FTimelinePos = std::max(Cursor, 0);
    if (FTimelinePos <= FScrollMax) {
        FScrollPos = FTimelinePos;
        FEdt1 = IntToStr(FTimelinePos + 1);
        ScrollBar1Change();
    }
    Notify(fcTimeline | fcControls);
}

void TFrameCreateModel::SetTimelinePos(int32_t Pos)
{
    SetPlaying(false);
    FTimelinePos = std::max(Pos, 0);
    Notify(fcTimeline);
}

void TFrameCreateModel::SetPlaying(bool Value)
{
    FPlaying = Value;
    Notify(fcControls);
}

void TFrameCreateModel::SpinEdit1Change(const std::string& Text)
{
    int64_t v = 0;
    if (ParseInt(Text, v) && v >= 1) {
        // Integer division turns frames per second into milliseconds: 30 gives 33, and any value
        // above 1000 gives 0.
        FTimerInterval = int32_t(1000 / v);
        Notify(fcControls);
    }
}

void TFrameCreateModel::Timer1Timer()
{
    if (FPreviewing) {
        // Once the play index has run past the preview's count it restarts at 0; an empty or
        // missing preview stops playback.
        if (FPreview && FPlayIndex + 1 > FPreview->Count())
            FPlayIndex = -1;
        ++FPlayIndex;
        ShowPreviewFrame(FPlayIndex);
        if (!FPreview || FPreview->Count() == 0)
            SetPlaying(false);
        return;
    }
    TSection* s = CurrentSection();
    const int32_t count = s ? s->Count() : 0;
    // When the position is at or past the section's last frame it is reset to 0 before the step of
    // one.
    if (count <= FScrollPos + 1)
        SetScrollPosition(0);
    SetScrollPosition(FScrollPos + 1);
}

void TFrameCreateModel::ShowCellInfo(int32_t X, int32_t Y)
{
    // Coordinates are shown counted from 1, and a negative coordinate clears the text.
    if (X < 0 || Y < 0)
        FPnl7.clear();
    else
        FPnl7 = Format("X:%d Y: %d", {X + 1, Y + 1});
    TSection* s = CurrentSection();
    const bool inside = FActiveLayer && X >= 0 && Y >= 0 && X < FActiveLayer->Width && Y < FActiveLayer->Height;
    const TFrameData* f = nullptr;
    // The pixel is read from the frame at the timeline position, and only for cells inside the
    // active layer.
    if (inside && s != nullptr && FTimelinePos >= 0 && FTimelinePos < s->Count())
        f = s->FrameToShow(FTimelinePos);
    if (f == nullptr || !f->Inside(Y, X)) {
        FPnl8.clear();
        Notify(fcControls);
        return;
    }
    const TColor c = f->GetPixelColor(Y, X);
    // The lowest byte is red, then green, then blue.
    int32_t r = int32_t(c & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t((c >> 16) & 0xFF);
    switch (FActiveLayer->PixelType) {
    case ptRGBW: {
        // The common part of the three channels is shown as white: 200, 150, 100 give R 100, G 50,
        // B 0 and W 100.
        const int32_t w = std::min({r, g, b});
        FPnl8 = Format("R: %d G: %d B: %d W: %d", {r - w, g - w, b - w, w});
        break;
    }
    // One-channel layers show their single value from the red byte.
    case ptRW:
        FPnl8 = Format("W: %d ", {r});
        break;
    case ptRY:
        FPnl8 = Format("Y: %d", {r});
        break;
    default:
        FPnl8 = Format("R: %d G: %d B: %d", {r, g, b});
        break;
    }
    Notify(fcControls);
}

void TFrameCreateModel::ShowSelectionSize(int32_t W, int32_t H)
{
    // Shows the product as the cell count: 4 by 3 gives 12.
    FPnl6 = Format("W: %d H: %d = %d", {W, H, W * H});
    Notify(fcControls);
}

void TFrameCreateModel::ShowGridSize()
{
    // The grid size is shown, not the active layer's size.
    FPnl6 = Format("W:%d H: %d", {FGrid->Cols(), FGrid->Rows()});
    Notify(fcControls);
}

// ---------------------------------------------------------------- import

void TFrameCreateModel::PrepareImport(TMediaImport& Import)
{
    // Import goes into the current section at the timeline position, with the canvas size when the
    // advanced window is open and the grid size otherwise.
    Import.TargetSection = CurrentSection();
    Import.InsertPos = GetTimelinePos();
    Import.InsertMode = FInsertMode;
    if (FHost && FHost->HasAdvancedWindow()) {
        Import.LayoutWidth = FHost->CanvasWidth();
        Import.LayoutHeight = FHost->CanvasHeight();
    } else {
        Import.LayoutWidth = FGrid->Cols();
        Import.LayoutHeight = FGrid->Rows();
    }
    Import.RegionMode = FHost ? FHost->RegionMode() : FGrid->RegionMode();
    // The selection rectangle is passed only in region mode, so an empty rectangle means the whole
    // area.
    Import.RegionRect = Import.RegionMode ? FGrid->SelectionCells() : TRect{};
    Import.SaveUndo = true;
    // The callbacks capture this model, so it must outlive the import that holds them.
    Import.OnSaveUndo = [this] { SaveUndo(); };
    Import.OnImported = [this] { UpdateFrameCount(); };
    Import.OnEditorImported = [this](int32_t Pos) { ImportDone(Pos); };
}

void TFrameCreateModel::ImportDone(int32_t Pos)
{
    // SetTimelinePos also stops playback, so after an import the editor is neither previewing nor
    // playing.
    FPreviewing = false;
    SetTimelinePos(Pos);
}

// ------------------------------------------------------------------ undo

bool TFrameCreateModel::SaveUndo() { return FLayers && FHistory->SaveUndo(); }

void TFrameCreateModel::Undo()
{
    // Before Setup there are no layers and undo does nothing.
    if (FLayers)
        FHistory->Undo();
}

void TFrameCreateModel::Redo()
{
    if (FLayers)
        FHistory->Redo();
}

void TFrameCreateModel::ClearHistory()
{
    FHistory->ClearHistory();
    // The steps were all that still held the frames a new pattern or an open
    // replaced: the store gives back what nothing else holds of them now.
    ReleaseUnusedBlocks();
}

void TFrameCreateModel::BringBackHeldFrames()
{
    // Clipboard records are brought back first, then the history's steps; steps that could not be
    // brought back are reported as a count in a warning.
    const TReadBackScope reading;
    if (FClipboard)
        for (int i = 0; i < FClipboard->Count(); ++i)
            if (TFrameDataCompress* r = FClipboard->GetRecord(i))
                BringBackRecord(*r, true);
    if (const int32_t dropped = FHistory->BringBackLostSteps(); dropped > 0)
        UserPrompts().Show(dropped == 1 ? LangStr(SUndoStepsDroppedOne) : Format(LangStr(SUndoStepsDropped), {dropped}),
                           LangStr(SWarning), TPromptIcon::Warning);
}

void TFrameCreateModel::ReselectScene(int32_t Index)
{
    // Forces the selection even when Index equals the current scene.
    FSceneIndex = -1;
    SelectScene(Index);
}

void TFrameCreateModel::HistoryRestored()
{
    // After an undo or redo the frame count and tabs are rebuilt from the restored layers and the
    // view goes back to frame 0.
    UpdateFrameCount();
    SetScrollPosition(0);
    RebuildLayerTabs();
    ScrollBar1Change();
    Notify(fcView | fcTimeline | fcFrames | fcTabs);
}

}  // namespace glimora
