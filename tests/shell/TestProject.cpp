// Project open and save through the session: the open checks the whole file
// before it touches the editors, a refused file changes nothing, skipped
// parts are named, the save question stops when the save does not go
// through, and the frame cells of the output preview.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BoundedTime.h"
#include "ScriptedPrompts.h"
#include "FreshHome.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "TestProjectEditors.h"
#include "data/block_store/ReallocUtils.h"
#include "platform/MessageStrings.h"
#include "shell/ProjectSession.h"

extern char** environ;

using namespace glimora;
using namespace glimora::test;

namespace {

// File access checked as a user without the superuser's rights would have it,
// for the calling thread only; as such a user, nothing changes.
class TAsAnotherUser {
public:
    explicit TAsAnotherUser(bool On) : FOn(On && ::geteuid() == 0)
    {
        if (FOn)
            ::setfsuid(65534);
    }
    ~TAsAnotherUser()
    {
        if (FOn)
            ::setfsuid(0);
    }

private:
    bool FOn;
};

class ProjectTest : public TProjectSessionTest {
protected:
    std::string Dir() const { return FFolder.Dir(); }

    // A project file of a show filled with Seed.
    std::string WriteProject(const std::string& Name, int Seed)
    {
        TShowObjects show;
        show.Fill(Seed);
        TQXFile file;
        file.FShow = &show.Movie;
        const std::string path = Dir() + Name;
        file.SaveToFile(path);
        return path;
    }

    void SetBits(int32_t Bits)
    {
        for (int n = 0; n < 6; ++n)
            Settings().SetDataBuckFileBit(n, (Bits >> n & 1) != 0);
    }
    int32_t Bits()
    {
        int32_t v = 0;
        for (int n = 0; n < 6; ++n)
            v |= Settings().GetDataBuckFileBit(n) ? 1 << n : 0;
        return v;
    }
};

}  // namespace

TEST_F(ProjectTest, OpenReplacesTheShowAndRunsTheStepsInOrder)
{
    const std::string path = WriteProject("show.zur", 1);
    FEditors.Show.Fill(3);

    ASSERT_TRUE(FSession.OpenProject(path));
    TShowObjects expected;
    expected.Fill(1);
    EXPECT_EQ(LayersBytes(FEditors.Show.Layers), LayersBytes(expected.Layers));
    EXPECT_EQ(WiringBytes(FEditors.Show.Wiring), WiringBytes(expected.Wiring));
    EXPECT_EQ(PlayBytes(FSession.Movie().PlayData()), PlayBytes(expected.Movie.PlayData()));
    EXPECT_EQ(FEditors.Calls, (std::vector<std::string>{"StopPlayback", "ResetGenerator", "LayoutLoaded 21x13",
                                                         "GeneratorLoaded", "WindowLoaded"}));
    EXPECT_EQ(FSession.FCanvasWidth, 21);
    EXPECT_EQ(FSession.FCanvasHeight, 13);
    EXPECT_EQ(FSession.FFramePositions.size(), 3u);
    EXPECT_TRUE(FPrompts.Shown.empty());
}

// The file is read once, before the editors let go of the show: a file cut
// short by another user once the editors start clearing cannot leave them
// cleared with nothing read in.
TEST_F(ProjectTest, TheFileIsReadOnceBeforeTheShowIsCleared)
{
    const std::string path = WriteProject("show.zur", 1);
    const auto whole = std::filesystem::file_size(path);
    FEditors.Show.Fill(3);
    FEditors.OnStopPlayback = [&] { std::filesystem::resize_file(path, whole / 2); };
    EXPECT_TRUE(FSession.OpenProject(path));
    FEditors.OnStopPlayback = nullptr;
    TShowObjects expected;
    expected.Fill(1);
    EXPECT_EQ(LayersBytes(FEditors.Show.Layers), LayersBytes(expected.Layers));
    EXPECT_EQ(WiringBytes(FEditors.Show.Wiring), WiringBytes(expected.Wiring));
    EXPECT_TRUE(FPrompts.Shown.empty());
}

TEST_F(ProjectTest, AnotherShowsFramesSurviveTheOpen)
{
    const std::string path = WriteProject("show.zur", 1);
    TShowObjects host;
    host.Fill(6);
    const TShowImage hostBefore(host);
    ASSERT_TRUE(FSession.OpenProject(path));
    EXPECT_TRUE(TShowImage(host) == hostBefore);
}

TEST_F(ProjectTest, RefusedFilesChangeNothing)
{
    const std::string good = WriteProject("good.zur", 1);
    const std::string bytes = FileText(good);
    struct TCase {
        const char* Name;
        std::string Content;
        std::string Reason;
    };
    std::string version2 = bytes;
    version2[4] = 2;
    std::string damagedLayers = bytes;
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        damagedLayers[i] = char(0xEE);
    WriteGridProject(Dir() + "grid.zur", 12000, 12000);
    const std::string hugeGrid = FileText(Dir() + "grid.zur");
    ASSERT_LT(hugeGrid.size(), 1024u);
    // The part the bytes damaged inside lie in.
    const Bytes raw(bytes.begin(), bytes.end());
    int damagedPart = -1;
    for (int p = 0; p < 5; ++p) {
        const size_t at = U32At(raw, 54 + 12 * size_t(p)), length = U32At(raw, 58 + 12 * size_t(p));
        if (at <= bytes.size() / 2 && bytes.size() / 2 < at + length)
            damagedPart = p;
    }
    ASSERT_EQ(damagedPart, 3);
    const std::vector<TCase> cases = {
        {"version 2", version2, Format(LangStr(SProjectVersion), {2})},
        {"a play-data grid of 12000 x 12000", hugeGrid, LangStr(SProjectPlayDamaged)},
        {"cut short", bytes.substr(0, bytes.size() - 9), LangStr(SProjectIndexDamaged)},
        {"damaged inside", damagedLayers, LangStr(SProjectLayersDamaged)},
        {"empty", std::string(), LangStr(SProjectNotProject)},
        {"the magic alone", bytes.substr(0, 6), LangStr(SProjectIndexDamaged)},
    };
    FEditors.Show.Fill(4);
    const TShowImage before(FEditors.Show);
    for (const TCase& c : cases) {
        const std::string path = Dir() + "bad.zur";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.Content;
        }
        FPrompts.Shown.clear();
        FEditors.Calls.clear();
        EXPECT_FALSE(FSession.OpenProject(path)) << c.Name;
        EXPECT_TRUE(FEditors.Calls.empty()) << c.Name;
        // The show's frames still read back from the block store.
        EXPECT_TRUE(TShowImage(FEditors.Show) == before) << c.Name;
        ASSERT_EQ(FPrompts.Shown.size(), 1u) << c.Name;
        EXPECT_EQ(FPrompts.Shown[0].Text, c.Reason) << c.Name;
        EXPECT_EQ(FPrompts.Shown[0].Caption, "警告");
    }
    EXPECT_FALSE(FSession.OpenProject(Dir() + "missing.zur"));
    EXPECT_TRUE(TShowImage(FEditors.Show) == before);
}

TEST_F(ProjectTest, AFileThatCannotBeReadSaysWhyAndNotThatItIsDamaged)
{
    const std::string good = WriteProject("good.zur", 1);
    const std::string locked = Dir() + "locked/";
    std::filesystem::create_directory(locked);
    std::filesystem::copy_file(good, locked + "show.zur");
    std::filesystem::permissions(locked + "show.zur", std::filesystem::perms::none);
    std::filesystem::create_directory(Dir() + "folder.zur");
    ASSERT_EQ(::mkfifo((Dir() + "pipe.zur").c_str(), 0600), 0);
    struct TCase {
        std::string Path;
        TLangString Reason;
        bool AsAnotherUser;
    };
    const std::vector<TCase> cases = {
        {Dir() + "missing.zur", SErrNoEntry, false},
        {Dir() + "folder.zur", SErrIsFolder, false},
        {locked + "show.zur", SErrAccess, true},
        {Dir() + "pipe.zur", SErrNotRegularFile, false},
    };
    FEditors.Show.Fill(4);
    const TShowImage before(FEditors.Show);
    for (const TCase& c : cases) {
        FPrompts.Shown.clear();
        {
            TAsAnotherUser other(c.AsAnotherUser);
            test::TFifoWatch watch(c.Path, 10);
            EXPECT_FALSE(FSession.OpenProject(c.Path)) << c.Path;
            EXPECT_FALSE(watch.Fired()) << c.Path << " was waited on";
        }
        EXPECT_TRUE(TShowImage(FEditors.Show) == before) << c.Path;
        ASSERT_EQ(FPrompts.Shown.size(), 1u) << c.Path;
        EXPECT_EQ(FPrompts.Shown[0].Text, Format(LangStr(SCannotReadFile), {c.Path, LangStr(c.Reason)}));
        EXPECT_EQ(FPrompts.Shown[0].Caption, "警告");
    }
    std::filesystem::permissions(locked + "show.zur", std::filesystem::perms::owner_all);
}

TEST_F(ProjectTest, SkippedPartsAreNamedAndTheRestLoads)
{
    const std::string path = WriteProject("show.zur", 1);
    std::string bytes = FileText(path);
    // The index checksum of the checked block, which holds nothing of the
    // show, no longer matches.
    const uint32_t wrong = 0x01020304;
    std::memcpy(bytes.data() + 54 + 12 * 0 + 8, &wrong, 4);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    ASSERT_TRUE(FSession.OpenProject(path));
    ASSERT_EQ(FPrompts.Shown.size(), 1u);
    EXPECT_NE(FPrompts.Shown[0].Text.find("校验块"), std::string::npos) << FPrompts.Shown[0].Text;
    EXPECT_EQ(FEditors.Show.Layers.Count(), 2);  // the file's layers
}

TEST_F(ProjectTest, ShowFilesAreRecognisedByContentBeforeName)
{
    const std::string project = WriteProject("show.zur", 1);
    const std::string vid = Dir() + "saved-as.vid";
    std::filesystem::copy_file(project, vid);
    const std::string pattern = Dir() + "pattern.vid";
    {
        std::ofstream out(pattern, std::ios::binary);
        out << "not a project";
    }
    struct TCase {
        std::string File;
        std::string Step;
    };
    for (const TCase& c : {TCase{vid, "WindowLoaded"}, TCase{pattern, "OpenPatternFile " + pattern},
                           TCase{Dir() + "player.EXE", "OpenPlayerExe " + Dir() + "player.EXE"}}) {
        FEditors.Calls.clear();
        FPrompts.FileAnswers.push_back(std::vector<std::string>{c.File});
        FSession.OpenShowFile();
        ASSERT_GE(FEditors.Calls.size(), 2u) << c.File;
        EXPECT_EQ(FEditors.Calls[FEditors.Calls.size() - 2], c.Step) << c.File;
        EXPECT_EQ(FEditors.Calls.back(), "BuildSceneMenu") << c.File;
    }
    EXPECT_EQ(FPrompts.FileDialogs.back().Filter, "*.zur;*.qdf;*.vid;*.tol|*.zur;*.qdf;*.vid;*.tol");
}

TEST_F(ProjectTest, SaveWritesTheLayoutsPlayDataAndClearsTheBackupFlags)
{
    FEditors.Show.Fill(2);
    // A backup of this run's show is on offer.
    SetBits(0x27);
    FSession.FHoldsBackup = true;
    const std::string path = Dir() + "saved.zur";
    ASSERT_TRUE(FSession.SaveProject(path));
    EXPECT_EQ(Bits(), 0x20);

    TShowObjects loaded;
    TQXFile file;
    file.FShow = &loaded.Movie;
    ASSERT_EQ(file.LoadFromFile(path).Status, TQXLoadStatus::Loaded);
    EXPECT_EQ(LayersBytes(loaded.Layers), LayersBytes(FEditors.Show.Layers));
    EXPECT_EQ(loaded.Movie.PlayData().FPoints, FEditors.LayoutLamps);
    TPlayData fitted;
    fitted.FitGrid(22, 14);  // the wiring model's grid
    EXPECT_EQ(loaded.Movie.PlayData().FOriginX, fitted.FOriginX);
    EXPECT_EQ(loaded.Movie.PlayData().FOriginY, fitted.FOriginY);
    EXPECT_TRUE(FSession.FFramePositions.empty());

    // A project named like the other type is still a project, under its own extension.
    FPrompts.FileAnswers = {std::vector<std::string>{Dir() + "saved.vid"}};
    ASSERT_TRUE(FSession.SaveProjectAs());
    EXPECT_TRUE(TProjectSession::IsProjectFile(Dir() + "saved.vid.zur"));
    EXPECT_FALSE(FileExists(Dir() + "saved.vid"));
    EXPECT_EQ(FPrompts.FileDialogs.back().Filter, "工程文件(*.zur)|*.zur|VID文件 (*.vid)|*.vid");

    SetBits(0x7);
    EXPECT_FALSE(FSession.SaveProject(Dir() + "no-such-folder/saved.zur"));
    EXPECT_EQ(Bits(), 0x7);
    ASSERT_EQ(FPrompts.Shown.size(), 1u);
    EXPECT_EQ(FPrompts.Shown[0].Caption, "警告");
    // Why, in the user's language.
    EXPECT_EQ(FPrompts.Shown[0].Text,
              Format(LangStr(SCannotCreateFile), {Dir() + "no-such-folder/saved.zur", LangStr(SErrNoEntry)}));
}

TEST_F(ProjectTest, TheSaveQuestionGoesOnOnlyWhenTheShowIsSafe)
{
    using enum TPromptAnswer;
    struct TCase {
        TPromptAnswer Answer;
        std::optional<std::vector<std::string>> Dialog;
        bool GoesOn;
        bool Saved;
    };
    const std::string target = Dir() + "asked.zur";
    const std::vector<TCase> cases = {
        {Cancel, std::nullopt, false, false},
        {No, std::nullopt, true, false},
        {Yes, std::nullopt, false, false},  // the save dialog cancelled
        {Yes, std::vector<std::string>{Dir() + "no-such-folder/x.zur"}, false, false},  // the save failed
        {Yes, std::vector<std::string>{target}, true, true},
    };
    for (const TCase& c : cases) {
        std::filesystem::remove(target);
        // A backup of this run's show is on offer.
        SetBits(0x3);
        FSession.FHoldsBackup = true;
        // A show nobody touched is dropped unasked; this one was changed.
        FEditors.Show.Wiring.SetGridSize(30 + int32_t(c.Answer), 9, false);
        FPrompts.Answers = {c.Answer};
        FPrompts.FileAnswers = {c.Dialog};
        FPrompts.Shown.clear();
        EXPECT_EQ(FSession.ConfirmDiscard(), c.GoesOn) << int(c.Answer);
        EXPECT_EQ(FPrompts.Shown[0].Text, "是否保存当前文件");
        EXPECT_EQ(FPrompts.Shown[0].Caption, "信息");
        EXPECT_EQ(FPrompts.Shown[0].Buttons, TPromptButtons::YesNoCancel);
        EXPECT_EQ(std::filesystem::exists(target), c.Saved);
        // Only a save that went through clears the flags.
        EXPECT_EQ(Bits(), c.Saved ? 0 : 0x3) << int(c.Answer);
    }
}

// A save killed midway leaves its temporary beside the user's file; the next
// save into that folder takes away what ended runs of this user left, and
// nothing a live save may still write, nothing of another user or another
// name.
TEST_F(ProjectTest, ASaveRemovesTheTemporariesOfSavesKilledMidway)
{
    const auto child = [](const std::function<void()>& Do) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            Do();
            ::raise(SIGKILL);
        }
        return pid;
    };
    // A save killed while it wrote: its temporary is named after it.
    std::string killed;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t dead = child([&] {
        const std::string name = SaveTemporaryName(Dir() + "big.zur", 0);
        std::ofstream(name) << std::string(4096, 'q');
        (void)!::write(pipeFds[1], name.data(), name.size());
    });
    ::close(pipeFds[1]);
    char buffer[4096];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    ::waitpid(dead, nullptr, 0);
    ASSERT_GT(got, 0);
    killed.assign(buffer, size_t(got));
    ASSERT_TRUE(std::filesystem::exists(killed));
    // Another program that runs on, and a run of this one.
    pid_t live = -1;
    {
        char sleepName[] = "sleep", forLong[] = "600";
        char* argv[] = {sleepName, forLong, nullptr};
        ASSERT_EQ(posix_spawn(&live, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    }
    const pid_t ours = child([] {
        for (;;)
            ::pause();
    });
    ASSERT_GT(ours, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string deadId = std::to_string(dead), liveId = std::to_string(live);
    const auto plant = [&](const std::string& Name) {
        std::ofstream(Dir() + Name) << "x";
        return Dir() + Name;
    };
    // The pid came round to another program, started long after the file's
    // last change: whoever wrote it is gone. A run of this program may be
    // the writer whatever the times say.
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const std::string reused = plant("old.zur." + liveId + "-2.tmp");
    std::filesystem::last_write_time(reused, hourAgo);
    const std::string oursOld = plant("old.zur." + std::to_string(ours) + "-5.tmp");
    std::filesystem::last_write_time(oursOld, hourAgo);

    struct TRow {
        std::string Path;
        bool Goes;
    };
    std::vector<TRow> rows = {
        {killed, true},
        {reused, true},
        {plant("b.zur." + deadId + "-17.tmp"), true},
        {plant("show.zur." + liveId + "-0.tmp"), false},                         // its writer may run
        {oursOld, false},
        {plant("show.zur." + std::to_string(::getpid()) + "-0.tmp"), false},     // a save of this run
        {plant("notes." + deadId + ".tmp"), false},                               // another naming
        {plant("draft." + deadId + "-12.tmp"), false},                          // a user's own draft
        {plant("show.zur." + deadId + "-1f.tmp"), false},                         // serials are decimal
        {plant("show.zur." + deadId + "-1.tmp.bak"), false},
        {plant(deadId + "-1.tmp"), false},
        {plant("show.zur.tmp" + deadId), false},
    };
    // Another user's file of our naming.
    if (::geteuid() == 0) {
        const std::string other = plant("their.zur." + deadId + "-0.tmp");
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        rows.push_back({other, false});
    }
    const std::string folder = Dir() + "sub.zur." + deadId + "-3.tmp";
    std::filesystem::create_directory(folder);
    const std::string link = Dir() + "link.zur." + deadId + "-4.tmp";
    std::filesystem::create_symlink(Dir() + "notes." + deadId + ".tmp", link);

    WriteProject("small.zur", 3);
    for (const pid_t pid : {live, ours}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    for (const TRow& r : rows)
        EXPECT_EQ(std::filesystem::exists(r.Path), !r.Goes) << r.Path;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(TProjectSession::IsProjectFile(Dir() + "small.zur"));
}

TEST(FramePositions, CellsRoundHalvesToEvenAndMarkLampsOutsideTheGrid)
{
    TPlayData play;
    play.FOriginX = 10;
    play.FOriginY = 20;
    play.FCellWidth = 4;
    play.FCellHeight = 2;
    play.FPoints = {{10, 20}, {16, 23}, {18, 25}, {5, 20}, {10 + 4 * 70000.0f, 20}};
    TFramePosArray cells;
    BuildFramePositions(play, cells);
    const TFramePosArray expected = {{0, 0}, {2, 2}, {2, 2}, {0xFFFF, 0}, {0xFFFF, 0}};
    EXPECT_EQ(cells, expected);

    play.FCellWidth = 0;
    BuildFramePositions(play, cells);
    EXPECT_EQ(cells[1], (TFramePos{0xFFFF, 2}));

    TQxMovie movie;
    TFramePosArray kept = {{1, 1}};
    EXPECT_FALSE(ShowMovieLayout(movie, kept));
    EXPECT_EQ(kept.size(), 1u);
    movie.PlayData().FPoints = play.FPoints;
    EXPECT_TRUE(ShowMovieLayout(movie, kept));
    EXPECT_EQ(kept.size(), 5u);
}
