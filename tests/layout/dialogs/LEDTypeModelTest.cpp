/*
 * Checks TLEDTypeModel's static helpers without any widget: which counts rebuild the boxes, how
 * count text is parsed, the layout numbers for a count, how memo lines turn into box selections,
 * and how box selections turn back into pins. The numbers match the form tests, which see the same
 * layout and selections on screen.
 */
#include <gtest/gtest.h>

#include "layout/dialogs/LEDTypeModel.h"

using namespace glimora;

TEST(LEDTypeModel, WhichCountsRebuildTheBoxes)
{
    for (int32_t n : {3, 4, 6, 8, 9, 12, 128})
        EXPECT_TRUE(TLEDTypeModel::AcceptsCount(n)) << n;
    for (int32_t n : {0, 5, 7, 10, 129, 132})
        EXPECT_FALSE(TLEDTypeModel::AcceptsCount(n)) << n;
    EXPECT_EQ(TLEDTypeModel::ParseCount(" 12 "), 12);
    // Negative and non-numeric text both give 0, which AcceptsCount rejects.
    EXPECT_EQ(TLEDTypeModel::ParseCount("-4"), 0);
    EXPECT_EQ(TLEDTypeModel::ParseCount("abc"), 0);

    // Twelve pins need two rows of eight, so 16 boxes with the first 12 enabled.
    TPinBoxLayout l = TLEDTypeModel::Layout(12);
    EXPECT_EQ(l.Rows, 2);
    EXPECT_EQ(l.Boxes, 16);
    EXPECT_EQ(l.Enabled, 12);
    EXPECT_EQ(l.RangeHeight, 84);
    EXPECT_EQ(l.Width, 515);
    TPinBoxGeometry g = TLEDTypeModel::BoxGeometry(9);
    EXPECT_EQ(g.Left, 70);
    EXPECT_EQ(g.Top, 42);
    EXPECT_EQ(g.Width, 50);
    EXPECT_EQ(g.Height, 21);
}

TEST(LEDTypeModel, TypedNamesSelectClearOrStop)
{
    std::vector<std::string> lines = {" g2 ", "Q", "", "b16"};
    // The second argument is the pin count and the third the number of boxes. " g2 " is trimmed to
    // index 4, Q and the empty line clear their boxes, and b16 is 15 * 3 + 2 = 47, the last entry.
    TMemoOutcome out = TLEDTypeModel::ParseMemo(lines, 4, 4);
    EXPECT_FALSE(out.BadLine);
    ASSERT_EQ(out.Selections.size(), 4u);
    EXPECT_EQ(out.Selections[0].Index, 4);
    EXPECT_EQ(out.Selections[1].Index, -1);
    EXPECT_EQ(out.Selections[2].Index, -1);
    EXPECT_EQ(out.Selections[3].Index, 47);

    lines = {"r1", "Q5", "b1"};
    out = TLEDTypeModel::ParseMemo(lines, 4, 4);
    EXPECT_TRUE(out.BadLine);
    ASSERT_EQ(out.Selections.size(), 1u);  // the lines before it still count

    lines = {"中"};  // one character, though three bytes
    // Length is counted in characters, so this line counts as a single character, not a bad line.
    EXPECT_FALSE(TLEDTypeModel::ParseMemo(lines, 4, 4).BadLine);

    lines = {"r1", "g1", "b1"};
    EXPECT_TRUE(TLEDTypeModel::ParseMemo(lines, 1, 4).Selections.empty());  // more lines than count + 1
    EXPECT_EQ(TLEDTypeModel::ParseMemo(lines, 4, 2).Selections.size(), 2u);  // beyond the last box
}

TEST(LEDTypeModel, PinsWithoutABoxAreNone)
{
    std::vector<int32_t> boxes = {0, 1, 2};
    EXPECT_EQ(TLEDTypeModel::ReadPins(4, boxes), (std::vector<int32_t>{0, 1, 2, -1}));
    // Pins beyond the boxes are padded with -1, and the list is cut to the count.
    EXPECT_EQ(TLEDTypeModel::ReadPins(2, boxes), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(TLEDTypeModel::ReadPins(4, {}), (std::vector<int32_t>{-1, -1, -1, -1}));
    // The pin list is capped at 65535 entries however large the count.
    EXPECT_EQ(TLEDTypeModel::ReadPins(1000000, boxes).size(), 65535u);
}
