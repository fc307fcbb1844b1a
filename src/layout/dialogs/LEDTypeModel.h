// The rules of the LED type editor without its widgets: which pin counts
// rebuild the boxes and where the boxes go, how typed channel names select
// them, and how the boxes become pins.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glimora {

struct TPinBoxGeometry {
    int32_t Left, Top, Width, Height;
};

struct TPinBoxLayout {
    int32_t Rows = 0;
    int32_t Boxes = 0;    // Rows x 8
    int32_t Enabled = 0;  // the first boxes, one per pin
    int32_t RangeHeight = 0;
    int32_t Width = 515;
};

// Typing names selects item Index in box Box; -1 clears the box.
struct TPinSelection {
    int32_t Box;
    int32_t Index;
};

struct TMemoOutcome {
    std::vector<TPinSelection> Selections;  // applied in order
    bool BadLine = false;                   // a line named no channel: stop and warn
};

class TLEDTypeModel {
public:
    static constexpr int32_t BoxesPerRow = 8;
    static constexpr int32_t MaxPins = 128;

    // The pin count typed: not a number and below 0 both count as 0.
    static int32_t ParseCount(std::string_view Text);
    // Only counts of 1 to 128 that are multiples of 3 or 4 rebuild the boxes.
    static bool AcceptsCount(int32_t Count);
    static TPinBoxLayout Layout(int32_t Count);
    static TPinBoxGeometry BoxGeometry(int32_t Box);

    // Lines typed into the memo, against the count typed (Count) and the boxes
    // that have channel names (Boxes).
    static TMemoOutcome ParseMemo(std::span<const std::string> Lines, int32_t Count, int32_t Boxes);

    // Count pins from the boxes' selected indices; pins without a box are -1,
    // and the count never exceeds what the file can hold.
    static std::vector<int32_t> ReadPins(int32_t Count, std::span<const int32_t> BoxIndices);
};

}  // namespace glimora
