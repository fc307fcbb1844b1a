// Bringing a show back from its file after Memhold ended, beside a fresh open
// of the same file. Two shows, the argument of each benchmark:
//   0  200 frames of 512 x 512 that no codec shrinks, a project of about
//      158 MB, each frame a record of its own;
//   1  1,000,000 equal frames of 1 x 1, a project of about 12 KB, every frame
//      in one packed run.
//   BM_BringBackAfterMemholdEnds  every frame of the opened show read again
//                      from the file that holds it (BringBackLostFrames) into
//                      a new Memhold, after the old one was killed.
//   BM_Peer_FreshOpen  the same file opened anew into an emptied store, as
//                      the user would have to without the bring-back.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/block_store/ReallocUtils.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "memhold/MapUtils.h"
#include "platform/Processes.h"
#include "platform/SysUtils.h"
#include "shell/fileMovie.h"
#include "wiring/LEDControlHelperUnit.h"

#include "BenchShowFile.h"

using namespace glimora;

namespace {

constexpr int kSide = 512, kFrames = 200;

using bench::Folder;
using bench::TShow;

TMapRealloc* gMap = nullptr;

// The global store made anew with Memhold's store in place.
void FreshStore()
{
    FinalizeBlockStore();
    auto map = std::make_unique<TMapRealloc>(10000, 10000);
    gMap = map.get();
    GetBlockStore().SetMapStore(std::move(map));
}

void KillMemhold()
{
    GetBlockStore().FlushPending();
    if (auto memhold = TProcessHandle::Open(gMap->Client().ServerPid())) {
        memhold->Signal(SIGKILL);
        memhold->WaitFor(10000);
    }
    CheckBlockStore();
}

// The show written to Name by the program's own save.
void WriteShow(const std::string& Name)
{
    {
        TShow show;
        auto* layer = new TFrameDataLayer;
        layer->SetWidth(kSide);
        layer->SetHeight(kSide);
        auto* section = new TSectionCompress;
        section->Owner = layer;
        section->SetFrameSize(kSide, kSide);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int n = 0; n < kFrames; ++n) {
            auto* f = new TFrameData(kSide, kSide);
            for (size_t i = 0; i < f->ByteSize(); ++i) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                f->Bits[i] = uint8_t(state >> 56);
            }
            section->AddFrame(f);
        }
        section->CommitFrame();
        layer->AddSection(section);
        show.Layers.AddLayer(layer);
        TQXFile file;
        file.FShow = &show.Movie;
        file.SaveToFile(Name);
    }
}

// The program's own save of a million equal 1 x 1 frames.
void WriteEqualFrames(const std::string& Name)
{
    TShow show;
    auto* layer = new TFrameDataLayer;
    layer->SetWidth(1);
    layer->SetHeight(1);
    auto* section = new TSectionCompress;
    section->SetFrameSize(1, 1);
    TSectionCompress one;
    one.SetFrameSize(1, 1);
    auto* frame = new TFrameData(1, 1);
    frame->Clear();
    one.AddFrame(frame);
    std::unique_ptr<TSection> repeated(one.Repeat(1000000, false));
    section->Assign(repeated.get());
    repeated->Clear();
    section->Owner = layer;
    section->SetFrameSize(1, 1);
    layer->AddSection(section);
    show.Layers.AddLayer(layer);
    TQXFile file;
    file.FShow = &show.Movie;
    file.SaveToFile(Name);
}

std::string SavedFile(int64_t Show)
{
    static const std::string names[2] = {[] {
                                             ObjectListFactory = CreateCObjectList;
                                             FreshStore();
                                             const std::string n = Folder() + "big.zur";
                                             WriteShow(n);
                                             return n;
                                         }(),
                                         [] {
                                             FreshStore();
                                             const std::string n = Folder() + "equal.zur";
                                             WriteEqualFrames(n);
                                             return n;
                                         }()};
    return names[Show];
}

void BM_BringBackAfterMemholdEnds(benchmark::State& State)
{
    const std::string name = SavedFile(State.range(0));
    for (auto _ : State) {
        State.PauseTiming();
        FreshStore();
        auto show = std::make_unique<TShow>();
        {
            TQXFile file;
            file.FShow = &show->Movie;
            if (file.LoadFromFile(name).Status != TQXLoadStatus::Loaded)
                State.SkipWithError("the project did not load");
        }
        KillMemhold();
        if (FindLostFrames(show->Layers).empty())
            State.SkipWithError("Memhold's end lost nothing");
        State.ResumeTiming();
        BringBackLostFrames(show->Layers);
        GetBlockStore().FlushPending();
        State.PauseTiming();
        if (!FindLostFrames(show->Layers).empty())
            State.SkipWithError("frames stayed lost");
        show.reset();
        State.ResumeTiming();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(std::filesystem::file_size(name)));
}
BENCHMARK(BM_BringBackAfterMemholdEnds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Peer_FreshOpen(benchmark::State& State)
{
    const std::string name = SavedFile(State.range(0));
    for (auto _ : State) {
        State.PauseTiming();
        FreshStore();
        auto show = std::make_unique<TShow>();
        State.ResumeTiming();
        {
            TQXFile file;
            file.FShow = &show->Movie;
            if (file.LoadFromFile(name).Status != TQXLoadStatus::Loaded)
                State.SkipWithError("the project did not load");
        }
        GetBlockStore().FlushPending();
        State.PauseTiming();
        show.reset();
        State.ResumeTiming();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(std::filesystem::file_size(name)));
}
BENCHMARK(BM_Peer_FreshOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

// With --write-show=PATH (the large show) or --write-equal-show=PATH (the
// million equal frames) the program only writes that show there, for a walk
// through the program over it.
int main(int argc, char** argv)
{
    for (const auto& [option, write] : {std::pair{std::string("--write-show="), &WriteShow},
                                        std::pair{std::string("--write-equal-show="), &WriteEqualFrames}})
        if (argc == 2 && std::string(argv[1]).rfind(option, 0) == 0) {
            ObjectListFactory = CreateCObjectList;
            FreshStore();
            write(std::string(argv[1]).substr(option.size()));
            FinalizeBlockStore();
            std::filesystem::remove_all(Folder());
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    FinalizeBlockStore();
    std::filesystem::remove_all(Folder());
    return 0;
}
