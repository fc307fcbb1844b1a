// The pin map of an LED tube's control chip, as the LED type editor stores it:
// which colour channel ("R1", "G1", "B1", "R2" ...) each output pin drives.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"

namespace glimora {

GLIMORA_EXCEPTION(ELEDTypeFormat, EReadError);

constexpr uint32_t LEDTypeMagic = 43605;  // 55 AA 00 00 on disk
constexpr int32_t LEDTypeMaxPins = 65535; // the stored count is 16 bits
constexpr const char* LEDTypeDefaultFile = "default.qdp";

// "R1", "G1", "B1" ... "R16", "G16", "B16": index (n - 1) * 3 + 0, 1, 2, the
// same channel index a pin text gives with three channels per group.
const std::vector<std::string>& LEDChannelNames();
// The index of an upper-case channel name, -1 when it is none.
int32_t LEDChannelIndex(std::string_view Name);

// Pins written in one piece; more than LEDTypeMaxPins raises EWriteError, and
// so does a failed write, which leaves any older file as it was.
void SaveLEDTypeFile(const std::string& FileName, std::span<const int32_t> Pins);
// Raises ELEDTypeFormat for a wrong magic or a file shorter than its pins,
// EFOpenError when it cannot be opened.
std::vector<int32_t> LoadLEDTypeFile(const std::string& FileName);

// The inverse permutation: the result holds i at position Pins[i]. Pins that
// are -1 or point outside the map leave their slot at -1.
std::vector<int32_t> ReversePins(std::span<const int32_t> Pins);

}  // namespace glimora
