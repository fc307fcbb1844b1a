// The video import dialog offscreen, with the prompts replaced.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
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

// Does its work once, from a timer, when the dialog's line saying Text
// shows, and only once Armed (when given) says so.
struct TLineWatch {
    QTimer Look;
    bool Shown = false;
    TLineWatch(TMovieFrm& Form, const QString& Text, std::function<void(QProgressDialog&)> Do,
               std::function<bool()> Armed = {})
    {
        Look.setInterval(20);
        QObject::connect(&Look, &QTimer::timeout, [this, &Form, Text, Do, Armed] {
            if (Shown || (Armed && !Armed()))
                return;
            for (QProgressDialog* line : Form.findChildren<QProgressDialog*>())
                if (line->isVisible() && line->labelText() == Text) {
                    Shown = true;
                    Do(*line);
                    return;
                }
        });
        Look.start();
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
// dialog stays. A reader ended from outside is told. Either way the video
// whose reader is gone is closed: nothing plays on, and the dialog shows no
// video, as before one was opened.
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
    const std::string ended = TLangMessage(SVideoReaderEnded, "", {film}).Text();
    enum TEnd { Cancel, Esc, Close, Killed };
    for (const TEnd end : {Cancel, Esc, Close, Killed}) {
        SCOPED_TRACE(int(end));
        Prompts.Shown.clear();
        ASSERT_TRUE(Form->OpenVideo(film));
        // The source plays meanwhile.
        QTest::mouseClick(Form->btn3, Qt::LeftButton);
        ASSERT_EQ(Form->btn3->text(), "停止");
        const pid_t reader = Form->Model().FDecoder->ReaderPid();
        ASSERT_GT(reader, 0);
        // The reader answers nothing now, or is gone.
        ASSERT_EQ(::kill(reader, end == Killed ? SIGKILL : SIGSTOP), 0);
        TLineWatch watch(*Form, waiting, [&](QProgressDialog& Line) {
            if (end == Cancel)
                QTest::mouseClick(Line.findChild<QPushButton*>(), Qt::LeftButton);
            else if (end == Esc)
                Form->reject();
            else
                Form->close();
        });
        Form->BitScrollBar2->SetPosition(5);
        watch.Look.stop();
        EXPECT_EQ(watch.Shown, end != Killed);
        EXPECT_NE(::kill(reader, 0), 0) << "the reader was not ended";
        EXPECT_TRUE(Form->isVisible());
        EXPECT_FALSE(Form->Model().VideoLoaded());
        EXPECT_EQ(Prompts.Texts(), end == Killed ? std::vector<std::string>{ended} : std::vector<std::string>{});
        EXPECT_FALSE(Form->tmr1->isActive());
        EXPECT_EQ(Form->btn3->text(), "播放");
        EXPECT_TRUE(Form->lbledtw->text().isEmpty());
        EXPECT_TRUE(Form->edt2->text().isEmpty());
        EXPECT_TRUE(Form->Model().FPanelBitmap.Empty());
        EXPECT_TRUE(Form->Model().FGridBitmap.Empty());
        QTest::mouseClick(Form->btn2, Qt::LeftButton);
        EXPECT_EQ(Target.Count(), 2);
    }
    SetVideoReaderLimits(before);
}

// An import stopped while its frames come in, in every way the window
// offers (the reading line's Cancel or Esc on it, shown once the reader
// answered no more, also with frames flowing again; Esc on the dialog or
// closing it while frames flow) or by its reader
// ended from outside, leaves the user's scene frame for frame as it was in
// every insert mode, with no undo step to take back. Only the reader's end is
// told; the dialog shows no video after, and closes when asked to.
TEST_F(TMovieFormFixture, AnImportStoppedAnyWayLeavesTheSceneAsItWasInEveryMode)
{
    const std::string film = TClips::Get().File("h264.mp4");
    ASSERT_FALSE(film.empty());
    const TVideoLimits before = VideoReaderLimits();
    TVideoLimits limits = before;
    // Catches a read nothing ends.
    limits.RequestWallMs = 5000;
    SetVideoReaderLimits(limits);
    const QString waiting = QString::fromStdString(TLangMessage(SVideoReading, "", {film}).Text());
    const std::string ended = TLangMessage(SVideoReaderEnded, "", {film}).Text();
    enum TEnd { LineCancel, LineCancelFlowing, LineEsc, DialogEsc, DialogClose, ReaderKilled };
    const char* const endNames[] = {"the line's Cancel",  "the line's Cancel with frames flowing", "Esc on the line",
                                    "Esc on the dialog", "closing the dialog", "the reader killed"};
    for (const int32_t mode : {0, 1, 2})
        for (const TEnd end : {LineCancel, LineCancelFlowing, LineEsc, DialogEsc, DialogClose, ReaderKilled}) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + ", " + endNames[end]);
            // The user's scene: eight frames, each of its own pixels.
            TSectionCompress scene;
            for (int i = 0; i < 8; ++i) {
                auto* f = new TFrameData(H / 8, W / 8);
                for (int32_t y = 0; y < f->Height; ++y)
                    for (int32_t x = 0; x < f->Width; ++x)
                        f->SetPixelRGB(y, x, TRGBBytes{uint8_t(x * 9), uint8_t(y * 17), uint8_t(20 * i + 5)});
                scene.AddFrame(f);
            }
            auto bytesOf = [&](int I) {
                const TFrameData* f = scene.GetFrame(I);
                return std::vector<uint8_t>(f->Bits, f->Bits + size_t(f->Width) * size_t(f->Height) * 3);
            };
            std::vector<std::vector<uint8_t>> was;
            for (int i = 0; i < scene.Count(); ++i)
                was.push_back(bytesOf(i));

            Form->show();
            ASSERT_TRUE(Form->OpenVideo(film));
            Form->SetGridSize(W / 8, H / 8);
            TMediaImport& c = Form->Model().Import;
            c.TargetSection = &scene;
            c.InsertPos = 3;
            c.InsertMode = mode;
            int undo = 0;
            c.OnSaveUndo = [&] { ++undo; };
            const pid_t reader = Form->Model().FDecoder->ReaderPid();
            ASSERT_GT(reader, 0);
            Prompts.Shown.clear();

            // Once the first frame is in, the stop comes.
            bool acted = false, importing = false;
            QMetaObject::Connection flowing = QObject::connect(Form->pb1, &QProgressBar::valueChanged, [&](int V) {
                if (acted || V == 0)
                    return;
                acted = true;
                importing = Form->Importing();
                switch (end) {
                case LineCancel:
                case LineCancelFlowing:
                case LineEsc: ::kill(reader, SIGSTOP); break;
                case DialogEsc: {
                    // Where the window sends a key: its focus, or the window itself.
                    QWidget* to = Form->focusWidget() != nullptr ? Form->focusWidget() : Form.get();
                    QTest::keyClick(to, Qt::Key_Escape);
                    break;
                }
                case DialogClose: Form->close(); break;
                case ReaderKilled: ::kill(reader, SIGKILL); break;
                }
            });
            const bool onLine = end == LineCancel || end == LineCancelFlowing || end == LineEsc;
            TLineWatch watch(
                *Form, waiting,
                [&](QProgressDialog& Line) {
                    if (end == LineCancelFlowing)
                        ::kill(reader, SIGCONT);
                    if (end == LineEsc)
                        QTest::keyClick(&Line, Qt::Key_Escape);
                    else
                        QTest::mouseClick(Line.findChild<QPushButton*>(), Qt::LeftButton);
                },
                [&] { return acted && onLine; });
            QTest::mouseClick(Form->btn2, Qt::LeftButton);
            watch.Look.stop();
            QObject::disconnect(flowing);

            EXPECT_TRUE(acted) << "no frame came in";
            EXPECT_TRUE(importing);
            EXPECT_EQ(watch.Shown, onLine);
            EXPECT_FALSE(Form->Importing());
            EXPECT_NE(::kill(reader, 0), 0) << "the reader was not ended";
            EXPECT_EQ(Form->isVisible(), end != DialogEsc && end != DialogClose);
            EXPECT_EQ(Prompts.Texts(), end == ReaderKilled ? std::vector<std::string>{ended} : std::vector<std::string>{});
            // The scene is as it was, with nothing to undo.
            EXPECT_EQ(undo, 0);
            ASSERT_EQ(size_t(scene.Count()), was.size());
            for (int i = 0; i < scene.Count(); ++i)
                EXPECT_TRUE(bytesOf(i) == was[size_t(i)]) << "frame " << i;
            // No video is shown, and none imported.
            EXPECT_FALSE(Form->Model().VideoLoaded());
            EXPECT_TRUE(Form->lbledtw->text().isEmpty());
            EXPECT_TRUE(Form->edt3->text().isEmpty());
            EXPECT_EQ(Form->pb1->value(), 0);
            EXPECT_TRUE(Form->btn2->isEnabled());
            QTest::mouseClick(Form->btn2, Qt::LeftButton);
            EXPECT_EQ(scene.Count(), 8);
            c.TargetSection = &Target;
            c.OnSaveUndo = nullptr;
        }
    SetVideoReaderLimits(before);
}

// A video opened after one that was used with a later start starts at its
// first frame with its whole range, "添加" imports the range shown, and the
// capture preview keeps nothing of the video before.
TEST_F(TMovieFormFixture, AnotherVideoOpensWithItsWholeRangeAndImportsWhatItShows)
{
    const std::string film = TClips::Get().File("h264.mp4");
    ASSERT_FALSE(film.empty());
    // The first use: the start typed as 5, the capture preview moved on.
    Form->edt2->selectAll();
    QTest::keyClicks(Form->edt2, "5");
    ASSERT_EQ(Form->se1->value(), 5);
    Form->BitScrollBar2->SetPosition(3);
    ASSERT_EQ(Read(Form->Model().FGridBitmap, 8).Frame, 4 + 3);
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    ASSERT_FALSE(Form->isVisible());

    // The owner prepares the dialog for another video, as the window does.
    ASSERT_TRUE(Form->CheckVideoFile(film));
    Form->SetGridSize(W / 8, H / 8);
    ASSERT_TRUE(Form->OpenVideo(film));
    Form->show();
    EXPECT_EQ(Form->edt2->text(), "1");
    EXPECT_EQ(Form->edt3->text(), QString::number(Frames));
    EXPECT_EQ(Form->bitScrollBar1->Position(), 0);
    EXPECT_EQ(Form->se1->value(), 1);
    EXPECT_EQ(Form->se2->value(), Frames);
    // The source preview shows the new video's first frame; the capture
    // preview is empty until moved, then shows the new video's range.
    const TBitmap32& panel = Form->Model().FPanelBitmap;
    TBitmap32 shown(W, H);
    shown.Draw(shown.BoundsRect(), panel.BoundsRect(), panel);
    EXPECT_EQ(Read(shown).Frame, 0);
    EXPECT_EQ(Form->lbl7->text(), "0");
    EXPECT_EQ(Form->BitScrollBar2->Position(), 0);
    const QImage capture = Form->pnl2->grab().toImage();
    bool black = true;
    for (int y = 0; y < capture.height(); ++y)
        for (int x = 0; x < capture.width(); ++x)
            black = black && (capture.pixel(x, y) & 0xFFFFFF) == 0;
    EXPECT_TRUE(black) << "the capture preview shows the video before";
    Form->BitScrollBar2->SetPosition(3);
    EXPECT_EQ(Read(Form->Model().FGridBitmap, 8).Frame, 3);

    // "添加" imports the frames the start and end edits name.
    const int first = Form->edt2->text().toInt() - 1;
    const int last = Form->edt3->text().toInt() - 1;
    QTest::mouseClick(Form->btn2, Qt::LeftButton);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    // Padded to the cursor with two empty frames, then the range.
    ASSERT_EQ(Target.Count(), 4 + last - first + 1);
    for (int i = first; i <= last; ++i)
        EXPECT_EQ(FrameShown(Target, 4 + i - first), i) << i;
}
