/*
 * Keeps one TTimeRec as the current record and converts between it and the editor's rows, in add
 * mode or edit mode. SetRecord and ShowRecord carry a stored record to the rows; BuildRecord and
 * Confirm carry the rows back. In add mode Confirm makes one record for each used row, in edit
 * mode one record that replaces the selected one.
 */
#include "layout/schedule/CommandModel.h"

namespace glimora {

int32_t TCommandModel::MaxNameLength(int32_t Kind) { return int32_t(TTimeRec::NameLength(Kind)); }

int32_t TCommandModel::WeekdayRow(int32_t Code)
{
    // Inverse of RowWeekday: code 0, Sunday, maps to the last row, 6, and codes 1 to 6 to rows 0
    // to 5; code 3 gives row 2, and RowWeekday(2) gives 3 again.
    if (Code == 0)
        return CommandRowCount - 1;
    return Code >= 1 && Code < CommandRowCount ? Code - 1 : -1;
}

void TCommandModel::ResetForAdd(const TCommandInput& Input)
{
    // BuildRecord changes the existing record in place, so fields the input does not set, such as
    // the date under weekday kind, keep their last values.
    BuildRecord(Input);
    FEditMode = false;
}

void TCommandModel::SetRecord(const TTimeRec& Rec)
{
    FRecord = Rec;
    FEditMode = true;
}

void TCommandModel::ShowRecord(TCommandInput& Input) const
{
    const int32_t kind = FRecord.Kind();
    Input.Kind = kind;
    TCommandRow& row = Input.Rows[0];
    if (kind == tkDate) {
        row.Month = FRecord.Month();
        row.Day = FRecord.Day();
    } else if (kind == tkWeekday) {
        // A code that names no day leaves every box clear.
        Input.Weekdays.fill(false);
        if (int32_t r = WeekdayRow(FRecord.Weekday()); r >= 0)
            Input.Weekdays[size_t(r)] = true;
    }
    row.Hour = FRecord.Hour();
    row.Minute = FRecord.Minute();
    row.FileName = FRecord.FileName();
    Input.Brightness = FRecord.Brightness();
    for (int32_t r = 1; r < CommandRowCount; ++r)
        Input.Rows[size_t(r)].FileName.clear();
}

void TCommandModel::BuildRecord(const TCommandInput& Input)
{
    const TCommandRow& row = Input.Rows[0];
    FRecord.SetKind(Input.Kind);
    // Time kind sets neither date nor weekday; those bytes keep what they held.
    if (Input.Kind == tkDate) {
        FRecord.SetDate(row.Month, row.Day);
    } else if (Input.Kind == tkWeekday) {
        // With no day ticked the byte keeps what it held.
        for (int32_t r = 0; r < CommandRowCount; ++r)
            if (Input.Weekdays[size_t(r)]) {
                FRecord.SetWeekday(RowWeekday(r));
                break;
            }
    }
    FRecord.SetTime(row.Hour, row.Minute);
    FRecord.SetBrightness(Input.Brightness);
    StoreFileName(FRecord, row.FileName);
}

// A name cut to fit would send the card looking for a file that does not
// exist, so every name that becomes a command must fit whole.
TCommandProblem TCommandModel::CheckNames(const TCommandInput& Input) const
{
    bool anyName = false;
    // The first check asks for a name in any of the seven rows, whatever the kind.
    for (const TCommandRow& row : Input.Rows)
        anyName = anyName || !row.FileName.empty();
    if (!anyName)
        return TCommandProblem::NoFileName;
    const size_t max = size_t(MaxNameLength(Input.Kind));
    for (int32_t r = 0; r < CommandRowCount; ++r) {
        // A row counts under weekday kind when its day is ticked and under the other kinds when it
        // has a name; only counted rows are measured, against the limit for the kind.
        const bool used = Input.Kind == tkWeekday ? Input.Weekdays[size_t(r)] : !Input.Rows[size_t(r)].FileName.empty();
        if (used && AnsiNameLength(Input.Rows[size_t(r)].FileName) > max)
            return TCommandProblem::NameTooLong;
    }
    return TCommandProblem::None;
}

TCommandOutcome TCommandModel::Confirm(const TCommandInput& Input)
{
    TCommandOutcome out;
    // Edit mode skips the name checks and uses row 0 alone.
    if (!FEditMode) {
        out.Problem = CheckNames(Input);
        if (out.Problem != TCommandProblem::None) {
            out.MaxLength = MaxNameLength(Input.Kind);
            return out;
        }
    }
    BuildRecord(Input);
    if (FEditMode) {
        out.Replace = true;
        out.Records.push_back(FRecord);
        return out;
    }
    for (int32_t r = 0; r < CommandRowCount; ++r) {
        const TCommandRow& row = Input.Rows[size_t(r)];
        // Each command starts as a copy of the record built from row 0, so it shares its kind and
        // brightness; date kind with names in rows 0 and 3 gives two records, each with its own
        // row's date, time and name.
        TTimeRec rec = FRecord;
        if (Input.Kind == tkWeekday) {
            if (!Input.Weekdays[size_t(r)])
                continue;
            rec.SetWeekday(RowWeekday(r));
        } else {
            if (row.FileName.empty())
                continue;
            if (Input.Kind == tkDate)
                rec.SetDate(row.Month, row.Day);
        }
        rec.SetTime(row.Hour, row.Minute);
        StoreFileName(rec, row.FileName);
        out.Records.push_back(rec);
    }
    return out;
}

}  // namespace glimora
