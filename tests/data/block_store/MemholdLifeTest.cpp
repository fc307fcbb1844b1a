// The Memhold store against what goes on around the main program: the
// signals meant for it, and another local user who watches the shared memory
// for the channel's names while the map grows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "BoundedTime.h"
#include "MemholdTestSupport.h"
#include "data/block_store/ReallocUtils.h"
#include "memhold/MapUtils.h"
#include "platform/Processes.h"

using namespace glimora;
using namespace glimora::test;

namespace {

using TBytes = std::vector<uint8_t>;

// Blocks kept through handles of one store, the way frames keep them.
struct TKeptBlocks {
    std::vector<TBytes> Contents;
    std::vector<TMemBlockRef> Handles;

    // False when the store refused the bytes.
    bool Add(TCustomRealloc& Store, TBytes Bytes)
    {
        auto handle = Store.NewBlock();
        if (!handle || handle->Write(Bytes.data(), int32_t(Bytes.size())) != int32_t(Bytes.size()))
            return false;
        Contents.push_back(std::move(Bytes));
        Handles.push_back(std::move(handle));
        return true;
    }

    // How many read back exactly what was kept; a read that raises reads nothing.
    int32_t Exact() const
    {
        int32_t exact = 0;
        for (size_t i = 0; i < Handles.size(); ++i) {
            TBytes back(Contents[i].size(), 0xEE);
            try {
                if (Handles[i]->Read(back.data(), int32_t(back.size())) == int32_t(back.size()) && back == Contents[i])
                    ++exact;
            } catch (const std::exception&) {
            }
        }
        return exact;
    }
};

bool ReadAll(int Fd, void* Buffer, size_t Size)
{
    for (size_t done = 0; done < Size;) {
        const ssize_t n = ::read(Fd, static_cast<char*>(Buffer) + done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool WriteAll(int Fd, const void* Buffer, size_t Size)
{
    return ::write(Fd, Buffer, Size) == ssize_t(Size);
}

constexpr int32_t kBlocks = 12;

// The editor: a process group of its own, as a program started from a
// terminal is, that keeps blocks in the store and reads every one of them
// once it is asked to end, as its backup at an unasked end does. It reports
// Memhold's process and channel index, then how many blocks read back.
[[noreturn]] void RunEditor(int Report, bool LetsGo)
{
    ::setpgid(0, 0);
    sigset_t ends;
    sigemptyset(&ends);
    for (int s : {SIGINT, SIGHUP, SIGTERM})
        sigaddset(&ends, s);
    ::sigprocmask(SIG_BLOCK, &ends, nullptr);
    auto* store = new TMapRealloc(kPatient, kPatient);
    TKeptBlocks blocks;
    for (int32_t i = 0; i < kBlocks; ++i)
        blocks.Add(*store, Pattern(3000 + size_t(i) * 4001, 900 + uint32_t(i)));
    store->FlushPending();
    const pid_t server = store->Client().ServerPid();
    char index[8] = {};
    std::memcpy(index, store->Client().NameIndex().data(), std::min<size_t>(8, store->Client().NameIndex().size()));
    if (!WriteAll(Report, &server, sizeof server) || !WriteAll(Report, index, sizeof index))
        ::_exit(1);
    int signal = 0;
    ::sigwait(&ends, &signal);
    // A Memhold the same signal ended has long gone by then.
    ::usleep(300000);
    const int32_t exact = blocks.Exact();
    if (!WriteAll(Report, &exact, sizeof exact))
        ::_exit(1);
    if (LetsGo) {
        blocks.Handles.clear();
        delete store;
    }
    // Without letting go, the editor's end is a crash's: the channel's socket goes with the process.
    ::_exit(0);
}

// Ctrl+C in the terminal, a closed terminal and a kill of the editor's group
// are meant for the editor alone. At a session's end every process of the
// user is asked to end at once: Memhold then serves its client on until the
// client lets go, or dies, and ends only then.
TEST(MemholdAndSignals, MemholdServesTheEditorThroughTheSignalsMeantForItAndEndsWithIt)
{
    struct TCase {
        const char* Name;
        int Signal;
        bool WholeGroup;  // else Memhold and the editor each get it at once
        bool LetsGo;      // else the editor dies after its reads
    };
    const TCase cases[] = {
        {"SIGINT to the editor's group", SIGINT, true, true},
        {"SIGHUP to the editor's group", SIGHUP, true, true},
        {"SIGTERM to the editor's group", SIGTERM, true, true},
        {"SIGTERM to every process of the user", SIGTERM, false, true},
        {"SIGTERM to every process, then the editor dies", SIGTERM, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        pid_t editor = ::fork();
        ASSERT_GE(editor, 0);
        if (editor == 0) {
            ::close(report[0]);
            RunEditor(report[1], c.LetsGo);
        }
        ::close(report[1]);
        // Whatever fails below, neither the editor nor its Memhold outlives the test.
        std::unique_ptr<TProcessHandle> memhold;
        TChildCleanUp cleanUp{editor, memhold, kPatient * kSlack};
        pid_t server = 0;
        char index[8];
        const bool started = ReadAll(report[0], &server, sizeof server) && ReadAll(report[0], index, sizeof index);
        if (started && server > 0)
            memhold = TProcessHandle::Open(server);
        if (!started || !memhold) {
            ::close(report[0]);
            FAIL() << "the editor started no Memhold";
        }

        if (c.WholeGroup) {
            ::kill(-editor, c.Signal);
        } else {
            memhold->Signal(c.Signal);
            ::kill(editor, c.Signal);
        }
        int32_t exact = -1;
        EXPECT_TRUE(ReadAll(report[0], &exact, sizeof exact));
        ::close(report[0]);
        EXPECT_EQ(exact, kBlocks) << "blocks read back exactly after the signal";
        int status = 0;
        ::waitpid(editor, &status, 0);
        editor = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The behaviour is that Memhold ends with its client, not how fast.
        EXPECT_TRUE(memhold->WaitFor(kPatient * kSlack)) << "Memhold outlived its client";
        for (int i = 0; i < 1000 && !ShmEntries(std::string(index, 8)).empty(); ++i)
            ::usleep(5000);
        EXPECT_TRUE(ShmEntries(std::string(index, 8)).empty()) << "left in /dev/shm";
    }
}

// The names in /dev/shm that inotify saw made or removed, of those containing Key.
std::vector<std::string> NamesTouched(int Watch, const std::string& Key)
{
    std::vector<std::string> touched;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n; (n = ::read(Watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0 && std::string(event->name).find(Key) != std::string::npos)
                touched.push_back(std::string(event->mask & (IN_CREATE | IN_MOVED_TO) ? "made " : "removed ") +
                                  event->name);
            p += sizeof(inotify_event) + event->len;
        }
    }
    return touched;
}

// Forks a process that runs Body as another local user, handing it the write
// end of a pipe whose read end goes to Report; Body never returns.
pid_t ForkOtherUser(int& Report, const std::function<void(int)>& Body)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (::setuid(kOtherUser) == 0)
            Body(ends[1]);
        ::_exit(1);
    }
    ::close(ends[1]);
    Report = ends[0];
    return child;
}

// Blocks each larger than the map before it, so the map grows for each one.
const size_t kGrowingBlocks[] = {size_t(600) << 10, size_t(1300) << 10, size_t(2700) << 10};

// The map grows in place: it stays the very object it was, and neither its
// name nor the event's is ever removed and made again while blocks live, so
// there is no moment at which another user could take either.
TEST(MemholdMapGrowth, ALiveMapGrowsInPlaceAndKeepsItsNames)
{
    TMapRealloc store(kPatient, kPatient);
    TKeptBlocks blocks;
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_TRUE(blocks.Add(store, Pattern(3000 + i, 10 + i)));
    store.FlushPending();
    const std::string index = store.Client().NameIndex();
    const std::string map = "/dev/shm/MemMap" + index;
    struct stat before{};
    ASSERT_EQ(::stat(map.c_str(), &before), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, "/dev/shm", IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO), 0);

    int32_t size = store.Client().GetMapSize();
    for (size_t bytes : kGrowingBlocks) {
        ASSERT_TRUE(blocks.Add(store, Pattern(bytes, uint32_t(bytes))));
        store.FlushPending();
        EXPECT_GT(store.Client().GetMapSize(), size) << "the map did not grow for " << bytes << " bytes";
        size = store.Client().GetMapSize();
        EXPECT_EQ(blocks.Exact(), int32_t(blocks.Handles.size()));
    }
    struct stat after{};
    ASSERT_EQ(::stat(map.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, size);
    const auto touched = NamesTouched(watch, index);
    ::close(watch);
    EXPECT_TRUE(touched.empty()) << touched.size() << " changes, the first: " << touched.front();
}

// Another local user who makes the map's name the moment it is free would
// take the channel and every block with it. The name is never free while
// the map lives, however the grows fall.
TEST(MemholdMapGrowth, AnotherUserWaitingForTheMapsNameNeverGetsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs the superuser";
    TMapRealloc store(kPatient, kPatient);
    TKeptBlocks blocks;
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_TRUE(blocks.Add(store, Pattern(3000 + i, 20 + i)));
    store.FlushPending();
    const std::string object = "/MemMap" + store.Client().NameIndex();

    // Tries to make the name over and over, and holds it once it has it.
    int took = -1;
    pid_t squatter = ForkOtherUser(took, [&](int Report) {
        for (;;) {
            const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                ::ftruncate(fd, MapGrowStep);
                ::flock(fd, LOCK_SH);
                WriteAll(Report, "T", 1);
                for (;;)
                    ::pause();
            }
        }
    });
    ASSERT_GE(squatter, 0);
    std::unique_ptr<TProcessHandle> none;
    TChildCleanUp cleanUp{squatter, none, 0};

    // Many grows, each a moment the name could be free.
    for (uint32_t step = 1; step <= 16; ++step) {
        const int32_t size = store.Client().GetMapSize();
        if (!blocks.Add(store, Pattern(size_t(step) << 18, 30 + step))) {
            ADD_FAILURE() << "the store refused the block of step " << step << ": " << store.LastError();
            break;
        }
        store.FlushPending();
        EXPECT_GT(store.Client().GetMapSize(), size) << "the map did not grow at step " << step;
        EXPECT_EQ(blocks.Exact(), int32_t(blocks.Handles.size())) << "after step " << step;
    }
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    squatter = 0;
    char got = 0;
    const ssize_t n = ::read(took, &got, 1);
    ::close(took);
    if (n == 1)
        ::shm_unlink(object.c_str());
    EXPECT_EQ(n, 0) << "the other user took the map's name";
}

// With the map grown in place, a full shared memory refuses only the larger
// map: the pages already held are never given up, so another user who keeps
// the shared memory full, taking every page the moment it is free, gets none
// of them, and every earlier block reads back.
TEST(MemholdMapGrowth, AGrowRefusedWhileAnotherUserKeepsTheSharedMemoryFullLosesNoBlock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs the superuser";
    const auto run = RunOverPrivateShm(8 * 1024, [&] {
        TFindings found;
        TMapRealloc store(kPatient, kPatient);
        TKeptBlocks blocks;
        for (uint32_t i = 0; i < 6; ++i)
            found.Expect(blocks.Add(store, Pattern(30000 + i, 40 + i)), "an earlier block was refused");
        store.FlushPending();
        const pid_t server = store.Client().ServerPid();

        // Takes every page of the shared memory as it becomes free, until killed.
        const pid_t filler = ::fork();
        if (filler == 0) {
            if (::setuid(kOtherUser) != 0)
                ::_exit(1);
            for (int file = 0;; ++file) {
                const std::string path = "/dev/shm/filler-" + std::to_string(file);
                const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0)
                    continue;
                for (off_t end = 0;;) {
                    if (::posix_fallocate(fd, end, 4096) == 0)
                        end += 4096;
                    if (end >= off_t(1) << 20)
                        break;
                }
                ::close(fd);
            }
        }
        // Until it has the shared memory full, however long a busy machine
        // keeps it from filling.
        found.Expect(WaitWhileWorking(
                         [] {
                             struct statvfs vfs{};
                             return ::statvfs("/dev/shm", &vfs) == 0 && vfs.f_bavail == 0;
                         },
                         {filler}),
                     "the other user never had the shared memory full");
        const auto big = Pattern(3 * MapGrowStep, 50);
        auto bigHandle = store.NewBlock();
        found.Expect(bigHandle && bigHandle->Write(big.data(), int32_t(big.size())) == -1,
                     "a block larger than the map went in");
        store.FlushPending();
        found.Expect(blocks.Exact() == int32_t(blocks.Handles.size()), "an earlier block is lost");
        found.Expect(store.Client().ServerPid() == server && !store.Client().ServerGone(), "Memhold ended");
        ::kill(filler, SIGKILL);
        ::waitpid(filler, nullptr, 0);
        return found.Text;
    });
    if (!run.Skipped.empty())
        GTEST_SKIP() << run.Skipped;
    EXPECT_EQ(run.Signal, 0) << strsignal(run.Signal);
    EXPECT_EQ(run.Failure, "");
}

// A single write is answered before Memhold copies it out; a larger block
// right after it grows the map while that copy may still read the old view.
// Neither the copy nor the blocks after it may suffer, whichever way the
// blocks are read back.
TEST(MemholdMapGrowth, SingleWritesThatGrowTheMapWhileACopyRunsAllReadBack)
{
    TMapRealloc store(kPatient, kPatient);
    store.SetBatchWrites(false);
    TKeptBlocks blocks;
    // Past the size copied in past the cache, so each copy takes a while.
    size_t size = size_t(70) << 10;
    const int32_t start = store.Client().GetMapSize();
    for (uint32_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(blocks.Add(store, Pattern(size, 70 + i))) << store.LastError();
        ASSERT_TRUE(blocks.Add(store, Pattern(size / 3, 170 + i))) << store.LastError();
        size = size * 3 / 2;
    }
    EXPECT_GT(store.Client().GetMapSize(), start) << "the map never grew";
    EXPECT_EQ(blocks.Exact(), int32_t(blocks.Handles.size())) << "read ahead";
    store.SetReadAhead(false);
    EXPECT_EQ(blocks.Exact(), int32_t(blocks.Handles.size())) << "one at a time";
}

// After three failures the store ends Memhold and starts a new one; the
// channel's names are free for a moment then. Another user who makes them
// the moment they go gains nothing: the old blocks were given up before, the
// store goes on at a fresh index, and the other user's objects are never
// written to.
TEST(MemholdMapGrowth, AnotherUserTakingTheNamesAtARestartGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs the superuser";
    TMapRealloc store(200, 1000);
    TKeptBlocks before;
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_TRUE(before.Add(store, Pattern(3000 + i, 60 + i)));
    store.FlushPending();
    const std::string index = store.Client().NameIndex();
    const std::string map = "/MemMap" + index;
    const std::string event = "/dev/shm/sem.MemEvent" + index;
    const pid_t server = store.Client().ServerPid();
    ASSERT_GT(server, 0);

    // Makes both names the moment they are free, each with a mark of its own.
    constexpr char kMark[] = "theirs";
    int took = -1;
    pid_t squatter = ForkOtherUser(took, [&](int Report) {
        for (bool haveMap = false, haveEvent = false; !(haveMap && haveEvent);) {
            if (!haveMap) {
                const int fd = ::shm_open(map.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                if (fd >= 0 && ::ftruncate(fd, MapGrowStep) == 0 && WriteAll(fd, kMark, sizeof kMark))
                    haveMap = WriteAll(Report, "M", 1);
            }
            if (!haveEvent) {
                const int fd = ::open(event.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                if (fd >= 0 && WriteAll(fd, kMark, sizeof kMark) && ::ftruncate(fd, 4096) == 0)
                    haveEvent = WriteAll(Report, "E", 1);
            }
        }
        for (;;)
            ::pause();
    });
    ASSERT_GE(squatter, 0);
    std::unique_ptr<TProcessHandle> none;
    TChildCleanUp cleanUp{squatter, none, 0};

    ::kill(server, SIGKILL);
    // Writes fail until the store gives up on the dead Memhold and starts another.
    TKeptBlocks lost;
    for (uint32_t i = 0; i < 40 && store.Client().ServerPid() == server; ++i) {
        lost.Add(store, Pattern(4000 + i, 80 + i));
        store.FlushPending();
    }
    ASSERT_NE(store.Client().ServerPid(), server) << "the store never started another Memhold";
    TKeptBlocks after;
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(after.Add(store, Pattern(5000 + i, 90 + i))) << store.LastError();
    store.FlushPending();
    EXPECT_EQ(after.Exact(), int32_t(after.Handles.size())) << "blocks stored after the restart";

    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    squatter = 0;
    std::string names(2, '\0');
    names.resize(size_t(std::max<ssize_t>(::read(took, names.data(), 2), 0)));
    ::close(took);
    // Theirs, as they left them; and ours elsewhere.
    auto untouched = [&](const std::string& Path, off_t Size) {
        struct stat st{};
        char mark[sizeof kMark] = {};
        const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool same = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == kOtherUser && st.st_size == Size &&
                          ::pread(fd, mark, sizeof mark, 0) == ssize_t(sizeof mark) &&
                          std::memcmp(mark, kMark, sizeof mark) == 0;
        if (fd >= 0)
            ::close(fd);
        return same;
    };
    if (names.find('M') != std::string::npos) {
        EXPECT_TRUE(untouched("/dev/shm" + map, MapGrowStep));
        EXPECT_NE(store.Client().NameIndex(), index);
        ::shm_unlink(map.c_str());
    }
    if (names.find('E') != std::string::npos) {
        EXPECT_TRUE(untouched(event, 4096));
        EXPECT_NE(store.Client().NameIndex(), index);
        ::unlink(event.c_str());
    }
}

}  // namespace
