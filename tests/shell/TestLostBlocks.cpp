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

#include "EndingMemhold.h"
#include "FileBytes.h"
#include "FreshHome.h"
#include "FrameGeneratorTestUtil.h"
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
#include "shell/Main.h"
#include "shell/PlayerExe.h"
#include "shell/ProjectSession.h"
#include "shell/SimpleEdition.h"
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
            SetLastError(std::string("No room left"));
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

// The global store made anew with Memhold's store in place; Memhold's.
TCustomRealloc* StartMemholdStore()
{
    FinalizeBlockStore();
    TCustomRealloc* map = nullptr;
    InstallMemhold(GetBlockStore(), map);
    return map;
}

// Memhold killed, and the store told: every block it held is lost.
void KillMemhold(TCustomRealloc* Map)
{
    GetBlockStore().FlushPending();
    EndMemhold(Map, SIGKILL);
    CheckBlockStore();
}

bool AllBlack(const TFrameData& Frame)
{
    return std::count(Frame.Bits, Frame.Bits + Frame.ByteSize(), 0) == int64_t(Frame.ByteSize());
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

// The scene of layer 2 that NoReaderWritesOrReportsDoneWhatTheStoreLost adds
// after the save, which no file holds.
constexpr int kUnsavedScene = 3;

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
        {"player program export", true,
         [](TRun& R) {
             // A player of its own, so that the export reaches the frames.
             static const uint8_t player[64] = {'M', 'Z'};
             SetPlayerResource(player, sizeof player);
             return R.Session->ExportPlayerExe(R.Folder.Dir() + "show.exe", 0);
         }},
        {"VID save of the shown scene", true,
         [](TRun& R) {
             // The scene of the last frames stored, shown.
             R.Editors.Show.Layers.GetLayer(0)->Visible = false;
             TFrameDataLayer& layer = *R.Editors.Show.Layers.GetLayer(1);
             layer.Visible = true;
             layer.ClearSelection();
             layer.GetSection(kUnsavedScene)->Selected = true;
             return R.Session->SaveShownScene(R.Folder.Dir() + "scene.vid");
         }},
        {"AVI export", true,
         [](TRun& R) {
             // The scene of the last frames stored: lost by every way.
             TFrameDataLayer& layer = *R.Editors.Show.Layers.GetLayer(1);
             layer.GetSection(kUnsavedScene)->Selected = true;
             std::string error;
             const bool done = SaveAvi(R.Folder.Dir() + "show.avi", R.Editors.Show.Layers, layer, TAviExport{}, error);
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
                // A frame no file holds, in a scene of its own that no file
                // holds (one put in between a file's frames would be taken
                // out): the files give back the others, not this one, in the
                // scene the scene readers below write.
                TFrameDataLayer& layer = *run.Editors.Show.Layers.GetLayer(1);
                ASSERT_EQ(layer.Count(), kUnsavedScene);
                auto* scene = static_cast<TSectionCompress*>(layer.GetSection(kUnsavedScene - 1)->CloneEmpty());
                scene->Selected = false;
                layer.AddSection(scene);
                scene->AddFrame(SeededFrame(64, 48, 99));
                scene->CommitFrame();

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
        // The file holds a show before this one: no file holds its frames.
        ASSERT_TRUE(run.Session->SaveProject(run.Own));
        run.Editors.Show.Fill(1);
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

namespace {

// The frame generator's show with its frames in Memhold's store: W x H frames
// of red 10, 20, 30, every one of them lost by the time a row looks.
struct TLostPattern {
    static constexpr int32_t W = 64, H = 48;
    TListFactoryScope Lists;
    TEnvVar Env{"GLIMORA_BLOCK_STORE", nullptr};
    TTempFolder Folder;
    TSettings Settings{Folder.Dir() + "Glimora.ini"};
    TScriptedPrompts Prompts;
    std::unique_ptr<TFrameCreateModel> M;

    TLostPattern()
    {
        SetSettings(&Settings);
        TCustomRealloc* map = StartMemholdStore();
        M = std::make_unique<TFrameCreateModel>();
        M->Setup();
        M->NewPattern(W, H);
        M->Hooks.EffectPalette = [] { return TColorArray{RGB(0, 200, 0)}; };
        AddNumberedFrames(Scene(), W, H, 3);
        M->UpdateFrameCount();
        // No frame is in hand: every read below goes to the store.
        Scene().DropWorkFrame();
        KillMemhold(map);
    }
    ~TLostPattern()
    {
        M.reset();
        FinalizeBlockStore();
        SetSettings(nullptr);
    }
    TSection& Scene() { return *M->CurrentSection(); }
    TPlainFrameGrid& Grid() { return static_cast<TPlainFrameGrid&>(M->Grid()); }
    int32_t Lost() const { return LostFramesCount(*M->FLayers); }
    // Whether the grid's picture at cell (X, Y) is black.
    bool ShownBlack(int32_t X, int32_t Y) { return (Grid().FFrameBitmap.Pixel(X, Y) & 0xFFFFFF) == 0; }
};

}  // namespace

// Yes stores anew only what is gone: the frame being edited keeps its edit,
// and one read whole before the loss keeps its pixels, whether the question
// came at once or with a save; every other lost frame turns black.
TEST(LostBlocks, YesKeepsTheEditOfTheFrameBeingEdited)
{
    struct TCase {
        const char* Name;
        bool Edited;
        bool BySave;
    };
    const TCase cases[] = {
        {"edited, asked at once", true, false},
        {"edited, asked by a save", true, true},
        {"read whole, asked at once", false, false},
        {"read whole, asked by a save", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
        TCustomRealloc* map = StartMemholdStore();
        {
            TRun run;
            // Never saved: no file holds the show's frames.
            run.Editors.Show.Fill(1);
            TSection* scene = run.Editors.Show.Layers.GetLayer(0)->GetSection(1);
            TFrameData* frame = scene->GetFrame(1);
            if (c.Edited) {
                for (size_t i = 0; i < frame->ByteSize(); i += 5)
                    frame->Bits[i] ^= 0x5A;
                frame->Changed();
            }
            const Bytes held(frame->Bits, frame->Bits + frame->ByteSize());
            KillMemhold(map);
            ASSERT_EQ(FindLostFrames(run.Editors.Show.Layers).size(), 2u);

            run.Prompts.Answers = {TPromptAnswer::Yes};
            if (!c.BySave) {
                EXPECT_TRUE(OfferReplaceLostFrames(run.Editors.Show.Layers));
                EXPECT_EQ(Bytes(frame->Bits, frame->Bits + frame->ByteSize()), held);
            }
            ASSERT_TRUE(run.Session->SaveProject(run.Own));
            EXPECT_EQ(run.Prompts.Shown.size(), 1u);
            EXPECT_TRUE(FindLostFrames(run.Editors.Show.Layers).empty());

            TShowObjects back;
            TQXFile file;
            file.FShow = &back.Movie;
            ASSERT_TRUE(file.LoadFromFile(run.Own).Ok());
            TSection* saved = back.Layers.GetLayer(0)->GetSection(1);
            const TFrameData* kept = saved->GetFrame(1);
            EXPECT_EQ(Bytes(kept->Bits, kept->Bits + kept->ByteSize()), held);
            EXPECT_TRUE(AllBlack(*saved->GetFrame(0)));
        }
        FinalizeBlockStore();
    }
}

// Every view over a lost frame paints it black and raises nothing; the read
// of writers and editors still raises.
TEST(LostBlocks, ViewsPaintALostFrameBlackWithoutRaising)
{
    struct TView {
        const char* Name;
        std::function<void(TLostPattern&)> Show;
        std::function<bool(TLostPattern&)> Black;
    };
    const std::vector<TView> views = {
        {"a region-mode preview tick",
         [](TLostPattern& P) {
             P.Grid().FRegionMode = true;
             P.M->SetTimelinePos(2);
             P.M->InstallPreview(CheckerSection(TLostPattern::W, TLostPattern::H, 3));
             P.M->RestartPreview();
             P.M->SetPlaying(true);
             // Effect frames 1 and 2; a third tick would show the blank after them.
             for (int i = 0; i < 2; ++i)
                 P.M->Timer1Timer();
         },
         // The effect's black lets the frame under it through.
         [](TLostPattern& P) { return P.ShownBlack(1, 0) && !P.ShownBlack(0, 0); }},
        {"the frame bar", [](TLostPattern& P) { P.M->SetScrollPosition(2); },
         [](TLostPattern& P) { return P.ShownBlack(0, 0) && P.ShownBlack(5, 7); }},
        {"the pixel readout",
         [](TLostPattern& P) {
             P.M->SetTimelinePos(2);
             P.M->ShowCellInfo(3, 4);
         },
         [](TLostPattern& P) { return P.M->ValueText() == "R: 0 G: 0 B: 0"; }},
    };
    for (const TView& view : views) {
        SCOPED_TRACE(view.Name);
        TLostPattern pattern;
        ASSERT_EQ(pattern.Lost(), 3);
        EXPECT_NO_THROW(view.Show(pattern));
        EXPECT_TRUE(view.Black(pattern));
        EXPECT_TRUE(pattern.Prompts.Shown.empty());
        EXPECT_EQ(pattern.Lost(), 3);
        EXPECT_THROW(pattern.Scene().GetFrame(2), EBlockLost);
    }
}

// The effect editor over lost frames: the preview runs over black, new
// frames go in beside the lost ones, and painting over the scene asks the
// question once; No adds nothing and Yes paints over black frames.
TEST(LostBlocks, TheEffectEditorPreviewsAndCommitsOverLostFrames)
{
    struct TCase {
        const char* Name;
        int32_t Mode;
        std::vector<TPromptAnswer> Answers;
        bool Added;
        int32_t LostAfter;
    };
    const TCase cases[] = {
        {"insert", 0, {}, true, 3},
        {"append", 1, {}, true, 3},
        {"over the scene, No", 2, {TPromptAnswer::No}, false, 3},
        {"over the scene, Yes", 2, {TPromptAnswer::Yes}, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLostPattern pattern;
        TFrameCreateModel& m = *pattern.M;
        m.FInsertMode = c.Mode;
        m.SetTimelinePos(1);
        TActionParams move;
        move.ActionType = 0;
        move.SubType = 0;
        move.Step = 8;
        m.FUseLength = false;
        EXPECT_NO_THROW(m.PreviewEffect(move));
        ASSERT_NE(m.FPreview, nullptr);
        const int32_t made = m.FPreview->Count();
        ASSERT_GT(made, 0);
        // The background the effect runs over is the lost frame: black.
        ASSERT_NE(m.PreviewBackground(), nullptr);
        EXPECT_EQ(m.PreviewBackground()->Pixel(0, 0) & 0xFFFFFF, 0u);
        m.SetPlaying(true);
        EXPECT_NO_THROW(m.Timer1Timer());

        pattern.Prompts.Answers.assign(c.Answers.begin(), c.Answers.end());
        EXPECT_NO_THROW(m.CommitPreview(true));
        ASSERT_EQ(pattern.Prompts.Shown.size(), c.Answers.size());
        if (!c.Answers.empty()) {
            const std::string named = LangStr(SFramesLost).substr(0, 15);
            EXPECT_NE(pattern.Prompts.Shown[0].Text.find(named), std::string::npos);
        }
        EXPECT_EQ(pattern.Lost(), c.LostAfter);
        const int32_t count = pattern.Scene().Count();
        EXPECT_EQ(count, !c.Added ? 3 : c.Mode == 2 ? std::max(3, 1 + made) : 3 + made);
        if (c.Mode != 2 || c.Added) {
            // The frames the effect made read back whole.
            const int32_t first = c.Mode == 1 ? 3 : c.Mode == 0 ? 2 : 1;
            const TFrameData* f = nullptr;
            EXPECT_NO_THROW(f = pattern.Scene().GetFrame(first));
            ASSERT_NE(f, nullptr);
        }
    }
}

namespace {

// Count frames of their own colours added to the simple edition's scene.
void AddFilledFrames(TMainFrm& Host, int32_t Count)
{
    for (int32_t i = 0; i < Count; ++i) {
        auto* f = new TFrameData(Host.FCurrentLayer->Height, Host.FCurrentLayer->Width);
        f->Fill(RGB(uint8_t(40 + i), 90, 30));
        Host.CurrentSection()->AddFrame(f);
    }
    Host.UpdateFrameScrollRange();
}

}  // namespace

// The simple edition's close after No: one question names the lost frames
// and what stays; Cancel keeps the window, No ends and writes nothing, Yes
// ends with black frames in the lost ones' place.
TEST(LostBlocks, TheSimpleEditionsCloseAfterNoEndsWhenTheUserSaysSo)
{
    struct TCase {
        const char* Name;
        TPromptAnswer Answer;
        bool Ends;
    };
    const TCase cases[] = {
        {"Cancel", TPromptAnswer::Cancel, false},
        {"No", TPromptAnswer::No, true},
        {"Yes", TPromptAnswer::Yes, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFreshHome home;
        TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
        TCustomRealloc* map = StartMemholdStore();
        {
            TScriptedPrompts prompts;
            TMainFrm host;
            host.Timer3->stop();
            const auto addFrames = [&](int32_t Count) { AddFilledFrames(host, Count); };
            addFrames(3);
            ASSERT_GT(host.FCurrentLayer->Width * host.FCurrentLayer->Height * 3, SmallFrameBytes);
            // The per-user file keeps these three; a fourth frame is a change.
            // The window is up for each close, as a user's is.
            host.show();
            ASSERT_TRUE(host.close());
            const Bytes kept = ReadFileBytes(host.FDefaultProjectPath);
            // A fourth frame in a scene of its own, which no file holds (one
            // put in between the file's frames would be taken out).
            TSection* added = host.CurrentSection()->CloneEmpty();
            added->Selected = false;
            const int addedAt = host.FCurrentLayer->AddSection(added);
            auto* fourth = new TFrameData(host.FCurrentLayer->Height, host.FCurrentLayer->Width);
            fourth->Fill(RGB(200, 90, 30));
            added->AddFrame(fourth);
            KillMemhold(map);
            const std::vector<TLostFrames> lost = FindLostFrames(*host.FLayers);
            ASSERT_EQ(lost.size(), 1u);
            EXPECT_EQ(lost[0].Count, 4);
            prompts.Answers = {TPromptAnswer::No};
            host.BlocksLost();
            ASSERT_EQ(prompts.Shown.size(), 1u);
            // The three the per-user file holds came back from it, asked
            // nothing; the fourth is the one no file holds.
            const std::vector<TLostFrames> left = FindLostFrames(*host.FLayers);
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].Count, 1);
            EXPECT_EQ(left[0].FirstScene, addedAt);
            EXPECT_EQ(left[0].FirstFrame, 0);

            prompts.Answers = {c.Answer};
            host.show();
            EXPECT_EQ(host.close(), c.Ends);
            EXPECT_EQ(host.CloseRefused(), !c.Ends);
            ASSERT_EQ(prompts.Shown.size(), 2u);
            const std::string& asked = prompts.Shown[1].Text;
            // One frame is asked about as one.
            EXPECT_EQ(asked, Format(LangStr(SEndWithLostFrame),
                                    {LostFramesMessage(left).Text(),
                                     Format(LangStr(SEndKeepsFile), {host.FDefaultProjectPath})}));
            EXPECT_EQ(prompts.Shown[1].Buttons, TPromptButtons::YesNoCancel);
            if (c.Answer != TPromptAnswer::Yes) {
                EXPECT_EQ(ReadFileBytes(host.FDefaultProjectPath), kept);
                EXPECT_EQ(FindLostFrames(*host.FLayers).size(), 1u);
            } else {
                EXPECT_TRUE(FindLostFrames(*host.FLayers).empty());
                TShowObjects back;
                TQXFile file;
                file.FShow = &back.Movie;
                ASSERT_TRUE(file.LoadFromFile(host.FDefaultProjectPath).Ok());
                TSection* scene = back.Layers.GetLayer(0)->GetSection(addedAt);
                ASSERT_EQ(scene->Count(), 1);
                EXPECT_TRUE(AllBlack(*scene->GetFrame(0)));
            }
        }
        FinalizeBlockStore();
    }
}

// Memhold ended and no store takes the frames the per-user file holds: no
// save can write the show, so the simple edition's close never offers black
// frames or tells a save that failed; Yes ends without saving and leaves the
// file as it was, No keeps the window. A frame added since the file, which
// no file holds, is taken out and told.
TEST(LostBlocks, TheSimpleEditionsCloseWhileNoStoreTakesTheFramesEndsUnsavedOrStays)
{
    for (const TPromptAnswer answer : {TPromptAnswer::No, TPromptAnswer::Yes}) {
        SCOPED_TRACE(answer == TPromptAnswer::Yes ? "Yes" : "No");
        TFreshHome home;
        TEndingStore store;
        if (!store.Used())
            GTEST_SKIP() << "frames do not go to Memhold on this host";
        TScriptedPrompts prompts;
        TMainFrm host;
        host.Timer3->stop();
        AddFilledFrames(host, 3);
        host.show();
        ASSERT_TRUE(host.close());
        const Bytes kept = ReadFileBytes(host.FDefaultProjectPath);
        AddFilledFrames(host, 1);
        GetBlockStore().SetTempFileName(ExtractFilePath(host.FDefaultProjectPath) + "gone/blocks.dat");
        store.Map->Takes = false;
        KillMemhold(store.Map);
        prompts.Answers = {TPromptAnswer::Ok, answer};
        host.show();
        EXPECT_EQ(host.close(), answer == TPromptAnswer::Yes);
        ASSERT_EQ(prompts.Shown.size(), 2u);
        // The fourth frame, added after the file and held by none, is taken
        // out; the file's three stay lost, never offered as black.
        EXPECT_EQ(prompts.Shown[0].Text,
                  Format(LangStr(SFramesTakenOutOne), {host.FDefaultProjectPath, 1, 1, 4}) + "\n\n" +
                      Format(LangStr(SFramesHeldNotKept), {3, host.FDefaultProjectPath, GetBlockStore().LastError()}));
        EXPECT_EQ(prompts.Shown[1].Text, Format(LangStr(SEndShowUnsavable),
                                                {Format(LangStr(SEndKeepsFile), {host.FDefaultProjectPath})}));
        EXPECT_EQ(prompts.Shown[1].Buttons, TPromptButtons::YesNo);
        EXPECT_EQ(ReadFileBytes(host.FDefaultProjectPath), kept);
        EXPECT_EQ(FindLostFrames(*host.FLayers).front().Count, 3);
        // A window that stays shows the scene as it now is.
        if (answer == TPromptAnswer::No)
            EXPECT_EQ(host.bitScrollBar1->Max, FrameBarMax(3));
    }
}
