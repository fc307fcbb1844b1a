/*
 * Tests the flat controls: where a combo box's caption label, its ticket, sits on each side, how
 * the ticket follows the box's geometry, enabled state, space and size, and how the box survives
 * the ticket's deletion. It also covers read-only typing, the combo and check box painting
 * geometry and colours, and check box toggling by mouse, keyboard and code.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "WidgetTestUtil.h"
#include "controls/FlatControls.h"

using namespace glimora;

TEST(FlatTicket, PlacedOnEachSide)
{
    QRect control(100, 50, 120, 20);
    QSize ticket(40, 13);
    // With space 3, left: x = 100 - 40 - 3 = 57, y = 50 + (20 - 13) / 2 = 53. Top: y = 50 - 13 - 3
    // = 34. Right: x = 100 + 120 + 3 = 223. Bottom: y = 50 + 20 + 3 = 73.
    EXPECT_EQ(TicketPlace(TTicketPosition::poLeft, control, ticket, 3), QPoint(57, 53));
    EXPECT_EQ(TicketPlace(TTicketPosition::poTop, control, ticket, 3), QPoint(100, 34));
    EXPECT_EQ(TicketPlace(TTicketPosition::poRight, control, ticket, 3), QPoint(223, 53));
    EXPECT_EQ(TicketPlace(TTicketPosition::poBottom, control, ticket, 3), QPoint(100, 73));
}

TEST(FlatComboBox, TicketFollowsTheBox)
{
    QWidget form;
    auto* box = new TFlatComboBox(&form);
    form.show();
    box->setObjectName(QStringLiteral("cbbChip"));
    // With no caption set, the ticket shows the box's object name.
    EXPECT_EQ(box->Ticket()->text(), QStringLiteral("cbbChip"));
    box->Ticket()->SetCaption(QStringLiteral("芯片"));
    box->Ticket()->resize(40, 13);
    box->setGeometry(100, 50, 120, 20);
    EXPECT_EQ(box->Ticket()->pos(), QPoint(57, 53));
    box->SetTicketPosition(TTicketPosition::poRight);
    EXPECT_EQ(box->Ticket()->pos(), QPoint(223, 53));
    box->SetTicketSpace(5);
    EXPECT_EQ(box->Ticket()->pos(), QPoint(225, 53));
    box->Ticket()->SetHeight(17);
    // A 17-pixel ticket centres on the 20-pixel box at 50 + (20 - 17) / 2 = 51.
    EXPECT_EQ(box->Ticket()->pos(), QPoint(225, 51));
    box->setEnabled(false);
    EXPECT_FALSE(box->Ticket()->isEnabled());

    // After the ticket is deleted, the box must not use it: a new space is ignored and the old
    // value 5 stays.
    delete box->Ticket();
    box->SetTicketSpace(9);
    EXPECT_EQ(box->TicketSpace(), 5);
}

TEST(FlatComboBox, ReadOnlyRefusesTypingButNotNavigation)
{
    TFlatComboBox box;
    box.addItems({QStringLiteral("apple"), QStringLiteral("banana"), QStringLiteral("cherry")});
    box.SetReadOnly(true);
    // Read-only blocks jumping to an item by its first letter, but arrow keys still move through
    // the items.
    QTest::keyClick(&box, Qt::Key_C);
    EXPECT_EQ(box.currentIndex(), 0);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.currentIndex(), 1);
    box.SetReadOnly(false);
    QTest::keyClick(&box, Qt::Key_C);
    EXPECT_EQ(box.currentIndex(), 2);
}

TEST(FlatComboBox, PaintsFrameButtonAndArrow)
{
    TFlatComboBox box;
    box.resize(120, 20);
    box.SetColor(3, clWhite);
    EXPECT_FALSE(box.ParentColor());
    // The arrow's points sit inside the 17-pixel button rectangle that starts at x = 103.
    auto arrow = ComboArrow(QRect(103, 0, 17, 20), false);
    EXPECT_EQ(arrow[0], QPoint(107, 9));
    EXPECT_EQ(arrow[2], QPoint(111, 13));
    EXPECT_EQ(PixelAt(box, 0, 10), 0x0080FFu);      // ColorBorder FF8000, red in the low byte
    EXPECT_EQ(PixelAt(box, 110, 3), 0xD9D6C5u);     // button face C5D6D9
    EXPECT_EQ(PixelAt(box, 111, 10), 0x000000u);    // arrow
}

TEST(FlatCheckBox, TickSquareAndSize)
{
    auto tick = CheckTick(CheckSquare(TLayoutPosition::lpLeft, 80));
    EXPECT_EQ(tick[0][0], QPoint(3, 6));
    EXPECT_EQ(tick[2][2], QPoint(11, 4));
    // A 12-pixel square on the right of an 80-pixel box starts at 80 - 12 - 1 = 67.
    EXPECT_EQ(CheckSquare(TLayoutPosition::lpRight, 80), QRect(67, 1, 12, 12));

    TFlatCheckBox b;
    b.SetCaption(QStringLiteral("输出全部"));
    b.grab();
    // The control is rendered once first, so the comparison uses the size it takes for its
    // caption.
    EXPECT_EQ(b.size(), CheckBoxSize(QFontMetrics(b.font()), b.Caption()));
}

TEST(FlatCheckBox, ClickTogglesOnlyWhenReleasedInsideAndDrawsTheTick)
{
    QWidget form;
    auto* b = new TFlatCheckBox(&form);
    b->SetCaption(QStringLiteral("Gamma"));
    b->SetTransparent(false);
    form.show();
    b->grab();
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };

    Press(b, {5, 5});
    // A release outside the box cancels the press: no toggle and no OnClick.
    Release(b, {b->width() + 10, 5});
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(clicks, 0);

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->Checked());
    EXPECT_EQ(clicks, 1);
    // The middle stroke of the tick, in ColorChecked (FF0080, red low).
    EXPECT_EQ(PixelAt(*b, 6, 8), 0x8000FFu);

    // The space key toggles the box too, and the tick's pixel is no longer the checked colour.
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_FALSE(b->Checked());
    EXPECT_NE(PixelAt(*b, 6, 8), 0x8000FFu);
    b->SetChecked(true);
    // Changing the state from code fires OnClick as well, so the mouse, the key and SetChecked
    // make three clicks.
    EXPECT_EQ(clicks, 3);
}
