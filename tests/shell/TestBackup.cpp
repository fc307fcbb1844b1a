// Crash-recovery backups: the tick schedule and its state bits, the size
// limit summed in 64 bits, the restore choice at start, cancellation, and a
// process killed in the middle of a backup.
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "AnotherUser.h"
#include "EndingMemhold.h"
#include "FileBytes.h"
#include "FreshHome.h"
#include "FullFolder.h"
#include "MemholdShows.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestProjectEditors.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataUnit.h"
#include "layout/editor/Line.h"
#include "layout/editor/LineModel.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/Ticks.h"
#include "shell/App.h"
#include "shell/KeptShows.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"

extern char** environ;

using namespace glimora;
using namespace glimora::test;

namespace {

int32_t BitsOf(TSettings& S)
{
    int32_t v = 0;
    for (int n = 0; n < 6; ++n)
        v |= S.GetDataBuckFileBit(n) ? 1 << n : 0;
    return v;
}

void SetBitsOf(TSettings& S, int32_t Bits)
{
    for (int n = 0; n < 6; ++n)
        S.SetDataBuckFileBit(n, (Bits >> n & 1) != 0);
}

// A layer whose records claim these compressed sizes; no bytes behind them.
TFrameDataLayer* LayerOfSizes(const std::vector<int32_t>& Sizes)
{
    auto* layer = new TFrameDataLayer;
    auto* section = new TSectionCompress;
    for (int32_t size : Sizes) {
        auto* r = new TFrameDataCompress;
        r->Size = size;
        section->AddRecord(r);
    }
    layer->AddSection(section);
    return layer;
}

// An edit that writes no frame block: the layout's grid grows by a column.
void GrowGrid(TLEDControlHelper& Wiring) { Wiring.SetGridSize(Wiring.FGridWidth + 1, Wiring.FGridHeight, false); }

class BackupTest : public ::testing::Test {
protected:
    TListFactoryScope FLists;
    TTempFolder FFolder;
    TSettings FSettings{FFolder.Dir() + "Glimora.ini"};
    TProjectEditorsDouble FEditors;
    std::unique_ptr<TProjectSession> FSession;

    void SetUp() override
    {
        SetSettings(&FSettings);
        TBackupTimings timings;
        timings.ThrottleMs = 0;
        FSession = std::make_unique<TProjectSession>(FEditors, timings);
        FSession->FBackupFolder = FFolder.Dir();
    }
    void TearDown() override
    {
        FSession.reset();
        FEditors.RunPosted();
        SetSettings(nullptr);
    }

    std::string File(const char* Name) const { return FFolder.Dir() + Name; }

    // A whole cycle of the 60 s timer: TickLimit quiet ticks and the one that acts.
    void RunCycle()
    {
        for (int i = 0; i <= FSession->FBackupTickLimit; ++i)
            FSession->tmrBuckTimer();
    }
    // The next start, once this run is gone: whether it brings a backup back
    // into Next.
    bool NextStartBringsBack(TProjectEditorsDouble& Next)
    {
        FSession.reset();
        TProjectSession restoring(Next);
        restoring.FBackupFolder = FFolder.Dir();
        return restoring.RestoreBackupProject();
    }
    // A run of the same user beside this one (or after it), over Editors; with
    // a Seed, its show is that seed's, changed.
    std::unique_ptr<TProjectSession> RunBeside(TProjectEditorsDouble& Editors, int Seed = 0)
    {
        TBackupTimings timings;
        timings.ThrottleMs = 0;
        auto run = std::make_unique<TProjectSession>(Editors, timings);
        run->FBackupFolder = FFolder.Dir();
        if (Seed != 0) {
            Editors.Show.Fill(Seed, 16, 8);
            GrowGrid(Editors.Show.Wiring);
        }
        return run;
    }
    // An empty folder, then Runs runs of the program, each killed after its
    // backup went through; this run is gone.
    void RunsFill(int Runs);
    // Waits for the worker and runs what it posted on the "window thread".
    void FinishWorker()
    {
        for (int i = 0; i < 2000 && FSession->BackupRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(FSession->BackupRunning());
        FEditors.RunPosted();
    }
};

}  // namespace

TEST_F(BackupTest, ScheduleAndStateBits)
{
    FEditors.Show.Fill(1, 16, 8);
    struct TRow {
        const char* Name;
        int32_t BitsBefore;
        bool Modified;
        std::function<void()> Prepare;
        bool Writes;           // a worker starts
        const char* Target;    // the file it writes
        int32_t BitsAtStart;   // right after the acting tick
        int32_t BitsAfter;     // after the worker's result reached the window
        bool ModifiedAfter;
    };
    auto none = [] {};
    const std::vector<TRow> rows = {
        // The older backup keeps counting beside the newest, which bit 3
        // names for the restore.
        {"first backup", 0x6, true, none, true, "0.zur", 0x4, 0x7, false},
        {"second backup", 0x3, true, none, true, "1.zur", 0x3, 0xF, false},
        {"third goes back to 0.zur", 0x5, true, none, true, "0.zur", 0x5, 0x7, false},
        {"nothing changed", 0x6, false, none, false, nullptr, 0x6, 0x6, false},
        {"automatic backup off", 0x26, true, none, false, nullptr, 0x22, 0x22, true},
        {"failed write keeps the valid bit clear", 0x6, true,
         [&] {
             std::filesystem::remove(File("1.zur"));
             std::filesystem::create_directory(File("1.zur"));
         },
         true, "1.zur", 0x2, 0x2, true},
        // The slot of the one good backup is not given up: 1.zur is tried
        // again, and 0.zur stays on offer.
        {"failed write beside a good backup", 0x3, true, none, true, "1.zur", 0x3, 0x3, true},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        SetBitsOf(FSettings, r.BitsBefore);
        if (r.Modified)
            GrowGrid(FEditors.Show.Wiring);
        r.Prepare();
        const bool toggle = FSession->FBackupToggle;
        for (int i = 0; i < FSession->FBackupTickLimit; ++i)
            FSession->tmrBuckTimer();
        EXPECT_FALSE(FSession->BackupRunning());
        EXPECT_EQ(BitsOf(FSettings), r.BitsBefore);  // quiet ticks
        FSession->tmrBuckTimer();
        EXPECT_EQ(BitsOf(FSettings), r.BitsAtStart);
        // The next backup goes into the other slot than the one written.
        EXPECT_EQ(FSession->FBackupToggle, r.Writes ? std::string(r.Target) == "0.zur" : toggle);
        FinishWorker();
        EXPECT_EQ(BitsOf(FSettings), r.BitsAfter);
        EXPECT_EQ(FSession->BackupPending(), r.ModifiedAfter);
        if (r.Writes && !r.ModifiedAfter) {
            TShowObjects loaded;
            TQXFile file;
            file.FShow = &loaded.Movie;
            ASSERT_EQ(file.LoadFromFile(File(r.Target)).Status, TQXLoadStatus::Loaded);
            EXPECT_EQ(LayersBytes(loaded.Layers), LayersBytes(FEditors.Show.Layers));
            EXPECT_EQ(WiringBytes(loaded.Wiring), WiringBytes(FEditors.Show.Wiring));
            EXPECT_EQ(loaded.Movie.PlayData().FPoints, FEditors.LayoutLamps);
        }
    }
    // The failed write left no temporary file behind.
    for (const auto& e : std::filesystem::directory_iterator(FFolder.Dir()))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(BackupTest, SizeLimitIsSummedInSixtyFourBits)
{
    struct TRow {
        std::vector<std::vector<int32_t>> Layers;
        bool Fits;
    };
    const std::vector<TRow> rows = {
        {{{0xC800000}}, true},
        {{{0x6400000}, {0x6400000}}, true},
        {{{0x6400000}, {0x6400001}}, false},
        // 3 GiB: negative as a signed 32-bit sum.
        {{{0x40000000, 0x40000000}, {0x40000000}}, false},
        // 8 GiB + 12: 12 bytes once wrapped to 32 bits.
        {{{0x7FFFFFFF, 0x7FFFFFFF}, {0x7FFFFFFF, 0x7FFFFFFF, 0x10}}, false},
    };
    for (const TRow& r : rows) {
        TFrameDataLayers layers;
        for (const auto& sizes : r.Layers)
            layers.AddLayer(LayerOfSizes(sizes));
        EXPECT_EQ(TProjectSession::FitsBackup(layers), r.Fits) << r.Layers.size();
        layers.FreeAll();
    }

    // At the tick: the valid bit is cleared, no worker starts.
    FEditors.Show.Layers.AddLayer(LayerOfSizes({0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x10}));
    SetBitsOf(FSettings, 0x7);
    RunCycle();
    EXPECT_FALSE(FSession->BackupRunning());
    EXPECT_EQ(BitsOf(FSettings), 0x5);
    EXPECT_FALSE(FSession->FBackupToggle);
}

// What the next start brings back after the periodic backups of a run that
// was then killed: the show of the last backup that went through, whatever
// came after it.
TEST_F(BackupTest, TheNextStartBringsBackTheLastGoodBackup)
{
    const auto breakSlot = [&](const char* Name) {
        std::filesystem::remove(File(Name));
        std::filesystem::create_directory(File(Name));
    };
    struct TRow {
        const char* Name;
        int32_t Backups;                 // periodic backups that go through, each of a changed show
        std::function<void()> After;     // what follows the last of them; nil: nothing
    };
    const std::vector<TRow> rows = {
        {"one backup", 1, nullptr},
        {"two backups", 2, nullptr},
        {"three backups", 3, nullptr},
        {"a failed backup, then a show too large to back up", 1,
         [&] {
             breakSlot("1.zur");
             GrowGrid(FEditors.Show.Wiring);
             RunCycle();
             FinishWorker();
             FEditors.Show.Layers.AddLayer(LayerOfSizes({0x7FFFFFFF, 0x7FFFFFFF, 0x10}));
             RunCycle();
         }},
        {"a failed backup, then backups turned off", 1,
         [&] {
             breakSlot("1.zur");
             GrowGrid(FEditors.Show.Wiring);
             RunCycle();
             FinishWorker();
             FSettings.SetDataBuckFileBit(5, true);
             GrowGrid(FEditors.Show.Wiring);
             RunCycle();
         }},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        FSession.reset();
        for (const char* name : {"0.zur", "1.zur"})
            std::filesystem::remove_all(File(name));
        SetBitsOf(FSettings, 0);
        FEditors.Show.Layers.FreeAll();
        FEditors.Show.Fill(1, 16, 8);
        SetUp();
        Bytes good;
        for (int i = 0; i < r.Backups; ++i) {
            GrowGrid(FEditors.Show.Wiring);
            RunCycle();
            FinishWorker();
            good = WiringBytes(FEditors.Show.Wiring);
        }
        if (r.After)
            r.After();
        FinishWorker();
        // The run is killed; the next one starts.
        FSession.reset();
        for (const char* name : {"0.zur", "1.zur"})
            if (std::filesystem::is_directory(File(name)))
                std::filesystem::remove(File(name));
        TProjectEditorsDouble next;
        EXPECT_TRUE(NextStartBringsBack(next));
        EXPECT_EQ(WiringBytes(next.Show.Wiring), good);
    }
}

// A show changed after its save, backed up, then changed back to what its
// file holds: a run that now ends unasked leaves nothing to bring back.
TEST_F(BackupTest, AnUnaskedEndOfAShowChangedBackToItsFileOffersNothing)
{
    FEditors.Show.Fill(1, 16, 8);
    ASSERT_TRUE(FSession->SaveProject(File("kept.zur")));
    const int32_t width = FEditors.Show.Wiring.FGridWidth;
    GrowGrid(FEditors.Show.Wiring);
    RunCycle();
    FinishWorker();
    ASSERT_EQ(BitsOf(FSettings), 0x3);
    FEditors.Show.Wiring.SetGridSize(width, FEditors.Show.Wiring.FGridHeight, false);
    ASSERT_FALSE(FSession->ShowModified());

    EXPECT_FALSE(FSession->BackupNow());
    EXPECT_EQ(BitsOf(FSettings), 0);
    TProjectEditorsDouble next;
    EXPECT_FALSE(NextStartBringsBack(next));
}

// A run that never brought back the backup on offer holds none: its own
// backups, failed or not, and its orderly save leave the earlier one on offer.
TEST_F(BackupTest, AFailedBackupHoldsNothingToLetGo)
{
    TShowObjects earlier;
    earlier.Fill(2, 16, 8);
    TQXFile file;
    file.FShow = &earlier.Movie;
    file.SaveToFile(File("0.zur"));
    SetBitsOf(FSettings, 0x3);
    std::filesystem::create_directory(File("1.zur"));
    FEditors.Show.Fill(1, 16, 8);
    RunCycle();
    FinishWorker();
    ASSERT_TRUE(FSession->SaveProject(File("kept.zur")));
    std::filesystem::remove(File("1.zur"));
    TProjectEditorsDouble next;
    EXPECT_TRUE(NextStartBringsBack(next));
    EXPECT_EQ(WiringBytes(next.Show.Wiring), WiringBytes(earlier.Wiring));
}

// Two runs of the same user at once: the second neither writes over the
// backup of the first nor lets it go, and once the first is killed its
// backup is what the next start brings back.
TEST_F(BackupTest, TwoRunsAtOnceKeepEachOthersBackups)
{
    FEditors.Show.Fill(1, 16, 8);
    GrowGrid(FEditors.Show.Wiring);
    RunCycle();
    FinishWorker();
    const Bytes first = WiringBytes(FEditors.Show.Wiring);
    const std::string firstBackup = FileText(File("0.zur"));
    ASSERT_EQ(BitsOf(FSettings), 0x3);

    TProjectEditorsDouble beside;
    TBackupTimings timings;
    timings.ThrottleMs = 0;
    auto other = std::make_unique<TProjectSession>(beside, timings);
    other->FBackupFolder = FFolder.Dir();
    beside.Show.Fill(2, 16, 8);
    EXPECT_FALSE(other->RestoreBackupProject());
    GrowGrid(beside.Show.Wiring);
    for (int i = 0; i <= other->FBackupTickLimit; ++i)
        other->tmrBuckTimer();
    EXPECT_FALSE(other->BackupRunning());
    // Its unasked end keeps its show beside the slots, and its save lets
    // that go again.
    EXPECT_TRUE(other->BackupNow());
    ASSERT_TRUE(other->SaveProject(File("beside.zur")));
    other.reset();
    EXPECT_EQ(FileText(File("0.zur")), firstBackup);
    EXPECT_FALSE(std::filesystem::exists(File("1.zur")));
    EXPECT_EQ(BitsOf(FSettings), 0x3);

    // The first run is killed; the next one starts.
    TProjectEditorsDouble next;
    EXPECT_TRUE(NextStartBringsBack(next));
    EXPECT_EQ(WiringBytes(next.Show.Wiring), first);
}

namespace {

// The shows kept beside the slots.
std::vector<std::string> KeptBackups(const std::string& Dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("backup-", 0) == 0 && e.path().extension() == ".zur")
            names.push_back(name);
    }
    return names;
}

}  // namespace

// A session end asks two runs to end, a second apart: each keeps its show,
// the next start brings back the newer, and nothing that run writes goes
// over the other, which a later start brings back.
TEST_F(BackupTest, TwoRunsEndedOneAfterTheOtherBothComeBackNewestFirst)
{
    TScriptedPrompts prompts;
    FEditors.Show.Fill(1, 16, 8);
    GrowGrid(FEditors.Show.Wiring);
    const Bytes first = WiringBytes(FEditors.Show.Wiring);
    TProjectEditorsDouble beside;
    auto second = RunBeside(beside, 2);
    const Bytes secondShow = WiringBytes(beside.Show.Wiring);

    ASSERT_TRUE(FSession->BackupNow());
    FSession.reset();
    // A second later.
    for (const auto& e : std::filesystem::directory_iterator(FFolder.Dir()))
        std::filesystem::last_write_time(e.path(), std::filesystem::last_write_time(e.path()) - std::chrono::seconds(1));
    ASSERT_TRUE(second->BackupNow());
    EXPECT_TRUE(second->FNotKept.empty()) << second->FNotKept;
    second.reset();

    {
        // The next start: the newer show, and word of the other.
        TProjectEditorsDouble next;
        auto run = RunBeside(next);
        ASSERT_TRUE(run->RestoreBackupProject());
        EXPECT_EQ(WiringBytes(next.Show.Wiring), secondShow);
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, WaitingShowsText(1));
        {
            // As the word says: a second start now brings the other back.
            TProjectEditorsDouble now;
            auto second = RunBeside(now);
            ASSERT_TRUE(second->RestoreBackupProject());
            EXPECT_EQ(WiringBytes(now.Show.Wiring), first);
        }
        // Its backups go round both slots, and its close lets its show go.
        for (int i = 0; i < 3; ++i) {
            GrowGrid(next.Show.Wiring);
            for (int t = 0; t <= run->FBackupTickLimit; ++t)
                run->tmrBuckTimer();
            for (int w = 0; w < 2000 && run->BackupRunning(); ++w)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            next.RunPosted();
        }
        EXPECT_TRUE(std::filesystem::exists(File("1.zur")));
        run->ClearBackupFlags();
    }
    // The start after it: the other show.
    prompts.Shown.clear();
    TProjectEditorsDouble later;
    EXPECT_TRUE(NextStartBringsBack(later));
    EXPECT_EQ(WiringBytes(later.Show.Wiring), first);
    EXPECT_TRUE(prompts.Shown.empty());
}

// A run beside the one that holds the slots keeps its show at its unasked
// end in a file of its own, leaving the slots as they were; a later start
// brings it back until it is saved. Where it cannot be kept the run says why.
TEST_F(BackupTest, ARunBesideTheOneHoldingTheSlotsKeepsItsShowAtItsUnaskedEnd)
{
    FEditors.Show.Fill(1, 16, 8);
    GrowGrid(FEditors.Show.Wiring);
    RunCycle();
    FinishWorker();
    ASSERT_EQ(BitsOf(FSettings), 0x3);
    const std::string slot = FileText(File("0.zur"));

    TProjectEditorsDouble beside;
    auto other = RunBeside(beside, 2);
    const Bytes besideShow = WiringBytes(beside.Show.Wiring);
    EXPECT_TRUE(other->BackupNow());
    EXPECT_TRUE(other->FNotKept.empty()) << other->FNotKept;
    other.reset();
    EXPECT_EQ(FileText(File("0.zur")), slot);
    EXPECT_FALSE(std::filesystem::exists(File("1.zur")));
    EXPECT_EQ(BitsOf(FSettings), 0x3);
    EXPECT_EQ(KeptBackups(FFolder.Dir()).size(), 1u);

    // The run holding the slots closes in order; the next start brings the
    // kept show back, and its save lets it go.
    FSession->ClearBackupFlags();
    FSession.reset();
    {
        TProjectEditorsDouble next;
        auto run = RunBeside(next);
        ASSERT_TRUE(run->RestoreBackupProject());
        EXPECT_EQ(WiringBytes(next.Show.Wiring), besideShow);
        EXPECT_TRUE(run->ShowModified());
        ASSERT_TRUE(run->SaveProject(File("kept.zur")));
    }
    EXPECT_TRUE(KeptBackups(FFolder.Dir()).empty());
    TProjectEditorsDouble later;
    EXPECT_FALSE(NextStartBringsBack(later));

    // Nowhere to write: no show kept, and the reason.
    TProjectEditorsDouble lost;
    auto nowhere = RunBeside(lost, 3);
    nowhere->FBackupFolder = File("no such folder/");
    EXPECT_FALSE(nowhere->BackupNow());
    const std::string notKept = LangStr(SShowNotKept);
    EXPECT_EQ(nowhere->FNotKept.substr(0, notKept.find("%s")), notKept.substr(0, notKept.find("%s")));
    EXPECT_GT(nowhere->FNotKept.size(), notKept.size());
}

namespace {

std::atomic<int> GSlowSleeps{0};
// While set, a backup waits at its transfer until it is cleared; a minute
// at most, so that a test that never clears it ends.
std::atomic<bool> GHoldBackups{false};
void SlowSleep(uint32_t)
{
    ++GSlowSleeps;
    for (int i = 0; i < 3000 && GHoldBackups; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
uint32_t GFastTicks = 0;
uint32_t FastTicks() { return GFastTicks += 1000; }

// A backup that sleeps at every transfer, so it is still running while the
// test acts.
struct TSlowBackups {
    TTickSource OldTicks = SetTickSource(FastTicks);
    TSleepFunc OldSleep = SetThrottleSleep(SlowSleep);
    ~TSlowBackups()
    {
        SetThrottleSleep(OldSleep);
        SetTickSource(OldTicks);
    }
};

}  // namespace

TEST_F(BackupTest, AnOrderlySaveDuringABackupIsNotUndoneByIt)
{
    FSession.reset();
    TBackupTimings timings;
    timings.ThrottleMs = 1;
    FSession = std::make_unique<TProjectSession>(FEditors, timings);
    FSession->FBackupFolder = FFolder.Dir();
    FEditors.Show.Fill(1, 16, 8);
    TSlowBackups slow;
    RunCycle();
    // Whether or not the worker is through by now, its result reaches the
    // window only after the save.
    ASSERT_TRUE(FSession->SaveProject(File("saved.zur")));
    FinishWorker();
    EXPECT_EQ(BitsOf(FSettings), 0);  // nothing to offer at the next start
}

TEST_F(BackupTest, OpenCancelsARunningBackup)
{
    FSession.reset();
    TBackupTimings timings;
    timings.ThrottleMs = 1;
    FSession = std::make_unique<TProjectSession>(FEditors, timings);
    FSession->FBackupFolder = FFolder.Dir();
    TShowObjects other;
    other.Fill(2, 16, 8);
    TQXFile file;
    file.FShow = &other.Movie;
    file.SaveToFile(File("other.zur"));

    FEditors.Show.Fill(1, 64, 48);
    // Frames no codec shrinks: the whole backup makes over a hundred transfers.
    FEditors.Show.Layers.AddLayer(NoiseSceneLayer(128, 64, 1)->Owner);
    TSlowBackups slow;
    // Held at its first transfer, with the whole backup still ahead of it
    // when the open begins.
    GHoldBackups = true;
    const int before = GSlowSleeps;
    RunCycle();
    for (int i = 0; i < 3000 && GSlowSleeps == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(FSession->BackupRunning());
    const int sleeps = GSlowSleeps;
    GHoldBackups = false;
    EXPECT_TRUE(FSession->OpenProject(File("other.zur")));
    EXPECT_FALSE(FSession->BackupRunning());
    // Stopped at its next transfer, not waited for through the rest; the
    // bound leaves room for the transfers a busy machine lets through
    // before the open asks.
    EXPECT_LT(GSlowSleeps - sleeps, 30);
    FEditors.RunPosted();
    EXPECT_FALSE(std::filesystem::exists(File("0.zur")));
    EXPECT_FALSE(FSettings.GetDataBuckFileBit(1));
    // The show is the file's now: nothing to back up until it changes.
    EXPECT_FALSE(FSession->BackupPending());
    GrowGrid(FEditors.Show.Wiring);
    EXPECT_TRUE(FSession->BackupPending());
    int temps = 0;
    for (const auto& e : std::filesystem::directory_iterator(FFolder.Dir()))
        temps += e.path().extension() == ".tmp";
    EXPECT_EQ(temps, 0);
}

TEST_F(BackupTest, RestoreChoosesTheFileAndKeepsItOnOfferUntilTheShowIsKept)
{
    struct TRow {
        int32_t Bits;
        bool Has0, Has1;
        bool Result;
        const char* Opened;  // the layout size of the show opened, or nullptr
    };
    // 0.zur holds the show of seed 1 (21 x 13), 1.zur that of seed 2 (22 x 14).
    const std::vector<TRow> rows = {
        {0x0, true, true, false, nullptr},
        {0x3, true, true, true, "LayoutLoaded 21x13"},
        {0x5, true, true, true, "LayoutLoaded 22x14"},
        {0x7, true, true, true, "LayoutLoaded 21x13"},
        {0xF, true, true, true, "LayoutLoaded 22x14"},   // bit 3 prefers 1.zur
        {0xB, true, true, true, "LayoutLoaded 21x13"},   // preferred 1.zur not valid
        {0x1, true, true, true, "LayoutLoaded 22x14"},   // 0.zur not valid: 1.zur, unchecked
        {0x1, true, false, true, nullptr},                // ... and missing: nothing opened
        {0x21, false, true, true, "LayoutLoaded 22x14"},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Bits);
        for (int seed : {1, 2}) {
            const std::string name = File(seed == 1 ? "0.zur" : "1.zur");
            std::filesystem::remove(name);
            if (seed == 1 ? r.Has0 : r.Has1) {
                TShowObjects show;
                show.Fill(seed, 8, 6);
                TQXFile file;
                file.FShow = &show.Movie;
                file.SaveToFile(name);
            }
        }
        SetBitsOf(FSettings, r.Bits);
        FEditors.Calls.clear();
        // The row before restored a show that no project holds yet.
        FSession->MarkShowSaved();
        EXPECT_EQ(FSession->RestoreBackupProject(), r.Result);
        const auto opened = std::find_if(FEditors.Calls.begin(), FEditors.Calls.end(),
                                         [](const std::string& c) { return c.rfind("LayoutLoaded", 0) == 0; });
        if (r.Opened)
            EXPECT_TRUE(opened != FEditors.Calls.end() && *opened == r.Opened);
        else
            EXPECT_TRUE(opened == FEditors.Calls.end());
        EXPECT_TRUE(FSession->FBackupRestored);
        if (!r.Opened) {
            // Nothing came back: nothing stays on offer.
            EXPECT_EQ(BitsOf(FSettings), r.Bits & 0x38);
            EXPECT_FALSE(FSession->FBackupToggle);
            continue;
        }
        // What came back exists only in its backup: a kill now would lose
        // it, so it stays on offer, and the next backup goes into the other
        // slot.
        EXPECT_EQ(BitsOf(FSettings), r.Bits);
        EXPECT_EQ(FSession->FBackupToggle, std::string(r.Opened) == "LayoutLoaded 21x13");
        EXPECT_TRUE(FSession->ShowModified());
        // Saved, the show no longer needs its backup.
        ASSERT_TRUE(FSession->SaveProject(File("kept.zur")));
        EXPECT_EQ(BitsOf(FSettings), r.Bits & 0x38);
    }
}

namespace {

// A run of the program started by RunAndKill over the backups in Dir.
struct TChildRun {
    static TBackupTimings Unthrottled()
    {
        TBackupTimings timings;
        timings.ThrottleMs = 0;
        return timings;
    }
    // The run's settings for as long as its session lives.
    struct TInstalled {
        explicit TInstalled(TSettings& S) { SetSettings(&S); }
        ~TInstalled() { SetSettings(nullptr); }
    };
    explicit TChildRun(const char* Dir)
        : Settings(std::string(Dir) + "Glimora.ini"), Installed(Settings), Session(Editors, Unthrottled())
    {
        Session.FBackupFolder = Dir;
    }
    TListFactoryScope Lists;
    TSettings Settings;
    TInstalled Installed;
    TProjectEditorsDouble Editors;
    TProjectSession Session;
};

}  // namespace

// A run of the program killed after its periodic backup went through: it
// brings back what the run before it left on offer (or starts a show of its
// own), changes the show and backs it up. Runs only in the process
// RunAndKill starts.
TEST(BackupChild, BacksUpAndIsKilled)
{
    const char* dir = std::getenv("GLIMORA_BACKUP_RUN");
    if (dir == nullptr)
        GTEST_SKIP() << "run by RunAndKill";
    TScriptedPrompts prompts;
    TChildRun run(dir);
    TProjectEditorsDouble& editors = run.Editors;
    TProjectSession& session = run.Session;
    if (!session.RestoreBackupProject())
        editors.Show.Fill(1, 16, 8);
    ASSERT_TRUE(prompts.Shown.empty());
    GrowGrid(editors.Show.Wiring);
    for (int i = 0; i <= session.FBackupTickLimit; ++i)
        session.tmrBuckTimer();
    for (int i = 0; i < 6000 && session.BackupRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(session.BackupRunning());
    editors.RunPosted();
    ASSERT_FALSE(session.BackupPending());
    raise(SIGKILL);
}

namespace {

// This test program, run on the one test Filter names, with the environment
// it has now; Actions, when given, set up the child's files.
pid_t SpawnThisProgram(const char* Filter, const posix_spawn_file_actions_t* Actions = nullptr)
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = std::string("--gtest_filter=") + Filter;
    char* argv[] = {const_cast<char*>(exe.c_str()), filter.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, exe.c_str(), Actions, nullptr, argv, environ) == 0 ? pid : -1;
}

// A run of the program over the backups in Dir, killed once its backup went
// through (BackupChild.BacksUpAndIsKilled), or the one Child names.
void RunAndKill(const std::string& Dir, const char* Child = "BackupChild.BacksUpAndIsKilled")
{
    TTempFolder temporary;
    pid_t pid = -1;
    {
        TEnvVar run("GLIMORA_BACKUP_RUN", Dir.c_str());
        // The child's own per-user folder and block store land here and go with it.
        TEnvVar tmp("TMPDIR", temporary.Dir().c_str());
        pid = SpawnThisProgram(Child);
    }
    ASSERT_NE(pid, -1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
}

// The layers and the wiring of the show in a project file.
std::pair<Bytes, Bytes> ShowInFile(const std::string& Name)
{
    TShowObjects loaded;
    TQXFile file;
    file.FShow = &loaded.Movie;
    if (file.LoadFromFile(Name).Status != TQXLoadStatus::Loaded)
        return {};
    return {LayersBytes(loaded.Layers), WiringBytes(loaded.Wiring)};
}

// The backup in Name, damaged with the program closed: its layer count -1.
// The bytes it holds now.
Bytes DamageLayerCount(const std::string& Name)
{
    Bytes damaged = ReadFileBytes(Name);
    PutU32(damaged, U32At(damaged, TQXFile::HeaderSize + 8 + TQXFile::IndexEntrySize * 3) + 4, 0xFFFFFFFF);
    WriteFileBytes(Name, damaged);
    return damaged;
}

std::vector<std::string> FilesEndingIn(const std::string& Dir, const std::string& Ext)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir))
        if (e.path().extension() == Ext)
            names.push_back(e.path().string());
    return names;
}

}  // namespace

void BackupTest::RunsFill(int Runs)
{
    FSession.reset();
    for (const auto& e : std::filesystem::directory_iterator(FFolder.Dir()))
        std::filesystem::remove_all(e.path());
    for (int run = 0; run < Runs; ++run)
        RunAndKill(FFolder.Dir());
}

// Runs of the program fill the slots their own way, each killed after its
// backup; then the newest backup is damaged. The next start tells the damage,
// keeps the file aside where no backup goes over it, and offers the older
// good backup: Yes brings it back and this run's backup goes into the slot
// the newest left; No keeps it aside for the next start. Either way the
// backup after that start does not write over it.
TEST_F(BackupTest, ADamagedNewestBackupIsToldAndTheOlderIsOfferedAndNotWrittenOver)
{
    struct TRow {
        const char* Name;
        int Runs;              // each backs up into the next slot: 0.zur, 1.zur, 0.zur
        TPromptAnswer Answer;  // to the offer of the older backup
    };
    const std::vector<TRow> rows = {
        {"the only backup", 1, TPromptAnswer::Cancel},
        {"the newer of two, the older brought back", 2, TPromptAnswer::Yes},
        {"the newer of two, the older kept for the next start", 2, TPromptAnswer::No},
        {"the newer of two in the first slot, the older brought back", 3, TPromptAnswer::Yes},
    };
    const auto slot = [](int Run) { return Run % 2 == 0 ? "0.zur" : "1.zur"; };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        ASSERT_NO_FATAL_FAILURE(RunsFill(r.Runs));
        const std::string newest = File(slot(r.Runs - 1));
        const bool hasOlder = r.Runs > 1;
        const std::string older = hasOlder ? File(slot(r.Runs - 2)) : std::string();
        // Both slots count once two backups went through, the newest preferred.
        EXPECT_EQ(BitsOf(FSettings), hasOlder ? 0x7 | (newest == File("1.zur") ? 0x8 : 0) : 0x3);
        const Bytes olderBytes = hasOlder ? ReadFileBytes(older) : Bytes();
        const auto olderShow = hasOlder ? ShowInFile(older) : std::pair<Bytes, Bytes>();
        ASSERT_TRUE(!hasOlder || !olderShow.first.empty());
        const Bytes damaged = DamageLayerCount(newest);

        SetUp();
        TScriptedPrompts prompts;
        // The damage is told (OK), then the older one offered.
        prompts.Answers = {TPromptAnswer::Ok, r.Answer};
        const std::string offer = Format(
            LangStr(SOlderBackupOffer),
            {QDateTime::fromMSecsSinceEpoch(TKeptShow::ChangedAt(older) / 1000000).toString("yyyy-MM-dd hh:mm").toStdString()});
        FEditors.Calls.clear();
        EXPECT_TRUE(FSession->RestoreBackupProject());
        ASSERT_GE(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, LangStr(SProjectLayersDamaged));
        if (hasOlder) {
            ASSERT_EQ(prompts.Shown.size(), 2u);
            EXPECT_EQ(prompts.Shown[1].Text, offer);
            EXPECT_EQ(prompts.Shown[1].Buttons, TPromptButtons::YesNo);
        } else {
            EXPECT_EQ(prompts.Shown.size(), 1u);
        }
        // The damaged one is kept byte for byte, out of the slots.
        EXPECT_FALSE(std::filesystem::exists(newest));
        const std::vector<std::string> unread = FilesEndingIn(FFolder.Dir(), ".unread");
        ASSERT_EQ(unread.size(), 1u);
        EXPECT_EQ(ReadFileBytes(unread[0]), damaged);
        const bool broughtBack = r.Answer == TPromptAnswer::Yes;
        EXPECT_EQ(FEditors.Calls.empty(), !broughtBack);
        if (broughtBack) {
            EXPECT_EQ(std::make_pair(LayersBytes(FEditors.Show.Layers), WiringBytes(FEditors.Show.Wiring)), olderShow);
        }
        // Where the older one waits: in its slot, or kept aside.
        const std::vector<std::string> keptAside = KeptBackups(FFolder.Dir());
        ASSERT_EQ(keptAside.size(), size_t(hasOlder && !broughtBack));
        const std::string waiting = broughtBack ? older : keptAside.empty() ? std::string() : File(keptAside[0].c_str());

        // This run's backup goes on beside it and over nothing kept.
        GrowGrid(FEditors.Show.Wiring);
        RunCycle();
        FinishWorker();
        EXPECT_FALSE(FSession->BackupPending());
        if (hasOlder) {
            EXPECT_EQ(ReadFileBytes(waiting), olderBytes);
        }
        EXPECT_EQ(FilesEndingIn(FFolder.Dir(), ".unread"), unread);
        EXPECT_EQ(ReadFileBytes(unread[0]), damaged);
        // Into the slot the newest left; with the flags cleared, the first.
        const std::string written = broughtBack ? newest : File("0.zur");
        EXPECT_EQ(ShowInFile(written), std::make_pair(LayersBytes(FEditors.Show.Layers), WiringBytes(FEditors.Show.Wiring)));

        // Kept aside, the older one comes back at the next start once this
        // run ends in order.
        if (hasOlder && !broughtBack) {
            FSession->ClearBackupFlags();
            TProjectEditorsDouble next;
            EXPECT_TRUE(NextStartBringsBack(next));
            EXPECT_EQ(std::make_pair(LayersBytes(next.Show.Layers), WiringBytes(next.Show.Wiring)), olderShow);
        }
    }
}

// What the program writes on its own into the per-user folder is the user's
// alone whatever the umask lets others read: the session's backup, a show a
// run beside the one holding the slots keeps at its unasked end, a damaged
// backup set aside at the restore, also one an older run left readable by
// others. In a per-user folder others may look into, which the program
// takes as private, another user reads none of them; a show the user saves
// to a file of their choice gets the modes the umask gives, as before.
TEST_F(BackupTest, WhatTheProgramKeepsOnItsOwnIsTheUsersAlone)
{
    const TUmaskScope umask(022);
    ASSERT_EQ(::chmod(FFolder.Dir().c_str(), 0755), 0);
    ASSERT_TRUE(PrivateFolder(FFolder.Dir()));
    const auto usersAlone = [](const std::string& Path) {
        EXPECT_EQ(PermissionsOf(Path), 0600) << Path;
        EXPECT_FALSE(AnotherUserReads(Path)) << Path;
    };
    // The session's backup.
    FEditors.Show.Fill(1, 16, 8);
    GrowGrid(FEditors.Show.Wiring);
    RunCycle();
    FinishWorker();
    ASSERT_EQ(BitsOf(FSettings), 0x3);
    usersAlone(File("0.zur"));

    // Damaged, it is set aside at the next start; so is the next one, made
    // readable by others as an older run made them.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "a backup an older run left readable" : "a backup of this run");
        if (older) {
            GrowGrid(FEditors.Show.Wiring);
            RunCycle();
            FinishWorker();
            ASSERT_TRUE(std::filesystem::exists(File("0.zur")));
            ASSERT_EQ(::chmod(File("0.zur").c_str(), 0644), 0);
        }
        const std::vector<std::string> before = FilesEndingIn(FFolder.Dir(), ".unread");
        const Bytes damaged = DamageLayerCount(File("0.zur"));
        SetUp();
        TScriptedPrompts prompts;
        EXPECT_TRUE(FSession->RestoreBackupProject());
        std::vector<std::string> unread;
        for (const std::string& u : FilesEndingIn(FFolder.Dir(), ".unread"))
            if (std::find(before.begin(), before.end(), u) == before.end())
                unread.push_back(u);
        ASSERT_EQ(unread.size(), 1u);
        EXPECT_EQ(ReadFileBytes(unread[0]), damaged);
        usersAlone(unread[0]);
    }

    // A run beside this one, which holds the slots since its restore, keeps
    // its show aside.
    TProjectEditorsDouble beside;
    EXPECT_TRUE(RunBeside(beside, 2)->BackupNow());
    const std::vector<std::string> kept = KeptBackups(FFolder.Dir());
    ASSERT_EQ(kept.size(), 1u);
    usersAlone(File(kept[0].c_str()));

    // Saved by the user to a file of their choice: the umask's modes.
    ASSERT_TRUE(FSession->SaveProject(File("chosen.zur")));
    EXPECT_EQ(PermissionsOf(File("chosen.zur")), 0644);
    EXPECT_TRUE(AnotherUserReads(File("chosen.zur")));
}

// Runs of the program fill both slots their own way; then the newest backup
// is damaged or gone, and a show kept at an unasked end of a run beside them
// is newer still. The start brings the kept show back first; the older backup
// is still on offer for a later start after this run's backups went round
// both slots.
TEST_F(BackupTest, TheOlderBackupWaitsWhenANewerKeptShowComesBackFirst)
{
    struct TRow {
        const char* Name;
        bool Damaged;  // else the newest file is gone, its flag still set
    };
    for (const TRow& r : {TRow{"the newest damaged", true}, TRow{"the newest gone", false}}) {
        SCOPED_TRACE(r.Name);
        ASSERT_NO_FATAL_FAILURE(RunsFill(2));
        ASSERT_EQ(BitsOf(FSettings), 0xF);
        const Bytes olderBytes = ReadFileBytes(File("0.zur"));
        if (r.Damaged)
            DamageLayerCount(File("1.zur"));
        else
            std::filesystem::remove(File("1.zur"));
        {
            // A run beside the one holding the slots keeps its show aside.
            const int held = ::open(FFolder.Dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
            TProjectEditorsDouble beside;
            ASSERT_TRUE(RunBeside(beside, 3)->BackupNow());
            ::close(held);
        }
        ASSERT_EQ(KeptBackups(FFolder.Dir()).size(), 1u);

        SetUp();
        TScriptedPrompts prompts;
        ASSERT_TRUE(FSession->RestoreBackupProject());
        for (int i = 0; i < 2; ++i) {
            GrowGrid(FEditors.Show.Wiring);
            RunCycle();
            FinishWorker();
        }
        bool waits = false;
        for (const std::string& k : KeptBackups(FFolder.Dir()))
            waits = waits || ReadFileBytes(File(k.c_str())) == olderBytes;
        EXPECT_TRUE(waits);
    }
}

// A run of the program that ends unasked (a session's end, a termination
// signal) while the box GLIMORA_END_AT_BOX counts from 0 is open during its
// restore: it keeps what an unasked end keeps, and is gone. Runs only in the
// process RunAndKill starts.
TEST(BackupChild, EndsUnaskedAtABoxOfTheRestore)
{
    const char* dir = std::getenv("GLIMORA_BACKUP_RUN");
    const char* at = std::getenv("GLIMORA_END_AT_BOX");
    if (dir == nullptr || at == nullptr)
        GTEST_SKIP() << "run by RunAndKill";
    // Where asked, Memhold ends in each read of the backup named: the box to
    // end at is then the question to read it again.
    std::unique_ptr<TEndingStore> ending;
    const char* failing = std::getenv("GLIMORA_MEMHOLD_ENDS_READING");
    if (failing != nullptr) {
        ending = std::make_unique<TEndingStore>();
        const int32_t count = ending->BlocksOfOneRead(std::string(dir) + failing);
        ending->Map->Arm(std::max(1, count / 3), true);
    }
    TChildRun run(dir);
    struct TEndsAtBox : TScriptedPrompts {
        size_t At = 0;
        bool AtRetry = false;
        TProjectSession* Session = nullptr;
        TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption, TPromptButtons Buttons,
                                 TPromptIcon Icon) override
        {
            if (Shown.size() == At) {
                // Not the box the parent means: it sees another end.
                if (AtRetry && Text.find(LangStr(SShowOnOfferRetry)) == std::string::npos)
                    ::_exit(3);
                Session->BackupNow();
                raise(SIGKILL);
            }
            return TScriptedPrompts::MessageBox(Text, Caption, Buttons, Icon);
        }
    } prompts;
    prompts.At = std::strtoul(at, nullptr, 10);
    prompts.AtRetry = failing != nullptr;
    prompts.Session = &run.Session;
    run.Session.RestoreBackupProject();
    ADD_FAILURE() << "no box " << at;
}

// Runs of the program fill both slots; then both backups are damaged. Each is
// told and kept aside byte for byte where no backup goes over it, nothing is
// brought back and nothing is backed up in their place: Yes tries the older
// at once, No at the next start.
TEST_F(BackupTest, TwoDamagedBackupsAreEachToldAndKeptAside)
{
    for (const TPromptAnswer answer : {TPromptAnswer::Yes, TPromptAnswer::No}) {
        SCOPED_TRACE(answer == TPromptAnswer::Yes ? "tried at once" : "tried at the next start");
        ASSERT_NO_FATAL_FAILURE(RunsFill(2));
        std::vector<Bytes> damaged = {DamageLayerCount(File("1.zur")), DamageLayerCount(File("0.zur"))};
        SetUp();
        TScriptedPrompts prompts;
        prompts.Answers = {TPromptAnswer::Ok, answer, TPromptAnswer::Ok};
        FEditors.Calls.clear();
        EXPECT_TRUE(FSession->RestoreBackupProject());
        RunCycle();
        FinishWorker();
        TProjectEditorsDouble next;
        if (answer == TPromptAnswer::No) {
            EXPECT_FALSE(NextStartBringsBack(next));
        }
        EXPECT_TRUE(FEditors.Calls.empty());
        EXPECT_TRUE(next.Calls.empty());
        size_t told = 0;
        for (const auto& shown : prompts.Shown)
            told += shown.Text == LangStr(SProjectLayersDamaged) ? 1 : 0;
        EXPECT_EQ(told, 2u);
        std::vector<Bytes> unread;
        for (const std::string& u : FilesEndingIn(FFolder.Dir(), ".unread"))
            unread.push_back(ReadFileBytes(u));
        std::sort(unread.begin(), unread.end());
        std::sort(damaged.begin(), damaged.end());
        EXPECT_EQ(unread, damaged);
        EXPECT_FALSE(std::filesystem::exists(File("0.zur")));
        EXPECT_FALSE(std::filesystem::exists(File("1.zur")));
        EXPECT_TRUE(KeptBackups(FFolder.Dir()).empty());
        EXPECT_EQ(BitsOf(FSettings) & 0x7, 0);
    }
}

// Both slots filled by runs of the program, the newest damaged: a run that
// ends unasked while it tells the damage, or while it offers the older
// backup, leaves the older on offer, and the next start brings it back.
TEST_F(BackupTest, ARunEndedUnaskedDuringTheOfferOfTheOlderBackupLeavesItOnOffer)
{
    for (const char* box : {"0", "1"}) {
        SCOPED_TRACE(std::string("ended at box ") + box);
        ASSERT_NO_FATAL_FAILURE(RunsFill(2));
        ASSERT_EQ(BitsOf(FSettings), 0xF);
        const auto olderShow = ShowInFile(File("0.zur"));
        DamageLayerCount(File("1.zur"));
        {
            TEnvVar at("GLIMORA_END_AT_BOX", box);
            RunAndKill(FFolder.Dir(), "BackupChild.EndsUnaskedAtABoxOfTheRestore");
        }

        SetUp();
        TScriptedPrompts prompts;
        prompts.Answers = {TPromptAnswer::Ok, TPromptAnswer::Yes};
        EXPECT_TRUE(FSession->RestoreBackupProject());
        EXPECT_EQ(std::make_pair(LayersBytes(FEditors.Show.Layers), WiringBytes(FEditors.Show.Wiring)), olderShow);
    }
}

// ------------------------------------------------- a process killed mid-write

// Runs only in the child process the next test starts: it writes a backup of
// a sizeable show as slowly as it can and waits to be killed.
TEST(BackupChild, WritesUntilKilled)
{
    const char* dir = std::getenv("GLIMORA_BACKUP_CHILD");
    if (dir == nullptr)
        GTEST_SKIP() << "run by BackupKill";
    TListFactoryScope lists;
    TSettings settings(std::string(dir) + "Glimora.ini");
    SetSettings(&settings);
    TProjectEditorsDouble editors;
    TBackupTimings timings;
    timings.ThrottleMs = 1;
    TProjectSession session(editors, timings);
    session.FBackupFolder = dir;
    // The two backups on offer are this run's own.
    session.FHoldsBackup = true;
    editors.Show.Fill(7, 96, 64);
    SetTickSource(FastTicks);
    SetThrottleSleep([](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    for (int i = 0; i <= session.FBackupTickLimit; ++i)
        session.tmrBuckTimer();
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(BackupKill, AKilledBackupLeavesThePreviousFileAndTheOtherIsRestored)
{
    TListFactoryScope lists;
    TTempFolder folder;
    const std::string dir = folder.Dir();
    TShowObjects older, other;
    older.Fill(1, 8, 6);
    other.Fill(2, 8, 6);
    for (auto [show, name] : {std::pair{&older, "0.zur"}, std::pair{&other, "1.zur"}}) {
        TQXFile file;
        file.FShow = &show->Movie;
        file.SaveToFile(dir + name);
    }
    const std::string olderBytes = FileText(dir + "0.zur");
    {
        TSettings settings(dir + "Glimora.ini");
        SetBitsOf(settings, 0x7);
    }

    pid_t pid = -1;
    {
        TEnvVar child("GLIMORA_BACKUP_CHILD", dir.c_str());
        // The child's own per-user folder lands in ours and goes with it.
        TEnvVar tmp("TMPDIR", dir.c_str());
        pid = SpawnThisProgram("BackupChild.WritesUntilKilled");
        ASSERT_NE(pid, -1);
    }
    // Kill it once the temporary file has taken some bytes.
    bool writing = false;
    for (int i = 0; i < 3000 && !writing; ++i) {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".tmp" && e.file_size() > 0)
                writing = true;
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(writing);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(FileText(dir + "0.zur"), olderBytes);
    TSettings settings(dir + "Glimora.ini");
    EXPECT_EQ(BitsOf(settings), 0x5);  // 0.zur's valid bit was cleared before the write

    SetSettings(&settings);
    TProjectEditorsDouble editors;
    {
        TProjectSession next(editors);
        next.FBackupFolder = dir;
        EXPECT_TRUE(next.RestoreBackupProject());
    }
    SetSettings(nullptr);
    EXPECT_EQ(WiringBytes(editors.Show.Wiring), WiringBytes(other.Wiring));
    EXPECT_EQ(LayersBytes(editors.Show.Layers), LayersBytes(other.Layers));
}

// A run that ends unasked keeps the show of the moment, whatever changed in
// it: written into the slot that does not hold the last good backup, and the
// restore brings it back.
TEST_F(BackupTest, AnUnaskedEndBacksUpAChangedShowBesideTheLastGoodBackup)
{
    struct TRow {
        const char* Name;
        std::function<void(TShowObjects& Show)> Change;  // nil: the show stays as kept
        bool BackupsOff;                                 // settings bit 5
    };
    const std::vector<TRow> rows = {
        {"kept", nullptr, false},
        {"backups off", [](TShowObjects& S) { S.Wiring.SetGridSize(33, 7, false); }, true},
        {"layout only", [](TShowObjects& S) { S.Wiring.SetGridSize(33, 7, false); }, false},
        {"a frame deleted",
         [](TShowObjects& S) {
             TSection* scene = S.Layers.GetLayer(0)->GetSection(2);
             scene->Delete(0);
             scene->Changed();
         },
         false},
        {"a layer's colour order", [](TShowObjects& S) { S.Layers.GetLayer(1)->SetColorOrder(4); }, false},
        {"a frame added", [](TShowObjects& S) { S.Layers.GetLayer(0)->GetSection(0)->AddFrame(SeededFrame(16, 8, 99)); },
         false},
    };
    const auto text = [](const std::string& Name) {
        std::ifstream in(Name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    FEditors.Show.Fill(1, 16, 8);
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        const bool writes = r.Change && !r.BackupsOff;
        std::filesystem::remove(File("1.zur"));
        FEditors.Show.Wiring.SetGridSize(5, 5, false);
        FSession->MarkShowSaved();
        // No frame block stored since the last save, as after a backup: a
        // change that stores none must still be seen.
        ClearBlockStoreModified();
        // "0.zur" holds the last good backup: the next one goes into "1.zur".
        std::ofstream(File("0.zur")) << "last good";
        SetBitsOf(FSettings, 0x3 | (r.BackupsOff ? 0x20 : 0));
        FSession->FBackupToggle = true;
        // This run's own: one of another run would be set aside first.
        FSession->FHoldsBackup = true;
        if (r.Change)
            r.Change(FEditors.Show);
        const TShowImage changed(FEditors.Show);

        EXPECT_EQ(FSession->BackupNow(), writes);
        EXPECT_EQ(text(File("0.zur")), "last good");
        EXPECT_EQ(std::filesystem::exists(File("1.zur")), writes);
        if (!writes) {
            // A show its file holds lets its own backup go, as a close does.
            EXPECT_EQ(BitsOf(FSettings) & 0x7, r.Change ? 0x3 : 0);
            continue;
        }
        // The one just written is the newest (bit 3), the last good one still
        // counts beside it, and the next start opens the newest.
        EXPECT_EQ(BitsOf(FSettings), 0xF);
        FEditors.Show.Wiring.SetGridSize(5, 5, false);
        FSession->MarkShowSaved();
        FSession->FBackupRestored = false;
        EXPECT_TRUE(FSession->RestoreBackupProject());
        EXPECT_EQ(LayersBytes(FEditors.Show.Layers), changed.Layers);
        EXPECT_EQ(WiringBytes(FEditors.Show.Wiring), changed.Wiring);
    }
}

// Runs only in the process the next test starts: a run whose per-user
// folder others may write into, so that a fresh folder stands in for it,
// changes one show and is asked to end.
TEST(BackupChild, EndsUnaskedInAStandInFolder)
{
    const char* show = std::getenv("GLIMORA_STAND_IN_SHOW");
    const char* home = std::getenv("GLIMORA_STAND_IN_HOME");
    if (show == nullptr || home == nullptr)
        GTEST_SKIP() << "run by AnUnaskedEndInAStandInFolderSaysTheShowWasNotKept";
    // The test program gave this process a home of its own.
    setenv("GLIMORA_HOME", home, 1);
    TListFactoryScope lists;
    TUnaskedEndWatch watch(BlockTerminationSignals());
    TScriptedPrompts prompts;
    TMainFrm host;
    host.Timer3->stop();
    TMainHighFrm advanced(&host);
    if (std::string(show) == "simple")
        GrowGrid(*host.FWiring);
    else
        GrowGrid(*advanced.LineEditor().Model().FModel);
    pthread_kill(pthread_self(), SIGTERM);
    const int status = RunMainLoop();
    // The end of the program's run: the store, then the folder that stood in.
    FinalizeBlockStore();
    RemoveStandInFolder();
    std::fflush(nullptr);
    _exit(status);
}

// A run whose per-user folder is a stand-in made for it keeps nothing for a
// later start: the folder goes with the run. Ended unasked with a changed
// show, it says that the show was not kept and why, and ends with status 1;
// nothing of it is left anywhere.
TEST_F(BackupTest, AnUnaskedEndInAStandInFolderSaysTheShowWasNotKept)
{
    for (const char* show : {"simple", "advanced"}) {
        SCOPED_TRACE(show);
        TTempFolder home, temporary, said;
        ASSERT_EQ(::chmod(home.Dir().c_str(), 0777), 0);
        const std::string saidFile = said.Dir() + "stderr";
        pid_t pid = -1;
        {
            TEnvVar which("GLIMORA_STAND_IN_SHOW", show);
            TEnvVar homeVar("GLIMORA_STAND_IN_HOME", home.Dir().c_str());
            // The stand-in is made in the temporary folder: this test's own.
            TEnvVar tmp("TMPDIR", temporary.Dir().c_str());
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 2, saidFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            pid = SpawnThisProgram("BackupChild.EndsUnaskedInAStandInFolder", &actions);
            posix_spawn_file_actions_destroy(&actions);
            ASSERT_NE(pid, -1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
        const std::string notKept = Format(LangStr(SShowNotKept), {Format(LangStr(SUserFolderNotKept), {home.Dir()})});
        EXPECT_NE(FileText(saidFile).find(notKept), std::string::npos) << FileText(saidFile);
        EXPECT_TRUE(std::filesystem::is_empty(home.Dir())) << "the folder others may write into";
        for (const auto& e : std::filesystem::directory_iterator(temporary.Dir())) {
            EXPECT_NE(e.path().filename().string().rfind("Glimora-", 0), 0u) << "the stand-in goes with the run";
        }
        ::chmod(home.Dir().c_str(), 0700);
    }
}

// A long edit keeps the window painted and the timer ticks in the middle of
// it: the periodic backup waits for a tick after the edit is through.
TEST_F(BackupTest, APeriodicBackupWaitsUntilALongEditIsThrough)
{
    FEditors.Show.Fill(1, 16, 8);
    GrowGrid(FEditors.Show.Wiring);
    const TTickSource ticks = SetTickSource(FastTicks);
    SetMessagePumpHook([&] { RunCycle(); });
    PumpMessages();
    SetMessagePumpHook(nullptr);
    SetTickSource(ticks);
    FinishWorker();
    EXPECT_EQ(BitsOf(FSettings), 0);
    EXPECT_FALSE(std::filesystem::exists(File("0.zur")));

    FSession->tmrBuckTimer();
    FinishWorker();
    EXPECT_EQ(BitsOf(FSettings), 0x3);
    EXPECT_FALSE(FSession->BackupPending());
}

// ------------------------------------- a show on offer the block store fails

namespace {

// What stops every read of a show on offer though its file is whole: the
// program's block store failing under the read, reached its own way.
class TFailingStore {
public:
    enum class TCause { MemholdEndsInEachRead, NoRoomForABlock };

    explicit TFailingStore(TCause Cause) : FCause(Cause)
    {
        if (Cause == TCause::MemholdEndsInEachRead) {
            FEnding = std::make_unique<TEndingStore>();
            if (!FEnding->Used())
                Unavailable = "frames do not go to Memhold on this host";
            return;
        }
        FFull = std::make_unique<TFullFolder>();
        if (!FFull->Ready()) {
            Unavailable = "no file system of our own to fill";
            return;
        }
        // The block file alone, in a folder without room.
        FForced = std::make_unique<TEnvVar>("GLIMORA_BLOCK_STORE", "bigtable");
        FinalizeBlockStore();
        GetBlockStore().SetTempFileName(FFull->File("blocks.dat"));
        GetBlockStore().SetFlushThreshold(1);
    }
    ~TFailingStore()
    {
        FEnding.reset();
        FinalizeBlockStore();
    }
    TFailingStore(const TFailingStore&) = delete;
    TFailingStore& operator=(const TFailingStore&) = delete;

    // Why the cause cannot be reached on this host; empty when it can.
    std::string Unavailable;

    // From now on every read of File fails.
    void Arm(const std::string& File)
    {
        if (FEnding) {
            const int32_t count = FEnding->BlocksOfOneRead(File);
            ASSERT_GT(count, 0);
            FEnding->Map->Arm(std::max(1, count / 3), true);
        } else {
            FFull->Fill();
        }
    }
    // The cause is gone: reads go through again. The full folder is too
    // small for a show even when empty: the block file moves to the per-user
    // folder, as where there is room again.
    void Disarm()
    {
        if (FEnding) {
            FEnding->Map->Arm(0, false);
            return;
        }
        std::filesystem::remove(FFull->File(".filler"));
        GetBlockStore().SetTempFileName("");
    }
    // Part of what the user is told of the cause, in the language in force.
    std::string CauseText() const
    {
        const std::string text =
            LangStr(FCause == TCause::MemholdEndsInEachRead ? SFramesLostInRead : SBlockStoreRefused);
        return text.substr(0, text.find('%'));
    }

private:
    TCause FCause;
    std::unique_ptr<TEndingStore> FEnding;
    std::unique_ptr<TFullFolder> FFull;
    std::unique_ptr<TEnvVar> FForced;
};

struct TCauseRow {
    const char* Name;
    TFailingStore::TCause Cause;
};

const std::vector<TCauseRow>& Causes()
{
    static const std::vector<TCauseRow> causes = {
        {"Memhold ended in each read", TFailingStore::TCause::MemholdEndsInEachRead},
        {"the store had no room for a block", TFailingStore::TCause::NoRoomForABlock},
    };
    return causes;
}

// How the user answers the question to read the show again now.
enum class TRetry {
    Default,            // as the silent default answers
    YesOnceCauseStays,  // Yes while the cause stays, then the default
    YesCauseGone,       // Yes once the cause is gone
};

// Scripted prompts that run Before ahead of the first question to read again.
struct TRetryPrompts : TScriptedPrompts {
    std::function<void()> Before;
    glimora::TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption,
                                      glimora::TPromptButtons Buttons, glimora::TPromptIcon Icon) override
    {
        if (Text.find(LangStr(SShowOnOfferRetry)) != std::string::npos)
            if (const std::function<void()> before = std::exchange(Before, nullptr))
                before();
        return TScriptedPrompts::MessageBox(Text, Caption, Buttons, Icon);
    }
    // The questions to read again, each naming Cause.
    size_t Retries(const std::string& Cause) const
    {
        size_t n = 0;
        for (const TShown& s : Shown)
            n += s.Text.find(LangStr(SShowOnOfferRetry)) != std::string::npos &&
                         s.Text.find(Cause) != std::string::npos && s.Buttons == TPromptButtons::YesNo
                     ? 1
                     : 0;
        return n;
    }
    void Script(TRetry Retry, TFailingStore& Store)
    {
        if (Retry == TRetry::YesOnceCauseStays)
            Answers = {TPromptAnswer::Yes};
        if (Retry == TRetry::YesCauseGone) {
            Answers = {TPromptAnswer::Yes};
            Before = [&Store] { Store.Disarm(); };
        }
    }
};

// A noise show in Path made Age seconds ago, written before a failing store
// is in place; the show a fresh read finds in it.
std::pair<Bytes, Bytes> WriteShowOnOffer(const std::string& Path, uint32_t Seed, int Age)
{
    WriteNoiseShow(Path, Seed);
    FinalizeBlockStore();
    std::filesystem::last_write_time(Path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(Age));
    auto show = ShowInFile(Path);
    FinalizeBlockStore();
    return show;
}

}  // namespace

// Both slots hold a whole backup, the newest preferred; every read of the
// newest fails because the block store fails under it. The user hears the
// cause and is asked to read it again now; no answer sets it aside or brings
// the older back in its place: it stays in its slot with its flags, and comes
// back now once the cause is gone, or at the next start.
TEST_F(BackupTest, ANewestBackupTheStoreFailsUnderStaysInItsSlotAndIsOfferedAgain)
{
    for (const TCauseRow& cause : Causes())
        for (const TRetry retry : {TRetry::Default, TRetry::YesOnceCauseStays, TRetry::YesCauseGone}) {
            SCOPED_TRACE(std::string(cause.Name) + ", answer " + std::to_string(int(retry)));
            FSession.reset();
            for (const auto& e : std::filesystem::directory_iterator(FFolder.Dir()))
                std::filesystem::remove_all(e.path());
            WriteShowOnOffer(File("0.zur"), 1, 120);
            const auto newestShow = WriteShowOnOffer(File("1.zur"), 2, 60);
            ASSERT_FALSE(newestShow.first.empty());
            SetBitsOf(FSettings, 0xF);
            const Bytes olderBytes = ReadFileBytes(File("0.zur"));
            const Bytes newestBytes = ReadFileBytes(File("1.zur"));

            TFailingStore store(cause.Cause);
            if (!store.Unavailable.empty()) {
                std::cout << "[ SKIPPED  ] " << cause.Name << ": " << store.Unavailable << "\n";
                continue;
            }
            SetUp();
            ASSERT_NO_FATAL_FAILURE(store.Arm(File("1.zur")));
            TRetryPrompts prompts;
            prompts.Script(retry, store);
            FEditors.Calls.clear();
            const bool broughtBack = FSession->RestoreBackupProject();

            EXPECT_EQ(prompts.Retries(store.CauseText()), retry == TRetry::YesOnceCauseStays ? 2u : 1u);
            EXPECT_EQ(prompts.Shown.size(), prompts.Retries(store.CauseText())) << prompts.Texts()[0];
            EXPECT_TRUE(FilesEndingIn(FFolder.Dir(), ".unread").empty());
            EXPECT_TRUE(KeptBackups(FFolder.Dir()).empty());
            EXPECT_EQ(ReadFileBytes(File("1.zur")), newestBytes);
            EXPECT_EQ(ReadFileBytes(File("0.zur")), olderBytes);
            EXPECT_EQ(BitsOf(FSettings), 0xF);
            if (retry == TRetry::YesCauseGone) {
                EXPECT_TRUE(broughtBack);
                EXPECT_EQ(std::make_pair(LayersBytes(FEditors.Show.Layers), WiringBytes(FEditors.Show.Wiring)),
                          newestShow);
                continue;
            }
            // Neither it nor the older one was brought back.
            EXPECT_FALSE(broughtBack);
            EXPECT_TRUE(FEditors.Calls.empty());
            // The next start, the cause gone, brings the newest back.
            store.Disarm();
            TProjectEditorsDouble next;
            TScriptedPrompts quiet;
            EXPECT_TRUE(NextStartBringsBack(next));
            EXPECT_EQ(std::make_pair(LayersBytes(next.Show.Layers), WiringBytes(next.Show.Wiring)), newestShow);
            EXPECT_TRUE(quiet.Shown.empty());
        }
}

// Two shows kept aside and a backup in the slots, the newest kept show
// preferred; every read of it fails because the block store fails under it.
// By the default answer it stays on offer under its name, neither the older
// kept show nor the backup comes back in its place, and the next start brings
// it back.
TEST_F(BackupTest, AKeptShowTheStoreFailsUnderStaysOnOfferAndNothingOlderComesBack)
{
    for (const TCauseRow& cause : Causes()) {
        SCOPED_TRACE(cause.Name);
        FSession.reset();
        for (const auto& e : std::filesystem::directory_iterator(FFolder.Dir()))
            std::filesystem::remove_all(e.path());
        WriteShowOnOffer(File("0.zur"), 1, 180);
        const std::string olderKept = TKeptShow::NewName(FFolder.Dir(), "backup-");
        WriteShowOnOffer(olderKept, 3, 120);
        const std::string newestKept = TKeptShow::NewName(FFolder.Dir(), "backup-");
        const auto newestShow = WriteShowOnOffer(newestKept, 4, 60);
        SetBitsOf(FSettings, 0x3);
        const Bytes newestBytes = ReadFileBytes(newestKept);
        const Bytes olderBytes = ReadFileBytes(olderKept);

        TFailingStore store(cause.Cause);
        if (!store.Unavailable.empty()) {
            std::cout << "[ SKIPPED  ] " << cause.Name << ": " << store.Unavailable << "\n";
            continue;
        }
        SetUp();
        ASSERT_NO_FATAL_FAILURE(store.Arm(newestKept));
        TRetryPrompts prompts;
        FEditors.Calls.clear();
        EXPECT_FALSE(FSession->RestoreBackupProject());
        EXPECT_EQ(prompts.Retries(store.CauseText()), 1u);
        EXPECT_EQ(prompts.Shown.size(), 1u);
        EXPECT_TRUE(FEditors.Calls.empty());
        EXPECT_TRUE(FilesEndingIn(FFolder.Dir(), ".unread").empty());
        EXPECT_EQ(ReadFileBytes(newestKept), newestBytes);
        EXPECT_EQ(ReadFileBytes(olderKept), olderBytes);
        EXPECT_EQ(BitsOf(FSettings), 0x3);

        store.Disarm();
        TProjectEditorsDouble next;
        EXPECT_TRUE(NextStartBringsBack(next));
        EXPECT_EQ(std::make_pair(LayersBytes(next.Show.Layers), WiringBytes(next.Show.Wiring)), newestShow);
    }
}

// The simple edition's start: the newest kept show, or the show the last
// close kept in the per-user file, whole but read over a failing store. By
// the default answer it stays where it is, nothing older comes back in its
// place, and the next start brings it back.
TEST(SimpleEditionStart, ALastShowTheStoreFailsUnderStaysOnOfferAndNothingOlderComesBack)
{
    TListFactoryScope lists;
    for (const TCauseRow& cause : Causes())
        for (const bool keptShow : {true, false}) {
            SCOPED_TRACE(std::string(cause.Name) + (keptShow ? ", a kept show" : ", the per-user file"));
            TFreshHome home;
            std::ofstream(home.Dir() + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
            const std::string folder = home.Dir() + "/";
            const std::string lastShow = folder + "Glimora.zur";
            auto lastClosed = WriteShowOnOffer(lastShow, 1, 180);
            std::string olderKept, newest = lastShow;
            auto newestShow = lastClosed;
            if (keptShow) {
                olderKept = TKeptShow::NewName(folder, "Glimora-");
                WriteShowOnOffer(olderKept, 3, 120);
                newest = TKeptShow::NewName(folder, "Glimora-");
                newestShow = WriteShowOnOffer(newest, 4, 60);
            }
            const Bytes newestBytes = ReadFileBytes(newest);
            const Bytes lastBytes = ReadFileBytes(lastShow);

            TFailingStore store(cause.Cause);
            if (!store.Unavailable.empty()) {
                std::cout << "[ SKIPPED  ] " << cause.Name << ": " << store.Unavailable << "\n";
                continue;
            }
            {
                TRetryPrompts prompts;
                TMainFrm host;
                ASSERT_EQ(host.FDefaultProjectPath, lastShow);
                const Bytes startShow = LayersBytes(*host.FLayers);
                ASSERT_NO_FATAL_FAILURE(store.Arm(newest));
                host.BringBackLastShow();
                EXPECT_EQ(prompts.Retries(store.CauseText()), 1u);
                EXPECT_EQ(prompts.Shown.size(), 1u);
                EXPECT_EQ(LayersBytes(*host.FLayers), startShow);
                // Nothing of this run goes over it when it ends.
                host.close();
                EXPECT_TRUE(FilesEndingIn(folder, ".unread").empty());
                EXPECT_EQ(ReadFileBytes(newest), newestBytes);
                EXPECT_EQ(ReadFileBytes(lastShow), lastBytes);
            }
            store.Disarm();
            TScriptedPrompts quiet;
            TMainFrm next;
            next.BringBackLastShow();
            EXPECT_EQ(LayersBytes(*next.FLayers), newestShow.first);
            next.close();
        }
}

// Both slots hold a whole backup, the newest preferred. A run that ends
// unasked (a termination signal) while it asks to read the newest again,
// which Memhold's end in each read kept from it, leaves both on offer as they
// were: the next start brings the newest back.
TEST_F(BackupTest, ARunEndedUnaskedAtTheQuestionToReadAgainLeavesTheNewestOnOffer)
{
    {
        // As the child's store is: Memhold's.
        TEnvVar store("GLIMORA_BLOCK_STORE", nullptr);
        FinalizeBlockStore();
        if (!GetBlockStore().Is64())
            GTEST_SKIP() << "frames do not go to Memhold on this host";
    }
    FinalizeBlockStore();
    FSession.reset();
    WriteShowOnOffer(File("0.zur"), 1, 120);
    const auto newestShow = WriteShowOnOffer(File("1.zur"), 2, 60);
    SetBitsOf(FSettings, 0xF);
    const Bytes olderBytes = ReadFileBytes(File("0.zur"));
    const Bytes newestBytes = ReadFileBytes(File("1.zur"));
    {
        TEnvVar store("GLIMORA_BLOCK_STORE", nullptr);
        TEnvVar at("GLIMORA_END_AT_BOX", "0");
        TEnvVar failing("GLIMORA_MEMHOLD_ENDS_READING", "1.zur");
        ASSERT_NO_FATAL_FAILURE(RunAndKill(FFolder.Dir(), "BackupChild.EndsUnaskedAtABoxOfTheRestore"));
    }
    EXPECT_EQ(BitsOf(FSettings), 0xF);
    EXPECT_EQ(ReadFileBytes(File("1.zur")), newestBytes);
    EXPECT_EQ(ReadFileBytes(File("0.zur")), olderBytes);
    EXPECT_TRUE(FilesEndingIn(FFolder.Dir(), ".unread").empty());
    EXPECT_TRUE(KeptBackups(FFolder.Dir()).empty());

    SetUp();
    TScriptedPrompts prompts;
    EXPECT_TRUE(FSession->RestoreBackupProject());
    EXPECT_EQ(std::make_pair(LayersBytes(FEditors.Show.Layers), WiringBytes(FEditors.Show.Wiring)), newestShow);
    EXPECT_TRUE(prompts.Shown.empty());
}

namespace {

// The show files (".zur") in Dir this process holds open, deleted ones among
// them, as its descriptors name them.
std::vector<std::string> OpenShowFiles(const std::string& Dir)
{
    const std::string dir = std::filesystem::canonical(Dir).string() + "/";
    std::vector<std::string> held;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind(dir, 0) == 0 && target.find(".zur") != std::string::npos)
            held.push_back(target);
    }
    return held;
}

}  // namespace

// Backups taken one after the other while the show changes keep open only
// the files a frame may still come back from: the show's own and the two
// slots, never the backups written over since.
TEST_F(BackupTest, BackupsWrittenOverAreLetGo)
{
    {
        // The show's file, its frames of both kinds: records of their own
        // (64 x 48) and small ones the file packs together (16 x 16).
        TProjectEditorsDouble maker;
        TProjectSession saving(maker);
        saving.FBackupFolder = FFolder.Dir();
        maker.Show.Fill(3);
        maker.Show.Layers.AddLayer(NoiseSceneLayer(16, 12, 8)->Owner);
        ASSERT_TRUE(saving.SaveProject(File("show.zur")));
    }
    ASSERT_TRUE(FSession->OpenProject(File("show.zur")));
    for (int i = 0; i < 10; ++i) {
        // One frame changed as an editor changes it, in turn of either kind.
        TSection* scene = FEditors.Show.Layers.GetLayer(i % 2 == 0 ? 0 : 2)->GetSection(i % 2 == 0 ? 2 : 0);
        TFrameData* f = scene->GetFrame(i % 3);
        f->Bits[0] ^= uint8_t(0x10 + i);
        f->Changed();
        scene->GetFrame(scene->Count() - 1 == i % 3 ? 0 : scene->Count() - 1);
        RunCycle();
        ASSERT_NO_FATAL_FAILURE(FinishWorker());
        ASSERT_FALSE(FSession->BackupPending()) << i;
    }
    const std::vector<std::string> held = OpenShowFiles(FFolder.Dir());
    std::string names;
    for (const std::string& h : held)
        names += h + "\n";
    EXPECT_LE(held.size(), 3u) << names;
    // What was let go held nothing the show needs: a file still holds every
    // frame as it is now.
    for (int l = 0; l < FEditors.Show.Layers.Count(); ++l) {
        TFrameDataLayer* layer = FEditors.Show.Layers.GetLayer(l);
        for (int s = 0; s < layer->Count(); ++s) {
            auto* scene = static_cast<TSectionCompress*>(layer->GetSection(s));
            for (int f = 0; f < scene->Count(); ++f)
                EXPECT_TRUE(scene->GetRecord(f)->Block->Origin().Known()) << l << " " << s << " " << f;
        }
    }
}
