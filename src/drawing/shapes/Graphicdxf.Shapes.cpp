// Lines, polylines, rectangles, Bezier polylines, circles and groups.
#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "drawing/shapes/Graphicdxf.h"
#include "drawing/raster/PolygonOffset.h"

namespace glimora {

namespace {

// A line is hit within this many view pixels of its middle line.
constexpr double LineHitPixels = 3.0;

// A coordinate outside the 16.16 range makes the whole point (0, 0) instead of failing; callers
// such as the circle's screen points then get the origin.
TFixedPoint FloatToFixedPoint(const TFloatPoint& p)
{
    TFixedPoint q;
    if (!TryFloatToFixed(p.X, q.X) || !TryFloatToFixed(p.Y, q.Y))
        return TFixedPoint{};
    return q;
}

TFloatPoint FixedToFloatPoint(const TFixedPoint& p) { return TFloatPoint{float(FixedToFloat(p.X)), float(FixedToFloat(p.Y))}; }

bool ScaleFixedPoints(const TArrayOfFixedPoint& pts, float scale, TArrayOfFixedPoint& out)
{
    // Multiplies in floating point and converts back; out is cleared first. On a failed conversion
    // it keeps the points done so far and false comes back, and the callers here then draw
    // nothing. Example: scale 2 takes (1.5, 4) to (3, 8).
    out.clear();
    for (const TFixedPoint& p : pts) {
        TFixedPoint q;
        if (!TryFloatToFixed(FixedToFloat(p.X) * scale, q.X) || !TryFloatToFixed(FixedToFloat(p.Y) * scale, q.Y))
            return false;
        out.push_back(q);
    }
    return true;
}

bool AllInRegion(const TArrayOfFixedPoint& pts, const TRegion& region)
{
    // Each point is rounded to a whole pixel before the region test; an empty list counts as
    // inside.
    return std::all_of(pts.begin(), pts.end(),
                       [&](const TFixedPoint& p) { return region.Contains(FixedRound(p.X), FixedRound(p.Y)); });
}

TRect UnionBounds(const TRect& a, const TRect& b)
{
    // An all-zero rectangle counts as no bounds, so the union takes the other side. Example: {}
    // and {10, 10, 20, 20} give the latter; {0, 0, 5, 5} and {10, 10, 20, 20} give {0, 0, 20, 20}.
    if (a == TRect{})
        return b;
    if (b == TRect{})
        return a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

// The parts of an open line that a stroke grown by distance leaves uncovered.
bool CutByStroke(const TArrayOfFixedPoint& line, const TArrayOfFixedPoint& stroke, TFixed distance,
                 TArrayOfArrayOfFixedPoint& pieces)
{
    // The stroke becomes one open line, widened by distance on each side with square ends; that
    // band is the area cut away from the line. An empty stroke is not grown and leaves the area
    // empty.
    TPolygon32 s;
    s.Closed = false;
    for (const TFixedPoint& p : stroke)
        s.Add(p);
    TArrayOfArrayOfFixedPoint area;
    if (!stroke.empty() && !GrowOutline(s, distance, TJoinStyle::jsSquare, area))
        return false;
    return CutOpenPaths({line}, area, pieces);
}

// A new shape of the same class, assigned from the original.
template <class T>
std::unique_ptr<TCustomDxfGraphic> CloneOf(const T& shape)
{
    // Built with the original's owner and then assigned, so T must be the shape's own class for
    // TPointShape::Assign to copy the points.
    auto c = std::make_unique<T>(shape.FOwner);
    c->Assign(shape);
    return c;
}

}  // namespace

// ---- shapes made of points --------------------------------------------------

void TPointShape::Assign(const TCustomDxfGraphic& source)
{
    // Points are copied only between shapes of exactly the same class: a rectangle assigned from a
    // polyline takes the common properties but not the points.
    if (typeid(source) == typeid(*this))
        SetModelPoints(static_cast<const TPointShape&>(source).ModelPoints());
    TCustomDxfGraphic::Assign(source);
}

TArrayOfFixedPoint TPointShape::GetScreenPoints()
{
    // The transformation is refreshed first so the cached FScreenPoints follow the current
    // placement; the caller gets a copy of the cache.
    UpdateTransformation();
    Points().FScreenPoints = Transformed(Points().FModelPoints);
    return Points().FScreenPoints;
}

TRect TPointShape::GetBounds() { return PointBounds(GetScreenPoints()); }

bool TPointShape::IsInsideRegion(const TRegion& region)
{
    // The base test must pass, and every outline point rounded to pixels must also lie in the
    // region.
    return TCustomDxfGraphic::IsInsideRegion(region) && AllInRegion(GetOutline(), region);
}

void TPointShape::SaveToStream(TStream& stream)
{
    // Writes the count, then each transformed point as two floats, so the stream holds screen
    // coordinates, not model points.
    const TArrayOfFixedPoint pts = GetScreenPoints();
    stream.WriteValue<int32_t>(int32_t(pts.size()));
    for (const TFixedPoint& p : pts) {
        stream.WriteValue<float>(float(FixedToFloat(p.X)));
        stream.WriteValue<float>(float(FixedToFloat(p.Y)));
    }
}

void TPointShape::DrawInto(TGR32Graphics& target, float scale)
{
    TArrayOfFixedPoint pts = GetOutline();
    // A closed outline gets its first point repeated so the polyline returns to the start; if any
    // scaled point leaves 16.16, nothing is drawn.
    if (ClosedOutline() && !pts.empty())
        pts.push_back(pts.front());
    TArrayOfFixedPoint scaled;
    if (ScaleFixedPoints(pts, scale, scaled))
        target.Polyline(scaled);
}

void TPointShape::AppendToPolygon(TPolygon32& polygon)
{
    // Each shape opens a new contour so its points do not join the previous shape's.
    polygon.NewLine();
    for (const TFixedPoint& p : GetScreenPoints())
        polygon.Add(p);
}

TArrayOfFloatPoint TPointShape::GetFloatPoints()
{
    TArrayOfFloatPoint out;
    for (const TFixedPoint& p : GetScreenPoints())
        out.push_back(FixedToFloatPoint(p));
    return out;
}

// The Bezier shape and the circle override this with a flattened curve.
TArrayOfFixedPoint TPointShape::GetOutline() { return GetScreenPoints(); }

std::unique_ptr<TCustomDxfGraphicList> TPointShape::SplitAlongStroke(const TArrayOfFixedPoint& stroke, TFixed distance)
{
    TArrayOfArrayOfFixedPoint pieces;
    // A failed grow or cut gives an empty list, not null.
    if (!CutByStroke(GetScreenPoints(), stroke, distance, pieces))
        return std::make_unique<TCustomDxfGraphicList>();
    return PiecesAsPolylines(pieces);
}

// ---- line -------------------------------------------------------------------

TDxfLine::TDxfLine(TDxfView* owner) : TPointShape(owner) { FKind = 1; }

std::unique_ptr<TCustomDxfGraphic> TDxfLine::Clone() const { return CloneOf(*this); }

bool TDxfLine::HitTest(const TFixedPoint& p)
{
    const TArrayOfFixedPoint pts = GetScreenPoints();
    // The box test rejects far points cheaply; only the first two points form the segment.
    if (pts.size() < 2 || !PtInFixedRect(PointBounds(pts), p))
        return false;
    TFloatPoint scale, offset;
    if (!ViewMapping(scale, offset))
        return false;
    // Three view pixels, in the units the screen points are in.
    const double grow = LineHitPixels / (ViewInTransformation() ? 1.0 : std::fabs(double(scale.X)));
    TFixed delta;
    if (!TryFloatToFixed(grow, delta))
        return false;
    TPolygon32 line;
    line.Closed = false;
    line.Add(pts[0]);
    line.Add(pts[1]);
    TArrayOfArrayOfFixedPoint grown;
    // The segment is grown on both sides with square ends, so a hit also reaches three pixels past
    // each end; a failed grow counts as a miss.
    return GrowOutline(line, delta, TJoinStyle::jsSquare, grown) && PtInPolygons(p, grown);
}

void TDxfLine::DrawOnCanvas(TPathCanvas& canvas)
{
    TArrayOfFixedPoint pts;
    if (!MapToView(GetScreenPoints(), pts) || pts.size() < 2)
        return;
    const TPoints px = RoundToPixels(pts);
    canvas.MoveTo(px[0]);
    canvas.LineTo(px[1]);
}

void TDxfLine::DrawOnBitmap(TBitmap32& bitmap, TColor color)
{
    // The graphics target is set before the checks, so it changes even when nothing is drawn.
    // FDirect picks the plain line call over the thick one.
    SetGraphicsTarget(&bitmap, color);
    TArrayOfFixedPoint pts;
    if (!MapToView(GetScreenPoints(), pts) || pts.size() < 2)
        return;
    if (FDirect)
        FGraphics.LineX(pts[0], pts[1]);
    else
        FGraphics.ThickLine(pts[0], pts[1], true);
}

void TDxfLine::Paint(TBitmap32& bitmap)
{
    TCustomDxfGraphic::Paint(bitmap);
    // With handles shown, the line is traced again on a throwaway canvas so its view-pixel path is
    // kept in FScreenPath.
    if (FShowHandles) {
        TPathCanvas canvas;
        DrawOnCanvas(canvas);
        FScreenPath = canvas.Points();
    }
}

void TDxfLine::BakePlacement()
{
    // The end points themselves take the placement.
    TAffineTransformation t;
    // The combined placement is the base matrix followed by the turn.
    t.Matrix = FBaseMatrix;
    AppendTurn(t);
    TArrayOfFixedPoint moved;
    // Points are moved into a separate array, so one point out of range leaves the model points,
    // base matrix and turn all unchanged.
    for (const TFixedPoint& p : FPoints.FModelPoints) {
        TFixedPoint q;
        if (!t.TransformFixed(p, q))
            return;  // out of range: the line keeps its placement
        moved.push_back(q);
    }
    // The placement now lives in the points, so the base matrix and turn are reset to avoid
    // applying it twice; the size is taken from the moved points' box and the transformation is
    // rebuilt. Example: (0, 0)–(10, 0) moved by (5, 5) becomes (5, 5)–(15, 5) with size 10 x 0.
    FPoints.FModelPoints = moved;
    FBaseMatrix = TMatrix3::Identity();
    ResetTurn();
    TRect box;
    FixedPointsBounds(moved, box);
    FShapeSize = TFloatPoint{float(FixedToFloat(box.Right) - FixedToFloat(box.Left)),
                             float(FixedToFloat(box.Bottom) - FixedToFloat(box.Top))};
    UpdateTransformation();
}

// ---- polyline and rectangle -------------------------------------------------

TDxfPolyLine::TDxfPolyLine(TDxfView* owner) : TPointShape(owner) { FKind = 11; }

std::unique_ptr<TCustomDxfGraphic> TDxfPolyLine::Clone() const { return CloneOf(*this); }

bool TDxfPolyLine::HitTest(const TFixedPoint& p)
{
    const TArrayOfFixedPoint pts = GetScreenPoints();
    // A hit means inside the polygon the points enclose, after a bounding-box check, not near one
    // of its edges.
    return !pts.empty() && PtInFixedRect(PointBounds(pts), p) && PtInPolygon(p, pts);
}

void TDxfPolyLine::DrawOnCanvas(TPathCanvas& canvas)
{
    TArrayOfFixedPoint pts;
    if (MapToView(GetScreenPoints(), pts))
        canvas.Polyline(RoundToPixels(pts), false);
}

void TDxfPolyLine::DrawOnBitmap(TBitmap32& bitmap, TColor color)
{
    // Only direct polylines draw on the bitmap; otherwise nothing happens, not even setting the
    // target.
    if (!FDirect)
        return;
    SetGraphicsTarget(&bitmap, color);
    TArrayOfFixedPoint pts;
    if (MapToView(GetScreenPoints(), pts))
        FGraphics.Polyline(pts);
}

TRectangle::TRectangle(TDxfView* owner) : TDxfPolyLine(owner) { FKind = 2; }

void TRectangle::SetRect(const TRect& r)
{
    // Corners go top-left, top-right, bottom-right, bottom-left, and the first is repeated to
    // close the outline.
    SetPoints({{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}, {r.Left, r.Top}});
}

std::unique_ptr<TCustomDxfGraphic> TRectangle::Clone() const { return CloneOf(*this); }

// ---- Bezier polyline --------------------------------------------------------

TDxfPolyBezier::TDxfPolyBezier(TDxfView* owner) : TPointShape(owner) { FKind = 6; }

std::unique_ptr<TCustomDxfGraphic> TDxfPolyBezier::Clone() const { return CloneOf(*this); }

bool TDxfPolyBezier::HitTest(const TFixedPoint& p)
{
    const TArrayOfFixedPoint pts = GetScreenPoints();
    // Inside the Bezier shape, after the bounding-box check.
    return !pts.empty() && PtInFixedRect(PointBounds(pts), p) && PtInBezierShape(pts, p);
}

void TDxfPolyBezier::DrawOnCanvas(TPathCanvas& canvas)
{
    TArrayOfFixedPoint pts;
    if (MapToView(GetScreenPoints(), pts))
        canvas.PolyBezier(pts);
}

void TDxfPolyBezier::DrawOnBitmap(TBitmap32& bitmap, TColor color)
{
    if (!FDirect)
        return;
    SetGraphicsTarget(&bitmap, color);
    TArrayOfFixedPoint pts;
    // Always opaque red: the curve is shown as an editing guide.
    if (MapToView(GetScreenPoints(), pts))
        DrawBezier(bitmap, pts, 0xFFFF0000, 3, false, 0);
}

std::unique_ptr<TCustomDxfGraphicList> TDxfPolyBezier::SplitAlongStroke(const TArrayOfFixedPoint&, TFixed)
{
    // Null, where the other shapes return an empty list on failure; callers must check for it.
    return nullptr;
}

TArrayOfFixedPoint TDxfPolyBezier::GetOutline()
{
    TArrayOfFixedPoint poly;
    // The curve flattened to a polygon, which the inherited region test and DrawInto then use.
    BezierToPolygonUnclipped(GetScreenPoints(), poly);
    return poly;
}

// ---- circle -----------------------------------------------------------------

TDxfCircle::TDxfCircle(TDxfView* owner) : TCustomDxfGraphic(owner) { FKind = 15; }

void TDxfCircle::Assign(const TCustomDxfGraphic& source)
{
    // dynamic_cast, so the radius is also taken from any class derived from the circle.
    if (const auto* c = dynamic_cast<const TDxfCircle*>(&source))
        FModelRadius = c->FModelRadius;
    TCustomDxfGraphic::Assign(source);
}

std::unique_ptr<TCustomDxfGraphic> TDxfCircle::Clone() const { return CloneOf(*this); }

TArrayOfFixedPoint TDxfCircle::ModelPoints() const
{
    TFixed d;
    // The model square from (0, 0) to (2r, 2r), whose centre (r, r) is the circle's centre.
    // Example: r 5 gives (0, 0) and (10, 10). A diameter beyond 16.16 gives no points.
    if (!TryFloatToFixed(2.0 * FModelRadius, d))
        return {};
    return {{0, 0}, {d, d}};
}

void TDxfCircle::UpdateBounds()
{
    UpdateTransformation();
    // The centre is the model point (r, r) through the transformation.
    FScreenCenter = FTransformation.Transform(TFloatPoint{FModelRadius, FModelRadius});
    TFloatPoint scale{1, 1}, offset;
    const bool viewOk = !ViewInTransformation() || ViewMapping(scale, offset);
    // The radius follows only the X scale, times the view's X scale when the view is in the
    // transformation; a failed view mapping makes it 0. Example: r 5, FScale.X 2 and view scale
    // 1.5 give 15.
    FScreenRadius = viewOk ? std::fabs(FModelRadius * FScale.X * (ViewInTransformation() ? scale.X : 1.0f)) : 0.0f;
    FBounds = GetBounds();
}

TRect TDxfCircle::GetBounds()
{
    UpdateTransformation();
    const TFloatPoint c = FTransformation.Transform(TFloatPoint{FModelRadius, FModelRadius});
    TFloatPoint scale{1, 1}, offset;
    // Computed afresh, not from the cached fields; an all-zero rectangle comes back when the view
    // mapping fails or an edge leaves 16.16.
    if (ViewInTransformation() && !ViewMapping(scale, offset))
        return TRect{};
    const double r = std::fabs(double(FModelRadius) * FScale.X * (ViewInTransformation() ? scale.X : 1.0));
    TRect b;
    if (!TryFloatToFixed(c.X - r, b.Left) || !TryFloatToFixed(c.Y - r, b.Top) || !TryFloatToFixed(c.X + r, b.Right) ||
        !TryFloatToFixed(c.Y + r, b.Bottom))
        return TRect{};
    return b;
}

TArrayOfFixedPoint TDxfCircle::GetScreenPoints()
{
    UpdateBounds();
    // A centre outside 16.16 comes out as (0, 0).
    return {FloatToFixedPoint(FScreenCenter)};
}

TArrayOfFloatPoint TDxfCircle::GetFloatPoints()
{
    UpdateBounds();
    return {FScreenCenter};
}

bool TDxfCircle::HitTest(const TFixedPoint& p)
{
    UpdateBounds();
    if (!PtInFixedRect(FBounds, p))
        return false;
    // Centre and radius are scaled by 65536 into the 16.16 units of p; the per-axis test spares
    // the hypot call for points off the square. Example: radius 2 and p 1.5 right and 1.5 down
    // pass both axes, but the distance is about 2.12, so it misses.
    const double cx = double(FScreenCenter.X) * 65536.0, cy = double(FScreenCenter.Y) * 65536.0;
    const double r = double(FScreenRadius) * 65536.0;
    const double dx = std::fabs(p.X - cx), dy = std::fabs(p.Y - cy);
    return dx <= r && dy <= r && std::hypot(dx, dy) <= r;
}

bool TDxfCircle::ScreenSquare(TRect& r)
{
    UpdateBounds();
    TArrayOfFixedPoint c;
    TFloatPoint scale, offset;
    if (!ViewMapping(scale, offset) || !MapToView({FloatToFixedPoint(FScreenCenter)}, c))
        return false;
    // Radius in view units: already so when the view is in the transformation, otherwise scaled by
    // the view's X scale.
    const double radius = double(FScreenRadius) * (ViewInTransformation() ? 1.0 : std::fabs(double(scale.X)));
    TFixed rf;
    if (!TryFloatToFixed(radius, rf))
        return false;
    // Sums in 64 bits, so an edge past the 16.16 range is caught below instead of overflowing
    // int32.
    const int64_t l = int64_t(c[0].X) - rf, t = int64_t(c[0].Y) - rf, rr = int64_t(c[0].X) + rf,
                  b = int64_t(c[0].Y) + rf;
    constexpr int64_t lo = std::numeric_limits<TFixed>::min(), hi = std::numeric_limits<TFixed>::max();
    if (l < lo || t < lo || rr > hi || b > hi)
        return false;
    r = TRect{int32_t(l), int32_t(t), int32_t(rr), int32_t(b)};
    return true;
}

void TDxfCircle::DrawOnCanvas(TPathCanvas& canvas)
{
    TRect sq;
    if (ScreenSquare(sq))
        canvas.Ellipse(sq);
}

void TDxfCircle::DrawOnBitmap(TBitmap32& bitmap, TColor color)
{
    if (!FDirect)
        return;
    SetGraphicsTarget(&bitmap, color);
    TRect sq;
    if (!ScreenSquare(sq))
        return;
    const TColor32 c = Color32(color);
    // Half the square's width is the radius. Below one pixel a single pixel is set; from three
    // pixels up an ellipse is drawn, filled or outlined by FFilled; between the two a marker gets
    // half the radius. Example: a 2-pixel radius (131072) passes 65536 to DrawMarker.
    const TFixed r = TFixed((int64_t(sq.Right) - sq.Left) / 2);
    const TFixedPoint centre{TFixed((int64_t(sq.Left) + sq.Right) / 2), TFixed((int64_t(sq.Top) + sq.Bottom) / 2)};
    if (r < FixedOne)
        bitmap.SetPixelS(FixedRound(centre.X), FixedRound(centre.Y), c);
    else if (r >= 3 * FixedOne)
        DrawEllipse(bitmap, sq, c, FFilled ? 15 : 3);
    else
        DrawMarker(bitmap, centre, 1, r / 2, c, 15);
}

TArrayOfFixedPoint TDxfCircle::GetOutline()
{
    UpdateBounds();
    TArrayOfFixedPoint poly;
    // The screen circle's square, when it stays within what 16.16 holds.
    const TRect sq = FBounds;
    // An all-zero box, from a failed mapping or a range overflow, gives no outline.
    if (sq == TRect{})
        return poly;
    EllipseToPolygon(TPoint{sq.Left, sq.Top}, TPoint{sq.Right, sq.Bottom}, poly);
    return poly;
}

void TDxfCircle::DrawInto(TGR32Graphics& target, float scale)
{
    TArrayOfFixedPoint pts = GetOutline();
    // The first point is repeated so the polyline closes the ring.
    if (!pts.empty())
        pts.push_back(pts.front());
    TArrayOfFixedPoint scaled;
    if (ScaleFixedPoints(pts, scale, scaled))
        target.Polyline(scaled);
}

void TDxfCircle::AppendToPolygon(TPolygon32& polygon)
{
    polygon.NewLine();
    for (const TFixedPoint& p : GetOutline())
        polygon.Add(p);
}

void TDxfCircle::SaveToStream(TStream& stream)
{
    UpdateBounds();
    // Radius, then centre X and Y, as screen-space floats.
    stream.WriteValue<float>(FScreenRadius);
    stream.WriteValue<float>(FScreenCenter.X);
    stream.WriteValue<float>(FScreenCenter.Y);
}

bool TDxfCircle::IsInsideRegion(const TRegion& region)
{
    UpdateBounds();
    if (!TCustomDxfGraphic::IsInsideRegion(region))
        return false;
    TArrayOfFixedPoint ring;
    // Besides the base test, only eight rim points 45 degrees apart, rounded to pixels, are
    // checked against the region.
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        ring.push_back(FloatToFixedPoint(TFloatPoint{float(FScreenCenter.X + FScreenRadius * std::cos(a)),
                                                     float(FScreenCenter.Y + FScreenRadius * std::sin(a))}));
    }
    return AllInRegion(ring, region);
}

std::unique_ptr<TCustomDxfGraphicList> TDxfCircle::SplitAlongStroke(const TArrayOfFixedPoint&, TFixed distance)
{
    TArrayOfArrayOfFixedPoint shrunk;
    const TArrayOfFixedPoint outline = GetOutline();
    // The stroke is ignored: the outline is shrunk by distance with mitre joins. Too few outline
    // points or a failed offset give an empty list, and a distance past the radius leaves no
    // rings.
    if (outline.size() < 3 || !OffsetClosed({outline}, -distance, TJoinStyle::jsMitre, shrunk))
        return std::make_unique<TCustomDxfGraphicList>();
    // Each ring is closed by repeating its first point; FromPaths keeps only non-empty rings, so
    // each has one to repeat.
    for (TArrayOfFixedPoint& ring : shrunk)
        ring.push_back(ring.front());
    return PiecesAsPolylines(shrunk);
}

// ---- group ------------------------------------------------------------------

TGroup::TGroup(TDxfView* owner) : TCustomDxfGraphic(owner) { FKind = 9; }

int32_t TGroup::Add(std::unique_ptr<TCustomDxfGraphic> child)
{
    // A null child is refused with -1; an accepted one takes the group's owner, and the list's
    // index comes back.
    if (!child)
        return -1;
    child->FOwner = FOwner;
    return FChildren.Add(std::move(child));
}

void TGroup::Assign(const TCustomDxfGraphic& source)
{
    // Self-assignment is skipped so the children are not cleared before they are copied; each
    // child is cloned, so the two groups share none.
    if (const auto* g = dynamic_cast<const TGroup*>(&source); g && g != this) {
        FChildren.Clear();
        g->ForEachChild([&](TCustomDxfGraphic& c) { FChildren.Add(c.Clone()); });
    }
    TCustomDxfGraphic::Assign(source);
}

std::unique_ptr<TCustomDxfGraphic> TGroup::Clone() const { return CloneOf(*this); }

// Sets the group's own tag, then every child's; the setters that follow work the same way.
void TGroup::SetTag(int32_t value)
{
    TCustomDxfGraphic::SetTag(value);
    ForEachChild([&](TCustomDxfGraphic& c) { c.SetTag(value); });
}

void TGroup::SetDirect(bool value)
{
    TCustomDxfGraphic::SetDirect(value);
    ForEachChild([&](TCustomDxfGraphic& c) { c.SetDirect(value); });
}

void TGroup::SetColor(TColor value)
{
    TCustomDxfGraphic::SetColor(value);
    ForEachChild([&](TCustomDxfGraphic& c) { c.SetColor(value); });
}

void TGroup::SetUseView(bool value)
{
    TCustomDxfGraphic::SetUseView(value);
    ForEachChild([&](TCustomDxfGraphic& c) { c.SetUseView(value); });
}

bool TGroup::HitTest(const TFixedPoint& p)
{
    // The first child that is hit ends the search; an empty group is never hit.
    for (int32_t i = 0; i < FChildren.Count(); ++i)
        if (FChildren.Items(i)->HitTest(p))
            return true;
    return false;
}

void TGroup::SetCacheValid(bool value)
{
    TCustomDxfGraphic::SetCacheValid(value);
    ForEachChild([&](TCustomDxfGraphic& c) { c.SetCacheValid(value); });
}

void TGroup::SetGraphicsTarget(TBitmap32* bitmap, TColor color)
{
    TCustomDxfGraphic::SetGraphicsTarget(bitmap, color);
    ForEachChild([&](TCustomDxfGraphic& c) { c.SetGraphicsTarget(bitmap, color); });
}

void TGroup::SetTargetBitmap(TBitmap32* bitmap)
{
    TCustomDxfGraphic::SetTargetBitmap(bitmap);
    ForEachChild([&](TCustomDxfGraphic& c) { c.SetTargetBitmap(bitmap); });
}

void TGroup::UpdateAndDrawOnCanvas(TPathCanvas& canvas)
{
    ForEachChild([&](TCustomDxfGraphic& c) { c.UpdateAndDrawOnCanvas(canvas); });
}

void TGroup::DrawInto(TGR32Graphics& target, float scale)
{
    ForEachChild([&](TCustomDxfGraphic& c) { c.DrawInto(target, scale); });
}

void TGroup::DrawOnBitmap(TBitmap32& bitmap, TColor color)
{
    ForEachChild([&](TCustomDxfGraphic& c) { c.DrawOnBitmap(bitmap, color); });
}

TRect TGroup::GetBounds()
{
    // Starts from an all-zero rectangle, which UnionBounds treats as no bounds, so an empty group
    // gives an all-zero rectangle.
    TRect r;
    ForEachChild([&](TCustomDxfGraphic& c) { r = UnionBounds(r, c.GetBounds()); });
    return r;
}

// The box of the union of the children's regions.
TRect TGroup::GetRegionBounds() { return GetRegion().Box(); }

TRegion TGroup::GetRegion()
{
    TRegion r;
    ForEachChild([&](TCustomDxfGraphic& c) { r = r | c.GetRegion(); });
    return r;
}

void TGroup::Paint(TBitmap32& bitmap)
{
    // The group paints nothing itself; children paint in list order.
    ForEachChild([&](TCustomDxfGraphic& c) { c.Paint(bitmap); });
}

bool TGroup::IsInsideRect(const TRect& r)
{
    // An empty group is never inside; once a child fails, the && stops calling IsInsideRect on the
    // rest.
    bool all = FChildren.Count() > 0;
    ForEachChild([&](TCustomDxfGraphic& c) { all = all && c.IsInsideRect(r); });
    return all;
}

void TGroup::AppendToPolygon(TPolygon32& polygon)
{
    ForEachChild([&](TCustomDxfGraphic& c) { c.AppendToPolygon(polygon); });
}

void TGroup::UpdateTransformation()
{
    // The group's own transformation is updated before its children's.
    TCustomDxfGraphic::UpdateTransformation();
    ForEachChild([&](TCustomDxfGraphic& c) { c.UpdateTransformation(); });
}

}  // namespace glimora
