// Runs a piece of a test in a forked child whose address space may grow by
// no more than a budget: a reader that sizes something by what a hostile
// file states fails there at once instead of taking the machine's memory.
// The sanitizers reserve terabytes of shadow, so the tests that use this
// skip in the sanitizer tree.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BoundedTime.h"

namespace glimora::test {

// What RunWithinMemory gives back besides Body's own exit code.
inline constexpr int OverMemoryBudget = 97;
inline constexpr int BodyThrew = 98;

// Bytes of address space the process holds now (VmSize).
inline size_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * size_t(::sysconf(_SC_PAGESIZE));
}

// Body's exit code (0 for what the test expects), run in a child that may
// allocate at most Budget bytes beyond what it held at the fork; an
// allocation past the budget ends the child with OverMemoryBudget, even
// where the code under test would catch it.
// A "Name:  N kB" field of /proc/self/status, or of process Pid's, in bytes
// (VmPeak, VmHWM, RssAnon, ...).
inline size_t StatusBytes(const char* Name, pid_t Pid = 0)
{
    std::ifstream status(Pid > 0 ? "/proc/" + std::to_string(Pid) + "/status" : std::string("/proc/self/status"));
    const std::string prefix = std::string(Name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return size_t(std::stoull(line.substr(prefix.size()))) * 1024;
    return 0;
}

// Resets the peak of resident memory the kernel keeps for this process
// (VmHWM); false where it cannot be reset.
inline bool ResetResidentPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// What a child run within a budget reached: its limit on address space, the
// address space and the resident memory it held at the start (inherited from
// the fork), and their peaks (VmPeak, VmHWM) when Body ended.
struct TMemoryPeak {
    size_t Limit = 0;
    size_t AddressSpaceAtStart = 0;
    size_t ResidentAtStart = 0;
    size_t AddressSpace = 0;
    size_t Resident = 0;
};

template <class Fn>
int RunWithinMemory(size_t Budget, Fn Body, TMemoryPeak* Peak = nullptr)
{
    std::fflush(nullptr);
    int pipe[2] = {-1, -1};
    if (Peak != nullptr && ::pipe(pipe) != 0)
        return BodyThrew;
    const pid_t pid = ::fork();
    if (pid == 0) {
        TMemoryPeak peak;
        peak.AddressSpaceAtStart = AddressSpaceInUse();
        peak.ResidentAtStart = StatusBytes("VmRSS");
        peak.Limit = peak.AddressSpaceAtStart + Budget;
        const rlimit limit{peak.Limit, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(BodyThrew);
        std::set_new_handler([] { ::_exit(OverMemoryBudget); });
        int code = BodyThrew;
        try {
            code = Body();
        } catch (const std::bad_alloc&) {
            code = OverMemoryBudget;
        } catch (...) {
        }
        if (Peak != nullptr) {
            peak.AddressSpace = StatusBytes("VmPeak");
            peak.Resident = StatusBytes("VmHWM");
            if (::write(pipe[1], &peak, sizeof peak) != ssize_t(sizeof peak))
                code = BodyThrew;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    if (Peak != nullptr) {
        ::close(pipe[1]);
        if (::read(pipe[0], Peak, sizeof *Peak) != ssize_t(sizeof *Peak))
            *Peak = TMemoryPeak{};
        ::close(pipe[0]);
    }
    return ChildExitCode(pid);
}

}  // namespace glimora::test
