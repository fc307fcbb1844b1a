// What the host's one-shot start step does with the command line, kept free
// of windows so every case can be checked without starting the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace glimora {

enum class TStartAction {
    None,         // nothing opens (also: no new layout)
    OpenProject,  // the advanced window opens Path as a project
    LoadLayout,   // the layout editor loads Path as a controller configuration
    NewLayout     // the layout editor starts a new layout
};

struct TStartDecision {
    TStartAction Action = TStartAction::None;
    std::string Path;
    bool operator==(const TStartDecision&) const = default;
};

// Arguments: the command line without the program's own name. A project or
// configuration is told by its suffix, in any letter case, so a file named
// "SHOW.ZUR" opens and "x.zur.cfg" is a configuration. A missing file, an
// empty argument or any other suffix opens nothing and starts nothing.
TStartDecision DecideStartAction(const std::vector<std::string>& Arguments, bool BackupReopened,
                                 bool LayoutEditorExists,
                                 const std::function<bool(const std::string&)>& FileExists);

// The windows the start step drives.
class TStartTargets {
public:
    virtual ~TStartTargets() = default;
    // Shows the advanced window; True when it reopened a crash-recovery backup.
    virtual bool ShowAdvancedWindow() = 0;
    virtual bool LayoutEditorExists() = 0;
    virtual void OpenProject(const std::string& FileName) = 0;
    virtual void LoadLayoutFile(const std::string& FileName) = 0;
    virtual void NewLayout() = 0;
    // The host steps out of sight but stays the program's main window.
    virtual void HideHost() = 0;
};

// The whole step: nothing in the simple edition; else the advanced window,
// then what the command line asks for, then the host out of sight.
void RunStartStep(bool ShowVantle, const std::vector<std::string>& Arguments, TStartTargets& Targets,
                  const std::function<bool(const std::string&)>& FileExists);

}  // namespace glimora
