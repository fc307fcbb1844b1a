// Memhold ended while a show file is read, as a crash or the OOM killer ends
// it: the store lets go of every block that Memhold held, those the read had
// just stored among them. The show read is never put in place with frames
// lost: the open reads the file again into the store as it is now and the
// new show is whole, or, where Memhold ends under every read, the open is
// refused and the show before it stays. No one is asked to put black frames
// in the place of frames the file holds.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EndingMemhold.h"
#include "FreshHome.h"
#include "MemholdShows.h"
#include "ScriptedPrompts.h"
#include "TestProjectEditors.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/MessageStrings.h"
#include "platform/Processes.h"
#include "platform/Settings.h"
#include "shell/Main.h"
#include "shell/PlayerExe.h"
#include "shell/ProjectSession.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// When Memhold ends during the read of show B.
struct TEnd {
    const char* Name;
    // The block before whose write Memhold ends, counted in the blocks one
    // read of B writes (Count); Every: every such block, in every read.
    std::function<int32_t(int32_t Count)> At;
    bool Every;
};

const std::vector<TEnd>& Ends()
{
    static const std::vector<TEnd> ends = {
        {"before the read's first block", [](int32_t) { return 1; }, false},
        {"in the middle of the read", [](int32_t Count) { return Count / 2; }, false},
        {"before the read's last block", [](int32_t Count) { return Count; }, false},
        {"in every read", [](int32_t Count) { return Count / 3; }, true},
    };
    return ends;
}

// The files of both shows, written before any store of a case exists.
struct TShowFiles {
    TListFactoryScope Lists;
    TTempFolder Folder;
    std::string A = Folder.Dir() + "a.zur";
    std::string B = Folder.Dir() + "b.zur";
    std::string BPlayer = Folder.Dir() + "b.exe";

    TShowFiles()
    {
        SetPlayerResource(PEFixture().data(), PEFixture().size());
        WriteNoiseShow(A, 1);
        WriteNoiseShow(B, 2);
        WriteNoiseShow(BPlayer, 2, true);
        FinalizeBlockStore();
    }
    ~TShowFiles() { SetPlayerResource(nullptr, 0); }
};


// The opening words of the lost-frames question.
std::string LostFramesWords() { return LangStr(SFramesLost).substr(0, 15); }

// Checks what the open left in place: B whole when Memhold ended once; A as
// it was, and why in the language, when it ended under every read.
void ExpectOutcome(const TEnd& End, TEndingMemhold& Map, TFrameDataLayers& Layers, const Bytes& AWas,
                   const Bytes& BFile, const TScriptedPrompts& Prompts)
{
    if (!End.Every) {
        EXPECT_EQ(Map.Ends, 1);
        EXPECT_TRUE(FindLostFrames(Layers).empty());
        EXPECT_EQ(LayersBytes(Layers), BFile);
        EXPECT_FALSE(Shown(Prompts, LangStr(SFramesLostInRead)));
    } else {
        EXPECT_GE(Map.Ends, TQXFile::MostReads);
        EXPECT_EQ(LayersBytes(Layers), AWas);
        EXPECT_TRUE(Shown(Prompts, LangStr(SFramesLostInRead)));
    }
    EXPECT_FALSE(Shown(Prompts, LostFramesWords()));
}

// The advanced window's ways to replace the show by another file's.
struct TOpenWay {
    const char* Name;
    std::function<void(TProjectSession& Session, TSettings& Settings, const TShowFiles& Files)> Open;
};

const std::vector<TOpenWay>& OpenWays()
{
    static const std::vector<TOpenWay> ways = {
        {"project", [](TProjectSession& S, TSettings&, const TShowFiles& F) { S.OpenProject(F.B); }},
        {"player program", [](TProjectSession& S, TSettings&, const TShowFiles& F) { S.OpenPlayerExe(F.BPlayer); }},
        {"backup restore",
         [](TProjectSession& S, TSettings& Settings, const TShowFiles& F) {
             std::filesystem::copy_file(F.B, S.FBackupFolder + "0.zur");
             Settings.SetDataBuckFileBit(0, true);
             Settings.SetDataBuckFileBit(1, true);
             S.RestoreBackupProject();
         }},
    };
    return ways;
}

// Show A in place in an advanced session (in the block file where
// AInBlockFile, so that it outlives every Memhold), then Open run with
// Memhold set to end at At (Every: every At-th block); Check sees what the
// session shows after the window's answer to lost blocks.
void OpenOverA(TEndingStore& Store, const TShowFiles& Files, bool AInBlockFile, int32_t At, bool Every,
               const std::function<void(TProjectSession&, TSettings&)>& Open,
               const std::function<void(TFrameDataLayers& Layers, const Bytes& AWas, const TScriptedPrompts&)>& Check)
{
    TTempFolder folder;
    TSettings settings{folder.Dir() + "Glimora.ini"};
    SetSettings(&settings);
    TScriptedPrompts prompts;
    TProjectEditorsDouble editors;
    {
        TProjectSession session(editors);
        session.FBackupFolder = folder.Dir();
        Store.Map->Takes = !AInBlockFile;
        ASSERT_TRUE(session.OpenProject(Files.A));
        Store.Map->Takes = true;
        const Bytes aWas = LayersBytes(editors.Show.Layers);

        Store.Map->Arm(At, Every);
        Open(session, settings);
        Store.Map->Arm(0, false);
        // What the window does once the store told it of lost blocks.
        session.OfferReplaceLostFrames();
        Check(editors.Show.Layers, aWas, prompts);
    }
    SetSettings(nullptr);
}

}  // namespace

TEST(MemholdEndsDuringOpen, TheAdvancedOpenPutsTheShowInPlaceWholeOrKeepsTheOneBefore)
{
    const TShowFiles files;
    const Bytes bFile = FileLayers(files.B);
    for (const TOpenWay& way : OpenWays())
        for (const TEnd& end : Ends()) {
            SCOPED_TRACE(std::string(way.Name) + ", Memhold ended " + end.Name);
            TEndingStore store;
            if (!store.Used())
                GTEST_SKIP() << "frames do not go to Memhold on this host";
            const int32_t count = store.BlocksOfOneRead(files.B);
            ASSERT_GT(count, 6);
            // Where Memhold ends under every read, show A lives in the block
            // file: the show before the open can then stay whole.
            OpenOverA(
                store, files, end.Every, end.At(count), end.Every,
                [&](TProjectSession& Session, TSettings& Settings) { way.Open(Session, Settings, files); },
                [&](TFrameDataLayers& Layers, const Bytes& AWas, const TScriptedPrompts& Prompts) {
                    ExpectOutcome(end, *store.Map, Layers, AWas, bFile, Prompts);
                });
        }
}

// The simple edition's open, which the restore of its last show goes
// through too: one window a process, over every case.
TEST(MemholdEndsDuringOpen, TheSimpleEditionsOpenPutsTheShowInPlaceWholeOrKeepsTheOneBefore)
{
    const TShowFiles files;
    const Bytes bFile = FileLayers(files.B);
    TFreshHome home;
    std::ofstream(home.Dir() + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
    TScriptedPrompts prompts;
    auto host = std::make_unique<TMainFrm>();
    for (const TEnd& end : Ends()) {
        SCOPED_TRACE(std::string("Memhold ended ") + end.Name);
        TEndingStore store;
        if (!store.Used())
            GTEST_SKIP() << "frames do not go to Memhold on this host";
        const int32_t count = store.BlocksOfOneRead(files.B);
        ASSERT_GT(count, 6);
        prompts.Shown.clear();

        store.Map->Takes = !end.Every;
        ASSERT_TRUE(host->OpenProject(files.A));
        store.Map->Takes = true;
        const Bytes aWas = LayersBytes(*host->FLayers);

        store.Map->Arm(end.At(count), end.Every);
        EXPECT_EQ(host->OpenProject(files.B), !end.Every);
        store.Map->Arm(0, false);
        host->BlocksLost();
        ExpectOutcome(end, *store.Map, *host->FLayers, aWas, bFile, prompts);
    }
    host.reset();
}

// Show A in Memhold while Memhold ends under every read of show B: B is
// refused, and A's frames, lost with every Memhold, come back from A's file
// with nothing asked.
TEST(MemholdEndsDuringOpen, TheShowBeforeARefusedOpenComesBackFromItsFile)
{
    const TShowFiles files;
    const Bytes aFile = FileLayers(files.A);
    TEndingStore store;
    if (!store.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    const int32_t count = store.BlocksOfOneRead(files.B);
    ASSERT_GT(count, 6);
    OpenOverA(
        store, files, false, count / 3, true,
        [&](TProjectSession& Session, TSettings&) { EXPECT_FALSE(Session.OpenProject(files.B)); },
        [&](TFrameDataLayers& Layers, const Bytes& AWas, const TScriptedPrompts& Prompts) {
            EXPECT_GE(store.Map->Ends, TQXFile::MostReads);
            EXPECT_TRUE(Shown(Prompts, LangStr(SFramesLostInRead)));
            EXPECT_TRUE(FindLostFrames(Layers).empty());
            EXPECT_EQ(LayersBytes(Layers), AWas);
            EXPECT_EQ(LayersBytes(Layers), aFile);
            EXPECT_FALSE(Shown(Prompts, LostFramesWords()));
        });
}

// A file written over in place after a read whose frames were lost is not
// read again: the second read would take the first bytes from what the
// stream holds of the file before and the rest from the file after.
TEST(MemholdEndsDuringOpen, AFileWrittenToBetweenTheReadsIsRefused)
{
    const TShowFiles files;
    TEndingStore store;
    if (!store.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    const int32_t count = store.BlocksOfOneRead(files.B);
    ASSERT_GT(count, 6);
    std::ifstream in(files.A, std::ios::binary);
    const std::string aBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Once the read is done and the store learns that Memhold ended.
    store.Map->AtCheck = [&] {
        // In place, as a program that rewrites its file does: same inode.
        std::ofstream(files.B, std::ios::binary | std::ios::in | std::ios::out) << aBytes;
    };

    OpenOverA(
        store, files, true, count / 2, false,
        [&](TProjectSession& Session, TSettings&) { EXPECT_FALSE(Session.OpenProject(files.B)); },
        [&](TFrameDataLayers& Layers, const Bytes& AWas, const TScriptedPrompts& Prompts) {
            EXPECT_EQ(store.Map->Ends, 1);
            EXPECT_EQ(LayersBytes(Layers), AWas);
            EXPECT_TRUE(Shown(Prompts, LangStr(SFileChangedInRead)));
            EXPECT_FALSE(Shown(Prompts, LostFramesWords()));
        });
}
