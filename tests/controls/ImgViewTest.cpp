/*
 * Tests the image view's geometry state and the widget built on it. The state tests build a
 * TImgViewState through Sized, give it an image size, then check scale clamping, wheel zoom, zoom
 * about a point, zoom to fit or to an area, and mapping between control and bitmap coordinates.
 * The widget tests drive a TImgView32Ex with the helpers PixelAt, Press and MoveTo, and count
 * OnBufferPaint calls. Through these they check deferred repainting, the buffer and layer output,
 * panning, and wheel events.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>

#include "WidgetTestUtil.h"
#include "controls/CursorSets.h"
#include "controls/ImgView32Ex.h"

using namespace glimora;

namespace {

// The control size is set before CenterView, so the centre lands in the middle of the control. For
// example, a 410-wide control gets CentreX 205. The image size is left for the caller to set.
TImgViewState Sized(int W, int H)
{
    TImgViewState s;
    s.ControlWidth = W;
    s.ControlHeight = H;
    s.CenterView();
    return s;
}

}  // namespace

TEST(ImgViewState, ScaleClampsAndTheMaximumFollows)
{
    TImgViewState s;
    // The scale starts at 1 and is clamped to the range 0.01 to 16.
    EXPECT_EQ(s.Scale(), 1.0f);
    s.SetScale(0.005f);
    EXPECT_EQ(s.Scale(), 0.01f);
    s.SetScale(20);
    EXPECT_EQ(s.Scale(), 16.0f);
    EXPECT_EQ(s.RecScale(), 1.0f / 16);
    // Lowering the maximum below the 0.01 floor leaves the maximum at 0.01, and the current scale
    // is pulled down to match.
    s.SetMaxScale(0);
    EXPECT_EQ(s.MaxScale(), 0.01f);
    EXPECT_EQ(s.Scale(), 0.01f);
}

// Each case is checked against an image 100 pixels wide. Zooming out happens only when that width
// is shown across more than 200 control pixels, and it multiplies the scale by 0.9 (2.01 becomes
// 1.809). Zooming in multiplies by 1.1 (2.0 becomes 2.2) and stops at the maximum of 16.
TEST(ImgViewState, WheelRule)
{
    struct {
        float Scale;
        bool Up;
        float Expected;
    } cases[] = {
        {2.0f, false, 2.0f},             // 200 control pixels: no zoom-out
        {2.01f, false, 1.809f},          // 201 pixels
        {2.0f, true, 2.2f},
        {16.0f, true, 16.0f},            // at the top: scale stays
    };
    for (const auto& c : cases) {
        TImgViewState s = Sized(400, 300);
        s.SetImageSize(100, 80);
        s.SetScale(c.Scale);
        // UpdateOffset is called after SetScale so that the remembered centre and offsets belong
        // to the new scale before the wheel acts.
        s.UpdateOffset();
        float cx = s.CentreX, cy = s.CentreY;
        EXPECT_TRUE(s.WheelZoom({50, 60}, c.Up, false));
        EXPECT_EQ(s.Scale(), c.Expected) << c.Scale << (c.Up ? " up" : " down");
        // WheelZoom reports true even when the scale does not change. In that case the centre must
        // not drift.
        if (c.Expected == c.Scale) {
            EXPECT_NEAR(s.CentreX, cx, 1e-4);
            EXPECT_NEAR(s.CentreY, cy, 1e-4);
        }
    }
    // This state never gets an image size, and the third argument is true. WheelZoom reports
    // false.
    TImgViewState s = Sized(400, 300);
    EXPECT_FALSE(s.WheelZoom({0, 0}, true, true));
}

TEST(ImgViewState, ZoomKeepsThePointUnderTheMouse)
{
    TImgViewState s = Sized(400, 300);
    s.SetImageSize(100, 80);
    TFloatPoint before = s.ControlToBitmap({130, 70});
    // The bitmap point under control point (130, 70) must stay under it after a 1.1 step. The
    // horizontal offset still equals the centre minus half the scaled image width.
    s.ZoomStep({130, 70}, 1.1L);
    TFloatPoint after = s.ControlToBitmap({130, 70});
    EXPECT_NEAR(before.X, after.X, 1e-3);
    EXPECT_NEAR(before.Y, after.Y, 1e-3);
    EXPECT_EQ(s.OffsetHorz, s.CentreX - 100 * 0.5f * s.Scale());
}

// A 10-pixel margin leaves 400 x 400 for the fit. The 200 x 100 image fits at min(400/200,
// 400/100) = 2. The offsets are 205 - 200 = 5 and 205 - 100 = 105. Bitmap point (10, 10) therefore
// maps to (5 + 20, 105 + 20) = (25, 125).
TEST(ImgViewState, ZoomToFitAndMaps)
{
    TImgViewState s = Sized(410, 410);
    s.SetImageSize(200, 100);
    EXPECT_TRUE(s.ZoomToFit());
    EXPECT_EQ(s.Scale(), 2.0f);
    EXPECT_EQ(s.CentreX, 205.0f);
    EXPECT_EQ(s.OffsetHorz, 5.0f);
    EXPECT_EQ(s.OffsetVert, 105.0f);
    EXPECT_EQ(s.BitmapToControlPt({10, 10}), (TPoint{25, 125}));
    // 2.5 and 3.5 round to even.
    EXPECT_EQ(s.ControlToBitmapPt({10, 110}), (TPoint{2, 2}));
    EXPECT_EQ(s.ControlToBitmapPt({12, 112}), (TPoint{4, 4}));
    // Centring on bitmap point (0, 0) puts it at (204.5, 204.5), half a pixel above and left of
    // the control centre.
    s.CenterOn({0, 0});
    EXPECT_EQ(s.BitmapToControl({0, 0}), (TFloatPoint{204.5f, 204.5f}));

    // With a zero-width image, ZoomToFit reports false and keeps the earlier scale and centre.
    s.SetImageSize(0, 100);
    s.SetScale(3);
    EXPECT_FALSE(s.ZoomToFit());
    EXPECT_EQ(s.Scale(), 3.0f);
    EXPECT_EQ(s.CentreX, 205.0f);
}

// After the 10-pixel margin the 210 x 110 control leaves 200 x 100. The 20 x 10 area fills it at
// scale 10. The middle of the area then lands at (104.5, 54.5), half a pixel before the control
// centre, the same as CenterOn.
TEST(ImgViewState, ZoomToAreaFillsTheViewWithThePartAndCentresIt)
{
    TImgViewState s = Sized(210, 110);
    s.SetImageSize(1024, 768);
    // 20 x 10 into 200 x 100 after the margin.
    EXPECT_TRUE(s.ZoomToArea({40, 20, 60, 30}));
    EXPECT_EQ(s.Scale(), 10.0f);
    const TFloatRect r = s.BitmapToControlRect({40, 20, 60, 30});
    EXPECT_FLOAT_EQ((r.Left + r.Right) / 2, 104.5f);
    EXPECT_FLOAT_EQ((r.Top + r.Bottom) / 2, 54.5f);
    // Past the largest zoom it stops there, still centred.
    s.SetMaxScale(4);
    EXPECT_TRUE(s.ZoomToArea({40, 20, 60, 30}));
    EXPECT_EQ(s.Scale(), 4.0f);
    EXPECT_FLOAT_EQ(s.BitmapToControl({50, 25}).X, 104.5f);
    // An area without width or height changes nothing.
    EXPECT_FALSE(s.ZoomToArea({5, 5, 5, 9}));
    EXPECT_EQ(s.Scale(), 4.0f);
}

// The wait lets the paints that come with showing the window finish before the counter is
// attached. Ten Redraw calls within one 40 ms timeout then produce a single render. PaintNow
// renders at once. A timeout of 0 makes Redraw render immediately.
TEST(ImgView, DeferredRepaintRendersOncePerTick)
{
    TImgView32Ex v;
    v.resize(60, 40);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QTest::qWait(50);
    int painted = 0;
    v.OnBufferPaint = [&](QObject*) { ++painted; };
    v.SetTimeOut(40);
    for (int i = 0; i < 10; ++i)
        v.Redraw();
    EXPECT_EQ(painted, 0);
    EXPECT_TRUE(v.PaintPending());
    // The first tick renders, whenever a busy machine lets it come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted > 0; }, 60000));
    // Showing that render is no new request: later ticks stay idle.
    QTest::qWait(200);
    EXPECT_EQ(painted, 1);
    v.PaintNow();
    EXPECT_EQ(painted, 2);
    v.SetTimeOut(0);
    v.Redraw();
    EXPECT_EQ(painted, 3);
}

// The owner fills 0..10 red and the layer draws green over 5..15, so the layer is drawn after the
// owner's paint. The layer still sees a viewport scale of 2. Pixels outside both keep the buffer's
// background colour, even at scale 2.
TEST(ImgView, BufferShowsOwnerPaintAndLayersAtOneToOne)
{
    TImgView32Ex v;
    v.resize(40, 30);
    v.BufferColor = 0xFF000080;
    v.OnBufferPaint = [&](QObject*) { v.Buffer().FillRectS({0, 0, 10, 10}, 0xFFFF0000); };
    auto layer = std::make_unique<TCustomLayer>();
    float sx = 0, sy = 0;
    layer->OnPaint = [&](TCustomLayer* l, TBitmap32& b) {
        l->LayerCollection()->GetViewportScale(sx, sy);
        b.FillRectS({5, 5, 15, 15}, 0xFF00FF00);
    };
    v.Layers().Add(std::move(layer));
    v.SetScale(2);
    EXPECT_EQ(PixelAt(v, 2, 2), 0xFF0000u);
    EXPECT_EQ(PixelAt(v, 7, 7), 0x00FF00u);
    EXPECT_EQ(PixelAt(v, 30, 20), 0x000080u);
    EXPECT_EQ(sx, 2.0f);
}

// A middle-button press pans without firing OnMouseDown. Moving by (20, 5) shifts the centre from
// (100, 50) to (120, 55).
TEST(ImgView, PansWithTheMiddleButtonOrInDragMode)
{
    TImgView32Ex v;
    v.resize(200, 100);
    v.show();
    v.SetImageSize(50, 50);
    v.CenterView();
    int downs = 0;
    v.OnMouseDown = [&](QObject*, const TMouseInfo&) { ++downs; };

    Press(&v, {10, 10}, Qt::MiddleButton);
    EXPECT_TRUE(v.Panning());
    EXPECT_EQ(v.cursor().hotSpot(), ProgramCursor(206).hotSpot());
    MoveTo(&v, {30, 15}, Qt::MiddleButton);
    EXPECT_EQ(v.View().CentreX, 120.0f);
    EXPECT_EQ(v.View().CentreY, 55.0f);
    // The first move without the middle button ends it.
    MoveTo(&v, {40, 15});
    EXPECT_FALSE(v.Panning());
    EXPECT_EQ(downs, 0);

    // In drag mode a left press and move also pans, and the release ends it. These left presses do
    // not reach OnMouseDown either, since the count stays 0 until the right-button press below.
    v.SetDragModed(true);
    Press(&v, {10, 10});
    Release(&v, {10, 10});
    Press(&v, {10, 10});
    MoveTo(&v, {20, 20});
    EXPECT_TRUE(v.Panning());
    Release(&v, {20, 20});
    EXPECT_FALSE(v.Panning());

    // A middle double click centres without zooming.
    v.SetScale(3);
    QTest::mouseDClick(&v, Qt::MiddleButton, {}, {5, 5});
    EXPECT_EQ(v.View().CentreX, 100.0f);
    EXPECT_EQ(v.Scale(), 3.0f);
    Press(&v, {5, 5}, Qt::RightButton);
    EXPECT_EQ(downs, 1);
}

// A wheel step of -120 zooms out from 2.01 to 1.809, which is 2.01 x 0.9. The 100-wide image then
// spans about 181 pixels, so the second step is refused by the 200-pixel rule. Each event still
// renders once, which makes the paint count 2.
TEST(ImgView, WheelZoomsAboutTheMouse)
{
    TImgView32Ex v;
    v.resize(400, 300);
    v.SetImageSize(100, 80);
    v.SetScale(2.01f);
    v.UpdateOffset();
    int painted = 0;
    v.OnBufferPaint = [&](QObject*) { ++painted; };
    QWheelEvent down(QPointF(100, 100), v.mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &down);
    EXPECT_EQ(v.Scale(), 1.809f);
    // 181 pixels now: the wheel no longer zooms out, but still repaints.
    QApplication::sendEvent(&v, &down);
    EXPECT_EQ(v.Scale(), 1.809f);
    EXPECT_EQ(painted, 2);
}
