// The window's project commands. The project session does the reading,
// writing and backups; the window hands it its editors through
// TMainHighEditors and shows the result.
#include "layout/editor/Line.h"
#include "layout/files/LineModelFiles.h"
#include "platform/MessageStrings.h"
#include "shell/App.h"
#include "shell/MainHighEditors.h"
#include "sources/pattern_editor/NewFrame.h"

namespace glimora {

void TMainHighFrm::CreateProject()
{
    FEditors = std::make_unique<TMainHighEditors>(*this);
    FSession = std::make_unique<TProjectSession>(*FEditors, FHost->BackupTimings());
    FLineFrame->Model().FMovie = &FSession->Movie();
    tmrBuck->setInterval(int(FSession->Timings().TickIntervalMs));
    connect(tmrBuck, &QTimer::timeout, this, [this] { Guarded([this] { FSession->tmrBuckTimer(); }); });
    tmrBuck->start();
}

void TMainHighFrm::DestroyProject()
{
    tmrBuck->stop();
    // The session joins a running backup before the editors it copied from go.
    FSession.reset();
    FEditors.reset();
    if (FLineFrame != nullptr)
        FLineFrame->Model().FMovie = nullptr;
}

TProjectSession& TMainHighFrm::Project() { return *FSession; }

// The top bar names the file the show now belongs to, as it does after a
// DXF import, so the name there is never a drawing the show has left. The
// show is now that file's: a note on frames read back is no longer news.
void TMainHighFrm::ShowProjectName()
{
    FTopBarFile = FSession->ProjectFile();
    FFrameCreate->Model().History().ForgetNotes();
    ShowTopBar();
}

void TMainHighFrm::ShowTopBar()
{
    const std::string& readBack = FFrameCreate->Model().History().Note();
    if (!readBack.empty())
        lbl6->setText(QString::fromStdString(Format(LangStr(SSceneReadBack), {readBack})));
    else
        lbl6->setText(QString::fromStdString(FTopBarFile));
    lbl6->setVisible(!lbl6->text().isEmpty());
}

bool TMainHighFrm::OpenProject(const std::string& FileName)
{
    // The command line's project and the layout editor's load of one replace
    // the show as the menu's open does: after the save question.
    const bool opened = FSession->OpenProjectAsked(FileName);
    if (opened)
        ShowProjectName();
    return opened;
}

bool TMainHighFrm::OpenConfigFile(const std::string& FileName)
{
    if (OnOpenConfigFile)
        return OnOpenConfigFile(FileName);
    return FLineFrame->Model().LoadLayoutFile(FileName);
}

bool TMainHighFrm::SaveProjectAs()
{
    Timer2->stop();
    // A project saved is told to the window by the session (ShowSaved); a
    // scene saved as a pattern file leaves the project, and the top bar, as
    // they were.
    return FSession->SaveProjectAs();
}

void TMainHighFrm::OpenShowFile()
{
    Timer2->stop();
    // A changed show is asked about before the open dialog; the file chosen
    // in it (a pattern file too) then goes ahead without a second question.
    RunReplacingDialog([this] {
        if (FSession->OpenShowFile())
            ShowProjectName();
    });
}

bool TMainHighFrm::RestoreBackupProject() { return FSession->RestoreBackupProject(); }

void TMainHighFrm::ClearBackupFlags() { FSession->ClearBackupFlags(); }

}  // namespace glimora
