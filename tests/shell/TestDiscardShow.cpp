// Every action that can throw away a show the user made asks first: the
// declining answer leaves the frames, the layout and both undo histories as
// they were, and Yes on the save question writes the show before going on.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "FreshHome.h"
#include "LayoutConfigFixture.h"
#include "ScriptedPrompts.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/CObjectList.h"
#include "layout/editor/Line.h"
#include "layout/editor/LineModel.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/FrameCreateCalls.h"
#include "sources/pattern_editor/NewFrame.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;

namespace {

// Both windows over a fresh per-user folder, the advanced show opened from a
// project and then edited once in each editor.
struct TRig {
    explicit TRig(bool Vantle)
    {
        if (Vantle)
            std::ofstream(Home.Dir() + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
        ObjectListFactory = CreateCObjectList;
        Host = std::make_unique<TMainFrm>();
        // The start step's timer would open its modal dialog.
        Host->Timer3->stop();
        Advanced = std::make_unique<TMainHighFrm>(Host.get());
        Kept = Home.Dir() + "/kept.zur";
        Other = Home.Dir() + "/other.zur";
        Saved = Home.Dir() + "/saved.zur";
        WriteShow(Kept, 1);
        WriteShow(Other, 2);
        Advanced->Project().OpenProject(Kept);
        TFrameCreateModel& pattern = Advanced->FrameEditor().Model();
        pattern.SaveUndo();
        TSection* scene = pattern.FLayers->GetLayer(0)->GetSection(0);
        scene->AddFrame(test::SeededFrame(64, 48, 77));
        scene->Changed();
        TLineModel& layout = Advanced->LineEditor().Model();
        layout.PushUndo();
        layout.FModel->SetGridSize(40, 30, false);
        Advanced->show();
        QApplication::processEvents();
    }
    ~TRig()
    {
        Advanced.reset();
        Host.reset();
        // The store lives in this folder, which goes with the rig.
        FinalizeBlockStore();
    }

    static void WriteShow(const std::string& Name, int Seed)
    {
        test::TShowObjects show;
        show.Fill(Seed, 64, 48);
        TQXFile file;
        file.FShow = &show.Movie;
        file.SaveToFile(Name);
    }

    TFreshHome Home;
    TScriptedPrompts Prompts;
    std::unique_ptr<TMainFrm> Host;
    std::unique_ptr<TMainHighFrm> Advanced;
    std::string Kept, Other, Saved;
};

std::string DxfFixture(const char* Name) { return std::string(GLIMORA_FIXTURES) + "/dxf/layout/" + Name; }

// What an action that was declined must leave as it was.
struct TShowState {
    test::Bytes Layers, Wiring;
    int32_t PatternUndo = 0, PatternRedo = 0;
    size_t LayoutUndo = 0, LayoutRedo = 0;
    friend bool operator==(const TShowState&, const TShowState&) = default;
};

TShowState AdvancedState(TRig& R)
{
    TFrameCreateModel& pattern = R.Advanced->FrameEditor().Model();
    TLineModel& layout = R.Advanced->LineEditor().Model();
    return {test::LayersBytes(*pattern.FLayers), test::WiringBytes(*layout.FModel),  pattern.History().UndoCount(),
            pattern.History().RedoCount(),                 layout.FUndoList.size(),            layout.FRedoList.size()};
}

TShowState SimpleState(TRig& R) { return {test::LayersBytes(*R.Host->FLayers), test::WiringBytes(*R.Host->FWiring)}; }

}  // namespace

TEST(DiscardShow, EveryActionAsksAndTheDecliningAnswerKeepsTheShow)
{
    enum TWindow { Advanced, Host, None };
    struct TRow {
        const char* Name;
        bool Vantle;
        std::function<void(TRig&)> Act;
        // The window the action would close, which a declined close keeps.
        TWindow Closes = None;
        // The new pattern asks Yes/No and saves nothing; every other asks
        // the save question.
        bool NewPattern = false;
        // The simple edition's own show instead of the advanced one.
        bool Simple = false;
        // A backup is offered: declined, it stays on offer.
        bool Backup = false;
    };
    const auto newPattern = [](TRig& R) { TFrameCreateModelCalls(R.Advanced->FrameEditor().Model()).NewPattern(7, 5); };
    const auto restore = [](TRig& R) {
        TRig::WriteShow(R.Advanced->Project().FBackupFolder + "0.zur", 2);
        Settings().SetDataBuckFileBit(0, true);
        Settings().SetDataBuckFileBit(1, true);
        R.Advanced->Project().FBackupRestored = false;
        R.Advanced->RestoreBackupProject();
    };
    const std::vector<TRow> rows = {
        {"new pattern", false, newPattern, None, true},
        {"open from the menu", false, [](TRig& R) { R.Advanced->OpenShowFile(); }},
        {"open named on the command line", false, [](TRig& R) { R.Advanced->OpenProject(R.Other); }},
        {"open through the layout editor", false, [](TRig& R) { R.Advanced->LineEditor().Model().LoadLayoutFile(R.Other); }},
        {"import a drawing over the layout", false,
         [](TRig& R) { R.Advanced->LineEditor().Model().LoadLayoutFile(DxfFixture("layout_standalone.dxf")); }},
        {"open a configuration over the layout", false,
         [](TRig& R) { R.Advanced->LineEditor().Model().LoadLayoutFile(WriteLayoutConfigFile(R.Home.Dir() + "/a.cfg", 8, 4)); }},
        {"the new-layout dialog's OK", false,
         [](TRig& R) { R.Advanced->LineEditor().Model().NewLayoutFromModel(16, 8, 1, 0); }},
        {"open in the simple edition", true, [](TRig& R) { R.Host->btpnl7Click(); }, None, false, true},
        {"restore a backup", false, restore, None, false, false, true},
        {"close button", false, [](TRig& R) { R.Advanced->btpnl14Click(); }, Advanced},
        {"end from the host", false, [](TRig& R) { R.Host->close(); }, Advanced},
        {"close button, simple edition on", true, [](TRig& R) { R.Advanced->btpnl14Click(); }, Advanced},
        {"end from the simple edition", true, [](TRig& R) { R.Host->close(); }, Host},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto stateOf = [&](TRig& R) { return row.Simple ? SimpleState(R) : AdvancedState(R); };
        {
            SCOPED_TRACE("declined");
            TRig rig(row.Vantle);
            rig.Host->FModified = row.Simple;
            if (row.Closes == Host)
                rig.Host->show();
            const TShowState before = stateOf(rig);
            rig.Prompts.Answers = {row.NewPattern ? TPromptAnswer::No : TPromptAnswer::Cancel};
            row.Act(rig);
            ASSERT_EQ(rig.Prompts.Shown.size(), 1u);
            EXPECT_EQ(rig.Prompts.Shown[0].Text, row.NewPattern
                                                     ? std::string("新建花样将清除现有的 13 帧和 3 个灯点的造型，是否继续?")
                                                     : std::string(LangStr(SSaveCurrentFile)));
            EXPECT_TRUE(rig.Prompts.FileDialogs.empty());
            EXPECT_TRUE(stateOf(rig) == before);
            if (row.Closes == Advanced) {
                EXPECT_TRUE(rig.Advanced->isVisible());
            }
            if (row.Closes == Host) {
                EXPECT_TRUE(rig.Host->isVisible());
            }
            if (row.Backup) {
                EXPECT_TRUE(Settings().GetDataBuckFileBit(0)) << "the backup stays on offer";
            }
        }
        if (row.NewPattern)
            continue;
        SCOPED_TRACE("saved first");
        TRig rig(row.Vantle);
        rig.Host->FModified = row.Simple;
        const int64_t frames = TFrameCreateModel::FrameTotal(row.Simple ? rig.Host->FLayers.get()
                                                                        : rig.Advanced->FrameEditor().Model().FLayers.get());
        rig.Prompts.Answers = {TPromptAnswer::Yes};
        rig.Prompts.FileAnswers = {std::vector<std::string>{rig.Saved}, std::nullopt};
        row.Act(rig);
        test::TShowObjects read;
        TQXFile file;
        file.FShow = &read.Movie;
        ASSERT_EQ(file.LoadFromFile(rig.Saved).Status, TQXLoadStatus::Loaded);
        EXPECT_EQ(TFrameCreateModel::FrameTotal(&read.Layers), frames);
        if (!row.Simple) {
            EXPECT_EQ(read.Wiring.FGridWidth, 40);
        }
    }
}

TEST(DiscardShow, TheNewPatternGoesAheadOnYes)
{
    TRig rig(false);
    rig.Prompts.Answers = {TPromptAnswer::Yes};
    TFrameCreateModelCalls(rig.Advanced->FrameEditor().Model()).NewPattern(7, 5);
    EXPECT_EQ(TFrameCreateModel::FrameTotal(rig.Advanced->FrameEditor().Model().FLayers.get()), 0);
    EXPECT_EQ(rig.Advanced->LineEditor().Model().FLayoutWidth, 7);
}

// A layout-only change is a change too: a drawing imported over it asks.
TEST(DiscardShow, ALayoutOnlyChangeIsAskedForBeforeAnImportReplacesIt)
{
    TFreshHome home;
    TScriptedPrompts prompts;
    ObjectListFactory = CreateCObjectList;
    {
        TMainFrm host;
        host.Timer3->stop();
        TMainHighFrm frm(&host);
        TLineModel& line = frm.LineEditor().Model();
        ASSERT_TRUE(line.LoadLayoutFile(DxfFixture("layout_standalone.dxf")));
        EXPECT_TRUE(prompts.Shown.empty()) << "nothing was changed before";
        const test::Bytes before = test::WiringBytes(*line.FModel);
        prompts.Answers = {TPromptAnswer::Cancel};
        EXPECT_FALSE(line.LoadLayoutFile(DxfFixture("layout_master.dxf")));
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, std::string(LangStr(SSaveCurrentFile)));
        EXPECT_EQ(test::WiringBytes(*line.FModel), before);
        // Let go on the question, the drawing comes in.
        prompts.Answers = {TPromptAnswer::No};
        EXPECT_TRUE(line.LoadLayoutFile(DxfFixture("layout_master.dxf")));
        EXPECT_NE(test::WiringBytes(*line.FModel), before);
    }
    FinalizeBlockStore();
}

// A new pattern of the layout's own size keeps the layout as it is: no
// controller is added to it.
TEST(DiscardShow, ANewPatternAtTheLayoutsOwnSizeKeepsTheLayoutWhole)
{
    TFreshHome home;
    TScriptedPrompts prompts;
    ObjectListFactory = CreateCObjectList;
    {
        TMainFrm host;
        host.Timer3->stop();
        TMainHighFrm frm(&host);
        TLineModel& line = frm.LineEditor().Model();
        ASSERT_TRUE(frm.OpenConfigFile(WriteLayoutConfigFile(home.Dir() + "/a.cfg", 4, 13)));
        ASSERT_EQ(line.FModel->ControllerCount(), 1);
        const test::Bytes before = test::WiringBytes(*line.FModel);
        const size_t undo = line.FUndoList.size();
        TFrameCreateModelCalls(frm.FrameEditor().Model()).NewPattern(4, 13);
        EXPECT_TRUE(prompts.Shown.empty());
        EXPECT_EQ(line.FModel->ControllerCount(), 1);
        EXPECT_EQ(test::WiringBytes(*line.FModel), before);
        EXPECT_EQ(line.FUndoList.size(), undo);
        EXPECT_EQ(frm.FrameEditor().Model().FActiveLayer->Width, 4);
    }
    FinalizeBlockStore();
}
