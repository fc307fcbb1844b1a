// The layout editor's bulk work on large layouts.
//
// BM_FillRect fills a 2000 x 2000 rectangle point by point through the
// editor (unique cells checked, ports of 1024 filled and new controllers
// made as they run out); its peer BM_Peer_AppendPoints appends the same
// 4,000,000 points to one port directly. The ratio is what the editor adds
// per point; it must stay a small constant, never grow with the count.
//
// BM_PackedConfig builds a whole packed controller configuration (controller
// block, line-file image, zlib stream) of a 100,000-lamp layout in memory;
// its peer BM_Peer_Deflate hands the same image to zlib at the same level in
// one call. Both report the image's bytes per second, so the ratio is what
// our stream and block work cost on top of deflate itself.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <zlib.h>

#include <vector>

#include "layout/files/ConfigFile.h"
#include "layout/editor/LinePoints.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

constexpr int32_t LampCount = 100000;

struct TLayout {
    TLEDControlHelper Model;
    TLineHeaderBytes Header{};
    std::vector<uint8_t> Image;

    TLayout()
    {
        // 8 x 1024 controllers filled row by row over a 400 x 250 grid.
        int32_t placed = 0;
        while (placed < LampCount) {
            auto* c = new TSDControl;
            c->SetControlType(6);
            Model.AddController(c);
            for (TCom* port : *c->GetComs())
                for (int i = 0; i < 1024 && placed < LampCount; ++i, ++placed) {
                    auto* p = new TLnfData;
                    p->FCellX = placed % 400;
                    p->FCellY = placed / 400;
                    p->FExactX = float(p->FCellX);
                    p->FExactY = float(p->FCellY);
                    p->FDisplayX = float(p->FCellX + 1) * 10;
                    p->FDisplayY = float(p->FCellY + 1) * 10;
                    port->Add(p);
                }
        }
        Model.SetGridSize(400, 250, false);
        StampLineHeader(Header, 400, 250, Model.Coms().front());
        TMemoryStream s;
        WriteLineImage(s, Header, Model);
        Image = s.Bytes();
    }
};

TLayout& Layout()
{
    static TLayout layout;
    return layout;
}

void BM_PackedConfig(benchmark::State& State)
{
    TLayout& l = Layout();
    for (auto _ : State) {
        TMemoryStream s;
        WriteControllerBlock(s, *l.Model.Controllers(0));
        WriteLayoutPart(s, l.Header, l.Model, true);
        benchmark::DoNotOptimize(s.Memory());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(l.Image.size()));
}
BENCHMARK(BM_PackedConfig)->Unit(benchmark::kMillisecond);

void BM_Peer_Deflate(benchmark::State& State)
{
    TLayout& l = Layout();
    std::vector<uint8_t> out(compressBound(uLong(l.Image.size())));
    for (auto _ : State) {
        uLongf n = uLongf(out.size());
        compress2(out.data(), &n, l.Image.data(), uLong(l.Image.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(l.Image.size()));
}
BENCHMARK(BM_Peer_Deflate)->Unit(benchmark::kMillisecond);

constexpr int32_t FillSide = 2000;

std::unique_ptr<TLineModel> NewEditor()
{
    auto line = std::make_unique<TLineModel>();
    line->Setup();
    line->SetLayoutSize(FillSide, FillSide, true);
    return line;
}

void BM_FillRect(benchmark::State& State)
{
    for (auto _ : State) {
        State.PauseTiming();
        auto line = NewEditor();
        TLinePoints points(*line);
        State.ResumeTiming();
        points.FillRect(TRect{0, 0, FillSide, FillSide}, 0);
        State.PauseTiming();
        if (line->FModel->PointCount() != FillSide * FillSide)
            State.SkipWithError("the fill lost points");
        line.reset();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * FillSide * FillSide);
}
BENCHMARK(BM_FillRect)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Peer_AppendPoints(benchmark::State& State)
{
    // The same editor set up the same way, so both sides start from the same
    // heap; the points go straight into its first port.
    for (auto _ : State) {
        State.PauseTiming();
        auto line = NewEditor();
        TCom* port = line->FCurrentPort;
        State.ResumeTiming();
        for (int32_t y = 0; y < FillSide; ++y)
            for (int32_t x = 0; x < FillSide; ++x) {
                auto* p = new TLnfData;
                p->FCellX = x;
                p->FCellY = y;
                p->FExactX = float(x);
                p->FExactY = float(y);
                p->FDisplayX = float((x + 1) * 10);
                p->FDisplayY = float((y + 1) * 10);
                port->Add(p);
            }
        State.PauseTiming();
        line.reset();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * FillSide * FillSide);
}
BENCHMARK(BM_Peer_AppendPoints)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process, so that every iteration of both
    // sides of a pair fills memory that is already mapped: first-touch page
    // faults on a loaded machine otherwise swamp what is being compared.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    {
        std::vector<std::unique_ptr<TLnfData>> warm(size_t(FillSide) * FillSide * 3 / 2);
        for (auto& p : warm)
            p = std::make_unique<TLnfData>();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
