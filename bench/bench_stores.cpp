// Block store throughput: storing and reading back frame-sized blocks through
// handles of the big-table store, beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/block_store/ReallocUtils.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// Each pass moves 256 blocks of 32 KiB, 8 MiB in all.
constexpr int32_t BlockSize = 32 * 1024;
constexpr int BlockCount = 256;

std::vector<std::vector<uint8_t>> MakeBlocks()
{
    std::vector<std::vector<uint8_t>> blocks(BlockCount, std::vector<uint8_t>(BlockSize));
    uint32_t x = 12345;
    for (auto& b : blocks)
        for (auto& c : b) {
            // A fixed-seed linear congruential step keeps bits 16 to 23 of each state, so every
            // run writes the same varied bytes.
            x = x * 1103515245u + 12345u;
            c = uint8_t(x >> 16);
        }
    return blocks;
}

const std::vector<std::vector<uint8_t>>& Blocks()
{
    // Built on the first call and shared by every benchmark here.
    static const auto blocks = MakeBlocks();
    return blocks;
}

void BM_BigTableWrite(benchmark::State& state)
{
    const auto& blocks = Blocks();
    for (auto _ : state) {
        // Only the block writes are timed. Making a store with its own unique file and tearing it
        // down both run with the timer paused.
        state.PauseTiming();
        auto store = std::make_unique<TBigTableRealloc>();
        store->SetFileName(UniqueUserFileName("TempVantle", ".dat"));
        std::vector<TMemBlockRef> handles;
        state.ResumeTiming();
        for (const auto& b : blocks) {
            handles.push_back(store->NewBlock());
            handles.back()->Write(b.data(), BlockSize);
        }
        state.PauseTiming();
        // The file name is read while the store still exists, and the handles are dropped before
        // the store that gave them out is destroyed.
        const std::string name = store->FileName();
        handles.clear();
        store.reset();
        DeleteFile(name);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BlockCount * BlockSize);
}
BENCHMARK(BM_BigTableWrite);

void BM_BigTableRead(benchmark::State& state)
{
    const auto& blocks = Blocks();
    TBigTableRealloc store;
    store.SetFileName(UniqueUserFileName("TempVantle", ".dat"));
    std::vector<TMemBlockRef> handles;
    // The blocks are written before timing, so only the reads inside the loop are measured.
    for (const auto& b : blocks) {
        handles.push_back(store.NewBlock());
        handles.back()->Write(b.data(), BlockSize);
    }
    if (state.range(0) != 0)
        store.Save();  // read from the file rather than from memory
    std::vector<uint8_t> buffer(BlockSize);
    for (auto _ : state)
        for (auto& h : handles)
            benchmark::DoNotOptimize(h->Read(buffer.data(), BlockSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * BlockCount * BlockSize);
    // Cleanup runs after the byte count is set, outside the timed loop.
    const std::string name = store.FileName();
    handles.clear();
    DeleteFile(name);
}
// Runs once for each value of range(0).
BENCHMARK(BM_BigTableRead)->Arg(0)->Arg(1);

void BM_Peer_Memcpy(benchmark::State& state)
{
    const auto& blocks = Blocks();
    std::vector<uint8_t> buffer(BlockSize);
    for (auto _ : state)
        for (const auto& b : blocks) {
            // Copies the same bytes the store writes and reads, with no store in between.
            std::memcpy(buffer.data(), b.data(), BlockSize);
            benchmark::DoNotOptimize(buffer.data());
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * BlockCount * BlockSize);
}
BENCHMARK(BM_Peer_Memcpy);

}  // namespace

BENCHMARK_MAIN();
