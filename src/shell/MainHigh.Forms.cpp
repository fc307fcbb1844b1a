// The dialogs and importers the window opens, and its side of the two
// editors' host interfaces.
#include <QDialog>
#include <QFileInfo>
#include <QMenu>

#include "controls/CustomForms.h"
#include "data/video/VideoDecoder.h"
#include "drawing/dxf/DxfExportUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/dialogs/ArrayParsteUnit.h"
#include "layout/floor_tile/FloorTileFrm.h"
#include "layout/dialogs/GridDialogs.h"
#include "layout/dialogs/LEDTypeFrm.h"
#include "layout/files/DxfLayoutImport.h"
#include "layout/editor/Line.h"
#include "layout/files/LineModelFiles.h"
#include "layout/editor/LinePoints.h"
#include "layout/dialogs/RGBUnit.h"
#include "layout/schedule/TimeListFrm.h"
#include "platform/Classes.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"
#include "shell/MainHigh.h"
#include "shell/SetupUnit.h"
#include "sources/effect_editor/HYUnit.h"
#include "sources/video_import/MoveInput.h"
#include "data/frames/FrameDataUnit.h"
#include "sources/pattern_editor/NewFrame.h"
#include "sources/flash_import/swfInputUnit.h"
#include "sources/screen_capture/Screenshots.h"

namespace glimora {

// ---------------------------------------------------------------- dialogs

void TMainHighFrm::ShowSettings()
{
    // A fresh setup dialog is built on every call and loads the stored settings before it runs
    // modally. It is destroyed when the method returns.
    TSetupFrm setup(this);
    setup.LoadSettings();
    Modal(setup);
}

void TMainHighFrm::ShowTimeList() { Modal(TTimeListFrm::Shared(this)); }

void TMainHighFrm::ShowFloorTile()
{
    // The floor tile window is made on the first call only and reused after that.
    if (FFloorTileFrm == nullptr)
        FFloorTileFrm = new TfloortileFrm(this);
    // setWindowFlags re-parents the widget in Qt, which hides it. That is why show() must follow
    // on every call, to make it a top-level window.
    FFloorTileFrm->setWindowFlags(Qt::Window);
    FFloorTileFrm->show();
}

void TMainHighFrm::ShowLEDTypeEditor()
{
    // A tool window of its own, beside the layout while the user works on
    // both: owned by this window, so that a click on the layout does not bury
    // it behind (without an owner it would belong to the hidden host).
    const bool first = FLEDTypeFrm == nullptr;
    if (first)
        FLEDTypeFrm = new TFrmLEDType(FLineFrame->Controllers(), this);
    FLEDTypeFrm->show();
    // The window manager would put it in a corner; it first comes up over
    // the window that opened it, later where the user left it.
    if (first)
        CentreOver(*FLEDTypeFrm, this);
    FLEDTypeFrm->raise();
    FLEDTypeFrm->activateWindow();
}

void TMainHighFrm::ShowPinSettings()
{
    // The pin window is created once. The dialog flag is set only then, because setting flags
    // later would hide it again.
    if (FRGBFrm == nullptr) {
        FRGBFrm = new TRGBFrm(FLineFrame->Model(), this);
        FRGBFrm->setWindowFlags(Qt::Dialog);
    }
    // Not modal: the layout may change while it is open, so every showing
    // starts from the wiring model's sets.
    FRGBFrm->UpdatePins();
    FRGBFrm->show();
    FRGBFrm->raise();
    FRGBFrm->activateWindow();
}

// ---------------------------------------------------------------- imports

namespace {

// The media-import contract for the pattern editor's current scene, and the
// importer's layout and picture grid from it.
template <class TImporter>
TMediaImport& PrepareEditorImport(TImporter& Importer, TFrameCreateModel& Editor, const TMainHighModel& Window)
{
    // The importer's import contract is reset to its defaults before the editor fills it, so no
    // field from an earlier import is carried into this one.
    TMediaImport& import = Importer.Model().Import;
    import = TMediaImport{};
    Editor.PrepareImport(import);
    // The layout size comes from the window's canvas. The grid size is read only after
    // PrepareImport, because it comes from the contract that the editor has just filled.
    Importer.SetLayoutSize(Window.FCanvasWidth, Window.FCanvasHeight);
    Importer.SetGridSize(import.GridWidth(), import.GridHeight());
    return import;
}

}  // namespace

void TMainHighFrm::actHYMovieExecute()
{
    // A movie being checked or loaded keeps the window's events going: a
    // second import asked meanwhile would prepare the dialog over the first.
    if (FswfInput != nullptr && FswfInput->Busy())
        return;
    // The last import file is set again only at the end, once a run gets through. A cancelled
    // dialog or a failed check or load returns early and leaves it empty.
    FModel.FLastImportFile.clear();
    TFileDialogOptions o;
    o.Filter = tr("所有视频格式 (*.avi,*.wmv,*.mp4,*.mpg,*.mpeg,*.flv,*.swf,*.vid)").toStdString() +
               "|" + VideoFilePatterns() + ";*.swf;*.vid";
    std::string name;
    if (!UserPrompts().OpenFile(o, name))
        return;
    // Pattern files go straight to the pattern editor. Flash and video each use an importer that
    // is created on first use and kept for later calls.
    switch (ImportKindOf(name)) {
    case THighImportKind::Pattern: FFrameCreate->OpenPatternFile(name); break;
    case THighImportKind::Flash: {
        if (FswfInput == nullptr)
            FswfInput = new TswfInput(this);
        TMediaImport& import = PrepareEditorImport(*FswfInput, FFrameCreate->Model(), FModel);
        // If the movie does not load, the method returns before the modal run, the scene menu
        // rebuild and the recording of the file name.
        if (!FswfInput->LoadMovie(name))
            return;
        import.SaveUndo = true;
        Modal(*FswfInput);
        break;
    }
    case THighImportKind::Video: {
        if (FMovieFrm == nullptr)
            FMovieFrm = new TMovieFrm(this);
        if (!FMovieFrm->CheckVideoFile(name))
            return;
        // The big-file choice is taken from the settings on each video import, not just when the
        // form is created.
        FMovieFrm->SetBigFileBox(Settings().GetBigFile());
        PrepareEditorImport(*FMovieFrm, FFrameCreate->Model(), FModel);
        if (!FMovieFrm->OpenVideo(name))
            return;
        FMovieFrm->SelectCropMode(cmStretch);
        Modal(*FMovieFrm);
        break;
    }
    }
    // The scene menu is rebuilt after any import that completes, so it lists the active layer's
    // sections as they now are.
    BuildSceneMenu();
    FModel.FLastImportFile = name;
}

void TMainHighFrm::actSpotExecute()
{
    TFrameCreateModel& m = FFrameCreate->Model();
    // Without an active layer the screen capture has nowhere to put its frames.
    if (m.FActiveLayer == nullptr)
        return;
    if (FScreenshotsFrm == nullptr) {
        // The capture form is created once, with no parent. Its close shows this window again. Its
        // added frames stop the pattern preview, run AfterFramesInserted(0) and rebuild the scene
        // menu.
        FScreenshotsFrm = new TScreenshotsFrm();
        FScreenshotsFrm->OnClosed = [this] { show(); };
        FScreenshotsFrm->Model().OnFramesAdded = [this] {
            TFrameCreateModel& g = FFrameCreate->Model();
            g.StopPreview();
            g.AfterFramesInserted(0);
            BuildSceneMenu();
        };
    }
    if (!FScreenshotsFrm->CheckScreen())
        return;
    PrepareEditorImport(*FScreenshotsFrm, m, FModel);
    // This window and the effect editor are hidden, and playback is stopped, before capture
    // starts. If StartCapture fails, the window is shown again at once; otherwise OnClosed shows
    // it later.
    hide();
    m.SetPlaying(false);
    if (FHYFrm != nullptr)
        FHYFrm->hide();
    if (!FScreenshotsFrm->StartCapture())
        show();
}

void TMainHighFrm::ImportPngSequenceClick()
{
    TFileDialogOptions o;
    o.Filter = "*.png|*.png";
    std::string name;
    if (!UserPrompts().OpenFile(o, name))
        return;
    // Only the folder of the chosen PNG is passed to the editor, not the file itself.
    FFrameCreate->ImportPngSequence(QFileInfo(QString::fromStdString(name)).absolutePath().toStdString());
}

// ----------------------------------------------------- the layout editor's host

void TMainHighFrm::ResizePattern(int32_t Width, int32_t Height) { FFrameCreate->ResizePattern(Width, Height); }

// The total is counted by TFrameTotal over the editor's whole layer collection, not just the
// current scene.
int64_t TMainHighFrm::PatternFrameCount() { return TFrameCreateModel::FrameTotal(FFrameCreate->Model().FLayers.get()); }

void TMainHighFrm::ResizeCanvas(int32_t Width, int32_t Height) { SetCanvasSize(Width, Height); }

void TMainHighFrm::ShowFirstPages()
{
    // These are the same steps ShowAdvancedWindow takes: both page lists go to the first page, the
    // model's page becomes the layout, and the effect window is hidden.
    lst1->setCurrentIndex(0);
    lst2->setCurrentIndex(0);
    FModel.FPage = hpLayout;
    MoveMarkerUnder(lbl1);
    HideEffectWindow();
}

void TMainHighFrm::RefreshPlayData() { UpdatePlayData(FLineFrame->Model(), true, false); }

void TMainHighFrm::SaveLayoutAsDxf(const std::string& FileName, bool LinkLabels)
{
    TLineModel& line = FLineFrame->Model();
    // Nothing is written without a show document. The play data is refreshed from the layout
    // first, so the drawing matches the current layout.
    if (line.FMovie == nullptr)
        return;
    UpdatePlayData(line, true, false);
    glimora::SaveLayoutAsDxf(line.FMovie->PlayData(), FileName, LinkLabels);
}

void TMainHighFrm::OpenSizeDialog(TPoint Cell)
{
    // The start cell must be set before the modal run that uses it.
    FLineSizeFrm->SetStartCell(Cell);
    Modal(*FLineSizeFrm);
}

int TMainHighFrm::ShowGridDialog(bool NewLayoutMode)
{
    FGridFrm->SetNewLayoutMode(NewLayoutMode);
    // Returns the dialog's modal result. Modal gives 0 when no RunModal hook is set.
    return Modal(*FGridFrm);
}

void TMainHighFrm::CreateGridLayout(int32_t Cols, int32_t Rows, int32_t PortPixels, int32_t Corner, bool ByRows,
                                    bool Snake)
{
    FHost->CreateGridLayout(Cols, Rows, PortPixels, Corner, ByRows, Snake);
}

void TMainHighFrm::OpenArrayDialog()
{
    // The array dialog is made once, with the point editor and the default settings file. Its
    // settings are reloaded on every opening.
    if (FArrayFrm == nullptr)
        FArrayFrm = new TArrayParsteFrm(Points(), TSettings::DefaultFileName(), this);
    FArrayFrm->LoadSettings();
    Modal(*FArrayFrm);
}

// Pan mode is read from the toolbar button's check state, which SetDragMode keeps in step with the
// layout view.
bool TMainHighFrm::PanMode() { return btcptnpnl22->Checked(); }

void TMainHighFrm::LeavePanMode() { SetDragMode(false); }

void TMainHighFrm::UseInsertTool() { SelectInsertTool(); }

void TMainHighFrm::ReturnToSelectMode() { actSelect->trigger(); }

void TMainHighFrm::EnterDeleteMode() { SetEditMode(emLineDelete); }

void TMainHighFrm::ShowViewMenu()
{
    FLineFrame->pm4->popup(QCursor::pos());
}

// ---------------------------------------------------- the pattern editor's host

int32_t TMainHighFrm::LayoutWidth() const { return FLineFrame->Model().FLayoutWidth; }

int32_t TMainHighFrm::LayoutHeight() const { return FLineFrame->Model().FLayoutHeight; }

void TMainHighFrm::ClearLayout() { FLineFrame->Model().ClearLayout(); }

void TMainHighFrm::SetLayoutSize(int32_t Cols, int32_t Rows, bool Value)
{
    FLineFrame->Model().SetLayoutSize(Cols, Rows, Value);
}

// True as soon as the wiring has at least one controller.
bool TMainHighFrm::HasControllers() const { return FLineFrame->Controllers().ControllerCount() > 0; }

int32_t TMainHighFrm::LayoutPointCount() const { return FLineFrame->Controllers().PointCount(); }

// An empty string clears the pin text.
void TMainHighFrm::ClearPinText() { FLineFrame->Controllers().SetPinText(std::string()); }

void TMainHighFrm::ResetFramePositions()
{
    // Only the output page's frame bar is moved back to position 0.
    btscrlbr1->SetPosition(0);
}

}  // namespace glimora
