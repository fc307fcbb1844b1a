/*
 * Tests TSliderMetrics and TBitScrollBar. TSliderMetrics maps slider positions to the x of the
 * block's centre and back. TBitScrollBar clamps its position and steps it on track clicks and
 * keys. It reports OnChange for each move and OnChanged once at the end of a drag. It also draws
 * the track, the fill and the block in distinct colours.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "WidgetTestUtil.h"
#include "controls/BitScrollBar.h"

using namespace glimora;

TEST(SliderMetrics, PositionsAndXs)
{
    // For a 380-wide bar and a 20-wide block, the block centre runs from x 10 to x 370, giving a
    // 360-pixel track. Position 80 of 0..100 maps to 10 + 80 x 3.6 = 298.
    TSliderMetrics m = TSliderMetrics::For(380, 20);
    EXPECT_EQ(m.HalfBlock, 10);
    EXPECT_EQ(m.RightLimit, 370);
    EXPECT_EQ(m.TrackLength, 360);
    EXPECT_EQ(m.PositionToX(80, 0, 100), 298);
    struct {
        int X, Position;
    } xs[] = {{190, 50}, {5, 0}, {375, 100}, {10, 0}, {370, 100}, {11, 0}, {12, 1}};
    for (auto c : xs)
        EXPECT_EQ(m.XToPosition(c.X, 0, 100), c.Position) << c.X;
    // An empty range, 50 to 50, puts the block at the track's left end.
    EXPECT_EQ(m.PositionToX(40, 50, 50), 10);

    // Not wider than the block: no track to map onto.
    TSliderMetrics narrow = TSliderMetrics::For(20, 20);
    EXPECT_EQ(narrow.TrackLength, 0);
    EXPECT_EQ(narrow.XToPosition(10, 0, 100), 0);
    EXPECT_EQ(narrow.XToPosition(11, 0, 100), 100);
    EXPECT_EQ(narrow.PositionToX(70, 0, 100), 10);
}

TEST(BitScrollBar, PositionClampsAndReportsEachChange)
{
    TBitScrollBar b;
    b.resize(380, 24);
    int changes = 0;
    b.OnChange = [&](QObject*) { ++changes; };
    // A value of 150 clamps to 100 and fires OnChange once. Setting the same value again fires
    // nothing.
    b.SetPosition(150);
    EXPECT_EQ(b.Position(), 100);
    EXPECT_EQ(changes, 1);
    b.SetPosition(100);
    EXPECT_EQ(changes, 1);
    b.SetPosition(-5);
    EXPECT_EQ(b.Position(), 0);
}

TEST(BitScrollBar, TrackClickStepsAndDragReportsOnceAtTheEnd)
{
    TBitScrollBar b;
    b.resize(380, 24);
    b.SetPosition(80);
    int changes = 0, changed = 0;
    b.OnChange = [&](QObject*) { ++changes; };
    b.OnChanged = [&](QObject*) { ++changed; };
    // Far right of the slider and left of it: one step each.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(375, 12));
    EXPECT_EQ(b.Position(), 81);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(20, 12));
    EXPECT_EQ(b.Position(), 80);
    EXPECT_EQ(changed, 0);

    // The block at 80 is centred on x = 298; drag it to x = 190.
    Press(&b, {300, 3});
    EXPECT_TRUE(b.Draged());
    MoveTo(&b, {250, 12}, Qt::LeftButton);
    MoveTo(&b, {190, 12}, Qt::LeftButton);
    Release(&b, {190, 12});
    EXPECT_EQ(b.Position(), 50);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(b.Draged());

    // The up and down keys step the position by one.
    QTest::keyClick(&b, Qt::Key_Up);
    EXPECT_EQ(b.Position(), 51);
    QTest::keyClick(&b, Qt::Key_Down);
    EXPECT_EQ(b.Position(), 50);
}

TEST(BitScrollBar, DrawsTrackFillAndBlock)
{
    TBitScrollBar b;
    b.resize(380, 24);
    b.SetColor(clWhite);
    b.SetPosition(50);
    // Block at x = 190 (blue), filled part left of it (yellow), track right (red).
    EXPECT_EQ(PixelAt(b, 190, 12), 0x0000FFu);
    EXPECT_EQ(PixelAt(b, 100, 12), 0xFFFF00u);
    EXPECT_EQ(PixelAt(b, 300, 12), 0xFF0000u);
    EXPECT_EQ(PixelAt(b, 300, 2), 0xFFFFFFu);
}
