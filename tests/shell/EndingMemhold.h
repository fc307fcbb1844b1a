// A Memhold store that ends its Memhold (SIGKILL) at the blocks a test
// names, as a crash or the OOM killer ends it, and the global block store
// made anew with it in place.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "MemholdTestSupport.h"
#include "TestEnv.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "memhold/MapUtils.h"
#include "platform/Processes.h"
#include "shell/fileMovie.h"

namespace glimora::test {

// The Memhold store that ends its Memhold (SIGKILL, and waits until it is
// gone) before the At-th block written since Arm, or, with Every, before
// every At-th one, until it has ended MostEnds of them; then it leaves
// Memhold up.
class TEndingMemhold : public TMapRealloc {
public:
    TEndingMemhold() : TMapRealloc(kPatient, kPatient) {}

    void Arm(int32_t At, bool Every, int32_t MostEnds = INT32_MAX)
    {
        FAt = At;
        FEvery = Every;
        FMostEnds = MostEnds;
        Writes = 0;
    }
    // Blocks written since Arm, and the Memholds ended.
    int32_t Writes = 0;
    int32_t Ends = 0;
    // While false, new blocks go to the block file, where they outlive any
    // Memhold.
    bool Takes = true;
    // Run once, when the store next asks whether Memhold is still there
    // after it ended.
    std::function<void()> AtCheck;
    // Ends Memhold at the flush this many flushes from now (1: the next).
    int32_t EndAtFlush = 0;

protected:
    int32_t DoWrite(const void* Data, int32_t Size, TBlockKey& Key) override
    {
        ++Writes;
        if (FAt > 0 && Ends < FMostEnds && (FEvery ? Writes % FAt == 0 : Writes == FAt))
            EndMemhold();
        return TMapRealloc::DoWrite(Data, Size, Key);
    }
    void DoFlushPending() override
    {
        if (EndAtFlush > 0 && --EndAtFlush == 0)
            EndMemhold();
        TMapRealloc::DoFlushPending();
    }
    void DoCheckHeld() override
    {
        if (Ends > 0)
            if (const std::function<void()> check = std::exchange(AtCheck, nullptr))
                check();
        TMapRealloc::DoCheckHeld();
    }
    bool DoTakesNewBlocks() override { return Takes && TMapRealloc::DoTakesNewBlocks(); }

private:
    void EndMemhold()
    {
        if (auto memhold = TProcessHandle::Open(Client().ServerPid())) {
            memhold->Signal(SIGKILL);
            Ends += memhold->WaitFor(kPatient) ? 1 : 0;
        }
    }

    int32_t FAt = 0;
    bool FEvery = false;
    int32_t FMostEnds = INT32_MAX;
};

// The global store made anew with the ending Memhold store in its place.
class TEndingStore {
public:
    TEndingStore() : FEnv("GLIMORA_BLOCK_STORE", nullptr)
    {
        FinalizeBlockStore();
        auto map = std::make_unique<TEndingMemhold>();
        Map = map.get();
        GetBlockStore().SetMapStore(std::move(map));
    }
    ~TEndingStore() { FinalizeBlockStore(); }
    TEndingStore(const TEndingStore&) = delete;
    TEndingStore& operator=(const TEndingStore&) = delete;

    bool Used() { return GetBlockStore().Is64(); }
    // The blocks one read of File writes, with the show it read let go again.
    int32_t BlocksOfOneRead(const std::string& File)
    {
        Map->Arm(0, false);
        {
            TShowObjects show;
            TQXFile file;
            file.FShow = &show.Movie;
            EXPECT_TRUE(file.LoadFromFile(File).Ok());
        }
        ReleaseUnusedBlocks();
        return Map->Writes;
    }

    TEndingMemhold* Map = nullptr;

private:
    TEnvVar FEnv;
};

}  // namespace glimora::test
