// What the play-command editor does with its rows, without the widgets: the
// current record, add and edit mode, and the checks that turn the rows into
// commands or into a reason to keep the editor open.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wiring/PlayListUnit.h"

namespace glimora {

constexpr int32_t CommandRowCount = 7;

struct TCommandRow {
    uint8_t Month = 1;
    uint8_t Day = 1;
    uint8_t Hour = 0;
    uint8_t Minute = 0;
    std::string FileName;  // UTF-8, without ".dat"
};

// The editor's controls as values.
struct TCommandInput {
    int32_t Kind = tkDate;
    uint8_t Brightness = 100;
    std::array<TCommandRow, CommandRowCount> Rows;
    // Monday first, Sunday last; box i belongs to row i.
    std::array<bool, CommandRowCount> Weekdays{};
};

enum class TCommandProblem { None, NoFileName, NameTooLong };

struct TCommandOutcome {
    TCommandProblem Problem = TCommandProblem::None;
    int32_t MaxLength = 0;  // for NameTooLong
    bool Replace = false;   // edit mode: the one record replaces the selected one
    std::vector<TTimeRec> Records;
};

class TCommandModel {
public:
    static int32_t MaxNameLength(int32_t Kind);
    // Row (and weekday box) r stands for weekday code r + 1, the last for Sunday (0).
    static uint8_t RowWeekday(int32_t Row) { return uint8_t(Row == CommandRowCount - 1 ? 0 : Row + 1); }
    // The row of a weekday code, -1 for a code that names no day.
    static int32_t WeekdayRow(int32_t Code);
    static void StoreFileName(TTimeRec& Rec, std::string_view Name) { Rec.StoreFileName(Name); }

    // Add mode, the current record built from Input.
    void ResetForAdd(const TCommandInput& Input);
    // Edit mode with Rec as the current record.
    void SetRecord(const TTimeRec& Rec);
    // Puts the current record into Input as the editor shows it: row 0 gets
    // its date or weekday, time, name and brightness, rows 1 to 6 lose their names.
    void ShowRecord(TCommandInput& Input) const;
    // The current record from row 0 of Input.
    void BuildRecord(const TCommandInput& Input);
    // The commands that confirming makes, or the problem that stops it.
    TCommandOutcome Confirm(const TCommandInput& Input);

    const TTimeRec& Record() const { return FRecord; }
    bool EditMode() const { return FEditMode; }

private:
    TCommandProblem CheckNames(const TCommandInput& Input) const;

    TTimeRec FRecord;
    bool FEditMode = false;
};

}  // namespace glimora
