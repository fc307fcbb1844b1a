// The video import dialog offscreen, with the prompts replaced.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <signal.h>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestVideoClips.h"
#include "controls/BitScrollBar.h"
#include "data/video/VideoChild.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/MessageStrings.h"
#include "sources/video_import/MoveInput.h"

using namespace glimora;
using namespace videoclips;

namespace {

struct TMovieFormFixture : ::testing::Test {
    TFreshHome Home;
    TScriptedPrompts Prompts;
    std::unique_ptr<TMovieFrm> Form;
    TSectionCompress Target;
    std::string Clip;

    void SetUp() override
    {
        TClips& clips = TClips::Get();
        if (clips.Ready)
            Clip = clips.File("raw.avi");
        if (Clip.empty())
            GTEST_SKIP() << "ffmpeg is not installed or could not make the clips";
        Form = std::make_unique<TMovieFrm>();
        for (int i = 0; i < 2; ++i) {
            auto* f = new TFrameData(H / 8, W / 8);
            f->Fill(10);
            Target.AddFrame(f);
        }
        // As the pattern editor prepares it: the cursor past the scene's end.
        TMediaImport& c = Form->Model().Import;
        c.TargetSection = &Target;
        c.InsertPos = 4;
        c.InsertMode = 0;
        c.SaveUndo = true;
        ASSERT_TRUE(Form->CheckVideoFile(Clip));
        Form->SetGridSize(W / 8, H / 8);
        ASSERT_TRUE(Form->OpenVideo(Clip));
        Form->show();
    }
};

int FrameShown(TSection& S, int Index)
{
    TBitmap32 b;
    FrameDataToBitmap32(b, *S.GetFrame(Index));
    return Read(b, 8).Frame;
}

}  // namespace

TEST_F(TMovieFormFixture, OpenFillsTheControlsAndABadFileKeepsThem)
{
    EXPECT_EQ(Form->windowTitle(), "视频导入");
    EXPECT_EQ(Form->lbledtw->text(), QString::number(W));
    EXPECT_EQ(Form->lbledtH->text(), QString::number(H));
    EXPECT_EQ(Form->se2->value(), Frames);
    // The end slider stops on the last frame there is, and the edit names it.
    EXPECT_EQ(Form->btscrlbr1->Max, Frames - 1);
    EXPECT_EQ(Form->edt3->text(), QString::number(Frames));
    EXPECT_EQ(Form->edt2->text(), "1");
    EXPECT_EQ(Form->tmr1->interval(), 40);
    // The preview panel takes the video's aspect inside the designed area.
    EXPECT_EQ(Form->pnl1->width(), 225);
    EXPECT_EQ(Form->pnl1->height(), 112);

    Form->bitScrollBar1->SetPosition(6);
    EXPECT_EQ(Form->se1->value(), 7);
    EXPECT_EQ(Form->edt2->text(), "7");
    // Frames 6 to Frames - 1, 0-based.
    EXPECT_EQ(Form->se2->value(), Frames - 6);

    EXPECT_FALSE(Form->OpenVideo(TClips::Get().Path("missing.mkv")));
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    // A file that is not there says so.
    EXPECT_EQ(Prompts.Shown[0].Text,
              Format(LangStr(SCannotOpenFile), {TClips::Get().Path("missing.mkv"), LangStr(SErrNoEntry)}));
    EXPECT_EQ(Prompts.Shown[0].Caption, "警告");
    EXPECT_EQ(Form->Model().FFileName, Clip);
    EXPECT_EQ(Form->se1->value(), 7);
    EXPECT_EQ(Form->lbledtw->text(), QString::number(W));

    // Playing the source steps the start slider on the 40 ms timer.
    QTest::mouseClick(Form->btn3, Qt::LeftButton);
    EXPECT_TRUE(Form->tmr1->isActive());
    EXPECT_EQ(Form->btn3->text(), "停止");
    QTest::mouseClick(Form->btn1, Qt::LeftButton);
    EXPECT_FALSE(Form->tmr1->isActive());
    EXPECT_TRUE(Form->tmr2->isActive());
    EXPECT_EQ(Form->btn1->text(), "暂停");
    EXPECT_EQ(Form->btn3->text(), "播放");
    QTest::mouseClick(Form->btn1, Qt::LeftButton);
    EXPECT_FALSE(Form->tmr2->isActive());

    if (const char* shot = std::getenv("GLIMORA_SCREENSHOT")) {
        Form->rg1Buttons->button(cmCustom)->click();
        Form->BitScrollBar2->SetPosition(3);
        QTest::qWait(50);
        Form->grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(TMovieFormFixture, ImportLandsAtTheCursorAndRefusesAnotherFileOrImport)
{
    int undo = 0;
    int32_t cursor = -1;
    TMediaImport& c = Form->Model().Import;
    c.OnEditorImported = [&](int32_t Pos) { cursor = Pos; };
    c.OnSaveUndo = [&] {
        ++undo;
        // Inside the import: another file and another import are refused
        // (closing stops it; see the table below).
        EXPECT_TRUE(Form->Importing());
        Form->btnOpenClick();
        Form->btn2Click();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_TRUE(Form->Model().FDecoder->Opened);
    };
    Form->se1->setValue(3);
    Form->se2->setValue(5);
    QTest::mouseClick(Form->btn2, Qt::LeftButton);

    EXPECT_EQ(undo, 1);
    EXPECT_TRUE(Prompts.FileDialogs.empty());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(Form->pb1->value(), 100);
    // Padded with two empty frames, then frames 2..6 of the video from the cursor on.
    ASSERT_EQ(Target.Count(), 9);
    EXPECT_EQ(Target.GetFrame(3)->GetPixelRGB(0, 0), TRGBBytes{});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FrameShown(Target, 4 + i), 2 + i) << i;
    EXPECT_EQ(cursor, 4 + 5);

    // Without a new preparation "添加" does nothing.
    Form->show();
    ASSERT_TRUE(Form->OpenVideo(Clip));
    QTest::mouseClick(Form->btn2, Qt::LeftButton);
    EXPECT_EQ(Target.Count(), 9);
    EXPECT_EQ(undo, 1);
}

// A preview whose frame is slow to come keeps the dialog answering: after a
// moment a line says what it waits for, and its Cancel, Esc or closing the
// dialog end the reader at once. Nothing is told, nothing is imported, the
// dialog stays, and the video whose reader is gone is closed.
TEST_F(TMovieFormFixture, APreviewWaitingForItsFrameAnswersAndEndsTheReaderOnCancelEscOrClose)
{
    const std::string film = TClips::Get().File("h264.mp4");
    ASSERT_FALSE(film.empty());
    const TVideoLimits before = VideoReaderLimits();
    TVideoLimits limits = before;
    // Catches a read nothing ends.
    limits.RequestWallMs = 5000;
    SetVideoReaderLimits(limits);
    const QString waiting = QString::fromStdString(TLangMessage(SVideoReading, "", {film}).Text());
    enum TEnd { Cancel, Esc, Close };
    for (const TEnd end : {Cancel, Esc, Close}) {
        SCOPED_TRACE(int(end));
        ASSERT_TRUE(Form->OpenVideo(film));
        const pid_t reader = Form->Model().FDecoder->ReaderPid();
        ASSERT_GT(reader, 0);
        // The reader answers nothing now.
        ASSERT_EQ(::kill(reader, SIGSTOP), 0);
        bool lineShown = false;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QProgressDialog* line : Form->findChildren<QProgressDialog*>()) {
                if (!line->isVisible() || line->labelText() != waiting || lineShown)
                    continue;
                lineShown = true;
                if (end == Cancel)
                    QTest::mouseClick(line->findChild<QPushButton*>(), Qt::LeftButton);
                else if (end == Esc)
                    Form->reject();
                else
                    Form->close();
            }
        });
        look.start();
        Form->BitScrollBar2->SetPosition(5);
        look.stop();
        EXPECT_TRUE(lineShown);
        EXPECT_NE(::kill(reader, 0), 0) << "the reader was not ended";
        EXPECT_TRUE(Form->isVisible());
        EXPECT_FALSE(Form->Model().VideoLoaded());
        EXPECT_TRUE(Prompts.Shown.empty());
        QTest::mouseClick(Form->btn2, Qt::LeftButton);
        EXPECT_EQ(Target.Count(), 2);
    }
    SetVideoReaderLimits(before);
}

// An import whose frames are slow to come keeps the dialog answering: its
// progress shows, after a moment a line says what it waits for, and the
// line's Cancel, Esc on it or closing the dialog end the reader at once. The
// import adds nothing and nothing is told; closing closes the dialog.
TEST_F(TMovieFormFixture, AnImportWaitingForItsFramesEndsTheReaderOnCancelEscOrCloseAndAddsNothing)
{
    const std::string film = TClips::Get().File("h264.mp4");
    ASSERT_FALSE(film.empty());
    const TVideoLimits before = VideoReaderLimits();
    TVideoLimits limits = before;
    // Catches a read nothing ends.
    limits.RequestWallMs = 5000;
    SetVideoReaderLimits(limits);
    const QString waiting = QString::fromStdString(TLangMessage(SVideoReading, "", {film}).Text());
    int undo = 0;
    Form->Model().Import.OnSaveUndo = [&] { ++undo; };
    std::vector<TRGBBytes> scene;
    for (int i = 0; i < Target.Count(); ++i)
        scene.push_back(Target.GetFrame(i)->GetPixelRGB(0, 0));
    enum TEnd { Cancel, Esc, Close };
    for (const TEnd end : {Cancel, Esc, Close}) {
        SCOPED_TRACE(int(end));
        Form->show();
        ASSERT_TRUE(Form->OpenVideo(film));
        Form->SetGridSize(W / 8, H / 8);
        const pid_t reader = Form->Model().FDecoder->ReaderPid();
        ASSERT_GT(reader, 0);
        // The reader answers nothing now.
        ASSERT_EQ(::kill(reader, SIGSTOP), 0);
        bool lineShown = false, importing = false;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QProgressDialog* line : Form->findChildren<QProgressDialog*>()) {
                if (!line->isVisible() || line->labelText() != waiting || lineShown)
                    continue;
                lineShown = true;
                importing = Form->Importing();
                if (end == Cancel)
                    QTest::mouseClick(line->findChild<QPushButton*>(), Qt::LeftButton);
                else if (end == Esc)
                    QTest::keyClick(line, Qt::Key_Escape);
                else
                    Form->close();
            }
        });
        look.start();
        const int undoBefore = undo;
        QTest::mouseClick(Form->btn2, Qt::LeftButton);
        look.stop();
        EXPECT_EQ(undo, undoBefore + 1) << "no import ran";
        EXPECT_TRUE(lineShown);
        EXPECT_TRUE(importing);
        EXPECT_FALSE(Form->Importing());
        EXPECT_NE(::kill(reader, 0), 0) << "the reader was not ended";
        EXPECT_EQ(Form->isVisible(), end != Close);
        EXPECT_FALSE(Form->Model().VideoLoaded());
        EXPECT_TRUE(Prompts.Shown.empty());
        // The scene is as it was.
        ASSERT_EQ(size_t(Target.Count()), scene.size());
        for (int i = 0; i < Target.Count(); ++i)
            EXPECT_EQ(Target.GetFrame(i)->GetPixelRGB(0, 0), scene[size_t(i)]) << i;
    }
    SetVideoReaderLimits(before);
}
