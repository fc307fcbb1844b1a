// The block channel against the real Memhold program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "BoundedTime.h"
#include "MemholdTestSupport.h"
#include "memhold/MapUtils.h"
#include "memhold/MemholdFrm.h"
#include "platform/Objects.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// The short waits of the program, for the requests meant to fail.
constexpr int32_t kShort = 200;

// Reaches the request steps the program's own requests are made of, to
// send what no well-behaved client would.
class TTestClient : public TMemMapClent {
public:
    using TMemMapClent::TMemMapClent;
    using TMemMapClent::BeginRequest;
    using TMemMapClent::Link;
    using TMemMapClent::NextSequence;
    using TMemMapClent::Transact;
    void SetTimeOut(int32_t Ms) { FTimeOut = Ms; }
    void SetBatchTimeOut(int32_t Ms) { FBatchTimeOut = Ms; }

    // A header request with the fields as given; the answer's Result, or
    // nullopt when it was not answered.
    std::optional<int32_t> Raw(uint8_t Command, int32_t Index, int32_t Size, int32_t TimeOut = kPatient)
    {
        if (!BeginRequest(false))
            return std::nullopt;
        FMapHeader->Index = Index;
        FMapHeader->Size = Size;
        FMapHeader->Result = 0;
        if (!Transact(TMemMapCommand(Command), TimeOut))
            return std::nullopt;
        return FMapHeader->Result;
    }
};

class MemholdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        index = RandomIndex();
        client = Connect(index);
        ASSERT_TRUE(client);
    }

    void TearDown() override
    {
        client.reset();
        EXPECT_TRUE(ShmEntries(index).empty()) << "left in /dev/shm";
    }

    static std::unique_ptr<TTestClient> Connect(const std::string& idx, int32_t timeOut = kPatient)
    {
        auto c = std::make_unique<TTestClient>(timeOut, kPatient);
        c->SetNameIndex(idx);
        c->SetActived(true);
        if (!c->StartServer(MEMHOLD_PROGRAM))
            return nullptr;
        if (!FindWithin(*c, 10000 * kSlack))
            return nullptr;
        return c;
    }

    static bool FindWithin(TMemMapClent& c, int ms)
    {
        for (int waited = 0; waited < ms; waited += 5) {
            if (c.FindServer())
                return true;
            ::usleep(5000);
        }
        return false;
    }

    int32_t Put(const std::vector<uint8_t>& block) { return client->Write(block.data(), int32_t(block.size())); }

    std::vector<uint8_t> Get(int32_t idx, int32_t size)
    {
        std::vector<uint8_t> out(size_t(size), 0xEE);
        client->SetvalueData(idx);
        int32_t n = client->Read(out.data(), size);
        out.resize(size_t(std::max(n, 0)));
        return out;
    }

    // Writes blocks as one batch through the payload area, the way the block store does.
    int32_t PutBatch(const std::vector<std::vector<uint8_t>>& blocks)
    {
        int32_t size = 4;
        for (const auto& b : blocks)
            size += 4 + int32_t(b.size());
        auto stream = client->GetDataStream(size);
        if (!stream)
            return -1;
        TMemMapCustom::WriteIndex(*stream, int32_t(blocks.size()));
        for (const auto& b : blocks)
            TMemMapCustom::WriteData(*stream, b);
        int32_t r = client->WriteBatch(*stream);
        TMemMapCustom::ClearStream(stream);
        return r;
    }

    std::vector<std::vector<uint8_t>> GetBatch(int32_t from, int32_t count)
    {
        client->SetvalueData(from);
        auto stream = client->ReadBatch(count);
        std::vector<std::vector<uint8_t>> blocks;
        if (!stream)
            return blocks;
        int32_t n = TMemMapCustom::ReadInteger(*stream);
        for (int32_t i = 0; i < n; ++i)
            blocks.push_back(TMemMapCustom::ReadData(*stream));
        TMemMapCustom::ClearStream(stream);
        return blocks;
    }

    std::string index;
    std::unique_ptr<TTestClient> client;
};

TEST(ChannelNames, IndexNamesEveryObject)
{
    TMemMapClent c;
    c.SetNameIndex("0A1B2C3D");
    EXPECT_EQ(c.MapObjectName(), "MemMap0A1B2C3D");
    EXPECT_EQ(c.EventObjectName(), "MemEvent0A1B2C3D");
    EXPECT_EQ(c.Caption(), "Memhold0A1B2C3D");
    EXPECT_EQ(c.Size(), 0x100000);
    EXPECT_EQ(c.valueData(), -1);
    EXPECT_EQ(c.TimeOut(), 100);
    EXPECT_EQ(c.BatchTimeOut(), 2000);
    // Nothing to talk to: every request fails at once.
    std::vector<uint8_t> buf(16);
    EXPECT_EQ(c.Read(buf.data(), 16), 0);
    EXPECT_EQ(c.Write(buf.data(), 16), -1);
    EXPECT_EQ(c.ReadBatch(5), nullptr);
    EXPECT_TRUE(c.ServerGone());
}

TEST(ChannelNames, MemholdsEventIsNotTheModelsEvent)
{
    // One unit holds both: each name keeps its one meaning.
    static_assert(!std::is_same_v<TMapServerEvent, TNotifyEvent>);
    int server = 0, model = 0;
    TMapServerEvent onClear = [&](TMemMapServer&) { ++server; };
    TNotifyEvent onChange = [&](TObject*) { ++model; };
    TMemMapServer s;
    onClear(s);
    onChange(nullptr);
    EXPECT_EQ(server + 10 * model, 11);
}

TEST(MemholdProgram, StoppedBySignalItRemovesItsNames)
{
    // Started by hand, with no main program: it makes the channel itself.
    std::string idx = RandomIndex();
    auto server = TProcessHandle::Spawn(MEMHOLD_PROGRAM, {MEMHOLD_PROGRAM, idx});
    ASSERT_TRUE(server);
    for (int i = 0; i < 2000 * kSlack && !ShmExists("MemMap" + idx); ++i)
        ::usleep(5000);
    EXPECT_TRUE(ShmExists("MemMap" + idx));
    EXPECT_TRUE(ShmExists("sem.MemEvent" + idx));
    server->Signal(SIGTERM);
    ASSERT_TRUE(server->WaitFor(10000));
    EXPECT_TRUE(ShmEntries(idx).empty());
}

TEST_F(MemholdTest, StartsUnderItsCaptionAndJoinsTheClientsMap)
{
    EXPECT_GT(client->ServerPid(), 0);
    EXPECT_EQ(client->GetMapSize(), 0x100000);
    EXPECT_EQ(client->GetDataSize(), 0x100000 - 56);
    EXPECT_TRUE(ShmExists("MemMap" + index));
    EXPECT_FALSE(client->ServerGone());
    // Named by the index and a token of this start, which only Memhold's
    // environment carries.
    const std::string caption = client->Caption();
    ASSERT_TRUE(std::regex_match(caption, std::regex("Memhold" + index + "-[0-9a-f]{32}"))) << caption;
    const std::string token = caption.substr(caption.size() - WindowTokenLength);
    const std::string env = ReadText("/proc/" + std::to_string(client->ServerPid()) + "/environ");
    EXPECT_NE(env.find(std::string(WindowTokenVariable) + "=" + token + '\0'), std::string::npos);
    // The window exists once: a second Memhold with the same token gives up.
    auto second = TProcessHandle::Spawn(MEMHOLD_PROGRAM, {MEMHOLD_PROGRAM, index},
                                        {std::string(WindowTokenVariable) + "=" + token});
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->WaitFor(10000 * kSlack));
    EXPECT_EQ(Put({1, 2, 3}), 0);
}

TEST_F(MemholdTest, BlocksAreNumberedInWritingOrder)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t i = 0; i < 5; ++i)
        blocks.push_back(Pattern(100 + i * 37, i));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Put(blocks[size_t(i)]), i);
    EXPECT_EQ(Get(1, int32_t(blocks[1].size())), blocks[1]);
    EXPECT_EQ(Get(3, 10), std::vector<uint8_t>());  // 3 blocks so far: none at 3

    // A batch of two after three single writes starts at 3.
    EXPECT_EQ(PutBatch({blocks[3], blocks[4]}), 3);
    EXPECT_EQ(Get(4, int32_t(blocks[4].size())), blocks[4]);

    // From 3, asking for 5 of 5 blocks: the two that exist.
    auto got = GetBatch(3, 5);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], blocks[3]);
    EXPECT_EQ(got[1], blocks[4]);
    EXPECT_EQ(GetBatch(0, 5), blocks);
    EXPECT_TRUE(GetBatch(5, 5).empty());

    // A batch of three on a list of five answers 5.
    EXPECT_EQ(PutBatch({blocks[0], {}, blocks[2]}), 5);
    EXPECT_EQ(Get(6, 4), std::vector<uint8_t>());  // the empty block

    client->Clear();
    EXPECT_EQ(Get(0, 10), std::vector<uint8_t>());
    EXPECT_EQ(Put(blocks[2]), 0);
    EXPECT_EQ(Get(0, int32_t(blocks[2].size())), blocks[2]);
}

// A single write goes into the half of the payload area that Memhold is not
// copying the last one out of, and is answered before its own copy. Whatever
// comes between (writes that fit a half or not, empty ones, batches, reads,
// a grown map), the blocks are numbered in writing order as one by one, and
// every one reads back as written.
TEST_F(MemholdTest, WritesBesideTheLastCopyAreNumberedAndKeptAsOneByOne)
{
    const int32_t half = 0x100000 / 2 - 48;
    struct TStep {
        char Kind;  // 'w' write, 'b' batch of two, 'r' read the last block, 'g' grow the map
        int32_t Size;
    };
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
    };
    const std::vector<TCase> cases = {
        {"halves in turn", {{'w', 300000}, {'w', 300000}, {'w', 299999}, {'w', 1}, {'w', 300000}, {'w', 4096}}},
        {"a half exactly", {{'w', half}, {'w', half}, {'w', half}}},
        {"too large for a half", {{'w', 300000}, {'w', 700000}, {'w', 300000}, {'w', 700000}, {'w', 700000}}},
        {"empty ones", {{'w', 0}, {'w', 300000}, {'w', 0}, {'w', 0}, {'w', 5}}},
        {"batches between", {{'w', 300000}, {'b', 200000}, {'w', 300000}, {'w', 300000}, {'b', 100}, {'w', 7}}},
        {"reads between", {{'w', 300000}, {'r', 0}, {'w', 300000}, {'r', 0}, {'r', 0}, {'w', 300000}, {'w', 9}}},
        {"the map grows", {{'w', 300000}, {'w', 300000}, {'g', 0}, {'w', 300000}, {'w', 1200000}, {'w', 300000}}},
    };
    uint32_t seed = 1;
    for (const TCase& k : cases) {
        client->Clear();
        std::vector<std::vector<uint8_t>> written;
        for (const TStep& step : k.Steps) {
            switch (step.Kind) {
            case 'w':
                written.push_back(Pattern(size_t(step.Size), seed++));
                ASSERT_EQ(Put(written.back()), int32_t(written.size() - 1)) << k.Name;
                break;
            case 'b': {
                auto a = Pattern(size_t(step.Size), seed++), b = Pattern(size_t(step.Size) + 3, seed++);
                ASSERT_EQ(PutBatch({a, b}), int32_t(written.size())) << k.Name;
                written.push_back(a);
                written.push_back(b);
                break;
            }
            case 'r':
                ASSERT_EQ(Get(int32_t(written.size() - 1), int32_t(written.back().size())), written.back()) << k.Name;
                break;
            case 'g': client->SetSize(client->Size() + 0x200000); break;
            }
        }
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(Get(int32_t(i), int32_t(written[i].size())), written[i]) << k.Name << ", block " << i;
        EXPECT_EQ(Get(int32_t(written.size()), 1), std::vector<uint8_t>()) << k.Name;
        EXPECT_EQ(GetBatch(0, 1).at(0), written[0]) << k.Name;
    }
}

TEST_F(MemholdTest, ReadOfLongerBlockGivesItsLengthAndOnlyWhatFits)
{
    auto block = Pattern(300, 9);
    ASSERT_EQ(Put(block), 0);
    std::vector<uint8_t> small(100, 0xEE);
    std::vector<uint8_t> guard(small);
    client->SetvalueData(0);
    EXPECT_EQ(client->Read(small.data(), 100), 300);
    EXPECT_EQ(small, std::vector<uint8_t>(block.begin(), block.begin() + 100));

    std::vector<uint8_t> large(400, 0xEE);
    EXPECT_EQ(client->Read(large.data(), 400), 300);
    EXPECT_EQ(std::vector<uint8_t>(large.begin(), large.begin() + 300), block);
    EXPECT_EQ(std::vector<uint8_t>(large.begin() + 300, large.end()), std::vector<uint8_t>(100, 0xEE));
}

// Nothing to copy needs no buffer: the empty block and a read of no bytes.
TEST_F(MemholdTest, NoBytesNeedNoBuffer)
{
    EXPECT_EQ(client->Write(nullptr, 0), 0);
    auto block = Pattern(10, 4);
    ASSERT_EQ(Put(block), 1);
    client->SetvalueData(1);
    EXPECT_EQ(client->Read(nullptr, 0), 10);
    EXPECT_EQ(Get(1, 10), block);
}

TEST_F(MemholdTest, GrownMapCarriesABlockLargerThanTheOldOne)
{
    auto big = Pattern(2 * 0x100000, 3);
    EXPECT_EQ(Put(big), -1);  // does not fit 1 MiB: refused, nothing copied
    client->SetSize(2 * 0x100000 + 1);
    EXPECT_EQ(client->Size(), 3 * 0x100000);
    EXPECT_EQ(client->GetMapSize(), 3 * 0x100000);
    EXPECT_EQ(Put(big), 0);
    EXPECT_EQ(Get(0, int32_t(big.size())), big);
    // Growing only: a smaller size changes nothing.
    client->SetSize(0x100000);
    EXPECT_EQ(client->GetMapSize(), 3 * 0x100000);
    EXPECT_EQ(PutBatch({Pattern(1000, 1), big}), 1);
    EXPECT_EQ(GetBatch(1, 2).at(1), big);
}

// Another local user may fill the shared memory, before the channel is made
// or after: a map that finds no room is refused, never one whose pages fail
// when they are first touched, and Memhold serves on with what it holds.
TEST_F(MemholdTest, AMapTheSharedMemoryHasNoRoomForIsRefusedAndNothingIsLost)
{
    struct TCase {
        int64_t LeftKiB;
        bool FillFirst;
    };
    for (const TCase c : {TCase{64, true}, TCase{200, true}, TCase{64, false}, TCase{200, false}, TCase{1100, false}}) {
        SCOPED_TRACE(std::to_string(c.LeftKiB) + (c.FillFirst ? " KiB left before" : " KiB left after"));
        const auto run = RunOverPrivateShm(16 * 1024, [&] {
            TFindings found;
            const std::string idx = RandomIndex();
            if (c.FillFirst) {
                found.Expect(FillShmUntil(c.LeftKiB), "cannot fill");
                try {
                    auto other = Connect(idx);
                    found.Expect(false, "a channel was made");
                } catch (const EMapNoRoom&) {
                }
                found.Expect(ShmEntries(idx).empty(), "a refused channel left names behind");
                return found.Text;
            }
            auto other = Connect(idx);
            if (!other)
                return std::string("no Memhold");
            std::vector<std::vector<uint8_t>> blocks;
            for (uint32_t i = 0; i < 3; ++i) {
                blocks.push_back(Pattern(100000 + i, 70 + i));
                found.Expect(other->Write(blocks[i].data(), int32_t(blocks[i].size())) == int32_t(i), "earlier write");
            }
            found.Expect(FillShmUntil(c.LeftKiB), "cannot fill");
            const auto big = Pattern(3 * MapGrowStep, 80);
            other->SetSize(int64_t(big.size()) + MapHeaderSize);
            found.Expect(other->GetMapSize() == MapGrowStep, "the map changed size");
            found.Expect(other->RoomRefused(), "the refusal was not told");
            found.Expect(other->Write(big.data(), int32_t(big.size())) == -1, "a block larger than the map went in");
            for (uint32_t i = 0; i < 3; ++i) {
                std::vector<uint8_t> back(blocks[i].size());
                other->SetvalueData(int32_t(i));
                found.Expect(other->Read(back.data(), int32_t(back.size())) == int32_t(back.size()) && back == blocks[i],
                             "block " + std::to_string(i) + " did not read back");
            }
            const auto small = Pattern(5000, 90);
            found.Expect(other->Write(small.data(), int32_t(small.size())) == 3, "Memhold stopped taking blocks");
            found.Expect(!other->ServerGone(), "Memhold ended");
            other.reset();
            found.Expect(ShmEntries(idx).empty(), "left in /dev/shm");
            return found.Text;
        });
        if (!run.Skipped.empty())
            GTEST_SKIP() << run.Skipped;
        EXPECT_EQ(run.Signal, 0) << strsignal(run.Signal);
        EXPECT_EQ(run.Failure, "");
    }
}

TEST_F(MemholdTest, UnknownCodeRunsOutItsWait)
{
    EXPECT_EQ(client->Raw(uint8_t(mmcFree) + 1, 0, 0, kShort), std::nullopt);
    EXPECT_EQ(client->Raw(0, 0, 0, kShort), std::nullopt);
    EXPECT_EQ(Put({4, 5}), 0);  // the channel is none the worse
}

// Freed blocks read as empty and keep their numbers; the others and later
// blocks are untouched. Runs are checked against the request before any
// block goes.
TEST_F(MemholdTest, FreedBlocksReadEmptyAndTheRestStays)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t i = 0; i < 6; ++i)
        blocks.push_back(Pattern(3000 + i, i + 1));
    ASSERT_EQ(PutBatch(blocks), 0);
    auto runs = [&](std::initializer_list<int32_t> words, int32_t Size = -1) {
        std::memcpy(client->GetData(), std::data(words), words.size() * 4);
        return client->Raw(uint8_t(mmcFree), 0, Size < 0 ? int32_t(words.size() * 4) : Size);
    };
    // A negative count or start, runs past the request, a request past the map.
    EXPECT_EQ(runs({-1}), -1);
    EXPECT_EQ(runs({1, -2, 1}), -1);
    EXPECT_EQ(runs({2, 0, 1}), -1);
    EXPECT_EQ(runs({1, 0, 1}, client->GetDataSize() + 1), -1);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Get(int32_t(i), int32_t(blocks[i].size())), blocks[i]) << i;

    // Blocks 1-2 and 4, and a run past the list, which is passed over.
    EXPECT_EQ(runs({3, 1, 2, 4, 1, 50, 9}), 3);
    EXPECT_TRUE(client->FreeBlocks({{0, 0}}));
    for (uint32_t i : {0u, 3u, 5u})
        EXPECT_EQ(Get(int32_t(i), int32_t(blocks[i].size())), blocks[i]) << i;
    for (uint32_t i : {1u, 2u, 4u})
        EXPECT_TRUE(Get(int32_t(i), int32_t(blocks[i].size())).empty()) << i;
    EXPECT_TRUE(client->FreeBlocks({{0, 1}, {5, 1}}));
    EXPECT_TRUE(Get(0, int32_t(blocks[0].size())).empty());
    EXPECT_EQ(Put({4, 5}), 6);  // numbers go on from where they were
    EXPECT_EQ(Get(3, int32_t(blocks[3].size())), blocks[3]);
}

TEST_F(MemholdTest, HostileHeaderGetsAFailureAndMemholdLivesOn)
{
    ASSERT_EQ(Put(Pattern(64, 1)), 0);
    const int32_t room = client->GetDataSize();
    const int32_t big = 0x7FFFFFFF;

    // Single writes whose size is not in the payload area.
    EXPECT_EQ(client->Raw(3, 0, big), -1);
    EXPECT_EQ(client->Raw(3, 0, room + 1), -1);
    EXPECT_EQ(client->Raw(3, 0, -5), -1);
    // Batch writes: size, count and entry lengths all checked.
    EXPECT_EQ(client->Raw(6, 0, big), -1);
    EXPECT_EQ(client->Raw(6, 0, -1), -1);
    auto batch = [&](std::initializer_list<int32_t> words) {
        int32_t size = int32_t(words.size() * 4);
        std::memcpy(client->GetData(), std::data(words), size_t(size));
        return client->Raw(6, 0, size);
    };
    EXPECT_EQ(batch({-3}), -1);
    EXPECT_EQ(batch({0}), -1);
    EXPECT_EQ(batch({1000000000, 4, 0}), -1);
    EXPECT_EQ(batch({1, big}), -1);
    EXPECT_EQ(batch({1, -8}), -1);
    EXPECT_EQ(batch({2, 0, 5}), -1);  // second entry runs past the batch
    EXPECT_EQ(client->Raw(6, 0, 0), -1);
    // Reads ask for what is not there.
    EXPECT_EQ(client->Raw(2, big, 10), 0);
    EXPECT_EQ(client->Raw(2, -7, 10), 0);
    EXPECT_EQ(client->Raw(5, -1, 5), 0);
    EXPECT_EQ(client->Raw(5, 0, -5), 0);
    EXPECT_EQ(client->Raw(5, big, big), 0);
    EXPECT_EQ(client->Raw(5, 0, big), 4 + 4 + 64);

    // A resize to less or to nonsense leaves the map as it is.
    for (int32_t size : {0x1000, -1, 0}) {
        ASSERT_TRUE(client->Link()->SendMessage(WM_MEMMAP, 1, size, client->NextSequence(), kPatient));
    }

    // Nothing above stored a block: the next one is number 1.
    EXPECT_EQ(Put(Pattern(10, 2)), 1);
    EXPECT_EQ(Get(1, 10), Pattern(10, 2));
    EXPECT_FALSE(client->ServerGone());
}

TEST_F(MemholdTest, AMapCutShortIsRefusedAndMemholdServesOn)
{
    const std::vector<std::vector<uint8_t>> blocks = {Pattern(64, 1), Pattern(200000, 2), Pattern(10, 3)};
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(Put(blocks[i]), int32_t(i));
    // Memhold serves one message at a time: once this read is answered, the
    // last write's copy out of the map is done, and the cuts below find no
    // block still in the map.
    ASSERT_EQ(Get(0, int32_t(blocks[0].size())), blocks[0]);
    const int32_t mapSize = client->GetMapSize();
    const std::string object = "/" + client->MapObjectName();
    // Cut to nothing, the header itself is gone; cut to a page, the block
    // read would be copied past its end.
    for (off_t cut : {off_t(0), off_t(4096)}) {
        SCOPED_TRACE(cut);
        const int fd = ::shm_open(object.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, cut), 0);
        if (cut == 0) {
            client->Link()->SendMessage(WM_MEMMAP, uint32_t(mmcRead), 0, client->NextSequence(), kPatient);
        } else {
            EXPECT_EQ(client->Raw(uint8_t(mmcRead), 1, int32_t(blocks[1].size()), kShort), std::nullopt);
        }
        // Memhold lives, has made the map whole again, and every block reads back.
        EXPECT_FALSE(client->ServerGone());
        struct stat st{};
        ASSERT_EQ(::fstat(fd, &st), 0);
        ::close(fd);
        EXPECT_EQ(st.st_size, mapSize);
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(Get(int32_t(i), int32_t(blocks[i].size())), blocks[i]);
    }
}

TEST_F(MemholdTest, LateAnswerOfAStoppedMemholdIsNotTaken)
{
    auto a = Pattern(500, 1), b = Pattern(500, 2), c = Pattern(500, 3);
    ASSERT_EQ(Put(a), 0);
    ASSERT_TRUE(StopProcess(client->ServerPid()));
    client->SetTimeOut(kShort);
    EXPECT_EQ(Put(b), -1);
    EXPECT_EQ(Get(0, 500), std::vector<uint8_t>());
    EXPECT_EQ(GetBatch(0, 5), std::vector<std::vector<uint8_t>>());
    ::kill(client->ServerPid(), SIGCONT);
    client->SetTimeOut(kPatient);

    // The given-up write was never stored, and the read that follows gets its own answer.
    EXPECT_EQ(Put(c), 1);
    EXPECT_EQ(Get(0, 500), a);
    EXPECT_EQ(Get(1, 500), c);
    EXPECT_EQ(Get(2, 500), std::vector<uint8_t>());
}

// A batch handed over without waiting is answered to whatever comes next: its
// own await, or any other request, which takes the answer first and keeps it.
TEST_F(MemholdTest, APostedBatchKeepsItsAnswerForItsAwait)
{
    const auto a = Pattern(700, 1), b = Pattern(300, 2), c = Pattern(2000, 3);
    struct TCase {
        const char* Next;
        std::function<void(TTestClient&)> Request;
    };
    const std::vector<TCase> cases = {
        {"await", [](TTestClient&) {}},
        {"read", [&](TTestClient& m) {
             std::vector<uint8_t> out(700);
             m.SetvalueData(0);
             EXPECT_EQ(m.Read(out.data(), 700), 700);
             EXPECT_EQ(out, a);
         }},
        {"write", [&](TTestClient& m) { EXPECT_GE(m.Write(c.data(), int32_t(c.size())), 2); }},
        {"grow", [](TTestClient& m) { m.SetSize(m.Size() + 1); }},
        {"clear", [](TTestClient& m) { m.Clear(); }},
    };
    for (const TCase& k : cases) {
        client->Clear();
        ASSERT_EQ(Put(a), 0) << k.Next;
        auto stream = client->GetDataStream(4 + 4 + 300 + 4 + 2000);
        ASSERT_TRUE(stream);
        TMemMapCustom::WriteIndex(*stream, 2);
        TMemMapCustom::WriteData(*stream, b);
        TMemMapCustom::WriteData(*stream, c);
        ASSERT_TRUE(client->PostWriteBatch(*stream)) << k.Next;
        // One batch at a time: the payload area is Memhold's until the answer is taken.
        EXPECT_FALSE(client->PostWriteBatch(*stream)) << k.Next;
        TMemMapCustom::ClearStream(stream);
        k.Request(*client);
        EXPECT_EQ(client->AwaitWriteBatch(), 1) << k.Next;
        EXPECT_EQ(client->AwaitWriteBatch(), -1) << k.Next;  // taken once
        if (std::string(k.Next) != "clear") {
            EXPECT_EQ(GetBatch(1, 2), (std::vector<std::vector<uint8_t>>{b, c})) << k.Next;
        }
    }

    // Unanswered in its time, the batch fails and is never stored later.
    client->Clear();
    ASSERT_EQ(Put(a), 0);
    ASSERT_TRUE(StopProcess(client->ServerPid()));
    client->SetBatchTimeOut(kShort);
    auto stream = client->GetDataStream(4 + 4 + 300);
    ASSERT_TRUE(stream);
    TMemMapCustom::WriteIndex(*stream, 1);
    TMemMapCustom::WriteData(*stream, b);
    ASSERT_TRUE(client->PostWriteBatch(*stream));
    TMemMapCustom::ClearStream(stream);
    EXPECT_EQ(client->AwaitWriteBatch(), -1);
    ::kill(client->ServerPid(), SIGCONT);
    client->SetBatchTimeOut(kPatient);
    EXPECT_EQ(Put(c), 1);
    EXPECT_EQ(Get(1, int32_t(c.size())), c);
}

TEST_F(MemholdTest, PayloadIsNotTrustedWhileMemholdServesAnAbandonedRequest)
{
    ASSERT_EQ(Put(Pattern(100, 1)), 0);
    // As if Memhold had taken a request we then gave up on.
    PMapHeader h = client->Header();
    const uint64_t serving = uint64_t(0x7000) << 32 | rsServing;
    std::atomic_ref<uint64_t>(h->Request).store(serving);
    client->SetTimeOut(kShort);
    EXPECT_EQ(Put(Pattern(10, 2)), -1);  // the payload area is not ours yet

    std::atomic_ref<uint64_t>(h->Request).store(uint64_t(0x7000) << 32 | rsAnswered);
    client->SetTimeOut(kPatient);
    // Its late answer may have overwritten a batch prepared meanwhile: that batch is refused once.
    EXPECT_EQ(PutBatch({Pattern(10, 3)}), -1);
    EXPECT_EQ(PutBatch({Pattern(10, 3)}), 1);
}

TEST_F(MemholdTest, KilledMemholdFailsRequestsAndCanBeStartedAgain)
{
    ASSERT_EQ(Put(Pattern(100, 1)), 0);
    auto server = TProcessHandle::Open(client->ServerPid());
    ASSERT_TRUE(server);
    server->Signal(SIGKILL);
    ASSERT_TRUE(server->WaitFor(10000));

    EXPECT_TRUE(client->ServerGone());
    EXPECT_EQ(Get(0, 100), std::vector<uint8_t>());
    EXPECT_EQ(Put(Pattern(10, 2)), -1);
    EXPECT_EQ(GetBatch(0, 5), std::vector<std::vector<uint8_t>>());
    client->Clear();

    // What the block store does after repeated failures: the old one gone for
    // sure, a fresh channel, a new Memhold.
    client->TerminateServer();
    client->SetActived(false);
    EXPECT_TRUE(ShmEntries(index).empty());
    client->SetActived(true);
    ASSERT_TRUE(client->StartServer(MEMHOLD_PROGRAM));
    ASSERT_TRUE(FindWithin(*client, 10000 * kSlack));
    EXPECT_EQ(Get(0, 100), std::vector<uint8_t>());  // lost
    EXPECT_EQ(Put(Pattern(10, 3)), 0);
}

// A request that waits on Memhold learns of its end when it ends, not when
// its wait runs out: the waits here would last an hour, and the guard fails
// the row long before that.
TEST_F(MemholdTest, ARequestWaitingOnAMemholdThatEndsFailsAtItsEnd)
{
    struct TCase {
        const char* Name;
        // Sends the request, that Memhold never answers, and waits; true when it failed.
        std::function<bool(TTestClient&)> Request;
    };
    const std::vector<TCase> cases = {
        {"a batch on its way",
         [](TTestClient& m) {
             auto stream = m.GetDataStream(4 + 4 + 10);
             if (!stream)
                 return false;
             TMemMapCustom::WriteIndex(*stream, 1);
             TMemMapCustom::WriteData(*stream, Pattern(10, 1));
             const bool posted = m.PostWriteBatch(*stream);
             TMemMapCustom::ClearStream(stream);
             return posted && m.AwaitWriteBatch() == -1;
         }},
        {"a read",
         [](TTestClient& m) {
             std::vector<uint8_t> out(100);
             m.SetvalueData(0);
             return m.Read(out.data(), 100) == 0;
         }},
    };
    constexpr int32_t hour = 3600 * 1000;
    client.reset();
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        client = Connect(index);
        ASSERT_TRUE(client);
        ASSERT_EQ(Put(Pattern(100, 1)), 0);
        // Served after the copy of the write: Memhold copies nothing when stopped.
        ASSERT_EQ(Get(0, 100), Pattern(100, 1));
        client->SetTimeOut(hour);
        client->SetBatchTimeOut(hour);
        const pid_t memhold = client->ServerPid();
        // Stopped, Memhold answers nothing; it is killed while the request waits.
        ASSERT_TRUE(StopProcess(memhold));
        const int code = RunWithinSeconds(120, [&] {
            std::thread killer([memhold] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::kill(memhold, SIGKILL);
            });
            const bool failed = k.Request(*client);
            killer.join();
            return failed ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        ::kill(memhold, SIGKILL);
        client->SetTimeOut(kPatient);
        client->SetBatchTimeOut(kPatient);
        client->TerminateServer();
        client->SetActived(false);
        EXPECT_TRUE(ShmEntries(index).empty());
    }
}

TEST_F(MemholdTest, FreeingTheClientClosesMemhold)
{
    auto server = TProcessHandle::Open(client->ServerPid());
    ASSERT_TRUE(server);
    client.reset();
    EXPECT_FALSE(server->Running());
}

TEST_F(MemholdTest, StoppedMemholdIsKilledAtShutDown)
{
    auto server = TProcessHandle::Open(client->ServerPid());
    ASSERT_TRUE(server);
    ASSERT_TRUE(StopProcess(server->Pid()));
    client->SetTimeOut(kShort);
    client->SetBatchTimeOut(kShort);
    client.reset();
    EXPECT_FALSE(server->Running());
}

TEST_F(MemholdTest, MemholdEndsWhenTheClientDies)
{
    // The client of this test runs in a child we kill; this process only watches.
    client.reset();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        auto c = Connect(index);
        pid_t server = 0;
        if (c && c->Write("abc", 3) == 0)
            server = c->ServerPid();
        if (::write(fds[1], &server, sizeof server) != sizeof server)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    // Whatever fails below, neither the child nor its Memhold outlives the test.
    std::unique_ptr<TProcessHandle> watch;
    TChildCleanUp cleanUp{child, watch, 10000 * kSlack};
    ::close(fds[1]);
    pid_t server = 0;
    const ssize_t got = ::read(fds[0], &server, sizeof server);
    ::close(fds[0]);
    ASSERT_EQ(got, ssize_t(sizeof server));
    ASSERT_GT(server, 0);
    watch = TProcessHandle::Open(server);
    ASSERT_TRUE(watch);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    child = 0;
    EXPECT_TRUE(watch->WaitFor(10000 * kSlack));
}

// A session's end asks Memhold to stop while its main program hangs
// (stopped): Memhold serves on up to its bound, then leaves the channel that
// the program still holds. Once the program is killed nobody holds the
// channel; the next start of a channel removes its names, and leaves alone
// a channel still held and names that are not ours.
TEST(MemholdProgram, EndedAtItsBoundUnderAStoppedClientItLeavesNoNamesOnceTheClientIsKilled)
{
    const std::string idx = RandomIndex();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The main program: it makes the channel, as the block store does,
        // and is served once before it hangs.
        ::close(ready[0]);
        TMemMapClent c(kPatient, kPatient);
        c.SetNameIndex(idx);
        c.SetActived(true);
        bool served = false;
        for (int waited = 0; waited < 10000 * kSlack && !served; waited += 5) {
            served = c.FindServer() && c.Write("abc", 3) == 0;
            if (!served)
                ::usleep(5000);
        }
        const char answer = served ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    std::unique_ptr<TProcessHandle> none;
    TChildCleanUp cleanUp{child, none, 0};
    ::close(ready[1]);
    for (int i = 0; i < 2000 * kSlack && !ShmExists("MemMap" + idx); ++i)
        ::usleep(5000);

    // Memhold's own loop, with a short bound in place of its minute.
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    TMemholdFrm memhold;
    memhold.FormCreate(idx);
    TMessageWindow::TLoopEnd end{};
    std::thread loop([&] { end = memhold.Run(stop[0], 10000 * kSlack, 300); });
    char answer = 0;
    const bool told = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    const bool stopped = told && answer == 'y' && StopProcess(child);
    // Asked to stop, whether or not the main program got that far.
    EXPECT_EQ(::write(stop[1], "s", 1), 1);
    loop.join();
    memhold.FormDestroy();
    ::close(stop[0]);
    ::close(stop[1]);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(end, TMessageWindow::TLoopEnd::leStopped);

    // The hung program still holds the channel: its names stay.
    RemoveOrphanedChannels();
    EXPECT_TRUE(ShmExists("MemMap" + idx));
    EXPECT_TRUE(ShmExists("sem.MemEvent" + idx));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    child = 0;
    // Beside it: names of ours of another form, and, where this test can
    // act for another user, that user's names of the channel's form, one of
    // them an event beside an orphaned map of ours.
    struct TPlanted {
        std::string Name;
        bool Theirs;
        bool Stays;
    };
    const std::string a = RandomIndex(), b = RandomIndex(), c = RandomIndex();
    std::vector<TPlanted> planted = {{"MemMap" + a + "0", false, true}};
    if (::geteuid() == 0) {
        planted.push_back({"MemMap" + b, true, true});
        planted.push_back({"sem.MemEvent" + b, true, true});
        planted.push_back({"MemMap" + c, false, false});
        planted.push_back({"sem.MemEvent" + c, true, true});
    }
    for (const TPlanted& p : planted) {
        const int fd = ::open(("/dev/shm/" + p.Name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << p.Name;
        EXPECT_EQ(::ftruncate(fd, 4096), 0);
        if (p.Theirs) {
            EXPECT_EQ(::fchown(fd, kOtherUser, kOtherUser), 0);
        }
        ::close(fd);
    }

    // The next start.
    TMemMapClent next(kPatient, kPatient);
    next.SetNameIndex(RandomIndex());
    next.SetActived(true);
    ASSERT_TRUE(next.StartServer(MEMHOLD_PROGRAM));
    EXPECT_TRUE(ShmEntries(idx).empty()) << "left in /dev/shm";
    for (const TPlanted& p : planted) {
        EXPECT_EQ(ShmExists(p.Name), p.Stays) << p.Name;
        ::unlink(("/dev/shm/" + p.Name).c_str());
    }
}

}  // namespace

// Names of the channel's form that are no map of ours made by a channel: a
// folder, a link and a pipe, each beside an event of ours. A folder opens
// and locks like a map and has a size; none of them, nor its event, goes.
TEST(MemholdProgram, TheStartsCleanUpLeavesWhatIsNoMapWithItsEvent)
{
    const std::string target = "/dev/shm/MemholdLinkTarget" + RandomIndex();
    {
        const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, 4096), 0);
        ::close(fd);
    }
    struct TRow {
        const char* Kind;
        std::function<int(const std::string&)> Make;
    };
    const std::vector<TRow> rows = {
        {"folder", [](const std::string& Path) { return ::mkdir(Path.c_str(), 0700); }},
        {"link", [&](const std::string& Path) { return ::symlink(target.c_str(), Path.c_str()); }},
        {"pipe", [](const std::string& Path) { return ::mkfifo(Path.c_str(), 0600); }},
    };
    std::vector<std::string> indexes;
    for (const TRow& row : rows) {
        const std::string idx = RandomIndex();
        indexes.push_back(idx);
        ASSERT_EQ(row.Make("/dev/shm/MemMap" + idx), 0) << row.Kind;
        const int fd = ::open(("/dev/shm/sem.MemEvent" + idx).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, 4096), 0);
        ::close(fd);
    }
    RemoveOrphanedChannels();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].Kind);
        EXPECT_TRUE(ShmExists("MemMap" + indexes[i]));
        EXPECT_TRUE(ShmExists("sem.MemEvent" + indexes[i]));
        const std::string map = "/dev/shm/MemMap" + indexes[i];
        if (::rmdir(map.c_str()) != 0)
            ::unlink(map.c_str());
        ::unlink(("/dev/shm/sem.MemEvent" + indexes[i]).c_str());
    }
    EXPECT_TRUE(std::filesystem::exists(target));
    ::unlink(target.c_str());
}
