// The indexed duplicate removal, segment chaining and lamp collection against
// plain scans in order, on seeded random drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DxfTestSupport.h"

using namespace glimora;
using namespace dxftest;

namespace {

struct RandomDrawing {
    TFloatPointList Lamps;
    TLinePointList Segments;
    float Tol = 1;
    float CellWidth = 1, CellHeight = 1;
    bool Precise = false;
};

// Lamps on a jittered grid with near copies, wires that run through them in
// pieces given in shuffled order, reversed, repeated, slightly off their
// lamps, ending on the middle of other pieces, plus stray long segments. Some
// seeds take odd tolerances (0, negative, tiny, huge, NaN), pile everything
// on one spot, or place lamp pairs exactly either side of a wire so their
// distances along it tie.
RandomDrawing MakeDrawing(uint32_t Seed)
{
    std::mt19937 rng(Seed);
    auto uni = [&](double a, double b) { return float(std::uniform_real_distribution<double>(a, b)(rng)); };
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    RandomDrawing d;
    const float tols[] = {1, 1, 0.5f, 2, 1.5f, 0.05f, 0, -1, 1e-4f, 300, NAN};
    d.Tol = Seed % 4 == 0 ? tols[pick(std::size(tols))] : tols[pick(5)];
    float scale = std::isfinite(d.Tol) && d.Tol > 0 && d.Tol < 10 ? d.Tol : 1;
    d.Precise = Seed % 3 == 0;
    d.CellWidth = scale * uni(2, 5);
    d.CellHeight = Seed % 2 ? d.CellWidth : scale * uni(2, 5);
    bool pile = Seed % 17 == 5;
    bool exact = Seed % 5 == 2;
    if (exact) {
        d.Tol = 1;
        d.CellWidth = d.CellHeight = 2;
        scale = 1;
    }

    size_t cols = 3 + pick(14), rows = 2 + pick(10);
    float spacing = exact ? 4 : scale * uni(1.5, 5);
    float x0 = uni(-50, 900), y0 = uni(-50, 700);
    if (exact) {
        x0 = 4 * std::floor(x0 / 4);
        y0 = 4 * std::floor(y0 / 4);
    }
    std::vector<std::vector<TFloatPoint>> grid(rows, std::vector<TFloatPoint>(cols));
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c) {
            TFloatPoint p{x0 + c * spacing + uni(-0.2, 0.2) * scale, y0 + r * spacing + uni(-0.2, 0.2) * scale};
            if (pile)
                p = TFloatPoint{x0, y0};
            if (exact)
                p = TFloatPoint{x0 + c * spacing, y0 + r * spacing};
            grid[r][c] = p;
            if (exact) {
                d.Lamps.push_back(TFloatPoint{p.X, p.Y - 0.25f});
                d.Lamps.push_back(TFloatPoint{p.X, p.Y + 0.25f});
                continue;
            }
            d.Lamps.push_back(p);
            if (pick(6) == 0)
                d.Lamps.push_back(TFloatPoint{p.X + uni(-0.6, 0.6) * scale, p.Y + uni(-0.6, 0.6) * scale});
        }
    std::shuffle(d.Lamps.begin(), d.Lamps.end(), rng);

    auto jitter = [&](TFloatPoint p) {
        switch (exact ? 7 : pick(8)) {
        case 0:
            return TFloatPoint{p.X + uni(-0.4, 0.4) * scale, p.Y + uni(-0.4, 0.4) * scale};
        case 1:
            return TFloatPoint{p.X + uni(-1.5, 1.5) * scale, p.Y + uni(-1.5, 1.5) * scale};
        default:
            return p;
        }
    };
    // Boustrophedon runs over parts of the grid, cut into pieces.
    size_t wires = 1 + pick(4);
    for (size_t w = 0; w < wires; ++w) {
        size_t r0 = pick(rows), r1 = std::min(rows, r0 + 1 + pick(3));
        std::vector<TFloatPoint> path;
        for (size_t r = r0; r < r1; ++r)
            for (size_t k = 0; k < cols; ++k)
                path.push_back(grid[r][(r - r0) % 2 ? cols - 1 - k : k]);
        for (size_t i = 1; i < path.size(); ++i) {
            TLinePoint s{jitter(path[i - 1]), jitter(path[i])};
            if (pick(4) == 0)
                std::swap(s.StartPoint, s.EndPoint);
            d.Segments.push_back(s);
            if (pick(10) == 0)
                d.Segments.push_back(pick(2) ? s : TLinePoint{s.EndPoint, s.StartPoint});
        }
    }
    size_t extra = pick(6);
    for (size_t i = 0; i < extra && !d.Segments.empty(); ++i) {
        const TLinePoint& t = d.Segments[pick(d.Segments.size())];
        TFloatPoint mid{(t.StartPoint.X + t.EndPoint.X) / 2, (t.StartPoint.Y + t.EndPoint.Y) / 2};
        d.Segments.push_back(TLinePoint{TFloatPoint{mid.X + uni(-30, 30), mid.Y + uni(-30, 30)}, mid});
        d.Segments.push_back(TLinePoint{TFloatPoint{uni(-50, 1000), uni(-50, 800)}, TFloatPoint{uni(-50, 1000), uni(-50, 800)}});
        d.Segments.push_back(TLinePoint{mid, mid});
    }
    // Shuffle part of the order.
    for (size_t i = 0; i + 1 < d.Segments.size(); ++i)
        if (pick(3) == 0)
            std::swap(d.Segments[i], d.Segments[i + 1 + pick(d.Segments.size() - i - 1)]);
    return d;
}

}  // namespace

TEST(DxfDifferential, IndexedSearchesEqualPlainScans)
{
    size_t lampsRemoved = 0, segmentsRemoved = 0, merged = 0, collected = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        RandomDrawing d = MakeDrawing(seed);
        TDXF dxf;
        dxf.PreciseOnSegment = d.Precise;

        TFloatPointList lamps = d.Lamps, refLamps = d.Lamps;
        RemoveNearDuplicatePoints(lamps, d.Tol / 2);
        RefRemoveNearDuplicatePoints(refLamps, d.Tol / 2);
        ASSERT_TRUE(SamePoints(lamps, refLamps));
        lampsRemoved += d.Lamps.size() - lamps.size();

        TLinePointList segs = d.Segments, refSegs = d.Segments;
        RemoveDuplicateSegments(segs, d.Tol / 2);
        RefRemoveDuplicateSegments(refSegs, d.Tol / 2);
        ASSERT_TRUE(SameSegments(segs, refSegs));
        segmentsRemoved += d.Segments.size() - segs.size();

        // Chaining runs on the raw segments too, repeats and all.
        for (const TLinePointList* input : {&segs, &d.Segments}) {
            TFloatPointLists wires = dxf.LinkSegments(*input, lamps, d.Tol);
            TFloatPointLists refWires = RefLinkSegments(dxf, *input, d.Tol);
            ASSERT_TRUE(SameLists(wires, refWires));
            merged += input->size() - wires.size();

            TFloatPointList pool = lamps, refPool = lamps;
            TFloatPointLists chains, refChains;
            dxf.CollectLinePoints(wires, pool, d.CellWidth, d.CellHeight, d.Tol, chains);
            RefCollectLinePoints(dxf, wires, refPool, d.CellWidth, d.CellHeight, d.Tol, refChains);
            ASSERT_TRUE(SameLists(chains, refChains));
            ASSERT_TRUE(SamePoints(pool, refPool));
            collected += lamps.size() - pool.size();
        }
    }
    // The drawings exercise every step, not only the trivial paths.
    EXPECT_GT(lampsRemoved, 100u);
    EXPECT_GT(segmentsRemoved, 100u);
    EXPECT_GT(merged, 1000u);
    EXPECT_GT(collected, 1000u);
}
