// The pattern editor form: the design grid over the current frame, the
// playback bar, the layer tabs and the timeline strip. It keeps no state of
// its own beyond its widgets: TFrameCreateModel holds the show, and the form
// shows what the model reports and hands it the user's actions.
#pragma once

#include <QAction>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "controls/BitScrollBar.h"
#include "controls/CustomPanelEx.h"
#include "controls/ImgView32Ex.h"
#include "controls/LayerDisplay.h"
#include "controls/Panels.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

class TLEDControlHelper;

// Makes PumpMessages process pending window events other than the user's
// input; the form installs it when it is made.
void InstallFramePump();
// Whether what runs now was dispatched by that pump itself, in the middle of
// a long loop; false in the loop of a dialog it put up, which waits for the
// user as any dialog does.
bool FramePumpDispatches();

// The design grid as the model sees it.
class TDesignGridLink : public TFrameGridLink {
public:
    explicit TDesignGridLink(TDesign2DFrame& Design) : FDesign(Design) {}
    int32_t Cols() const override { return FDesign.FCols; }
    int32_t Rows() const override { return FDesign.FRows; }
    bool RegionMode() const override { return FDesign.FRegionMode; }
    TRect SelectionCells() const override { return FDesign.FSelectionCells; }
    bool SelectionVisible() const override { return FDesign.FSelectionVisible; }
    TBitmap32& FrameBitmap() override { return FDesign.FFrameBitmap; }
    void SetGridSize(int32_t Cols, int32_t Rows) override { FDesign.SetGridSize(Cols, Rows); }
    void ClearBitmaps() override { FDesign.ClearBitmaps(); }
    void Repaint() override { FDesign.Repaint(); }

private:
    TDesign2DFrame& FDesign;
};

class TFrameCreate : public QWidget {
    Q_OBJECT
public:
    explicit TFrameCreate(QWidget* Parent = nullptr);
    ~TFrameCreate() override;

    TFrameCreateModel& Model() { return *FModel; }
    TDesign2DFrame& Design() { return *FDesign; }
    TLayerDisplay* Timeline() const { return FTimeline; }
    // The layer tabs, in layer order; null where the panel has no room to
    // show the tab.
    const std::vector<TCustomPanelEx*>& LayerTabs() const { return FTabWidgets; }

    // The shell's windows around the editor; the form does not own it.
    void SetHost(TFrameCreateHost* Host) { FModel->SetHost(Host); }
    // The layout editor's wiring, for the Ctrl overlay.
    void SetWiring(TLEDControlHelper* Wiring)
    {
        FDesign->FWiring = Wiring;
        FModel->FWiring = Wiring;
    }

    // Block and paste dialogs: the block dialog gets its mode (7 copy, 8 cut,
    // 9 delete; 13, 14, 15 the same on a region; 16 the lamp mask). The form
    // opens its own unless these are replaced.
    std::function<void(int32_t Mode)> ShowBlockDialog;
    std::function<void()> ShowPasteDialog;
    void ShowMaskDialog();
    std::function<void()> ShowNewDialog;

    // The operations other windows call.
    void SelectScene(int32_t Index) { FModel->SelectScene(Index); }
    void AddScene() { FModel->AddScene(); }
    void InsertScene() { FModel->InsertScene(); }
    void DeleteScene() { FModel->DeleteScene(); }
    void MoveScene(int32_t Delta) { FModel->MoveScene(Delta); }
    void NewPattern(int32_t Cols, int32_t Rows) { FModel->NewPattern(Cols, Rows); }
    void ResizePattern(int32_t Cols, int32_t Rows) { FModel->ResizePattern(Cols, Rows); }
    void ClearAll() { FModel->ClearAll(); }
    void SyncActiveLayer() { FModel->SyncActiveLayer(); }
    void RebuildLayerTabs() { FModel->RebuildLayerTabs(); }
    void ResetSceneIndex() { FModel->ResetSceneIndex(); }
    std::string GetChannelOrderText() const { return FModel->GetChannelOrderText(); }
    void SetPlaying(bool Value) { FModel->SetPlaying(Value); }
    void UpdateFrameCount() { FModel->UpdateFrameCount(); }
    int32_t GetTimelinePos() const { return FModel->GetTimelinePos(); }
    void SetTimelinePos(int32_t Pos) { FModel->SetTimelinePos(Pos); }
    void SaveUndo() { FModel->SaveUndo(); }
    void Undo() { FModel->Undo(); }
    void Redo() { FModel->Redo(); }
    void ClearHistory() { FModel->ClearHistory(); }
    bool IsSceneEmpty() const { return FModel->IsSceneEmpty(); }
    void CommitPreview(bool CheckPalette) { FModel->CommitPreview(CheckPalette); }
    void StopPreview() { FModel->StopPreview(); }
    void RestartPreview() { FModel->RestartPreview(); }
    void PrepareImport(TMediaImport& Import) { FModel->PrepareImport(Import); }
    void PasteColors() { FModel->PasteColors(); }
    void MirrorHorizontal() { FModel->MirrorHorizontal(); }
    void MirrorVertical() { FModel->MirrorVertical(); }

    // Pattern files through the user's dialogs; what cannot be read or
    // written is shown and changes nothing.
    void OpenPatternDialog(bool WithQdf);
    void OpenPatternFile(const std::string& FileName);
    void SavePatternDialog();
    void ImportPngSequence(const std::string& Folder);

    // Components by name.
    TImgView32Ex* ImgView = nullptr;
    TPanel* Panel6 = nullptr;
    TPanel* pnl2 = nullptr;
    TBitpanel* btpnlPlay = nullptr;
    TBitpanel* btpnlstop = nullptr;
    TBitScrollBar* ScrollBar1 = nullptr;
    QLineEdit* edt1 = nullptr;
    TPanel* pnl9 = nullptr;
    QLabel* lblSpeed = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    TBitpanel* btpnl4 = nullptr;
    TPanel* pnl6 = nullptr;
    TPanel* pnl7 = nullptr;
    TPanel* pnl8 = nullptr;
    TPanel* Panel8 = nullptr;
    TPanel* pnl4 = nullptr;
    TBitpanel* btpnl1 = nullptr;
    TBitpanel* btpnl2 = nullptr;
    TPanel* pnl3 = nullptr;
    QWidget* ToolBar1 = nullptr;
    QAction* ToolButton1 = nullptr;
    QAction* ToolButton2 = nullptr;
    QAction* ToolButton3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QTimer* Timer1 = nullptr;
    QAction* actionCopy = nullptr;
    QAction* actionCut = nullptr;
    QAction* actionParste = nullptr;
    QAction* actdel = nullptr;

    // Handlers, as the user's actions reach them.
    void btpnl1Click() { FModel->AddLayer(); }
    void btpnl2Click() { FModel->DeleteLayer(); }
    void ScrollBar1Change();
    void edt1Change();
    void TimelineChange();
    void Timer1Timer() { FModel->Timer1Timer(); }
    void SpinEdit1Change();
    void ImgViewKeyDown(int Key);
    void ImgViewKeyUp();
    void ImgViewMouseLeave();
    void Panel8Resize();
    void actionCopyExecute();
    void actionCutExecute();
    void actdelExecute();
    void actionParsteExecute();

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override;
    // Captions follow a language switch.
    void changeEvent(QEvent* E) override;

private:
    void FormCreate();
    // The block dialog in a mode (nothing for an empty scene), and the paste dialog.
    void OpenBlockDialog(int32_t Mode);
    void OpenPasteDialog();
    void BuildControls();
    void RetranslateUi();
    // Brings the controls in line with the model without their handlers running.
    void ModelChanged(uint32_t Changes);
    void SyncControls();
    void SyncTabs();
    // The tabs' widgets show the selection the model holds.
    void ShowTabSelection();
    TCustomPanelEx* MakeTab(const TLayerTab& Tab, int32_t Index);
    int TabTop(int32_t Index) const;
    bool TabInView(int32_t Index) const;
    // What this window makes to show a stack of Cost's counts (the stack's
    // ShowingCost): a tab for every layer (a widget for those in view), the
    // frame of every layer its timeline and grid decode, and the grid's two
    // pictures of the largest.
    int64_t ShowingCost(const TLoadCost& Cost);
    int64_t FTabBytes = 0;
    int32_t TabIndex(QObject* Tab) const;

    std::unique_ptr<TDesign2DFrame> FDesign;
    std::unique_ptr<TDesignGridLink> FGridLink;
    std::unique_ptr<TFrameCreateModel> FModel;
    TLayerDisplay* FTimeline = nullptr;
    std::vector<TCustomPanelEx*> FTabWidgets;
    // What the tab widgets were made from, to tell a rebuild from a re-select.
    std::vector<TLayerTab> FTabsShown;
    bool FSyncing = false;
};

}  // namespace glimora
