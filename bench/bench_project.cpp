// Project save and open of a show of 10,000 frames of 205 x 154, beside a
// plain copy of the same number of bytes. GLIMORA_BLOCK_STORE=bigtable runs
// it on the big-table file instead of Memhold.
//   BM_ProjectSave     writes the whole container (temporary file, flush,
//                      rename), bytes per second of the project file.
//   BM_ProjectOpen     reads it back into an empty show, its frames into an
//                      emptied block store, as an open does.
//   BM_ProjectSaveUnsummed, BM_ProjectOpenUnsummed  the same for a file whose
//                      index carries no part checksums, as files did before
//                      the save summed each part: the cost of the sums is
//                      the ratio of the two.
//   BM_Peer_FileCopy   copies the project file's bytes from one TFileStream
//                      into another in 64 KiB pieces.
//   BM_Peer_FileCopyFsync  the same copy into a temporary file, flushed to
//                      the disk and renamed over the target, as a save ends.
//   BM_Peer_FileReadInsert  reads the file in 64 KiB pieces and keeps a copy
//                      of every frame record's bytes in a plain hash map
//                      under the store's 64-bit content hash, as an open
//                      must at the least.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/SysUtils.h"
#include "shell/fileMovie.h"
#include "wiring/LEDControlHelperUnit.h"

#include "BenchShowFile.h"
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

using bench::Folder;
using bench::TShow;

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

// Where each frame record's bytes lie in the saved file, in file order: found
// by their bytes, once, while the source show's records are still stored.
struct TRecordSpan {
    int64_t Offset;
    int32_t Size;
};

std::vector<TRecordSpan>& RecordSpans()
{
    static std::vector<TRecordSpan> spans;
    return spans;
}

void FindRecordSpans()
{
    TMemoryStream file;
    file.LoadFromFile(SavedFile());
    const auto* bytes = static_cast<const uint8_t*>(file.Memory());
    const int64_t size = file.Size();
    auto* section = dynamic_cast<TSectionCompress*>(Source().Layers.GetLayer(0)->GetSection(0));
    std::vector<uint8_t> record;
    int64_t from = 0;
    for (int i = 0; i < section->Count(); ++i) {
        TFrameDataCompress* r = section->GetRecord(i);
        r->Block->ReadBytes(r->Size, record);
        const void* at = memmem(bytes + from, size_t(size - from), record.data(), record.size());
        if (at == nullptr)
            std::abort();
        const int64_t offset = static_cast<const uint8_t*>(at) - bytes;
        RecordSpans().push_back({offset, r->Size});
        from = offset + r->Size;
    }
}

// The saved file with every index checksum set to 0.
std::string UnsummedFile()
{
    static const std::string name = [] {
        const std::string n = Folder() + "unsummed.zur";
        std::filesystem::copy_file(SavedFile(), n, std::filesystem::copy_options::overwrite_existing);
        TFileStream f(n, fmOpenReadWrite);
        for (int32_t part = 0; part < TQXFile::PartCount; ++part) {
            f.SetPosition(TQXFile::HeaderSize + 8 + int64_t(TQXFile::IndexEntrySize) * part + 8);
            f.WriteUInt32(0);
        }
        return n;
    }();
    return name;
}

void ProjectSave(benchmark::State& State, bool Checksums)
{
    TShow& show = Source();
    const std::string name = Folder() + "saved.zur";
    for (auto _ : State) {
        TQXFile file;
        file.FShow = &show.Movie;
        file.FWriteChecksums = Checksums;
        file.SaveToFile(name);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * FileSizeOf(name));
}
void BM_ProjectSave(benchmark::State& State) { ProjectSave(State, true); }
void BM_ProjectSaveUnsummed(benchmark::State& State) { ProjectSave(State, false); }
BENCHMARK(BM_ProjectSaveUnsummed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void ProjectOpen(benchmark::State& State, const std::string& Name)
{
    for (auto _ : State) {
        State.PauseTiming();
        // An open empties the store first; so does every round here. The
        // source show is not needed again.
        ClearBlockStore();
        auto show = std::make_unique<TShow>();
        State.ResumeTiming();
        TQXFile file;
        file.FShow = &show->Movie;
        if (file.LoadFromFile(Name).Status != TQXLoadStatus::Loaded)
            State.SkipWithError("the project did not load");
        State.PauseTiming();
        show.reset();
        State.ResumeTiming();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * FileSizeOf(Name));
}
void BM_ProjectOpen(benchmark::State& State) { ProjectOpen(State, SavedFile()); }
void BM_ProjectOpenUnsummed(benchmark::State& State) { ProjectOpen(State, UnsummedFile()); }
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectOpenUnsummed)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_Peer_FileCopyFsync(benchmark::State& State)
{
    const std::string name = SavedFile();
    const std::string copy = Folder() + "copy.bin";
    const std::string temp = copy + ".tmp";
    std::vector<uint8_t> buffer(65536);
    for (auto _ : State) {
        {
            TFileStream in(name, fmOpenRead);
            TFileStream out(temp, fmCreate);
            for (int64_t n; (n = in.Read(buffer.data(), int64_t(buffer.size()))) > 0;)
                out.WriteBuffer(buffer.data(), n);
            if (::fsync(out.Handle()) != 0)
                State.SkipWithError("fsync failed");
        }
        if (std::rename(temp.c_str(), copy.c_str()) != 0)
            State.SkipWithError("rename failed");
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * FileSizeOf(name));
}
BENCHMARK(BM_Peer_FileCopyFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Peer_FileReadInsert(benchmark::State& State)
{
    const std::string name = SavedFile();
    const std::vector<TRecordSpan>& spans = RecordSpans();
    std::vector<uint8_t> buffer(65536);
    auto map = std::make_unique<std::unordered_map<uint64_t, std::vector<uint8_t>>>();
    // Different records under one hash, should this show have any.
    std::vector<std::vector<uint8_t>> shared;
    for (auto _ : State) {
        State.PauseTiming();
        map = std::make_unique<std::unordered_map<uint64_t, std::vector<uint8_t>>>();
        shared.clear();
        State.ResumeTiming();
        TFileStream in(name, fmOpenRead);
        int64_t start = 0, end = 0;  // the file bytes the buffer holds
        auto refill = [&] {
            start = end;
            const int64_t n = in.Read(buffer.data(), int64_t(buffer.size()));
            end = start + std::max<int64_t>(n, 0);
            return n > 0;
        };
        for (const TRecordSpan& span : spans) {
            std::vector<uint8_t> record(size_t(span.Size));
            int64_t at = span.Offset;
            for (int64_t done = 0; done < span.Size;) {
                if (at >= end && !refill()) {
                    State.SkipWithError("the file is shorter than its records");
                    return;
                }
                if (at < start)
                    std::abort();  // records are read in file order
                const int64_t n = std::min(end - at, span.Size - done);
                if (n > 0) {
                    std::memcpy(record.data() + done, buffer.data() + (at - start), size_t(n));
                    done += n;
                    at += n;
                }
            }
            const uint64_t key = BlockHashCrc64(0, record.data(), span.Size);
            auto [it, added] = map->try_emplace(key);
            if (added)
                it->second = std::move(record);
            else if (it->second != record)
                shared.push_back(std::move(record));
        }
        benchmark::DoNotOptimize(map->size());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * FileSizeOf(name));
}
BENCHMARK(BM_Peer_FileReadInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    ObjectListFactory = CreateCObjectList;
    benchmark::Initialize(&argc, argv);
    SavedFile();  // while the source show's frames are still in the store
    UnsummedFile();
    // The first saves of a run pay for what the block store brings into
    // memory once; neither of the two saves compared should.
    for (int i = 0; i < 2; ++i) {
        TQXFile file;
        file.FShow = &Source().Movie;
        file.SaveToFile(Folder() + "warm.zur");
    }
    // Nor should the first of them wait for the disk to take in the files
    // written so far.
    ::sync();
    FindRecordSpans();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    FinalizeBlockStore();
    return 0;
}
