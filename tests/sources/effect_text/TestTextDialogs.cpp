// The effect-text and new-pattern dialogs offscreen, their logic run against a
// recording double of the pattern editor and once against the editor itself.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "ScriptedPrompts.h"
#include "FrameGeneratorTestUtil.h"
#include "platform/Settings.h"
#include "sources/effect_text/Font.h"
#include "sources/pattern_editor/New.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Stands in for the pattern editor. Each call appends its name, with the sizes or the palette
// flag, to Calls in order. PreviewText also keeps the font it was given in Last.
class TRecordingCalls : public TFrameCreateCalls {
public:
    std::vector<std::string> Calls;
    TFontData Last;
    void PreviewText(const TFontData& Font) override
    {
        Calls.push_back("PreviewText");
        Last = Font;
    }
    void RestartPreview() override { Calls.push_back("RestartPreview"); }
    void StartPlayback() override { Calls.push_back("StartPlayback"); }
    void CommitPreview(bool CheckPalette) override { Calls.push_back(CheckPalette ? "Commit checked" : "Commit"); }
    void StopPreview() override { Calls.push_back("StopPreview"); }
    void NewPattern(int32_t Cols, int32_t Rows) override
    {
        Calls.push_back("NewPattern " + std::to_string(Cols) + "x" + std::to_string(Rows));
    }
};

// The three calls every settings change makes, in this order.
const std::vector<std::string> kPreview{"PreviewText", "RestartPreview", "StartPlayback"};

// Form is declared after Calls, which it holds by reference, so it is destroyed first.
struct TFontFrmFixture : ::testing::Test {
    TScriptedPrompts Prompts;
    TRecordingCalls Calls;
    std::unique_ptr<TFontFrm> Form = std::make_unique<TFontFrm>(Calls);
};

TEST_F(TFontFrmFixture, OpensWithTheDefaults)
{
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("特效字"));
    // Above its own window only: the boxes opened while it is up come above it.
    EXPECT_TRUE(Form->windowFlags() & Qt::Tool);
    EXPECT_FALSE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Form->cbb1->currentText(), QStringLiteral("黑体"));
    EXPECT_GT(Form->cbb1->count(), 0);
    EXPECT_EQ(Form->cbb4->count(), 9);
    EXPECT_EQ(Form->cbb4->currentIndex(), 0);
    EXPECT_EQ(Form->Memo1->toPlainText(), QStringLiteral("welcome"));
    const TFontData& d = Form->Model().FontRecord;
    EXPECT_EQ(d.FontName, "黑体");
    EXPECT_EQ(d.Size, 12);
    // The colour is ARGB: full alpha with pure red.
    EXPECT_EQ(d.Color, 0xFFFF0000u);
    EXPECT_EQ(d.Step, 1);
    EXPECT_EQ(d.Hold, 1);
    EXPECT_EQ(d.Scale, 100);
    EXPECT_EQ(d.Spacing, 0);
    EXPECT_EQ(d.Lines, std::vector<std::string>{"welcome"});
    EXPECT_EQ(d.Direction, 0);
    EXPECT_EQ(d.ColorMode, 0);
    // Opening alone makes no editor calls.
    EXPECT_TRUE(Calls.Calls.empty());
}

TEST_F(TFontFrmFixture, EveryControlWritesItsSettingAndShowsTheTextAgain)
{
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        std::function<bool(const TFontData&)> Holds;
    } cases[] = {
        {"cbb1", [&] { Form->cbb1->setEditText("DejaVu Sans"); }, [](auto& d) { return d.FontName == "DejaVu Sans"; }},
        {"se1", [&] { Form->se1->setValue(30); }, [](auto& d) { return d.Size == 30; }},
        {"se2", [&] { Form->se2->setValue(50); }, [](auto& d) { return d.Scale == 50; }},
        {"se3", [&] { Form->se3->setValue(4); }, [](auto& d) { return d.Spacing == 4; }},
        {"cbb2", [&] { Form->cbb2->setCurrentIndex(3); }, [](auto& d) { return d.Style == 3; }},
        {"cbb3", [&] { Form->cbb3->setCurrentIndex(2); }, [](auto& d) { return d.Direction == 2; }},
        {"cbb4", [&] { Form->cbb4->setCurrentIndex(5); }, [](auto& d) { return d.ColorMode == 5; }},
        {"trckbr1", [&] { Form->trckbr1->setValue(-7); }, [](auto& d) { return d.Offset == -7; }},
        {"trckbr2", [&] { Form->trckbr2->setValue(6); }, [](auto& d) { return d.Step == 6 && d.Offset == -7; }},
        {"trckbr3", [&] { Form->trckbr3->setValue(9); }, [](auto& d) { return d.Hold == 9 && d.Step == 6; }},
        {"Memo1", [&] { Form->Memo1->setPlainText("ab\n中文"); },
         [](auto& d) { return d.Lines == std::vector<std::string>{"ab", "中文"}; }},
        {"chk1", [&] { QTest::mouseClick(Form->chk1, Qt::LeftButton); }, [](auto& d) { return d.Reverse; }},
    };
    // The cases run in order on one form and keep their effects, so the step and hold checks also
    // see the offset and step from earlier cases. Each change must make exactly the preview calls
    // and reach both the model and the editor.
    for (const TCase& c : cases) {
        Calls.Calls.clear();
        c.Change();
        EXPECT_EQ(Calls.Calls, kPreview) << c.Name;
        EXPECT_TRUE(c.Holds(Form->Model().FontRecord)) << c.Name;
        EXPECT_TRUE(c.Holds(Calls.Last)) << c.Name;
    }
    // Range ends of the boxes that have no range of their own in the design.
    Form->se1->setValue(0);
    EXPECT_EQ(Form->Model().FontRecord.Size, 1);
    Form->se2->setValue(5000);
    EXPECT_EQ(Form->Model().FontRecord.Scale, 1000);
    Form->se3->setValue(-3);
    EXPECT_EQ(Form->Model().FontRecord.Spacing, 0);
    Form->trckbr2->setValue(0);
    EXPECT_EQ(Form->Model().FontRecord.Step, 1);
}

TEST_F(TFontFrmFixture, ColourDialogAppliesTheLabelsColourWhetherChosenOrNot)
{
    Form->cbb4->setCurrentIndex(4);
    Calls.Calls.clear();
    // The first dialog is cancelled and the second returns RGB(0,128,255).
    Prompts.ColorAnswers = {std::nullopt, RGB(0, 128, 255)};
    // Cancelled: still the label's red and the chosen mode.
    Form->Model().FontRecord.Color = 0;
    Form->Model().FontRecord.ColorMode = 0;
    QTest::mouseClick(Form->btn1, Qt::LeftButton);
    ASSERT_EQ(Prompts.ColorDialogs.size(), 1u);
    // The dialog opens on the label's colour, which is red here.
    EXPECT_EQ(Prompts.ColorDialogs[0].first, RGB(255, 0, 0));
    EXPECT_EQ(Form->Model().FontRecord.Color, 0xFFFF0000u);
    EXPECT_EQ(Form->Model().FontRecord.ColorMode, 4);
    EXPECT_EQ(Calls.Calls, kPreview);
    // Chosen: the label takes the colour, the text its opaque form.
    QTest::mouseClick(Form->btn1, Qt::LeftButton);
    EXPECT_EQ(Form->Model().Label1Color, RGB(0, 128, 255));
    // 0xFF0080FF is the chosen RGB(0,128,255) with full alpha.
    EXPECT_EQ(Form->Model().FontRecord.Color, 0xFF0080FFu);
    EXPECT_EQ(Form->Label1->palette().color(QPalette::Window), QColor(0, 128, 255));
    // The second dialog also opened on red, since the label was still red when it opened.
    EXPECT_EQ(Prompts.ColorDialogs[1].first, RGB(255, 0, 0));
}

TEST_F(TFontFrmFixture, AddCommitsWithoutThePaletteCheckAndClosingStops)
{
    // Add commits with the palette check off.
    QTest::mouseClick(Form->btn2, Qt::LeftButton);
    EXPECT_EQ(Calls.Calls, std::vector<std::string>{"Commit"});
    Calls.Calls.clear();
    Form->show();
    // Escape hides the form and stops the preview.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Calls.Calls, std::vector<std::string>{"StopPreview"});
    // From inside the text box as well.
    Form->show();
    // Escape inside the text box closes the form too, and the text is left unchanged.
    QTest::keyClick(Form->Memo1, Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->Memo1->toPlainText(), QStringLiteral("welcome"));
}

TEST(NewFrameFrm, MakesPatternsOfOneTo3000Cells)
{
    TRecordingCalls calls;
    TNewFrameFrm form(calls);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("新建"));
    EXPECT_EQ(form.ColSpinEdit->value(), 32);
    EXPECT_EQ(form.RowSpinEdit->value(), 32);
    EXPECT_EQ(form.CelWSpinEdit->value(), 10);
    EXPECT_EQ(form.CelHSpinEdit->value(), 10);
    EXPECT_TRUE(form.Button1->isDefault());
    // 3000 by 3000 at cell width 150 is accepted and makes exactly one NewPattern call.
    form.ColSpinEdit->setValue(3000);
    form.RowSpinEdit->setValue(3000);
    form.CelWSpinEdit->setValue(150);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(calls.Calls, std::vector<std::string>{"NewPattern 3000x3000"});
    // The boxes cannot reach 0 or pass 3000.
    form.ColSpinEdit->setValue(0);
    form.RowSpinEdit->setValue(3001);
    EXPECT_EQ(form.ColSpinEdit->value(), 1);
    EXPECT_EQ(form.RowSpinEdit->value(), 3000);
    calls.Calls.clear();
    // Cancel rejects the dialog and makes no calls.
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(calls.Calls.empty());

    TNewFrameModel model(calls);
    struct TCase {
        int32_t Cols, Rows;
        bool Made;
    } cases[] = {{1, 1, true}, {3000, 3000, true}, {0, 5, false}, {5, 0, false}, {3001, 5, false}, {5, -1, false}};
    // The model checks the range itself. It returns true and calls NewPattern once only when both
    // sizes lie in 1 to 3000.
    for (const TCase& c : cases) {
        calls.Calls.clear();
        EXPECT_EQ(model.Button1Click(c.Cols, c.Rows), c.Made) << c.Cols << "x" << c.Rows;
        EXPECT_EQ(calls.Calls.size(), c.Made ? 1u : 0u);
    }
}

// The dialog against the pattern editor itself: the text is previewed,
// played, added to the scene, and gone when the dialog closes.
struct TTextIntoEditor : ::testing::Test {
    TSettings Ini{TSettings::DefaultFileName()};
    TScriptedPrompts Prompts;
    TFrameCreateModel M;
    std::unique_ptr<TFrameCreateModelCalls> Calls;

    void SetUp() override
    {
        // The settings are installed globally. TearDown sets them back to null so that nothing
        // points at Ini after the fixture is gone.
        SetSettings(&Ini);
        M.Setup();
        // A 24x12 pattern and a two-colour effect palette exist before the text effect is
        // installed and Calls wraps the model.
        M.NewPattern(24, 12);
        M.Hooks.EffectPalette = [] { return TColorArray{RGB(0, 0, 255), RGB(0, 255, 0)}; };
        InstallTextEffect(M);
        Calls = std::make_unique<TFrameCreateModelCalls>(M);
    }
    void TearDown() override { SetSettings(nullptr); }
};

TEST_F(TTextIntoEditor, AddWithoutAPreviewAddsNothing)
{
    TFontFrm form(*Calls);
    // With no preview made, btn2 must leave the section's frame count alone.
    const int before = M.CurrentSection()->Count();
    QTest::mouseClick(form.btn2, Qt::LeftButton);
    EXPECT_EQ(M.CurrentSection()->Count(), before);
}

TEST_F(TTextIntoEditor, PreviewPlaysAndAddGoesIntoTheScene)
{
    TFontFrm form(*Calls);
    form.show();
    // Changing the size builds a preview, starts playback and marks the model as previewing.
    form.se1->setValue(9);
    ASSERT_TRUE(M.FPreview);
    const int frames = M.FPreview->Count();
    EXPECT_GT(frames, 24);
    EXPECT_TRUE(M.Playing());
    EXPECT_TRUE(M.FPreviewing);
    // Frame 0 has the text just off the right edge; somewhere later it is lit
    // in the text colour (no colour mode yet).
    bool lit = false;
    // Stops at the first pixel in the text's default red.
    for (int i = 0; i < frames && !lit; ++i) {
        const TFrameData* f = M.FPreview->GetFrame(i);
        for (int y = 0; y < f->Height && !lit; ++y)
            for (int x = 0; x < f->Width && !lit; ++x)
                lit = f->GetPixelColor(y, x) == RGB(255, 0, 0);
    }
    EXPECT_TRUE(lit);
    const int before = M.CurrentSection()->Count();
    QTest::mouseClick(form.btn2, Qt::LeftButton);
    // Add appends every preview frame to the current section.
    EXPECT_EQ(M.CurrentSection()->Count(), before + frames);
    // A new selection shows the text again while the dialog is open.
    LinkFontDialog(M, form);
    M.RefreshPreview();
    ASSERT_TRUE(M.FPreview);
    EXPECT_TRUE(M.FPreviewing);
    // Closing drops the preview and stops playback, so a refresh afterwards makes no new preview.
    form.close();
    EXPECT_FALSE(M.FPreview);
    EXPECT_FALSE(M.Playing());
    M.RefreshPreview();
    EXPECT_FALSE(M.FPreview);
}

}  // namespace
