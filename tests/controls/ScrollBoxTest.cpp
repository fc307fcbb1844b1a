/*
 * Drives TScrollBoxEx through its grid layout, click selection and wheel scrolling, then reads
 * back pixels that TLabelEx paints. Each expected number follows from the setters that the test
 * calls just before it.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "WidgetTestUtil.h"
#include "controls/ScrollBoxEx.h"

using namespace glimora;

TEST(ScrollBoxEx, ArrangesRowsAndTheRemainder)
{
    // Expected corners follow Left = SpaceX + column * (ItemWidth + SpaceX) and Top = SpaceY + row
    // * (ItemHeight + SpaceY). With 3 columns, item 1 is at 5 + 120 = 125, and item 6, alone on
    // the third row, is at 1 + 2 * 26 = 53.
    struct {
        int Index, Left, Top;
    } cases[] = {{0, 5, 1}, {1, 125, 1}, {2, 245, 1}, {3, 5, 27}, {5, 245, 27}, {6, 5, 53}};
    TScrollBoxEx box;
    box.SetColumns(3);
    box.SetItemWidth(115);
    box.SetItemHeight(25);
    box.SetSpaceX(5);
    box.SetSpaceY(1);
    box.SetCount(7);
    for (auto c : cases)
        EXPECT_EQ(box.GetItem(c.Index)->pos(), QPoint(c.Left, c.Top)) << c.Index;
    // No column at all is one column, not a division by zero.
    box.SetColumns(0);
    EXPECT_EQ(box.GetItem(1)->pos(), QPoint(5, 27));
    box.SetColumns(3);
    // A new item width moves the existing items, so item 1 goes to 5 + 55 = 60. The test expects
    // the item's own width to stay 115.
    box.SetItemWidth(50);
    EXPECT_EQ(box.GetItem(1)->pos(), QPoint(60, 1));
    EXPECT_EQ(box.GetItem(1)->width(), 115);
}

TEST(ScrollBoxEx, ClickSelectsAndZeroClears)
{
    TScrollBoxEx box;
    box.resize(300, 200);
    box.SetCount(4);
    int selects = 0;
    box.OnSelect = [&](QObject*) { ++selects; };
    QTest::mouseClick(box.GetItem(2), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(box.ItemIndex(), 2);
    EXPECT_TRUE(box.GetItem(2)->Selected);
    // Clicking the item that is already selected still fires OnSelect, which is why two calls are
    // counted.
    QTest::mouseClick(box.GetItem(2), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selects, 2);
    QTest::mouseClick(box.GetItem(1), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box.GetItem(2)->Selected);
    EXPECT_EQ(box.CurrentItem(), box.GetItem(1));
    // Shrinking the count keeps a selection whose item still exists. Dropping to zero leaves no
    // item, no current item and an index of -1.
    box.SetCount(3);
    EXPECT_EQ(box.ItemIndex(), 1);
    box.SetCount(0);
    EXPECT_EQ(box.GetItem(0), nullptr);
    EXPECT_EQ(box.CurrentItem(), nullptr);
    EXPECT_EQ(box.ItemIndex(), -1);
}

TEST(ScrollBoxEx, WheelNotchScrollsTenPixels)
{
    TScrollBoxEx box;
    box.resize(300, 100);
    box.SetCount(20);
    // The box is shown and its events processed before the bar is set, so the bar has a range to
    // hold 50. That value leaves room to scroll both ways.
    box.show();
    QApplication::processEvents();
    QScrollBar* bar = box.verticalScrollBar();
    bar->setValue(50);
    // Whether the delta is a sliver, one notch or three notches, each event moves the bar by
    // exactly 10 pixels: up for a positive delta, down for a negative one.
    for (int delta : {-1, -120, 360}) {
        int before = bar->value();
        QWheelEvent e(QPointF(10, 10), box.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.viewport(), &e);
        EXPECT_EQ(bar->value(), before + (delta > 0 ? -10 : 10)) << delta;
    }
}

TEST(LabelEx, PaintsPictureSelectionAndHover)
{
    QWidget parent;
    auto* t = new TLabelEx(&parent);
    t->resize(60, 40);
    t->Picture = Solid(10, 10, Qt::blue);
    // The blue picture fills the centre pixel. Selection then changes the colour at the left edge,
    // and hover changes it again a few pixels in.
    EXPECT_EQ(PixelAt(*t, 30, 20), 0x0000FFu);
    t->Selected = true;
    EXPECT_EQ(PixelAt(*t, 1, 20), 0x15D1B9u);
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(t, &e);
    EXPECT_TRUE(t->Hover());
    EXPECT_EQ(PixelAt(*t, 4, 20), 0xFF0000u);
}
