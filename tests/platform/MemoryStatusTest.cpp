#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// A tree of the files the kernel shows, made under a private folder: each
// entry is a path below it and the file's text.
struct TGroupFile {
    const char* Path;
    const char* Text;
};

constexpr int64_t MiB = int64_t(1) << 20;

std::string Mebibytes(int64_t N) { return std::to_string(N * MiB); }

}  // namespace

// A group's room is its limit less what it holds that the kernel cannot take
// back at once: clean file pages are room, dirty ones and those being written
// are not. Every group up the tree bounds it, and memory.high as memory.max.
TEST(MemoryStatus, AGroupsRoomLeavesOutItsCleanFileCacheInEitherVersion)
{
    const std::string m100 = Mebibytes(100), m200 = Mebibytes(200), m300 = Mebibytes(300), m400 = Mebibytes(400),
                      m500 = Mebibytes(500), m700 = Mebibytes(700), m900 = Mebibytes(900),
                      m1000 = Mebibytes(1000);
    const std::string v2stat = "anon 1\nfile 2\nactive_file " + m300 + "\ninactive_file " + m100 + "\nfile_dirty " +
                               m100 + "\nfile_writeback " + m100 + "\n";
    const std::string v2leaf = "anon 5\nactive_file " + m200 + "\ninactive_file 0\nfile_dirty 0\nfile_writeback 0\n";
    // v1 shows the group's own pages and, as total_, those of the groups
    // below it too, which its usage counts.
    const std::string v1stat = "cache 1\nactive_file " + m100 + "\ninactive_file 0\ndirty 0\nwriteback 0\n" +
                               "hierarchical_memory_limit 9223372036854771712\ntotal_active_file " + m300 +
                               "\ntotal_inactive_file " + m200 + "\ntotal_dirty " + m100 + "\ntotal_writeback 0\n";
    const std::string dirtyOnly = "active_file " + m100 + "\ninactive_file 0\nfile_dirty " + m200 +
                                  "\nfile_writeback 0\ntotal_active_file " + m100 + "\ntotal_dirty " + m200 + "\n";
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Files;
        int64_t Room;
    } cases[] = {
        // /a: 1000 - (900 - (300 + 100 - 100 - 100)) = 300; /a/b: its high 900 - (700 - 200) = 400, and its
        // max is "max".
        {"v2 nested",
         {{"/proc/self/cgroup", "0::/a/b\n"},
          {"/sys/fs/cgroup/a/memory.max", m1000},
          {"/sys/fs/cgroup/a/memory.high", "max\n"},
          {"/sys/fs/cgroup/a/memory.current", m900},
          {"/sys/fs/cgroup/a/memory.stat", v2stat},
          {"/sys/fs/cgroup/a/b/memory.max", "max\n"},
          {"/sys/fs/cgroup/a/b/memory.high", m900},
          {"/sys/fs/cgroup/a/b/memory.current", m700},
          {"/sys/fs/cgroup/a/b/memory.stat", v2leaf}},
         300 * MiB},
        {"v2 high below the rest",
         {{"/proc/self/cgroup", "0::/a\n"},
          {"/sys/fs/cgroup/a/memory.max", m1000},
          {"/sys/fs/cgroup/a/memory.high", m500},
          {"/sys/fs/cgroup/a/memory.current", m400},
          {"/sys/fs/cgroup/a/memory.stat", v2leaf}},
         300 * MiB},
        {"v2 without memory.stat",
         {{"/proc/self/cgroup", "0::/a\n"},
          {"/sys/fs/cgroup/a/memory.max", m1000},
          {"/sys/fs/cgroup/a/memory.current", m900}},
         100 * MiB},
        {"v2 without limits", {{"/proc/self/cgroup", "0::/a\n"}, {"/sys/fs/cgroup/a/memory.max", "max\n"}}, -1},
        {"v2 more dirty than cached",
         {{"/proc/self/cgroup", "0::/a\n"},
          {"/sys/fs/cgroup/a/memory.max", m1000},
          {"/sys/fs/cgroup/a/memory.current", m900},
          {"/sys/fs/cgroup/a/memory.stat", dirtyOnly}},
         100 * MiB},
        // 1000 - (900 - (300 + 200 - 100)) = 500: the total_ fields, not the group's own.
        {"v1",
         {{"/proc/self/cgroup", "7:cpu,memory:/a\n1:name=systemd:/x\n0::/x\n"},
          {"/sys/fs/cgroup/memory/a/memory.limit_in_bytes", m1000},
          {"/sys/fs/cgroup/memory/a/memory.usage_in_bytes", m900},
          {"/sys/fs/cgroup/memory/a/memory.stat", v1stat},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", m1000}},
         500 * MiB},
        {"v1 more dirty than cached",
         {{"/proc/self/cgroup", "7:memory:/a\n"},
          {"/sys/fs/cgroup/memory/a/memory.limit_in_bytes", m1000},
          {"/sys/fs/cgroup/memory/a/memory.usage_in_bytes", m900},
          {"/sys/fs/cgroup/memory/a/memory.stat", dirtyOnly}},
         100 * MiB},
    };
    SetAvailableMemoryHook([] { return int64_t(1) << 50; });
    for (const TCase& c : cases) {
        std::string root = (std::filesystem::temp_directory_path() / "glimora-groups-XXXXXX").string();
        ASSERT_NE(::mkdtemp(root.data()), nullptr);
        for (const auto& [path, text] : c.Files) {
            const std::filesystem::path file = root + path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << text;
        }
        SetControlGroupRootHook(root);
        EXPECT_EQ(SystemMemoryRoom(), c.Room < 0 ? int64_t(1) << 50 : c.Room) << c.Name;
        SetControlGroupRootHook({});
        std::filesystem::remove_all(root);
    }
    SetAvailableMemoryHook({});
}
