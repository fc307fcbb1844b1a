// The chip table: LED driver chips by the 64-bit key of their name, with the
// numeric code the controller configuration carries. Read once at start-up
// from "CtrlType.ini" beside the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"

namespace glimora {

GLIMORA_EXCEPTION(EChipTableError, Exception);

struct TICDataRec {
    int32_t Code = 0;
    std::string Name;
};

// Builds the table from "CtrlType.ini" in the program folder. A missing or
// unreadable file, or a chip code that is no decimal integer, raises
// EChipTableError; the table is then empty, so every lookup reports no chip.
void LoadChipTable();
void LoadChipTableFromFile(const std::string& FileName);
void FreeChipTable();

// MurmurHash64B (multiplier 0x5BD1E995, shift 24) with the final multiply of
// the tail always applied, even after an empty tail, which the stored chip
// keys and project identifiers depend on. The seed's low 32 bits start the
// first half, its high 32 bits the second; the result is first half << 32 |
// second half.
uint64_t MurmurHash64B(const void* Data, size_t Length, uint64_t Seed);
// MurmurHash64B of the trimmed name's code page 936 bytes, seed 0xEE6B27EB.
int64_t ChipKeyOf(std::string_view Name);
// -1 for key 0 and for keys not in the table.
int32_t ChipCodeOfKey(int64_t Key);
// Empty for keys not in the table.
std::string ChipNameOfKey(int64_t Key);

// The chip file format, shared with the chip menus: the file's lines as
// UTF-8 (a byte-order mark selects UTF-8 or UTF-16, otherwise the text is
// code page 936), and one line split at commas outside quotes, empty pieces dropped.
// A file larger than kMaxChipFileBytes, like one that cannot be read, raises
// EChipTableError naming the file and the reason.
inline constexpr int64_t kMaxChipFileBytes = int64_t(1) << 20;
std::vector<std::string> ReadChipFileLines(const std::string& FileName);
std::vector<std::string> SplitChipLine(std::string_view Line);

}  // namespace glimora
