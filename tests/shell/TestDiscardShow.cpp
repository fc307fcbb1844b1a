// Every action that can throw away a show the user made asks first: the
// declining answer leaves the frames, the layout and both undo histories as
// they were, and Yes on the save question writes the show before going on.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "FreshHome.h"
#include "LayoutConfigFixture.h"
#include "ListFactoryScope.h"
#include "ScriptedPrompts.h"
#include "TestProjectShow.h"
#include "FileBytes.h"
#include "TestVidSupport.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/CObjectList.h"
#include "layout/dialogs/LEDTypeFrm.h"
#include "layout/editor/Line.h"
#include "layout/editor/LineModel.h"
#include "layout/sd_output/SDReadBack.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/FrameCreateCalls.h"
#include "sources/pattern_editor/NewFrame.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/LEDTypeUnit.h"
#include "wiring/ZqLEDChipUnit.h"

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
        {"new pattern", false, newPattern},
        {"open from the menu", false, [](TRig& R) { R.Advanced->OpenShowFile(); }},
        {"open named on the command line", false, [](TRig& R) { R.Advanced->OpenProject(R.Other); }},
        {"open through the layout editor", false, [](TRig& R) { R.Advanced->LineEditor().Model().LoadLayoutFile(R.Other); }},
        {"import a drawing over the layout", false,
         [](TRig& R) { R.Advanced->LineEditor().Model().LoadLayoutFile(DxfFixture("layout_standalone.dxf")); }},
        {"open a configuration over the layout", false,
         [](TRig& R) { R.Advanced->LineEditor().Model().LoadLayoutFile(WriteLayoutConfigFile(R.Home.Dir() + "/a.cfg", 8, 4)); }},
        {"the new-layout dialog's OK", false,
         [](TRig& R) { R.Advanced->LineEditor().Model().NewLayoutFromModel(16, 8, 1, 0); }},
        {"a new size typed into W and H", false,
         [](TRig& R) {
             TLineModel& layout = R.Advanced->LineEditor().Model();
             layout.edt2Change("30");
             layout.edt3Change("20");
             layout.ApplySizeEdits(true);
         }},
        {"merge a layout file beside the layout", false,
         [](TRig& R) {
             R.Advanced->LineEditor().Model().MergeLayoutFiles({WriteLayoutConfigFile(R.Home.Dir() + "/m.cfg", 8, 4)},
                                                               true);
         }},
        {"merge a drawing below the layout", false,
         [](TRig& R) { R.Advanced->LineEditor().Model().MergeLayoutFiles({DxfFixture("layout_standalone.dxf")}, false); }},
        {"read a controller's data file back into the scene", false, [](TRig& R) { R.Advanced->load1Click(); }},
        {"open a pattern file over the show", false,
         [](TRig& R) {
             const std::string qdf = R.Home.Dir() + "/p.qdf";
             WriteFileBytes(qdf, test::QdfFile({}));
             R.Advanced->FrameEditor().OpenPatternFile(qdf);
         }},
        {"the simple edition's Advanced switch, clicked again", true,
         [](TRig& R) {
             R.Advanced->RunModal = [](QDialog&) { return 0; };
             R.Host->BitCheckBox1Click();
         }},
        {"open in the simple edition", true, [](TRig& R) { R.Host->btpnl7Click(); }, None, true},
        {"restore a backup", false, restore, None, false, true},
        {"close button", false, [](TRig& R) { R.Advanced->btpnl14Click(); }, Advanced},
        {"end from the host", false, [](TRig& R) { R.Host->close(); }, Advanced},
        {"close button, simple edition on", true, [](TRig& R) { R.Advanced->btpnl14Click(); }, Advanced},
        {"end from the simple edition", true, [](TRig& R) { R.Host->close(); }, Host},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto stateOf = [&](TRig& R) { return row.Simple ? SimpleState(R) : AdvancedState(R); };
        // Declined: Cancel, or Yes with the save dialog then cancelled.
        for (const TPromptAnswer decline : {TPromptAnswer::Cancel, TPromptAnswer::Yes}) {
            SCOPED_TRACE(decline == TPromptAnswer::Cancel ? "declined" : "save cancelled");
            TRig rig(row.Vantle);
            rig.Host->FModified = row.Simple;
            if (row.Closes == Host)
                rig.Host->show();
            const TShowState before = stateOf(rig);
            // The simple edition's canvas, which its importers fill.
            const std::pair canvas{rig.Host->CanvasWidth(), rig.Host->CanvasHeight()};
            rig.Prompts.Answers = {decline};
            rig.Prompts.FileAnswers = {std::nullopt};
            row.Act(rig);
            ASSERT_EQ(rig.Prompts.Shown.size(), 1u);
            EXPECT_EQ(rig.Prompts.Shown[0].Text, std::string(LangStr(SSaveCurrentFile)));
            EXPECT_EQ(rig.Prompts.FileDialogs.size(), decline == TPromptAnswer::Yes ? 1u : 0u);
            EXPECT_TRUE(stateOf(rig) == before);
            EXPECT_EQ(std::pair(rig.Host->CanvasWidth(), rig.Host->CanvasHeight()), canvas);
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

// The new pattern goes ahead on the answer that lets the show go: No on the
// save question of a changed show, Yes on its own question for a saved one,
// which names the frames and the layout it clears.
TEST(DiscardShow, TheNewPatternGoesAheadOnTheAnswerThatLetsTheShowGo)
{
    struct TRow {
        const char* Name;
        bool Saved;
        TPromptAnswer Answer;
        std::string Question;
    };
    const std::vector<TRow> rows = {
        {"changed", false, TPromptAnswer::No, LangStr(SSaveCurrentFile)},
        {"saved", true, TPromptAnswer::Yes, "新建花样将清除现有的 13 帧和 3 个灯点的造型，是否继续?"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TRig rig(false);
        if (row.Saved) {
            ASSERT_TRUE(rig.Advanced->Project().SaveProject(rig.Saved));
        }
        rig.Prompts.Answers = {row.Answer};
        TFrameCreateModelCalls(rig.Advanced->FrameEditor().Model()).NewPattern(7, 5);
        EXPECT_EQ(rig.Prompts.Texts(), std::vector<std::string>{row.Question});
        EXPECT_EQ(TFrameCreateModel::FrameTotal(rig.Advanced->FrameEditor().Model().FLayers.get()), 0);
        EXPECT_EQ(rig.Advanced->LineEditor().Model().FLayoutWidth, 7);
    }
}

// The open menu asks about a changed show before its dialog; the pattern
// file chosen in it then replaces the pattern without a second question.
TEST(DiscardShow, APatternFileChosenInTheOpenMenuIsAskedAboutOnce)
{
    for (const TPromptAnswer answer : {TPromptAnswer::No, TPromptAnswer::Yes}) {
        SCOPED_TRACE(answer == TPromptAnswer::Yes ? "saved first" : "let go");
        TRig rig(false);
        const std::string qdf = rig.Home.Dir() + "/p.qdf";
        WriteFileBytes(qdf, test::QdfFile({}));
        const TShowState before = AdvancedState(rig);
        rig.Prompts.Answers = {answer};
        if (answer == TPromptAnswer::Yes)
            rig.Prompts.FileAnswers.push_back(std::vector<std::string>{rig.Saved});
        rig.Prompts.FileAnswers.push_back(std::vector<std::string>{qdf});
        rig.Advanced->OpenShowFile();
        EXPECT_EQ(rig.Prompts.Texts(), std::vector<std::string>{LangStr(SSaveCurrentFile)});
        EXPECT_FALSE(AdvancedState(rig).Layers == before.Layers) << "the pattern file came in";
    }
}

namespace {

// A saved file's bytes without the moment and the identifier every save
// stamps into its header.
test::Bytes SavedBytes(const std::string& Name)
{
    std::ifstream in(Name, std::ios::binary);
    test::Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() >= 38)
        std::fill(b.begin() + 22, b.begin() + 38, uint8_t(0));
    return b;
}

TFrameCreateModel& Pattern(TRig& R) { return R.Advanced->FrameEditor().Model(); }
TLineModel& Layout(TRig& R) { return R.Advanced->LineEditor().Model(); }
TCom* FirstPort(TRig& R) { return Layout(R).FModel->Coms().at(0); }

// The active layer's scene of two frames (the rig's first layer holds one).
void SelectLongScene(TRig& R)
{
    TFrameDataLayer* layer = Pattern(R).CurrentSection()->Owner;
    for (int i = 0; i < layer->Count(); ++i)
        if (layer->GetSection(i)->Count() == 2)
            return Pattern(R).SelectScene(i);
    FAIL() << "no scene of two frames";
}

// Cut, then pasted behind the scene's last frame: the way the editor moves one.
void MoveFirstFrameToTheEnd(TFrameCreateModel& Pattern)
{
    TSection* scene = Pattern.CurrentSection();
    ASSERT_EQ(scene->Count(), 2);
    Pattern.CutFrames(0, 1);
    ASSERT_TRUE(Pattern.PasteInsert(scene->Count(), 1, 0));
}

}  // namespace

// Whatever an action changes in the show, the question before it goes and
// the backup of an unasked end see it: the saved bytes change exactly when
// the show counts as modified, and the backup then opens to the changed show.
TEST(DiscardShow, AShowIsModifiedExactlyWhenItsSaveChanges)
{
    struct TRow {
        const char* Name;
        std::function<void(TRig&)> Act;
        bool Changes;
        // The simple edition's own show instead of the advanced one.
        bool Simple = false;
        std::function<void(TRig&)> Prepare = [](TRig&) {};
    };
    const std::vector<TRow> rows = {
        {"nothing", [](TRig&) {}, false},
        {"another frame shown", [](TRig& R) { Pattern(R).SetScrollPosition(1); }, false},
        {"the output page shown", [](TRig& R) { R.Advanced->SetPage(hpOutput); }, false},
        {"an edit undone",
         [](TRig& R) {
             Pattern(R).DeleteFrames(0, 1);
             Pattern(R).Undo();
         },
         false},
        {"a frame drawn on",
         [](TRig& R) { Pattern(R).CurrentSection()->GetFrame(0)->Changed()->SetPixelColor(2, 3, 0x00FF40); }, true},
        {"a frame inserted",
         [](TRig& R) {
             Pattern(R).CopyFrames(0, 1);
             Pattern(R).PasteInsert(0, 1, 0);
         },
         true},
        {"a frame deleted", [](TRig& R) { Pattern(R).DeleteFrames(0, 1); }, true},
        {"a scene moved", [](TRig& R) { Pattern(R).MoveScene(1); }, true},
        // The scene the rig opens on holds one frame, where a move is no move.
        {"a frame moved", [](TRig& R) { MoveFirstFrameToTheEnd(Pattern(R)); }, true, false, SelectLongScene},
        {"a frame moved and moved back",
         [](TRig& R) {
             MoveFirstFrameToTheEnd(Pattern(R));
             MoveFirstFrameToTheEnd(Pattern(R));
         },
         false, false, SelectLongScene},
        {"a frame drawn on and drawn back",
         [](TRig& R) {
             TFrameData* frame = Pattern(R).CurrentSection()->GetFrame(0);
             const TColor was = frame->GetPixelColor(2, 3);
             frame->Changed()->SetPixelColor(2, 3, was ^ 0x00FF40);
             Pattern(R).CurrentSection()->GetFrame(1);
             Pattern(R).CurrentSection()->GetFrame(0)->Changed()->SetPixelColor(2, 3, was);
         },
         false, false, SelectLongScene},
        {"a frame drawn on and undone",
         [](TRig& R) {
             Pattern(R).SaveUndo();
             Pattern(R).CurrentSection()->GetFrame(0)->Changed()->SetPixelColor(2, 3, 0x00FF40);
             Pattern(R).Undo();
         },
         false},
        {"another scene selected", [](TRig& R) { Pattern(R).SelectScene(1); }, true},
        {"a layer added", [](TRig& R) { Pattern(R).AddLayer(); }, true},
        {"a layer removed", [](TRig& R) { Pattern(R).DeleteLayer(); }, true},
        {"two layer tabs swapped", [](TRig& R) { Pattern(R).LayerTabsSwapped(0, 1); }, true},
        {"a layer's colour order", [](TRig& R) { Pattern(R).LayerTabOrderChanged(3, 1, false); }, true},
        {"a layer's white position", [](TRig& R) { Pattern(R).LayerTabOrderChanged(0, 2, true); }, true},
        {"a layer's white channel", [](TRig& R) { Pattern(R).LayerTabWhiteChanged(true); }, true},
        {"a scene's codec", [](TRig& R) { static_cast<TSectionCompress*>(Pattern(R).CurrentSection())->SetCodecKind(4); },
         true},
        {"the grid", [](TRig& R) { Layout(R).SetLayoutSize(48, 36, false); }, true},
        {"a controller added", [](TRig& R) { Layout(R).AddNewController(); }, true},
        {"a layout edit undone",
         [](TRig& R) {
             Layout(R).PushUndo();
             Layout(R).AddNewController();
             Layout(R).ActionUndoExecute();
         },
         false},
        {"a port inserted", [](TRig& R) { Layout(R).InsertPort(FirstPort(R)); }, true},
        {"a port deleted", [](TRig& R) { Layout(R).DeletePort(FirstPort(R)); }, true},
        {"a lamp added", [](TRig& R) { FirstPort(R)->Add(new TLnfData); }, true},
        {"two port chains exchanged",
         [](TRig& R) { Layout(R).ExchangePortChains(FirstPort(R), Layout(R).FModel->Coms().at(1)); }, true},
        {"a port's colour order",
         [](TRig& R) {
             Layout(R).tv1Change(FirstPort(R));
             Layout(R).RGB4Click(4);
         },
         true},
        {"a new 32 x 32 layout",
         [](TRig& R) {
             R.Prompts.Answers = {TPromptAnswer::Yes};
             Layout(R).NewLayoutFromModel(32, 32, 0, 0);
         },
         true},
        {"the simple edition's wire snap",
         [](TRig& R) { R.Host->Bitpanel4Click(); }, true, true,
         [](TRig& R) {
             Settings().IniFile()->WriteBool("Language", "EqualCircle", true);
             TPlayData& play = R.Host->FMovie->PlayData();
             play.FitGrid(20, 12);
             play.FPoints = {{100, 100}, {200, 150}};
             play.FLines = {{{101, 101}, {199, 151}}};
         }},
        {"the simple edition left alone", [](TRig&) {}, false, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TRig rig(false);
        row.Prepare(rig);
        TProjectSession& session = rig.Advanced->Project();
        const std::string before = rig.Home.Dir() + "/before.zur", after = rig.Home.Dir() + "/after.zur";
        if (row.Simple)
            rig.Host->SaveProject(before);
        else
            ASSERT_TRUE(session.SaveProject(before));
        ASSERT_FALSE(row.Simple ? rig.Host->ShowModified() : session.ShowModified());

        row.Act(rig);
        const bool modified = row.Simple ? rig.Host->ShowModified() : session.ShowModified();
        // An end nobody answers: the changed advanced show goes into a backup.
        const std::string backup = session.GetBackupFileName();
        const bool backedUp = !row.Simple && session.BackupNow();
        if (row.Simple)
            rig.Host->SaveProject(after);
        else
            ASSERT_TRUE(session.SaveProject(after));

        const bool changed = SavedBytes(after) != SavedBytes(before);
        EXPECT_EQ(changed, row.Changes);
        EXPECT_EQ(modified, changed);
        EXPECT_EQ(backedUp, changed && !row.Simple);
        if (backedUp) {
            EXPECT_TRUE(SavedBytes(backup) == SavedBytes(after)) << "the backup opens to the changed show";
        }
    }
}

namespace {

// Both windows over a fresh per-user folder, with nothing opened yet.
struct TBareWindows {
    struct THost : TMainFrm {
        // The start step's timer would open its modal dialog.
        THost() { Timer3->stop(); }
    };
    struct TStoreEnd {
        // The store lives in this folder: it ends once the windows are gone.
        ~TStoreEnd() { FinalizeBlockStore(); }
    };
    TFreshHome Home;
    TScriptedPrompts Prompts;
    TStoreEnd StoreEnd;
    test::TListFactoryScope Lists;
    THost Host;
    TMainHighFrm Frm{&Host};
    TLineModel& Line = Frm.LineEditor().Model();
};

}  // namespace

// A layout-only change is a change too: a drawing imported over it asks.
TEST(DiscardShow, ALayoutOnlyChangeIsAskedForBeforeAnImportReplacesIt)
{
    TBareWindows w;
    ASSERT_TRUE(w.Line.LoadLayoutFile(DxfFixture("layout_standalone.dxf")));
    EXPECT_TRUE(w.Prompts.Shown.empty()) << "nothing was changed before";
    const test::Bytes before = test::WiringBytes(*w.Line.FModel);
    w.Prompts.Answers = {TPromptAnswer::Cancel};
    EXPECT_FALSE(w.Line.LoadLayoutFile(DxfFixture("layout_master.dxf")));
    ASSERT_EQ(w.Prompts.Shown.size(), 1u);
    EXPECT_EQ(w.Prompts.Shown[0].Text, std::string(LangStr(SSaveCurrentFile)));
    EXPECT_EQ(test::WiringBytes(*w.Line.FModel), before);
    // Let go on the question, the drawing comes in.
    w.Prompts.Answers = {TPromptAnswer::No};
    EXPECT_TRUE(w.Line.LoadLayoutFile(DxfFixture("layout_master.dxf")));
    EXPECT_NE(test::WiringBytes(*w.Line.FModel), before);
}

// A new pattern of the layout's own size keeps the layout as it is: no
// controller is added to it.
TEST(DiscardShow, ANewPatternAtTheLayoutsOwnSizeKeepsTheLayoutWhole)
{
    TBareWindows w;
    ASSERT_TRUE(w.Frm.OpenConfigFile(WriteLayoutConfigFile(w.Home.Dir() + "/a.cfg", 4, 13)));
    ASSERT_EQ(w.Line.FModel->ControllerCount(), 1);
    const test::Bytes before = test::WiringBytes(*w.Line.FModel);
    const size_t undo = w.Line.FUndoList.size();
    TFrameCreateModelCalls(w.Frm.FrameEditor().Model()).NewPattern(4, 13);
    EXPECT_TRUE(w.Prompts.Shown.empty());
    EXPECT_EQ(w.Line.FModel->ControllerCount(), 1);
    EXPECT_EQ(test::WiringBytes(*w.Line.FModel), before);
    EXPECT_EQ(w.Line.FUndoList.size(), undo);
    EXPECT_EQ(w.Frm.FrameEditor().Model().FActiveLayer->Width, 4);
}

// A new size or a merge over a saved show asks only about the frames it
// takes: No keeps them, Yes lets them go with the old size.
TEST(DiscardShow, ANewSizeOrAMergeOverASavedShowNamesTheFramesItTakes)
{
    struct TRow {
        const char* Name;
        std::function<void(TRig&)> Act;
    };
    const std::vector<TRow> rows = {
        {"a new size", [](TRig& R) { Layout(R).ResizeLayout(30, 20, false); }},
        {"a merge", [](TRig& R) { Layout(R).MergeLayoutFiles({WriteLayoutConfigFile(R.Home.Dir() + "/m.cfg", 8, 4)}, true); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TRig rig(false);
        ASSERT_TRUE(rig.Advanced->Project().SaveProject(rig.Saved));
        const TShowState before = AdvancedState(rig);
        rig.Prompts.Answers = {TPromptAnswer::No};
        row.Act(rig);
        EXPECT_EQ(rig.Prompts.Texts(), std::vector<std::string>{"修改将清除现有的 13 帧，是否确定修改?"});
        EXPECT_TRUE(AdvancedState(rig) == before);
        rig.Prompts.Answers = {TPromptAnswer::Yes};
        row.Act(rig);
        EXPECT_EQ(rig.Prompts.Shown.size(), 2u);
        EXPECT_EQ(TFrameCreateModel::FrameTotal(Pattern(rig).FLayers.get()), 0);
    }
}

// A new size or a merge empties the pattern at the new size; the layout's
// undo and redo give it the size they give the layout, empty as after the
// change. Frames made at a size the undo leaves are asked about first.
TEST(DiscardShow, TheLayoutsUndoAfterANewSizeOrAMergeGivesThePatternTheLayoutsSize)
{
    struct TRow {
        const char* Name;
        std::function<void(TBareWindows&)> Act;
        int32_t Width, Height;  // the layout's size after it
    };
    const std::vector<TRow> rows = {
        {"a new size", [](TBareWindows& W) { W.Line.ResizeLayout(30, 7, false); }, 30, 7},
        {"a merge",
         [](TBareWindows& W) { W.Line.MergeLayoutFiles({WriteLayoutConfigFile(W.Home.Dir() + "/m.cfg", 26, 5)}, true); },
         53, 5},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TBareWindows w;
        ASSERT_TRUE(w.Frm.OpenConfigFile(WriteLayoutConfigFile(w.Home.Dir() + "/a.cfg", 26, 5)));
        TFrameCreateModel& pattern = w.Frm.FrameEditor().Model();
        const auto addFrame = [&](int Seed) {
            TSection* scene = pattern.CurrentSection();
            scene->AddFrame(test::SeededFrame(pattern.FActiveLayer->Width, pattern.FActiveLayer->Height, Seed));
            scene->Changed();
        };
        addFrame(5);
        ASSERT_TRUE(w.Frm.Project().SaveProject(w.Home.Dir() + "/saved.zur"));
        // The pattern, the canvas and the layout have one size.
        const auto expectOneSize = [&](int32_t Width, int32_t Height) {
            EXPECT_EQ(w.Line.FLayoutWidth, Width);
            EXPECT_EQ(w.Line.FLayoutHeight, Height);
            EXPECT_EQ(pattern.FActiveLayer->Width, Width);
            EXPECT_EQ(pattern.FActiveLayer->Height, Height);
            EXPECT_EQ(w.Frm.CanvasWidth(), Width);
            EXPECT_EQ(w.Frm.CanvasHeight(), Height);
        };
        w.Prompts.Answers = {TPromptAnswer::Yes};
        row.Act(w);
        ASSERT_EQ(w.Prompts.Shown.size(), 1u) << "the frames question";
        expectOneSize(row.Width, row.Height);

        for (const bool undo : {true, false, true}) {
            SCOPED_TRACE(undo ? "undone" : "redone");
            if (undo)
                w.Line.ActionUndoExecute();
            else
                w.Line.ActionRedoExecute();
            expectOneSize(undo ? 26 : row.Width, undo ? 5 : row.Height);
            EXPECT_EQ(TFrameCreateModel::FrameTotal(pattern.FLayers.get()), 0);
        }
        EXPECT_EQ(w.Prompts.Shown.size(), 1u) << "an empty pattern is not asked about";

        // A frame made at 26 x 5 would go with the redo: the show changed
        // since its save, so the save question comes, and Cancel keeps both.
        addFrame(6);
        w.Prompts.Answers = {TPromptAnswer::Cancel};
        w.Line.ActionRedoExecute();
        ASSERT_EQ(w.Prompts.Shown.size(), 2u);
        EXPECT_EQ(w.Prompts.Shown[1].Text, std::string(LangStr(SSaveCurrentFile)));
        expectOneSize(26, 5);
        EXPECT_EQ(TFrameCreateModel::FrameTotal(pattern.FLayers.get()), 1);
        EXPECT_EQ(w.Line.FRedoList.size(), 1u);
        w.Prompts.Answers = {TPromptAnswer::No};
        w.Line.ActionRedoExecute();
        expectOneSize(row.Width, row.Height);
        EXPECT_EQ(TFrameCreateModel::FrameTotal(pattern.FLayers.get()), 0);
    }
}

// The read-back of a controller's data file replaces the current scene's
// frames: a changed show is asked about with the save question before the
// file is chosen, the frames of a saved one with the frames question; the
// declining answer keeps the frames, and the top bar names the file whose
// frames the scene shows.
TEST(DiscardShow, TheDataReadBackAsksBeforeItReplacesTheScenesFrames)
{
    struct TRow {
        const char* Name;
        bool Saved;
        TPromptAnswer Answer;
        bool Replaces;
        // The card's file is cut short of its first frame: refused after
        // the question, the frames kept.
        bool CutShort = false;
    };
    const std::vector<TRow> rows = {
        {"changed, cancelled", false, TPromptAnswer::Cancel, false},
        {"changed, let go", false, TPromptAnswer::No, true},
        {"saved, frames kept", true, TPromptAnswer::No, false},
        {"saved, frames let go", true, TPromptAnswer::Yes, true},
        {"saved, frames let go, card cut short", true, TPromptAnswer::Yes, false, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TRig rig(false);
        if (row.Saved) {
            ASSERT_TRUE(rig.Advanced->Project().SaveProject(rig.Saved));
        }
        // Three frames of the first controller, behind the head its model gets.
        const TLEDControlHelper& wiring = *Layout(rig).FModel;
        const int64_t frameSize = ReadBackFrameSize(wiring, 0);
        ASSERT_GT(frameSize, 0);
        const std::string card = rig.Home.Dir() + "/card.dat";
        {
            test::Bytes bytes(size_t(ReadBackHeadSize(wiring) + (row.CutShort ? frameSize - 1 : 3 * frameSize)));
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 7);
            WriteFileBytes(card, bytes);
        }
        const int32_t frames = Pattern(rig).CurrentSection()->Count();
        ASSERT_GT(frames, 0);
        const test::Bytes before = test::LayersBytes(*Pattern(rig).FLayers);
        rig.Prompts.Answers = {row.Answer};
        rig.Prompts.FileAnswers = {std::vector<std::string>{card}};
        rig.Prompts.InputAnswers = {std::string("1")};
        if (row.CutShort)
            EXPECT_THROW(rig.Advanced->load1Click(), EReadError);
        else
            rig.Advanced->load1Click();

        const std::string question = row.Saved ? Format("修改将清除现有的 %d 帧，是否确定修改?", {int64_t(frames)})
                                               : std::string(LangStr(SSaveCurrentFile));
        const std::vector<std::string> texts = rig.Prompts.Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(row.Saved ? texts.back() : texts.front(), question);
        // The save question comes before the file dialog, the frames question after it.
        EXPECT_EQ(rig.Prompts.FileDialogs.size(), row.Saved || row.Replaces ? 1u : 0u);
        const std::string said = Format(LangStr(SSceneReadBack), {card});
        if (!row.Replaces) {
            EXPECT_TRUE(test::LayersBytes(*Pattern(rig).FLayers) == before);
            EXPECT_NE(rig.Advanced->lbl6->text().toStdString(), said);
            continue;
        }
        EXPECT_EQ(Pattern(rig).CurrentSection()->Count(), 3);
        EXPECT_EQ(rig.Advanced->lbl6->text().toStdString(), said);
        EXPECT_TRUE(rig.Advanced->lbl6->isVisible());
        // The frames it replaced come back with one undo.
        Pattern(rig).Undo();
        EXPECT_EQ(Pattern(rig).CurrentSection()->Count(), frames);
    }
}

// The LED type window keeps its pins when it closes; the end of the program
// keeps pins the user set and never confirmed the same way, whichever way
// the program ends.
TEST(DiscardShow, TheLEDTypeWindowsPinsAreKeptWhenTheProgramEnds)
{
    struct TRow {
        const char* Name;
        bool Vantle;
        std::function<void(TRig&)> End;
    };
    const std::vector<TRow> rows = {
        {"close button", false, [](TRig& R) { R.Advanced->btpnl14Click(); }},
        {"end from the host", false, [](TRig& R) { R.Host->close(); }},
        {"end from the simple edition", true, [](TRig& R) { R.Host->close(); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TRig rig(row.Vantle);
        QAction* open = rig.Advanced->findChild<QAction*>("mnuLEDType");
        ASSERT_NE(open, nullptr);
        open->trigger();
        auto* led = rig.Advanced->findChild<TFrmLEDType*>();
        ASSERT_NE(led, nullptr);
        led->Edit1->setText("3");
        led->Memo1->setPlainText("G1\nB1\nR1");
        // The show is let go; the pins are not the show's.
        rig.Prompts.Answers = {TPromptAnswer::No};
        row.End(rig);
        EXPECT_EQ(rig.Prompts.Texts(), std::vector<std::string>{LangStr(SSaveCurrentFile)});
        const std::string file = TFrmLEDType::DefaultFileName();
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(LoadLEDTypeFile(file), (std::vector<int32_t>{1, 2, 0}));
    }
}
