#include <gtest/gtest.h>

#include "ScriptedPrompts.h"
#include "controls/ControlTypes.h"
#include "controls/QtUserPrompts.h"

using namespace glimora;

TEST(QtPrompts, FilterTextBecomesQtNameFilters)
{
    struct {
        const char* Filter;
        QStringList Expected;
    } cases[] = {
        {"", {}},
        {"Pictures|*.bmp;*.jpg|All files|*.*", {"Pictures (*.bmp *.jpg)", "All files (*.*)"}},
        // A description naming its own patterns shows the filter's, once.
        {"DXF (*.dxf)|*.dxf", {"DXF (*.dxf)"}},
        {"dxf文件(*.dxf)|*.dxf;*.scu", {"dxf文件 (*.dxf *.scu)"}},
        {"Layouts (2024)|*.cfg", {"Layouts (2024) (*.cfg)"}},
        {"工程文件|*.zur", {"工程文件 (*.zur)"}},
        {"Lone description", {}},
        {"A|*.a|Dangling", {"A (*.a)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtNameFilters(c.Filter), c.Expected) << c.Filter;
}

TEST(QtPrompts, ButtonsAndAnswersMapBothWays)
{
    EXPECT_EQ(QtButtons(TPromptButtons::YesNo), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(QtButtons(TPromptButtons::YesNoCancel), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(QtIcon(TPromptIcon::Error), QMessageBox::Critical);
    EXPECT_EQ(PromptAnswer(QMessageBox::Yes, TPromptButtons::YesNo), TPromptAnswer::Yes);
    EXPECT_EQ(PromptAnswer(QMessageBox::Cancel, TPromptButtons::OkCancel), TPromptAnswer::Cancel);
    // A box closed by its window button answers as the silent default does.
    EXPECT_EQ(PromptAnswer(QMessageBox::NoButton, TPromptButtons::YesNo), TPromptAnswer::No);
    EXPECT_EQ(PromptAnswer(QMessageBox::NoButton, TPromptButtons::YesNoCancel), TPromptAnswer::Cancel);
}

TEST(QtPrompts, ColoursKeepRedInTheLowByte)
{
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(3550763), QColor(0x2B, 0x2E, 0x36));
    EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412u);
}

TEST(QtPrompts, WithoutPromptsNothingIsShownAndEverythingDeclines)
{
    TFileDialogOptions o;
    std::string name = "kept";
    TPromptColor colour = 0x123456;
    TCustomColors custom{};
    EXPECT_FALSE(UserPrompts().AskYesNo("Save?", "Glimora"));
    EXPECT_FALSE(UserPrompts().SaveFile(o, name));
    EXPECT_EQ(name, "kept");
    EXPECT_FALSE(UserPrompts().PickColor(colour, custom));
    EXPECT_EQ(colour, 0x123456u);

    TScriptedPrompts scripted;
    scripted.Answers.push_back(TPromptAnswer::Yes);
    EXPECT_TRUE(UserPrompts().AskYesNo("Save?", "Glimora"));
    ASSERT_EQ(scripted.Shown.size(), 1u);
    EXPECT_EQ(scripted.Shown[0].Caption, "Glimora");
}
