// The advanced window's editors as its project session reaches them.
#pragma once

#include "layout/editor/Line.h"
#include "layout/files/LineModelFiles.h"
#include "shell/MainHigh.h"
#include "shell/OpenProgress.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/NewFrame.h"

namespace glimora {

class TMainHighEditors : public TProjectEditors {
public:
    explicit TMainHighEditors(TMainHighFrm& Window) : W(Window) {}

    TFrameDataLayers& GeneratorLayers() override { return *W.FFrameCreate->Model().FLayers; }
    void BringBackHeldFrames() override { W.FFrameCreate->Model().BringBackHeldFrames(); }
    void LostFramesAnswered() override
    {
        TFrameCreateModel& m = W.FFrameCreate->Model();
        m.UpdateFrameCount();
        m.ScrollBar1Change();
    }
    TLEDControlHelper& LayoutWiring() override { return W.FLineFrame->Controllers(); }
    TFrameDataLayer* ShownLayer() override { return W.FFrameCreate->Model().FActiveLayer; }
    void StopPlayback() override
    {
        W.FFrameCreate->SetPlaying(false);
        W.Timer2->stop();
    }
    void ResetGenerator() override { W.FFrameCreate->ClearAll(); }
    void LayoutLoaded(int32_t GridWidth, int32_t GridHeight) override
    {
        TLineModel& line = W.FLineFrame->Model();
        line.SetLayoutSize(GridWidth, GridHeight, false);
        line.RebuildOccupancy();
        line.SetCurrentPort(nullptr);
        line.AfterProjectLoad();
        line.ApplyModelKind();
    }
    void GeneratorLoaded() override
    {
        TFrameCreateModel& m = W.FFrameCreate->Model();
        m.SyncActiveLayer();
        m.FPreviewing = false;
        m.RebuildLayerTabs();
        m.ResetSceneIndex();
        m.UpdateFrameCount();
    }
    void WindowLoaded() override
    {
        W.FHost->ProjectLoaded(W.FSession->Movie(), W.FSession->FFramePositions);
        W.SetCanvasSize(W.FSession->FCanvasWidth, W.FSession->FCanvasHeight);
        W.ResetFramePositions();
        W.PageLabelClick(hpLayout);
        W.BuildSceneMenu();
        W.FLineFrame->ImgView->CenterView();
        W.FLineFrame->RedrawView();
    }
    void UpdatePlayData(TQxMovie& Movie) override
    {
        TLineModel& line = W.FLineFrame->Model();
        TQxMovie* own = line.FMovie;
        line.FMovie = &Movie;
        glimora::UpdatePlayData(line, true, false);
        line.FMovie = own;
    }
    // Also a save the close question made before an open that was then
    // called off: the top bar names the file, not frames read in before.
    void ShowSaved() override { W.ShowProjectName(); }
    void PostToWindow(std::function<void()> Task) override
    {
        // Dropped when the window is gone: nothing is left to tell.
        QMetaObject::invokeMethod(&W, std::move(Task), Qt::QueuedConnection);
    }
    void OpenOtherShowFile(const std::string& FileName, bool PlayerProgram) override
    {
        if (PlayerProgram)
            W.OpenPlayerExe(FileName);
        else
            W.FFrameCreate->OpenPatternFile(FileName);
    }
    void BuildSceneMenu() override { W.BuildSceneMenu(); }
    void ReadShowing(const std::string& FileName, const std::function<bool()>& Read,
                     const std::function<void()>& Place) override
    {
        TOpenProgress progress(&W, FileName);
        // A read refused or stopped puts nothing in the window: the line
        // never says it does.
        if (!Read())
            return;
        progress.Placing();
        Place();
    }

private:
    TMainHighFrm& W;
};

}  // namespace glimora
