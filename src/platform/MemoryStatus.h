// How much memory the system can still give the program, for the long imports
// that stop before they run it out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace glimora {

// Bytes the system can hand out without swapping (MemAvailable); -1 when it
// does not say.
int64_t AvailableMemory();

// The imports stop below this.
constexpr int64_t ImportMemoryReserve = int64_t(300) << 20;

// True while at least Reserve bytes are available, or when the system does
// not say.
bool EnoughMemory(int64_t Reserve = ImportMemoryReserve);

// Bytes the system and this process's control groups may still give, to this
// process or to a helper it starts (which shares its group): the least of
// what the system has available and what its control group and every group
// above it leave (v2: memory.max and memory.high less memory.current; v1:
// memory.limit_in_bytes less memory.usage_in_bytes). A group's usage counts
// its page cache, which the kernel gives back when the group needs it: the
// clean file pages of its memory.stat are room, as MemAvailable counts them.
// -1 when none says.
int64_t SystemMemoryRoom();

// Bytes this process may still take itself: the least of SystemMemoryRoom
// and what its own limits leave (RLIMIT_AS over the address space it holds,
// RLIMIT_DATA over its data). -1 when none says.
int64_t ProcessMemoryRoom();

// What the heap takes for a request of Request bytes: its header beside it,
// rounded up to 16 bytes, never less than 32.
constexpr int64_t HeapBytes(int64_t Request) { return Request + 8 <= 32 ? 32 : (Request + 8 + 15) / 16 * 16; }

// Replaces the system's answer of AvailableMemory (tests); an empty function
// restores it. The process's own limits still count in ProcessMemoryRoom.
void SetAvailableMemoryHook(std::function<int64_t()> Hook);

// Reads /proc/self/cgroup and /sys/fs/cgroup under Root instead of "/"
// (tests); an empty Root restores them.
void SetControlGroupRootHook(std::string Root);

}  // namespace glimora
