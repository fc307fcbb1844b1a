// The port encoders on a full show frame: 262,144 lamps (32 controllers of
// 8 ports x 1024 lamps) read from a 512 x 512 frame, whole-cell and with
// bilinear sampling at exact positions, and the cell encoder, each beside
// its plain reference form and a memcpy of the bytes the encoders produce.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/SysUtils.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// 256 ports × 1024 lamps gives 262,144 lamps. At two rows per port, the ports fill all 512 rows of
// the frame.
constexpr int Side = 512;
constexpr int Ports = 256;
constexpr int LampsPerPort = 1024;
constexpr int64_t Lamps = int64_t(Ports) * LampsPerPort;

// Owns every port through unique_ptr. Each lamp is created with new and handed to its port by Add.
struct TShow {
    TBitmap32 Bitmap{Side, Side};
    std::vector<std::unique_ptr<TCom>> Ports;

    explicit TShow(bool Exact)
    {
        // A fixed seed gives every run the same frame.
        RandSeed = 7;
        for (int i = 0; i < Side * Side; ++i)
            Bitmap.Bits()[i] = 0xFF000000u | TColor32(Random(0x1000000));
        for (int p = 0; p < ::Ports; ++p) {
            auto c = std::make_unique<TCom>();
            // The capacity matches the lamps added below.
            c->FCapacity = LampsPerPort;
            c->FColorOrder = 2;
            c->FCurveGamma = 22;
            c->FCurveLow = 0;
            c->FCurveHigh = 255;
            c->FExactSampling = Exact;
            // Each port runs two rows of the frame, the second one back (a serpentine).
            for (int i = 0; i < LampsPerPort; ++i) {
                auto* lamp = new TLnfData;
                // For example, p = 3 and i = 700 give row 7, and since that row runs back, col =
                // 511 − 188 = 323.
                const int row = p * 2 + i / Side;
                const int col = (i / Side) % 2 ? Side - 1 - i % Side : i % Side;
                lamp->FCellX = col;
                lamp->FCellY = row;
                // Whole-cell lamps sit exactly on their cell. Exact lamps are shifted off the grid
                // so bilinear sampling mixes neighbouring cells.
                lamp->FExactX = Exact ? float(col) * 0.998f + 0.3f : float(col);
                lamp->FExactY = Exact ? float(row) * 0.998f + 0.45f : float(row);
                c->Add(lamp);
            }
            Ports.push_back(std::move(c));
        }
    }

    // Sums the buffer sizes of all ports, for the bytes-per-second figure.
    int64_t OutputBytes() const
    {
        int64_t n = 0;
        for (const auto& c : Ports)
            n += c->BufferSize();
        return n;
    }
};

void Report(benchmark::State& state, int64_t bytes)
{
    state.SetItemsProcessed(state.iterations() * Lamps);
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Exact picks the lamp positions, and Reference picks the plain reference encoder. Both run over
// the same show.
template <bool Exact, bool Reference>
void EncodeShow(benchmark::State& state)
{
    TShow show(Exact);
    const TBitmapArray bitmaps = {&show.Bitmap};
    const TArrayofPixelRGBType kinds = {ptRGB};
    for (auto _ : state) {
        for (auto& c : show.Ports) {
            if (Reference)
                c->EncodeSectionsExactReference(bitmaps, kinds, {});
            else
                c->EncodeSectionsExact(bitmaps, kinds, {});
            benchmark::DoNotOptimize(c->FBuffer.data());
        }
    }
    Report(state, show.OutputBytes());
}

void BM_EncodeSectionsExact_WholeCell(benchmark::State& state) { EncodeShow<false, false>(state); }
void BM_EncodeSectionsExact_Bilinear(benchmark::State& state) { EncodeShow<true, false>(state); }
void BM_Reference_WholeCell(benchmark::State& state) { EncodeShow<false, true>(state); }
void BM_Reference_Bilinear(benchmark::State& state) { EncodeShow<true, true>(state); }

// The cell encoder of the simple edition, straight from the 512 x 512 frame.
template <bool Reference>
void EncodeCells(benchmark::State& state)
{
    TShow show(false);
    // The frame is converted from the bitmap once, outside the timing.
    TFrameData frame(Side, Side);
    Bitmap32ToFrameData(show.Bitmap, frame);
    for (auto _ : state) {
        for (auto& c : show.Ports) {
            if (Reference)
                c->EncodeFrameReference(frame);
            else
                c->EncodeFrame(frame);
            benchmark::DoNotOptimize(c->FBuffer.data());
        }
    }
    Report(state, show.OutputBytes());
}

void BM_EncodeFrame_Cell(benchmark::State& state) { EncodeCells<false>(state); }
void BM_Reference_EncodeFrame(benchmark::State& state) { EncodeCells<true>(state); }

void BM_Peer_Memcpy(benchmark::State& state)
{
    // 3072 bytes per port is 3 × 1024 lamps, across 256 ports.
    const size_t bytes = size_t(Ports) * 3072;
    std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        // ClobberMemory keeps the copy from being dropped as unused.
        benchmark::ClobberMemory();
    }
    Report(state, int64_t(bytes));
}

}  // namespace

BENCHMARK(BM_EncodeSectionsExact_WholeCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSectionsExact_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_WholeCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFrame_Cell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_EncodeFrame)->Unit(benchmark::kMillisecond);
// Microseconds, because a single copy is far shorter than the millisecond encoders.
BENCHMARK(BM_Peer_Memcpy)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
