/*
 * Builds pixel regions from rectangles, ellipses, rounded rectangles and polygons, combines them
 * with set operations, and answers queries on them. Every producer emits rows or bands top-down
 * through AppendBand, which folds a band into the previous one when they touch and hold equal
 * edges, so the band list keeps its single canonical form. Ellipse rows come from exact integer
 * tests at doubled pixel centres, with a float estimate used only to start the search. Polygons
 * are scan-converted in 1/65536 pixel with 128-bit products. Combine cuts both regions at every
 * band boundary and merges each stretch's edge lists with CombineSpans.
 */
#include "platform/Region.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace glimora {

namespace {

// Shapes are scan-converted row by row; beyond this range (the one the old
// graphics systems kept to) a shape would mean billions of rows.
constexpr int64_t kCoordLimit = int64_t(1) << 27;

// With coordinates within ±2^27, a width is at most 2^28, so the ellipse products (about X²·B² ≈
// 2^58·2^56) stay inside 128 bits, and rows times 65536 stay far inside 64 bits.
int32_t ClampCoord(int64_t v) { return int32_t(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit)); }

// Clamps to the int32 range; used where an offset or a polygon crossing can leave it.
int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

using i128 = __int128;

// Floor and ceiling of n / d for d > 0.
i128 FloorDiv(i128 n, i128 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
// Example: FloorDiv(-3, 2) = -((3 + 1) / 2) = -2, so CeilDiv(3, 2) = 2.
i128 CeilDiv(i128 n, i128 d) { return -FloorDiv(-n, d); }

// Columns [L, R): L is the first pixel inside, R the first one after the run.
struct TSpan {
    int32_t L, R;
};

// The ellipse inscribed in (l, t, r, b), tested at pixel centres in doubled
// coordinates so every comparison stays exact.
class TEllipseRows {
public:
    // FA and FBh are the full width and height, which are the semi-axes in doubled units.
    TEllipseRows(int64_t l, int64_t t, int64_t r, int64_t b) : FL(l), FT(t), FR(r), FB(b), FA(r - l), FBh(b - t) {}

    // X and Y are the doubled offsets of pixel centre (x + 0.5, y + 0.5) from the centre. The
    // ellipse test (X/FA)² + (Y/FBh)² < 1, multiplied out, becomes the integer comparison below.
    // Example: box (0, 0, 4, 2), pixel (0, 0): X = -3, Y = -1, lhs = 9·4 + 1·16 = 52 < 64, so it
    // is inside.
    bool Inside(int64_t x, int64_t y) const
    {
        const i128 X = 2 * x + 1 - (FL + FR), Y = 2 * y + 1 - (FT + FB);
        const i128 A2 = i128(FA) * FA, B2 = i128(FBh) * FBh;
        const i128 lhs = X * X * B2 + Y * Y * A2, rhs = A2 * B2;
        if (lhs != rhs)
            return lhs < rhs;
        // A centre exactly on the outline belongs on the left half, or on the upper point of the
        // vertical axis, matching the region's tie rule.
        return X < 0 || (X == 0 && Y < 0);
    }

    // The row's pixels, or nothing when the row misses the ellipse.
    std::optional<TSpan> Row(int64_t y) const
    {
        // A zero-width or zero-height ellipse holds no pixel.
        if (FA <= 0 || FBh <= 0)
            return std::nullopt;
        const double cx = (double(FL) + double(FR)) / 2, yc = double(y) + 0.5;
        const double dy = (yc - (double(FT) + double(FB)) / 2) / (double(FBh) / 2);
        const double w = dy * dy < 1 ? double(FA) / 2 * std::sqrt(1 - dy * dy) : 0;
        // The row is an interval about the centre line: when it holds any
        // pixel it holds one of the two whose centres are nearest that line.
        const int64_t m = int64_t(std::floor(cx - 0.5));
        // A row with no inside pixel at either of these two columns is empty.
        int64_t seed;
        if (Inside(m, y))
            seed = m;
        else if (Inside(m + 1, y))
            seed = m + 1;
        else
            return std::nullopt;
        // The float half-width only gives starting guesses. Widening them to include the seed
        // makes the exact loops below stop at the seed at the latest.
        int64_t x0 = std::min(int64_t(std::ceil(cx - w - 0.5)), seed);
        int64_t x1 = std::max(int64_t(std::ceil(cx + w - 0.5)), seed + 1);
        // Grow outward while the neighbour is inside, then shrink while the end pixel is outside.
        // The result is exact however far off the float guess was.
        while (Inside(x0 - 1, y))
            --x0;
        while (!Inside(x0, y))
            ++x0;
        while (Inside(x1, y))
            ++x1;
        while (!Inside(x1 - 1, y))
            --x1;
        return TSpan{int32_t(x0), int32_t(x1)};
    }

private:
    int64_t FL, FT, FR, FB, FA, FBh;
};

// Puts the pair in ascending order.
void Order(int64_t& a, int64_t& b)
{
    if (a > b)
        std::swap(a, b);
}

// Spans of two sorted edge lists combined by the operation.
void CombineSpans(const int32_t* a, size_t na, const int32_t* b, size_t nb, TRegionOp op, std::vector<int32_t>& out)
{
    // Each distinct x toggles the side of every edge at it, and x is emitted only when the
    // combined state changes. Example: a = {0, 10}, b = {5, 15}, roAnd gives {5, 10}.
    out.clear();
    size_t i = 0, j = 0;
    bool inA = false, inB = false, inside = false;
    auto keep = [op](bool x, bool y) {
        switch (op) {
        case TRegionOp::roAnd:
            return x && y;
        case TRegionOp::roOr:
            return x || y;
        case TRegionOp::roXor:
            return x != y;
        case TRegionOp::roDiff:
            return x && !y;
        }
        // Reached only for a value outside the four listed operations.
        return false;
    };
    while (i < na || j < nb) {
        // INT32_MAX stands in for an exhausted list, so the other list's edge wins the min.
        int32_t x = INT32_MAX;
        if (i < na)
            x = a[i];
        if (j < nb)
            x = std::min(x, b[j]);
        // Equal edges on one side toggle twice and cancel, and both sides' edges at the same x are
        // applied before the test, so no zero-width span is emitted.
        while (i < na && a[i] == x) {
            inA = !inA;
            ++i;
        }
        while (j < nb && b[j] == x) {
            inB = !inB;
            ++j;
        }
        const bool now = keep(inA, inB);
        if (now != inside) {
            out.push_back(x);
            inside = now;
        }
    }
}

}  // namespace

void TRegion::AppendBand(int32_t top, int32_t bottom, const int32_t* edges, size_t count)
{
    // Empty rows and inverted or empty row ranges add nothing. Callers must append in increasing
    // top order, because Contains and Combine rely on the bands being sorted.
    if (count == 0 || bottom <= top)
        return;
    if (!FBands.empty()) {
        TBand& last = FBands.back();
        // Merging only with the last band, when it touches and has equal edges, keeps the
        // canonical form without any later pass.
        if (last.Bottom == top && last.Count == count &&
            std::equal(edges, edges + count, FEdges.begin() + last.First)) {
            last.Bottom = bottom;
            return;
        }
    }
    FBands.push_back(TBand{top, bottom, uint32_t(FEdges.size()), uint32_t(count)});
    FEdges.insert(FEdges.end(), edges, edges + count);
}

bool TRegion::SameAs(const TRegion& b) const
{
    // Walks this region's bands only; operator== has already checked that both band counts match.
    for (size_t i = 0; i < FBands.size(); ++i) {
        const TBand &p = FBands[i], &q = b.FBands[i];
        if (p.Top != q.Top || p.Bottom != q.Bottom || p.Count != q.Count ||
            !std::equal(FEdges.begin() + p.First, FEdges.begin() + p.First + p.Count, b.FEdges.begin() + q.First))
            return false;
    }
    return true;
}

TRegion TRegion::FromRect(const TRect& rc)
{
    // Widened to 64 bits before swapping the corners.
    int64_t l = rc.Left, t = rc.Top, r = rc.Right, b = rc.Bottom;
    Order(l, r);
    Order(t, b);
    TRegion g;
    // A zero-width rectangle is empty here; a zero-height one is dropped by AppendBand.
    if (l == r)
        return g;
    const int32_t e[2] = {int32_t(l), int32_t(r)};
    g.AppendBand(int32_t(t), int32_t(b), e, 2);
    return g;
}

TRegion TRegion::FromRects(const std::vector<TRect>& rects)
{
    // Pairwise unions keep every step on regions of similar size.
    std::vector<TRegion> parts;
    parts.reserve(rects.size());
    for (const TRect& r : rects)
        parts.push_back(FromRect(r));
    if (parts.empty())
        return TRegion();
    // Each pass unions neighbours in pairs and carries an odd last region over unchanged, so about
    // log2(n) passes are needed.
    while (parts.size() > 1) {
        std::vector<TRegion> next;
        next.reserve(parts.size() / 2 + 1);
        for (size_t i = 0; i + 1 < parts.size(); i += 2)
            next.push_back(parts[i] | parts[i + 1]);
        if (parts.size() % 2)
            next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    return std::move(parts.front());
}

TRegion TRegion::Ellipse(int32_t l32, int32_t t32, int32_t r32, int32_t b32)
{
    int64_t l = ClampCoord(l32), t = ClampCoord(t32), r = ClampCoord(r32), b = ClampCoord(b32);
    Order(l, r);
    Order(t, b);
    TRegion g;
    const TEllipseRows e(l, t, r, b);
    // One band per row; AppendBand merges consecutive rows with equal spans.
    for (int64_t y = t; y < b; ++y)
        if (auto s = e.Row(y)) {
            const int32_t edges[2] = {s->L, s->R};
            g.AppendBand(int32_t(y), int32_t(y + 1), edges, 2);
        }
    return g;
}

TRegion TRegion::RoundRect(int32_t l32, int32_t t32, int32_t r32, int32_t b32, int32_t cw32, int32_t ch32)
{
    int64_t l = ClampCoord(l32), t = ClampCoord(t32), r = ClampCoord(r32), b = ClampCoord(b32);
    Order(l, r);
    Order(t, b);
    // Corner sizes are taken as magnitudes and limited to the box; a zero size gives the plain
    // rectangle.
    int64_t cw = std::min<int64_t>(std::abs(int64_t(cw32)), r - l), ch = std::min<int64_t>(std::abs(int64_t(ch32)), b - t);
    if (cw <= 0 || ch <= 0)
        return FromRect(TRect{int32_t(l), int32_t(t), int32_t(r), int32_t(b)});
    TRegion g;
    // Four cw × ch ellipses sit in the corners; each row borrows only its left and right ends from
    // them.
    const TEllipseRows tl(l, t, l + cw, t + ch), tr(r - cw, t, r, t + ch);
    const TEllipseRows bl(l, b - ch, l + cw, b), br(r - cw, b - ch, r, b);
    for (int64_t y = t; y < b; ++y) {
        int32_t edges[2] = {int32_t(l), int32_t(r)};
        const int64_t y2 = 2 * y + 1;
        const TEllipseRows *left = nullptr, *right = nullptr;
        // Comparison in doubled units: rows whose centre lies above t + ch/2 use the top corners,
        // those below b − ch/2 the bottom corners, the rest span l..r. Example: t = 0, ch = 4
        // gives rows 0 and 1 the top corners.
        if (y2 < 2 * t + ch) {
            left = &tl;
            right = &tr;
        } else if (y2 > 2 * b - ch) {
            left = &bl;
            right = &br;
        }
        if (left) {
            auto a = left->Row(y), c = right->Row(y);
            // A row that misses either corner ellipse adds no span.
            if (!a || !c)
                continue;
            edges[0] = a->L;
            edges[1] = c->R;
        }
        g.AppendBand(int32_t(y), int32_t(y + 1), edges, 2);
    }
    return g;
}

void ScanConvertPolygons(const std::vector<std::vector<TScanPoint>>& contours, TPolyFillMode mode, int64_t rowMin,
                         int64_t rowMax, const std::function<void(int32_t, const int32_t*, size_t)>& row)
{
    struct TEdge {
        int64_t X0, Y0, X1, Y1;
        int64_t FirstRow, EndRow;  // the rows whose centre lines the edge crosses
        int Dir;
    };
    // One pixel and half a pixel in 1/65536 units.
    constexpr int64_t One = 65536, Half = 32768;
    // The first row whose centre y·One + Half is at or below v: ceil((v − Half)/One). Example: v =
    // 32768 gives row 0, whose centre equals v.
    auto firstRowAtOrBelow = [](int64_t v) { return int64_t(CeilDiv(i128(v) - Half, One)); };
    std::vector<TEdge> edges;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const auto& c : contours) {
        if (c.size() < 3)
            continue;
        for (size_t i = 0; i < c.size(); ++i) {
            TScanPoint p = c[i], q = c[(i + 1) % c.size()];
            int dir = 1;
            // Edges run top-down; Dir keeps the original direction for the winding count.
            if (p.Y > q.Y) {
                std::swap(p, q);
                dir = -1;
            }
            // Row y holds its centre line at y + 1/2: the edge covers the rows
            // whose centre lines satisfy Y0 <= centre < Y1.
            int64_t first = std::max(firstRowAtOrBelow(p.Y), rowMin), end = std::min(firstRowAtOrBelow(q.Y), rowMax);
            // Horizontal edges and edges outside [rowMin, rowMax) cover no row. Every kept edge
            // therefore has Y1 > Y0, so the division below never divides by zero.
            if (first >= end)
                continue;
            edges.push_back(TEdge{p.X, p.Y, q.X, q.Y, first, end, dir});
            top = std::min(top, first);
            bottom = std::max(bottom, end);
        }
    }
    if (edges.empty())
        return;
    // Sorted by first row so edges enter the active list in scan order.
    std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.FirstRow < b.FirstRow; });
    struct TCross {
        int64_t X;
        int Dir;
    };
    std::vector<const TEdge*> active;
    std::vector<TCross> cross;
    std::vector<int32_t> spans;
    size_t next = 0;
    for (int64_t y = top; y < bottom; ++y) {
        // With nothing active, empty rows are skipped up to the next edge's first row.
        if (active.empty() && next < edges.size() && edges[next].FirstRow > y)
            y = edges[next].FirstRow;
        while (next < edges.size() && edges[next].FirstRow <= y)
            active.push_back(&edges[next++]);
        std::erase_if(active, [y](const TEdge* e) { return e->EndRow <= y; });
        cross.clear();
        const i128 yc = i128(y) * One + Half;
        for (const TEdge* e : active) {
            // The first pixel whose centre lies at or right of the crossing.
            const i128 dy = e->Y1 - e->Y0;
            // The crossing is X0 + (yc − Y0)(X1 − X0)/dy. The first pixel x with x·One + Half ≥
            // crossing is ceil((crossing − Half)/One), multiplied through by dy to stay exact.
            const i128 num = i128(e->X0) * dy + (yc - e->Y0) * (e->X1 - e->X0) - Half * dy;
            cross.push_back(TCross{int64_t(CeilDiv(num, One * dy)), e->Dir});
        }
        std::sort(cross.begin(), cross.end(), [](const TCross& a, const TCross& b) { return a.X < b.X; });
        spans.clear();
        int winding = 0;
        bool inside = false;
        for (size_t i = 0; i < cross.size();) {
            const int64_t x = cross[i].X;
            // Coincident crossings are summed before the rule is tested, so they open no
            // zero-width span.
            while (i < cross.size() && cross[i].X == x)
                winding += cross[i++].Dir;
            const bool now = mode == TPolyFillMode::pfWinding ? winding != 0 : (winding & 1) != 0;
            if (now != inside) {
                // A crossing beyond the int32 range saturates, which can make spans empty or make
                // them overlap.
                spans.push_back(Saturate(x));
                inside = now;
            }
        }
        // Spans pressed together at the ends of the range vanish.
        size_t k = 0;
        // Drops empty spans and merges a span into the previous one when it touches or overlaps
        // it.
        for (size_t i = 0; i < spans.size(); i += 2)
            if (spans[i] < spans[i + 1]) {
                if (k > 0 && spans[k - 1] >= spans[i])
                    spans[k - 1] = spans[i + 1];
                else {
                    spans[k++] = spans[i];
                    spans[k++] = spans[i + 1];
                }
            }
        if (k > 0)
            row(int32_t(y), spans.data(), k);
    }
}

TRegion TRegion::Polygon(const TPoint* pts, size_t count, TPolyFillMode mode)
{
    std::vector<std::vector<TScanPoint>> contour(1);
    contour[0].reserve(count);
    // Whole-pixel corners are clamped, then scaled to 1/65536 pixel.
    for (size_t i = 0; i < count; ++i)
        contour[0].push_back(TScanPoint{int64_t(ClampCoord(pts[i].X)) * 65536, int64_t(ClampCoord(pts[i].Y)) * 65536});
    return PolyPolygon(contour, mode);
}

TRegion TRegion::PolyPolygon(const std::vector<std::vector<TScanPoint>>& contours, TPolyFillMode mode)
{
    TRegion g;
    // Rows are limited to ±2^27, so each row index fits the int32 band bounds.
    ScanConvertPolygons(contours, mode, -kCoordLimit, kCoordLimit,
                        [&g](int32_t y, const int32_t* e, size_t n) { g.AppendBand(y, y + 1, e, n); });
    return g;
}

TRegion TRegion::Combine(const TRegion& a, const TRegion& b, TRegionOp op)
{
    TRegion g;
    // Every band boundary of either side starts a stretch where both sides
    // keep their spans.
    std::vector<int32_t> ys;
    ys.reserve(2 * (a.FBands.size() + b.FBands.size()));
    for (const TRegion* s : {&a, &b})
        for (const TBand& band : s->FBands) {
            ys.push_back(band.Top);
            ys.push_back(band.Bottom);
        }
    // Sorted, distinct boundaries; between two neighbours each side has at most one band.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    size_t ia = 0, ib = 0;
    std::vector<int32_t> spans;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const int32_t y0 = ys[k], y1 = ys[k + 1];
        // Skips the bands that end at or above the stretch.
        while (ia < a.FBands.size() && a.FBands[ia].Bottom <= y0)
            ++ia;
        while (ib < b.FBands.size() && b.FBands[ib].Bottom <= y0)
            ++ib;
        const int32_t* ea = nullptr;
        size_t na = 0;
        // A band counts only if it has begun by y0; otherwise the stretch lies in a gap, and the
        // empty list is never dereferenced.
        if (ia < a.FBands.size() && a.FBands[ia].Top <= y0) {
            ea = a.FEdges.data() + a.FBands[ia].First;
            na = a.FBands[ia].Count;
        }
        const int32_t* eb = nullptr;
        size_t nb = 0;
        if (ib < b.FBands.size() && b.FBands[ib].Top <= y0) {
            eb = b.FEdges.data() + b.FBands[ib].First;
            nb = b.FBands[ib].Count;
        }
        CombineSpans(ea, na, eb, nb, op, spans);
        // AppendBand drops empty results and rejoins stretches with equal spans, restoring the
        // canonical form.
        g.AppendBand(y0, y1, spans.data(), spans.size());
    }
    return g;
}

TRect TRegion::Box() const
{
    if (FBands.empty())
        return TRect{};
    // Top and bottom come from the first and last bands. Each band's edges are sorted, so its
    // first and last edges bound it horizontally.
    TRect r{INT32_MAX, FBands.front().Top, INT32_MIN, FBands.back().Bottom};
    for (const TBand& b : FBands) {
        r.Left = std::min(r.Left, FEdges[b.First]);
        r.Right = std::max(r.Right, FEdges[b.First + b.Count - 1]);
    }
    return r;
}

bool TRegion::Contains(int32_t x, int32_t y) const
{
    // The first band with Bottom > y; when its Top is below y, the row falls in a gap.
    auto it = std::upper_bound(FBands.begin(), FBands.end(), y, [](int32_t v, const TBand& b) { return v < b.Bottom; });
    if (it == FBands.end() || it->Top > y)
        return false;
    const int32_t* e = FEdges.data() + it->First;
    // Inside when an odd number of edges lie at or left of x.
    const size_t n = size_t(std::upper_bound(e, e + it->Count, x) - e);
    // Example: edges {2, 5}: x = 4 gives one edge, so it is inside; x = 5 gives two, so it is
    // outside, as right is excluded.
    return (n & 1) != 0;
}

bool TRegion::Intersects(const TRect& r) const
{
    if (r.IsEmpty())
        return false;
    for (const TBand& b : FBands) {
        if (b.Bottom <= r.Top)
            continue;
        // Bands are ordered top-down, so no later band can reach r.
        if (b.Top >= r.Bottom)
            break;
        // Half-open span [e0, e1) overlaps [Left, Right) when e0 < Right and e1 > Left.
        for (uint32_t i = 0; i < b.Count; i += 2)
            if (FEdges[b.First + i] < r.Right && FEdges[b.First + i + 1] > r.Left)
                return true;
    }
    return false;
}

void TRegion::Offset(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    // Rebuilt rather than shifted in place: saturation can collapse spans or bands, and AppendBand
    // must re-merge them.
    TRegion g;
    for (const TBand& b : FBands) {
        std::vector<int32_t> e(FEdges.begin() + b.First, FEdges.begin() + b.First + b.Count);
        for (int32_t& x : e)
            x = Saturate(int64_t(x) + dx);
        // Spans squeezed together at the range's end become empty.
        std::vector<int32_t> kept;
        for (size_t i = 0; i < e.size(); i += 2)
            if (e[i] < e[i + 1]) {
                if (!kept.empty() && kept.back() >= e[i])
                    kept.back() = e[i + 1];
                else {
                    kept.push_back(e[i]);
                    kept.push_back(e[i + 1]);
                }
            }
        // A band whose top and bottom saturate to the same value becomes empty and is dropped.
        g.AppendBand(Saturate(int64_t(b.Top) + dy), Saturate(int64_t(b.Bottom) + dy), kept.data(), kept.size());
    }
    *this = std::move(g);
}

void TRegion::ForEachRect(const std::function<void(const TRect&)>& fn) const
{
    // One rectangle per span per band, in band order.
    for (const TBand& b : FBands)
        for (uint32_t i = 0; i < b.Count; i += 2)
            fn(TRect{FEdges[b.First + i], b.Top, FEdges[b.First + i + 1], b.Bottom});
}

std::vector<TRect> TRegion::Rects() const
{
    std::vector<TRect> out;
    // RectCount equals the number of spans, since each span has two edges.
    out.reserve(RectCount());
    ForEachRect([&out](const TRect& r) { out.push_back(r); });
    return out;
}

}  // namespace glimora
