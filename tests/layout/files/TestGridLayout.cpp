// The wired grid layout generator and the cell order of module blocks.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "drawing/show/QxMovieUnit.h"
#include "layout/files/GridLayout.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

using TCells = std::vector<std::pair<int32_t, int32_t>>;

// Builds a grid layout into its own play data and wiring root as soon as it is constructed, and
// keeps the result. The defaults are corner 0, wiring by rows, no snake, and 1024 lamps to a port.
struct TGrid {
    TPlayData Play;
    TLEDControlHelper Root;
    TGridLayoutResult Result;

    TGrid(int32_t Cols, int32_t Rows, int32_t Corner = 0, bool ByRows = true, bool Snake = false,
          int32_t PortPixels = 1024)
    {
        // CreateGridLayout takes the lamps per port before the corner, which is a different order
        // from the constructor's parameters.
        Result = CreateGridLayout(Play, Root, Cols, Rows, PortPixels, Corner, ByRows, Snake);
    }
    // Ports are indexed in the order Root.Coms() lists them, which runs across all controllers, so
    // index 4 is the first port of the second controller.
    TCom* Port(size_t I) const { return Root.Coms().at(I); }
    // Gives the (FCellX, FCellY) cells of a port's lamps in chain order.
    static TCells CellsOf(const TCom* P)
    {
        TCells c;
        for (int i = 0; i < P->Count(); ++i)
            c.emplace_back(P->Lamps(i)->FCellX, P->Lamps(i)->FCellY);
        return c;
    }
};

// Records the cells in the order VisitGridOrder visits them. This is the reference order that the
// generator's chains are checked against.
TCells Order(int32_t Cols, int32_t Rows, int32_t Corner, bool ByRows, bool Snake)
{
    TCells c;
    VisitGridOrder(Cols, Rows, Corner, ByRows, Snake, [&](int32_t X, int32_t Y) { c.emplace_back(X, Y); });
    return c;
}

// N is clamped to the list size, so asking for more cells than there are returns the whole list.
TCells Prefix(const TCells& All, size_t N) { return TCells(All.begin(), All.begin() + std::min(N, All.size())); }

}  // namespace

TEST(GridLayout, DefaultGridIsOneControllerOfFourPortsOfSixteenRows)
{
    // 64 x 64 is 4096 lamps, which fills exactly four ports of 1024. Port p covers rows 16p to
    // 16p+15, running from (0, 16p) to (63, 16p+15).
    TGrid g(64, 64);
    EXPECT_EQ(g.Root.ControllerCount(), 1);
    EXPECT_EQ(g.Root.Controllers(0)->FName, "C1");
    ASSERT_EQ(g.Root.Coms().size(), 4u);
    for (size_t p = 0; p < 4; ++p) {
        const TCom* port = g.Port(p);
        ASSERT_EQ(port->Count(), 1024);
        EXPECT_EQ(port->FCapacity, 1024);
        EXPECT_EQ(TGrid::CellsOf(port).front(), std::make_pair(0, int32_t(16 * p)));
        EXPECT_EQ(TGrid::CellsOf(port).back(), std::make_pair(63, int32_t(16 * p + 15)));
    }
    EXPECT_EQ(g.Play.FLabels, (std::vector<std::string>{"1-p1", "1-p2", "1-p3", "1-p4"}));
    // The 768-high plane over 64 rows gives a 12-unit cell. The dot radius is a sixth of that,
    // which is 2.
    EXPECT_FLOAT_EQ(g.Play.FCellWidth, 12);
    EXPECT_FLOAT_EQ(g.Play.FCellHeight, 12);
    EXPECT_FLOAT_EQ(g.Play.FDotRadius, 2);
    // Origin X is 134: the 768-wide grid is centred in 1024, which gives (1024 - 768) / 2 = 128,
    // plus half a cell, 6. Origin Y is half a cell.
    EXPECT_FLOAT_EQ(g.Play.FOriginX, 134);
    EXPECT_FLOAT_EQ(g.Play.FOriginY, 6);
    EXPECT_FLOAT_EQ(g.Play.FWidth, 768);
    EXPECT_FLOAT_EQ(g.Play.FHeight, 768);
    EXPECT_FLOAT_EQ(g.Play.FScale, 1);
    EXPECT_EQ(g.Play.FCols, 64);
    EXPECT_EQ(g.Play.FRows, 64);
    ASSERT_EQ(g.Play.FLabelPoints.size(), 4u);
    // The label sits 5 radii left of the first lamp: 134 - 5 * 2 = 124.
    EXPECT_EQ(g.Play.FLabelPoints[0], (TFloatPoint{124, 6}));
    // Each wire starts at its label, then runs through its lamps.
    ASSERT_EQ(g.Play.FLines.size(), 4u);
    // Each line holds 1025 points: the label point followed by the 1024 lamps.
    EXPECT_EQ(g.Play.FLines[0].size(), 1025u);
    EXPECT_EQ(g.Play.FLines[0][0], (TFloatPoint{124, 6}));
    EXPECT_EQ(g.Play.FLines[0][1], (TFloatPoint{134, 6}));
    // Port 1 starts 16 rows lower, at y = 6 + 192.
    EXPECT_EQ(g.Play.FLines[1][1], (TFloatPoint{134, 6 + 16 * 12}));
    // The lamps row by row; a lamp's exact position is its offset from the grid origin.
    ASSERT_EQ(g.Play.FPoints.size(), 4096u);
    // Index 64 + 3 is row 1, column 3.
    EXPECT_EQ(g.Play.FPoints[64 + 3], (TFloatPoint{134 + 3 * 12, 6 + 12}));
    const TLnfData* p = g.Port(0)->Lamps(64 + 3);
    // Exact positions leave out the origin: column 3 gives 3 * 12 = 36, and row 1 gives 12.
    EXPECT_FLOAT_EQ(p->FExactX, 36);
    EXPECT_FLOAT_EQ(p->FExactY, 12);
    // The wiring root: cell size, both grid sizes and the further value.
    EXPECT_FLOAT_EQ(g.Root.FHorzSpacing, 12);
    EXPECT_FLOAT_EQ(g.Root.FVertSpacing, 12);
    EXPECT_EQ(g.Root.FGridWidth, 64);
    EXPECT_EQ(g.Root.FGridHeight, 64);
    EXPECT_EQ(g.Root.FOriginalWidth, 64);
    EXPECT_EQ(g.Root.FOriginalHeight, 64);
    EXPECT_EQ(g.Root.FReserved, 0);
}

TEST(GridLayout, ChainsFillPortsAcrossControllers)
{
    // 100 x 50 is 5000 lamps. Four full ports take 4096, which leaves 904 for port five, the first
    // port of C2. C2's other three ports stay empty and get no label.
    TGrid g(100, 50);
    EXPECT_EQ(g.Result.Controllers, 2);
    EXPECT_EQ(g.Root.ControllerCount(), 2);
    EXPECT_EQ(g.Root.Controllers(1)->FName, "C2");
    std::vector<int> counts;
    for (const TCom* p : g.Root.Coms())
        counts.push_back(p->Count());
    EXPECT_EQ(counts, (std::vector<int>{1024, 1024, 1024, 1024, 904, 0, 0, 0}));
    ASSERT_EQ(g.Play.FLabels.size(), 5u);
    EXPECT_EQ(g.Play.FLabels[4], "2-p1");
    EXPECT_EQ(g.Play.FLines[4].size(), 905u);

    // Shorter chains: N grows so that every chain has a port.
    TGrid half(64, 64, 0, true, false, 512);
    EXPECT_EQ(half.Root.ControllerCount(), 2);
    EXPECT_EQ(half.Play.FLabels.back(), "2-p4");
    for (const TCom* p : half.Root.Coms())
        EXPECT_EQ(p->Count(), 512);
}

TEST(GridLayout, OneLampIsOneChainWithItsLabel)
{
    // A single cell takes the whole 768 plane, so the lamp sits at the plane's centre (512, 384).
    // The radius is 768 / 6 = 128, and the label sits 5 radii to the left.
    TGrid g(1, 1);
    EXPECT_EQ(g.Root.ControllerCount(), 1);
    EXPECT_EQ(g.Port(0)->Count(), 1);
    ASSERT_EQ(g.Play.FLines.size(), 1u);
    ASSERT_EQ(g.Play.FLines[0].size(), 2u);
    EXPECT_FLOAT_EQ(g.Play.FCellWidth, 768);
    EXPECT_EQ(g.Play.FLines[0][1], (TFloatPoint{512, 384}));
    EXPECT_EQ(g.Play.FLines[0][0], (TFloatPoint{512 - 5 * 128, 384}));
}

TEST(GridLayout, LabelSitsBesideTheFirstLampByCorner)
{
    struct TCase {
        int32_t Corner;
        bool ByRows;
        TFloatPoint Shift;  // in dot radii
    };
    // Corners are 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right. By rows, the label is
    // 5 radii left for the left corners and 2 radii right for the right corners. By columns, it is
    // 2 radii above for the top corners and 3 radii below for the bottom corners.
    for (const TCase& c : {TCase{0, true, {-5, 0}}, TCase{1, true, {2, 0}}, TCase{2, true, {-5, 0}},
                           TCase{3, true, {2, 0}}, TCase{0, false, {0, -2}}, TCase{1, false, {0, -2}},
                           TCase{2, false, {0, 3}}, TCase{3, false, {0, 3}}}) {
        TGrid g(8, 6, c.Corner, c.ByRows);
        const float r = g.Play.FDotRadius;
        const TFloatPoint first = g.Play.FLines[0][1];
        EXPECT_EQ(g.Play.FLabelPoints[0], (TFloatPoint{first.X + c.Shift.X * r, first.Y + c.Shift.Y * r}))
            << c.Corner << " " << c.ByRows;
    }
}

TEST(GridLayout, SnakeDirectionFollowsTheLineIndex)
{
    // Corner 1, rows, three columns: row 0 from column 2, row 1 from column 0.
    EXPECT_EQ(Order(3, 2, 1, true, true), (TCells{{2, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {2, 1}}));
    // Corner 3, columns, four columns: column 3 from the last row, column 2 from row 0.
    EXPECT_EQ(Prefix(Order(4, 3, 3, false, true), 6), (TCells{{3, 2}, {3, 1}, {3, 0}, {2, 0}, {2, 1}, {2, 2}}));
    // Corner 2, rows: with three rows row 2 (even) runs from the last column;
    // with four, row 3 (odd) runs from column 0.
    EXPECT_EQ(Prefix(Order(3, 3, 2, true, true), 4), (TCells{{2, 2}, {1, 2}, {0, 2}, {0, 1}}));
    // A snake therefore need not begin at the corner cell itself: corner 2 on three rows begins at
    // (2, 2). Only the one-way order is checked to start in the corner.
    EXPECT_EQ(Prefix(Order(3, 4, 2, true, true), 4), (TCells{{0, 3}, {1, 3}, {2, 3}, {2, 2}}));
}

TEST(GridLayout, EveryLampOnceInEveryWiring)
{
    for (auto [cols, rows] : {std::pair{7, 5}, std::pair{4, 4}})
        for (int32_t corner = 0; corner < 4; ++corner)
            for (bool byRows : {true, false})
                for (bool snake : {true, false}) {
                    SCOPED_TRACE(testing::Message() << cols << "x" << rows << " corner " << corner << " rows "
                                                    << byRows << " snake " << snake);
                    // Five lamps to a port: several chains and controllers.
                    TGrid g(cols, rows, corner, byRows, snake, 5);
                    TCells all;
                    for (const TCom* p : g.Root.Coms()) {
                        EXPECT_LE(p->Count(), 5);
                        const TCells c = TGrid::CellsOf(p);
                        all.insert(all.end(), c.begin(), c.end());
                    }
                    // Joining the ports in Coms order must reproduce VisitGridOrder exactly. That
                    // means chains are filled in visiting order, with no cell skipped or reordered
                    // between ports.
                    EXPECT_EQ(all, Order(cols, rows, corner, byRows, snake));
                    EXPECT_EQ(std::set(all.begin(), all.end()).size(), size_t(cols * rows));
                    EXPECT_EQ(all.size(), size_t(cols * rows));
                    // A line is a row when wiring by rows, so its length is the column count; by
                    // columns it is the row count.
                    const int32_t length = byRows ? cols : rows;
                    for (size_t i = 1; i < all.size(); ++i) {
                        const int32_t d = std::abs(all[i].first - all[i - 1].first) +
                                          std::abs(all[i].second - all[i - 1].second);
                        // A snake never jumps; one way jumps back only between lines.
                        if (snake || i % size_t(length) != 0) {
                            EXPECT_EQ(d, 1) << i;
                        }
                    }
                    // One way starts at the corner itself.
                    if (!snake) {
                        const bool right = corner == 1 || corner == 3, bottom = corner == 2 || corner == 3;
                        EXPECT_EQ(all.front(), std::make_pair(right ? cols - 1 : 0, bottom ? rows - 1 : 0));
                    }
                    // (n + 4) / 5 is n / 5 rounded up, which gives one label per chain.
                    EXPECT_EQ(int32_t(g.Play.FLabels.size()), (cols * rows + 4) / 5);
                }
}

TEST(GridLayout, CornerOutsideTheRangeLeavesLampsAndControllersUnwired)
{
    // Corner 4 is out of range. The 100 points and one controller are still created, but no lamp
    // is put on a port, and no lines or labels are made.
    TGrid g(10, 10, 4);
    EXPECT_EQ(g.Play.FPoints.size(), 100u);
    EXPECT_EQ(g.Root.ControllerCount(), 1);
    EXPECT_TRUE(g.Play.FLines.empty());
    EXPECT_TRUE(g.Play.FLabels.empty());
    EXPECT_EQ(g.Root.PointCount(), 0);
}

TEST(GridLayout, BadArgumentsChangeNothing)
{
    // Each call below must throw EGridLayoutError and leave the earlier 4x3 layout as it was. The
    // bad inputs are zero or negative sizes, 2001 columns, and 0 or 1025 lamps a port.
    TGrid g(4, 3);
    struct TCase {
        int32_t Cols, Rows, PortPixels;
    };
    for (const TCase& c : {TCase{0, 3, 1024}, TCase{3, 0, 1024}, TCase{2001, 3, 1024}, TCase{3, -1, 1024},
                           TCase{3, 3, 0}, TCase{3, 3, 1025}}) {
        EXPECT_THROW(CreateGridLayout(g.Play, g.Root, c.Cols, c.Rows, c.PortPixels, 0, true, true), EGridLayoutError);
        EXPECT_EQ(g.Play.FPoints.size(), 12u);
        EXPECT_EQ(g.Root.PointCount(), 12);
        EXPECT_EQ(g.Play.FCols, 4);
    }
}

TEST(GridLayout, ModuleBlockCellsRunFromTheCorner)
{
    struct TCase {
        int32_t W, H, Corner, Tag, HSpacing, VSpacing;
        TCells Expected;
    };
    // Order tags: 0 rows snaking, 1 columns snaking, 2 rows one way, 3 columns one way.
    const TCase cases[] = {
        {3, 2, 0, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {3, 2, 1, 1, 0, 0, {{2, 0}, {2, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}}},
        {3, 2, 3, 1, 0, 0, {{2, 1}, {2, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {3, 1, 2, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {3, 3, 2, 0, 0, 0, {{0, 2}, {1, 2}, {2, 2}, {2, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {3, 2, 0, 2, 1, 1, {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}}},
        {2, 2, 3, 3, 0, 2, {{1, 3}, {1, 0}, {0, 3}, {0, 0}}},
        {0, 2, 0, 0, 0, 0, {}},
        {2, 2, 0, 0, -1, 0, {}},
    };
    for (const TCase& c : cases) {
        const bool byRows = c.Tag == 0 || c.Tag == 2, snake = c.Tag < 2;
        std::vector<TPoint> cells = ModuleBlockCells(c.W, c.H, c.Corner, byRows, snake, c.HSpacing, c.VSpacing);
        TCells got;
        for (const TPoint& p : cells)
            got.emplace_back(p.X, p.Y);
        EXPECT_EQ(got, c.Expected) << c.W << "x" << c.H << " corner " << c.Corner << " tag " << c.Tag;
    }
}
