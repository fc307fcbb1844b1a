// The lookup tables a port's bytes pass through on their way to the SD card:
// the fixed gamma table and the user's custom curve.
#pragma once

#include <cstdint>
#include <vector>

namespace glimora {

// Monotonic, 0 -> 0 and 255 -> 255; carried as values, it follows no single power law.
extern const uint8_t FixedGammaTable[256];

// Sizes Table to 256 entries and fills entries 1 to 255 from the curve
// (Gamma below 1.1: a straight line). Entry 0 keeps its value, which is 0
// for a new table.
void BuildGammaTable(uint8_t Low, uint8_t High, std::vector<uint8_t>& Table, float Gamma);

}  // namespace glimora
