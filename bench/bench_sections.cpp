// A compressed section filled with 1000 frames of 640 x 480 and read back in
// order, beside liblzo2 decoding the same stored payloads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "data/codecs/BlockCodecs.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataCompress.h"
#include "data/frames/FrameDataUnit.h"

#ifdef GLIMORA_HAVE_LZO2
#include <lzo/lzo1x.h>
#endif

using namespace glimora;

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 1000;
constexpr int64_t kFrameBytes = int64_t(kWidth) * kHeight * 3;

// A show-like frame: colour ramps that drift with the frame number, a bright
// bar sweeping down and dark tiles.
void RenderFrame(TFrameData& f, int n)
{
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = f.Bits + size_t(y) * kWidth * 3;
        const bool bar = (y + n * 3) % kHeight < 12;
        for (int x = 0; x < kWidth; ++x, p += 3) {
            if (bar) {
                p[0] = 255, p[1] = 240, p[2] = uint8_t(n);
            } else if ((x / 40 + y / 40 + n / 25) % 4 == 0) {
                p[0] = p[1] = p[2] = 0;
            } else {
                p[0] = uint8_t((x + n * 2) / 3);
                p[1] = uint8_t((y + n) / 2);
                p[2] = uint8_t((x + y) / 5 + n);
            }
        }
    }
    f.Changed();
}

struct TFilled {
    std::unique_ptr<TSectionCompress> Section;
    // The payload of every record as stored, for the peer.
    std::vector<std::vector<uint8_t>> Payloads;
};

std::unique_ptr<TSectionCompress> FillSection(benchmark::State* state)
{
    auto s = std::make_unique<TSectionCompress>();
    for (int i = 0; i < kFrames; ++i) {
        if (state)
            state->PauseTiming();
        auto f = std::make_unique<TFrameData>(kHeight, kWidth);
        RenderFrame(*f, i);
        if (state)
            state->ResumeTiming();
        s->AddFrame(f.release());
    }
    return s;
}

TFilled& Filled()
{
    static TFilled filled = [] {
        TFilled t;
        t.Section = FillSection(nullptr);
        for (int i = 0; i < t.Section->Count(); ++i) {
            const TFrameDataCompress* r = t.Section->GetRecord(i);
            std::vector<uint8_t> b;
            r->Block->ReadBytes(r->Size, b);
            t.Payloads.push_back(std::move(b));
        }
        return t;
    }();
    return filled;
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kFrameBytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

void BM_SectionAddFrames(benchmark::State& state)
{
    for (auto _ : state) {
        auto s = FillSection(&state);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    SetBytes(state);
}
BENCHMARK(BM_SectionAddFrames)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SectionGetFrameSequential(benchmark::State& state)
{
    TSectionCompress& s = *Filled().Section;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i)
            benchmark::DoNotOptimize(s.GetFrame(i)->Bits);
    SetBytes(state);
}
BENCHMARK(BM_SectionGetFrameSequential)->Unit(benchmark::kMillisecond);

// Our checked decoder on the payloads alone: what GetFrame costs beyond it is
// the store read and the section's bookkeeping.
void BM_LZODecodeCheckedPayloads(benchmark::State& state)
{
    const auto& payloads = Filled().Payloads;
    std::vector<uint8_t> out(kFrameBytes);
    for (auto _ : state)
        for (const auto& p : payloads) {
            int32_t n = int32_t(out.size());
            if (!LZODecodeChecked(p.data(), int32_t(p.size()), out.data(), n))
                state.SkipWithError("payload did not decode");
            benchmark::DoNotOptimize(out.data());
        }
    SetBytes(state);
}
BENCHMARK(BM_LZODecodeCheckedPayloads)->Unit(benchmark::kMillisecond);

#ifdef GLIMORA_HAVE_LZO2
// liblzo2 on the same LZO1X instructions: the checksum and length header
// taken off and the end marker our blocks leave out put back.
const std::vector<std::vector<uint8_t>>& PeerStreams()
{
    static const std::vector<std::vector<uint8_t>> streams = [] {
        std::vector<std::vector<uint8_t>> all;
        for (const auto& p : Filled().Payloads) {
            int32_t header = 0;
            ReadBlockLengthHeader(p.data() + 4, int32_t(p.size()) - 4, &header);
            std::vector<uint8_t> s(p.begin() + 4 + header, p.end());
            s.insert(s.end(), {0x11, 0x00, 0x00});
            all.push_back(std::move(s));
        }
        return all;
    }();
    return streams;
}

template <int (*Decompress)(const lzo_bytep, lzo_uint, lzo_bytep, lzo_uintp, lzo_voidp)>
void PeerDecompress(benchmark::State& state)
{
    if (lzo_init() != LZO_E_OK) {
        state.SkipWithError("lzo_init failed");
        return;
    }
    const auto& streams = PeerStreams();
    std::vector<uint8_t> out(kFrameBytes);
    for (auto _ : state)
        for (const auto& s : streams) {
            lzo_uint n = out.size();
            if (Decompress(s.data(), s.size(), out.data(), &n, nullptr) != LZO_E_OK || n != out.size())
                state.SkipWithError("liblzo2 refused a payload");
            benchmark::DoNotOptimize(out.data());
        }
    SetBytes(state);
}

// The fastest decoder liblzo2 has; it trusts its input.
void BM_Peer_LZO1XDecompressPayloads(benchmark::State& state) { PeerDecompress<lzo1x_decompress>(state); }
BENCHMARK(BM_Peer_LZO1XDecompressPayloads)->Unit(benchmark::kMillisecond);

// The bounds-checked one, which like ours never leaves its buffers.
void BM_Peer_LZO1XDecompressSafePayloads(benchmark::State& state) { PeerDecompress<lzo1x_decompress_safe>(state); }
BENCHMARK(BM_Peer_LZO1XDecompressSafePayloads)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv)
{
    ObjectListFactory = CreateCObjectList;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Filled().Section.reset();
    ClearBlockStore();
    return 0;
}
