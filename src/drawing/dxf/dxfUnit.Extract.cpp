// From normalised shapes to lamps, wires and labels, and from wires to the
// chains of lamps along them. Chaining, merging and lamp collection look
// their candidates up in cell grids; the grids only narrow the search, the
// tests and the order of the results are those of a plain scan in order.
#include <cmath>
#include <deque>
#include <numeric>
#include <unordered_set>

#include "drawing/dxf/dxfUnit.h"

namespace glimora {

namespace {

// Largest absolute X or Y in List, starting from M, so calls can chain over several lists. An
// empty list returns M.
double Magnitude(const TFloatPointList& List, double M = 0)
{
    for (const TFloatPoint& P : List)
        M = std::max({M, std::fabs(double(P.X)), std::fabs(double(P.Y))});
    return M;
}

}  // namespace

// P lies on AB when it is at least Tol/2 from A, when going A→P→B is less than 2·Tol longer than
// AB, and when its distance from the line AB is at most Tol. In precise mode the tolerance shrinks
// to 2%, so 5 becomes 0.1.
bool TDXF::PointOnSegment(TFloatPoint P, TFloatPoint A, TFloatPoint B, float Tol) const
{
    if (PreciseOnSegment)
        Tol = Tol * 0.02f;
    // A point at A does not count, but a point at B does. A lamp where two wire segments meet is
    // therefore taken by the segment that ends there.
    if (FloatPointDistance(P, A) < Tol / 2)
        return false;
    float lab = FloatPointDistance(A, B);
    float lap = FloatPointDistance(A, P);
    float lpb = FloatPointDistance(P, B);
    // The negated form also rejects NaN distances.
    if (!(double(lab) + 2.0 * Tol > double(lap) + double(lpb)))
        return false;
    double theta = std::atan2(double(B.Y) - A.Y, double(B.X) - A.X) - std::atan2(double(P.Y) - A.Y, double(P.X) - A.X);
    // theta is the angle between AB and AP, so sin(theta)·|AP| is P's perpendicular distance from
    // the line.
    return std::fabs(std::sin(theta) * lap) <= Tol;
}

bool TDXF::NearChainEnd(TFloatPoint P, TFloatPoint End, float Tol)
{
    // A cheap box test of half-width 2·Tol comes before FloatPointsNear. The box is half-open, and
    // for Tol ≤ 0 it is empty, so nothing is ever near.
    float l = End.X - 2 * Tol, r = End.X + 2 * Tol, t = End.Y - 2 * Tol, b = End.Y + 2 * Tol;
    return l <= P.X && P.X < r && t <= P.Y && P.Y < b && FloatPointsNear(P, End, Tol);
}

bool TDXF::InSegmentBox(TFloatPoint P, TFloatPoint A, TFloatPoint B, float Tol)
{
    // The segment's bounding box widened by 5·Tol on each side, half-open at the right and bottom.
    float l = std::min(A.X, B.X) - 5 * Tol, r = std::max(A.X, B.X) + 5 * Tol;
    float t = std::min(A.Y, B.Y) - 5 * Tol, b = std::max(A.Y, B.Y) + 5 * Tol;
    return l <= P.X && P.X < r && t <= P.Y && P.Y < b;
}

// ------------------------------------------------------------------ extraction

void TDXF::ExtractData(const TFloatPointLists& Shapes, TDXFExtractData& Data)
{
    // Shapes must be the list built last from this drawing, because record numbers are taken from
    // FShapeRecords by index.
    if (!FShapeSource || Shapes.size() != FShapeRecords.size())
        throw EDXFError("The shapes do not belong to the drawing built last");
    if (!Data.Points || !Data.Wires)
        throw EDXFError("The extraction has no lamp or wire list to fill");

    TFloatPointList lamps, splineLamps;
    TLinePointList lineSegments, otherSegments;
    std::vector<TLinePointList> splineWires;
    double sumR = 0;
    float lastCircleR = 0;
    // Labels already in the caller's list count as seen, so a repeated label text is kept as a
    // plain text.
    std::unordered_set<std::string> seen;
    if (Data.Labels)
        seen.insert(Data.Labels->begin(), Data.Labels->end());
    // Texts are gathered aside and handed over only once every record has
    // been read, so a damaged record leaves the caller's lists as they were.
    std::vector<std::string> labels, texts;
    TFloatPointList labelPositions, textPositions;
    // Starts from the caller's value. The height of the last label read wins.
    float textHeight = Data.TextHeight;
    TDxfGroups groups;
    // Each read overwrites the shared groups buffer, so its values hold only until the next
    // readRecord.
    auto readRecord = [&](int32_t Record) {
        ReadGroups(FShapeSource->Items(Record), RecordLine(*FShapeSource, Record), groups);
    };

    for (size_t s = 0; s < Shapes.size(); ++s) {
        int32_t rec = FShapeRecords[s];
        const TFloatPointList& pts = Shapes[s];
        switch (Kinds[size_t(rec)]) {
        case otLine:
            if (pts.size() >= 2)
                lineSegments.push_back(TLinePoint{pts[0], pts[1]});
            break;
        case otCircle: {
            if (pts.empty())
                break;
            readRecord(rec);
            // The radius is divided by FitScale. A negative radius is warned about and its size
            // used, so −2 gives 2.
            float r = CircleRadius(groups) / FitScale;
            if (r < 0) {
                Warn({SDxfNegativeRadius, "CIRCLE entity %d has the negative radius %g; its size is used",
                      {rec + 1, double(r)}});
                r = -r;
            }
            // Remembered so that later POINT entities without a point size take this radius.
            lastCircleR = r;
            lamps.push_back(pts[0]);
            sumR += r;
            break;
        }
        case otPolyLine:
        case otPolylineV:
            for (size_t i = 1; i < pts.size(); ++i)
                otherSegments.push_back(TLinePoint{pts[i - 1], pts[i]});
            break;
        case otSPline: {
            // The lamps read so far give the radius guess a, which is 0 before the first lamp.
            // Centres found here are held in splineLamps until the loop ends.
            float a = lamps.empty() ? 0.0f : float(sumR / double(lamps.size()));
            TFloatPoint centre;
            if (GraphicTool.IsCircleSpline(pts, centre, a)) {
                splineLamps.push_back(centre);
                sumR += a;
            } else {
                TFloatPointList corners;
                GraphicTool.SplineToPolyline(pts, corners);
                // The spline counts as a wire only if SplineToPolyline yields corners. Its
                // segments are still taken between the spline's own points.
                if (!corners.empty()) {
                    TLinePointList wire;
                    for (size_t i = 1; i < pts.size(); ++i)
                        wire.push_back(TLinePoint{pts[i - 1], pts[i]});
                    splineWires.push_back(std::move(wire));
                }
            }
            break;
        }
        case otELLIPSE:
            // Only ellipses reduced to a single point become lamps.
            if (pts.size() == 1) {
                readRecord(rec);
                lamps.push_back(pts[0]);
                sumR += EllipseRadius(groups) / FitScale;
            }
            break;
        case otMText:
        case otText: {
            // Texts are read only when the caller collects labels.
            if (!Data.Labels || pts.empty())
                break;
            readRecord(rec);
            std::string t = GraphicTool.TextOf(groups);
            if (t.empty())
                break;
            // A text without 'p', or one already seen, stays a plain text. A text that fails
            // ParseLabel is still kept as a label after its warning.
            if (t.find('p') == std::string::npos || seen.count(t)) {
                texts.push_back(t);
                textPositions.push_back(pts[0]);
            } else {
                TLangMessage problem;
                if (ParseLabel(t, &problem) == -1 && !problem.English().empty())
                    Warn(problem);
                seen.insert(t);
                labels.push_back(t);
                labelPositions.push_back(pts[0]);
                textHeight = GraphicTool.TextHeight(groups);
            }
            break;
        }
        case otPoint: {
            if (pts.empty())
                break;
            // Example: PDSize 4 and FitScale 2 give radius 1. Without a point size the last
            // circle's radius is used, else 1.
            float r = 1.0f;
            if (PDSize > 0) {
                r = PDSize / 2;
                if (FitScale != 1)
                    r = r / FitScale;
            } else if (lastCircleR != 0) {
                r = lastCircleR;
            }
            lamps.push_back(pts[0]);
            sumR += r;
            break;
        }
        case otNone:
            break;
        }
    }

    // Text results are handed over only when Labels is given. Each other text list is optional and
    // is appended to rather than replaced.
    if (Data.Labels) {
        Data.Labels->insert(Data.Labels->end(), labels.begin(), labels.end());
        if (Data.LabelPositions)
            AppendPoints(*Data.LabelPositions, labelPositions);
        if (Data.Texts)
            Data.Texts->insert(Data.Texts->end(), texts.begin(), texts.end());
        if (Data.TextPositions)
            AppendPoints(*Data.TextPositions, textPositions);
        Data.TextHeight = textHeight;
    }

    // Spline lamps go after every other lamp.
    AppendPoints(lamps, splineLamps);
    float avgR = lamps.empty() ? 0.0f : float(sumR / double(lamps.size()));
    if (!lamps.empty()) {
        if (!(avgR > 0))
            Warn({SDxfNoLampRadius, "The lamps have no radius; near-duplicate lamps are kept"});
        // Lamps closer than half the average radius are merged unless KeepPoints is set. With avgR
        // 0 the tolerance is 0.
        if (!Data.KeepPoints)
            RemoveNearDuplicatePoints(lamps, avgR / 2);
        // Appended to what the caller already had. Later steps search all of *Data.Points, old
        // entries included.
        AppendPoints(*Data.Points, lamps);
    }

    // Line segments come first, then polyline segments. firstPath records whether any such
    // segments exist before spline wires are added.
    TLinePointList segments = std::move(lineSegments);
    segments.insert(segments.end(), otherSegments.begin(), otherSegments.end());
    bool firstPath = !segments.empty();

    std::unique_ptr<TCellGrid> lampGrid;
    // A spline wire is kept when its first up to 20 vertices lie on average more than 2·avgR from
    // its start, and some segment end lies within avgR of a lamp. With avgR 2 that mean must
    // exceed 4.
    auto splinePasses = [&](const TLinePointList& L) {
        if (L.size() < 2)
            return false;
        size_t m = std::min<size_t>(L.size() - 1, 20);
        double sum = 0;
        for (size_t i = 1; i <= m; ++i)
            sum += FloatPointDistance(L[0].StartPoint, L[i].StartPoint);
        if (!(sum / double(m) > 2.0 * avgR))
            return false;
        const TFloatPointList& points = *Data.Points;
        if (!lampGrid) {
            // Built once, on the first spline that gets past the spread test, and reused for the
            // rest.
            lampGrid = std::make_unique<TCellGrid>(TCellGrid::ChooseCellSize(4.0 * avgR, 2 * Magnitude(points)));
            for (size_t i = 0; i < points.size(); ++i)
                lampGrid->AddPoint(points[i], int32_t(i));
        }
        // Slightly wider than avgR plus slack scaled to the coordinates, so the grid does not miss
        // lamps that FloatPointsNear would accept.
        double margin = double(avgR) * 1.001 + 1e-6 * (1 + Magnitude(points));
        for (const TLinePoint& seg : L)
            for (TFloatPoint end : {seg.StartPoint, seg.EndPoint}) {
                bool hit = false;
                lampGrid->ScanNear(
                    end, margin, 0, [](int32_t) { return false; },
                    [&](int32_t i) { return hit = hit || FloatPointsNear(end, points[size_t(i)], avgR); });
                if (hit)
                    return true;
            }
        return false;
    };
    for (const TLinePointList& L : splineWires)
        if (splinePasses(L))
            segments.insert(segments.end(), L.begin(), L.end());
    if (!segments.empty() && !(avgR > 0))
        Warn({SDxfJoinExactly, "No lamp radius is known, so wire segments are joined only where their ends coincide exactly"});
    // Duplicates survive only when KeepSegments is set and line or polyline segments exist.
    // Spline-only drawings are always deduplicated.
    if (!firstPath || !Data.KeepSegments)
        RemoveDuplicateSegments(segments, avgR / 2);
    *Data.Wires = LinkSegments(segments, *Data.Points, avgR);
    Data.AverageRadius = avgR;
}

// ------------------------------------------------------------------- chaining

int32_t TDXF::MergeCase(const TFloatPointList& A, const TFloatPointList& B, float Tol) const
{
    // Codes 0–3 join A's back end and codes 4–7 join its front end. Within each group the order is
    // B's start, B's first segment, B's end, then B's last segment, and the first match wins. B
    // needs at least two points.
    if (A.empty() || B.size() < 2)
        return -1;
    size_t n = B.size();
    TFloatPoint e = A.back();
    if (FloatPointsNear(e, B[0], Tol))
        return 0;
    if (PointOnSegment(e, B[0], B[1], Tol))
        return 1;
    if (FloatPointsNear(e, B[n - 1], Tol))
        return 2;
    if (PointOnSegment(e, B[n - 2], B[n - 1], Tol))
        return 3;
    TFloatPoint f = A.front();
    if (FloatPointsNear(f, B[0], Tol))
        return 4;
    if (PointOnSegment(f, B[0], B[1], Tol))
        return 5;
    if (FloatPointsNear(f, B[n - 1], Tol))
        return 6;
    if (PointOnSegment(f, B[n - 2], B[n - 1], Tol))
        return 7;
    return -1;
}

// B goes after A for codes 0–3 and before A for codes 4–6, reversed where needed so the touching
// ends meet. For a join on a segment, B's outer point on that segment is dropped, so A's end
// connects to the segment's far point. Code −1 leaves A unchanged.
int32_t TDXF::MergeChains(TFloatPointList& A, const TFloatPointList& B, float Tol) const
{
    int32_t c = MergeCase(A, B, Tol);
    switch (c) {
    case 0:
        A.insert(A.end(), B.begin(), B.end());
        break;
    case 1:
        A.insert(A.end(), B.begin() + 1, B.end());
        break;
    case 2:
        A.insert(A.end(), B.rbegin(), B.rend());
        break;
    case 3:
        A.insert(A.end(), B.rbegin() + 1, B.rend());
        break;
    case 4:
        A.insert(A.begin(), B.rbegin(), B.rend());
        break;
    case 5:
        A.insert(A.begin(), B.rbegin(), B.rend() - 1);
        break;
    case 6:
        A.insert(A.begin(), B.begin(), B.end());
        break;
    case 7:
        A.insert(A.begin(), B.begin(), B.end() - 1);
        break;
    default:
        break;
    }
    return c;
}

// Greedy chaining. Starting from the lowest unused segment, the chain repeatedly takes the
// lowest-indexed unused segment with an end near either chain end. When nothing fits, the chain is
// stored and a new one starts. Chains are then merged. Grid lookups give the same choices as a
// plain scan.
TFloatPointLists TDXF::LinkSegments(const TLinePointList& Segments, const TFloatPointList& Lamps, float Tol) const
{
    // Every finished chain is acceptable whatever lamps lie along it.
    (void)Lamps;
    TFloatPointLists chains;
    size_t n = Segments.size();
    if (n == 0)
        return chains;

    double magnitude = 0;
    for (const TLinePoint& s : Segments)
        magnitude = std::max({magnitude, std::fabs(double(s.StartPoint.X)), std::fabs(double(s.StartPoint.Y)),
                              std::fabs(double(s.EndPoint.X)), std::fabs(double(s.EndPoint.Y))});
    // With no positive tolerance the boxes around the chain ends are empty and
    // no segment ever fits.
    bool canNear = Tol > 0;
    std::vector<char> used(n, 0);
    // Item 2i is segment i's start and item 2i + 1 its end. isDead and firstNear recover the
    // segment by shifting right by one and the end by the low bit.
    TCellGrid ends(TCellGrid::ChooseCellSize(4.0 * Tol, 2 * magnitude));
    if (canNear)
        for (size_t i = 0; i < n; ++i) {
            ends.AddPoint(Segments[i].StartPoint, int32_t(2 * i));
            ends.AddPoint(Segments[i].EndPoint, int32_t(2 * i + 1));
        }
    double margin = double(Tol) * 1.001 + magnitude * 1e-6;
    auto isDead = [&](int32_t Item) { return used[size_t(Item) >> 1] != 0; };
    // The first unused segment with an end near End, when it comes before Best.
    auto firstNear = [&](TFloatPoint End, size_t& Best) {
        ends.ScanNear(End, margin, 0, isDead, [&](int32_t Item) {
            size_t seg = size_t(Item) >> 1;
            // A segment at or after the current best can't improve it.
            if (seg >= Best)
                return true;
            const TLinePoint& s = Segments[seg];
            if (!NearChainEnd(Item & 1 ? s.EndPoint : s.StartPoint, End, Tol))
                return false;
            Best = seg;
            return true;
        });
    };

    std::deque<TFloatPoint> chain;
    // firstFree only moves forward, which is valid because segments never become unused again.
    size_t remaining = n, firstFree = 0;
    auto startChain = [&] {
        while (used[firstFree])
            ++firstFree;
        chain.assign({Segments[firstFree].StartPoint, Segments[firstFree].EndPoint});
        used[firstFree] = 1;
        --remaining;
    };
    auto keepChain = [&] {
        if (chain.size() >= 2)
            chains.emplace_back(chain.begin(), chain.end());
    };
    startChain();
    while (remaining > 0) {
        size_t best = n;
        if (canNear) {
            // Both ends feed the same best, so the lower-indexed candidate wins, whichever end it
            // touches.
            firstNear(chain.back(), best);
            firstNear(chain.front(), best);
        }
        if (best == n) {
            keepChain();
            startChain();
            continue;
        }
        const TLinePoint& s = Segments[best];
        TFloatPoint head = chain.front(), tail = chain.back();
        // Example: chain (0,0)–(10,0) and segment (10,0)–(10,5). The segment's start is near the
        // tail, so (10,5) is pushed on the back.
        if (NearChainEnd(s.StartPoint, tail, Tol))
            chain.push_back(s.EndPoint);
        else if (NearChainEnd(s.EndPoint, tail, Tol))
            chain.push_back(s.StartPoint);
        else if (NearChainEnd(s.StartPoint, head, Tol))
            chain.push_front(s.EndPoint);
        else
            chain.push_front(s.StartPoint);
        used[best] = 1;
        --remaining;
    }
    keepChain();

    // Merge pass: chain i takes, in order, every later chain that joins its
    // current ends. Later chains are filed under the cells along their first
    // and last segments, widened by what the join tests can reach.
    size_t k = chains.size();
    if (k >= 2) {
        // Grid slack for the on-segment join tests, which can reach beyond Tol.
        double reach = (Tol > 0 ? double(Tol) : 0.0) * 1.5 + 1e-5 * (1 + magnitude);
        double lengths = 0;
        for (const TFloatPointList& c : chains)
            lengths += FloatPointDistance(c[0], c[1]) + FloatPointDistance(c[c.size() - 2], c.back());
        // Cells as fine as the tolerance allows, unless long end segments
        // would file more than a few million entries; coarser cells cost
        // longer scans instead.
        double cell = TCellGrid::ChooseCellSize(std::max(4.0 * Tol, lengths * 3 / 4e6), 2 * magnitude);
        TCellGrid grid(cell);
        for (size_t j = 0; j < k; ++j) {
            const TFloatPointList& c = chains[j];
            // Each chain is filed under its first and last segments only, because MergeCase tests
            // just those.
            grid.AddSegment(c[0], c[1], reach, int32_t(j));
            grid.AddSegment(c[c.size() - 2], c.back(), reach, int32_t(j));
        }
        std::vector<char> alive(k, 1);
        auto chainDead = [&](int32_t Item) { return !alive[size_t(Item)]; };
        // Chain i absorbs the lowest-indexed later chain that joins its current ends. After a
        // merge the search resumes past the absorbed chain, so earlier candidates are not looked
        // at again for this chain.
        for (size_t i = 0; i + 1 < k; ++i) {
            TFloatPointList& a = chains[i];
            if (a.empty())
                continue;
            size_t from = i + 1;
            for (;;) {
                size_t best = k;
                for (TFloatPoint end : {a.back(), a.front()})
                    grid.ScanNear(end, 0, int32_t(from), chainDead, [&](int32_t Item) {
                        size_t j = size_t(Item);
                        if (j >= best)
                            return true;
                        if (MergeCase(a, chains[j], Tol) < 0)
                            return false;
                        best = j;
                        return true;
                    });
                if (best == k)
                    break;
                MergeChains(a, chains[best], Tol);
                // Absorbed chains are emptied and marked dead, and the empty ones are erased after
                // the pass.
                chains[best].clear();
                alive[best] = 0;
                from = best + 1;
            }
        }
        std::erase_if(chains, [](const TFloatPointList& c) { return c.empty(); });
    }
    return chains;
}

// ------------------------------------------------------------------- labels

TFloatPointList TDXF::MStringsSort(std::vector<std::string>& Labels, TFloatPointList& LabelPositions) const
{
    // Labels and positions must pair up index for index.
    if (LabelPositions.size() != Labels.size())
        throw EDXFError(Format("%d label positions were given for %d labels",
                               {int64_t(LabelPositions.size()), int64_t(Labels.size())}));
    std::vector<size_t> order(Labels.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<int64_t> keys(Labels.size());
    for (size_t i = 0; i < Labels.size(); ++i)
        keys[i] = LabelSortKey(Labels[i]);
    // Labels with equal keys keep their drawing order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> labels;
    TFloatPointList positions;
    labels.reserve(order.size());
    positions.reserve(order.size());
    for (size_t i : order) {
        labels.push_back(std::move(Labels[i]));
        positions.push_back(LabelPositions[i]);
    }
    Labels = std::move(labels);
    LabelPositions = positions;
    return positions;
}

// After the labels are sorted, each label position takes the nearest untaken, non-empty wire,
// measured to either end. The wire is reversed if needed so it starts at the label; on equal
// distance the lower index wins. Leftover wires follow in their old order. With no labels, or
// fewer wires than labels, the labels are still sorted but the wires are left as they were.
void TDXF::SortLinesByLabels(std::vector<std::string>& Labels, TFloatPointList& LabelPositions,
                             TFloatPointLists& Wires) const
{
    TFloatPointList positions = MStringsSort(Labels, LabelPositions);
    if (positions.empty() || Wires.size() < positions.size())
        return;
    TFloatPointLists pool = std::move(Wires);
    Wires.clear();
    std::vector<char> taken(pool.size(), 0);
    for (const TFloatPoint& q : positions) {
        size_t best = pool.size();
        float bestD = 0;
        bool bestReversed = false;
        for (size_t w = 0; w < pool.size(); ++w) {
            if (taken[w] || pool[w].empty())
                continue;
            float dFirst = FloatPointDistance(q, pool[w].front());
            float dLast = FloatPointDistance(q, pool[w].back());
            bool reversed = dLast < dFirst;
            float d = reversed ? dLast : dFirst;
            if (best == pool.size() || d < bestD) {
                best = w;
                bestD = d;
                bestReversed = reversed;
            }
        }
        if (best == pool.size())
            break;
        if (bestReversed)
            std::reverse(pool[best].begin(), pool[best].end());
        Wires.push_back(std::move(pool[best]));
        taken[best] = 1;
    }
    for (size_t w = 0; w < pool.size(); ++w)
        if (!taken[w])
            Wires.push_back(std::move(pool[w]));
}

// ---------------------------------------------------------------- lamp chains

void TDXF::CalcCellSize(const TFloatPointList& Points, float& CellWidth, float& CellHeight, float Radius,
                        bool AllPoints)
{
    // The warning needs at least two lamps and a spacing that is not positive.
    TFloatPointListTool(Points).CalcSpacing(CellWidth, CellHeight, Radius, AllPoints);
    if (Points.size() >= 2 && !(CellWidth > 0))
        Warn({SDxfNoSpacing, "The spacing of the lamps could not be estimated (lamp radius %g)", {double(Radius)}});
}

void TDXF::CollectLinePoints(const TFloatPointLists& Wires, TFloatPointList& Pool, float CellWidth,
                             float CellHeight, float Tol, TFloatPointLists& Chains) const
{
    // Throws only if a usable wire and lamps exist but the cells are not finite and positive.
    bool anyWire = std::any_of(Wires.begin(), Wires.end(), [](const TFloatPointList& w) { return w.size() >= 2; });
    if (anyWire && !Pool.empty() &&
        !(CellWidth > 0 && CellHeight > 0 && std::isfinite(CellWidth) && std::isfinite(CellHeight)))
        throw EDXFError(SDxfNoCells, "Lamps cannot be placed on a grid of cells %g x %g",
                        {double(CellWidth), double(CellHeight)});

    double magnitude = Magnitude(Pool);
    for (const TFloatPointList& w : Wires)
        magnitude = Magnitude(w, magnitude);
    // Uses the same reduced tolerance as PointOnSegment, so the grid search reaches as far as that
    // test accepts.
    float t = PreciseOnSegment ? Tol * 0.02f : Tol;
    double reach = (t > 0 ? double(t) : 0.0) * 1.5 + 1e-5 * (1 + magnitude);
    double nearReach = (Tol > 0 ? double(Tol) : 0.0) * 1.001 + 1e-5 * (1 + magnitude);
    TCellGrid grid(TCellGrid::ChooseCellSize(4.0 * Tol, 2 * Magnitude(Pool)));
    for (size_t i = 0; i < Pool.size(); ++i)
        grid.AddPoint(Pool[i], int32_t(i));
    std::vector<char> taken(Pool.size(), 0);
    auto isTaken = [&](int32_t Item) { return taken[size_t(Item)] != 0; };

    std::vector<int32_t> segmentLamps;
    std::vector<std::pair<float, TFloatPoint>> sorted;
    for (const TFloatPointList& wire : Wires) {
        if (wire.size() < 2)
            continue;
        TFloatPointList chain;
        for (size_t s = 0; s + 1 < wire.size(); ++s) {
            TFloatPoint a = wire[s], b = wire[s + 1];
            segmentLamps.clear();
            // The first segment also takes the lowest-indexed untaken lamp within Tol of its
            // start, which PointOnSegment would refuse.
            if (s == 0) {
                size_t first = Pool.size();
                grid.ScanNear(a, nearReach, 0, isTaken, [&](int32_t i) {
                    if (size_t(i) >= first)
                        return true;
                    if (!FloatPointsNear(Pool[size_t(i)], a, Tol))
                        return false;
                    first = size_t(i);
                    return true;
                });
                if (first < Pool.size()) {
                    taken[first] = 1;
                    segmentLamps.push_back(int32_t(first));
                }
            }
            size_t firstOnSegment = segmentLamps.size();
            // Every untaken lamp on the segment is marked taken at once. A lamp therefore joins
            // only one chain, and earlier wires claim lamps first.
            grid.ScanAlong(a, b, reach, 0, isTaken, [&](int32_t i) {
                TFloatPoint p = Pool[size_t(i)];
                if (!taken[size_t(i)] && InSegmentBox(p, a, b, Tol) && PointOnSegment(p, a, b, Tol)) {
                    taken[size_t(i)] = 1;
                    segmentLamps.push_back(i);
                }
                return false;
            });
            // The lamps on the segment in pool order, as a plain scan takes them.
            std::sort(segmentLamps.begin() + ptrdiff_t(firstOnSegment), segmentLamps.end());

            // Grid units: a at (30, 10) with cells 10 × 5 becomes (3, 2).
            TFloatPoint start{a.X / CellWidth, a.Y / CellHeight};
            sorted.clear();
            for (int32_t i : segmentLamps) {
                TFloatPoint g{Pool[size_t(i)].X / CellWidth, Pool[size_t(i)].Y / CellHeight};
                sorted.emplace_back(FloatPointDistance(start, g), g);
            }
            // Ordered by distance from the segment's start. The stable sort keeps lamps at equal
            // distance in pool order.
            if (sorted.size() >= 2)
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const auto& x, const auto& y) { return x.first < y.first; });
            for (const auto& e : sorted)
                chain.push_back(e.second);
        }
        // A chain may be empty. Wires with fewer than two points add no chain, so Chains lines up
        // with Wires only when every wire has two or more points.
        Chains.push_back(std::move(chain));
    }
    // Pool is compacted in place to the lamps no chain took, keeping their order.
    size_t kept = 0;
    for (size_t i = 0; i < Pool.size(); ++i)
        if (!taken[i])
            Pool[kept++] = Pool[i];
    Pool.resize(kept);
}

}  // namespace glimora
