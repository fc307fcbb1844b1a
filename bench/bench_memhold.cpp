// Blocks of 256 KiB through the real channel to a running Memhold and back,
// beside a plain memcpy of the same bytes. Half the work happens in Memhold,
// so every figure is taken over wall-clock time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "memhold/MapUtils.h"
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

TMemMapClent& Client()
{
    static std::unique_ptr<TMemMapClent> client = [] {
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
    }();
    return *client;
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
    auto& c = Client();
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
BENCHMARK(BM_Memhold_Write)->UseRealTime();

void BM_Memhold_WriteBatch(benchmark::State& state)
{
    auto& c = Client();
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
BENCHMARK(BM_Memhold_WriteBatch)->UseRealTime();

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
