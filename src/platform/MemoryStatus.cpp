#include "platform/MemoryStatus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <sys/resource.h>

namespace glimora {

namespace {

std::mutex HookLock;
std::function<int64_t()>& Hook()
{
    static std::function<int64_t()> hook;
    return hook;
}

std::string& GroupRootHook()
{
    static std::string root;
    return root;
}

// Where the control-group files are read: under the tests' root, if set.
std::string GroupFilesRoot()
{
    std::lock_guard<std::mutex> lock(HookLock);
    return GroupRootHook();
}

int64_t ReadMemAvailable()
{
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (f == nullptr)
        return -1;
    char line[256];
    int64_t result = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        long long kib = 0;
        if (std::strncmp(line, "MemAvailable:", 13) == 0 && std::sscanf(line + 13, "%lld", &kib) == 1) {
            result = int64_t(kib) * 1024;
            break;
        }
    }
    std::fclose(f);
    return result;
}

// A "Name:  N kB" field of /proc/self/status in bytes; -1 without it.
int64_t StatusField(const char* Name)
{
    std::ifstream status("/proc/self/status");
    const size_t n = std::strlen(Name);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, n, Name) == 0 && line.size() > n && line[n] == ':')
            return std::stoll(line.substr(n + 1)) * 1024;
    return -1;
}

// The first number of a control-group file; -1 when it is missing or says
// "max" (no limit).
int64_t GroupValue(const std::string& Path)
{
    std::ifstream file(Path);
    std::string word;
    if (!(file >> word) || word.empty() || word[0] < '0' || word[0] > '9')
        return -1;
    return int64_t(std::stoull(word) > uint64_t(INT64_MAX) ? INT64_MAX : std::stoull(word));
}

void Least(int64_t& Room, int64_t Candidate)
{
    if (Candidate >= 0)
        Room = Room < 0 ? Candidate : std::min(Room, Candidate);
}

// What Limit leaves beyond Used; nothing when either is unknown or no limit.
int64_t LeftUnder(int64_t Limit, int64_t Used)
{
    if (Limit < 0 || Used < 0)
        return -1;
    return std::max<int64_t>(Limit - Used, 0);
}

int64_t RlimitRoom(int Resource, const char* UsedField)
{
    rlimit limit{};
    if (::getrlimit(Resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return LeftUnder(int64_t(std::min<rlim_t>(limit.rlim_cur, rlim_t(INT64_MAX))), StatusField(UsedField));
}

// The page cache a group's usage counts that the kernel takes back at once
// when the group needs the memory: its files' pages on the two LRU lists, less
// those still to be written (v2: active_file, inactive_file, file_dirty,
// file_writeback; v1: the total_ fields, which count the groups below as the
// usage does). 0 when the group does not say.
int64_t GroupReclaimable(const std::string& Dir, bool V2)
{
    const char* const names[] = {V2 ? "active_file" : "total_active_file", V2 ? "inactive_file" : "total_inactive_file",
                                 V2 ? "file_dirty" : "total_dirty", V2 ? "file_writeback" : "total_writeback"};
    int64_t values[4] = {};
    std::ifstream stat(Dir + "/memory.stat");
    std::string name;
    for (uint64_t value; stat >> name >> value;)
        for (size_t i = 0; i < 4; ++i)
            if (name == names[i])
                values[i] = int64_t(std::min<uint64_t>(value, uint64_t(INT64_MAX) / 4));
    return std::max<int64_t>(values[0] + values[1] - values[2] - values[3], 0);
}

// What a group uses that it cannot have back at once; -1 when Used is unknown.
int64_t HeldByGroup(const std::string& Dir, bool V2, int64_t Used)
{
    return Used < 0 ? -1 : Used - std::min(GroupReclaimable(Dir, V2), Used);
}

// The group's room and that of every group above it, up to Root.
int64_t GroupRoom(const std::string& Root, std::string Path, bool V2)
{
    int64_t room = -1;
    for (;;) {
        const std::string dir = Root + Path;
        if (V2) {
            const int64_t used = HeldByGroup(dir, true, GroupValue(dir + "/memory.current"));
            Least(room, LeftUnder(GroupValue(dir + "/memory.max"), used));
            Least(room, LeftUnder(GroupValue(dir + "/memory.high"), used));
        } else {
            const int64_t used = HeldByGroup(dir, false, GroupValue(dir + "/memory.usage_in_bytes"));
            Least(room, LeftUnder(GroupValue(dir + "/memory.limit_in_bytes"), used));
        }
        const size_t slash = Path.find_last_of('/');
        if (Path.empty() || Path == "/" || slash == std::string::npos)
            return room;
        Path.resize(slash);
    }
}

// Lines of /proc/self/cgroup: "0::/path" for v2, "N:...memory...:/path" for v1.
int64_t ControlGroupRoom()
{
    const std::string root = GroupFilesRoot();
    std::ifstream groups(root + "/proc/self/cgroup");
    int64_t room = -1;
    for (std::string line; std::getline(groups, line);) {
        const size_t a = line.find(':');
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string path = line.substr(b + 1);
        if (controllers.empty())
            Least(room, GroupRoom(root + "/sys/fs/cgroup", path, true));
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            Least(room, GroupRoom(root + "/sys/fs/cgroup/memory", path, false));
    }
    return room;
}

}  // namespace

int64_t SystemMemoryRoom()
{
    int64_t room = AvailableMemory();
    Least(room, ControlGroupRoom());
    return room;
}

int64_t ProcessMemoryRoom()
{
    int64_t room = SystemMemoryRoom();
    Least(room, RlimitRoom(RLIMIT_AS, "VmSize"));
    Least(room, RlimitRoom(RLIMIT_DATA, "VmData"));
    return room;
}

int64_t AvailableMemory()
{
    {
        std::lock_guard<std::mutex> lock(HookLock);
        if (Hook())
            return Hook()();
    }
    return ReadMemAvailable();
}

bool EnoughMemory(int64_t Reserve)
{
    const int64_t available = AvailableMemory();
    return available < 0 || available >= Reserve;
}

void SetAvailableMemoryHook(std::function<int64_t()> Hook_)
{
    std::lock_guard<std::mutex> lock(HookLock);
    Hook() = std::move(Hook_);
}

void SetControlGroupRootHook(std::string Root)
{
    std::lock_guard<std::mutex> lock(HookLock);
    GroupRootHook() = std::move(Root);
}

}  // namespace glimora
