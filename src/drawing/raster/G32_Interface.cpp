/*
 * Turns cubic Bezier paths and ellipses into point lists and draws them, along with markers,
 * through the polyline and polygon routines. Every flattening uses the per-thread buffer. Flatten
 * resets it and writes the start point, FlattenCubic appends two controls and an end for each flat
 * piece, and SegmentEnds then keeps every third point as the polygon. Because the buffer is shared
 * within a thread, a flattening's result must be read before the next flattening on that thread
 * starts. The other helpers give bounds, hit tests, outcodes against a rectangle and
 * fixed-to-float conversion.
 */
#include "drawing/raster/G32_Interface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "platform/Bitmap32Draw.h"

namespace glimora {

namespace {

// Narrows a 64-bit value to int32 by saturating, so INT32_MAX + 1 becomes INT32_MAX. This keeps
// the marker square and its lines at the edge instead of letting them wrap.
inline int32_t ClampToFixed(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

TRect BitmapRectFixed(const TBitmap32& b)
{
    // The bitmap bounds in 16.16 units; a 0 by 0 bitmap gives the zero rect, which DrawBezier
    // takes as no clipping.
    return TRect{0, 0, ClampToFixed(int64_t(b.Width()) * FixedOne), ClampToFixed(int64_t(b.Height()) * FixedOne)};
}

// Every third buffer point: the start and the end of each flat segment.
void SegmentEnds(TArrayOfFixedPoint& poly)
{
    const TFlattenBuffer& fb = FlattenBuffer();
    poly.clear();
    if (fb.Count <= 0)
        return;
    // A Count of 7 (the start plus two segments) reserves (7-1)/3+1 = 3 slots and keeps indices 0,
    // 3 and 6.
    poly.reserve(size_t((fb.Count - 1) / 3 + 1));
    for (int32_t i = 0; i < fb.Count; i += 3)
        poly.push_back(fb.Points[size_t(i)]);
}

// Room for the appends a segment may still make when it stops early; growth
// that fails leaves the curve coarser rather than failing.
bool EnsureRoom()
{
    TFlattenBuffer& fb = FlattenBuffer();
    // Grows once Count reaches half the buffer size minus four; with 512 slots that happens at
    // Count 252, which leaves headroom for the three-point appends of the pending halves.
    if (int64_t(fb.Points.size() / 2) - 4 <= fb.Count) {
        try {
            fb.Points.resize(fb.Points.size() + 512);
        } catch (const std::bad_alloc&) {
            // On failure the vector keeps its old size, and the caller appends the segment without
            // splitting it.
            return false;
        }
    }
    return true;
}

void AppendTail(const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3)
{
    AppendFlattenPoint(p1);
    AppendFlattenPoint(p2);
    AppendFlattenPoint(p3);
}

void FlattenCubic(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3,
                  int64_t tol, const TRect* clip)
{
    // Both controls sitting on their end points make the segment a straight line, so it is kept
    // whole.
    if (p0 == p1 && p2 == p3) {
        AppendTail(p1, p2, p3);
        return;
    }
    // A cubic lies inside the hull of its control points, so when all four are beyond the same
    // edge, the curve is too and needs no further detail.
    if (clip && CurveOutsideOneSide(p0, p1, p2, p3, *clip)) {
        AppendTail(p1, p2, p3);
        return;
    }
    if (!EnsureRoom()) {
        AppendTail(p1, p2, p3);
        return;
    }
    // De Casteljau split at t = 1/2: m lies on the curve, and (p0, m01, m012, m) and (m, m123,
    // m23, p3) are the two halves.
    const TFixedPoint m01 = FixedMidPoint(p0, p1), m12 = FixedMidPoint(p1, p2), m23 = FixedMidPoint(p2, p3);
    const TFixedPoint m012 = FixedMidPoint(m01, m12), m123 = FixedMidPoint(m12, m23);
    const TFixedPoint m = FixedMidPoint(m012, m123);
    // Only the halves are tested against the tolerance, so every call that gets this far splits at
    // least once. A half within tolerance adds its two controls and its end, which keeps the
    // three-per-segment layout.
    if (ControlPolygonLength(p0, m01, m012, m) > tol)
        FlattenCubic(p0, m01, m012, m, tol, clip);
    else
        AppendTail(m01, m012, m);
    if (ControlPolygonLength(m, m123, m23, p3) > tol)
        FlattenCubic(m, m123, m23, p3, tol, clip);
    else
        AppendTail(m123, m23, p3);
}

void Flatten(const TArrayOfFixedPoint& points, TFixed tolerance, const TRect* clip)
{
    // An empty input leaves Count at 0, so SegmentEnds then gives an empty polygon.
    ResetFlattenBuffer();
    if (points.empty())
        return;
    AppendFlattenPoint(points[0]);
    const size_t n = points.size();
    // Segments share end points, so 13 points give segments starting at 0, 3, 6 and 9; any points
    // after the last whole segment are ignored.
    for (size_t i = 0; i + 4 <= n; i += 3)
        FlattenCubic(points[i], points[i + 1], points[i + 2], points[i + 3], tolerance, clip);
}

TArrayOfFixedPoint FlattenToPoly(const TArrayOfFixedPoint& points, const TRect* clip)
{
    // The tolerance is eight whole pixels, expressed in 16.16 units.
    Flatten(points, BezierTolerance * FixedOne, clip);
    TArrayOfFixedPoint poly;
    SegmentEnds(poly);
    return poly;
}

}  // namespace

TFlattenBuffer& FlattenBuffer()
{
    // Per thread, so flattening on a worker never disturbs the main thread's.
    thread_local TFlattenBuffer buffer{TArrayOfFixedPoint(512), 0};
    return buffer;
}

void ResetFlattenBuffer() { FlattenBuffer().Count = 0; }

void AppendFlattenPoint(const TFixedPoint& p)
{
    TFlattenBuffer& fb = FlattenBuffer();
    // Grows in steps of 512 once every slot is used; slots beyond Count keep stale points from
    // earlier flattenings.
    if (size_t(fb.Count) >= fb.Points.size())
        fb.Points.resize(fb.Points.size() + 512);
    fb.Points[size_t(fb.Count++)] = p;
}

void FlattenBezier(const TArrayOfFixedPoint& points, TFixed tolerance, const TRect& clipRect)
{
    // A zero rect means no clipping.
    Flatten(points, tolerance, IsZeroRect(clipRect) ? nullptr : &clipRect);
}

void FlattenBezierUnclipped(const TArrayOfFixedPoint& points, TFixed tolerance) { Flatten(points, tolerance, nullptr); }

void EllipseToBezier(const TPoint& topLeft, const TPoint& bottomRight, TArrayOfFixedPoint& points)
{
    const int64_t l = topLeft.X, t = topLeft.Y, r = bottomRight.X, b = bottomRight.Y;
    const int32_t cx = int32_t((l + r) / 2), cy = int32_t((t + b) / 2);
    // The handle offset is this fraction of the full width or height, truncated toward zero; a
    // width of 100 gives dx = 27.
    const int32_t dx = int32_t(std::trunc(static_cast<long double>(r - l) * 0.276142375L));
    const int32_t dy = int32_t(std::trunc(static_cast<long double>(b - t) * 0.276142375L));
    const int32_t L = int32_t(l), T = int32_t(t), R = int32_t(r), B = int32_t(b);
    // cx ± dx and cy ± dy stay between the rectangle's edges, so nothing wraps.
    auto sub = [](int32_t a, int32_t d) { return int32_t(int64_t(a) - d); };
    auto add = [](int32_t a, int32_t d) { return int32_t(int64_t(a) + d); };
    // Thirteen points make four cubic arcs, running from the left middle through the top, right
    // and bottom middles back to the left middle. Each arc's two handles lie on the rectangle's
    // edges.
    points = {{L, cy},          {L, sub(cy, dy)}, {sub(cx, dx), T}, {cx, T},          {add(cx, dx), T},
              {R, sub(cy, dy)}, {R, cy},          {R, add(cy, dy)}, {add(cx, dx), B}, {cx, B},
              {sub(cx, dx), B}, {L, add(cy, dy)}, {L, cy}};
}

void DrawEllipse(TBitmap32& bitmap, const TRect& r, TColor32 color, int32_t options)
{
    TArrayOfFixedPoint pts;
    EllipseToBezier(TPoint{r.Left, r.Top}, TPoint{r.Right, r.Bottom}, pts);
    // Always closed and filled with the alternate rule; the options still choose between outline
    // and fill.
    DrawBezier(bitmap, pts, color, options, true, 0);
}

void DrawBezier(TBitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, int32_t options, bool closed,
                uint8_t fillMode)
{
    const size_t n = points.size();
    // Only 3k+1 points with k of at least 1 form a path, so 4, 7 or 10 points are drawn while 1 or
    // 5 are ignored.
    if (n < 2 || (n - 1) % 3 != 0)
        return;
    const TRect q = BitmapRectFixed(bitmap);
    // Nothing is drawn when every point lies beyond the same bitmap edge.
    if (AllOutsideOneSide(points, q))
        return;
    DrawPoly(bitmap, FlattenToPoly(points, IsZeroRect(q) ? nullptr : &q), color, options, closed, fillMode);
}

void DrawPoly(TBitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, int32_t options, bool closed,
              uint8_t fillMode)
{
    // Only the low four bits matter, so options 0x17 acts as 7, an antialiased polygon. The closed
    // flag is ignored by every polygon branch.
    const int32_t o = options & 15;
    // Any fillMode other than 1 means alternate.
    const TPolyFillMode mode = fillMode == 1 ? TPolyFillMode::pfWinding : TPolyFillMode::pfAlternate;
    if (o == 15) {
        PolygonTS(bitmap, points, color, mode);
        PolylineXS(bitmap, points, color, true);
    } else if (o & 4) {
        if (o & 1)
            PolygonXS(bitmap, points, color, mode);
        else
            PolygonTS(bitmap, points, color, mode);
    } else if (!(o & 1))
        PolylineTS(bitmap, points, color, closed);
    else if (o & 2)
        PolylineXS(bitmap, points, color, closed);
    else
        PolylineAS(bitmap, points, color, closed);
}

void DrawMarker(TBitmap32& bitmap, const TFixedPoint& center, uint8_t kind, TFixed size, TColor32 color,
                int32_t options)
{
    const int64_t cx = center.X, cy = center.Y, s = size;
    // The square of half-side size around the centre, with each edge saturated to int32.
    const TRect q{ClampToFixed(cx - s), ClampToFixed(cy - s), ClampToFixed(cx + s), ClampToFixed(cy + s)};
    const TFixed x = center.X, y = center.Y;
    auto line = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        LineXS(bitmap, ClampToFixed(x1), ClampToFixed(y1), ClampToFixed(x2), ClampToFixed(y2), color, false);
    };
    switch (kind) {
    case 0:
        DrawEllipse(bitmap, q, color, options);
        break;
    case 1:
        DrawPoly(bitmap, {{q.Left, q.Top}, {q.Right, q.Top}, {q.Right, q.Bottom}, {q.Left, q.Bottom}}, color, options,
                 true, 0);
        break;
    case 2:
        // A triangle with its apex at the top centre and its base along the bottom edge.
        DrawPoly(bitmap, {{q.Left, q.Bottom}, {x, q.Top}, {q.Right, q.Bottom}}, color, options, true, 0);
        break;
    case 3:
        // A plus sign whose two lines both sit half a pixel before the centre.
        line(q.Left, int64_t(y) - FixedHalf, q.Right, int64_t(y) - FixedHalf);
        line(int64_t(x) - FixedHalf, q.Top, int64_t(x) - FixedHalf, q.Bottom);
        break;
    case 4:
    case 5:
        // A cross from corner to corner, with each line's start nudged one 16.16 unit inward; kind
        // 5 adds a vertical bar through the centre.
        line(int64_t(q.Left) + 1, int64_t(q.Top) + 1, q.Right, q.Bottom);
        line(int64_t(q.Left) + 1, int64_t(q.Bottom) - 1, q.Right, q.Top);
        if (kind == 5)
            line(x, int64_t(q.Top) + 1, x, int64_t(q.Bottom) + 1);
        break;
    // Unknown kinds draw nothing.
    default:
        break;
    }
}

void BezierToPolygon(const TArrayOfFixedPoint& points, const TRect& clipRect, TArrayOfFixedPoint& poly)
{
    poly.clear();
    // AllOutsideOneSide is true for an empty list, so the emptiness test lets empty input reach
    // the flattening, which also yields an empty polygon.
    if (AllOutsideOneSide(points, clipRect) && !points.empty())
        return;
    // The point count is not checked: points after the last whole segment are dropped, and fewer
    // than four points leave only the first one.
    FlattenBezier(points, BezierTolerance * FixedOne, clipRect);
    SegmentEnds(poly);
}

void BezierToPolygonUnclipped(const TArrayOfFixedPoint& points, TArrayOfFixedPoint& poly)
{
    // The rect spans 0 to 32767 pixels on both axes. A path whose points all lie left of x = 0
    // still yields an empty polygon, and segments wholly beyond one edge are not refined.
    BezierToPolygon(points, TRect{0, 0, 32767 * FixedOne, 32767 * FixedOne}, poly);
}

void EllipseToPolygon(const TPoint& topLeft, const TPoint& bottomRight, TArrayOfFixedPoint& poly)
{
    TArrayOfFixedPoint pts;
    EllipseToBezier(topLeft, bottomRight, pts);
    BezierToPolygonUnclipped(pts, poly);
}

void BezierToPolygonBounds(const TArrayOfFixedPoint& points, TArrayOfFixedPoint& poly, TRect& bounds)
{
    const size_t n = points.size();
    // A valid 3k+1 path is flattened; any other list is treated as a finished polygon and copied.
    if (n > 1 && (n - 1) % 3 == 0) {
        FlattenBezierUnclipped(points, BezierTolerance * FixedOne);
        SegmentEnds(poly);
    } else
        poly = points;
    FixedPointsBounds(poly, bounds);
}

void FixedPointsBounds(const TArrayOfFixedPoint& points, TRect& r)
{
    // Empty input gives the zero rect; otherwise Right and Bottom are the largest coordinates
    // themselves, so they are inclusive.
    r = TRect{};
    if (points.empty())
        return;
    r = TRect{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const TFixedPoint& p : points) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
}

bool PtInFixedRect(const TRect& r, const TFixedPoint& p)
{
    // Half-open: points on the right or bottom edge count as outside.
    return r.Left <= p.X && p.X < r.Right && r.Top <= p.Y && p.Y < r.Bottom;
}

bool PtInBezierShape(const TArrayOfFixedPoint& points, const TFixedPoint& p)
{
    TArrayOfFixedPoint poly;
    BezierToPolygonUnclipped(points, poly);
    return PtInPolygon(p, poly);
}

bool RectStrictlyInside(const TRect& a, const TRect& b)
{
    // Every edge of a must lie strictly within b, so a shared edge fails.
    return a.Left > b.Left && a.Top > b.Top && a.Right < b.Right && a.Bottom < b.Bottom;
}

int32_t FixedDistance(const TFixedPoint& a, const TFixedPoint& b)
{
    const double d = std::hypot(double(a.X) - b.X, double(a.Y) - b.Y);
    // Two int32 points can be almost 2^32 times the square root of 2 apart, so the rounded length
    // is capped at INT32_MAX before narrowing.
    return int32_t(std::min(std::nearbyint(d), double(INT32_MAX)));
}

TFixedPoint FixedMidPoint(const TFixedPoint& a, const TFixedPoint& b)
{
    // For example, (-3, 5) and (0, 0) give (-1, 2).
    return TFixedPoint{int32_t((int64_t(a.X) + b.X) / 2), int32_t((int64_t(a.Y) + b.Y) / 2)};
}

bool IsZeroRect(const TRect& r) { return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0; }

int64_t ControlPolygonLength(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2,
                             const TFixedPoint& p3)
{
    auto d = [](int32_t a, int32_t b) { return std::llabs(int64_t(a) - b); };
    return d(p0.X, p1.X) + d(p0.Y, p1.Y) + d(p1.X, p2.X) + d(p1.Y, p2.Y) + d(p2.X, p3.X) + d(p2.Y, p3.Y);
}

int32_t OutCode(const TFixedPoint& p, const TRect& q)
{
    // The order decides corner regions: a point both right of and below q gets 1, so it does not
    // match a point that is only below. Points on an edge count as inside.
    if (p.X > q.Right)
        return 1;
    if (p.Y > q.Bottom)
        return 3;
    if (p.X < q.Left)
        return 0;
    if (p.Y < q.Top)
        return 2;
    return 4;
}

bool AllOutsideOneSide(const TArrayOfFixedPoint& list, const TRect& q)
{
    // An empty list counts as outside, so callers that skip drawing on true also skip empty input.
    if (list.empty())
        return true;
    const int32_t code = OutCode(list[0], q);
    if (code == 4)
        return false;
    return std::all_of(list.begin() + 1, list.end(), [&](const TFixedPoint& p) { return OutCode(p, q) == code; });
}

bool CurveOutsideOneSide(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3,
                         const TRect& q)
{
    const int32_t code = OutCode(p0, q);
    return code != 4 && OutCode(p1, q) == code && OutCode(p2, q) == code && OutCode(p3, q) == code;
}

TArrayOfFloatPoint FixedToFloatPoints(const TArrayOfFixedPoint& points)
{
    TArrayOfFloatPoint out;
    out.reserve(points.size());
    for (const TFixedPoint& p : points)
        out.push_back(TFloatPoint{float(FixedToFloat(p.X)), float(FixedToFloat(p.Y))});
    return out;
}

TArrayOfArrayOfFloatPoint FixedToFloatPolygons(const TArrayOfArrayOfFixedPoint& polygons)
{
    TArrayOfArrayOfFloatPoint out;
    out.reserve(polygons.size());
    for (const auto& p : polygons)
        out.push_back(FixedToFloatPoints(p));
    return out;
}

std::vector<TRect> RegionToRects(const TRegion& region) { return region.Rects(); }

}  // namespace glimora
