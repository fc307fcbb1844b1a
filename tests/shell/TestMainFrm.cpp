/*
 * Tests of the host window TMainFrm, in its simple edition (ShowVantle=1) and the advanced one,
 * each against a fresh per-user folder whose Glimora.ini a THostHome may seed before the host is
 * built. A test constructs the host, then calls Start, Timer3Timer, SetLanguage, close or the tree
 * panel methods directly and checks widgets, settings, prompts and saved files. TScriptedPrompts
 * records the message boxes and supplies scripted answers. TRecordingTargets takes the place of
 * the start step's targets, so that step can be watched without opening anything. In every test
 * that builds a host, the home is declared before it, so the folder outlives the host.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

#include "FreshHome.h"
#include "TestProjectShow.h"
#include "ScriptedPrompts.h"
#include "controls/ImgView32Ex.h"
#include "controls/Panels.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "shell/BuildVersion.h"
#include "shell/LanguageManager.h"
#include "layout/editor/Line.h"
#include "layout/editor/LineModel.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"
#include "shell/fileMovie.h"
#include "sources/pattern_editor/Design2DFrame.h"

using namespace glimora;

namespace {

// A fresh per-user folder whose settings file holds Text before the host opens it.
class THostHome {
public:
    // Seeds the settings file before any host exists, because the host reads Glimora.ini while it
    // is constructed. An empty Text writes nothing. The std::ofstream temporary is closed at the
    // end of its full expression, so the file is complete on disk when the constructor returns.
    explicit THostHome(const std::string& Text = {})
    {
        if (!Text.empty())
            std::ofstream(FHome.Dir() + "/Glimora.ini") << Text;
    }
    const std::string& Dir() const { return FHome.Dir(); }

private:
    TFreshHome FHome;
};

class TRecordingTargets : public TStartTargets {
public:
    explicit TRecordingTargets(TMainFrm& Host) : FHost(Host) {}
    std::vector<std::string> Calls;
    bool ShowAdvancedWindow() override { return false; }
    bool LayoutEditorExists() override { return true; }
    void OpenProject(const std::string& F) override { Calls.push_back("OpenProject " + F); }
    void LoadLayoutFile(const std::string& F) override { Calls.push_back("LoadLayoutFile " + F); }
    void NewLayout() override { Calls.push_back("NewLayout"); }
    void HideHost() override { FHost.hide(); }

private:
    // Held by reference. In the start-step test the targets are declared after the host, so they
    // are destroyed before it.
    TMainFrm& FHost;
};

// The exact text appended to a title that has no bracket: two spaces, "[ver ", the build's
// VersionText and "]". The expected titles in these tests are built from it.
const std::string VersionSuffix = std::string("  [ver ") + build_version::VersionText + "]";

}  // namespace

TEST(MainFrm, CreationMakesTheSharedObjects)
{
    THostHome home;
    TMainFrm host;
    EXPECT_EQ(MainFrm, &host);
    // Settings() hands back the host's own ini object, whose file is this home's Glimora.ini, so
    // settings read through it come from the seeded folder.
    EXPECT_EQ(&Settings(), host.FIniFile.get());
    EXPECT_EQ(host.FIniFile->IniFile()->FileName(), home.Dir() + "/Glimora.ini");
    EXPECT_EQ(host.FDefaultProjectPath, UserDataDir() + "Glimora.zur");
    EXPECT_EQ(host.OpenDialog1.InitialDir, ProgramDir() + "DXF");

    // A new host holds one layer, and the current layer is its first visible one: 205 x 154 cells
    // of 10 x 10 with two sections. The design grid mirrors those 205 columns and 154 rows.
    ASSERT_EQ(host.FLayers->Count(), 1);
    ASSERT_EQ(host.FCurrentLayer, host.FLayers->GetFirstVisibleLayer());
    EXPECT_EQ(host.FCurrentLayer->Count(), 2);
    EXPECT_EQ(host.FCurrentLayer->Width, 205);
    EXPECT_EQ(host.FCurrentLayer->Height, 154);
    EXPECT_EQ(host.FCurrentLayer->CellWidth, 10);
    EXPECT_EQ(host.FCurrentLayer->CellHeight, 10);
    EXPECT_EQ(host.FDesign->FCols, 205);
    EXPECT_EQ(host.FDesign->FRows, 154);
    EXPECT_EQ(host.FDesign->View(), host.ImgView321);
    EXPECT_EQ(host.FMovie->FControllerSet, host.FWiring.get());
    EXPECT_NE(host.FDXF, nullptr);
    EXPECT_NE(host.FTextFactory, nullptr);
    // The tree panel starts collapsed to one pixel. ExpandTreePanel widens it to 240, as the tree
    // panel test shows.
    EXPECT_EQ(host.pnl8->width(), 1);
    // In the advanced edition Timer3 runs the start step every 100 ms from creation on. With
    // ShowVantle=1 it is not started at all.
    EXPECT_TRUE(host.Timer3->isActive());
    EXPECT_EQ(host.Timer3->interval(), 100);
    EXPECT_TRUE(host.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(host.FVersionText, build_version::VersionText);
}

TEST(MainFrm, VersionIsTheBuildDateLessThe2014Years)
{
    // VersionText is the build year less 2014, then the month and day without zero padding.
    // LastCompiledTime begins with the zero-padded year/month/day and a space, 11 characters in
    // all. A Month of 3 is "3" in the first and "03" in the second.
    std::string expected = std::to_string(build_version::Year - 2014) + "." + std::to_string(build_version::Month) +
                           "." + std::to_string(build_version::Day);
    EXPECT_EQ(build_version::VersionText, expected);
    // The 16 bytes hold the 11 written characters and the terminator.
    char date[16];
    std::snprintf(date, sizeof(date), "%04d/%02d/%02d ", build_version::Year, build_version::Month,
                  build_version::Day);
    EXPECT_EQ(std::string(build_version::LastCompiledTime).substr(0, 11), date);
}

TEST(MainFrm, SimpleEditionKeepsTheHostOnScreen)
{
    // ShowVantle=1 under [Language] selects the simple edition. The start timer stays off, and
    // Start alone shows the host maximised, sets FShown and leaves lm1 set.
    THostHome home("[Language]\nShowVantle=1\n");
    TMainFrm host;
    EXPECT_FALSE(host.Timer3->isActive());
    host.Start();
    EXPECT_TRUE(host.isVisible());
    EXPECT_TRUE(host.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(host.FShown);
    EXPECT_NE(host.lm1, nullptr);
}

TEST(MainFrm, TitleGetsTheVersionOnlyWithoutABracket)
{
    THostHome home;
    TMainFrm host;
    const struct {
        const char* Before;
        std::string After;
    } cases[] = {
        {"Glimora", "Glimora" + VersionSuffix},
        {"Glimora [beta]", "Glimora [beta]"},
        {"", VersionSuffix},
    };
    // Each title is updated twice. The first update appends VersionSuffix only when there is no
    // bracket; the second then finds the bracket the first added and leaves the title alone.
    // "Glimora" gains the suffix, "Glimora [beta]" is untouched, and an empty title becomes the
    // suffix alone.
    for (const auto& c : cases) {
        host.lbl1->setText(QString::fromUtf8(c.Before));
        host.UpdateTitle();
        EXPECT_EQ(host.lbl1->text().toStdString(), c.After);
        host.UpdateTitle();
        EXPECT_EQ(host.lbl1->text().toStdString(), c.After) << "a second update appends nothing";
    }
}

TEST(MainFrm, FirstShowWorkRunsOnce)
{
    THostHome home("[Language]\nShowVantle=1\nID=0\n");
    TMainFrm host;
    host.Start();
    // Start sets the title of language index 0, followed by the suffix and two trailing spaces.
    EXPECT_EQ(host.lbl1->text().toStdString(), "Glimora 灯光控制软件" + VersionSuffix + "  ");
    host.lbl1->setText("changed");
    // Hiding and showing the host again sends a second show event. The title set by hand survives,
    // so the first-show work does not run a second time.
    host.hide();
    host.show();
    EXPECT_EQ(host.lbl1->text().toStdString(), "changed");
}

TEST(MainFrm, AFolderOthersMayWriteIsNotReadAndIsNamedOnce)
{
    // Values the seeded file would turn on. The checks below find neither in force, because the
    // file is not read.
    THostHome home("[Main]\nDataBuckFile=3\n[Language]\nShowVantle=1\n");
    // Mode 0777 lets any user write the home folder. The host then keeps its settings and default
    // project in another folder that PrivateFolder accepts, and its warning names the home folder.
    ASSERT_EQ(::chmod(home.Dir().c_str(), 0777), 0);
    TScriptedPrompts prompts;
    std::string standIn;
    // Two hosts in turn share one TScriptedPrompts, so the single recorded prompt shows that the
    // second host did not warn again.
    for (int run = 0; run < 2; ++run) {
        TMainFrm host;
        host.Start();
        standIn = ExtractFilePath(host.FIniFile->IniFile()->FileName());
        EXPECT_NE(standIn, home.Dir() + "/");
        EXPECT_TRUE(PrivateFolder(standIn));
        EXPECT_NE(ExtractFilePath(host.FDefaultProjectPath), home.Dir() + "/");
        EXPECT_FALSE(Settings().GetDataBuckFileBit(0));
        EXPECT_FALSE(Settings().GetShowVantle());
    }
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_NE(prompts.Texts()[0].find(home.Dir()), std::string::npos) << prompts.Texts()[0];
    ::chmod(home.Dir().c_str(), 0700);
    std::error_code ec;
    // The other folder the host chose is removed here. The error_code overload reports a failure
    // instead of throwing.
    if (!standIn.empty())
        std::filesystem::remove_all(standIn, ec);
}

TEST(MainFrm, LanguageSwitchRetitlesWithTheVersion)
{
    THostHome home("[Language]\nID=0\n");
    TMainFrm host;
    host.Start();
    // Index 1 retitles the host in English with the suffix, and N1 reads "Minimize". Index 2 and
    // index 0 also get the two trailing spaces.
    host.SetLanguage(1);
    EXPECT_EQ(host.lbl1->text().toStdString(), "Glimora LED Lighting Control" + VersionSuffix);
    EXPECT_EQ(host.N1->text().toStdString(), "Minimize");
    host.SetLanguage(2);
    EXPECT_EQ(host.lbl1->text().toStdString(), "Glimora 燈光控制軟體" + VersionSuffix + "  ");
    // The designed title carries a version of its own: the program's replaces it.
    host.SetLanguage(0);
    EXPECT_EQ(host.lbl1->text().toStdString(), "Glimora 灯光控制软件" + VersionSuffix + "  ");
    EXPECT_EQ(host.N4->text().toStdString(), "关闭 &C  ");
}

TEST(MainFrm, LanguageToggleNamesTheLanguageInForce)
{
    // ID=1 starts the host in English. The toggle is checked only under index 1: a click from 1
    // goes to 0, a click from 2 goes to 1, and SetLanguage moves the check as well.
    THostHome home("[Language]\nShowVantle=1\nID=1\n");
    TMainFrm host;
    host.Start();
    // English in force: the toggle reads "English" and its first click changes the language.
    EXPECT_TRUE(host.btchckbx1->Checked());
    host.btchckbx1Click();
    EXPECT_EQ(host.lm1->CurrentLanguageIndex(), 0);
    EXPECT_FALSE(host.btchckbx1->Checked());
    // The advanced window's full switch moves it too.
    host.SetLanguage(1);
    EXPECT_TRUE(host.btchckbx1->Checked());
    host.SetLanguage(2);
    EXPECT_FALSE(host.btchckbx1->Checked());
    host.btchckbx1Click();
    EXPECT_EQ(host.lm1->CurrentLanguageIndex(), 1);
    host.SetLanguage(0);
}

TEST(MainFrm, StartStepLeavesAHiddenHostThatIsNoZeroSizedWindow)
{
    THostHome home;
    // The host is given one file name that does not exist. Calling Timer3Timer directly runs the
    // start step at once; the step stops the timer and hides the host through the targets.
    TMainFrm host({"/nowhere/missing.zur"});
    TRecordingTargets targets(host);
    host.StartTargets = &targets;
    host.show();
    // The size is recorded first to show that hiding left it as it was rather than shrinking the
    // window.
    QSize before = host.size();
    host.Timer3Timer();
    EXPECT_FALSE(host.Timer3->isActive());
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(host.size(), before);
    EXPECT_TRUE(targets.Calls.empty()) << "a missing file opens nothing and starts no layout";
}

TEST(MainFrm, CloseSavesAModifiedShowIntoARecreatedFolder)
{
    THostHome home;
    for (bool modified : {false, true}) {
        TMainFrm host;
        // Removing the default project's folder makes the save on close create it again.
        std::filesystem::remove_all(ExtractFilePath(host.FDefaultProjectPath));
        host.FModified = modified;
        // Both closes succeed. Only the modified host writes the file, and that save clears
        // FModified.
        EXPECT_TRUE(host.close());
        EXPECT_FALSE(host.CloseRefused());
        EXPECT_EQ(FileExists(host.FDefaultProjectPath), modified);
        if (!modified)
            continue;
        EXPECT_FALSE(host.FModified);
        // What was saved is the host's show: one layer of 205 x 154 with two sections.
        test::TShowObjects read;
        // The file is read back into separate test objects. FShow is pointed at their movie before
        // LoadFromFile fills its layers.
        TQXFile file;
        file.FShow = &read.Movie;
        EXPECT_EQ(file.LoadFromFile(host.FDefaultProjectPath).Status, TQXLoadStatus::Loaded);
        ASSERT_EQ(read.Layers.Count(), 1);
        EXPECT_EQ(read.Layers.GetLayer(0)->Width, 205);
        EXPECT_EQ(read.Layers.GetLayer(0)->Height, 154);
        EXPECT_EQ(read.Layers.GetLayer(0)->Count(), 2);
    }
}

TEST(MainFrm, FailedCloseSaveIsShownAndTheHostStays)
{
    THostHome home;
    TScriptedPrompts prompts;
    TMainFrm host;
    // A file where the project's folder should be: neither the folder nor the
    // project can be made.
    std::ofstream(home.Dir() + "/blocker") << "x";
    host.FDefaultProjectPath = home.Dir() + "/blocker/Glimora.zur";
    host.FModified = true;
    host.show();
    // The failed save refuses the close. The host stays visible and modified, and one warning with
    // a non-empty text is shown.
    EXPECT_FALSE(host.close());
    EXPECT_TRUE(host.CloseRefused());
    EXPECT_TRUE(host.isVisible());
    EXPECT_TRUE(host.FModified);
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_FALSE(prompts.Shown[0].Text.empty());
    EXPECT_EQ(prompts.Shown[0].Caption, LangStr(SWarning));
}

TEST(MainFrm, ControllerTreeCollapsesOnTheViewAndOpensOnEntering)
{
    THostHome home;
    TMainFrm host;
    // A second expand keeps 240 rather than toggling the panel. A mouse press on the layout view
    // collapses it back to one pixel.
    host.ExpandTreePanel();
    EXPECT_EQ(host.pnl8->width(), 240);
    host.ExpandTreePanel();
    EXPECT_EQ(host.pnl8->width(), 240);
    host.LayoutViewMouseDown();
    EXPECT_EQ(host.pnl8->width(), 1);
}

TEST(MainFrm, TheProgramsOwnIconIsTheApplicationIcon)
{
    // No icon file lies beside the program, and the application icon is cleared first. The 256 and
    // 16 pixel sizes found afterwards therefore come from the icon the host sets while it is being
    // built.
    EXPECT_FALSE(FileExists(ProgramDir() + "QD.ico")) << "no product icon ships beside the program";
    THostHome home;
    QApplication::setWindowIcon(QIcon());
    TMainFrm host;
    QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
}

TEST(MainFrm, FullLanguageSwitchRenamesTheAdvancedWindowsPortsAndTree)
{
    THostHome home;
    TScriptedPrompts prompts;
    TMainFrm host;
    // The advanced window is built over this host, and the host's SetLanguage reaches its port
    // names and tree.
    TMainHighFrm advanced(&host);
    TLineModel& line = advanced.LineEditor().Model();
    // One controller of type 5 is handed to AddController through release. RenamePorts and
    // BuildTree then name its port and tree node in the language in force, and those names are
    // kept for comparison.
    auto controller = std::make_unique<TSDControl>();
    controller->SetControlType(5);
    line.FModel->AddController(controller.release());
    line.FModel->RenamePorts();
    line.BuildTree(true);
    const std::string chinese = line.FModel->Coms().front()->FName;
    ASSERT_FALSE(line.FTree.empty());
    const std::string chineseNode = line.FTree.front().Children.front().Caption;

    // After SetLanguage(1) the port name, the first tree node and the LED count text are all
    // English. The count text equals SLEDCount formatted with 0.
    host.SetLanguage(1);
    const std::string english = line.FModel->Coms().front()->FName;
    EXPECT_NE(english, chinese);
    EXPECT_EQ(english.find("端口"), std::string::npos) << english;
    EXPECT_NE(line.FTree.front().Children.front().Caption, chineseNode);
    EXPECT_EQ(line.FTotalPointsText, Format(LangStr(SLEDCount), {int64_t(0)}));
    EXPECT_EQ(line.FTotalPointsText.find("总点数"), std::string::npos) << line.FTotalPointsText;

    // The simple edition's toggle switches only its own window's texts.
    host.SetLanguage(0);
    const std::string back = line.FModel->Coms().front()->FName;
    EXPECT_EQ(back, chinese);
    // SetLanguage(0) restores the exact first port name, and the host's toggle then leaves that
    // name unchanged.
    host.btchckbx1Click();
    EXPECT_EQ(line.FModel->Coms().front()->FName, chinese);
    host.SetLanguage(0);
}

TEST(MainFrm, TheAdvancedWindowsMinimiseAndTheHostsCloseKeepItsSaveQuestion)
{
    for (bool vantle : {false, true}) {
        // Runs once per edition; SCOPED_TRACE names the edition in any failure.
        SCOPED_TRACE(vantle ? "simple edition" : "advanced edition");
        THostHome home(vantle ? "[Language]\nShowVantle=1\n" : "");
        TScriptedPrompts prompts;
        TMainFrm host;
        // The start step's timer would open its modal dialog in the loop below.
        host.Timer3->stop();
        TMainHighFrm advanced(&host);
        // Gives the advanced window a changed layout, which the close question below is about.
        advanced.LineEditor().Model().FModel->SetGridSize(40, 30, false);
        advanced.show();
        // Events are processed after showing the window and after the click, so the show and the
        // minimise have both taken effect before each check.
        QApplication::processEvents();
        advanced.btpnl12->OnClick(advanced.btpnl12);
        QApplication::processEvents();
        EXPECT_TRUE(advanced.isMinimized());
        // Only the simple edition's window may come up: elsewhere it is a
        // window whose close would end the run.
        EXPECT_EQ(host.isVisible(), vantle);
        if (vantle)
            continue;

        // Ending the run from the host asks the advanced window's question
        // first; Cancel keeps both.
        host.show();
        // Cancel to the advanced window's save question refuses the host's close and keeps both
        // windows open.
        prompts.Answers = {TPromptAnswer::Cancel};
        EXPECT_FALSE(host.close());
        EXPECT_TRUE(host.CloseRefused());
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, LangStr(SSaveCurrentFile));
        EXPECT_TRUE(advanced.isVisible());
        EXPECT_TRUE(host.isVisible());

        // No lets the close go on: exactly one more question is asked, and both windows end up
        // hidden.
        prompts.Answers = {TPromptAnswer::No};
        EXPECT_TRUE(host.close());
        EXPECT_EQ(prompts.Shown.size(), 2u);
        EXPECT_FALSE(advanced.isVisible());
        EXPECT_FALSE(host.isVisible());
    }
}
