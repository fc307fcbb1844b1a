// The dialogs and importers the window opens, and its side of the two
// editors' host interfaces.
#include <QDialog>
#include <QFileInfo>
#include <QMenu>

#include "layout/FloorTileFrm.h"
#include "layout/Line.h"
#include "layout/LineModelFiles.h"
#include "layout/LinePoints.h"
#include "layout/TimeListFrm.h"
#include "platform/Classes.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"
#include "shell/MainHigh.h"
#include "shell/SetupUnit.h"
#include "sources/MoveInput.h"
#include "sources/NewFrame.Files.h"
#include "sources/NewFrame.h"

namespace glimora {

// ---------------------------------------------------------------- dialogs

void TMainHighFrm::ShowSettings()
{
    TSetupFrm setup(this);
    setup.LoadSettings();
    Modal(setup);
}

void TMainHighFrm::ShowTimeList()
{
    if (FTimeListFrm == nullptr)
        FTimeListFrm = new TTimeListFrm(this);
    Modal(*FTimeListFrm);
}

void TMainHighFrm::ShowFloorTile()
{
    if (FFloorTileFrm == nullptr)
        FFloorTileFrm = new TfloortileFrm(this);
    FFloorTileFrm->setWindowFlags(Qt::Window);
    FFloorTileFrm->show();
}

// ---------------------------------------------------------------- imports

void TMainHighFrm::actHYMovieExecute()
{
    FModel.FLastImportFile.clear();
    TFileDialogOptions o;
    o.Filter = tr("所有视频格式 (*.avi,*.wmv,*.mp4,*.mpg,*.mpeg,*.flv,*.swf,*.vid)").toStdString() +
               "|*.avi;*.wmv;*.mp4;*.mpg;*.mpeg;*.flv;*.dat;*.asf;*.swf;*.vid";
    std::string name;
    if (!UserPrompts().OpenFile(o, name))
        return;
    switch (ImportKindOf(name)) {
    case THighImportKind::Pattern: OpenPatternFile(name); break;
    // The Flash import is a window of its own, not made yet: nothing to do.
    case THighImportKind::Flash: return;
    case THighImportKind::Video: {
        if (FMovieFrm == nullptr)
            FMovieFrm = new TMovieFrm(this);
        if (!FMovieFrm->CheckVideoFile(name))
            return;
        TMediaImport& import = FMovieFrm->Model().Import;
        import = TMediaImport{};
        FFrameCreate->PrepareImport(import);
        import.RegionMode = FModel.FRegionMode;
        import.LayoutWidth = FModel.FCanvasWidth;
        import.LayoutHeight = FModel.FCanvasHeight;
        FMovieFrm->SetBigFileBox(Settings().GetBigFile());
        FMovieFrm->SetLayoutSize(FModel.FCanvasWidth, FModel.FCanvasHeight);
        FMovieFrm->SetGridSize(import.GridWidth(), import.GridHeight());
        if (!FMovieFrm->OpenVideo(name))
            return;
        Modal(*FMovieFrm);
        break;
    }
    }
    BuildSceneMenu();
    FModel.FLastImportFile = name;
}

void TMainHighFrm::ImportPngSequenceClick()
{
    TFileDialogOptions o;
    o.Filter = "*.png|*.png";
    std::string name;
    TFrameDataLayer* layer = FFrameCreate->Model().FActiveLayer;
    if (layer == nullptr || !UserPrompts().OpenFile(o, name))
        return;
    const std::vector<std::string> failed =
        ImportPngSequence(QFileInfo(QString::fromStdString(name)).absolutePath().toStdString(), *layer);
    FFrameCreate->UpdateFrameCount();
    if (!failed.empty())
        Warn(LangStr(SFileFormatError) + "\n" + failed.front());
}

void TMainHighFrm::OpenPatternClick(bool WithQdf)
{
    TFileDialogOptions o;
    o.Filter = WithQdf ? "qdf file(*.qdf),VID File,Tol File|*.qdf;*.vid;*.tol" : "VID File,Tol File|*.vid;*.tol";
    std::string name;
    if (UserPrompts().OpenFile(o, name))
        OpenPatternFile(name);
    BuildSceneMenu();
}

bool TMainHighFrm::OpenPatternFile(const std::string& FileName)
{
    TFrameCreateModel& m = FFrameCreate->Model();
    TFrameDataLayer* layer = m.FActiveLayer;
    if (layer == nullptr)
        return false;
    std::string error;
    bool ok = false;
    const int32_t kind = PatternFileKind(FileName);
    if (kind == pkQdf) {
        ok = LoadQdfPattern(FileName, error);
    } else if (kind == pkVid) {
        ok = LoadVidFile(FileName, *layer, EditorFilePlacement(m), error);
    } else {
        try {
            TFileStream file(FileName, fmOpenRead);
            ok = kind == pkTol ? ReadTolStream(file, *layer, EditorFilePlacement(m)) : ReadCelStream(file, *layer);
        } catch (const EStreamError& e) {
            error = e.what();
        }
    }
    if (!ok) {
        Warn(error.empty() ? LangStr(SFileFormatError) : error);
        return false;
    }
    m.UpdateFrameCount();
    m.SetPlaying(false);
    m.RebuildLayerTabs();
    m.FPreviewing = false;
    FFrameCreate->ImgView->CenterView();
    FFrameCreate->Design().Repaint();
    return true;
}

bool TMainHighFrm::LoadQdfPattern(const std::string& FileName, std::string& Error)
{
    TLineModel& line = FLineFrame->Model();
    auto fitTo = [&](bool Apply) {
        TQdfFit fit;
        fit.ModelWidth = line.FModel->FGridWidth;
        fit.ModelHeight = line.FModel->FGridHeight;
        fit.HasControllers = line.FModel->ControllerCount() > 0;
        if (Apply) {
            fit.SetGridSize = [this](int32_t W, int32_t H) { FFrameCreate->Design().SetGridSize(W, H); };
            fit.ClearModel = [&line] {
                line.FModel->Clear();
                line.BuildTree(true);
            };
            fit.SetLayoutSize = [&line](int32_t W, int32_t H) { line.SetLayoutSize(W, H, true); };
        } else {
            fit.SetGridSize = [](int32_t, int32_t) {};
            fit.ClearModel = [] {};
            fit.SetLayoutSize = [](int32_t, int32_t) {};
        }
        return fit;
    };
    try {
        // The file is read whole into a scratch layer first, so a damaged
        // one leaves the pattern and the layout as they were.
        {
            TFileStream probe(FileName, fmOpenRead);
            TFrameDataLayer scratch;
            if (!ReadQdfStream(probe, scratch, fitTo(false)))
                return false;
        }
        TFrameCreateModel& m = FFrameCreate->Model();
        TFileStream file(FileName, fmOpenRead);
        m.RemoveLayerTabs();
        m.ClearAll();
        if (!ReadQdfStream(file, *m.FActiveLayer, fitTo(true)))
            return false;
        m.SetScrollPosition(0);
        return true;
    } catch (const EStreamError& e) {
        Error = e.what();
        return false;
    }
}

void TMainHighFrm::SavePatternClick()
{
    TFrameDataLayer* layer = FFrameCreate->Model().FActiveLayer;
    if (layer == nullptr)
        return;
    TFileDialogOptions o;
    o.Filter = "avi file(*.avi)|*.avi|VID file(*.vid)|*.vid|avi File H264(*.avi)|*.avi";
    o.DefaultExt = "avi";
    std::string name;
    if (!UserPrompts().SaveFile(o, name))
        return;
    std::string error;
    bool ok = true;
    if (o.FilterIndex == 2) {
        ok = SaveVid(name, *layer, error);
    } else {
        TAviExport options;
        options.H264 = o.FilterIndex == 3;
        options.English = FHost->LanguageIndex() == 1;
        ok = SaveAvi(name, *layer, options, error);
    }
    if (!ok && !error.empty())
        Warn(error);
}

// ----------------------------------------------------- the layout editor's host

void TMainHighFrm::ResizePattern(int32_t Width, int32_t Height) { FFrameCreate->ResizePattern(Width, Height); }

void TMainHighFrm::ResizeCanvas(int32_t Width, int32_t Height) { SetCanvasSize(Width, Height); }

void TMainHighFrm::ShowFirstPages()
{
    lst1->setCurrentIndex(0);
    lst2->setCurrentIndex(0);
    FModel.FPage = hpLayout;
    MoveMarkerUnder(lbl1);
}

void TMainHighFrm::RefreshPlayData() { UpdatePlayData(FLineFrame->Model(), true, false); }

void TMainHighFrm::SaveLayoutAsDxf(const std::string& /*FileName*/, bool /*LinkLabels*/)
{
    // The DXF export goes through the host window's reader and writer, which
    // come with the DXF layout import.
}

void TMainHighFrm::OpenSizeDialog(TPoint /*Cell*/) {}

void TMainHighFrm::OpenArrayDialog() {}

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

bool TMainHighFrm::HasControllers() const { return FLineFrame->Model().FModel->ControllerCount() > 0; }

void TMainHighFrm::ClearLayout() { FLineFrame->Model().ClearLayout(); }

void TMainHighFrm::SetLayoutSize(int32_t Cols, int32_t Rows, bool Value)
{
    FLineFrame->Model().SetLayoutSize(Cols, Rows, Value);
}

void TMainHighFrm::ClearPinText() { FLineFrame->Controllers().SetPinText(std::string()); }

void TMainHighFrm::ResetFramePositions()
{
    btscrlbr1->SetPosition(0);
}

}  // namespace glimora
