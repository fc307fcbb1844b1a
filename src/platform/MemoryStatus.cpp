#include "platform/MemoryStatus.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace glimora {

namespace {

std::mutex HookLock;
std::function<int64_t()>& Hook()
{
    static std::function<int64_t()> hook;
    return hook;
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

}  // namespace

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

}  // namespace glimora
