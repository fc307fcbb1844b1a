#include <gtest/gtest.h>

#include "platform/MemoryStatus.h"

using namespace glimora;

TEST(MemoryStatus, ImportsStopBelowThreeHundredMebibytes)
{
    // The system answers on this platform.
    EXPECT_GT(AvailableMemory(), 0);
    struct Case {
        int64_t Available;
        bool Enough;
    } cases[] = {{ImportMemoryReserve - 1, false}, {ImportMemoryReserve, true}, {int64_t(8) << 30, true}, {0, false},
                 {-1, true}};
    for (const Case& c : cases) {
        SetAvailableMemoryHook([&] { return c.Available; });
        EXPECT_EQ(EnoughMemory(), c.Enough) << c.Available;
    }
    SetAvailableMemoryHook({});
    EXPECT_EQ(ImportMemoryReserve, 300 * 1024 * 1024);
}
