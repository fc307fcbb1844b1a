/*
 * Drives the LED-type window (TFrmLEDType) against a TLEDControlHelper. The pin-count edit
 * rebuilds a grid of pin combo boxes, and memo lines pick entries in those boxes. The open button
 * loads a .pfg file through a queued file answer. OK and clear push the pin map into the helper
 * and write the default file, while closing the window writes only what the user changed.
 * TScriptedPrompts records message boxes and file dialogs instead of showing them. Tests that
 * touch the default file first create a TFreshHome.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <filesystem>
#include <fstream>

#include "FileBytes.h"
#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "layout/dialogs/LEDTypeFrm.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/LEDTypeUnit.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

// Reads each pin box's current index in box order. A box with nothing chosen reads -1, as
// QComboBox reports, whether it was cleared or is a disabled, empty box.
std::vector<int> Selected(const TFrmLEDType& f)
{
    std::vector<int> s;
    for (QComboBox* b : f.PinBoxes())
        s.push_back(b->currentIndex());
    return s;
}

}  // namespace

TEST(FrmLEDType, StartsAsLaidOutWithHiddenExtras)
{
    TLEDControlHelper h;
    TFrmLEDType f(h);
    EXPECT_TRUE(f.windowFlags() & Qt::Tool);
    EXPECT_EQ(f.Edit1->text(), "4");
    EXPECT_EQ(f.Label1->text(), "灯管的引脚总数");
    EXPECT_EQ(f.Label2->text(), "光标在第1行  ");
    EXPECT_EQ(f.Button1->text(), "清空");
    EXPECT_EQ(f.Button3->text(), "确定");
    // Edit1 already reads 4, yet no boxes exist after construction; the typed-name test clears and
    // retypes the count to get them built.
    EXPECT_TRUE(f.PinBoxes().empty());
    // isVisible is false for every child until the window itself is shown, so the hidden-extras
    // checks only mean something after this.
    f.show();
    EXPECT_FALSE(f.Button2->isVisible());
    EXPECT_FALSE(f.CheckBox1->isVisible());
    f.Memo1->setPlainText("r1\ng1\n");
    f.Memo1->moveCursor(QTextCursor::End);
    // The text ends in a newline, so the cursor at the end sits on the empty third line.
    EXPECT_EQ(f.Label2->text(), "光标在第3行  ");
}

TEST(FrmLEDType, PinCountsThatRebuildTheBoxes)
{
    TLEDControlHelper h;
    TFrmLEDType f(h);
    struct Case {
        const char* text;
        // Boxes come in rows of eight, so 3, 4, 6 and 8 pins make one row, 9 make two and 128 make
        // sixteen. Rejected counts (5, 7, 10, 129 and non-numbers) keep the eight boxes the reset
        // made.
        size_t boxes;  // after the text, starting from 8 pins
    } cases[] = {{"3", 8}, {"4", 8}, {"6", 8}, {"8", 8}, {"9", 16}, {"128", 128},
                 {"5", 8}, {"7", 8}, {"10", 8}, {"129", 8}, {"x", 8}};
    for (const Case& c : cases) {
        // Resetting to 8 first gives each case the same starting layout, so a rejected text is
        // seen to leave it alone.
        f.Edit1->setText("8");
        f.Edit1->setText(c.text);
        EXPECT_EQ(f.PinBoxes().size(), c.boxes) << c.text;
    }
    f.Edit1->setText("12");
    ASSERT_EQ(f.PinBoxes().size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(f.PinBoxes()[i]->isEnabled(), i < 12) << i;
        // Twelve pins fill two rows (16 boxes); only the first 12 are enabled and filled with 48
        // entries, and the other four stay empty.
        EXPECT_EQ(f.PinBoxes()[i]->count(), i < 12 ? 48 : 0);
    }
    // Index 9 is the second box of the second row; TLEDTypeModel::BoxGeometry(9) gives the same
    // rectangle.
    EXPECT_EQ(f.PinBoxes()[9]->geometry(), QRect(70, 42, 50, 21));
    EXPECT_EQ(f.ScrollBox1->widget()->size(), QSize(515, 84));
}

TEST(FrmLEDType, TypedNames)
{
    TScriptedPrompts prompts;
    TLEDControlHelper h;
    TFrmLEDType f(h);
    // Clearing first makes the following "4" a real text change, so the boxes get built.
    f.Edit1->clear();
    f.Edit1->setText("4");
    ASSERT_EQ(f.PinBoxes().size(), 8u);
    f.Memo1->setPlainText("r1\ng2\nb1");
    // Entries run R1, G1, B1, R2, G2, ..., so r1 is 0, b1 is 2 and g2 is 4; boxes without a line
    // stay -1.
    EXPECT_EQ(Selected(f), (std::vector<int>{0, 4, 2, -1, -1, -1, -1, -1}));
    f.Memo1->setPlainText("Q\ng2\nb1");
    // An unknown one-letter name clears its box quietly, with no prompt.
    EXPECT_EQ(Selected(f)[0], -1);
    EXPECT_TRUE(prompts.Shown.empty());
    f.Memo1->setPlainText("r2\nQ5\nb1");
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, "请重新输入数据");
    EXPECT_EQ(prompts.Shown[0].Caption, "警告");
    // The bad line Q5 raises the warning, but r2 (index 3) had already been applied.
    EXPECT_EQ(Selected(f)[0], 3);  // lines before the bad one still count
}

TEST(FrmLEDType, OKAndClearReachTheWiringModelAndClosingSaves)
{
    TFreshHome home;
    TScriptedPrompts prompts;
    TLEDControlHelper h;
    const std::string file = TFrmLEDType::DefaultFileName();
    EXPECT_EQ(file, UserDataDir() + "default.qdp");
    // Removing the file leaves it to this test alone to show whether closing writes one.
    fs::remove(file);
    {
        // A fresh window closed untouched leaves no file behind.
        TFrmLEDType f(h);
        f.show();
        f.close();
        EXPECT_FALSE(fs::exists(file));
    }
    TFrmLEDType f(h);
    f.show();
    f.Edit1->clear();
    f.Edit1->setText("4");
    // Names are accepted in upper case too; the fourth pin has no line and goes into the map as
    // -1.
    f.Memo1->setPlainText("R1\nG1\nB1");
    f.Button3->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(h.FPinMap, (TIntegerArray{0, 1, 2, -1}));
    // OK also writes the default file, compared here byte for byte.
    EXPECT_EQ(ReadFileBytes(file), (std::vector<uint8_t>{0x55, 0xAA, 0, 0, 4, 0, 0, 0,  //
                                                   0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    f.show();
    // Clear empties the helper's map and the memo and saves the file again with every one of the
    // four pins at -1.
    f.Button1->click();
    EXPECT_TRUE(h.FPinMap.empty());
    EXPECT_EQ(f.Memo1->toPlainText(), "");
    EXPECT_EQ(LoadLEDTypeFile(file), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_TRUE(prompts.Shown.empty());
}

TEST(FrmLEDType, OpeningFilesAndReverse)
{
    TScriptedPrompts prompts;
    TLEDControlHelper h;
    TFrmLEDType f(h);
    const std::string good = UserDataDir() + "three.pfg";
    SaveLEDTypeFile(good, std::vector<int32_t>{2, 0, 1});
    // Each queued answer is used by the next file dialog the window opens.
    prompts.FileAnswers.push_back(std::vector<std::string>{good});
    f.Button2->click();
    EXPECT_EQ(prompts.FileDialogs.at(0).Filter, "配置文件(*.pfg)|*.pfg");
    // The pin count comes from the number of pins in the file.
    EXPECT_EQ(f.Edit1->text(), "3");
    EXPECT_EQ(Selected(f), (std::vector<int>{2, 0, 1, -1, -1, -1, -1, -1}));

    f.CheckBox1->setChecked(true);
    // setChecked alone does not rewrite the boxes; the click handler is called directly. Only the
    // three boxes in use change.
    f.CheckBox1Click();
    EXPECT_EQ(Selected(f), (std::vector<int>{1, 2, 0, -1, -1, -1, -1, -1}));

    // Damaged files change nothing.
    const std::string bad = UserDataDir() + "bad.pfg";
    for (const auto& bytes : std::vector<std::vector<uint8_t>>{
             {0x55, 0xAB, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0}, {0x55, 0xAA, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}}) {
        WriteFileBytes(bad, bytes);
        // Clearing per round makes each round count only its own error prompt.
        prompts.Shown.clear();
        prompts.FileAnswers.push_back(std::vector<std::string>{bad});
        f.Button2->click();
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, "文件格式错误");
        EXPECT_EQ(prompts.Shown[0].Caption, "错误");
        // After a refused file, the count and the already reversed selection are still the ones
        // from the good file.
        EXPECT_EQ(f.Edit1->text(), "3");
        EXPECT_EQ(Selected(f)[0], 1);
    }

    // Five pins fill the three boxes there are; out-of-range pins show none.
    SaveLEDTypeFile(good, std::vector<int32_t>{47, 99, 3, 4, 5});
    prompts.FileAnswers.push_back(std::vector<std::string>{good});
    f.Button2->click();
    EXPECT_EQ(f.Edit1->text(), "5");
    // The count 5 is not one that rebuilds the boxes, so the three-pin layout stays. Pin 47 is the
    // last of the 48 entries; 99 matches none. Boxes 3 and 4 are disabled with no entries and so
    // show none.
    EXPECT_EQ(Selected(f), (std::vector<int>{47, -1, 3, -1, -1, -1, -1, -1}));
}

// The window opens with the type last kept, and closing it untouched leaves
// the file as it is, also one holding a type the boxes cannot show.
TEST(FrmLEDType, OpensWithTheTypeLastKeptAndClosingItUntouchedChangesNoFile)
{
    TFreshHome home;
    TScriptedPrompts prompts;
    TLEDControlHelper h;
    const std::string file = TFrmLEDType::DefaultFileName();
    struct TRow {
        const char* Name;
        std::vector<int32_t> Pins;
        std::vector<int> Shown;
    };
    const std::vector<TRow> rows = {
        {"six pins", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, -1, -1}},
        {"four pins, one of them none", {2, -1, 0, 1}, {2, -1, 0, 1, -1, -1, -1, -1}},
        {"five pins, a count no boxes are made for", {0, 1, 2, 3, 4}, {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // The file is written before the window is built, because the constructor reads it.
        SaveLEDTypeFile(file, row.Pins);
        const std::vector<uint8_t> kept = ReadFileBytes(file);
        TFrmLEDType f(h);
        // The count edit shows the stored pin count even when that count builds no boxes.
        EXPECT_EQ(f.Edit1->text().toStdString(), std::to_string(row.Pins.size()));
        EXPECT_EQ(Selected(f), row.Shown);
        f.show();
        f.close();
        // Closing an untouched window leaves the bytes alone, even in the five-pin case where the
        // boxes cannot hold the pins.
        EXPECT_EQ(ReadFileBytes(file), kept);
        // What the user changes is kept at the next close.
        if (!row.Shown.empty()) {
            // The size is asserted before indexing box 0.
            ASSERT_EQ(f.PinBoxes().size(), row.Shown.size());
            f.show();
            f.PinBoxes()[0]->setCurrentIndex(7);
            f.close();
            EXPECT_EQ(LoadLEDTypeFile(file).at(0), 7);
        }
    }
    EXPECT_TRUE(prompts.Shown.empty());
}
