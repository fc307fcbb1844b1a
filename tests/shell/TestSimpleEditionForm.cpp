// The simple edition's window, offscreen: steps, the generated and the
// ".scu" layout, the frame bars, frame deletion, the preview, the keyboard,
// project save and open, the VID export and the wiring picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QImage>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "AnotherUser.h"
#include "FileBytes.h"
#include "FreshHome.h"
#include "BoundedMemory.h"
#include "MemholdShows.h"
#include "ScriptedPrompts.h"
#include "TestProjectShow.h"
#include "controls/BitScrollBar.h"
#include "controls/ImgView32Ex.h"
#include "controls/Panels.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/dialogs/GridDialogs.h"
#include "layout/files/LineFiles.h"
#include "layout/files/LineModelFiles.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/CObjectList.h"
#include "platform/Settings.h"
#include "shell/SetupUnit.h"
#include "sources/pattern_editor/BlockCopyUnit.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// A host in a fresh per-user folder whose settings file holds Settings.
class TSimpleHost {
public:
    explicit TSimpleHost(const std::string& Settings = "[Language]\nShowVantle=1\n")
    {
        std::ofstream(FHome.Dir() + "/Glimora.ini") << Settings;
        Host = std::make_unique<TMainFrm>();
        Host->RunModal = [this](QDialog& D) {
            Dialogs.push_back(&D);
            return OnModal ? OnModal(D) : 0;
        };
    }
    ~TSimpleHost()
    {
        Host.reset();
        // The block store keeps its file in the home that goes with this
        // host: the next test starts a store of its own.
        FinalizeBlockStore();
    }

    const std::string& Dir() const { return FHome.Dir(); }
    TMainFrm& operator*() { return *Host; }
    TMainFrm* operator->() { return Host.get(); }

    // Frames of the canvas size: blue holds the frame's number, green x, red y.
    void AddFrames(int32_t Count)
    {
        TSection* s = Host->CurrentSection();
        for (int32_t i = 0; i < Count; ++i) {
            auto* f = new TFrameData(Host->FCurrentLayer->Height, Host->FCurrentLayer->Width);
            for (int32_t y = 0; y < f->Height; ++y)
                for (int32_t x = 0; x < f->Width; ++x)
                    f->SetPixelRGB(y, x, TRGBBytes{uint8_t(s->Count()), uint8_t(x), uint8_t(y)});
            s->AddFrame(f);
        }
        Host->UpdateFrameScrollRange();
    }
    int32_t Frames() { return Host->CurrentSection()->Count(); }

    std::unique_ptr<TMainFrm> Host;
    std::vector<QDialog*> Dialogs;
    std::function<int(QDialog&)> OnModal;

private:
    TFreshHome FHome;
};

bool Contains(const std::vector<TScriptedPrompts::TShown>& Shown, const std::string& Text)
{
    return std::any_of(Shown.begin(), Shown.end(), [&](const auto& S) { return S.Text == Text; });
}

}  // namespace

TEST(SimpleEditionForm, StepsShowTheirPagesUnlessTheAdvancedSwitchIsOn)
{
    TSimpleHost host;
    host->SetVideoPlaying(true);
    host->SelectOutputStep();
    EXPECT_EQ(host->lst1->currentIndex(), 2);
    EXPECT_FALSE(host->Timer1->isActive());
    EXPECT_EQ(host->Panel2->Color(), TColor(0xFFFFFF));
    EXPECT_EQ(host->Panel3->Color(), TColor(0xF0F0F0));
    host->SetOutputPlaying(true);
    host->SelectVideoStep();
    EXPECT_EQ(host->lst1->currentIndex(), 1);
    EXPECT_FALSE(host->Timer2->isActive());

    host->BitCheckBox1->SetChecked(true);
    host->SelectLayoutStep();
    EXPECT_EQ(host->lst1->currentIndex(), 1) << "the page stays";
    EXPECT_EQ(host->Panel3->Color(), TColor(0xFFFFFF));
    EXPECT_EQ(host->pnl5->Color(), TColor(0xF0F0F0));
}

// The switch that opened the advanced window reads the simple edition again
// once that window closed, and the steps show their pages.
TEST(SimpleEditionForm, StepsWorkAgainOnceTheAdvancedWindowClosed)
{
    TScriptedPrompts prompts;
    TSimpleHost host("[Language]\nShowVantle=1\nLevel=1\n");
    ObjectListFactory = CreateCObjectList;
    {
        TMainHighFrm advanced(host.Host.get());
        advanced.RunModal = [](QDialog&) { return 0; };
        host->BitCheckBox1Click();
        ASSERT_TRUE(advanced.isVisible());
        EXPECT_TRUE(host->BitCheckBox1->Checked());
        advanced.close();
        ASSERT_FALSE(advanced.isVisible());
        EXPECT_FALSE(host->BitCheckBox1->Checked());
        host->SelectOutputStep();
        EXPECT_EQ(host->lst1->currentIndex(), 2);
        host->SelectVideoStep();
        EXPECT_EQ(host->lst1->currentIndex(), 1);
    }
    FinalizeBlockStore();
}

TEST(SimpleEditionForm, GeneratedLayoutFillsTreeCanvasAndLabels)
{
    TSimpleHost host;
    host->CreateGridLayout(8, 4, 16, 0, true, false);
    EXPECT_EQ(host->FCanvasWidth, 8);
    EXPECT_EQ(host->FCanvasHeight, 4);
    EXPECT_EQ(host->FCurrentLayer->Width, 8);
    EXPECT_TRUE(host->FModified);
    ASSERT_EQ(host->tv1->topLevelItemCount(), 1);
    EXPECT_EQ(host->tv1->topLevelItem(0)->text(0).toStdString(), Format(LangStr(SControlLEDCount), {int64_t(32)}));
    EXPECT_EQ(host->FPortLabels.size(), 2u);
    EXPECT_EQ(host->FLabelColors.size(), host->FMovie->PlayData().FLines.size());

    // A refused size changes nothing and asks nothing.
    TScriptedPrompts prompts;
    EXPECT_ANY_THROW(host->CreateGridLayout(0, 4, 16, 0, true, false));
    EXPECT_TRUE(prompts.Shown.empty());
    EXPECT_EQ(host->FMovie->PlayData().FPoints.size(), 32u);
    EXPECT_EQ(host->tv1->topLevelItemCount(), 1);
}

TEST(SimpleEditionForm, LayoutButtonOpensTheNewLayoutDialogOrSnapsTheWires)
{
    {
        TSimpleHost host;
        host->Bitpanel4Click();
        ASSERT_EQ(host.Dialogs.size(), 1u);
        EXPECT_NE(dynamic_cast<TlineFrm*>(host.Dialogs[0]), nullptr);
    }
    TSimpleHost host("[Language]\nShowVantle=1\nEqualCircle=1\n");
    TScriptedPrompts prompts;
    host->Bitpanel4Click();
    EXPECT_TRUE(host.Dialogs.empty());
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, "同心圆改好了");
    EXPECT_EQ(prompts.Shown[0].Caption, LangStr(SInfo));
}

TEST(SimpleEditionForm, FrameBarPlaysDeletesAndFollowsTheKeys)
{
    TSimpleHost host;
    host.AddFrames(10);
    EXPECT_EQ(host->bitScrollBar1->Max, 9);
    host->bitScrollBar1->SetPosition(9);
    EXPECT_EQ(host->Label1->text().toStdString(), Format(LangStr(SFrameInfo), {int64_t(9)}));
    EXPECT_EQ(host->ScrollBar1->Position(), 9);
    host->Timer1Timer();
    EXPECT_EQ(host->bitScrollBar1->Position(), 1);

    host->SelectVideoStep();
    EXPECT_TRUE(host->FormKeyDown(Qt::Key_Left));
    EXPECT_EQ(host->bitScrollBar1->Position(), 0);
    EXPECT_TRUE(host->FormKeyDown(Qt::Key_Up));
    EXPECT_EQ(host->bitScrollBar1->Position(), 0) << "clamped";
    EXPECT_TRUE(host->FormKeyDown(Qt::Key_Down));
    EXPECT_EQ(host->bitScrollBar1->Position(), 1);
    EXPECT_FALSE(host->FormKeyDown(Qt::Key_A));
    host->SelectLayoutStep();
    EXPECT_FALSE(host->FormKeyDown(Qt::Key_Right));

    host->FModified = false;
    host->DeleteFrames(2, 3);
    EXPECT_EQ(host.Frames(), 7);
    EXPECT_EQ(host->bitScrollBar1->Max, 6);
    EXPECT_TRUE(host->FModified);
    // Frames 0, 1 and 5 .. 9 are left.
    EXPECT_EQ(host->CurrentSection()->GetFrame(2)->GetPixelRGB(0, 0).B, 5);
    host->DeleteFrames(5, 10);
    EXPECT_EQ(host.Frames(), 5);

    // The block dialog in delete mode works on the hidden bar and deletes here.
    host.OnModal = [](QDialog& D) {
        auto* block = dynamic_cast<TBlockCopyFrm*>(&D);
        EXPECT_NE(block, nullptr);
        if (block != nullptr) {
            EXPECT_EQ(block->Mode(), 11);
            block->OnDeleteFrames(0, 2);
        }
        return 0;
    };
    host->btpnl6Click();
    EXPECT_EQ(host.Frames(), 3);
    host->DeleteFrames(0, 3);
    EXPECT_EQ(host->bitScrollBar1->Max, 0);
    host.Dialogs.clear();
    host->btpnl6Click();
    EXPECT_TRUE(host.Dialogs.empty()) << "nothing to delete";
    host->Timer1->start();
    host->Timer1Timer();
    EXPECT_FALSE(host->Timer1->isActive());
}

TEST(SimpleEditionForm, PreviewPlaysTheFramesOnTheLamps)
{
    TSimpleHost host;
    host->CreateGridLayout(6, 3, 18, 0, true, false);
    host.AddFrames(4);
    host->btpnl8Click();
    EXPECT_TRUE(host->Timer2->isActive());
    EXPECT_TRUE(host->btpnl9->Highlight());
    EXPECT_EQ(host->FFramePositions.size(), 18u);
    EXPECT_EQ(host->BitScrollBar2->Max, 3);
    host->BitScrollBar2->SetPosition(3);
    EXPECT_EQ(host->FPlayPosition, 3);
    host->Timer2Timer();
    EXPECT_EQ(host->BitScrollBar2->Position(), 1);

    host->SelectOutputStep();
    EXPECT_TRUE(host->FormKeyDown(Qt::Key_Right));
    EXPECT_EQ(host->BitScrollBar2->Position(), 2);
    host->btpnl9Click();
    EXPECT_FALSE(host->Timer2->isActive());

    // The output view paints the lamps in their frame's colours.
    host->resize(1000, 700);
    host->show();
    QApplication::processEvents();
    host->FOutputView->CenterView();
    host->FOutputView->PaintNow();
    const TBitmap32& buffer = host->FOutputView->Buffer();
    int lit = 0;
    for (int32_t y = 0; y < buffer.Height(); ++y)
        for (int32_t x = 0; x < buffer.Width(); ++x)
            lit += (buffer.ScanLine(y)[x] & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 0);

    // Without frame positions the step stops the playback.
    host->FFramePositions.clear();
    host->SetOutputPlaying(true);
    host->OutputPlayStep(1);
    EXPECT_FALSE(host->Timer2->isActive());
    EXPECT_EQ(host->FPlayPosition, 0);
}

TEST(SimpleEditionForm, SaveRemovesTheAutosaveAndOpenBringsTheShowBack)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    host->CreateGridLayout(5, 4, 10, 0, true, true);
    host.AddFrames(3);
    // The close keeps the show in the per-user file; the run stays.
    ASSERT_TRUE(host->close());
    ASSERT_TRUE(FileExists(host->FDefaultProjectPath));
    const std::string project = host.Dir() + "/show.zur";
    prompts.FileAnswers.push_back(std::vector<std::string>{project});
    host->btpnl11Click();
    EXPECT_TRUE(FileExists(project));
    EXPECT_FALSE(FileExists(host->FDefaultProjectPath));
    EXPECT_FALSE(host->FModified);
    // A show another run put there since is no older copy of this one: it stays.
    std::ofstream(host->FDefaultProjectPath) << "older";
    const std::string again = host.Dir() + "/again.zur";
    prompts.FileAnswers.push_back(std::vector<std::string>{again});
    host->btpnl11Click();
    EXPECT_TRUE(FileExists(again));
    EXPECT_EQ(FileText(host->FDefaultProjectPath), "older");

    // Filter 2: the scene as a VID document.
    const std::string vid = host.Dir() + "/show.vid";
    host->SaveDialog1.FilterIndex = 2;
    prompts.FileAnswers.push_back(std::vector<std::string>{vid});
    host->btpnl11Click();
    EXPECT_TRUE(IsVidFile(vid));

    TSimpleHost other;
    prompts.FileAnswers.push_back(std::vector<std::string>{project});
    other->btpnl7Click();
    EXPECT_EQ(other->FMovie->PlayData().FPoints.size(), 20u);
    EXPECT_EQ(other.Frames(), 3);
    EXPECT_EQ(other->FCanvasWidth, 5);
    EXPECT_EQ(other->FCanvasHeight, 4);
    EXPECT_EQ(other->FFramePositions.size(), 20u);
    EXPECT_EQ(other->bitScrollBar1->Max, 2);
    EXPECT_EQ(other->tv1->topLevelItemCount(), 1);
    EXPECT_EQ(other->CurrentSection()->GetFrame(2)->GetPixelRGB(3, 4), (TRGBBytes{2, 4, 3}));

    // A file that is no project leaves the show as it was.
    const std::string text = host.Dir() + "/notes.zur";
    std::ofstream(text) << "not a project";
    prompts.Shown.clear();
    EXPECT_FALSE(other->OpenProject(text));
    EXPECT_TRUE(Contains(prompts.Shown, LangStr(SProjectNotProject)));
    EXPECT_EQ(other->FMovie->PlayData().FPoints.size(), 20u);
    EXPECT_EQ(other.Frames(), 3);
    EXPECT_EQ(other->FWiring->ControllerCount(), 1);
}

// Where a view shows Area of its picture: whole, in its middle, and as large
// as the view allows (up to its largest zoom).
::testing::AssertionResult ShowsWhole(TImgView32Ex& View, const TFloatRect& Area)
{
    const TFloatRect r = View.BitmapToControlRect(Area);
    const float w = float(View.width()), h = float(View.height());
    const float fill = std::max((r.Right - r.Left) / (w - View.space()), (r.Bottom - r.Top) / (h - View.space()));
    const float off = std::max(std::fabs((r.Left + r.Right) / 2 - (w - 1) / 2), std::fabs((r.Top + r.Bottom) / 2 - (h - 1) / 2));
    if (r.Left >= -1 && r.Top >= -1 && r.Right <= w + 1 && r.Bottom <= h + 1 && off <= 2 &&
        (fill >= 0.98f || View.Scale() == View.MaxScale()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << View.objectName().toStdString() << " " << w << " x " << h << " shows ("
                                         << r.Left << ", " << r.Top << ") - (" << r.Right << ", " << r.Bottom
                                         << ") at zoom " << View.Scale();
}

// Every page shows the whole show whichever way it came: a new layout, an
// opened project or an imported drawing; pages out of sight at the time
// fit once they show.
TEST(SimpleEditionForm, EveryPageFitsItsViewToTheShow)
{
    TScriptedPrompts prompts;
    TFreshHome files;
    const std::string project = files.Dir() + "/fit.zur";
    const std::function<void(TSimpleHost&)> routes[] = {
        [](TSimpleHost& H) { H->CreateGridLayout(10, 5, 25, 0, true, false); },
        [&](TSimpleHost& H) {
            TSimpleHost maker;
            maker->CreateGridLayout(10, 5, 25, 0, true, false);
            maker->SaveProject(project);
            ASSERT_TRUE(H->OpenProject(project));
        },
        [&](TSimpleHost& H) {
            prompts.FileAnswers.push_back(
                std::vector<std::string>{std::string(GLIMORA_FIXTURES) + "/dxf/layout/layout_standalone.dxf"});
            H->Bitpanel2Click();
            ASSERT_FALSE(H->FMovie->PlayData().FPoints.empty());
        },
    };
    int route = 0;
    for (const auto& bring : routes) {
        SCOPED_TRACE(route++);
        TSimpleHost host;
        host->resize(1400, 900);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Host.get()));
        host->SelectLayoutStep();
        bring(host);
        if (::testing::Test::HasFatalFailure())
            return;
        QApplication::processEvents();
        const TFloatRect lamps = ShowExtent(host->FMovie->PlayData());
        // The layout page shows the labels beside the lamps too.
        TFloatRect layout = lamps;
        for (const auto* labels : {&host->FPortLabels, &host->FTextLabels})
            for (const auto& t : *labels)
                layout = JoinExtents(layout, TFloatRect{t->Left, t->Top, t->Left + 2 * t->HalfWidth, t->Top + 2 * t->HalfHeight});
        ASSERT_FALSE(host->FPortLabels.empty());
        EXPECT_TRUE(ShowsWhole(*host->FLayoutView, layout));
        host->SelectVideoStep();
        QApplication::processEvents();
        const TImgViewState& canvas = host->ImgView321->View();
        EXPECT_TRUE(ShowsWhole(*host->ImgView321, TFloatRect{0, 0, float(canvas.ImageWidth), float(canvas.ImageHeight)}));
        host->SelectOutputStep();
        QApplication::processEvents();
        EXPECT_TRUE(ShowsWhole(*host->FOutputView, lamps));
    }
}

TEST(SimpleEditionForm, AProjectWhoseGridNoLayoutTakesIsRefusedAtOnce)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    host->CreateGridLayout(5, 4, 10, 0, true, true);
    host.AddFrames(2);
    const std::string project = host.Dir() + "/grid.zur";
    test::WriteGridProject(project, 12000, 12000);
    ASSERT_LT(std::filesystem::file_size(project), 1024u);
    const size_t points = host->FMovie->PlayData().FPoints.size();
    EXPECT_FALSE(host->OpenProject(project));
    EXPECT_TRUE(Contains(prompts.Shown, LangStr(SProjectPlayDamaged)));
    EXPECT_EQ(host->FDesign->FCols, 5);
    EXPECT_EQ(host->FDesign->FRows, 4);
    EXPECT_EQ(host->FCanvasWidth, 5);
    EXPECT_EQ(host->FMovie->PlayData().FPoints.size(), points);
    EXPECT_EQ(host.Frames(), 2);
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space bound does not hold under the sanitizers";
#else
    EXPECT_EQ(test::RunWithinMemory(size_t(64) << 20, [&] { return host->OpenProject(project) ? 1 : 0; }), 0);
#endif
}

// Shows opened one after the other leave Memhold holding about one; a
// refused open leaves the show in place and nothing of its read.
TEST(SimpleEditionForm, AnOpenLetsGoOfTheShowItReplaces)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    std::vector<std::string> files;
    for (uint32_t n = 0; n < 4; ++n) {
        files.push_back(host.Dir() + "/show" + std::to_string(n) + ".zur");
        test::WriteNoiseShow(files.back(), 300 + n);
    }
    const std::string damaged = host.Dir() + "/damaged.zur";
    test::WriteNoiseShow(damaged, 310);
    test::DamagePlayData(damaged);
    test::TMemholdWatch watch;
    if (!watch.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";

    ASSERT_TRUE(host->OpenProject(files[0]));
    const int64_t one = watch.Held();
    const int64_t resident = watch.Resident();
    ASSERT_GT(one, 3000000);
    for (size_t n = 1; n < files.size(); ++n) {
        ASSERT_TRUE(host->OpenProject(files[n]));
        EXPECT_LE(watch.Held(), one + one / 4) << files[n];
        EXPECT_GE(watch.Held(), one - one / 4) << files[n];
    }
    EXPECT_LE(watch.Resident(), resident + one / 4 + (int64_t(2) << 20));

    const int64_t held = watch.Held();
    const test::Bytes image = test::LayersBytes(*host->FMovie->FFrameData);
    const uint32_t requests = watch.Requests();
    EXPECT_FALSE(host->OpenProject(damaged));
    EXPECT_GT(watch.Requests(), requests) << "the refused read stored no frames";
    EXPECT_EQ(watch.Held(), held);
    EXPECT_EQ(test::LayersBytes(*host->FMovie->FFrameData), image);
    EXPECT_EQ(prompts.Shown.size(), 1u);
}

// A new layout clears the scene's frames, and the store gives them back.
TEST(SimpleEditionForm, ANewLayoutLetsGoOfTheFramesItClears)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    const std::string file = host.Dir() + "/show.zur";
    test::WriteNoiseShow(file, 320, false, 1, 16);
    test::TMemholdWatch watch;
    if (!watch.Used())
        GTEST_SKIP() << "frames do not go to Memhold on this host";
    ASSERT_TRUE(host->OpenProject(file));
    TSection* scene = host->CurrentSection();
    ASSERT_NE(scene, nullptr);
    const int64_t before = watch.Held();
    // Frames of noise, which no codec shrinks, added to the scene.
    std::mt19937 noise(9);
    for (int n = 0; n < 16; ++n) {
        auto* f = new TFrameData(scene->FrameWidth, scene->FrameHeight);
        for (size_t i = 0; i < f->ByteSize(); ++i)
            f->Bits[i] = uint8_t(noise());
        scene->AddFrame(f);
    }
    dynamic_cast<TSectionCompress&>(*scene).CommitFrame();
    const int64_t added = watch.Held() - before;
    ASSERT_GT(added, 16 * int64_t(scene->FrameWidth) * scene->FrameHeight * 3 * 9 / 10);
    // The changed show is let go unsaved.
    prompts.Answers = {TPromptAnswer::No};
    host->CreateGridLayout(3, 3, 9, 0, true, false);
    ASSERT_EQ(host->CurrentSection()->Count(), 0);
    EXPECT_LE(watch.Held(), before);
}

// The simple edition's open of a damaged project: refused with its reason and
// the show as it was, or opened with the part it skipped named; the file
// itself is left as it was.
TEST(SimpleEditionForm, ADamagedProjectIsRefusedOrOpensWithWhatItSkippedNamed)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    host->CreateGridLayout(5, 4, 10, 0, true, true);
    host.AddFrames(3);
    const std::string saved = host.Dir() + "/saved.zur";
    host->SaveProject(saved);
    const std::vector<uint8_t> good = ReadFileBytes(saved);
    const size_t entry0 = TQXFile::HeaderSize + 8;
    const size_t entry3 = entry0 + size_t(TQXFile::IndexEntrySize) * 3;
    struct TRow {
        const char* Name;
        size_t At;
        uint32_t Value;
        bool Opens;
        // The box in each language: Simplified Chinese, English, Traditional
        // Chinese.
        std::vector<std::string> Texts;
    };
    const std::vector<TRow> rows = {
        {"layer count -1",
         size_t(test::U32At(good, entry3)) + 4,
         0xFFFFFFFF,
         false,
         {"项目文件已损坏，没有打开：其中的图层部分（节目的帧）无法完整读取",
          "The project is damaged and was not opened: its layer stack (the show's frames) cannot be read whole",
          "專案檔案已損壞，沒有開啟：其中的圖層部分（節目的幀）無法完整讀取"}},
        // The show's frames failing their checksum are not put in place; the
        // checked block, which holds nothing of the show, is left out.
        {"layer part failing its index checksum",
         entry3 + 8,
         0x12345678,
         false,
         {"项目文件已损坏，没有打开：其中的图层部分（节目的帧）无法完整读取",
          "The project is damaged and was not opened: its layer stack (the show's frames) cannot be read whole",
          "專案檔案已損壞，沒有開啟：其中的圖層部分（節目的幀）無法完整讀取"}},
        {"checked block failing its index checksum",
         entry0 + 8,
         0x12345678,
         true,
         {"文件部分损坏，以下内容未读入：校验块", "The file is partly damaged. These parts were not read: Checked block",
          "檔案部分損壞，以下內容未讀入：校驗塊"}},
    };
    for (int32_t language : {0, 1, 2}) {
        host->SetLanguage(language);
        for (const TRow& r : rows) {
            SCOPED_TRACE(std::string(r.Name) + ", language " + std::to_string(language));
            // The show the open meets: two frames more than the file holds.
            host->OpenProject(saved);
            host.AddFrames(2);
            std::vector<uint8_t> bytes = good;
            test::PutU32(bytes, r.At, r.Value);
            const std::string path = host.Dir() + "/opened.zur";
            WriteFileBytes(path, bytes);
            prompts.Shown.clear();
            EXPECT_EQ(host->OpenProject(path), r.Opens);
            ASSERT_EQ(prompts.Shown.size(), 1u);
            EXPECT_EQ(prompts.Shown[0].Text, r.Texts[size_t(language)]);
            if (!r.Opens) {
                EXPECT_EQ(host.Frames(), 5);
            }
            EXPECT_EQ(ReadFileBytes(path), bytes);
        }
    }
    host->SetLanguage(0);
}

TEST(SimpleEditionForm, ClosingAModifiedShowSavesItForNextTime)
{
    TSimpleHost host;
    host->CreateGridLayout(3, 3, 9, 0, true, false);
    EXPECT_TRUE(host->FModified);
    const std::string autosave = host->FDefaultProjectPath;
    host->close();
    EXPECT_TRUE(FileExists(autosave));
    TSimpleHost again;
    ASSERT_TRUE(again->OpenProject(autosave));
    EXPECT_EQ(again->FMovie->PlayData().FPoints.size(), 9u);
}

TEST(SimpleEditionForm, TitleNamesTheFileTheShowLastCameFromOrWentTo)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    const std::string drawing = std::string(GLIMORA_FIXTURES) + "/dxf/layout/layout_standalone.dxf";
    prompts.FileAnswers.push_back(std::vector<std::string>{drawing});
    host->Bitpanel2Click();
    ASSERT_EQ(host->windowTitle().toStdString(), "[" + drawing + "]");

    // Saved as a project, the show is that file now.
    const std::string project = host.Dir() + "/show.zur";
    prompts.FileAnswers.push_back(std::vector<std::string>{project});
    host->btpnl11Click();
    ASSERT_TRUE(FileExists(project));
    EXPECT_EQ(host->windowTitle().toStdString(), "[" + project + "]");
    // The window has no frame: the strip at its top is the title the user sees.
    EXPECT_TRUE(host->lbl1->text().endsWith(QStringLiteral("[show.zur]"))) << host->lbl1->text().toStdString();
    // Only a copy of one scene goes to a VID document.
    host->SaveDialog1.FilterIndex = 2;
    prompts.FileAnswers.push_back(std::vector<std::string>{host.Dir() + "/scene.vid"});
    host->btpnl11Click();
    EXPECT_EQ(host->windowTitle().toStdString(), "[" + project + "]");

    TSimpleHost other;
    prompts.FileAnswers.push_back(std::vector<std::string>{project});
    other->btpnl7Click();
    EXPECT_EQ(other->windowTitle().toStdString(), "[" + project + "]");
    EXPECT_TRUE(other->lbl1->text().endsWith(QStringLiteral("[show.zur]"))) << other->lbl1->text().toStdString();
    other->SetLanguage(1);
    EXPECT_EQ(other->windowTitle().toStdString(), "[" + project + "]") << "kept across a language switch";
    EXPECT_TRUE(other->lbl1->text().endsWith(QStringLiteral("[show.zur]"))) << "kept across a language switch";
    EXPECT_TRUE(other->lbl1->text().contains(QStringLiteral("[ver "))) << other->lbl1->text().toStdString();
    // A file that is refused leaves the show, and its name, as they were.
    const std::string bad = host.Dir() + "/bad.zur";
    std::ofstream(bad) << "damaged";
    prompts.FileAnswers.push_back(std::vector<std::string>{bad});
    other->btpnl7Click();
    EXPECT_EQ(other->windowTitle().toStdString(), "[" + project + "]");
}

TEST(SimpleEditionForm, ScuLayoutLeavesEmptyPortsUnlabelled)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    // Two ports of two lamps; ports 3 and 4 stay empty.
    host->CreateGridLayout(4, 1, 2, 0, true, false);
    const std::string scu = host.Dir() + "/four.scu";
    SaveScuFile(*host->FWiring, scu);

    TSimpleHost other;
    prompts.FileAnswers.push_back(std::vector<std::string>{scu});
    other->Bitpanel2Click();
    const TPlayData& pd = other->FMovie->PlayData();
    EXPECT_EQ(pd.FPoints.size(), 4u);
    const auto labels = other->FWiring->PortLabels();
    ASSERT_EQ(labels->size(), 4u);
    EXPECT_EQ(pd.FLabels, (std::vector<std::string>{(*labels)[0], (*labels)[1]}));
    EXPECT_EQ(pd.FLabelPoints.size(), 2u);
    EXPECT_EQ(other->FPortLabels.size(), 2u);
    EXPECT_EQ(other->windowTitle().toStdString(), "[" + scu + "]");
    other->SetLanguage(1);
    EXPECT_EQ(other->lbl5->text().toStdString(), "Import layout");
    EXPECT_EQ(other->windowTitle().toStdString(), "[" + scu + "]") << "kept across a language switch";
    EXPECT_TRUE(other->FModified);

    // A damaged file is named and changes nothing.
    const std::string bad = host.Dir() + "/bad.scu";
    std::ofstream(bad) << "damaged";
    prompts.FileAnswers.push_back(std::vector<std::string>{bad});
    other->Bitpanel2Click();
    EXPECT_TRUE(Contains(prompts.Shown, LangStr(SFileFormatError)));
    EXPECT_EQ(other->FMovie->PlayData().FPoints.size(), 4u);

    // So is one whose controller count is -1: read as none, it would empty
    // the layout with nothing said.
    std::vector<uint8_t> negative = ReadFileBytes(scu);
    test::PutU32(negative, 15, 0xFFFFFFFF);
    WriteFileBytes(bad, negative);
    prompts.Shown.clear();
    prompts.FileAnswers.push_back(std::vector<std::string>{bad});
    other->Bitpanel2Click();
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, LangStr(SFileFormatError));
    EXPECT_EQ(other->FMovie->PlayData().FPoints.size(), 4u);
    EXPECT_EQ(ReadFileBytes(bad), negative);

    // One that cannot be read at all says why.
    prompts.Shown.clear();
    prompts.FileAnswers.push_back(std::vector<std::string>{host.Dir() + "/gone.scu"});
    other->Bitpanel2Click();
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_NE(prompts.Shown[0].Text.find(LangStr(SErrNoEntry)), std::string::npos) << prompts.Shown[0].Text;
    EXPECT_EQ(other->FMovie->PlayData().FPoints.size(), 4u);
}

TEST(SimpleEditionForm, PortCapacityMenuWarnsAbove512AndSetsAnyway)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    host->CreateGridLayout(30, 20, 600, 0, true, false);
    host->N5121Click();
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, LangStr(SComMaxCount));
    EXPECT_EQ(prompts.Shown[0].Caption, LangStr(SError));
    for (const TCom* port : host->FWiring->Coms())
        EXPECT_EQ(port->FCapacity, 512);
    EXPECT_TRUE(host->N5121->isChecked());
    host->N10241Click();
    for (const TCom* port : host->FWiring->Coms())
        EXPECT_EQ(port->FCapacity, 1024);
    EXPECT_TRUE(host->N10241->isChecked());
    EXPECT_FALSE(host->N5121->isChecked());
}

TEST(SimpleEditionForm, WiringPictureIsWrittenOnlyWithWires)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    const std::string picture = host.Dir() + "/wiring.bmp";
    prompts.FileAnswers.push_back(std::vector<std::string>{picture});
    host->Bitpanel5Click();
    EXPECT_TRUE(prompts.FileDialogs.empty()) << "no wires, no dialog";
    host->CreateGridLayout(3, 2, 6, 0, true, false);
    host->Bitpanel5Click();
    QImage saved(QString::fromStdString(picture));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(30, 20));
    EXPECT_EQ(saved.pixel(5, 5), qRgb(255, 0, 0)) << "the first port's colour";
}

TEST(SimpleEditionForm, DrawingThatCannotBeReadLeavesTheShow)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    host->CreateGridLayout(5, 2, 10, 0, true, false);
    host.AddFrames(2);
    const std::string bad = host.Dir() + "/broken.dxf";
    std::ofstream(bad) << "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n-5\n";
    prompts.FileAnswers.push_back(std::vector<std::string>{bad});
    host->Bitpanel2Click();
    EXPECT_FALSE(prompts.Shown.empty()) << "the failure is named";
    EXPECT_EQ(host->FMovie->PlayData().FPoints.size(), 10u);
    EXPECT_EQ(host->FWiring->ControllerCount(), 1);
    EXPECT_EQ(host.Frames(), 2);
    EXPECT_EQ(host->tv1->topLevelItemCount(), 1);
}

// Every way the simple edition replaces its layout asks before anything
// goes: the save question for a changed show, before any dialog opens; the
// frames question for a saved one with frames, once the new layout is known.
// The declining answer keeps the show; the other lets the new layout in.
TEST(SimpleEditionForm, EveryLayoutReplacementAsksAndTheDecliningAnswerKeepsTheShow)
{
    const std::string dxf = std::string(GLIMORA_FIXTURES) + "/dxf/layout/layout_standalone.dxf";
    const std::string scu = std::string(GLIMORA_FIXTURES) + "/layout/example.scu";
    struct TPath {
        const char* Name;
        std::function<void(TSimpleHost&, TScriptedPrompts&)> Act;
    };
    const std::vector<TPath> paths = {
        {"the grid generator", [](TSimpleHost& H, TScriptedPrompts&) { H->CreateGridLayout(4, 4, 16, 0, true, false); }},
        {"the grid dialog's OK",
         [](TSimpleHost& H, TScriptedPrompts&) {
             H.OnModal = [](QDialog& D) {
                 auto& grid = static_cast<TlineFrm&>(D);
                 grid.se1->setValue(4);
                 grid.se2->setValue(4);
                 grid.btn1Click();
                 return 1;
             };
             H->Bitpanel4Click();
         }},
        {"a drawing from the layout page",
         [&](TSimpleHost& H, TScriptedPrompts& P) {
             P.FileAnswers = {std::vector<std::string>{dxf}};
             H->Bitpanel2Click();
         }},
        {"a layout file from the layout page",
         [&](TSimpleHost& H, TScriptedPrompts& P) {
             P.FileAnswers = {std::vector<std::string>{scu}};
             H->Bitpanel2Click();
         }},
    };
    struct TState {
        const char* Name;
        bool Saved;
        std::string Question;
        TPromptAnswer Decline, Accept;
    };
    const std::vector<TState> states = {
        {"changed", false, std::string(LangStr(SSaveCurrentFile)), TPromptAnswer::Cancel, TPromptAnswer::No},
        {"saved, with frames", true, "修改将清除现有的 4 帧，是否确定修改?", TPromptAnswer::No, TPromptAnswer::Yes},
    };
    // One simple edition per process: each case starts over from a saved
    // show, which the first grid of 3 x 3 replaces on Yes.
    TSimpleHost host;
    TScriptedPrompts prompts;
    for (const TPath& path : paths)
        for (const TState& state : states) {
            SCOPED_TRACE(std::string(path.Name) + ", " + state.Name);
            host->SaveSimpleProject(host.Dir() + "/start.zur");
            prompts.Answers = {TPromptAnswer::Yes};
            host->CreateGridLayout(3, 3, 9, 0, true, false);
            host.AddFrames(4);
            if (state.Saved)
                host->SaveSimpleProject(host.Dir() + "/kept.zur");
            prompts.Shown.clear();
            ASSERT_EQ(host->ShowModified(), !state.Saved);
            const test::Bytes wiring = test::WiringBytes(*host->FWiring);
            const std::pair canvas{host->CanvasWidth(), host->CanvasHeight()};
            host.Dialogs.clear();

            prompts.Answers = {state.Decline};
            path.Act(host, prompts);
            ASSERT_EQ(prompts.Shown.size(), 1u);
            EXPECT_EQ(prompts.Shown[0].Text, state.Question);
            if (!state.Saved) {
                EXPECT_TRUE(host.Dialogs.empty()) << "the save question comes before a dialog opens";
            }
            EXPECT_EQ(host.Frames(), 4);
            EXPECT_EQ(host->FMovie->PlayData().FPoints.size(), 9u);
            EXPECT_EQ(test::WiringBytes(*host->FWiring), wiring);
            EXPECT_EQ(std::pair(host->CanvasWidth(), host->CanvasHeight()), canvas) << "the importers' canvas";
            EXPECT_EQ(host->ShowModified(), !state.Saved);

            prompts.Shown.clear();
            prompts.Answers = {state.Accept};
            path.Act(host, prompts);
            EXPECT_EQ(prompts.Shown.size(), 1u) << "asked once";
            EXPECT_EQ(host.Frames(), 0);
            EXPECT_NE(host->FMovie->PlayData().FPoints.size(), 9u);
            EXPECT_NE(test::WiringBytes(*host->FWiring), wiring);
            // The title names no project the new show is not.
            EXPECT_FALSE(host->lbl1->text().contains(QStringLiteral(".zur"))) << host->lbl1->text().toStdString();
        }
}

TEST(SimpleEditionForm, FrameCaptionsFollowTheLanguageAndGoWithTheFrames)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    host->CreateGridLayout(3, 3, 9, 0, true, false);
    host.AddFrames(8);
    host->bitScrollBar1->SetPosition(6);
    host->BitScrollBar2Change();
    const std::string output = Format(LangStr(SFrameInfo), {int64_t(host->BitScrollBar2->Position())});
    ASSERT_EQ(host->lbl3->text().toStdString(), output);
    const std::vector<std::pair<int32_t, std::string>> languages = {{1, "Frame 6"}, {2, "第6 幀"}, {0, "第6 帧"}};
    for (const auto& [language, caption] : languages) {
        host->SetLanguage(language);
        EXPECT_EQ(host->Label1->text().toStdString(), caption) << language;
        EXPECT_EQ(host->lbl3->text().toStdString(),
                  Format(LangStr(SFrameInfo), {int64_t(host->BitScrollBar2->Position())}))
            << language;
    }
    // A drawing taken in place of the layout drops every frame: none is left to name.
    prompts.Answers = {TPromptAnswer::No};
    host->ImportDxfLayoutSimple(std::string(GLIMORA_FIXTURES) + "/dxf/layout/layout_standalone.dxf");
    ASSERT_EQ(host.Frames(), 0);
    EXPECT_TRUE(host->Label1->text().isEmpty()) << host->Label1->text().toStdString();
}

TEST(SimpleEditionForm, SettingsLeadBackToTheAdvancedEdition)
{
    TSimpleHost host("[Language]\nShowVantle=1\nID=0\n");
    host->Start();
    QApplication::processEvents();
    // The switch to the advanced window keeps its level rule.
    EXPECT_FALSE(host->BitCheckBox1->isVisible());
    auto* setupButton = host->findChild<TBitpanel*>("btnSetup");
    ASSERT_NE(setupButton, nullptr);
    ASSERT_TRUE(setupButton->isVisible());
    EXPECT_EQ(setupButton->Caption().toStdString(), "设置");
    host.OnModal = [](QDialog& D) {
        auto* setup = qobject_cast<TSetupFrm*>(&D);
        if (setup == nullptr)
            return 0;
        EXPECT_TRUE(setup->chk1->isChecked()) << "the box that made this the simple edition";
        setup->chk1->setChecked(false);
        setup->btn1->click();
        return setup->result();
    };
    QTest::mouseClick(setupButton, Qt::LeftButton);
    ASSERT_EQ(host.Dialogs.size(), 1u);
    EXPECT_FALSE(TSettings(TSettings::DefaultFileName()).FShowVantle) << "the next start is the advanced edition";
}

// The per-user file the close saves to is a file like any other: saved
// under its own name, or another that reaches it, it is the show's file.
TEST(SimpleEditionForm, SavingAsTheAutosaveKeepsTheFileJustWritten)
{
    TSimpleHost host;
    TScriptedPrompts prompts;
    const std::string autosave = host->FDefaultProjectPath;
    ForceDirectories(ExtractFilePath(autosave));
    for (const bool throughDot : {false, true})
        for (const bool present : {false, true}) {
            SCOPED_TRACE(std::string(throughDot ? "through ./" : "its own name") + (present ? ", present" : ""));
            std::filesystem::remove(autosave);
            if (present)
                std::ofstream(autosave) << "an older show";
            // Yes drops the frames of the case before, Yes replaces the older show.
            prompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Yes};
            host->CreateGridLayout(3, 3, 9, 0, true, false);
            host.AddFrames(2);
            const std::string name = throughDot ? ExtractFilePath(autosave) + "./" + ExtractFileName(autosave) : autosave;
            prompts.FileAnswers = {std::vector<std::string>{name}};
            host->btpnl11Click();
            ASSERT_TRUE(FileExists(autosave));
            host->close();
            ASSERT_TRUE(host->OpenProject(autosave));
            EXPECT_EQ(host->FMovie->PlayData().FPoints.size(), 9u);
            EXPECT_EQ(host.Frames(), 2);
        }
}

namespace {

// One run of the simple edition over the per-user folder Home, up to the
// point where the window is on screen.
std::unique_ptr<TMainFrm> StartSimpleEdition()
{
    auto host = std::make_unique<TMainFrm>();
    host->Start();
    return host;
}

}  // namespace

TEST(SimpleEditionForm, ClosedTwiceWithTwoShowsNothingIsLost)
{
    TFreshHome home;
    std::ofstream(home.Dir() + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
    TScriptedPrompts prompts;
    std::string autosave;
    {
        // The first run makes show A and is closed: A goes to the per-user file.
        auto run = StartSimpleEdition();
        autosave = run->FDefaultProjectPath;
        run->CreateGridLayout(3, 3, 9, 0, true, false);
        EXPECT_TRUE(run->close());
        ASSERT_TRUE(FileExists(autosave));
    }
    const std::string a = home.Dir() + "/a.zur";
    {
        // The next run starts with A and says where it is; a show put in its
        // place asks first (saved as a.zur here).
        auto run = StartSimpleEdition();
        EXPECT_EQ(run->FMovie->PlayData().FPoints.size(), 9u);
        EXPECT_EQ(run->windowTitle().toStdString(), "[" + autosave + "]");
        prompts.Answers = {TPromptAnswer::Yes};
        prompts.FileAnswers = {std::vector<std::string>{a}, std::nullopt};
        run->btpnl7Click();
        ASSERT_TRUE(FileExists(a));
        // Show B, then the second close.
        run->CreateGridLayout(4, 4, 16, 0, true, false);
        EXPECT_TRUE(run->close());
    }
    {
        auto run = StartSimpleEdition();
        EXPECT_EQ(run->FMovie->PlayData().FPoints.size(), 16u) << "show B came back";
        EXPECT_TRUE(run->close());
    }
    TMainFrm last;
    ASSERT_TRUE(last.OpenProject(a));
    EXPECT_EQ(last.FMovie->PlayData().FPoints.size(), 9u) << "show A is kept";
    ASSERT_TRUE(last.OpenProject(autosave));
    EXPECT_EQ(last.FMovie->PlayData().FPoints.size(), 16u) << "show B is kept";
}

TEST(SimpleEditionForm, AnAutosaveTheStartCannotReadIsNeverWrittenOverUnasked)
{
    TFreshHome home;
    std::ofstream(home.Dir() + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
    TScriptedPrompts prompts;
    const std::string kept = "not a show this program can read";
    const std::string elsewhere = home.Dir() + "/mine.zur";
    // The answer to the close's question: No drops the new show, Yes saves it elsewhere.
    for (const TPromptAnswer answer : {TPromptAnswer::No, TPromptAnswer::Yes}) {
        auto run = std::make_unique<TMainFrm>();
        const std::string autosave = run->FDefaultProjectPath;
        ForceDirectories(ExtractFilePath(autosave));
        std::ofstream(autosave) << kept;
        prompts.Shown.clear();
        run->Start();
        EXPECT_TRUE(Contains(prompts.Shown, LangStr(SProjectNotProject)));
        run->CreateGridLayout(3, 3, 9, 0, true, false);
        prompts.Answers = {answer};
        prompts.FileAnswers = {std::vector<std::string>{elsewhere}};
        EXPECT_TRUE(run->close());
        EXPECT_TRUE(Contains(prompts.Shown, LangStr(SSaveCurrentFile)));
        EXPECT_EQ(FileText(autosave), kept);
        EXPECT_EQ(FileExists(elsewhere), answer == TPromptAnswer::Yes);
    }
}

// Two runs of the same user at once: the one that closes last finds the
// show of the other in the per-user file, which it never brought back, and
// asks instead of writing over it.
TEST(SimpleEditionForm, TwoRunsAtOnceNeverWriteOverEachOthersShow)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "both brought back an earlier show" : "nothing there at the start");
        TFreshHome home;
        std::ofstream(home.Dir() + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
        TScriptedPrompts prompts;
        if (earlier) {
            auto run = StartSimpleEdition();
            run->CreateGridLayout(2, 2, 4, 0, true, false);
            ASSERT_TRUE(run->close());
        }
        auto first = StartSimpleEdition();
        auto second = StartSimpleEdition();
        const std::string autosave = first->FDefaultProjectPath;
        // No: the show brought back is dropped for the new layout.
        prompts.Answers = {TPromptAnswer::No, TPromptAnswer::No};
        first->CreateGridLayout(3, 3, 9, 0, true, false);
        second->CreateGridLayout(4, 4, 16, 0, true, false);
        EXPECT_TRUE(first->close());
        prompts.Shown.clear();
        // No: the second run's show is dropped, the first's stays.
        prompts.Answers = {TPromptAnswer::No};
        EXPECT_TRUE(second->close());
        EXPECT_TRUE(Contains(prompts.Shown, LangStr(SSaveCurrentFile)));
        first.reset();
        second.reset();
        auto next = StartSimpleEdition();
        EXPECT_EQ(next->FMovie->PlayData().FPoints.size(), 9u) << "the first run's show came back";
    }
}

// Two runs of the same user at once, ended by a session end while the
// second's close question is up (the per-user file holds the first's show):
// the second's show is kept beside it, and the next starts bring back both,
// the newest first.
TEST(SimpleEditionForm, AnUnaskedEndAtTheCloseQuestionKeepsTheShowBesideTheOtherRuns)
{
    TFreshHome home;
    std::ofstream(home.Dir() + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
    // The end arrives while the question waits for an answer.
    struct TEndAtQuestion : TScriptedPrompts {
        std::function<void()> End;
        TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption, TPromptButtons Buttons,
                                 TPromptIcon Icon) override
        {
            if (End)
                std::exchange(End, nullptr)();
            return TScriptedPrompts::MessageBox(Text, Caption, Buttons, Icon);
        }
    } prompts;
    auto first = StartSimpleEdition();
    auto second = StartSimpleEdition();
    first->CreateGridLayout(3, 3, 9, 0, true, false);
    second->CreateGridLayout(4, 4, 16, 0, true, false);
    EXPECT_TRUE(first->close());
    first.reset();
    bool kept = false;
    prompts.End = [&] { kept = second->KeepShowsUnasked(); };
    prompts.Answers = {TPromptAnswer::Cancel};
    EXPECT_FALSE(second->close());
    EXPECT_TRUE(kept);
    second.reset();

    prompts.Answers.clear();
    prompts.Shown.clear();
    auto next = StartSimpleEdition();
    EXPECT_EQ(next->FMovie->PlayData().FPoints.size(), 16u) << "the second run's show came back first";
    // With word that the first's waits too, and that a second start brings
    // it back now; as one does.
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{WaitingShowsText(0, true)});
    {
        auto beside = StartSimpleEdition();
        EXPECT_EQ(beside->FMovie->PlayData().FPoints.size(), 9u) << "the first run's show, at a second start";
        EXPECT_TRUE(beside->close());
    }
    prompts.Shown.clear();
    // The per-user file still holds the first's show: the close asks, and No
    // lets this one go.
    prompts.Answers = {TPromptAnswer::No};
    EXPECT_TRUE(next->close());
    EXPECT_TRUE(Contains(prompts.Shown, LangStr(SSaveCurrentFile)));
    next.reset();
    auto after = StartSimpleEdition();
    EXPECT_EQ(after->FMovie->PlayData().FPoints.size(), 9u) << "then the first run's";
    after.reset();
    // The block store keeps its file in the home that goes with this test.
    FinalizeBlockStore();
}

// What the simple edition writes on its own into the per-user folder (the
// show an orderly close keeps there, one a run beside it keeps at an unasked
// end) is the user's alone whatever the umask lets others read, also where
// others may look into that folder; a show the user saves to a file of their
// choice gets the umask's modes.
TEST(SimpleEditionForm, WhatItKeepsOnItsOwnIsTheUsersAlone)
{
    TFreshHome home;
    const TUmaskScope umask(022);
    ASSERT_EQ(::chmod(home.Dir().c_str(), 0755), 0);
    std::ofstream(home.Dir() + "/Glimora.ini") << "[Language]\nShowVantle=1\n";
    TScriptedPrompts prompts;
    auto first = StartSimpleEdition();
    auto second = StartSimpleEdition();
    ASSERT_TRUE(PrivateFolder(ExtractFilePath(first->FDefaultProjectPath)));
    first->CreateGridLayout(3, 3, 9, 0, true, false);
    second->CreateGridLayout(4, 4, 16, 0, true, false);
    EXPECT_TRUE(first->close());
    first.reset();
    EXPECT_TRUE(second->KeepShowsUnasked());
    std::vector<std::string> written = {second->FDefaultProjectPath};
    for (const auto& e : std::filesystem::directory_iterator(ExtractFilePath(second->FDefaultProjectPath)))
        if (const std::string name = e.path().filename().string();
            name.rfind("Glimora-", 0) == 0 && e.path().extension() == ".zur")
            written.push_back(e.path().string());
    ASSERT_EQ(written.size(), 2u) << "the closed run's show and the one kept beside it";
    for (const std::string& w : written) {
        EXPECT_EQ(PermissionsOf(w), 0600) << w;
        EXPECT_FALSE(AnotherUserReads(w)) << w;
    }
    const std::string chosen = home.Dir() + "/chosen.zur";
    second->SaveSimpleProject(chosen);
    EXPECT_EQ(PermissionsOf(chosen), 0644);
    EXPECT_TRUE(AnotherUserReads(chosen));
    second.reset();
    FinalizeBlockStore();
}
