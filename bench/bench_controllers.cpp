// One show frame driven through the wiring model, controller by controller,
// as the SD output does it, beside the same ports encoded and written
// directly (the peer): the controllers must add nothing to the port work,
// and no allocation per frame. 131,072 lamps: eight 8 x 1024 controllers and
// two masters with eight 4 x 1024 sub-controllers each, over a 512 x 256 frame.
// This program counts allocations by replacing the global allocator with one
// over malloc; GCC takes the pairing of that malloc with delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;

// Atomic, so the compiler cannot assume a call that allocates leaves it alone.
std::atomic<int64_t> Allocations{0};

// Every plain global new in this program comes here, so Allocations counts them. A zero-byte
// request is turned into a one-byte malloc, which keeps the pointer non-null. A failed malloc
// throws std::bad_alloc instead of returning null.
void* operator new(size_t n)
{
    // Relaxed ordering is enough: only the running total is read back, and no other memory is
    // ordered by it.
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms release with free, to match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int Width = 512;
constexpr int Height = 256;
// Each port holds 1024 lamps, which is two frame rows of 512, so every port advances the row by 2.
constexpr int LampsPerPort = 1024;

// Holds one frame in two forms built from the same colours: a 32-bit bitmap for the exact encoder
// and a TFrameData for the cell encoder. It also holds the wired model and one output stream per
// controller.
struct TShow {
    TLEDControlHelper Model;
    TBitmap32 Bitmap{Width, Height};
    TFrameData Frame{Height, Width};
    std::vector<TMemoryStream> Streams;
    int64_t Lamps = 0;
    int64_t Bytes = 0;

    TShow()
    {
        // A fixed seed paints the same frame on every run.
        RandSeed = 11;
        for (int i = 0; i < Width * Height; ++i)
            Bitmap.Bits()[i] = 0xFF000000u | TColor32(Random(0x1000000));
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                Frame.SetPixelColor(y, x, Bitmap.Bits()[y * Width + x] & 0xFFFFFF);
        for (int i = 0; i < 8; ++i) {
            auto* c = new TSDControl;
            c->SetControlType(6);
            Model.AddController(c);
        }
        // Sub-controllers are tied to their master only through SetMaster. Only the master itself
        // is added to the model.
        for (int i = 0; i < 2; ++i) {
            auto* m = new TMasterControl;
            m->SetControlType(8);
            for (int s = 0; s < 8; ++s) {
                auto* sub = new TSDFenControl;
                sub->SetControlType(5);
                sub->SetMaster(m);
            }
            Model.AddController(m);
        }
        // With 128 ports in Model.Coms(), as the counts above give, row runs 0, 2, … 254, and the
        // lamps cover all 256 rows of the frame exactly.
        int row = 0;
        for (TCom* port : Model.Coms()) {
            port->FColorOrder = 2;
            port->FCurveGamma = 22;
            port->FCurveHigh = 255;
            for (int i = 0; i < LampsPerPort; ++i) {
                auto* lamp = new TLnfData;
                const int r = row + i / Width;
                // Odd rows run backwards, a serpentine. For example, i = 512 starts the second row
                // at col 511, and i = 1023 ends it at col 0.
                const int col = (i / Width) % 2 ? Width - 1 - i % Width : i % Width;
                // Positions are pulled off the cell grid so the exact path samples between cells.
                // For example, col 511 gives 511 × 0.998 + 0.3 = 510.278.
                lamp->SetPosition(float(col) * 0.998f + 0.3f, float(r) * 0.998f + 0.45f, true);
                port->Add(lamp);
            }
            row += LampsPerPort / Width;
            Lamps += LampsPerPort;
            Bytes += port->BufferSize();
        }
        // Every stream is sized to the whole show's bytes, so Streams[0] can also take all ports
        // at once in the direct peer.
        Streams.resize(size_t(Model.ControllerCount()));
        for (auto& s : Streams)
            s.SetSize(Bytes);
    }
};

void Report(benchmark::State& state, const TShow& show, int64_t allocations)
{
    state.SetItemsProcessed(state.iterations() * show.Lamps);
    state.SetBytesProcessed(state.iterations() * show.Bytes);
    // The sum leaves out the first frame, but the divisor is every iteration, that first frame
    // included.
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}

// Exact picks the bitmap-sampling encoder, and the other choice picks the cell encoder. Each
// controller writes into its own stream, which is rewound every frame.
template <bool Exact>
void ThroughModel(benchmark::State& state)
{
    TShow show;
    const TBitmapArray bitmaps = {&show.Bitmap};
    const TArrayofPixelRGBType kinds = {ptRGB};
    const TIntegerArray extra = {0};
    int64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const int64_t before = Allocations.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < show.Model.ControllerCount(); ++i) {
            TLEDControl* c = show.Model.Controllers(i);
            TMemoryStream& out = show.Streams[size_t(i)];
            out.SetPosition(0);
            if (Exact) {
                c->FExactSampling = true;
                c->EncodeSectionsExact(bitmaps, kinds, extra, out);
            } else {
                c->EncodeFrame(show.Frame, out);
            }
            benchmark::DoNotOptimize(out.Memory());
        }
        // The first frame sizes every port buffer once.
        if (++frames > 1)
            allocations += Allocations.load(std::memory_order_relaxed) - before;
    }
    Report(state, show, allocations);
}

// The peer walks the same ports in model order. Each port encodes into its own buffer, and all of
// them are then copied one after another into the single stream Streams[0].
template <bool Exact>
void PortsDirectly(benchmark::State& state)
{
    TShow show;
    const TBitmapArray bitmaps = {&show.Bitmap};
    const TArrayofPixelRGBType kinds = {ptRGB};
    const TIntegerArray extra = {0};
    int64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const int64_t before = Allocations.load(std::memory_order_relaxed);
        TMemoryStream& out = show.Streams[0];
        out.SetPosition(0);
        for (TCom* port : show.Model.Coms()) {
            if (Exact) {
                port->FExactSampling = true;
                port->EncodeSectionsExact(bitmaps, kinds, extra);
            } else {
                port->EncodeFrame(show.Frame);
            }
            port->WriteBuffer(out);
        }
        benchmark::DoNotOptimize(out.Memory());
        if (++frames > 1)
            allocations += Allocations.load(std::memory_order_relaxed) - before;
    }
    Report(state, show, allocations);
}

void BM_Model_EncodeSectionsExact(benchmark::State& state) { ThroughModel<true>(state); }
void BM_Peer_Ports_EncodeSectionsExact(benchmark::State& state) { PortsDirectly<true>(state); }
void BM_Model_EncodeFrame(benchmark::State& state) { ThroughModel<false>(state); }
void BM_Peer_Ports_EncodeFrame(benchmark::State& state) { PortsDirectly<false>(state); }

}  // namespace

BENCHMARK(BM_Model_EncodeSectionsExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Ports_EncodeSectionsExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model_EncodeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Ports_EncodeFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
