// The simple edition end to end, in process and offscreen: with ShowVantle
// set the host window is the three-step window. A two-controller drawing
// becomes the layout, a short clip the frames, the show is previewed, saved,
// opened again and written to the SD card; closing with a modified show
// leaves the per-user autosave, and a Flash movie goes to the Flash importer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "E2ESupport.h"
#include "FakeFlashPlayer.h"
#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "SwfWriter.h"
#include "TestVideoClips.h"
#include "controls/BitScrollBar.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/sd_output/ChipOutput.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "shell/App.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "sources/video_import/MoveInput.h"
#include "sources/flash_import/swfInputUnit.h"
#include "controls/FlatControls.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/LnfHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using e2e::DrawingScript;
using e2e::HaveEzdxf;
using e2e::PumpUntil;

// Two controllers, one wired port each: 8 lamps on 1-P1, 7 on 2-P1.
bool MakeDrawing(const std::string& File)
{
    return videoclips::Run({"/usr/bin/python3", DrawingScript, "--one-wire-each", File}) == 0;
}
constexpr int32_t DrawingLamps = 15;

// A clip of ten pictures from ffmpeg's test source; empty when ffmpeg fails.
constexpr int32_t ClipFrames = 10;
std::string MakeClip(const std::string& Dir)
{
    const std::string file = Dir + "/clip.avi";
    const int rc = videoclips::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                                    "-frames:v", std::to_string(ClipFrames), file});
    return rc == 0 && fs::exists(file) ? file : std::string();
}

// The settings file of a per-user folder that makes the host the simple edition.
void WriteSimpleSettings(const std::string& Home)
{
    std::ofstream(Home + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
}

// What makes two shows the same to the user: the lamps and wires of the
// play data, the controllers with their ports' lamp counts, the canvas.
struct TLayoutSummary {
    int32_t Cols = 0, Rows = 0;
    size_t Points = 0, Lines = 0;
    std::vector<std::string> Labels;
    std::vector<std::string> Controllers;
    std::vector<std::vector<int32_t>> PortLamps;
    friend bool operator==(const TLayoutSummary&, const TLayoutSummary&) = default;
};

TLayoutSummary Summary(TMainFrm& Host)
{
    TLayoutSummary s;
    const TPlayData& play = Host.FMovie->PlayData();
    s.Cols = play.FCols;
    s.Rows = play.FRows;
    s.Points = play.FPoints.size();
    s.Lines = play.FLines.size();
    s.Labels = play.FLabels;
    TLEDControlHelper& wiring = *Host.FWiring;
    for (int32_t c = 0; c < wiring.ControllerCount(); ++c) {
        TLEDControl* controller = wiring.Controllers(c);
        s.Controllers.push_back(controller->FName);
        s.PortLamps.emplace_back();
        for (TCom* port : *controller->GetComs())
            s.PortLamps.back().push_back(port->Count());
    }
    return s;
}

std::ostream& operator<<(std::ostream& Out, const TLayoutSummary& S)
{
    Out << S.Cols << "x" << S.Rows << ", " << S.Points << " lamps, " << S.Lines << " wires, controllers";
    for (size_t c = 0; c < S.Controllers.size(); ++c) {
        Out << " " << S.Controllers[c] << "(";
        for (int32_t n : S.PortLamps[c])
            Out << n << " ";
        Out << ")";
    }
    return Out;
}

// The current section's frames, copied out (a compressed section hands out
// one working frame at a time).
struct TFrameCopy {
    int32_t Width = 0, Height = 0;
    std::vector<uint8_t> Bytes;  // blue, green, red a pixel
    friend bool operator==(const TFrameCopy&, const TFrameCopy&) = default;
    uint8_t Channel(int32_t X, int32_t Y, char Name) const
    {
        const size_t at = (size_t(Y) * size_t(Width) + size_t(X)) * 3;
        return Bytes[at + (Name == 'B' ? 0 : Name == 'G' ? 1 : 2)];
    }
};

// Colour orders by their index, as the bytes go on the wire.
const char* const OrderNames[] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};

std::vector<TFrameCopy> Frames(TMainFrm& Host)
{
    std::vector<TFrameCopy> frames;
    TSection* section = Host.CurrentSection();
    if (section == nullptr)
        return frames;
    for (int32_t i = 0; i < section->Count(); ++i) {
        const TFrameData* f = section->GetFrame(i);
        if (f == nullptr)
            continue;
        const uint8_t* bits = f->Bits;
        frames.push_back({f->Width, f->Height, std::vector<uint8_t>(bits, bits + size_t(f->Width) * f->Height * 3)});
    }
    return frames;
}

std::set<std::string> FilesIn(const fs::path& Dir, const std::string& Suffix)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir))
        if (e.path().extension() == Suffix)
            names.insert(e.path().filename().string());
    return names;
}

// A stand-in Flash player that notes the movies it is given.
class TNotingPlayer : public test::TFakePlayer {
public:
    TNotingPlayer(test::TWorld& World, std::vector<std::string>& Movies) : TFakePlayer(World), FMovies(Movies) {}
    void SetMovie(const TCheckedSwf& Movie) override
    {
        FMovies.push_back(Movie.FileName());
        TFakePlayer::SetMovie(Movie);
    }

private:
    std::vector<std::string>& FMovies;
};

// The program made as the program makes it, its host the simple edition.
class TSimpleProgram {
public:
    explicit TSimpleProgram(const std::string& Home)
    {
        // The frame store is one for the process; an earlier test may have
        // left it in a per-user folder that is gone by now.
        FinalizeBlockStore();
        WriteSimpleSettings(Home);
        FForms = std::make_unique<TProgramForms>(std::vector<std::string>{});
    }
    ~TSimpleProgram()
    {
        FForms.reset();
        FinalizeBlockStore();
    }
    TScriptedPrompts Prompts;

private:
    int FArgc = 1;
    char FName[8] = "glimora";
    char* FArgv[2] = {FName, nullptr};
    TGlimoraApplication FApp{FArgc, FArgv};
    std::unique_ptr<TProgramForms> FForms;
};

}  // namespace

TEST(SimpleEdition, DrawingVideoPreviewSaveOpenCardAndClose)
{
    if (!HaveEzdxf())
        GTEST_SKIP() << "/usr/bin/python3 with ezdxf is not installed";
    TFreshHome home;
    const std::string clip = MakeClip(home.Dir());
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg could not make the clip";
    const std::string drawing = home.Dir() + "/two-controllers.dxf";
    ASSERT_TRUE(MakeDrawing(drawing));
    const std::string project = home.Dir() + "/show.zur";
    const std::string autosave = home.Dir() + "/Glimora.zur";
    const std::string cardDir = home.Dir() + "/card";
    fs::create_directories(cardDir);

    TSimpleProgram program(home.Dir());
    TScriptedPrompts& prompts = program.Prompts;
    ASSERT_NE(MainFrm, nullptr);
    TMainFrm& host = *MainFrm;
    EXPECT_EQ(host.FDefaultProjectPath, autosave);

    // Every modal dialog the host opens comes here; each step says what it
    // does with the one it expects.
    std::function<int(QDialog&)> work;
    std::vector<std::string> modals;
    host.RunModal = [&](QDialog& D) {
        modals.push_back(D.metaObject()->className());
        return work ? work(D) : int(QDialog::Rejected);
    };
    host.Start();
    ASSERT_TRUE(PumpUntil([&] { return host.isVisible(); })) << "the simple edition shows the host";
    EXPECT_TRUE(MainHighFrm == nullptr || !MainHighFrm->isVisible()) << "the advanced window stays away";

    // ---- step 1: the drawing
    prompts.FileAnswers.push_back(std::vector<std::string>{drawing});
    host.Bitpanel2Click();
    ASSERT_EQ(prompts.FileDialogs.size(), 1u);
    EXPECT_NE(prompts.FileDialogs[0].Filter.find("*.scu"), std::string::npos);
    ASSERT_EQ(host.FWiring->ControllerCount(), 2);
    EXPECT_EQ(host.FMovie->PlayData().FPoints.size(), size_t(DrawingLamps));
    EXPECT_EQ(host.windowTitle().toStdString(), "[" + drawing + "]");
    EXPECT_EQ(host.FCanvasWidth, host.FMovie->PlayData().FCols);
    EXPECT_EQ(host.FCanvasHeight, host.FMovie->PlayData().FRows);
    EXPECT_TRUE(host.FModified);
    ASSERT_EQ(host.tv1->topLevelItemCount(), 1);
    QTreeWidgetItem* root = host.tv1->topLevelItem(0);
    EXPECT_EQ(root->text(0).toStdString(), Format(LangStr(SControlLEDCount), {DrawingLamps}));
    ASSERT_EQ(root->childCount(), 2);
    for (int c = 0; c < 2; ++c) {
        TLEDControl* controller = host.FWiring->Controllers(c);
        const QTreeWidgetItem* node = root->child(c);
        // A stand-alone controller is shown without its first character.
        EXPECT_EQ(node->text(0), QString::fromStdString(controller->FName).mid(1));
        const int ports = int(controller->GetComs()->size());
        EXPECT_EQ(node->childCount(), ports < 4 ? 1 : ports) << "controller " << c + 1;
    }
    const TLayoutSummary layout = Summary(host);
    ASSERT_EQ(layout.PortLamps.size(), 2u);
    EXPECT_EQ(layout.PortLamps[0].at(0), 8);
    EXPECT_EQ(layout.PortLamps[1].at(0), 7);
    for (const auto& shown : prompts.Shown)
        ADD_FAILURE() << "unexpected message: " << shown.Text;
    prompts.Shown.clear();

    // ---- step 2: the clip through the video importer, "添加"
    host.SelectVideoStep();
    TSection* section = host.CurrentSection();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->Count(), 0);
    int imported = -1;
    work = [&](QDialog& D) {
        auto* movie = qobject_cast<TMovieFrm*>(&D);
        if (movie == nullptr)
            return int(QDialog::Rejected);
        EXPECT_EQ(movie->Model().Import.TargetSection, section);
        movie->btn2Click();
        imported = host.CurrentSection()->Count();
        return int(QDialog::Accepted);
    };
    host.FModified = false;
    prompts.FileAnswers.push_back(std::vector<std::string>{clip});
    host.Bitpanel3Click();
    EXPECT_EQ(modals, (std::vector<std::string>{"glimora::TMovieFrm"}));
    EXPECT_EQ(host.MovieImporter() != nullptr, true);
    EXPECT_EQ(imported, ClipFrames);
    ASSERT_EQ(host.CurrentSection()->Count(), ClipFrames);
    EXPECT_EQ(host.bitScrollBar1->Max, ClipFrames - 1);
    EXPECT_TRUE(host.FModified) << "an import marks the show modified";
    const std::vector<TFrameCopy> frames = Frames(host);
    ASSERT_EQ(frames.size(), size_t(ClipFrames));
    EXPECT_EQ(frames[0].Width, host.FCanvasWidth);
    EXPECT_EQ(frames[0].Height, host.FCanvasHeight);
    EXPECT_NE(std::count(frames[0].Bytes.begin(), frames[0].Bytes.end(), 0), std::ptrdiff_t(frames[0].Bytes.size()))
        << "the clip's colour bars arrive";
    for (const auto& shown : prompts.Shown)
        ADD_FAILURE() << "unexpected message: " << shown.Text;
    prompts.Shown.clear();

    // ---- step 3: preview on the lamps, one playback step, stop
    host.SelectOutputStep();
    host.btpnl8Click();
    EXPECT_EQ(host.BitScrollBar2->Max, ClipFrames - 1);
    EXPECT_EQ(host.FFramePositions.size(), size_t(DrawingLamps));
    EXPECT_TRUE(host.Timer2->isActive()) << "the preview plays";
    host.Timer2Timer();
    EXPECT_EQ(host.FPlayPosition, 1);
    host.btpnl9Click();
    EXPECT_FALSE(host.Timer2->isActive());

    // ---- step 4: save as a project; the automatic save this run made goes
    host.KeepShowsUnasked();
    ASSERT_TRUE(fs::exists(autosave)) << "an end keeps the show";
    host.SaveDialog1.FilterIndex = 1;
    prompts.FileAnswers.push_back(std::vector<std::string>{project});
    host.btpnl11Click();
    ASSERT_FALSE(prompts.FileDialogs.empty());
    EXPECT_NE(prompts.FileDialogs.back().Filter.find("*.vid"), std::string::npos) << "projects and VID files";
    ASSERT_TRUE(fs::exists(project));
    EXPECT_GT(fs::file_size(project), 46u);
    EXPECT_FALSE(fs::exists(autosave)) << "a project saved by the user replaces the automatic save";
    EXPECT_FALSE(host.FModified);

    // ---- step 5: open it again over a changed show
    host.DeleteFrames(0, 3);
    ASSERT_EQ(host.CurrentSection()->Count(), ClipFrames - 3);
    prompts.FileAnswers.push_back(std::vector<std::string>{project});
    // The changed show is asked about first; No lets it go.
    prompts.Answers.push_back(TPromptAnswer::No);
    host.btpnl7Click();
    ASSERT_FALSE(prompts.Shown.empty());
    EXPECT_EQ(prompts.Shown[0].Text, LangStr(SSaveCurrentFile));
    prompts.Shown.erase(prompts.Shown.begin());
    EXPECT_EQ(Summary(host), layout);
    EXPECT_EQ(Frames(host) == frames, true) << "the frames come back as saved";
    EXPECT_EQ(host.FFramePositions.size(), size_t(DrawingLamps));
    EXPECT_EQ(host.bitScrollBar1->Max, ClipFrames - 1);
    EXPECT_EQ(host.tv1->topLevelItemCount(), 1);
    for (const auto& shown : prompts.Shown)
        ADD_FAILURE() << "unexpected message: " << shown.Text;
    prompts.Shown.clear();

    // ---- step 6: the SD card in simple mode: one file per controller
    modals.clear();
    bool accepted = false;
    work = [&](QDialog& D) {
        auto* out = qobject_cast<TChipOutputFrm*>(&D);
        if (out == nullptr)
            return int(QDialog::Rejected);
        out->ChipItemClick("WS2811");
        out->chk1->SetChecked(false);
        out->fltchckbx1->SetChecked(false);
        out->edt2->setText("QD");
        out->setResult(QDialog::Rejected);
        out->btpnl2Click();
        // A finished output closes the dialog with OK.
        accepted = out->result() == QDialog::Accepted;
        return out->result();
    };
    prompts.FileAnswers.push_back(std::vector<std::string>{cardDir + "/QDZ1.dat"});
    host.btpnl10Click();
    EXPECT_EQ(modals, (std::vector<std::string>{"glimora::TChipOutputFrm"}));
    EXPECT_TRUE(accepted) << "the output did not finish; last message: "
                          << (prompts.Shown.empty() ? std::string() : prompts.Texts().back());
    ASSERT_FALSE(prompts.Shown.empty()) << "the output says how it went";
    EXPECT_EQ(prompts.Texts().back(), LangStr(SSDSaveOK));
    const fs::path qd = fs::path(cardDir) / "QD";
    ASSERT_TRUE(fs::is_directory(qd));
    EXPECT_EQ(FilesIn(qd, ".dat"), (std::set<std::string>{"QDZ1_1.dat", "QDZ1_2.dat"}));
    // Each controller's file: every frame, each port's buffer of capacity
    // lamps, the lamps in wiring order, the frame's pixel at the lamp's cell
    // in the port's colour order; zero past the last lamp.
    size_t lit = 0;
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("controller " + std::to_string(c + 1));
        const std::string dat = FileText((qd / ("QDZ1_" + std::to_string(c + 1) + ".dat")).string());
        const TComList& ports = *host.FWiring->Controllers(c)->GetComs();
        size_t frameBytes = 0;
        for (const TCom* port : ports)
            frameBytes += 3 * size_t(port->FCapacity);
        ASSERT_GT(frameBytes, 0u);
        ASSERT_EQ(dat.size(), frames.size() * frameBytes);
        size_t base = 0;
        for (const TFrameCopy& frame : frames)
            for (const TCom* port : ports) {
                ASSERT_LE(port->FColorOrder & 15, 5) << "a plain colour order";
                const char* order = OrderNames[port->FColorOrder & 15];
                for (int32_t i = 0; i < port->Count(); ++i) {
                    const TLnfData* lamp = port->Lamps(i);
                    ASSERT_TRUE(lamp->FCellX < frame.Width && lamp->FCellY < frame.Height);
                    lit += dat[base + 3 * size_t(i)] != 0;
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(uint8_t(dat[base + 3 * size_t(i) + size_t(k)]), frame.Channel(lamp->FCellX, lamp->FCellY, order[k]))
                            << "lamp " << i << ", byte " << k;
                }
                for (size_t b = base + 3 * size_t(port->Count()); b < base + 3 * size_t(port->FCapacity); ++b)
                    ASSERT_EQ(dat[b], 0);
                base += 3 * size_t(port->FCapacity);
            }
    }
    EXPECT_GT(lit, frames.size()) << "the clip lights the lamps";
    prompts.Shown.clear();

    // ---- a Flash movie, named in capitals, goes to the Flash importer
    modals.clear();
    test::TWorld world;
    std::vector<std::string> movies;
    host.MakeFlashImporter = [&](QWidget* Parent) {
        return new TswfInput(Parent, [&](const std::string&) {
            ++world.Made;
            return std::make_unique<TNotingPlayer>(world, movies);
        });
    };
    const std::string flash = home.Dir() + "/A.SWF";
    swftest::WriteFile(flash, swftest::MakeSwf(swftest::TMovie{}));
    work = [&](QDialog& D) {
        auto* swf = qobject_cast<TswfInput*>(&D);
        if (swf != nullptr) {
            EXPECT_EQ(swf->Model().Import.TargetSection, host.CurrentSection());
        }
        return int(QDialog::Rejected);
    };
    host.ImportMediaFile(flash);
    ASSERT_NE(host.FlashImporter(), nullptr);
    EXPECT_GT(world.Made, 0);
    EXPECT_NE(std::find(movies.begin(), movies.end(), flash), movies.end()) << "the movie was handed to a player";
    EXPECT_EQ(modals, (std::vector<std::string>{"glimora::TswfInput"}));
    EXPECT_EQ(host.CurrentSection()->Count(), ClipFrames) << "a rejected import adds nothing";
    for (const auto& shown : prompts.Shown)
        ADD_FAILURE() << "unexpected message: " << shown.Text;
    prompts.Shown.clear();

    // ---- a second import asked while a movie is checked is not started:
    // the window's events go on during the check, and the first import
    // keeps what it was prepared with
    {
        TswfInput& importer = *host.FlashImporter();
        const std::string second = home.Dir() + "/second.swf";
        swftest::TMovie three;
        three.Frames = 3;
        swftest::WriteFile(second, swftest::MakeSwf(three));
        host.bitScrollBar1->SetPosition(1);
        const int32_t insertAt = host.bitScrollBar1->Position();
        std::atomic<bool> held{false}, released{false};
        importer.Model().CheckControl().OnPiece = [&](uint64_t) {
            held = true;
            for (int i = 0; i < 10000 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        bool asked = false;
        size_t fileDialogsDuring = 0;
        QTimer meanwhile;
        meanwhile.setInterval(5);
        QObject::connect(&meanwhile, &QTimer::timeout, [&] {
            if (asked || !held)
                return;
            asked = true;
            // The user moves on in the frames and asks for another movie,
            // by the import button and by name.
            host.bitScrollBar1->SetPosition(3);
            prompts.FileAnswers.push_back(std::vector<std::string>{second});
            const size_t dialogs = prompts.FileDialogs.size();
            host.Bitpanel3Click();
            fileDialogsDuring = prompts.FileDialogs.size() - dialogs;
            prompts.FileAnswers.clear();
            host.ImportMediaFile(second);
            released = true;
        });
        meanwhile.start();
        modals.clear();
        movies.clear();
        int32_t insertPos = -1;
        work = [&](QDialog& D) {
            if (auto* swf = qobject_cast<TswfInput*>(&D))
                insertPos = swf->Model().Import.InsertPos;
            return int(QDialog::Rejected);
        };
        host.ImportMediaFile(flash);
        meanwhile.stop();
        released = true;
        importer.Model().CheckControl().OnPiece = {};
        EXPECT_TRUE(asked);
        EXPECT_EQ(fileDialogsDuring, 0u) << "the import button asked for a file";
        EXPECT_EQ(modals, (std::vector<std::string>{"glimora::TswfInput"}));
        EXPECT_EQ(insertPos, insertAt) << "the first import's place";
        EXPECT_EQ(std::find(movies.begin(), movies.end(), second), movies.end()) << "the second movie reached a player";
        EXPECT_EQ(importer.Model().Preview().Movie(), flash);
        EXPECT_EQ(host.CurrentSection()->Count(), ClipFrames);
        for (const auto& shown : prompts.Shown)
            ADD_FAILURE() << "unexpected message: " << shown.Text;
        prompts.Shown.clear();
    }

    // ---- closing with a modified show leaves the automatic save
    ASSERT_FALSE(fs::exists(autosave));
    const TLayoutSummary closing = Summary(host);
    const std::vector<TFrameCopy> closingFrames = Frames(host);
    host.SetModified();
    host.close();
    EXPECT_FALSE(host.CloseRefused());
    ASSERT_TRUE(fs::exists(autosave));
    // What was written is the show as it was at closing.
    EXPECT_TRUE(host.OpenProject(autosave));
    EXPECT_EQ(Summary(host), closing);
    EXPECT_EQ(Frames(host) == closingFrames, true);
    EXPECT_TRUE(prompts.Shown.empty());
}

// A file that is no project leaves the show as it was and says why.
TEST(SimpleEdition, OpenProjectRefusesAForeignFile)
{
    if (!HaveEzdxf())
        GTEST_SKIP() << "/usr/bin/python3 with ezdxf is not installed";
    TFreshHome home;
    const std::string drawing = home.Dir() + "/two-controllers.dxf";
    ASSERT_TRUE(MakeDrawing(drawing));
    TSimpleProgram program(home.Dir());
    TScriptedPrompts& prompts = program.Prompts;
    ASSERT_NE(MainFrm, nullptr);
    TMainFrm& host = *MainFrm;
    ASSERT_TRUE(host.ImportDxfLayoutSimple(drawing));
    TSection* section = host.CurrentSection();
    ASSERT_NE(section, nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* f = new TFrameData(host.FCanvasHeight, host.FCanvasWidth);
        f->Fill(TColor(0x102030 * (i + 1)));
        section->AddFrame(f);
    }
    host.UpdateFrameScrollRange();

    // A project whose tail is missing, beside a text file and an empty one.
    const std::string whole = home.Dir() + "/whole.zur";
    host.SaveProject(whole);
    const std::string text = home.Dir() + "/notes.zur";
    const std::string cut = home.Dir() + "/cut.zur";
    const std::string empty = home.Dir() + "/empty.zur";
    std::ofstream(text) << "Lamps along the stairs, blue at night.\n";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) / 2);
    std::ofstream{empty};
    const TLayoutSummary layout = Summary(host);
    const std::vector<TFrameCopy> frames = Frames(host);
    ASSERT_EQ(frames.size(), 3u);
    const TFramePosArray positions = host.FFramePositions;
    host.FModified = true;

    const std::pair<std::string, std::string> refusals[] = {
        {text, LangStr(SProjectNotProject)},
        {cut, LangStr(SProjectIndexDamaged)},
        {empty, LangStr(SProjectNotProject)},
    };
    for (const auto& [file, reason] : refusals) {
        SCOPED_TRACE(file);
        prompts.Shown.clear();
        EXPECT_FALSE(host.OpenProject(file));
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, reason);
        EXPECT_EQ(Summary(host), layout);
        EXPECT_EQ(Frames(host) == frames, true) << "the frames stay";
        EXPECT_EQ(host.FFramePositions == positions, true);
        EXPECT_TRUE(host.FModified) << "nothing was loaded, so the show is still unsaved";
        EXPECT_EQ(host.tv1->topLevelItemCount(), 1);
    }
    // The good file still opens.
    prompts.Shown.clear();
    EXPECT_TRUE(host.OpenProject(whole));
    EXPECT_TRUE(prompts.Shown.empty());
    EXPECT_EQ(Summary(host), layout);
    EXPECT_EQ(Frames(host) == frames, true);
    host.FModified = false;
}
