// Stepped capture of a Flash movie beside the bare snapshot it is built on,
// in the same run and the same browser: a 200-frame movie imported onto a
// 64 x 32 grid through the import dialog's model (step, snapshot, frame into
// a section), against the clipped screenshot of the capture player taken in a
// loop with nothing else. Both report frames per second. Runs only when
// chromium and the emulator are there; it says so otherwise.
//
// Beside them, without the browser: the movie check of a zlib movie whose
// 64 MiB body is all two-byte tags, against zlib alone inflating the same
// body into a buffer of the check's size. Both report body bytes per second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "../tests/common/SwfWriter.h"
#include "BenchScratchHome.h"
#include "data/frames/FrameDataUnit.h"
#include "sources/flash_import/FlashBrowser.h"
#include "sources/flash_import/swfInputModel.h"

using namespace glimora;

namespace {

constexpr int kFrames = 200;
constexpr int kGW = 64;
constexpr int kGH = 32;

struct TBenchMovie {
    std::string Dir;
    std::string File;
    TBenchMovie()
    {
        Dir = (std::filesystem::temp_directory_path() / "glimora-bench-flash-XXXXXX").string();
        if (mkdtemp(Dir.data()) == nullptr)
            return;
        swftest::TMovie m;
        m.Frames = kFrames;
        File = Dir + "/movie.swf";
        swftest::WriteFile(File, swftest::MakeSwf(m));
    }
    ~TBenchMovie()
    {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
};

TBenchMovie& Movie()
{
    static TBenchMovie movie;
    return movie;
}

// One model, loaded once: the browser and the emulator start outside the timing.
TswfInputModel* Loaded(benchmark::State& State)
{
    static std::unique_ptr<TswfInputModel> model;
    static std::string failure;
    if (!model && failure.empty()) {
        try {
            auto m = std::make_unique<TswfInputModel>();
            m->SetLayoutSize(kGW, kGH);
            m->SetGridSize(kGW, kGH);
            m->LoadMovie(Movie().File);
            model = std::move(m);
        } catch (const std::exception& E) {
            failure = E.what();
        }
    }
    if (!model)
        State.SkipWithError(failure.c_str());
    return model.get();
}

void BM_FlashSteppedCapture(benchmark::State& State)
{
    TswfInputModel* m = Loaded(State);
    if (m == nullptr)
        return;
    for (auto _ : State) {
        TSectionCompress section;
        m->Import = TMediaImport{};
        m->Import.TargetSection = &section;
        m->Import.LayoutWidth = kGW;
        m->Import.LayoutHeight = kGH;
        m->Se1 = 0;
        m->Se2 = kFrames - 1;
        const auto outcome = m->RunImport({});
        if (outcome.Count != kFrames)
            State.SkipWithError("the import did not give every frame");
        benchmark::DoNotOptimize(section.Count());
    }
    State.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlashSteppedCapture)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Peer_Screenshot(benchmark::State& State)
{
    TswfInputModel* m = Loaded(State);
    if (m == nullptr)
        return;
    auto* player = dynamic_cast<TsfFlashPlayer*>(&m->Capture());
    TBitmap32 picture;
    for (auto _ : State) {
        for (int i = 0; i < kFrames; ++i)
            player->Browser()->Snapshot("capture", picture);
        benchmark::DoNotOptimize(picture.Bits());
    }
    State.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Peer_Screenshot)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A zlib movie of kTinyTags two-byte tags, written once.
constexpr uint32_t kTinyTags = uint32_t(32) << 20;

struct TTinyTagMovie {
    std::string Dir;
    std::string File;
    std::vector<uint8_t> Bytes;
    TTinyTagMovie()
    {
        Dir = (std::filesystem::temp_directory_path() / "glimora-bench-flash-XXXXXX").string();
        if (mkdtemp(Dir.data()) == nullptr)
            return;
        swftest::TMovie m;
        m.Compression = 'C';
        m.FillerTags = kTinyTags;
        Bytes = swftest::MakeSwf(m);
        File = Dir + "/tiny.swf";
        swftest::WriteFile(File, Bytes);
    }
    ~TTinyTagMovie()
    {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
    // The body's stated length, after the first eight bytes.
    uint64_t Body() const
    {
        if (Bytes.size() < 8)
            return 0;
        const uint64_t length =
            uint64_t(Bytes[4]) | uint64_t(Bytes[5]) << 8 | uint64_t(Bytes[6]) << 16 | uint64_t(Bytes[7]) << 24;
        return length - 8;
    }
};

TTinyTagMovie& TinyTagMovie()
{
    static TTinyTagMovie movie;
    return movie;
}

void BM_FlashCheckTinyTags(benchmark::State& State)
{
    const TTinyTagMovie& movie = TinyTagMovie();
    for (auto _ : State) {
        const std::optional<TCheckedSwf> checked = ReadCheckedSwf(movie.File);
        if (!checked || checked->Header().FrameCount != 12)
            State.SkipWithError("the movie was not taken");
    }
    State.counters["body bytes/s"] = benchmark::Counter(double(movie.Body()) * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlashCheckTinyTags)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Peer_InflateOnly(benchmark::State& State)
{
    const TTinyTagMovie& movie = TinyTagMovie();
    std::vector<uint8_t> out(64 * 1024);
    for (auto _ : State) {
        z_stream z{};
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(movie.Bytes.data() + 8);
        z.avail_in = uInt(movie.Bytes.size() - 8);
        uint64_t total = 0;
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            total += out.size() - z.avail_out;
        }
        inflateEnd(&z);
        if (total != movie.Body())
            State.SkipWithError("zlib did not give the whole body");
        benchmark::DoNotOptimize(total);
    }
    State.counters["body bytes/s"] = benchmark::Counter(double(movie.Body()) * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Peer_InflateOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rc = bench::RunInScratchHome(argc, argv, "glimora-bench-flash");
    TFlashBrowser::EndShared();
    return rc;
}
