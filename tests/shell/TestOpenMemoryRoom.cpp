// Where an open's bytes live decides what room they count against. A control
// group's usage counts its page cache, which the kernel gives back as soon as
// the group needs it: a show that fits opens in a group whose cache is full.
// Frame bytes that go to Memhold live in Memhold's address space: a show
// opens under a limit on the editor's own address space just above what the
// editor itself holds of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BoundedMemory.h"
#include "BoundedTime.h"
#include "TestEnv.h"
#include "ShellTestSupport.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "platform/MemoryStatus.h"
#include "shell/fileMovie.h"

using namespace glimora;
using namespace glimora::test;

namespace {

constexpr int64_t RoomMiB = int64_t(1) << 20;
constexpr int32_t NoiseSide = 512;
constexpr int64_t NoiseFrameBytes = int64_t(NoiseSide) * NoiseSide * 3;

// The first line of a file, or "" when it cannot be read.
std::string FirstLine(const std::string& Path)
{
    std::ifstream in(Path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool WriteWord(const std::string& Path, const std::string& Word)
{
    std::ofstream out(Path);
    out << Word;
    out.flush();
    return bool(out);
}

// A memory control group of its own with a limit, made where only root or
// this user can write (v2 where the memory controller is given to groups
// below ours, else v1) and removed at the end. Why() says what kept it from
// being made.
class TMemoryGroup {
public:
    explicit TMemoryGroup(int64_t Limit)
    {
        std::string parent;
        std::ifstream groups("/proc/self/cgroup");
        for (std::string line; std::getline(groups, line);) {
            const size_t a = line.find(':'), b = line.find(':', a + 1);
            if (a == std::string::npos || b == std::string::npos)
                continue;
            const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
            if (controllers.empty() && FirstLine("/sys/fs/cgroup/cgroup.subtree_control").find("memory") !=
                                           std::string::npos) {
                const std::string here = "/sys/fs/cgroup" + path;
                if (FirstLine(here + "/cgroup.subtree_control").find("memory") != std::string::npos) {
                    parent = here, FV2 = true;
                    break;
                }
            } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
                const std::string root = "/sys/fs/cgroup/memory";
                struct stat st{};
                parent = ::stat((root + path).c_str(), &st) == 0 ? root + path : root;
            }
        }
        if (parent.empty()) {
            FWhy = "no memory control group can be made here: the memory controller is not given to groups below "
                   "this one";
            return;
        }
        struct stat st{};
        if (::stat(parent.c_str(), &st) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid()) ||
            (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            FWhy = parent + " is not a folder only root or this user can write";
            return;
        }
        static int made = 0;
        const std::string dir =
            parent + "/glimora-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
        if (::mkdir(dir.c_str(), 0755) != 0) {
            FWhy = "cannot make a memory control group in " + parent + ": " + std::strerror(errno);
            return;
        }
        FDir = dir;
        if (!SetLimit(Limit))
            FWhy = "cannot set the limit of " + FDir;
    }
    ~TMemoryGroup()
    {
        // A helper the group's child started may still be on its way out.
        for (int i = 0; !FDir.empty() && ::rmdir(FDir.c_str()) != 0 && errno == EBUSY && i < 200; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string& Why() const { return FWhy; }
    bool Join() const { return WriteWord(FDir + "/cgroup.procs", std::to_string(::getpid())); }
    bool SetLimit(int64_t Limit) const
    {
        return WriteWord(FDir + (FV2 ? "/memory.max" : "/memory.limit_in_bytes"), std::to_string(Limit));
    }
    // The times the kernel ended a process of the group for want of memory.
    int64_t OomKills() const
    {
        std::ifstream in(FDir + (FV2 ? "/memory.events" : "/memory.oom_control"));
        for (std::string word; in >> word;)
            if (word == "oom_kill") {
                int64_t n = 0;
                in >> n;
                return n;
            }
        return 0;
    }
    // What the group uses, its page cache included.
    int64_t Usage() const
    {
        return std::stoll("0" + FirstLine(FDir + (FV2 ? "/memory.current" : "/memory.usage_in_bytes")));
    }

private:
    std::string FDir, FWhy;
    bool FV2 = false;
};

enum TRoomEnd { RoomOpened = 0, RoomRefused = 2, RoomWrongShow = 3, RoomCacheNotFull = 4, RoomNotJoined = 5,
                RoomNoMemhold = 6, RoomNoFigure = 7, RoomKilled = 8 };

bool HoldsNoise(TShowObjects& Show, int32_t Frames)
{
    const TFrameDataLayer* l = Show.Layers.Count() == 1 ? Show.Layers.GetLayer(0) : nullptr;
    return l != nullptr && l->Width == NoiseSide && l->Count() == 1 && l->GetSection(0)->Count() == Frames;
}

class OpenMemoryRoomTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(FFolder.Dir().empty()); }

    // The program's save of Frames frames of noise, made in a child so that
    // this process never holds them.
    std::string SaveNoise(int32_t Frames)
    {
        const std::string path = FFolder.Dir() + "noise-" + std::to_string(Frames) + ".zur";
        EXPECT_EQ(RunWithinSeconds(300,
                                   [&] {
                                       TShowObjects show;
                                       show.Layers.AddLayer(NoiseSceneLayer(NoiseSide, Frames, 5)->Owner);
                                       TQXFile file;
                                       file.FShow = &show.Movie;
                                       file.SaveToFile(path);
                                       show.Layers.FreeAll();
                                       FinalizeBlockStore();
                                       return 0;
                                   }),
                  0);
        return path;
    }

    // Opens Path into a fresh show, its frames going to Memhold as the
    // program's do: RoomOpened with its Frames frames in place, else what it
    // ended in.
    static int Open(const std::string& Path, int32_t Frames)
    {
        TEnvVar store("GLIMORA_BLOCK_STORE", nullptr);
        FinalizeBlockStore();
        TShowObjects show;
        TQXFile file;
        file.FShow = &show.Movie;
        const TQXLoadResult result = file.LoadFromFile(Path);
        if (!result.Ok())
            std::printf("refused: %s\n", result.Message.c_str());
        const int end = !result.Ok() ? RoomRefused : HoldsNoise(show, Frames) ? RoomOpened : RoomWrongShow;
        show.Layers.FreeAll();
        return end;
    }

    TListFactoryScope FLists;
    TTempFolder FFolder;
};

}  // namespace

// Files read in the group up to its limit fill it with page cache; the show
// then opens, where counting the cache as used leaves it less room than its
// frames take.
TEST_F(OpenMemoryRoomTest, AShowThatFitsOpensInAGroupFullOfPageCache)
{
    constexpr int64_t limit = 256 * RoomMiB;
    constexpr int32_t frames = 40;
    const std::string show = SaveNoise(frames);
    TMemoryGroup group(limit);
    if (!group.Why().empty())
        GTEST_SKIP() << group.Why();
    // The files are put out of this process's cache, so it is the group's
    // reads that bring them in and the group that is charged for them.
    std::vector<std::string> files;
    std::vector<char> chunk(size_t(RoomMiB), 'x');
    for (int f = 0; f < 5; ++f) {
        files.push_back(FFolder.Dir() + "filler-" + std::to_string(f));
        const int fd = ::open(files.back().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        for (int64_t i = 0; i < limit / 4 / RoomMiB; ++i)
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), ssize_t(chunk.size()));
        ASSERT_EQ(::fsync(fd), 0);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    const int end = RunWithinSeconds(300, [&] {
        if (!group.Join())
            return int(RoomNotJoined);
        for (const std::string& name : files) {
            const int fd = ::open(name.c_str(), O_RDONLY);
            while (fd >= 0 && ::read(fd, chunk.data(), chunk.size()) > 0) {
            }
            ::close(fd);
        }
        const int64_t usage = group.Usage();
        std::printf("group of %lld MB holds %.1f MB after the reads; the program may use %.1f MB more\n",
                    static_cast<long long>(limit / RoomMiB), double(usage) / RoomMiB,
                    double(SystemMemoryRoom()) / RoomMiB);
        // Less room than the frames take, were the cache counted as used.
        if (limit - usage >= frames * NoiseFrameBytes)
            return int(RoomCacheNotFull);
        const int opened = Open(show, frames);
        FinalizeBlockStore();
        return opened;
    });
    EXPECT_EQ(end, RoomOpened);
}

// The editor's own address space may grow by a little more than the open
// grows it: the frames go to Memhold, whose room is the system's.
TEST_F(OpenMemoryRoomTest, FramesThatGoToMemholdCountNotAgainstTheEditorsOwnLimit)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space bound does not hold under the sanitizers";
#else
    constexpr int32_t frames = 60;
    const std::string show = SaveNoise(frames);
    // How far the open grows the editor, measured without a bound worth the name.
    TMemoryPeak free;
    ASSERT_EQ(RunWithinMemory(
                  size_t(16) << 30,
                  [&] {
                      const int opened = Open(show, frames);
                      const bool memhold = GetBlockStore().MemholdRoom() > 0;
                      FinalizeBlockStore();
                      return opened == RoomOpened && !memhold ? int(RoomNoMemhold) : opened;
                  },
                  &free),
              RoomOpened);
    const size_t grows = free.AddressSpace - free.AddressSpaceAtStart;
    const size_t budget = grows + size_t(8 * RoomMiB);
    std::printf("the open grows the editor by %.1f MB; bound at %.1f MB for %.1f MB of frames\n",
                double(grows) / RoomMiB, double(budget) / RoomMiB, double(frames * NoiseFrameBytes) / RoomMiB);
    ASSERT_LT(budget, size_t(frames * NoiseFrameBytes));
    TMemoryPeak bound;
    EXPECT_EQ(RunWithinMemory(
                  budget,
                  [&] {
                      const int opened = Open(show, frames);
                      FinalizeBlockStore();
                      return opened;
                  },
                  &bound),
              RoomOpened);
    EXPECT_LE(bound.AddressSpace, bound.Limit);
#endif
}

// Memhold's part of an open counts where it lives: its start, the channel
// it shares with the editor, the blocks and the copies on their way. Given
// just the room the open reckons, in a group that holds the editor and the
// Memhold it starts, the show opens, and the kernel ends neither process.
TEST_F(OpenMemoryRoomTest, AShowOpensWithJustItsReckonedRoomMemholdIncluded)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the resident figures do not hold under the sanitizers";
#else
    constexpr int32_t frames = 40;
    const std::string show = SaveNoise(frames);
    TMemoryGroup group(int64_t(4) << 30);
    if (!group.Why().empty())
        GTEST_SKIP() << group.Why();
    const int end = RunWithinSeconds(300, [&] {
        if (!group.Join())
            return int(RoomNotJoined);
        TEnvVar store("GLIMORA_BLOCK_STORE", nullptr);
        FinalizeBlockStore();
        // The figure, as the refusal names it when the system has no room.
        int64_t needed = 0, room = 0;
        {
            SetAvailableMemoryHook([] { return int64_t(0); });
            TShowObjects refused;
            TQXFile file;
            file.FShow = &refused.Movie;
            const TQXLoadResult result = file.LoadFromFile(show);
            SetAvailableMemoryHook(nullptr);
            if (result.Ok() || !RefusalFigures(result.Reason, needed, room))
                return int(RoomNoFigure);
        }
        if (GetBlockStore().MemholdRoom() == 0)
            return int(RoomNoMemhold);
        const int64_t usage = group.Usage();
        if (!group.SetLimit(usage + needed * RoomMiB))
            return int(RoomNotJoined);
        std::printf("the open reckons %lld MB; the group holds %.1f MB and may hold %lld MB more\n",
                    static_cast<long long>(needed), double(usage) / RoomMiB, static_cast<long long>(needed));
        const int opened = Open(show, frames);
        const bool killed = group.OomKills() > 0;
        FinalizeBlockStore();
        return killed ? int(RoomKilled) : opened;
    });
    EXPECT_EQ(end, RoomOpened);
    EXPECT_EQ(group.OomKills(), 0);
#endif
}
