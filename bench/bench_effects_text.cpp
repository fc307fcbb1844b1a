// Ring, rotation, level-meter, colour-fade and text sections rendering their
// frames in order at 512 x 512 with 32 colours, one core. Items are frames,
// so the rate is frames per second. The peer copies one 512 x 512 32-bit
// bitmap with memcpy, the least any frame costs.
#include <memory>

#include "BenchEffects.h"

using namespace glimora;
using namespace glimora::bench;

namespace {

std::shared_ptr<TBitmap32> Picture()
{
    auto b = std::make_shared<TBitmap32>(Size, Size);
    for (int i = 0; i < Size * Size; ++i)
        b->Bits()[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    return b;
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

void BM_Peer_Memcpy(benchmark::State& state) { PeerMemcpy(state); }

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
