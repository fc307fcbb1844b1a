// Play commands of an SD-card controller and the schedule file the card reads
// them from. A command is ten bytes whose layout depends on its kind byte;
// the file is nothing but the commands back to back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glimora {

// Kinds as the editors number them; the stored byte is KindChar(kind).
enum : int32_t { tkDate = 0, tkWeekday = 1, tkTime = 2 };

struct TTimeRec {
    static constexpr size_t Size = 10;
    std::array<uint8_t, Size> Bytes{};

    // 'D' date, 'W' weekday; every other byte is read as a time command.
    int32_t Kind() const;
    void SetKind(int32_t Kind) { Bytes[0] = uint8_t(KindChar(Kind)); }

    // Date commands only.
    uint8_t Month() const { return Bytes[1]; }
    uint8_t Day() const { return Bytes[2]; }
    void SetDate(uint8_t Month, uint8_t Day) { Bytes[1] = Month, Bytes[2] = Day; }
    // Weekday commands only: 0 Sunday, 1 Monday ... 6 Saturday.
    uint8_t Weekday() const { return Bytes[1]; }
    void SetWeekday(uint8_t Code) { Bytes[1] = Code; }

    uint8_t Hour() const { return Bytes[TimeOffset(Kind())]; }
    uint8_t Minute() const { return Bytes[TimeOffset(Kind()) + 1]; }
    void SetTime(uint8_t Hour, uint8_t Minute);
    uint8_t Brightness() const { return Bytes[TimeOffset(Kind()) + 2]; }
    void SetBrightness(uint8_t Value) { Bytes[TimeOffset(Kind()) + 2] = Value; }

    // The stored name bytes (code page 936) up to the first zero or the field's end.
    std::string FileNameBytes() const;
    // The name as UTF-8; bytes that do not decode become '?'.
    std::string FileName() const;
    // Zero-fills the field, then copies Name in code page 936, cut at the last
    // whole character that fits.
    void StoreFileName(std::string_view Utf8Name);

    static char KindChar(int32_t Kind);
    // Offset of the hour byte; minute and brightness follow it.
    static size_t TimeOffset(int32_t Kind) { return Kind == tkDate ? 3 : Kind == tkWeekday ? 2 : 1; }
    // Length of the name field, which fills the record to its end.
    static size_t NameLength(int32_t Kind) { return Kind == tkDate ? 4 : Kind == tkWeekday ? 5 : 6; }
    static size_t NameOffset(int32_t Kind) { return Size - NameLength(Kind); }

    bool operator==(const TTimeRec&) const = default;
};

// Bytes a UTF-8 name takes in code page 936.
size_t AnsiNameLength(std::string_view Utf8Name);

// "星期日" ... "星期六" for 0 to 6, empty for any other code.
std::string WeekdayName(int32_t Code);

// The six cells of grid row Row (from 1) showing Rec: number, kind, date or
// weekday, time, file name, brightness. Never raises, whatever the bytes.
std::array<std::string, 6> TimeRecCells(const TTimeRec& Rec, int32_t Row);

// The records of a schedule file, a shorter tail ignored. Raises EFOpenError
// when the file cannot be opened and EReadError when it cannot be read.
std::vector<TTimeRec> LoadPlayList(const std::string& FileName);
// Writes the records back to back, also none, replacing the file only once
// all bytes are written. Raises EFCreateError or EWriteError.
void SavePlayList(const std::string& FileName, std::span<const TTimeRec> Records);

}  // namespace glimora
