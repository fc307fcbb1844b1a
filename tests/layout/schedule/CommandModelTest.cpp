/*
 * Tests for the schedule command model, which turns dialog input into time records. In add mode
 * Confirm builds one record per named date row, or per ticked weekday row, and rejects names that
 * are missing or too long. In edit mode, set by SetRecord, ShowRecord fills the input from the
 * record, and Confirm cuts an overlong name without a message and marks the outcome as a
 * replacement.
 */
#include <gtest/gtest.h>

#include "layout/schedule/CommandModel.h"

using namespace glimora;

namespace {

// Row r holds r+1, 10+r, r, 30+r, with no name, and brightness is 60. Each record's bytes can then
// be traced back to its row.
TCommandInput Input(int32_t kind)
{
    TCommandInput in;
    in.Kind = kind;
    in.Brightness = 60;
    for (int r = 0; r < CommandRowCount; ++r)
        in.Rows[size_t(r)] = {uint8_t(r + 1), uint8_t(10 + r), uint8_t(r), uint8_t(30 + r), ""};
    return in;
}

TCommandModel AddMode(const TCommandInput& in)
{
    TCommandModel m;
    m.ResetForAdd(in);
    return m;
}

}  // namespace

TEST(CommandModel, DateRowsBecomeCommandsInRowOrder)
{
    TCommandInput in = Input(tkDate);
    in.Rows[0].FileName = "A1";
    in.Rows[3].FileName = "B2";
    TCommandModel m = AddMode(in);
    TCommandOutcome out = m.Confirm(in);
    ASSERT_EQ(out.Problem, TCommandProblem::None);
    EXPECT_FALSE(out.Replace);
    ASSERT_EQ(out.Records.size(), 2u);
    const TTimeRec& a = out.Records[0];
    const TTimeRec& b = out.Records[1];
    // The record is the kind 'D', row 0's four fields, brightness 60, then the name padded with
    // zeros.
    EXPECT_EQ(std::vector<uint8_t>(a.Bytes.begin(), a.Bytes.end()),
              (std::vector<uint8_t>{'D', 1, 10, 0, 30, 60, 'A', '1', 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(b.Bytes.begin(), b.Bytes.end()),
              (std::vector<uint8_t>{'D', 4, 13, 3, 33, 60, 'B', '2', 0, 0}));
}

TEST(CommandModel, TickedWeekdaysUseTheirOwnRows)
{
    TCommandInput in = Input(tkWeekday);
    in.Weekdays[0] = true;  // Monday, row 0
    in.Weekdays[6] = true;  // Sunday, row 6
    in.Rows[0].FileName = "MON";
    in.Rows[6].FileName = "SUN";
    in.Rows[2].FileName = "WED";  // not ticked: no command
    TCommandModel m = AddMode(in);
    TCommandOutcome out = m.Confirm(in);
    ASSERT_EQ(out.Records.size(), 2u);
    // Ticked days produce records in row order. Monday (row 0) is stored as weekday 1 and Sunday
    // (row 6) as weekday 0. The hour and minute come from that day's own row, here 0:30 and 6:36.
    EXPECT_EQ(out.Records[0].Weekday(), 1);
    EXPECT_EQ(out.Records[0].Hour(), 0);
    EXPECT_EQ(out.Records[0].Minute(), 30);
    EXPECT_EQ(out.Records[0].FileName(), "MON");
    EXPECT_EQ(out.Records[1].Weekday(), 0);
    EXPECT_EQ(out.Records[1].Hour(), 6);
    EXPECT_EQ(out.Records[1].Minute(), 36);
    EXPECT_EQ(out.Records[1].FileName(), "SUN");
    EXPECT_EQ(out.Records[1].Brightness(), 60);

    // A ticked day whose row has no name still gets its command, with no name.
    in.Weekdays[4] = true;
    out = m.Confirm(in);
    ASSERT_EQ(out.Records.size(), 3u);
    // The new Friday record (weekday 5) falls between Monday and Sunday.
    EXPECT_EQ(out.Records[1].Weekday(), 5);
    EXPECT_EQ(out.Records[1].FileName(), "");
}

TEST(CommandModel, NameChecksInAddMode)
{
    struct Case {
        int32_t kind;
        int row;
        const char* name;
        TCommandProblem problem;
        int32_t max;
    } cases[] = {
        {tkDate, 0, "", TCommandProblem::NoFileName, 4},
        {tkDate, 0, "ABCDE", TCommandProblem::NameTooLong, 4},
        {tkDate, 0, "测试", TCommandProblem::None, 0},
        {tkDate, 3, "测试文", TCommandProblem::NameTooLong, 4},
        {tkWeekday, 3, "测试文", TCommandProblem::NameTooLong, 5},
        {tkWeekday, 0, "ABCDE", TCommandProblem::None, 0},
        {tkTime, 3, "测试文", TCommandProblem::None, 0},
        {tkTime, 5, "ABCDEFG", TCommandProblem::NameTooLong, 6},
    };
    for (const Case& c : cases) {
        TCommandInput in = Input(c.kind);
        in.Rows[0].FileName = "A";
        // Row 0 gets a name only when the case does not test it, so only the row under test can
        // fail.
        if (c.row != 0 || c.name[0] == '\0')
            in.Rows[0].FileName.clear();
        in.Rows[size_t(c.row)].FileName = c.name;
        if (c.kind == tkWeekday)
            in.Weekdays[size_t(c.row)] = true;
        TCommandModel m = AddMode(in);
        TCommandOutcome out = m.Confirm(in);
        EXPECT_EQ(out.Problem, c.problem) << c.kind << " " << c.name;
        if (c.problem != TCommandProblem::None) {
            EXPECT_EQ(out.MaxLength, c.max);
            EXPECT_TRUE(out.Records.empty());
        } else {
            ASSERT_EQ(out.Records.size(), 1u);
            EXPECT_EQ(out.Records[0].FileName(), c.name);
        }
    }
}

TEST(CommandModel, EditModeCutsWithoutAMessageAndReplaces)
{
    TTimeRec rec;
    rec.SetKind(tkWeekday);
    rec.SetWeekday(0);
    rec.SetTime(20, 30);
    rec.SetBrightness(100);
    rec.StoreFileName("ABCDE");

    TCommandModel m;
    m.SetRecord(rec);
    EXPECT_TRUE(m.EditMode());
    TCommandInput in = Input(tkDate);
    in.Rows[4].FileName = "OLD";
    // The record's weekday 0 ticks Sunday only, yet the hour, minute and name land in row 0. The
    // other rows' names are cleared.
    m.ShowRecord(in);
    EXPECT_EQ(in.Kind, tkWeekday);
    EXPECT_EQ(in.Weekdays, (std::array<bool, 7>{false, false, false, false, false, false, true}));
    EXPECT_EQ(in.Rows[0].Hour, 20);
    EXPECT_EQ(in.Rows[0].Minute, 30);
    EXPECT_EQ(in.Rows[0].FileName, "ABCDE");
    EXPECT_EQ(in.Brightness, 100);
    EXPECT_EQ(in.Rows[4].FileName, "");

    in.Kind = tkDate;
    in.Rows[0].FileName = "测试文";
    TCommandOutcome out = m.Confirm(in);
    EXPECT_EQ(out.Problem, TCommandProblem::None);
    EXPECT_TRUE(out.Replace);
    ASSERT_EQ(out.Records.size(), 1u);
    EXPECT_EQ(out.Records[0].Kind(), tkDate);
    // "测试文" exceeds the date limit of 4 and is cut to "测试" without a problem being reported.
    EXPECT_EQ(out.Records[0].FileName(), "测试");
}

TEST(CommandModel, WeekdayByteStaysWhenNoDayIsTicked)
{
    TTimeRec rec;
    rec.SetKind(tkWeekday);
    rec.SetWeekday(3);
    TCommandModel m;
    m.SetRecord(rec);
    TCommandInput in = Input(tkWeekday);
    in.Rows[0].FileName = "X";
    // With no day ticked, BuildRecord keeps the record's weekday byte, 3.
    m.BuildRecord(in);
    EXPECT_EQ(m.Record().Weekday(), 3);
    EXPECT_EQ(TCommandModel::WeekdayRow(0), 6);
    EXPECT_EQ(TCommandModel::WeekdayRow(1), 0);
    // An out-of-range weekday such as 7 maps to row -1.
    EXPECT_EQ(TCommandModel::WeekdayRow(7), -1);
    EXPECT_EQ(TCommandModel::RowWeekday(6), 0);
    EXPECT_EQ(TCommandModel::RowWeekday(0), 1);
}
