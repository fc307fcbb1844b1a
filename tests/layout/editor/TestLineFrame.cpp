/*
 * Drives a shown TLineFrame with simulated keys, clicks, drags, mouse moves and menu triggers. It
 * checks the TLineModel behind the frame through its fields and counters, such as FUndoPushes,
 * FStatusUpdates and FSizePending. Each test gets a new frame from the fixture. TScriptedPrompts
 * records every message the code shows, so tests can assert on each message's count, text and
 * caption. Tree tests call BuildTree before they look up items, because ItemOf finds an item by
 * the model object it stands for.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <functional>

#include "FreshHome.h"
#include "LayoutConfigFixture.h"
#include "ScriptedPrompts.h"
#include "TestLineSupport.h"
#include "controls/ImgView32Ex.h"
#include "layout/editor/Line.h"
#include "wiring/ChipTableUnit.h"

using namespace glimora;
using namespace line_test;

namespace {

// Prompts is declared before Frame, so it is built first and destroyed after the frame. Messages
// shown while the frame is torn down are still collected.
class TFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame is sized, shown and given a turn of the event loop before any test runs, so
        // item rectangles and view-to-bitmap mappings already have real geometry.
        Frame = std::make_unique<TLineFrame>();
        Frame->resize(900, 600);
        Frame->show();
        QApplication::processEvents();
    }
    TLineModel& Line() { return Frame->Model(); }
    QTreeWidgetItem* Item(const void* Data) { return Frame->ItemOf(Data); }

    TScriptedPrompts Prompts;
    std::unique_ptr<TLineFrame> Frame;
};

}  // namespace

TEST_F(TFrameTest, SizeEditsApplyOnEnterAndResetOnEscape)
{
    Line().SetLayoutSize(8, 6, true);
    EXPECT_EQ(Frame->edt2->text(), "8");
    Frame->edt2->setFocus();
    Frame->edt2->selectAll();
    QTest::keyClicks(Frame->edt2, "12");
    // Typing only marks the size as pending. The model width changes when Return is pressed.
    EXPECT_EQ(Line().FSizePending, 1);
    QTest::keyClick(Frame->edt2, Qt::Key_Return);
    EXPECT_EQ(Line().FLayoutWidth, 12);
    EXPECT_EQ(Line().FSizePending, 0);

    Frame->edt3->selectAll();
    QTest::keyClicks(Frame->edt3, "9");
    // Escape throws the typed 9 away and puts the model's height back into the text.
    QTest::keyClick(Frame->edt3, Qt::Key_Escape);
    EXPECT_EQ(Frame->edt3->text(), "6");
    EXPECT_EQ(Line().FLayoutHeight, 6);

    Frame->edt2->selectAll();
    QTest::keyClicks(Frame->edt2, "-5");
    // A negative width is refused. The width stays 12, and the undo count is still the single push
    // from the first applied edit.
    QTest::keyClick(Frame->edt2, Qt::Key_Enter);
    EXPECT_EQ(Line().FLayoutWidth, 12);
    EXPECT_EQ(Line().FUndoPushes, 1);

    // A text that is no number is reported, not thrown out of the handler.
    Frame->edt2->setText("x");
    // The model is told of the bad text directly, so the Return below acts on "x".
    Line().edt2Change("x");
    QTest::keyClick(Frame->edt2, Qt::Key_Return);
    ASSERT_EQ(Prompts.Shown.size(), 1u);
}

TEST_F(TFrameTest, LimitEditTakesATyped1536)
{
    // Typing a value above the maximum raises the limit to fit it. The value is kept in the spin
    // box and in FPortLimitValue.
    EXPECT_EQ(Frame->se1->maximum(), 1024);
    Frame->se1->selectAll();
    QTest::keyClicks(Frame->se1, "1536");
    QTest::keyClick(Frame->se1, Qt::Key_Return);
    EXPECT_EQ(Frame->se1->maximum(), 1536);
    EXPECT_EQ(Frame->se1->value(), 1536);
    EXPECT_EQ(Line().FPortLimitValue, 1536);
    // Point mode 0 caps the maximum at 512 and clamps the held value down to it.
    Line().SetPortPointMode(0);
    EXPECT_EQ(Frame->se1->maximum(), 512);
    EXPECT_EQ(Frame->se1->value(), 512);
}

TEST_F(TFrameTest, NodeClickCheckAndMenus)
{
    Line().SetLayoutSize(10, 10, true);
    AddSD(Line(), 5);
    Fill(Port(Line(), 5), 3);
    Line().BuildTree(true);
    ASSERT_EQ(Frame->tv1->topLevelItemCount(), 2);

    QTreeWidgetItem* item = Item(Port(Line(), 5));
    ASSERT_NE(item, nullptr);
    // The item is scrolled into view first, so its rectangle lies inside the viewport and the
    // click lands on it.
    Frame->tv1->scrollToItem(item);
    const QRect r = Frame->tv1->visualItemRect(item);
    QTest::mouseClick(Frame->tv1->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(Line().FCurrentPort, Port(Line(), 5));

    item->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Port(Line(), 5)->FShown);
    item->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Port(Line(), 5)->FShown);

    // The menu that PrepareNodeMenu returns depends on the current item: pm3 for a port and pm1
    // for a controller.
    ASSERT_EQ(Frame->PrepareNodeMenu(), Frame->pm3);
    Frame->PortOrders[2]->trigger();
    EXPECT_EQ(Port(Line(), 5)->FColorOrder, 2);
    // A colour order change also rewrites the port item's caption from GetDescription.
    EXPECT_EQ(item->text(0).toStdString(), Port(Line(), 5)->GetDescription());
    Frame->N37->trigger();
    EXPECT_EQ(Port(Line(), 5)->Items(0)->FCellX, 2);
    EXPECT_TRUE(Frame->PortOrders[2]->isChecked());

    Frame->tv1->setCurrentItem(Item(Line().FModel->Controllers(0)));
    ASSERT_EQ(Frame->PrepareNodeMenu(), Frame->pm1);
    EXPECT_TRUE(Frame->ControllerOrders[0]->isChecked());
    Frame->CopyModes[1]->trigger();
    EXPECT_EQ(Line().FModel->Controllers(0)->FCopyDirection, 1);
    // The added controller appears in the tree at once, and the status panel is rewritten.
    Frame->N27->trigger();
    EXPECT_EQ(Line().FModel->ControllerCount(), 3);
    EXPECT_EQ(Frame->tv1->topLevelItemCount(), 3);
    EXPECT_TRUE(Frame->Panel2->text().startsWith(QStringLiteral("总点数是")));
}

TEST_F(TFrameTest, DeleteButtonEmptiesThePortOrSaysWhyNot)
{
    AddSD(Line(), 5);
    Fill(Port(Line(), 0), 3);
    Line().BuildTree(true);
    Frame->tv1->setCurrentItem(Item(Port(Line(), 0)));
    QTest::mouseClick(Frame->CnBitBtn2, Qt::LeftButton);
    EXPECT_EQ(Port(Line(), 0)->Count(), 0);
    EXPECT_EQ(Item(Port(Line(), 0))->text(0).toStdString(), Port(Line(), 0)->GetDescription());
    EXPECT_TRUE(Prompts.Shown.empty());
    EXPECT_EQ(Line().FUndoPushes, 1);

    // The port is empty now: the click is answered, and changes nothing.
    const auto before = ModelBytes(*Line().FModel);
    QTest::mouseClick(Frame->CnBitBtn2, Qt::LeftButton);
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, "此端口没有点,没有可删除的内容");
    EXPECT_EQ(Prompts.Shown[0].Caption, "信息");
    EXPECT_EQ(ModelBytes(*Line().FModel), before);
    EXPECT_EQ(Line().FUndoPushes, 1);
}

TEST_F(TFrameTest, PortsWithoutLampsShowNoLabel)
{
    Line().SetLayoutSize(12, 8, false);
    AddSD(Line(), 5);
    Fill(Port(Line(), 1), 4, 3, 4);
    Line().UpdatePortLabels();
    // Every port keeps its label for typed swaps; three of them have no place.
    ASSERT_EQ(Line().FPortLabels.size(), 4u);
    TImgView32Ex& view = *Frame->ImgView;
    view.SetScale(4);
    view.CenterView();
    // Each render paints immediately and copies the whole pixel buffer, so two renders compare
    // pixel by pixel.
    auto render = [&] {
        view.PaintNow();
        const TBitmap32& b = view.Buffer();
        return std::vector<TColor32>(b.Bits(), b.Bits() + size_t(b.Width()) * size_t(b.Height()));
    };
    const std::vector<TColor32> shown = render();
    // The same view without the empty ports' labels, and without any.
    std::erase_if(Line().FPortLabels, [](const auto& L) { return L->Port->Count() == 0; });
    ASSERT_EQ(Line().FPortLabels.size(), 1u);
    EXPECT_TRUE(render() == shown) << "an empty port's label is drawn";
    Line().FPortLabels.clear();
    EXPECT_FALSE(render() == shown) << "the label of the port with lamps is drawn";
}

TEST_F(TFrameTest, DropExchangesTwoChains)
{
    AddSD(Line(), 5);
    Fill(Port(Line(), 0), 2);
    Fill(Port(Line(), 3), 5, 0, 3);
    Line().BuildTree(true);
    Frame->tv1->setCurrentItem(Item(Port(Line(), 0)));
    QTreeWidgetItem* target = Item(Port(Line(), 3));
    const QPoint at = Frame->tv1->visualItemRect(target).center();
    // What a drag out of the tree carries, so that the view takes it as its own.
    std::unique_ptr<QMimeData> mime(Frame->tv1->model()->mimeData({Frame->tv1->currentIndex()}));
    // The enter event is sent and checked before the drop, in the same order as a real drag.
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(Frame->tv1->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(Frame->tv1->viewport(), &drop);
    EXPECT_EQ(Port(Line(), 0)->Count(), 5);
    EXPECT_EQ(Port(Line(), 3)->Count(), 2);
    EXPECT_EQ(Line().FUndoPushes, 1);
    // The items were rebuilt, none moved.
    EXPECT_EQ(Frame->tv1->topLevelItem(0)->childCount(), 4);
}

TEST_F(TFrameTest, HoverUpdatesTheStatusBarOncePerCell)
{
    Line().SetLayoutSize(20, 20, true);
    Fill(Port(Line(), 0), 3);
    Line().UpdatePortLabels();
    Frame->ImgView->SetScale(1.0f);
    // Bitmap points are mapped to control pixels and rounded, then the event loop runs so the
    // hover is handled before the next move.
    auto moveTo = [&](float x, float y) {
        const TFloatPoint c = Frame->ImgView->BitmapToControl(TFloatPoint{x, y});
        QTest::mouseMove(Frame->ImgView, QPoint(int(std::lround(c.X)), int(std::lround(c.Y))));
        QApplication::processEvents();
    };
    const int before = Line().FStatusUpdates;
    moveTo(20, 10);
    moveTo(21, 11);
    moveTo(22, 9);
    // Three moves inside the cell [X:2,Y:1] update the status bar once. The move to x 30 leaves
    // that cell and causes the second update.
    EXPECT_EQ(Line().FStatusUpdates, before + 1);
    EXPECT_EQ(Frame->StatusPanels[1]->text(), "[X:2,Y:1]");
    EXPECT_EQ(Frame->StatusPanels[3]->text(), QStringLiteral("[第C1-P1端口-第2点]"));
    moveTo(30, 10);
    EXPECT_EQ(Line().FStatusUpdates, before + 2);
}

TEST_F(TFrameTest, ChipMenuFromAFileWithABadLine)
{
    TFreshHome home;
    const std::string file = home.Dir() + "/CtrlType.ini";
    {
        std::ofstream out(file, std::ios::binary);
        // The file uses CRLF line ends. "Drivers:" opens a group, and "bad line,3x" has no numeric
        // code, so the group keeps two chips.
        out << "Drivers:\r\nUCS1903,3\r\nbad line,3x\r\nWS2811,7\r\n";
    }
    Line().FChipMenu = ReadChipMenu(file);
    Frame->ChipMenuChanged();
    ASSERT_EQ(Frame->IC1->actions().size(), 1);
    QMenu* group = Frame->IC1->actions()[0]->menu();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->actions().size(), 2);
    AddSD(Line(), 5);
    Line().BuildTree(false);
    Frame->tv1->setCurrentItem(Item(Line().FModel->Controllers(0)));
    EXPECT_EQ(group->actions()[1]->text(), "WS2811");
    // The chip applies to the selected tree item, which is controller 0.
    group->actions()[1]->trigger();
    EXPECT_EQ(Line().FModel->Controllers(0)->FChipKey, ChipKeyOf("WS2811"));
}

// An edit that keeps its undo step offers Undo as soon as it is done, not
// only after the next edit.
TEST_F(TFrameTest, UndoIsOfferedAsSoonAsAnEditKeepsItsStep)
{
    TFreshHome home;
    const std::string cfg = WriteLayoutConfigFile(home.Dir() + "/m.cfg", 6, 4);
    // Each row is a named edit that should leave exactly one undo step behind.
    struct TRow {
        const char* Name;
        std::function<void(TLineModel&)> Edit;
    };
    const std::vector<TRow> rows = {
        {"merge", [&](TLineModel& L) { L.MergeLayoutFiles({cfg}, true); }},
        {"merge one below the other", [&](TLineModel& L) { L.MergeLayoutFiles({cfg, cfg}, false); }},
        {"resize", [](TLineModel& L) { L.ResizeLayout(12, 9, false); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts from a fresh 8x6 layout. AfterProjectLoad leaves Undo disabled, so the
        // enable checked below can only come from the edit itself.
        Line().SetLayoutSize(8, 6, true);
        Line().AfterProjectLoad();
        ASSERT_FALSE(Frame->ActionUndo->isEnabled());
        row.Edit(Line());
        ASSERT_EQ(Line().FUndoList.size(), 1u);
        EXPECT_TRUE(Frame->ActionUndo->isEnabled());
        EXPECT_TRUE(Prompts.Shown.empty());
    }
}
