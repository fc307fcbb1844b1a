/*
 * Checks the setup dialog against a fresh settings file. Most controls write their key the moment
 * they change, while chk1 and chk2 write only when OK is pressed. LoadSettings fills the controls
 * from the file and from cached flags, and the captions follow the language manager. RunModal
 * queues each test's actions on a zero-delay timer before exec, so they run inside the modal loop
 * and end it by clicking a button.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include "ShellTestSupport.h"
#include "platform/IniFiles.h"
#include "shell/LanguageManager.h"
#include "shell/SetupUnit.h"

using namespace glimora;

namespace {

// Shows the dialog modally while a zero-delay timer works it, so the test
// never waits for a user.
int RunModal(TSetupFrm& Frm, const std::function<void()>& Work)
{
    // The timer fires only once exec has started its event loop, so Work must close the dialog
    // through btn1 or btn2, or exec never returns.
    QTimer::singleShot(0, &Frm, Work);
    return Frm.exec();
}

// Reads the integer straight from the ini file; the default -99 marks a key that was never
// written, since every value the tests expect is 0 or more.
int64_t Key(TFreshSettings& S, const char* Section, const char* Name, int64_t Def = -99)
{
    return S.Settings().IniFile()->ReadInteger(Section, Name, Def);
}

}  // namespace

// se1 writes LayerCount as soon as it changes, so Cancel cannot undo that write, while the changes
// to chk1 and chk2 are simply dropped.
TEST(SetupFrm, CancelKeepsWhatTheImmediateControlsWrote)
{
    TFreshSettings s;
    TSetupFrm frm;
    frm.LoadSettings();
    int result = RunModal(frm, [&] {
        frm.se1->setValue(5);
        frm.chk1->setChecked(true);
        frm.chk2->setChecked(true);
        frm.btn2->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(Key(s, "Main", "LayerCount"), 5);
    // Checking the settings object as well as the file shows that the write reached both.
    EXPECT_EQ(s.Settings().GetLayerCount(), 5);
    // The two that wait for OK wrote nothing.
    EXPECT_EQ(Key(s, "Language", "ShowVantle"), -99);
    EXPECT_EQ(Key(s, "Language", "MaxCounted"), -99);
}

// On a fresh file chk2 starts unchecked; OK stores it as MaxCounted 0, stores chk1 as ShowVantle
// 1, and also sets the cached FShowVantle.
TEST(SetupFrm, OkWritesTheSimpleEditionAndTheSubControllerLimit)
{
    TFreshSettings s;
    TSetupFrm frm;
    frm.LoadSettings();
    EXPECT_FALSE(frm.chk2->isChecked());
    int result = RunModal(frm, [&] {
        frm.chk1->setChecked(true);
        frm.chk2->setChecked(true);
        frm.btn1->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(Key(s, "Language", "MaxCounted"), 0);
    EXPECT_EQ(Key(s, "Language", "ShowVantle"), 1);
    EXPECT_TRUE(s.Settings().FShowVantle);
}

TEST(SetupFrm, AScaleThatIsNoPositiveNumberIsNotWritten)
{
    TFreshSettings s("[Main]\nHVScale=2.5\n");
    TSetupFrm frm;
    frm.LoadSettings();
    EXPECT_EQ(frm.edt1->text(), "2.5");
    // Each of these texts is refused: none is a positive number (a comma decimal, a sign alone,
    // zero, a negative, and 1e999, which overflows), so the file keeps 2.5.
    for (const char* text : {"abc", "", "-", "0", "-2", "1,5", "1e999"}) {
        frm.edt1->setText(QString::fromUtf8(text));
        EXPECT_EQ(s.Settings().IniFile()->ReadString("Main", "HVScale", ""), "2.5") << text;
    }
    frm.edt1->setText("0.5");
    // 0.5 is positive, so it is written and reads back through GetHVScale.
    EXPECT_EQ(s.Settings().GetHVScale(), 0.5f);
}

// The file asks for SculptAlign=1, but chk4 follows FAlignOff, which is set to true, so the box
// loads unchecked. The fixed size gives equal minimum and maximum sizes, so the dialog cannot be
// resized.
TEST(SetupFrm, LoadSettingsFillsTheControls)
{
    TFreshSettings s(
        "[Main]\nDataBuckFile=35\nHVScale=1.1\nImgeScale=12\nLayerCount=7\nSculptAlign=1\n"
        "[Language]\nShowVantle=1\nMaxCounted=0\nBigFile=1\n");
    // The align box shows the cached flag, not the file.
    s.Settings().FAlignOff = true;
    TSetupFrm frm;
    frm.LoadSettings();
    EXPECT_TRUE(frm.chk1->isChecked());
    EXPECT_TRUE(frm.chk2->isChecked());
    EXPECT_TRUE(frm.chk3->isChecked());
    EXPECT_FALSE(frm.chk4->isChecked());
    // With DataBuckFile=35 the backup box loads unchecked; the next test shows what checking and
    // unchecking it write.
    EXPECT_FALSE(frm.chk5->isChecked());
    EXPECT_EQ(frm.edt1->text(), "1.1");
    EXPECT_EQ(frm.se1->value(), 7);
    EXPECT_EQ(frm.se2->value(), 12);
    EXPECT_EQ(frm.size(), QSize(357, 247));
    EXPECT_EQ(frm.minimumSize(), frm.maximumSize());
    // Unchecking the align box at load wrote the cached flag through.
    EXPECT_EQ(Key(s, "Main", "SculptAlign"), 0);
}

TEST(SetupFrm, TheImmediateControlsWriteAtOnce)
{
    TFreshSettings s("[Main]\nDataBuckFile=2\n");
    TSetupFrm frm;
    frm.LoadSettings();
    frm.chk5->setChecked(false);
    // Starting from 2, unchecking chk5 writes 34 and checking it again writes 2 back.
    EXPECT_EQ(Key(s, "Main", "DataBuckFile"), 34);
    frm.chk5->setChecked(true);
    EXPECT_EQ(Key(s, "Main", "DataBuckFile"), 2);
    frm.chk3->setChecked(true);
    EXPECT_EQ(Key(s, "Language", "BigFile"), 1);
    frm.chk4->setChecked(false);
    EXPECT_TRUE(s.Settings().FAlignOff);
    EXPECT_EQ(Key(s, "Main", "SculptAlign"), 0);
    frm.se2->setValue(16);
    EXPECT_EQ(s.Settings().IniFile()->ReadString("Main", "ImgeScale", ""), "16");
    // Asking for 40 layers stores 16, so the layer count is bounded on its way to the file.
    frm.se1->setValue(40);
    EXPECT_EQ(Key(s, "Main", "LayerCount"), 16);
}

// Language 0 shows the source captions and language 1 shows the ENU.ts translations for context
// glimora::TSetupFrm. Language 2 is checked only for fit, and switching back to 0 must restore
// every source caption.
TEST(SetupFrm, CaptionsFollowTheLanguage)
{
    TFreshSettings s("[Language]\nID=0\n");
    std::vector<TTsMessage> enu = ReadTsFile(LanguageSource("ENU.ts"));
    TLanguageManager lm;
    lm.LoadLanguage();
    TSetupFrm frm;
    struct Caption {
        std::function<QString()> text;
        const char* source;
    } captions[] = {
        {[&] { return frm.windowTitle(); }, "设置"},
        {[&] { return frm.chk1->text(); }, "显示简单版"},
        {[&] { return frm.chk2->text(); }, "允许Rova08主控带超过32个分控"},
        {[&] { return frm.chk3->text(); }, "大文件"},
        {[&] { return frm.chk4->text(); }, "对齐模式"},
        {[&] { return frm.chk5->text(); }, "自动备份"},
        {[&] { return frm.lbl1->text(); }, "水平竖直缩放比例     "},
        {[&] { return frm.lbl2->text(); }, "花样层数    "},
        {[&] { return frm.Label1->text(); }, "点位图缩放比   "},
        {[&] { return frm.btn1->text(); }, "确定"},
        {[&] { return frm.btn2->text(); }, "取消"},
    };
    // In every language each caption fits its control: nothing is cut off.
    auto fits = [&](int32_t language) {
        // Activating the layout first resizes the widgets to the new captions; without it, widths
        // left from the previous language would be compared.
        frm.layout()->activate();
        for (QWidget* w : frm.findChildren<QWidget*>()) {
            // Only check boxes, labels and buttons carry captions, so spin boxes and line edits
            // are skipped.
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w)) {
                EXPECT_LE(w->sizeHint().width(), w->width())
                    << language << ": " << w->property("text").toString().toStdString();
            }
        }
    };
    for (const Caption& c : captions)
        EXPECT_EQ(c.text().toStdString(), c.source);
    fits(0);
    lm.SetLanguage(1);
    for (const Caption& c : captions)
        EXPECT_EQ(c.text().toStdString(), TranslationOf(enu, "glimora::TSetupFrm", c.source)) << c.source;
    fits(1);
    lm.SetLanguage(2);
    fits(2);
    lm.SetLanguage(0);
    for (const Caption& c : captions)
        EXPECT_EQ(c.text().toStdString(), c.source);
}
