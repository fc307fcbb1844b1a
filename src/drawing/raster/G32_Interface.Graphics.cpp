// The pen-and-brush drawing state of the vector shapes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "drawing/raster/G32_Interface.h"
#include "drawing/raster/GR32_PolygonsEx.h"
#include "drawing/raster/PolygonOffset.h"
#include "platform/Blend.h"

namespace glimora {

namespace {

// A pen below one pixel is outlined as if it were 1.25 pixels wide, so a
// thin stroke still covers whole pixels.
constexpr TFixed MinOutlineWidth = 81920;

// FixedOne is one pixel in 16.16, so pens up to one pixel wide take the hairline routines.
bool IsThin(TFixed width) { return width <= FixedOne; }

// r clipped to the clip rectangle; coordinates computed in 64 bits by the
// callers never wrap on the way here.
TRect ClipTo(int64_t l, int64_t t, int64_t r, int64_t b, const TRect& clip)
{
    // Each coordinate is clamped into the clip range in 64 bits before narrowing, so the int32
    // cast cannot overflow; a left edge of -5 against a clip starting at 0 becomes 0.
    auto c = [](int64_t v, int32_t lo, int32_t hi) { return int32_t(std::clamp<int64_t>(v, lo, hi)); };
    return IntersectRect(TRect{c(l, clip.Left, clip.Right), c(t, clip.Top, clip.Bottom), c(r, clip.Left, clip.Right),
                               c(b, clip.Top, clip.Bottom)},
                         clip);
}

void BlendRect(TBitmap32& bmp, const TRect& r, TColor32 color)
{
    // The rectangle is half-open and must already lie inside the bitmap; an empty or inverted one
    // draws nothing.
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        TColor32* row = bmp.ScanLine(y);
        for (int32_t x = r.Left; x < r.Right; ++x)
            row[x] = BlendReg(color, row[x]);
    }
}

}  // namespace

bool TGR32Graphics::MaskFits() const
{
    // Mask values are read at bitmap coordinates, so a mask of any other size is refused.
    return FMask && FBitmap && FMask->Width() == FBitmap->Width() && FMask->Height() == FBitmap->Height();
}

void TGR32Graphics::ClearSpans()
{
    FSpanStarts.clear();
    FSpanCoverage.clear();
}

void TGR32Graphics::MarkCacheValid()
{
    // With caching disabled the flag is never set, so each drawing call rebuilds its geometry.
    if (FCacheEnabled)
        FCacheValid = true;
}

void TGR32Graphics::LineX(const TFixedPoint& p1, const TFixedPoint& p2)
{
    if (!FBitmap)
        return;
    // Example: a pen of exactly 3.0 pixels (196608) goes to the integer Line, while 2.5 pixels
    // needs ThickLine's fractional outline.
    if (IsThin(FPenWidth))
        LineXS(*FBitmap, p1.X, p1.Y, p2.X, p2.Y, FPenColor);
    else if (FPenWidth % FixedOne == 0)
        Line(TPoint{FixedRound(p1.X), FixedRound(p1.Y)}, TPoint{FixedRound(p2.X), FixedRound(p2.Y)});
    else
        ThickLine(p1, p2, true);
}

void TGR32Graphics::Line(const TPoint& p1, const TPoint& p2)
{
    if (!FBitmap)
        return;
    if (IsThin(FPenWidth)) {
        if (FAntialiased)
            LineAS(*FBitmap, p1.X, p1.Y, p2.X, p2.Y, FPenColor);
        else
            LineTS(*FBitmap, p1.X, p1.Y, p2.X, p2.Y, FPenColor);
        return;
    }
    const int64_t w = FPenWidth >> 16;
    if (p1.X != p2.X && p1.Y != p2.Y) {
        // When the cache is valid, the rectangles and edge path from the last build are drawn
        // unchanged, whatever p1 and p2 are now.
        if (!FCacheValid)
            WidenLine(p1, p2);
        FillRects(FRects, FPenColor);
        DrawPathEdges(FSpanStarts, FPenColor);
        return;
    }
    // An axis-aligned line becomes one rectangle grown by w on both axes from its lower corner:
    // (10, 5)-(20, 5) with w = 3 fills the half-open (10, 5, 23, 8).
    const TRect r = ClipTo(std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), int64_t(std::max(p1.X, p2.X)) + w,
                           int64_t(std::max(p1.Y, p2.Y)) + w, FBitmap->ClipRect());
    BlendRect(*FBitmap, r, FPenColor);
}

void TGR32Graphics::WidenLine(const TPoint& p1, const TPoint& p2)
{
    // Both outputs are cleared first so every early return leaves nothing to draw.
    FSpanStarts.clear();
    FRects.clear();
    int32_t w = FPenWidth >> 16;
    if (w < 2)
        return;
    // With antialiasing the quad is one pixel narrower, and the antialiased edge lines drawn over
    // its border make up the width.
    if (FAntialiased)
        --w;
    // A flat-capped wide pen along one segment is the segment's own quad.
    const double dx = double(p2.X) - p1.X, dy = double(p2.Y) - p1.Y;
    const double len = std::hypot(dx, dy);
    if (len == 0)
        return;
    // (nx, ny) is the unit normal scaled to half the width: (0, 0)-(10, 0) with w = 4 gives (0,
    // 2), so the quad is (0, 2), (10, 2), (10, -2), (0, -2).
    const double nx = -dy / len * w / 2, ny = dx / len * w / 2;
    TArrayOfPoint quad;
    for (const auto& [p, s] : {std::pair{p1, 1.0}, std::pair{p2, 1.0}, std::pair{p2, -1.0}, std::pair{p1, -1.0}}) {
        const double x = std::nearbyint(p.X + s * nx), y = std::nearbyint(p.Y + s * ny);
        // A corner beyond the int32 range abandons the line with both outputs empty.
        if (std::fabs(x) > std::numeric_limits<int32_t>::max() || std::fabs(y) > std::numeric_limits<int32_t>::max())
            return;
        quad.push_back(TPoint{int32_t(x), int32_t(y)});
    }
    if (FAntialiased) {
        // FSpanStarts here holds the quad as a closed edge path; after a capture the same field
        // holds span starts, so its meaning depends on which routine filled it last.
        FSpanStarts = quad;
        FSpanStarts.push_back(quad.front());
        // A 2-pixel antialiased pen has shrunk to w = 1 here, so it gets only the edge path and no
        // filled rectangles.
        if (w < 2)
            return;
    }
    FRects = TRegion::Polygon(quad, TPolyFillMode::pfWinding).Rects();
}

void TGR32Graphics::FillRects(const std::vector<TRect>& rects, TColor32 color)
{
    if (!FBitmap)
        return;
    const TRect clip = FBitmap->ClipRect();
    if (!FMask) {
        for (const TRect& r : rects)
            BlendRect(*FBitmap, IntersectRect(r, clip), color);
        return;
    }
    // A mask of the wrong size draws nothing rather than drawing unmasked.
    if (!MaskFits())
        return;
    for (const TRect& rect : rects) {
        const TRect r = IntersectRect(rect, clip);
        for (int32_t y = r.Top; y < r.Bottom; ++y) {
            TColor32* row = FBitmap->ScanLine(y);
            for (int32_t x = r.Left; x < r.Right; ++x)
                row[x] = BlendRegEx(color, row[x], FMask->Value(x, y));
        }
    }
}

void TGR32Graphics::DrawPathEdges(const TArrayOfPoint& points, TColor32 color)
{
    if (!FBitmap || points.empty())
        return;
    // A single point becomes one pixel; otherwise the path stays open, so a closed outline needs
    // its first point repeated at the end.
    if (points.size() == 1) {
        FBitmap->SetPixelS(points[0].X, points[0].Y, color);
        return;
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const TPoint& a = points[i];
        const TPoint& b = points[i + 1];
        if (FAntialiased)
            LineAS(*FBitmap, a.X, a.Y, b.X, b.Y, color);
        else
            LineTS(*FBitmap, a.X, a.Y, b.X, b.Y, color);
    }
}

void TGR32Graphics::BuildOutline(bool closed)
{
    FPolygon.Closed = closed;
    // Pens below one pixel grow by the minimum outline width; a 3-pixel pen grows by 1.5 pixels to
    // each side.
    const TFixed d = FPenWidth < FixedOne ? MinOutlineWidth : FPenWidth;
    TArrayOfArrayOfFixedPoint grown;
    // A stroke that would leave what 16.16 holds is not drawn at all.
    if (!GrowOutline(FPolygon, d / 2, TJoinStyle::jsMitre, grown))
        grown.clear();
    // After growing, FPolygon holds outline contours rather than the stroke's path; the nonzero
    // winding rule keeps overlapping parts of them filled.
    FPolygon.Clear();
    if (!grown.empty())
        FPolygon.Points = std::move(grown);
    FPolygon.FillMode = TPolyFillMode::pfWinding;
    FPolygon.Antialiased = true;
    FPolygon.Closed = false;
}

void TGR32Graphics::FillOutline(const TArrayOfFixedPoint& points, bool capture)
{
    if (!FBitmap)
        return;
    const TArrayOfFloatPoint f = FixedToFloatPoints(points);
    // Without capture the outline is filled at once with the brush and the even-odd rule; with
    // capture the coverage spans are built once per cache validity and then painted.
    if (!capture) {
        FillPolygon(f);
        return;
    }
    if (!FCacheValid) {
        ClearSpans();
        PolygonFSCapture(*FBitmap, f, FBrushColor, pfAlternateByte, FSpanCoverage, FSpanStarts);
        MarkCacheValid();
    }
    PaintSpans(FSpanStarts, FSpanCoverage, FBrushColor);
}

void TGR32Graphics::BuildLineSpans(const TFixedPoint& p1, const TFixedPoint& p2, bool paint)
{
    FPolygon.Clear();
    FPolygon.Add(p1);
    FPolygon.Add(p2);
    BuildOutline(false);
    // Only the first grown contour is filled.
    FillOutline(FPolygon.Points.front(), paint);
}

void TGR32Graphics::ThickLine(const TFixedPoint& p1, const TFixedPoint& p2, bool paint)
{
    if (!FBitmap)
        return;
    // A width of zero or less falls back to the hairline.
    if (FPenWidth <= 0) {
        LineXS(*FBitmap, p1.X, p1.Y, p2.X, p2.Y, FPenColor);
        return;
    }
    if (!FCacheValid) {
        ClearSpans();
        BuildLineSpans(p1, p2, paint);
        MarkCacheValid();
    }
    if (paint)
        PaintSpans(FSpanStarts, FSpanCoverage, FPenColor);
}

void TGR32Graphics::Polyline(const TArrayOfFixedPoint& points)
{
    if (!FBitmap)
        return;
    if (IsThin(FPenWidth))
        PolylineXS(*FBitmap, points, FPenColor, false);
    else
        ThickPolyline(points, true);
}

void TGR32Graphics::ThickPolyline(const TArrayOfFixedPoint& points, bool paint)
{
    if (!FBitmap)
        return;
    if (FPenWidth <= 0) {
        PolylineXS(*FBitmap, points, FPenColor, false);
        return;
    }
    TArrayOfArrayOfFloatPoint polys;
    if (!FCacheValid) {
        FPolygon.Clear();
        // An empty point list returns with FPolygon cleared and the cache still invalid.
        if (points.empty())
            return;
        // A last point equal to the first marks a closed ring: the repeat is dropped and the
        // outline grown closed, so a 5-point square becomes 4 points joined all round.
        const bool closed = points.size() > 1 && points.back() == points.front();
        const size_t n = closed ? points.size() - 1 : points.size();
        for (size_t i = 0; i < n; ++i)
            FPolygon.Add(points[i]);
        BuildOutline(closed);
        polys = FixedToFloatPolygons(FPolygon.Points);
    }
    // When the cache is valid the outline was not rebuilt and polys is empty, so only the cached
    // spans can be drawn.
    if (!paint) {
        FillPolyPolygon(polys);
        return;
    }
    if (!FCacheValid) {
        ClearSpans();
        PolyPolygonFSCapture(*FBitmap, polys, FPenColor, pfWindingByte, FSpanCoverage, FSpanStarts);
        MarkCacheValid();
    }
    PaintSpans(FSpanStarts, FSpanCoverage, FPenColor);
}

void TGR32Graphics::FillPolygon(const TArrayOfFloatPoint& points)
{
    if (!FBitmap)
        return;
    if (FMask)
        PolygonFSMasked(*FBitmap, points, FBrushColor, pfAlternateByte, *FMask);
    else
        PolygonFS(*FBitmap, points, FBrushColor, pfAlternateByte);
}

void TGR32Graphics::FillPolyPolygon(const TArrayOfArrayOfFloatPoint& polys)
{
    if (!FBitmap)
        return;
    if (FMask)
        PolyPolygonFSMasked(*FBitmap, polys, FBrushColor, pfWindingByte, *FMask);
    else
        PolyPolygonFS(*FBitmap, polys, FBrushColor, pfWindingByte);
}

void TGR32Graphics::BezierToPolygon(const TArrayOfFixedPoint& points, TArrayOfFixedPoint& poly) const
{
    poly.clear();
    if (!FBitmap)
        return;
    // Pixel sizes shift into 16.16 and saturate at the largest TFixed: a width of 100 becomes
    // 6553600, while 40000 would exceed the range and is clamped.
    auto fixed = [](int32_t v) { return TFixed(std::min<int64_t>(int64_t(v) << 16, std::numeric_limits<TFixed>::max())); };
    glimora::BezierToPolygon(points, TRect{0, 0, fixed(FBitmap->Width()), fixed(FBitmap->Height())}, poly);
}

void TGR32Graphics::PaintSpans(const TArrayOfPoint& starts, const TArrayofArrayofByte& coverage, TColor32 color)
{
    if (!FBitmap || FBitmap->Empty())
        return;
    const bool masked = FMask != nullptr;
    if (masked && !MaskFits())
        return;
    const int32_t w = FBitmap->Width(), h = FBitmap->Height();
    const uint32_t alpha = color >> 24;
    const TColor32 rgb = color & 0xFFFFFF;
    // A span needs both its start and its coverage.
    const size_t count = std::min(starts.size(), coverage.size());
    for (size_t i = 0; i < count; ++i) {
        const TByteArray& cov = coverage[i];
        const TPoint s = starts[i];
        // Spans whose start lies outside the bitmap are skipped whole; the rest are cut at the
        // right edge.
        if (cov.empty() || s.Y < 0 || s.Y >= h || s.X < 0 || s.X >= w)
            continue;
        const int32_t len = int32_t(std::min<size_t>(cov.size(), size_t(w - s.X)));
        TColor32* row = FBitmap->ScanLine(s.Y) + s.X;
        for (int32_t j = 0; j < len; ++j) {
            uint32_t a = cov[size_t(j)];
            // Coverage is scaled by the colour's alpha: coverage 255 with alpha 128 gives 127.
            if (alpha < 255)
                a = a * alpha >> 8;
            if (a == 0)
                continue;
            const TColor32 c = (a << 24) | rgb;
            if (masked) {
                const uint8_t m = FMask->Value(s.X + j, s.Y);
                // A zero mask value leaves the pixel untouched.
                if (m != 0)
                    row[j] = BlendRegEx(c, row[j], m);
            } else {
                // After scaling, a reaches 255 only when coverage and alpha are both 255 (at most
                // 253 otherwise), so the opaque colour is written directly.
                row[j] = a == 255 ? color : BlendReg(c, row[j]);
            }
        }
    }
}

}  // namespace glimora
