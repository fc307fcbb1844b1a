/*
 * Tests placing an array of copies of the selected block, through TLinePoints::PlaceArray and
 * through the ArrayOffsets helper that computes where each copy goes. TArrayEditor builds a grid
 * with a chosen port point mode, places a rectangular block into the current port and selects it.
 * CopyOffsets then walks every port in order and reports where each copy's first point landed
 * relative to the selection. The cases cover the corner the array grows towards, rows or columns,
 * snaking, spacing, how the room left on the grid caps the counts, one block per port, and
 * refusals that must leave the model byte for byte unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ScriptedPrompts.h"
#include "TestLineSupport.h"
#include "layout/editor/LinePoints.h"

using namespace glimora;
using namespace line_test;

namespace {

using TOffsets = std::vector<std::pair<int32_t, int32_t>>;

struct TArrayEditor {
    TLineModel L;
    TLinePoints P{L};

    // Setup comes first, and the port point mode is chosen before the grid size is set. The mode
    // defaults to 1.
    TArrayEditor(int32_t W, int32_t H, int32_t PointMode = 1)
    {
        L.Setup();
        L.SetPortPointMode(PointMode);
        L.SetLayoutSize(W, H, true);
    }

    // A W x H block of points at (X, Y), placed into the current port and selected.
    void SelectBlock(int32_t X, int32_t Y, int32_t W, int32_t H)
    {
        // The cells are offsets from (X, Y), listed row by row.
        std::vector<TPoint> cells;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                cells.push_back({x, y});
        // The selection is cleared first so that it holds only the new block.
        L.ClearSelection();
        P.PlacePoints(cells, X, Y, nullptr);
    }

    // The offset of every copy from the selection at (X, Y): each copy's
    // first point, in the order the copies were placed.
    TOffsets CopyOffsets(int32_t X, int32_t Y, int32_t BlockPoints)
    {
        // The first BlockPoints points counted are the original block. After that, every
        // BlockPoints-th point starts a copy. With a 4 x 4 block, points 16, 32, 48 and so on each
        // start a copy. This relies on the copies being appended in order after the original, each
        // the same size.
        TOffsets v;
        int32_t seen = 0;
        for (TCom* port : L.FModel->Coms())
            for (int i = 0; i < port->Count(); ++i, ++seen)
                if (seen >= BlockPoints && (seen - BlockPoints) % BlockPoints == 0)
                    v.emplace_back(port->Lamps(i)->FCellX - X, port->Lamps(i)->FCellY - Y);
        return v;
    }
};

}  // namespace

TEST(ArrayPlacement, CopiesGoWhereTheCornerAndOrderSay)
{
    struct TCase {
        const char* Name;
        int32_t Corner, Wide, High, Space;
        uint8_t Snake, ByRows;
        TPoint At;
        int32_t Block;
        TOffsets Copies;
    };
    // In the first case the block is 4 x 4 and the space is 1, so the step is 5. The 3 x 2
    // positions, less the selection's own, give five copies; the second row runs back from x 10 to
    // 0 because the rows snake. In the second case the steps are -2 towards the bottom-right
    // corner.
    const TCase cases[] = {
        {"top-left, rows, snaking", 0, 3, 2, 1, 1, 1, {0, 0}, 4, {{5, 0}, {10, 0}, {10, 5}, {5, 5}, {0, 5}}},
        {"bottom-right, rows, snaking", 3, 3, 2, 0, 1, 1, {10, 10}, 2, {{-2, 0}, {-4, 0}, {-4, -2}, {-2, -2}, {0, -2}}},
        // An odd number of rows from a bottom corner starts at the selection,
        // not at the far end of its row.
        {"bottom-right, rows, snaking, odd rows", 3, 2, 3, 0, 1, 1, {10, 10}, 2,
         {{-2, 0}, {-2, -2}, {0, -2}, {0, -4}, {-2, -4}}},
        {"top-right, columns, snaking, odd columns", 1, 3, 2, 0, 1, 0, {10, 0}, 2,
         {{0, 2}, {-2, 2}, {-2, 0}, {-4, 0}, {-4, 2}}},
        {"bottom-left, columns, one direction", 2, 2, 2, 0, 0, 0, {0, 10}, 2, {{0, -2}, {2, 0}, {2, -2}}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TArrayEditor e(20, 20);
        e.SelectBlock(k.At.X, k.At.Y, k.Block, k.Block);
        const int32_t undo = e.L.FUndoPushes;
        // The third argument is the vertical space and the fourth the horizontal one, as the next
        // test passes them.
        e.P.PlaceArray(k.Corner, k.Wide, k.Space, k.Space, k.Snake, k.ByRows, k.High);
        EXPECT_EQ(e.CopyOffsets(k.At.X, k.At.Y, k.Block * k.Block), k.Copies);
        // The whole array is one undo step. Afterwards the selection is empty, no port is current,
        // the edit mode is 6 and events are on again.
        EXPECT_EQ(e.L.FUndoPushes, undo + 1);
        EXPECT_EQ(e.L.FSelection.Count(), 0);
        EXPECT_EQ(e.L.FCurrentPort, nullptr);
        EXPECT_EQ(e.L.FEditMode, 6);
        EXPECT_EQ(e.L.FEventsEnabled, 1);
    }
}

TEST(ArrayPlacement, EveryOrderStartsAtTheSelectionAndVisitsEachPositionOnce)
{
    for (int32_t corner = 0; corner < 4; ++corner)
        for (bool byRows : {true, false})
            for (bool snake : {true, false})
                for (auto [c, r] : {std::pair{3, 3}, std::pair{2, 3}, std::pair{3, 2}, std::pair{1, 4}}) {
                    SCOPED_TRACE(testing::Message() << "corner " << corner << (byRows ? " rows" : " columns")
                                                    << (snake ? " snake " : " one way ") << c << "x" << r);
                    // Here the horizontal step is 3 and the vertical step is 2, the fourth and
                    // fifth arguments.
                    const std::vector<TPoint> v = ArrayOffsets(corner, c, r, 3, 2, snake, byRows);
                    ASSERT_EQ(v.size(), size_t(c * r));
                    EXPECT_EQ(v.front(), (TPoint{0, 0}));
                    // An odd corner grows to the left and corners 2 and 3 grow upwards. The
                    // expected set is every position of the c x r grid with these signs.
                    const int32_t sx = corner % 2 == 1 ? -3 : 3, sy = corner >= 2 ? -2 : 2;
                    std::set<std::pair<int32_t, int32_t>> want, got;
                    for (int32_t y = 0; y < r; ++y)
                        for (int32_t x = 0; x < c; ++x)
                            want.emplace(x * sx, y * sy);
                    for (const TPoint& p : v)
                        got.emplace(p.X, p.Y);
                    EXPECT_EQ(got, want);
                    // Snaking moves one block per step; one way starts each
                    // line at the selection's column or row again.
                    const int32_t along = byRows ? c : r;
                    for (size_t i = 1; i < v.size(); ++i) {
                        // Dividing by the step turns a move in cells into a move in grid
                        // positions. A snaking order must move exactly one position per step.
                        const int32_t dx = std::abs(v[i].X - v[i - 1].X) / 3, dy = std::abs(v[i].Y - v[i - 1].Y) / 2;
                        if (snake) {
                            EXPECT_EQ(dx + dy, 1) << i;
                        } else if (i % size_t(along) == 0) {
                            EXPECT_EQ(byRows ? v[i].X : v[i].Y, 0) << i;
                        }
                    }
                }
    // Zero columns give no positions at all, not even the selection's own.
    EXPECT_TRUE(ArrayOffsets(0, 0, 3, 1, 1, true, true).empty());
}

TEST(ArrayPlacement, CountsFollowTheRoomTowardsTheCorner)
{
    struct TCase {
        const char* Name;
        int32_t Corner, Wide, High, HSpace, VSpace;
        TPoint At;
        TPoint Size;
        TOffsets Copies;
    };
    const TCase cases[] = {
        // (20 - 10) div 4 = 2 columns, whatever Wide says.
        {"width cap", 0, 9, 1, 0, 0, {10, 0}, {4, 1}, {{4, 0}}},
        // right div bw = 4 div 5 = 0 columns; one column asked for, so one is made.
        {"top-right, no room sideways", 1, 1, 3, 1, 0, {0, 0}, {4, 1}, {{0, 1}, {0, 2}}},
        // bottom div bh = 1 div 2 = 0 rows; one row asked for.
        {"bottom-left, no room upwards", 2, 3, 1, 0, 1, {0, 0}, {1, 1}, {{1, 0}, {2, 0}}},
        {"bottom-right, neither", 3, 1, 1, 5, 5, {0, 0}, {1, 1}, {}},
        // The top-left corner has no such rule: no room means no copy.
        {"top-left, no room", 0, 1, 3, 1, 0, {16, 18}, {4, 2}, {}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TArrayEditor e(20, 20);
        e.SelectBlock(k.At.X, k.At.Y, k.Size.X, k.Size.Y);
        // The array is always snaking and by rows here; only the corner, counts, spaces and block
        // differ.
        e.P.PlaceArray(k.Corner, k.Wide, k.VSpace, k.HSpace, 1, 1, k.High);
        EXPECT_EQ(e.CopyOffsets(k.At.X, k.At.Y, k.Size.X * k.Size.Y), k.Copies);
    }
}

TEST(ArrayPlacement, OneBlockPerPortStartsEachCopyInANewPort)
{
    TArrayEditor e(40, 40);
    // A 40 x 40 grid starts with four ports.
    ASSERT_EQ(e.L.FModel->Coms().size(), 4u);
    e.SelectBlock(0, 0, 2, 2);
    e.L.FOneBlockPerPort = 1;
    // The array is 3 x 2 = 6 blocks of 4 points. Ports 0 to 5 take one block each even though each
    // has room for more. Eight ports in all mean a second controller was added, and port 6 stays
    // empty.
    e.P.PlaceArray(0, 3, 0, 0, 1, 1, 2);
    const TComList& ports = e.L.FModel->Coms();
    ASSERT_EQ(ports.size(), 8u);
    EXPECT_EQ(e.L.FModel->ControllerCount(), 2);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ports[i]->Count(), 4);
        EXPECT_GT(ports[i]->FCapacity, 4);
    }
    EXPECT_EQ(ports[6]->Count(), 0);
}

TEST(ArrayPlacement, PortForBlockStopsWhenNoPortCanTakeTheBlock)
{
    TArrayEditor e(10, 10, 0);
    // In point mode 0 the family size is 1024, while the first port holds 512.
    ASSERT_EQ(e.L.FamilyPortSize(), 1024);
    ASSERT_EQ(Port(e.L, 0)->FCapacity, 512);
    // Ports of 512 cannot take 600 points, nor can the ports of any new controller.
    EXPECT_FALSE(e.L.PortForBlock(600));
    // Neither refusal leaves more than two controllers.
    EXPECT_EQ(e.L.FModel->ControllerCount(), 2);
    EXPECT_FALSE(e.L.PortForBlock(1024));
    EXPECT_EQ(e.L.FModel->ControllerCount(), 2);
    // The port after the current one.
    e.L.SetCurrentPort(Port(e.L, 2));
    // With room for the block, PortForBlock moves the current port to the next one, index 2 to 3.
    EXPECT_TRUE(e.L.PortForBlock(10));
    EXPECT_EQ(e.L.FCurrentPort, Port(e.L, 3));

    TArrayEditor wide(10, 10, 2);
    // Point mode 2 doubles the family port size to 2048.
    EXPECT_EQ(wide.L.FamilyPortSize(), 2048);
    wide.L.FFamily = 2;
    wide.L.SetPortPointMode(0);
    // The family size depends on the family as well: family 2 in mode 0 gives 512.
    EXPECT_EQ(wide.L.FamilyPortSize(), 512);
}

TEST(ArrayPlacement, RefusesWithoutChangingAnything)
{
    // The scripted prompts record any message box; none may appear, so the refusals are silent.
    TScriptedPrompts prompts;
    TArrayEditor e(60, 60);
    // Nothing selected.
    const std::vector<uint8_t> before = ModelBytes(*e.L.FModel);
    // With nothing selected, PlaceArray returns without a snapshot or any change.
    e.P.PlaceArray(0, 3, 0, 0, 1, 1, 3);
    EXPECT_EQ(ModelBytes(*e.L.FModel), before);
    EXPECT_EQ(e.L.FUndoPushes, 0);

    // More points than a port of the family holds.
    Fill(Port(e.L, 0), 1000);
    Fill(Port(e.L, 1), 25, 0, 1);
    for (size_t p = 0; p < 2; ++p)
        for (int i = 0; i < Port(e.L, p)->Count(); ++i) {
            Port(e.L, p)->Lamps(i)->FSelected = true;
            e.L.FSelection.Add(Port(e.L, p)->Lamps(i));
        }
    const std::vector<uint8_t> big = ModelBytes(*e.L.FModel);
    e.P.PlaceArray(0, 3, 0, 0, 1, 1, 3);
    EXPECT_EQ(ModelBytes(*e.L.FModel), big);
    EXPECT_EQ(e.L.FUndoPushes, 0);
    // The oversized selection is kept as it was.
    EXPECT_EQ(e.L.FSelection.Count(), 1025);
    EXPECT_TRUE(prompts.Shown.empty());
}
