// Helpers the memhold suites share: names no parallel run collides with, and
// a look into /dev/shm for anything a channel left behind.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Processes.h"
#include "platform/SysUtils.h"

namespace glimora::test {

// Waits stretch under the sanitizers, which slow both ends of a channel.
#ifdef GLIMORA_SANITIZE
constexpr int32_t kSlack = 3;
#else
constexpr int32_t kSlack = 1;
#endif
// Requests that must succeed get all the time a loaded machine may need; only
// the requests meant to fail get a suite's own short waits.
constexpr int32_t kPatient = 10000;

inline std::string RandomIndex()
{
    std::random_device rd;
    return IntToHex(rd(), 8);
}

// Every entry in /dev/shm whose name contains Key.
inline std::vector<std::string> ShmEntries(const std::string& Key)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec)) {
        std::string name = e.path().filename().string();
        if (name.find(Key) != std::string::npos)
            found.push_back(name);
    }
    return found;
}

inline bool ShmExists(const std::string& Name) { return std::filesystem::exists("/dev/shm/" + Name); }

// The state letter of a process in /proc (R, S, T for stopped, ...), or 0.
inline char ProcessState(pid_t Pid)
{
    std::ifstream f("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    if (!std::getline(f, line))
        return 0;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// Sends SIGSTOP and waits until the process really is stopped.
inline bool StopProcess(pid_t Pid)
{
    ::kill(Pid, SIGSTOP);
    for (int i = 0; i < 2000; ++i) {
        char s = ProcessState(Pid);
        if (s == 'T' || s == 't')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline std::vector<uint8_t> Pattern(size_t Size, uint32_t Seed)
{
    std::vector<uint8_t> v(Size);
    uint32_t x = Seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

// Kills a forked child and ends the Memhold it watches, whatever fails in the
// test, so neither outlives it.
struct TChildCleanUp {
    pid_t& Child;
    std::unique_ptr<TProcessHandle>& Watch;
    int32_t WaitMs;
    ~TChildCleanUp()
    {
        if (Child > 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
        }
        if (Watch && Watch->Running())
            Watch->Terminate(WaitMs);
    }
};

}  // namespace glimora::test
