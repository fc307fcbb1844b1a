// How much memory the system can still give the program, for the long imports
// that stop before they run it out.
#pragma once

#include <cstdint>
#include <functional>

namespace glimora {

// Bytes the system can hand out without swapping (MemAvailable); -1 when it
// does not say.
int64_t AvailableMemory();

// The imports stop below this.
constexpr int64_t ImportMemoryReserve = int64_t(300) << 20;

// True while at least Reserve bytes are available, or when the system does
// not say.
bool EnoughMemory(int64_t Reserve = ImportMemoryReserve);

// Replaces the system's answer (tests); an empty function restores it.
void SetAvailableMemoryHook(std::function<int64_t()> Hook);

}  // namespace glimora
