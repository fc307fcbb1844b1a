// Picture transitions, the slideshow and the simulated effects at 512 x 512
// on one core. Items are frames, so the rate is frames per second. The peer
// copies one 512 x 512 32-bit bitmap with memcpy, the least any frame costs.
#include <malloc.h>

#include <filesystem>
#include <memory>

#include "BenchEffects.h"
#include "data/frames/FrameDataStreams.h"
#include "effects/transitions/Effect.h"

using namespace glimora;
using namespace glimora::bench;

namespace {

// Two 512 x 512 pictures written once into the temporary folder.
const std::vector<std::string>& Pictures()
{
    // Written once to the temporary folder and shared by every benchmark that loads pictures. The
    // files are left in place after the run.
    static std::vector<std::string> files = [] {
        std::vector<std::string> names;
        const auto dir = std::filesystem::temp_directory_path();
        for (int k = 0; k < 2; ++k) {
            TBitmap32 b(Size, Size);
            for (int i = 0; i < Size * Size; ++i)
                b.Bits()[i] = 0xFF000000u | uint32_t((i + k * 77) * 2654435761u >> 8);
            const std::string name = (dir / ("glimora-bench-picture-" + std::to_string(k) + ".bmp")).string();
            TFileStream f(name, fmCreate);
            SaveBitmap32ToBMP(b, f);
            names.push_back(name);
        }
        return names;
    }();
    return files;
}

// The effect number comes from the benchmark argument. Both pictures are loaded before timing
// starts.
void Transition(benchmark::State& state)
{
    TBitmapEffect e;
    e.SetIncrement(1);
    e.SetSteps(200);
    e.SetSize(Size, Size);
    e.SetResample(true);
    e.SetEffect(uint8_t(state.range(0)));
    e.LoadFromFile(Pictures()[0]);
    e.LoadFromFile(Pictures()[1]);
    int i = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.GetFrame(i).Bits());
        // Frames cycle from 1 to 199 and back to 1, so frame 0 is never asked for.
        i = i < 199 ? i + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Slideshow(benchmark::State& state)
{
    // Static, so the list factories outlive every section built here.
    static TListFactorySet lists;
    TZEZuzudaEX f;
    f.Pictures = &Pictures();
    f.Length = 100;
    auto section = f.CreateSection(10, 0, Size, Size, Palette());
    InOrder(state, *section);
}

void BM_RandScatter(benchmark::State& state)
{
    static TListFactorySet lists;
    TZEZuzudaEX f;
    f.Step = 1000;
    f.RepeatX = 4;
    f.RepeatY = 4;
    f.Shape = 2;
    f.Interval = 1;
    auto section = f.CreateSection(11, 0, Size, Size, Palette());
    InOrder(state, *section);
}

void Simulated(benchmark::State& state, int type, std::array<int32_t, 6> bricks)
{
    static TListFactorySet lists;
    TZEZuzudaEX f;
    f.Bricks = bricks;
    auto section = f.CreateSection(type, 0, Size, Size, Palette());
    InOrder(state, *section);
}

void BM_WaterDrip(benchmark::State& s) { Simulated(s, 15, {}); }
void BM_ToyBrick(benchmark::State& s) { Simulated(s, 16, {8, 4, 128, 10, 3, 1}); }

// Building the whole simulation, with the memory it keeps.
template <class TAction>
void Init(benchmark::State& state, std::array<int32_t, 6> bricks)
{
    size_t held = 0;
    int frames = 0;
    for (auto _ : state) {
        // Measures the heap as glibc's mallinfo2 reports it: bytes in use in the arena plus
        // mmapped blocks.
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        TAction a(Size, Size);
        a.FPalette = Palette();
        // Only the toy-brick action takes the brick settings.
        if constexpr (std::is_same_v<TAction, TToyBrickAction>)
            a.FBricks = bricks;
        a.Init(0);
        // Taken while a is still alive, so held is what the built simulation keeps, not what it
        // freed.
        held = mallinfo2().uordblks + mallinfo2().hblkhd - before;
        frames = a.FrameCount();
        benchmark::DoNotOptimize(frames);
    }
    state.counters["MiB"] = double(held) / (1 << 20);
    state.counters["frames"] = frames;
}

void BM_WaterDripInit(benchmark::State& s) { Init<TWaterDripAction>(s, {}); }
void BM_ToyBrickInit1x1(benchmark::State& s) { Init<TToyBrickAction>(s, {1, 1, 512, 0, 2, 1}); }

void BM_Peer_Memcpy(benchmark::State& state) { PeerMemcpy(state); }

}  // namespace

BENCHMARK(Transition)->Name("BM_TransitionEntry")->Arg(5)->Arg(10)->Arg(11)->Arg(29)->Arg(38)->Arg(42)->Arg(46);
BENCHMARK(BM_Slideshow);
BENCHMARK(BM_RandScatter);
BENCHMARK(BM_WaterDrip);
BENCHMARK(BM_ToyBrick);
// One build is the whole measurement, so a single iteration is run.
BENCHMARK(BM_WaterDripInit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ToyBrickInit1x1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Peer_Memcpy);

BENCHMARK_MAIN();
