// The block dialog, the paste dialog and the colour tool, offscreen with
// scripted prompts.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>

#include "TestBlockFixture.h"
#include "controls/BitScrollBar.h"
#include "sources/pattern_editor/BlockCopyUnit.h"
#include "sources/pattern_editor/BlockPasteUnit.h"
#include "sources/pattern_editor/ColorTool.h"
#include "sources/pattern_editor/NewFrame.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// A frame bar over ten frames at frame 5, counting its change reports.
struct TDialogFixture : TBlockFixture {
    // Frame bar with range 0..9; SetUp puts it at position 4, which the dialogs show as frame 5
    // because their spin edits count from 1.
    TBitScrollBar Bar;
    // Raised by the bar's OnChange handler, so tests can check whether the dialogs moved the bar
    // with reporting or silently.
    int32_t BarChanges = 0;

    void SetUp() override
    {
        // The base fixture is set up first, so the prompts and the model exist before the bar is
        // wired.
        TBlockFixture::SetUp();
        Bar.Min = 0;
        Bar.Max = 9;
        Bar.SetPosition(4);
        Bar.OnChange = [this](QObject*) { ++BarChanges; };
    }
    // Saves a picture of W when the screenshot folder is set.
    static void Shot(QWidget& W, const char* Name)
    {
        // Pictures are taken only when the GLIMORA_SHOT_DIR environment variable is set, so normal
        // runs stay offscreen and write nothing.
        if (const char* dir = std::getenv("GLIMORA_SHOT_DIR")) {
            W.show();
            // The short wait gives the shown widget time to paint before it is grabbed.
            QTest::qWait(50);
            W.grab().save(QString::fromLocal8Bit(dir) + "/" + Name + ".png");
        }
    }
};

TEST_F(TDialogFixture, BlockDialogModes)
{
    // One row per dialog mode: the expected title, the text of the optional check row (null when
    // hidden) and the form height.
    struct TRow {
        int32_t Mode;
        const char* Caption;
        const char* Check;  // nullptr: hidden
        int32_t Height;
    };
    const TRow rows[] = {
        {7, "帧复制", "每帧重复次数", 225},  {8, "帧剪切", nullptr, 180},         {9, "帧删除", "间隔帧数", 225},
        {11, "帧删除", nullptr, 180},         {12, "帧删除", "间隔帧数", 225},    {13, "区域复制", "每帧重复次数", 225},
        {14, "区域剪切", nullptr, 180},       {15, "区域删除", nullptr, 180},     {16, "蒙板", nullptr, 180},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Mode);
        TBlockCopyFrm d;
        d.FrameBar = &Bar;
        d.Setup(r.Mode);
        EXPECT_EQ(d.windowTitle().toStdString(), r.Caption);
        EXPECT_EQ(d.height(), r.Height);
        // A hidden check row must also go with the short height: every null Check in the table
        // pairs with 180 and every text with 225.
        EXPECT_EQ(d.chk1->isVisibleTo(&d), r.Check != nullptr);
        if (r.Check) {
            EXPECT_EQ(d.chk1->text().toStdString(), r.Check);
        }
        // The row sits below the short form's edge.
        EXPECT_GE(d.chk1->geometry().top(), TBlockCopyFrm::ShortHeight);
        EXPECT_LE(d.chk1->geometry().bottom(), TBlockCopyFrm::TallHeight);
        // The button and label captions do not depend on the mode, so each mode checks the same
        // texts.
        EXPECT_EQ(d.Button1->text().toStdString(), "首帧");
        EXPECT_EQ(d.Label2->text().toStdString(), "结束帧");
        EXPECT_EQ(d.BtnCancel->text().toStdString(), "取消");
        if (r.Mode == 7)
            Shot(d, "BlockCopyFrm");
    }
}

TEST_F(TDialogFixture, StartAfterEndWarnsAndStaysOpen)
{
    Frames(10);
    // Mode 9 shows the spacing check, so the second click below runs a spaced deletion on the
    // model.
    TBlockCopyFrm d;
    d.FrameBar = &Bar;
    d.Generator = &M;
    d.Setup(9);
    d.show();
    d.SpinEdit1->setValue(6);
    d.SpinEdit2->setValue(3);
    QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, "起始帧大于结束帧,请重新选择");
    EXPECT_EQ(Prompts.Shown[0].Caption, "警告");
    EXPECT_EQ(Prompts.Shown[0].Icon, TPromptIcon::Warning);
    EXPECT_TRUE(d.isVisible());
    // The refused click leaves all ten frames in place.
    EXPECT_EQ(S().Count(), 10);

    d.SpinEdit2->setValue(8);
    d.chk1->setChecked(true);
    d.se1->setValue(1);
    QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Frames 6..8 (1-based): of indices 6 and 7 the odd one goes.
    EXPECT_EQ(S().Count(), 9);
    EXPECT_EQ(PixelOf(S(), 7, 0, 0).R, 90);
}

TEST_F(TDialogFixture, SpinEditTrackBarAndFrameBarMoveTogetherQuietly)
{
    TBlockCopyFrm d;
    d.FrameBar = &Bar;
    d.Setup(7);
    // Range and start come from the bar: ten frames give 1..10, and bar position 4 becomes 5.
    EXPECT_EQ(d.SpinEdit1->minimum(), 1);
    EXPECT_EQ(d.SpinEdit2->maximum(), 10);
    EXPECT_EQ(d.trckbr2->maximum(), 10);
    EXPECT_EQ(d.SpinEdit1->value(), 5);
    EXPECT_EQ(d.trckbr2->value(), 5);
    // Setup fills the controls without moving the bar.
    EXPECT_EQ(BarChanges, 0);

    int32_t trackEvents = 0, spinEvents = 0;
    // These counters show that a spin edit and its track bar are kept in step without each setter
    // firing the other's change signal.
    QObject::connect(d.trckbr1, &QSlider::valueChanged, [&] { ++trackEvents; });
    QObject::connect(d.SpinEdit2, &QSpinBox::valueChanged, [&] { ++spinEvents; });
    d.SpinEdit1->setValue(7);
    // Moving the start to 7 puts the bar on 6, its 0-based twin; the end moved to 3 then puts it
    // on 2, and each of the two moves is reported once.
    EXPECT_EQ(Bar.Position(), 6);
    EXPECT_EQ(d.trckbr1->value(), 7);
    EXPECT_EQ(trackEvents, 0);
    d.trckbr2->setValue(3);
    EXPECT_EQ(Bar.Position(), 2);
    EXPECT_EQ(d.SpinEdit2->value(), 3);
    EXPECT_EQ(spinEvents, 0);
    EXPECT_EQ(BarChanges, 2);

    // The first-frame button takes the start to 1, and the last-frame button takes the end to the
    // frame count and the bar to 9.
    d.Button1Click();
    EXPECT_EQ(d.SpinEdit1->value(), 1);
    EXPECT_EQ(d.trckbr1->value(), 1);
    d.Button2Click();
    EXPECT_EQ(d.SpinEdit2->value(), 10);
    EXPECT_EQ(d.trckbr2->value(), 10);
    EXPECT_EQ(Bar.Position(), 9);
}

TEST_F(TDialogFixture, HostDeletionModesCallTheHost)
{
    std::vector<std::vector<int32_t>> calls;
    for (const int32_t mode : {11, 12}) {
        for (const bool checked : {false, true}) {
            TBlockCopyFrm d;
            d.FrameBar = &Bar;
            d.Setup(mode);
            // The dialog hands the deletion to the host instead of to a model; the callbacks
            // record their arguments in call order.
            d.OnDeleteFrames = [&](int32_t S, int32_t C) { calls.push_back({S, C}); };
            d.OnDeleteFramesSpaced = [&](int32_t S, int32_t C, int32_t N) { calls.push_back({S, C, N}); };
            // Spin values 2..6 reach the host as a 0-based start 1 and a count of 5 (6 - 2 + 1).
            d.SpinEdit1->setValue(2);
            d.SpinEdit2->setValue(6);
            d.chk1->setChecked(checked);
            d.se1->setValue(3);
            d.BtnOKClick();
        }
    }
    // Modes 11 and 12 unchecked, then 11 checked and 12 checked: only mode 12, whose check row is
    // shown, sends the spacing 3; mode 11 stays a plain deletion even when checked.
    EXPECT_EQ(calls, (std::vector<std::vector<int32_t>>{{1, 5}, {1, 5}, {1, 5}, {1, 5, 3}}));
}

TEST_F(TDialogFixture, PasteDialogShowsOverwriteChoicesOnlyForOverwrite)
{
    Frames(10);
    // Two frames, 10 and 20, are on the clipboard for the paste.
    M.CopyFrames(0, 2);
    TBlockPasteFrm d;
    d.FrameBar = &Bar;
    d.Generator = &M;
    d.show();
    // Start comes from the bar, 1..10 with value 5; the repeat count starts at 1 and may go up to
    // 50000.
    EXPECT_EQ(d.SpinEdit1->minimum(), 1);
    EXPECT_EQ(d.SpinEdit1->maximum(), 10);
    EXPECT_EQ(d.SpinEdit1->value(), 5);
    EXPECT_EQ(d.SpinEdit2->value(), 1);
    EXPECT_EQ(d.SpinEdit2->maximum(), 50000);
    EXPECT_FALSE(d.CheckBox1->isVisible());
    EXPECT_FALSE(d.RadioGroup3->isVisible());
    // Item 1 of the first group turns the overwrite options on and item 0 hides them again.
    d.RadioGroup1->Item(1)->click();
    EXPECT_TRUE(d.CheckBox1->isVisible());
    EXPECT_TRUE(d.RadioGroup3->isVisible());
    Shot(d, "BlockPasteFrm");
    d.RadioGroup1->Item(0)->click();
    EXPECT_FALSE(d.CheckBox1->isVisible());

    // Insert twice after frame 5, the two frames in reverse order.
    d.SpinEdit2->setValue(2);
    d.RadioGroup2->SetItemIndex(1);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // After 10..50 come four frames, the pair reversed as 20,10 twice, and then 60..100: 14 frames
    // in all.
    EXPECT_EQ(Marks(), Same({10, 20, 30, 40, 50, 20, 10, 20, 10, 60, 70, 80, 90, 100}));
}

TEST_F(TDialogFixture, ColourToolPairsByTagAndTakesTheFrameRange)
{
    Frames(10);
    TColorToolFrm d;
    d.Generator = &M;
    // The range is taken from the bar: every frame spin edit runs 1..10, and both start and end
    // get 5 from position 4.
    d.InitFrameRange(Bar);
    for (QSpinBox* s : {d.se4, d.se5, d.se41, d.se51}) {
        EXPECT_EQ(s->minimum(), 1);
        EXPECT_EQ(s->maximum(), 10);
    }
    EXPECT_EQ(d.se4->value(), 5);
    EXPECT_EQ(d.se5->value(), 5);

    // Each spin edit drives only its own scroll bar: se2 moves scrlbr2, scrlbr1 stays at 255, and
    // scrlbr3 moves se3 without touching se2.
    d.se2->setValue(100);
    EXPECT_EQ(d.scrlbr2->value(), 100);
    EXPECT_EQ(d.scrlbr1->value(), 255);
    d.scrlbr3->setValue(7);
    EXPECT_EQ(d.se3->value(), 7);
    EXPECT_EQ(d.se2->value(), 100);

    // The first colour prompt answers 0x000032, red 50 in the low byte; the second is cancelled,
    // after which pnl4 is expected to show 0x00FF00.
    Prompts.ColorAnswers = {0x000032, std::nullopt};
    d.pnl3Click();
    EXPECT_EQ(d.pnl3->Color(), 0x000032u);
    d.pnl4Click();
    EXPECT_EQ(d.pnl4->Color(), 0x00FF00u);
    // Frame 5 is red 50: replaced by green in the range 5..5.
    d.btn3Click();
    // Only index 4, frame 5, is in the range 5..5, so index 5 keeps its red 60.
    EXPECT_EQ(PixelOf(S(), 4, 0, 0), (TRGBBytes{0, 255, 0}));
    EXPECT_EQ(PixelOf(S(), 5, 0, 0).R, 60);
    Shot(d, "ColorToolFrm");
    d.pgc1->setCurrentIndex(1);
    Shot(d, "ColorToolFrm-2");
    d.pgc1->setCurrentIndex(2);
    Shot(d, "ColorToolFrm-3");
}

TEST_F(TDialogFixture, TheEditorOpensNoBlockDialogOnAnEmptyScene)
{
    TFrameCreate form;
    form.NewPattern(W, H);
    // No frames: the dialog does not open, so this returns at once.
    form.actionCopy->trigger();
    // The mask dialog is also not shown, and the scene stays without frames.
    form.ShowMaskDialog();
    EXPECT_TRUE(form.IsSceneEmpty());
}

}  // namespace
