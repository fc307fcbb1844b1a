// The advanced window offscreen: shortcuts and keys from every page, the
// scene list, the chip guard, the close question and the texts of the
// English language.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <atomic>

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QSpinBox>
#include <QDialog>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <iterator>

#include "ScriptedPrompts.h"
#include "ShellTestSupport.h"
#include "SwfWriter.h"
#include "TestVideoClips.h"
#include "controls/ImgView32Ex.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "layout/editor/Line.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/files/GridLayout.h"
#include "layout/editor/LinePoints.h"
#include "layout/sd_output/ChipOutput.h"
#include "layout/dialogs/LEDTypeFrm.h"
#include "layout/dialogs/RGBUnit.h"
#include "layout/schedule/TimeListFrm.h"
#include "shell/ProjectSession.h"
#include "shell/fileMovie.h"
#include "shell/LanguageManager.h"
#include "layout/dialogs/GridDialogs.h"
#include "shell/MainHigh.h"
#include "sources/effect_text/Font.h"
#include "sources/effect_editor/HYUnit.h"
#include "sources/video_import/MoveInput.h"
#include "sources/flash_import/swfInputUnit.h"
#include "sources/pattern_editor/NewFrame.h"
#include "sources/screen_capture/Screenshots.h"
#include "sources/screen_capture/snap.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// What the window asks of its host, recorded.
struct TRecordingAdvancedHost : TAdvancedHost {
    // Counts CloseHost calls. HostCloses is the answer each call returns; setting it to false acts
    // as a host that stays open.
    int Closed = 0;
    int Shown = 0;
    std::vector<int32_t> Languages;
    // True makes ShowVantle report the simple edition to the window.
    bool Vantle = false;
    bool HostCloses = true;
    bool ShowVantle() const override { return Vantle; }
    bool CloseHost() override
    {
        ++Closed;
        return HostCloses;
    }
    void ShowHost() override { ++Shown; }
    // Records each language index the window asks the host for, instead of switching the language.
    void SetLanguage(int32_t Index) override { Languages.push_back(Index); }
};

class TMainHighTest : public ::testing::Test {
protected:
    // ObjectListFactory is set before the window is built. RunModal is replaced so that no dialog
    // blocks: it records the dialog's class name, namespace included, and returns Rejected. The
    // window is then sized, shown and given one round of events.
    void SetUp() override
    {
        ObjectListFactory = CreateCObjectList;
        Frm = std::make_unique<TMainHighFrm>(&Host);
        Frm->RunModal = [this](QDialog& D) {
            Modals.push_back(D.metaObject()->className());
            return int(QDialog::Rejected);
        };
        Frm->resize(1200, 760);
        Frm->show();
        QApplication::processEvents();
    }
    // TearDown runs before the members are destroyed. The window therefore goes first, and the
    // store is finalised while Ini's folder still exists.
    void TearDown() override
    {
        Frm.reset();
        // The store lives in this test's per-user folder, which goes with it.
        FinalizeBlockStore();
    }

    // Sends the key to the focused widget when there is one, where a user's typing would go, and
    // to the window otherwise.
    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : Frm.get();
        QTest::keyClick(target, Qt::Key(K), M);
    }
    // A change to the layout: the show is then one the user made.
    void TouchShow()
    {
        auto c = std::make_unique<TSDControl>();
        c->SetControlType(5);
        Frm->LineEditor().Model().FModel->AddController(c.release());
    }
    // Two controllers, one with a chip type: the chips are partly set.
    void MakeChipsPartial()
    {
        TLineModel& line = Frm->LineEditor().Model();
        for (int i = 0; i < 2; ++i) {
            auto c = std::make_unique<TSDControl>();
            c->SetControlType(5);
            line.FModel->AddController(c.release());
        }
        // Only controller 0 gets a chip key, so one of the two controllers has its chip type set.
        line.FModel->Controllers(0)->SetChipKey(1234);
    }

    TFreshSettings Ini;
    TScriptedPrompts Prompts;
    TRecordingAdvancedHost Host;
    std::unique_ptr<TMainHighFrm> Frm;
    std::vector<std::string> Modals;
};

}  // namespace

TEST_F(TMainHighTest, CreationDocksBothEditorsAtTheStartCanvas)
{
    EXPECT_EQ(Frm->LineEditor().parentWidget(), Frm->jvstndrdpg1);
    EXPECT_EQ(Frm->FrameEditor().parentWidget(), Frm->jvstndrdpg2);
    // Both editors open on the start canvas of 205 x 154. The pattern editor starts in insert mode
    // 0, with the first link order checked.
    EXPECT_EQ(Frm->Model().FCanvasWidth, 205);
    EXPECT_EQ(Frm->Model().FCanvasHeight, 154);
    EXPECT_EQ(Frm->FrameEditor().Model().Grid().Cols(), 205);
    EXPECT_EQ(Frm->FrameEditor().Model().FInsertMode, 0);
    EXPECT_TRUE(Frm->actInsertMode->isChecked());
    EXPECT_TRUE(Frm->LinkOrderItems[0]->isChecked());
    EXPECT_EQ(Frm->Model().FEditMode, emInsert);
    EXPECT_TRUE(Frm->actInsert->isChecked());
    EXPECT_TRUE(Frm->Model().FToolStripPinned);
    // Building the window writes RGBChannel 7 to the settings and hides the channels menu.
    EXPECT_EQ(Ini.Settings().IniFile()->ReadInteger("Main", "RGBChannel", -1), 7);
    EXPECT_FALSE(Frm->mnuChannels->menuAction()->isVisible());
    // The layout editor's host is the window itself, seen through TLayoutHost.
    EXPECT_EQ(Frm->LineEditor().Model().FHost, static_cast<TLayoutHost*>(Frm.get()));
}

TEST_F(TMainHighTest, CtrlSSavesAndShiftXOpensTheSettingsFromEveryPage)
{
    QSignalSpy saves(Frm->actoutSave, &QAction::triggered);
    // On each of the three pages the window takes focus, Ctrl+S triggers actoutSave and Shift+X
    // opens TSetupFrm through RunModal, so each happens three times.
    for (int32_t page : {hpLayout, hpPattern, hpOutput}) {
        Frm->SetPage(page);
        ASSERT_EQ(Frm->Model().FPage, page);
        Frm->setFocus();
        Key(Qt::Key_S, Qt::ControlModifier);
        Key(Qt::Key_X, Qt::ShiftModifier);
    }
    EXPECT_EQ(saves.count(), 3);
    EXPECT_EQ(Modals, (std::vector<std::string>(3, "glimora::TSetupFrm")));
}

TEST_F(TMainHighTest, PatternKeysUndoAndRedoIncludingCtrlShiftZ)
{
    Frm->SetPage(hpPattern);
    Frm->setFocus();
    TFrameCreate& fc = Frm->FrameEditor();
    // SaveUndo before AddScene gives Ctrl+Z a state with the old scene count to return to, and
    // Ctrl+Shift+Z redoes the addition.
    const int scenes = fc.Model().FActiveLayer->Count();
    fc.SaveUndo();
    fc.AddScene();
    Frm->BuildSceneMenu();
    ASSERT_EQ(fc.Model().FActiveLayer->Count(), scenes + 1);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fc.Model().FActiveLayer->Count(), scenes);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fc.Model().FActiveLayer->Count(), scenes + 1);
    // The scene list followed the undo and the redo.
    EXPECT_EQ(Frm->pm4->actions().size(), scenes + 1);

    // Ctrl+Shift with another letter does nothing; B toggles the region mode.
    Key(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+B leaves region mode off. A plain B turns it on in the window's model, in the
    // design and on btcptnpnl17 together.
    EXPECT_FALSE(Frm->Model().FRegionMode);
    Key(Qt::Key_B);
    EXPECT_TRUE(Frm->Model().FRegionMode);
    EXPECT_TRUE(fc.Design().FRegionMode);
    EXPECT_TRUE(Frm->btcptnpnl17->Checked());
    // O sets insert mode 2, checks btcptnpnl20 and clears btcptnpnl19.
    Key(Qt::Key_O);
    EXPECT_EQ(fc.Model().FInsertMode, 2);
    EXPECT_TRUE(Frm->btcptnpnl20->Checked());
    EXPECT_FALSE(Frm->btcptnpnl19->Checked());
}

TEST_F(TMainHighTest, LettersReachAFocusedTextField)
{
    // Letters typed into the focused width field reach it as text rather than as shortcuts, and
    // Shift+X there opens no settings dialog.
    QLineEdit* width = Frm->LineEditor().edt2;
    width->setFocus();
    width->clear();
    QTest::keyClicks(width, "wasd");
    EXPECT_EQ(width->text(), "wasd");
    QTest::keyClick(width, Qt::Key_X, Qt::ShiftModifier);
    EXPECT_TRUE(Modals.empty());
}

TEST_F(TMainHighTest, OneSceneHidesTheComboAndCaptionsTheButton)
{
    // isVisibleTo(jpout) asks whether the combo would show within jpout, independent of the
    // window's own state. With one scene the combo is hidden; two scenes show it with two entries.
    Frm->BuildSceneMenu();
    EXPECT_FALSE(Frm->cbb1->isVisibleTo(Frm->jpout));
    EXPECT_EQ(Frm->btnScenes->Caption(), "场景( 1 )");
    Frm->FrameEditor().AddScene();
    Frm->BuildSceneMenu();
    EXPECT_TRUE(Frm->cbb1->isVisibleTo(Frm->jpout));
    EXPECT_EQ(Frm->cbb1->count(), 2);
    // SelectScene(0) checks only the first scene's menu action and captions the button with scene
    // 1.
    Frm->SelectScene(0);
    EXPECT_EQ(Frm->btnScenes->Caption(), "场景( 1 )");
    EXPECT_TRUE(Frm->pm4->actions()[0]->isChecked());
    EXPECT_FALSE(Frm->pm4->actions()[1]->isChecked());
    // An index outside the layer changes nothing.
    Frm->SelectScene(5);
    EXPECT_EQ(Frm->btnScenes->Caption(), "场景( 1 )");
}

TEST_F(TMainHighTest, PartialChipsKeepTheLayoutPageAndRefuseTheOutput)
{
    // Two controllers, only one with a chip key, block both page changes and the output. That
    // gives three warnings with the same text and caption and no dialog, and the layout page stays
    // with lst1 on 0.
    MakeChipsPartial();
    Frm->PageLabelClick(1);
    Frm->PageLabelClick(2);
    EXPECT_EQ(Frm->Model().FPage, hpLayout);
    EXPECT_EQ(Frm->lst1->currentIndex(), 0);
    Frm->actoutOutput->trigger();
    EXPECT_TRUE(Modals.empty());
    ASSERT_EQ(Prompts.Shown.size(), 3u);
    for (const auto& shown : Prompts.Shown) {
        EXPECT_EQ(shown.Text, "继续设置IC类型");
        EXPECT_EQ(shown.Caption, "警告");
    }
    // With every chip set the pages open and the output goes on.
    TLEDControlHelper& model = *Frm->LineEditor().Model().FModel;
    // Once every controller has a chip key the output page opens with lst2 on 2, and btpnl3 opens
    // TChipOutputFrm without another warning.
    for (int32_t i = 0; i < model.ControllerCount(); ++i)
        model.Controllers(i)->SetChipKey(1234);
    Frm->PageLabelClick(2);
    EXPECT_EQ(Frm->Model().FPage, hpOutput);
    EXPECT_EQ(Frm->lst2->currentIndex(), 2);
    Frm->btpnl3->OnClick(Frm->btpnl3);
    EXPECT_EQ(Modals, (std::vector<std::string>{"glimora::TChipOutputFrm"}));
    EXPECT_EQ(Prompts.Shown.size(), 3u);
}

TEST_F(TMainHighTest, CloseQuestionCancelKeepsTheWindow)
{
    // A touched show makes the close button ask. Answers are handed out in order, one per
    // question. Cancel keeps the window and the host is not asked to close; No lets CloseHost run
    // once.
    TouchShow();
    Prompts.Answers = {TPromptAnswer::Cancel};
    Frm->btpnl14Click();
    EXPECT_EQ(Host.Closed, 0);
    EXPECT_TRUE(Frm->isVisible());
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, "是否保存当前文件");
    EXPECT_EQ(Prompts.Shown[0].Caption, "信息");

    Prompts.Answers = {TPromptAnswer::No};
    Frm->btpnl14Click();
    EXPECT_EQ(Host.Closed, 1);
}

TEST_F(TMainHighTest, AWindowManagerCloseAsksAndAHostThatStaysKeepsTheWindow)
{
    TouchShow();
    Prompts.Answers = {TPromptAnswer::Cancel};
    // QWidget::close goes through the same question and returns false when it is cancelled.
    EXPECT_FALSE(Frm->close());
    EXPECT_TRUE(Frm->isVisible());
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, "是否保存当前文件");
    EXPECT_EQ(Host.Closed, 0);

    // The host's autosave failed: it stays, and so does this window.
    Host.HostCloses = false;
    // With HostCloses false, the No answer still asks the host, which refuses. close therefore
    // returns false and the window stays.
    Prompts.Answers = {TPromptAnswer::No};
    EXPECT_FALSE(Frm->close());
    EXPECT_EQ(Host.Closed, 1);
    EXPECT_TRUE(Frm->isVisible());

    Host.HostCloses = true;
    // With a host that closes, the window is hidden, and CloseHost has been called twice in all.
    Prompts.Answers = {TPromptAnswer::No};
    Frm->close();
    EXPECT_EQ(Host.Closed, 2);
    EXPECT_FALSE(Frm->isVisible());
}

TEST_F(TMainHighTest, EffectEditorTogglesAndColorToolOpensModally)
{
    // actHY creates one THYFrm child on its first page, and the frame editor's hooks report it
    // showing. A second trigger hides it without making a second editor.
    Frm->actHY->trigger();
    auto* editor = Frm->findChild<THYFrm*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(Frm->FrameEditor().Model().Hooks.EffectEditorShowing());
    Frm->actHY->trigger();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Frm->findChildren<THYFrm*>().size(), 1);

    // mnuColorTool is found by its object name, and its dialog goes through RunModal.
    Frm->findChild<QAction*>("mnuColorTool")->trigger();
    EXPECT_EQ(Modals, (std::vector<std::string>{"glimora::TColorToolFrm"}));
}

TEST_F(TMainHighTest, SimpleEditionCloseOnlyHidesTheWindow)
{
    // Under the simple edition the close button asks nothing and does not close the host. The
    // window hides and ShowHost is called once.
    Host.Vantle = true;
    Frm->btpnl14Click();
    EXPECT_TRUE(Prompts.Shown.empty());
    EXPECT_EQ(Host.Closed, 0);
    EXPECT_FALSE(Frm->isVisible());
    EXPECT_EQ(Host.Shown, 1);
}

TEST_F(TMainHighTest, EditModesCheckExactlyOneTool)
{
    // Link mode checks actlink and btcptnpnl31 and no other tool action.
    Frm->SetEditMode(emLink);
    EXPECT_TRUE(Frm->actlink->isChecked());
    EXPECT_TRUE(Frm->btcptnpnl31->Checked());
    for (QAction* a : {Frm->actInsert, Frm->actSelect, Frm->actXiangFan, Frm->actLineDel, Frm->actplaceParste,
                       Frm->actArray})
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
    // LinkOrderItems[3] sets both FLinkByRows and FLinkZigzag to 0 and returns the editor to
    // insert mode, shown on btcptnpnl27.
    Frm->LinkOrderItems[3]->trigger();
    EXPECT_EQ(Frm->LineEditor().Model().FLinkByRows, 0);
    EXPECT_EQ(Frm->LineEditor().Model().FLinkZigzag, 0);
    EXPECT_EQ(Frm->Model().FEditMode, emInsert);
    EXPECT_TRUE(Frm->btcptnpnl27->Checked());
}

// A tool whose dialog opens at once is the only one marked while the
// dialog is up, whichever tool was in force before.
TEST_F(TMainHighTest, ToolDialogsShowOnlyTheirOwnToolMarked)
{
    TLineModel& line = Frm->LineEditor().Model();
    // A 12 x 9 layout with one lamp at (2, 2) gives the array tool a lamp to select.
    line.SetLayoutSize(12, 9, false);
    line.AddPointAtPosition(2.0f, 2.0f);
    struct TCase {
        QAction* Tool;
        int32_t Before;
        bool Selected;
    };
    // Placement is tried after array and after link. Array is tried after placement and after
    // select, with the lamp selected, since array opens its dialog at once only with a selection.
    const std::vector<TCase> cases = {{Frm->actplaceParste, emArray, false},
                                      {Frm->actplaceParste, emLink, false},
                                      {Frm->actArray, emPlacement, true},
                                      {Frm->actArray, emSelect, true}};
    QAction* const tools[] = {Frm->actInsert, Frm->actSelect, Frm->actXiangFan, Frm->actlink,
                              Frm->actLineDel, Frm->actplaceParste, Frm->actArray};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Tool->objectName().toStdString() + " after mode " + std::to_string(c.Before));
        Frm->SetEditMode(c.Before);
        line.ClearSelection();
        if (c.Selected)
            line.FSelection.Add(line.FCurrentPort->Lamps(0));
        std::vector<std::string> marked;
        // RunModal is replaced in each case to list the tool actions checked while the dialog is
        // up. The list must hold exactly the triggered tool.
        Frm->RunModal = [&](QDialog&) {
            for (QAction* t : tools)
                if (t->isChecked())
                    marked.push_back(t->objectName().toStdString());
            return int(QDialog::Rejected);
        };
        c.Tool->trigger();
        EXPECT_EQ(marked, (std::vector<std::string>{c.Tool->objectName().toStdString()}));
        EXPECT_TRUE(c.Tool->isChecked());
    }
}

TEST_F(TMainHighTest, LanguageMenuGoesThroughTheHost)
{
    // The third item of pm3 does not switch the language itself; it asks the host for index 2.
    Frm->pm3->actions()[2]->trigger();
    EXPECT_EQ(Host.Languages, (std::vector<int32_t>{2}));
}

TEST_F(TMainHighTest, EnglishLeavesNoTranslatedChineseText)
{
    const std::vector<TTsMessage> enu = ReadTsFile(LanguageSource("ENU.ts"));
    // The English translation file must hold messages, or the sweep below would prove nothing.
    ASSERT_FALSE(enu.empty());
    TLanguageManager languages;
    // A language manager owned by the test switches to index 1, and queued events are run before
    // the texts are read.
    languages.SetCurrentLanguageIndex(1);
    QApplication::processEvents();
    // The window's own texts; the docked editors answer for theirs.
    auto mine = [this](QObject* O) {
        // Walks up the parent chain and rejects any object under either docked editor.
        for (; O != nullptr; O = O->parent())
            if (O == &Frm->LineEditor() || O == &Frm->FrameEditor())
                return false;
        return true;
    };
    std::vector<QString> texts;
    for (QAction* a : Frm->findChildren<QAction*>())
        if (mine(a))
            texts.push_back(a->text());
    for (QLabel* l : Frm->findChildren<QLabel*>())
        if (mine(l))
            texts.push_back(l->text());
    for (TPanel* p : Frm->findChildren<TPanel*>())
        if (mine(p))
            texts.push_back(p->Caption());
    for (QMenu* m : Frm->findChildren<QMenu*>())
        if (mine(m))
            texts.push_back(m->title());
    texts.push_back(Frm->windowTitle());
    int checked = 0;
    // A collected text equal to the source of a finished translation is Chinese left untranslated.
    // Empty texts are skipped, and at least 51 texts must be checked, so an empty sweep cannot
    // pass.
    for (const QString& t : texts) {
        if (t.isEmpty())
            continue;
        ++checked;
        for (const TTsMessage& m : enu)
            EXPECT_FALSE(m.Finished && QString::fromStdString(m.Source) == t) << t.toStdString();
    }
    EXPECT_GT(checked, 50);
    // actoutSave shows exactly the translation given for its source in the glimora::TMainHighFrm
    // context.
    EXPECT_EQ(Frm->actoutSave->text(), QString::fromStdString(TranslationOf(enu, "glimora::TMainHighFrm", "保存文件")));
    languages.SetCurrentLanguageIndex(0);
}

// A screen 1280 x 1024 holds the window in every language, on every page,
// in every state a user reaches: at the start, once the pattern page and its
// effect editor were shown, with frames the editor made, and after it was
// closed. A strip wider than that scrolls, and the window's own buttons (the
// close button among them) stay on the screen.
TEST_F(TMainHighTest, TheWindowFitsAScreen1280WideInEveryLanguage)
{
    TLanguageManager languages;
    // The window is shown first, so it is maximised and the pattern page brings up the effect
    // editor.
    Frm->ShowAdvancedWindow();
    auto fits = [&](int language, const char* State) {
        // fits checks every page: the layout's minimum size hint within 1280 x 1024, the frame no
        // wider than 1280, and the window still maximised.
        for (THighPage page : {hpLayout, hpPattern, hpOutput}) {
            Frm->SetPage(page);
            QApplication::processEvents();
            SCOPED_TRACE(std::string(State) + ", language " + std::to_string(language) + ", page " +
                         std::to_string(page));
            // What the layout as shown needs, and what the window became.
            EXPECT_LE(Frm->minimumSizeHint().width(), 1280);
            EXPECT_LE(Frm->minimumSizeHint().height(), 1024);
            EXPECT_LE(Frm->frameGeometry().width(), 1280);
            EXPECT_TRUE(Frm->isMaximized());
        }
    };
    // Languages run in the order 1, 2, 0. The last switch of each round moves to (language + 1) %
    // 3, so 1 goes to 2, 2 to 0 and 0 to 1, while the pattern page is shown.
    for (int language : {1, 2, 0}) {
        languages.SetCurrentLanguageIndex(language);
        fits(language, "start");
        Frm->SetPage(hpPattern);
        auto* editor = Frm->findChild<THYFrm*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        const int64_t before = Frm->PatternFrameCount();
        // Selecting template 0 and pressing btn1 adds frames, which changes the frame count shown
        // on the pattern page.
        editor->PalettePage().TemplateSelect(0);
        editor->btn1->click();
        ASSERT_GT(Frm->PatternFrameCount(), before);
        fits(language, "frames added");
        Frm->SetPage(hpPattern);
        editor->close();
        QApplication::processEvents();
        fits(language, "effect editor closed");
        // Switched while the pattern page and its frame count are shown.
        Frm->SetPage(hpPattern);
        languages.SetCurrentLanguageIndex((language + 1) % 3);
        QApplication::processEvents();
        fits((language + 1) % 3, "language switched on the pattern page");
    }
}

// The status bar names the port under the mouse; a language switch names it
// again at once, not only when the mouse next moves.
TEST_F(TMainHighTest, ALanguageSwitchRenamesThePortInTheStatusBarAtOnce)
{
    TLineModel& line = Frm->LineEditor().Model();
    // A 20 x 20 layout with three lamps on row 0. The status bar over (20, 10), the middle lamp,
    // writes that lamp's port name into StatusPanels[3].
    line.SetLayoutSize(20, 20, true);
    // Shown at (10, 10), (20, 10) and (30, 10).
    for (int x = 0; x < 3; ++x)
        line.AddPointAtPosition(float(x), 0);
    line.BuildTree(true);
    line.UpdatePortLabels();
    QLabel* port = Frm->LineEditor().StatusPanels[3];
    ASSERT_TRUE(line.UpdateStatusBar(20, 10));
    const QString chinese = port->text();
    ASSERT_FALSE(chinese.isEmpty());

    TLanguageManager languages;
    languages.RegisterLangStrings();
    languages.SetCurrentLanguageIndex(1);
    // LanguageSwitched is called directly. Its text is then compared with what a hover at the same
    // point gives once ResetHoverCell has cleared the remembered cell.
    Frm->LanguageSwitched();
    const QString switched = port->text();
    // What the mouse would bring, for comparison.
    line.ResetHoverCell();
    line.UpdateStatusBar(20, 10);
    EXPECT_EQ(switched, port->text());
    EXPECT_NE(switched, chinese);
    languages.SetCurrentLanguageIndex(0);
}

TEST_F(TMainHighTest, YesThenACancelledSaveKeepsTheProgramAndTheBackupFlags)
{
    TouchShow();
    // A backup of this run's show is on offer.
    Ini.Settings().SetDataBuckFileBit(0, true);
    Ini.Settings().SetDataBuckFileBit(2, true);
    Frm->Project().FHoldsBackup = true;
    Prompts.Answers = {TPromptAnswer::Yes};
    Prompts.FileAnswers = {std::nullopt};
    Frm->btpnl14Click();
    EXPECT_EQ(Host.Closed, 0);
    EXPECT_TRUE(Frm->isVisible());
    EXPECT_EQ(Prompts.FileDialogs.size(), 1u);
    EXPECT_TRUE(Ini.Settings().GetDataBuckFileBit(0));
    EXPECT_TRUE(Ini.Settings().GetDataBuckFileBit(2));

    // No closes and clears them.
    Prompts.Answers = {TPromptAnswer::No};
    Frm->btpnl14Click();
    EXPECT_EQ(Host.Closed, 1);
    EXPECT_FALSE(Ini.Settings().GetDataBuckFileBit(0));
    EXPECT_FALSE(Ini.Settings().GetDataBuckFileBit(2));
}

TEST_F(TMainHighTest, NewLayoutAsksFirstAndCancelStops)
{
    TouchShow();
    // started counts the TsculptFrm dialogs that reached RunModal. Answers go in order: Cancel
    // stops the first new layout, Yes with a cancelled save stops the second, and No lets the
    // third open the dialog.
    auto started = [&] { return std::count(Modals.begin(), Modals.end(), std::string("glimora::TsculptFrm")); };
    Prompts.Answers = {TPromptAnswer::Cancel, TPromptAnswer::Yes, TPromptAnswer::No};
    Prompts.FileAnswers = {std::nullopt};
    Frm->actNewLineExecute();
    Frm->actNewLineExecute();
    EXPECT_EQ(started(), 0);
    Frm->actNewLineExecute();
    EXPECT_EQ(started(), 1);
}

TEST_F(TMainHighTest, AShowNobodyTouchedGoesUnasked)
{
    // An untouched show lets a new layout start without a question, and closing afterwards asks
    // nothing either.
    Frm->actNewLineExecute();
    EXPECT_EQ(std::count(Modals.begin(), Modals.end(), std::string("glimora::TsculptFrm")), 1);
    Frm->btpnl14Click();
    EXPECT_TRUE(Prompts.Shown.empty());
    EXPECT_EQ(Host.Closed, 1);
}

TEST_F(TMainHighTest, ModulePlacementOpensTheGridDialogInModuleMode)
{
    // Placement opens TlineFrm with FNewLayoutMode 0 and the placement title, and marks placement
    // in both the model and actplaceParste.
    Frm->actplaceParste->trigger();
    EXPECT_EQ(Modals, (std::vector<std::string>{"glimora::TlineFrm"}));
    EXPECT_EQ(Frm->GridDialog().Model().FNewLayoutMode, 0);
    EXPECT_EQ(Frm->GridDialog().Model().FTitle, "模块放置");
    EXPECT_TRUE(Frm->Model().ModeChecked(emPlacement));
    EXPECT_TRUE(Frm->actplaceParste->isChecked());
}

TEST_F(TMainHighTest, SavedProjectOpensAgainOnTheLayoutPage)
{
    TLineModel& line = Frm->LineEditor().Model();
    // A 12 x 9 layout, one controller and two scenes added to the one the start holds.
    line.SetLayoutSize(12, 9, false);
    auto c = std::make_unique<TSDControl>();
    c->SetControlType(5);
    line.FModel->AddController(c.release());
    const int32_t controllers = line.FModel->ControllerCount();
    Frm->FrameEditor().AddScene();
    Frm->FrameEditor().AddScene();
    const std::string file = std::string(getenv("GLIMORA_HOME")) + "/show.zur";
    // Two file answers: one for SaveProjectAs, one for OpenShowFile.
    Prompts.FileAnswers = {std::vector<std::string>{file}, std::vector<std::string>{file}};
    // The top bar named the drawing the layout came from; the show now
    // belongs to the project file.
    Frm->lbl6->setText("drawing.dxf");
    // Saving replaces the drawing name in lbl6 with the project file's path.
    ASSERT_TRUE(Frm->SaveProjectAs());
    EXPECT_EQ(Frm->lbl6->text().toStdString(), file);

    // The show is then changed and the page moved, so opening the saved file asks first and must
    // bring all of it back.
    Frm->FrameEditor().DeleteScene();
    line.FModel->Clear();
    Frm->SetPage(hpPattern);
    Frm->lbl6->setText("drawing.dxf");
    // The show changed since the save: No lets it go.
    Prompts.Answers = {TPromptAnswer::No};
    Frm->OpenShowFile();
    ASSERT_FALSE(Prompts.Shown.empty());
    EXPECT_EQ(Prompts.Shown[0].Text, "是否保存当前文件");
    Prompts.Shown.erase(Prompts.Shown.begin());
    EXPECT_EQ(Frm->lbl6->text().toStdString(), file);
    EXPECT_FALSE(Frm->lbl6->isHidden());
    // Restored: the controller count, the width of 12, three scenes with three scene-menu entries,
    // and the layout page. Any prompt other than the first question fails the test.
    EXPECT_EQ(line.FModel->ControllerCount(), controllers);
    EXPECT_EQ(line.FLayoutWidth, 12);
    EXPECT_EQ(Frm->FrameEditor().Model().FActiveLayer->Count(), 3);
    EXPECT_EQ(Frm->pm4->actions().size(), 3);
    EXPECT_EQ(Frm->Model().FPage, hpLayout);
    for (const auto& shown : Prompts.Shown)
        ADD_FAILURE() << shown.Text;
}

namespace {

// A show as the simple edition holds and saves it: its one layer of the
// start canvas, and a wired grid made by its layout step or no wiring at all.
void SaveAsTheSimpleEdition(const std::string& FileName, bool WithGrid)
{
    // Writes a show the way the simple edition holds it. The layers are reset, the first visible
    // layer is set to 205 x 154 with one compressed section, and with WithGrid a 12 x 8 grid is
    // laid out on the wiring by CreateGridLayout. ASSERT_NE here returns only from this void
    // helper, not from the calling test.
    TFrameDataLayers layers;
    layers.Reset();
    TFrameDataLayer* layer = layers.GetFirstVisibleLayer();
    ASSERT_NE(layer, nullptr);
    layer->SetHeight(154);
    layer->SetWidth(205);
    layer->AddSection(new TSectionCompress());
    TLEDControlHelper wiring;
    TQxMovie movie;
    movie.FFrameData = &layers;
    movie.FControllerSet = &wiring;
    if (WithGrid)
        CreateGridLayout(movie.PlayData(), wiring, 12, 8, 30, 0, true, true);
    TQXFile file;
    file.FShow = &movie;
    file.SaveToFile(FileName);
    // The movie's pointers to these locals are cleared, and the layers freed with FreeAll, before
    // the locals go out of scope.
    movie.FFrameData = nullptr;
    movie.FControllerSet = nullptr;
    layers.FreeAll();
}

}  // namespace

// Shows of the simple edition, and a show opened and saved once here (the
// open's own steps leave no port marked as current, nor does the empty
// show), open over a layout whose port is current: the open frees that
// port before the window's steps run; then a port is picked and edited. Under the sanitizer
// a step that still writes into a freed port ends the test.
TEST_F(TMainHighTest, ShowsThatMarkNoPortOpenOverACurrentPortAndTheirPortsAreEdited)
{
    const std::string home = getenv("GLIMORA_HOME");
    const std::string grid = home + "/simple-grid.zur";
    const std::string empty = home + "/simple-empty.zur";
    const std::string resaved = home + "/advanced-resaved.zur";
    SaveAsTheSimpleEdition(grid, true);
    SaveAsTheSimpleEdition(empty, false);
    TLineModel& line = Frm->LineEditor().Model();
    struct TRow {
        const char* Name;
        std::string File;
        int32_t Controllers;
    };
    // Three rows: the grid show, the empty show, and the grid show opened and saved again under a
    // new name.
    std::vector<TRow> rows = {{"the simple edition's grid", grid, 1},
                              {"the simple edition's empty show", empty, 0},
                              {"a show opened and saved once here", resaved, 1}};
    for (TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // The resaved file is made just before its own row: the grid is opened, with No to its
        // question, and saved as resaved.
        if (row.File == resaved) {
            Prompts.Answers = {TPromptAnswer::No};
            ASSERT_TRUE(Frm->OpenProject(grid));
            Prompts.FileAnswers = {std::vector<std::string>{resaved}};
            ASSERT_TRUE(Frm->SaveProjectAs());
        }
        // Each row starts from a fresh 10 x 8 layout that has a current port, with its tree and
        // port labels built, so the open has a current port to free.
        line.SetLayoutSize(10, 8, true);
        ASSERT_NE(line.FCurrentPort, nullptr);
        line.BuildTree(false);
        line.UpdatePortLabels();
        // The user's layout changed: its save question gets No.
        Prompts.Answers = {TPromptAnswer::No};
        ASSERT_TRUE(Frm->OpenProject(row.File));
        EXPECT_EQ(line.FModel->ControllerCount(), row.Controllers);
        // The empty show leaves no current port and an empty tree, so a controller is added
        // through CnBitBtn1Click before a port is picked.
        if (row.Controllers == 0) {
            EXPECT_EQ(line.FCurrentPort, nullptr);
            EXPECT_TRUE(line.FTree.empty());
            line.CnBitBtn1Click();  // the user adds a controller first
        }
        ASSERT_FALSE(line.FModel->Coms().empty());
        // The last port is picked through the tree. If it has lamps, the first lamp's cell is
        // remembered and all lamps are deleted through CnBitBtn2Click; then one lamp is added back
        // at that cell, or at (1, 1) when the port had none.
        TCom* picked = line.FModel->Coms().back();
        line.tv1Change(picked);
        ASSERT_EQ(line.FCurrentPort, picked);
        // Its lamps go through the tree's delete button and one comes back.
        TPoint cell{1, 1};
        if (picked->Count() > 0) {
            cell = TPoint{picked->Items(0)->FCellX, picked->Items(0)->FCellY};
            line.CnBitBtn2Click();
            EXPECT_EQ(picked->Count(), 0);
        }
        line.AddPointAtPosition(float(cell.X), float(cell.Y));
        ASSERT_EQ(picked->Count(), 1);
        EXPECT_EQ(picked->Items(0)->FCellX, cell.X);
    }
    // Only the save question may have been shown across the three rows.
    for (const auto& shown : Prompts.Shown)
        if (shown.Text != "是否保存当前文件")
            ADD_FAILURE() << shown.Text;
}

TEST_F(TMainHighTest, VideoImportFillsTheRegionAndAddsToTheScene)
{
    const std::string clip = videoclips::TClips::Get().File("raw.avi");
    // The clip name is empty when ffmpeg could not make the clip, and the test is then skipped.
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    TFrameCreate& fc = Frm->FrameEditor();
    Frm->SetPage(hpPattern);
    Frm->actblock->trigger();
    // With the block tool the selection spans 10 to 42 and 20 to 36, so the import grid is 42 - 10
    // = 32 wide and 36 - 20 = 16 high.
    fc.Design().FSelectionCells = TRect{10, 20, 42, 36};
    fc.Design().FSelectionVisible = true;
    TSection* scene = fc.Model().CurrentSection();
    int imported = -1;
    // RunModal checks the TMovieFrm that opens, sets 5 frames in se2, runs the import with
    // btn2Click and returns 1, QDialog::Accepted. Any other dialog gets 0.
    Frm->RunModal = [&](QDialog& D) {
        auto* movie = qobject_cast<TMovieFrm*>(&D);
        if (movie == nullptr)
            return 0;
        const TMediaImport& import = movie->Model().Import;
        EXPECT_EQ(import.TargetSection, scene);
        EXPECT_TRUE(import.RegionMode);
        EXPECT_EQ(import.LayoutWidth, 205);
        EXPECT_EQ(import.GridWidth(), 32);
        EXPECT_EQ(import.GridHeight(), 16);
        EXPECT_EQ(movie->Model().CelW, 32);
        movie->se2->setValue(5);
        movie->btn2Click();
        imported = scene->Count();
        return 1;
    };
    Prompts.FileAnswers = {std::vector<std::string>{clip}};
    Frm->actHYMovie->trigger();
    ASSERT_EQ(Prompts.FileDialogs.size(), 1u);
    // The file dialog's filter includes *.swf;*.vid.
    EXPECT_NE(Prompts.FileDialogs[0].Filter.find("*.swf;*.vid"), std::string::npos);
    EXPECT_EQ(imported, 5);
    for (const auto& shown : Prompts.Shown)
        ADD_FAILURE() << shown.Text;
    EXPECT_EQ(Frm->Model().FLastImportFile, clip);
    // A name the decoder cannot open changes nothing.
    Prompts.FileAnswers = {std::vector<std::string>{std::string(getenv("GLIMORA_HOME")) + "/none.mp4"}};
    // A file that cannot be opened adds no frames and clears FLastImportFile.
    Frm->actHYMovie->trigger();
    EXPECT_EQ(scene->Count(), 5);
    EXPECT_EQ(Frm->Model().FLastImportFile, "");
}

TEST_F(TMainHighTest, AMovieImportAskedWhileAFlashMovieIsCheckedIsNotStarted)
{
    // The window's events go on while a Flash movie is checked: a second
    // import asked meanwhile opens no file dialog and prepares nothing.
    const std::string dir = getenv("GLIMORA_HOME");
    // A file the check refuses makes the importer; no player starts.
    swftest::WriteFile(dir + "/refused.swf", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0});
    Prompts.FileAnswers = {std::vector<std::string>{dir + "/refused.swf"}};
    // The refused file still leaves FlashImporter set and shows one message. The message is
    // cleared so the later checks start from none.
    Frm->actHYMovie->trigger();
    ASSERT_NE(Frm->FlashImporter(), nullptr);
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    Prompts.Shown.clear();

    swftest::TMovie tiny;
    tiny.Compression = 'C';
    // A compressed movie with 1 << 19 = 524288 filler tags, so the check runs long enough to be
    // interrupted.
    tiny.FillerTags = 1u << 19;
    const std::string movie = dir + "/long.swf";
    swftest::WriteFile(movie, swftest::MakeSwf(tiny));
    TswfInput& importer = *Frm->FlashImporter();
    TSwfCheckControl& control = importer.Model().CheckControl();
    std::atomic<bool> held{false};
    // OnPiece marks the check as held, then waits in steps of 1 ms, up to 10000 steps, until
    // control.Stop is set.
    control.OnPiece = [&](uint64_t) {
        held = true;
        for (int i = 0; i < 10000 && !control.Stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool asked = false;
    size_t dialogsDuring = 0;
    QTimer meanwhile;
    meanwhile.setInterval(5);
    // Every 5 ms, once the check is held and only once, a second import is asked for, the file
    // dialog count is noted and StopImport is called.
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        if (asked || !held)
            return;
        asked = true;
        Prompts.FileAnswers.push_back(std::vector<std::string>{movie});
        Frm->actHYMovie->trigger();
        dialogsDuring = Prompts.FileDialogs.size();
        // The user then stops the check: nothing reaches a player.
        importer.StopImport();
    });
    meanwhile.start();
    Prompts.FileAnswers = {std::vector<std::string>{movie}};
    // dialogsBefore is counted before the first import. That import's own file dialog is the +1
    // expected below, so the second import added none.
    const size_t dialogsBefore = Prompts.FileDialogs.size();
    Frm->actHYMovie->trigger();
    meanwhile.stop();
    // OnPiece is cleared before the locals it captures by reference go out of scope.
    control.OnPiece = {};
    EXPECT_TRUE(asked);
    EXPECT_EQ(dialogsDuring, dialogsBefore + 1) << "the second import asked for a file";
    // Nothing was loaded and the importer is idle.
    EXPECT_FALSE(importer.Model().MovieLoaded());
    EXPECT_FALSE(importer.Busy());
    for (const auto& shown : Prompts.Shown)
        ADD_FAILURE() << shown.Text;
}

TEST_F(TMainHighTest, VideoImportOpensOnStretchWithTheLastFrameAtTheEnd)
{
    const std::string clip = videoclips::TClips::Get().File("raw.avi");
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    Frm->SetPage(hpPattern);
    int opened = 0;
    // Each opening of TMovieFrm is checked. Returning 0 rejects it, so the next import starts
    // over.
    Frm->RunModal = [&](QDialog& D) {
        auto* movie = qobject_cast<TMovieFrm*>(&D);
        if (movie == nullptr)
            return 0;
        ++opened;
        // Crop starts on stretch at each opening, over the whole W x H clip, with a picture
        // showing at a quarter of the panel.
        EXPECT_TRUE(movie->rg1Buttons->button(cmStretch)->isChecked()) << "showing " << opened;
        EXPECT_EQ(movie->Model().CropMode, cmStretch);
        EXPECT_EQ(movie->Model().FSourceRect, (TRect{0, 0, videoclips::W, videoclips::H}));
        // The preview keeps the video's picture under the new outline.
        const TBitmap32& panel = movie->Model().FPanelBitmap;
        EXPECT_NE(panel.Pixel(panel.Width() / 4, panel.Height() / 4) & 0xFFFFFF, 0u);
        // The end slider stands on the last frame, the edit names it.
        EXPECT_EQ(movie->edt3->text().toStdString(), std::to_string(videoclips::Frames));
        EXPECT_EQ(movie->btscrlbr1->Max, videoclips::Frames - 1);
        EXPECT_EQ(movie->btscrlbr1->Position(), videoclips::Frames - 1);
        EXPECT_EQ(movie->se2->value(), videoclips::Frames);
        // From frame 2 + opened on, the frames before it left out.
        movie->se1->setValue(2 + opened);
        EXPECT_EQ(movie->se2->value(), videoclips::Frames - 1 - opened);
        // The user's choice this time does not carry over to the next import.
        movie->rg1Buttons->button(cmProportional)->click();
        EXPECT_EQ(movie->Model().CropMode, cmProportional);
        return 0;
    };
    for (int i = 0; i < 2; ++i) {
        Prompts.FileAnswers = {std::vector<std::string>{clip}};
        Frm->actHYMovie->trigger();
    }
    EXPECT_EQ(opened, 2);
}

// The screen as the capture sees it: every grab one plain colour.
struct TPlainScreen : TScreenGrabber {
    bool Available() const override { return true; }
    // Every grab fills a bitmap of the region's size with the colour 0xFF204060, whose bytes are
    // checked below as {0x60, 0x40, 0x20}.
    bool Grab(const TRect& R, TBitmap32& Into) override
    {
        Into.SetSize(R.Width(), R.Height());
        Into.Clear(0xFF204060);
        return true;
    }
};

TEST_F(TMainHighTest, CaptureRefusesAnUnreadableScreenElseFillsTheRegionAndAdds)
{
    ASSERT_TRUE(Frm->actSpot->isEnabled());
    // Offscreen there is no screen to read: a warning, and the window stays.
    Frm->actSpot->trigger();
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, LangStr(SScreenCaptureX11));
    EXPECT_TRUE(Frm->isVisible());
    TScreenshotsFrm* capture = Frm->ScreenshotsForm();
    ASSERT_NE(capture, nullptr);
    EXPECT_FALSE(capture->isVisible());

    TPlainScreen screen;
    // With TPlainScreen the capture can read the screen. The same 32 x 16 region, spanning 10 to
    // 42 and 20 to 36, is selected.
    capture->SetGrabber(&screen);
    TFrameCreate& fc = Frm->FrameEditor();
    Frm->SetPage(hpPattern);
    Frm->actblock->trigger();
    fc.Design().FSelectionCells = TRect{10, 20, 42, 36};
    fc.Design().FSelectionVisible = true;
    TSection* scene = fc.Model().CurrentSection();
    // Capture hides the window and shows the capture form, aimed at the current scene in region
    // mode.
    Frm->actSpot->trigger();
    EXPECT_FALSE(Frm->isVisible());
    EXPECT_TRUE(capture->isVisible());
    const TScreenshotsModel& m = capture->Model();
    EXPECT_EQ(m.Import.TargetSection, scene);
    EXPECT_TRUE(m.Import.RegionMode);
    EXPECT_EQ(m.GridWidth, 32);
    EXPECT_EQ(m.GridHeight, 16);
    EXPECT_EQ(m.LayoutWidth, 205);
    // Three timer ticks make three frames. btn2Click adds them, brings the window back and hides
    // the picker.
    for (int i = 0; i < 3; ++i)
        capture->CnTimer1Timer();
    capture->btn2Click();
    EXPECT_TRUE(Frm->isVisible());
    EXPECT_FALSE(capture->Picker().isVisible());
    ASSERT_EQ(scene->Count(), 3);
    TFrameData* f = scene->GetFrame(2);
    EXPECT_EQ(f->Width, 205);
    // The third frame is 205 wide. It has the grab's colour at (20, 10) and black at (19, 10), and
    // the addition can be undone.
    EXPECT_EQ(f->GetPixelRGB(20, 10), (TRGBBytes{0x60, 0x40, 0x20}));
    EXPECT_EQ(f->GetPixelRGB(19, 10), (TRGBBytes{0, 0, 0}));
    EXPECT_TRUE(fc.Model().History().CanUndo());
    // The grabber is detached because screen dies with this test body, before TearDown drops the
    // window that holds the form.
    capture->SetGrabber(nullptr);
}

TEST_F(TMainHighTest, MenuDialogsOpenModallyAndTheFloorTileStaysHidden)
{
    // Two triggers run two modal dialogs, yet only one TTimeListFrm exists among the top-level
    // widgets.
    Frm->mnuTimeList->trigger();
    Frm->mnuTimeList->trigger();
    EXPECT_EQ(Modals, (std::vector<std::string>(2, "glimora::TTimeListFrm")));
    // One schedule dialog for the run.
    int schedules = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        schedules += qobject_cast<TTimeListFrm*>(w) != nullptr;
    EXPECT_EQ(schedules, 1);
    EXPECT_FALSE(Frm->mnuFloorTile->isVisible());
    // pm1Popup leaves each channel action checked, and the floor-tile item stays hidden.
    Frm->pm1Popup();
    for (QAction* a : Frm->mnuChannels->actions())
        EXPECT_TRUE(a->isChecked());
}

TEST_F(TMainHighTest, ArrayWaitsForASelectionAndPinSettingsStayModeless)
{
    TLineModel& line = Frm->LineEditor().Model();
    line.SetLayoutSize(10, 10, true);
    ASSERT_TRUE(Frm->actArray->isEnabled());
    // Nothing selected: the editor waits for a block, no dialog yet.
    Frm->actArray->trigger();
    EXPECT_EQ(line.FEditMode, 6);
    EXPECT_TRUE(Modals.empty());
    EXPECT_TRUE(Frm->actArray->isChecked());
    // A block selected by rectangle opens it.
    TLinePoints& points = PointEditorOf(Frm->LineEditor());
    // Two lamps at (0, 0) and (1, 0) are selected by a shift drag from (5, 5) to (25, 15), which
    // opens TArrayParsteFrm. With that selection kept, the next trigger opens it at once.
    points.PlacePoints({{0, 0}, {1, 0}}, 0, 0, nullptr);
    line.ClearSelection();
    points.MouseDown(TFloatPoint{5, 5}, TLineShift{true});
    points.MouseMove(TFloatPoint{25, 15}, TLineShift{true});
    points.MouseUp(TFloatPoint{25, 15}, TLineShift{true});
    EXPECT_EQ(Modals, (std::vector<std::string>{"glimora::TArrayParsteFrm"}));
    // With a selection the action opens it at once.
    Frm->actArray->trigger();
    EXPECT_EQ(Modals.size(), 2u);

    // Pin settings open as one non-modal TRGBFrm. After a pin set named rgb is stored and the form
    // closed, btnPins shows the same form again with rgb chosen, and no modal dialog runs.
    Frm->mnuPins->trigger();
    auto pins = Frm->findChildren<TRGBFrm*>();
    ASSERT_EQ(pins.size(), 1);
    EXPECT_TRUE(pins[0]->isVisible());
    EXPECT_FALSE(pins[0]->isModal());
    line.StorePinSet("R1G1B1", "rgb", 1);
    pins[0]->close();
    Frm->btnPins->OnClick(Frm->btnPins);
    EXPECT_EQ(Frm->findChildren<TRGBFrm*>().size(), 1);
    EXPECT_TRUE(pins[0]->isVisible());
    EXPECT_EQ(pins[0]->ComboBox1->currentText().toStdString(), "rgb");
    EXPECT_EQ(Modals.size(), 2u);
}

TEST_F(TMainHighTest, ShowingOffersTheBackupOnlyOnce)
{
    // The first showing returns false, restores the backup flag, sets FShown and puts lst1 on 0. A
    // second showing returns false again.
    EXPECT_FALSE(Frm->ShowAdvancedWindow());
    EXPECT_TRUE(Frm->Project().FBackupRestored);
    EXPECT_TRUE(Frm->Model().FShown);
    EXPECT_EQ(Frm->lst1->currentIndex(), 0);
    EXPECT_FALSE(Frm->ShowAdvancedWindow());
}

TEST_F(TMainHighTest, LayoutSavedAsDxfHoldsOneCirclePerLamp)
{
    TLineModel& line = Frm->LineEditor().Model();
    // Seven lamps on row 2 of a 20 x 10 layout.
    line.SetLayoutSize(20, 10, true);
    for (int x = 1; x <= 7; ++x)
        line.AddPointAtPosition(float(x), 2);
    const std::string file = std::string(getenv("GLIMORA_HOME")) + "/layout.dxf";
    Frm->SaveLayoutAsDxf(file, true);
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int circles = 0;
    // Each CIRCLE entity name stands between CRLF pairs, which the binary read keeps as they are.
    // Each search resumes one past the last hit, so seven lamps give a count of seven.
    for (size_t at = text.find("\r\nCIRCLE\r\n"); at != std::string::npos; at = text.find("\r\nCIRCLE\r\n", at + 1))
        ++circles;
    EXPECT_EQ(circles, 7);
}

TEST_F(TMainHighTest, EffectEditorShowsOnThePatternPageAndGivesWayToTheTextWindow)
{
    Frm->PageLabelClick(hpPattern);
    // Before the window was first shown, the pattern page makes no effect editor.
    EXPECT_EQ(Frm->findChild<THYFrm*>(), nullptr) << "not before the window was first shown";
    Frm->PageLabelClick(hpLayout);
    Frm->ShowAdvancedWindow();
    QApplication::processEvents();

    Frm->PageLabelClick(hpPattern);
    auto* editor = Frm->findChild<THYFrm*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    const QRect screen = Frm->screen()->geometry();
    // Once shown, the editor sits at the screen's right edge, centred vertically. On a 1280 x 1024
    // screen, an editor of 400 x 600 would stand at x 880, y 212.
    EXPECT_EQ(editor->x(), screen.width() - editor->width());
    EXPECT_EQ(editor->y(), (screen.height() - editor->height()) / 2);
    // Leaving for the output or layout page hides the editor, and returning to the pattern page
    // shows it again.
    for (int32_t page : {hpOutput, hpLayout}) {
        Frm->PageLabelClick(hpPattern);
        EXPECT_TRUE(editor->isVisible());
        Frm->PageLabelClick(page);
        EXPECT_FALSE(editor->isVisible()) << "page " << page;
    }

    // Two previews never run at once: the text window closes the editor.
    Frm->PageLabelClick(hpPattern);
    // With the editor on page 1, the text window opens, hides the editor and puts it back on page
    // 0. A second actFont trigger hides the text window.
    editor->PageControl1->setCurrentIndex(1);
    Frm->actFont->trigger();
    auto* text = Frm->findChild<TFontFrm*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->PageControl1->currentIndex(), 0);
    Frm->actFont->trigger();
    EXPECT_FALSE(text->isVisible());
}

TEST_F(TMainHighTest, StripsCarryTheEditorsOwnUndoAndClipboardButtons)
{
    TLineFrame& line = Frm->LineEditor();
    TFrameCreate& pattern = Frm->FrameEditor();
    // For each strip button: the editor action it carries, its Chinese and English captions, and
    // the shortcut shown in its tooltip.
    const struct {
        QWidget* Strip;
        const char* Name;
        QAction* Action;
        const char* Chinese;
        const char* English;
        const char* Keys;
    } cases[] = {
        {Frm->jpline, "btnLayoutUndo", line.ActionUndo, "撤销", "Undo", "Ctrl+Z"},
        {Frm->jpline, "btnLayoutRedo", line.ActionRedo, "恢复", "Redo", "Ctrl+Y"},
        {Frm->jpline, "btnLayoutCopy", line.actionCopy, "复制", "Copy", "Ctrl+C"},
        {Frm->jpline, "btnLayoutCut", line.actionCut, "剪切", "Cut", "Ctrl+X"},
        {Frm->jpline, "btnLayoutPaste", line.actionParste, "粘贴", "Paste", "Ctrl+V"},
        {Frm->jphy, "btnPatternCopy", pattern.actionCopy, "复制", "Copy", "Ctrl+C"},
        {Frm->jphy, "btnPatternCut", pattern.actionCut, "剪切", "Cut", "Ctrl+X"},
        {Frm->jphy, "btnPatternPaste", pattern.actionParste, "粘贴", "Paste", "Ctrl+V"},
    };
    TLanguageManager languages;
    // In English and then Chinese, each button is checked for its caption, a tooltip of caption,
    // two spaces and keys, a minimum width that fits the caption, and an enabled state matching
    // the action's. Each button must also sit right after the one before it in its strip's layout.
    for (int32_t language : {1, 0}) {
        languages.SetCurrentLanguageIndex(language);
        QWidget* strip = nullptr;
        int previous = -1;
        for (const auto& c : cases) {
            auto* b = c.Strip->findChild<TBitCaptionpanel*>(c.Name);
            ASSERT_NE(b, nullptr) << c.Name;
            EXPECT_EQ(b->Action(), c.Action) << c.Name;
            const QString caption = QString::fromUtf8(language == 0 ? c.Chinese : c.English);
            EXPECT_EQ(b->Caption(), caption) << c.Name;
            EXPECT_EQ(b->toolTip(), caption + "  " + c.Keys) << c.Name;
            EXPECT_GE(b->minimumWidth(), b->fontMetrics().horizontalAdvance(caption)) << c.Name;
            EXPECT_EQ(b->isEnabled(), c.Action->isEnabled()) << c.Name;
            // Each strip holds its buttons side by side, in the order above.
            const int at = c.Strip->layout()->indexOf(b);
            // strip and previous carry the last button's place, so the index check applies only
            // within one strip.
            if (strip == c.Strip) {
                EXPECT_EQ(at, previous + 1) << c.Name;
            }
            strip = c.Strip;
            previous = at;
        }
    }
    // A click runs the editor's own action.
    for (const auto& c : cases) {
        // Disabled actions are skipped. Each enabled button's click must trigger its action
        // exactly once.
        if (!c.Action->isEnabled())
            continue;
        QSignalSpy ran(c.Action, &QAction::triggered);
        // A paste with frames on the clipboard asks where they go: the dialog
        // is the action's own, and is turned down here.
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        QTest::mouseClick(c.Strip->findChild<TBitCaptionpanel*>(c.Name), Qt::LeftButton);
        EXPECT_EQ(ran.count(), 1) << c.Name;
    }
}

TEST_F(TMainHighTest, LEDTypeEditorOpensBesideThePinSettingsAsOneToolWindowOfTheAdvancedWindow)
{
    const QList<QAction*> items = Frm->pm1->actions();
    QAction* led = Frm->findChild<QAction*>("mnuLEDType");
    ASSERT_NE(led, nullptr);
    // mnuLEDType sits right after mnuPins in pm1 and is visible and enabled.
    EXPECT_EQ(items.indexOf(led), items.indexOf(Frm->mnuPins) + 1);
    EXPECT_TRUE(led->isVisible() && led->isEnabled());
    EXPECT_EQ(led->text().toStdString(), "灯管类型");

    // Two triggers leave one top-level TFrmLEDType: a tool window of the advanced window,
    // non-modal and never passed through RunModal.
    led->trigger();
    led->trigger();
    std::vector<TFrmLEDType*> editors;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<TFrmLEDType*>(w))
            editors.push_back(e);
    ASSERT_EQ(editors.size(), 1u);
    TFrmLEDType* editor = editors[0];
    // Owned by the advanced window, so that it stays above it.
    EXPECT_EQ(editor->parentWidget(), Frm.get());
    EXPECT_TRUE(editor->isWindow());
    EXPECT_TRUE(editor->windowFlags() & Qt::Tool);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->isModal());
    EXPECT_TRUE(Modals.empty());
    // The editor's frame covers the centre of the window, or of the screen's free area when the
    // window is hidden.
    const QRect over = Frm->isVisible() ? Frm->frameGeometry() : Frm->screen()->availableGeometry();
    EXPECT_TRUE(editor->frameGeometry().contains(over.center())) << "not in a corner, over its opener";

    // Its pins go to the layout editor's wiring model.
    editor->Edit1->clear();
    editor->Edit1->setText("3");
    editor->Memo1->setPlainText("B1\nG1\nR1");
    editor->Button3->click();
    EXPECT_EQ(Frm->LineEditor().Controllers().FPinMap, (TIntegerArray{2, 1, 0}));

    // Resetting Frm deletes the editor along with its parent, and the QPointer then reads null.
    const QPointer<TFrmLEDType> alive(editor);
    Frm.reset();
    EXPECT_TRUE(alive.isNull()) << "it goes with the window that made it";
}

TEST_F(TMainHighTest, MenuAndSDDialogOpenOneSchedule)
{
    std::vector<QDialog*> opened;
    // Both dialogs are collected rather than run: the menu's TTimeListFrm and the TChipOutputFrm
    // from ShowOutputDialog.
    Frm->RunModal = [&](QDialog& D) {
        opened.push_back(&D);
        return int(QDialog::Rejected);
    };
    Frm->mnuTimeList->trigger();
    Frm->ShowOutputDialog();
    ASSERT_EQ(opened.size(), 2u);
    auto* fromMenu = qobject_cast<TTimeListFrm*>(opened[0]);
    auto* sd = qobject_cast<TChipOutputFrm*>(opened[1]);
    ASSERT_NE(fromMenu, nullptr);
    ASSERT_NE(sd, nullptr);
    TTimeListFrm* fromSD = nullptr;
    // The chip output dialog's RunTimeListFrm hook is replaced to catch the schedule its btpnl3
    // opens. It must be the same dialog the menu opened, with no parent widget.
    sd->RunTimeListFrm = [&](TTimeListFrm& F) {
        fromSD = &F;
        return 0;
    };
    sd->btpnl3Click();
    EXPECT_EQ(fromSD, fromMenu);
    EXPECT_EQ(fromMenu->parentWidget(), nullptr) << "owned by the run, not by either window";
}

TEST_F(TMainHighTest, ExactlyTheToolInForceIsMarked)
{
    TLineModel& line = Frm->LineEditor().Model();
    line.SetLayoutSize(10, 10, true);
    TLinePoints& points = PointEditorOf(Frm->LineEditor());
    auto click = [](TBitCaptionpanel* Button) { QTest::mouseClick(Button, Qt::LeftButton); };
    // Lists the tool buttons marked either on the button itself or through its action; exactly one
    // is expected each time.
    auto marked = [this] {
        std::vector<std::string> on;
        for (TBitCaptionpanel* b : {Frm->btcptnpnl27, Frm->btcptnpnl28, Frm->btcptnpnl30, Frm->btcptnpnl31,
                                    Frm->btcptnpnl32, Frm->btcptnpnl26, Frm->btcptnpnl29})
            if (b->Checked() || b->Action()->isChecked())
                on.push_back(b->objectName().toStdString());
        return on;
    };
    using TNames = std::vector<std::string>;

    // The tool in force clicked again stays in force.
    click(Frm->btcptnpnl28);
    click(Frm->btcptnpnl28);
    EXPECT_EQ(marked(), TNames{"btcptnpnl28"});
    EXPECT_EQ(Frm->Model().FEditMode, emSelect);

    // Array waits for a block, the block is chosen, its dialog cancelled;
    // then module placement.
    click(Frm->btcptnpnl29);
    EXPECT_EQ(marked(), TNames{"btcptnpnl29"});
    points.PlacePoints({{0, 0}, {1, 0}}, 0, 0, nullptr);
    line.ClearSelection();
    points.MouseDown(TFloatPoint{5, 5}, TLineShift{true});
    points.MouseMove(TFloatPoint{25, 15}, TLineShift{true});
    points.MouseUp(TFloatPoint{25, 15}, TLineShift{true});
    EXPECT_EQ(Modals, (std::vector<std::string>{"glimora::TArrayParsteFrm"}));
    click(Frm->btcptnpnl26);
    EXPECT_EQ(marked(), TNames{"btcptnpnl26"});
    EXPECT_EQ(Frm->Model().FEditMode, emPlacement);

    // Deleting a selection keeps the tool.
    points.PlacePoints({{5, 5}, {6, 5}}, 0, 0, nullptr);
    points.actAllExecute();
    ASSERT_GT(line.FSelection.Count(), 0);
    click(Frm->btcptnpnl32);
    EXPECT_EQ(line.FSelection.Count(), 0);
    EXPECT_EQ(marked(), TNames{"btcptnpnl26"});
    // Without a selection it becomes the tool.
    click(Frm->btcptnpnl32);
    EXPECT_EQ(marked(), TNames{"btcptnpnl32"});
}

// A show saved deep in folders of long names: the top bar names it without
// widening the window past the screen, and the file's own name stays in sight.
TEST_F(TMainHighTest, AShowDeepInLongFoldersKeepsTheWindowOnTheScreen)
{
    Frm->ShowAdvancedWindow();
    // Three long folder names are created by ForceDirectories, and the show is saved there through
    // SaveProjectAs.
    std::string dir = std::string(getenv("GLIMORA_HOME")) + "/";
    for (const char* name : {"a-rather-long-folder-name-for-the-season-of-lights-of-this-year",
                             "another-long-folder-name-holding-the-shows-of-the-winter-market",
                             "and-one-more-folder-with-a-long-name-for-good-measure-and-then-some"})
        dir += std::string(name) + "/";
    ASSERT_TRUE(ForceDirectories(dir));
    const std::string file = dir + "the-winter-market-show.zur";
    Prompts.FileAnswers = {std::vector<std::string>{file}};
    ASSERT_TRUE(Frm->SaveProjectAs());
    QApplication::processEvents();
    ASSERT_EQ(Frm->lbl6->text().toStdString(), file);
    // lbl6 names the full path and would want more than 1280 pixels. Even so, the window's minimum
    // width and frame stay within 1280, and the window stays maximised.
    ASSERT_GT(Frm->lbl6->sizeHint().width(), 1280);
    EXPECT_LE(Frm->minimumSizeHint().width(), 1280);
    EXPECT_LE(Frm->frameGeometry().width(), 1280);
    EXPECT_TRUE(Frm->isMaximized());
}
