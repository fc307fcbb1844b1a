/*
 * Checks the global UserPrompts() in two states. With nothing installed, every question gets its
 * declining answer and every dialog reports a cancel without touching its out-arguments. With a
 * TScriptedPrompts alive, answers come from its queued Answers, FileAnswers and FilterAnswers, and
 * it records what was shown and which file dialogs were opened. The file also checks how SaveFile
 * and NameForFileType give a typed name the extension of the chosen filter type.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "ScriptedPrompts.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

using namespace glimora;

TEST(UserPrompts, WithoutPromptsQuestionsAreDeclinedAndDialogsCancelled)
{
    // With no prompts, the answer is the most declining button offered: Ok when it is the only
    // one, otherwise Cancel, or No when there is no Cancel.
    struct {
        TPromptButtons Buttons;
        TPromptAnswer Answer;
    } cases[] = {
        {TPromptButtons::Ok, TPromptAnswer::Ok},
        {TPromptButtons::OkCancel, TPromptAnswer::Cancel},
        {TPromptButtons::YesNo, TPromptAnswer::No},
        {TPromptButtons::YesNoCancel, TPromptAnswer::Cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserPrompts().MessageBox("t", "c", c.Buttons, TPromptIcon::None), c.Answer);
    EXPECT_FALSE(UserPrompts().AskYesNo("t", "c"));

    TFileDialogOptions options;
    std::string name = "kept";
    std::vector<std::string> names{"kept"};
    TPromptColor colour = 0x123456;
    TCustomColors custom{};
    // Each refused dialog must leave name, names and colour exactly as the caller set them, as the
    // checks below confirm.
    EXPECT_FALSE(UserPrompts().OpenFile(options, name));
    EXPECT_FALSE(UserPrompts().OpenFiles(options, true, names));
    EXPECT_FALSE(UserPrompts().SaveFile(options, name));
    EXPECT_FALSE(UserPrompts().PickColor(colour, custom));
    EXPECT_FALSE(UserPrompts().InputQuery("c", "p", name));
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_EQ(colour, 0x123456u);
}

TEST(UserPrompts, AnInstalledDoubleAnswersUntilItGoes)
{
    {
        // The scripted prompts take over UserPrompts() while this scope lives. After the scope
        // ends the declining default returns, which the last check confirms.
        TScriptedPrompts prompts;
        prompts.Answers = {TPromptAnswer::Yes};
        // nullopt stands for a cancelled dialog, so the second file dialog, OpenFile, returns
        // false.
        prompts.FileAnswers = {std::vector<std::string>{"/tmp/a.avi"}, std::nullopt};
        EXPECT_TRUE(UserPrompts().AskYesNo("是否覆盖 a?", "信息"));
        TFileDialogOptions options;
        options.Filter = "AVI|*.avi";
        std::string name;
        EXPECT_TRUE(UserPrompts().SaveFile(options, name));
        EXPECT_EQ(name, "/tmp/a.avi");
        EXPECT_FALSE(UserPrompts().OpenFile(options, name));
        UserPrompts().Show("文件格式错误", "警告", TPromptIcon::Error);
        // The question and the Show message are both recorded, while FileDialogs counts the save
        // and open dialogs along with their options.
        ASSERT_EQ(prompts.Shown.size(), 2u);
        EXPECT_EQ(prompts.Shown[1].Caption, "警告");
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"是否覆盖 a?", "文件格式错误"}));
        EXPECT_EQ(prompts.FileDialogs.size(), 2u);
        EXPECT_EQ(prompts.FileDialogs[0].Filter, "AVI|*.avi");
    }
    EXPECT_FALSE(UserPrompts().AskYesNo("t", "c"));
}

TEST(UserPrompts, ASaveOverAnExistingFileAsksOnceUnlessTheNameIsNotWritten)
{
    const std::string dir = ::testing::TempDir();
    const std::string existing = dir + "/prompts-existing.cfg";
    std::ofstream(existing) << "kept";
    struct {
        bool AskReplace;
        TPromptAnswer Answer;
        bool Saved;
        size_t Questions;
    } cases[] = {
        {true, TPromptAnswer::Yes, true, 1},
        {true, TPromptAnswer::No, false, 1},
        {false, TPromptAnswer::No, true, 0},
    };
    for (const auto& c : cases) {
        TScriptedPrompts prompts;
        prompts.Answers = {c.Answer};
        // Choosing type 2 (Config) turns the typed prompts-existing into prompts-existing.cfg, the
        // file made above, so the replace question applies.
        prompts.FilterAnswers = {2};
        prompts.FileAnswers = {std::vector<std::string>{dir + "/prompts-existing"}};
        TFileDialogOptions options;
        options.Filter = "Drawing|*.dxf|Config|*.cfg";
        options.AskReplace = c.AskReplace;
        std::string name = "before";
        // On No the save is cancelled and name keeps "before". With AskReplace false no question
        // is put, and the scripted No goes unused.
        EXPECT_EQ(UserPrompts().SaveFile(options, name), c.Saved);
        EXPECT_EQ(name, c.Saved ? existing : "before");
        ASSERT_EQ(prompts.Shown.size(), c.Questions);
        if (c.Questions > 0) {
            // The question names the full path, including the added extension.
            EXPECT_EQ(prompts.Shown[0].Text, Format(LangStr(SOverwriteFile), {existing}));
        }
    }
    std::remove(existing.c_str());
}

TEST(UserPrompts, ASavedNameTakesTheChosenTypesExtension)
{
    const std::string filter = "Drawing|*.dxf|Config|*.CFG|Pictures|*.bmp;*.jpg|All|*.*";
    // FilterIndex counts types from 1. A name keeps its extension only when it matches one of the
    // chosen type's patterns in any letter case; otherwise the type's first pattern is appended as
    // the filter writes it, so victim.dxf under Config becomes victim.dxf.CFG. A type whose
    // pattern is *.* falls back to DefaultExt. A type past the filter's end with no DefaultExt
    // leaves the name as typed.
    struct {
        std::string Typed;
        int32_t Type;
        std::string DefaultExt;
        std::string Written;
    } cases[] = {
        {"/d/victim", 2, "dxf", "/d/victim.CFG"},
        {"/d/victim.dxf", 2, "dxf", "/d/victim.dxf.CFG"},
        {"/d/victim.cfg", 2, "dxf", "/d/victim.cfg"},  // any case of the type's own
        {"/d/victim.", 1, "", "/d/victim.dxf"},
        {"/d.v/victim", 1, "", "/d.v/victim.dxf"},  // a dot in a folder is no extension
        {"/d/.hidden", 1, "", "/d/.hidden.dxf"},
        {"/d/.dxf", 1, "", "/d/.dxf"},  // the extension alone is the caller's to name
        {"/d/shot.jpg", 3, "", "/d/shot.jpg"},  // either of a type's patterns
        {"/d/shot.png", 3, "", "/d/shot.png.bmp"},
        {"/d/notes", 4, "txt", "/d/notes.txt"},  // a type naming none: the default
        {"/d/notes.md", 4, "txt", "/d/notes.md"},
        {"/d/notes", 9, "", "/d/notes"},  // no such type, no default
    };
    for (const auto& c : cases) {
        TFileDialogOptions options;
        options.Filter = filter;
        options.FilterIndex = c.Type;
        options.DefaultExt = c.DefaultExt;
        EXPECT_EQ(NameForFileType(c.Typed, options), c.Written) << c.Typed << " as type " << c.Type;
    }
}
