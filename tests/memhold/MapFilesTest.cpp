#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "MemholdTestSupport.h"
#include "platform/MapFiles.h"
#include "platform/NamedEvents.h"

using namespace glimora;
using namespace glimora::test;

namespace {

class MapStreamTest : public ::testing::Test {
protected:
    void SetUp() override { name = "GlimoraMapTest" + RandomIndex(); }
    void TearDown() override
    {
        SetMapStreamPrompt(nullptr);
        EXPECT_TRUE(ShmEntries(name).empty()) << "left in /dev/shm";
    }

    std::unique_ptr<TMapStream> Named(int64_t size = 0, bool warn = false)
    {
        auto s = std::make_unique<TMapStream>();
        s->SetMapName(name);
        s->SetResizeOpenWarning(warn);
        s->SetActive(true);
        if (size)
            s->SetSize(size);
        return s;
    }

    std::string name;
};

TEST_F(MapStreamTest, TheMutexIsNamedAfterTheMap)
{
    TMapStream s;
    EXPECT_EQ(s.MapName(), "Map");
    EXPECT_EQ(s.MutexName(), "MapMtx");
    s.SetMapName("MemMap1");
    EXPECT_EQ(s.MapName(), "MemMap1");
    EXPECT_EQ(s.MutexName(), "MemMap1Mtx");

    EXPECT_EQ(TMapStream("C:\\shows\\frames.dat").MapName(), "frames.dat");
    EXPECT_EQ(TMapStream("/tmp/x/frames.bin").MutexName(), "frames.binMtx");
}

// Reaches the flush mutex.
class TMutexStream : public TMapStream {
public:
    using TMapStream::EnterMutex;
    using TMapStream::LeaveMutex;
};

TEST_F(MapStreamTest, EachMapFlushesUnderItsOwnMutex)
{
    TMutexStream a, b;
    a.SetMapName(name);
    b.SetMapName(name + "B");
    a.SetActive(true);
    b.SetActive(true);
    ASSERT_TRUE(a.EnterMutex());
    // Another map is not held up by this one's flush: its mutex is free at once.
    EXPECT_TRUE(b.EnterMutex());
    b.LeaveMutex();
    a.LeaveMutex();
    EXPECT_TRUE(b.EnterMutex());
    b.LeaveMutex();
}

TEST_F(MapStreamTest, AnObjectOthersMadeOrMayOpenIsRefused)
{
    for (uid_t user : LocalUsers()) {
        SCOPED_TRACE(user);
        const std::string object = "/" + name;
        {
            // The name taken first, open to everyone, and held so it is no left-over.
            TOtherProcess other(user, [&] {
                int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
                return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::ftruncate(fd, 0x10000) == 0 &&
                       ::flock(fd, LOCK_SH) == 0;
            });
            ASSERT_TRUE(other.Ready());
            EXPECT_THROW(Named(), EMemoryMappedFile);
            EXPECT_TRUE(ShmExists(name));
        }
        ::shm_unlink(object.c_str());
        {
            // The same for the event beside it, a semaphore anyone could post.
            TOtherProcess other(user, [&] {
                ::umask(0);
                sem_t* sem = ::sem_open(object.c_str(), O_CREAT | O_EXCL, 0666, 0);
                return sem != SEM_FAILED;
            });
            ASSERT_TRUE(other.Ready());
            EXPECT_THROW(TNamedEvent event(name), ENamedEventError);
        }
        ::sem_unlink(object.c_str());
    }
}

// In the sticky shared folder another user may make the event's name and
// remove it again at will. The one we keep must never be one of theirs, one
// they made already signalled, however their making and removing falls
// between our opening and our check.
TEST_F(MapStreamTest, AnEventAnotherUserMakesAndRemovesMeanwhileIsNeverKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs the superuser";
    const std::string object = "/" + name;
    // Makes the name signalled and open to everyone, and removes it, over
    // and over, until it is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t racer = ::fork();
    if (racer == 0) {
        ::umask(0);
        char ok = ::setuid(kOtherUser) == 0 ? 1 : 0;
        if (::write(ready[1], &ok, 1) != 1 || !ok)
            ::_exit(1);
        for (;;) {
            sem_t* sem = ::sem_open(object.c_str(), O_CREAT | O_EXCL, 0666, 1);
            if (sem != SEM_FAILED) {
                ::sem_unlink(object.c_str());
                ::sem_close(sem);
            }
        }
    }
    ::close(ready[1]);
    std::unique_ptr<TProcessHandle> none;
    TChildCleanUp cleanUp{racer, none, 0};
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);
    constexpr int kOpens = 10000;
    int kept = 0, theirs = 0, ours = 0;
    for (int i = 0; i < kOpens; ++i) {
        try {
            TNamedEvent event(name);
            ++kept;
            if (event.WaitFor(0) == wrSignaled) {
                ++theirs;
            } else {
                ++ours;
                TNamedEvent::Remove(name);
            }
        } catch (const ENamedEventError&) {
        }
    }
    ::kill(racer, SIGKILL);
    ::waitpid(racer, nullptr, 0);
    racer = 0;
    ::sem_unlink(object.c_str());
    EXPECT_EQ(theirs, 0) << "of " << kept << " kept";
    // The race was run: both of us held the name at times.
    EXPECT_GT(ours, 0);
    EXPECT_LT(kept, kOpens);
}

// Another user's file under one of our names may carry a lease: an open
// that waited for the lease to be broken would stall the store for as long
// as the system lets its holder keep it, at each name it tries. Such a name
// is refused at once, as any name of theirs is.
TEST_F(MapStreamTest, ANameAnotherUserHoldsALeaseOnIsRefusedAtOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs the superuser";
    int leaseBreak = 0;
    if (FILE* f = std::fopen("/proc/sys/fs/lease-break-time", "r")) {
        if (std::fscanf(f, "%d", &leaseBreak) != 1)
            leaseBreak = 0;
        std::fclose(f);
    }
    if (leaseBreak < 10)
        GTEST_SKIP() << "the system breaks leases too soon to tell a wait from none";
    const struct {
        const char* What;
        std::string Path;
        std::function<void()> Open;
    } cases[] = {
        {"event", "/dev/shm/sem." + name, [&] { TNamedEvent event(name); }},
        {"map", "/dev/shm/" + name, [&] { Named(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TOtherProcess holder(kOtherUser, [&] {
            // Told of an opener, the holder keeps its lease as long as the system lets it.
            ::signal(SIGIO, SIG_IGN);
            ::umask(0);
            const int fd = ::open(c.Path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
            return fd >= 0 && ::ftruncate(fd, 4096) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
        });
        ASSERT_TRUE(holder.Ready());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_ANY_THROW(c.Open());
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LT(waited, std::chrono::seconds(leaseBreak / 2));
        ::unlink(c.Path.c_str());
    }
}

// A map that finds no room in the shared memory is refused as it is made.
// Until its pages are reserved no one who opens the name may find it sized:
// a joiner would map pages with no room behind them and die of a bus error
// at its first touch.
TEST_F(MapStreamTest, NoOneFindsAMapSizedBeforeItsPagesAreReserved)
{
    const std::string object = "/" + name;
    const auto run = RunOverPrivateShm(512, [&]() -> std::string {
        // Makes the map and asks for twice the room there is, over and over,
        // until it is killed.
        const pid_t maker = ::fork();
        if (maker == 0) {
            for (;;) {
                try {
                    TMapStream map;
                    map.SetMapName(name);
                    map.SetResizeOpenWarning(false);
                    map.SetActive(true);
                    map.SetSize(1024 * 1024);
                } catch (const EMemoryMappedFile&) {
                }
            }
        }
        TFindings found;
        int sized = 0, unreserved = 0;
        // On a busy machine the maker may not have run yet when the looks
        // are spent: they go on until it has been seen a few times.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < 20000 || (sized < 100 && std::chrono::steady_clock::now() < giveUp); ++i) {
            const int fd = ::shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0);
            struct stat st{};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
                ++sized;
                if (off_t(st.st_blocks) * 512 < st.st_size)
                    ++unreserved;
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::kill(maker, SIGKILL);
        ::waitpid(maker, nullptr, 0);
        found.Expect(unreserved == 0, std::to_string(unreserved) + " of " + std::to_string(sized) +
                                          " sized maps had pages with no room behind them");
        // The race was run: the map was found made.
        found.Expect(sized > 0, "the map was never found made");
        return found.Text;
    });
    if (!run.Skipped.empty())
        GTEST_SKIP() << run.Skipped;
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Failure, "");
}

TEST_F(MapStreamTest, NewMapHasOneGranuleUntilSized)
{
    auto s = Named();
    EXPECT_EQ(s->GetSize(), 0x10000);
    EXPECT_FALSE(s->WasAlreadyOpen());
    s->SetSize(0x100000);
    EXPECT_EQ(s->GetSize(), 0x100000);
    EXPECT_TRUE(s->IsConsistent());
    s->SetActive(false);
    EXPECT_TRUE(s->IsConsistent());
    EXPECT_EQ(s->GetSize(), 0);
}

TEST_F(MapStreamTest, JoinerKeepsTheHoldersSizeAndSeesItsBytes)
{
    auto first = Named(0x100000);
    const char text[] = "shared bytes";
    first->SetPosition(100);
    first->WriteBuffer(text, sizeof text);

    auto second = Named();
    EXPECT_TRUE(second->WasAlreadyOpen());
    EXPECT_EQ(second->GetSize(), 0x100000);
    second->SetSize(0x300000);  // held by another: keeps its size
    EXPECT_EQ(second->GetSize(), 0x100000);
    char back[sizeof text] = {};
    second->SetPosition(100);
    second->ReadBuffer(back, sizeof back);
    EXPECT_STREQ(back, text);

    // The first leaves; the second, now alone, can make a larger one.
    first.reset();
    EXPECT_TRUE(ShmExists(name));
    second->SetSize(0x300000);
    EXPECT_EQ(second->GetSize(), 0x300000);
    second.reset();
    EXPECT_FALSE(ShmExists(name));
}

// Growing in place keeps the object, its bytes and its name: every holder's
// view stays good, and each follows the larger size when it looks again.
TEST_F(MapStreamTest, GrowingInPlaceKeepsTheObjectItsBytesAndItsHolders)
{
    auto first = Named(0x10000);
    const char kept[] = "kept bytes";
    first->SetPosition(100);
    first->WriteBuffer(kept, sizeof kept);
    auto second = Named();
    struct stat before{};
    ASSERT_EQ(::stat(("/dev/shm/" + name).c_str(), &before), 0);

    second->Grow(0x30000);
    EXPECT_EQ(second->GetSize(), 0x30000);
    struct stat after{};
    ASSERT_EQ(::stat(("/dev/shm/" + name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 0x30000);
    EXPECT_GE(off_t(after.st_blocks) * 512, after.st_size) << "pages with no room behind them";
    const char far[] = "far out";
    second->SetPosition(0x2F000);
    second->WriteBuffer(far, sizeof far);

    EXPECT_EQ(first->GetSize(), 0x10000);
    EXPECT_TRUE(first->FollowObject());
    EXPECT_FALSE(first->FollowObject());
    EXPECT_EQ(first->GetSize(), 0x30000);
    char back[sizeof kept] = {};
    first->SetPosition(100);
    first->ReadBuffer(back, sizeof kept);
    EXPECT_STREQ(back, kept);
    first->SetPosition(0x2F000);
    first->ReadBuffer(back, sizeof far);
    EXPECT_STREQ(back, far);
    // A size the object has already changes nothing: it never shrinks.
    second->Grow(0x20000);
    EXPECT_EQ(second->GetSize(), 0x30000);
}

TEST_F(MapStreamTest, LastHolderTakesTheContentAlong)
{
    auto s = Named(0x10000);
    uint32_t v = 0xDEADBEEF;
    s->WriteBuffer(&v, 4);
    s->SetActive(false);
    EXPECT_TRUE(s->RemovedOnClose());
    EXPECT_FALSE(ShmExists(name));
    s->SetActive(true);
    s->SetPosition(0);
    EXPECT_EQ(s->ReadInt32(), 0);
}

TEST_F(MapStreamTest, LeftOverOfADeadHolderIsReplaced)
{
    // A name nobody holds a lock on, as a crashed holder leaves it.
    int fd = ::shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);

    auto s = Named(0x20000);
    EXPECT_FALSE(s->WasAlreadyOpen());
    EXPECT_EQ(s->GetSize(), 0x20000);
}

TEST_F(MapStreamTest, ReadsAndWritesStopAtTheEnd)
{
    auto s = Named(0x10000);
    std::vector<uint8_t> ones(16, 1);
    s->SetPosition(0x10000 - 8);
    s->WriteBuffer(ones.data(), 8);

    // A write that would end past the size raises and writes nothing.
    std::vector<uint8_t> twos(16, 2);
    s->SetPosition(0x10000 - 8);
    EXPECT_THROW(s->Write(twos.data(), 9), EMMEndOfFile);
    std::vector<uint8_t> back(16, 0);
    s->SetPosition(0x10000 - 8);
    EXPECT_EQ(s->Read(back.data(), 16), 8);  // only up to the end
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 8), std::vector<uint8_t>(8, 1));
    EXPECT_EQ(s->Read(back.data(), 16), 0);

    EXPECT_EQ(s->Seek(0, soEnd), 0x10000);
    EXPECT_THROW(s->Seek(1, soEnd), EMMEndOfFile);
    EXPECT_THROW(s->Seek(-1, soBeginning), EMMEndOfFile);
    try {
        s->SetPosition(0x10001);
        FAIL();
    } catch (const EMMEndOfFile& e) {
        EXPECT_STREQ(e.what(), "Cannot read beyond end of file");
    }
    EXPECT_EQ(s->Write(ones.data(), 0), 0);
    EXPECT_EQ(s->Write(ones.data(), -4), 0);
}

TEST_F(MapStreamTest, MisuseRaisesTheFixedMessages)
{
    TMapStream idle;
    idle.SetMapName(name);
    try {
        idle.SetSize(100);
        FAIL();
    } catch (const EMemoryMappedFile& e) {
        EXPECT_STREQ(e.what(), "Can't change size while map is not active");
    }

    auto s = Named();
    try {
        s->SetMapName("Other");
        FAIL();
    } catch (const EMemoryMappedFile& e) {
        EXPECT_STREQ(e.what(), "Cannot change filename while map is active");
    }
    EXPECT_THROW(s->SetFileName("/tmp/x"), EMemoryMappedFile);

    TMapStream reader;
    reader.SetMapName(name);
    reader.SetReadOnly(true);
    reader.SetActive(true);
    try {
        reader.Write("x", 1);
        FAIL();
    } catch (const EMemoryMappedFile& e) {
        EXPECT_EQ(std::string(e.what()), "The memory map " + name + " is readonly");
    }

    TMapStream bad;
    bad.SetMapName("no/slash");
    EXPECT_THROW(bad.SetActive(true), EMemoryMappedFile);
    EXPECT_FALSE(bad.Active());
}

TEST_F(MapStreamTest, ResizeAsksFirstWhenTold)
{
    auto s = Named(0, true);
    std::vector<std::string> asked;
    bool answer = false;
    SetMapStreamPrompt([&](TMapPromptKind kind, const std::string& text, const std::string& caption) {
        EXPECT_EQ(kind, TMapPromptKind::mpConfirm);
        EXPECT_EQ(caption, "Warning: attempt to resize open memory map");
        asked.push_back(text);
        return answer;
    });
    s->SetSize(0x20000);
    EXPECT_EQ(s->GetSize(), 0x10000);
    answer = true;
    s->SetSize(0x20000);
    EXPECT_EQ(s->GetSize(), 0x20000);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "You may lose any information in the existing map. Proceed?");

    SetMapStreamPrompt(nullptr);  // no one to ask: nothing changes
    s->SetSize(0x30000);
    EXPECT_EQ(s->GetSize(), 0x20000);
}

class FileMapTest : public ::testing::Test {
protected:
    std::string path = UniqueUserFileName("map", ".bin");
    void TearDown() override { DeleteFile(path); }
};

TEST_F(FileMapTest, EmptyFileGetsTheDefaultSizeAndKeepsWrites)
{
    TMapStream s(path);
    s.SetFileOptions(foCreateAlways);
    s.SetActive(true);
    EXPECT_EQ(s.GetSize(), 64);
    s.WriteBuffer("0123456789", 10);
    s.SetActive(false);
    TMemoryStream back;
    back.LoadFromFile(path);
    ASSERT_EQ(back.Size(), 64);
    EXPECT_EQ(std::memcmp(back.Memory(), "0123456789", 10), 0);
}

TEST_F(FileMapTest, SizeCutsTheFileAndSecondHolderCannotResize)
{
    TMemoryStream data;
    auto bytes = Pattern(5000, 7);
    data.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    data.SaveToFile(path);

    TMapStream a(path);
    a.SetActive(true);
    EXPECT_EQ(a.GetSize(), 5000);

    std::vector<std::string> warned;
    SetMapStreamPrompt([&](TMapPromptKind kind, const std::string& text, const std::string&) {
        EXPECT_EQ(kind, TMapPromptKind::mpWarning);
        warned.push_back(text);
        return true;
    });
    TMapStream b(path);
    b.SetActive(true);
    EXPECT_TRUE(b.WasAlreadyOpen());
    b.SetSize(100);
    EXPECT_EQ(b.GetSize(), 5000);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0], "Memory map " + b.MapName() + " is open in another process - cannot resize");
    SetMapStreamPrompt(nullptr);
    b.SetActive(false);

    a.SetSize(1000);
    EXPECT_EQ(a.GetSize(), 1000);
    EXPECT_EQ(FileSizeOf(path), 1000);
    std::vector<uint8_t> back(1000);
    a.SetPosition(0);
    a.ReadBuffer(back.data(), 1000);
    EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000));
}

TEST_F(FileMapTest, MissingFileIsNamed)
{
    TMapStream s(path);
    try {
        s.SetActive(true);
        FAIL();
    } catch (const EMemoryMappedFile& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open file " + path);
    }
    EXPECT_FALSE(s.Active());
    EXPECT_TRUE(s.IsConsistent());
}

}  // namespace
