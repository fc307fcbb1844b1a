/*
 * Tests two dialogs that work on a TLineModel. TRGBFrm edits named pin sets: it shows a set's pins
 * in combo boxes, keeps those boxes and a quick-input text in step, and saves sets to the model
 * and to the [RGB] section of the settings file. TArrayParsteFrm places copies of the two placed
 * points in a grid and keeps its size, start corner and order in the [Array] section, but only
 * when that file existed when the dialog was made. TPinWindow and TArrayWindow build the model in
 * a fresh home before the form. Prompts are captured by TScriptedPrompts.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "FileBytes.h"
#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "layout/dialogs/ArrayParsteUnit.h"
#include "layout/editor/LinePoints.h"
#include "layout/dialogs/RGBUnit.h"
#include "platform/IniFiles.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

std::string S(const QString& Text) { return Text.toStdString(); }

// Enabled boxes are the ones in use, one per pin of the shown set.
int EnabledBoxes(const TRGBFrm& F)
{
    int n = 0;
    for (QComboBox* b : F.FPinBoxes)
        n += b->isEnabled() ? 1 : 0;
    return n;
}

// Reads the text of the first N boxes, whether enabled or not.
std::vector<std::string> BoxTexts(const TRGBFrm& F, int N)
{
    std::vector<std::string> v;
    for (int i = 0; i < N; ++i)
        v.push_back(S(F.FPinBoxes[size_t(i)]->currentText()));
    return v;
}

struct TPinWindow {
    TFreshHome Home;
    // Members are built in declaration order, so Home exists before FileName points into it and
    // before Ini opens that file.
    std::string FileName = (fs::path(Home.Dir()) / "Glimora.ini").string();
    TIniFile Ini{FileName};
    TLineModel Line;
    std::unique_ptr<TRGBFrm> Frm;

    TPinWindow()
    {
        Line.Setup();
        // The settings file is attached before the form is built, so the form's saves reach this
        // ini.
        Line.FPinData->FSettingsFile = &Ini;
        Frm = std::make_unique<TRGBFrm>(Line);
    }
};

struct TArrayWindow {
    TFreshHome Home;
    // Nothing creates this file here; WriteSettings does, and without it the dialog reads and
    // writes no settings.
    std::string FileName = (fs::path(Home.Dir()) / "Glimora.ini").string();
    TLineModel Line;
    TLinePoints Points{Line};

    TArrayWindow()
    {
        Line.Setup();
        Line.SetLayoutSize(20, 20, true);
        // Two points, at cells (0,0) and (1,0), are the block the array dialog copies.
        Points.PlacePoints({{0, 0}, {1, 0}}, 0, 0, nullptr);
    }
    void WriteSettings(const std::vector<std::pair<const char*, const char*>>& Keys)
    {
        // Each call opens the file anew and adds or replaces keys under [Array].
        TIniFile ini(FileName);
        for (auto [k, v] : Keys)
            ini.WriteString("Array", k, v);
    }
};

}  // namespace

// ------------------------------------------------------------ pin settings

TEST(RGBFrm, OpensEmptyWithoutPinSets)
{
    TPinWindow w;
    TRGBFrm& f = *w.Frm;
    EXPECT_EQ(f.size(), QSize(593, 369));
    EXPECT_EQ(f.windowTitle(), "控制引脚设置");
    // Every box holds 162 entries; the last one is M.
    ASSERT_EQ(f.FPinBoxes[0]->count(), 162);
    EXPECT_EQ(S(f.FPinBoxes[63]->itemText(5)), "R2");
    EXPECT_EQ(S(f.FPinBoxes[63]->itemText(161)), "M");
    f.UpdatePins();
    f.show();
    EXPECT_EQ(S(f.ComboBox1->currentText()), "");
    EXPECT_EQ(S(f.edt1->text()), "0");
    EXPECT_EQ(S(f.edt3->text()), "0");
    EXPECT_EQ(S(f.edt2->text()), "");
    // With no pin sets stored, the name is empty, both counts read 0 and no box is enabled.
    EXPECT_EQ(EnabledBoxes(f), 0);
}

TEST(RGBFrm, ChoosingASetShowsItsPins)
{
    TPinWindow w;
    // The pin count shown in edt1 comes from the pin text (nine names), while edt3 shows the
    // stored third value.
    w.Line.StorePinSet("R1G1B1R2G2B2R3G3B3", "nine", 3);
    w.Line.StorePinSet("B1G1R1", "three", 1);
    TRGBFrm& f = *w.Frm;
    f.UpdatePins();
    // UpdatePins shows the first stored set.
    EXPECT_EQ(S(f.ComboBox1->currentText()), "nine");
    EXPECT_EQ(S(f.edt1->text()), "9");
    EXPECT_EQ(S(f.edt3->text()), "3");
    EXPECT_EQ(EnabledBoxes(f), 9);

    f.ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(S(f.edt1->text()), "3");
    EXPECT_EQ(S(f.edt2->text()), "B1G1R1");
    EXPECT_EQ(EnabledBoxes(f), 3);
    // The boxes after the set's pins keep what they showed, disabled.
    EXPECT_EQ(BoxTexts(f, 9), (std::vector<std::string>{"B1", "G1", "R1", "R2", "G2", "B2", "R3", "G3", "B3"}));

    // A save with the quick input empty takes only the boxes in use.
    f.edt2->clear();
    // With edt2 empty, the pins are read from the three enabled boxes and saved to both the model
    // and [RGB].
    f.btn1->click();
    EXPECT_EQ(w.Line.FModel->FPinSets.Find("three")->PinText, "B1G1R1");
    EXPECT_EQ(w.Ini.ReadString("RGB", "three", ""), "B1G1R1");
    // After a save the name box shows the table's first name; the boxes stay.
    EXPECT_EQ(S(f.ComboBox1->currentText()), "nine");
    EXPECT_EQ(BoxTexts(f, 3), (std::vector<std::string>{"B1", "G1", "R1"}));
}

TEST(RGBFrm, QuickInputFillsThePinBoxes)
{
    TPinWindow w;
    TRGBFrm& f = *w.Frm;
    f.show();
    // Typing a total enables that many boxes.
    QTest::keyClicks(f.edt1, "5");
    EXPECT_EQ(EnabledBoxes(f), 5);
    QTest::keyClicks(f.edt2, "r1");
    EXPECT_EQ(BoxTexts(f, 1), std::vector<std::string>{"R1"});
    QTest::keyClicks(f.edt2, " g1xq");
    // Names are upper-cased and the boxes follow the reformatted text: R1, X, G1.
    EXPECT_EQ(S(f.edt2->text()), "R1XG1");
    EXPECT_EQ(BoxTexts(f, 3), (std::vector<std::string>{"R1", "X", "G1"}));

    // Choosing in a box rebuilds the quick input from the boxes in use.
    f.FPinBoxes[3]->setCurrentText("B2");
    f.FPinBoxes[4]->setCurrentText("M");
    // The quick input is rebuilt from all five boxes in use, in box order.
    EXPECT_EQ(S(f.edt2->text()), "R1XG1B2M");

    // More pins than boxes: the total shows what the window holds.
    f.edt1->clear();
    QTest::keyClicks(f.edt1, "65");
    // The total is held at the 64 boxes the window has.
    EXPECT_EQ(S(f.edt1->text()), "64");
    EXPECT_EQ(EnabledBoxes(f), 64);

    // A digit with no total: the error is shown and the boxes stay.
    TScriptedPrompts prompts;
    f.edt1->clear();
    f.edt2->setText("G7");
    QTest::keyClicks(f.edt2, "2");
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(S(f.edt2->text()), "G7");
    // Neither setText nor the refused key touches the boxes; box 0 still shows R1 from earlier.
    EXPECT_EQ(BoxTexts(f, 1), std::vector<std::string>{"R1"});
}

TEST(RGBFrm, SaveWritesNothingWhenANumberIsWrong)
{
    TPinWindow w;
    TRGBFrm& f = *w.Frm;
    f.ComboBox1->setEditText("set");
    f.edt2->setText("R1G1");
    f.edt3->setText("2");
    f.btn1->click();
    ASSERT_NE(w.Line.FModel->FPinSets.Find("set"), nullptr);
    // A first good save makes the file; its bytes are the reference each failed save must leave
    // unchanged.
    const std::vector<uint8_t> file = ReadFileBytes(w.FileName);

    struct TCase {
        const char* Text;
        const char* Count;
    };
    // One case has an invalid pin text and the other an empty pixel count; each shows one prompt
    // and keeps the stored set as it was.
    for (const TCase& k : {TCase{"R1a", "4"}, TCase{"B1", ""}}) {
        SCOPED_TRACE(k.Text);
        TScriptedPrompts prompts;
        f.ComboBox1->setEditText("set");
        f.edt2->setText(k.Text);
        f.edt3->setText(k.Count);
        f.btn1->click();
        EXPECT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(ReadFileBytes(w.FileName), file);
        const TRGBData* set = w.Line.FModel->FPinSets.Find("set");
        EXPECT_EQ(set->PinText, "R1G1");
        EXPECT_EQ(set->PixelCount, 2);
    }

    // A name the library cannot hold still makes a set; the library stays.
    f.ComboBox1->setEditText("Name");
    f.edt2->setText("G1");
    f.edt3->setText("1");
    f.btn1->click();
    EXPECT_NE(w.Line.FModel->FPinSets.Find("Name"), nullptr);
    EXPECT_EQ(ReadFileBytes(w.FileName), file);

    // Delete removes the set and its library entry.
    f.ComboBox1->setEditText("set");
    f.btn2->click();
    EXPECT_EQ(w.Line.FModel->FPinSets.Find("set"), nullptr);
    EXPECT_EQ(w.Ini.ReadString("RGB", "Name", "?"), "");
    // Once set is deleted, the name box shows the set that remains.
    EXPECT_EQ(S(f.ComboBox1->currentText()), "Name");
}

// ------------------------------------------------------------ array dialog

TEST(ArrayParsteFrm, WithoutASettingsFileNothingIsReadOrWritten)
{
    TArrayWindow w;
    TArrayParsteFrm f(w.Points, w.FileName);
    // The settings file does not exist when the dialog is made, so no ini is held.
    EXPECT_FALSE(f.Model().FIni);
    f.se1->setValue(3);
    f.LoadSettings();
    EXPECT_EQ(f.se1->value(), 3);
    // OK still places the copies and accepts, without creating the file.
    f.btn3->click();
    EXPECT_FALSE(fs::exists(w.FileName));
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(w.Line.FModel->PointCount(), 6);
}

TEST(ArrayParsteFrm, SettingsApplyOnlyPositiveValues)
{
    TArrayWindow w;
    // Width 3 is used as is, 5000 comes out as 2000, and position and rcType at 0 are skipped.
    w.WriteSettings({{"Width", "3"}, {"Height", "5000"}, {"position", "0"}, {"rcType", "0"}});
    TArrayParsteFrm f(w.Points, w.FileName);
    f.FCornerButtons[2]->click();
    // The corner and order are picked beforehand so the test can see that 0 leaves them alone.
    f.FOrderBoxes[1]->click();
    f.LoadSettings();
    EXPECT_EQ(f.se1->value(), 3);
    EXPECT_EQ(f.se2->value(), 2000);
    // 0 leaves the corner and the order as they were.
    EXPECT_TRUE(f.FCornerButtons[2]->isChecked());
    EXPECT_TRUE(f.FOrderBoxes[1]->isChecked());

    w.WriteSettings({{"position", "3"}, {"rcType", "2"}});
    f.LoadSettings();
    EXPECT_TRUE(f.FCornerButtons[3]->isChecked());
    EXPECT_FALSE(f.FCornerButtons[2]->isChecked());
    EXPECT_EQ(f.Model().GetStartCorner(), 3);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(f.FOrderBoxes[size_t(t)]->isChecked(), t == 2) << t;
    // Order 2 means by rows without snaking, the same mapping as the grid dialog's order tags.
    EXPECT_EQ(f.Model().FByRows, 1);
    EXPECT_EQ(f.Model().FSnake, 0);
}

TEST(ArrayParsteFrm, PlacesAndStoresTheChoice)
{
    TArrayWindow w;
    // Writing a key makes the file exist, so this dialog reads and saves settings.
    w.WriteSettings({{"Width", "1"}});
    TArrayParsteFrm f(w.Points, w.FileName);
    EXPECT_EQ(f.windowTitle(), "阵列");
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(f.FCornerButtons[0]->isChecked());
    EXPECT_TRUE(f.FOrderBoxes[0]->isChecked());
    f.show();

    // A single block keeps the dialog open and places nothing.
    f.btn3->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(w.Line.FModel->PointCount(), 2);

    // The label of an order picks its box.
    QTest::mouseClick(f.FOrderLabels[3], Qt::LeftButton);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(f.FOrderBoxes[size_t(t)]->isChecked(), t == 3) << t;
    // Order 3 is by columns without snaking.
    EXPECT_EQ(f.Model().FByRows, 0);
    EXPECT_EQ(f.Model().FSnake, 0);
    QTest::mouseClick(f.FOrderPictures[1], Qt::LeftButton);
    EXPECT_TRUE(f.FOrderBoxes[1]->isChecked());

    f.se2->setValue(3);
    f.se3->setValue(1);
    f.FCornerButtons[0]->click();
    f.btn3->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // A 1 by 3 array of the two-point block gives three blocks, six points in all, the original
    // block included.
    EXPECT_EQ(w.Line.FModel->PointCount(), 6);
    TIniFile ini(w.FileName);
    EXPECT_EQ(ini.ReadString("Array", "Width", ""), "1");
    EXPECT_EQ(ini.ReadString("Array", "Height", ""), "3");
    EXPECT_EQ(ini.ReadString("Array", "position", ""), "0");
    EXPECT_EQ(ini.ReadString("Array", "rcType", ""), "1");
}

TEST(ArrayParsteFrm, CancelAndEscape)
{
    TArrayWindow w;
    TArrayParsteFrm f(w.Points, w.FileName);
    f.show();
    // Escape hides the dialog but leaves the selection.
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    ASSERT_EQ(w.Line.FSelection.Count(), 2);
    f.show();
    f.btn4->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Rejected);
    // Cancel also clears the selection and places nothing.
    EXPECT_EQ(w.Line.FSelection.Count(), 0);
    EXPECT_EQ(w.Line.FModel->PointCount(), 2);
}
