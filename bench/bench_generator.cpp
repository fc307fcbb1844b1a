// The pattern editor's commit of an effect into a scene, beside a peer of
// the same run: copying and packing the same frames with liblzo2's lzo1x_1.
// The undo step and the design grid's painting have programs of their own
// (bench_generator_undo, bench_designgrid).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchScratchHome.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "effects/builders/ZEZuzuda.h"
#include "sources/pattern_editor/NewFrameModel.h"

#ifdef GLIMORA_HAVE_LZO2
#include <lzo/lzo1x.h>
#endif

using namespace glimora;

namespace {

constexpr int32_t kSide = 512;
constexpr int32_t kFrames = 100;

// An effect-like frame: diagonal bands of a few colours that move with N,
// black between them.
std::unique_ptr<TFrameData> EffectFrame(int32_t N)
{
    auto f = std::make_unique<TFrameData>(kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y) {
        uint8_t* p = f->PixelPtr(y, 0);
        for (int32_t x = 0; x < kSide; ++x, p += 3) {
            const int32_t band = ((x + y + N * 4) / 16) % 6;
            if (band >= 3) {
                p[0] = p[1] = p[2] = 0;
            } else {
                p[0] = uint8_t(band == 0 ? 255 : 40);
                p[1] = uint8_t(band == 1 ? 255 : 40 + N);
                p[2] = uint8_t(band == 2 ? 255 : 40);
            }
        }
    }
    f->Modified = true;
    return f;
}

// The effect frames, rendered once.
TSection& Rendered()
{
    static TSection* s = [] {
        auto* r = new TSection;
        for (int32_t i = 0; i < kFrames; ++i)
            r->AddFrame(EffectFrame(i).release());
        return r;
    }();
    return *s;
}

// An editor with a 100-frame scene of 512 x 512 and the preview installed.
struct TEditor {
    TFrameCreateModel Model;
    explicit TEditor(std::unique_ptr<TSection> Preview)
    {
        Model.Setup();
        Model.NewPattern(kSide, kSide);
        TSection* scene = Model.CurrentSection();
        for (int32_t i = 0; i < kFrames; ++i)
            scene->AddFrame(EffectFrame(1000 + i).release());
        Model.UpdateFrameCount();
        Model.InstallPreview(std::move(Preview));
    }
};

// A plain section that lends the rendered frames without owning them.
std::unique_ptr<TSection> Borrowed()
{
    auto s = std::make_unique<TSection>();
    s->SetFrameSize(kSide, kSide);
    s->InsertList(0, &Rendered());
    return s;
}

void RunCommit(benchmark::State& State, int32_t Mode, std::unique_ptr<TSection> Preview)
{
    TEditor e(std::move(Preview));
    e.Model.FInsertMode = Mode;
    auto& grid = static_cast<TPlainFrameGrid&>(e.Model.Grid());
    if (Mode == 2) {
        grid.FSelectionCells = TRect{64, 64, 448, 448};
        grid.FSelectionVisible = true;
    }
    for (auto _ : State) {
        State.PauseTiming();
        e.Model.SetTimelinePos(Mode == 0 ? 50 : 0);
        State.ResumeTiming();
        e.Model.CommitPreview(false);
        State.PauseTiming();
        TSection* scene = e.Model.CurrentSection();
        if (scene->Count() > kFrames)
            scene->DeleteRange(kFrames, scene->Count() - kFrames, true);
        e.Model.ClearHistory();
        State.ResumeTiming();
    }
    if (auto* s = dynamic_cast<TSection*>(e.Model.FPreview.get()); s && !dynamic_cast<TActionSection*>(s))
        s->Clear();
    State.SetItemsProcessed(State.iterations() * kFrames);
}

void BM_CommitInsert(benchmark::State& State) { RunCommit(State, 0, Borrowed()); }
void BM_CommitAppend(benchmark::State& State) { RunCommit(State, 1, Borrowed()); }
void BM_CommitRegionPaste(benchmark::State& State) { RunCommit(State, 2, Borrowed()); }

// The same commits with a moving effect rendering each frame as it goes in.
std::unique_ptr<TSection> MoveEffect()
{
    TZEZuzudaEX f;
    f.Length = kFrames;
    f.Area = TRect{0, 0, kSide, kSide};
    TColorArray palette{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)};
    std::unique_ptr<TSection> s = f.CreateSection(0, 0, kSide, kSide, palette);
    return s;
}
void BM_CommitInsertMoveEffect(benchmark::State& State) { RunCommit(State, 0, MoveEffect()); }
void BM_CommitAppendMoveEffect(benchmark::State& State) { RunCommit(State, 1, MoveEffect()); }
void BM_CommitRegionPasteMoveEffect(benchmark::State& State) { RunCommit(State, 2, MoveEffect()); }

#ifdef GLIMORA_HAVE_LZO2
// What a commit cannot do without: copy each rendered frame and pack it.
void BM_Peer_PlainBake(benchmark::State& State)
{
    if (lzo_init() != LZO_E_OK) {
        State.SkipWithError("lzo_init failed");
        return;
    }
    TSection& frames = Rendered();
    const size_t bytes = size_t(kSide) * kSide * 3;
    std::vector<uint8_t> copy(bytes), packed(bytes + bytes / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    for (auto _ : State)
        for (int32_t i = 0; i < kFrames; ++i) {
            std::memcpy(copy.data(), frames.GetFrame(i)->Bits, bytes);
            lzo_uint n = 0;
            lzo1x_1_compress(copy.data(), bytes, packed.data(), &n, work.data());
            benchmark::DoNotOptimize(n);
        }
    State.SetItemsProcessed(State.iterations() * kFrames);
}
BENCHMARK(BM_Peer_PlainBake)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_CommitInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitRegionPaste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitInsertMoveEffect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitAppendMoveEffect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitRegionPasteMoveEffect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return glimora::bench::RunInScratchHome(argc, argv, "glimora-bench-generator"); }
