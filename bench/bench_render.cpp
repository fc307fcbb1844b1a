// A whole output run as the SD output drives it: a scene of 100 frames of
// 512 x 512 through the chip renderer into 32 controllers of 8 ports x 1024
// lamps (262,144 lamps, one per grid cell), with a fade at both ends and a
// custom curve. Items are lamp-frames; bytes are the controller data written.
// The peer copies the same output bytes with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

constexpr int Width = 512;
constexpr int Height = 512;
constexpr int Frames = 100;
constexpr int Controllers = 32;
constexpr int LampsPerPort = 1024;
constexpr uint32_t Curve = 22 | 0 << 8 | 255 << 16;

// The scene: one layer with one section of Frames frames, seen through the
// padded view the SD output makes of it.
// Model lists get their inner lists from the factory the shell sets at
// start-up, before any list exists.
struct TListFactorySet {
    TListFactorySet() { ObjectListFactory = CreateCObjectList; }
};

struct TScene {
    TListFactorySet Factory;
    TFrameDataLayer Layer;
    std::unique_ptr<TChipSection> View;

    TScene()
    {
        Layer.SetWidth(Width);
        Layer.SetHeight(Height);
        auto* s = new TSection;
        for (int f = 0; f < Frames; ++f) {
            auto* frame = new TFrameData(Height, Width);
            uint32_t h = 0x9E3779B9u * uint32_t(f + 1);
            for (size_t i = 0; i < frame->ByteSize(); ++i) {
                h ^= h << 13;
                h ^= h >> 17;
                h ^= h << 5;
                frame->Bits[i] = uint8_t(h);
            }
            s->AddFrame(frame);
        }
        Layer.AddSection(s);
        View.reset(Layer.CreateChipSection(0, Frames));
        View->Owner = &Layer;
    }
};

TScene& Scene()
{
    static TScene scene;
    return scene;
}

// The wiring: each port takes two rows of the grid, snaking back on the
// second; Exact puts every lamp off its cell centre so it is blended.
struct TShow {
    TLEDControlHelper Model;
    std::vector<TMemoryStream> Streams;
    int64_t Lamps = 0;
    int64_t FrameBytes = 0;

    explicit TShow(bool Exact)
    {
        for (int i = 0; i < Controllers; ++i) {
            auto* c = new TSDControl;
            c->SetControlType(6);
            Model.AddController(c);
        }
        int row = 0;
        for (TCom* port : Model.Coms()) {
            port->FColorOrder = 2;
            for (int i = 0; i < LampsPerPort; ++i) {
                auto* lamp = new TLnfData;
                const int r = row + i / Width;
                const int col = (i / Width) % 2 ? Width - 1 - i % Width : i % Width;
                if (Exact)
                    lamp->SetPosition(float(col) * 0.998f + 0.3f, float(r) * 0.998f + 0.45f, true);
                else
                    lamp->SetPosition(float(col), float(r), true);
                port->Add(lamp);
            }
            row += LampsPerPort / Width;
            Lamps += LampsPerPort;
            FrameBytes += port->BufferSize();
        }
        Streams.resize(Controllers);
        for (auto& s : Streams)
            s.SetSize(FrameBytes / Controllers * Frames);
    }
};

void Report(benchmark::State& state, int64_t Lamps, int64_t FrameBytes)
{
    state.SetItemsProcessed(state.iterations() * Lamps * Frames);
    state.SetBytesProcessed(state.iterations() * FrameBytes * Frames);
}

// ReconvertEach: every controller converts the frame for itself (the
// renderer's cache is dropped before each call), as a renderer without the
// shared conversion would; the bytes are the same.
void Run(benchmark::State& state, bool Exact, bool ReconvertEach)
{
    TScene& scene = Scene();
    TShow show(Exact);
    for (auto _ : state) {
        for (auto& s : show.Streams)
            s.SetPosition(0);
        TZqLEDChipTool tool;
        tool.FExactSampling = Exact;
        tool.Prepare(show.Model, {scene.View.get()});
        tool.SetCurveBytes(Curve);
        tool.SetFade(10, Frames, 0);
        for (int f = 0; f < Frames; ++f)
            for (int c = 0; c < Controllers; ++c) {
                if (ReconvertEach)
                    tool.SetFade(10, Frames, 0);
                tool.RenderFrame(show.Model.Controllers(c), show.Streams[size_t(c)], f);
            }
        tool.Reset(show.Model);
        benchmark::DoNotOptimize(show.Streams[0].Memory());
    }
    Report(state, show.Lamps, show.FrameBytes);
}

void BM_Render_WholeCells(benchmark::State& state) { Run(state, false, false); }
void BM_Render_Bilinear(benchmark::State& state) { Run(state, true, false); }
void BM_Render_WholeCells_ConvertPerController(benchmark::State& state) { Run(state, false, true); }

void BM_Peer_Memcpy(benchmark::State& state)
{
    const int64_t lamps = int64_t(Controllers) * 8 * LampsPerPort;
    const int64_t frameBytes = lamps * 3;  // 3072 bytes a port of 1024 lamps
    const size_t perController = size_t(frameBytes / Controllers);
    std::vector<uint8_t> source(size_t(frameBytes), 0x5A);
    std::vector<std::vector<uint8_t>> out(Controllers, std::vector<uint8_t>(perController * Frames));
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f)
            for (int c = 0; c < Controllers; ++c)
                std::memcpy(out[size_t(c)].data() + size_t(f) * perController,
                            source.data() + size_t(c) * perController, perController);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    Report(state, lamps, frameBytes);
}

}  // namespace

BENCHMARK(BM_Render_WholeCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render_WholeCells_ConvertPerController)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Memcpy)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
