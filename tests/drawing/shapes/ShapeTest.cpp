// Vector shapes: placement, hit tests, drawing, handles, stream output,
// colour from a frame, splitting and the shape list.
#include <gtest/gtest.h>

#include <cmath>

#include "data/frames/FrameDataUnit.h"
#include "drawing/shapes/Graphicdxf.h"
#include "ListFactoryScope.h"

using namespace glimora;

namespace {

constexpr TColor32 Black = 0xFF000000;

// Converts to 16.16 fixed point: 1.0 becomes 65536, rounded to the nearest unit.
TFixedPoint Px(double x, double y) { return TFixedPoint{TFixed(std::lround(x * 65536)), TFixed(std::lround(y * 65536))}; }

struct View : TDxfView {
    TFloatPoint Scale{1, 1};
    TFloatPoint Offset{0, 0};
    TFloatPoint GetScale() const override { return Scale; }
    TFloatPoint GetOffset() const override { return Offset; }
};

// Returns NaN for an index past the end, so the assertions fail instead of reading out of range.
TFloatPoint ScreenPoint(TCustomDxfGraphic& s, size_t i = 0)
{
    const TArrayOfFloatPoint pts = s.GetFloatPoints();
    return i < pts.size() ? pts[i] : TFloatPoint{NAN, NAN};
}

// Reads the whole stream back from position 0, whatever position SaveToStream left it at.
std::vector<uint8_t> Saved(TCustomDxfGraphic& s)
{
    TMemoryStream m;
    s.SaveToStream(m);
    std::vector<uint8_t> out(size_t(m.Size()));
    m.SetPosition(0);
    m.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

// Counts pixels that differ from Black. Every bitmap passed in is cleared to Black first.
int Changed(const TBitmap32& b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += b.Pixel(x, y) != Black;
    return n;
}

// A null view means the line has no owner.
std::unique_ptr<TDxfLine> Line(double x1, double y1, double x2, double y2, TDxfView* view = nullptr)
{
    auto l = std::make_unique<TDxfLine>(view);
    l->SetPoints({Px(x1, y1), Px(x2, y2)});
    return l;
}

}  // namespace

TEST(ShapePlacement, PivotScaleRotationPositionThenMatricesThenTheView)
{
    auto l = Line(10, 0, 0, 0);
    l->SetPivot({5, 0});
    l->SetScale({2, 1});
    l->SetPosition({100, 50});
    // (10, 0) minus pivot (5, 0) gives (5, 0); scaled by 2 it is (10, 0); adding the pivot back
    // and then the position (100, 50) gives (115, 50).
    EXPECT_EQ(ScreenPoint(*l).X, 115);
    EXPECT_EQ(ScreenPoint(*l).Y, 50);
    // A positive angle turns +X towards −Y on screen.
    l->SetAngle(90);
    // (10, 0) rotated by 90° becomes (0, −10). Adding the pivot and position gives (105, 40).
    EXPECT_NEAR(ScreenPoint(*l).X, 105, 1e-4);
    EXPECT_NEAR(ScreenPoint(*l).Y, 40, 1e-4);

    // Base matrix first (x + 1), then the placement, then the extra matrix
    // (y × 2), then the view (× 2, + (3, 4)).
    View v;
    v.Scale = {2, 2};
    v.Offset = {3, 4};
    l->FOwner = &v;
    l->SetAngle(0);
    TMatrix3 base;
    // The translation sits in the third row, so M[2][0] = 1 shifts x by 1.
    base.M[2][0] = 1;
    l->FBaseMatrix = base;
    TMatrix3 extra;
    extra.M[1][1] = 2;
    l->SetExtraMatrix(extra);
    // (10, 0) → (11, 0) → (6, 0) → (12, 0) → (117, 50) → (117, 100) → (237, 204)
    EXPECT_EQ(ScreenPoint(*l).X, 237);
    EXPECT_EQ(ScreenPoint(*l).Y, 204);
    // Without the view, the last step of the trace is skipped, leaving (117, 100).
    l->SetUseView(false);
    EXPECT_EQ(ScreenPoint(*l).X, 117);
    EXPECT_EQ(ScreenPoint(*l).Y, 100);
}

TEST(ShapePlacement, BakingKeepsEveryShapeWhereItWas)
{
    auto poly = std::make_unique<TDxfPolyLine>();
    poly->SetPoints({Px(0, 0), Px(10, 0), Px(10, 4)});
    auto line = Line(0, 0, 10, 4);
    auto circle = std::make_unique<TDxfCircle>();
    circle->SetRadius(5);
    // The same placement goes on a polyline, a line and a circle. Baking must reset scale, angle
    // and pivot without moving any screen point by more than 1e-3.
    for (TCustomDxfGraphic* s : std::initializer_list<TCustomDxfGraphic*>{poly.get(), line.get(), circle.get()}) {
        s->SetPivot({3, 1});
        s->SetScale({2, 0.5});
        s->SetAngle(30);
        s->SetPosition({7, 9});
        const TArrayOfFloatPoint before = s->GetFloatPoints();
        s->BakePlacement();
        EXPECT_EQ(s->FScale, (TFloatPoint{1, 1}));
        EXPECT_EQ(s->FAngle, 0);
        EXPECT_EQ(s->FPivot, (TFloatPoint{0, 0}));
        const TArrayOfFloatPoint after = s->GetFloatPoints();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_NEAR(after[i].X, before[i].X, 1e-3);
            EXPECT_NEAR(after[i].Y, before[i].Y, 1e-3);
        }
    }
    // The line took the placement into its end points.
    EXPECT_TRUE(line->FBaseMatrix.IsIdentity());
    EXPECT_FALSE(poly->FBaseMatrix.IsIdentity());
}

TEST(ShapePlacement, ScaleByKeepsTheCentreAndMirrorsTurnAboutThePivot)
{
    auto r = std::make_unique<TRectangle>();
    r->SetRect(TRect{0, 0, 20 << 16, 10 << 16});
    r->SetPosition({100, 100});
    r->BakePlacement();
    EXPECT_EQ(r->FShapeSize, (TFloatPoint{20, 10}));
    // The rectangle is 20×10 with its centre at (110, 105). Scaled to 40×30 about that centre, it
    // spans 90 to 130 and 90 to 120. The bounds are read after UpdateTransformation.
    r->ScaleBy(2, 3);
    r->UpdateTransformation();
    const TRect b = r->GetBounds();
    EXPECT_EQ(b.Left, 90 << 16);
    EXPECT_EQ(b.Top, 90 << 16);
    EXPECT_EQ(b.Right, 130 << 16);
    EXPECT_EQ(b.Bottom, 120 << 16);

    auto p = std::make_unique<TDxfPolyLine>();
    p->SetPoints({Px(0, 0), Px(10, 0), Px(10, 4)});
    p->SetPivot({5, 2});
    // About pivot x = 5, each x becomes 10 − x: (0, 0) goes to (10, 0) and (10, 4) to (0, 4).
    p->MirrorHorizontal();
    EXPECT_EQ(ScreenPoint(*p, 0).X, 10);
    EXPECT_EQ(ScreenPoint(*p, 2).X, 0);
    EXPECT_EQ(ScreenPoint(*p, 2).Y, 4);
    p->MirrorHorizontal();
    // The second horizontal mirror undoes the first. The vertical one then maps each y to 4 − y
    // about pivot y = 2.
    p->MirrorVertical();
    EXPECT_EQ(ScreenPoint(*p, 2).X, 10);
    EXPECT_EQ(ScreenPoint(*p, 2).Y, 0);
    EXPECT_EQ(ScreenPoint(*p, 0).Y, 4);
}

TEST(ShapeHitTest, EachKindAndTheGroupsFirstChild)
{
    auto rect = std::make_unique<TRectangle>();
    rect->SetRect(TRect{10 << 16, 10 << 16, 30 << 16, 20 << 16});
    EXPECT_TRUE(rect->HitTest(Px(15, 15)));
    EXPECT_FALSE(rect->HitTest(Px(30.5, 15)));
    EXPECT_FALSE(rect->HitTest(Px(15, 9.9)));

    auto circle = std::make_unique<TDxfCircle>();
    circle->SetRadius(10);
    // The position is the corner of the circle's bounding square, so the centre is the position
    // plus the radius.
    circle->SetPosition({40, 40});  // centre (50, 50)
    // (57, 57) is about 9.90 from the centre, while (57.1, 57.1) is about 10.04.
    EXPECT_TRUE(circle->HitTest(Px(50 + 7, 50 + 7)));
    EXPECT_FALSE(circle->HitTest(Px(50 + 7.1, 50 + 7.1)));
    EXPECT_TRUE(circle->HitTest(Px(59.9, 50)));
    EXPECT_FALSE(circle->HitTest(Px(60.1, 50)));

    auto bezier = std::make_unique<TDxfPolyBezier>();
    bezier->SetPoints({Px(0, 0), Px(0, 40), Px(40, 40), Px(40, 0)});
    // The curve peaks at y = 30 for t = 0.5, so (20, 20) is 10 units below it. The hit comes from
    // the area under the curve, not from the stroke.
    EXPECT_TRUE(bezier->HitTest(Px(20, 20)));
    EXPECT_FALSE(bezier->HitTest(Px(2, 38)));

    TGroup g;
    g.Add(Line(0, 0, 100, 0));
    g.Add(std::move(circle));
    EXPECT_TRUE(g.HitTest(Px(50, 50)));
    EXPECT_TRUE(g.HitTest(Px(50, 0.5)));
    EXPECT_FALSE(g.HitTest(Px(80, 80)));
}

TEST(ShapeHitTest, ALineIsHitWithinThreeViewPixels)
{
    for (float s : {1.0f, 2.0f, 0.5f}) {
        View v;
        v.Scale = {s, s};
        auto l = Line(0, 0, 100, 100, &v);
        l->SetUseView(false);  // hit points come in shape units
        // Offsetting by d·k on x and −d·k on y moves the point exactly d along the line's normal.
        // With d = 2.9 / s, that is 2.9 view pixels at every scale.
        const double k = 1 / std::sqrt(2.0);
        EXPECT_TRUE(l->HitTest(Px(50 + 2.9 / s * k, 50 - 2.9 / s * k))) << s;
        EXPECT_FALSE(l->HitTest(Px(50 + 3.1 / s * k, 50 - 3.1 / s * k))) << s;
    }
}

TEST(ShapeHitTest, AViewScaleOfZeroHitsNothingAndDrawsNothing)
{
    // A zero, infinite or NaN x scale makes both shapes skip hit testing and drawing.
    for (float bad : {0.0f, INFINITY, NAN}) {
        View v;
        v.Scale = {bad, 1};
        auto l = Line(0, 0, 100, 100, &v);
        l->SetUseView(false);
        EXPECT_FALSE(l->HitTest(Px(50, 50)));
        TBitmap32 b(120, 120);
        b.Clear(Black);
        l->Paint(b);
        auto c = std::make_unique<TDxfCircle>(&v);
        c->SetRadius(10);
        c->Paint(b);
        EXPECT_EQ(Changed(b), 0);
    }
}

TEST(ShapeStream, LineAndCircleBytes)
{
    auto l = Line(1, 2, 3, 4);
    const std::vector<uint8_t> want = {0x02, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40};
    EXPECT_EQ(Saved(*l), want);

    TDxfCircle c;
    c.SetRadius(2);
    c.SetPosition({1, 1});
    // radius 2, centre (3, 3)
    const std::vector<uint8_t> circle = {0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x40};
    EXPECT_EQ(Saved(c), circle);
}

TEST(ShapeDrawing, ACirclesScreenRadiusPicksPixelMarkerOrEllipse)
{
    View v;
    auto draw = [&](float radius, bool filled) {
        TBitmap32 b(40, 40);
        b.Clear(Black);
        TDxfCircle c(&v);
        c.SetRadius(radius);
        // Subtracting the radius from the corner puts every circle's centre at (20, 20), whatever
        // its size.
        c.SetPosition({20 - radius, 20 - radius});  // centre (20, 20)
        c.SetFilled(filled);
        c.SetShowHandles(false);
        c.Paint(b);
        return b;
    };
    // Half a pixel of radius at view scale 1 changes exactly one pixel.
    EXPECT_EQ(Changed(draw(0.5f, false)), 1);
    // 2 pixels: a filled square marker of half that size around the centre.
    const TBitmap32 marker = draw(2, false);
    EXPECT_GE(Changed(marker), 4);
    EXPECT_LE(Changed(marker), 9);
    EXPECT_NE(marker.Pixel(19, 19), Black);
    // 5 pixels: an ellipse, outlined or filled.
    const TBitmap32 ring = draw(5, false), disc = draw(5, true);
    EXPECT_EQ(ring.Pixel(20, 20), Black);
    EXPECT_NE(ring.Pixel(15, 20), Black);
    EXPECT_NE(disc.Pixel(20, 20), Black);
    EXPECT_GT(Changed(disc), Changed(ring));
    // A radius of 8 draws a longer outline than a radius of 5.
    EXPECT_EQ(Changed(draw(8, false)) > Changed(ring), true);
}

TEST(ShapeDrawing, TheViewMapsOnceWhetherInTheTransformationOrAtDrawing)
{
    View v;
    v.Scale = {2, 2};
    v.Offset = {5, 5};
    TBitmap32 inTransform(100, 100), atDrawing(100, 100);
    inTransform.Clear(Black);
    atDrawing.Clear(Black);
    for (bool useView : {true, false}) {
        TRectangle r(&v);
        r.SetRect(TRect{10 << 16, 10 << 16, 30 << 16, 20 << 16});
        r.SetUseView(useView);
        r.SetShowHandles(false);
        r.Paint(useView ? inTransform : atDrawing);
    }
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(inTransform.Pixel(x, y), atDrawing.Pixel(x, y)) << x << "," << y;
    // The rectangle (10, 10)-(30, 20) lands at (25, 25)-(65, 45).
    EXPECT_NE(atDrawing.Pixel(45, 25), Black);
    EXPECT_NE(atDrawing.Pixel(65, 35), Black);
    // The inside stays black because the rectangle is only outlined.
    EXPECT_EQ(atDrawing.Pixel(45, 35), Black);
    EXPECT_EQ(atDrawing.Pixel(20, 15), Black);
}

TEST(ShapeDrawing, HandlesAreSetWithoutBlendingAndClippedToTheBitmap)
{
    TBitmap32 b(30, 30);
    b.Clear(Black);
    TRectangle r;
    r.SetRect(TRect{0, 0, 20 << 16, 20 << 16});
    r.BakePlacement();
    // Baking first, then moving by (−1, −1), puts part of the top-left handle off the bitmap. Its
    // visible pixels must still be written.
    r.SetPosition({-1, -1});
    r.Paint(b);
    // Alpha 0 blended onto black would leave black, so these white pixels with zero alpha show the
    // handles are written directly.
    EXPECT_EQ(b.Pixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(b.Pixel(21, 21), 0x00FFFFFFu);
    EXPECT_EQ(b.Pixel(9, 1), 0x00FFFFFFu);
    EXPECT_NE(b.Pixel(5, 0), 0x00FFFFFFu);
}

TEST(ShapeDrawing, TheBezierIsAlwaysOpaqueRed)
{
    TBitmap32 b(50, 50);
    b.Clear(Black);
    TDxfPolyBezier z;
    z.SetPoints({Px(5, 5), Px(5, 40), Px(40, 40), Px(40, 5)});
    // Even with a blue colour set, no pixel gets any blue, and more than 40 get red.
    z.SetColor(clBlue);
    z.SetShowHandles(false);
    z.Paint(b);
    int red = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const TColor32 c = b.Pixel(x, y);
            EXPECT_EQ(c & 0xFF, 0u);
            red += (c >> 16 & 0xFF) != 0;
        }
    EXPECT_GT(red, 40);
}

TEST(ShapeRegion, ARegionOfTheDrawingAnswersBoundsAndInsideTests)
{
    TRectangle r;
    r.SetRect(TRect{10 << 16, 10 << 16, 30 << 16, 20 << 16});
    const TRegion g = r.GetRegion();
    // The region covers the outline: points on the left and top edges are in, and the interior
    // point (20, 15) is not.
    EXPECT_TRUE(g.Contains(10, 15));
    EXPECT_TRUE(g.Contains(20, 10));
    EXPECT_FALSE(g.Contains(20, 15));
    EXPECT_EQ(r.GetRegionBounds(), (TRect{9, 9, 31, 21}));
    EXPECT_TRUE(r.IsInsideRegion(TRegion::FromRect(0, 0, 40, 40)));
    EXPECT_FALSE(r.IsInsideRegion(TRegion::FromRect(0, 0, 25, 40)));
    // The exact region bounds count as inside. Moving the left side in to 10 makes the test fail.
    EXPECT_TRUE(r.IsInsideRect(TRect{9, 9, 31, 21}));
    EXPECT_FALSE(r.IsInsideRect(TRect{10, 9, 31, 21}));

    TDxfCircle c;
    c.SetRadius(10);
    c.SetPosition({10, 10});
    // A radius of 10 at (10, 10) spans 10 to 30, which fits the ellipse from 9 to 32.
    EXPECT_TRUE(c.IsInsideRegion(TRegion::Ellipse(9, 9, 32, 32)));
    EXPECT_FALSE(c.IsInsideRegion(TRegion::FromRect(0, 0, 25, 40)));
    EXPECT_EQ(r.GetCanvasPath().size(), 5u);
}

TEST(ShapeColour, TakesTheColourOfItsCellFromTheCurrentFrame)
{
    test::TListFactoryScope lists;
    TFrameDataLayer layer;
    TFrameDataLayer empty;
    empty.AddSection(new TSection);
    auto* s = new TSection;
    // A frame of 3 rows by 4 columns: row 3 lies below it, and column 4 to its right. The one
    // coloured cell is at row 2, column 3.
    auto* f = new TFrameData(3, 4);
    f->SetPixelColor(2, 3, RGB(10, 20, 30));
    s->AddFrame(f);
    layer.AddSection(s);
    struct Case {
        int Row, Column, Index;
        TFrameDataLayer* Layer;
        TColor Want;
    } cases[] = {
        {2, 3, 0, &layer, RGB(10, 20, 30)},
        {3, 3, 0, &layer, clRed},   // below the frame
        {2, 4, 0, &layer, clRed},   // right of it
        {-1, 0, 0, &layer, clRed},
        {2, 3, 1, &layer, clRed},   // no such frame
        {2, 3, 0, &empty, clRed},   // empty section
    };
    // Every case that names no existing cell falls back to clRed.
    for (const Case& c : cases) {
        auto l = Line(0, 0, 1, 1);
        l->SetRow(c.Row);
        l->SetColumn(c.Column);
        l->ColorFromFrame(*c.Layer, c.Index);
        EXPECT_EQ(l->FColor, c.Want) << c.Row << "," << c.Column << "," << c.Index;
    }
}

TEST(ShapeSplit, AStrokeCutsLinesAndACircleShrinks)
{
    auto l = Line(0, 10, 100, 10);
    l->SetPosition({5, 0});
    // The line runs from x = 5 to x = 105 after the position is applied. A stroke at x = 55 with 5
    // << 16 removes 5 units on each side, leaving 5–50 and 60–105.
    auto pieces = l->SplitAlongStroke({Px(55, 0), Px(55, 20)}, 5 << 16);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->Count(), 2);
    std::vector<std::pair<float, float>> spans;
    for (int i = 0; i < 2; ++i) {
        const TArrayOfFloatPoint p = pieces->Items(i)->GetFloatPoints();
        ASSERT_EQ(p.size(), 2u);
        // Both pieces are of kind 11, the kind the registry gives TDxfPolyLine.
        EXPECT_EQ(pieces->Items(i)->FKind, 11);
        spans.emplace_back(std::min(p[0].X, p[1].X), std::max(p[0].X, p[1].X));
    }
    std::sort(spans.begin(), spans.end());
    EXPECT_NEAR(spans[0].first, 5, 1e-3);
    EXPECT_NEAR(spans[0].second, 50, 1e-3);
    EXPECT_NEAR(spans[1].first, 60, 1e-3);
    EXPECT_NEAR(spans[1].second, 105, 1e-3);

    TDxfCircle c;
    c.SetRadius(20);
    c.SetPosition({30, 30});  // centre (50, 50)
    // With an empty stroke the circle yields one ring of radius 20 − 5 = 15. Its points lie within
    // 0.6 of that radius.
    auto ring = c.SplitAlongStroke({}, 5 << 16);
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->Count(), 1);
    for (const TFloatPoint& p : ring->Items(0)->GetFloatPoints())
        EXPECT_NEAR(std::hypot(p.X - 50, p.Y - 50), 15, 0.6);

    TGroup g;
    // A group does not split and returns null.
    EXPECT_EQ(g.SplitAlongStroke({Px(0, 0), Px(1, 1)}, FixedOne), nullptr);
}

TEST(ShapeList, OwnsWhatItHoldsAndReturnsIndices)
{
    TCustomDxfGraphicList list;
    EXPECT_EQ(list.Add(Line(0, 0, 1, 1)), 0);
    EXPECT_EQ(list.Add(Line(0, 0, 2, 2)), 1);
    EXPECT_EQ(list.Count(), 2);
    // Indices past either end give null rather than throwing.
    EXPECT_EQ(list.Items(2), nullptr);
    EXPECT_EQ(list.Items(-1), nullptr);
    auto kept = Line(0, 0, 3, 3);
    {
        // A list built with false does not own its items, so destroying it leaves kept alive.
        TCustomDxfGraphicList borrowed(false);
        EXPECT_EQ(borrowed.Add(kept.get()), 0);
    }
    EXPECT_EQ(kept->FKind, 1);  // still alive
}

TEST(ShapeGroup, NestedGroupsCloneAssignSplitAndFree)
{
    View v;
    auto inner = std::make_unique<TGroup>(&v);
    inner->Add(Line(0, 0, 10, 10));
    auto c = std::make_unique<TDxfCircle>();
    c->SetRadius(3);
    inner->Add(std::move(c));
    TGroup outer(&v);
    outer.Add(std::move(inner));
    auto rect = std::make_unique<TRectangle>();
    rect->SetRect(TRect{0, 0, 5 << 16, 5 << 16});
    outer.Add(std::move(rect));
    // Children take the group's view.
    EXPECT_EQ(outer.FChildren.Items(1)->FOwner, &v);

    outer.SetColor(clLime);
    auto copy = outer.Clone();
    ASSERT_EQ(static_cast<TGroup&>(*copy).FChildren.Count(), 2);
    // Clone copies deeply: the copy's children are distinct objects with the same bounds.
    EXPECT_NE(static_cast<TGroup&>(*copy).FChildren.Items(0), outer.FChildren.Items(0));
    EXPECT_EQ(copy->GetBounds(), outer.GetBounds());
    // SetColor on the group also reaches its children; index 1 is the rectangle.
    EXPECT_EQ(static_cast<TGroup&>(*copy).FChildren.Items(1)->FColor, clLime);
    TGroup assigned;
    assigned.Assign(*copy);
    // Assigning a group to itself must leave its bounds unchanged.
    assigned.Assign(assigned);
    EXPECT_EQ(assigned.GetBounds(), outer.GetBounds());
    // A vertical stroke at x = 2 with half-width 1 cuts the copied 5×5 rectangle into at least two
    // pieces.
    auto pieces = static_cast<TGroup&>(*copy).FChildren.Items(1)->SplitAlongStroke({Px(2, -1), Px(2, 9)}, FixedOne);
    ASSERT_TRUE(pieces);
    EXPECT_GE(pieces->Count(), 2);
    TPolygon32 lines;
    // The three leaves are the line, the circle and the rectangle; the nested group itself adds
    // nothing.
    outer.AppendToPolygon(lines);
    EXPECT_EQ(lines.Points.size(), 3u);  // one line per leaf shape
    TBitmap32 b(30, 30);
    b.Clear(Black);
    TGR32Graphics into;
    into.FBitmap = &b;
    into.FPenColor = 0xFFFFFFFF;
    // At scale 2 the rectangle's top edge spans 0 to 10 on row 0, and the line's midpoint lands at
    // (10, 10).
    outer.DrawInto(into, 2);
    EXPECT_NE(b.Pixel(10, 0), Black);   // the rectangle's top edge, twice as large
    EXPECT_NE(b.Pixel(10, 10), Black);  // the line's middle
    // Painting nested groups must not fail. There is nothing to assert.
    outer.Paint(b);
}

TEST(ShapeClasses, SixClassesInRegistrationOrder)
{
    const std::vector<std::pair<std::string, uint8_t>> want = {{"TDxfLine", 1},   {"TRectangle", 2},    {"TDxfPolyBezier", 6},
                                                               {"TGroup", 9},     {"TDxfPolyLine", 11}, {"TDxfCircle", 15}};
    const auto& classes = RegisteredShapeClasses();
    ASSERT_EQ(classes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(classes[i].Name, want[i].first);
        auto shape = classes[i].Create(nullptr);
        // Each class sets its own FKind, while GetKind returns 0 for all six.
        EXPECT_EQ(shape->FKind, want[i].second);
        EXPECT_EQ(shape->GetKind(), 0);
        auto clone = shape->Clone();
        ASSERT_TRUE(clone);
        const auto& copy = *clone;
        const auto& original = *shape;
        // Clone keeps the dynamic type of every registered class.
        EXPECT_EQ(typeid(copy), typeid(original));
    }
}
