// Point lists and the tolerant point and segment routines of the DXF import:
// comparison within a tolerance, removal of near-duplicate lamps and of
// duplicate wire segments, and the typical spacing of a set of lamps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/FloatTypes.h"

namespace glimora {

using TFloatPointList = std::vector<TFloatPoint>;
// An owning list of point lists (shapes, wires, lamp chains).
using TFloatPointLists = std::vector<TFloatPointList>;

struct TLinePoint {
    TFloatPoint StartPoint;
    TFloatPoint EndPoint;
    friend bool operator==(const TLinePoint&, const TLinePoint&) = default;
};
using TLinePointList = std::vector<TLinePoint>;

// Distance with the square root taken in extended precision, rounded to float.
float FloatPointDistance(TFloatPoint A, TFloatPoint B);
// Equal bit for bit, so 0.0 and -0.0 differ and a NaN equals itself.
bool SameFloatPoint(TFloatPoint A, TFloatPoint B);
bool FloatPointsNear(TFloatPoint A, TFloatPoint B, float Tol);
void PointListBounds(const TFloatPointList& List, TFloatRect& Rect);
void AppendPoints(TFloatPointList& Dest, const TFloatPointList& Source);

// Column Round(X / Size) in the low 16 bits, row Round(Y / Size) in the high
// 16 bits, halves to even. Indices that do not fit wrap around; a quotient
// that is not finite counts as 0, so a zero or absurd size never reaches an
// undefined conversion.
uint32_t PointCellKey(TFloatPoint P, float Size);
// The unwrapped index behind one half of a cell key.
int64_t CellIndex(float V, float Size);

void RemoveNearDuplicatePoints(TFloatPointList& List, float Tol);
void RemoveDuplicateSegments(TLinePointList& List, float Tol);

// The cell-key neighbourhood rules shared by the duplicate-segment removal and
// its reference implementation in the tests: the 3 x 3 block of keys around
// Key, top row first and each row from the left, indices wrapping at 16 bits.
void CellNeighbourhood(uint32_t Key, uint32_t (&Block)[9]);
bool CellsAdjacent(uint32_t A, uint32_t B);
// Whether a segment is long enough to keep, by the cell and distance rules.
bool SegmentHasLength(const TLinePoint& S, float Tol);

class TFloatPointListTool {
public:
    explicit TFloatPointListTool(const TFloatPointList& List) : FList(List) {}
    // The typical distance between neighbouring points, written to both
    // outputs; 0 when it cannot be told (fewer than two points, no neighbour
    // within a bucket, or a Scale that is not a positive finite number).
    void CalcSpacing(float& SpacingX, float& SpacingY, float Scale, bool AllPoints) const;

private:
    const TFloatPointList& FList;
};

// A uniform grid of square cells over the plane that files item numbers by
// the cells they touch. It only narrows a search: callers apply their exact
// test to what it gives them. Item numbers within a cell stay in the order
// they were filed, so the smallest match of a cell comes first; items the
// caller declares dead are skipped and swept out of the cells as they are met.
class TCellGrid {
public:
    // A cell size that is not a positive finite number puts everything into
    // one cell.
    explicit TCellGrid(double CellSize);

    // A cell size of at least Wanted that keeps an extent of Extent to a few
    // thousand cells across, so no search walks an unbounded row of cells.
    static double ChooseCellSize(double Wanted, double Extent);

    double CellSize() const { return FCell; }
    void AddPoint(TFloatPoint P, int32_t Item);
    // Files Item under every cell within Margin (per axis) of the segment A-B.
    void AddSegment(TFloatPoint A, TFloatPoint B, double Margin, int32_t Item);

    // For every cell within Margin of the segment A-B (of the point P), offers
    // its live items from the first one not below From, in ascending order, to
    // Test until Test returns true. Two cells may share their items, so Test
    // must not mind seeing an item twice.
    template <class Dead, class Test>
    void ScanAlong(TFloatPoint A, TFloatPoint B, double Margin, int32_t From, Dead&& IsDead, Test&& Offer);
    template <class Dead, class Test>
    void ScanNear(TFloatPoint P, double Margin, int32_t From, Dead&& IsDead, Test&& Offer)
    {
        ScanAlong(P, P, Margin, From, IsDead, Offer);
    }

private:
    struct TCell {
        std::vector<int32_t> Items;
        size_t First = 0;  // the items before it are all dead
    };
    double FCell;
    bool FSingle;
    bool FEmpty = true;
    int64_t FMinCol = 0, FMaxCol = 0, FMinRow = 0, FMaxRow = 0;
    std::unordered_map<uint64_t, TCell> FCells;

    int64_t Index(double V) const;
    static uint64_t KeyOf(int64_t Col, int64_t Row);
    void Add(int64_t Col, int64_t Row, int32_t Item);
    // Calls Cell(col, row) once for each cell within Margin of the segment,
    // limited to the range that holds items (Clamp) or not (filing).
    template <class F>
    void ForEachCellAlong(TFloatPoint A, TFloatPoint B, double Margin, bool Clamp, F&& Cell) const;
};

template <class Dead, class Test>
void TCellGrid::ScanAlong(TFloatPoint A, TFloatPoint B, double Margin, int32_t From, Dead&& IsDead, Test&& Offer)
{
    if (FEmpty)
        return;
    ForEachCellAlong(A, B, Margin, true, [&](int64_t Col, int64_t Row) {
        auto It = FCells.find(KeyOf(Col, Row));
        if (It == FCells.end())
            return;
        TCell& c = It->second;
        std::vector<int32_t>& items = c.Items;
        while (c.First < items.size() && IsDead(items[c.First]))
            ++c.First;
        size_t i = c.First;
        if (From > 0)
            i = size_t(std::lower_bound(items.begin() + std::ptrdiff_t(i), items.end(), From) - items.begin());
        size_t dead = 0;
        for (; i < items.size(); ++i) {
            if (IsDead(items[i]))
                ++dead;
            else if (Offer(items[i]))
                break;
        }
        if (dead > 16 && dead * 2 > items.size() - c.First) {
            items.erase(items.begin(), items.begin() + std::ptrdiff_t(c.First));
            std::erase_if(items, IsDead);
            c.First = 0;
        }
    });
}

template <class F>
void TCellGrid::ForEachCellAlong(TFloatPoint A, TFloatPoint B, double Margin, bool Clamp, F&& Cell) const
{
    if (FSingle) {
        Cell(0, 0);
        return;
    }
    if (!(Margin >= 0))
        Margin = 0;
    double ax = A.X, ay = A.Y, bx = B.X, by = B.Y;
    int64_t r0 = Index(std::min(ay, by) - Margin), r1 = Index(std::max(ay, by) + Margin);
    int64_t c0 = Index(std::min(ax, bx) - Margin), c1 = Index(std::max(ax, bx) + Margin);
    if (Clamp) {
        r0 = std::max(r0, FMinRow);
        r1 = std::min(r1, FMaxRow);
        c0 = std::max(c0, FMinCol);
        c1 = std::min(c1, FMaxCol);
    }
    double dx = bx - ax, dy = by - ay;
    for (int64_t r = r0; r <= r1; ++r) {
        int64_t lo = c0, hi = c1;
        // Only the stretch of the segment whose Y comes within Margin of this
        // row of cells can lie within Margin of it; one cell of slack on
        // either side absorbs rounding.
        if (dy != 0) {
            double t0 = (double(r) * FCell - Margin - ay) / dy;
            double t1 = (double(r + 1) * FCell + Margin - ay) / dy;
            if (t0 > t1)
                std::swap(t0, t1);
            t0 = std::max(t0, 0.0);
            t1 = std::min(t1, 1.0);
            if (t0 <= t1) {
                double x0 = ax + dx * t0, x1 = ax + dx * t1;
                lo = std::max(c0, Index(std::min(x0, x1) - Margin) - 1);
                hi = std::min(c1, Index(std::max(x0, x1) + Margin) + 1);
            }
        }
        for (int64_t c = lo; c <= hi; ++c)
            Cell(c, r);
    }
}

}  // namespace glimora
