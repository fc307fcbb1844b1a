// The window's project commands. The project's own class does the reading,
// writing and backups; the window hands it its editors and shows the result.
#include "layout/Line.h"
#include "shell/MainHigh.h"
#include "sources/NewFrame.h"

namespace glimora {

bool TMainHighFrm::OpenProject(const std::string& /*FileName*/) { return false; }

bool TMainHighFrm::OpenConfigFile(const std::string& /*FileName*/) { return false; }

bool TMainHighFrm::SaveProjectAs() { return false; }

void TMainHighFrm::OpenShowFile() {}

bool TMainHighFrm::RestoreBackupProject()
{
    FBackupRestored = true;
    return false;
}

void TMainHighFrm::ClearBackupFlags() {}

}  // namespace glimora
