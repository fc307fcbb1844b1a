// The pattern editor's frame blocks and colour tools on 512 x 512 frames,
// one core, each beside a peer of the same run:
// - deleting and repeating 10,000 frames (records moved, never decoded)
//   beside inserting and erasing as many pointers in a std::vector;
// - channel swaps, colour replacement and levels on 100 frames beside
//   decoding and re-encoding the same frames with no edit;
// - grey with a 5 x 5 average beside the plain per-pixel square sum.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "../tests/sources/TestColorReference.h"
#include "BenchScratchHome.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "sources/pattern_editor/NewFrameModel.h"

using namespace glimora;

namespace {

constexpr int32_t kSide = 512;
constexpr int32_t kLongScene = 10000;
constexpr int32_t kColourFrames = 100;
constexpr int32_t kGreyFrames = 10;

// A frame as pictures and video bring them: soft gradients with grain, so
// the codec works as hard as it does on such a show.
std::unique_ptr<TFrameData> ShowFrame(int32_t N)
{
    auto f = std::make_unique<TFrameData>(kSide, kSide);
    uint32_t seed = uint32_t(N) * 2654435761u + 1;
    for (int32_t y = 0; y < kSide; ++y) {
        uint8_t* p = f->PixelPtr(y, 0);
        for (int32_t x = 0; x < kSide; ++x, p += 3) {
            seed = seed * 1103515245u + 12345u;
            const int32_t grain = int32_t(seed >> 28);
            p[0] = uint8_t(std::min(x / 2 + grain, 255));
            p[1] = uint8_t(std::min(y / 2 + grain, 255));
            p[2] = uint8_t(std::min((x + y) / 4 + N + grain, 255));
        }
    }
    f->Modified = true;
    return f;
}

struct TEditor {
    std::vector<std::unique_ptr<TFrameDataCompress>> Originals;
    TFrameCreateModel Model;
    TEditor()
    {
        Model.Setup();
        Model.NewPattern(kSide, kSide);
    }
    TSectionCompress& Scene() { return static_cast<TSectionCompress&>(*Model.CurrentSection()); }
    // Count frames, cycling through a few encoded ones: a long show repeats
    // its frames as records, which is what the record operations move.
    void FillLong(int32_t Count)
    {
        TSectionCompress& s = Scene();
        s.FreeAll();
        if (Originals.empty())
            for (int32_t i = 0; i < 8; ++i)
                Originals.emplace_back(s.EncodeFrame(ShowFrame(i).release(), true));
        for (int32_t i = 0; i < Count; ++i)
            s.AddRecord(Originals[size_t(i) % Originals.size()]->Clone());
    }
    void FillDistinct(int32_t Count)
    {
        Scene().FreeAll();
        for (int32_t i = 0; i < Count; ++i)
            Scene().AddFrame(ShowFrame(i).release());
        Model.UpdateFrameCount();
    }
};

// ------------------------------------------------------- record operations

// A fresh scene of 10,000 frames each round; Records is how many records
// the timed Work moves or makes.
template <class Fn>
void RunOnLongScene(benchmark::State& State, int64_t Records, Fn&& Work)
{
    TEditor e;
    for (auto _ : State) {
        State.PauseTiming();
        e.FillLong(kLongScene);
        State.ResumeTiming();
        Work(e.Model);
    }
    State.SetItemsProcessed(State.iterations() * Records);
    e.Model.ClearHistory();
}

void BM_DeleteFrames(benchmark::State& State)
{
    RunOnLongScene(State, kLongScene, [](TFrameCreateModel& M) { M.DeleteFrames(0, kLongScene); });
}
BENCHMARK(BM_DeleteFrames)->Unit(benchmark::kMillisecond);

void BM_CopyFramesRepeated(benchmark::State& State)
{
    // Every record of the range is moved and cloned once.
    RunOnLongScene(State, 2 * kLongScene, [](TFrameCreateModel& M) { M.CopyFramesRepeated(0, kLongScene, 1); });
}
BENCHMARK(BM_CopyFramesRepeated)->Unit(benchmark::kMillisecond);

void BM_Peer_VectorMove(benchmark::State& State)
{
    std::vector<void*> scene(size_t(kLongScene), nullptr);
    std::vector<void*> block(size_t(kLongScene), &scene);
    for (auto _ : State) {
        scene.insert(scene.begin(), block.begin(), block.end());
        benchmark::DoNotOptimize(scene.data());
        scene.erase(scene.begin(), scene.begin() + kLongScene);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * kLongScene);
}
BENCHMARK(BM_Peer_VectorMove)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------- colour tools

// Every round starts from the same Frames frames, so every round codes the
// same; Work is what is timed.
template <class Fn>
void RunOnFreshFrames(benchmark::State& State, int32_t Frames, Fn&& Work)
{
    TEditor e;
    for (auto _ : State) {
        State.PauseTiming();
        e.FillDistinct(Frames);
        e.Model.ClearHistory();
        State.ResumeTiming();
        Work(e);
    }
    State.SetItemsProcessed(State.iterations() * Frames);
}

// The peers' plain pass: every frame decoded, handed to Edit, re-encoded.
template <class Fn>
void DecodeEachEncode(TEditor& E, int32_t Frames, Fn&& Edit)
{
    TSectionCompress& s = E.Scene();
    for (int32_t i = 0; i < Frames; ++i) {
        TFrameData* f = s.GetFrame(i);
        Edit(*f);
        f->Changed();
    }
    s.CommitFrame();
}

void BM_SwapChannels(benchmark::State& State)
{
    RunOnFreshFrames(State, kColourFrames, [](TEditor& E) { E.Model.SwapChannels(3, 0, kColourFrames); });
}
BENCHMARK(BM_SwapChannels)->Unit(benchmark::kMillisecond);

void BM_ReplaceColor(benchmark::State& State)
{
    RunOnFreshFrames(State, kColourFrames,
                     [](TEditor& E) { E.Model.ReplaceColor(0x404040, 0x00FF00, 0, kColourFrames); });
}
BENCHMARK(BM_ReplaceColor)->Unit(benchmark::kMillisecond);

void BM_AdjustChannels(benchmark::State& State)
{
    RunOnFreshFrames(State, kColourFrames, [](TEditor& E) { E.Model.AdjustChannels(255, 200, 128); });
}
BENCHMARK(BM_AdjustChannels)->Unit(benchmark::kMillisecond);

void BM_Peer_DecodeEncode(benchmark::State& State)
{
    RunOnFreshFrames(State, kColourFrames, [](TEditor& E) { DecodeEachEncode(E, kColourFrames, [](TFrameData&) {}); });
}
BENCHMARK(BM_Peer_DecodeEncode)->Unit(benchmark::kMillisecond);

// The same with one byte of each frame changed: what storing new frame
// bytes costs, which every real edit pays and the plain re-encode does not.
void BM_Peer_DecodeTouchEncode(benchmark::State& State)
{
    RunOnFreshFrames(State, kColourFrames, [](TEditor& E) {
        DecodeEachEncode(E, kColourFrames, [](TFrameData& F) { F.Bits[0] ^= 1; });
    });
}
BENCHMARK(BM_Peer_DecodeTouchEncode)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ grey

void BM_GreyFrames5(benchmark::State& State)
{
    RunOnFreshFrames(State, kGreyFrames, [](TEditor& E) { E.Model.GreyFrames(0, kGreyFrames, 5); });
}
BENCHMARK(BM_GreyFrames5)->Unit(benchmark::kMillisecond);

void BM_Peer_PlainGreyAverage5(benchmark::State& State)
{
    RunOnFreshFrames(State, kGreyFrames, [](TEditor& E) {
        DecodeEachEncode(E, kGreyFrames, [](TFrameData& F) {
            test::ReferenceGrey(F, F.BoundsRect());
            test::ReferenceAverage(F, 5);
        });
    });
}
BENCHMARK(BM_Peer_PlainGreyAverage5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return glimora::bench::RunInScratchHome(argc, argv, "glimora-bench-blockops"); }
