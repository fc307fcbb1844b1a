// The Flash import dialog offscreen, over players without a browser.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QTranslator>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "BoundedTime.h"
#include "FakeFlashPlayer.h"
#include "FreshHome.h"
#include "HostileSwf.h"
#include "ScriptedPrompts.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/SysUtils.h"
#include "sources/video_import/MoveInput.h"
#include "sources/flash_import/FlashBrowser.h"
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

// Every way the user closes the dialog: the close button, the window's
// close (which the dialog must refuse while it works) and Esc.
const std::function<void(TswfInput&)> kSwfFormCloses[] = {
    [](TswfInput& F) { F.btn4->click(); },
    [](TswfInput& F) {
        QCloseEvent close;
        QCoreApplication::sendEvent(&F, &close);
        EXPECT_FALSE(close.isAccepted());
    },
    [](TswfInput& F) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&F, &esc);
    },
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

TEST_F(TSwfFormFixture, ARunningImportIsStoppedByItsCloseAndAddsNothing)
{
    // Every way the user closes the dialog stops the import: the close
    // button, the window's close and Esc. The frames taken so far are
    // dropped, as the gauge says while the import runs.
    const auto& closes = kSwfFormCloses;
    for (size_t way = 0; way < std::size(closes); ++way) {
        Make();
        auto* frame = new TFrameData(32, 64);
        frame->Fill(0x070707);
        Target.FreeAll();
        Target.AddFrame(frame);
        int undo = 0, imported = 0;
        Form->Model().Import.SaveUndo = true;
        Form->Model().Import.OnSaveUndo = [&] { ++undo; };
        Form->Model().Import.OnImported = [&] { ++imported; };
        bool addDuring = true, closeDuring = false;
        QString note;
        const int start = World.Snapshots;
        World.OnSnapshot = [&](int Shots) {
            if (Shots - start != 6)
                return;
            addDuring = Form->btn2->isEnabled();
            closeDuring = Form->btn4->isEnabled();
            note = Form->Gauge1->text();
            Shot("swfinput-stopping");
            closes[way](*Form);
        };
        World.Forwards = 0;
        Form->show();
        Form->btn2->click();
        World.OnSnapshot = {};
        EXPECT_FALSE(addDuring) << way;
        EXPECT_TRUE(closeDuring) << way;
        EXPECT_NE(note.indexOf(QStringLiteral("不加入任何帧")), -1) << note.toStdString();
        EXPECT_LT(World.Forwards, 2 * 13) << way;
        EXPECT_EQ(Target.Count(), 1) << way;
        EXPECT_EQ(undo, 0);
        EXPECT_EQ(imported, 0);
        EXPECT_FALSE(Form->Model().Importing);
        EXPECT_FALSE(Form->isVisible()) << way;
        EXPECT_EQ(Form->result(), QDialog::Rejected);
        EXPECT_TRUE(Prompts.Shown.empty());
    }
}

TEST_F(TSwfFormFixture, AnImportLeftAloneAddsItsFrames)
{
    Form->TrackBar1->setValue(2);
    Form->TrackBar2->setValue(5);
    Form->show();
    Form->btn2->click();
    EXPECT_EQ(Target.Count(), 4);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_EQ(Form->Gauge1->value(), 100);
}

TEST_F(TSwfFormFixture, ALongCheckShowsItsProgressAndEveryCloseStopsIt)
{
    // A check held at its first piece until the user has acted: the window's
    // thread runs meanwhile (the watcher below is one of its timers), shows
    // the progress, and the close button, the window's close and Esc each
    // stop the check, which then changes nothing.
    swftest::TMovie tiny;
    tiny.Compression = 'C';
    tiny.FillerTags = 1u << 19;
    const std::string next = Home.Dir() + "/next.swf";
    swftest::WriteFile(next, swftest::MakeSwf(tiny));
    const auto& closes = kSwfFormCloses;
    for (size_t way = 0; way < std::size(closes); ++way) {
        Make();
        Form->CheckShowDelayMs = 0;
        const int loads = World.Loads;
        std::atomic<bool> atGate{false}, released{false};
        std::atomic<uint64_t> piecesAfterStop{0};
        Form->Model().CheckControl().OnPiece = [&](uint64_t) {
            if (released) {
                ++piecesAfterStop;
                return;
            }
            atGate = true;
            for (int i = 0; i < 10000 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        bool acted = false, addDuring = true, closeDuring = false, modal = false;
        QString note;
        QTimer watcher;
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (acted || !atGate || !Form->isVisible())
                return;
            acted = true;
            addDuring = Form->btn2->isEnabled();
            closeDuring = Form->btn4->isEnabled();
            modal = Form->isModal();
            note = Form->Gauge1->text();
            Shot("swfinput-checking");
            closes[way](*Form);
            released = true;
        });
        watcher.start();
        EXPECT_FALSE(Form->LoadMovie(next)) << way;
        watcher.stop();
        released = true;
        EXPECT_TRUE(acted) << way;
        EXPECT_FALSE(addDuring) << way;
        EXPECT_TRUE(closeDuring) << way;
        EXPECT_TRUE(modal) << way;
        EXPECT_NE(note.indexOf(QStringLiteral("正在检查Flash影片")), -1) << note.toStdString();
        // Stopped at the piece after the stop, not at the end of the body.
        EXPECT_LE(piecesAfterStop.load(), 1u) << way;
        EXPECT_FALSE(Form->Checking());
        EXPECT_FALSE(Form->isVisible()) << way;
        EXPECT_TRUE(Prompts.Shown.empty()) << way;
        // The movie before is still the one in the players, with its range.
        EXPECT_EQ(Form->Model().Preview().Movie(), Movie) << way;
        EXPECT_EQ(World.Loads, loads) << way;
        EXPECT_EQ(Form->se2->value(), 12);
        EXPECT_TRUE(Form->btn2->isEnabled());
        Form->Model().CheckControl().OnPiece = {};
    }
    // Left alone, the same movie loads, and the dialog opens as before.
    Make();
    ASSERT_TRUE(Form->LoadMovie(next));
    EXPECT_EQ(Form->Model().Preview().Movie(), next);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Prompts.Shown.empty());
}

TEST(SwfInputForm, HeadsTheFileCannotHoldAreRefusedBeforeAnyDialog)
{
    TFreshHome home;
    for (const THostileSwf& c : HostileSwfs()) {
        const std::string name = home.Dir() + "/" + c.Name;
        swftest::WriteFile(name, c.Bytes);
        // The real players: a file that reached them would start their
        // browser. In a child, so that such a browser ends with it; the
        // bound only keeps a hang from holding the run.
        auto refused = [&] {
            TScriptedPrompts prompts;
            TswfInput form;
            form.SetLayoutSize(64, 32);
            form.SetGridSize(64, 32);
            const bool loaded = form.LoadMovie(name);
            bool untouched = !form.Model().MovieLoaded();
            for (IFlashPlayer* p : {&form.Model().Capture(), &form.Model().Preview()}) {
                auto* player = dynamic_cast<TsfFlashPlayer*>(p);
                untouched = untouched && player != nullptr && player->Browser() == nullptr;
            }
            const bool told = prompts.Texts() == std::vector<std::string>{c.Told(name)};
            if (!told)
                for (const std::string& t : prompts.Texts())
                    std::fprintf(stderr, "told: %s\n", t.c_str());
            return !loaded && untouched && told && !form.isVisible() ? 0 : 1;
        };
        EXPECT_EQ(RunWithinSeconds(60, refused), 0) << c.Name;
    }
}

TEST_F(TSwfFormFixture, AFailingPlayerIsReportedAndChangesNothing)
{
    Form->show();
    World.FailAfterSnapshots = World.Snapshots + 1;
    Form->btn2->click();
    // In the user's language, not the player's English.
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, LangStr(SFlashEnded));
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
    EXPECT_EQ(QCoreApplication::translate("glimora::TswfInput", "正在检查Flash影片，关闭或按Esc停止"),
              QStringLiteral("Checking the Flash movie; close or press Esc to stop"));
    Form->show();
    Form->RefreshPreview();
    Shot("swfinput-english");
    QCoreApplication::removeTranslator(&english);
}

namespace {

// A check of a long movie held at its first piece until it is stopped or
// Released: the window's thread runs meanwhile, and AtGateDo runs on it once,
// while the check is held. PiecesAfter counts the pieces after the first.
struct THeldCheck {
    std::atomic<bool> AtGate{false}, Released{false};
    std::atomic<uint64_t> PiecesAfter{0};
    bool Acted = false;
    QTimer Watcher;
    THeldCheck(TswfInput& Form, std::function<void()> AtGateDo)
    {
        TSwfCheckControl& control = Form.Model().CheckControl();
        control.OnPiece = [this, &control](uint64_t) {
            if (AtGate) {
                ++PiecesAfter;
                return;
            }
            AtGate = true;
            for (int i = 0; i < 10000 && !Released && !control.Stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        Watcher.setInterval(5);
        QObject::connect(&Watcher, &QTimer::timeout, [this, Do = std::move(AtGateDo)] {
            if (Acted || !AtGate)
                return;
            Acted = true;
            Do();
        });
        Watcher.start();
    }
    ~THeldCheck() { Released = true; }
};

std::string LongMovie(const std::string& Dir)
{
    swftest::TMovie tiny;
    tiny.Compression = 'C';
    tiny.FillerTags = 1u << 19;
    const std::string name = Dir + "/long.swf";
    swftest::WriteFile(name, swftest::MakeSwf(tiny));
    return name;
}

}  // namespace

TEST_F(TSwfFormFixture, TheRunningNotesFollowALanguageSwitch)
{
    QTranslator english;
    if (!english.load(QString::fromStdString(ProgramDir() + "lang/1033/ENU.qm")))
        GTEST_SKIP() << "the English language file is not built";
    const std::string next = LongMovie(Home.Dir());
    // While the movie is checked: the note is read again after the switch
    // has reached the dialog, then the user stops the check.
    QString before, after;
    int step = 0;
    THeldCheck held(*Form, [] {});
    QTimer steps;
    steps.setInterval(5);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (!held.Acted)
            return;
        if (step == 0) {
            before = Form->Gauge1->text();
            QCoreApplication::installTranslator(&english);
        } else if (step == 3) {
            after = Form->Gauge1->text();
            QCoreApplication::removeTranslator(&english);
        } else if (step == 6) {
            Form->btn4->click();
        }
        ++step;
    });
    steps.start();
    EXPECT_FALSE(Form->LoadMovie(next));
    steps.stop();
    EXPECT_NE(before.indexOf(QStringLiteral("正在检查Flash影片")), -1) << before.toStdString();
    EXPECT_NE(after.indexOf(QStringLiteral("Checking the Flash movie")), -1) << after.toStdString();
    EXPECT_EQ(Form->Model().Preview().Movie(), Movie);
    Form->Model().CheckControl().OnPiece = {};

    // While frames are imported.
    QString importing;
    const int start = World.Snapshots;
    World.OnSnapshot = [&](int Shots) {
        if (Shots - start == 4) {
            QCoreApplication::installTranslator(&english);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        } else if (Shots - start == 6) {
            importing = Form->Gauge1->text();
            QCoreApplication::removeTranslator(&english);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            Form->btn4->click();
        }
    };
    Form->show();
    Form->btn2->click();
    World.OnSnapshot = {};
    EXPECT_NE(importing.indexOf(QStringLiteral("no frames are added")), -1) << importing.toStdString();
    EXPECT_EQ(Target.Count(), 0);
}

TEST_F(TSwfFormFixture, TheProgramsEndStopsARunningCheck)
{
    // Asked to end, the program tells every loop of the thread to return,
    // the check's too: the check stops there, and nothing of it is loaded.
    // In a child of its own, as the end is told to the whole process.
    const std::string next = LongMovie(Home.Dir());
    const int code = RunWithinSeconds(20, [&] {
        THeldCheck held(*Form, [] { QCoreApplication::exit(0); });
        const bool loaded = Form->LoadMovie(next);
        const bool kept = Form->Model().Preview().Movie() == Movie && !Form->Checking();
        std::fprintf(stderr, "loaded %d, kept %d, acted %d, pieces after the end %llu\n", int(loaded), int(kept),
                     int(held.Acted), static_cast<unsigned long long>(held.PiecesAfter.load()));
        return !loaded && kept && held.Acted && held.PiecesAfter == 0 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST_F(TSwfFormFixture, AStopAskedAsTheCheckEndsStillChangesNothing)
{
    // The check has just ended on its thread, and the window's has not yet
    // taken its result, when the user closes: nothing of the movie is loaded.
    // The moment is caught by a watcher, as often as it takes.
    swftest::TMovie three;
    three.Frames = 3;
    const std::string next = Home.Dir() + "/three.swf";
    swftest::WriteFile(next, swftest::MakeSwf(three));
    int caught = 0;
    for (int attempt = 0; attempt < 50 && caught == 0; ++attempt) {
        bool acted = false;
        QTimer watcher;
        watcher.setInterval(1);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (acted || !Form->Checking() || Form->Model().Checking())
                return;
            acted = true;
            Form->btn4->click();
        });
        watcher.start();
        const int loads = World.Loads;
        const bool loaded = Form->LoadMovie(next);
        watcher.stop();
        if (!acted) {
            // Not caught: the movie was loaded; the next try starts over.
            ASSERT_TRUE(loaded);
            Make();
            continue;
        }
        ++caught;
        EXPECT_FALSE(loaded);
        EXPECT_EQ(World.Loads, loads);
        EXPECT_EQ(Form->Model().Preview().Movie(), Movie);
        EXPECT_EQ(Form->se2->value(), 12);
        EXPECT_TRUE(Prompts.Shown.empty());
    }
    EXPECT_EQ(caught, 1);
}

TEST_F(TSwfFormFixture, ANameThatIsNoFileIsToldAndWaitsForNothing)
{
    // A folder, a FIFO, a device, and links to them where a movie was picked:
    // each is refused at once with its name, and the movie before stays.
    namespace fs = std::filesystem;
    const std::string dir = Home.Dir();
    fs::create_directory(dir + "/folder.swf");
    ASSERT_EQ(::mkfifo((dir + "/fifo.swf").c_str(), 0600), 0);
    fs::create_symlink(dir + "/fifo.swf", dir + "/to-fifo.swf");
    fs::create_symlink("/dev/zero", dir + "/to-zero.swf");
    fs::create_symlink(dir + "/folder.swf", dir + "/to-folder.swf");
    TFifoWatch watch(dir + "/fifo.swf", 5);
    for (const char* name : {"folder.swf", "fifo.swf", "to-fifo.swf", "to-zero.swf", "to-folder.swf"}) {
        const std::string file = dir + "/" + name;
        Prompts.Shown.clear();
        const int loads = World.Loads;
        EXPECT_FALSE(Form->LoadMovie(file)) << name;
        ASSERT_EQ(Prompts.Shown.size(), 1u) << name;
        EXPECT_NE(Prompts.Shown[0].Text.find(file), std::string::npos) << Prompts.Shown[0].Text;
        EXPECT_EQ(World.Loads, loads) << name;
        EXPECT_EQ(Form->Model().Preview().Movie(), Movie) << name;
        EXPECT_FALSE(Form->Checking());
    }
    EXPECT_FALSE(watch.Fired()) << "a check waited on the FIFO";
}
