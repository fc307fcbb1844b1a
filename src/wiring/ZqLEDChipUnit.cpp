/*
 * Lookup helpers shared by the controllers: the model table indexed by controller code, the legacy
 * chip-code table, colour-order suffixes, and counts over section kinds and index lists.
 * ControllerModel and LegacyChipCode check their index first and fall back to an empty model or 0
 * instead of reading past their tables. ActivePinSets is a global pointer that stays null until it
 * is set.
 */
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

TRGBDatas* ActivePinSets = nullptr;

int32_t PixelByteCount(const TArrayofPixelRGBType& Kinds)
{
    int32_t n = 0;
    // Example: kinds RGB, RGBW and RW give 3 + 4 + 1 = 8 bytes; a kind not named in the switch
    // adds nothing.
    for (TPixelRGBType k : Kinds) {
        switch (k) {
        case ptRGB: n += 3; break;
        case ptRGBW: n += 4; break;
        case ptRW:
        case ptRY: n += 1; break;
        }
    }
    return n;
}

int32_t CountValidIndexes(const TIntegerArray& Indexes)
{
    int32_t n = 0;
    // Only -1 is skipped; any other value, negative or not, is counted.
    for (int32_t i : Indexes)
        if (i != -1)
            ++n;
    return n;
}

namespace {

// Masters (8, 9, 10, 25) carry no ports of their own; 26 and 27 are the
// sub-controller models of a Rova25 master and show the names of 15 and 17.
constexpr TControllerModel Models[MaxModelType + 1] = {
    {"", 0, 0, false},          {"Rova01", 1, 2048, false}, {"Rova02", 1, 1024, false},
    {"Rova03", 4, 512, false},  {"Rova04", 2, 1024, false}, {"Rova05", 4, 1024, false},
    {"Rova06", 8, 1024, false}, {"Rova07", 12, 1024, false}, {"Rova08", 0, 0, true},
    {"Rova09", 0, 0, true},     {"Rova10", 0, 0, true},     {"Rova11", 4, 512, false},
    {"Rova12", 2, 1024, false}, {"Rova13", 1, 2048, false}, {"Rova14", 8, 512, false},
    {"Rova15", 8, 512, false},  {"Rova16", 4, 1024, false}, {"Rova17", 8, 1024, false},
    {"Rova18", 1, 1024, false}, {"Rova19", 0, 0, false},    {"Rova20", 8, 512, false},
    {"Rova21", 8, 512, false},  {"Rova22", 8, 1024, false}, {"Rova23", 16, 512, false},
    {"", 0, 0, false},          {"Rova25", 0, 0, true},     {"Rova15", 8, 512, false},
    {"Rova17", 8, 1024, false}, {"Rova28", 0, 0, false},    {"Rova29", 8, 512, false},
    {"Rova30", 16, 512, false}, {"Rova31", 8, 2048, false}, {"Rova32", 24, 512, false},
    {"Rova33", 2, 2048, false},
};

// The empty model that out-of-range codes get; it is a static constant because ControllerModel
// returns a reference.
constexpr TControllerModel NoModel = {"", 0, 0, false};

constexpr int32_t LegacyChipCodes[77] = {
    0,  1,  3,  2,  4,  4,  5,  6,  7,  8,  6,  7,  8,  9,  10, 11, 12, 13, 13, 14,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 24, 25, 24, 25, 26, 27, 28, 29, 29,
    30, 11, 12, 33, 34, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
    63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 80, 81, 88, 96,
};

}  // namespace

const TControllerModel& ControllerModel(int Code)
{
    // Codes below 0 or above 33 give NoModel; inside the table, code 24 also has an empty entry.
    if (Code < 0 || Code > MaxModelType)
        return NoModel;
    return Models[Code];
}

int32_t LegacyChipCode(int32_t Index)
{
    // An index from a damaged or newer file has no entry; 0 keeps the
    // configuration's one byte per block well defined.
    if (Index < 0 || Index >= int32_t(std::size(LegacyChipCodes)))
        return 0;
    return LegacyChipCodes[Index];
}

const char* ColorOrderSuffix(int32_t Order)
{
    // Order 6 gives plain RGB; 0 and anything above 6 give an empty suffix.
    switch (Order) {
    case 1: return "RBG";
    case 2: return "GRB";
    case 3: return "GBR";
    case 4: return "BRG";
    case 5: return "BGR";
    case 6: return "RGB";
    default: return "";
    }
}

}  // namespace glimora
