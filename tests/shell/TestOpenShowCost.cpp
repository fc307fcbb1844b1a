// What an open makes for a show, the window's own parts included. Shows that
// are small on disk but make much (many layers, large layers, a million
// unequal frames) and shows of unequal large frames, each a block of its own
// in the store, are saved by the program in
// the test and opened in the advanced window through its project session,
// each in a forked child under a limit on its address space: the show opens
// within the figure the open reckoned for it and a bound of seconds, or is
// refused naming both figures with the show before in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "BoundedMemory.h"
#include "BoundedTime.h"
#include "FileBytes.h"
#include "MemholdShows.h"
#include "ScriptedPrompts.h"
#include "ShellTestSupport.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataCompress.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/raster/LampDots.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "shell/App.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/NewFrame.h"

using namespace glimora;
using namespace glimora::test;

namespace {

constexpr size_t MiB = size_t(1) << 20;

void SaveShow(TShowObjects& Show, const std::string& Path)
{
    TQXFile file;
    file.FShow = &Show.Movie;
    file.SaveToFile(Path);
}

// A layer of Width x Height with one scene, no frame made for its size.
TSectionCompress* SceneLayer(TShowObjects& Show, int32_t Width, int32_t Height)
{
    auto* layer = new TFrameDataLayer;
    layer->Width = Width;
    layer->Height = Height;
    auto* scene = new TSectionCompress;
    scene->Owner = layer;
    scene->SetFrameSize(Width, Height);
    layer->AddSection(scene);
    Show.Layers.AddLayer(layer);
    return scene;
}

void AddBlackFrame(TSectionCompress& Scene)
{
    auto* black = new TFrameData(Scene.FrameHeight, Scene.FrameWidth);
    black->Clear();
    Scene.AddFrame(black);
}

// A frame of the scene's size whose record, of Kind, holds one byte.
void AddByteRecord(TSectionCompress& Scene, uint8_t Kind)
{
    auto* record = new TFrameDataCompress(Kind);
    record->SetSize(Scene.FrameWidth, Scene.FrameHeight);
    const uint8_t byte = 0;
    WriteFrameBlock(record->Block, &byte, 1);
    record->Size = 1;
    Scene.AddRecord(record);
}

// One frame of Side x Side whose record, of Kind, holds one byte; in each of
// Layers layers.
void SaveByteFrame(const std::string& Path, int32_t Side, uint8_t Kind, int32_t Layers = 1)
{
    TShowObjects show;
    for (int32_t i = 0; i < Layers; ++i)
        AddByteRecord(*SceneLayer(show, Side, Side), Kind);
    SaveShow(show, Path);
}

void SaveLargeLayers(const std::string& Path, int32_t Layers, int32_t Side)
{
    TShowObjects show;
    for (int32_t i = 0; i < Layers; ++i)
        AddBlackFrame(*SceneLayer(show, Side, Side));
    SaveShow(show, Path);
}

// Frames of 1 x 1, each unlike the one before it.
void SaveUnequalFrames(const std::string& Path, int32_t Frames)
{
    TShowObjects show;
    show.Layers.AddLayer(UnequalSceneLayer(Frames)->Owner);
    SaveShow(show, Path);
}

// Frames of Side x Side noise, each unlike every other: records of their own,
// each too large for the small-frame path.
void SaveNoiseFrames(const std::string& Path, int32_t Side, int32_t Frames)
{
    TShowObjects show;
    show.Layers.AddLayer(NoiseSceneLayer(Side, Frames, 1)->Owner);
    SaveShow(show, Path);
}

// One 1 x 1 layer of Scenes scenes, each of one frame unlike the others.
void SaveManyScenes(const std::string& Path, int32_t Scenes)
{
    TShowObjects show;
    TSectionCompress* first = SceneLayer(show, 1, 1);
    for (int32_t i = 0; i < Scenes; ++i) {
        TSectionCompress* scene = first;
        if (i > 0) {
            scene = new TSectionCompress;
            scene->Owner = first->Owner;
            scene->SetFrameSize(1, 1);
            first->Owner->AddSection(scene);
        }
        auto* f = new TFrameData(1, 1);
        f->Bits[0] = uint8_t(i);
        f->Bits[1] = uint8_t(i >> 8);
        scene->AddFrame(f);
        scene->CommitFrame();
    }
    SaveShow(show, Path);
}

// Both windows as the program makes them, the advanced one shown with a
// small show of its own opened: the show before.
struct TWindows {
    TWindows(const std::string& ShowBefore)
    {
        ObjectListFactory = CreateCObjectList;
        Host = std::make_unique<TMainFrm>();
        Host->Timer3->stop();
        Advanced = std::make_unique<TMainHighFrm>(Host.get());
        Advanced->show();
        Opened = Advanced->Project().OpenProject(ShowBefore);
        QApplication::processEvents();
    }
    ~TWindows()
    {
        Advanced.reset();
        Host.reset();
        FinalizeBlockStore();
    }
    TFrameDataLayers& Layers() { return *Advanced->FrameEditor().Model().FLayers; }

    TScriptedPrompts Prompts;
    std::unique_ptr<TMainFrm> Host;
    std::unique_ptr<TMainHighFrm> Advanced;
    bool Opened = false;
};

enum TOpenEnd {
    OpenedWithin = 0,
    RefusedWithFigures = 2,
    OpenedOverReckoning = 3,
    OpenedOtherwise = 4,
    RefusedOtherwise = 5,
    NoShowBefore = 6,
    NoPeak = 7,
    NoMemhold = 8
};

class OpenShowCostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(FFolder.Dir().empty());
        FShowBefore = FFolder.Dir() + "before.zur";
        Save(FShowBefore, [](const std::string& Path) {
            TShowObjects show;
            show.Fill(3, 8, 6);
            SaveShow(show, Path);
        });
    }

    // The program's save, made in a child so that this process never holds
    // its frames.
    void Save(const std::string& Path, const std::function<void(const std::string&)>& Make)
    {
        ASSERT_EQ(RunWithinSeconds(300,
                                   [&] {
                                       Make(Path);
                                       FinalizeBlockStore();
                                       return 0;
                                   }),
                  0)
            << Path;
    }

    TListFactoryScope FLists;
    TTempFolder FFolder;
    std::string FShowBefore;
};

}  // namespace

TEST_F(OpenShowCostTest, ShowsThatMakeMuchOpenWithinTheirReckoningOrAreRefusedWithBothFigures)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space limit and the resident figures do not hold under the sanitizers";
#else
    struct TRow {
        const char* Name;
        std::function<void(const std::string&)> Make;
        int32_t Layers;
        int32_t Frames;  // of the first layer's scene
        size_t Limit;
        unsigned Seconds;
    };
    // The bound of processor seconds is a hang guard, well above what each
    // open does (a few seconds at most); a busy machine does not stretch it.
    const TRow rows[] = {
        {"20,000 one-frame layers", [](const std::string& P) { SaveLargeLayers(P, 20000, 1); }, 20000, 1, 1536 * MiB,
         240},
        {"20,000 one-frame scenes of one layer", [](const std::string& P) { SaveManyScenes(P, 20000); }, 1, 1,
         1536 * MiB, 240},
        {"eight 4096 x 4096 layers", [](const std::string& P) { SaveLargeLayers(P, 8, 4096); }, 8, 1, 1536 * MiB,
         120},
        {"1,000,000 unequal 1 x 1 frames", [](const std::string& P) { SaveUnequalFrames(P, 1000000); }, 1, 1000000,
         1536 * MiB, 240},
        {"100 unequal 512 x 512 frames", [](const std::string& P) { SaveNoiseFrames(P, 512, 100); }, 1, 100,
         1536 * MiB, 120},
        {"10 unequal 1024 x 1024 frames", [](const std::string& P) { SaveNoiseFrames(P, 1024, 10); }, 1, 10,
         1536 * MiB, 120},
        {"1 unequal 1024 x 1024 frame", [](const std::string& P) { SaveNoiseFrames(P, 1024, 1); }, 1, 1,
         1536 * MiB, 120},
    };
    int n = 0;
    for (const TRow& row : rows) {
        const std::string path = FFolder.Dir() + "show-" + std::to_string(n++) + ".zur";
        Save(path, row.Make);
        // The frames in the block-table file here, then in Memhold as the
        // program keeps them: there Memhold's growth counts too, and the
        // channel both processes map once.
        for (const bool withMemhold : {false, true}) {
            const char* store = withMemhold ? "Memhold" : "the block-table file";
            int64_t needed = 0, room = 0;
            TMemoryPeak peak;
            size_t held = 0;
            const auto started = std::chrono::steady_clock::now();
            const int end = RunWithinMemory(
                row.Limit,
                [&] {
                    GuardWorkAgainstHang(row.Seconds);
                    std::optional<TMemholdWatch> memhold;
                    if (withMemhold && !memhold.emplace().Used())
                        return int(NoMemhold);
                    TWindows w(FShowBefore);
                    if (!w.Opened)
                        return int(NoShowBefore);
                    const Bytes before = LayersBytes(w.Layers());
                    // The figure the open reckons, as its refusal names it when
                    // the system says it has no room.
                    SetAvailableMemoryHook([] { return int64_t(0); });
                    TQXLoadResult refused;
                    const bool openedAtNoRoom = w.Advanced->Project().OpenProject(path, &refused);
                    SetAvailableMemoryHook(nullptr);
                    if (openedAtNoRoom || !RefusalFigures(refused.Reason, needed, room) ||
                        LayersBytes(w.Layers()) != before)
                        return int(RefusedOtherwise);
                    if (!ResetResidentPeak())
                        return int(NoPeak);
                    const size_t start = StatusBytes("VmRSS");
                    const int64_t memholdStart = memhold ? memhold->OwnResident() : 0;
                    TQXLoadResult result;
                    const bool opened = w.Advanced->Project().OpenProject(path, &result);
                    QApplication::processEvents();
                    held = StatusBytes("VmHWM") - start;
                    // Memhold gives back nothing while it takes a show's blocks.
                    if (memhold) {
                        memhold->Held();
                        held += size_t(std::max<int64_t>(memhold->OwnResident() - memholdStart, 0));
                    }
                    std::printf("%s, %s: reckoned at %lld MB; %s, peak %.1f MB over the start\n", row.Name, store,
                                static_cast<long long>(needed), opened ? "opened" : result.Reason.English().c_str(),
                                double(held) / MiB);
                    if (!opened) {
                        int64_t n2 = 0, r2 = 0;
                        return RefusalFigures(result.Reason, n2, r2) && n2 == needed && n2 > r2 &&
                                       LayersBytes(w.Layers()) == before
                                   ? int(RefusedWithFigures)
                                   : int(RefusedOtherwise);
                    }
                    TFrameDataLayers& layers = w.Layers();
                    if (layers.Count() != row.Layers || layers.GetLayer(0)->GetSection(0)->Count() != row.Frames ||
                        int(w.Advanced->FrameEditor().LayerTabs().size()) != row.Layers)
                        return int(OpenedOtherwise);
                    return int64_t(held) <= needed * int64_t(MiB) ? int(OpenedWithin) : int(OpenedOverReckoning);
                },
                &peak);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            EXPECT_TRUE(end == OpenedWithin || end == RefusedWithFigures)
                << row.Name << ", " << store << " ended " << end;
            std::printf("%s, %s: ended %s in %.1f s, file of %zu bytes\n", row.Name, store,
                        end == OpenedWithin ? "opened" : end == RefusedWithFigures ? "refused" : "otherwise", took,
                        size_t(std::filesystem::file_size(path)));
        }
    }
#endif
}

// A long open shows how far it is and offers Cancel until the read's last
// step, where the store has taken every frame of the read; Cancel up to there
// stops it with nothing told, the show before as it was and what the read
// gave the store given back. From there the line stays up, without Cancel,
// until the show is in the window.
TEST_F(OpenShowCostTest, ALongOpenShowsProgressAndCancelKeepsTheShowBefore)
{
    // What the user does when the line shows: a press of Cancel, or none.
    enum TAct { CancelWhileRead, CancelAtLastStep, WaitForTheWindow, EndRequestedWhileRead };
    struct TRow {
        const char* Name;
        int32_t Frames;
        TAct Act;
    };
    // 100,001 frames fill no whole batch of the Memhold store at the end:
    // some wait unsent until the read has the store take them.
    const TRow rows[] = {
        {"Cancel while the frames are read", 1000000, CancelWhileRead},
        {"Cancel at the last step, the frames in Memhold", 100001, CancelAtLastStep},
        {"no Cancel: the line stays up until the show is in the window", 100001, WaitForTheWindow},
        // From the main loop, as a user's system ends a session: the run
        // ends at once, not once the read is through.
        {"a termination request while the frames are read", 1000000, EndRequestedWhileRead},
    };
    for (const TRow& row : rows) {
        const std::string path = FFolder.Dir() + "long-" + std::to_string(row.Frames) + ".zur";
        if (!std::filesystem::exists(path))
            Save(path, [&](const std::string& P) { SaveUnequalFrames(P, row.Frames); });
        // A run the request ends from a dialog's loop leaves with 0 or 1:
        // this row's own outcome is told apart from that.
        const int done = row.Act == EndRequestedWhileRead ? 20 : 0;
        const int end = RunWithinSeconds(240, [&] {
            // Before any thread starts, as the program holds them back.
            std::optional<TUnaskedEndWatch> endWatch;
            if (row.Act == EndRequestedWhileRead)
                endWatch.emplace(BlockTerminationSignals());
            // The read of a million frames takes what it takes on a busy
            // machine: only a spin or a stop ends it.
            GuardWorkAgainstHang(600);
            TMemholdWatch memhold;
            if (!memhold.Used())
                return 10;
            TWindows w(FShowBefore);
            if (!w.Opened)
                return 1;
            const Bytes before = LayersBytes(w.Layers());
            const int64_t heldBefore = memhold.Held();
            // What a save of the show before writes, before the open.
            const std::string savedBefore = FFolder.Dir() + "saved-before.zur";
            if (!w.Advanced->Project().SaveProject(savedBefore))
                return 13;
            const size_t toldBefore = w.Prompts.Shown.size();
            int seen = -1;
            int64_t pendingAtLast = -1;
            bool placingSeen = false, cancelOffered = false;
            QString readingText;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* line = qobject_cast<QProgressDialog*>(top);
                    if (line == nullptr || !line->isVisible() || line->maximum() <= 0)
                        continue;
                    bool offered = false;
                    for (const QPushButton* b : line->findChildren<QPushButton*>())
                        offered = offered || b->isVisible();
                    if (readingText.isEmpty())
                        readingText = line->labelText();
                    if (line->labelText() != readingText) {
                        placingSeen = true;
                        cancelOffered = cancelOffered || offered;
                        continue;
                    }
                    if (row.Act == CancelWhileRead && line->value() > 0 && line->value() < line->maximum()) {
                        seen = line->value();
                        line->cancel();
                    } else if (row.Act == EndRequestedWhileRead && seen < 0 && line->value() > 0 &&
                               line->value() < line->maximum()) {
                        seen = line->value();
                        ::kill(::getpid(), SIGTERM);
                    } else if (row.Act == CancelAtLastStep && line->value() == line->maximum() && offered) {
                        seen = line->value();
                        pendingAtLast = memhold.Pending();
                        line->cancel();
                    }
                }
            });
            // Each pass of the window's events, as a user who watches.
            user.start(0);
            bool opened = false;
            if (row.Act == EndRequestedWhileRead) {
                QTimer::singleShot(0, [&] {
                    opened = w.Advanced->Project().OpenProject(path);
                    QCoreApplication::exit();
                });
                RunMainLoop();
                if (!RunEndsUnasked())
                    return 12;
            } else {
                opened = w.Advanced->Project().OpenProject(path);
            }
            user.stop();
            std::printf("%s: the line stood at %d of 1000 when Cancel was pressed\n", row.Name, seen);
            if (w.Prompts.Shown.size() != toldBefore)
                return 4;
            if (row.Act == WaitForTheWindow) {
                // Up, the user's words changed, no Cancel offered; gone once
                // the window holds the new show.
                if (!opened || !placingSeen || cancelOffered)
                    return 7;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (qobject_cast<QProgressDialog*>(top) != nullptr && top->isVisible())
                        return 8;
                return w.Layers().Count() == 1 && w.Layers().GetLayer(0)->GetSection(0)->Count() == row.Frames &&
                               w.Advanced->Project().ProjectFile() == path
                           ? 0
                           : 9;
            }
            if (opened)
                return 2;
            if (seen <= 0 || (row.Act == CancelWhileRead && seen >= 1000) || placingSeen)
                return 3;
            // Memhold took every frame of the read before its last step, and
            // has given them back.
            if (row.Act == CancelAtLastStep)
                std::printf("%s: %lld blocks unsent at the last step; Memhold held %lld bytes before, %lld after\n",
                            row.Name, static_cast<long long>(pendingAtLast), static_cast<long long>(heldBefore),
                            static_cast<long long>(memhold.Held()));
            if (row.Act == CancelAtLastStep && (pendingAtLast != 0 || memhold.Held() != heldBefore))
                return 11;
            if (LayersBytes(w.Layers()) != before ||
                int(w.Advanced->FrameEditor().LayerTabs().size()) != w.Layers().Count())
                return 5;
            // The show before is the window's still: it saves as it did
            // before the open, byte for byte.
            if (w.Advanced->Project().ProjectFile() != savedBefore)
                return 6;
            const std::string savedAfter = FFolder.Dir() + "saved-after.zur";
            if (!w.Advanced->Project().SaveProject(savedAfter))
                return 14;
            // Each save stamps its file with its own time and id.
            const auto unstamped = [](const std::string& Path) {
                std::vector<uint8_t> b = ReadFileBytes(Path);
                if (b.size() >= 38)
                    std::fill(b.begin() + 22, b.begin() + 38, uint8_t(0));
                return b;
            };
            return unstamped(savedAfter) == unstamped(savedBefore) ? done : 15;
        });
        EXPECT_EQ(end, done) << row.Name;
    }
}

// An open whose window pictures cannot be had is told and refused, the show
// before in place; so is a layer whose size no frame can have.
TEST_F(OpenShowCostTest, AnOpenWithoutRoomForItsPicturesOrWithNoFrameSizeIsToldAndKeepsTheShowBefore)
{
    struct TRow {
        const char* Name;
        std::function<void(const std::string&)> Make;
        size_t Limit;  // 0: none
        std::function<bool(const std::string&)> Told;
    };
    const TRow rows[] = {
        {"one 8000 x 8000 layer in 512 MB", [](const std::string& P) { SaveLargeLayers(P, 1, 8000); }, 512 * MiB,
         // Both figures, in the language in force.
         [](const std::string& T) {
             static const std::regex figures("[0-9]+ MB.*[^0-9][0-9]+ MB");
             return std::regex_search(T, figures);
         }},
        {"a layer of 2147483647 x 2147483647",
         [](const std::string& P) {
             TShowObjects show;
             auto* layer = new TFrameDataLayer;
             layer->Width = INT32_MAX;
             layer->Height = INT32_MAX;
             show.Layers.AddLayer(layer);
             SaveShow(show, P);
         },
         0, [](const std::string& T) { return T == LangStr(SProjectLayersDamaged); }},
        // Larger than any frame the program makes, stored in a byte: refused
        // at once, whatever the room.
        {"one 16,384 x 16,384 frame of one byte, kind 6", [](const std::string& P) { SaveByteFrame(P, 16384, 6); }, 0,
         [](const std::string& T) { return T == LangStr(SProjectLayersDamaged); }},
        {"one 16,384 x 16,384 frame of one byte, kind 8", [](const std::string& P) { SaveByteFrame(P, 16384, 8); }, 0,
         [](const std::string& T) { return T == LangStr(SProjectLayersDamaged); }},
        {"one 8,001 x 8,001 frame of one byte", [](const std::string& P) { SaveByteFrame(P, MaxFrameSide + 1, 8); }, 0,
         [](const std::string& T) { return T == LangStr(SProjectLayersDamaged); }},
    };
    int n = 0;
    for (const TRow& row : rows) {
#if defined(GLIMORA_SANITIZE)
        if (row.Limit > 0)
            continue;  // the address-space limit does not hold under the sanitizers
#endif
        const std::string path = FFolder.Dir() + "told-" + std::to_string(n++) + ".zur";
        Save(path, row.Make);
        const auto body = [&] {
            GuardWorkAgainstHang(120);
            TWindows w(FShowBefore);
            if (!w.Opened)
                return 1;
            const Bytes before = LayersBytes(w.Layers());
            const size_t toldBefore = w.Prompts.Shown.size();
            if (w.Advanced->Project().OpenProject(path))
                return 2;
            QApplication::processEvents();
            if (w.Prompts.Shown.size() != toldBefore + 1)
                return 3;
            const std::string told = w.Prompts.Shown.back().Text;
            std::printf("%s: %s\n", row.Name, told.c_str());
            if (!row.Told(told))
                return 4;
            return LayersBytes(w.Layers()) == before ? 0 : 5;
        };
        const int end = row.Limit > 0 ? RunWithinMemory(row.Limit, body) : RunWithinSeconds(120, body);
        EXPECT_EQ(end, 0) << row.Name;
    }
}

// The simple edition counts the frames its pages decode for showing as the
// advanced window does: three 8000 x 8000 layers stored in a byte each do
// not fit 768 MB, and are refused with both figures, in the user's language,
// on open and at start, the show before in place. Where the window's figure
// is left out of the reckoning (as one that misjudges would), the frame that
// cannot be made refuses the open before the show before is let go, and
// nothing ends the program.
TEST_F(OpenShowCostTest, TheSimpleEditionRefusesAShowWhosePicturesDoNotFitOnOpenAndAtStart)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space limit does not hold under the sanitizers";
#else
    const std::string path = FFolder.Dir() + "big.zur";
    Save(path, [](const std::string& P) { SaveByteFrame(P, 8000, 8, 3); });
    const Bytes file = ReadFileBytes(path);
    static const std::regex figures("[0-9]+ MB.*[^0-9][0-9]+ MB");
    constexpr size_t Budget = 768 * MiB;
    enum TWay { OnOpen, AtStart, PastTheReckoning };
    for (const TWay way : {OnOpen, AtStart, PastTheReckoning}) {
        SCOPED_TRACE(way == OnOpen ? "on open" : way == AtStart ? "at start" : "past the reckoning");
        TFreshHome home;
        const std::string own = home.Dir() + "/Glimora.zur";
        if (way == AtStart)
            std::filesystem::copy_file(path, own);
        for (const int32_t language : {1, 0, 2}) {  // English, 中文, 繁體
            if (way == PastTheReckoning && language != 1)
                continue;  // told in the same words as any want of memory
            const int end = RunWithinMemory(Budget, [&] {
                GuardWorkAgainstHang(120);
                TScriptedPrompts prompts;
                // The question to read the show again is answered No.
                prompts.Answers.assign(2, TPromptAnswer::No);
                TMainFrm host;
                host.Timer3->stop();
                host.SetLanguage(language);
                if (way != AtStart && !host.OpenProject(FShowBefore))
                    return 1;
                if (way == PastTheReckoning)
                    host.FLayers->ShowingCost = [](const TLoadCost&) { return int64_t(0); };
                const Bytes before = LayersBytes(*host.FLayers);
                if (way == AtStart)
                    host.BringBackLastShow();
                else if (host.OpenProject(path))
                    return 2;
                QApplication::processEvents();
                if (prompts.Shown.size() != 1)
                    return 3;
                const std::string told = prompts.Shown.back().Text;
                std::printf("%d: %s\n", language, told.c_str());
                const bool named = way == PastTheReckoning ? told.find(LangStr(SOutOfMemory)) != std::string::npos
                                                           : std::regex_search(told, figures);
                if (!named || (language != 1 && told.find("memory") != std::string::npos))
                    return 4;
                return LayersBytes(*host.FLayers) == before ? 0 : 5;
            });
            EXPECT_EQ(end, 0) << language;
        }
        if (way == AtStart) {
            EXPECT_EQ(ReadFileBytes(own), file);
        }
    }
#endif
}

// A paint whose frame cannot be made for want of memory leaves the view as
// it was and says so to its window, which tells the user; a frame that can
// be made paints.
TEST_F(OpenShowCostTest, AFrameAPaintCannotMakeLeavesTheViewAsItWas)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space limit does not hold under the sanitizers";
#else
    const int end = RunWithinMemory(64 * MiB, [] {
        GuardWorkAgainstHang(60);
        TShowObjects show;
        TSectionCompress* large = SceneLayer(show, 8000, 8000);
        AddByteRecord(*large, 8);
        TSectionCompress* small = SceneLayer(show, 2, 2);
        AddBlackFrame(*small);
        TBitmap32 view;
        view.SetSize(16, 16);
        view.Clear(0xFF123456);
        const TFramePosArray cells;
        if (PaintSectionFrame(view, show.Movie.PlayData(), cells, large, 0, TLampDotView{}))
            return 1;
        if (view.Pixel(5, 5) != 0xFF123456)
            return 2;
        return PaintSectionFrame(view, show.Movie.PlayData(), cells, small, 0, TLampDotView{}) ? 0 : 3;
    });
    EXPECT_EQ(end, 0);
#endif
}
