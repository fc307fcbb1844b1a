/*
 * Reads, edits and stores the ten-byte play commands of a schedule file, and turns them into grid
 * text. The kind byte at Bytes[0] decides where the time fields and the name field start, so each
 * accessor asks Kind() first and then uses the header's offsets. A record's kind must therefore be
 * set before its time or name is written. Names are kept as code page 936 bytes and converted to
 * and from UTF-8 only at the edges. Files are read and written as bare records back to back.
 */
#include "wiring/PlayListUnit.h"

#include <algorithm>

#include "platform/Classes.h"
#include "platform/FileReplace.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

namespace glimora {

int32_t TTimeRec::Kind() const
{
    // A zero-filled fresh record has a zero kind byte, so it reads as a time command.
    switch (Bytes[0]) {
    case 'D': return tkDate;
    case 'W': return tkWeekday;
    default: return tkTime;
    }
}

char TTimeRec::KindChar(int32_t Kind)
{
    switch (Kind) {
    case tkDate: return 'D';
    case tkWeekday: return 'W';
    // An unknown kind is stored as 'H', which Kind() reads back as a time command.
    default: return 'H';
    }
}

void TTimeRec::SetTime(uint8_t Hour, uint8_t Minute)
{
    // Example: a date command puts the hour at byte 3 and the minute at byte 4, a weekday command
    // at 2 and 3, a time command at 1 and 2.
    size_t at = TimeOffset(Kind());
    Bytes[at] = Hour;
    Bytes[at + 1] = Minute;
}

std::string TTimeRec::FileNameBytes() const
{
    int32_t kind = Kind();
    auto first = Bytes.begin() + NameOffset(kind);
    // A name that fills its whole field has no closing zero, so the search runs to Bytes.end().
    return std::string(first, std::find(first, Bytes.end(), uint8_t(0)));
}

std::string TTimeRec::FileName() const { return AnsiToUtf8(FileNameBytes()); }

namespace {

// Code page 936 keeps ASCII in one byte and everything else in two, led by a
// byte of 0x81 or more; cutting before such a lead never splits a character.
size_t CutAtCharacter(std::string_view Ansi, size_t Max)
{
    size_t at = 0;
    while (at < Ansi.size()) {
        // Example with Max 5 on "ab" followed by two two-byte characters: widths 1, 1, 2 bring at
        // to 4, and the next character would end at 6, so the cut is 4.
        size_t width = uint8_t(Ansi[at]) >= 0x81 ? 2 : 1;
        if (at + width > Max)
            break;
        at += width;
    }
    // A trailing lead byte with no second byte can push at one past the end; the min clamps it
    // back.
    return std::min(at, Ansi.size());
}

}  // namespace

void TTimeRec::StoreFileName(std::string_view Utf8Name)
{
    int32_t kind = Kind();
    size_t offset = NameOffset(kind);
    // The field is cleared first so a shorter name leaves none of the old bytes behind. NameOffset
    // depends on the current kind, so SetKind must come before this call.
    std::fill(Bytes.begin() + offset, Bytes.end(), uint8_t(0));
    std::string ansi = Utf8ToAnsi(Utf8Name);
    size_t n = CutAtCharacter(ansi, NameLength(kind));
    std::copy_n(ansi.begin(), n, Bytes.begin() + offset);
}

size_t AnsiNameLength(std::string_view Utf8Name) { return Utf8ToAnsi(Utf8Name).size(); }

std::string WeekdayName(int32_t Code)
{
    // Index 0 takes SWeek7 because weekday code 0 is Sunday.
    static const TLangString names[7] = {SWeek7, SWeek1, SWeek2, SWeek3, SWeek4, SWeek5, SWeek6};
    return Code >= 0 && Code < 7 ? LangStr(names[Code]) : "";
}

std::array<std::string, 6> TimeRecCells(const TTimeRec& Rec, int32_t Row)
{
    std::array<std::string, 6> cells;
    int32_t kind = Rec.Kind();
    cells[0] = std::to_string(Row);
    // Only date and weekday commands fill cells[2]; for time commands it stays empty.
    cells[1] = LangStr(kind == tkDate ? SDayCommand : kind == tkWeekday ? SWeekCommand : STimeCommand);
    if (kind == tkDate)
        cells[2] = Format(LangStr(STimeDay), {int64_t(Rec.Month()), int64_t(Rec.Day())});
    else if (kind == tkWeekday)
        cells[2] = WeekdayName(Rec.Weekday());
    // Hour and minute are not zero-padded, so 9 and 5 show as "9:5".
    cells[3] = std::to_string(Rec.Hour()) + ":" + std::to_string(Rec.Minute());
    cells[4] = Rec.FileName();
    cells[5] = std::to_string(Rec.Brightness());
    return cells;
}

std::vector<TTimeRec> LoadPlayList(const std::string& FileName)
{
    TMemoryStream bytes;
    bytes.LoadFromFile(FileName);
    // Integer division drops a short tail: a 25-byte file gives two records, and its last five
    // bytes are ignored.
    std::vector<TTimeRec> records(size_t(bytes.Size()) / TTimeRec::Size);
    for (size_t i = 0; i < records.size(); ++i)
        std::copy_n(bytes.Memory() + i * TTimeRec::Size, TTimeRec::Size, records[i].Bytes.begin());
    return records;
}

void SavePlayList(const std::string& FileName, std::span<const TTimeRec> Records)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(Records.size() * TTimeRec::Size);
    for (const TTimeRec& r : Records)
        bytes.insert(bytes.end(), r.Bytes.begin(), r.Bytes.end());
    // An empty span writes zero bytes, so the file ends up empty.
    ReplaceFileContents(FileName, bytes.data(), bytes.size());
}

}  // namespace glimora
