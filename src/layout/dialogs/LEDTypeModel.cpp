/*
 * Pure static rules of the LED type editor: parsing and checking the pin count, placing boxes,
 * turning typed lines into selections, and turning boxes into pins.
 */
#include "layout/dialogs/LEDTypeModel.h"

#include <algorithm>

#include "platform/SysUtils.h"
#include "wiring/LEDTypeUnit.h"

namespace glimora {

namespace {

// Counts UTF-8 code points by skipping continuation bytes; "红" is three bytes but one character.
size_t Characters(std::string_view Utf8)
{
    return size_t(std::count_if(Utf8.begin(), Utf8.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

}  // namespace

int32_t TLEDTypeModel::ParseCount(std::string_view Text)
{
    int64_t v = StrToIntDef(Trim(Text), 0);
    return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX));
}

bool TLEDTypeModel::AcceptsCount(int32_t Count)
{
    return Count >= 1 && Count <= MaxPins && (Count % 3 == 0 || Count % 4 == 0);
}

TPinBoxLayout TLEDTypeModel::Layout(int32_t Count)
{
    TPinBoxLayout l;
    l.Rows = (Count + BoxesPerRow - 1) / BoxesPerRow;
    l.Boxes = l.Rows * BoxesPerRow;
    l.Enabled = Count;
    l.RangeHeight = l.Rows * 32 + 20;
    return l;
}

TPinBoxGeometry TLEDTypeModel::BoxGeometry(int32_t Box)
{
    // Box 9 is in row 1, column 1: left 70, top 42.
    return {(Box % BoxesPerRow) * 60 + 10, (Box / BoxesPerRow) * 32 + 10, 50, 21};
}

TMemoOutcome TLEDTypeModel::ParseMemo(std::span<const std::string> Lines, int32_t Count, int32_t Boxes)
{
    TMemoOutcome out;
    // One extra line lets a trailing newline's empty line pass; more lines select nothing.
    if (int64_t(Lines.size()) > int64_t(Count) + 1)
        return out;
    for (size_t i = 0; i < Lines.size(); ++i) {
        std::string name = UpperCase(Trim(Lines[i]));
        int32_t index = LEDChannelIndex(name);
        // An unmatched name is bad only from two characters up; shorter ones pass with their
        // index.
        if (index < 0 && Characters(name) >= 2) {
            out.BadLine = true;
            return out;
        }
        if (int32_t(i) < Boxes)
            out.Selections.push_back({int32_t(i), index});
    }
    return out;
}

std::vector<int32_t> TLEDTypeModel::ReadPins(int32_t Count, std::span<const int32_t> BoxIndices)
{
    // A count of 0 gives no pins, and pins past LEDTypeMaxPins are dropped.
    std::vector<int32_t> pins(size_t(std::clamp(Count, 0, LEDTypeMaxPins)), -1);
    for (size_t i = 0; i < pins.size() && i < BoxIndices.size(); ++i)
        pins[i] = BoxIndices[i];
    return pins;
}

}  // namespace glimora
