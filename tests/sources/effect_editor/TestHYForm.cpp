// The effect editor offscreen: its menu, buttons and boxes against a double
// of the pattern editor, and once against the pattern editor itself.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <cstdlib>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "FrameGeneratorTestUtil.h"
#include "TestHYSupport.h"
#include "controls/Panels.h"
#include "controls/ScrollBoxEx.h"
#include "effects/transitions/Effect.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "sources/effect_editor/HYUnit.h"
#include "sources/pattern_editor/NewFrameModel.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Each test gets a fresh home folder, scripted prompts and fake frame calls that record every
// preview. Members are destroyed in reverse order, so Form, which is built over Calls, goes before
// Calls, Prompts and Home.
struct THYFormFixture : ::testing::Test {
    TFreshHome Home;
    TScriptedPrompts Prompts;
    TFakeFrameCalls Calls;
    std::unique_ptr<THYFrm> Form;

    void SetUp() override { Make(); }
    // Builds the form over files in the fresh home. It is called again after a clip library is
    // written, so that the new form reads that library when it is built.
    void Make()
    {
        // The old form is destroyed before the new one is built, so two forms never hold Calls at
        // once.
        Form.reset();
        THYFrm::TFiles files;
        files.ClipFolder = Home.Dir() + "/";
        files.Palettes.BuiltIn = Home.Dir() + "/none.col";
        files.Palettes.User = Home.Dir() + "/user.col";
        files.Palettes.CustomColors = Home.Dir() + "/color.txt";
        Form = std::make_unique<THYFrm>(Calls, files);
        // A palette with two coloured entries, so the palette check has a non-empty, coloured
        // palette to look at.
        Form->PalettePage().Model().FColors = {RGB(255, 0, 0), RGB(0, 0, 255)};
    }
    // Selects the whole text and then types key by key, so each keystroke is a separate edit.
    // Typing "2000" passes through 2, 20, 200 and 2000, which the frame-count test counts on.
    void Type(THYSpin S, const QString& Text)
    {
        QSpinBox* s = Form->Spin(S);
        s->selectAll();
        QTest::keyClicks(s, Text);
    }
    // Saves a picture of the form when GLIMORA_SHOTS names a folder.
    void Shot(const char* Name)
    {
        // With the variable unset, nothing is written, so the tests need no picture folder.
        if (const char* dir = std::getenv("GLIMORA_SHOTS"))
            Form->grab().save(QString::fromLocal8Bit(dir) + "/" + Name + ".png");
    }
};

}  // namespace

TEST_F(THYFormFixture, IsAFramelessToolWindowOfTheDesignedSize)
{
    EXPECT_TRUE(Form->windowFlags() & Qt::Tool);
    EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
    // Above its own window only: the dialogs opened while it is up come above it.
    EXPECT_FALSE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
    const int dpi = int(Form->screen()->logicalDotsPerInch());
    // Designed at 96 dpi and scaled with integer division: at 144 dpi the size is 405*144/96 = 607
    // by 567*144/96 = 850.
    EXPECT_EQ(Form->size(), QSize(405 * dpi / 96, 567 * dpi / 96));
    EXPECT_EQ(Form->PageControl1->count(), 4);
    EXPECT_EQ(Form->PageControl1->tabText(1), QStringLiteral("粒子"));
    EXPECT_EQ(Form->lst1->count(), 5);
    EXPECT_EQ(Form->cbb2->count(), HYTransitionItems);
    EXPECT_EQ(Form->Spin(THYSpin::se13)->maximum(), 10000);
    EXPECT_EQ(Form->Spin(THYSpin::se12)->value(), 10);
}

TEST_F(THYFormFixture, TransitionNamesFollowTheTransitionTable)
{
    // The stream argument names the index that failed.
    for (int32_t i = 0; i < HYTransitionItems; ++i)
        EXPECT_STREQ(TransitionComboName(i), TransitionItemCaption(i)) << i;
}

TEST_F(THYFormFixture, ChoosingEffectsFillsTheRecordAndStartsAPreview)
{
    Form->show();
    // Showing with no effect chosen starts the move effect.
    ASSERT_FALSE(Calls.Previews.empty());
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("推移"));
    EXPECT_EQ(Calls.Last().ActionType, 0);

    Form->MenuAction(THYMenuItem::FangGuang)->trigger();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("扩散"));
    EXPECT_EQ(Form->Model().FParams.ActionType, 3);
    EXPECT_EQ(Calls.Last().SubType, 0);
    EXPECT_TRUE(Calls.Playing);
    // The spread effect shows only some direction buttons: button 7 is shown and button 0 is
    // hidden.
    EXPECT_TRUE(Form->FDirButtons[7]->isVisible());
    EXPECT_FALSE(Form->FDirButtons[0]->isVisible());
    Shot("page1-spread");
    // The button index is not the subtype: button 7 gives SubType 5.
    QTest::mouseClick(Form->FDirButtons[7], Qt::LeftButton);
    EXPECT_EQ(Form->Model().FParams.SubType, 5);
    EXPECT_EQ(Calls.Last().SubType, 5);

    // The second argument picks an entry under the menu item; here it ends in SubType 2 and list
    // row 1.
    Form->MenuAction(THYMenuItem::VMove, 2)->trigger();
    EXPECT_EQ(Form->lst1->currentIndex(), 1);
    EXPECT_EQ(Calls.Last().ActionType, 9);
    EXPECT_EQ(Calls.Last().SubType, 2);
    Shot("page1-chevrons");

    Form->MenuAction(THYMenuItem::Rand)->trigger();
    EXPECT_EQ(Form->lst1->currentIndex(), 3);
    Type(THYSpin::se10, "12");
    EXPECT_EQ(Calls.Last().RepeatX, 12);
    Form->cbb3->setCurrentIndex(3);
    EXPECT_EQ(Calls.Last().Shape, 3);
    Shot("page1-random");

    Form->MenuAction(THYMenuItem::ToyBrick)->trigger();
    EXPECT_EQ(Form->lst1->currentIndex(), 4);
    // The count is taken first, so the brick button is shown to add exactly one preview.
    const size_t n = Calls.Previews.size();
    QTest::mouseClick(Form->btnToy[3], Qt::LeftButton);
    EXPECT_EQ(Calls.Previews.size(), n + 1);
    EXPECT_EQ(Calls.Last().SubType, 3);
    // After the preview, the spin box shows the frame count that the calls report.
    EXPECT_EQ(Form->Spin(THYSpin::se133)->value(), Calls.FCount);
    Shot("page1-bricks");

    Form->MenuAction(THYMenuItem::Move)->trigger();
    Shot("page1-move");
    // Row 47 of the combo maps to SubType 1, not 47.
    Form->cbb2->setCurrentIndex(47);
    EXPECT_EQ(Form->Model().FParams.SubType, 1);
    QTest::mouseClick(Form->btn1, Qt::LeftButton);
    // The trailing 1 contrasts with the 0 sent for pictures and clips, which skip the palette
    // check.
    EXPECT_EQ(Calls.Calls.back(), "CommitPreview 1");
}

TEST_F(THYFormFixture, TypedFrameCountsAndValuesOutsideTheRange)
{
    Form->show();
    Form->MenuAction(THYMenuItem::Move)->trigger();
    Type(THYSpin::se1, "3");
    Type(THYSpin::se4, "40");
    // 3 typed into se1 and 40 into se4 preview 3 × 40 = 120 frames, with UseLength set.
    EXPECT_EQ(Calls.Last().Frames, 120);
    EXPECT_TRUE(Calls.Last().UseLength);
    // The preview's length shows once typing ends.
    EXPECT_EQ(Form->Spin(THYSpin::se4)->text(), QStringLiteral("40"));
    // Typing shows the typed 40. Only when editing finishes does the box show the preview's length
    // of 120.
    Form->Spin(THYSpin::se4)->clearFocus();
    Form->Spin(THYSpin::se4)->editingFinished();
    EXPECT_EQ(Form->Spin(THYSpin::se4)->text(), QStringLiteral("120"));
    // Under this effect the same 40 previews 40 frames, with no multiplying.
    Form->MenuAction(THYMenuItem::Yingfu)->trigger();
    Type(THYSpin::se4, "40");
    EXPECT_EQ(Calls.Last().Frames, 40);

    const size_t n = Calls.Previews.size();
    // A zero is refused: no preview is added and RepeatY keeps 1.
    Type(THYSpin::se2, "0");
    EXPECT_EQ(Calls.Previews.size(), n);
    EXPECT_EQ(Form->Model().FParams.RepeatY, 1);
    Type(THYSpin::se4, "20000");
    QCoreApplication::processEvents();
    // 20000 is past the maximum of 10000, so the box shows 10000.
    EXPECT_EQ(Form->Spin(THYSpin::se4)->text(), QStringLiteral("10000"));
    // "2" to "2000" each previewed; the fifth digit only shows the maximum.
    EXPECT_EQ(Calls.Previews.size(), n + 4);
    EXPECT_EQ(Calls.Last().Frames, 2000);
}

TEST_F(THYFormFixture, AWhiteLayerRefusesAColouredPaletteAndPreviewsNothing)
{
    // A white layer. The palette from Make is red and blue, so the move effect is refused with one
    // warning.
    Calls.FPixelType = ptRW;
    Form->MenuAction(THYMenuItem::Move)->trigger();
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, "请选择白色调色板");
    EXPECT_EQ(Prompts.Shown[0].Caption, "警告");
    EXPECT_TRUE(Calls.Previews.empty());
    EXPECT_FALSE(Calls.Playing);
    // One grey entry with equal channels is accepted: the next click previews without a second
    // warning.
    Form->PalettePage().Model().FColors = {RGB(40, 40, 40)};
    QTest::mouseClick(Form->FDirButtons[1], Qt::LeftButton);
    EXPECT_EQ(Calls.Previews.size(), 1u);
    EXPECT_EQ(Prompts.Shown.size(), 1u);
}

TEST_F(THYFormFixture, PagesStopThePreviewAndTheFirstComesBackWithItsEffect)
{
    Form->show();
    Form->MenuAction(THYMenuItem::XuanZhuan)->trigger();
    ASSERT_TRUE(Calls.FHasPreview);
    // Leaving the first page stops the preview and moves the record to ActionType 12.
    Form->PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(Calls.Called("StopPreview"));
    EXPECT_EQ(Form->Model().FParams.ActionType, 12);
    Shot("page2-particles");
    Form->PageControl1->setCurrentIndex(0);
    // Back on the first page, the rotation effect chosen before (ActionType 4) returns and
    // particle mode is off.
    EXPECT_EQ(Form->Model().FParams.ActionType, 4);
    EXPECT_FALSE(Form->Model().FParticleMode);
}

// Back from another page of the window, the editor has the effect and the
// values the user left in it, and previews them again.
TEST_F(THYFormFixture, ShowingAgainKeepsTheEffectAndItsValues)
{
    // PrepareShow comes before each show; the first showing starts the move effect.
    Form->PrepareShow();
    Form->show();
    EXPECT_EQ(Form->Model().FParams.ActionType, 0) << "the first showing starts the move effect";
    Form->MenuAction(THYMenuItem::JianBian)->trigger();
    Type(THYSpin::se4, "32");
    // Focus loss and editingFinished commit the typed 32 to the spin box's value.
    Form->Spin(THYSpin::se4)->clearFocus();
    Form->Spin(THYSpin::se4)->editingFinished();
    const QString effect = Form->Edit1->text();
    ASSERT_EQ(Form->Spin(THYSpin::se4)->value(), 32);
    Form->hide();
    // Counted before showing again, so the re-show must add a preview of its own.
    const size_t previews = Calls.Previews.size();

    Form->PrepareShow();
    Form->show();
    EXPECT_EQ(Form->Edit1->text(), effect);
    EXPECT_EQ(Form->Model().FParams.ActionType, 1);
    EXPECT_EQ(Form->Spin(THYSpin::se4)->value(), 32);
    ASSERT_GT(Calls.Previews.size(), previews);
    EXPECT_EQ(Calls.Last().ActionType, 1);
    EXPECT_EQ(Calls.Last().Frames, 32);
}

// A language switch writes the colour strip again: the colours in use, or
// the word for none in the new language.
TEST_F(THYFormFixture, ALanguageSwitchKeepsTheColoursInTheStrip)
{
    Form->show();
    THYPalettePage& page = Form->PalettePage();
    // Both strip images are captured first and must differ, or the comparisons below would prove
    // nothing.
    page.DrawPalette();
    const QImage colours = page.Image2->pixmap().toImage();
    page.DrawEmptyPalette();
    const QImage none = page.Image2->pixmap().toImage();
    ASSERT_NE(colours, none);
    page.DrawPalette();
    Form->UpdateLanguage();
    EXPECT_EQ(page.Image2->pixmap().toImage(), colours);
    // With the colours cleared, a language switch draws the no-colour strip.
    page.Model().ClearColors();
    Form->UpdateLanguage();
    EXPECT_EQ(page.Image2->pixmap().toImage(), none);
}

TEST_F(THYFormFixture, PicturesComeFromTheDialogAndLeaveByTheList)
{
    Form->show();
    Form->MenuAction(THYMenuItem::Pic)->trigger();
    EXPECT_EQ(Form->lst1->currentIndex(), 2);
    const std::string pictures = std::string(GLIMORA_FIXTURES) + "/pictures/";
    // The queued answer for the file dialog is two files, so the list gets both names.
    Prompts.FileAnswers.push_back(std::vector<std::string>{pictures + "grey.png", pictures + "half.png"});
    QTest::mouseClick(Form->btn4, Qt::LeftButton);
    ASSERT_EQ(Form->lst2->count(), 2);
    EXPECT_EQ(Form->lst2->item(1)->text(), QStringLiteral("half.png"));
    EXPECT_EQ(Calls.Last().ActionType, 10);
    Shot("page1-pictures");
    Form->lst2->selectAll();
    // The whole list stays selected while the current row moves to 0, so the remove button drops
    // both pictures and the preview.
    Form->lst2->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    QTest::mouseClick(Form->btn5, Qt::LeftButton);
    EXPECT_EQ(Form->lst2->count(), 0);
    EXPECT_TRUE(Calls.Called("DropPreview"));
    // Pictures and clips are committed without the palette check.
    QTest::mouseClick(Form->btn1, Qt::LeftButton);
    EXPECT_EQ(Calls.Calls.back(), "CommitPreview 0");
}

// A clip page without its library says so, names the library and offers no
// button that would have no clip to work on; one with clips shows them.
void ExpectClipPage(THYFrm& Form, int Page, bool Clips)
{
    SCOPED_TRACE("clip page " + std::to_string(Page));
    // Clip pages 0 and 1 are tabs 2 and 3 of the page control.
    Form.PageControl1->setCurrentIndex(2 + Page);
    QLabel* note = Page == 0 ? Form.lblNoClips : Form.lblNoClips2;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->isVisible(), !Clips);
    // The note must name the library that page reads, whether or not clips are shown.
    EXPECT_TRUE(note->text().contains(QString::fromLatin1(THYFrmModel::ClipLibraryName(Page)))) << note->text().toStdString();
    EXPECT_EQ((Page == 0 ? Form.FClipTiles : Form.FClipTiles2)->isVisible(), Clips);
    EXPECT_EQ((Page == 0 ? Form.btn18 : Form.btn181)->isEnabled(), Clips);
    EXPECT_EQ((Page == 0 ? Form.btn19 : Form.btn191)->isEnabled(), Clips);
}

TEST_F(THYFormFixture, ClipPagesShowTheLibrariesTiles)
{
    // The fresh home holds no library, so no tiles exist even before showing.
    EXPECT_EQ(Form->FClipTiles->Count(), 0);
    Form->show();
    ExpectClipPage(*Form, 0, false);
    ExpectClipPage(*Form, 1, false);
    Form->PageControl1->setCurrentIndex(2);
    Shot("page3-no-library");
    // The library is written under the second page's file with four clips, and the form is rebuilt
    // to read it. Only the second page's tiles fill.
    WriteClipLibrary(Home.Dir() + "/ZE2.dat", 4);
    Make();
    EXPECT_EQ(Form->FClipTiles->Count(), 0);
    ASSERT_EQ(Form->FClipTiles2->Count(), 4);
    Form->show();
    ExpectClipPage(*Form, 0, false);
    ExpectClipPage(*Form, 1, true);
    // Each tile's picture comes from its clip; the clips written here are 4 wide.
    EXPECT_EQ(Form->FClipTiles2->GetItem(3)->Picture.width(), 4);
    Form->show();
    Form->PageControl1->setCurrentIndex(3);
    Shot("page4-clips");
    // Clicking tile 2 previews ActionType 13 with SubType 2, and the record points at the second
    // library's store.
    QTest::mouseClick(Form->FClipTiles2->GetItem(2), Qt::LeftButton);
    EXPECT_EQ(Calls.Last().ActionType, 13);
    EXPECT_EQ(Calls.Last().SubType, 2);
    EXPECT_EQ(Form->Model().FParams.ClipStore, Form->Model().FClips[1].Store.get());
    QTest::mouseClick(Form->btn191, Qt::LeftButton);
    EXPECT_EQ(Calls.Calls.back(), "CommitPreview 0");
}

TEST_F(THYFormFixture, TheTitleBarDragsTheWindowWhereThePlatformCannot)
{
    Form->show();
    Form->move(100, 100);
    const QPoint start = Form->pos();
    // The press point in Panel5 is where the drag starts.
    QTest::mousePress(Form->Panel5, Qt::LeftButton, {}, QPoint(40, 10));
    const QPoint from = Form->Panel5->mapToGlobal(QPoint(40, 10));
    // The move event is built by hand so that it carries the held left button and a global
    // position 20 by 15 past the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 25), QPointF(from + QPoint(20, 15)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form->Panel5, &move);
    QTest::mouseRelease(Form->Panel5, Qt::LeftButton, {}, QPoint(60, 25));
    // The window moves by the same offset as the mouse.
    EXPECT_EQ(Form->pos(), start + QPoint(20, 15));
}

TEST_F(THYFormFixture, ClosingStopsThePreviewAndTellsTheHost)
{
    bool closed = false;
    Form->OnClosed = [&] { closed = true; };
    Form->show();
    // The close button hides the form, calls OnClosed, and leaves StopPreview as the last call.
    QTest::mouseClick(Form->btn3, Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Calls.Calls.back(), "StopPreview");
}

TEST_F(THYFormFixture, ALanguageSwitchNamesTheEffectAgainAndResetsTheCombos)
{
    QTranslator english;
    // The test needs the built English file and is skipped without it.
    if (!english.load(QString::fromStdString(ProgramDir() + "lang/1033/ENU.qm")))
        GTEST_SKIP() << "the English language file is not built";
    Form->show();
    Form->MenuAction(THYMenuItem::Pic)->trigger();
    // Both combos are moved off row 0, so the reset that a language switch makes can be seen.
    Form->cbb2->setCurrentIndex(5);
    Form->cbb3->setCurrentIndex(2);
    const int32_t subType = Form->Model().FParams.SubType;
    QCoreApplication::installTranslator(&english);
    // Installing a translator posts a language-change event; processing events delivers it before
    // the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("Pictures"));
    EXPECT_EQ(Form->PageControl1->tabText(1), QStringLiteral("Particles"));
    EXPECT_EQ(Form->cbb2->currentIndex(), 0);
    EXPECT_EQ(Form->cbb2->itemText(47), QStringLiteral("Still"));
    EXPECT_EQ(Form->cbb3->currentIndex(), 0);
    // The combos reset, but the chosen subtype in the record is kept.
    EXPECT_EQ(Form->Model().FParams.SubType, subType);
    EXPECT_EQ(Form->MenuAction(THYMenuItem::WaterDrip, 1)->text(), QStringLiteral("Pattern 2"));
    EXPECT_EQ(Form->lblNoClips2->text(),
              QStringLiteral("No clips: the program folder holds no readable clip library ZE2.dat."));
    for (int page = 0; page < Form->lst1->count(); ++page) {
        Form->lst1->setCurrentIndex(page);
        Shot(("english-" + std::to_string(page)).c_str());
    }
    // Removing the translator and processing events brings the Chinese texts back.
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("图文"));
}

// Against the pattern editor itself: a white layer and a coloured palette,
// or no colours at all, leave the scene as it was.
TEST(HYFormWithEditor, AWhiteLayerWithAColouredPaletteOrNoColoursAddNothing)
{
    TFreshHome home;
    // The settings are installed for the whole program and cleared at the end, after the form is
    // gone.
    TSettings ini{TSettings::DefaultFileName()};
    SetSettings(&ini);
    TScriptedPrompts prompts;
    TFrameCreateModel editor;
    editor.Setup();
    // An 8 by 4 pattern gives the editor a section for the effect's frames.
    editor.NewPattern(8, 4);
    THYFrameModelCalls calls(editor);
    THYFrm::TFiles files;
    files.ClipFolder = home.Dir() + "/";
    files.Palettes.BuiltIn = home.Dir() + "/none.col";
    files.Palettes.User = home.Dir() + "/user.col";
    files.Palettes.CustomColors = home.Dir() + "/color.txt";
    {
        THYFrm form(calls, files);
        LinkHYFrm(editor, form);
        form.PalettePage().Model().FColors = {RGB(255, 0, 0), RGB(0, 255, 0)};
        // A white layer with a red and green palette: committing adds no frames and shows the
        // white-palette warning.
        editor.FActiveLayer->PixelType = ptRW;
        form.MenuAction(THYMenuItem::Move)->trigger();
        QTest::mouseClick(form.btn1, Qt::LeftButton);
        EXPECT_EQ(editor.CurrentSection()->Count(), 0);
        ASSERT_FALSE(prompts.Shown.empty());
        EXPECT_EQ(prompts.Shown[0].Text, "请选择白色调色板");

        // The same effect on an RGB layer goes in.
        editor.FActiveLayer->PixelType = ptRGB;
        form.MenuAction(THYMenuItem::Move)->trigger();
        ASSERT_NE(editor.FPreview, nullptr);
        // The preview's frame count is taken before committing. The section must then hold exactly
        // that many.
        const int32_t frames = editor.FPreview->Count();
        EXPECT_GT(frames, 0);
        QTest::mouseClick(form.btn1, Qt::LeftButton);
        EXPECT_EQ(editor.CurrentSection()->Count(), frames);

        // Without colours there is nothing to paint with: the user is told.
        form.PalettePage().Model().ClearColors();
        // Old prompts are cleared, so exactly one new prompt is expected.
        prompts.Shown.clear();
        QTest::mouseClick(form.btn1, Qt::LeftButton);
        // With no colours the commit is refused and the section keeps its earlier frames.
        EXPECT_EQ(editor.CurrentSection()->Count(), frames);
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, LangStr(SChooseColorsFirst));
        // The editor's hooks are emptied while the form is still alive, before the closing brace
        // destroys it.
        editor.Hooks = {};
    }
    SetSettings(nullptr);
}
