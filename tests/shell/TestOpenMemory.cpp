// What an open holds: a small file of many equal frames is reckoned before a
// frame is made, and opens only within the memory the process may use;
// otherwise it is refused, naming both figures, with the show before it in
// place. Each open runs in a child under a limit on its address space
// (RLIMIT_AS: the one limit a test can set here without a control group of
// its own), and reports the peaks it reached.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include "BoundedMemory.h"
#include "BoundedTime.h"
#include "ShellTestSupport.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "platform/MemoryStatus.h"
#include "shell/fileMovie.h"

using namespace glimora;
using namespace glimora::test;

namespace {

constexpr size_t MiB = size_t(1) << 20;

// Saves, through the layer stack's own calls, a show of one 1 x 1 layer that
// holds one scene of Frames black frames.
void SaveBlackFrames(const std::string& Path, int32_t Frames)
{
    TShowObjects show;
    TSectionCompress* scene = NewSceneLayer(1);
    TFrameDataLayer* layer = scene->Owner;
    TSectionCompress one;
    one.SetFrameSize(1, 1);
    auto* black = new TFrameData(1, 1);
    black->Clear();
    one.AddFrame(black);
    std::unique_ptr<TSection> repeated(one.Repeat(Frames, false));
    scene->Assign(repeated.get());
    repeated->Clear();
    scene->Owner = layer;
    scene->SetFrameSize(1, 1);
    show.Layers.AddLayer(layer);
    TQXFile file;
    file.FShow = &show.Movie;
    file.SaveToFile(Path);
}


// A show of one 4 x 4 layer with one frame: what must stay after a refusal.
void FillShowBefore(TShowObjects& Show)
{
    TSectionCompress* scene = NewSceneLayer(4);
    scene->AddFrame(SeededFrame(4, 4, 7));
    scene->CommitFrame();
    Show.Layers.AddLayer(scene->Owner);
}

bool ShowBeforeInPlace(TShowObjects& Show)
{
    const TFrameDataLayer* l = Show.Layers.Count() == 1 ? Show.Layers.GetLayer(0) : nullptr;
    return l != nullptr && l->Width == 4 && l->Count() == 1 && l->GetSection(0)->Count() == 1;
}

bool HoldsBlackFrames(TShowObjects& Show, int32_t Frames)
{
    const TFrameDataLayer* l = Show.Layers.Count() == 1 ? Show.Layers.GetLayer(0) : nullptr;
    if (l == nullptr || l->Width != 1 || l->Count() != 1 || l->GetSection(0)->Count() != Frames)
        return false;
    TSection* scene = l->GetSection(0);
    for (int32_t i : {0, Frames / 2, Frames - 1})
        if (scene->GetFrame(i)->GetPixelColor(0, 0) != 0)
            return false;
    return true;
}

enum TOpenEnd { OpenedWhole = 0, RefusedWithFigures = 2, OpenedOtherwise = 3, RefusedOtherwise = 4 };

class OpenMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(FFolder.Dir().empty());
    }

    // The program's save of Frames black frames, made in a child so that this
    // process never holds them.
    std::string Save(int32_t Frames)
    {
        const std::string path = FFolder.Dir() + "black-" + std::to_string(Frames) + ".zur";
        EXPECT_EQ(RunWithinSeconds(600,
                                   [&] {
                                       SaveBlackFrames(path, Frames);
                                       FinalizeBlockStore();
                                       return 0;
                                   }),
                  0);
        return path;
    }

    TListFactoryScope FLists;
    TTempFolder FFolder;
};

}  // namespace

// The two saves of the program the open must stand: 1,000,000 frames under
// 128 MB and 5,000,000 under 512 MB. Either opens whole or is refused with
// both figures, the show before in place; the peak stays under the limit.
TEST_F(OpenMemoryTest, ManyEqualFramesOpenOrAreRefusedWithinTheLimit)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space bound does not hold under the sanitizers";
#else
    // The last row's limit leaves less than the reckoning: the process's own
    // limit is read, and the open is refused before it makes a frame.
    struct TRow {
        int32_t Frames;
        size_t Limit;
        bool Refused;
    };
    std::map<int32_t, std::string> saved;
    for (const TRow& row :
         {TRow{1000000, 128 * MiB, false}, TRow{5000000, 512 * MiB, false}, TRow{5000000, 256 * MiB, true}}) {
        if (saved.count(row.Frames) == 0)
            saved[row.Frames] = Save(row.Frames);
        const std::string& path = saved[row.Frames];
        const auto bytes = std::filesystem::file_size(path);
        // The file is small: about 12 bytes for each thousand frames.
        EXPECT_LT(bytes, size_t(row.Frames) / 50) << row.Frames;
        TMemoryPeak peak;
        const int end = RunWithinMemory(
            row.Limit,
            [&] {
                TShowObjects show;
                FillShowBefore(show);
                TQXFile file;
                file.FShow = &show.Movie;
                const TQXLoadResult result = file.LoadFromFile(path);
                int code = RefusedOtherwise;
                int64_t needed = 0, room = 0;
                if (result.Ok())
                    code = HoldsBlackFrames(show, row.Frames) ? OpenedWhole : OpenedOtherwise;
                else if (RefusalFigures(result.Reason, needed, room) && needed > room &&
                         size_t(room) * MiB <= row.Limit && ShowBeforeInPlace(show))
                    code = RefusedWithFigures;
                if (code == RefusedWithFigures || code == RefusedOtherwise)
                    std::printf("%d frames under %zu MB: %s\n", row.Frames, row.Limit / MiB, result.Message.c_str());
                show.Layers.FreeAll();
                FinalizeBlockStore();
                return code;
            },
            &peak);
        if (row.Refused)
            EXPECT_EQ(end, RefusedWithFigures) << row.Frames;
        else
            EXPECT_TRUE(end == OpenedWhole || end == RefusedWithFigures) << row.Frames << " frames ended " << end;
        ASSERT_GT(peak.Limit, 0u);
        EXPECT_LE(peak.AddressSpace, peak.Limit) << row.Frames;
        EXPECT_LT(peak.Resident - peak.ResidentAtStart, row.Limit) << row.Frames;
        std::printf("%d frames, file of %zu bytes, under %zu MB: %s; peak resident %.1f MB over the %.1f MB at the "
                    "start, peak address space %.1f MB over the start\n",
                    row.Frames, size_t(bytes), row.Limit / MiB, end == OpenedWhole ? "opened" : "refused",
                    double(peak.Resident - peak.ResidentAtStart) / MiB, double(peak.ResidentAtStart) / MiB,
                    double(peak.AddressSpace - peak.AddressSpaceAtStart) / MiB);
    }
#endif
}

// The reckoning is the reader's own: an open that is let through takes no
// more than was reckoned for it, and one refused for want of room leaves the
// show before it in place.
TEST_F(OpenMemoryTest, TheReckoningCoversWhatTheOpenHolds)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the resident-memory figures do not hold under the sanitizers";
#else
    constexpr int32_t frames = 1000000;
    const std::string path = Save(frames);
    const int end = RunWithinSeconds(600, [&] {
        TShowObjects show;
        FillShowBefore(show);
        TQXFile file;
        file.FShow = &show.Movie;
        // The system says it has one byte left: the reckoning is told.
        SetAvailableMemoryHook([] { return int64_t(1); });
        const TQXLoadResult refused = file.LoadFromFile(path);
        SetAvailableMemoryHook(nullptr);
        int64_t needed = 0, room = 0;
        if (refused.Ok() || !RefusalFigures(refused.Reason, needed, room) || room != 0 || !ShowBeforeInPlace(show))
            return 1;
        const size_t before = StatusBytes("VmRSS");
        if (!file.LoadFromFile(path).Ok() || !HoldsBlackFrames(show, frames))
            return 2;
        const size_t held = StatusBytes("VmRSS") - before;
        std::printf("%d frames reckoned at %lld MB, held %.1f MB: %.0f bytes a frame\n", frames,
                    static_cast<long long>(needed), double(held) / MiB, double(held) / frames);
        const int code = int64_t(held) <= needed * int64_t(MiB) ? 0 : 3;
        show.Layers.FreeAll();
        FinalizeBlockStore();
        return code;
    });
    EXPECT_EQ(end, 0);
#endif
}
