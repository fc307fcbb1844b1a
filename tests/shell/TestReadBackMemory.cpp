// What bringing back small frames from the run their file packs them in
// holds: no more than the open of that file held, whatever the run declares
// by now. Each case runs in a forked child of its own, which reports its
// resident memory (the open's, and the peak of the bring-back once the
// open's peak is set aside) and what the user was told.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BoundedMemory.h"
#include "BoundedTime.h"
#include "MemholdShows.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "data/codecs/BlockCodecs.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/MessageStrings.h"
#include "platform/Processes.h"
#include "shell/fileMovie.h"

using namespace glimora;
using namespace glimora::test;

namespace {

constexpr int64_t MiB = int64_t(1) << 20;

// Saves, through the layer stack's own calls, a show of one Side x Side
// layer that holds one scene of Frames frames: all equal, or two that take
// turns.
void SaveFrames(const std::string& Path, int32_t Side, int32_t Frames, bool Alternating)
{
    TShowObjects show;
    TSectionCompress* scene = NewSceneLayer(Side);
    TFrameDataLayer* layer = scene->Owner;
    TSectionCompress few;
    few.SetFrameSize(Side, Side);
    few.AddFrame(SeededFrame(Side, Side, 11));
    if (Alternating)
        few.AddFrame(SeededFrame(Side, Side, 12));
    few.CommitFrame();
    std::unique_ptr<TSection> repeated(few.Repeat(Alternating ? Frames / 2 : Frames, false));
    scene->Assign(repeated.get());
    repeated->Clear();
    scene->Owner = layer;
    scene->SetFrameSize(Side, Side);
    show.Layers.AddLayer(layer);
    TQXFile file;
    file.FShow = &show.Movie;
    file.SaveToFile(Path);
}

// Writes into the packed run at Offset (Length bytes) of File, in place,
// block records that each declare a whole block of frames, about Declared
// bytes in all; the file keeps its size and its modification time.
bool DeclareMore(const std::string& File, int64_t Offset, int32_t Length, int64_t Declared)
{
    constexpr int32_t Block = 262144;
    const int64_t records = std::min<int64_t>(Declared / Block, Length / 12);
    std::vector<uint8_t> run(size_t(Length), 0);
    int64_t at = 0;
    for (int64_t r = 0; r < records; ++r) {
        // [length][checksum][the codec's length header][filler]: the last
        // record takes what is left.
        const int64_t size = r + 1 == records ? Length - at : Length / records;
        const uint32_t l = uint32_t(size - 4);
        uint8_t* p = run.data() + at;
        const uint8_t header[4] = {0x00, 0x80, uint8_t(Block >> 15), 0};
        std::memcpy(p + 8, header, 4);
        const uint32_t sum = SumHash32(p + 8, int32_t(l - 4));
        std::memcpy(p, &l, 4);
        std::memcpy(p + 4, &sum, 4);
        at += size;
    }
    struct stat before {};
    if (records < 1 || ::stat(File.c_str(), &before) != 0)
        return false;
    const int fd = ::open(File.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const timespec times[2] = {before.st_atim, before.st_mtim};
    const bool written = ::pwrite(fd, run.data(), run.size(), Offset) == ssize_t(run.size()) && ::futimens(fd, times) == 0;
    ::close(fd);
    return written;
}

// What a child found.
struct TReport {
    int64_t Opened = 0;    // resident bytes the open added
    int64_t Peak = 0;      // the bring-back's peak over what the open left
    int64_t After = 0;     // resident bytes added since before the open
    int64_t RunBytes = 0;  // the packed run's length
    int32_t Handles = 0;   // distinct handles of the scene after the open
    int32_t HandlesBack = 0;
    bool AllBack = false;
    bool ToldChanged = false;
};

int32_t DistinctHandles(TSection& Scene)
{
    std::set<const TMemBlock*> handles;
    auto& s = static_cast<TSectionCompress&>(Scene);
    for (int i = 0; i < s.Count(); ++i)
        handles.insert(s.GetRecord(i)->Block.get());
    return int32_t(handles.size());
}

// Opens File over a real Memhold, writes into its run what Tamper writes,
// kills Memhold and brings the frames back as the window does.
TReport OpenKillAndBringBack(const std::string& File, bool Tamper)
{
    TReport report;
    int pipe[2];
    if (::pipe(pipe) != 0)
        return report;
    const int code = RunWithinSeconds(120, [&] {
        ::close(pipe[0]);
        TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
        FinalizeBlockStore();
        auto map = std::make_unique<TMapRealloc>(kPatient, kPatient);
        TMapRealloc* held = map.get();
        GetBlockStore().SetMapStore(std::move(map));
        if (!GetBlockStore().Is64())
            return 2;
        TScriptedPrompts prompts;
        // Frames that do not come back stay as they are: lost, not black.
        prompts.Answers.assign(4, TPromptAnswer::No);
        TShowObjects show;
        const int64_t before = int64_t(StatusBytes("VmRSS"));
        TQXFile file;
        file.FShow = &show.Movie;
        if (!file.LoadFromFile(File).Ok())
            return 3;
        GetBlockStore().FlushPending();
        report.Opened = int64_t(StatusBytes("VmRSS")) - before;
        TSection& scene = *show.Layers.GetLayer(0)->GetSection(0);
        report.Handles = DistinctHandles(scene);
        const TBlockOrigin origin = static_cast<TSectionCompress&>(scene).GetRecord(0)->Block->Origin();
        if (!origin.Known() || origin.Index != 0)
            return 4;
        report.RunBytes = origin.Length;
        if (Tamper && !DeclareMore(File, origin.Offset, origin.Length, int64_t(3) << 30))
            return 9;
        auto memhold = TProcessHandle::Open(held->Client().ServerPid());
        if (!memhold)
            return 5;
        memhold->Signal(SIGKILL);
        if (!memhold->WaitFor(kPatient))
            return 6;
        CheckBlockStore();
        if (FindLostFrames(show.Layers).empty())
            return 7;

        // The open's peak set aside: what follows is the bring-back's.
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t base = int64_t(StatusBytes("VmRSS"));
        OfferReplaceLostFrames(show.Layers);
        report.Peak = int64_t(StatusBytes("VmHWM")) - base;
        report.After = int64_t(StatusBytes("VmRSS")) - before;
        report.AllBack = FindLostFrames(show.Layers).empty();
        report.HandlesBack = DistinctHandles(scene);
        report.ToldChanged = Shown(prompts, Format(LangStr(SFramesFileChanged), {File, scene.Count()}));
        const bool sent = ::write(pipe[1], &report, sizeof report) == ssize_t(sizeof report);
        show.Layers.FreeAll();
        FinalizeBlockStore();
        return sent ? 0 : 8;
    });
    ::close(pipe[1]);
    if (code != 0 || ::read(pipe[0], &report, sizeof report) != ssize_t(sizeof report))
        ADD_FAILURE() << "the child ended " << code;
    ::close(pipe[0]);
    return report;
}

}  // namespace

// Three shows of small frames: 30,000 equal 52 x 52 frames, the same with
// its run rewritten in place by another program to declare 3 GB (size and
// time kept), 60,000 frames of two that take turns, and a million equal 1 x 1
// frames. The bring-back holds at most what the open held, plus the run's
// packed bytes and 8 MiB (the reader's blocks, the store's batch, the
// allocator's slack); equal frames share one handle again; the rewritten run
// is refused, and the user is told that the file changed.
TEST(ReadBackMemory, APackedRunComesBackWithinWhatItsOpenHeld)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the resident-memory figures do not hold under the sanitizers";
#else
    struct TRow {
        const char* Name;
        int32_t Side;
        int32_t Frames;
        bool Alternating;
        bool Tamper;
    };
    TListFactoryScope lists;
    TTempFolder folder;
    for (const TRow& row : {TRow{"equal frames", 52, 30000, false, false},
                            TRow{"equal frames, the run declaring 3 GB", 52, 30000, false, true},
                            TRow{"two frames taking turns", 52, 60000, true, false},
                            TRow{"a million equal 1 x 1 frames", 1, 1000000, false, false}}) {
        SCOPED_TRACE(row.Name);
        const std::string path = folder.Dir() + "show.zur";
        // Saved in a child, so that this process never holds the frames.
        ASSERT_EQ(RunWithinSeconds(120,
                                   [&] {
                                       SaveFrames(path, row.Side, row.Frames, row.Alternating);
                                       FinalizeBlockStore();
                                       return 0;
                                   }),
                  0);
        const TReport r = OpenKillAndBringBack(path, row.Tamper);
        std::printf("%s: file %lld B, run %lld B; the open held %.1f MB, the bring-back's peak %.1f MB, "
                    "%.1f MB held after it; handles %d, then %d\n",
                    row.Name, static_cast<long long>(std::filesystem::file_size(path)),
                    static_cast<long long>(r.RunBytes), double(r.Opened) / MiB, double(r.Peak) / MiB,
                    double(r.After) / MiB, r.Handles, r.HandlesBack);
        ASSERT_GT(r.Opened, 0);
        EXPECT_LE(r.Peak, r.Opened + r.RunBytes + 8 * MiB);
        EXPECT_EQ(r.ToldChanged, row.Tamper);
        EXPECT_EQ(r.AllBack, !row.Tamper);
        if (row.Tamper)
            continue;
        // Within a fifth of the open, and every handle shared as the open
        // shared it.
        EXPECT_LE(r.Peak * 5, r.Opened * 6);
        EXPECT_LE(r.After * 5, r.Opened * 6);
        EXPECT_EQ(r.HandlesBack, r.Handles);
    }
#endif
}
