// Ring, rotation, level-meter, colour-fade and text sections rendering their
// frames in order at 512 x 512 with 32 colours, one core. Items are frames,
// so the rate is frames per second. The peer copies one 512 x 512 32-bit
// bitmap with memcpy, the least any frame costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "data/CObjectList.h"
#include "effects/ZEZuzuda.h"

using namespace glimora;

namespace {

constexpr int Size = 512;

struct TListFactorySet {
    TListFactorySet() { ObjectListFactory = CreateCObjectList; }
};

TColorArray Palette()
{
    TColorArray p;
    for (int i = 0; i < 32; ++i)
        p.push_back(RGB(uint8_t(8 * i), uint8_t(255 - 8 * i), uint8_t(97 * i)));
    return p;
}

std::shared_ptr<TBitmap32> Picture()
{
    auto b = std::make_shared<TBitmap32>(Size, Size);
    for (int i = 0; i < Size * Size; ++i)
        b->Bits()[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    return b;
}

void InOrder(benchmark::State& state, TActionSection& section)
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

void Effect(benchmark::State& state, int ActionType, int SubType, bool Background)
{
    static TListFactorySet factory;
    TZEZuzudaEX f;
    f.Length = 200;
    auto section = f.CreateSection(ActionType, SubType, Size, Size, Palette());
    if (Background)
        section->Action()->FBackground = Picture();
    InOrder(state, *section);
}

void BM_FangGuangCirclesOverPicture(benchmark::State& s) { Effect(s, 3, 0, true); }
void BM_FangGuangRectangles(benchmark::State& s) { Effect(s, 3, 4, false); }
void BM_XuanZhuanSpiral(benchmark::State& s) { Effect(s, 4, 0, false); }
void BM_XuanZhuanSectors(benchmark::State& s) { Effect(s, 4, 2, false); }
void BM_JianBian(benchmark::State& s) { Effect(s, 1, 2, false); }
void BM_Yingfu(benchmark::State& s) { Effect(s, 8, 0, false); }

void BM_TextDiagonalColours(benchmark::State& state)
{
    static TListFactorySet factory;
    TZEZuzudaEX f;
    TFontData d;
    d.Size = 48;
    d.ColorMode = 5;
    d.Lines = {"welcome 欢迎"};
    auto section = f.CreateFontSection(Size, Size, d, Palette());
    InOrder(state, *section);
}

void BM_Peer_Memcpy(benchmark::State& state)
{
    std::vector<uint32_t> from(size_t(Size) * Size, 0xFF102030), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_FangGuangCirclesOverPicture);
BENCHMARK(BM_FangGuangRectangles);
BENCHMARK(BM_XuanZhuanSpiral);
BENCHMARK(BM_XuanZhuanSectors);
BENCHMARK(BM_JianBian);
BENCHMARK(BM_Yingfu);
BENCHMARK(BM_TextDiagonalColours);
BENCHMARK(BM_Peer_Memcpy);

BENCHMARK_MAIN();
