#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include "ShellTestSupport.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "shell/LanguageManager.h"

using namespace glimora;

namespace {

std::string English(TLangString Name)
{
    static const std::vector<TTsMessage> enu = ReadTsFile(LanguageSource("ENU.ts"));
    return TranslationOf(enu, "LangStrings", LangStringBuiltIn(Name.Index), LangStringName(Name.Index));
}

std::string Traditional(TLangString Name)
{
    static const std::vector<TTsMessage> cht = ReadTsFile(LanguageSource("CHT.ts"));
    return TranslationOf(cht, "LangStrings", LangStringBuiltIn(Name.Index), LangStringName(Name.Index));
}

}  // namespace

TEST(LanguageManager, TheThreeLanguagesAndTheirFiles)
{
    const auto& l = TLanguageManager::Languages();
    EXPECT_STREQ(l[0].Abbreviation, "CHS");
    EXPECT_EQ(l[0].LanguageId, 2052);
    EXPECT_STREQ(l[0].Name, "中文(简体，中国)");
    EXPECT_STREQ(l[1].Name, "英语(美国)");
    EXPECT_EQ(l[1].LanguageId, 1033);
    EXPECT_STREQ(l[2].Name, "中文(繁体，台湾)");
    EXPECT_EQ(l[2].LanguageId, 1028);
    EXPECT_EQ(TLanguageManager::LanguageFile(0), "");
    EXPECT_EQ(TLanguageManager::LanguageFile(1), ProgramDir() + "lang/1033/ENU.qm");
    EXPECT_EQ(TLanguageManager::LanguageFile(2), ProgramDir() + "lang/1028/CHT.qm");
    // The build puts both beside the program.
    EXPECT_TRUE(FileExists(TLanguageManager::LanguageFile(1)));
    EXPECT_TRUE(FileExists(TLanguageManager::LanguageFile(2)));
}

TEST(LanguageManager, NoSettingsFileStartsInEnglishAndStoresIt)
{
    TFreshSettings settings;
    TLanguageManager lm;
    EXPECT_EQ(LangStr(SWarning), "警告");
    lm.LoadLanguage();
    EXPECT_EQ(lm.CurrentLanguageIndex(), 1);
    EXPECT_EQ(settings.FileText(), "[Language]\nID=1\n\n");
    // Every entry answers with its English text.
    for (int32_t i = 0; i < LangStringCount; ++i)
        EXPECT_EQ(LangStr(TLangString{i}), English(TLangString{i})) << LangStringName(i);
    EXPECT_EQ(LangStr(SWarning), "Warning");
}

TEST(LanguageManager, StoredMinusOneShowsTheSourcesAndStaysMinusOne)
{
    TFreshSettings settings("[Language]\nID=-1\n");
    TLanguageManager lm;
    lm.LoadLanguage();
    EXPECT_EQ(lm.CurrentLanguageIndex(), 0);
    EXPECT_EQ(LangStr(SWarning), "警告");
    EXPECT_EQ(LangStr(SPortInfo), "端口");
    EXPECT_EQ(settings.FileText(), "[Language]\nID=-1\n");
}

TEST(LanguageManager, SwitchingStoresTheIndexAndTranslatesTheStrings)
{
    TFreshSettings settings("[Language]\nID=0\n");
    TLanguageManager lm;
    std::vector<bool> changes;
    QObject::connect(&lm, &TLanguageManager::LanguageChanged, [&](bool full) { changes.push_back(full); });
    lm.LoadLanguage();
    EXPECT_EQ(LangStr(SWarning), "警告");

    lm.SetLanguage(1);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 1);
    EXPECT_EQ(LangStr(SWarning), English(SWarning));

    lm.SetLanguage(2);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 2);
    EXPECT_EQ(LangStr(SWarning), Traditional(SWarning));
    EXPECT_EQ(LangStr(SFileFormatError), Traditional(SFileFormatError));

    // Outside the three languages nothing changes.
    for (int32_t bad : {3, -1, 1033})
        lm.SetLanguage(bad);
    EXPECT_EQ(lm.CurrentLanguageIndex(), 2);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 2);
    EXPECT_EQ(LangStr(SWarning), Traditional(SWarning));

    lm.SetLanguage(0);
    EXPECT_EQ(LangStr(SWarning), "警告");
    EXPECT_EQ(changes, (std::vector<bool>{true, true, true, true}));
}

TEST(LanguageManager, AnUnknownStoredIndexReadsAsEnglish)
{
    TFreshSettings settings("[Language]\nID=7\n");
    TLanguageManager lm;
    lm.LoadLanguage();
    EXPECT_EQ(lm.CurrentLanguageIndex(), 1);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 1);
}

TEST(LanguageManager, SimpleEditionToggle)
{
    TFreshSettings settings;
    TLanguageManager lm;
    std::vector<bool> changes;
    QObject::connect(&lm, &TLanguageManager::LanguageChanged, [&](bool full) { changes.push_back(full); });
    lm.LoadLanguage();
    // The toggle starts unchecked whatever the language: the first click
    // checks it and selects English again, the second Simplified Chinese.
    lm.btchckbx1Click(true);
    EXPECT_EQ(lm.CurrentLanguageIndex(), 1);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 1);
    EXPECT_EQ(LangStr(SInfo), English(SInfo));
    lm.btchckbx1Click(false);
    EXPECT_EQ(lm.CurrentLanguageIndex(), 0);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 0);
    EXPECT_EQ(LangStr(SInfo), "信息");
    EXPECT_EQ(changes, (std::vector<bool>{true, false, false}));
}

TEST(LanguageManager, WithoutTheManagerTheStringsAreBuiltIn)
{
    TFreshSettings settings;
    {
        TLanguageManager lm;
        lm.LoadLanguage();
        EXPECT_EQ(LangStr(SOutOfMemory), English(SOutOfMemory));
    }
    EXPECT_EQ(LangStr(SOutOfMemory), "内存不足");
}

TEST(LanguageManager, QtsOwnTextsFollowTheLanguage)
{
    // The language files of Qt itself come from the system (qt6-translations-l10n).
    for (int32_t index : {0, 2}) {
        ASSERT_TRUE(FileExists(TLanguageManager::QtLanguageFile(index))) << TLanguageManager::QtLanguageFile(index);
    }
    EXPECT_EQ(TLanguageManager::QtLanguageFile(1), "");

    TFreshSettings settings("[Language]\nID=1\n");
    TLanguageManager lm;
    lm.LoadLanguage();
    auto yes = [] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text();
    };
    auto lookIn = [] {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        return label != nullptr ? label->text() : QString();
    };
    const QString englishYes = yes();
    const QString englishLookIn = lookIn();
    EXPECT_EQ(englishYes, QStringLiteral("&Yes"));
    EXPECT_FALSE(englishLookIn.isEmpty());
    for (int32_t index : {0, 2, 1}) {
        lm.SetLanguage(index);
        if (index == 1) {
            EXPECT_EQ(yes(), englishYes);
            EXPECT_EQ(lookIn(), englishLookIn);
        } else {
            EXPECT_TRUE(yes().contains(QChar(0x662F))) << index << ": " << yes().toStdString();  // 是
            EXPECT_NE(lookIn(), englishLookIn) << index;
        }
    }
}
