// The layout editor without its widgets: the grid, the wiring model, the
// current port, the selection, the occupancy map, the controller tree as
// plain nodes, the port labels, the status texts and every operation the
// editor's menus, buttons and mouse handlers run. The form (Line.h) shows
// this state and forwards its events here; tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/show/CachedShapes.h"
#include "drawing/text/OutlineText.h"
#include "drawing/dxf/wtCollections.h"
#include "layout/editor/LayoutHost.h"
#include "platform/Classes.h"
#include "platform/FloatTypes.h"
#include "platform/Types.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/LnfHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

class TQxMovie;
class TRGBPinData;

// ------------------------------------------------------------------ tree

enum class TLineNodeKind : uint8_t { Controller, Master, Sub, Port };

// One node of the controller tree. It refers to its model object, never owns it.
struct TLineNode {
    TLineNodeKind Kind = TLineNodeKind::Controller;
    TLEDControl* Controller = nullptr;  // controller, master or sub-controller nodes
    TCom* Port = nullptr;               // port nodes
    std::string Caption;
    bool Checked = true;
    bool Expanded = false;
    std::vector<TLineNode> Children;

    const void* Data() const
    {
        return Port != nullptr ? static_cast<const void*>(Port) : static_cast<const void*>(Controller);
    }
    bool IsPort() const { return Kind == TLineNodeKind::Port; }
};

// ------------------------------------------------------------- chip menu

struct TChipMenuItem {
    std::string Caption;
    int32_t Tag = 0;
};

struct TChipMenuGroup {
    std::string Caption;
    std::vector<TChipMenuItem> Items;
};

// The chip file's groups and items: a line holding ":" opens a group, any
// other line is "caption,code". Lines before the first group and lines whose
// code is no decimal integer are skipped; a file that cannot be read gives
// no group.
std::vector<TChipMenuGroup> ReadChipMenu(const std::string& FileName);
// "CtrlTypeEnu.ini" for the English language, "CtrlTypeCht.ini" for Traditional
// Chinese, else "CtrlType.ini", beside the program.
std::string ChipMenuFileName(int32_t LanguageID);

// ----------------------------------------------------------------- view

// What the form shows of the model. Each call says that a part of the state
// changed; the default does nothing, so the model also runs without a form.
class TLineView {
public:
    virtual ~TLineView() = default;
    virtual void RedrawView() {}
    // The tree nodes were rebuilt (captions, checks, expansion, selection).
    virtual void TreeRebuilt() {}
    // One node's caption changed in place.
    virtual void NodeCaptionChanged(const TLineNode& /*Node*/) {}
    virtual void ExpandAllNodes(bool /*Expand*/) {}
    virtual void StatusChanged() {}
    virtual void TotalPointsChanged() {}
    virtual void PortLimitChanged() {}
    virtual void SizeEditsChanged() {}
    virtual void EditModeChanged() {}
    // The port number edit shown at a control position, or hidden.
    virtual void PortNumberEditChanged(int32_t /*X*/, int32_t /*Y*/) {}
    // The view's image size and zoom follow the grid.
    virtual void ImageSizeChanged(int32_t /*Width*/, int32_t /*Height*/) {}
    virtual void ResetZoom() {}
    virtual void MaxZoomChanged(float /*Value*/) {}
    virtual void ChipMenuChanged() {}
    // The undo and redo stacks changed: the actions follow their counts.
    virtual void UndoActionsChanged() {}
};

// ----------------------------------------------------------------- mouse

struct TLineShift {
    bool Left = false;
    bool Right = false;
    bool Double = false;
    bool Ctrl = false;
    bool ShiftKey = false;
    bool Alt = false;
};

// A point being scaled: the point and its offset from the scaling frame's origin.
struct TScaleData {
    TLnfData* Point = nullptr;
    float OffsetX = 0;
    float OffsetY = 0;
};

// -------------------------------------------------------------- the model

class TLineModel {
public:
    TLineModel();
    ~TLineModel();
    TLineModel(const TLineModel&) = delete;
    TLineModel& operator=(const TLineModel&) = delete;

    static constexpr int32_t PanelWidths[4] = {160, 105, 50, 50};
    static constexpr float LabelTextSize = 3.5f;
    static constexpr float PointNumberTextSize = 2.5f;

    // ------------------------------------------------------------ state
    std::unique_ptr<TLEDControlHelper> FModel;
    TQxMovie* FMovie = nullptr;  // the show document; not owned
    TLayoutHost* FHost = nullptr;  // not owned
    TLineView* FView = nullptr;    // not owned
    int32_t FLayoutWidth = 0;
    int32_t FLayoutHeight = 0;
    int32_t FCellSize = 10;
    TCom* FCurrentPort = nullptr;
    TLnfDataList FSelection{false};
    TLnfDataList FClipPoints{true};
    TLnfDataList FPlaceList{true};
    uint8_t FUniquePoints = 1;
    TMaskByteMap FOccupancy;
    uint8_t FEditMode = 1;
    uint8_t FModeBeforePlacement = 1;
    int32_t FPortPointMode = 1;
    int32_t FFamily = 0;
    int32_t FPortCountChoice = 0;
    uint8_t FLinkByRows = 1;
    uint8_t FLinkZigzag = 1;
    uint8_t FLayoutKind = 3;
    std::array<uint8_t, 36> FLineHeader{};
    // A packed snapshot of the model, with the grid size it holds.
    struct TLayoutSnapshot {
        std::unique_ptr<TMemoryStream> Packed;
        int32_t Width = 0;
        int32_t Height = 0;
    };
    using TSnapshotStack = std::vector<TLayoutSnapshot>;
    TSnapshotStack FUndoList;
    TSnapshotStack FRedoList;
    std::vector<std::unique_ptr<TTextPos>> FPortLabels;
    std::unique_ptr<TTextDatasFactory> FTextFactory;
    std::vector<std::unique_ptr<TTextDatas>> FLabelTexts;  // point numbers from 2, laid out on first use
    uint8_t FShowLabels = 1;
    TPoint FHoverCell{-1, -1};
    TFloatPoint FBandStart{0, 0};
    TFloatPoint FBandEnd{0, 0};
    int32_t FPendingWidth = 0;
    int32_t FPendingHeight = 0;
    uint8_t FSizePending = 0;
    uint8_t FSizeEditsReady = 0;
    uint8_t FTreeEnabled = 1;
    uint8_t FEventsEnabled = 1;
    std::shared_ptr<TRGBPinData> FPinData;  // the pin settings bind it
    std::vector<TScaleData> FScaleList;

    // Port label drag and the typed port swap.
    TTextPos* FDraggedLabel = nullptr;
    uint8_t FLabelDragging = 0;
    TLnfData* FDropPoint = nullptr;
    TFloatPoint FDragOrigin{0, 0};
    TFloatPoint FDragLast{0, 0};
    float FHitRadius = 4.0f;
    uint8_t FBanding = 0;  // a selection rectangle is being drawn

    // What the form's controls hold.
    int32_t FPortLimitValue = 1024;  // se1
    int32_t FPortLimitMax = 1024;
    std::string FWidthText;   // edt2 "W"
    std::string FHeightText;  // edt3 "H"
    uint8_t FScaleOnResize = 0;  // chk4 "缩放"
    // Set while a question already put covers the frames a change drops.
    uint8_t FFramesDropAgreed = 0;
    std::array<std::string, 4> FStatusPanels;
    std::string FTotalPointsText;
    uint8_t FPortEditVisible = 0;  // edt1
    std::string FPortEditText;
    std::vector<TLineNode> FTree;
    const void* FSelectedNode = nullptr;  // the object of tv1's selected node
    std::vector<TChipMenuGroup> FChipMenu;
    uint8_t FThreeChannelChecked = 0;  // W7 "3通道"
    // The output mode of the show's layers shown by the default channel items.
    int32_t FOutputMode = 0;

    // Every operation that changes the model calls this first.
    std::function<void()> OnPushUndo;
    int32_t FUndoPushes = 0;
    int32_t FStatusUpdates = 0;

    // ------------------------------------- undo, redo and the copied block
    static constexpr size_t UndoDepth = 50;
    static constexpr int32_t AutosaveInterval = 30;
    int32_t FSnapshotCount = 0;  // snapshots since the last autosave, both stacks
    TRect FCopyRect{};
    std::vector<std::vector<TPoint>> FClipGroups;  // copied points by port, in flat port order
    std::vector<int32_t> FClipPortIndex;           // each group's port, relative to the first
    TMemoryStream FSnapshotPlain;  // the unpacked stream of the last snapshot taken or read
    // Every edit pushes onto FUndoList; undo and redo move snapshots across.
    // A step to another grid size empties the pattern as every size change
    // does: frames there are asked about first (ConfirmDropFrames), and the
    // step is not taken when the user keeps them.
    void PushUndo(TSnapshotStack& Stack);
    void RestoreSnapshot(TSnapshotStack& Stack);
    void ActionUndoExecute();
    void ActionRedoExecute();
    void UpdateUndoActions();
    void CopySelection();
    void PutLayoutClip();
    // True when the clipboard held a layout block, now the copy state; a
    // damaged block raises ELayoutClipError and changes nothing.
    bool GetLayoutClip();
    static void MarkSelected(TLnfDataList& List, bool Flag);
    // "Glimora.cfg" in the per-user folder, written at every 30th snapshot.
    static std::string AutosaveFileName();

    // ---------------------------------------------------- editor core
    void Setup();
    // Both raise EReadError, changing nothing, for a grid LampGridFits refuses.
    void SetLayoutSize(int32_t Width, int32_t Height, bool AddController);
    void ResizeLayout(int32_t Width, int32_t Height, bool ScalePoints);
    // A layout change that empties the frame generator's pattern of its
    // frames asks first as every replacing path does
    // (TLayoutHost::ConfirmReplacing): the save question of a changed show,
    // else the frames question; false when the user kept the show.
    bool ConfirmDropFrames();
    // The one way a new layout size reaches the host: the frame generator's
    // pattern (emptied of its frames) and the canvas take the layout's size.
    void PatternFollowsLayout();
    // Every path that replaces the layout whole asks this first (see
    // TLayoutHost::ConfirmReplaceLayout); false when the user kept it.
    bool ConfirmReplaceLayout();
    void ApplySizeEdits(bool Apply);
    // The size the W and H edits hold, as ApplySizeEdits reads it; raises
    // EReadError for one it would refuse, so that a question about the
    // resize comes only for a size that can be had.
    TPoint PendingSize() const;
    void edt2Change(const std::string& Text);
    void edt3Change(const std::string& Text);
    void ClearLayout();
    void AfterProjectLoad();
    void ApplyModelKind();
    void SetEditMode(uint8_t Mode);
    void SetPortPointMode(int32_t Mode);
    void se1Change(int32_t Value);
    void SetLinkOrder(int32_t Kind);
    void SetUniquePoints(bool Value);
    bool NeedSelection();
    void SetCurrentPort(TCom* Port);
    void RebuildOccupancy();
    bool ChipPartlySet() const;
    bool PortOrderPartlySet() const;
    void UpdatePortLabels();
    // A port without lamps keeps its label for typed swaps, but it has no
    // place to show it: such a label is neither drawn nor hit.
    bool LabelShown(const TTextPos& Label) const;
    void AddPortLabel(const std::string& Text, float Size, TCom* Port, const TFloatPoint& Center);
    static std::string PortAddressToLabel(const std::string& Text);
    // Image coordinates of the mouse. True when the hover cell changed.
    bool UpdateStatusBar(float ImageX, float ImageY);
    // Writes the hover texts again for the point last hovered, in the
    // language in force now.
    void RestateStatusBar();
    static std::string PointColorText(int32_t Word, const TRGBDatas& Sets);
    static std::string SizeStatusText(int32_t Width, int32_t Height);
    std::string BandStatusText() const;
    void ShowTotalPoints();
    void RedrawView();
    void ResetHoverCell();
    // The snapshot every edit takes before it changes the model.
    void PushUndo();
    void ClearSelection();
    // The laid-out point number N (2 and above), made on first use.
    TTextDatas* PointNumberText(int32_t N);

    // ----------------------------------------------------- tree
    void BuildTree(bool ExpandAll);
    void RefreshTree();
    TLineNode* FindNode(const void* Data);
    TLineNode* SelectedNode() { return FindNode(FSelectedNode); }
    void UpdateSelectedNodeText();
    void RecaptionControllerNode(TLineNode* Node, TLEDControl* Controller);
    void StoreTreeExpansion();
    void ExpandAllNodes(bool Expand);
    // The current port's first (or last) point to centre the view on; nil without one.
    TLnfData* CurrentPortEnd(bool First) const;
    void HidePortNumberEdit();
    void ExchangePortChains(TCom* PortA, TCom* PortB);
    void BuildChipMenu();
    void ReloadChipMenu();

    void tv1Change(const void* Data);
    void tv1StateChange(const void* Data, bool Checked);
    void tv1Expanded(const void* Data, bool Expanded);
    bool tv1DragOver(const void* Source, const void* Target) const;
    void tv1DragDrop(const void* Source, const void* Target);

    void PortLabelClick(const TLineShift& Shift, int32_t X, int32_t Y, const TFloatPoint& Point);
    void DragPortLabel(const TFloatPoint& Point);
    void DropPortLabel(const TFloatPoint& Point);
    void SwapWithTypedPort();
    void edt1KeyDown(bool Enter);
    // The dot-separated part of the address around the caret: [start, length].
    static std::pair<int32_t, int32_t> AddressPartAt(const std::string& Text, int32_t Caret);

    // Controller menu pm1.
    void N24Click();
    void ChangeModelClick(int32_t Item);  // 0 Rova44, 1 Rova46, 2 Rova47, 3 Rova11, 4 Rova15, 5 Rova16
    void RGB2Click(int32_t Tag);
    void clearIC1Click();
    void N38Click(int32_t Tag);
    void N41Click(int32_t Tag);
    void ControllerPinSetClick(int32_t Tag);
    void N46Click();
    void ChipItemClick(const std::string& Caption);

    // Port menu pm3.
    bool AllControllersAlike() const;
    void N25Click();
    void InsertPort(TCom* Port);
    void InsertSubPort(TCom* Port, TMasterControl* Master);
    void N28Click();
    void DeletePort(TCom* Port);
    void DeleteSubPort(TCom* Port, TMasterControl* Master);
    void N37Click();
    void RGB4Click(int32_t Tag);
    void N39Click(int32_t Tag);
    void PortPinSetClick(int32_t Tag);
    void N45Click();

    // Tree menu pm2 and the buttons under the tree.
    void N27Click();
    void CnBitBtn1Click();
    void CnBitBtn2Click();

    // View menu pm4.
    void UpdateThreeChannelCheck();
    void RGB6Click(int32_t Tag);
    void ViewPinSetClick(int32_t Tag);
    void W7Click();

    // ------------------------------------------- controller creation
    int32_t CreateController(int32_t PointMode, int32_t PortCountChoice, int32_t Family);
    void AddNewController();
    std::unique_ptr<TLEDControl> NewControllerFor(int32_t PointMode, int32_t PortCountChoice, int32_t Family);
    TMasterControl* MasterOfCurrentPort() const;
    void AdvanceToNextPort();
    int32_t PortLimit(const TCom* Port) const;
    void AddPointAtPosition(float X, float Y);
    void ChangeControllerModel(int32_t PointMode, int32_t PortCountChoice, int32_t Family);
    void ChangeSubControllerModel(TMasterControl* Master, int32_t Kind);

    // -------------------------------------- new layouts and the size dialog
    // The grid node the fill-a-block dialog was opened at (cell + 1 on each
    // axis); (0, 0) when none. The view marks it.
    TPoint FSizeStartNode{0, 0};
    // An empty Cols x Rows layout with one controller of the model chosen in
    // the new-layout dialog (see ModelTableEntry); undo and redo are emptied.
    void NewLayoutFromModel(int32_t Cols, int32_t Rows, int32_t ModelChoice, int32_t LayoutChoice);
    void ClearSizeStartNode();
    // ------------------------------------------------ import and merge
    // The status bar's DXF options: chk1 "点重复", chk2 "线段重复",
    // chk3 "圆间距最小", chk5 "过圆心".
    uint8_t FKeepDuplicatePoints = 0;
    uint8_t FKeepDuplicateSegments = 0;
    uint8_t FMinCircleDistance = 0;
    uint8_t FThroughCentre = 0;
    std::string FLastImportFile;  // the last file ImportDxf read
    // Builds the layout from a ".dxf", ".scu", ".cfg" or ".zur" file (by the
    // lower-cased name). The file is read into a scratch show and model; the
    // layout and its undo are replaced only when it was read, so a failed
    // import or an unknown extension leaves everything as it was.
    bool LoadLayoutFile(const std::string& FileName);
    // Asks for a file and loads it; true when a layout was read.
    bool ImportDxf();
    // Lays imported wire chains (grid units) into the ports of new
    // controllers of the layout's family, in order.
    void PlaceDxfChains(const TFloatPointLists& Chains);
    // Appends the layouts of DXF drawings (read as ImportDxf reads them) and
    // line-file images side by side or one below the other; every file is
    // read first and one that cannot be read stops the merge, said once with
    // its reason, before anything changes. The merge is one undo step.
    void MergeLayoutFiles(const std::vector<std::string>& Files, bool Horizontal);

    // ------------------------------------------ arrays and pin sets
    uint8_t FOneBlockPerPort = 0;  // the array dialog's "一块一个端口"
    // The most points one port of the current family and point mode holds.
    int32_t FamilyPortSize() const;
    // The next port after the current one that holds more than N points
    // becomes current, controllers appended as needed; false when none can.
    bool PortForBlock(int32_t N);
    // Adds the named set or updates it in place. A pin text that cannot be
    // converted raises EConvertError and changes nothing.
    void StorePinSet(const std::string& PinText, const std::string& Name, uint16_t PixelCount);

private:
    // A drawing through the host's DXF reader (the editor's own without
    // one), with the status bar's options; the reader shows its messages.
    bool ReadDxfDrawing(const std::string& FileName, TQxMovie& Show);
    // One file of a merge as a model of its own; nullptr, the user told why,
    // when it gives no layout.
    std::unique_ptr<TLEDControlHelper> ReadMergePart(const std::string& FileName, std::array<uint8_t, 36>& Header);
    void BrightnessQuery();
    void ReleaseHeldLabel();
    TTextPos* LabelOfPort(const TCom* Port) const;
    TTextPos* LabelAt(const TFloatPoint& Point) const;
    void ClearPlayDataPoints();
    void EmitCaption(TLineNode* Node);
    // Drops a port's points from the selection and the drag state before they go.
    void ForgetPoints(const TCom* Port);
    // Drops every reference into the wiring model before it is cleared.
    void ForgetModelObjects();
    // Drops every reference into these ports before they go.
    void ForgetPorts(const TComList& Ports);
    // The wiring model's watch: told before controllers leave the model,
    // whoever makes them leave (an open, an import, an undo, a new show).
    void ControllersGoing(TLEDControl* Going);
    TWiringWatch FModelWatch;
    void InsertChainGap(TCom* Port, const std::function<const TComList&()>& PortsOf);
    void RemoveChain(TCom* Port, const TComList& Ports);
    bool PortsFitEachOther(const TCom* A, const TCom* B) const;
};

// The controller family, port count choice and port point mode that a model
// box (tag 0..5) and a layout box (tag) of the new-layout dialog stand for;
// false when the model has no row for that layout choice.
struct TModelSetting {
    int32_t Family = 0;
    int32_t PortCountChoice = 0;
    int32_t PointMode = 1;
};
bool ModelTableEntry(int32_t ModelChoice, int32_t LayoutChoice, TModelSetting& Setting);

// Texts of the tree and the status bar.
std::string ControllerNodeCaption(int32_t Index, const TLEDControl* Controller);
std::string SubNodeCaption(const TMasterControl* Master, int32_t Position, const TLEDControl* Sub);

}  // namespace glimora
