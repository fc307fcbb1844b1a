// The Memhold store against the real Memhold program, which it writes out of
// its own image and starts.
#include "TestEnv.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BoundedMemory.h"
#include "ForkedRun.h"
#include "MemholdTestSupport.h"
#include "data/block_store/ReallocUtils.h"
#include "data/codecs/BlockCodecs.h"
#include "memhold/MapUtils.h"
#include "memhold/MemholdFrm.h"
#include "platform/Classes.h"
#include "platform/MapFiles.h"
#include "platform/MessageStrings.h"
#include "platform/Processes.h"
#include "platform/SysUtils.h"

using namespace glimora;
using namespace glimora::test;

namespace {

constexpr int32_t kShort = 150;

using TBytes = std::vector<uint8_t>;

// A per-user folder of the test's own, so what one test installs is not
// already there for the next.
class TFreshHome {
public:
    TFreshHome() : FDir(UniqueUserFileName("home", "")), FEnv("GLIMORA_HOME", FDir.c_str()) { ForceDirectories(FDir); }
    const std::string& Dir() const { return FDir; }

private:
    std::string FDir;
    TEnvVar FEnv;
};

// Reaches the running total, which no test could fill for real.
class TTestMapRealloc : public TMapRealloc {
public:
    using TMapRealloc::TMapRealloc;
    void SetTotal(int64_t Value) { Total = Value; }
};

int32_t Put(TMemBlock& Block, const TBytes& Data) { return Block.Write(Data.data(), int32_t(Data.size())); }

// The bytes the handle reads, or an empty vector when the read fails.
TBytes Get(TMemBlock& Block, size_t Size)
{
    TBytes out(Size, 0xEE);
    if (Block.Read(out.data(), int32_t(Size)) != int32_t(Size))
        return {};
    return out;
}

bool Gone(pid_t Pid)
{
    char s = ProcessState(Pid);
    return s == 0 || s == 'Z' || s == 'X';
}

bool WaitForServer(TMapRealloc& Store)
{
    for (int waited = 0; waited < kPatient * kSlack; waited += 5) {
        if (Store.Client().FindServer())
            return true;
        ::usleep(5000);
    }
    return false;
}

class MapStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store = std::make_unique<TTestMapRealloc>(kPatient, kPatient); }

    void TearDown() override
    {
        if (!store)
            return;
        const std::string index = store->Client().NameIndex();
        const pid_t server = store->Client().ServerPid();
        store.reset();
        EXPECT_TRUE(ShmEntries(index).empty()) << "left in /dev/shm";
        if (server > 0) {
            EXPECT_TRUE(Gone(server)) << "Memhold outlived its store";
        }
    }

    // Handles written with the given contents; each write must succeed.
    std::vector<TMemBlockRef> PutAll(const std::vector<TBytes>& Contents)
    {
        std::vector<TMemBlockRef> handles;
        for (const auto& c : Contents) {
            handles.push_back(store->NewBlock());
            EXPECT_EQ(Put(*handles.back(), c), int32_t(c.size()));
        }
        return handles;
    }

    pid_t Server() { return store->Client().ServerPid(); }

    std::unique_ptr<TTestMapRealloc> store;
};

std::vector<TBytes> Contents(int Count, size_t Size, uint32_t Seed)
{
    std::vector<TBytes> v;
    for (int i = 0; i < Count; ++i)
        v.push_back(Pattern(Size + size_t(i), Seed + uint32_t(i)));
    return v;
}

TEST_F(MapStoreTest, FirstWriteInstallsAndStartsMemholdWithItsIndex)
{
    TFreshHome home;
    store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
    const std::string path = store->ServerFileName();
    EXPECT_EQ(path, home.Dir() + "/MemholdEx.exe");
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(store->Client().Actived());  // nothing before the first write

    auto block = store->NewBlock();
    auto data = Pattern(1000, 1);
    ASSERT_EQ(Put(*block, data), 1000);
    ASSERT_TRUE(WaitForServer(*store));

    // The file is the carried image, executable by its owner.
    auto image = TMapRealloc::LoadServerImage();
    TMemoryStream file;
    file.LoadFromFile(path);
    ASSERT_EQ(file.Size(), image->Size());
    TBytes imageBytes(size_t(image->Size()));
    image->ReadBuffer(imageBytes.data(), image->Size());
    EXPECT_EQ(std::memcmp(file.Memory(), imageBytes.data(), imageBytes.size()), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

    // Started from that file with the 8-digit index as its only argument.
    const std::string index = store->Client().NameIndex();
    EXPECT_TRUE(std::regex_match(index, std::regex("[0-9A-F]{8}"))) << index;
    const pid_t pid = Server();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ReadText("/proc/" + std::to_string(pid) + "/cmdline"), path + '\0' + index + '\0');
    EXPECT_TRUE(ShmExists("MemMap" + index));

    // A second store finds the file as it should be and leaves it alone.
    {
        TTestMapRealloc second(kPatient, kPatient);
        EXPECT_NE(second.Client().NameIndex(), index);
        auto b = second.NewBlock();
        ASSERT_EQ(Put(*b, data), 1000);
        struct stat again;
        ASSERT_EQ(::stat(path.c_str(), &again), 0);
        EXPECT_EQ(again.st_ino, st.st_ino);
        EXPECT_EQ(again.st_mtim.tv_sec, st.st_mtim.tv_sec);
        EXPECT_EQ(again.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    }

    // A file of other bytes is replaced; the running Memhold keeps its own.
    ASSERT_TRUE(DeleteFile(path));
    {
        TFileStream f(path, fmCreate);
        f.WriteByte(0x7F);
    }
    {
        TTestMapRealloc third(kPatient, kPatient);
        auto b = third.NewBlock();
        ASSERT_EQ(Put(*b, data), 1000);
        EXPECT_EQ(FileSizeOf(path), image->Size());
        struct stat replaced;
        ASSERT_EQ(::stat(path.c_str(), &replaced), 0);
        EXPECT_NE(replaced.st_mode & S_IXUSR, 0u);
    }
    store->FlushPending();
    EXPECT_EQ(Get(*block, 1000), data);
}

TEST_F(MapStoreTest, TheProgramFileGoesWithTheStoreThatWroteIt)
{
    TFreshHome home;
    store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
    const std::string path = store->ServerFileName();
    auto block = store->NewBlock();
    ASSERT_EQ(Put(*block, Pattern(1000, 1)), 1000);
    ASSERT_TRUE(WaitForServer(*store));
    ASSERT_TRUE(FileExists(path));
    block.reset();
    store.reset();
    EXPECT_FALSE(FileExists(path));
}

TEST_F(MapStoreTest, TheLastStoreWhoseMemholdRunsFromTheProgramFileRemovesIt)
{
    TFreshHome home;
    // The first writes the file, the second finds it and starts its Memhold from it.
    auto first = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
    auto second = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
    const std::string path = first->ServerFileName();
    auto a = first->NewBlock();
    auto b = second->NewBlock();
    ASSERT_EQ(Put(*a, Pattern(100, 1)), 100);
    ASSERT_EQ(Put(*b, Pattern(100, 2)), 100);
    ASSERT_TRUE(WaitForServer(*first) && WaitForServer(*second));
    ASSERT_TRUE(ProgramRunsFrom(path));
    a.reset();
    first.reset();
    EXPECT_TRUE(FileExists(path)) << "the second store's Memhold still runs from it";
    b.reset();
    second.reset();
    EXPECT_FALSE(FileExists(path));
}

TEST_F(MapStoreTest, TheStartUpCleanUpRemovesAProgramFileNoMemholdRunsFrom)
{
    TFreshHome home;
    store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
    const std::string path = store->ServerFileName();
    auto block = store->NewBlock();
    ASSERT_EQ(Put(*block, Pattern(100, 1)), 100);
    ASSERT_TRUE(WaitForServer(*store));
    // Its Memhold runs from it: kept.
    EXPECT_EQ(RemoveStaleUserTemporaries(), 0);
    EXPECT_TRUE(FileExists(path));
    // Left by a run that was killed, with its Memhold gone too.
    store->Client().TerminateServer();
    EXPECT_EQ(RemoveStaleUserTemporaries(), 1);
    EXPECT_FALSE(FileExists(path));
}

// Binds Key in the abstract socket namespace, where anyone may take any name.
bool BindAbstractName(const std::string& Key)
{
    const int s = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, Key.data(), Key.size());
    const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + Key.size());
    return s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(s, 8) == 0;
}

// The name under which the store's map of the user flushed, once: the
// map's own lock name in the abstract namespace. The map is named after the
// store's channel index, a random one, so the name is this run's alone: a
// second run at once, or a holder a killed run left, holds another.
bool BindOldFlushLockName(uid_t Victim, TMapRealloc& Store)
{
    TMapStream map;
    map.SetMapName(Store.Client().MapObjectName());
    return BindAbstractName("glimora-mutex-" + std::to_string(Victim) + "-" + map.MutexName());
}

TEST_F(MapStoreTest, AGrowIsNotHeldUpByAnotherProcessHoldingAnOldLockName)
{
    const uid_t me = ::geteuid();
    for (uid_t user : LocalUsers()) {
        SCOPED_TRACE(user);
        store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
        TOtherProcess squatter(user, [&] { return BindOldFlushLockName(me, *store); });
        ASSERT_TRUE(squatter.Ready());
        const auto contents = Contents(10, 3000, 40);
        auto handles = PutAll(contents);
        store->FlushPending();
        // Larger than the map: the map grows first.
        const auto big = Pattern(3 * MapGrowStep, 41);
        auto bigHandle = store->NewBlock();
        const int64_t givenUp = TMapStream::FlushLockWaitsGivenUp();
        ASSERT_EQ(Put(*bigHandle, big), int32_t(big.size()));
        store->FlushPending();
        // Any flush of the grow took the map's own lock, which the squatter
        // cannot hold. (The store's end is left out: Memhold flushes the
        // same map as it ends, and on a busy machine its flush may outlast
        // the wait.)
        EXPECT_EQ(TMapStream::FlushLockWaitsGivenUp(), givenUp);
        EXPECT_GT(store->Client().GetMapSize(), int32_t(big.size()));
        for (size_t i = 0; i < contents.size(); ++i)
            EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << i;
        EXPECT_EQ(Get(*bigHandle, big.size()), big);
        handles.clear();
        bigHandle.reset();
        TearDown();
    }
}

// A channel index someone else holds the map of sends the store to another
// index; the event it made for the taken one goes when the store ends.
TEST_F(MapStoreTest, AStoreThatMovesToAnotherIndexLeavesNoEventAtTheTakenOne)
{
    for (uid_t user : LocalUsers()) {
        SCOPED_TRACE(user);
        store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
        const std::string taken = store->Client().NameIndex();
        const std::string object = "/MemMap" + taken;
        {
            TOtherProcess holder(user, [&] {
                int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
                return fd >= 0 && ::ftruncate(fd, 0x10000) == 0 && ::flock(fd, LOCK_SH) == 0;
            });
            ASSERT_TRUE(holder.Ready());
            const auto contents = Contents(3, 1000, 500);
            auto handles = PutAll(contents);
            store->FlushPending();
            EXPECT_NE(store->Client().NameIndex(), taken);
            for (size_t i = 0; i < contents.size(); ++i)
                EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << i;
            handles.clear();
            TearDown();
            EXPECT_FALSE(ShmExists("sem.MemEvent" + taken));
        }
        ::shm_unlink(object.c_str());
    }
}

// Memhold's window was once named by the channel index alone, which anyone
// can read in /dev/shm; whoever took that name first kept every Memhold of
// the index from starting, the first and the one after a restart.
TEST_F(MapStoreTest, MemholdStartsThoughAnotherProcessHoldsTheIndexsOldWindowName)
{
    for (uid_t user : LocalUsers()) {
        SCOPED_TRACE(user);
        store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
        const std::string index = store->Client().NameIndex();
        TOtherProcess squatter(user, [&] { return BindAbstractName("Memhold" + index); });
        ASSERT_TRUE(squatter.Ready());
        const auto contents = Contents(10, 3000, 90);
        auto handles = PutAll(contents);
        store->FlushPending();
        ASSERT_TRUE(WaitForServer(*store)) << store->LastError();
        // The window it talks to is the Memhold it started.
        const auto memhold = [&] { return store->ServerFileName() + '\0' + index + '\0'; };
        EXPECT_EQ(ReadText("/proc/" + std::to_string(Server()) + "/cmdline"), memhold());
        EXPECT_TRUE(store->TakesNewBlocks());
        for (size_t i = 0; i < contents.size(); ++i)
            EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << i;

        const pid_t old = Server();
        auto server = TProcessHandle::Open(old);
        ASSERT_TRUE(server);
        server->Signal(SIGKILL);
        ASSERT_TRUE(server->WaitFor(kPatient));
        // Its blocks are lost at once; the next write starts the next
        // Memhold, on the same index.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Get(*handles[i], contents[i].size()), TBytes()) << i;
        auto restart = store->NewBlock();
        EXPECT_EQ(Put(*restart, Pattern(700, 93)), 700);
        ASSERT_TRUE(WaitForServer(*store)) << store->LastError();
        EXPECT_NE(Server(), old);
        EXPECT_EQ(ReadText("/proc/" + std::to_string(Server()) + "/cmdline"), memhold());
        EXPECT_EQ(store->Client().NameIndex(), index);
        const auto fresh = Contents(5, 1500, 95);
        auto freshHandles = PutAll(fresh);
        store->FlushPending();
        for (size_t i = 0; i < fresh.size(); ++i)
            EXPECT_EQ(Get(*freshHandles[i], fresh[i].size()), fresh[i]) << i;
        handles.clear();
        freshHandles.clear();
        TearDown();
    }
}

TEST_F(MapStoreTest, AFolderThatIsNotThisUsersAloneGetsNoMemhold)
{
    struct TCase {
        mode_t Mode;
        uid_t Owner;
    };
    std::vector<TCase> cases{{0777, ::geteuid()}};
    if (::geteuid() == 0)
        cases.push_back({0755, kOtherUser});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mode);
        TFreshHome home;
        ASSERT_EQ(::chmod(home.Dir().c_str(), c.Mode), 0);
        ASSERT_EQ(::chown(home.Dir().c_str(), c.Owner, gid_t(-1)), 0);
        store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
        auto block = store->NewBlock();
        EXPECT_EQ(Put(*block, Pattern(100, 1)), -1);
        EXPECT_EQ(store->LastError(), Format(LangStr(SUserFolderNotPrivate), {home.Dir() + "/"}));
        EXPECT_FALSE(store->TakesNewBlocks());
        EXPECT_FALSE(FileExists(store->ServerFileName()));
        EXPECT_EQ(store->Client().ServerPid(), 0);
        block.reset();
        store.reset();
        ::chown(home.Dir().c_str(), ::geteuid(), gid_t(-1));
    }
}

TEST_F(MapStoreTest, BlocksOfEverySizeGoBothWays)
{
    // Empty, small, odd, several batches' worth, and one that makes Memhold
    // grow the map several times over.
    std::vector<TBytes> contents;
    for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t(256 * 1024), size_t(3 * 1024 * 1024 + 7)})
        contents.push_back(Pattern(size, uint32_t(size)));
    for (int i = 0; i < 12; ++i)
        contents.push_back(Pattern(5000 + size_t(i) * 3, 100 + uint32_t(i)));
    auto handles = PutAll(contents);
    store->FlushPending();
    EXPECT_EQ(store->PendingCount(), 0);
    int64_t total = 0;
    for (const auto& c : contents)
        total += int64_t(c.size());
    EXPECT_EQ(store->TotalSize(), total);
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << i;
        EXPECT_GE(store->Find(handles[i]->Key()), 0) << i;
    }
    // Another size copies nothing.
    TBytes buffer(1001, 0xAA);
    EXPECT_EQ(handles[2]->Read(buffer.data(), 1001), 0);
    EXPECT_EQ(buffer, TBytes(1001, 0xAA));
    EXPECT_TRUE(store->Modified());
}

// What a store starting its Memhold reckons besides the blocks covers what
// taking them made: here, the channel and the copies of blocks on their way
// (the growth of this process at its peak, the index's entries aside); in
// Memhold, its start (what it holds that is neither the channel nor the
// blocks, and its program file).
TEST_F(MapStoreTest, WhatTakingBlocksMakesBesideThemStaysWithinItsReckoning)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the sanitizers' own memory moves the resident figures";
#else
    constexpr int Count = 24;
    for (const size_t size : {size_t(64) << 10, size_t(768) << 10, size_t(3) << 20}) {
        store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
        const auto contents = Contents(Count, size, uint32_t(size));
        const int64_t largest = int64_t(contents.back().size());
        const TBlockCost side = store->SideCost(Count, largest);
        const TBlockCost each = store->BlockCost(largest);
        std::vector<TMemBlockRef> handles;
        handles.reserve(Count);
        ASSERT_TRUE(ResetResidentPeak());
        const size_t start = StatusBytes("VmRSS");
        for (const auto& c : contents) {
            handles.push_back(store->NewBlock());
            ASSERT_EQ(Put(*handles.back(), c), int32_t(c.size()));
        }
        store->FlushPending();
        const int64_t here = int64_t(StatusBytes("VmHWM") - start);
        ASSERT_GT(Server(), 0);
        int64_t kept = 0;
        for (const auto& c : contents)
            kept += TBlockList::BlockBytes(int64_t(c.size()));
        kept += TBlockList::LayoutBytes(Count, largest, kept);
        const int64_t memhold = int64_t(StatusBytes("RssAnon", Server()) + StatusBytes("RssFile", Server()) +
                                        std::filesystem::file_size(store->ServerFileName()));
        std::printf("blocks of %zu bytes: here %.1f MB against %.1f MB; Memhold %.1f MB against %.1f MB\n", size,
                    double(here) / 1048576, double(side.Held + Count * each.Held) / 1048576, double(memhold) / 1048576,
                    double(side.Kept + kept) / 1048576);
        EXPECT_LE(here, side.Held + Count * each.Held) << size;
        EXPECT_LE(memhold, side.Kept + kept) << size;
        // Once Memhold runs with its channel grown, only the copies remain.
        const TBlockCost again = store->SideCost(Count, largest);
        EXPECT_EQ(again.Kept, 0) << size;
        EXPECT_LT(again.Held, side.Held) << size;
    }
#endif
}

TEST_F(MapStoreTest, FiveBlocksTravelAsOneBatchAndWaitingOnesReadWithoutMemhold)
{
    auto contents = Contents(5, 700, 10);
    std::vector<TMemBlockRef> handles = PutAll({contents[0], contents[1], contents[2], contents[3]});
    ASSERT_TRUE(WaitForServer(*store));
    EXPECT_EQ(store->PendingCount(), 4);
    EXPECT_EQ(store->TotalSize(), 0);
    EXPECT_EQ(store->Find(handles[0]->Key()), TMapRealloc::PendingMark);

    // Waiting blocks are served from the batch: a stopped Memhold is not asked.
    auto server = TProcessHandle::Open(Server());
    ASSERT_TRUE(server);
    ASSERT_TRUE(StopProcess(server->Pid()));
    store->SetTimeOuts(kShort, kShort);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]);
    server->Signal(SIGCONT);
    store->SetTimeOuts(kPatient, kPatient);

    auto fifth = store->NewBlock();
    ASSERT_EQ(Put(*fifth, contents[4]), int32_t(contents[4].size()));
    handles.push_back(fifth);
    EXPECT_EQ(store->PendingCount(), 0);
    int64_t total = 0;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(store->Find(handles[i]->Key()), int32_t(i));
        total += int64_t(contents[i].size());
    }
    EXPECT_EQ(store->TotalSize(), total);
}

TEST_F(MapStoreTest, OneReadFetchesTheNextBlocksToo)
{
    auto contents = Contents(10, 3000, 20);
    auto handles = PutAll(contents);
    store->FlushPending();
    ASSERT_EQ(store->TotalSize(), 10 * 3000 + 45);
    EXPECT_EQ(Get(*handles[0], contents[0].size()), contents[0]);

    // Blocks 1 to 4 came with block 0: no request, so a stopped Memhold does not matter.
    auto server = TProcessHandle::Open(Server());
    ASSERT_TRUE(server);
    ASSERT_TRUE(StopProcess(server->Pid()));
    store->SetTimeOuts(kShort, kShort);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << i;
    EXPECT_EQ(Get(*handles[5], contents[5].size()), TBytes());  // needs Memhold, which does not answer
    server->Signal(SIGCONT);
    store->SetTimeOuts(kPatient, kPatient);
    EXPECT_EQ(Get(*handles[5], contents[5].size()), contents[5]);
    EXPECT_EQ(Get(*handles[9], contents[9].size()), contents[9]);
}

TEST_F(MapStoreTest, EqualBytesAreStoredOnce)
{
    auto data = Pattern(4000, 30);
    auto a = store->NewBlock();
    auto b = store->NewBlock();
    ASSERT_EQ(Put(*a, data), 4000);
    ASSERT_EQ(Put(*b, data), 4000);  // still waiting in the batch
    EXPECT_EQ(a->Key(), b->Key());
    EXPECT_EQ(store->PendingCount(), 1);
    store->FlushPending();
    store->SetModified(false);
    auto c = store->NewBlock();
    ASSERT_EQ(Put(*c, data), 4000);  // held by Memhold now
    EXPECT_EQ(c->Key(), a->Key());
    EXPECT_EQ(store->PendingCount(), 0);
    EXPECT_EQ(store->TotalSize(), 4000);
    EXPECT_FALSE(store->Modified());
    EXPECT_EQ(Get(*c, 4000), data);
    auto clone = c->Clone();
    EXPECT_EQ(clone->Key(), a->Key());
    EXPECT_EQ(Get(*clone, 4000), data);
}

uint64_t SameHashForAll(const void*, int32_t) { return 42; }

TEST_F(MapStoreTest, ForcedCollisionsAreToldApartByTheirBytes)
{
    store->SetHashFunc(SameHashForAll);
    std::vector<TBytes> contents;
    for (uint32_t i = 0; i < 5; ++i)
        contents.push_back(Pattern(2000, 40 + i));
    // Four different contents waiting in the batch, then a copy of the first.
    auto handles = PutAll({contents[0], contents[1], contents[2], contents[3]});
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(handles[i]->Key().Variant, uint32_t(i));
    auto copy0 = store->NewBlock();
    ASSERT_EQ(Put(*copy0, contents[0]), 2000);
    EXPECT_EQ(copy0->Key(), handles[0]->Key());
    store->FlushPending();

    // Against blocks held by Memhold, the bytes are read back to compare.
    auto fifth = store->NewBlock();
    ASSERT_EQ(Put(*fifth, contents[4]), 2000);
    EXPECT_EQ(fifth->Key().Variant, 4u);
    auto copy2 = store->NewBlock();
    ASSERT_EQ(Put(*copy2, contents[2]), 2000);
    EXPECT_EQ(copy2->Key(), handles[2]->Key());
    store->FlushPending();
    EXPECT_EQ(store->TotalSize(), 5 * 2000);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Get(*handles[i], 2000), contents[i]) << i;
    EXPECT_EQ(Get(*fifth, 2000), contents[4]);
    EXPECT_EQ(Get(*copy2, 2000), contents[2]);
}

// Count blocks of Size bytes, all different, that share one CRC-64. The CRC
// of equal-length messages is affine in their bits, so the last 8 bytes of
// each, set by solving the 64 linear equations, bring it to the first one's.
std::vector<TBytes> SameCrc64(int Count, size_t Size)
{
    const auto crc = [](const TBytes& B) { return Crc64Update(0, B.data(), int64_t(B.size())); };
    const size_t fix = Size - 8;
    const uint64_t zero = crc(TBytes(Size, 0));
    // Row by leading bit: what flipping the fixer bits in Bits does to the CRC.
    struct TRow {
        uint64_t Crc = 0, Bits = 0;
    };
    std::array<TRow, 64> rows{};
    for (int j = 0; j < 64; ++j) {
        TBytes unit(Size, 0);
        unit[fix + size_t(j / 8)] = uint8_t(1u << (j % 8));
        TRow r{crc(unit) ^ zero, uint64_t(1) << j};
        for (int b = 63; b >= 0 && r.Crc != 0; --b)
            if ((r.Crc >> b) & 1) {
                if (rows[size_t(b)].Bits == 0) {
                    rows[size_t(b)] = r;
                    break;
                }
                r.Crc ^= rows[size_t(b)].Crc;
                r.Bits ^= rows[size_t(b)].Bits;
            }
    }
    std::vector<TBytes> blocks;
    uint64_t target = 0;
    for (int i = 0; i < Count; ++i) {
        TBytes b = Pattern(Size, 7000 + uint32_t(i));
        std::fill(b.begin() + std::ptrdiff_t(fix), b.end(), 0);
        std::memcpy(b.data(), &i, sizeof i);  // all different, whatever the fixer
        if (i == 0)
            target = crc(b);
        uint64_t d = crc(b) ^ target, bits = 0;
        for (int k = 63; k >= 0; --k)
            if ((d >> k) & 1) {
                d ^= rows[size_t(k)].Crc;
                bits ^= rows[size_t(k)].Bits;
            }
        for (int j = 0; j < 64; ++j)
            if ((bits >> j) & 1)
                b[fix + size_t(j / 8)] ^= uint8_t(1u << (j % 8));
        blocks.push_back(std::move(b));
    }
    return blocks;
}

// A file can make every frame record share one key; loading it must still
// cost a bounded number of comparisons and reads per block, in Memhold and in
// the block file (whose records go to the file at once here, so each
// comparison reads one back).
TEST_F(MapStoreTest, BlocksSharingOneCrc64AndLengthLoadInLinearWork)
{
    constexpr int kBlocks = 2000;
    constexpr size_t kSize = 96;
    const std::vector<TBytes> blocks = SameCrc64(kBlocks, kSize);
    auto table = std::make_unique<TBigTableRealloc>();
    table->SetFlushThreshold(1);
    table->SetFileName(UniqueUserFileName("TempVantle", ".dat"));
    struct TRow {
        const char* Name;
        TCustomRealloc* Store;
        // Requests to Memhold so far; 0 for a store without one.
        std::function<int64_t()> Requests;
    };
    const std::vector<TRow> rows = {
        {"Memhold", store.get(), [this] { return int64_t(store->Client().RequestCount()); }},
        {"block file", table.get(), [] { return int64_t(0); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::vector<TMemBlockRef> handles;
        // The work of each half of the load: the second half meets twice
        // the stored variants the first did, and must cost no more.
        std::array<std::pair<int64_t, int64_t>, 2> halves{};
        for (int half = 0; half < 2; ++half) {
            const int64_t compared = row.Store->Comparisons(), requests = row.Requests();
            for (int i = half * kBlocks / 2; i < (half + 1) * kBlocks / 2; ++i) {
                handles.push_back(row.Store->NewBlock());
                ASSERT_EQ(handles.back()->Write(blocks[size_t(i)].data(), int32_t(kSize)), int32_t(kSize)) << i;
            }
            row.Store->FlushPending();
            halves[size_t(half)] = {row.Store->Comparisons() - compared, row.Requests() - requests};
        }
        const TBlockKey first = handles[0]->Key();
        for (size_t i = 0; i < handles.size(); ++i) {
            EXPECT_EQ(handles[i]->Key().Hash, first.Hash) << i;
            EXPECT_EQ(handles[i]->Key().Size, first.Size) << i;
        }
        for (const auto& [compared, requests] : halves) {
            EXPECT_LE(compared, int64_t(TCustomRealloc::MostComparedVariants) * kBlocks / 2);
            // At most one fetch per comparison, and the batches that carry the blocks.
            EXPECT_LE(requests, compared + kBlocks / 2);
        }
        // Only the first few blocks of the first half had fewer to compare with.
        const auto near = [](int64_t Second, int64_t First) { return Second <= First + First / 10 + 10; };
        EXPECT_PRED2(near, halves[1].first, halves[0].first);
        EXPECT_PRED2(near, halves[1].second, halves[0].second);
        for (size_t i = 0; i < handles.size(); ++i)
            ASSERT_EQ(Get(*handles[i], kSize), blocks[i]) << i;
    }
}

TEST_F(MapStoreTest, ClearNumbersFromZeroAndForgetsTheReadAhead)
{
    auto old = PutAll(Contents(5, 900, 50));
    ASSERT_EQ(Get(*old[0], 900), Pattern(900, 50));  // block 0 now in the read-ahead
    store->Clear();
    EXPECT_EQ(store->TotalSize(), 0);
    EXPECT_EQ(old[0]->Owner(), nullptr);
    EXPECT_EQ(Get(*old[0], 900), TBytes());

    auto fresh = store->NewBlock();
    auto data = Pattern(900, 51);
    ASSERT_EQ(Put(*fresh, data), 900);
    store->FlushPending();
    EXPECT_EQ(store->Find(fresh->Key()), 0);
    EXPECT_EQ(Get(*fresh, 900), data);
}

// While other handles are held, a release gives back to Memhold exactly the
// blocks no handle refers to, whether stored, on their way or still waiting;
// the rest reads back whole.
TEST_F(MapStoreTest, AReleaseGivesBackWhatNoHandleHolds)
{
    const auto contents = Contents(7, 3000, 60);
    auto handles = PutAll(contents);  // five go as a batch, two wait
    ASSERT_EQ(Get(*handles[0], 3000), contents[0]);  // 1 to 4 in the read-ahead now
    std::vector<int32_t> positions;
    for (const auto& h : handles)
        positions.push_back(store->Find(h->Key()));
    const auto key1 = handles[1]->Key();
    for (size_t i : {1u, 2u, 6u})
        handles[i].reset();
    EXPECT_FALSE(store->ReleaseUnused());
    store->FlushPending();
    EXPECT_EQ(store->PendingCount(), 0);
    int64_t held = 0;
    for (size_t i : {0u, 3u, 4u, 5u})
        held += int64_t(contents[i].size());
    EXPECT_EQ(store->TotalSize(), held);
    EXPECT_EQ(store->Find(key1), -1);
    // Memhold itself no longer has them.
    for (size_t i : {1u, 2u}) {
        TBytes out(contents[i].size());
        store->Client().SetvalueData(positions[i]);
        EXPECT_EQ(store->Client().Read(out.data(), int32_t(out.size())), 0) << i;
    }
    for (size_t i : {0u, 3u, 4u, 5u})
        EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << i;
    // Bytes given back can be stored again.
    auto again = store->NewBlock();
    ASSERT_EQ(Put(*again, contents[1]), int32_t(contents[1].size()));
    EXPECT_EQ(Get(*again, contents[1].size()), contents[1]);
    // With no handle left the store is empty.
    handles.clear();
    again.reset();
    EXPECT_TRUE(store->ReleaseUnused());
    EXPECT_EQ(store->TotalSize(), 0);
}

// A variant given back leaves its place to the next new bytes of its hash
// and length; the variants around it keep theirs.
TEST_F(MapStoreTest, AVariantGivenBackIsTakenAgain)
{
    store->SetHashFunc(SameHashForAll);
    std::vector<TBytes> same{Pattern(2000, 71), Pattern(2000, 72), Pattern(2000, 73)};
    auto handles = PutAll(same);
    for (uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(handles[v]->Key().Variant, v);
    handles[1].reset();
    store->ReleaseUnused();
    auto fresh = store->NewBlock();
    const TBytes other = Pattern(2000, 74);
    ASSERT_EQ(Put(*fresh, other), 2000);
    EXPECT_EQ(fresh->Key().Variant, 1u);
    store->FlushPending();
    EXPECT_EQ(Get(*fresh, 2000), other);
    EXPECT_EQ(Get(*handles[0], 2000), same[0]);
    EXPECT_EQ(Get(*handles[2], 2000), same[2]);
    EXPECT_EQ(store->TotalSize(), 6000);
}

// A free request Memhold does not answer keeps the blocks counted, costs no
// restart and no held block, and goes again with the next release.
TEST_F(MapStoreTest, AFreeMemholdLeavesUnansweredIsAskedForAgain)
{
    const auto contents = Contents(8, 2000, 400);
    auto handles = PutAll(contents);
    store->FlushPending();
    std::vector<int32_t> positions;
    int64_t total = 0;
    for (size_t i = 0; i < handles.size(); ++i) {
        positions.push_back(store->Find(handles[i]->Key()));
        total += int64_t(contents[i].size());
    }
    ASSERT_EQ(store->TotalSize(), total);
    const std::vector<size_t> dropped{1, 3, 5};
    for (size_t i : dropped) {
        handles[i].reset();
        total -= int64_t(contents[i].size());
    }

    const pid_t pid = Server();
    auto server = TProcessHandle::Open(pid);
    ASSERT_TRUE(server);
    ASSERT_TRUE(StopProcess(pid));
    store->SetTimeOuts(kShort, kShort);
    EXPECT_FALSE(store->ReleaseUnused());
    EXPECT_GT(store->TotalSize(), total);
    server->Signal(SIGCONT);
    store->SetTimeOuts(kPatient, kPatient);
    for (size_t i : dropped) {
        TBytes out(contents[i].size());
        store->Client().SetvalueData(positions[i]);
        EXPECT_EQ(store->Client().Read(out.data(), int32_t(out.size())), int32_t(out.size())) << "not asked yet";
    }

    EXPECT_FALSE(store->ReleaseUnused());
    EXPECT_EQ(store->TotalSize(), total);
    EXPECT_EQ(Server(), pid);
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i]) {
            EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << i;
            continue;
        }
        TBytes out(contents[i].size());
        store->Client().SetvalueData(positions[i]);
        EXPECT_EQ(store->Client().Read(out.data(), int32_t(out.size())), 0) << i;
    }
}

// Shows replaced one after the other, each let go with a release, while
// another thread stores the same contents (which share the blocks being let
// go), clones its handles and reads them: no block a handle refers to is
// ever given back, and every read gives the bytes that handle stored. With
// one hash for all the contents share one bucket, so freed variants are
// taken again while the other thread still compares against them.
TEST_F(MapStoreTest, ReleasesWhileAnotherThreadStoresAndReadsKeepEveryHeldBlock)
{
    for (const bool collide : {false, true}) {
        SCOPED_TRACE(collide ? "one hash for all" : "plain hash");
        store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
        if (collide)
            store->SetHashFunc(SameHashForAll);
        std::vector<TBytes> pool;
        for (uint32_t i = 0; i < 12; ++i)
            pool.push_back(Pattern(1800, 300 + i));
        using THeld = std::vector<std::pair<TMemBlockRef, size_t>>;
        auto wrong = [&](const THeld& Held) {
            int n = 0;
            for (const auto& [h, c] : Held)
                n += Get(*h, pool[c].size()) != pool[c] || h->Lost();
            return n;
        };
        std::atomic<int> workerWrong{0}, workerRefused{0};
        std::thread worker([&] {
            THeld mine;
            for (size_t i = 0; i < 300; ++i) {
                const size_t c = (i * 7 + 3) % pool.size();
                auto h = store->NewBlock();
                if (Put(*h, pool[c]) != int32_t(pool[c].size())) {
                    ++workerRefused;
                    continue;
                }
                mine.emplace_back(std::move(h), c);
                if (i % 3 == 0)
                    mine.emplace_back(mine[i % mine.size()].first->Clone(), mine[i % mine.size()].second);
                const auto& [r, rc] = mine[(i * 5) % mine.size()];
                workerWrong += Get(*r, pool[rc].size()) != pool[rc];
                if (mine.size() > 10)
                    mine.erase(mine.begin());
            }
            workerWrong += wrong(mine);
        });
        THeld shown;
        int mainWrong = 0, mainRefused = 0;
        for (size_t round = 0; round < 60; ++round) {
            THeld next;
            for (size_t k = 0; k < 6; ++k) {
                const size_t c = (round * 5 + k) % pool.size();
                auto h = store->NewBlock();
                if (Put(*h, pool[c]) != int32_t(pool[c].size()))
                    ++mainRefused;
                else
                    next.emplace_back(std::move(h), c);
            }
            shown = std::move(next);
            store->ReleaseUnused();
            mainWrong += wrong(shown);
        }
        worker.join();
        EXPECT_EQ(workerRefused, 0);
        EXPECT_EQ(mainRefused, 0);
        EXPECT_EQ(workerWrong, 0);
        EXPECT_EQ(mainWrong, 0);
        // What the last show holds is all that stays.
        store->ReleaseUnused();
        store->FlushPending();
        std::set<size_t> held;
        for (const auto& [h, c] : shown)
            held.insert(c);
        EXPECT_LE(store->TotalSize(), int64_t(held.size() * pool[0].size()));
        EXPECT_EQ(wrong(shown), 0);
    }
}

TEST_F(MapStoreTest, ANewContentIsRefusedAtFourGiB)
{
    auto held = store->NewBlock();
    auto data = Pattern(100, 60);
    ASSERT_EQ(Put(*held, data), 100);
    struct TCase {
        int64_t Total;
        int32_t Result;
    };
    for (TCase c : {TCase{TMapRealloc::Limit - 1025, 10}, TCase{TMapRealloc::Limit - 1024, -1}}) {
        store->SetTotal(c.Total);
        auto block = store->NewBlock();
        auto fresh = Pattern(10, uint32_t(c.Total));
        EXPECT_EQ(Put(*block, fresh), c.Result) << c.Total;
        // Bytes it holds already are no new content.
        EXPECT_EQ(Put(*block, data), 100);
    }
    EXPECT_EQ(store->LastError(), LangStr(SMemholdFull));

    // The global store then gives handles of the big-table store.
    TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
    TReallocEx global;
    global.SetTempFileName("");
    TCustomRealloc* map = store.get();
    global.SetMapStore(std::move(store));
    auto block = global.NewBlock();
    EXPECT_NE(block->Owner(), map);
    EXPECT_TRUE(global.HasBigTable());
    EXPECT_EQ(Put(*block, Pattern(10, 61)), 10);
}

// Memhold dies: the first request finds it gone, and every block it held is
// lost at once (no later one could be had from another Memhold); the next
// write starts a new one on an empty store.
TEST_F(MapStoreTest, KilledMemholdIsRestartedAndItsBlocksReadAsMissing)
{
    auto contents = Contents(10, 2000, 70);
    auto handles = PutAll(contents);
    store->FlushPending();
    const std::string index = store->Client().NameIndex();
    const pid_t old = Server();
    auto server = TProcessHandle::Open(old);
    ASSERT_TRUE(server);
    server->Signal(SIGKILL);
    ASSERT_TRUE(server->WaitFor(kPatient));

    EXPECT_EQ(Get(*handles[0], contents[0].size()), TBytes());
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(handles[i]->Owner(), nullptr) << i;
        EXPECT_TRUE(handles[i]->Lost()) << i;
    }
    EXPECT_EQ(Get(*handles[9], contents[9].size()), TBytes());
    EXPECT_EQ(store->TotalSize(), 0);
    EXPECT_EQ(store->Find(handles[0]->Key()), -1);
    auto restart = store->NewBlock();
    EXPECT_EQ(Put(*restart, Pattern(700, 93)), 700);
    ASSERT_TRUE(WaitForServer(*store));
    EXPECT_NE(Server(), old);
    EXPECT_EQ(store->Client().NameIndex(), index);

    auto fresh = PutAll(Contents(6, 1500, 80));
    store->FlushPending();
    for (size_t i = 0; i < fresh.size(); ++i)
        EXPECT_EQ(Get(*fresh[i], 1500 + i), Pattern(1500 + i, 80 + uint32_t(i)));
    EXPECT_EQ(store->Find(fresh[0]->Key()), 1);
}

// Memhold is slow to answer (here stopped for a while): reads fail and say
// so, yet no block counts as lost, nobody is told of a loss, and Memhold is
// kept; once it answers again every block reads back as stored.
TEST_F(MapStoreTest, ReadsOfAStalledMemholdFailWithoutLosingABlock)
{
    auto contents = Contents(10, 2000, 95);
    auto handles = PutAll(contents);
    store->FlushPending();
    const pid_t old = Server();
    int told = 0;
    SetBlocksLostHook([&] { ++told; });
    ASSERT_TRUE(StopProcess(old));
    store->SetTimeOuts(kShort, kShort * 2);

    TBytes buffer(2000);
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(Get(*handles[i], contents[i].size()), TBytes()) << i;
        EXPECT_THROW(handles[i]->ReadExact(buffer.data(), int32_t(contents[i].size())), EBlockUnread) << i;
        EXPECT_FALSE(handles[i]->Lost()) << i;
    }
    ::kill(old, SIGCONT);
    SetBlocksLostHook(nullptr);
    EXPECT_EQ(told, 0);
    store->SetTimeOuts(kPatient, kPatient);
    EXPECT_EQ(Server(), old);
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << i;
        EXPECT_FALSE(handles[i]->Lost()) << i;
    }
}

// Memhold hangs: writes fail after their wait; after the fourth failed batch
// the hung Memhold is terminated before a new one starts.
TEST_F(MapStoreTest, HungMemholdIsTerminatedBeforeANewOneStarts)
{
    auto contents = Contents(10, 2000, 90);
    auto handles = PutAll(contents);
    store->FlushPending();
    const pid_t old = Server();
    auto server = TProcessHandle::Open(old);
    ASSERT_TRUE(server);
    ASSERT_TRUE(StopProcess(old));
    store->SetTimeOuts(kShort, kShort * 2);

    std::vector<TMemBlockRef> later;
    for (uint32_t i = 0; i < 40 && handles[8]->Owner() != nullptr; ++i) {
        later.push_back(store->NewBlock());
        Put(*later.back(), Pattern(1000, 300 + i));
        store->FlushPending();
    }
    EXPECT_TRUE(server->WaitFor(kPatient));  // killed, though stopped
    EXPECT_EQ(handles[8]->Owner(), nullptr);

    store->SetTimeOuts(kPatient, kPatient);
    ASSERT_TRUE(WaitForServer(*store));
    EXPECT_NE(Server(), old);
    auto fresh = store->NewBlock();
    auto data = Pattern(3000, 99);
    ASSERT_EQ(Put(*fresh, data), 3000);
    store->FlushPending();
    EXPECT_EQ(store->Find(fresh->Key()), 0);
    EXPECT_EQ(Get(*fresh, 3000), data);
}

// Writes to a dead Memhold keep their blocks waiting; the write whose flush
// finds it gone loses them all and says so.
TEST_F(MapStoreTest, WritesToADeadMemholdFailOnceItIsReplaced)
{
    auto first = PutAll(Contents(5, 1000, 110));
    store->FlushPending();
    auto server = TProcessHandle::Open(Server());
    ASSERT_TRUE(server);
    server->Signal(SIGKILL);
    ASSERT_TRUE(server->WaitFor(kPatient));

    std::vector<TMemBlockRef> later;
    int32_t result = 0;
    int writes = 0;
    while (result >= 0 && writes < 20) {
        later.push_back(store->NewBlock());
        auto data = Pattern(1000, 200 + uint32_t(writes++));
        result = Put(*later.back(), data);
        if (result >= 0) {
            EXPECT_EQ(Get(*later.back(), 1000), data);  // waiting, still readable
        }
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(writes, 5);  // the 5th write flushes the batch
    EXPECT_FALSE(later.back()->Key().Valid());
    EXPECT_EQ(later.front()->Owner(), nullptr);
    EXPECT_EQ(Get(*later.front(), 1000), TBytes());

    // A new handle stores the same bytes in the new Memhold.
    auto again = store->NewBlock();
    auto data = Pattern(1000, 200 + uint32_t(writes - 1));
    ASSERT_EQ(Put(*again, data), 1000);
    ASSERT_TRUE(WaitForServer(*store));
    store->FlushPending();
    EXPECT_EQ(store->Find(again->Key()), 0);
    EXPECT_EQ(Get(*again, 1000), data);
}

TEST_F(MapStoreTest, WithoutBatchesOrReadAheadBlocksStillGoBothWays)
{
    struct TCase {
        bool Batch, ReadAhead;
    };
    for (TCase c : {TCase{false, true}, TCase{true, false}, TCase{false, false}}) {
        store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
        store->SetBatchWrites(c.Batch);
        store->SetReadAhead(c.ReadAhead);
        auto contents = Contents(7, 1500, 120);
        contents.push_back(Pattern(2 * 1024 * 1024, 130));
        contents.push_back(TBytes());
        auto handles = PutAll(contents);
        if (!c.Batch) {
            EXPECT_EQ(store->PendingCount(), 0);
            EXPECT_EQ(store->Find(handles[3]->Key()), 3);
        }
        auto copy = store->NewBlock();
        ASSERT_EQ(Put(*copy, contents[1]), 1501);
        EXPECT_EQ(copy->Key(), handles[1]->Key());
        store->FlushPending();
        for (size_t i = 0; i < handles.size(); ++i)
            EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << c.Batch << c.ReadAhead << i;
        TBytes buffer(1000, 0xAA);
        EXPECT_EQ(handles[0]->Read(buffer.data(), 1000), 0);
        EXPECT_EQ(buffer, TBytes(1000, 0xAA));
    }
}

// The next batch is filled beside the one on its way to Memhold. Whatever the
// sizes (batches that fit side by side or not, a block that grows the map
// while one travels), equal bytes met again, or reads between, the blocks
// take Memhold's numbers in writing order, as batch after batch, and read
// back as written.
TEST_F(MapStoreTest, BatchesFilledBesideTheOneOnItsWayKeepTheWritingOrder)
{
    struct TCase {
        const char* Name;
        std::vector<size_t> Sizes;  // 0 here: read back the block written before
    };
    const std::vector<TCase> cases = {
        {"side by side", std::vector<size_t>(23, 200000)},
        {"small ones", std::vector<size_t>(17, 3000)},
        {"the map grows", {200000, 200000, 200000, 200000, 200000, 200000, 200000, 3000000, 200000, 200000, 200000,
                           200000, 200000, 200000}},
        {"reads between", {200000, 200000, 200000, 200000, 200000, 200000, 0, 200000, 200000, 200000, 200000, 0,
                           200000, 200000, 200000, 200000, 200000, 200000}},
    };
    uint32_t seed = 500;
    for (const TCase& k : cases) {
        store = std::make_unique<TTestMapRealloc>(kPatient, kPatient);
        std::vector<TBytes> contents;
        std::vector<TMemBlockRef> handles;
        for (size_t size : k.Sizes) {
            if (size == 0) {
                EXPECT_EQ(Get(*handles.back(), contents.back().size()), contents.back()) << k.Name;
                continue;
            }
            contents.push_back(Pattern(size, seed++));
            handles.push_back(store->NewBlock());
            ASSERT_EQ(Put(*handles.back(), contents.back()), int32_t(size)) << k.Name;
            // The same bytes again, while the first may still wait or travel: one block.
            if (contents.size() % 4 == 0) {
                auto again = store->NewBlock();
                ASSERT_EQ(Put(*again, contents.back()), int32_t(size)) << k.Name;
                EXPECT_EQ(again->Key(), handles.back()->Key()) << k.Name;
            }
        }
        store->FlushPending();
        int64_t total = 0;
        for (size_t i = 0; i < handles.size(); ++i) {
            EXPECT_EQ(store->Find(handles[i]->Key()), int32_t(i)) << k.Name << ", block " << i;
            total += int64_t(contents[i].size());
        }
        EXPECT_EQ(store->TotalSize(), total) << k.Name;
        for (size_t i = 0; i < handles.size(); ++i)
            EXPECT_EQ(Get(*handles[i], contents[i].size()), contents[i]) << k.Name << ", block " << i;
    }
}

// A block written alone may leave the map just too small to carry it in a
// read-ahead batch (count and length in front of it): the read makes room.
TEST_F(MapStoreTest, ABlockWrittenAloneReadsBackWhateverItsSize)
{
    store->SetBatchWrites(false);
    // Each fills the payload area of the map it is written into to within 8 bytes.
    for (size_t size : {size_t(MapGrowStep - MapHeaderSize - 8), size_t(MapGrowStep - MapHeaderSize),
                        size_t(2 * MapGrowStep - MapHeaderSize - 1)}) {
        auto data = Pattern(size, uint32_t(size));
        auto block = store->NewBlock();
        ASSERT_EQ(Put(*block, data), int32_t(size));
        EXPECT_EQ(Get(*block, size), data) << size;
        // Equal bytes are found by reading the stored ones back, so they stay one block.
        auto copy = store->NewBlock();
        ASSERT_EQ(Put(*copy, data), int32_t(size));
        EXPECT_EQ(copy->Key(), block->Key()) << size;
    }
    EXPECT_EQ(store->TotalSize(), int64_t(4 * MapGrowStep - 3 * MapHeaderSize - 8 - 1));
}

TEST_F(MapStoreTest, OneThreadWritesWhileAnotherReadsClones)
{
    auto contents = Contents(30, 3000, 140);
    auto originals = PutAll(contents);
    store->FlushPending();
    std::vector<TMemBlockRef> clones;
    for (auto& h : originals)
        clones.push_back(h->Clone());
    std::atomic<int> mismatches{0};
    std::atomic<bool> writing{true};
    std::thread reader([&] {
        TBytes buffer;
        for (int rounds = 0; writing || rounds < 3; ++rounds)
            for (size_t i = 0; i < clones.size(); ++i)
                if (clones[i]->ReadBytes(int32_t(contents[i].size()), buffer) != int32_t(contents[i].size()) ||
                    buffer != contents[i])
                    ++mismatches;
    });
    std::vector<TMemBlockRef> added;
    int refused = 0;
    for (uint32_t i = 0; i < 200; ++i) {
        auto data = Pattern(2500, 1000 + i);
        added.push_back(store->NewBlock());
        if (Put(*added.back(), data) != 2500)
            ++refused;
        if (i % 20 == 0)
            added.push_back(added.back()->Clone());
    }
    writing = false;
    reader.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(MapStoreTest, AStoreThatDiesTakesItsMemholdAlong)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        pid_t server = 0;
        char index[8] = {};
        {
            auto* s = new TMapRealloc(kPatient, kPatient);  // never freed: the process is killed
            auto b = s->NewBlock();
            auto data = Pattern(100, 1);
            if (b->Write(data.data(), 100) == 100 && WaitForServer(*s)) {
                server = s->Client().ServerPid();
                std::memcpy(index, s->Client().NameIndex().data(), 8);
            }
        }
        if (::write(fds[1], &server, sizeof server) != sizeof server || ::write(fds[1], index, 8) != 8)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    // Whatever fails below, neither the child nor its Memhold outlives the test.
    std::unique_ptr<TProcessHandle> watch;
    TChildCleanUp cleanUp{child, watch, kPatient * kSlack};
    ::close(fds[1]);
    pid_t server = 0;
    char index[8];
    const ssize_t gotServer = ::read(fds[0], &server, sizeof server);
    const ssize_t gotIndex = ::read(fds[0], index, 8);
    ::close(fds[0]);
    ASSERT_EQ(gotServer, ssize_t(sizeof server));
    ASSERT_EQ(gotIndex, 8);
    ASSERT_GT(server, 0);
    watch = TProcessHandle::Open(server);
    ASSERT_TRUE(watch);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    child = 0;
    // The behaviour is that Memhold ends, not how fast: a loaded machine gets all the time it needs.
    EXPECT_TRUE(watch->WaitFor(kPatient * kSlack));
    EXPECT_TRUE(ShmEntries(std::string(index, 8)).empty());
}

// ---------------------------------------------------------- the global store

TEST(GlobalMapStore, NewBlocksGoToMemholdAndItsWritesMarkTheStoreModified)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
    TFreshHome home;
    std::string index;
    {
        TReallocEx global;
        ASSERT_TRUE(global.Is64());
        global.SetTempFileName("");
        auto map = std::make_unique<TMapRealloc>(kPatient, kPatient);
        TMapRealloc* mapStore = map.get();
        global.SetMapStore(std::move(map));
        global.SetModified(false);
        EXPECT_FALSE(global.Modified());

        auto block = global.NewBlock();
        EXPECT_EQ(block->Owner(), mapStore);
        auto data = Pattern(5000, 150);
        ASSERT_EQ(Put(*block, data), 5000);
        EXPECT_TRUE(global.Modified());
        global.FlushPending();
        EXPECT_EQ(mapStore->TotalSize(), 5000);
        EXPECT_EQ(Get(*block, 5000), data);
        EXPECT_FALSE(global.HasBigTable());
        EXPECT_FALSE(FileExists(global.TempFileName()));
        index = mapStore->Client().NameIndex();
        EXPECT_TRUE(ShmExists("MemMap" + index));

        global.Clear();
        EXPECT_EQ(Get(*block, 5000), TBytes());
        EXPECT_EQ(global.NewBlock()->Id(), 1u);
    }
    EXPECT_TRUE(ShmEntries(index).empty());
}

// The bytes kept under a handle of the global store, the way a frame keeps
// them: a handle whose store refuses them is replaced by a fresh one, which
// the global store hands out where blocks can go. Nil when both refuse.
TMemBlockRef Keep(TReallocEx& Global, const TBytes& Data)
{
    for (int attempt = 0; attempt < 2; ++attempt)
        if (auto block = Global.NewBlock(); block && Put(*block, Data) == int32_t(Data.size()))
            return block;
    return nullptr;
}

// Another local user may fill the shared memory before the store starts or
// after. A block that finds no room for the map it needs goes to the block
// file (or is refused), never kills the program with a bus error, and every
// block stored before reads back.
TEST(GlobalMapStore, ABlockTheSharedMemoryHasNoRoomForGoesToTheBlockFile)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
    TFreshHome home;
    struct TCase {
        int64_t LeftKiB;
        bool FillFirst;
        bool EarlierInMemhold;
    };
    const TCase cases[] = {{64, true, false},   {200, true, false},   {1100, true, true},
                           {64, false, true},   {200, false, true},   {1100, false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.LeftKiB) + (c.FillFirst ? " KiB left before" : " KiB left after"));
        const auto run = RunOverPrivateShm(24 * 1024, [&] {
            TFindings found;
            TReallocEx global;
            global.SetTempFileName("");
            auto map = std::make_unique<TMapRealloc>(kPatient, kPatient);
            TMapRealloc* mapStore = map.get();
            global.SetMapStore(std::move(map));
            if (c.FillFirst)
                found.Expect(FillShmUntil(c.LeftKiB), "cannot fill");
            const auto earlier = Contents(6, 30000, 300);
            std::vector<TMemBlockRef> handles;
            for (const auto& bytes : earlier)
                handles.push_back(Keep(global, bytes));
            global.FlushPending();
            for (size_t i = 0; i < handles.size(); ++i)
                found.Expect(handles[i] && (handles[i]->Owner() == mapStore) == c.EarlierInMemhold,
                             "block " + std::to_string(i) + " is not where it belongs");
            if (!c.FillFirst)
                found.Expect(FillShmUntil(c.LeftKiB), "cannot fill");

            const auto big = Pattern(3 * MapGrowStep, 310);
            auto bigHandle = Keep(global, big);
            global.FlushPending();
            if (bigHandle) {
                found.Expect(bigHandle->Owner() != mapStore, "the large block is with Memhold");
                found.Expect(global.HasBigTable(), "no block file");
                found.Expect(Get(*bigHandle, big.size()) == big, "the large block does not read back");
            }
            for (size_t i = 0; i < handles.size(); ++i)
                found.Expect(handles[i] && Get(*handles[i], earlier[i].size()) == earlier[i],
                             "block " + std::to_string(i) + " does not read back");
            // Memhold's side: it refused the larger map and serves on.
            const pid_t server = mapStore->Client().ServerPid();
            found.Expect(!c.EarlierInMemhold || (server > 0 && !Gone(server)), "Memhold ended");
            const auto after = Pattern(20000, 320);
            auto afterHandle = Keep(global, after);
            global.FlushPending();
            found.Expect(afterHandle && Get(*afterHandle, after.size()) == after, "a later block is lost");
            return found.Text;
        });
        if (!run.Skipped.empty())
            GTEST_SKIP() << run.Skipped;
        EXPECT_EQ(run.Signal, 0) << strsignal(run.Signal);
        EXPECT_EQ(run.Failure, "");
    }
}

TEST(GlobalMapStore, BigTableForcedByTheEnvironmentStartsNoMemhold)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", "bigtable");
    TFreshHome home;
    TReallocEx global;
    EXPECT_FALSE(global.Is64());
    global.SetTempFileName("");
    auto block = global.NewBlock();
    auto data = Pattern(5000, 160);
    ASSERT_EQ(Put(*block, data), 5000);
    EXPECT_TRUE(global.HasBigTable());
    EXPECT_TRUE(FileExists(global.TempFileName()));
    EXPECT_EQ(Get(*block, 5000), data);
    EXPECT_FALSE(FileExists(home.Dir() + "/MemholdEx.exe"));
}

TEST(GlobalMapStore, AMemholdThatCannotStartSendsBlocksToTheBigTable)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
    TFreshHome home;
    // A folder where the program should be written.
    ASSERT_TRUE(ForceDirectories(home.Dir() + "/MemholdEx.exe"));
    TReallocEx global;
    global.SetTempFileName("");
    auto map = std::make_unique<TMapRealloc>(kPatient, kPatient);
    TMapRealloc* mapStore = map.get();
    global.SetMapStore(std::move(map));

    auto first = global.NewBlock();
    ASSERT_EQ(first->Owner(), mapStore);
    auto data = Pattern(300, 170);
    EXPECT_EQ(Put(*first, data), -1);
    EXPECT_NE(mapStore->LastError().find("MemholdEx.exe"), std::string::npos) << mapStore->LastError();
    EXPECT_FALSE(mapStore->TakesNewBlocks());

    auto second = global.NewBlock();
    EXPECT_NE(second->Owner(), mapStore);
    ASSERT_EQ(Put(*second, data), 300);
    EXPECT_EQ(Get(*second, 300), data);

    // Clearing gives Memhold another chance, which it takes at the next write.
    global.Clear();
    EXPECT_TRUE(mapStore->TakesNewBlocks());
    ASSERT_EQ(::rmdir((home.Dir() + "/MemholdEx.exe").c_str()), 0);
    auto third = global.NewBlock();
    ASSERT_EQ(third->Owner(), mapStore);
    ASSERT_EQ(Put(*third, data), 300);
    ASSERT_TRUE(WaitForServer(*mapStore));
    global.FlushPending();
    EXPECT_EQ(mapStore->TotalSize(), 300);
    EXPECT_EQ(Get(*third, 300), data);
}

// Memhold holds what it opens itself and the standard descriptors, nothing
// else the program that starts it holds: descriptors left open across exec
// in the program (a launcher's file open for writing, a pipe) are not
// Memhold's. Started by a program whose standard descriptors are closed,
// Memhold's are /dev/null, and nothing of its own takes their numbers.
TEST(MemholdStart, MemholdHoldsOnlyItsOwnDescriptors)
{
    TFreshHome home;
    // Opened the way a launcher leaves them: not closed on exec.
    const int written = ::open((home.Dir() + "/a launcher's file.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int pipe[2] = {-1, -1};
    ASSERT_GE(written, 0);
    ASSERT_EQ(::pipe(pipe), 0);
    const auto same = [](const struct stat& A, const struct stat& B) {
        return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
    };
    const auto statOf = [](int Fd) {
        struct stat st{};
        if (::fstat(Fd, &st) != 0)
            st.st_ino = 0;
        return st;
    };
    const std::vector<std::pair<struct stat, std::string>> tests = {
        {statOf(written), "the test's file"}, {statOf(pipe[0]), "the test's pipe"}, {statOf(pipe[1]), "the test's pipe"}};
    for (const bool standardClosed : {false, true}) {
        SCOPED_TRACE(standardClosed ? "started with the standard descriptors closed" : "started with them open");
        // A program of its own starts Memhold through the store, holding the
        // descriptors above (and, in the second row, none of the standard
        // three), and writes what Memhold holds, a descriptor a line.
        const std::optional<std::string> report = RunForked(
            [&]() -> std::optional<std::string> {
                std::string lines;
                auto store = std::make_unique<TMapRealloc>(kPatient, kPatient);
                auto block = store->NewBlock();
                const pid_t memhold =
                    Put(*block, Pattern(300, 1)) == 300 && WaitForServer(*store) ? store->Client().ServerPid() : 0;
                if (memhold <= 0)
                    return std::nullopt;
                const std::string index = store->Client().NameIndex();
                std::error_code ec;
                for (std::filesystem::directory_iterator it("/proc/" + std::to_string(memhold) + "/fd", ec), end;
                     !ec && it != end; it.increment(ec)) {
                    const int fd = std::atoi(it->path().filename().c_str());
                    const std::string to = std::filesystem::read_symlink(it->path(), ec).string();
                    struct stat st{};
                    if (ec || ::stat(it->path().c_str(), &st) != 0) {
                        lines += "unknown\n";
                        continue;
                    }
                    std::string what = to;
                    for (const auto& t : tests)
                        if (same(st, t.first))
                            what = t.second;
                    if (fd <= 2) {
                        const struct stat ours = statOf(fd);
                        what = "standard " + std::to_string(fd) +
                               (ours.st_ino != 0 && same(st, ours) ? " as given" : " on " + what);
                    } else if (to.rfind("socket:", 0) == 0) {
                        what = "socket";
                    } else if (to == std::string("/dev/shm/") + ChannelMapPrefix + index) {
                        what = "map";
                    } else if (to == std::string("/dev/shm/sem.") + ChannelEventPrefix + index) {
                        what = "event";
                    } else if (to == "anon_inode:[signalfd]") {
                        what = "signals";
                    } else if (to == "anon_inode:[pidfd]") {
                        what = "the program's process";
                    }
                    lines += what + "\n";
                }
                return lines;
            },
            standardClosed);
        ASSERT_TRUE(report) << "Memhold did not start";
        const std::string& text = *report;
        std::multiset<std::string> held;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            held.insert(line);
        // Memhold's own: its channel's socket, map and event, its signals,
        // the program it serves.
        const std::set<std::string> own = {"socket", "map", "event", "signals", "the program's process"};
        const std::string how = standardClosed ? " on /dev/null" : " as given";
        std::multiset<std::string> expected;
        for (const std::string& h : held)
            if (own.count(h) != 0)
                expected.insert(h);
        for (int fd = 0; fd <= 2; ++fd)
            expected.insert("standard " + std::to_string(fd) + how);
        EXPECT_EQ(held, expected) << text;
        // Memhold opens its map when the first request asks for it, which
        // may come after this look: at most the one.
        EXPECT_LE(held.count("map"), 1u) << text;
        EXPECT_GE(held.count("socket"), 1u) << text;
    }
    ::close(written);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

}  // namespace
