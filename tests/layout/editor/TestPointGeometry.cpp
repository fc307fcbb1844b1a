/*
 * Unit tests for the editor's free geometry helpers: straight runs between two cells, fill order
 * over a rectangle, snapping a dragged band to cells, and mirroring or turning a block. Fill wraps
 * FillCells and collects the visited cells in order. It takes the start corner from the rectangle
 * itself, so the order in which the corners are written selects the starting cell. CellsOf reads
 * the cell coordinates of a point list in list order.
 */
#include <gtest/gtest.h>

#include "TestLayoutFilesSupport.h"
#include "layout/editor/LinePoints.h"

using namespace glimora;
using namespace layout_test;

namespace {

using TCellList = std::vector<std::pair<int32_t, int32_t>>;

// Oriented's far edges are exclusive: {3, 2, 0, 0} covers cells 0 to 2 by 0 to 1 and begins at
// cell (2, 1).
TCellList Fill(TRect Oriented, int32_t GridW, int32_t GridH, bool ByRows, bool Zigzag)
{
    TCellList cells;
    FillCells(Oriented, CornerOf(Oriented), GridW, GridH, ByRows, Zigzag,
              [&](int32_t x, int32_t y) { cells.emplace_back(x, y); });
    return cells;
}

TCellList CellsOf(const TLnfDataList& L)
{
    TCellList c;
    for (int i = 0; i < L.Count(); ++i)
        c.emplace_back(L.Items(i)->FCellX, L.Items(i)->FCellY);
    return c;
}

}  // namespace

// A run advances one unit per step along the longer axis, and the other axis moves by the ratio.
// From (0, 0) to (3, 2), x takes 1, 2, 3 and y takes 2/3, 4/3, 2. To (-2, -4), y is the longer
// axis, so there are four steps with x falling 0.5 each time. The run ends on the target, excludes
// the start, and is empty when the two are equal.
TEST(PointGeometry, RunsFollowTheLongerAxis)
{
    struct TCase {
        TPoint Last, Target;
        std::vector<TFloatPoint> Run;
    };
    const float third = 2.0f / 3;
    const std::vector<TCase> cases = {
        {{0, 0}, {5, 0}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {{4, 6}, {4, 3}, {{4, 5}, {4, 4}, {4, 3}}},
        {{0, 0}, {3, 2}, {{1, third}, {2, 2 * third}, {3, 2}}},
        {{0, 0}, {-2, -4}, {{-0.5f, -1}, {-1, -2}, {-1.5f, -3}, {-2, -4}}},
        {{2, 2}, {2, 2}, {}},
    };
    for (const TCase& k : cases) {
        // The size is asserted first, so a short run stops this case before the element loop reads
        // past its end.
        const auto run = RunPositions(k.Last, k.Target);
        ASSERT_EQ(run.size(), k.Run.size()) << k.Target.X << "," << k.Target.Y;
        for (size_t i = 0; i < run.size(); ++i) {
            EXPECT_FLOAT_EQ(run[i].X, k.Run[i].X) << i;
            EXPECT_FLOAT_EQ(run[i].Y, k.Run[i].Y) << i;
        }
    }
    // Snapped to cells, (0,0) -> (3,2) leaves no gap.
    TCellList snapped;
    // Rounding 2/3 and 4/3 both gives 1, so each step changes each axis by at most one cell.
    for (const TFloatPoint& p : RunPositions({0, 0}, {3, 2}))
        snapped.emplace_back(int32_t(Round(p.X)), int32_t(Round(p.Y)));
    EXPECT_EQ(snapped, (TCellList{{1, 1}, {2, 1}, {3, 2}}));
}

TEST(PointGeometry, FillOrderByCornerAndLinkOrder)
{
    struct TCase {
        const char* Name;
        TRect Oriented;
        bool ByRows, Zigzag;
        TCellList Cells;
    };
    // With snake order, every second row or column runs backwards. With columns and one-way order,
    // each column starts from the corner's row again.
    const std::vector<TCase> cases = {
        {"top-left, rows, snake", {0, 0, 3, 2}, true, true, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {"bottom-right, rows, snake", {3, 2, 0, 0}, true, true, {{2, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {"top-right, columns, one way", {3, 0, 0, 2}, false, false, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {"bottom-left, rows, one way", {0, 2, 3, 0}, true, false, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {"single cell", {4, 4, 5, 5}, true, true, {{4, 4}}},
        // An edge clamped to the grid's far side still starts on the last cell.
        {"clamped start", {6, 0, 6, 1}, true, true, {{5, 0}}},
    };
    for (const TCase& k : cases)
        EXPECT_EQ(Fill(k.Oriented, 6, 6, k.ByRows, k.Zigzag), k.Cells) << k.Name;
}

// Each corner snaps to the nearest node: 31 to 30 (cell 2), 19 to 20 (cell 1), and 9 and 11 to 10
// (cell 0). The result is the exclusive rectangle {0, 0, 3, 2}, and the fill starts from the
// drag's start corner.
TEST(PointGeometry, DraggedRectangleSnapsCornersToCells)
{
    // Cell c sits at pixel (c + 1) x 10; a drag from cell (2,1) back to (0,0).
    const TBandCells back = BandToCells({31, 19}, {9, 11}, 10, 8, 8);
    EXPECT_EQ(back.Oriented.Corner, 2);
    EXPECT_EQ(back.Cells, (TRect{0, 0, 3, 2}));
    EXPECT_EQ(Fill(back.Oriented.Rect, 8, 8, true, true),
              (TCellList{{2, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 0}}));

    // Both corners lie past the 8 x 8 grid, so no cell is covered and the rectangle is empty.
    const TBandCells outside = BandToCells({200, 200}, {300, 300}, 10, 8, 8);
    EXPECT_EQ(outside.Cells, TRect{});
    // x snaps from 50 to cell 4 and is clipped at the grid width 8, while y covers cells 4 and 5,
    // giving {4, 4, 8, 6}.
    const TBandCells clipped = BandToCells({50, 50}, {300, 60}, 10, 8, 8);
    EXPECT_EQ(clipped.Cells, (TRect{4, 4, 8, 6}));
}

TEST(PointGeometry, BlockMirrorsAndTurns)
{
    TLnfDataList points;
    points.Add(CellPoint(0, 0));
    points.Add(CellPoint(2, 0));
    points.Add(CellPoint(2, 1));
    TRect rect{0, 0, 3, 2};
    std::vector<std::vector<TPoint>> groups = {{{0, 0}, {2, 0}}, {{2, 1}}};
    int32_t turns = 0;
    // TBlockRef holds references to the points, rectangle, groups and turn count, so
    // TransformBlock changes these locals in place.
    TBlockRef block{points, rect, groups, turns};

    // A vertical mirror over the two-row rectangle maps y to 1 - y in both the points and the
    // groups. The exact and display positions follow, with the display at 20 for cell 2 under
    // factor 10.
    TransformBlock(block, TBlockOp::MirrorVertical, 10);
    EXPECT_EQ(CellsOf(points), (TCellList{{0, 1}, {2, 1}, {2, 0}}));
    EXPECT_FLOAT_EQ(points.Items(0)->FExactY, 1.0f);
    EXPECT_FLOAT_EQ(points.Items(1)->FDisplayX, 20.0f);
    EXPECT_EQ(groups, (std::vector<std::vector<TPoint>>{{{0, 1}, {2, 1}}, {{2, 0}}}));
    TransformBlock(block, TBlockOp::MirrorVertical, 10);
    TransformBlock(block, TBlockOp::MirrorHorizontal, 10);
    EXPECT_EQ(CellsOf(points), (TCellList{{2, 0}, {0, 0}, {0, 1}}));
    TransformBlock(block, TBlockOp::MirrorHorizontal, 10);
    // A mirror applied twice restores the block, and mirrors leave the turn count alone.
    EXPECT_EQ(turns, 0);

    // Quarter turns: (x, y) -> (W - y, x), normalised, then shifted by the
    // turn count's offset.
    struct TStep {
        TCellList Cells;
        TRect Rect;
    };
    const TStep steps[] = {
        {{{0, 0}, {0, 2}, {-1, 2}}, {-1, 0, 1, 3}},
        {{{0, 0}, {-2, 0}, {-2, -1}}, {-2, -1, 1, 1}},
        {{{0, 0}, {0, -2}, {1, -2}}, {0, -2, 2, 1}},
        {{{0, 0}, {2, 0}, {2, 1}}, {0, 0, 3, 2}},
    };
    // Each turn maps (x, y) to (-y, x) in these numbers, so (2, 1) goes to (-1, 2), then (-2, -1),
    // then (1, -2), then back. The count wraps to 0 after four turns, and the groups end as they
    // began.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        TransformBlock(block, TBlockOp::QuarterTurn, 10);
        EXPECT_EQ(turns, (i + 1) % 4);
        EXPECT_EQ(CellsOf(points), steps[i].Cells);
        EXPECT_EQ(rect, steps[i].Rect);
        EXPECT_FLOAT_EQ(points.Items(2)->FDisplayX, float(steps[i].Cells[2].first * 10));
    }
    EXPECT_EQ(groups, (std::vector<std::vector<TPoint>>{{{0, 0}, {2, 0}}, {{2, 1}}}));
}
