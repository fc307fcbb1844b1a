/*
 * Decides from the command line what the host's start step opens, then carries that out through
 * the target windows. RunStartStep shows the advanced window first, because whether it reopened a
 * backup feeds DecideStartAction, then calls the one target the decision names and finally hides
 * the host. Only the first argument is ever looked at.
 */
#include "shell/StartStep.h"

#include <algorithm>
#include <cctype>

namespace glimora {

namespace {

// Compares the text's last characters after tolower on each byte, so "SHOW.ZUR" matches ".zur"; a
// text shorter than the suffix never matches.
bool EndsWithNoCase(const std::string& Text, const char* Suffix)
{
    std::string s(Suffix);
    if (Text.size() < s.size())
        return false;
    return std::equal(s.begin(), s.end(), Text.end() - std::ptrdiff_t(s.size()), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

TStartDecision DecideStartAction(const std::vector<std::string>& Arguments, bool BackupReopened,
                                 bool LayoutEditorExists,
                                 const std::function<bool(const std::string&)>& FileExists)
{
    if (Arguments.empty()) {
        // A reopened backup is the user's work: a new layout would replace it.
        if (BackupReopened)
            return {};
        return {TStartAction::NewLayout, {}};
    }
    const std::string& path = Arguments.front();
    if (path.empty() || !FileExists(path))
        return {};
    if (EndsWithNoCase(path, ".zur"))
        return {TStartAction::OpenProject, path};
    // A ".cfg" path without a layout editor gives None, not a project.
    if (EndsWithNoCase(path, ".cfg") && LayoutEditorExists)
        return {TStartAction::LoadLayout, path};
    return {};
}

void RunStartStep(bool ShowVantle, const std::vector<std::string>& Arguments, TStartTargets& Targets,
                  const std::function<bool(const std::string&)>& FileExists)
{
    if (ShowVantle)
        return;
    bool reopened = Targets.ShowAdvancedWindow();
    TStartDecision d = DecideStartAction(Arguments, reopened, Targets.LayoutEditorExists(), FileExists);
    switch (d.Action) {
    case TStartAction::OpenProject:
        Targets.OpenProject(d.Path);
        break;
    case TStartAction::LoadLayout:
        Targets.LoadLayoutFile(d.Path);
        break;
    case TStartAction::NewLayout:
        Targets.NewLayout();
        break;
    case TStartAction::None:
        break;
    }
    // Reached after every action, None included, so the host is always hidden once the advanced
    // window was shown.
    Targets.HideHost();
}

}  // namespace glimora
