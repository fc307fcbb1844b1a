// Recording an undo step of an unchanged 50,000-frame show (100 scenes of 500
// frames), the history full so that every step also drops the oldest, beside
// the plainest step there could be: one 64-bit key per frame read from the
// same records into a list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "sources/pattern_editor/NewFrame.Undo.h"

using namespace glimora;

namespace {

// 100 scenes of 500 frames gives 50,000 frames, each 32 x 24 pixels.
constexpr int kScenes = 100, kFramesPerScene = 500, kWidth = 32, kHeight = 24;
constexpr int64_t kFrames = int64_t(kScenes) * kFramesPerScene;

// An undo host with one active layer; the scene and position hooks return 0 and the rest do
// nothing, so every step sees scene 0 at position 0.
class TShow : public TFrameUndoHost {
public:
    TShow()
    {
        Layers.Reset();
        Active = Layers.GetLayer(0);
        Active->SetWidth(kWidth);
        Active->SetHeight(kHeight);
        Active->FreeAll();
        // One scratch frame is reused; each section gets its own copy through Clone.
        TFrameData f(kHeight, kWidth);
        for (int s = 0; s < kScenes; ++s) {
            auto* section = new TSectionCompress;
            section->Owner = Active;
            section->SetFrameSize(kWidth, kHeight);
            // Only the first scene is selected.
            section->Selected = s == 0;
            for (int i = 0; i < kFramesPerScene; ++i) {
                // Every frame different: a counter in the first pixels.
                const int n = s * kFramesPerScene + i;
                // Clear resets the scratch frame, so only this frame's counter and flipped byte
                // differ from black.
                f.Clear();
                // The counter fills three bytes, and the pixel at n mod 768 gets its top bit
                // flipped; for n = 1000 the bytes are 232, 3, 0 and byte 696 is flipped.
                f.Bits[0] = uint8_t(n);
                f.Bits[1] = uint8_t(n >> 8);
                f.Bits[2] = uint8_t(n >> 16);
                f.Bits[3 * (n % (kWidth * kHeight))] ^= 0x80;
                section->AddFrame(f.Clone());
            }
            Active->AddSection(section);
        }
    }
    // The history is emptied in the destructor body, which runs before any member is destroyed.
    ~TShow() override { History.ClearHistory(); }

    TFrameDataLayers Layers;
    TFrameDataLayer* Active = nullptr;
    // Declared after Layers and Active, so both exist when the history is built from this host.
    TFrameUndoHistory History{*this};

    TFrameDataLayers& UndoLayers() override { return Layers; }
    TFrameDataLayer* ActiveLayer() override { return Active; }
    void SetActiveLayer(TFrameDataLayer* Layer) override { Active = Layer; }
    int32_t SceneIndex() override { return 0; }
    int32_t FramePosition() override { return 0; }
    int32_t FramePositionMax() override { return 0; }
    void SetFramePosition(int32_t) override {}
    void ReselectScene(int32_t) override {}
    void HistoryRestored() override {}
};

// A function-local static, built on first use and shared by both benchmarks.
TShow& Show()
{
    static TShow show;
    return show;
}

void BM_SaveUndo(benchmark::State& State)
{
    TShow& show = Show();
    // Fills the history to its cap before timing, so each timed step also drops the oldest.
    for (int i = 0; i < TFrameUndoHistory::MaxSteps; ++i)
        show.History.SaveUndo();
    for (auto _ : State)
        show.History.SaveUndo();
    State.SetItemsProcessed(int64_t(State.iterations()) * kFrames);
    // Reports the size of the history's frame table after the run.
    State.counters["table"] = double(show.History.FrameTable().Count());
    show.History.ClearHistory();
}
BENCHMARK(BM_SaveUndo)->Unit(benchmark::kMillisecond);

void BM_Peer_KeyList(benchmark::State& State)
{
    TShow& show = Show();
    // A ring of MaxSteps lists mirrors the history's cap; clear and reserve reuse each list's
    // memory.
    std::vector<std::vector<uint64_t>> steps(TFrameUndoHistory::MaxSteps);
    size_t next = 0;
    for (auto _ : State) {
        std::vector<uint64_t>& keys = steps[next];
        next = (next + 1) % steps.size();
        keys.clear();
        keys.reserve(size_t(kFrames));
        for (int s = 0; s < show.Active->Count(); ++s) {
            auto* section = static_cast<TSectionCompress*>(show.Active->GetSection(s));
            for (int i = 0; i < section->Count(); ++i)
                keys.push_back(section->GetRecord(i)->GetBlockKey().Hash);
        }
        benchmark::DoNotOptimize(keys.data());
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * kFrames);
}
BENCHMARK(BM_Peer_KeyList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The big-table store needs no helper program running beside the bench.
    setenv("GLIMORA_BLOCK_STORE", "bigtable", 0);
    // Set before any benchmark runs, so Show builds its lists through this factory.
    ObjectListFactory = CreateCObjectList;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Teardown order: history first, then the frames, then the block store.
    Show().History.ClearHistory();
    Show().Layers.FreeAll();
    ClearBlockStore();
    return 0;
}
