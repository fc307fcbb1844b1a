// The file a show was read from or written to is the block store's second
// source: what Memhold loses comes back from there, checked by its content
// key, with nothing asked. Frames changed since come back as the file holds
// them (the user is told), frames a file changed by another program no longer
// holds are not taken from it, and only frames no file ever held are offered
// as black. No answer and no save writes black over a frame a file holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EndingMemhold.h"
#include "FileBytes.h"
#include "MemholdShows.h"
#include "ScriptedPrompts.h"
#include "TestProjectEditors.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataCompress.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/MessageStrings.h"
#include "platform/Processes.h"
#include "platform/Settings.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/MediaImport.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "sources/video_import/MoveInputModel.h"

using namespace glimora;
using namespace glimora::test;

namespace {

constexpr int kFrames = 100;

// The global store made anew with a real Memhold store in place.
TMapRealloc* StartMemhold()
{
    FinalizeBlockStore();
    auto map = std::make_unique<TMapRealloc>(kPatient, kPatient);
    TMapRealloc* held = map.get();
    GetBlockStore().SetMapStore(std::move(map));
    return held;
}

// Memhold killed with SIGKILL and waited for; then the store looks, as the
// window's timer makes it look every second.
void KillMemhold(TMapRealloc& Map)
{
    GetBlockStore().FlushPending();
    auto memhold = TProcessHandle::Open(Map.Client().ServerPid());
    ASSERT_TRUE(memhold);
    memhold->Signal(SIGKILL);
    ASSERT_TRUE(memhold->WaitFor(kPatient));
    CheckBlockStore();
}

// A show of kFrames frames of noise in Memhold (64 x 64, each its own record
// in the file), two layers of the filled kind and 24 small frames the file
// packs together.
void MakeShow(TShowObjects& Show)
{
    Show.Fill(1);
    Show.Layers.AddLayer(NoiseSceneLayer(64, kFrames, 7)->Owner);
    Show.Layers.AddLayer(NoiseSceneLayer(16, 24, 8)->Owner);
}

// The noise scene of a show made by MakeShow.
TSectionCompress& NoiseScene(TFrameDataLayers& Layers)
{
    return *static_cast<TSectionCompress*>(Layers.GetLayer(2)->GetSection(0));
}

// The bytes of part Part of the project File, as its index gives them.
Bytes PartOf(const std::string& File, int Part)
{
    const Bytes b = ReadFileBytes(File);
    const uint32_t extra = U32At(b, 46);
    const size_t entry = 46 + 4 + extra + 4 + size_t(Part) * 12;
    const uint32_t offset = U32At(b, entry), length = U32At(b, entry + 4);
    return Bytes(b.begin() + offset, b.begin() + offset + length);
}

// Part: the longest run of Id's text between its placeholders, which a box
// that said it holds (Shown).
std::string Part(TLangString Id)
{
    const std::string text = LangStr(Id);
    std::string longest;
    size_t from = 0;
    for (size_t at; from <= text.size(); from = at + 2) {
        at = text.find('%', from);
        if (at == std::string::npos)
            at = text.size();
        if (at - from > longest.size())
            longest = text.substr(from, at - from);
    }
    return longest;
}

// Prompts that give every box its default answer: Yes where the box has it
// (the focused button of the lost-frames question), else Ok.
class TDefaultAnswers : public TScriptedPrompts {
public:
    TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption, TPromptButtons Buttons,
                             TPromptIcon Icon) override
    {
        Shown.push_back({Text, Caption, Buttons, Icon});
        return Buttons == TPromptButtons::Ok ? TPromptAnswer::Ok : TPromptAnswer::Yes;
    }
};

bool AllBlack(const TFrameData& Frame)
{
    return std::all_of(Frame.Bits, Frame.Bits + Frame.ByteSize(), [](uint8_t B) { return B == 0; });
}

// One case: what happens between the open and the kill, and what follows.
struct TCase {
    const char* Name;
    // The show is read from its file (false: made in the editors, never saved).
    bool Opened;
    // Runs after the open, before the kill; the show's file is given.
    std::function<void(TFrameDataLayers& Layers, const std::string& File)> Before;
    // Frames told as read back with their changes lost.
    int32_t Reverted;
    // Frames a changed file no longer holds.
    int32_t Refused;
    // Frames that no file holds: black ones are offered.
    int32_t Black;
    // The frames of the noise scene the file no longer holds.
    std::vector<int> Overwritten = {};
};

// Changes frames At of the noise scene as an editor does, then moves on to
// a frame it did not change, which stores the changes.
void ChangeFrames(TFrameDataLayers& Layers, const std::vector<int>& At)
{
    TSectionCompress& scene = NoiseScene(Layers);
    for (int i : At) {
        TFrameData* f = scene.GetFrame(i);
        for (size_t b = 0; b < f->ByteSize(); b += 7)
            f->Bits[b] ^= 0x5A;
        f->Changed();
    }
    scene.GetFrame(kFrames - 1);
}

// Another program writes Count bytes into the records of frames At in place;
// KeepTime: and puts the file's modification time back, so that its size
// and time say it is the file that was read.
void WriteIntoRecords(TFrameDataLayers& Layers, const std::string& File, const std::vector<int>& At, int Count = 2,
                      bool KeepTime = false)
{
    struct stat before {};
    ASSERT_EQ(::stat(File.c_str(), &before), 0);
    TSectionCompress& scene = NoiseScene(Layers);
    {
        std::fstream out(File, std::ios::binary | std::ios::in | std::ios::out);
        for (int i : At) {
            const TBlockOrigin origin = scene.GetRecord(i)->Block->Origin();
            ASSERT_TRUE(origin.Known());
            out.seekp(origin.Offset + 100);
            for (int b = 0; b < Count; ++b)
                out.put(char(b % 2 == 0 ? 0xA5 : 0x5A));
        }
    }
    if (KeepTime) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), times, 0), 0);
    }
}

// What tells that Count frames of File are no longer as they were, in the
// words for that many.
std::string FileChangedText(const std::string& File, int32_t Count)
{
    return Count == 1 ? Format(LangStr(SFramesFileChangedOne), {File})
                      : Format(LangStr(SFramesFileChanged), {File, Count});
}

// Whether the black-frames question came, for one frame or for several.
bool BlackOffered(const TScriptedPrompts& Prompts)
{
    return Shown(Prompts, Part(SReplaceLostFrames)) || Shown(Prompts, Part(SReplaceLostFrame));
}

// Model lists, a folder and settings of a test's own; let go at the end.
struct TOwnFolder {
    TListFactoryScope Lists;
    TTempFolder Folder;
    TSettings Settings{Folder.Dir() + "Glimora.ini"};
    TOwnFolder() { SetSettings(&Settings); }
    ~TOwnFolder() { SetSettings(nullptr); }
    TOwnFolder(const TOwnFolder&) = delete;
    TOwnFolder& operator=(const TOwnFolder&) = delete;
};

// One run over a real Memhold: a folder of its own, and the global store
// made anew with Memhold in place; all let go at the end.
struct TMemholdRun : TOwnFolder {
    TEnvVar Env{"GLIMORA_BLOCK_STORE", nullptr};
    TMapRealloc* Map = StartMemhold();
    TMemholdRun() = default;
    ~TMemholdRun() { FinalizeBlockStore(); }
};

// The show MakeShow makes, in Folder's show.zur as the program's own save
// writes it, and a session of its own that opens it again from there.
struct TSavedShow {
    std::string Own;
    // The layer stack as the file holds it, and the file's part that holds it.
    Bytes FileStack;
    Bytes LayerPart;
    TProjectEditorsDouble Editors;
    TProjectSession Session{Editors};
    TFrameDataLayers& Layers = Editors.Show.Layers;

    explicit TSavedShow(const TTempFolder& Folder) : Own(Folder.Dir() + "show.zur")
    {
        Session.FBackupFolder = Folder.Dir();
    }
    void SaveAndOpen()
    {
        {
            TProjectEditorsDouble maker;
            TProjectSession session(maker);
            session.FBackupFolder = Session.FBackupFolder;
            MakeShow(maker.Show);
            ASSERT_TRUE(session.SaveProject(Own));
        }
        FileStack = FileLayers(Own);
        LayerPart = PartOf(Own, 2);
        ASSERT_TRUE(Session.OpenProject(Own));
    }
};

// A show saved and opened again over a Memhold the test ends as it tells it
// to, with a folder and the default answers of its own.
struct TEndingRun : TOwnFolder {
    TEndingStore Store;
    TDefaultAnswers Prompts;
    TSavedShow Show{Folder};
};

// The model's layers written to File by the program's own save.
void SaveLayers(TFrameCreateModel& Model, const std::string& File)
{
    TLEDControlHelper wiring;
    TQxMovie movie;
    movie.FFrameData = Model.FLayers.get();
    movie.FControllerSet = &wiring;
    TQXFile file;
    file.FShow = &movie;
    file.SaveToFile(File);
    // Lent for the save only: the document would free them when it goes.
    movie.FFrameData = nullptr;
    movie.FControllerSet = nullptr;
}

// A pattern editor with one scene of Count frames of noise, W x H.
std::unique_ptr<TFrameCreateModel> ModelWithFrames(int32_t W, int32_t H, int Count, int Seed)
{
    auto m = std::make_unique<TFrameCreateModel>();
    m->Setup();
    m->NewPattern(W, H);
    TSection& scene = *m->CurrentSection();
    for (int i = 0; i < Count; ++i)
        scene.AddFrame(SeededFrame(W, H, Seed + i));
    m->UpdateFrameCount();
    return m;
}

}  // namespace

TEST(FramesFromFile, WhatMemholdLosesComesBackFromTheFileThatHoldsIt)
{
    const std::vector<TCase> cases = {
        {"opened, nothing changed", true, nullptr, 0, 0, 0},
        {"three frames changed and not saved", true,
         [](TFrameDataLayers& L, const std::string&) { ChangeFrames(L, {3, 40, 77}); }, 3, 0, 0},
        {"the file changed by another program after the open", true,
         [](TFrameDataLayers& L, const std::string& F) { WriteIntoRecords(L, F, {10, 11}); }, 0, 2, 2, {10, 11}},
        {"16 bytes of one record written over in place, the file's time put back", true,
         [](TFrameDataLayers& L, const std::string& F) { WriteIntoRecords(L, F, {10}, 16, true); }, 0, 1, 1, {10}},
        {"a show never saved", false, nullptr, 0, 0, kFrames + 12 + 24},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemholdRun run;
        if (!GetBlockStore().Is64())
            GTEST_SKIP() << "frames do not go to Memhold on this host";
        TMapRealloc* map = run.Map;
        {
            TDefaultAnswers prompts;
            // The file, as the program's own save writes it.
            TSavedShow show(run.Folder);
            if (c.Opened)
                ASSERT_NO_FATAL_FAILURE(show.SaveAndOpen());
            else
                MakeShow(show.Editors.Show);
            const std::string& own = show.Own;
            const Bytes& fileLayers = show.FileStack;
            const std::vector<Bytes> parts =
                c.Opened ? std::vector<Bytes>{PartOf(own, 2), PartOf(own, 3), PartOf(own, 4)} : std::vector<Bytes>{};
            TProjectSession& session = show.Session;
            TFrameDataLayers& layers = show.Layers;
            ASSERT_GE(NoiseScene(layers).Count(), kFrames);
            std::vector<Bytes> pixels;
            for (int i = 0; i < kFrames; ++i) {
                const TFrameData* f = NoiseScene(layers).GetFrame(i);
                pixels.emplace_back(f->Bits, f->Bits + f->ByteSize());
            }
            if (c.Before)
                c.Before(layers, own);
            GetBlockStore().FlushPending();
            ASSERT_GT(map->TotalSize(), int64_t(kFrames) * 64 * 64 * 3);
            KillMemhold(*map);
            ASSERT_FALSE(FindLostFrames(layers).empty());

            // What the window does once the store told it of lost blocks.
            session.OfferReplaceLostFrames();
            EXPECT_TRUE(FindLostFrames(layers).empty());
            EXPECT_EQ(BlackOffered(prompts), c.Black > 0);
            // Told: how many frames lost their changes, the first of them
            // (layer 3, scene 1, frame 4), the file they came from.
            EXPECT_EQ(Shown(prompts, Part(SFramesChangesLost)), c.Reverted > 0);
            if (c.Reverted > 0)
                EXPECT_TRUE(Shown(prompts, Format(LangStr(SFramesChangesLost), {c.Reverted, own, 3, 1, 4})));
            // Told as the file's change, whatever its size and time say.
            EXPECT_EQ(Shown(prompts, Part(SFramesFileChanged)) || Shown(prompts, Part(SFramesFileChangedOne)),
                      c.Refused > 0);
            if (c.Refused > 0)
                EXPECT_TRUE(Shown(prompts, FileChangedText(own, c.Refused)));

            if (c.Refused > 0) {
                // The frames the file no longer holds are black; every other
                // one reads as before.
                for (int i = 0; i < kFrames; ++i) {
                    const TFrameData* now = NoiseScene(layers).GetFrame(i);
                    if (std::count(c.Overwritten.begin(), c.Overwritten.end(), i) > 0)
                        EXPECT_TRUE(AllBlack(*now)) << i;
                    else
                        EXPECT_EQ(Bytes(now->Bits, now->Bits + now->ByteSize()), pixels[size_t(i)]) << i;
                }
                EXPECT_TRUE(session.SaveProject(own));
                continue;
            }
            if (!c.Opened) {
                // Black, but for the frame in hand (read whole before the
                // loss), which keeps its pixels.
                for (int i = 0; i < kFrames - 1; ++i)
                    EXPECT_TRUE(AllBlack(*NoiseScene(layers).GetFrame(i))) << i;
                const TFrameData* last = NoiseScene(layers).GetFrame(kFrames - 1);
                EXPECT_EQ(Bytes(last->Bits, last->Bits + last->ByteSize()), pixels.back());
                EXPECT_TRUE(session.SaveProject(own));
                continue;
            }
            // Every frame reads as the file holds it, and a save over its own
            // name writes the file's layer stack, controllers and play data.
            EXPECT_EQ(LayersBytes(layers), fileLayers);
            ASSERT_TRUE(session.SaveProject(own));
            EXPECT_EQ(PartOf(own, 2), parts[0]);
            EXPECT_EQ(PartOf(own, 3), parts[1]);
            EXPECT_EQ(PartOf(own, 4), parts[2]);
        }
    }
}

// The frame generator's undo steps and clipboard across the kill: a step and
// a clipboard whose frames a file holds come back from it; a step holding a
// frame no file holds is dropped, told, and never undoes to black.
TEST(FramesFromFile, UndoStepsAndTheClipboardComeBackFromTheFile)
{
    constexpr int32_t W = 64, H = 48;
    TMemholdRun run;
    if (!GetBlockStore().Is64())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    TMapRealloc* map = run.Map;
    TTempFolder& folder = run.Folder;
    {
        TDefaultAnswers prompts;
        std::unique_ptr<TFrameCreateModel> m = ModelWithFrames(W, H, 4, 20);
        TSection& scene = *m->CurrentSection();
        scene.GetFrame(3);
        // The show saved: a file holds its frames.
        SaveLayers(*m, folder.Dir() + "show.zur");
        const Bytes saved = LayersBytes(*m->FLayers);
        std::vector<Bytes> pixels;
        for (int i = 0; i < 4; ++i)
            pixels.emplace_back(scene.GetFrame(i)->Bits, scene.GetFrame(i)->Bits + scene.GetFrame(i)->ByteSize());

        // A step of the saved frames, two of them on the clipboard; then an
        // edit no file holds, with a step of its own, and another edit.
        ASSERT_TRUE(m->SaveUndo());
        m->CopyFrames(1, 2);
        for (const uint8_t value : {0x11, 0x22}) {
            TFrameData* f = scene.GetFrame(0);
            std::fill(f->Bits, f->Bits + f->ByteSize(), value);
            f->Changed();
            scene.GetFrame(3);
            if (value == 0x11)
                ASSERT_TRUE(m->SaveUndo());
        }
        ASSERT_EQ(m->History().UndoCount(), 2);
        KillMemhold(*map);
        ASSERT_FALSE(FindLostFrames(*m->FLayers).empty());

        // What the window does once the store told it of lost blocks.
        m->BringBackHeldFrames();
        OfferReplaceLostFrames(*m->FLayers);
        EXPECT_TRUE(FindLostFrames(*m->FLayers).empty());
        EXPECT_TRUE(Shown(prompts, LangStr(SUndoStepsDroppedOne)));
        EXPECT_FALSE(BlackOffered(prompts));
        EXPECT_EQ(m->History().UndoCount(), 1);
        // The edit no file held came back as the file holds the frame.
        EXPECT_EQ(LayersBytes(*m->FLayers), saved);

        // The step left undoes to the saved frames, and the clipboard pastes
        // the saved frames it holds.
        std::fill(scene.GetFrame(2)->Bits, scene.GetFrame(2)->Bits + 9, 0x33);
        scene.GetFrame(2)->Changed();
        scene.GetFrame(3);
        m->Undo();
        EXPECT_EQ(LayersBytes(*m->FLayers), saved);
        TSection& back = *m->CurrentSection();
        ASSERT_TRUE(m->PasteInsert(0, 1, 0));
        ASSERT_EQ(back.Count(), 6);
        // Pasted behind the frame at 0.
        for (int i = 0; i < 2; ++i) {
            const TFrameData* f = back.GetFrame(1 + i);
            EXPECT_EQ(Bytes(f->Bits, f->Bits + f->ByteSize()), pixels[size_t(1 + i)]) << i;
        }
        m.reset();
    }
}

// Memhold ends again while the frames come back, taking those brought back
// before with it: they are read from the file again, and none is offered as
// black.
TEST(FramesFromFile, FramesLostAgainWhileTheyComeBackAreReadAgain)
{
    TEndingRun run;
    if (!run.Store.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    ASSERT_NO_FATAL_FAILURE(run.Show.SaveAndOpen());
    KillMemhold(*run.Store.Map);
    ASSERT_FALSE(FindLostFrames(run.Show.Layers).empty());
    // Ended again before the 30th of the frames written back.
    run.Store.Map->Arm(30, false);
    run.Show.Session.OfferReplaceLostFrames();
    EXPECT_EQ(run.Store.Map->Ends, 1);
    EXPECT_TRUE(FindLostFrames(run.Show.Layers).empty());
    EXPECT_FALSE(BlackOffered(run.Prompts));
    EXPECT_EQ(LayersBytes(run.Show.Layers), run.Show.FileStack);
}

namespace {

// A source putting three frames of its own into the scene at frame 1, in the
// editor's Overwrite (true) or Insert mode, each as the editor runs it.
struct TSourceCase {
    const char* Name;
    std::function<void(TFrameCreateModel& Model, bool Overwrite)> Place;
    // The frames put in differ from those there before.
    bool Changes = true;
    // The frames put in are frames copied from the file, which holds them.
    bool FromFile = false;
};

// Three frames of noise no file holds, the scene's size.
std::unique_ptr<TSectionCompress> NewFrames(TFrameCreateModel& Model)
{
    const TSection& scene = *Model.CurrentSection();
    auto frames = std::unique_ptr<TSectionCompress>(static_cast<TSectionCompress*>(NewSectionFor(Model.FActiveLayer)));
    for (int i = 0; i < 3; ++i)
        frames->AddFrame(SeededFrame(scene.FrameWidth, scene.FrameHeight, 90 + i));
    return frames;
}

void EffectCommit(TFrameCreateModel& Model, bool Overwrite)
{
    Model.FInsertMode = Overwrite ? 2 : 0;
    Model.SetTimelinePos(1);
    Model.InstallPreview(NewFrames(Model));
    Model.CommitPreview(false);
}

// An effect of one colour: three equal frames, each over a different frame
// of the file. The step is undone and done again before the kill, so the
// frames are those the history kept of it.
void EqualFramesRedone(TFrameCreateModel& Model, bool Overwrite)
{
    Model.FInsertMode = Overwrite ? 2 : 0;
    Model.SetTimelinePos(1);
    const TSection& scene = *Model.CurrentSection();
    auto frames = std::unique_ptr<TSectionCompress>(static_cast<TSectionCompress*>(NewSectionFor(Model.FActiveLayer)));
    for (int i = 0; i < 3; ++i) {
        auto f = std::make_unique<TFrameData>(scene.FrameHeight, scene.FrameWidth);
        std::fill(f->Bits, f->Bits + f->ByteSize(), uint8_t(0x6C));
        frames->AddFrame(f.release());
    }
    Model.InstallPreview(std::move(frames));
    Model.CommitPreview(false);
    Model.Undo();
    Model.Redo();
}

void VideoImport(TFrameCreateModel& Model, bool Overwrite)
{
    Model.FInsertMode = Overwrite ? 2 : 0;
    Model.SetTimelinePos(1);
    TMediaImport import;
    Model.PrepareImport(import);
    const std::unique_ptr<TSectionCompress> frames = NewFrames(Model);
    import.BeforeImport();
    const TFrameImportResult done = RunFrameImport(
        *import.TargetSection, ImportPlacement(import, false), frames->Count(),
        [&](int32_t I, TFrameData& Frame) {
            Frame.Assign(*frames->GetFrame(I));
            return true;
        },
        nullptr, false, nullptr);
    import.AfterImport(done.Placed);
}

// A video of the very frames already there: put in place again, stored anew
// under handles of their own.
void VideoOfTheSameFrames(TFrameCreateModel& Model, bool Overwrite)
{
    Model.FInsertMode = Overwrite ? 2 : 0;
    Model.SetTimelinePos(1);
    TMediaImport import;
    Model.PrepareImport(import);
    std::vector<std::unique_ptr<TFrameData>> frames;
    for (int i = 1; i <= 3; ++i)
        frames.emplace_back(import.TargetSection->GetFrame(i)->Clone());
    import.BeforeImport();
    const TFrameImportResult done = RunFrameImport(
        *import.TargetSection, ImportPlacement(import, false), 3,
        [&](int32_t I, TFrameData& Frame) {
            Frame.Assign(*frames[size_t(I)]);
            return true;
        },
        nullptr, false, nullptr);
    import.AfterImport(done.Placed);
}

// Screen capture, the gallery, video documents and the Flash import place
// through the same placer as the video import, the gallery at the cursor.
void GalleryStyle(TFrameCreateModel& Model, bool Overwrite)
{
    ASSERT_TRUE(Model.SaveUndo());
    TPlacement p;
    p.Mode = Overwrite ? 2 : 0;
    p.Pos = 1;
    p.InsertAtPos = true;
    p.InsertWhenPastEnd = true;
    p.Rect = TRect{0, 0, Model.CurrentSection()->FrameWidth, Model.CurrentSection()->FrameHeight};
    const std::unique_ptr<TSectionCompress> frames = NewFrames(Model);
    PlaceSection(*Model.CurrentSection(), *frames, p);
    Model.UpdateFrameCount();
}

// Frames 5 to 7 copied, then pasted at 1: over the frames there (the block
// paste's overwrite) or behind it.
void Paste(TFrameCreateModel& Model, bool Overwrite)
{
    Model.CopyFrames(5, 3);
    if (Overwrite)
        Model.PasteOverwrite(1, 1, false, 0, 0);
    else
        ASSERT_TRUE(Model.PasteInsert(1, 1, 0));
}

// The editor's own edit: pixels changed where they are.
void OwnEdit(TFrameCreateModel& Model, bool Overwrite)
{
    ASSERT_TRUE(Model.SaveUndo());
    TSection& scene = *Model.CurrentSection();
    if (!Overwrite) {
        scene.InsertFrame(1, SeededFrame(scene.FrameWidth, scene.FrameHeight, 77));
        return;
    }
    for (int i = 1; i <= 3; ++i) {
        TFrameData* f = scene.GetFrame(i);
        std::fill(f->Bits, f->Bits + f->ByteSize(), uint8_t(0x40 + i));
        f->Changed();
    }
    scene.GetFrame(0);
}

}  // namespace

// Whatever source puts frames into a saved scene, Memhold's end takes nothing
// the file holds, and nothing is offered as black. Over the file's frames
// (Overwrite), they come back as the file holds them, told as changes lost;
// put in between them (Insert), the frames put in, which no file holds, are
// taken out and told, and frames pasted from the file's come back. Either way
// the default answers and a save over the same name leave the scene as its
// file holds it, and the step before the source undoes to the file's layer
// stack.
TEST(FramesFromFile, FramesEverySourcePutInPlaceComeBackAsTheFileHoldsThePlace)
{
    constexpr int32_t W = 64, H = 48;
    const std::vector<TSourceCase> sources = {
        {"the effect editor's commit", EffectCommit},
        {"an effect of equal frames, undone and done again", EqualFramesRedone},
        {"the video import", VideoImport},
        {"the video import of the frames already there", VideoOfTheSameFrames, false},
        {"the gallery's placement", GalleryStyle},
        {"paste and block paste of frames copied from the file", Paste, true, true},
        {"the editor's own edit", OwnEdit},
    };
    for (const TSourceCase& source : sources)
        for (const bool overwrite : {true, false}) {
            SCOPED_TRACE(std::string(source.Name) + (overwrite ? ", Overwrite" : ", Insert"));
            TMemholdRun run;
            if (!GetBlockStore().Is64())
                GTEST_SKIP() << "frames do not go to Memhold on this host";
            {
                TDefaultAnswers prompts;
                std::unique_ptr<TFrameCreateModel> m = ModelWithFrames(W, H, 8, 40);
                const std::string own = run.Folder.Dir() + "show.zur";
                SaveLayers(*m, own);
                const Bytes saved = LayersBytes(*m->FLayers);
                ASSERT_EQ(FileLayers(own), saved);

                source.Place(*m, overwrite);
                const Bytes placed = LayersBytes(*m->FLayers);
                EXPECT_EQ(placed != saved, source.Changes || !overwrite);
                ASSERT_GE(m->History().UndoCount(), 1);
                // The user looks at the first frame: the frame the editor
                // holds decoded keeps its pixels whatever happens below, and
                // here it is one the file holds.
                m->SetScrollPosition(0);
                m->ScrollBar1Change();
                KillMemhold(*run.Map);
                ASSERT_FALSE(FindLostFrames(*m->FLayers).empty());

                // What the window does once the store told it of lost blocks.
                m->BringBackHeldFrames();
                OfferReplaceLostFrames(*m->FLayers);
                m->UpdateFrameCount();
                EXPECT_TRUE(FindLostFrames(*m->FLayers).empty());
                EXPECT_FALSE(Shown(prompts, Part(SUndoStepsDropped)));
                EXPECT_FALSE(BlackOffered(prompts));
                EXPECT_EQ(Shown(prompts, Part(SFramesChangesLost)) || Shown(prompts, Part(SFramesChangesLostOne)),
                          overwrite && source.Changes);
                const bool takenOut = !overwrite && !source.FromFile;
                EXPECT_EQ(Shown(prompts, Part(SFramesTakenOut)) || Shown(prompts, Part(SFramesTakenOutOne)), takenOut);
                // Pasted in between as the file holds them, they come back;
                // every other source leaves the file's frames as it holds them.
                const Bytes expected = !overwrite && source.FromFile ? placed : saved;
                EXPECT_EQ(LayersBytes(*m->FLayers), expected);
                SaveLayers(*m, own);
                EXPECT_EQ(FileLayers(own), expected);

                ASSERT_TRUE(m->History().CanUndo());
                m->Undo();
                EXPECT_EQ(LayersBytes(*m->FLayers), saved);
                m.reset();
            }
        }
}

// A layer resized after the open (as a pattern file of another size resizes
// it), then Memhold's end: every frame that comes back has its layer's size,
// resized as the layer's frames were.
TEST(FramesFromFile, FramesOfAResizedLayerComeBackAtTheLayersSize)
{
    TMemholdRun run;
    if (!GetBlockStore().Is64())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    {
        TDefaultAnswers prompts;
        const std::string own = run.Folder.Dir() + "show.zur";
        {
            TShowObjects maker;
            maker.Layers.AddLayer(NoiseSceneLayer(96, 6, 3)->Owner);
            maker.Layers.AddLayer(NoiseSceneLayer(24, 6, 4)->Owner);
            TQXFile file;
            file.FShow = &maker.Movie;
            file.SaveToFile(own);
        }
        TShowObjects show;
        TQXFile file;
        file.FShow = &show.Movie;
        ASSERT_TRUE(file.LoadFromFile(own).Ok());
        TFrameDataLayers& layers = show.Layers;
        // Each layer halved, and what the user then sees of every frame.
        std::vector<Bytes> resized;
        for (int l = 0; l < layers.Count(); ++l) {
            TFrameDataLayer& layer = *layers.GetLayer(l);
            FitLayerSize(layer, layer.Width / 2, layer.Height / 2);
            for (int s = 0; s < layer.Count(); ++s)
                for (int f = 0; f < layer.GetSection(s)->Count(); ++f) {
                    const TFrameData* frame = layer.GetSection(s)->GetFrame(f);
                    resized.emplace_back(frame->Bits, frame->Bits + frame->ByteSize());
                }
        }
        KillMemhold(*run.Map);
        ASSERT_FALSE(FindLostFrames(layers).empty());
        OfferReplaceLostFrames(layers);
        EXPECT_TRUE(FindLostFrames(layers).empty());
        EXPECT_FALSE(BlackOffered(prompts));
        size_t at = 0;
        for (int l = 0; l < layers.Count(); ++l) {
            TFrameDataLayer& layer = *layers.GetLayer(l);
            for (int s = 0; s < layer.Count(); ++s) {
                auto& section = *static_cast<TSectionCompress*>(layer.GetSection(s));
                for (int f = 0; f < section.Count(); ++f, ++at) {
                    SCOPED_TRACE(Format("layer %d frame %d", {l, f}));
                    EXPECT_EQ(section.GetRecord(f)->Width, layer.Width);
                    EXPECT_EQ(section.GetRecord(f)->Height, layer.Height);
                    const TFrameData* frame = section.GetFrame(f);
                    ASSERT_EQ(frame->Width, layer.Width);
                    ASSERT_EQ(frame->Height, layer.Height);
                    // The file's frame resized as the layer's was: what the
                    // user had.
                    EXPECT_EQ(Bytes(frame->Bits, frame->Bits + frame->ByteSize()), resized[at]);
                }
            }
        }
        // A save and an open give the same frames.
        file.SaveToFile(own);
        EXPECT_EQ(FileLayers(own), LayersBytes(layers));
    }
}

// Memhold ends again and again while the frames come back, as under memory
// pressure, and is then left up: every frame the file holds comes back,
// nothing is asked or told, and a save over the file writes its layer stack
// as it was.
TEST(FramesFromFile, MemholdEndingAgainAndAgainWhileFramesComeBackOffersNoFrameTheFileHolds)
{
    TEndingRun run;
    if (!run.Store.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    ASSERT_NO_FATAL_FAILURE(run.Show.SaveAndOpen());
    KillMemhold(*run.Store.Map);
    ASSERT_FALSE(FindLostFrames(run.Show.Layers).empty());
    // Ended before every 20th frame written back, 14 times over: each
    // end takes what came back before it.
    run.Store.Map->Arm(20, true, 14);
    EXPECT_TRUE(run.Show.Session.OfferReplaceLostFrames());
    ASSERT_EQ(run.Store.Map->Ends, 14);
    EXPECT_TRUE(FindLostFrames(run.Show.Layers).empty());
    EXPECT_TRUE(run.Prompts.Shown.empty()) << run.Prompts.Shown.front().Text;
    EXPECT_EQ(LayersBytes(run.Show.Layers), run.Show.FileStack);
    ASSERT_TRUE(run.Show.Session.SaveProject(run.Show.Own));
    EXPECT_EQ(PartOf(run.Show.Own, 2), run.Show.LayerPart);
    EXPECT_EQ(FileLayers(run.Show.Own), run.Show.FileStack);
}

// Neither Memhold nor the block file takes the frames the file holds: they
// stay lost, are told as the file's, are never offered as black, and come
// back at the save once the store takes them again.
TEST(FramesFromFile, FramesTheFileHoldsThatNoStoreTakesComeBackAtTheNextSave)
{
    TEndingRun run;
    if (!run.Store.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    ASSERT_NO_FATAL_FAILURE(run.Show.SaveAndOpen());
    KillMemhold(*run.Store.Map);
    const std::vector<TLostFrames> lost = FindLostFrames(run.Show.Layers);
    ASSERT_FALSE(lost.empty());
    const int32_t count = LostFramesCount(run.Show.Layers);
    // Memhold takes nothing, and the block file cannot be made.
    run.Store.Map->Takes = false;
    GetBlockStore().SetTempFileName(run.Folder.Dir() + "gone/blocks.dat");
    EXPECT_FALSE(run.Show.Session.OfferReplaceLostFrames());
    EXPECT_FALSE(BlackOffered(run.Prompts));
    ASSERT_EQ(run.Prompts.Shown.size(), 1u);
    EXPECT_EQ(run.Prompts.Shown.front().Text,
              Format(LangStr(SFramesHeldNotKept), {count, run.Show.Own, GetBlockStore().LastError()}));
    EXPECT_EQ(FindLostFrames(run.Show.Layers).size(), lost.size());

    // The store takes blocks again: the save brings them back first.
    run.Store.Map->Takes = true;
    GetBlockStore().SetTempFileName("");
    ASSERT_TRUE(run.Show.Session.SaveProject(run.Show.Own));
    EXPECT_FALSE(BlackOffered(run.Prompts));
    EXPECT_TRUE(FindLostFrames(run.Show.Layers).empty());
    EXPECT_EQ(PartOf(run.Show.Own, 2), run.Show.LayerPart);
    EXPECT_EQ(LayersBytes(run.Show.Layers), run.Show.FileStack);
}

// Memhold ends while nothing can be stored, after the frames that came back
// before went to it: those it takes are read from the file too, stay lost
// with the others, and none is offered as black.
TEST(FramesFromFile, FramesMemholdTakesWhileNoStoreTakesAnyAreNeverOfferedAsBlack)
{
    TEndingRun run;
    if (!run.Store.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    ASSERT_NO_FATAL_FAILURE(run.Show.SaveAndOpen());
    KillMemhold(*run.Store.Map);
    const int32_t count = LostFramesCount(run.Show.Layers);
    ASSERT_GT(count, 5);
    // The block file cannot be made. Memhold ends before the fifth frame
    // written back; from then on no store takes any, and the Memhold
    // that took the rest ends at the end of the pass that turns to the
    // block file.
    GetBlockStore().SetTempFileName(run.Folder.Dir() + "gone/blocks.dat");
    run.Store.Map->Arm(5, false);
    run.Store.Map->AtCheck = [&] {
        run.Store.Map->Takes = false;
        run.Store.Map->EndAtFlush = 2;
    };
    EXPECT_FALSE(run.Show.Session.OfferReplaceLostFrames());
    EXPECT_EQ(run.Store.Map->Ends, 2);
    EXPECT_FALSE(BlackOffered(run.Prompts));
    ASSERT_EQ(run.Prompts.Shown.size(), 1u);
    EXPECT_EQ(run.Prompts.Shown.front().Text,
              Format(LangStr(SFramesHeldNotKept), {count, run.Show.Own, GetBlockStore().LastError()}));

    // Once the store takes blocks again, the save brings every one back.
    run.Store.Map->Takes = true;
    GetBlockStore().SetTempFileName("");
    ASSERT_TRUE(run.Show.Session.SaveProject(run.Show.Own));
    EXPECT_FALSE(BlackOffered(run.Prompts));
    EXPECT_TRUE(FindLostFrames(run.Show.Layers).empty());
    EXPECT_EQ(LayersBytes(run.Show.Layers), run.Show.FileStack);
    EXPECT_EQ(FileLayers(run.Show.Own), run.Show.FileStack);
}

namespace {

// A pattern editor of eight frames of noise, saved to Own.
std::unique_ptr<TFrameCreateModel> SavedModel(const std::string& Own)
{
    std::unique_ptr<TFrameCreateModel> m = ModelWithFrames(64, 48, 8, 40);
    SaveLayers(*m, Own);
    return m;
}

}  // namespace

// An effect committed over the file's frames before the window answered the
// loss: frames put in between and lost are taken out first, which moves the
// frames behind them. The effect goes over no frame the user did not choose:
// the scene stays as its file holds it, shown anew, and the user commits
// again over the frames as they now stand.
TEST(FramesFromFile, AnEffectCommittedAfterFramesWereTakenOutChangesNoOtherFrame)
{
    TMemholdRun run;
    if (!GetBlockStore().Is64())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    TDefaultAnswers prompts;
    const std::string own = run.Folder.Dir() + "show.zur";
    std::unique_ptr<TFrameCreateModel> m = SavedModel(own);
    const Bytes saved = LayersBytes(*m->FLayers);
    OwnEdit(*m, false);
    m->UpdateFrameCount();
    m->SetScrollPosition(0);
    m->ScrollBar1Change();
    KillMemhold(*run.Map);
    ASSERT_FALSE(FindLostFrames(*m->FLayers).empty());

    // Over the last frame, the file's eighth, as the user sees it.
    m->FInsertMode = 2;
    m->SetTimelinePos(8);
    m->InstallPreview(NewFrames(*m));
    m->CommitPreview(false);
    EXPECT_TRUE(Shown(prompts, Part(SFramesTakenOutOne)));
    EXPECT_FALSE(BlackOffered(prompts));
    EXPECT_EQ(LayersBytes(*m->FLayers), saved);
    EXPECT_EQ(m->SceneFrameCount(), 8);
    EXPECT_LE(m->TimelinePos(), 7);
}

// Frames pasted in between from the clipboard of another editor (another
// run of the program over the same file), which are exactly frames the file
// holds, come back from it after Memhold's end, as frames pasted from this
// editor's own clipboard do: none is taken out or offered as black.
TEST(FramesFromFile, FramesPastedFromAnotherEditorsCopyOfTheFileComeBackFromIt)
{
    TMemholdRun run;
    if (!GetBlockStore().Is64())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    TDefaultAnswers prompts;
    const std::string own = run.Folder.Dir() + "show.zur";
    std::unique_ptr<TFrameCreateModel> m = SavedModel(own);
    ModelWithFrames(64, 48, 8, 40)->CopyFrames(5, 3);
    ASSERT_TRUE(m->PasteInsert(1, 1, 0));
    const Bytes placed = LayersBytes(*m->FLayers);
    ASSERT_EQ(m->CurrentSection()->Count(), 11);
    m->SetScrollPosition(0);
    m->ScrollBar1Change();
    KillMemhold(*run.Map);

    m->BringBackHeldFrames();
    OfferReplaceLostFrames(*m->FLayers);
    EXPECT_TRUE(FindLostFrames(*m->FLayers).empty());
    EXPECT_FALSE(Shown(prompts, Part(SFramesTakenOut)));
    EXPECT_FALSE(BlackOffered(prompts));
    EXPECT_EQ(LayersBytes(*m->FLayers), placed);
    SaveLayers(*m, own);
    EXPECT_EQ(FileLayers(own), placed);
}
