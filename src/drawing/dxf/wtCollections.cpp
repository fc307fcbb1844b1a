/*
 * Implements the tolerant point and segment routines and the cell grid declared in the header.
 * Points are placed in cells in two ways. PointCellKey rounds coordinates to a 16-bit wrapped key,
 * and that key decides which points may merge. TCellGrid floors coordinates into unwrapped cells
 * and only narrows the candidates a scan offers. RemoveNearDuplicatePoints files each kept point
 * in a grid under its index in the output list, with a parallel key vector, so grid item, output
 * slot and key stay in step; RemoveDuplicateSegments keeps one representative segment per
 * start-cell key in a hash map, and CalcSpacing averages neighbour distances within buckets 50 ×
 * Scale wide.
 */
#include "drawing/dxf/wtCollections.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace glimora {

float FloatPointDistance(TFloatPoint A, TFloatPoint B)
{
    // Each float widens exactly to long double, so the differences lose almost nothing even for
    // far-apart points; only the final result is rounded back to float.
    long double dx = (long double)A.X - B.X;
    long double dy = (long double)A.Y - B.Y;
    return float(std::sqrt(dx * dx + dy * dy));
}

bool SameFloatPoint(TFloatPoint A, TFloatPoint B)
{
    uint32_t a[2], b[2];
    // Copying the four bytes of each coordinate reads its bit pattern without a pointer cast,
    // which is why signed zeros differ and identical NaNs match.
    std::memcpy(&a[0], &A.X, 4);
    std::memcpy(&a[1], &A.Y, 4);
    std::memcpy(&b[0], &B.X, 4);
    std::memcpy(&b[1], &B.Y, 4);
    return a[0] == b[0] && a[1] == b[1];
}

bool FloatPointsNear(TFloatPoint A, TFloatPoint B, float Tol)
{
    // The bitwise test comes first so identical points count as near even when Tol is zero or the
    // coordinates are NaN, where the distance is NaN and never below Tol.
    return SameFloatPoint(A, B) || FloatPointDistance(A, B) < Tol;
}

void PointListBounds(const TFloatPointList& List, TFloatRect& Rect)
{
    // An empty list leaves Rect value-initialised; otherwise the box is seeded from the first
    // point, so a single point gives a zero-sized box at that point.
    Rect = TFloatRect{};
    if (List.empty())
        return;
    Rect = TFloatRect{List[0].X, List[0].Y, List[0].X, List[0].Y};
    for (const TFloatPoint& P : List) {
        Rect.Left = std::min(Rect.Left, P.X);
        Rect.Top = std::min(Rect.Top, P.Y);
        Rect.Right = std::max(Rect.Right, P.X);
        Rect.Bottom = std::max(Rect.Bottom, P.Y);
    }
}

void AppendPoints(TFloatPointList& Dest, const TFloatPointList& Source)
{
    Dest.reserve(Dest.size() + Source.size());
    Dest.insert(Dest.end(), Source.begin(), Source.end());
}

int64_t CellIndex(float V, float Size)
{
    double q = double(V) / double(Size);
    // Size 0 gives an infinite or NaN quotient and a NaN coordinate gives NaN; both land in cell 0
    // instead of reaching an undefined float-to-integer conversion.
    if (!std::isfinite(q))
        return 0;
    // Beyond 2^62 every index wraps to the same low bits anyway.
    q = std::clamp(q, -4.6e18, 4.6e18);
    // Example: V = 7.5, Size = 3 gives q = 2.5, which rounds to 2, while 10.5 / 3 = 3.5 rounds to
    // 4.
    return int64_t(std::nearbyint(q));  // the default rounding mode: halves to even
}

uint32_t PointCellKey(TFloatPoint P, float Size)
{
    // Going through uint64_t keeps the two's complement low bits, so negative indices wrap: with
    // Size 1, P = (-1, 2) gives column 0xFFFF and row 2, key 0x0002FFFF.
    uint32_t col = uint16_t(uint64_t(CellIndex(P.X, Size)));
    uint32_t row = uint16_t(uint64_t(CellIndex(P.Y, Size)));
    return col | (row << 16);
}

namespace {

// The box test of the near-duplicate removal: Q within [P - Tol, P + Tol) on
// both axes and closer than Tol.
bool NearDuplicate(TFloatPoint P, TFloatPoint Q, float Tol)
{
    // The cheap box comparisons reject most candidates before the square root is taken.
    return P.X - Tol <= Q.X && Q.X < P.X + Tol && P.Y - Tol <= Q.Y && Q.Y < P.Y + Tol &&
           FloatPointDistance(P, Q) < Tol;
}

double Magnitude(const TFloatPointList& List)
{
    // m starts at 0 and std::max keeps the earlier value when a comparison involves NaN, so NaN
    // coordinates are ignored; an infinite one makes the result infinite.
    double m = 0;
    for (const TFloatPoint& P : List)
        m = std::max({m, std::fabs(double(P.X)), std::fabs(double(P.Y))});
    return m;
}

}  // namespace

void RemoveNearDuplicatePoints(TFloatPointList& List, float Tol)
{
    // A tolerance that is not positive keeps every point: no box [P - Tol,
    // P + Tol) holds anything then.
    if (!(Tol > 0))
        return;
    // The input is moved out and kept points are pushed back in order, so grid item i is always
    // List[i] with key keys[i].
    TFloatPointList copy;
    copy.swap(List);
    List.reserve(copy.size());
    std::vector<uint32_t> keys;
    keys.reserve(copy.size());
    double magnitude = Magnitude(copy);
    // The grid cell is at least Tol, and the extent 2 × magnitude spans every finite coordinate,
    // so the cell count per axis stays bounded.
    TCellGrid grid(TCellGrid::ChooseCellSize(Tol, 2 * magnitude));
    // The wrapped cell key decides which points are compared; the grid only
    // finds the candidates, so points that share a key without being near
    // each other cost nothing.
    double margin = double(Tol) * 1.001 + magnitude * 1e-6;
    for (const TFloatPoint& P : copy) {
        // Points merge only when their rounded keys are equal: with Tol 1, (0.4, 0) and (0.6, 0)
        // round to columns 0 and 1 and both stay, though only 0.2 apart.
        uint32_t key = PointCellKey(P, Tol);
        bool found = false;
        grid.ScanNear(
            P, margin, 0, [](int32_t) { return false; },
            [&](int32_t i) {
                // A point is compared only with points already kept, never with dropped ones;
                // returning true stops the scan at the first match. The dead-item test answers
                // false because nothing is removed from this grid.
                if (!found && keys[size_t(i)] == key && NearDuplicate(P, List[size_t(i)], Tol))
                    found = true;
                return found;
            });
        if (!found) {
            // Item numbers are filed in increasing order, which keeps each cell's list ascending
            // as ScanAlong's search from From needs.
            grid.AddPoint(P, int32_t(List.size()));
            List.push_back(P);
            keys.push_back(key);
        }
    }
}

void CellNeighbourhood(uint32_t Key, uint32_t (&Block)[9])
{
    // Example: the key of column 0, row 0 yields column 0xFFFF, row 0xFFFF as its first entry,
    // because the sums wrap at 16 bits.
    uint16_t col = uint16_t(Key), row = uint16_t(Key >> 16);
    int n = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            Block[n++] = uint32_t(uint16_t(col + dc)) | (uint32_t(uint16_t(row + dr)) << 16);
}

bool CellsAdjacent(uint32_t A, uint32_t B)
{
    uint16_t dc = uint16_t(uint16_t(A) - uint16_t(B));
    uint16_t dr = uint16_t(uint16_t(A >> 16) - uint16_t(B >> 16));
    // A difference of 0xFFFF is a step of -1 modulo 2^16, so columns 0 and 0xFFFF are adjacent,
    // and a cell is adjacent to itself.
    return (dc <= 1 || dc == 0xFFFF) && (dr <= 1 || dr == 0xFFFF);
}

bool SegmentHasLength(const TLinePoint& S, float Tol)
{
    uint32_t a = PointCellKey(S.StartPoint, Tol), b = PointCellKey(S.EndPoint, Tol);
    // These differences are plain integers, not wrapped, so keys in columns 0 and 0xFFFF count as
    // far apart and the segment is kept without a distance check.
    int dc = std::abs(int(a & 0xFFFF) - int(b & 0xFFFF));
    int dr = std::abs(int(a >> 16) - int(b >> 16));
    if (dc >= 2 || dr >= 2)
        return true;
    // With endpoints in the same or touching cells the distance decides: with Tol 1, (0, 0)-(0.9,
    // 0) is dropped, while (0, 0)-(1.6, 0) differs by two columns and is kept.
    return !FloatPointsNear(S.StartPoint, S.EndPoint, Tol);
}

void RemoveDuplicateSegments(TLinePointList& List, float Tol)
{
    // Only a tolerance of exactly zero returns early; negative or NaN tolerances go on through the
    // cell and distance rules.
    if (Tol == 0)
        return;
    TLinePointList copy;
    copy.swap(List);
    List.reserve(copy.size());
    std::unordered_map<uint32_t, TLinePoint> map;
    map.reserve(copy.size() / 8);

    // The nine keys are tried in CellNeighbourhood order and the first stored segment found wins,
    // even if a later cell holds a closer one.
    auto findNear = [&](uint32_t Key) -> const TLinePoint* {
        uint32_t block[9];
        CellNeighbourhood(Key, block);
        for (uint32_t k : block) {
            auto it = map.find(k);
            if (it != map.end())
                return &it->second;
        }
        return nullptr;
    };
    auto close = [&](TFloatPoint A, TFloatPoint B) {
        // Adjacent cells count as close whatever the distance, so ends up to about two cells apart
        // can match.
        return CellsAdjacent(PointCellKey(A, Tol), PointCellKey(B, Tol)) || FloatPointDistance(A, B) < Tol;
    };

    for (const TLinePoint& S : copy) {
        if (!SegmentHasLength(S, Tol))
            continue;
        uint32_t K = PointCellKey(S.StartPoint, Tol);
        TLinePoint T = S;
        // When a kept segment starts near S's start, S is turned around before the tests.
        if (findNear(K))
            T = TLinePoint{S.EndPoint, S.StartPoint};
        bool duplicate;
        // Example, Tol 1: after (0, 0)-(10, 0) is kept, (10.2, 0)-(0.3, 0) finds nothing near its
        // start in column 10 but finds that segment near its end in column 0; its start shares
        // column 10 with that segment's end, so it is dropped.
        if (const TLinePoint* F = findNear(PointCellKey(T.StartPoint, Tol)))
            duplicate = close(T.EndPoint, F->EndPoint);
        else if (const TLinePoint* F2 = findNear(PointCellKey(T.EndPoint, Tol)))
            duplicate = close(T.StartPoint, F2->EndPoint);
        else
            duplicate = false;
        if (duplicate)
            continue;
        // The output keeps T, so a segment may come out reversed.
        List.push_back(T);
        // The entry is filed under K, the cell of S's own start, even when T is the reversed copy;
        // a second segment on the same key replaces the stored start with T's and stores the
        // midpoint of both ends.
        auto it = map.find(K);
        if (it != map.end()) {
            TLinePoint U = it->second;
            TLinePoint avg = T;
            avg.EndPoint = TFloatPoint{(T.EndPoint.X + U.EndPoint.X) / 2, (T.EndPoint.Y + U.EndPoint.Y) / 2};
            it->second = avg;
        } else {
            map.emplace(K, T);
        }
    }
}

// ------------------------------------------------------------ spacing estimate

void TFloatPointListTool::CalcSpacing(float& SpacingX, float& SpacingY, float Scale, bool AllPoints) const
{
    SpacingX = SpacingY = 0;
    size_t n = FList.size();
    // Buckets are 50 x Scale wide; without a positive scale there are none.
    if (n == 0 || !(Scale > 0) || !std::isfinite(Scale * 50.0f))
        return;
    float bucketSize = 50 * Scale;
    std::unordered_map<uint32_t, std::vector<int32_t>> buckets;
    // keys[i] records each point's bucket so nearest can find it without recomputing.
    std::vector<uint32_t> keys(n);
    for (size_t i = 0; i < n; ++i) {
        // Buckets use PointCellKey's wrapped rounding, so neighbours in an adjacent bucket are
        // never seen, and distant points whose indices wrap alike share a bucket.
        keys[i] = PointCellKey(FList[i], bucketSize);
        buckets[keys[i]].push_back(int32_t(i));
    }

    std::vector<double> distances, run;
    auto nearest = [&](size_t i) -> double {
        // Only points of i's own bucket are measured, including i itself at distance 0, which the
        // strict test against Scale excludes.
        const std::vector<int32_t>& b = buckets[keys[i]];
        if (b.size() == 1)
            return 0;
        // D0 is the smallest distance above Scale; the run that follows it in
        // ascending order is every distance from D0 up to 1.41 × D0, so only
        // that run needs sorting. With no distance above Scale, D0 is the
        // point's distance to itself and nothing qualifies.
        double d0 = -1;
        distances.clear();
        for (int32_t j : b) {
            double d = FloatPointDistance(FList[i], FList[size_t(j)]);
            distances.push_back(d);
            if (d > Scale && (d0 < 0 || d < d0))
                d0 = d;
        }
        if (d0 < 0)
            return 0;
        run.clear();
        // Example: with Scale 1 and points on a square lattice of pitch 10, d0 is 10; the four
        // side neighbours qualify and the diagonals at about 14.14 do not (1.41 × 10 = 14.1),
        // giving 10.
        for (double d : distances)
            if (d >= d0 && d < 1.41 * d0)
                run.push_back(d);
        std::sort(run.begin(), run.end());
        double sum = 0;
        for (double d : run)
            sum += d;
        return run.empty() ? 0.0 : sum / double(run.size());
    };

    double result = 0;
    if (!AllPoints) {
        // The sample takes the first points up to 1000 and, like the other branch, never the last
        // point; with n = 1 nothing is sampled and the result is 0.
        size_t m = std::min<size_t>(n - 1, 1000);
        double sum = 0;
        size_t count = 0;
        for (size_t i = 0; i < m; ++i) {
            double d = nearest(i);
            if (d > 0) {
                sum += d;
                ++count;
            }
        }
        // Points with no qualifying neighbour return 0 and are left out of the mean rather than
        // pulling it down.
        result = count ? sum / double(count) : 0.0;
    } else {
        std::vector<double> kept;
        kept.reserve(n - 1);
        for (size_t i = 0; i + 1 < n; ++i) {
            double d = nearest(i);
            if (d > 0)
                kept.push_back(d);
        }
        if (!kept.empty()) {
            std::sort(kept.begin(), kept.end());
            double sum = 0;
            size_t count = 0;
            for (double d : kept) {
                // The smallest distance is always taken; later ones join while below 1.5 times it.
                // Example: {10, 10, 12, 20} stops at 20 and gives 32 / 3 ≈ 10.67.
                if (count > 0 && !(d < 1.5 * kept[0]))
                    break;
                sum += d;
                ++count;
            }
            result = sum / double(count);
        }
    }
    SpacingX = SpacingY = float(result);
}

// ----------------------------------------------------------------- cell grid

TCellGrid::TCellGrid(double CellSize) : FCell(CellSize), FSingle(!(CellSize > 0) || !std::isfinite(CellSize)) {}

double TCellGrid::ChooseCellSize(double Wanted, double Extent)
{
    // Extent / 4096 keeps roughly 4096 cells across the extent at most; Wanted 0.5 with Extent
    // 20000 gives a cell of about 4.88.
    double floor = std::isfinite(Extent) ? Extent / 4096 : 0;
    double cell = std::max(Wanted, floor);
    // std::max keeps Wanted when it is NaN, so a NaN, zero or negative Wanted lands here and falls
    // back to the extent-based size or 1.
    if (!(cell > 0) || !std::isfinite(cell))
        cell = std::isfinite(Extent) && Extent > 0 ? Extent / 4096 : 1.0;
    // An extent so small that dividing by 4096 underflows to zero still gets a cell of 1.
    if (!(cell > 0))
        cell = 1.0;
    return cell;
}

int64_t TCellGrid::Index(double V) const
{
    // Grid cells are floored, [k × cell, (k + 1) × cell), unlike PointCellKey's rounded cells; NaN
    // fails both limit tests and maps to the lower limit.
    double q = std::floor(V / FCell);
    if (!(q > -1e12))
        return int64_t(-1e12);
    if (!(q < 1e12))
        return int64_t(1e12);
    return int64_t(q);
}

uint64_t TCellGrid::KeyOf(int64_t Col, int64_t Row)
{
    // Two cells may share a key; visitors tolerate seeing an item twice.
    return uint64_t(Col) * 0x9E3779B97F4A7C15ull + uint64_t(Row);
}

void TCellGrid::Add(int64_t Col, int64_t Row, int32_t Item)
{
    // The range of filed cells lets scans clamp their cell walk to where items exist.
    if (FEmpty) {
        FMinCol = FMaxCol = Col;
        FMinRow = FMaxRow = Row;
        FEmpty = false;
    } else {
        FMinCol = std::min(FMinCol, Col);
        FMaxCol = std::max(FMaxCol, Col);
        FMinRow = std::min(FMinRow, Row);
        FMaxRow = std::max(FMaxRow, Row);
    }
    std::vector<int32_t>& items = FCells[KeyOf(Col, Row)].Items;
    // Skipping an item equal to the last one prevents double filing when two cells visited for one
    // segment share a key; lists stay ascending only if callers file numbers in ascending order.
    if (items.empty() || items.back() != Item)
        items.push_back(Item);
}

void TCellGrid::AddPoint(TFloatPoint P, int32_t Item)
{
    // The single-cell mode files at (0, 0), the cell ForEachCellAlong reports in that mode.
    if (FSingle)
        Add(0, 0, Item);
    else
        Add(Index(P.X), Index(P.Y), Item);
}

void TCellGrid::AddSegment(TFloatPoint A, TFloatPoint B, double Margin, int32_t Item)
{
    // Filing walks without clamping, so the segment's cells widen the recorded range.
    ForEachCellAlong(A, B, Margin, false, [&](int64_t Col, int64_t Row) { Add(Col, Row, Item); });
}

}  // namespace glimora
