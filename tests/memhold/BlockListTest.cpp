// Memhold's block store on its own: blocks of every size across the ends of
// its regions, numbered in writing order, read back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "BoundedMemory.h"
#include "MemholdTestSupport.h"
#include "memhold/MemholdFrm.h"

using namespace glimora;
using glimora::test::Pattern;

namespace {

void ExpectHolds(const TBlockList& list, const std::vector<std::vector<uint8_t>>& blocks)
{
    ASSERT_EQ(list.Count(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto b = list[i];
        ASSERT_EQ(b.size(), blocks[i].size()) << "block " << i;
        EXPECT_TRUE(b.empty() || std::memcmp(b.data(), blocks[i].data(), b.size()) == 0) << "block " << i;
    }
}

}  // namespace

TEST(BlockList, BlocksOfEverySizeReadBackAcrossRegions)
{
    // Sizes that leave a region's tail unused, fill it exactly, need a region
    // of their own and take no room at all.
    const size_t sizes[] = {0, 1, 63, 64, 65, 256 * 1024, TBlockList::FirstRegion - 130, 0,
                            TBlockList::FirstRegion, 3, TBlockList::LargestRegion + 5, 4096, 0};
    TBlockList list;
    std::vector<std::vector<uint8_t>> blocks;
    uint32_t seed = 1;
    for (size_t size : sizes) {
        blocks.push_back(Pattern(size, seed++));
        list.Append(blocks.back().data(), blocks.back().size());
    }
    ExpectHolds(list, blocks);
    EXPECT_GE(list.Reserved(), std::accumulate(std::begin(sizes), std::end(sizes), size_t(0)));
    EXPECT_THROW(list[blocks.size()], std::out_of_range);
}

TEST(BlockList, TruncateForgetsTheLastBlocksAndTakesTheirRoomAgain)
{
    TBlockList list;
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t i = 0; i < 6; ++i) {
        blocks.push_back(Pattern(1536 * 1024, i));
        list.Append(blocks.back().data(), blocks.back().size());
    }
    const size_t reserved = list.Reserved();
    list.Truncate(2);
    blocks.resize(2);
    ExpectHolds(list, blocks);
    EXPECT_LT(list.Reserved(), reserved);
    // New blocks after the cut are whole and the old ones untouched.
    for (uint32_t i = 10; i < 14; ++i) {
        blocks.push_back(Pattern(1536 * 1024 + i, i));
        list.Append(blocks.back().data(), blocks.back().size());
    }
    ExpectHolds(list, blocks);
    list.Truncate(99);
    ExpectHolds(list, blocks);
    list.Truncate(0);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Reserved(), 0u);
}

TEST(BlockList, FreedBlocksGiveTheirRoomBackAndKeepTheirNumbers)
{
    TBlockList list;
    std::vector<std::vector<uint8_t>> blocks;
    // Enough to fill the first region and go on into the second.
    for (uint32_t i = 0; i < 8; ++i) {
        blocks.push_back(Pattern(1024 * 1024 + 100 * i, i));
        list.Append(blocks.back().data(), blocks.back().size());
    }
    const size_t reserved = list.Reserved();
    const size_t held = list.Held();
    EXPECT_EQ(held, std::accumulate(blocks.begin(), blocks.end(), size_t(0),
                                    [](size_t n, const auto& b) { return n + b.size(); }));

    // Every other block, then past the end: the rest reads back as it was.
    EXPECT_EQ(list.Free(1, 1) + list.Free(3, 1) + list.Free(8, 5), 2u);
    EXPECT_EQ(list.Free(1, 1), 0u);
    for (size_t i : {1u, 3u})
        blocks[i].clear();
    ExpectHolds(list, blocks);
    EXPECT_EQ(list.Held(), held - (1024 * 1024 + 100) - (1024 * 1024 + 300));
    EXPECT_EQ(list.Reserved(), reserved);

    // The first region holds nothing any more: it goes back whole.
    list.Free(0, 4);
    for (size_t i = 0; i < 4; ++i)
        blocks[i].clear();
    ExpectHolds(list, blocks);
    EXPECT_LT(list.Reserved(), reserved);
    // New blocks follow under new numbers.
    blocks.push_back(Pattern(5000, 99));
    list.Append(blocks.back().data(), blocks.back().size());
    ExpectHolds(list, blocks);
    // A cut after freeing leaves the count of held bytes right.
    list.Truncate(6);
    blocks.resize(6);
    ExpectHolds(list, blocks);
    EXPECT_EQ(list.Held(), blocks[4].size() + blocks[5].size());
}

// Appends, frees of runs and cuts in a fixed random order, over blocks small
// and large enough to reach across several regions: every block still held
// reads back whole after each step, every freed one reads empty, and the
// pages given back never reach into a held block.
TEST(BlockList, FreesAndCutsInAnyOrderNeverTouchAHeldBlock)
{
    TBlockList list;
    std::vector<std::vector<uint8_t>> blocks;
    std::mt19937 pick(74);
    uint32_t seed = 1;
    for (int step = 0; step < 400; ++step) {
        const uint32_t kind = pick() % 20;
        if (kind < 12 || blocks.empty()) {
            // Mostly small blocks, now and then one past a page or a region's tail.
            const size_t size = kind % 4 == 0 ? 200 * 1024 + pick() % (400 * 1024) : pick() % 9000;
            blocks.push_back(Pattern(size, seed++));
            list.Append(blocks.back().data(), blocks.back().size());
        } else if (kind < 19) {
            const size_t first = pick() % blocks.size();
            const size_t count = 1 + pick() % 6;
            list.Free(first, count);
            for (size_t i = first; i < std::min(blocks.size(), first + count); ++i)
                blocks[i].clear();
        } else {
            const size_t keep = blocks.size() - std::min<size_t>(blocks.size() - 1, pick() % 4);
            list.Truncate(keep);
            blocks.resize(keep);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectHolds(list, blocks)) << "step " << step;
    }
    size_t held = 0;
    for (const auto& b : blocks)
        held += b.size();
    EXPECT_EQ(list.Held(), held);
}

TEST(BlockList, ClearGivesEverythingBackAndNumbersFromZero)
{
    TBlockList list;
    auto a = Pattern(100000, 1);
    list.Append(a.data(), a.size());
    list.Append(a.data(), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Reserved(), 0u);
    auto b = Pattern(777, 2);
    list.Append(b.data(), b.size());
    ExpectHolds(list, {b});
}

// A clear request keeps the regions for the blocks that follow: the store
// then numbers from zero, holds whatever sizes come, and keeps no more than
// its last use took.
TEST(BlockList, RecycledRegionsHoldTheNextBlocksWhole)
{
    const std::vector<std::vector<size_t>> rounds = {
        {256 * 1024, 256 * 1024, TBlockList::FirstRegion, 7, 0, 3 * 1024 * 1024},
        {TBlockList::FirstRegion + 1, 64, 0, TBlockList::LargestRegion + 5},
        {1, 2, 3},
        {},
        {5 * 1024 * 1024, 100},
    };
    TBlockList list;
    uint32_t seed = 1;
    for (size_t round = 0; round < rounds.size(); ++round) {
        const size_t reserved = list.Reserved();
        list.Recycle();
        EXPECT_EQ(list.Count(), 0u) << "round " << round;
        EXPECT_EQ(list.Reserved(), 0u) << "round " << round;
        EXPECT_LE(list.Spare(), reserved) << "round " << round;
        std::vector<std::vector<uint8_t>> blocks;
        for (size_t size : rounds[round]) {
            blocks.push_back(Pattern(size, seed++));
            list.Append(blocks.back().data(), blocks.back().size());
        }
        ExpectHolds(list, blocks);
    }

    // The same blocks again find the same regions: nothing new is taken.
    list.Clear();
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t i = 0; i < 10; ++i) {
        blocks.push_back(Pattern(1024 * 1024, 100 + i));
        list.Append(blocks.back().data(), blocks.back().size());
    }
    const size_t reserved = list.Reserved();
    list.Recycle();
    EXPECT_EQ(list.Spare(), reserved);
    for (uint32_t i = 0; i < 10; ++i) {
        blocks[i] = Pattern(1024 * 1024, 200 + i);
        list.Append(blocks[i].data(), blocks[i].size());
    }
    ExpectHolds(list, blocks);
    EXPECT_EQ(list.Reserved(), reserved);
    EXPECT_EQ(list.Spare(), 0u);

    list.Clear();
    EXPECT_EQ(list.Reserved(), 0u);
    EXPECT_EQ(list.Spare(), 0u);
}

// What the list takes from the system, as the system counts it, stays within
// what its blocks and their layout are reckoned at: the unused ends of the
// regions a block did not fit and the huge pages the blocks touched included.
TEST(BlockList, ResidentRoomStaysWithinItsReckoning)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the sanitizers' own memory moves the resident figures";
#else
    struct TRow {
        size_t Size;
        int64_t Count;
    };
    // Payloads of unequal 1024 x 1024 and 512 x 512 frames, small records,
    // and blocks larger than any region.
    const TRow rows[] = {
        {3 * 1024 * 1024 + 40, 25},
        {512 * 512 * 3 + 40, 100},
        {100, 20000},
        {TBlockList::LargestRegion + 5, 2},
    };
    for (const TRow& row : rows) {
        const std::vector<uint8_t> bytes = Pattern(row.Size, 7);
        const int64_t each = TBlockList::BlockBytes(int64_t(row.Size));
        const int64_t reckoned =
            row.Count * each + TBlockList::LayoutBytes(row.Count, int64_t(row.Size), row.Count * each);
        const int64_t before = int64_t(glimora::test::StatusBytes("VmRSS"));
        TBlockList list;
        for (int64_t i = 0; i < row.Count; ++i)
            list.Append(bytes.data(), bytes.size());
        const int64_t grew = int64_t(glimora::test::StatusBytes("VmRSS")) - before;
        EXPECT_LE(grew, reckoned) << row.Count << " blocks of " << row.Size;
        EXPECT_GE(grew, row.Count * int64_t(row.Size) / 2) << "the blocks' pages were not counted";
    }
#endif
}
