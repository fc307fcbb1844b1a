/*
 * Draws lines, polylines and polygon fills into a TBitmap32. All three line kinds turn their end
 * points into doubles and share WalkLine, which steps along the major axis, skips steps that
 * cannot reach the clip rectangle and blends each pixel through Plot. Polylines feed consecutive
 * point pairs to the line routines, and only the last open segment draws its end pixel. Plain
 * fills scan-convert the contours and blend whole runs between pairs of edge crossings;
 * antialiased fills pass the contours to the rasterizer, whose coverage spans TBlendSink turns
 * into blend weights.
 */
#include "platform/Bitmap32Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Blend.h"
#include "platform/Rasterizer.h"

namespace glimora {

namespace {

inline void Plot(TBitmap32& bmp, const TRect& clip, int64_t x, int64_t y, TColor32 c, uint32_t weight)
{
    // Each pixel is checked against the clip rectangle here, so callers may pass positions
    // anywhere along the line; a zero weight draws nothing.
    if (weight == 0 || x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom)
        return;
    TColor32& d = bmp.Pixel(int32_t(x), int32_t(y));
    // A partial weight first scales the colour's alpha by weight/255: alpha 200 at weight 128
    // becomes 100.
    d = weight >= 255 ? BlendReg(c, d) : BlendRegEx(c, d, weight);
}

// Walks the line along its major axis, one pixel (or, antialiased, one pair
// split by the fraction) per step; only the steps that can reach the clip
// rectangle are visited, so far-away end points cost nothing.
void WalkLine(TBitmap32& bmp, double x1, double y1, double x2, double y2, TColor32 c, bool last, bool aa)
{
    const TRect clip = bmp.ClipRect();
    // A fully transparent colour would leave every pixel as it is, so the walk is skipped.
    if (clip.IsEmpty() || (c >> 24) == 0)
        return;
    const double dx = x2 - x1, dy = y2 - y1;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    // Work as if x were the major axis.
    const double a1 = xMajor ? x1 : y1, a2 = xMajor ? x2 : y2, b1 = xMajor ? y1 : x1;
    const double da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    const int64_t s = int64_t(std::floor(a1 + 0.5)), e = int64_t(std::floor(a2 + 0.5));
    const int64_t step = e >= s ? 1 : -1;
    // Steps run from s towards e and leave out e unless last: s = 2, e = 5 gives steps 2, 3, 4, or
    // four steps with last. Equal rounded ends draw one pixel only when last.
    int64_t count = (e - s) * step + (last ? 1 : 0);
    if (count <= 0)
        return;
    // Only steps whose major position lies at most one pixel outside the clip edges are kept: s =
    // 0, step 1, clip 10..20 visits k = 9 to at most 20, and Plot drops the rest.
    const int64_t lo = (xMajor ? clip.Left : clip.Top) - 1, hi = xMajor ? clip.Right : clip.Bottom;
    int64_t k0 = 0, k1 = count - 1;
    if (step > 0) {
        k0 = std::max(k0, lo - s);
        k1 = std::min(k1, hi - s);
    } else {
        k0 = std::max(k0, s - hi);
        k1 = std::min(k1, s - lo);
    }
    // Both deltas are zero when the major one is, so a single-point line uses slope 0.
    const double slope = da != 0 ? db / da : 0;
    for (int64_t k = k0; k <= k1; ++k) {
        const int64_t a = s + step * k;
        // The minor coordinate is taken at the rounded major position, so each pixel sits on the
        // true line.
        const double b = b1 + (double(a) - a1) * slope;
        if (!aa) {
            const int64_t bi = int64_t(std::floor(b + 0.5));
            xMajor ? Plot(bmp, clip, a, bi, c, 255) : Plot(bmp, clip, bi, a, c, 255);
            continue;
        }
        const double bf = std::floor(b);
        // The minor position is split between its two neighbouring pixels: b = 3.25 gives weight
        // 191 to pixel 3 and 64 to pixel 4.
        const uint32_t w2 = uint32_t(std::lround((b - bf) * 255)), w1 = 255 - w2;
        const int64_t bi = int64_t(bf);
        if (xMajor) {
            Plot(bmp, clip, a, bi, c, w1);
            Plot(bmp, clip, a, bi + 1, c, w2);
        } else {
            Plot(bmp, clip, bi, a, c, w1);
            Plot(bmp, clip, bi + 1, a, c, w2);
        }
    }
}

template <typename Seg>
void Polyline(const TArrayOfFixedPoint& pts, bool closed, Seg seg)
{
    const size_t n = pts.size();
    // Fewer than two points make no segment and draw nothing, not even one pixel.
    if (n < 2)
        return;
    for (size_t i = 0; i + 1 < n; ++i)
        seg(pts[i], pts[i + 1], !closed && i + 2 == n);
    // The closing segment leaves out its end pixel because the first segment already drew the
    // first point.
    if (closed)
        seg(pts[n - 1], pts[0], false);
}

class TBlendSink : public TSpanSink {
public:
    TBlendSink(TBitmap32& bmp, TColor32 c, bool nonZero) : FBmp(bmp), FColor(c), FNonZero(nonZero) {}
    void RenderSpan(const TValueSpan& span, int32_t y) override
    {
        TColor32* row = FBmp.ScanLine(y);
        for (int32_t x = span.X1; x <= span.X2; ++x) {
            const float v = span.Values[x - span.X1];
            if (v == 0)
                continue;
            // Coverage becomes a 16.16 magnitude folded by the fill rule; (cov·255 + 32768) >> 16
            // maps 0..65536 onto 0..255, so half coverage 32768 gives 128.
            const uint32_t cov = FoldCoverage(uint32_t(std::fabs(std::nearbyint(double(v) * 65536))), FNonZero);
            row[x] = BlendRegEx(FColor, row[x], (cov * 255 + 32768) >> 16);
        }
    }

private:
    TBitmap32& FBmp;
    TColor32 FColor;
    bool FNonZero;
};

}  // namespace

void LineTS(TBitmap32& bmp, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c, bool lastPixel)
{
    WalkLine(bmp, x1, y1, x2, y2, c, lastPixel, false);
}

void LineAS(TBitmap32& bmp, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 c, bool lastPixel)
{
    WalkLine(bmp, x1, y1, x2, y2, c, lastPixel, true);
}

void LineXS(TBitmap32& bmp, TFixed x1, TFixed y1, TFixed x2, TFixed y2, TColor32 c, bool lastPixel)
{
    WalkLine(bmp, FixedToFloat(x1), FixedToFloat(y1), FixedToFloat(x2), FixedToFloat(y2), c, lastPixel, true);
}

void PolylineTS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, bool closed)
{
    Polyline(pts, closed, [&](const TFixedPoint& a, const TFixedPoint& b, bool last) {
        LineTS(bmp, FixedRound(a.X), FixedRound(a.Y), FixedRound(b.X), FixedRound(b.Y), c, last);
    });
}

void PolylineAS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, bool closed)
{
    Polyline(pts, closed, [&](const TFixedPoint& a, const TFixedPoint& b, bool last) {
        LineAS(bmp, FixedRound(a.X), FixedRound(a.Y), FixedRound(b.X), FixedRound(b.Y), c, last);
    });
}

void PolylineXS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, bool closed)
{
    Polyline(pts, closed, [&](const TFixedPoint& a, const TFixedPoint& b, bool last) {
        LineXS(bmp, a.X, a.Y, b.X, b.Y, c, last);
    });
}

void PolyPolygonTS(TBitmap32& bmp, const TArrayOfArrayOfFixedPoint& polys, TColor32 c, TPolyFillMode mode)
{
    const TRect clip = bmp.ClipRect();
    if (clip.IsEmpty() || (c >> 24) == 0)
        return;
    std::vector<std::vector<TScanPoint>> contours;
    contours.reserve(polys.size());
    for (const auto& p : polys) {
        auto& out = contours.emplace_back();
        out.reserve(p.size());
        for (const TFixedPoint& q : p)
            out.push_back(TScanPoint{q.X, q.Y});
    }
    // Only rows inside the clip rectangle are converted; each row's crossings come in pairs, each
    // a half-open run [e[i], e[i+1]).
    ScanConvertPolygons(contours, mode, clip.Top, clip.Bottom, [&](int32_t y, const int32_t* e, size_t n) {
        TColor32* row = bmp.ScanLine(y);
        for (size_t i = 0; i < n; i += 2) {
            // A run wholly outside the clip columns gets l >= r and draws nothing.
            const int32_t l = std::max(e[i], clip.Left), r = std::min(e[i + 1], clip.Right);
            for (int32_t x = l; x < r; ++x)
                row[x] = BlendReg(c, row[x]);
        }
    });
}

void PolygonTS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, TPolyFillMode mode)
{
    PolyPolygonTS(bmp, TArrayOfArrayOfFixedPoint{pts}, c, mode);
}

void PolyPolygonXS(TBitmap32& bmp, const TArrayOfArrayOfFixedPoint& polys, TColor32 c, TPolyFillMode mode)
{
    if (bmp.ClipRect().IsEmpty() || (c >> 24) == 0)
        return;
    TBlendSink sink(bmp, c, mode == TPolyFillMode::pfWinding);
    RasterizePolygons(polys, ClipAsFloat(bmp.ClipRect()), sink);
}

void PolygonXS(TBitmap32& bmp, const TArrayOfFixedPoint& pts, TColor32 c, TPolyFillMode mode)
{
    PolyPolygonXS(bmp, TArrayOfArrayOfFixedPoint{pts}, c, mode);
}

bool PtInPolygon(const TFixedPoint& p, const TArrayOfFixedPoint& pts)
{
    bool inside = false;
    const size_t n = pts.size();
    // j trails i, so the first pass takes the closing edge from the last point to the first; an
    // empty polygon skips the loop and gives false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const int64_t xi = pts[i].X, yi = pts[i].Y, xj = pts[j].X, yj = pts[j].Y;
        // Only edges whose ends lie on opposite sides of p's row count; this half-open test counts
        // a vertex on the row once.
        if ((yi <= p.Y) == (yj <= p.Y))
            continue;
        // p is left of the edge's crossing with its row: compare without dividing.
        const __int128 lhs = __int128(p.X - xi) * (yj - yi), rhs = __int128(xj - xi) * (p.Y - yi);
        // The comparison flips with the edge's direction because (yj − yi) was multiplied out
        // instead of divided; true means the crossing lies right of p.
        if ((yj > yi) ? lhs < rhs : lhs > rhs)
            inside = !inside;
    }
    return inside;
}

void TPolygon32::DrawFill(TBitmap32& bmp, TColor32 c) const
{
    if (Antialiased)
        PolyPolygonXS(bmp, Points, c, FillMode);
    else
        PolyPolygonTS(bmp, Points, c, FillMode);
}

void TPolygon32::DrawEdge(TBitmap32& bmp, TColor32 c) const
{
    // Each line of Points becomes its own polyline, and Closed applies to all of them.
    for (const auto& line : Points)
        Antialiased ? PolylineXS(bmp, line, c, Closed) : PolylineTS(bmp, line, c, Closed);
}

}  // namespace glimora
