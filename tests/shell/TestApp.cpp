#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <algorithm>
#include <fstream>
#include <new>
#include <set>
#include <stdexcept>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "ShellTestSupport.h"
#include "controls/Panels.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "shell/App.h"
#include "shell/Main.h"
#include "wiring/ChipTableUnit.h"

using namespace glimora;

TEST(App, OutOfMemoryInAHandlerIsAWarningAndTheLoopGoesOn)
{
    TScriptedPrompts prompts;
    const struct {
        std::function<bool()> Deliver;
        std::string Text;
        std::string Caption;
    } cases[] = {
        {[]() -> bool { throw std::bad_alloc(); }, LangStr(SOutOfMemory), LangStr(SWarning)},
        {[]() -> bool { throw Exception("'x' is not a valid integer value"); }, "'x' is not a valid integer value",
         LangStr(SError)},
        {[]() -> bool { throw 42; }, "未知错误", LangStr(SError)},
        // A refusal meant for the user says it in the language in force.
        {[]() -> bool { throw EReadError(SReadBackTooLarge, "A frame of this layout is too large to read back"); },
         "这个布局的一帧太大，无法读回", LangStr(SError)},
    };
    for (const auto& c : cases) {
        prompts.Shown.clear();
        EXPECT_FALSE(TGlimoraApplication::Guarded(c.Deliver));
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, c.Text);
        EXPECT_EQ(prompts.Shown[0].Caption, c.Caption);
    }
    prompts.Shown.clear();
    EXPECT_TRUE(TGlimoraApplication::Guarded([] { return true; }));
    EXPECT_TRUE(prompts.Shown.empty());
}

namespace {

// Every text a user can read on a widget tree.
void CollectTexts(QObject* Object, std::vector<std::pair<std::string, std::string>>& Texts)
{
    auto add = [&](const QString& Text) {
        if (!Text.isEmpty())
            Texts.emplace_back(Object->objectName().toStdString(), Text.toStdString());
    };
    if (auto* w = qobject_cast<QWidget*>(Object)) {
        if (w->isWindow())
            add(w->windowTitle());
        add(w->toolTip());
        for (QAction* a : w->actions())
            add(a->text());
    }
    if (auto* l = qobject_cast<QLabel*>(Object))
        add(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(Object))
        add(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(Object))
        add(g->title());
    if (auto* p = qobject_cast<TPanel*>(Object))
        add(p->Caption());
    if (auto* c = qobject_cast<QComboBox*>(Object))
        for (int i = 0; i < c->count(); ++i)
            add(c->itemText(i));
    if (auto* t = qobject_cast<QTabWidget*>(Object))
        for (int i = 0; i < t->count(); ++i)
            add(t->tabText(i));
    if (auto* a = qobject_cast<QAction*>(Object))
        add(a->text());
    for (QObject* child : Object->children())
        CollectTexts(child, Texts);
}

}  // namespace

TEST(App, FormsMadeAtStartUpAreFreedInReverseAndAllSpeakEnglish)
{
    TFreshHome home;
    {
        TProgramForms forms({});
        ASSERT_NE(MainFrm, nullptr);
        ASSERT_NE(MainHighFrm, nullptr);
        EXPECT_EQ(QApplication::topLevelWidgets().indexOf(MainFrm) >= 0, true);
        EXPECT_EQ(&Settings(), MainFrm->FIniFile.get());

        // The start step may open the new-layout dialog; nothing waits for a user.
        MainHighFrm->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
        MainFrm->Start();
        MainFrm->SetLanguage(1);

        // A Chinese source that the English file translates must not stay.
        std::set<std::string> translated;
        for (const TTsMessage& m : ReadTsFile(LanguageSource("ENU.ts")))
            if (m.Finished && !m.Translation.empty() && m.Translation != m.Source)
                translated.insert(m.Source);
        ASSERT_FALSE(translated.empty());
        std::vector<std::pair<std::string, std::string>> texts;
        for (QWidget* w : QApplication::topLevelWidgets())
            CollectTexts(w, texts);
        EXPECT_GT(texts.size(), 10u);
        for (const auto& [name, text] : texts)
            EXPECT_EQ(translated.count(text), 0u) << name << " still reads \"" << text << "\"";
        MainFrm->SetLanguage(0);
    }
    EXPECT_EQ(MainFrm, nullptr);
    EXPECT_EQ(MainHighFrm, nullptr);
    EXPECT_NE(&Settings(), nullptr);
    EXPECT_EQ(Settings().IniFile(), nullptr) << "the host took its settings away with it";
}

namespace {

// Also the text Qt gives each message box's OK button at the moment it shows,
// and whether the start step could open its dialog over the box meanwhile.
struct TOkButtonPrompts : TScriptedPrompts {
    std::vector<std::string> OkTexts;
    std::vector<bool> StartStepPending;
    TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption, TPromptButtons Buttons,
                             TPromptIcon Icon) override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Ok);
        OkTexts.push_back(box.button(QMessageBox::Ok)->text().toStdString());
        StartStepPending.push_back(MainFrm != nullptr && MainFrm->Timer3->isActive());
        return TScriptedPrompts::MessageBox(Text, Caption, Buttons, Icon);
    }
};

}  // namespace

// A chip table edited by hand is read before any form exists, before the
// user's language is loaded: its error waits for the host's first show, and
// is then told in that language, the file and the line named, under an OK
// button Qt has translated too.
TEST(App, AChipTableThatCannotBeReadIsToldInTheUsersLanguageAtStart)
{
    TFreshHome home;
    std::ofstream(TSettings::DefaultFileName()) << "[Language]\nID=0\n";
    const std::string table = home.Dir() + "/CtrlType.ini";
    std::ofstream(table) << "WS2811,1\nUCS1903,2\nSK6812,2x\n";
    TOkButtonPrompts prompts;
    {
        TProgramForms forms({}, [&] { LoadChipTableFromFile(table); });
        EXPECT_TRUE(prompts.Shown.empty()) << prompts.Shown.front().Text;
        MainHighFrm->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
        MainFrm->Start();
        const std::string told = Format(LangStr(SChipCodeInvalid), {table, 3, "2x"});
        size_t at = 0;
        while (at < prompts.Shown.size() && prompts.Shown[at].Text != told)
            ++at;
        ASSERT_LT(at, prompts.Shown.size()) << told;
        EXPECT_EQ(told.find("Chip"), std::string::npos) << told;
        EXPECT_NE(told.find("芯片表"), std::string::npos) << told;
        EXPECT_EQ(prompts.Shown[at].Caption, LangStr(SError));
        EXPECT_EQ(prompts.Shown[at].Buttons, TPromptButtons::Ok);
        EXPECT_EQ(prompts.OkTexts[at].find("OK"), std::string::npos) << prompts.OkTexts[at];
        EXPECT_NE(prompts.OkTexts[at].find("确定"), std::string::npos) << prompts.OkTexts[at];
        // The start step waits for the box, and comes once it is read.
        EXPECT_FALSE(prompts.StartStepPending[at]);
        EXPECT_TRUE(MainFrm->Timer3->isActive());
        const std::vector<std::string> texts = prompts.Texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), told), 1) << "told once";
    }
}
