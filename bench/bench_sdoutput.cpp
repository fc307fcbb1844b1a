// The SD-card output of a show: 12 controllers of 8 ports x 1024 lamps (one
// lamp per cell of a 384 x 256 grid), one scene of 300 frames, 88.5 MB of
// controller data, written into a temporary folder.
//
// BM_SDTree_Plain renders, writes and syncs the plain tree; its peers are
// BM_Peer_Dd (write() in 8 KiB pieces and fsync of the same byte count into
// the same folder) and BM_NullRender (the same renders into a stream that
// drops the bytes, one core). BM_SDTree_Gzip writes the packed tree; its peer
// is BM_Peer_Deflate, gzip at the default level of the same record bytes on
// one thread, to be divided by min(controllers, cores); BM_Peer_DeflateEveryCore
// shows what that division leaves out, as the cores really deflate together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "layout/sd_output/SDOutput.Files.h"
#include "layout/sd_output/SDOutput.Tree.h"
#include "platform/Settings.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

constexpr int Width = 384;
constexpr int Height = 256;
constexpr int Frames = 300;
constexpr int Controllers = 12;
constexpr int LampsPerPort = 1024;
constexpr uint32_t Curve = 10 | 0 << 8 | 255 << 16;
constexpr int64_t RecordBytes = 8 * 3072;
constexpr int64_t TotalBytes = RecordBytes * Controllers * Frames;
constexpr int64_t LampFrames = int64_t(Controllers) * 8 * LampsPerPort * Frames;

struct TListFactorySet {
    TListFactorySet() { ObjectListFactory = CreateCObjectList; }
};

// Gradients that move from frame to frame with a little noise: data that
// packs about as well as a show's.
struct TShow {
    TListFactorySet Factory;
    TFrameDataLayers Layers;
    TLEDControlHelper Model;
    std::string Folder;

    TShow()
    {
        auto* layer = new TFrameDataLayer;
        layer->SetWidth(Width);
        layer->SetHeight(Height);
        auto* s = new TSection;
        s->SetFrameSize(Width, Height);
        s->Owner = layer;
        uint32_t h = 0x9E3779B9u;
        for (int f = 0; f < Frames; ++f) {
            auto* frame = new TFrameData(Height, Width);
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x) {
                    h ^= h << 13;
                    h ^= h >> 17;
                    h ^= h << 5;
                    frame->SetPixelRGB(y, x,
                                       TRGBBytes{uint8_t(x + f * 3), uint8_t(y * 2 + f), uint8_t((x ^ y) + (h & 7))});
                }
            s->AddFrame(frame);
        }
        layer->AddSection(s);
        Layers.AddLayer(layer);

        for (int i = 0; i < Controllers; ++i) {
            auto* c = new TSDControl;
            c->SetControlType(6);
            Model.AddController(c);
        }
        int cell = 0;
        for (TCom* port : Model.Coms())
            for (int i = 0; i < LampsPerPort; ++i, ++cell) {
                auto* lamp = new TLnfData;
                lamp->SetPosition(float(cell % Width), float(cell / Width), true);
                port->Add(lamp);
            }

        std::string tmpl = (std::filesystem::temp_directory_path() / "bench-sdoutput-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr)
            Folder = tmpl + "/";
    }
    ~TShow()
    {
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
};

TShow& Show()
{
    static TShow show;
    return show;
}

class TNullStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t Count) override { return Count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * LampFrames);
    state.SetBytesProcessed(state.iterations() * TotalBytes);
}

void Tree(benchmark::State& state, bool Compress, int32_t Workers = 0)
{
    TShow& show = Show();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(show.Folder + "QD");
        state.ResumeTiming();
        TSDOutputFiles files;
        WriteSDDataTree(show.Model, &show.Layers, show.Folder + "QD/QDZ1.dat", Curve, 0, 0, false, Compress, files,
                        0, Workers);
        files.Commit();
    }
    Report(state);
}

void BM_SDTree_Plain(benchmark::State& state) { Tree(state, false); }
void BM_SDTree_Gzip(benchmark::State& state) { Tree(state, true, int32_t(state.range(0))); }

// Every frame of every controller into SinkOf(controller), frames outer and
// sampled as the tree samples them.
template <class Fn>
void RenderShow(TShow& Show, Fn SinkOf)
{
    std::unique_ptr<TChipSection> view(Show.Layers.GetLayer(0)->CreateChipSection(0, Frames));
    view->Owner = Show.Layers.GetLayer(0);
    TZqLEDChipTool tool;
    tool.FExactSampling = !Settings().GetSculptAlign();
    tool.Prepare(Show.Model, {view.get()});
    tool.SetCurveBytes(Curve);
    tool.SetFade(0, Frames, 0);
    for (int f = 0; f < Frames; ++f)
        for (int c = 0; c < Controllers; ++c)
            tool.RenderFrame(Show.Model.Controllers(c), SinkOf(c), f);
    tool.Reset(Show.Model);
}

void BM_NullRender(benchmark::State& state)
{
    TShow& show = Show();
    TNullStream sink;
    for (auto _ : state)
        RenderShow(show, [&](int) -> TStream& { return sink; });
    Report(state);
}

void BM_Peer_Dd(benchmark::State& state)
{
    TShow& show = Show();
    const std::vector<uint8_t> block(8192, 0);
    const std::string name = show.Folder + "dd.bin";
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (int64_t left = TotalBytes; left > 0; left -= int64_t(block.size()))
            if (::write(fd, block.data(), size_t(std::min<int64_t>(left, int64_t(block.size())))) < 0)
                state.SkipWithError("write failed");
        ::fsync(fd);
        ::close(fd);
    }
    ::unlink(name.c_str());
    Report(state);
}

// The records the tree packs, one stream a controller.
const std::vector<std::vector<uint8_t>>& Records()
{
    static const std::vector<std::vector<uint8_t>> records = [] {
        TShow& show = Show();
        std::vector<TMemoryStream> streams(Controllers);
        RenderShow(show, [&](int c) -> TStream& { return streams[size_t(c)]; });
        std::vector<std::vector<uint8_t>> r(Controllers);
        for (int c = 0; c < Controllers; ++c)
            r[size_t(c)] = streams[size_t(c)].Bytes();
        return r;
    }();
    return records;
}

// One gzip member of Size bytes at the default level; the output is dropped.
void DeflateMember(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(Data);
    z.avail_in = uInt(Size);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = Out.data();
        z.avail_out = uInt(Out.size());
        rc = deflate(&z, Z_FINISH);
    }
    deflateEnd(&z);
    benchmark::DoNotOptimize(Out.data());
}

// Each controller's stream one gzip member, on one thread.
void BM_Peer_Deflate(benchmark::State& state)
{
    const auto& records = Records();
    std::vector<uint8_t> out(size_t(1) << 20);
    for (auto _ : state)
        for (const auto& r : records)
            DeflateMember(r.data(), r.size(), out);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    Report(state);
}

// The same bytes cut into one even piece per core, each deflated on a thread
// of its own: what the cores of this machine deflate together, with nothing
// rendered, ordered or written. Cores that share a physical core, as
// hyperthreads do, give less than one core each.
void BM_Peer_DeflateEveryCore(benchmark::State& state)
{
    const auto& records = Records();
    std::vector<uint8_t> all;
    for (const auto& r : records)
        all.insert(all.end(), r.begin(), r.end());
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::vector<uint8_t>> outs(cores, std::vector<uint8_t>(size_t(1) << 20));
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < cores; ++i) {
            const size_t from = all.size() * i / cores, to = all.size() * (i + 1) / cores;
            threads.emplace_back([&, i, from, to] { DeflateMember(all.data() + from, to - from, outs[i]); });
        }
        for (auto& t : threads)
            t.join();
    }
    state.counters["cores"] = double(cores);
    Report(state);
}

}  // namespace

BENCHMARK(BM_SDTree_Plain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Peer_Dd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NullRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SDTree_Gzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Arg(0)->Arg(1)->Arg(4);
BENCHMARK(BM_Peer_Deflate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Peer_DeflateEveryCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
