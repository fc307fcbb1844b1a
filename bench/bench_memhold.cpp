// Blocks of 256 KiB through the real channel to a running Memhold and back,
// beside the copies a write cannot do without, done in one process: into the
// client's shared map and into a store that grows with fresh pages, and into
// fresh private memory taken as Memhold's store takes it. Half the work
// happens in Memhold, so every figure is taken over wall-clock time.
//
// The writes run twice: /1 with huge pages as the system gives them on
// request, /0 with huge pages off for the process that takes the fresh
// memory (Memhold, or this one for the private peer), as on a system that
// keeps none.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/block_store/ReallocUtils.h"
#include "memhold/MapUtils.h"
#include "memhold/MemholdFrm.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

constexpr int32_t kBlock = 256 * 1024;
constexpr int32_t kBatch = 5;
// Memhold keeps what it is sent; clearing now and then keeps the run's memory flat.
constexpr int kClearEvery = 256;

std::vector<uint8_t> Block(uint32_t seed)
{
    std::vector<uint8_t> v(kBlock);
    std::mt19937 gen(seed);
    for (auto& b : v)
        b = uint8_t(gen());
    return v;
}

// Runs Make with huge pages off for this process when HugePages is false; a
// process it starts keeps them off for good.
template <class F>
auto WithHugePages(bool HugePages, F Make)
{
    struct TRestore {
        bool Off;
        ~TRestore()
        {
            if (Off)
                ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
        }
    } restore{!HugePages && ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0};
    if (!HugePages && !restore.Off)
        throw std::runtime_error("cannot turn huge pages off");
    return Make();
}

std::unique_ptr<TMemMapClent> StartClient()
{
    auto c = std::make_unique<TMemMapClent>();
    std::random_device rd;
    c->SetNameIndex(IntToHex(rd(), 8));
    c->SetActived(true);
    if (!c->StartServer(ProgramDir() + "memhold"))
        throw std::runtime_error("cannot start " + ProgramDir() + "memhold");
    for (int waited = 0; !c->FindServer(); waited += 5) {
        if (waited > 10000)
            throw std::runtime_error("memhold did not come up");
        ::usleep(5000);
    }
    // As the block store sizes it for a batch of five blocks.
    c->SetSize(int64_t(kBatch + 1) * kBlock);
    return c;
}

// A Memhold of its own for each huge-page mode.
TMemMapClent& Client(bool HugePages = true)
{
    static std::unique_ptr<TMemMapClent> on = StartClient();
    static std::unique_ptr<TMemMapClent> off;
    if (HugePages)
        return *on;
    if (!off)
        off = WithHugePages(false, StartClient);
    return *off;
}

void Fill(TMemMapClent& c, int count)
{
    c.Clear();
    auto block = Block(1);
    for (int i = 0; i < count; ++i)
        c.Write(block.data(), kBlock);
}

void BM_Memhold_Write(benchmark::State& state)
{
    auto& c = Client(state.range(0) != 0);
    c.Clear();
    auto block = Block(2);
    int n = 0;
    for (auto _ : state) {
        if (c.Write(block.data(), kBlock) < 0) {
            state.SkipWithError("write failed");
            break;
        }
        if (++n % kClearEvery == 0) {
            state.PauseTiming();
            c.Clear();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_Memhold_Write)->Arg(1)->Arg(0)->UseRealTime();

void BM_Memhold_WriteBatch(benchmark::State& state)
{
    auto& c = Client(state.range(0) != 0);
    c.Clear();
    auto block = Block(3);
    const int32_t size = 4 + kBatch * (4 + kBlock);
    int n = 0;
    for (auto _ : state) {
        auto stream = c.GetDataStream(size);
        TMemMapCustom::WriteIndex(*stream, kBatch);
        for (int i = 0; i < kBatch; ++i)
            TMemMapCustom::WriteData(*stream, block);
        int32_t r = c.WriteBatch(*stream);
        TMemMapCustom::ClearStream(stream);
        if (r < 0) {
            state.SkipWithError("batch write failed");
            break;
        }
        if (++n % (kClearEvery / kBatch) == 0) {
            state.PauseTiming();
            c.Clear();
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * kBlock);
}
BENCHMARK(BM_Memhold_WriteBatch)->Arg(1)->Arg(0)->UseRealTime();

void BM_Memhold_Read(benchmark::State& state)
{
    auto& c = Client();
    Fill(c, 8);
    std::vector<uint8_t> out(kBlock);
    int i = 0;
    for (auto _ : state) {
        c.SetvalueData(i++ % 8);
        if (c.Read(out.data(), kBlock) != kBlock) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_Memhold_Read)->UseRealTime();

void BM_Memhold_ReadBatch(benchmark::State& state)
{
    auto& c = Client();
    Fill(c, kBatch);
    for (auto _ : state) {
        c.SetvalueData(0);
        auto stream = c.ReadBatch(kBatch);
        if (!stream) {
            state.SkipWithError("batch read failed");
            break;
        }
        // What the block store does with a read-ahead: copies of each block.
        int32_t n = TMemMapCustom::ReadInteger(*stream);
        for (int32_t k = 0; k < n; ++k)
            benchmark::DoNotOptimize(TMemMapCustom::ReadData(*stream));
        TMemMapCustom::ClearStream(stream);
        if (n != kBatch) {
            state.SkipWithError("short batch");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * kBlock);
}
BENCHMARK(BM_Memhold_ReadBatch)->UseRealTime();

// The same blocks through the Memhold store, as frame records use it: content
// keys, batches of five, read-ahead of five.
// Each store starts its Memhold with its first write; the one without huge
// pages makes that write here.
TMapRealloc& Store(bool HugePages = true)
{
    static std::unique_ptr<TMapRealloc> on = std::make_unique<TMapRealloc>();
    static std::unique_ptr<TMapRealloc> off;
    if (HugePages)
        return *on;
    if (!off)
        off = WithHugePages(false, [] {
            auto store = std::make_unique<TMapRealloc>();
            const uint8_t byte = 0;
            if (store->Write(&byte, 1) != 1)
                throw std::runtime_error("memhold did not take a block");
            store->Clear();
            return store;
        });
    return *off;
}

void BM_MapStore_Write(benchmark::State& state)
{
    auto& store = Store(state.range(0) != 0);
    store.Clear();
    auto block = Block(5);
    std::vector<TMemBlockRef> handles;
    uint32_t n = 0;
    for (auto _ : state) {
        // A new content every time, or the store would keep it only once.
        std::memcpy(block.data(), &++n, sizeof n);
        handles.push_back(store.NewBlock());
        if (handles.back()->Write(block.data(), kBlock) != kBlock) {
            state.SkipWithError("write failed");
            break;
        }
        if (n % kClearEvery == 0) {
            state.PauseTiming();
            handles.clear();
            store.Clear();
            state.ResumeTiming();
        }
    }
    store.FlushPending();
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_MapStore_Write)->Arg(1)->Arg(0)->UseRealTime();

void BM_MapStore_Read(benchmark::State& state)
{
    auto& store = Store();
    store.Clear();
    auto block = Block(6);
    std::vector<TMemBlockRef> handles;
    for (uint32_t i = 0; i < 40; ++i) {
        std::memcpy(block.data(), &i, sizeof i);
        handles.push_back(store.NewBlock());
        handles.back()->Write(block.data(), kBlock);
    }
    store.FlushPending();
    std::vector<uint8_t> out(kBlock);
    size_t i = 0;
    for (auto _ : state) {
        if (handles[i++ % handles.size()]->Read(out.data(), kBlock) != kBlock) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_MapStore_Read)->UseRealTime();

// A POSIX shared-memory object with one view of all of it, grown as the
// channel's map grows: in whole MiB, the new pages fresh from the system.
class TShmArea {
public:
    TShmArea()
    {
        std::random_device rd;
        const std::string name = "/GlimoraBenchShm" + IntToHex(rd(), 8);
        FFd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (FFd < 0)
            throw std::runtime_error("cannot create " + name);
        ::shm_unlink(name.c_str());
    }
    ~TShmArea()
    {
        Drop();
        ::close(FFd);
    }
    uint8_t* Memory() const { return FView; }
    void Grow(size_t Need)
    {
        if (Need <= FSize)
            return;
        const size_t size = (Need + kMiB - 1) / kMiB * kMiB;
        if (::ftruncate(FFd, off_t(size)) != 0)
            throw std::runtime_error("cannot grow the shared memory");
        void* view = FView ? ::mremap(FView, FSize, size, MREMAP_MAYMOVE)
                           : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
        if (view == MAP_FAILED)
            throw std::runtime_error("cannot map the shared memory");
        FView = static_cast<uint8_t*>(view);
        FSize = size;
    }
    // Gives every page back, so the next growth starts on fresh ones again.
    void Drop()
    {
        if (FView)
            ::munmap(FView, FSize);
        FView = nullptr;
        FSize = 0;
        if (::ftruncate(FFd, 0) != 0)
            throw std::runtime_error("cannot empty the shared memory");
    }

private:
    static constexpr size_t kMiB = 0x100000;
    int FFd = -1;
    uint8_t* FView = nullptr;
    size_t FSize = 0;
};

// What a write through the channel has to do at the least: the block into
// the client's map (1 MiB at first, grown for a batch of five as the store
// grows it), and from there into the server's store, which grows by whole MiB
// on fresh pages and is emptied as often as the channel benchmarks clear theirs.
void BM_Peer_ShmWrite(benchmark::State& state)
{
    TShmArea map, store;
    map.Grow(MapGrowStep);
    map.Grow(size_t(kBatch + 1) * kBlock);
    auto block = Block(2);
    size_t used = 0;
    int n = 0;
    for (auto _ : state) {
        uint8_t* payload = map.Memory() + MapDataOffset;
        std::memcpy(payload, block.data(), kBlock);
        store.Grow(used + kBlock);
        std::memcpy(store.Memory() + used, payload, kBlock);
        used += kBlock;
        benchmark::ClobberMemory();
        if (++n % kClearEvery == 0) {
            state.PauseTiming();
            store.Drop();
            used = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_Peer_ShmWrite)->UseRealTime();

// Fresh private memory taken as Memhold's store takes it: regions from 4 MiB
// doubling to 64 MiB, each on a huge-page boundary with the huge-page advice,
// blocks copied in back to back on cache-line boundaries, every region given
// back as often as the channel benchmarks clear theirs.
class TPrivateRegions {
public:
    ~TPrivateRegions() { Clear(); }
    void Append(const uint8_t* Data, size_t Length)
    {
        if (FRegions.empty() || FRegions.back().Size - FRegions.back().Used < Length) {
            const size_t next = FRegions.empty() ? kFirst : std::min(FRegions.back().Size * 2, kLargest);
            const size_t size = std::max(next, RoundUp(Length, kHuge));
            FRegions.push_back({TakeRegion(size), size, 0});
        }
        TRegion& r = FRegions.back();
        std::memcpy(r.Memory + r.Used, Data, Length);
        r.Used = std::min(RoundUp(r.Used + Length, 64), r.Size);
    }
    void Clear()
    {
        for (const TRegion& r : FRegions)
            ::munmap(r.Memory, r.Size);
        FRegions.clear();
    }

private:
    static constexpr size_t kHuge = size_t(2) << 20;
    static constexpr size_t kFirst = size_t(4) << 20;
    static constexpr size_t kLargest = size_t(64) << 20;
    struct TRegion {
        uint8_t* Memory;
        size_t Size;
        size_t Used;
    };
    static constexpr size_t RoundUp(size_t Value, size_t Step) { return (Value + Step - 1) / Step * Step; }
    std::vector<TRegion> FRegions;
};

void BM_Peer_PrivateWrite(benchmark::State& state)
{
    WithHugePages(state.range(0) != 0, [&] {
        TPrivateRegions store;
        auto block = Block(2);
        int n = 0;
        for (auto _ : state) {
            store.Append(block.data(), kBlock);
            benchmark::ClobberMemory();
            if (++n % kClearEvery == 0) {
                state.PauseTiming();
                store.Clear();
                state.ResumeTiming();
            }
        }
        return 0;
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_Peer_PrivateWrite)->Arg(1)->Arg(0)->UseRealTime();

// A copy that stays in the cache: no limit of the channel, only of the copy.
void BM_Peer_Memcpy(benchmark::State& state)
{
    auto src = Block(4);
    std::vector<uint8_t> dst(kBlock);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBlock);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_Peer_Memcpy)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
