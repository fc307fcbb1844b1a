// Frame <-> 32-bit bitmap conversion against a plain memcpy of the frame's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/frames/FrameDataUnit.h"

using namespace glimora;

namespace {

// The frame is 3 bytes per pixel, so 1920 x 1080 x 3 gives 6,220,800 bytes; the product is taken
// in int64_t.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int64_t kFrameBytes = int64_t(kWidth) * kHeight * 3;

std::unique_ptr<TFrameData> TestFrame()
{
    auto f = std::make_unique<TFrameData>(kHeight, kWidth);
    // Bytes vary with position and shift every 512 bytes, so no run is constant; for i = 512, 3584
    // + 1 wraps to byte 1.
    for (int64_t i = 0; i < kFrameBytes; ++i)
        f->Bits[i] = uint8_t(i * 7 + (i >> 9));
    return f;
}

void BM_FrameDataToBitmap32(benchmark::State& state)
{
    auto f = TestFrame();
    TBitmap32 bmp(kWidth, kHeight);
    // DoNotOptimize and ClobberMemory make the conversion's writes count, so the loop cannot be
    // dropped.
    for (auto _ : state) {
        FrameDataToBitmap32(bmp, *f);
        benchmark::DoNotOptimize(bmp.Bits());
        benchmark::ClobberMemory();
    }
    // Each benchmark reports the 3-byte frame size, even the 32-bit side, so all three throughputs
    // share one scale.
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_FrameDataToBitmap32);

void BM_Bitmap32ToFrameData(benchmark::State& state)
{
    auto f = TestFrame();
    // The bitmap is built once outside the loop, so only the conversion back into the frame is
    // timed.
    auto bmp = Bitmap32FromFrameData(*f);
    TFrameData out(kHeight, kWidth);
    for (auto _ : state) {
        Bitmap32ToFrameData(*bmp, out);
        benchmark::DoNotOptimize(out.Bits);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_Bitmap32ToFrameData);

void BM_Peer_Memcpy(benchmark::State& state)
{
    auto f = TestFrame();
    std::vector<uint8_t> dst(static_cast<size_t>(kFrameBytes));
    for (auto _ : state) {
        // The plain copy of the same bytes is the floor that both conversions are measured
        // against.
        std::memcpy(dst.data(), f->Bits, size_t(kFrameBytes));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_Peer_Memcpy);

}  // namespace

BENCHMARK_MAIN();
