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
template <class Fn>
int RunWithinMemory(size_t Budget, Fn Body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{AddressSpaceInUse() + Budget, RLIM_INFINITY};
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
        std::fflush(nullptr);
        ::_exit(code);
    }
    return ChildExitCode(pid);
}

}  // namespace glimora::test
