// Effect sections rendering their frames in order, as the preview and the
// bake ask for them: 512 x 512, 32 colours, one core. Items are frames, so
// the rate is frames per second. The peer copies one 512 x 512 32-bit bitmap
// with memcpy, the least any frame costs.
#include "BenchEffects.h"

#include <memory>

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

// ActionType -1 is FillMove, which has no type code.
void RenderInOrder(benchmark::State& state, int ActionType, int Kind, int Shape, bool Background)
{
    static TListFactorySet factory;
    TZEZuzudaEX f;
    f.Shape = Shape;
    auto section = ActionType < 0 ? f.CreateFillMoveSection(Kind, Size, Size, Palette())
                                  : f.CreateSection(ActionType, Kind, Size, Size, Palette());
    if (Background)
        section->Action()->FBackground = Picture();
    const int count = section->Count();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(section->GetFrame(i)->Bits);
        i = i + 1 < count ? i + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames"] = count;
}

void BM_Move(benchmark::State& s) { RenderInOrder(s, 0, 0, 0, false); }
void BM_MoveDiagonalOverPicture(benchmark::State& s) { RenderInOrder(s, 0, 4, 0, true); }
void BM_ColorMove(benchmark::State& s) { RenderInOrder(s, 5, 0, 0, false); }
void BM_DuiChengMove(benchmark::State& s) { RenderInOrder(s, 6, 0, 0, false); }
void BM_JiaoCuo(benchmark::State& s) { RenderInOrder(s, 7, 0, 0, false); }
void BM_VMoveKind8(benchmark::State& s) { RenderInOrder(s, 9, 0, 2, false); }
void BM_FillMove(benchmark::State& s) { RenderInOrder(s, -1, 0, 0, false); }

void BM_Peer_Memcpy(benchmark::State& state) { PeerMemcpy(state); }

}  // namespace

BENCHMARK(BM_Move);
BENCHMARK(BM_MoveDiagonalOverPicture);
BENCHMARK(BM_ColorMove);
BENCHMARK(BM_DuiChengMove);
BENCHMARK(BM_JiaoCuo);
BENCHMARK(BM_VMoveKind8);
BENCHMARK(BM_FillMove);
BENCHMARK(BM_Peer_Memcpy);

BENCHMARK_MAIN();
