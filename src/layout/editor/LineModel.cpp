/*
 * Keeps the layout editor's state in step with its wiring model and its optional view. It covers
 * grid sizing and the W/H edits, frame-drop questions, reading the model kind back from the first
 * controller, edit and port-limit modes, the occupancy map, port labels and the status texts. The
 * model's watch, set up in the constructor, reaches ControllersGoing before controllers leave, so
 * the selection, labels, tree nodes and drag state never keep pointers to freed objects. A size
 * change runs through ResizeLayout: ask, size the map, push undo, crop or scale, then
 * SetLayoutSize and the host's pattern and canvas follow. FView and FHost may be null, and every
 * call on them is guarded.
 */
#include "layout/editor/LineModel.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/dialogs/RGBUnit.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

namespace glimora {

TLineModel::TLineModel() : FModel(std::make_unique<TLEDControlHelper>())
{
    // Each removal the model makes comes here with the leaving controller, or with nullptr when
    // the whole model is cleared.
    FModelWatch = FModel->Watch([this](TLEDControl* Going) { ControllersGoing(Going); });
}

TLineModel::~TLineModel()
{
    // The model outlives this body and clears itself as it goes: nobody is
    // left to tell then.
    FModelWatch.Reset();
    // Labels and the held label point into the model; drop them first.
    FDraggedLabel = nullptr;
    FDropPoint = nullptr;
    FPortLabels.clear();
    FSelection.Clear();
}

void TLineModel::Setup()
{
    FTreeEnabled = 1;
    FEventsEnabled = 1;
    FShowLabels = 1;
    if (FView != nullptr)
        FView->ImageSizeChanged(100, 200);
    FCellSize = 10;
    FUniquePoints = 1;
    FTextFactory = std::make_unique<TTextDatasFactory>();
    FLayoutKind = 3;
    // Mode 1 gives a limit of 1024 whatever the family, so setting FFamily afterwards does not
    // change it.
    SetPortPointMode(1);
    FFamily = 0;
    FPortCountChoice = 0;
    FLinkByRows = 1;
    FLinkZigzag = 1;
    BuildChipMenu();
    // The pin library lives in the host's settings file, which outlives the editor.
    FPinData = std::make_shared<TRGBPinData>();
    FPinData->FSettingsFile = Settings().IniFile();
    FPinData->LoadPinSets();
    // From here on, edt2Change and edt3Change mark a size as pending.
    FSizeEditsReady = 1;
}

// ------------------------------------------------------------ grid size

void TLineModel::SetLayoutSize(int32_t Width, int32_t Height, bool AddController)
{
    if (Width < 1 || Height < 1)
        return;
    // No path sizes a layout beyond what its readers take from a file.
    CheckLampGrid(Width, Height);
    // The map is the one allocation that grows with the grid: made first, a
    // grid too large for memory leaves the layout as it was.
    FOccupancy.SetSize(Width, Height);
    FOccupancy.Clear();
    FCellSize = 10;
    FLayoutWidth = Width;
    FLayoutHeight = Height;
    // The spacing equals FCellSize. The image adds one margin cell per axis, so a 32 x 16 grid
    // gives a 330 x 170 image.
    FModel->SetSpacing(10.0f, 10.0f);
    FModel->SetGridSize(Width, Height, false);
    if (FView != nullptr)
        FView->ImageSizeChanged((Width + 1) * 10, (Height + 1) * 10);
    if (AddController)
        AddNewController();
    BuildTree(false);
    // Writing the current size into the edits must not flag it as a pending change. The flag is
    // restored to its old value rather than set to 1, so a call before Setup stays not ready.
    const uint8_t ready = FSizeEditsReady;
    FSizeEditsReady = 0;
    edt2Change(IntToStr(Width));
    edt3Change(IntToStr(Height));
    FSizeEditsReady = ready;
    if (FView != nullptr)
        FView->SizeEditsChanged();
    // For example, "W:32,H:16".
    FStatusPanels[0] = SizeStatusText(Width, Height);
    if (FView != nullptr)
        FView->StatusChanged();
}

bool AskToDropFrames(int64_t Frames)
{
    // With a frame count the translated question names it; without one a generic size-change
    // question is shown. Only a Yes answer returns true.
    const std::string text =
        Frames > 0 ? Format(QCoreApplication::translate("glimora::TLineFrame", "修改将清除现有的 %d 帧，是否确定修改?")
                                .toStdString(),
                            {Frames})
                   : std::string(LangStr(SChangeFrameSize));
    return UserPrompts().MessageBox(text, LangStr(SInfo), TPromptButtons::YesNo, TPromptIcon::Question) ==
           TPromptAnswer::Yes;
}

bool TLineModel::ConfirmDropFrames()
{
    // A question already answered for this change, or having no host, means there is nothing left
    // to ask.
    if (FFramesDropAgreed != 0 || FHost == nullptr)
        return true;
    // The pattern's frames go with no undo step back to them: over a changed
    // show the save question every replacing path puts. Without frames the
    // layout's own undo step is all there is to go back to.
    const int64_t frames = FHost->PatternFrameCount();
    return frames == 0 || FHost->ConfirmReplacing(frames);
}

void TLineModel::PatternFollowsLayout()
{
    if (FHost == nullptr)
        return;
    FHost->ResizePattern(FLayoutWidth, FLayoutHeight);
    FHost->ResizeCanvas(FLayoutWidth, FLayoutHeight);
}

bool TLineModel::ConfirmReplaceLayout() { return FHost == nullptr || FHost->ConfirmReplaceLayout(); }

void TLineModel::ResizeLayout(int32_t Width, int32_t Height, bool ScalePoints)
{
    // An unchanged size costs no question and no undo step.
    if (Width == FLayoutWidth && Height == FLayoutHeight)
        return;
    // Scaling or cropping to no grid at all would throw every point away.
    if (Width < 1 || Height < 1)
        return;
    CheckLampGrid(Width, Height);
    if (!ConfirmDropFrames())
        return;
    // As in SetLayoutSize, the map is sized before the undo step and the crop, so a failure there
    // leaves the layout untouched.
    FOccupancy.SetSize(Width, Height);
    // The undo step is pushed only after the user agreed, so a refused resize leaves no step
    // behind.
    PushUndo();
    // The crop frees points the selection may hold.
    ClearSelection();
    // The drop point may be among the points the crop frees.
    FDropPoint = nullptr;
    if (ScalePoints)
        FModel->Resize(Width, Height, Settings().FAlignOff);
    else
        FModel->Crop(Width, Height);
    // No controller is added here. SetLayoutSize also rewrites the size edits and the status text.
    SetLayoutSize(Width, Height, false);
    PatternFollowsLayout();
    if (FView != nullptr)
        FView->ResetZoom();
    SetCurrentPort(nullptr);
    FDraggedLabel = nullptr;
    // The labels are rebuilt from the model's ports, and only while labels are shown.
    FPortLabels.clear();
    ResetHoverCell();
    BuildTree(false);
    UpdatePortLabels();
    RebuildOccupancy();
    ExpandAllNodes(true);
    if (FHost != nullptr)
        FHost->RefreshPlayData();
    RedrawView();
    if (FHost != nullptr)
        FHost->ShowFirstPages();
}

TPoint TLineModel::PendingSize() const
{
    // Only a size of at least 1 on both axes is checked against the lamp grid. Other sizes come
    // back as they are, and ApplySizeEdits ignores them.
    const int32_t w = int32_t(StrToInt(Trim(FWidthText)));
    const int32_t h = int32_t(StrToInt(Trim(FHeightText)));
    if (w >= 1 && h >= 1)
        CheckLampGrid(w, h);
    return TPoint{w, h};
}

void TLineModel::ApplySizeEdits(bool Apply)
{
    if (Apply) {
        const TPoint size = PendingSize();
        const int32_t w = size.X;
        const int32_t h = size.Y;
        // Only 0 used to be refused; a negative size would crop or scale every point away.
        if (w >= 1 && h >= 1) {
            ResizeLayout(w, h, FScaleOnResize != 0);
            // A size the user refused does not stay in the edits.
            if (w != FLayoutWidth || h != FLayoutHeight)
                ApplySizeEdits(false);
        }
    } else {
        // With Apply false, the edits take back the layout's current size. Both branches clear the
        // pending flag.
        FWidthText = IntToStr(FLayoutWidth);
        FHeightText = IntToStr(FLayoutHeight);
        if (FView != nullptr)
            FView->SizeEditsChanged();
    }
    FSizePending = 0;
    RedrawView();
}

void TLineModel::edt2Change(const std::string& Text)
{
    // The text is always kept, but the pending width changes only for text that parses into int32
    // range. Input like "abc" or "5000000000" keeps the previous pending width.
    FWidthText = Text;
    int64_t v = 0;
    if (TryStrToInt(Trim(Text), v) && v >= INT32_MIN && v <= INT32_MAX)
        FPendingWidth = int32_t(v);
    if (FSizeEditsReady != 0)
        FSizePending = 1;
    RedrawView();
}

void TLineModel::edt3Change(const std::string& Text)
{
    FHeightText = Text;
    int64_t v = 0;
    if (TryStrToInt(Trim(Text), v) && v >= INT32_MIN && v <= INT32_MAX)
        FPendingHeight = int32_t(v);
    if (FSizeEditsReady != 0)
        FSizePending = 1;
    RedrawView();
}

void TLineModel::ForgetModelObjects()
{
    FDraggedLabel = nullptr;
    FDropPoint = nullptr;
    FLabelDragging = 0;
    FPortLabels.clear();
    FSelection.Clear();
    FScaleList.clear();
    FCurrentPort = nullptr;
    // The tree's nodes and the view's items name the controllers and ports
    // that go: both are emptied until the tree is built again.
    const bool hadTree = !FTree.empty() || FSelectedNode != nullptr;
    FTree.clear();
    FSelectedNode = nullptr;
    if (hadTree && FView != nullptr)
        FView->TreeRebuilt();
}

void TLineModel::ForgetPorts(const TComList& Ports)
{
    // For each port this drops its points from the selection and scale list, its labels, and the
    // current-port pointer if it matches.
    for (TCom* port : Ports) {
        ForgetPoints(port);
        std::erase_if(FPortLabels, [port](const auto& l) { return l->Port == port; });
        if (FCurrentPort == port)
            FCurrentPort = nullptr;
    }
    // The dragged label may have been one of those erased, so the drag ends whatever the ports
    // were.
    FDraggedLabel = nullptr;
    FLabelDragging = 0;
}

void TLineModel::ControllersGoing(TLEDControl* Going)
{
    // A nullptr means the whole model is being cleared.
    if (Going == nullptr) {
        ForgetModelObjects();
        return;
    }
    if (const TComList* ports = Going->GetComs())
        ForgetPorts(*ports);
    // A master's sub-controllers go with it, and their nodes with its own.
    if (std::erase_if(FTree, [Going](const TLineNode& n) { return n.Controller == Going; }) > 0)
        FSelectedNode = nullptr;
}

void TLineModel::ClearLayout()
{
    // The references go before the model is cleared. Undo and redo are emptied, so a cleared
    // layout cannot be undone.
    ForgetModelObjects();
    FModel->Clear();
    FUndoList.clear();
    FRedoList.clear();
    ResetHoverCell();
    FDragOrigin = TFloatPoint{0, 0};
    FOccupancy.Clear();
    FTree.clear();
    FSelectedNode = nullptr;
    // Here the view is told whether or not a tree was there before.
    if (FView != nullptr)
        FView->TreeRebuilt();
    UpdateUndoActions();
    RedrawView();
}

void TLineModel::AfterProjectLoad()
{
    // The old snapshots belong to the previous layout. The loaded header's byte 8 gives the layout
    // kind.
    FUndoList.clear();
    FRedoList.clear();
    ResetHoverCell();
    FLayoutKind = FLineHeader[8];
    BuildTree(false);
    UpdatePortLabels();
    UpdateUndoActions();
    RedrawView();
}

// ------------------------------------------------------------ model kind

void TLineModel::ApplyModelKind()
{
    // Family, point mode and port count are read from the first controller. An empty model keeps
    // the current choices.
    if (FModel->ControllerCount() > 0) {
        TLEDControl* first = FModel->Controllers(0);
        if (auto* master = dynamic_cast<TMasterControl*>(first)) {
            // Master types other than 8 and 25 keep FFamily. FPortPointMode is assigned directly
            // here, so FPortLimitMax and FPortLimitValue keep their values.
            if (master->FControlType == 8)
                FFamily = 2;
            else if (master->FControlType == 25)
                FFamily = 6;
            const TComList* ports = master->GetComs();
            FPortPointMode = TComs::AllPortsUpTo512(ports) ? 0 : 1;
            // The port count choice comes from the second sub-controller. Fewer than 5 ports gives
            // 0, for example 4 ports gives 0 and 8 gives 1.
            if (master->SubCount() > 1) {
                TComList* subPorts = master->Subs(1)->GetComs();
                const int32_t n = subPorts != nullptr ? int32_t(subPorts->size()) : 0;
                FPortCountChoice = n < 5 ? 0 : 1;
            }
        } else {
            // Controller types outside this table leave all three choices unchanged.
            switch (first->FControlType) {
            case 5: FFamily = 0; FPortPointMode = 1; FPortCountChoice = 0; break;
            case 6: FFamily = 0; FPortPointMode = 1; FPortCountChoice = 1; break;
            case 18: FFamily = 3; FPortPointMode = 1; FPortCountChoice = 0; break;
            case 33: FFamily = 7; FPortPointMode = 2; FPortCountChoice = 0; break;
            default: break;
            }
        }
    }
    // For example, a display scale of 2 gives a maximum zoom of 8.
    if (FView != nullptr)
        FView->MaxZoomChanged(16.0f / FModel->FDisplayScale);
}

// ------------------------------------------------------------ modes

void TLineModel::SetEditMode(uint8_t Mode)
{
    // Modes above 6 are ignored. Mode 6 is the one NeedSelection switches to.
    if (Mode > 6)
        return;
    FEditMode = Mode;
    if (FView != nullptr)
        FView->EditModeChanged();
}

void TLineModel::SetPortPointMode(int32_t Mode)
{
    FPortPointMode = Mode;
    int32_t limit = 0;
    switch (Mode) {
    case 0: limit = 512; break;
    case 1: limit = 1024; break;
    case 2: limit = FFamily == 7 ? 1536 : 2048; break;
    // An unknown mode is still stored, but the limits and the view are left as they were.
    default: return;
    }
    FPortLimitMax = limit;
    FPortLimitValue = limit;
    if (FView != nullptr)
        FView->PortLimitChanged();
}

void TLineModel::se1Change(int32_t Value)
{
    // A value of 1536 raises the maximum to 1536, for example from 1024. Otherwise a value of 2000
    // under a maximum of 1024 becomes 1024, and a maximum of 0 clamps to 1.
    if (Value == 1536)
        FPortLimitMax = 1536;
    FPortLimitValue = std::clamp(Value, 1, std::max(1, FPortLimitMax));
    if (FView != nullptr)
        FView->PortLimitChanged();
}

void TLineModel::SetLinkOrder(int32_t Kind)
{
    switch (Kind) {
    case 0: FLinkByRows = 1; FLinkZigzag = 1; break;
    case 1: FLinkByRows = 0; FLinkZigzag = 1; break;
    case 2: FLinkByRows = 1; FLinkZigzag = 0; break;
    case 3: FLinkByRows = 0; FLinkZigzag = 0; break;
    // Kinds outside 0..3 leave both flags as they were.
    default: break;
    }
}

void TLineModel::SetUniquePoints(bool Value)
{
    FUniquePoints = Value ? 1 : 0;
    // The map is not kept while unique points are off, so turning them on rebuilds it.
    if (Value)
        RebuildOccupancy();
}

bool TLineModel::NeedSelection()
{
    // True means there was no selection: the editor switches to mode 6 and remembers the mode to
    // return to.
    if (FSelection.Count() > 0)
        return false;
    FModeBeforePlacement = FEditMode;
    SetEditMode(6);
    return true;
}

void TLineModel::SetCurrentPort(TCom* Port)
{
    if (Port == FCurrentPort)
        return;
    // Only the current port keeps its FSelected flag set.
    if (FCurrentPort != nullptr)
        FCurrentPort->FSelected = false;
    FCurrentPort = Port;
    if (Port != nullptr)
        Port->FSelected = true;
}

void TLineModel::RebuildOccupancy()
{
    if (FUniquePoints == 0)
        return;
    FOccupancy.Clear();
    const int32_t w = FOccupancy.Width();
    const int32_t h = FOccupancy.Height();
    uint8_t* bits = FOccupancy.Bits();
    for (const TCom* port : FModel->Coms()) {
        const int n = port->Count();
        void* const* items = port->List();
        for (int i = 0; i < n; ++i) {
            const TLnfData* p = static_cast<const TLnfData*>(items[i]);
            // The unsigned comparison also rejects negative cells. A value of 255 marks a cell as
            // occupied.
            if (uint32_t(p->FCellX) < uint32_t(w) && uint32_t(p->FCellY) < uint32_t(h))
                bits[size_t(p->FCellY) * size_t(w) + size_t(p->FCellX)] = 255;
        }
    }
}

bool TLineModel::ChipPartlySet() const { return FModel->ChipState() == 1; }

bool TLineModel::PortOrderPartlySet() const { return FModel->PortOrderState() == 1; }

// ------------------------------------------------------------ labels

void TLineModel::UpdatePortLabels()
{
    if (FShowLabels == 0)
        return;
    FDraggedLabel = nullptr;
    FPortLabels.clear();
    auto labels = FModel->PortLabels();
    if (!labels)
        return;
    const TComList& ports = FModel->Coms();
    // Labels are paired with ports by index, up to the shorter of the two lists.
    const size_t n = std::min(labels->size(), ports.size());
    for (size_t i = 0; i < n; ++i) {
        TCom* port = ports[i];
        TFloatPoint centre{0, 0};
        // A port without points gets its label at (0, 0), where LabelShown hides it.
        if (port->Count() > 0)
            centre = TFloatPoint{port->Items(0)->FDisplayX, port->Items(0)->FDisplayY};
        AddPortLabel((*labels)[i], LabelTextSize, port, centre);
    }
}

bool TLineModel::LabelShown(const TTextPos& Label) const
{
    // A label keeps the port it was made for; once the ports are rebuilt (an
    // open, an import) it may name one that is gone, and is drawn no more.
    const TComList& ports = FModel->Coms();
    return Label.Port != nullptr && std::find(ports.begin(), ports.end(), Label.Port) != ports.end() &&
           Label.Port->Count() > 0;
}

void TLineModel::AddPortLabel(const std::string& Text, float Size, TCom* Port, const TFloatPoint& Center)
{
    // The test !(Size > 0) also rejects a NaN size.
    if (Text.empty() || !(Size > 0))
        return;
    if (!FTextFactory)
        FTextFactory = std::make_unique<TTextDatasFactory>();
    auto label = std::make_unique<TTextPos>();
    label->SetText(Text, *FTextFactory, Size);
    label->SetCenter(Center);
    label->Port = Port;
    FPortLabels.push_back(std::move(label));
}

TTextDatas* TLineModel::PointNumberText(int32_t N)
{
    // Numbers are cached at index N - 2, so N = 7 uses slot 5 and grows the cache to 6 entries.
    // The unique_ptr slots keep returned pointers valid when the vector grows.
    if (N < 2)
        return nullptr;
    const size_t index = size_t(N - 2);
    if (index >= FLabelTexts.size())
        FLabelTexts.resize(index + 1);
    if (!FLabelTexts[index]) {
        if (!FTextFactory)
            FTextFactory = std::make_unique<TTextDatasFactory>();
        auto text = std::make_unique<TTextDatas>();
        text->Layout(IntToStr(N), FTextFactory->Glyphs(), PointNumberTextSize);
        FLabelTexts[index] = std::move(text);
    }
    return FLabelTexts[index].get();
}

std::string TLineModel::PortAddressToLabel(const std::string& Text)
{
    // "3.2" gives "C3-P2" and "1.2.3" gives "C1-2-P3". Empty parts are kept, so "3." gives "C3-P".
    // Any other part count returns the text unchanged.
    if (Text.find('.') == std::string::npos)
        return Text;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = Text.find('.', start);
        parts.push_back(Text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() == 2)
        return Format("C%s-P%s", {parts[0], parts[1]});
    if (parts.size() == 3)
        return Format("C%s-%s-P%s", {parts[0], parts[1], parts[2]});
    return Text;
}

TTextPos* TLineModel::LabelOfPort(const TCom* Port) const
{
    for (const auto& label : FPortLabels)
        if (label->Port == Port)
            return label.get();
    return nullptr;
}

// ------------------------------------------------------------ status bar

std::string TLineModel::SizeStatusText(int32_t Width, int32_t Height) { return Format("W:%d,H:%d", {Width, Height}); }

std::string TLineModel::BandStatusText() const
{
    // A band starting at (0, 0) counts as no band.
    if (FBandStart.X == 0 && FBandStart.Y == 0)
        return std::string();
    const int64_t x1 = Round(double(FBandStart.X) / FCellSize);
    const int64_t y1 = Round(double(FBandStart.Y) / FCellSize);
    const int64_t x2 = Round(double(FBandEnd.X) / FCellSize);
    const int64_t y2 = Round(double(FBandEnd.Y) / FCellSize);
    // The cell count is inclusive and clipped to the layout. For example, with a cell size of 10,
    // a band from (10,10) to (42,30) gives cells 1..4 and 1..3, so "W:4,H:3 = 12".
    const int64_t w = std::min<int64_t>(std::llabs(x2 - x1) + 1, FLayoutWidth);
    const int64_t h = std::min<int64_t>(std::llabs(y2 - y1) + 1, FLayoutHeight);
    return Format("W:%d,H:%d = %d", {w, h, w * h});
}

std::string TLineModel::PointColorText(int32_t Word, const TRGBDatas& Sets)
{
    if (Word == -1)
        return std::string();
    // The low four bits select an entry. With bit 0x20 they index a named pin set, when one exists
    // at that index. Otherwise they index the channel orders, where 0 or anything above 5 falls
    // back to "RGB". Bit 0x10 appends "W", so 0x12 gives "GRBW".
    const int32_t low = Word & 15;
    if ((Word & 0x20) != 0) {
        if (low < Sets.Count())
            return Sets.Items(low)->Name;
    }
    static const char* const orders[] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
    std::string text = low >= 1 && low <= 5 ? orders[low] : orders[0];
    if ((Word & 0x10) != 0)
        text += "W";
    return text;
}

bool TLineModel::UpdateStatusBar(float ImageX, float ImageY)
{
    const double px = ImageX;
    const double py = ImageY;
    const int64_t X = Round(px / 10.0);
    const int64_t Y = Round(py / 10.0);
    FStatusPanels[0] = BandStatusText();
    bool changed = false;
    // The mouse must lie within 4 units of a grid node on both axes, and on a different node than
    // last time. For example, (23,38) gives node (2,4). Only then are panels 1 to 3 recomputed;
    // panel 0 is refreshed on every call.
    if (std::fabs(px - double(X) * 10.0) <= 4.0 && std::fabs(py - double(Y) * 10.0) <= 4.0 &&
        (X != FHoverCell.X || Y != FHoverCell.Y)) {
        changed = true;
        ++FStatusUpdates;
        FHoverCell = TPoint{int32_t(X), int32_t(Y)};
        // Row and column 0 are the margin, so they show no coordinates.
        FStatusPanels[1] = X >= 1 && Y >= 1 ? Format("[X:%d,Y:%d]", {X, Y}) : std::string();
        FStatusPanels[2].clear();
        FStatusPanels[3].clear();
        const TComList& ports = FModel->Coms();
        // A rough test on the float position first: the exact rounding is
        // needed only for points near the square's edges.
        const double left = px - 5.0, right = px + 5.0, top = py - 5.0, bottom = py + 5.0;
        for (size_t i = 0; i < ports.size(); ++i) {
            const TCom* port = ports[i];
            const int n = port->Count();
            void* const* items = port->List();
            for (int j = 0; j < n; ++j) {
                const TLnfData* p = static_cast<const TLnfData*>(items[j]);
                const double dx = p->FDisplayX, dy = p->FDisplayY;
                if (dx < left - 0.5 || dx > right + 0.5 || dy < top - 0.5 || dy > bottom + 0.5)
                    continue;
                const double rx = double(Round(dx)), ry = double(Round(dy));
                // A point counts when its rounded display position lies in the half-open square
                // [p-5, p+5) around the mouse. Panel 2 shows the last such point's colour, and
                // panel 3 adds one entry per point with its port label and 1-based position.
                if (rx < left || rx >= right || ry < top || ry >= bottom)
                    continue;
                FStatusPanels[2] = PointColorText(p->FCode, FModel->FPinSets);
                const TTextPos* label = LabelOfPort(port);
                FStatusPanels[3] += "[" +
                                    Format(std::string(LangStr(SLineFengKongEx)),
                                           {label != nullptr ? label->Text : std::string(), j + 1}) +
                                    "]";
            }
        }
    }
    if (FView != nullptr)
        FView->StatusChanged();
    return changed;
}

void TLineModel::RestateStatusBar()
{
    const TPoint cell = FHoverCell;
    if (cell.X < 0 || cell.Y < 0)
        return;
    // The hover cell is reset so the changed-cell test passes. The call is then replayed at the
    // node's exact image position.
    ResetHoverCell();
    UpdateStatusBar(float(cell.X) * 10.0f, float(cell.Y) * 10.0f);
}

void TLineModel::ShowTotalPoints()
{
    FTotalPointsText = Format(std::string(LangStr(SLEDCount)), {FModel->PointCount()});
    if (FView != nullptr)
        FView->TotalPointsChanged();
}

void TLineModel::RedrawView()
{
    if (FView != nullptr)
        FView->RedrawView();
}

void TLineModel::ResetHoverCell() { FHoverCell = TPoint{-1, -1}; }

void TLineModel::ClearSelection()
{
    // The flags are cleared before the list is emptied, so no point stays marked as selected.
    for (int i = 0; i < FSelection.Count(); ++i)
        FSelection.Items(i)->FSelected = false;
    FSelection.Clear();
}

void TLineModel::ForgetPoints(const TCom* Port)
{
    if (FDropPoint != nullptr && Port->IndexOf(FDropPoint) >= 0)
        FDropPoint = nullptr;
    if ((FSelection.Count() == 0 && FScaleList.empty()) || Port->Count() == 0)
        return;
    const void* const* items = Port->List();
    // The port's points go into a set for lookup. The selection is walked backwards so each Delete
    // leaves the remaining indices valid.
    const std::unordered_set<const void*> going(items, items + Port->Count());
    for (int i = FSelection.Count() - 1; i >= 0; --i)
        if (going.count(FSelection.Items(i)) != 0)
            FSelection.Delete(i);
    std::erase_if(FScaleList, [&going](const TScaleData& d) { return going.count(d.Point) != 0; });
}

void TLineModel::ClearPlayDataPoints()
{
    // This does nothing without a show or its play data.
    if (FMovie != nullptr && FMovie->FPlayData)
        FMovie->FPlayData->FPoints.clear();
}

}  // namespace glimora
