// How a run ends decides what the next start brings back. Each row is one run
// of both windows in a process of its own (this program started again), over
// a per-user folder of its own: it starts as the program does, changes the
// advanced show or not, and ends as the row says. The next start then offers
// the backup the run left, or none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BoundedTime.h"
#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestProjectShow.h"
#include "controls/QtUserPrompts.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "layout/editor/Line.h"
#include "layout/editor/LineModel.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "shell/App.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "shell/StartStep.h"
#include "sources/pattern_editor/NewFrame.h"
#include "wiring/LEDControlHelperUnit.h"

extern char** environ;

using namespace glimora;

namespace {

enum class TChange { Nothing, Frames, Layout };
enum class TEnd {
    Close,                  // the host's close; the save question answered No
    Signal,                 // the row's signal at the main loop
    SignalAtQuestion,       // ... while the save question of a close is up
    SignalAtStart,          // ... while a message of the start is up, before the main loop runs
    SignalInLongEdit,       // ... while a long edit keeps the window painted, before its change is through
    SignalAtLongEditQuestion,  // ... while a question opened by what a long edit's painting handled is up
    LostDisplay,            // the display goes at the main loop
    LostDisplayAtQuestion,  // ... while the save question of a close is up
    KillAfterBackup,        // kill -9 after a periodic backup went through
    KillAfterRestore,       // kill -9 right after the start brought a backup back
    SignalNothingWritable,  // the row's signal at the main loop, when no file can take a byte
};
// The advanced show the next start brings back.
enum class TBrings { Nothing, Earlier, Changed };

struct TRow {
    const char* Name;
    bool Simple;     // the simple edition is the program
    bool Earlier;    // an earlier, killed run left a backup on offer
    TChange Change;  // made to the advanced show
    TEnd End;
    TBrings Brings;
    int Signal = SIGTERM;  // the termination request of a Signal end
};

const std::vector<TRow>& Rows()
{
    using C = TChange;
    using E = TEnd;
    using B = TBrings;
    static const std::vector<TRow> rows = {
        {"advanced, frames, closed", false, false, C::Frames, E::Close, B::Nothing},
        {"advanced, nothing, closed", false, false, C::Nothing, E::Close, B::Nothing},
        {"advanced, frames, SIGTERM", false, false, C::Frames, E::Signal, B::Changed},
        {"advanced, layout only, SIGTERM", false, false, C::Layout, E::Signal, B::Changed},
        {"advanced, nothing, SIGTERM", false, false, C::Nothing, E::Signal, B::Nothing},
        {"advanced, frames, SIGTERM at the save question", false, false, C::Frames, E::SignalAtQuestion,
         B::Changed},
        {"advanced, frames, lost display", false, false, C::Frames, E::LostDisplay, B::Changed},
        {"advanced, layout only, lost display at the save question", false, false, C::Layout,
         E::LostDisplayAtQuestion, B::Changed},
        {"advanced, frames, kill -9 after a periodic backup", false, false, C::Frames, E::KillAfterBackup,
         B::Changed},
        {"advanced, layout only, kill -9 after a periodic backup", false, false, C::Layout, E::KillAfterBackup,
         B::Changed},
        {"advanced, nothing, kill -9 after a restore", false, true, C::Nothing, E::KillAfterRestore, B::Earlier},
        {"advanced, frames, kill -9 after a restore", false, true, C::Frames, E::KillAfterRestore, B::Earlier},
        {"advanced, frames after a restore, SIGTERM", false, true, C::Frames, E::Signal, B::Changed},
        {"advanced, nothing after a restore, closed", false, true, C::Nothing, E::Close, B::Nothing},
        {"simple, nothing, closed", true, true, C::Nothing, E::Close, B::Earlier},
        {"simple, nothing, SIGTERM", true, true, C::Nothing, E::Signal, B::Earlier},
        {"simple, nothing, lost display", true, true, C::Nothing, E::LostDisplay, B::Earlier},
        {"simple, frames, closed", true, false, C::Frames, E::Close, B::Nothing},
        {"simple, frames, SIGTERM at the save question", true, false, C::Frames, E::SignalAtQuestion, B::Changed},
        {"simple, layout only, lost display at the save question", true, false, C::Layout,
         E::LostDisplayAtQuestion, B::Changed},
        {"simple, frames, kill -9 after a periodic backup", true, false, C::Frames, E::KillAfterBackup,
         B::Changed},
        {"advanced, frames, SIGINT", false, false, C::Frames, E::Signal, B::Changed, SIGINT},
        {"advanced, layout only, SIGHUP at the save question", false, false, C::Layout, E::SignalAtQuestion,
         B::Changed, SIGHUP},
        {"advanced, frames, SIGQUIT", false, false, C::Frames, E::Signal, B::Changed, SIGQUIT},
        {"simple, frames, SIGQUIT at the save question", true, false, C::Frames, E::SignalAtQuestion, B::Changed,
         SIGQUIT},
        {"advanced, frames, SIGTERM at a message of the start", false, false, C::Frames, E::SignalAtStart,
         B::Changed},
        {"simple, frames, SIGHUP at a message of the start", true, false, C::Frames, E::SignalAtStart, B::Changed,
         SIGHUP},
        {"advanced, frames, SIGTERM in a long edit", false, false, C::Frames, E::SignalInLongEdit, B::Changed},
        {"advanced, layout only, SIGINT in a long edit", false, false, C::Layout, E::SignalInLongEdit, B::Changed,
         SIGINT},
        {"advanced, frames, SIGTERM at a question a long edit's painting opened", false, false, C::Frames,
         E::SignalAtLongEditQuestion, B::Changed},
        {"advanced, layout only, SIGTERM where nothing can be written", false, false, C::Layout,
         E::SignalNothingWritable, B::Nothing},
    };
    return rows;
}

// The show the run opens ("kept.zur") and the one an earlier run left in its backup.
constexpr int KeptSeed = 1;
constexpr int EarlierSeed = 2;
constexpr int32_t ChangedGridWidth = 40;

void WriteShow(const std::string& Name, int Seed)
{
    test::TShowObjects show;
    show.Fill(Seed, 64, 48);
    TQXFile file;
    file.FShow = &show.Movie;
    file.SaveToFile(Name);
}

// What tells the shows apart: their frame count and grid width.
struct TShowMark {
    int64_t Frames = 0;
    int32_t GridWidth = 0;
    friend bool operator==(const TShowMark&, const TShowMark&) = default;
};

std::ostream& operator<<(std::ostream& Out, const TShowMark& M)
{
    return Out << M.Frames << " frames, grid width " << M.GridWidth;
}

TShowMark MarkOf(TMainHighFrm& Advanced)
{
    return {TFrameCreateModel::FrameTotal(Advanced.FrameEditor().Model().FLayers.get()),
            Advanced.LineEditor().Model().FModel->FGridWidth};
}

TShowMark SeedMark(int Seed)
{
    test::TShowObjects show;
    show.Fill(Seed, 64, 48);
    return {TFrameCreateModel::FrameTotal(&show.Layers), show.Wiring.FGridWidth};
}

TShowMark Changed(TShowMark Mark, TChange Change)
{
    if (Change == TChange::Frames)
        ++Mark.Frames;
    if (Change == TChange::Layout)
        Mark.GridWidth = ChangedGridWidth;
    return Mark;
}

// The start step on the real windows, without the new-layout dialog a start
// with nothing to open puts up.
class TChildStartTargets : public TStartTargets {
public:
    TChildStartTargets(TMainFrm& Host, TMainHighFrm& Advanced) : FHost(Host), FAdvanced(Advanced) {}
    bool ShowAdvancedWindow() override { return FAdvanced.ShowAdvancedWindow(); }
    bool LayoutEditorExists() override { return true; }
    void OpenProject(const std::string& FileName) override { FAdvanced.OpenProject(FileName); }
    void LoadLayoutFile(const std::string&) override {}
    void NewLayout() override {}
    void HideHost() override { FHost.hide(); }

private:
    TMainFrm& FHost;
    TMainHighFrm& FAdvanced;
};

void Change(TMainHighFrm& Advanced, TChange Change)
{
    if (Change == TChange::Frames) {
        TFrameCreateModel& pattern = Advanced.FrameEditor().Model();
        pattern.SaveUndo();
        TSection* scene = pattern.FLayers->GetLayer(0)->GetSection(0);
        scene->AddFrame(test::SeededFrame(64, 48, 77));
        scene->Changed();
    }
    if (Change == TChange::Layout) {
        TLineModel& layout = Advanced.LineEditor().Model();
        layout.PushUndo();
        layout.FModel->SetGridSize(ChangedGridWidth, 30, false);
    }
}

// The message Qt gives right before it ends a process whose display went away.
void LoseDisplay() { qWarning("The X11 connection broke (error 1). Did the X Server die?"); }

void RequestTermination(int Signal) { pthread_kill(pthread_self(), Signal); }

// The bytes a file may take in a run where nothing can be written.
constexpr rlim_t SaysAtMost = 1024;

// Exit statuses of a child that went wrong before its end.
constexpr int NoQuestion = 70;
constexpr int NotEnded = 71;

}  // namespace

// Runs only in the process RunEnds starts: one run, ended as its row says.
TEST(RunEndChild, Runs)
{
    const char* index = std::getenv("GLIMORA_RUN_END");
    const char* home = std::getenv("GLIMORA_RUN_END_HOME");
    if (index == nullptr || home == nullptr)
        GTEST_SKIP() << "run by RunEnds";
    const TRow& row = Rows().at(std::stoul(index));
    setenv("GLIMORA_HOME", home, 1);
    const std::string dir = UserDataDir();
    test::TListFactoryScope lists;
    // The program's own watch: the termination request reaches it from this
    // thread, which holds the signal back, as every thread of the program does.
    TUnaskedEndWatch watch(BlockTerminationSignals());
    // Real questions with their own loops where the end arrives during one;
    // elsewhere the close's question is answered No.
    const bool atQuestion = row.End == TEnd::SignalAtQuestion || row.End == TEnd::LostDisplayAtQuestion ||
                            row.End == TEnd::SignalAtStart || row.End == TEnd::SignalAtLongEditQuestion;
    std::unique_ptr<TUserPrompts> prompts;
    if (atQuestion)
        prompts = std::make_unique<TQtUserPrompts>();
    else {
        auto scripted = std::make_unique<TScriptedPrompts>();
        scripted->Answers = {TPromptAnswer::No};
        prompts = std::move(scripted);
    }
    SetUserPrompts(prompts.get());

    TMainFrm host;
    host.Timer3->stop();
    TMainHighFrm advanced(&host);
    const std::string kept = dir + "kept.zur";
    if (!row.Simple) {
        TChildStartTargets targets(host, advanced);
        const std::vector<std::string> arguments = row.Earlier ? std::vector<std::string>{}
                                                               : std::vector<std::string>{kept};
        RunStartStep(host.ShowVantle(), arguments, targets, [](const std::string& F) { return FileExists(F); });
    } else if (row.Change != TChange::Nothing) {
        // The simple edition's Advanced switch, and a project opened there.
        advanced.ShowAdvancedWindow();
        advanced.OpenProject(kept);
    }
    if (row.End != TEnd::SignalInLongEdit)
        Change(advanced, row.Change);
    // The simple edition's window is the program's; the advanced edition's
    // host stays hidden.
    if (row.Simple)
        host.show();
    QApplication::processEvents();

    switch (row.End) {
    case TEnd::Close:
        EXPECT_TRUE(host.close());
        return;
    case TEnd::SignalNothingWritable: {
        // Every write past a few bytes fails, as on a full disk: what the
        // run says still fits.
        const rlimit few{SaysAtMost, SaysAtMost};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &few);
        RequestTermination(row.Signal);
        // The show was not kept: the run says so, and its status too.
        EXPECT_EQ(RunMainLoop(), 1);
        return;
    }
    case TEnd::Signal:
        RequestTermination(row.Signal);
        // The request ends the loop, and the run then ends as the program's does.
        EXPECT_EQ(RunMainLoop(), 0);
        return;
    case TEnd::LostDisplay:
        QTimer::singleShot(0, LoseDisplay);
        RunMainLoop();
        break;
    case TEnd::SignalAtQuestion:
    case TEnd::LostDisplayAtQuestion:
        // The close comes from the main loop, as a click would; the end
        // arrives in the loop of its question.
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr)
                    _exit(NoQuestion);
                if (row.End == TEnd::SignalAtQuestion)
                    RequestTermination(row.Signal);
                else
                    LoseDisplay();
            });
            host.close();
            // The question returned: the end did not leave from inside it.
            _exit(NotEnded);
        });
        RunMainLoop();
        break;
    case TEnd::SignalAtStart:
        QTimer::singleShot(0, [&] {
            if (QApplication::activeModalWidget() == nullptr)
                _exit(NoQuestion);
            RequestTermination(row.Signal);
        });
        UserPrompts().Show("a message of the start", "", TPromptIcon::Information);
        // The message returned: the end did not leave from inside it.
        break;
    case TEnd::SignalInLongEdit:
        QTimer::singleShot(0, [&] {
            RequestTermination(row.Signal);
            // The edit keeps the window painted before its change is through.
            ResetMessagePump();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            PumpMessages();
            Change(advanced, row.Change);
        });
        EXPECT_EQ(RunMainLoop(), 0);
        return;
    case TEnd::SignalAtLongEditQuestion:
        QTimer::singleShot(0, [&] {
            // What the edit keeps painted puts up a question (an error of a
            // timer's, say), with a loop of its own that waits for an answer.
            QTimer::singleShot(0, [&] {
                QTimer::singleShot(0, [&] {
                    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr)
                        _exit(NoQuestion);
                    RequestTermination(row.Signal);
                });
                UserPrompts().MessageBox("a question from the painting", "", TPromptButtons::Ok,
                                         TPromptIcon::Warning);
                // The question returned: the end did not leave from inside it.
                _exit(NotEnded);
            });
            ResetMessagePump();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            PumpMessages();
            _exit(NotEnded);
        });
        RunMainLoop();
        break;
    case TEnd::KillAfterBackup: {
        TProjectSession& session = advanced.Project();
        for (int i = 0; i <= session.FBackupTickLimit; ++i)
            session.tmrBuckTimer();
        // The worker's result reaches the window through the loop.
        test::WaitWhileWorking([&] { return !session.BackupRunning(); }, {::getpid()});
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        raise(SIGKILL);
        break;
    }
    case TEnd::KillAfterRestore: raise(SIGKILL); break;
    }
    _exit(NotEnded);
}

TEST(RunEnds, WhatTheNextStartBringsBackFollowsHowTheRunEnded)
{
    test::TListFactoryScope lists;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const TShowMark keptMark = SeedMark(KeptSeed);
    const TShowMark earlierMark = SeedMark(EarlierSeed);
    for (size_t i = 0; i < Rows().size(); ++i) {
        const TRow& row = Rows()[i];
        SCOPED_TRACE(row.Name);
        TFreshHome home;
        const std::string dir = home.Dir() + "/";
        std::ofstream(dir + "Glimora.ini") << (row.Simple ? "[Language]\nShowVantle=1\n" : "");
        WriteShow(dir + "kept.zur", KeptSeed);
        // A backup of the show would have to write more than such a run can.
        ASSERT_GT(std::filesystem::file_size(dir + "kept.zur"), SaysAtMost);
        if (row.Earlier) {
            WriteShow(dir + "0.zur", EarlierSeed);
            TSettings settings(dir + "Glimora.ini");
            settings.SetDataBuckFileBit(0, true);
            settings.SetDataBuckFileBit(1, true);
        }

        // The shows written here stored their frames in this process's store,
        // whose file would sit in the folder the run is judged by.
        FinalizeBlockStore();

        pid_t pid = -1;
        // What the run says on its way out, beside its folder.
        test::TTempFolder said;
        const std::string saidFile = said.Dir() + "stderr";
        {
            TEnvVar rowIndex("GLIMORA_RUN_END", std::to_string(i).c_str());
            TEnvVar rowHome("GLIMORA_RUN_END_HOME", home.Dir().c_str());
            std::string filter = "--gtest_filter=RunEndChild.Runs";
            char* argv[] = {const_cast<char*>(exe.c_str()), filter.data(), nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            if (row.End == TEnd::SignalNothingWritable)
                posix_spawn_file_actions_addopen(&actions, 2, saidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            ASSERT_EQ(spawned, 0);
        }
        int status = 0;
        // The run may take long on a busy machine; only a run that has
        // stopped working without ending fails.
        if (!test::WaitWhileWorking([&] { return waitpid(pid, &status, WNOHANG) != 0; }, {pid})) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the run did not end";
        }
        switch (row.End) {
        case TEnd::KillAfterBackup:
        case TEnd::KillAfterRestore:
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
            break;
        case TEnd::LostDisplay:
        case TEnd::LostDisplayAtQuestion:
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
            break;
        case TEnd::SignalNothingWritable: {
            // The child checked that the run's own status says it failed.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
            const std::string text = LangStr(SShowNotKept);
            EXPECT_NE(FileText(saidFile).find(text.substr(0, text.find("%s"))), std::string::npos)
                << FileText(saidFile);
            break;
        }
        default: EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        }
        // Nothing of the run is left in the folder: what stays is the user's.
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (row.End != TEnd::KillAfterBackup && row.End != TEnd::KillAfterRestore) {
                EXPECT_TRUE(name == "Glimora.ini" || name == "kept.zur" || name == "0.zur" || name == "1.zur" ||
                            name == "Glimora.zur" || name == "Glimora.cfg")
                    << name;
            }
        }

        // The next start.
        {
            TScriptedPrompts prompts;
            TMainFrm host;
            host.Timer3->stop();
            TMainHighFrm advanced(&host);
            const bool offered = Settings().GetDataBuckFileBit(0);
            EXPECT_EQ(offered, row.Brings != TBrings::Nothing);
            EXPECT_EQ(advanced.ShowAdvancedWindow(), offered);
            EXPECT_TRUE(prompts.Shown.empty());
            if (row.Brings == TBrings::Earlier) {
                EXPECT_EQ(MarkOf(advanced), earlierMark);
            }
            if (row.Brings == TBrings::Changed) {
                EXPECT_EQ(MarkOf(advanced), Changed(row.Earlier ? earlierMark : keptMark, row.Change));
            }
        }
        // The store lives in this folder, which goes with the row.
        FinalizeBlockStore();
    }
}
