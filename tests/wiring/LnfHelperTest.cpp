/*
 * Tests TLnfData, a lamp point with a whole cell, an exact position, a display position and a
 * code, and TLnfDataList, which holds points and may own them. A point streams as a size-prefixed
 * record of 32 bytes; records that are short, longer than expected or damaged are read or refused
 * as checked here. The tests also cover rounding and display rules, list ownership on remove and
 * extract, reverse, bounds, clone and load.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "wiring/LnfHelperUnit.h"

using namespace glimora;

namespace {

TLnfData* MakePoint(int32_t x, int32_t y)
{
    auto* p = new TLnfData;
    p->FCellX = x;
    p->FCellY = y;
    return p;
}

// Counts destructor calls so the test can see which list operations free a point.
struct TCountedPoint : TLnfData {
    static inline int Freed = 0;
    ~TCountedPoint() override { ++Freed; }
};

}  // namespace

TEST(LnfData, CreateAndStreamImage)
{
    TLnfData p;
    EXPECT_EQ(p.FCode, -1);
    EXPECT_EQ(p.FUseCount, 1);
    p.FCellX = 3;
    p.FCellY = -2;
    p.FExactX = 3.25f;
    p.FExactY = -2.5f;
    p.FDisplayX = 42.5f;
    p.FDisplayY = 15.0f;
    p.FCode = 33;
    p.FSelected = true;
    p.FUseCount = 7;

    TMemoryStream s;
    p.SaveToStream(s);
    // The record holds a size of 28 that excludes itself, the two cells, four floats and the code.
    // Selected and use count are not stored, and loading resets them to false and 1.
    ASSERT_EQ(s.Size(), 32);
    std::vector<uint8_t> b = s.Bytes();
    int32_t v[8];
    std::memcpy(v, b.data(), 32);
    EXPECT_EQ(v[0], 28);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[2], -2);
    float f[4];
    std::memcpy(f, b.data() + 12, 16);
    EXPECT_EQ(f[0], 3.25f);
    EXPECT_EQ(f[1], -2.5f);
    EXPECT_EQ(f[2], 42.5f);
    EXPECT_EQ(f[3], 15.0f);
    EXPECT_EQ(v[7], 33);

    s.SetPosition(0);
    TLnfData q;
    q.LoadFromStream(s);
    EXPECT_EQ(q.FCellX, 3);
    EXPECT_EQ(q.FCellY, -2);
    EXPECT_EQ(q.FExactX, 3.25f);
    EXPECT_EQ(q.FExactY, -2.5f);
    EXPECT_EQ(q.FDisplayX, 42.5f);
    EXPECT_EQ(q.FDisplayY, 15.0f);
    EXPECT_EQ(q.FCode, 33);
    EXPECT_FALSE(q.FSelected);
    EXPECT_EQ(q.FUseCount, 1);
}

TEST(LnfData, ShortBlobsAndSizeZero)
{
    // 16 bytes: cells and exact position only.
    TMemoryStream s;
    // With a size of 16 only cells and exact position are read; the display is rebuilt as (cell +
    // 1) * 10, 50 and 100, and the code goes back to -1.
    int32_t hdr[3] = {16, 4, 9};
    float exact[2] = {4.5f, 9.0f};
    s.WriteBuffer(hdr, 12);
    s.WriteBuffer(exact, 8);
    s.WriteInt32(0);  // the next record: size 0
    s.WriteInt32(12345);
    s.SetPosition(0);
    TLnfData p;
    p.FCode = 77;
    p.LoadFromStream(s);
    EXPECT_EQ(p.FCellX, 4);
    EXPECT_EQ(p.FCellY, 9);
    EXPECT_EQ(p.FExactX, 4.5f);
    EXPECT_EQ(p.FDisplayX, 50.0f);
    EXPECT_EQ(p.FDisplayY, 100.0f);
    EXPECT_EQ(p.FCode, -1);

    TLnfData q;
    q.FCellX = 8;
    q.LoadFromStream(s);
    // A zero size reads nothing more and leaves the point unchanged.
    EXPECT_EQ(s.Position(), 24);  // only the size field was taken
    EXPECT_EQ(q.FCellX, 8);
    EXPECT_EQ(s.ReadInt32(), 12345);
}

TEST(LnfData, LongerBlobIsSkippedPast)
{
    TMemoryStream s;
    TLnfData p;
    p.FCellX = 1;
    p.FCode = 5;
    p.SaveToStream(s);
    std::vector<uint8_t> b = s.Bytes();
    // The size is raised to 36 with 8 extra bytes; the loader reads the fields it knows and skips
    // the rest, so the next value read is 99.
    int32_t n = 36;
    std::memcpy(b.data(), &n, 4);
    b.insert(b.end(), 8, 0xEE);
    TMemoryStream t;
    t.WriteBuffer(b.data(), int64_t(b.size()));
    t.WriteInt32(99);
    t.SetPosition(0);
    TLnfData q;
    q.LoadFromStream(t);
    EXPECT_EQ(q.FCode, 5);
    EXPECT_EQ(t.ReadInt32(), 99);
}

TEST(LnfData, DamagedSizeRaisesAndKeepsThePoint)
{
    TMemoryStream s;
    s.WriteInt32(1000);
    s.WriteInt32(1);
    s.SetPosition(0);
    TLnfData p;
    p.FCellX = 6;
    // A size beyond the stream throws EReadError and leaves the point as it was.
    EXPECT_THROW(p.LoadFromStream(s), EReadError);
    EXPECT_EQ(p.FCellX, 6);
}

TEST(LnfData, PositionsAndGrid)
{
    TLnfData p;
    p.SetPosition(2.5f, 3.5f, false);
    EXPECT_EQ(p.FCellX, 2);  // ties to even
    EXPECT_EQ(p.FCellY, 4);
    EXPECT_EQ(p.FDisplayX, 30.0f);
    EXPECT_EQ(p.FDisplayY, 50.0f);
    p.SetPosition(2.5f, 3.5f, true);
    EXPECT_EQ(p.FDisplayX, 35.0f);
    EXPECT_EQ(p.FDisplayY, 45.0f);

    p.FExactX = 25;
    p.FExactY = 35;
    p.SnapToGrid(10, 10);
    EXPECT_EQ(p.FCellX, 2);
    EXPECT_EQ(p.FCellY, 4);
    // A zero spacing leaves the cell where it was instead of overflowing it.
    p.SnapToGrid(0, 10);
    EXPECT_EQ(p.FCellX, 2);

    // Offset moves the cell from (2, 4) to (5, 3); GetCell with true gives the cell plus 1 on each
    // axis.
    p.Offset(3, -1);
    EXPECT_TRUE(p.IsAt(5, 3));
    TPoint c;
    p.GetCell(true, c);
    EXPECT_EQ(c, (TPoint{6, 4}));
    // Zoom sets the display to the cell times the factor: 5 * 2 = 10 and 3 * 2 = 6.
    p.Zoom(2);
    EXPECT_EQ(p.FDisplayX, 10.0f);
    EXPECT_EQ(p.FDisplayY, 6.0f);

    p.FCode = 12;
    p.FUseCount = 4;
    // Clone copies the position but resets code and use count; Assign keeps the target's code.
    auto k = p.Clone();
    EXPECT_EQ(k->FCode, -1);
    EXPECT_EQ(k->FUseCount, 1);
    EXPECT_EQ(k->FCellX, 5);
    TLnfData a;
    a.FCode = 3;
    a.Assign(p);
    EXPECT_EQ(a.FCode, 3);
    EXPECT_EQ(a.FDisplayX, 10.0f);
}

TEST(LnfDataList, OwnershipOnRemoveExtractAndNonOwning)
{
    TCountedPoint::Freed = 0;
    {
        TLnfDataList owning;
        auto* a = new TCountedPoint;
        auto* b = new TCountedPoint;
        owning.Add(a);
        owning.Add(b);
        // Remove frees the point, while Extract hands it back unfreed; the point still in the list
        // at the end is freed with it, which makes 3.
        owning.Remove(a);
        EXPECT_EQ(TCountedPoint::Freed, 1);
        EXPECT_EQ(owning.Extract(b), b);
        EXPECT_EQ(TCountedPoint::Freed, 1);
        delete b;
        owning.Add(new TCountedPoint);
    }
    EXPECT_EQ(TCountedPoint::Freed, 3);  // the last one went with the list

    TCountedPoint kept;
    {
        // A list made with CreateOwns(false) frees nothing on Delete or on destruction.
        auto plain = TLnfDataList::CreateOwns(false);
        plain->Add(&kept);
        plain->Delete(0);
        plain->Add(&kept);
    }
    EXPECT_EQ(TCountedPoint::Freed, 3);
}

TEST(LnfDataList, ReverseBoundsAndOffsets)
{
    TLnfDataList l;
    l.Reverse();
    EXPECT_EQ(l.BoundsRect(), TRect{});
    l.Add(MakePoint(5, 7));
    l.Reverse();
    // Bounds are exclusive on the right and bottom, so one point at (5, 7) gives {5, 7, 6, 8}; an
    // empty list gives an empty rectangle.
    EXPECT_EQ(l.BoundsRect(), (TRect{5, 7, 6, 8}));
    for (int i = 1; i < 4; ++i)
        l.Add(MakePoint(i * 10, -i));
    l.Reverse();
    EXPECT_EQ(l.Items(0)->FCellX, 30);
    EXPECT_EQ(l.Items(1)->FCellX, 20);
    EXPECT_EQ(l.Items(2)->FCellX, 10);
    EXPECT_EQ(l.Items(3)->FCellX, 5);
    EXPECT_EQ(l.BoundsRect(), (TRect{5, -3, 31, 8}));
    l.Offset(1, 1);
    EXPECT_EQ(l.BoundsRect(), (TRect{6, -2, 32, 9}));
}

TEST(LnfDataList, AssignCloneAndAddList)
{
    TLnfDataList a;
    a.FSelected = true;
    a.FShown = true;
    a.Add(MakePoint(1, 2));
    a.Items(0)->FCode = 9;
    // A clone owns its points and copies the list flags; each point is a new copy with its code
    // reset.
    auto c = a.Clone();
    EXPECT_TRUE(c->FOwnsPoints);
    EXPECT_TRUE(c->FSelected);
    EXPECT_TRUE(c->FShown);
    ASSERT_EQ(c->Count(), 1);
    EXPECT_NE(c->Items(0), a.Items(0));
    EXPECT_EQ(c->Items(0)->FCode, -1);

    TLnfDataList b;
    b.Add(MakePoint(7, 7));
    // Assigning null leaves the list as it was; assigning a list replaces its points with copies.
    b.Assign(nullptr);
    EXPECT_EQ(b.Count(), 1);
    b.Assign(&a);
    ASSERT_EQ(b.Count(), 1);
    EXPECT_TRUE(b.Items(0)->IsAt(1, 2));

    TLnfDataList shared(false);
    // With false, AddList shares the same point objects in the non-owning list.
    shared.AddList(a, false);
    EXPECT_EQ(shared.Items(0), a.Items(0));
}

TEST(LnfDataList, LoadAppendsAndRejectsDamagedCounts)
{
    TLnfDataList src;
    src.Add(MakePoint(1, 1));
    src.Add(MakePoint(2, 2));
    TMemoryStream s;
    src.SaveToStream(s);
    // The list streams as a 4-byte count followed by one 32-byte record per point.
    EXPECT_EQ(s.Size(), 4 + 2 * 32);

    TLnfDataList dst;
    dst.Add(MakePoint(0, 0));
    s.SetPosition(0);
    // Loading appends to the points already in the list instead of replacing them.
    dst.LoadFromStream(s);
    ASSERT_EQ(dst.Count(), 3);
    EXPECT_TRUE(dst.Items(0)->IsAt(0, 0));
    EXPECT_TRUE(dst.Items(2)->IsAt(2, 2));

    // A count far beyond the bytes, and a list whose last point is cut off:
    // neither appends anything.
    TMemoryStream huge;
    huge.WriteInt32(0x7FFFFFFF);
    huge.SetPosition(0);
    // Neither the huge count nor the cut-off last point appends anything; both throw EReadError.
    EXPECT_THROW(dst.LoadFromStream(huge), EReadError);
    TMemoryStream cut;
    cut.WriteBuffer(s.Memory(), s.Size() - 4);
    cut.SetPosition(0);
    EXPECT_THROW(dst.LoadFromStream(cut), EReadError);
    EXPECT_EQ(dst.Count(), 3);
}
