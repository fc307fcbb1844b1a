// The advanced window's output page offscreen: the play and stop buttons, the
// frame bar's stepping, the lamp preview and the data read-back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <functional>

#include "LayoutConfigFixture.h"
#include "ScriptedPrompts.h"
#include "ShellTestSupport.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/Line.h"
#include "layout/sd_output/SDReadBack.h"
#include "platform/MessageStrings.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/NewFrame.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

std::vector<uint8_t> ModelBytes(TLEDControlHelper& Model)
{
    TMemoryStream s;
    Model.SaveToStream(s);
    return s.Bytes();
}

class TOutputPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ObjectListFactory = CreateCObjectList;
        ShowWindow(nullptr);
    }
    // The advanced window under Host (none: on its own), shown, its modal
    // dialogs turned down.
    void ShowWindow(TAdvancedHost* Host)
    {
        Frm = std::make_unique<TMainHighFrm>(Host);
        Frm->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
        Frm->resize(1000, 700);
        Frm->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        Frm.reset();
        FinalizeBlockStore();
    }

    TSection& Scene() { return *Frm->FrameEditor().Model().CurrentSection(); }
    // What the top bar tells, or nothing while it is hidden.
    std::string TopBarText() const { return Frm->lbl6->isHidden() ? std::string() : Frm->lbl6->text().toStdString(); }
    // A card's frame file of one frame: lamp (0, 0) stored RGB, all else dark.
    static void WriteOneLampCard(const std::string& Card)
    {
        std::string bytes(size_t(4 * 1536 * 3), '\0');
        bytes[0] = 9;
        std::ofstream(Card, std::ios::binary) << bytes;
    }
    TLEDControlHelper& Wiring() { return Frm->LineEditor().Controllers(); }

    // One controller with lamps at cells (0, 0), (3, 2) and (1, 1) on its
    // first port, on a 4 x 3 grid.
    void MakeLayout()
    {
        TLineModel& line = Frm->LineEditor().Model();
        line.FModel->Clear();
        line.SetLayoutSize(4, 3, false);
        auto c = std::make_unique<TSDControl>();
        c->SetControlType(3);
        line.FModel->AddController(c.release());
        for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {1, 1}}) {
            auto* p = new TLnfData;
            p->FCellX = x;
            p->FCellY = y;
            p->FExactX = float(x);
            p->FExactY = float(y);
            Wiring().Coms().at(0)->Add(p);
        }
    }

    // Count frames of the canvas size, frame f filled with red f + 1, then
    // touched by Touch.
    void MakeFrames(int32_t Count, const std::function<void(TFrameData&, int32_t)>& Touch = {})
    {
        TSection& s = Scene();
        s.FreeAll();
        const int32_t w = Frm->FrameEditor().Model().FActiveLayer->Width;
        const int32_t h = Frm->FrameEditor().Model().FActiveLayer->Height;
        for (int32_t f = 0; f < Count; ++f) {
            auto* frame = new TFrameData(h, w);
            frame->Fill(TColor(f + 1));
            if (Touch)
                Touch(*frame, f);
            s.AddFrame(frame);
        }
        Frm->FrameEditor().UpdateFrameCount();
    }

    std::vector<int32_t> Ticks(int32_t Start, int32_t Count)
    {
        Frm->btscrlbr1->SetPosition(Start);
        std::vector<int32_t> seen;
        for (int32_t i = 0; i < Count; ++i) {
            Frm->Timer2Timer();
            seen.push_back(Frm->btscrlbr1->Position());
        }
        return seen;
    }

    TFreshSettings Ini;
    TScriptedPrompts Prompts;
    std::unique_ptr<TMainHighFrm> Frm;
};

}  // namespace

TEST_F(TOutputPageTest, PlayRefusesWithoutLampsAndTogglesWithThem)
{
    Frm->SetPage(hpOutput);
    Frm->btpnl1Click();
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, LangStr(SNotLine));
    EXPECT_EQ(Prompts.Shown[0].Caption, LangStr(SWarning));
    EXPECT_FALSE(Frm->Timer2->isActive());
    EXPECT_FALSE(Frm->btpnl1->isHidden());

    MakeLayout();
    MakeFrames(3);
    Frm->btpnl1Click();
    EXPECT_TRUE(Frm->Timer2->isActive());
    EXPECT_TRUE(Frm->btpnl1->isHidden());
    EXPECT_FALSE(Frm->btpnl2->isHidden());
    EXPECT_EQ(Frm->btscrlbr1->Max, 2);
    EXPECT_EQ(Frm->Project().FFramePositions.size(), 3u);
    Frm->btpnl2Click();
    EXPECT_FALSE(Frm->Timer2->isActive());
    EXPECT_FALSE(Frm->btpnl1->isHidden());
    // Leaving the page stops the playing preview.
    Frm->actoutPreview->trigger();
    EXPECT_TRUE(Frm->Timer2->isActive());
    Frm->SetPage(hpLayout);
    EXPECT_FALSE(Frm->Timer2->isActive());
}

TEST_F(TOutputPageTest, TimerWrapsToOneAndTheLabelCountsFromOne)
{
    MakeLayout();
    MakeFrames(10);
    Frm->PreviewOutput();
    EXPECT_EQ(Ticks(7, 4), (std::vector<int32_t>{8, 9, 1, 2}));
    EXPECT_EQ(Frm->lbl2->text().toStdString(), Format(LangStr(SFrameInfo), {3}));
    EXPECT_EQ(Frm->FOutputFrame, 2);

    MakeFrames(2);
    Frm->UpdateFrameScrollRange();
    EXPECT_EQ(Ticks(0, 3), (std::vector<int32_t>{1, 1, 1}));

    MakeFrames(1);
    Frm->UpdateFrameScrollRange();
    EXPECT_EQ(Frm->btscrlbr1->Max, 0);
    EXPECT_EQ(Ticks(0, 2), (std::vector<int32_t>{0, 0}));
}

TEST_F(TOutputPageTest, PreviewPaintsEachLampInItsCellColour)
{
    MakeLayout();
    MakeFrames(2, [](TFrameData& F, int32_t) { F.SetPixelRGB(2, 3, TRGBBytes{0x33, 0x22, 0x11}); });
    Frm->SetPage(hpOutput);
    Frm->PreviewOutput();
    Frm->btscrlbr1->SetPosition(1);
    Frm->FPreviewView->PaintNow();
    const TPlayData& play = Frm->Project().Movie().PlayData();
    ASSERT_EQ(play.FPoints.size(), 3u);
    const TPoint lamp = Frm->FPreviewView->BitmapToControlPt(
        TPoint{int32_t(std::lround(play.FPoints[1].X)), int32_t(std::lround(play.FPoints[1].Y))});
    EXPECT_EQ(Frm->FPreviewView->Buffer().Pixel(lamp.X, lamp.Y), 0xFF112233u);
    const TPoint other = Frm->FPreviewView->BitmapToControlPt(
        TPoint{int32_t(std::lround(play.FPoints[0].X)), int32_t(std::lround(play.FPoints[0].Y))});
    EXPECT_EQ(Frm->FPreviewView->Buffer().Pixel(other.X, other.Y), 0xFF020000u);
}

TEST_F(TOutputPageTest, ReadBackReplacesTheSceneOrRefusesWithoutPorts)
{
    MakeFrames(2);
    const std::string file = std::string(getenv("GLIMORA_HOME")) + "/QDZ1.dat";
    WriteOneLampCard(file);
    // No port: the warning and nothing else.
    Wiring().Clear();
    Frm->load1Click();
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, LangStr(SNotLine));
    EXPECT_TRUE(Prompts.FileDialogs.empty());
    EXPECT_EQ(Scene().Count(), 2);

    MakeLayout();
    // The changed show is asked about before each file dialog; let go, the
    // file chosen replaces the scene's frames.
    Prompts.Answers = {TPromptAnswer::No, TPromptAnswer::No};
    Prompts.FileAnswers = {std::nullopt, std::vector<std::string>{file}};
    Frm->load1Click();
    EXPECT_EQ(Scene().Count(), 2);
    Frm->load1Click();
    ASSERT_EQ(Prompts.FileDialogs.size(), 2u);
    EXPECT_EQ(Prompts.FileDialogs[1].Filter, "*.dat|*.dat");
    ASSERT_EQ(Scene().Count(), 3);
    EXPECT_EQ(Frm->FrameEditor().Model().ScrollMax(), 2);
    const TRGBBytes p = Scene().GetFrame(0)->GetPixelRGB(0, 0);
    EXPECT_EQ(p, (TRGBBytes{0, 0, 9}));
    EXPECT_EQ(Scene().GetFrame(0)->Width, 4);
    const std::string save = LangStr(SSaveCurrentFile);
    EXPECT_EQ(Prompts.Texts(), (std::vector<std::string>{LangStr(SNotLine), save, save}));
}

TEST_F(TOutputPageTest, LayoutChangesThatEmptyThePatternAskAndNoKeepsFramesLayoutAndHistory)
{
    TLineModel& line = Frm->LineEditor().Model();
    MakeLayout();
    MakeFrames(5);
    Frm->FrameEditor().Model().SaveUndo();
    line.PushUndo();
    const std::string cfg = WriteLayoutConfigFile(std::string(getenv("GLIMORA_HOME")) + "/a.cfg", 20, 10);
    auto resize = [&] {
        line.edt2Change("6");
        line.edt3Change("3");
        line.ApplySizeEdits(true);
    };
    // Every change that empties the pattern of the changed show puts the
    // save question, whether the layout is replaced or keeps an undo step.
    const std::string save = LangStr(SSaveCurrentFile);
    struct TChange {
        const char* Name;
        std::function<void()> Act;
        const std::string& Question;
        TPromptAnswer Keep;
    };
    const std::vector<TChange> changes = {
        {"resize", resize, save, TPromptAnswer::Cancel},
        {"new layout", [&] { line.NewLayoutFromModel(8, 8, 0, 0); }, save, TPromptAnswer::Cancel},
        {"layout file", [&] { line.LoadLayoutFile(cfg); }, save, TPromptAnswer::Cancel},
        {"merge", [&] { line.MergeLayoutFiles({cfg}, true); }, save, TPromptAnswer::Cancel},
    };
    const std::vector<uint8_t> layout = ModelBytes(*line.FModel);
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.Name);
        Prompts.Shown.clear();
        Prompts.Answers = {c.Keep};
        c.Act();
        ASSERT_EQ(Prompts.Shown.size(), 1u);
        // The question names what the change takes away.
        EXPECT_EQ(Prompts.Shown[0].Text, c.Question);
        ASSERT_EQ(Scene().Count(), 5);
        EXPECT_EQ(Scene().GetFrame(4)->GetPixelRGB(0, 0), Scene().GetFrame(4)->GetPixelRGB(1, 1));
        EXPECT_EQ(ModelBytes(*line.FModel), layout);
        EXPECT_EQ(line.FLayoutWidth, 4);
        EXPECT_EQ(line.FUndoList.size(), 1u);
        EXPECT_EQ(Frm->FrameEditor().Model().History().UndoCount(), 1);
    }
    EXPECT_EQ(line.FWidthText, "4");

    // Let go, the show's frames go with the new size.
    Prompts.Answers = {TPromptAnswer::No};
    resize();
    EXPECT_EQ(line.FLayoutWidth, 6);
    EXPECT_EQ(Scene().Count(), 0);
}

TEST_F(TOutputPageTest, ReadBackCutsByTheFilesControllerAndUndoBringsTheFramesBack)
{
    // Two controllers of four 512-lamp ports; the second's first port is
    // unchecked but keeps its place in the file.
    MakeLayout();
    auto c = std::make_unique<TSDControl>();
    c->SetControlType(3);
    Frm->LineEditor().Model().FModel->AddController(c.release());
    TComList& second = *Wiring().Controllers(1)->GetComs();
    ASSERT_EQ(second.size(), 4u);
    for (auto [port, x, y] : {std::tuple{0, 1, 0}, {1, 2, 2}, {3, 3, 1}}) {
        auto* p = new TLnfData;
        p->FCellX = x;
        p->FCellY = y;
        second[size_t(port)]->Add(p);
    }
    second[0]->FShown = false;
    MakeFrames(3);
    const std::string home = getenv("GLIMORA_HOME");
    std::filesystem::create_directories(home + "/QD/2");
    std::string bytes(size_t(2 * 4 * 1536), '\0');
    for (int f = 0; f < 2; ++f) {
        const size_t frame = size_t(f) * 4 * 1536;
        bytes[frame] = 99;  // the unchecked port's lamp
        bytes[frame + 1536] = char(10 + f);
        bytes[frame + 1536 + 1] = 20;
        bytes[frame + 1536 + 2] = 30;
        bytes[frame + 3 * 1536] = 40;
        bytes[frame + 3 * 1536 + 1] = char(50 + f);
        bytes[frame + 3 * 1536 + 2] = 60;
    }
    for (const char* name : {"/QD/2/QDZ1.dat", "/QDZ1.dat"})
        std::ofstream(home + name, std::ios::binary) << bytes;
    auto rgb = [this](int32_t F, int32_t X, int32_t Y) {
        const TRGBBytes p = Scene().GetFrame(F)->GetPixelRGB(Y, X);
        return uint32_t(p.R) << 16 | uint32_t(p.G) << 8 | p.B;
    };
    auto expectReadBack = [&] {
        ASSERT_EQ(Scene().Count(), 2);
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(rgb(f, 2, 2), uint32_t(10 + f) << 16 | 20u << 8 | 30u);
            EXPECT_EQ(rgb(f, 3, 1), 40u << 16 | uint32_t(50 + f) << 8 | 60u);
            EXPECT_EQ(rgb(f, 1, 0), 0u);
        }
    };
    std::vector<uint32_t> original;
    for (int f = 0; f < 3; ++f)
        original.push_back(rgb(f, 1, 1));
    EXPECT_NE(original[0], original[2]);
    auto expectOriginal = [&] {
        ASSERT_EQ(Scene().Count(), 3);
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(rgb(f, 1, 1), original[size_t(f)]) << f;
    };

    // The changed show is let go at the question before the file dialog.
    const std::string save = LangStr(SSaveCurrentFile);
    Prompts.Answers = {TPromptAnswer::No};
    Prompts.FileAnswers = {std::vector<std::string>{home + "/QD/2/QDZ1.dat"}};
    Frm->load1Click();
    EXPECT_EQ(Prompts.Texts(), std::vector<std::string>{save});
    expectReadBack();
    Frm->FrameEditor().Model().Undo();
    expectOriginal();
    Frm->FrameEditor().Model().Redo();
    expectReadBack();
    Frm->FrameEditor().Model().Undo();

    // A file whose folder names no controller: the user says which.
    Prompts.Shown.clear();
    Prompts.Answers = {TPromptAnswer::No, TPromptAnswer::No};
    Prompts.FileAnswers = {std::vector<std::string>{home + "/QDZ1.dat"}, std::vector<std::string>{home + "/QDZ1.dat"}};
    Prompts.InputAnswers = {std::nullopt, std::string("2")};
    Frm->load1Click();
    expectOriginal();
    Frm->load1Click();
    // Each time the save question, then which controller's file it is.
    ASSERT_EQ(Prompts.Shown.size(), 4u);
    EXPECT_EQ(Prompts.Shown[0].Text, save);
    EXPECT_EQ(Prompts.Shown[2].Text, save);
    expectReadBack();
}

// The top bar says where the scene's frames came from, whichever way the
// frames went since: the card's file after a read-back, the show's file
// again once the read-back is undone (the show is then the saved one, which
// the close no longer asks about), the card's file again at redo, and the
// show's new file after a save.
TEST_F(TOutputPageTest, TheTopBarFollowsAReadBackThroughUndoAndRedo)
{
    MakeLayout();
    MakeFrames(2);
    const std::string home = getenv("GLIMORA_HOME");
    const std::string card = home + "/QDZ1.dat", show = home + "/show.zur", again = home + "/again.zur";
    WriteOneLampCard(card);
    const std::string readBack = Format(LangStr(SSceneReadBack), {card});

    Prompts.FileAnswers = {std::vector<std::string>{show}};
    ASSERT_TRUE(Frm->SaveProjectAs());
    EXPECT_EQ(TopBarText(), show);
    EXPECT_FALSE(Frm->ShowModified());

    // The saved show's frames are asked about once the file is chosen.
    Prompts.FileAnswers = {std::vector<std::string>{card}};
    Prompts.Answers = {TPromptAnswer::Yes};
    Frm->load1Click();
    ASSERT_EQ(Scene().Count(), 3);
    EXPECT_EQ(TopBarText(), readBack);
    EXPECT_TRUE(Frm->ShowModified());

    TFrameCreateModel& pattern = Frm->FrameEditor().Model();
    for (int round = 0; round < 2; ++round) {
        pattern.Undo();
        ASSERT_EQ(Scene().Count(), 2);
        EXPECT_EQ(TopBarText(), show) << round;
        EXPECT_FALSE(Frm->ShowModified()) << round;
        pattern.Redo();
        ASSERT_EQ(Scene().Count(), 3);
        EXPECT_EQ(TopBarText(), readBack) << round;
        EXPECT_TRUE(Frm->ShowModified()) << round;
    }

    // Saved, the frames are the new file's: undo and redo leave its name.
    Prompts.FileAnswers = {std::vector<std::string>{again}};
    ASSERT_TRUE(Frm->SaveProjectAs());
    EXPECT_EQ(TopBarText(), again);
    pattern.Undo();
    EXPECT_EQ(TopBarText(), again);
    pattern.Redo();
    EXPECT_EQ(TopBarText(), again);
    EXPECT_EQ(Prompts.Texts().size(), 1u);
}

// Once the show is saved the card's file is no longer news, on every step
// the history holds: undoing an edit made after the read-back brings back
// the frames the file gave, not the note. The save the close question makes
// (before an open that is then called off) counts as a save too.
TEST_F(TOutputPageTest, ASaveForgetsTheReadBackOnEveryStepOfTheHistory)
{
    MakeLayout();
    MakeFrames(2);
    const std::string home = getenv("GLIMORA_HOME");
    const std::string card = home + "/QDZ1.dat";
    WriteOneLampCard(card);
    const std::string readBack = Format(LangStr(SSceneReadBack), {card});
    TFrameCreateModel& pattern = Frm->FrameEditor().Model();

    const struct {
        const char* Name;
        std::function<bool(const std::string& File)> Save;
    } saves[] = {
        {"the save", [&](const std::string& File) {
             Prompts.FileAnswers = {std::vector<std::string>{File}};
             return Frm->SaveProjectAs();
         }},
        {"the question before an open called off", [&](const std::string& File) {
             Prompts.Answers = {TPromptAnswer::Yes};
             Prompts.FileAnswers = {std::vector<std::string>{File}, std::nullopt};
             Frm->OpenShowFile();
             return Prompts.FileAnswers.empty() && !Frm->ShowModified();
         }},
    };
    int32_t n = 0;
    for (const auto& save : saves) {
        SCOPED_TRACE(save.Name);
        const std::string file = home + "/saved" + std::to_string(n) + ".zur";
        // A changed show is asked about first, then the frames the file replaces.
        Prompts.Answers = {TPromptAnswer::Yes};
        if (Frm->ShowModified())
            Prompts.Answers.push_front(TPromptAnswer::No);
        Prompts.FileAnswers = {std::vector<std::string>{card}};
        Frm->load1Click();
        ASSERT_EQ(Scene().Count(), 3);
        ASSERT_EQ(TopBarText(), readBack);
        // An edit on the frames the card gave: its step holds the note. Each
        // round leaves other frames than the file saved in the round before.
        pattern.DeleteFrames(n++, 1);
        ASSERT_EQ(Scene().Count(), 2);
        EXPECT_EQ(TopBarText(), readBack);

        ASSERT_TRUE(save.Save(file));
        EXPECT_EQ(TopBarText(), file);
        EXPECT_FALSE(Frm->ShowModified());
        pattern.Undo();
        ASSERT_EQ(Scene().Count(), 3);
        EXPECT_EQ(TopBarText(), file);
        EXPECT_TRUE(Frm->ShowModified());
        pattern.Undo();
        EXPECT_EQ(TopBarText(), file);
        pattern.Redo();
        pattern.Redo();
        ASSERT_EQ(Scene().Count(), 2);
        EXPECT_EQ(TopBarText(), file);
        EXPECT_FALSE(Frm->ShowModified());
    }
}

// A scene saved as a pattern file leaves the project unsaved: the top bar
// keeps saying where the show's frames came from.
TEST_F(TOutputPageTest, ASceneSavedAsAPatternFileKeepsTheReadBackNote)
{
    MakeLayout();
    MakeFrames(2);
    const std::string home = getenv("GLIMORA_HOME");
    const std::string card = home + "/QDZ1.dat", vid = home + "/scene.vid";
    WriteOneLampCard(card);
    Prompts.Answers = {TPromptAnswer::No};
    Prompts.FileAnswers = {std::vector<std::string>{card}};
    Frm->load1Click();
    ASSERT_EQ(Scene().Count(), 3);
    const std::string readBack = Format(LangStr(SSceneReadBack), {card});
    ASSERT_EQ(TopBarText(), readBack);

    Prompts.FilterAnswers = {2};
    Prompts.FileAnswers = {std::vector<std::string>{vid}};
    ASSERT_TRUE(Frm->SaveProjectAs());
    ASSERT_TRUE(std::filesystem::exists(vid));
    EXPECT_TRUE(Frm->ShowModified());
    EXPECT_EQ(TopBarText(), readBack);
    Frm->FrameEditor().Model().Undo();
    Frm->FrameEditor().Model().Redo();
    EXPECT_EQ(TopBarText(), readBack);
}

namespace {

// The advanced window under its host, whose language manager switches the
// language of both.
struct TOutputPageHostTest : TOutputPageTest {
    std::unique_ptr<TMainFrm> Host;
    void SetUp() override
    {
        ObjectListFactory = CreateCObjectList;
        Host = std::make_unique<TMainFrm>();
        // The start step's timer would open its modal dialog.
        Host->Timer3->stop();
        ShowWindow(Host.get());
    }
    void TearDown() override
    {
        Frm.reset();
        Host.reset();
        FinalizeBlockStore();
    }
};

}  // namespace

// The read-back's note is told in the language switched to, also once undo
// and redo have taken it away and brought it back.
TEST_F(TOutputPageHostTest, TheReadBackNoteIsToldInTheLanguageSwitchedTo)
{
    MakeLayout();
    MakeFrames(2);
    const std::string card = std::string(getenv("GLIMORA_HOME")) + "/QDZ1.dat";
    WriteOneLampCard(card);
    Prompts.Answers = {TPromptAnswer::No};
    Prompts.FileAnswers = {std::vector<std::string>{card}};
    Frm->load1Click();
    ASSERT_EQ(Scene().Count(), 3);
    const std::string chinese = Format(LangStr(SSceneReadBack), {card});
    EXPECT_EQ(TopBarText(), chinese);

    TFrameCreateModel& pattern = Frm->FrameEditor().Model();
    Host->SetLanguage(1);
    const std::string english = Format(LangStr(SSceneReadBack), {card});
    ASSERT_NE(english, chinese);
    EXPECT_EQ(TopBarText(), english);
    pattern.Undo();
    EXPECT_EQ(TopBarText(), "");
    pattern.Redo();
    EXPECT_EQ(TopBarText(), english);
    Host->SetLanguage(0);
    EXPECT_EQ(TopBarText(), chinese);
}
