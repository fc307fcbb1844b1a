// The layout editor's file work on large layouts.
//
// BM_PackedConfig builds a whole packed controller configuration (controller
// block, line-file image, zlib stream) of a 100,000-lamp layout in memory;
// its peer BM_Peer_Deflate hands the same image to zlib at the same level in
// one call. Both report the image's bytes per second, so the ratio is what
// our stream and block work cost on top of deflate itself.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <vector>

#include "layout/ConfigFile.h"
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

}  // namespace

BENCHMARK_MAIN();
