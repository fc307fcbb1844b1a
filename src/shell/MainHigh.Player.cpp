// Player programs from the main menu: "输出exe" writes the show behind the
// player, and the open dialog reads one back.
#include <QAction>

#include "layout/editor/Line.h"
#include "platform/MessageStrings.h"
#include "platform/UserPrompts.h"
#include "shell/App.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

void TMainHighFrm::WirePlayerExport()
{
    // The menu entry is enabled here, and its trigger runs the export through Guarded.
    mnuExportExe->setEnabled(true);
    connect(mnuExportExe, &QAction::triggered, this, [this] { Guarded([this] { exe1Click(); }); });
}

void TMainHighFrm::exe1Click()
{
    // No export without wiring: the user is warned, and no file dialog opens.
    if (FLineFrame->Controllers().IsEmpty()) {
        Warn(LangStr(SNotLine));
        return;
    }
    TFileDialogOptions options;
    options.Filter = FileTypeFilter(SExeFiles, "exe");
    options.DefaultExt = "exe";
    std::string name;
    // The export runs only after an accepted save dialog. Its result is not reported here.
    if (UserPrompts().SaveFile(options, name))
        ExportPlayerExe(name);
}

bool TMainHighFrm::ExportPlayerExe(const std::string& FileName)
{
    // The output preview timer is stopped, so frames do not step while the session writes the
    // player.
    Timer2->stop();
    return FSession->ExportPlayerExe(FileName, FHost->LanguageIndex());
}

bool TMainHighFrm::OpenPlayerExe(const std::string& FileName)
{
    Timer2->stop();
    const bool opened = FSession->OpenPlayerExe(FileName);
    // The top bar shows the new project only when the open succeeds.
    if (opened)
        ShowProjectName();
    return opened;
}

}  // namespace glimora
