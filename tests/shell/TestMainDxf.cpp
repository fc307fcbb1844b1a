// The host window's DXF import and the advanced window's DXF action, merge
// items and configuration-file open, on the real windows offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <fstream>

#include "FreshHome.h"
#include "LayoutConfigFixture.h"
#include "ScriptedPrompts.h"
#include "data/frames/CObjectList.h"
#include "data/block_store/ReallocUtils.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/Line.h"
#include "platform/MessageStrings.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"

using namespace glimora;

namespace {

// Builds the path of a named drawing inside the fixtures' dxf/layout folder.
std::string Fixture(const char* Name) { return std::string(GLIMORA_FIXTURES) + "/dxf/layout/" + Name; }

}  // namespace

TEST(MainDxf, HostImportWarnsInTheChosenLanguageAndTakesTheFamily)
{
    TFreshHome home;
    // The language file goes into the fresh home before the host window is built.
    std::ofstream(home.Dir() + "/Glimora.ini") << "[Language]\nID=0\n";
    // The block store the host brings lives in this test's per-user folder.
    struct TStoreGoes {
        // The destructor runs when the test ends, even when an ASSERT returns early, so the block
        // store is always finalized.
        ~TStoreGoes() { FinalizeBlockStore(); }
    } store;
    TMainFrm host;
    host.Timer3->stop();
    host.Start();
    // With language 1 chosen, the warning text must differ from the built-in string, which proves
    // the translated text was used.
    host.SetLanguage(1);
    TScriptedPrompts prompts;
    // The family starts at 0, so the master import's change to 2 can be seen.
    host.FControllerFamily = 0;
    ASSERT_TRUE(host.ImportDxfLayout(Fixture("layout_port9.dxf"), *host.FMovie, true, false, false, true, false));
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Caption, "Warning");
    EXPECT_EQ(prompts.Shown[0].Text, LangStr(SSingleControlPortCount));
    EXPECT_NE(prompts.Shown[0].Text, LangStringBuiltIn(SSingleControlPortCount.Index));
    // The port9 drawing yields two controllers and leaves both canvas sizes at zero.
    EXPECT_EQ(host.FWiring->ControllerCount(), 2);
    EXPECT_EQ(host.FCanvasWidth, 0);
    EXPECT_EQ(host.FCanvasHeight, 0);

    // A master's family: anything but 6 becomes 2.
    ASSERT_TRUE(host.ImportDxfLayout(Fixture("layout_master.dxf"), *host.FMovie, true, false, false, true, false));
    EXPECT_EQ(host.FControllerFamily, 2);

    prompts.Shown.clear();
    const std::string junk = home.Dir() + "/junk.dxf";
    std::ofstream(junk) << "not\na drawing\n";
    // A file that is not a drawing fails with one warning and leaves no controllers in the wiring.
    EXPECT_FALSE(host.ImportDxfLayout(junk, *host.FMovie, true, false, false, true, false));
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Caption, "Warning");
    EXPECT_EQ(host.FWiring->ControllerCount(), 0);
    // Language 0 is restored so later tests see the default.
    host.SetLanguage(0);
}

TEST(MainDxf, AdvancedWindowImportsMergesAndOpensConfigurationFiles)
{
    TFreshHome home;
    // The factory is set before any window is built.
    ObjectListFactory = CreateCObjectList;
    {
        TMainFrm host;
        host.Timer3->stop();
        TMainHighFrm frm(&host);
        TScriptedPrompts prompts;
        TLineModel& line = frm.LineEditor().Model();

        ASSERT_TRUE(frm.actDXF->isEnabled());
        // The action asks for a file, so the answer is queued before the trigger.
        prompts.FileAnswers.push_back(std::vector<std::string>{Fixture("layout_standalone.dxf")});
        frm.actDXF->trigger();
        EXPECT_TRUE(prompts.Shown.empty());
        EXPECT_EQ(line.FModel->ControllerCount(), 2);
        EXPECT_EQ(line.FModel->PointCount(), 12);
        EXPECT_EQ(frm.lbl6->text().toStdString(), Fixture("layout_standalone.dxf"));
        EXPECT_EQ(line.FMovie->PlayData().FPoints.size(), 12u);

        // The imported drawing is a change of the show: its replacement asks.
        const std::string a = WriteLayoutConfigFile(home.Dir() + "/a.cfg", 20, 10);
        // Answering No to the save question lets the configuration open without saving.
        prompts.Answers = {TPromptAnswer::No};
        ASSERT_TRUE(frm.OpenConfigFile(a));
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, std::string(LangStr(SSaveCurrentFile)));
        EXPECT_EQ(line.FModel->ControllerCount(), 1);
        EXPECT_EQ(line.FLayoutWidth, 20);

        // Two copies of the same file are merged onto the one open controller: 1 + 1 + 1 = 3.
        prompts.FileAnswers.push_back(std::vector<std::string>{a, a});
        ASSERT_TRUE(frm.mnuMergeVertical->isEnabled());
        frm.mnuMergeVertical->trigger();
        EXPECT_EQ(line.FModel->ControllerCount(), 3);
        EXPECT_EQ(line.FLayoutWidth, 20);
        // A vertical merge keeps the width at 20 and stacks heights: 10, then 10 + 1 for each
        // merged file, 32 in all.
        EXPECT_EQ(line.FLayoutHeight, 10 + 10 + 1 + 10 + 1);
    }
    // This runs after the inner scope ends, so both windows are destroyed first.
    FinalizeBlockStore();
}
