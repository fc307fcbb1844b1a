// Project save and open of a show of 10,000 frames of 205 x 154, beside a
// plain copy of the same number of bytes.
//   BM_ProjectSave     writes the whole container (temporary file, flush,
//                      rename), bytes per second of the project file.
//   BM_ProjectOpen     reads it back into an empty show, its frames into an
//                      emptied block store, as an open does.
//   BM_Peer_FileCopy   copies the project file's bytes from one TFileStream
//                      into another in 64 KiB pieces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/CObjectList.h"
#include "data/FrameDataUnit.h"
#include "data/ReallocUtils.h"
#include "drawing/QxMovieUnit.h"
#include "platform/SysUtils.h"
#include "shell/fileMovie.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

constexpr int kWidth = 205, kHeight = 154, kFrames = 10000;

// A show-like frame: drifting colour ramps, a sweeping bar and dark tiles,
// different in every frame.
void RenderFrame(TFrameData& f, int n)
{
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = f.PixelPtr(y, 0);
        const bool bar = (y + n) % kHeight < 6;
        for (int x = 0; x < kWidth; ++x, p += 3) {
            if (bar) {
                p[0] = 255, p[1] = 240, p[2] = uint8_t(n);
            } else if ((x / 20 + y / 20 + n / 25) % 4 == 0) {
                p[0] = p[1] = p[2] = 0;
            } else {
                p[0] = uint8_t((x + n * 2) / 3);
                p[1] = uint8_t((y + n) / 2);
                p[2] = uint8_t((x + y) / 5 + n);
            }
        }
    }
}

struct TShow {
    TFrameDataLayers Layers;
    TLEDControlHelper Wiring;
    TQxMovie Movie;
    TShow()
    {
        Movie.FFrameData = &Layers;
        Movie.FControllerSet = &Wiring;
    }
    ~TShow()
    {
        Layers.FreeAll();
        Movie.FFrameData = nullptr;
        Movie.FControllerSet = nullptr;
    }
};

std::string Folder()
{
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        return tmpl + "/";
    }();
    return dir;
}

TShow& Source()
{
    static TShow* show = [] {
        auto* s = new TShow;
        auto* layer = new TFrameDataLayer;
        layer->SetWidth(kWidth);
        layer->SetHeight(kHeight);
        auto* section = new TSectionCompress;
        section->Owner = layer;
        section->SetFrameSize(kWidth, kHeight);
        for (int n = 0; n < kFrames; ++n) {
            auto* f = new TFrameData(kHeight, kWidth);
            RenderFrame(*f, n);
            section->AddFrame(f);
        }
        section->CommitFrame();
        layer->AddSection(section);
        s->Layers.AddLayer(layer);
        for (int c = 0; c < 4; ++c) {
            auto* sd = new TSDControl;
            sd->SetControlType(1);
            for (int i = 0; i < 200; ++i)
                sd->GetComs()->at(0)->Add(new TLnfData);
            s->Wiring.AddController(sd);
        }
        s->Wiring.SetGridSize(kWidth, kHeight, false);
        s->Movie.PlayData().FitGrid(kWidth, kHeight);
        for (int i = 0; i < 800; ++i)
            s->Movie.PlayData().FPoints.push_back({float(i % 200) * 5, float(i / 200) * 5});
        return s;
    }();
    return *show;
}

std::string SavedFile()
{
    static const std::string name = [] {
        const std::string n = Folder() + "show.zur";
        TQXFile file;
        file.FShow = &Source().Movie;
        file.SaveToFile(n);
        return n;
    }();
    return name;
}

void BM_ProjectSave(benchmark::State& State)
{
    TShow& show = Source();
    const std::string name = Folder() + "saved.zur";
    for (auto _ : State) {
        TQXFile file;
        file.FShow = &show.Movie;
        file.SaveToFile(name);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * FileSizeOf(name));
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProjectOpen(benchmark::State& State)
{
    const std::string name = SavedFile();
    for (auto _ : State) {
        State.PauseTiming();
        // An open empties the store first; so does every round here. The
        // source show is not needed again.
        ClearBlockStore();
        auto show = std::make_unique<TShow>();
        State.ResumeTiming();
        TQXFile file;
        file.FShow = &show->Movie;
        if (file.LoadFromFile(name).Status != TQXLoadStatus::Loaded)
            State.SkipWithError("the project did not load");
        State.PauseTiming();
        show.reset();
        State.ResumeTiming();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * FileSizeOf(name));
}
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Peer_FileCopy(benchmark::State& State)
{
    const std::string name = SavedFile();
    const std::string copy = Folder() + "copy.bin";
    std::vector<uint8_t> buffer(65536);
    for (auto _ : State) {
        TFileStream in(name, fmOpenRead);
        TFileStream out(copy, fmCreate);
        for (int64_t n; (n = in.Read(buffer.data(), int64_t(buffer.size()))) > 0;)
            out.WriteBuffer(buffer.data(), n);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * FileSizeOf(name));
}
BENCHMARK(BM_Peer_FileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    ObjectListFactory = CreateCObjectList;
    benchmark::Initialize(&argc, argv);
    SavedFile();  // while the source show's frames are still in the store
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    FinalizeBlockStore();
    return 0;
}
