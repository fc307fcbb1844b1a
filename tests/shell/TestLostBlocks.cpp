// Frames whose stored bytes are lost, whatever lost them, are never written
// anywhere as if they were frames: every reader refuses and names them, the
// files the user had stay as they were, and no read hands on another block's
// bytes. Deciding whether a show changed never writes into the block store.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "FileBytes.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestLayoutFilesSupport.h"
#include "TestProjectEditors.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataCompress.h"
#include "data/frames/FrameDataUnit.h"
#include "layout/editor/LineModel.h"
#include "layout/sd_output/SDOutput.h"
#include "memhold/MapUtils.h"
#include "platform/MessageStrings.h"
#include "platform/Processes.h"
#include "platform/Settings.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_files/NewFrame.Files.h"

using namespace glimora;
using namespace glimora::test;

namespace {

namespace fs = std::filesystem;

// A store in the Memhold store's place that keeps its blocks in memory. Taken:
// each read gives the bytes of the next block instead, as Memhold does once
// another user made a map of its name in its place while it grew (the real
// race needs an inotify watch and luck; its outcome is this). Refuse: every
// write is refused, as by a full shared memory.
class TStandInStore : public TCustomRealloc {
public:
    std::atomic<bool> Taken{false};
    std::atomic<bool> Refuse{false};
    std::atomic<int> Writes{0};

    ~TStandInStore() override { DetachHandles(); }

protected:
    TMemBlockRef DoNewBlock() override { return MakeBlock(); }
    int32_t DoWrite(const void* Data, int32_t Size, TBlockKey& Key) override
    {
        ++Writes;
        if (Refuse) {
            SetLastError("No room left");
            return -1;
        }
        Key = DoKeyOf(Data, Size);
        const auto at = FIndex.find({Key.Hash, Key.Size});
        if (at == FIndex.end()) {
            FIndex[{Key.Hash, Key.Size}] = FBytes.size();
            FBytes.emplace_back(static_cast<const char*>(Data), size_t(Size));
        }
        return Size;
    }
    int32_t DoRead(const TBlockKey& Key, void* Buffer, int32_t Size) override
    {
        const auto at = FIndex.find({Key.Hash, Key.Size});
        if (at == FIndex.end())
            return 0;
        const std::string& bytes = FBytes[Taken ? (at->second + 1) % FBytes.size() : at->second];
        for (int32_t i = 0; i < Size; ++i)
            static_cast<char*>(Buffer)[i] = bytes.empty() ? 0 : bytes[size_t(i) % bytes.size()];
        return Size;
    }

private:
    std::map<std::pair<uint64_t, int32_t>, size_t> FIndex;
    std::vector<std::string> FBytes;
};

// A store that makes no handles: new blocks go to the big-table file.
class TNoMapStore : public TCustomRealloc {
public:
    ~TNoMapStore() override { DetachHandles(); }
};

// How the blocks are lost. Install puts the store in place before the show
// is made; Lose loses them.
struct TWay {
    const char* Name;
    std::function<void(TReallocEx& Store, TCustomRealloc*& Map)> Install;
    std::function<void(TReallocEx& Store, TCustomRealloc* Map)> Lose;
};

pid_t MemholdOf(TCustomRealloc* Map) { return static_cast<TMapRealloc*>(Map)->Client().ServerPid(); }

void InstallMemhold(TReallocEx& Store, TCustomRealloc*& Map)
{
    auto map = std::make_unique<TMapRealloc>(10000, 10000);
    Map = map.get();
    Store.SetMapStore(std::move(map));
}

void EndMemhold(TCustomRealloc* Map, int Signal)
{
    auto memhold = TProcessHandle::Open(MemholdOf(Map));
    ASSERT_TRUE(memhold);
    memhold->Signal(Signal);
    // A Memhold that outlives the signal meant for the editor's group is
    // ended the way the rest of a session end ends it.
    if (!memhold->WaitFor(2000)) {
        memhold->Signal(SIGKILL);
        ASSERT_TRUE(memhold->WaitFor(10000));
    }
}

const std::vector<TWay>& Ways()
{
    static const std::vector<TWay> ways = {
        {"Memhold killed with SIGKILL", InstallMemhold,
         [](TReallocEx& Store, TCustomRealloc* Map) {
             Store.FlushPending();
             EndMemhold(Map, SIGKILL);
         }},
        // What a terminal's Ctrl+C sends the editor's process group reaches
        // Memhold there; here Memhold alone gets it, as the runner's own
        // group must not.
        {"Memhold ended by the group's SIGINT", InstallMemhold,
         [](TReallocEx& Store, TCustomRealloc* Map) {
             Store.FlushPending();
             EndMemhold(Map, SIGINT);
         }},
        {"the map's name taken during a grow",
         [](TReallocEx& Store, TCustomRealloc*& Map) {
             auto map = std::make_unique<TStandInStore>();
             Map = map.get();
             Store.SetMapStore(std::move(map));
         },
         [](TReallocEx&, TCustomRealloc* Map) { static_cast<TStandInStore*>(Map)->Taken = true; }},
        {"the block file cut short",
         [](TReallocEx& Store, TCustomRealloc*& Map) {
             Store.SetMapStore(std::make_unique<TNoMapStore>());
             Store.SetFlushThreshold(1);
             Map = nullptr;
         },
         [](TReallocEx& Store, TCustomRealloc*) {
             Store.Save();
             const std::string file = Store.TempFileName();
             ASSERT_GT(fs::file_size(file), 0u);
             fs::resize_file(file, fs::file_size(file) / 3);
         }},
    };
    return ways;
}

// An edit that stores no frame: the layout's grid grows by a column.
void GrowGrid(TLEDControlHelper& Wiring) { Wiring.SetGridSize(Wiring.FGridWidth + 1, Wiring.FGridHeight, false); }

int32_t BackupBits(TSettings& S)
{
    int32_t v = 0;
    for (int n = 0; n < 6; ++n)
        v |= S.GetDataBuckFileBit(n) ? 1 << n : 0;
    return v;
}

// Every stored payload of the show, by record.
std::map<const TFrameDataCompress*, std::vector<uint8_t>> Payloads(TFrameDataLayers& Layers)
{
    std::map<const TFrameDataCompress*, std::vector<uint8_t>> all;
    for (int l = 0; l < Layers.Count(); ++l)
        for (int s = 0; s < Layers.GetLayer(l)->Count(); ++s) {
            auto* section = dynamic_cast<TSectionCompress*>(Layers.GetLayer(l)->GetSection(s));
            for (int f = 0; section != nullptr && f < section->Count(); ++f) {
                const TFrameDataCompress* r = section->GetRecord(f);
                if (r != nullptr && r->Block)
                    r->Block->ReadBytes(r->Size, all[r]);
            }
        }
    return all;
}

// One run of the program over a store set up by a way: a show saved to its
// file, then changed and backed up.
struct TRun {
    TListFactoryScope Lists;
    TTempFolder Folder;
    TSettings Settings{Folder.Dir() + "Glimora.ini"};
    TScriptedPrompts Prompts;
    TProjectEditorsDouble Editors;
    std::unique_ptr<TProjectSession> Session;
    std::string Own = Folder.Dir() + "show.zur";

    TRun()
    {
        SetSettings(&Settings);
        TBackupTimings timings;
        timings.ThrottleMs = 0;
        Session = std::make_unique<TProjectSession>(Editors, timings);
        Session->FBackupFolder = Folder.Dir();
    }
    ~TRun()
    {
        Session.reset();
        Editors.RunPosted();
        SetSettings(nullptr);
    }
    // The files of the run's folder, with their bytes.
    std::map<std::string, Bytes> Files() const
    {
        std::map<std::string, Bytes> all;
        for (const auto& e : fs::recursive_directory_iterator(Folder.Dir()))
            if (e.is_regular_file() && e.path().filename() != "Glimora.ini")
                all[e.path().string()] = ReadFileBytes(e.path().string());
        return all;
    }
    bool Told() const
    {
        const std::string lost = LangStr(SFramesLost).substr(0, 15);
        for (const auto& shown : Prompts.Shown)
            if (shown.Text.find(lost) != std::string::npos)
                return true;
        return false;
    }
};

// What reads the blocks: the answer is whether it reported something done.
struct TReader {
    const char* Name;
    bool Speaks;  // tells the user itself (the backups tell through the hook)
    std::function<bool(TRun& Run)> Read;
};

const std::vector<TReader>& Readers()
{
    static const std::vector<TReader> readers = {
        {"save over the show's own file", true, [](TRun& R) { return R.Session->SaveProject(R.Own); }},
        {"save as", true,
         [](TRun& R) {
             R.Prompts.FileAnswers.push_back(std::vector<std::string>{R.Folder.Dir() + "other.zur"});
             return R.Session->SaveProjectAs(true);
         }},
        {"periodic backup", false,
         [](TRun& R) {
             for (int i = 0; i <= R.Session->FBackupTickLimit; ++i)
                 R.Session->tmrBuckTimer();
             for (int i = 0; i < 2000 && R.Session->BackupRunning(); ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             EXPECT_FALSE(R.Session->BackupRunning());
             const int32_t before = BackupBits(R.Settings);
             R.Editors.RunPosted();
             return BackupBits(R.Settings) != before;
         }},
        {"unasked-end backup", false, [](TRun& R) { return R.Session->BackupNow(); }},
        {"SD output", true,
         [](TRun& R) {
             TLineModel line;
             line.FMovie = &R.Editors.Show.Movie;
             TSDControl* sd = layout_test::AddSD(*line.FModel, 3);
             layout_test::AddCells(sd->GetComs()->at(0), {{0, 0}, {1, 0}, {2, 1}});
             TSDOutputEnv env;
             const TSDResult result =
                 WriteSDData(line, *line.FModel, R.Folder.Dir() + "card/QDZ1.dat", false, false, false, 0, 0,
                             10 | 0 << 8 | 255 << 16, env);
             return result == TSDResult::Written;
         }},
        {"AVI export", true,
         [](TRun& R) {
             // The scene of the last frames stored: lost by every way.
             TFrameDataLayer& layer = *R.Editors.Show.Layers.GetLayer(1);
             layer.GetSection(2)->Selected = true;
             std::string error;
             const bool done = SaveAvi(R.Folder.Dir() + "show.avi", layer, TAviExport{}, error);
             if (!error.empty())
                 R.Prompts.MessageBox(error, "", TPromptButtons::Ok, TPromptIcon::Error);
             return done;
         }},
    };
    return readers;
}

}  // namespace

TEST(LostBlocks, NoReaderWritesOrReportsDoneWhatTheStoreLost)
{
    std::atomic<int> told{0};
    SetBlocksLostHook([&] { ++told; });
    for (const TWay& way : Ways())
        for (const TReader& reader : Readers()) {
            SCOPED_TRACE(std::string(way.Name) + " / " + reader.Name);
            // A store of its own for each case, Memhold's where the way needs it.
            TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
            FinalizeBlockStore();
            TCustomRealloc* map = nullptr;
            way.Install(GetBlockStore(), map);
            {
                TRun run;
                run.Editors.Show.Fill(1);
                ASSERT_TRUE(run.Session->SaveProject(run.Own));
                GrowGrid(run.Editors.Show.Wiring);
                ASSERT_TRUE(run.Session->BackupNow());
                const auto payloads = Payloads(run.Editors.Show.Layers);
                ASSERT_EQ(payloads.size(), 12u);
                const auto files = run.Files();
                const int32_t bits = BackupBits(run.Settings);
                ASSERT_NE(bits & 3, 0);

                told = 0;
                way.Lose(GetBlockStore(), map);
                GrowGrid(run.Editors.Show.Wiring);
                run.Prompts.Shown.clear();

                EXPECT_FALSE(reader.Read(run));
                EXPECT_EQ(run.Files(), files);
                EXPECT_EQ(BackupBits(run.Settings), bits);
                EXPECT_GT(told, 0);
                if (reader.Speaks) {
                    EXPECT_TRUE(run.Told());
                }
                EXPECT_TRUE(run.Session->ShowModified());
                // No read hands on other bytes than were stored.
                for (const auto& [record, bytes] : payloads) {
                    std::vector<uint8_t> read;
                    if (record->Block->ReadBytes(record->Size, read) != 0)
                        EXPECT_EQ(read, bytes);
                    else
                        EXPECT_TRUE(record->Block->Lost());
                }
            }
            FinalizeBlockStore();
        }
    SetBlocksLostHook(nullptr);
}

// Lost frames are told at once, per layer, and become black frames only when
// the user says so; the show then saves.
TEST(LostBlocks, TheUserReplacesLostFramesWithBlackOnlyWhenAsked)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
    FinalizeBlockStore();
    TCustomRealloc* map = nullptr;
    InstallMemhold(GetBlockStore(), map);
    {
        TRun run;
        run.Editors.Show.Fill(1);
        ASSERT_TRUE(run.Session->SaveProject(run.Own));
        const Bytes saved = ReadFileBytes(run.Own);
        GetBlockStore().FlushPending();
        EndMemhold(map, SIGKILL);
        CheckBlockStore();

        const std::vector<TLostFrames> lost = FindLostFrames(run.Editors.Show.Layers);
        ASSERT_EQ(lost.size(), 2u);
        EXPECT_EQ(lost[0].Count, 6);
        EXPECT_EQ(lost[1].Layer, 1);
        EXPECT_TRUE(run.Session->ShowModified());

        run.Prompts.Answers = {TPromptAnswer::No};
        EXPECT_FALSE(run.Session->SaveProject(run.Own));
        EXPECT_EQ(ReadFileBytes(run.Own), saved);
        ASSERT_EQ(run.Prompts.Shown.size(), 1u);
        EXPECT_NE(run.Prompts.Shown[0].Text.find(LostFramesMessage(lost).Text()), std::string::npos);
        EXPECT_EQ(FindLostFrames(run.Editors.Show.Layers).size(), 2u);

        // Yes puts black frames in their place and the save goes on.
        run.Prompts.Answers = {TPromptAnswer::Yes};
        ASSERT_TRUE(run.Session->SaveProject(run.Own));
        EXPECT_TRUE(FindLostFrames(run.Editors.Show.Layers).empty());
        EXPECT_FALSE(run.Session->ShowModified());
        TShowObjects back;
        TQXFile file;
        file.FShow = &back.Movie;
        ASSERT_TRUE(file.LoadFromFile(run.Own).Ok());
        TFrameData* frame = back.Layers.GetLayer(1)->GetSection(2)->GetFrame(2);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(std::count(frame->Bits, frame->Bits + frame->ByteSize(), 0), int64_t(frame->ByteSize()));
    }
    FinalizeBlockStore();
}

// The close and the unasked end decide whether the show changed while the
// store refuses every block: the frame being edited is read where it is.
TEST(LostBlocks, DecidingChangedWritesNothingIntoTheStore)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
    FinalizeBlockStore();
    auto owned = std::make_unique<TStandInStore>();
    TStandInStore* store = owned.get();
    GetBlockStore().SetMapStore(std::move(owned));
    {
        TRun run;
        run.Editors.Show.Fill(1);
        ASSERT_TRUE(run.Session->SaveProject(run.Own));
        GrowGrid(run.Editors.Show.Wiring);
        ASSERT_TRUE(run.Session->BackupNow());
        const auto files = run.Files();
        const int32_t bits = BackupBits(run.Settings);
        GrowGrid(run.Editors.Show.Wiring);
        run.Session->MarkShowSaved();

        auto* scene = dynamic_cast<TSectionCompress*>(run.Editors.Show.Layers.GetLayer(0)->GetSection(1));
        TFrameData* frame = scene->GetFrame(1);
        const uint8_t was = frame->Bits[5];
        store->Refuse = true;
        store->Writes = 0;
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(edited);
            frame->Bits[5] = edited ? uint8_t(was ^ 0x55) : was;
            frame->Modified = true;
            bool modified = false;
            EXPECT_NO_THROW(modified = run.Session->ShowModified());
            EXPECT_EQ(modified, edited);
            EXPECT_EQ(store->Writes, 0);
        }
        bool backedUp = true;
        EXPECT_NO_THROW(backedUp = run.Session->BackupNow());
        EXPECT_FALSE(backedUp);
        EXPECT_EQ(run.Files(), files);
        EXPECT_EQ(BackupBits(run.Settings), bits);
        store->Refuse = false;
        EXPECT_TRUE(run.Session->BackupNow());
    }
    FinalizeBlockStore();
}
