// The Flash import dialog offscreen, over players without a browser.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTranslator>
#include <cstdlib>
#include <filesystem>

#include "FakeFlashPlayer.h"
#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/SysUtils.h"
#include "sources/video_import/MoveInput.h"
#include "sources/flash_import/swfInputUnit.h"

using namespace glimora;
using namespace glimora::test;

namespace {

struct TSwfFormFixture : ::testing::Test {
    TFreshHome Home;
    TScriptedPrompts Prompts;
    TWorld World;
    std::unique_ptr<TswfInput> Form;
    TSectionCompress Target;
    std::string Movie;

    void SetUp() override
    {
        Movie = Home.Dir() + "/m.swf";
        swftest::WriteFile(Movie, swftest::MakeSwf(swftest::TMovie{}));
        Make();
    }
    void Make()
    {
        Form = std::make_unique<TswfInput>(nullptr, [this](const std::string&) { return std::make_unique<TFakePlayer>(World); });
        Form->Model().DelayFn = [this](int32_t Ms) { World.Ms += Ms; };
        Form->SetLayoutSize(64, 32);
        Form->SetGridSize(64, 32);
        ASSERT_TRUE(Form->LoadMovie(Movie));
        Form->Model().Import.TargetSection = &Target;
    }
    // Saves a picture of the form when GLIMORA_SHOTS names a folder.
    void Shot(const char* Name)
    {
        if (const char* dir = std::getenv("GLIMORA_SHOTS"))
            Form->grab().save(QString::fromLocal8Bit(dir) + "/" + Name + ".png");
    }
};

}  // namespace

TEST_F(TSwfFormFixture, ShowsTheMovieAndItsRange)
{
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("swf转网格"));
    EXPECT_EQ(Form->se2->value(), 12);
    EXPECT_EQ(Form->TrackBar1->maximum(), 12);
    EXPECT_EQ(Form->se5->value(), 64);
    EXPECT_FALSE(Form->se5->isEnabled());
    EXPECT_EQ(Form->sfFlashPlayer1->geometry(), QRect(24, 161, 300, 150));
    EXPECT_EQ(Form->height(), 352);
    // The track bars position both players and the spin edits.
    Form->TrackBar1->setValue(3);
    EXPECT_EQ(Form->se1->value(), 3);
    EXPECT_EQ(Form->Model().Capture().CurrentFrame(), 3);
    Form->se2->setValue(7);
    EXPECT_EQ(Form->TrackBar2->value(), 7);
    Form->show();
    Form->RefreshPreview();
    Shot("swfinput-chinese");
}

TEST_F(TSwfFormFixture, ImportIsOneModalStepThatCannotBeInterrupted)
{
    Form->TrackBar1->setValue(2);
    Form->TrackBar2->setValue(5);
    bool enabledDuring = true, closedDuring = true;
    Form->Model().DelayFn = [&](int32_t Ms) {
        World.Ms += Ms;
        enabledDuring = Form->isEnabled();
        QCloseEvent close;
        QCoreApplication::sendEvent(Form.get(), &close);
        closedDuring = close.isAccepted();
        Form->reject();
    };
    Form->show();
    Form->btn2->click();
    EXPECT_FALSE(enabledDuring);
    EXPECT_FALSE(closedDuring);
    EXPECT_EQ(Target.Count(), 4);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(Form->Gauge1->value(), 100);
}

TEST_F(TSwfFormFixture, AFailingPlayerIsReportedAndChangesNothing)
{
    Form->show();
    World.FailAfterSnapshots = World.Snapshots + 1;
    Form->btn2->click();
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_NE(Prompts.Shown[0].Text.find("browser has ended"), std::string::npos);
    EXPECT_EQ(Target.Count(), 0);
    EXPECT_TRUE(Form->isEnabled());
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(TSwfFormFixture, EnglishTexts)
{
    QTranslator english;
    if (!english.load(QString::fromStdString(ProgramDir() + "lang/1033/ENU.qm")))
        GTEST_SKIP() << "the English language file is not built";
    QCoreApplication::installTranslator(&english);
    Make();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("SWF to Grid"));
    EXPECT_EQ(Form->btn2->text(), QStringLiteral("Add"));
    Form->show();
    Form->RefreshPreview();
    Shot("swfinput-english");
    QCoreApplication::removeTranslator(&english);
}
