// Point and segment routines and the byte-string line lists.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DxfTestSupport.h"
#include "drawing/shapes/DoublePointUnit.h"

using namespace glimora;
using dxftest::SamePoints;
using dxftest::SameSegments;

namespace {
constexpr double pi = std::numbers::pi;
TFloatPoint P(float x, float y) { return TFloatPoint{x, y}; }
// Segment from (x0, y0) to (x1, y1).
TLinePoint L(float x0, float y0, float x1, float y1) { return TLinePoint{P(x0, y0), P(x1, y1)}; }
}  // namespace

TEST(DoublePoint, AnglesRunTheFullCircle)
{
    struct {
        double x, y, angle;
    } cases[] = {{0, 0, 0},        {1, 0, 0},          {0, 1, pi / 2},         {0, -1, 3 * pi / 2},
                 {-1, 0, pi},      {-1, -1, 5 * pi / 4}, {-1, 1, 3 * pi / 4}, {1, -1, 7 * pi / 4}};
    for (auto c : cases) {
        // Angles lie in [0, 2π), so (0, −1) gives 3π/2 rather than −π/2. The zero vector gives 0.
        EXPECT_NEAR(VectorAngle(DoublePoint(c.x, c.y)), c.angle, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(FloatVectorAngle(P(float(c.x), float(c.y))), c.angle, 1e-6);
    }
    // The direction from the first point to the second, (0, −1), gives 3π/2.
    EXPECT_NEAR(LineAngle(DoublePoint(1, 1), DoublePoint(1, 0)), 3 * pi / 2, 1e-12);
    TDoublePoint p = DoublePoint(1, 1);
    // Moves p by distance 2 along angle π/2: (1, 1) becomes (1, 3).
    MovePolar(p, pi / 2, 2);
    EXPECT_NEAR(p.X, 1, 1e-12);
    EXPECT_NEAR(p.Y, 3, 1e-12);
}

TEST(DoublePoint, DistancesFromLinesNeverDivideByZero)
{
    EXPECT_DOUBLE_EQ(PointLineDistance(DoublePoint(0, 5), DoublePoint(-1, 0), DoublePoint(1, 0)), 5);
    // Reversing the line's direction flips the sign of the distance.
    EXPECT_DOUBLE_EQ(PointLineDistance(DoublePoint(0, 5), DoublePoint(1, 0), DoublePoint(-1, 0)), -5);
    // When both line points coincide, the magnitude is the distance to that point: |(3, 4)| = 5.
    EXPECT_DOUBLE_EQ(std::fabs(PointLineDistance(DoublePoint(3, 4), DoublePoint(0, 0), DoublePoint(0, 0))), 5);
    // With the second and third arguments zero, the result is 0 instead of a division by zero.
    EXPECT_EQ(LineDistance(DoublePoint(3, 4), 0, 0, 7), 0);
}

TEST(Geometry, ToleranceAndBounds)
{
    EXPECT_TRUE(FloatPointsNear(P(1, 2), P(1, 2), 0));
    // The test is strictly less than Tol, so points exactly 5 apart with Tol 5 fail.
    EXPECT_FALSE(FloatPointsNear(P(0, 0), P(3, 4), 5));  // exactly Tol apart is not near
    EXPECT_TRUE(FloatPointsNear(P(0, 0), P(3, 4), 5.0001f));
    // 0.0f == −0.0f under ordinary float comparison, so SameFloatPoint must compare bit patterns.
    EXPECT_FALSE(SameFloatPoint(P(0.0f, 0), P(-0.0f, 0)));
    EXPECT_FLOAT_EQ(FloatPointDistance(P(0, 0), P(3, 4)), 5);

    TFloatRect r{1, 2, 3, 4};
    // An empty list resets the bounds to an empty rect instead of leaving the old value in place.
    PointListBounds({}, r);
    EXPECT_EQ(r, TFloatRect{});
    PointListBounds({P(3, -1), P(-2, 5), P(0, 0)}, r);
    EXPECT_EQ(r, (TFloatRect{-2, -1, 3, 5}));

    EXPECT_TRUE(IsPerpendicular(P(0, 0), P(1, 0), P(0, 0), P(0, 1)));
    float a = float(84 * pi / 180);
    // An angle of 84° is 6° off square, which is already enough to fail.
    EXPECT_FALSE(IsPerpendicular(P(0, 0), P(1, 0), P(0, 0), P(std::cos(a), std::sin(a))));
}

TEST(Geometry, CellKeysRoundHalvesToEvenAndNeverOverflow)
{
    // The column is in the low 16 bits and the row in the high 16. With cell size 1, 2.5 rounds to
    // 2 and 3.5 to 4.
    EXPECT_EQ(PointCellKey(P(2.5f, 3.5f), 1), (2u | (4u << 16)));
    EXPECT_EQ(PointCellKey(P(-1, 0), 1), 0xFFFFu);  // negative columns wrap
    // Only the low 16 bits of the column survive: 70000 − 65536 = 4464.
    EXPECT_EQ(PointCellKey(P(70000, 0), 1), uint32_t(70000 & 0xFFFF));
    // A zero or absurd cell size gives index 0 instead of an undefined conversion.
    EXPECT_EQ(PointCellKey(P(5, 5), 0), 0u);
    EXPECT_EQ(PointCellKey(P(3e38f, -3e38f), 1e-30f), 0u);
}

TEST(Geometry, NearDuplicatePointsCompareWithinTheirCellOnly)
{
    TFloatPointList same{P(10, 10), P(10.5f, 10), P(10, 10.6f), P(30, 30)};
    TFloatPointList list = same;
    // A tolerance of 0 removes nothing, even for points half a unit apart.
    RemoveNearDuplicatePoints(list, 0);
    EXPECT_TRUE(SamePoints(list, same));

    // Three points of one cell, each within Tol of the first, keep only the first.
    list = {P(10, 10), P(10.2f, 10), P(10, 10.3f), P(9.8f, 9.9f)};
    RemoveNearDuplicatePoints(list, 1);
    EXPECT_TRUE(SamePoints(list, {P(10, 10)}));

    // 0.9 × Tol apart across a cell border (columns 10 and 11 of size 1): both stay.
    list = {P(10.45f, 0), P(11.35f, 0)};
    RemoveNearDuplicatePoints(list, 1);
    EXPECT_EQ(list.size(), 2u);
}

TEST(Geometry, DuplicateSegments)
{
    // The zero-length segment, the reversed repeat and the exact repeat fall within Tol 1 of an
    // earlier entry or of nothing at all.
    TLinePointList list{L(0, 0, 10, 0), L(5, 5, 5, 5), L(10, 0, 0, 0), L(0, 0, 10, 0), L(0, 20, 10, 20)};
    RemoveDuplicateSegments(list, 1);
    // The zero-length one goes, the repeat and the reversed repeat go, the rest keep their order.
    EXPECT_TRUE(SameSegments(list, {L(0, 0, 10, 0), L(0, 20, 10, 20)}));

    TLinePointList kept{L(0, 0, 0, 0)};
    // With Tol 0 even a zero-length segment survives.
    RemoveDuplicateSegments(kept, 0);
    EXPECT_EQ(kept.size(), 1u);
}

TEST(Geometry, SpacingOfARegularGrid)
{
    float sx, sy;
    TFloatPointList empty, one{P(1, 1)};
    for (bool all : {false, true}) {
        // With fewer than two points there is no spacing in either mode, and both outputs are 0.
        TFloatPointListTool(empty).CalcSpacing(sx, sy, 1, all);
        EXPECT_EQ(sx, 0);
        TFloatPointListTool(one).CalcSpacing(sx, sy, 1, all);
        EXPECT_EQ(sy, 0);
    }
    TFloatPointList grid;
    // A 60×60 grid with step 4 starting at (100, 100). Both modes must find 4 on each axis.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            grid.push_back(P(100 + x * 4.0f, 100 + y * 4.0f));
    for (bool all : {false, true}) {
        TFloatPointListTool(grid).CalcSpacing(sx, sy, 1.5f, all);
        EXPECT_FLOAT_EQ(sx, 4) << all;
        EXPECT_EQ(sx, sy);
    }
    // Without a positive scale there are no buckets and no estimate.
    for (float scale : {0.0f, -1.0f, NAN}) {
        TFloatPointListTool(grid).CalcSpacing(sx, sy, scale, false);
        EXPECT_EQ(sx, 0) << scale;
    }
}

TEST(AnsiStringList, LinesAndIndices)
{
    TAnsiStringList list;
    // Get at −1 returns an empty string, while Get at 0 on an empty list throws with the index in
    // its message. Put at −1 throws as well.
    EXPECT_EQ(list.Get(-1), "");
    try {
        list.Get(0);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    EXPECT_THROW(list.Put(-1, "x"), EListError);

    struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {{std::string("a\r\nb"), {"a", "b"}},
                 {std::string("a\rb\n"), {"a", "b"}},
                 {std::string("a\n\nb"), {"a", "", "b"}},
                 {std::string("a\0b", 3), {"a"}},
                 {std::string(""), {}}};
    for (const auto& c : cases) {
        list.SetText(c.text);
        ASSERT_EQ(list.Count(), int32_t(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(list.Get(int32_t(i)), c.lines[i]);
    }
    list.SetText("x\ny");
    // Every line, the last included, is written with CR LF.
    EXPECT_EQ(list.GetText(), "x\r\ny\r\n");
    EXPECT_EQ(list.IndexOf("y"), 1);
    // The search starts at index 1, so "x" at index 0 is not found.
    EXPECT_EQ(list.IndexOfFrom("x", 1), -1);
    // Adding the list to itself copies its two original lines once, giving four.
    EXPECT_EQ(list.AddStrings(list), 2);
    EXPECT_EQ(list.GetText(), "x\r\ny\r\nx\r\ny\r\n");
    list.SetCount(1);
    EXPECT_EQ(list.GetText(), "x\r\n");
    // Capacity 0 also drops every line.
    list.SetCapacity(0);
    EXPECT_EQ(list.Count(), 0);

    // Growth: 32 at a time up to 64, then by half.
    TAnsiStringList grow;
    // Capacity goes 32, 64, 96 (64 + 32), then 144 (96 + 48) on the 97th line.
    for (int i = 0; i < 97; ++i)
        grow.Add("l");
    EXPECT_EQ(grow.Capacity(), 96 + 48);
}

TEST(AnsiStringList, SavesCrLfAndExpandsARecordOnce)
{
    std::string file = UniqueUserFileName("lines", ".txt");
    TAnsiStringList empty;
    // An empty list writes an empty file.
    empty.SaveToFile(file);
    EXPECT_EQ(FileSizeOf(file), 0);
    TAnsiStringList two;
    two.SetText("a\nb");
    two.SaveToFile(file);
    TFileStream in(file, fmOpenRead);
    TAnsiStringList back;
    back.LoadFromStream(in);
    EXPECT_EQ(back.GetText(), "a\r\nb\r\n");
    // "a\r\nb\r\n" is 6 bytes.
    EXPECT_EQ(FileSizeOf(file), 6);
    DeleteFile(file);

    TAnsiStringListVector records;
    // Each record is added as raw text. Items returns its lines as an editable list.
    records.Add("  0\r\nLINE\r\n");
    records.Add("  0\r\nCIRCLE\r\n");
    TAnsiStringList& first = records.Items(1);
    first.Put(1, "changed");
    // A second Items call returns the same list, so the edit made through the first reference is
    // still there.
    EXPECT_EQ(records.Items(1).Get(1), "changed");  // not expanded again
    EXPECT_EQ(records.Items(0).Get(1), "LINE");
    // Only indices 0 and 1 exist.
    EXPECT_THROW(records.Items(2), EListError);
}
