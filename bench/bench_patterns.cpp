// Video documents and frame export, each beside its peer in the same run:
// - reading a 500-frame 320 x 240 video document into an empty layer against
//   adding the same frames from memory to a compressed section;
// - a plain AVI export against writing the same frame bytes through a
//   TFileStream in the same folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "sources/pattern_files/NewFrame.Files.h"

using namespace glimora;

namespace {

// Shared geometry and counts: the read and its peer both handle kVidFrames frames, and the export
// and its peer both handle kAviFrames frames, so each pair moves the same pixels.
constexpr int kWidth = 320, kHeight = 240, kVidFrames = 500, kAviFrames = 100;

// Builds a kHeight x kWidth frame with three bytes per pixel, each byte depending on x, y and
// Index, so consecutive frames differ; the uint8_t casts wrap, e.g. x = 300, Index = 10 gives p[0]
// = 310 mod 256 = 54.
std::unique_ptr<TFrameData> Frame(int Index)
{
    auto f = std::make_unique<TFrameData>(kHeight, kWidth);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = f->PixelPtr(y, x);
            p[0] = uint8_t(x + Index), p[1] = uint8_t(y * 3), p[2] = uint8_t((x ^ y) + Index * 7);
        }
    return f;
}

// Gives a layer one compressed section holding frames 0 to Frames-1; the section's Owner is set to
// the layer before AddSection. release() hands each frame over as a raw pointer, so the unique_ptr
// no longer deletes it.
std::unique_ptr<TFrameDataLayer> Layer(int Frames)
{
    auto layer = std::make_unique<TFrameDataLayer>();
    layer->SetWidth(kWidth);
    layer->SetHeight(kHeight);
    auto* s = new TSectionCompress;
    s->Owner = layer.get();
    layer->AddSection(s);
    for (int i = 0; i < Frames; ++i)
        s->AddFrame(Frame(i).release());
    return layer;
}

// Encodes a kVidFrames layer into a video document once, on first call, and keeps the bytes for
// the whole run; BM_ReadVid reads them and its peer uses their size as its byte count.
const std::vector<uint8_t>& VidFile()
{
    static const std::vector<uint8_t> bytes = [] {
        TMemoryStream m;
        auto layer = Layer(kVidFrames);
        WriteVidStream(m, *layer, kWidth, kHeight);
        return m.Bytes();
    }();
    return bytes;
}

// Each round reads the cached document into a fresh, empty layer, so no frames carry over between
// rounds; throughput is counted in document bytes.
void BM_ReadVid(benchmark::State& state)
{
    const auto& bytes = VidFile();
    for (auto _ : state) {
        TFrameDataLayer layer;
        TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
        ReadVidStream(s, layer, {});
        benchmark::DoNotOptimize(layer.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadVid)->Unit(benchmark::kMillisecond);

// The frames are built before the loop, so only encoding and record insertion are timed; the byte
// count is the document size, so both MB/s figures compare directly.
void BM_Peer_AddFrames(benchmark::State& state)
{
    std::vector<std::unique_ptr<TFrameData>> frames;
    for (int i = 0; i < kVidFrames; ++i)
        frames.push_back(Frame(i));
    for (auto _ : state) {
        TSectionCompress s;
        for (auto& f : frames)
            s.AddRecord(s.EncodeFrame(f.get(), false));
        benchmark::DoNotOptimize(s.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(VidFile().size()));
}
BENCHMARK(BM_Peer_AddFrames)->Unit(benchmark::kMillisecond);

std::filesystem::path Scratch(const char* Name) { return std::filesystem::temp_directory_path() / Name; }

// Each round deletes the previous output first, so every export creates the file anew; bytes are
// counted as raw pixels, 100 x 320 x 240 x 3 = 23,040,000 per round, not as file size.
void BM_AviExport(benchmark::State& state)
{
    auto layer = Layer(kAviFrames);
    const auto path = Scratch("glimora-bench-export.avi");
    std::string error;
    for (auto _ : state) {
        std::filesystem::remove(path);
        SaveAvi(path.string(), TFrameDataLayers{}, *layer, {}, error);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * kAviFrames * kWidth * kHeight * 3);
}
BENCHMARK(BM_AviExport)->Unit(benchmark::kMillisecond);

// The peer writes each frame's raw Bits from the layer's current section through a stream opened
// anew each round, counted with the same byte formula as the export.
void BM_Peer_Write(benchmark::State& state)
{
    auto layer = Layer(kAviFrames);
    TSection* s = layer->GetCurrentSection();
    const auto path = Scratch("glimora-bench-peer.raw");
    for (auto _ : state) {
        TFileStream f(path.string(), fmCreate);
        for (int i = 0; i < s->Count(); ++i)
            f.WriteBuffer(s->GetFrame(i)->Bits, int64_t(s->GetFrame(i)->ByteSize()));
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * kAviFrames * kWidth * kHeight * 3);
}
BENCHMARK(BM_Peer_Write)->Unit(benchmark::kMillisecond);

}  // namespace

// ObjectListFactory is set before any benchmark builds frames; ClearBlockStore runs only after
// every benchmark and its cached data have been used.
int main(int argc, char** argv)
{
    ObjectListFactory = CreateCObjectList;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ClearBlockStore();
    return 0;
}
