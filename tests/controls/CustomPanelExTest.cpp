/*
 * Tests the colour order tile and the free functions that code channel orders. A three-channel
 * order is a number from 0 to 5 that maps to and from a channel pair. In four-channel mode a
 * one-based white position goes with the order of the other three. A tile is selected one at a
 * time among its siblings, switches to four channels only when alone, toggles white and yellow
 * while selected, and swaps labels or tiles by drops only while draggable.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "WidgetTestUtil.h"
#include "controls/CustomPanelEx.h"

using namespace glimora;

namespace {

// Spells the labels of whichever picker is active, reading each label's tag 0 to 3 as R, G, B or
// W.
std::string Shown(TCustomPanelEx& T)
{
    std::string s;
    for (TOrderLabel* l : T.Labels(T.FourChannel() ? T.Picker4 : T.Picker3))
        s += "RGBW"[l->Tag()];
    return s;
}

// The tile belongs to Parent, so it is destroyed with the form unless a test deletes it first.
TCustomPanelEx* Tile(QWidget& Parent, int Top)
{
    auto* t = new TCustomPanelEx(&Parent);
    t->setGeometry(0, Top, 150, 20);
    return t;
}

}  // namespace

TEST(ColourOrder, CodesBothWays)
{
    // Green then blue is order 3, matching "GBR" in the next test. A repeated channel, or white in
    // a three-channel pair, has no code.
    EXPECT_EQ(OrderCode(chGreen, chBlue), 3);
    EXPECT_EQ(OrderCode(chRed, chRed), -1);
    EXPECT_EQ(OrderCode(chWhite, chRed), -1);
    for (int order = 0; order < 6; ++order) {
        auto c = OrderChannels(order);
        EXPECT_EQ(OrderCode(c[0], c[1]), order);
    }
    // An order outside 0 to 5 falls back to red, green, blue.
    EXPECT_EQ(OrderChannels(9), (std::array<int, 3>{0, 1, 2}));
    int32_t w = 0, order = 0;
    // White in second place gives w = 2, and the remaining green, blue, red give order 3, the same
    // as OrderCode(chGreen, chBlue).
    FourChannelOrder({chGreen, chWhite, chBlue, chRed}, w, order);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(order, 3);
}

TEST(CustomPanelEx, ShowsStoredOrders)
{
    QWidget form;
    TCustomPanelEx* t = Tile(form, 0);
    EXPECT_EQ(t->GetRGBOrder(), -1);
    t->InitColorOrder();
    EXPECT_TRUE(t->Selected());
    t->Order = 3;
    t->ApplyOrder();
    EXPECT_EQ(Shown(*t), "GBR");
    EXPECT_EQ(t->GetRGBOrder(), 3);

    // A fresh four-channel picker keeps its own arrangement.
    t->SetFourChannel(true);
    // Switching on four channels starts with white last, in place 4, and order 0.
    EXPECT_EQ(t->WPosition, 4);
    EXPECT_EQ(t->Order, 0);
    t->Order = 3;
    t->WPosition = 2;
    t->ApplyOrder();
    EXPECT_EQ(Shown(*t), "GWBR");
    // An out-of-range white place draws white last and is clamped back to 4.
    t->WPosition = 7;
    t->ApplyOrder();
    EXPECT_EQ(Shown(*t), "GBRW");
    EXPECT_EQ(t->WPosition, 4);
}

TEST(CustomPanelEx, SelectingOneDeselectsItsSiblings)
{
    QWidget form;
    TCustomPanelEx* tiles[] = {Tile(form, 0), Tile(form, 20), Tile(form, 40)};
    int selects[3] = {};
    for (int i = 0; i < 3; ++i)
        tiles[i]->OnSelect = [&selects, i](QObject*) { ++selects[i]; };
    tiles[0]->SetSelected(true);
    tiles[1]->SetSelected(true);
    // A right-button press selects the tile itself, which must clear both siblings' selection and
    // fire only this tile's OnSelect once.
    QTest::mousePress(tiles[2], Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(tiles[0]->Selected());
    EXPECT_FALSE(tiles[1]->Selected());
    EXPECT_TRUE(tiles[2]->Selected());
    EXPECT_EQ(selects[2], 1);
    EXPECT_EQ(PixelAt(*tiles[2], 5, 5), 0x15D1B9u);
    EXPECT_EQ(PixelAt(*tiles[0], 5, 5), 0x3B3B3Bu);
}

TEST(CustomPanelEx, FourChannelsOnlyForALoneTile)
{
    QWidget form;
    TCustomPanelEx* a = Tile(form, 0);
    a->InitColorOrder();
    TCustomPanelEx* b = Tile(form, 20);
    a->SetSelected(true);
    TOrderLabel* label = a->Labels(a->Picker3)[0];
    // With a sibling tile present, pressing a label must not switch on four channels.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(a->FourChannel());
    delete b;
    int orderChanges = 0;
    a->OnOrderChange = [&](QObject*) { ++orderChanges; };
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(a->FourChannel());
    QTest::mousePress(a->Labels(a->Picker4)[1], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(a->FourChannel());
    // Both switches, on and then off, count as order changes.
    EXPECT_EQ(orderChanges, 2);
}

TEST(CustomPanelEx, WhiteYellowToggle)
{
    QWidget form;
    TCustomPanelEx* t = Tile(form, 0);
    t->InitWhiteYellow();
    int changes = 0;
    t->OnWhiteChange = [&](QObject*) { ++changes; };
    // An unselected tile ignores clicks on its toggle: it stays white and nothing fires.
    QTest::mouseClick(t->WYToggle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(t->IsWhite());
    EXPECT_EQ(changes, 0);
    // Setting white from code also fires OnWhiteChange, so changes becomes 1 here.
    t->SetWhite(false);
    EXPECT_FALSE(t->IsWhite());
    EXPECT_EQ(t->WYToggle()->Caption(), QStringLiteral("Y"));
    EXPECT_EQ(t->WYColor(), 65535u);
    EXPECT_EQ(changes, 1);
    t->SetSelected(true);
    QTest::mouseClick(t->WYToggle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(t->IsWhite());
    // With WYEnabled cleared, a click on a selected tile changes nothing, so the count stays at 2.
    t->WYEnabled = false;
    QTest::mouseClick(t->WYToggle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(t->IsWhite());
    EXPECT_EQ(changes, 2);
}

TEST(CustomPanelEx, DropsSwapOnlyWhileDraggable)
{
    QWidget form;
    TCustomPanelEx* a = Tile(form, 0);
    TCustomPanelEx* b = Tile(form, 20);
    a->InitColorOrder();
    auto labels = a->Labels(a->Picker3);
    EXPECT_FALSE(a->DropLabel(labels[0], labels[2]));
    EXPECT_FALSE(b->DropTile(a));
    a->SetDraggable(true);
    b->SetDraggable(true);
    int swaps = 0;
    b->OnSwap = [&](QObject* sender, QObject* source) {
        EXPECT_EQ(sender, b);
        EXPECT_EQ(source, a);
        ++swaps;
    };
    // Dropping the first label on the third swaps red and blue, so the order becomes "BGR", code
    // 5.
    EXPECT_TRUE(a->DropLabel(labels[0], labels[2]));
    EXPECT_EQ(Shown(*a), "BGR");
    EXPECT_EQ(a->Order, 5);
    // A tile dropped on a sibling swaps their vertical places, and only the target's OnSwap fires,
    // with itself as sender and the dropped tile as source.
    EXPECT_TRUE(b->DropTile(a));
    EXPECT_EQ(a->y(), 20);
    EXPECT_EQ(b->y(), 0);
    EXPECT_EQ(swaps, 1);
}
