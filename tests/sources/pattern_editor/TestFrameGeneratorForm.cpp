// The pattern editor form, offscreen: tab placement, the frame-number box and
// the three position controls kept in step.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "ScriptedPrompts.h"
#include "FrameGeneratorTestUtil.h"
#include "platform/Settings.h"
#include "platform/Ticks.h"
#include "sources/pattern_editor/NewFrame.h"

using namespace glimora;
using namespace glimora::test;

namespace {

struct TFormFixture : ::testing::Test {
    TSettings Ini{TSettings::DefaultFileName()};
    TScriptedPrompts Prompts;
    TRecordingHost Host;
    std::unique_ptr<TFrameCreate> Form;

    void SetUp() override
    {
        SetSettings(&Ini);
        Ini.SetLayerCount(3);
        Form = std::make_unique<TFrameCreate>();
        Form->SetHost(&Host);
        Form->resize(1100, 620);
        Form->show();
        Form->NewPattern(16, 8);
    }
    void TearDown() override
    {
        Form.reset();
        SetSettings(nullptr);
    }
    void Frames(int N)
    {
        AddNumberedFrames(*Form->Model().CurrentSection(), 16, 8, N);
        Form->UpdateFrameCount();
    }
    void Type(const QString& Text)
    {
        Form->edt1->selectAll();
        QTest::keyClicks(Form->edt1, Text);
    }
};

TEST_F(TFormFixture, LayerTabsStackBelowTheButtonBar)
{
    Form->btpnl1Click();
    Form->btpnl1Click();
    const auto& tabs = Form->LayerTabs();
    ASSERT_EQ(tabs.size(), 3u);
    for (size_t i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(tabs[i]->y(), Form->pnl4->height() + 20 * int(i)) << i;
        EXPECT_EQ(tabs[i]->height(), 20);
        EXPECT_EQ(tabs[i]->x(), 0);
        EXPECT_EQ(tabs[i]->width(), Form->Panel8->width());
        EXPECT_TRUE(tabs[i]->isVisible());
    }
    EXPECT_TRUE(tabs[0]->HasOrderLabels());
    EXPECT_TRUE(tabs[1]->IsWhite());
    EXPECT_FALSE(tabs[2]->IsWhite());
    EXPECT_EQ(tabs[2]->NormalColor, 0x383838u);
    EXPECT_EQ(tabs[2]->SelectedColor, 0x365E81u);
    EXPECT_EQ(Form->Timeline()->LayerCount(), 3);

    // Clicking a tab makes its layer the active one.
    QTest::mouseClick(tabs[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Form->Model().FActiveLayer, Form->Model().FLayers->GetLayer(0));
    EXPECT_TRUE(Form->Model().FLayers->GetLayer(0)->Visible);
    EXPECT_FALSE(Form->Model().FLayers->GetLayer(2)->Visible);

    // Deleting it leaves two tabs, packed from the top.
    Form->btpnl2Click();
    ASSERT_EQ(Form->LayerTabs().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Form->LayerTabs()[i]->y(), Form->pnl4->height() + 20 * int(i));
}

// A stack of many layers makes widgets for the tabs the panel has room for,
// each where its tab belongs, not one for every layer; room made later makes
// the tabs it shows.
TEST_F(TFormFixture, ManyLayersMakeWidgetsOnlyForTheTabsThePanelShows)
{
    TFrameDataLayers& layers = *Form->Model().FLayers;
    constexpr int Layers = 5000;
    while (layers.Count() < Layers) {
        auto* layer = new TFrameDataLayer;
        layer->SetWidth(16);
        layer->SetHeight(8);
        auto* scene = new TSectionCompress;
        scene->Owner = layer;
        scene->SetFrameSize(16, 8);
        layer->AddSection(scene);
        layers.AddLayer(layer);
    }
    Form->RebuildLayerTabs();
    QApplication::processEvents();
    const auto shown = [&] {
        // The tabs whose top lies within the panel.
        return (Form->Panel8->height() - Form->pnl4->height() + 19) / 20;
    };
    const auto madeRightly = [&] {
        const auto& tabs = Form->LayerTabs();
        if (tabs.size() != size_t(Layers))
            return false;
        for (int i = 0; i < Layers; ++i) {
            if ((tabs[size_t(i)] != nullptr) != (i < shown()))
                return false;
            if (i < shown() && (tabs[size_t(i)]->y() != Form->pnl4->height() + 20 * i || !tabs[size_t(i)]->isVisible()))
                return false;
        }
        return true;
    };
    ASSERT_GT(shown(), 1);
    EXPECT_TRUE(madeRightly());
    EXPECT_EQ(Form->Timeline()->LayerCount(), Layers);

    QTest::mouseClick(Form->LayerTabs()[1], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Form->Model().FActiveLayer, layers.GetLayer(1));
    EXPECT_TRUE(Form->LayerTabs()[1]->Selected());

    const int before = shown();
    Form->Panel8->parentWidget()->setFixedHeight(Form->Panel8->parentWidget()->height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(shown(), before + 5);
    EXPECT_TRUE(madeRightly());
    EXPECT_TRUE(Form->LayerTabs()[1]->Selected());
}

// An open reckons what the page would make for the show it reads before the
// show before goes; a read then stopped or refused leaves the page showing
// the layer that was selected, not one the reckoning's own tabs unselected.
TEST_F(TFormFixture, TheOpensReckoningLeavesTheSelectedTabShownSelected)
{
    Form->btpnl1Click();
    Form->btpnl1Click();
    QTest::mouseClick(Form->LayerTabs()[1], Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(Form->LayerTabs()[1]->Selected());
    TLoadCost cost;
    cost.Layers = 3;
    cost.Scenes = 3;
    cost.Frames = 3;
    EXPECT_GT(Form->Model().FLayers->ShowingCost(cost), 0);
    EXPECT_EQ(Form->Model().FActiveLayer, Form->Model().FLayers->GetLayer(1));
    for (size_t i = 0; i < Form->LayerTabs().size(); ++i)
        EXPECT_EQ(Form->LayerTabs()[i]->Selected(), i == 1) << i;
}

TEST_F(TFormFixture, FrameNumberBoxPutsBackWhatItCannotShow)
{
    Frames(5);
    Form->ScrollBar1->SetPosition(2);
    EXPECT_EQ(Form->edt1->text(), "3");
    Type("x");
    EXPECT_EQ(Form->edt1->text(), "3");
    Type("9");
    EXPECT_EQ(Form->edt1->text(), "3");
    Type("0");
    EXPECT_EQ(Form->edt1->text(), "0");
    EXPECT_EQ(Form->ScrollBar1->Position(), 2);
    Type("4");
    EXPECT_EQ(Form->edt1->text(), "4");
    EXPECT_EQ(Form->ScrollBar1->Position(), 3);
    EXPECT_EQ(Form->Timeline()->FrameIndex(), 3);
}

TEST_F(TFormFixture, ScrollBarTimelineAndBoxMoveTogether)
{
    Frames(6);
    int changes = 0;
    int depth = 0, deepest = 0;
    auto forward = Form->Model().OnChange;
    Form->Model().OnChange = [&](uint32_t c) {
        ++changes;
        deepest = std::max(deepest, ++depth);
        forward(c);
        --depth;
    };
    EXPECT_EQ(Form->ScrollBar1->Max, 5);
    EXPECT_EQ(Form->pnl9->Caption(), QString::fromUtf8("帧数 6"));

    Form->ScrollBar1->SetPosition(4);
    EXPECT_EQ(Form->edt1->text(), "5");
    EXPECT_EQ(Form->Timeline()->FrameIndex(), 4);

    Form->Timeline()->SetFrameIndex(1);
    EXPECT_EQ(Form->ScrollBar1->Position(), 1);
    EXPECT_EQ(Form->edt1->text(), "2");

    // The last frame follows the timeline too.
    Form->Timeline()->SetFrameIndex(5);
    EXPECT_EQ(Form->ScrollBar1->Position(), 5);
    EXPECT_EQ(Form->edt1->text(), "6");

    // No control's update reached back into the model.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(deepest, 1);

    // Play and stop swap their buttons and run the 40 ms timer.
    EXPECT_EQ(Form->Timer1->interval(), 40);
    Form->SetPlaying(true);
    EXPECT_TRUE(Form->Timer1->isActive());
    EXPECT_TRUE(Form->btpnlstop->isVisible());
    EXPECT_FALSE(Form->btpnlPlay->isVisible());
    Form->SetPlaying(false);
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_TRUE(Form->btpnlPlay->isVisible());

    if (const char* shot = std::getenv("GLIMORA_SCREENSHOT")) {
        Form->btpnl1Click();
        Form->btpnl1Click();
        QTest::mouseClick(Form->LayerTabs()[0], Qt::LeftButton, {}, QPoint(5, 5));
        Form->Design().FSelectionCells = TRect{2, 1, 9, 5};
        Form->Design().SetSelectionVisible(true);
        Form->Model().ShowCellInfo(3, 2);
        Form->Model().InstallPreview(CheckerSection(16, 8, 3));
        Form->Model().ShowPreviewFrame(1);
        QTest::qWait(50);
        Form->grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(TFormFixture, BlockDialogModesFollowRegionMode)
{
    std::vector<int32_t> modes;
    Form->ShowBlockDialog = [&](int32_t Mode) { modes.push_back(Mode); };
    Form->actionCopy->trigger();
    Form->actionCut->trigger();
    Form->actdel->trigger();
    Form->Design().FRegionMode = true;
    Form->actionCopy->trigger();
    Form->actionCut->trigger();
    QTest::mouseClick(Form->btpnl4, Qt::LeftButton);
    EXPECT_EQ(modes, (std::vector<int32_t>{7, 8, 9, 13, 14, 15}));
}

TEST_F(TFormFixture, LongWorkKeepsTheWindowServed)
{
    // The pump's clock moves by hand: a busy machine may hold the test
    // between any two lines for longer than the pump's interval.
    static uint32_t now = 1000;
    const TTickSource real = SetTickSource([] { return now; });
    bool queuedRan = false;
    QMetaObject::invokeMethod(Form.get(), [&] { queuedRan = true; }, Qt::QueuedConnection);
    ResetMessagePump();
    PumpMessages();
    EXPECT_FALSE(queuedRan);
    now += 201;
    PumpMessages();
    EXPECT_TRUE(queuedRan);
    SetTickSource(real);
}

}  // namespace
