/*
 * Turns polygons into per-pixel signed coverage, row by row, and hands the rows to a TSpanSink.
 * RasterizePolygons builds a TRasterizer for the clip and feeds each closed outline through
 * AddPolygon and AddEdge, which cut the edges to the clip and store them. Run then sweeps the
 * rows: each active edge's piece in a row adds cover and area to the cells it crosses, and a
 * left-to-right running sum turns these into values. Values are summed over edges with their
 * direction, not folded by a fill rule: a square whose left side runs downward gives 1 inside, and
 * the reversed square gives -1. The work buffers are per-thread statics shared by every instance,
 * so a thread must finish one rasterizer's Run before it constructs the next.
 */
#include "platform/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace glimora {

namespace {

struct TEdge {
    double X0, Y0, X1, Y1;  // in drawing order; Y0 != Y1
    double Top, Bottom;
};

class TRasterizer {
public:
    // The column and row ranges are the whole pixels the clip touches. For example, Left 0.5 and
    // Right 3.2 give columns 0 to 3.
    explicit TRasterizer(const TFloatRect& clip)
        : FL(clip.Left), FT(clip.Top), FR(clip.Right), FB(clip.Bottom),
          FColL(int64_t(std::floor(double(clip.Left)))), FColR(int64_t(std::ceil(double(clip.Right))) - 1),
          FRowT(int64_t(std::floor(double(clip.Top)))), FRowB(int64_t(std::ceil(double(clip.Bottom))) - 1)
    {
        FEdges.clear();
    }

    // A non-finite or empty clip leaves the rasterizer with no edges, so Run reports zero rows.
    bool ClipUsable() const
    {
        return std::isfinite(FL) && std::isfinite(FT) && std::isfinite(FR) && std::isfinite(FB) && FColL <= FColR &&
               FRowT <= FRowB && FR > FL && FB > FT;
    }

    template <typename Get>
    void AddPolygon(size_t n, Get get)
    {
        // One non-finite point drops the whole polygon. The last point joins back to the first, so
        // the outline is always closed.
        if (n < 3)
            return;
        for (size_t i = 0; i < n; ++i) {
            double x, y;
            get(i, x, y);
            if (!std::isfinite(x) || !std::isfinite(y))
                return;
        }
        for (size_t i = 0; i < n; ++i) {
            double x0, y0, x1, y1;
            get(i, x0, y0);
            get((i + 1) % n, x1, y1);
            AddEdge(x0, y0, x1, y1);
        }
    }

    void Run(TSpanSink& sink);

private:
    void AddEdge(double x0, double y0, double x1, double y1);
    void AddClampedPiece(double x0, double y0, double x1, double y1);
    void Cell(int64_t c, double xa, double xb, double dy);
    void AddRowPiece(double xa, double ya, double xb, double yb);

    double FL, FT, FR, FB;
    int64_t FColL, FColR, FRowT, FRowB;
    int64_t FMinCell = 0, FMaxCell = -1;
    // Reused between calls so filling many small shapes allocates nothing.
    static thread_local std::vector<TEdge> FEdges;
    static thread_local std::vector<double> FCover, FArea;
    static thread_local std::vector<float> FValues;
    // The cells an edge reached in the current row; all others hold nothing.
    static thread_local std::vector<int64_t> FTouched;
};

thread_local std::vector<TEdge> TRasterizer::FEdges;
thread_local std::vector<double> TRasterizer::FCover;
thread_local std::vector<double> TRasterizer::FArea;
thread_local std::vector<float> TRasterizer::FValues;
thread_local std::vector<int64_t> TRasterizer::FTouched;

void TRasterizer::AddEdge(double x0, double y0, double x1, double y1)
{
    if (y0 == y1 || (y0 <= FT && y1 <= FT) || (y0 >= FB && y1 >= FB))
        return;
    // Rows above and below the clip are independent of the rows inside: cut
    // them off. Points are found from their y, which stays exact however far
    // away the corners lie.
    const double kx = (x1 - x0) / (y1 - y0);
    auto xAt = [&](double y) { return x0 + (y - y0) * kx; };
    // The original endpoint is kept whenever clamping left y unchanged, so only cut points are
    // computed.
    double ay = std::clamp(y0, double(FT), double(FB)), by = std::clamp(y1, double(FT), double(FB));
    const double ax = ay == y0 ? x0 : xAt(ay), bx = by == y1 ? x1 : xAt(by);
    if (ay == by)
        return;
    // Left and right of the clip only the winding matters: a piece there is
    // moved onto the clip's edge, which keeps the values inside exact.
    struct TP {
        double X, Y;
    } pts[4] = {{ax, ay}, {0, 0}, {0, 0}, {bx, by}};
    int n = 1;
    for (double edge : {double(FL), double(FR)})
        if ((ax < edge) != (bx < edge)) {
            // The y where the edge crosses a vertical clip side is clamped back into the edge's
            // own range against rounding.
            double y = ay + (edge - ax) * (by - ay) / (bx - ax);
            y = std::clamp(y, std::min(ay, by), std::max(ay, by));
            pts[n++] = TP{edge, y};
        }
    // Crossings in the order the edge meets them.
    if (n == 3 && std::fabs(pts[2].Y - ay) < std::fabs(pts[1].Y - ay))
        std::swap(pts[1], pts[2]);
    pts[n++] = pts[3];
    for (int i = 0; i + 1 < n; ++i) {
        double px = pts[i].X, qx = pts[i + 1].X;
        // Halving before adding keeps two huge coordinates from summing to infinity.
        const double mid = px / 2 + qx / 2;
        // A piece wholly outside the clip becomes vertical on that side and keeps its dy. For
        // (-2,0) to (2,4) with Left 0, the first piece becomes x=0 from y 0 to 2.
        if (mid <= FL)
            px = qx = FL;
        else if (mid >= FR)
            px = qx = FR;
        else {
            px = std::clamp(px, double(FL), double(FR));
            qx = std::clamp(qx, double(FL), double(FR));
        }
        AddClampedPiece(px, pts[i].Y, qx, pts[i + 1].Y);
    }
}

void TRasterizer::AddClampedPiece(double x0, double y0, double x1, double y1)
{
    if (y0 == y1)
        return;
    FEdges.push_back(TEdge{x0, y0, x1, y1, std::min(y0, y1), std::max(y0, y1)});
}

inline void TRasterizer::Cell(int64_t c, double xa, double xb, double dy)
{
    // Pieces lying on a whole-number right side floor one past FColR. They land in the extra slot,
    // which no visible cell reads.
    c = std::clamp(c, FColL, FColR + 1);
    const size_t i = size_t(c - FColL);
    // Cover and area can cancel back to zero, so a cell may be listed twice. Run removes the
    // duplicates.
    if (FCover[i] == 0 && FArea[i] == 0)
        FTouched.push_back(c);
    FCover[i] += dy;
    // This is dy times the part of the pixel right of the piece's midpoint. Run adds it to the
    // cell itself and adds the full dy to every cell further right.
    FArea[i] += dy * (double(c) + 1 - (xa + xb) / 2);
    FMinCell = std::min(FMinCell, c);
    FMaxCell = std::max(FMaxCell, c);
}

// One piece of an edge inside one pixel row: split at the column borders it
// crosses; each part adds the area right of it within its pixel and its full
// height to every pixel further right.
void TRasterizer::AddRowPiece(double xa, double ya, double xb, double yb)
{
    const double dy = yb - ya;
    if (dy == 0)
        return;
    const double fa = std::floor(xa), fb = std::floor(xb);
    if (fa == fb || xa == xb) {
        Cell(int64_t(std::floor(std::min(xa, xb))), xa, xb, dy);
        return;
    }
    const double slope = dy / (xb - xa);
    double x = xa, y = ya;
    if (xa < xb) {
        // Example: xa 0.5 to xb 2.5 over dy 1 gives cell 0 dy .25, cell 1 dy .5, then cell 2 dy
        // .25.
        for (double c = fa; c + 1 < xb; c += 1) {
            const double yn = ya + (c + 1 - xa) * slope;
            Cell(int64_t(c), x, c + 1, yn - y);
            x = c + 1;
            y = yn;
        }
        Cell(int64_t(std::floor(x)), x, xb, yb - y);
    } else {
        // This is the same walk leftward, across the left border of each column.
        for (double c = std::ceil(xa) - 1; c > xb; c -= 1) {
            const double yn = ya + (c - xa) * slope;
            Cell(int64_t(c), x, c, yn - y);
            x = c;
            y = yn;
        }
        Cell(int64_t(std::ceil(x)) - 1, x, xb, yb - y);
    }
}

void TRasterizer::Run(TSpanSink& sink)
{
    if (FEdges.empty()) {
        sink.BeginSpans(0);
        sink.EndSpans();
        return;
    }
    // Sorting by top lets the row sweep take in edges in order through next.
    std::sort(FEdges.begin(), FEdges.end(), [](const TEdge& a, const TEdge& b) { return a.Top < b.Top; });
    double top = FEdges.front().Top, bottom = top;
    for (const TEdge& e : FEdges)
        bottom = std::max(bottom, e.Bottom);
    const int64_t row0 = std::max(FRowT, int64_t(std::floor(top)));
    const int64_t row1 = std::min(FRowB, int64_t(std::ceil(bottom)) - 1);
    // The width is one slot per clip column plus the extra slot past FColR.
    const size_t width = size_t(FColR - FColL + 2);
    FCover.assign(width, 0.0);
    FArea.assign(width, 0.0);
    FValues.resize(width);
    // The count is the rows in the sweep range. Rows with no nonzero value produce no span.
    sink.BeginSpans(int32_t(std::max<int64_t>(0, row1 - row0 + 1)));
    std::vector<const TEdge*> active;
    size_t next = 0;
    for (int64_t y = row0; y <= row1; ++y) {
        const double yt = double(y), yb = yt + 1;
        while (next < FEdges.size() && FEdges[next].Top < yb)
            active.push_back(&FEdges[next++]);
        std::erase_if(active, [yt](const TEdge* e) { return e->Bottom <= yt; });
        if (active.empty()) {
            // Skips rows that no edge reaches. With the next top at 7.3, y becomes 6 and the
            // loop's ++y lands on row 7.
            if (next < FEdges.size())
                y = int64_t(std::floor(FEdges[next].Top)) - 1;
            continue;
        }
        FMinCell = INT64_MAX;
        FMaxCell = INT64_MIN;
        FTouched.clear();
        for (const TEdge* e : active) {
            const double ya = std::max(e->Top, yt), yb2 = std::min(e->Bottom, yb);
            if (yb2 <= ya)
                continue;
            const double k = (e->X1 - e->X0) / (e->Y1 - e->Y0);
            const double xa = e->X0 + (ya - e->Y0) * k, xb = e->X0 + (yb2 - e->Y0) * k;
            // An upward edge is passed end to start, so its dy comes out negative and its winding
            // subtracts.
            if (e->Y0 < e->Y1)
                AddRowPiece(xa, ya, xb, yb2);
            else
                AddRowPiece(xb, yb2, xa, ya);
        }
        if (FMinCell > FMaxCell)
            continue;
        const int64_t x1 = std::max(FMinCell, FColL), x2 = std::min(FMaxCell, FColR);
        // Between the touched cells the value is the running sum: whole runs
        // are filled at once.
        std::sort(FTouched.begin(), FTouched.end());
        FTouched.erase(std::unique(FTouched.begin(), FTouched.end()), FTouched.end());
        double run = 0;
        bool any = false;
        int64_t next = x1;
        auto fill = [&](int64_t from, int64_t to, double v) {  // cells [from, to) clipped to the span
            from = std::max(from, x1);
            to = std::min(to, x2 + 1);
            if (from < to) {
                std::fill(FValues.begin() + (from - x1), FValues.begin() + (to - x1), float(v));
                any |= float(v) != 0;
            }
        };
        // Zeroing each touched cell after use leaves both arrays all zero for the next row. Only
        // the touched cells were ever written.
        for (const int64_t c : FTouched) {
            const size_t i = size_t(c - FColL);
            fill(next, c, run);
            fill(c, c + 1, run + FArea[i]);
            run += FCover[i];
            FCover[i] = 0;
            FArea[i] = 0;
            next = c + 1;
        }
        fill(next, x2 + 1, run);
        // The span runs from x1 to x2 inclusive, and its values start at FValues[0] for column x1.
        if (any && x1 <= x2)
            sink.RenderSpan(TValueSpan{int32_t(x1), int32_t(x2), FValues.data()}, int32_t(y));
    }
    sink.EndSpans();
}

}  // namespace

// The sink always gets one BeginSpans and one EndSpans, even for empty input or an unusable clip.
void RasterizePolygons(const TArrayOfArrayOfFloatPoint& polygons, const TFloatRect& clip, TSpanSink& sink)
{
    TRasterizer r(clip);
    if (r.ClipUsable())
        for (const auto& p : polygons)
            r.AddPolygon(p.size(), [&p](size_t i, double& x, double& y) {
                x = p[i].X;
                y = p[i].Y;
            });
    r.Run(sink);
}

// The same as the float version, with each point converted by FixedToFloat before it is used.
void RasterizePolygons(const TArrayOfArrayOfFixedPoint& polygons, const TFloatRect& clip, TSpanSink& sink)
{
    TRasterizer r(clip);
    if (r.ClipUsable())
        for (const auto& p : polygons)
            r.AddPolygon(p.size(), [&p](size_t i, double& x, double& y) {
                x = FixedToFloat(p[i].X);
                y = FixedToFloat(p[i].Y);
            });
    r.Run(sink);
}

}  // namespace glimora
