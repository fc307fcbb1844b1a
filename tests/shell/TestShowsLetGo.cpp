// An open lets go of the show it replaces: shows opened one after the other
// leave Memhold holding about one show, in the store's count and in
// Memhold's resident memory, and a refused open leaves nothing of its read.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "FreshHome.h"
#include "MemholdShows.h"
#include "ScriptedPrompts.h"
#include "TestProjectEditors.h"
#include "data/frames/CObjectList.h"
#include "platform/Settings.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/PlayerExe.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/FrameCreateCalls.h"
#include "layout/editor/Line.h"
#include "layout/editor/LineModel.h"
#include "sources/pattern_editor/NewFrame.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// The ways a show file replaces the whole show.
struct TOpenWay {
    const char* Name;
    bool PlayerProgram;
};

const TOpenWay kWays[] = {{"project", false}, {"player program", true}};

class ShowsLetGoTest : public TProjectSessionTest {
protected:
    // Started once the files are written, so that Memhold holds only what
    // the opens gave it.
    std::unique_ptr<TMemholdWatch> FWatch;

    void SetUp() override
    {
        SetSettings(&FSettings);
        SetPlayerResource(PEFixture().data(), PEFixture().size());
    }
    void TearDown() override
    {
        FEditors.Show.Layers.FreeAll();
        FWatch.reset();
        SetPlayerResource(nullptr, 0);
        SetSettings(nullptr);
    }
    bool StartWatch()
    {
        FWatch = std::make_unique<TMemholdWatch>();
        return FWatch->Used();
    }

    std::string Write(const TOpenWay& Way, const std::string& Name, uint32_t Seed)
    {
        const std::string path = FFolder.Dir() + Name + (Way.PlayerProgram ? ".exe" : ".zur");
        WriteNoiseShow(path, Seed, Way.PlayerProgram);
        return path;
    }
    bool Open(const TOpenWay& Way, const std::string& Path)
    {
        return Way.PlayerProgram ? FSession.OpenPlayerExe(Path) : FSession.OpenProject(Path);
    }
};

}  // namespace

TEST_F(ShowsLetGoTest, ShowsOpenedOneAfterTheOtherLeaveMemholdHoldingOne)
{
    std::vector<std::vector<std::string>> files(std::size(kWays));
    for (size_t w = 0; w < std::size(kWays); ++w)
        for (uint32_t n = 0; n < 4; ++n)
            files[w].push_back(Write(kWays[w], "show" + std::to_string(n), uint32_t(100 * w + n)));
    if (!StartWatch())
        GTEST_SKIP() << "frames do not go to Memhold on this host";

    for (size_t w = 0; w < std::size(kWays); ++w) {
        const TOpenWay& way = kWays[w];
        SCOPED_TRACE(way.Name);
        ASSERT_TRUE(Open(way, files[w][0]));
        const int64_t one = FWatch->Held();
        const int64_t resident = FWatch->Resident();
        ASSERT_GT(one, 3000000);
        for (size_t n = 1; n < files[w].size(); ++n) {
            SCOPED_TRACE(files[w][n]);
            ASSERT_TRUE(Open(way, files[w][n]));
            EXPECT_LE(FWatch->Held(), one + one / 4);
            EXPECT_GE(FWatch->Held(), one - one / 4);
        }
        // The pages of the shows let go went back to the system; a huge page
        // half filled by the show in place may still count whole.
        EXPECT_LE(FWatch->Resident(), resident + one / 4 + (int64_t(2) << 20));

        // The show in place is the last one, whole.
        TShowObjects last;
        TQXFile file;
        file.FShow = &last.Movie;
        if (way.PlayerProgram)
            ASSERT_EQ(LoadPlayerShow(files[w].back(), file, last.Movie), TPlayerFileKind::Show);
        else
            ASSERT_TRUE(file.LoadFromFile(files[w].back()).Ok());
        EXPECT_EQ(LayersBytes(FEditors.Show.Layers), LayersBytes(last.Layers));
        EXPECT_TRUE(FPrompts.Shown.empty());
    }
}

TEST_F(ShowsLetGoTest, ARefusedOpenLeavesNothingOfItsRead)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const TOpenWay& way : kWays) {
        files.emplace_back(Write(way, "damaged", 7), Write(way, "kept", 8));
        DamagePlayData(files.back().first);
    }
    if (!StartWatch())
        GTEST_SKIP() << "frames do not go to Memhold on this host";

    for (size_t w = 0; w < std::size(kWays); ++w) {
        const TOpenWay& way = kWays[w];
        const auto& [damaged, kept] = files[w];
        SCOPED_TRACE(way.Name);

        // Into an empty show: the frames the read stored go again.
        FEditors.Show.Layers.FreeAll();
        ReleaseUnusedBlocks();
        ASSERT_EQ(FWatch->Held(), 0);
        const uint32_t before = FWatch->Requests();
        EXPECT_FALSE(Open(way, damaged));
        EXPECT_GT(FWatch->Requests(), before) << "the refused read stored no frames";
        EXPECT_EQ(FWatch->Held(), 0);

        // Over a show: that show stays, whole, and is all Memhold holds.
        ASSERT_TRUE(Open(way, kept));
        const int64_t held = FWatch->Held();
        const int64_t resident = FWatch->Resident();
        const Bytes image = LayersBytes(FEditors.Show.Layers);
        EXPECT_FALSE(Open(way, damaged));
        EXPECT_EQ(FWatch->Held(), held);
        EXPECT_LE(FWatch->Resident(), resident + held / 4 + (int64_t(2) << 20));
        EXPECT_EQ(LayersBytes(FEditors.Show.Layers), image);
        EXPECT_EQ(FPrompts.Shown.size(), 2u);
        FPrompts.Shown.clear();
    }
}

namespace {

// Every byte of a scene's frames, read from the store: a frame given back
// under it fails the read.
Bytes SceneBytes(TSection& Scene)
{
    TMemoryStream m;
    Scene.SaveToStream(m);
    return StreamBytes(m);
}

}  // namespace

// In the real windows, what the pattern editor's clipboard and undo steps
// and the simple edition's own show hold stays whole through an open, a
// refused open and a new pattern, each of which lets go of what nothing
// holds any more: a new pattern too gives back the frames that only the
// steps it clears held.
TEST(ShowsLetGoWindows, WhatTheEditorsAndTheOtherShowHoldStaysWholeThroughEveryReplacement)
{
    TListFactoryScope lists;
    TFreshHome home;
    const std::string first = home.Dir() + "/first.zur", second = home.Dir() + "/second.zur",
                      damaged = home.Dir() + "/damaged.zur";
    // Six frames of noise in the scene the editors edit; the refused read
    // shares every frame with the show it would replace.
    const auto write = [](const std::string& Path, uint32_t Seed) { WriteNoiseShow(Path, Seed, false, 6, 96, true); };
    write(first, 11);
    write(second, 12);
    write(damaged, 12);
    DamagePlayData(damaged);
    TMemholdWatch watch;
    if (!watch.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    TScriptedPrompts prompts;
    auto host = std::make_unique<TMainFrm>();
    host->Timer3->stop();
    auto advanced = std::make_unique<TMainHighFrm>(host.get());
    TFrameCreateModel& pattern = advanced->FrameEditor().Model();

    // The simple edition's show holds frames of its own, some of them the
    // same as the first show's.
    {
        TShowObjects copy;
        TQXFile file;
        file.FShow = &copy.Movie;
        ASSERT_TRUE(file.LoadFromFile(first).Ok());
        host->FLayers->FreeAll();
        for (int l = copy.Layers.Count() - 1; l >= 0; --l)
            host->FLayers->AddLayer(copy.Layers.GetLayer(l)->Clone());
        host->FCurrentLayer = host->FLayers->GetLayer(0);
    }
    TSection* other = host->FLayers->GetLayer(0)->GetSection(0);
    ASSERT_EQ(other->Count(), 6);
    const Bytes otherImage = SceneBytes(*other);

    ASSERT_TRUE(advanced->Project().OpenProject(first));
    ASSERT_TRUE(pattern.CurrentSection() != nullptr);
    ASSERT_EQ(pattern.CurrentSection()->Count(), 6);
    pattern.CopyFrames(1, 3);
    ASSERT_TRUE(pattern.FClipboard);
    const Bytes clip = SceneBytes(*pattern.FClipboard);

    ASSERT_TRUE(advanced->Project().OpenProject(second));
    TSection* scene = pattern.CurrentSection();
    ASSERT_TRUE(scene != nullptr);
    const Bytes shown = SceneBytes(*scene);
    EXPECT_EQ(SceneBytes(*pattern.FClipboard), clip);
    EXPECT_EQ(SceneBytes(*other), otherImage);

    // Frames only an undo step holds, through a refused open.
    pattern.DeleteFrames(0, 6);
    ASSERT_EQ(pattern.CurrentSection()->Count(), 0);
    EXPECT_FALSE(advanced->Project().OpenProject(damaged));
    pattern.Undo();
    ASSERT_TRUE(pattern.CurrentSection() != nullptr);
    EXPECT_EQ(SceneBytes(*pattern.CurrentSection()), shown);
    EXPECT_EQ(SceneBytes(*pattern.FClipboard), clip);
    EXPECT_EQ(SceneBytes(*other), otherImage);

    // The clipboard pasted into the new show comes in whole.
    const int32_t before = pattern.CurrentSection()->Count();
    ASSERT_TRUE(pattern.PasteInsert(0, 1, 0));
    EXPECT_EQ(pattern.CurrentSection()->Count(), before + 3);
    EXPECT_NO_THROW(SceneBytes(*pattern.CurrentSection()));

    // A new pattern clears the steps: what only they and the pattern held
    // goes back, what the clipboard and the other show hold stays.
    prompts.Answers = {TPromptAnswer::No};
    TFrameCreateModelCalls(pattern).NewPattern(7, 5);
    ASSERT_EQ(TFrameCreateModel::FrameTotal(pattern.FLayers.get()), 0);
    EXPECT_EQ(SceneBytes(*pattern.FClipboard), clip);
    EXPECT_EQ(SceneBytes(*other), otherImage);
    const int64_t frame = 96 * 96 * 3;
    EXPECT_LE(watch.Held(), 6 * frame + frame / 2);

    // The layout editor's new layout empties the pattern the same way.
    ASSERT_TRUE(advanced->Project().OpenProject(second));
    pattern.DeleteFrames(0, 6);
    ASSERT_GT(watch.Held(), 9 * frame);
    prompts.Answers = {TPromptAnswer::No};
    advanced->LineEditor().Model().NewLayoutFromModel(16, 8, 1, 0);
    ASSERT_EQ(TFrameCreateModel::FrameTotal(pattern.FLayers.get()), 0);
    EXPECT_EQ(SceneBytes(*pattern.FClipboard), clip);
    EXPECT_EQ(SceneBytes(*other), otherImage);
    EXPECT_LE(watch.Held(), 6 * frame + frame / 2);

    advanced.reset();
    host.reset();
}
