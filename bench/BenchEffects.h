// What the effect benchmarks share: the 512 x 512 frame, a 32-colour
// palette, the list factory effect sections need, and the memcpy peer.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/frames/CObjectList.h"
#include "effects/builders/ZEZuzuda.h"

namespace glimora::bench {

constexpr int Size = 512;

struct TListFactorySet {
    TListFactorySet() { ObjectListFactory = CreateCObjectList; }
};

inline TColorArray Palette()
{
    TColorArray p;
    for (int i = 0; i < 32; ++i)
        p.push_back(RGB(uint8_t(8 * i), uint8_t(255 - 8 * i), uint8_t(97 * i)));
    return p;
}

// Plays a section's frames in order, round and round; items are frames.
inline void InOrder(benchmark::State& state, TActionSection& section)
{
    const int count = section.Count();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(section.GetFrame(i)->Bits);
        i = i + 1 < count ? i + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames"] = count;
}

// Copies one 512 x 512 32-bit bitmap with memcpy: the least any frame costs.
inline void PeerMemcpy(benchmark::State& state)
{
    std::vector<uint32_t> from(size_t(Size) * Size, 0xFF102030), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace glimora::bench
