// The shape base class, the shape list, the path canvas and the class table.
#include "drawing/shapes/Graphicdxf.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/frames/FrameDataUnit.h"
#include "drawing/raster/PolygonOffset.h"

namespace glimora {

namespace {

// Converts whole pixels to 16.16 by multiplying by 65536 in 64 bits, so (3, -2) becomes (196608,
// -131072).
TFixedPoint PixelToFixed(const TPoint& p) { return TFixedPoint{TFixed(p.X * 65536LL), TFixed(p.Y * 65536LL)}; }

// Used to reject a view scale of 0, NaN or infinity, which would collapse or poison every mapped
// point.
bool FiniteNonZero(float v) { return std::isfinite(v) && v != 0; }

}  // namespace

// ---- path canvas ----------------------------------------------------------

void TPathCanvas::MoveTo(const TPoint& p) { FFigures.push_back(TFigure{{p}, false}); }

// A LineTo with no MoveTo before it starts a figure at (0, 0), so the segment always has a start
// point.
void TPathCanvas::LineTo(const TPoint& p)
{
    if (FFigures.empty())
        FFigures.push_back(TFigure{{TPoint{}}, false});
    FFigures.back().Points.push_back(p);
}

// An empty list adds no figure.
void TPathCanvas::Polyline(const TPoints& points, bool closed)
{
    if (!points.empty())
        FFigures.push_back(TFigure{points, closed});
}

// Each coordinate goes through FixedRound. With dropRepeats, only neighbours that round to the
// same pixel are merged: (1.2, 1.4), (1.4, 1.3), (2.0, 1.0) give (1, 1), (2, 1). A pixel that
// comes back later is kept.
TPoints RoundToPixels(const TArrayOfFixedPoint& points, bool dropRepeats)
{
    TPoints out;
    out.reserve(points.size());
    for (const TFixedPoint& p : points) {
        const TPoint q{FixedRound(p.X), FixedRound(p.Y)};
        if (!dropRepeats || out.empty() || !(out.back() == q))
            out.push_back(q);
    }
    return out;
}

// The controls are flattened without clipping and rounded, and the result is recorded as one open
// figure.
void TPathCanvas::PolyBezier(const TArrayOfFixedPoint& controls)
{
    TArrayOfFixedPoint poly;
    BezierToPolygonUnclipped(controls, poly);
    Polyline(RoundToPixels(poly, true), false);
}

// The rectangle's corners are passed as two points, and the flattened ellipse is recorded as a
// closed figure.
void TPathCanvas::Ellipse(const TRect& r)
{
    TArrayOfFixedPoint poly;
    EllipseToPolygon(TPoint{r.Left, r.Top}, TPoint{r.Right, r.Bottom}, poly);
    Polyline(RoundToPixels(poly, true), true);
}

// All figures are joined into one list, so the breaks between figures are lost.
TPoints TPathCanvas::Points() const
{
    TPoints out;
    for (const TFigure& f : FFigures)
        out.insert(out.end(), f.Points.begin(), f.Points.end());
    return out;
}

TRegion TPathCanvas::StrokeRegion(int32_t width) const
{
    std::vector<std::vector<TScanPoint>> contours;
    for (const TFigure& f : FFigures) {
        TPolygon32 line;
        // A closed figure needs more than two points; with two, closing would only trace the same
        // segment back.
        line.Closed = f.Closed && f.Points.size() > 2;
        for (const TPoint& p : f.Points)
            line.Add(PixelToFixed(p));
        TArrayOfArrayOfFixedPoint grown;
        // Each side grows by half the pen width. For width 2 that is 2 · FixedHalf = 65536, one
        // pixel. A figure that GrowOutline rejects is skipped, and the others still count.
        if (!GrowOutline(line, TFixed(int64_t(width) * FixedHalf), TJoinStyle::jsSquare, grown))
            continue;
        for (const TArrayOfFixedPoint& g : grown) {
            std::vector<TScanPoint> c;
            c.reserve(g.size());
            for (const TFixedPoint& p : g)
                c.push_back(TScanPoint{p.X, p.Y});
            contours.push_back(std::move(c));
        }
    }
    // With winding fill, overlapping contours from different figures add together instead of
    // cancelling.
    return TRegion::PolyPolygon(contours, TPolyFillMode::pfWinding);
}

// ---- list -------------------------------------------------------------------

int32_t TCustomDxfGraphicList::Add(TCustomDxfGraphic* shape)
{
    // A null shape is refused with -1 and never stored, so any index inside the list gives a real
    // shape.
    if (!shape)
        return -1;
    FItems.push_back(shape);
    return int32_t(FItems.size()) - 1;
}

TCustomDxfGraphic* TCustomDxfGraphicList::Items(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[size_t(index)];
}

// Only an owning list deletes its shapes; a non-owning list just forgets the pointers. The
// destructor ends here too.
void TCustomDxfGraphicList::Clear()
{
    if (FOwnsShapes)
        for (TCustomDxfGraphic* s : FItems)
            delete s;
    FItems.clear();
}

// ---- base shape -------------------------------------------------------------

TCustomDxfGraphic::TCustomDxfGraphic(TDxfView* owner) : FOwner(owner) {}

// Copies the placement and display fields but not FGraphics, FPathPoints, FBounds or
// FTransformation. The caller must rebuild the transformation afterwards, as Assign and
// PiecesAsPolylines do.
void TCustomDxfGraphic::AssignPlacement(const TCustomDxfGraphic& s)
{
    FPosition = s.FPosition;
    FPivot = s.FPivot;
    FScale = s.FScale;
    FAngle = s.FAngle;
    FShapeSize = s.FShapeSize;
    FBaseMatrix = s.FBaseMatrix;
    FExtraMatrix = s.FExtraMatrix;
    FOwner = s.FOwner;
    FUseView = s.FUseView;
    FColor = s.FColor;
    FDirect = s.FDirect;
    FShowHandles = s.FShowHandles;
    FFilled = s.FFilled;
    FRow = s.FRow;
    FColumn = s.FColumn;
    FKind = s.FKind;
    FTag = s.FTag;
}

void TCustomDxfGraphic::Assign(const TCustomDxfGraphic& source)
{
    AssignPlacement(source);
    UpdateTransformation();
}

// Only stores the angle. RotateBy comes through here too, and neither rebuilds FTransformation.
void TCustomDxfGraphic::SetAngle(float value)
{
    if (value != FAngle)
        FAngle = value;
}

// Pen and brush share the same colour, and drawing is antialiased.
void TCustomDxfGraphic::SetGraphicsTarget(TBitmap32* bitmap, TColor color)
{
    FGraphics.FBitmap = bitmap;
    FGraphics.FPenColor = Color32(color);
    FGraphics.FBrushColor = FGraphics.FPenColor;
    FGraphics.FAntialiased = true;
}

// Without an owner, the mapping is the identity and the result is true. Otherwise, scale and
// offset are written even when the result is false.
bool TCustomDxfGraphic::ViewMapping(TFloatPoint& scale, TFloatPoint& offset) const
{
    scale = TFloatPoint{1, 1};
    offset = TFloatPoint{0, 0};
    if (!FOwner)
        return true;
    scale = FOwner->GetScale();
    offset = FOwner->GetOffset();
    return FiniteNonZero(scale.X) && FiniteNonZero(scale.Y) && std::isfinite(offset.X) && std::isfinite(offset.Y);
}

// When the transformation already holds the view, the points are copied unchanged, so the view is
// not applied twice. Otherwise x' = x·scale + offset·65536. With scale 2 and offset 10 px, 1.5 px
// (98304) becomes 196608 + 655360 = 851968, which is 13 px. On failure, mapped is left untouched.
bool TCustomDxfGraphic::MapToView(const TArrayOfFixedPoint& points, TArrayOfFixedPoint& mapped) const
{
    TFloatPoint scale, offset;
    if (!ViewMapping(scale, offset))
        return false;
    if (ViewInTransformation()) {
        mapped = points;
        return true;
    }
    TArrayOfFixedPoint out;
    out.reserve(points.size());
    const double ox = std::nearbyint(double(offset.X) * 65536.0), oy = std::nearbyint(double(offset.Y) * 65536.0);
    for (const TFixedPoint& p : points) {
        const double x = std::nearbyint(double(p.X) * scale.X + ox), y = std::nearbyint(double(p.Y) * scale.Y + oy);
        // Any point outside the TFixed range fails the whole call rather than wrapping.
        if (std::fabs(x) > std::numeric_limits<TFixed>::max() || std::fabs(y) > std::numeric_limits<TFixed>::max())
            return false;
        out.push_back(TFixedPoint{TFixed(x), TFixed(y)});
    }
    mapped = std::move(out);
    return true;
}

// The pivot is moved to the origin, then the shape is scaled and rotated and the pivot moved back,
// so both scale and rotation act about the pivot. Steps that would do nothing are skipped.
void TCustomDxfGraphic::AppendTurn(TAffineTransformation& t) const
{
    t.Translate(-FPivot.X, -FPivot.Y);
    if (FScale.X != 1 || FScale.Y != 1)
        t.Scale(FScale.X, FScale.Y);
    if (FAngle != 0)
        t.Rotate(FAngle);
    t.Translate(FPivot.X, FPivot.Y);
}

// The position comes after the turn, so it shifts the turned shape without moving the pivot.
void TCustomDxfGraphic::AppendPlacement(TAffineTransformation& t) const
{
    AppendTurn(t);
    t.Translate(FPosition.X, FPosition.Y);
}

void TCustomDxfGraphic::ResetTurn()
{
    FScale = TFloatPoint{1, 1};
    FAngle = 0;
    FPivot = TFloatPoint{0, 0};
}

// The composition order is base matrix, turn, position, extra matrix, then the view's scale and
// offset. The view step is left out when the shape does not use the view there or the mapping is
// unusable.
void TCustomDxfGraphic::UpdateTransformation()
{
    TAffineTransformation t;
    t.Matrix = FBaseMatrix;
    AppendPlacement(t);
    if (!FExtraMatrix.IsIdentity())
        t.Append(FExtraMatrix);
    TFloatPoint scale, offset;
    if (ViewInTransformation() && ViewMapping(scale, offset)) {
        t.Scale(scale.X, scale.Y);
        t.Translate(offset.X, offset.Y);
    }
    FTransformation = t;
}

// Returns all points or none: the first point that fails to transform empties the result.
TArrayOfFixedPoint TCustomDxfGraphic::Transformed(const TArrayOfFixedPoint& model) const
{
    TArrayOfFixedPoint out;
    out.reserve(model.size());
    for (const TFixedPoint& p : model) {
        TFixedPoint q;
        // A point the placement throws out of range leaves the shape without points.
        if (!FTransformation.TransformFixed(p, q))
            return {};
        out.push_back(q);
    }
    return out;
}

// Inverts the 2×2 part and subtracts the translation row m[2]. With scale 2 and translation 10,
// screen 30 goes back to (30 − 10) / 2 = 10. It fails when the determinant is 0 or not finite (for
// example a scale of 0 on one axis) or when a result leaves 16.16; model is then left untouched.
bool TCustomDxfGraphic::Untransform(const TArrayOfFixedPoint& screen, TArrayOfFixedPoint& model) const
{
    const auto& m = FTransformation.Matrix.M;
    const double det = double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0];
    if (!std::isfinite(det) || det == 0)
        return false;
    TArrayOfFixedPoint out;
    out.reserve(screen.size());
    for (const TFixedPoint& p : screen) {
        const double x = FixedToFloat(p.X) - m[2][0], y = FixedToFloat(p.Y) - m[2][1];
        // Row vectors: [x y] = [u v]·A, so [u v] = [x y]·A⁻¹.
        const double u = (x * m[1][1] - y * m[1][0]) / det;
        const double v = (-x * m[0][1] + y * m[0][0]) / det;
        TFixedPoint q;
        if (!TryFloatToFixed(u, q.X) || !TryFloatToFixed(v, q.Y))
            return false;
        out.push_back(q);
    }
    model = std::move(out);
    return true;
}

// The base shape has no geometry. Its points, bounds, hit test and drawing answer empty, false or
// nothing.
TArrayOfFixedPoint TCustomDxfGraphic::GetScreenPoints() { return {}; }

TArrayOfFloatPoint TCustomDxfGraphic::GetFloatPoints() { return {}; }

// For a horizontal line at y = 5 px, Top and Bottom are both 327680, and Bottom becomes 393216.
// With no points, r is returned as FixedPointsBounds left it.
TRect TCustomDxfGraphic::PointBounds(const TArrayOfFixedPoint& screen) const
{
    TRect r;
    FixedPointsBounds(screen, r);
    if (screen.empty())
        return r;
    // At least one pixel each way, so a straight line still has an inside.
    auto widen = [](int32_t lo, int32_t hi) {
        return int32_t(std::min<int64_t>(std::max<int64_t>(hi, int64_t(lo) + FixedOne), std::numeric_limits<int32_t>::max()));
    };
    r.Right = widen(r.Left, r.Right);
    r.Bottom = widen(r.Top, r.Bottom);
    return r;
}

TRect TCustomDxfGraphic::GetBounds() { return TRect{}; }

bool TCustomDxfGraphic::HitTest(const TFixedPoint&) { return false; }

void TCustomDxfGraphic::DrawOnCanvas(TPathCanvas&) {}

// The transformation is rebuilt first, so the canvas shows the current placement even after
// MoveBy, ScaleBy or SetAngle.
void TCustomDxfGraphic::UpdateAndDrawOnCanvas(TPathCanvas& canvas)
{
    UpdateTransformation();
    DrawOnCanvas(canvas);
}

void TCustomDxfGraphic::DrawInto(TGR32Graphics&, float) {}

void TCustomDxfGraphic::DrawOnBitmap(TBitmap32&, TColor) {}

void TCustomDxfGraphic::AppendToPolygon(TPolygon32&) {}

void TCustomDxfGraphic::SaveToStream(TStream&) {}

// The flattened path is cached in FPathPoints; Paint drops it when the graphics cache is marked
// invalid.
TPoints TCustomDxfGraphic::GetCanvasPath()
{
    TPathCanvas canvas;
    UpdateAndDrawOnCanvas(canvas);
    FPathPoints = canvas.Points();
    return FPathPoints;
}

// The shape is drawn on a fresh canvas; a 2-pixel pen reaches one pixel to each side of every
// figure.
TRegion TCustomDxfGraphic::GetRegion()
{
    TPathCanvas canvas;
    UpdateAndDrawOnCanvas(canvas);
    // The drawing as a 2-pixel pen would cover it.
    return canvas.StrokeRegion(2);
}

TRect TCustomDxfGraphic::GetRegionBounds() { return GetRegion().Box(); }

// Handles sit at the corners and edge midpoints of the box from (0, 0) to FShapeSize, are taken
// through the transformation and then through the view if not already applied, and are filled as
// squares from p − 3 to p + 3 with the right and bottom edges excluded. If any handle cannot be
// converted or mapped, none is drawn.
void TCustomDxfGraphic::PaintHandles(TBitmap32& bitmap)
{
    const float w = FShapeSize.X, h = FShapeSize.Y;
    const TFloatPoint box[8] = {{0, 0}, {w / 2, 0}, {w, 0}, {w, h / 2}, {w, h}, {w / 2, h}, {0, h}, {0, h / 2}};
    TArrayOfFixedPoint model;
    for (const TFloatPoint& p : box) {
        TFixedPoint q;
        if (!TryFloatToFixed(p.X, q.X) || !TryFloatToFixed(p.Y, q.Y))
            return;
        model.push_back(q);
    }
    TArrayOfFixedPoint pts;
    if (!MapToView(Transformed(model), pts))
        return;
    for (const TFixedPoint& p : pts) {
        const int64_t x = FixedRound(p.X), y = FixedRound(p.Y);
        // Clamping before IntersectRect keeps handles near the limits of int32 from wrapping.
        const TRect r = IntersectRect(TRect{int32_t(std::max<int64_t>(x - 3, INT32_MIN)), int32_t(std::max<int64_t>(y - 3, INT32_MIN)),
                                            int32_t(std::min<int64_t>(x + 3, INT32_MAX)), int32_t(std::min<int64_t>(y + 3, INT32_MAX))},
                                      bitmap.BoundsRect());
        for (int32_t yy = r.Top; yy < r.Bottom; ++yy)
            std::fill(bitmap.ScanLine(yy) + r.Left, bitmap.ScanLine(yy) + r.Right, TColor32(0x00FFFFFF));
    }
}

// Draws in FColor and then the handles. A cached path is dropped when the cache is invalid, so the
// next GetCanvasPath rebuilds it.
void TCustomDxfGraphic::Paint(TBitmap32& bitmap)
{
    DrawOnBitmap(bitmap, FColor);
    if (FShowHandles)
        PaintHandles(bitmap);
    if (!FGraphics.FCacheValid)
        FPathPoints.clear();
}

bool TCustomDxfGraphic::IsInsideRect(const TRect& r)
{
    // The pixel rectangle is moved into 16.16, clamped to int32, so it compares in the same units
    // as GetBounds.
    auto fx = [](int32_t v) { return TFixed(std::clamp<int64_t>(int64_t(v) * 65536, INT32_MIN, INT32_MAX)); };
    return RectStrictlyInside(GetBounds(), TRect{fx(r.Left), fx(r.Top), fx(r.Right), fx(r.Bottom)});
}

// Negating one axis of the scale and the angle gives M·R(a) instead of R(a): the turned shape is
// reflected across the line through the pivot.
void TCustomDxfGraphic::MirrorHorizontal()
{
    FScale.X = -FScale.X;
    FAngle = -FAngle;
    UpdateTransformation();
}

void TCustomDxfGraphic::MirrorVertical()
{
    FScale.Y = -FScale.Y;
    FAngle = -FAngle;
    UpdateTransformation();
}

// MoveBy and ScaleBy leave FTransformation stale until UpdateTransformation runs.
void TCustomDxfGraphic::MoveBy(float dx, float dy)
{
    FPosition.X += dx;
    FPosition.Y += dy;
}

// With size 100, scale 1 and sx = 2, the position moves by (1 − 2) · 100 · 1 / 2 = −50 and the
// scale becomes 2.
void TCustomDxfGraphic::ScaleBy(float sx, float sy)
{
    // About the centre: the box grows by (s − 1)·size on each axis, half of
    // it on each side.
    FPosition.X += (1 - sx) * FShapeSize.X * FScale.X / 2;
    FPosition.Y += (1 - sy) * FShapeSize.Y * FScale.Y / 2;
    FScale.X *= sx;
    FScale.Y *= sy;
}

// Afterwards the scale is 1, the angle 0 and the pivot (0, 0); FPosition and FExtraMatrix are
// kept. A shape with no model points keeps its old FShapeSize.
void TCustomDxfGraphic::BakePlacement()
{
    // Pivot, scale and rotation go into the base matrix; the position stays
    // a plain translation, so the shape does not move.
    TAffineTransformation t;
    t.Matrix = FBaseMatrix;
    AppendTurn(t);
    FBaseMatrix = t.Matrix;
    ResetTurn();
    // The size is that of the model points through the new base matrix.
    TAffineTransformation base;
    base.Matrix = FBaseMatrix;
    const TArrayOfFixedPoint model = ModelPoints();
    if (!model.empty()) {
        float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const TFixedPoint& p : model) {
            const TFloatPoint q = base.Transform(TFloatPoint{float(FixedToFloat(p.X)), float(FixedToFloat(p.Y))});
            minX = std::min(minX, q.X);
            maxX = std::max(maxX, q.X);
            minY = std::min(minY, q.Y);
            maxY = std::max(maxY, q.Y);
        }
        FShapeSize = TFloatPoint{maxX - minX, maxY - minY};
    }
    UpdateTransformation();
}

// The 16.16 bounds become pixels, with left and top floored and right and bottom rounded up, so
// Right = 655361 gives 11. The test is overlap with the region, not containment.
bool TCustomDxfGraphic::IsInsideRegion(const TRegion& region)
{
    const TRect b = GetBounds();
    const TRect px{b.Left >> 16, b.Top >> 16, int32_t((int64_t(b.Right) + 65535) >> 16),
                   int32_t((int64_t(b.Bottom) + 65535) >> 16)};
    return region.Intersects(px);
}

// A missing section or frame, an index outside the section, or a row or column outside the frame
// leaves the colour as it was. The row is checked against Height and the column against Width.
void TCustomDxfGraphic::ColorFromFrame(TFrameDataLayer& layer, int32_t index)
{
    TSection* section = layer.GetCurrentSection();
    if (!section || section->Count() == 0 || index < 0 || index >= section->Count())
        return;
    const TFrameData* frame = section->FrameToShow(index);
    if (!frame)
        return;
    if (FRow >= 0 && FRow < frame->Height && FColumn >= 0 && FColumn < frame->Width)
        SetColor(frame->GetPixelColor(FRow, FColumn));
}

// The base shape does not split, so it answers nullptr rather than a list.
std::unique_ptr<TCustomDxfGraphicList> TCustomDxfGraphic::SplitAlongStroke(const TArrayOfFixedPoint&, TFixed)
{
    return nullptr;
}

// Pieces are in screen space and are taken back through the inverse transformation. Each new
// polyline therefore gets the same placement and lands on the same pixels. Pieces with fewer than
// two points, or that cannot be inverted, are dropped, so the list may be empty. Kind 11 is
// TDxfPolyLine's kind in the class table.
std::unique_ptr<TCustomDxfGraphicList> TCustomDxfGraphic::PiecesAsPolylines(
    const TArrayOfArrayOfFixedPoint& pieces) const
{
    auto list = std::make_unique<TCustomDxfGraphicList>();
    for (const TArrayOfFixedPoint& piece : pieces) {
        TArrayOfFixedPoint model;
        if (piece.size() < 2 || !Untransform(piece, model))
            continue;
        auto line = std::make_unique<TDxfPolyLine>(FOwner);
        line->AssignPlacement(*this);
        line->FKind = 11;
        line->SetPoints(model);
        line->UpdateTransformation();
        list->Add(std::move(line));
    }
    return list;
}

// ---- class table ------------------------------------------------------------

namespace {

template <class T>
std::unique_ptr<TCustomDxfGraphic> MakeShape(TDxfView* view)
{
    return std::make_unique<T>(view);
}

}  // namespace

// The table is built once, on the first call; C++ makes that first static initialisation happen
// only once even across threads. Each entry pairs a name and a kind byte with a factory that
// builds the shape for a given view.
const std::vector<TShapeClass>& RegisteredShapeClasses()
{
    // Registration order is part of what the program promises.
    static const std::vector<TShapeClass> classes = {
        {"TDxfLine", 1, MakeShape<TDxfLine>},     {"TRectangle", 2, MakeShape<TRectangle>},
        {"TDxfPolyBezier", 6, MakeShape<TDxfPolyBezier>}, {"TGroup", 9, MakeShape<TGroup>},
        {"TDxfPolyLine", 11, MakeShape<TDxfPolyLine>}, {"TDxfCircle", 15, MakeShape<TDxfCircle>},
    };
    return classes;
}

}  // namespace glimora
