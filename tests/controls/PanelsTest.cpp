/*
 * Tests the picture-based panels. The pure helper BitpanelIconPlace places an icon beside a
 * caption. TBitpanel swaps its glyph on hover, fires its click, and forwards events from its
 * children. TBitCheckBox positions its knob picture by its state. TBitCaptionpanel chooses colours
 * by hover and check, uses a gray glyph when disabled, and can be bound to a QAction. Hover sends
 * enter and leave events directly, so no real cursor movement is needed.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QAction>
#include <QTest>

#include "WidgetTestUtil.h"
#include "controls/Panels.h"

using namespace glimora;

TEST(Bitpanel, IconAndCaptionShareTheMiddle)
{
    // The icon is centred vertically: (30 - 16) / 2 = 7.
    TIconCaptionPlace p = BitpanelIconPlace(100, 30, 40, 16, 16);
    EXPECT_EQ(p.IconX, 19);
    EXPECT_EQ(p.IconY, 7);
    EXPECT_EQ(p.CaptionLeft, 22);
}

static void Hover(QWidget& W, bool In)
{
    if (In) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), W.mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(&W, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(&W, &e);
    }
}

TEST(Bitpanel, HighlightSwapsToTheFocusPictureOnlyWhenThereIsOne)
{
    TBitpanel p;
    p.resize(40, 20);
    p.SetGlyph(Solid(40, 20, Qt::red));
    Hover(p, true);
    EXPECT_TRUE(p.Highlight());
    EXPECT_EQ(PixelAt(p, 5, 5), 0xFF0000u);
    // Until a focus glyph is set, hovering keeps the plain glyph. Setting one while highlighted
    // shows it at once. Leaving the panel restores the plain glyph.
    p.SetFoucsGlyph(Solid(40, 20, Qt::green));
    EXPECT_EQ(PixelAt(p, 5, 5), 0x00FF00u);
    Hover(p, false);
    EXPECT_EQ(PixelAt(p, 5, 5), 0xFF0000u);

    // Unstretched pictures are centred unscaled.
    p.SetStretch(false);
    p.SetGlyph(Solid(10, 10, Qt::blue));
    p.SetColor(clWhite);
    EXPECT_EQ(PixelAt(p, 15, 5), 0x0000FFu);
    EXPECT_EQ(PixelAt(p, 24, 14), 0x0000FFu);
}

TEST(Bitpanel, ClickFiresOnReleaseInsideAndChildrenActAsThePanel)
{
    TBitpanel p;
    p.resize(60, 20);
    int clicks = 0;
    p.OnClick = [&](QObject* s) {
        EXPECT_EQ(s, &p);
        ++clicks;
    };
    // A click counts only when the release is inside the panel. Releasing at x 80, outside the
    // 60-wide panel, adds none. The sender is always the panel.
    QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    Press(&p, QPoint(5, 5));
    Release(&p, QPoint(80, 5));
    EXPECT_EQ(clicks, 1);

    auto* child = new QWidget(&p);
    child->setGeometry(0, 0, 20, 20);
    // After InitEvent, hovering the child highlights the panel, and a click on the child fires the
    // panel's OnClick.
    p.InitEvent();
    Hover(*child, true);
    EXPECT_TRUE(p.Highlight());
    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
}

TEST(BitCheckBox, KnobMovesWithTheStateAndStretchHidesCaptions)
{
    TBitCheckBox b;
    b.resize(40, 10);
    b.SetGlyph(Solid(40, 10, Qt::white));
    // The 10 x 10 focus glyph is the knob. It sits at the left while unchecked and at the right
    // once checked. Clicking does not change Checked.
    b.SetFoucsGlyph(Solid(10, 10, Qt::blue));
    EXPECT_EQ(PixelAt(b, 2, 5), 0x0000FFu);
    EXPECT_EQ(PixelAt(b, 37, 5), 0xFFFFFFu);
    // Clicks do not toggle: the owner does.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b.Checked());
    b.SetChecked(true);
    EXPECT_EQ(PixelAt(b, 2, 5), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(b, 37, 5), 0x0000FFu);

    // Once stretched, the checked box shows plain white on its left half and the knob's blue
    // across the right half. No pixel of either caption is drawn.
    b.SetStretch(true);
    b.SetCaption(QStringLiteral("关"));
    b.SetSelectedCaption(QStringLiteral("开"));
    QImage img = b.grab().toImage();
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(img.pixel(x, y) & 0xFFFFFFu, 0xFFFFFFu) << x << "," << y;
    for (int x = 20; x < 40; ++x)
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(img.pixel(x, y) & 0xFFFFFFu, 0x0000FFu) << x << "," << y;
}

TEST(BitCaptionpanel, HoverAndCheckedColours)
{
    TBitCaptionpanel t;
    t.resize(60, 40);
    t.SetCaption(QStringLiteral("图层"));
    t.SetEnterColor(RGB(0, 255, 0));
    t.SetCheckedEnterColor(RGB(0, 0, 255));
    t.SetCheckedSysColor(RGB(255, 0, 0));
    // The colour is read at (1, 1). Hovering shows the enter colour, and checking while hovered
    // shows the checked enter colour. Leaving while checked shows the checked colour.
    QRgb plain = PixelAt(t, 1, 1);
    Hover(t, true);
    EXPECT_TRUE(t.Hovered());
    EXPECT_EQ(PixelAt(t, 1, 1), 0x00FF00u);
    t.SetChecked(true);
    EXPECT_EQ(PixelAt(t, 1, 1), 0x0000FFu);
    Hover(t, false);
    EXPECT_EQ(PixelAt(t, 1, 1), 0xFF0000u);

    t.SetChecked(false);
    // With SetEnterColored(false), hovering no longer counts as Hovered, and the tile keeps its
    // plain colour.
    t.SetEnterColored(false);
    Hover(t, true);
    EXPECT_FALSE(t.Hovered());
    EXPECT_EQ(PixelAt(t, 1, 1), plain);
}

TEST(BitCaptionpanel, DisabledTileFallsBackToGlyph)
{
    TBitCaptionpanel t;
    t.resize(20, 20);
    t.SetShowCaption(false);
    t.SetGlyph(Solid(10, 10, Qt::red));
    // A disabled tile with no gray glyph shows its normal glyph. Once a gray glyph is given, that
    // one is shown.
    t.setEnabled(false);
    EXPECT_EQ(PixelAt(t, 10, 10), 0xFF0000u);
    t.SetGrayGlyph(Solid(10, 10, Qt::gray));
    EXPECT_EQ(PixelAt(t, 10, 10), QColor(Qt::gray).rgb() & 0xFFFFFFu);
}

TEST(BitCaptionpanel, ActionDrivesCaptionAndCheckAndIsTriggered)
{
    TBitCaptionpanel t;
    t.resize(60, 40);
    QAction a(QStringLiteral("播放"));
    a.setCheckable(true);
    int triggered = 0;
    QObject::connect(&a, &QAction::triggered, [&] { ++triggered; });
    // The action's text becomes the caption. Its checked state is mirrored, and a click on the
    // tile triggers the action once.
    t.SetAction(&a);
    EXPECT_EQ(t.Caption(), QStringLiteral("播放"));
    a.setChecked(true);
    EXPECT_TRUE(t.Checked());
    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(triggered, 1);
}
