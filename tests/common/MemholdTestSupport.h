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
#include <functional>
#include <iterator>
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

inline std::string ReadText(const std::string& Path)
{
    std::ifstream f(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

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

// The user the tests act as when they play another local user.
constexpr uid_t kOtherUser = 65534;

// A forked process that runs Setup (as AsUser when that is not our own
// user), tells whether it succeeded, and holds whatever Setup took until it
// is killed with the object.
class TOtherProcess {
public:
    TOtherProcess(uid_t AsUser, const std::function<bool()>& Setup)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            char ok = (AsUser == ::geteuid() || ::setuid(AsUser) == 0) && Setup() ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        FReady = FPid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~TOtherProcess()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TOtherProcess(const TOtherProcess&) = delete;
    TOtherProcess& operator=(const TOtherProcess&) = delete;
    bool Ready() const { return FReady; }

private:
    pid_t FPid = -1;
    bool FReady = false;
};

// The users a test can act as: this one, and another where we may become one.
inline std::vector<uid_t> LocalUsers()
{
    std::vector<uid_t> users{::geteuid()};
    if (::geteuid() == 0)
        users.push_back(kOtherUser);
    return users;
}

}  // namespace glimora::test
