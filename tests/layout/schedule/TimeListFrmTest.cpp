/*
 * Drives the schedule list window and its command editor offscreen. TDriver replaces the editor's
 * modal run with a hook that fills the controls and presses OK, so each add or edit returns at
 * once and leaves the editor's result for the test to read. TScriptedPrompts stands in for message
 * boxes and file dialogs: answers are queued before the click that asks for them, and what was
 * shown is read back afterwards. Saves and opens go through real files in fresh folders under the
 * user data directory, and the checks expect each schedule to be written into a QD folder beside
 * the chosen name.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTranslator>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "ReadOnlyFolder.h"
#include "ScriptedPrompts.h"
#include "layout/schedule/CommandFrm.h"
#include "layout/schedule/TimeListFrm.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

// Reads a grid cell as UTF-8. Where the grid holds no item it returns an empty string, so a check
// on an unset cell compares with "" instead of dereferencing null.
std::string Cell(const TTimeListFrm& f, int row, int col)
{
    QTableWidgetItem* i = f.StringGrid1->item(row, col);
    return i ? i->text().toStdString() : "";
}

fs::path FreshDir(const char* name)
{
    // Removes whatever an earlier run left and creates the folder again, so each test starts from
    // an empty directory of the given name.
    fs::path d = fs::path(UserDataDir()) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Runs the command editor without a modal loop: Fill sets its controls, then
// OK is clicked; what the editor does with it is left in Result.
struct TDriver {
    // Set by each test before the click. It is called with the editor after the editor's result is
    // reset, so it can also check the controls as they were loaded.
    std::function<void(TCommandFrm&)> Fill;
    // Stays -1 until the editor has run once.
    int Result = -1;
    bool StillOpen = false;
    // The hook captures this driver by pointer, so the driver must stay alive for as long as the
    // window may open the editor.
    void Install(TTimeListFrm& f)
    {
        f.RunCommandFrm = [this](TCommandFrm& c) {
            // Reset to 0 first. A refused OK leaves the result alone, so it then reads as not
            // accepted instead of as a result left over from an earlier run.
            c.setResult(0);
            Fill(c);
            // Calls the OK handler directly; the editor decides from its controls whether to
            // accept.
            c.btnOK->OnClick(c.btnOK);
            Result = c.result();
            // Any result other than Accepted counts as the editor staying open.
            StillOpen = Result != QDialog::Accepted;
            return Result;
        };
    }
};

void SetRow(TCommandFrm& c, int row, QDate date, QTime time, const char* file)
{
    // The row picks one entry of each of the editor's per-row control arrays.
    c.DateEdits[size_t(row)]->setDate(date);
    c.TimeEdits[size_t(row)]->setTime(time);
    c.FileEdits[size_t(row)]->setText(QString::fromUtf8(file));
}

}  // namespace

TEST(TimeListFrm, GridLooksAsDesigned)
{
    TTimeListFrm f;
    const QStringList heads = {"序号", "指令类型", "日期/星期", "时间", "文件名字", "亮度"};
    const int widths[] = {50, 80, 100, 80, 120, 50};
    // Asserted first, so the loop below never asks for a header beyond the sixth column.
    ASSERT_EQ(f.StringGrid1->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(f.StringGrid1->horizontalHeaderItem(c)->text(), heads[c]);
        EXPECT_EQ(f.StringGrid1->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(f.StringGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(f.StringGrid1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(f.btnAdd->Caption(), "添加");
    EXPECT_EQ(f.btnOpen->Caption(), "打开");
    EXPECT_EQ(f.Cptlbl1->text(), "播放列表");
    // A fresh window has no row selected, which SelectedIndex reports as -1.
    EXPECT_EQ(f.SelectedIndex(), -1);
}

TEST(TimeListFrm, AddTwoDateRowsThenEditAndDelete)
{
    TScriptedPrompts prompts;
    TTimeListFrm f;
    TDriver d;
    d.Install(f);
    d.Fill = [](TCommandFrm& c) {
        // Only rows 0 and 3 of the editor are filled, and the grid gets two rows from them, in
        // that order.
        SetRow(c, 0, QDate(2026, 3, 3), QTime(8, 5), "A1");
        SetRow(c, 3, QDate(2026, 12, 24), QTime(20, 30), "B2");
        c.trckbr1->setValue(80);
    };
    f.AddClick();
    EXPECT_EQ(d.Result, QDialog::Accepted);
    ASSERT_EQ(f.StringGrid1->rowCount(), 2);
    EXPECT_EQ(Cell(f, 0, 2), "3月3日");
    // Times are shown without zero padding, so 8:05 reads 8:5.
    EXPECT_EQ(Cell(f, 0, 3), "8:5");
    EXPECT_EQ(Cell(f, 0, 4), "A1");
    EXPECT_EQ(Cell(f, 0, 5), "80");
    // The first column numbers the rows from 1.
    EXPECT_EQ(Cell(f, 1, 0), "2");
    EXPECT_EQ(Cell(f, 1, 2), "12月24日");
    EXPECT_EQ(Cell(f, 1, 4), "B2");
    // The editor's label follows the brightness slider, which is 80 here.
    EXPECT_EQ(f.CommandFrm().lbl7->text(), "80");

    // Double-clicking row 2 edits it; a name too long for the kind is cut
    // at a whole character, without a message.
    d.Fill = [](TCommandFrm& c) {
        // Opened on the record of grid row 2, the editor loads that record into its first row and
        // leaves the other rows empty.
        EXPECT_TRUE(c.Model().EditMode());
        EXPECT_EQ(c.FileEdits[0]->text(), "B2");
        EXPECT_EQ(c.FileEdits[3]->text(), "");
        EXPECT_EQ(c.DateEdits[0]->date().month(), 12);
        c.FileEdits[0]->setText("测试文");
    };
    QRect r = f.StringGrid1->visualItemRect(f.StringGrid1->item(1, 1));
    // The click selects the row first, so the double-click then opens that record for editing.
    QTest::mouseClick(f.StringGrid1->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(f.StringGrid1->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(d.Result, QDialog::Accepted);
    // In add mode the same three-character name is refused with a warning (see
    // RefusedNamesKeepTheEditorOpen). Editing keeps the first two characters instead.
    EXPECT_EQ(Cell(f, 1, 4), "测试");
    EXPECT_TRUE(prompts.Shown.empty());

    // Appending a copy of the first record makes three rows, so deleting rows 0 and 2 together
    // checks a selection with a gap in it.
    f.AddRec(f.List().Records()[0]);
    f.StringGrid1->selectRow(0);
    f.StringGrid1->selectionModel()->select(f.StringGrid1->model()->index(2, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(f.StringGrid1, Qt::Key_Delete);
    ASSERT_EQ(f.StringGrid1->rowCount(), 1);
    // After the delete, the row that remains is numbered from 1 again.
    EXPECT_EQ(Cell(f, 0, 0), "1");
    EXPECT_EQ(Cell(f, 0, 4), "测试");
}

TEST(TimeListFrm, RefusedNamesKeepTheEditorOpen)
{
    struct Case {
        // A pointer to member picks which kind radio button each case checks.
        QRadioButton* TCommandFrm::*kind;
        int row;
        const char* name;
        const char* message;
    } cases[] = {
        {&TCommandFrm::rb1, 0, "ABCDE", "文件名长度大于 4"},
        {&TCommandFrm::rb1, 3, "测试文", "文件名长度大于 4"},
        {&TCommandFrm::rb2, 3, "测试文", "文件名长度大于 5"},
        {&TCommandFrm::rb1, 0, "", "无文件名"},
        {&TCommandFrm::rb3, 3, "测试文", nullptr},
        {&TCommandFrm::rb1, 0, "测试", nullptr},
    };
    // Each case gets its own prompts, window and driver, so a refusal cannot carry over into the
    // next case.
    for (const Case& k : cases) {
        TScriptedPrompts prompts;
        TTimeListFrm f;
        TDriver d;
        d.Install(f);
        d.Fill = [&](TCommandFrm& c) {
            (c.*k.kind)->setChecked(true);
            c.DayBoxes[size_t(k.row)]->setChecked(true);
            c.FileEdits[size_t(k.row)]->setText(QString::fromUtf8(k.name));
        };
        f.AddClick();
        // A null message means the name is accepted. rb1 takes the two-character name, and rb3
        // takes the three characters that rb1 and rb2 refuse.
        if (k.message) {
            ASSERT_EQ(prompts.Shown.size(), 1u) << k.name;
            EXPECT_EQ(prompts.Shown[0].Text, k.message);
            EXPECT_EQ(prompts.Shown[0].Caption, "警告");
            // A refused OK leaves the editor unaccepted so the name can be corrected, and nothing
            // reaches the grid.
            EXPECT_TRUE(d.StillOpen);
            EXPECT_EQ(f.StringGrid1->rowCount(), 0);
        } else {
            EXPECT_TRUE(prompts.Shown.empty()) << k.name;
            ASSERT_EQ(f.StringGrid1->rowCount(), 1);
            EXPECT_EQ(Cell(f, 0, 4), k.name);
        }
    }
}

TEST(TimeListFrm, SameFileForEveryRowAndWeekdays)
{
    TScriptedPrompts prompts;
    TTimeListFrm f;
    TDriver d;
    d.Install(f);
    d.Fill = [](TCommandFrm& c) {
        c.rb2->setChecked(true);
        // Choosing rb2 hides the date group and enables the day boxes.
        EXPECT_FALSE(c.grpDate->isVisibleTo(&c));
        EXPECT_TRUE(c.DayBoxes[0]->isEnabled());
        c.FileEdits[0]->setText("ALL");
        c.TimeEdits[0]->setTime(QTime(7, 45));
        // After these two clicks every row carries row 0's file and time, as the loops below
        // check.
        c.chk9->click();
        c.chk8->click();
        for (QLineEdit* e : c.FileEdits)
            EXPECT_EQ(e->text(), "ALL");
        for (QTimeEdit* t : c.TimeEdits)
            EXPECT_EQ(t->time().toString("HH:mm"), "07:45");
        // The grid gets one row per checked day, in day order, with the weekday's name in column
        // 2.
        c.DayBoxes[0]->setChecked(true);  // Monday
        c.DayBoxes[6]->setChecked(true);  // Sunday
    };
    f.AddClick();
    ASSERT_EQ(f.StringGrid1->rowCount(), 2);
    EXPECT_EQ(Cell(f, 0, 2), "星期一");
    EXPECT_EQ(Cell(f, 1, 2), "星期日");
    EXPECT_EQ(Cell(f, 1, 3), "7:45");
    EXPECT_EQ(Cell(f, 1, 4), "ALL");

    // The rows keep their files for the next add, as the user left them.
    d.Fill = [](TCommandFrm& c) {
        // The next add starts from rb1 with the day boxes cleared. Row 0's file is empty, but the
        // files copied into the other rows are kept.
        EXPECT_TRUE(c.rb1->isChecked());
        EXPECT_FALSE(c.DayBoxes[0]->isChecked());
        EXPECT_EQ(c.FileEdits[0]->text(), "");
        EXPECT_EQ(c.FileEdits[6]->text(), "ALL");
    };
    f.AddClick();
    // Accepted unchanged, this add contributes six rows to the two already there, eight in all.
    EXPECT_EQ(f.StringGrid1->rowCount(), 8);
}

TEST(TimeListFrm, BrowsePutsTheNameWithoutItsExtension)
{
    TScriptedPrompts prompts;
    prompts.FileAnswers.push_back(std::vector<std::string>{"/card/测试.dat"});
    TTimeListFrm f;
    TCommandFrm& c = f.CommandFrm();
    // Row 4's browse button opens the file dialog, which takes the answer queued above as the
    // chosen file.
    c.BrowseButtons[4]->click();
    // Only the base name goes into the row, without its folder and without the .dat extension.
    EXPECT_EQ(c.FileEdits[4]->text(), "测试");
    ASSERT_EQ(prompts.FileDialogs.size(), 1u);
    EXPECT_EQ(prompts.FileDialogs[0].Filter, "SD文件 (*.dat)|*.dat");
}

TEST(TimeListFrm, SaveAndOpenThroughTheDialogs)
{
    fs::path dir = FreshDir("schedule");
    // The save is expected here, in a QD folder beside the chosen PLAY.LST, and not at the chosen
    // path.
    fs::path file = dir / "QD" / "PLAY.LST";
    TScriptedPrompts prompts;
    TTimeListFrm f;
    TTimeRec r;
    // A date record for 3 March at 8:05, with brightness 80 and file A1.
    r.SetKind(tkDate);
    r.SetDate(3, 3);
    r.SetTime(8, 5);
    r.SetBrightness(80);
    r.StoreFileName("A1");
    f.AddRec(r);

    prompts.FileAnswers.push_back(std::vector<std::string>{(dir / "PLAY.LST").string()});
    f.SaveClick();
    ASSERT_EQ(prompts.FileDialogs.size(), 1u);
    EXPECT_EQ(prompts.FileDialogs[0].Filter, "|*.LST");
    EXPECT_EQ(prompts.FileDialogs[0].FileName, "PLAY.LST");
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The save dialog starts on the desktop, or on the home folder when the desktop folder does
    // not exist.
    EXPECT_EQ(prompts.FileDialogs[0].InitialDir,
              (QDir(desktop).exists() ? desktop : QDir::homePath()).toStdString());
    ASSERT_TRUE(fs::exists(file));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The one record is written as exactly ten bytes.
    EXPECT_EQ(bytes, std::string("\x44\x03\x03\x08\x05\x50\x41\x31\x00\x00", 10));

    // A 25-byte file opens as two records.
    fs::path other = dir / "OTHER.LST";
    {
        std::ofstream o(other, std::ios::binary);
        // Two copies of the saved record plus five extra bytes make 25 bytes; the trailing five
        // are too few to form a record.
        o << bytes << bytes << "HHHHH";
    }
    prompts.FileAnswers.push_back(std::vector<std::string>{other.string()});
    f.OpenClick();
    EXPECT_EQ(f.StringGrid1->rowCount(), 2);

    // Cancelling changes nothing; a file that will not open says so.
    f.OpenClick();
    prompts.FileAnswers.push_back(std::vector<std::string>{(dir / "none.LST").string()});
    f.OpenClick();
    // Neither the cancelled open nor the failed one replaces the two rows already loaded.
    EXPECT_EQ(f.StringGrid1->rowCount(), 2);
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, "无法打开文件");
}

TEST(TimeListFrm, EmptySaveClearsTheOldFileButAnUnwritableFolderKeepsIt)
{
    fs::path dir = FreshDir("schedule-empty");
    fs::path file = dir / "QD" / "PLAY.LST";
    TScriptedPrompts prompts;
    TTimeListFrm f;
    TTimeRec r;
    r.SetKind(tkTime);
    f.AddRec(r);
    prompts.FileAnswers.push_back(std::vector<std::string>{(dir / "PLAY.LST").string()});
    f.SaveClick();
    // One record, written as ten bytes.
    EXPECT_EQ(fs::file_size(file), 10u);

    f.StringGrid1->selectRow(0);
    // With row 0 selected, DeleteClick leaves an empty list, whose save is tested next.
    f.DeleteClick();
    ASSERT_EQ(f.StringGrid1->rowCount(), 0);
    {
        // While the QD folder is read-only, the existing file cannot be replaced. The block runs
        // only where the folder could be made read-only.
        TReadOnlyFolder ro((dir / "QD").string());
        if (ro.Ready()) {
            prompts.FileAnswers.push_back(std::vector<std::string>{(dir / "PLAY.LST").string()});
            // Yes answers the replace question, so the second message shown is the write error.
            prompts.Answers = {TPromptAnswer::Yes};
            f.SaveClick();
            ASSERT_EQ(prompts.Shown.size(), 2u);
            // The file written and the system's reason, in the user's language.
            const std::string head = "无法写入文件“" + file.string() + "”。";
            EXPECT_EQ(prompts.Shown[1].Text.substr(0, head.size()), head);
            EXPECT_GT(prompts.Shown[1].Text.size(), head.size());
            EXPECT_EQ(prompts.Shown[1].Caption, "错误");
            // The failed write leaves the old ten bytes in place.
            EXPECT_EQ(fs::file_size(file), 10u);
        }
    }
    prompts.FileAnswers.push_back(std::vector<std::string>{(dir / "PLAY.LST").string()});
    prompts.Answers = {TPromptAnswer::Yes};
    // Once the folder is writable again, saving an empty list truncates the file to zero bytes
    // rather than removing it.
    f.SaveClick();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(TimeListFrm, EditorFollowsTheLanguage)
{
    class TEnglish : public QTranslator {
    public:
        // Reporting itself as non-empty makes Qt consult this translator. Returning a null QString
        // for every other text leaves that text in its source language.
        bool isEmpty() const override { return false; }
        QString translate(const char*, const char* Source, const char*, int) const override
        {
            const QString s = QString::fromUtf8(Source);
            return s == "确定" ? "OK" : s == "日期指令" ? "Date" : QString();
        }
    } english;
    TTimeListFrm f;
    TCommandFrm& c = f.CommandFrm();
    EXPECT_EQ(c.btnOK->Caption(), "确定");
    QCoreApplication::installTranslator(&english);
    // Installing a translator posts a LanguageChange event; processing events delivers it, so the
    // editor retranslates its captions.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.btnOK->Caption(), "OK");
    EXPECT_EQ(c.rb1->text(), "Date");
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::processEvents();
    // Removing the translator and delivering the event again brings back the source captions.
    EXPECT_EQ(c.btnOK->Caption(), "确定");
}

// The save writes QD/<name> beside the chosen name: the question before an
// existing schedule is replaced is about that file, and a file of the
// chosen name itself is neither asked about nor touched.
TEST(TimeListFrm, TheSaveAsksAboutTheScheduleItReplaces)
{
    fs::path dir = FreshDir("schedule-replace");
    fs::create_directories(dir / "QD");
    const fs::path chosen = dir / "PLAY.LST";
    const fs::path written = dir / "QD" / "PLAY.LST";
    // The chosen name holds six bytes that must survive every save.
    std::ofstream(chosen, std::ios::binary) << "chosen";
    TScriptedPrompts prompts;
    TTimeListFrm f;
    TTimeRec r;
    r.SetKind(tkTime);
    f.AddRec(r);

    // Nothing in QD yet: no question, and the chosen name stays as it was.
    prompts.FileAnswers.push_back(std::vector<std::string>{chosen.string()});
    f.SaveClick();
    EXPECT_TRUE(prompts.Shown.empty());
    // The first save creates QD/PLAY.LST holding one record, ten bytes.
    EXPECT_EQ(fs::file_size(written), 10u);
    EXPECT_EQ(fs::file_size(chosen), 6u);

    // A schedule there: asked about by its name; No keeps it, Yes replaces it.
    f.AddRec(r);
    for (const TPromptAnswer answer : {TPromptAnswer::No, TPromptAnswer::Yes}) {
        prompts.Shown.clear();
        prompts.Answers = {answer};
        prompts.FileAnswers.push_back(std::vector<std::string>{chosen.string()});
        f.SaveClick();
        ASSERT_EQ(prompts.Shown.size(), 1u);
        // The question names the file in QD, not the chosen one.
        EXPECT_EQ(prompts.Shown[0].Text, "是否覆盖 " + written.string() + "?");
        EXPECT_EQ(fs::file_size(written), answer == TPromptAnswer::Yes ? 20u : 10u);
        EXPECT_EQ(fs::file_size(chosen), 6u);
    }
}

// The QD folder the schedule goes into cannot be made: the message names
// that folder (or the file standing in its place) and why, never the
// schedule file that is not there, and nothing is written.
TEST(TimeListFrm, AQdFolderThatCannotBeMadeIsNamedWithItsReason)
{
    struct TRow {
        const char* Name;
        std::function<void(const fs::path&)> Prepare;
        std::vector<std::string> Told;  // after the folder's path, one of
    };
    // A read-only folder refuses with EACCES, an immutable one (where
    // permissions do not bind) with EPERM.
    const TRow rows[] = {
        {"a file named QD", [](const fs::path& Dir) { std::ofstream(Dir / "QD") << "mine"; }, {"”：已有同名的文件"}},
        {"a read-only card", [](const fs::path&) {}, {"”。" + SystemErrorText(EACCES), "”。" + SystemErrorText(EPERM)}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts from a fresh folder of the same name.
        const fs::path dir = FreshDir("schedule-qd");
        row.Prepare(dir);
        TScriptedPrompts prompts;
        TTimeListFrm f;
        TTimeRec r;
        r.SetKind(tkTime);
        f.AddRec(r);
        prompts.FileAnswers.push_back(std::vector<std::string>{(dir / "PLAY.LST").string()});
        std::unique_ptr<TReadOnlyFolder> ro;
        // In the read-only row there is no QD yet, so the parent folder itself is made read-only.
        // Where that cannot be done, the row is skipped.
        if (!fs::exists(dir / "QD")) {
            ro = std::make_unique<TReadOnlyFolder>(dir.string());
            if (!ro->Ready())
                continue;
        }
        f.SaveClick();
        ASSERT_EQ(prompts.Shown.size(), 1u);
        const std::string head = "无法创建文件夹“" + (dir / "QD").string();
        const std::string& text = prompts.Shown[0].Text;
        EXPECT_EQ(text.substr(0, head.size()), head);
        // The text after the folder's path must be one of the row's endings. The min keeps substr
        // in range when the text is shorter than the head.
        EXPECT_NE(std::find(row.Told.begin(), row.Told.end(), text.substr(std::min(head.size(), text.size()))),
                  row.Told.end())
            << text;
        EXPECT_EQ(prompts.Shown[0].Caption, "错误");
        EXPECT_FALSE(fs::is_directory(dir / "QD"));
        if (fs::exists(dir / "QD")) {
            // The file standing where QD would go still holds its four bytes.
            EXPECT_EQ(fs::file_size(dir / "QD"), 4u);
        }
    }
}
