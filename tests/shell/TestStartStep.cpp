/*
 * Tests the start step in two layers. DecideStartAction is a pure choice from the command line, a
 * reopened-backup flag, an editor flag and an existence probe to a TStartDecision. RunStartStep
 * carries that choice out on a TStartTargets. Exists answers from a fixed set of paths, so neither
 * test touches the disk. TRecordingTargets logs each call in order, so the second test compares
 * whole call sequences.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/StartStep.h"

using namespace glimora;

namespace {

// The same project appears in two cases, and ".zur" or ".cfg" also sits mid-name. This lets the
// table show that only the final suffix decides, in any case.
const std::set<std::string> ExistingFiles = {"/p/show.zur", "/p/SHOW.ZUR", "/p/a.cfg", "/p/a.zur.cfg",
                                             "/p/x.zur.bak", "/p/other.txt", "/p/b.CFG"};

bool Exists(const std::string& F) { return ExistingFiles.count(F) > 0; }

struct TCase {
    const char* Name;
    std::vector<std::string> Arguments;
    bool BackupReopened;
    bool EditorExists;
    TStartDecision Expected;
};

class TRecordingTargets : public TStartTargets {
public:
    // What ShowAdvancedWindow answers; the third run shows that true drops NewLayout for an empty
    // command line.
    bool Reopens = false;
    std::vector<std::string> Calls;
    bool ShowAdvancedWindow() override
    {
        Calls.push_back("ShowAdvancedWindow");
        return Reopens;
    }
    // Always true, so every run of the second test may load a configuration.
    bool LayoutEditorExists() override { return true; }
    void OpenProject(const std::string& F) override { Calls.push_back("OpenProject " + F); }
    void LoadLayoutFile(const std::string& F) override { Calls.push_back("LoadLayoutFile " + F); }
    void NewLayout() override { Calls.push_back("NewLayout"); }
    void HideHost() override { Calls.push_back("HideHost"); }
};

}  // namespace

TEST(StartStep, DecisionTable)
{
    // The default decision means "do nothing"; missing, empty and unknown files all expect it.
    const TStartDecision none;
    const TCase cases[] = {
        {"no argument starts a new layout", {}, false, true, {TStartAction::NewLayout, ""}},
        {"no argument after a reopened backup starts nothing", {}, true, true, none},
        {"a project opens", {"/p/show.zur"}, false, true, {TStartAction::OpenProject, "/p/show.zur"}},
        {"a project opens also after a backup", {"/p/show.zur"}, true, true,
         {TStartAction::OpenProject, "/p/show.zur"}},
        {"capitals are a project too", {"/p/SHOW.ZUR"}, false, true, {TStartAction::OpenProject, "/p/SHOW.ZUR"}},
        {"a missing project opens nothing and starts nothing", {"/p/missing.zur"}, false, true, none},
        {"an empty argument opens nothing", {""}, false, true, none},
        {"a configuration loads", {"/p/a.cfg"}, false, true, {TStartAction::LoadLayout, "/p/a.cfg"}},
        {"a configuration in capitals loads", {"/p/b.CFG"}, false, true, {TStartAction::LoadLayout, "/p/b.CFG"}},
        {"the suffix decides, not the middle", {"/p/a.zur.cfg"}, false, true,
         {TStartAction::LoadLayout, "/p/a.zur.cfg"}},
        {"a configuration without a layout editor", {"/p/a.cfg"}, false, false, none},
        {"'.zur' inside the name is no project", {"/p/x.zur.bak"}, false, true, none},
        {"any other file opens nothing", {"/p/other.txt"}, false, true, none},
        {"only the first argument counts", {"/p/other.txt", "/p/show.zur"}, false, true, none},
    };
    for (const TCase& c : cases) {
        // Names the failing row in gtest's output.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DecideStartAction(c.Arguments, c.BackupReopened, c.EditorExists, Exists), c.Expected);
    }
}

TEST(StartStep, RunsTheAdvancedWindowFirstAndHidesTheHostLast)
{
    struct TRun {
        bool ShowVantle;
        std::vector<std::string> Arguments;
        bool Reopens;
        std::vector<std::string> Calls;
    };
    // With ShowVantle true nothing is called at all, even with a project given. Otherwise
    // ShowAdvancedWindow always comes first and HideHost last, even when nothing is opened.
    const TRun runs[] = {
        {true, {"/p/show.zur"}, false, {}},
        {false, {}, false, {"ShowAdvancedWindow", "NewLayout", "HideHost"}},
        {false, {}, true, {"ShowAdvancedWindow", "HideHost"}},
        {false, {"/p/show.zur"}, false, {"ShowAdvancedWindow", "OpenProject /p/show.zur", "HideHost"}},
        {false, {"/p/a.cfg"}, false, {"ShowAdvancedWindow", "LoadLayoutFile /p/a.cfg", "HideHost"}},
        {false, {"/p/missing.zur"}, false, {"ShowAdvancedWindow", "HideHost"}},
    };
    for (const TRun& r : runs) {
        // Fresh per run, so Calls holds only that run's sequence.
        TRecordingTargets targets;
        targets.Reopens = r.Reopens;
        RunStartStep(r.ShowVantle, r.Arguments, targets, Exists);
        EXPECT_EQ(targets.Calls, r.Calls);
    }
}
