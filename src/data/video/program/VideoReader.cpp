// The video reader: opens, probes and decodes one user's video for the
// program that started it, inside the limits it was started with
// (glimora-videoreader <address-space bytes> <cpu seconds to open>). Whatever a
// file makes the video libraries build or spend ends here, never in the
// program's own memory.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "data/video/VideoChannel.h"

namespace {

// Decoding a long film after it opened takes CPU time of its own: each
// request is then held by the program's clock, and this allowance only
// ends a reader nobody stops.
constexpr rlim_t AfterOpenSeconds = 6 * 3600;

void SetLimit(int Resource, rlim_t Value, rlim_t Hard)
{
    rlimit l{Value, Hard};
    rlimit now{};
    // A limit set from outside that is lower already stays.
    if (::getrlimit(Resource, &now) == 0 && now.rlim_max != RLIM_INFINITY && now.rlim_max < Value)
        l = {std::min(Value, now.rlim_max), now.rlim_max};
    if (::setrlimit(Resource, &l) != 0)
        ::_exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const long long bytes = std::atoll(argv[1]);
    const long long seconds = std::atoll(argv[2]);
    if (bytes <= 0 || seconds <= 0)
        return 2;
    // Each decoding thread would otherwise reserve an allocation arena of
    // its own, address space the limit counts.
    ::mallopt(M_ARENA_MAX, 2);
    SetLimit(RLIMIT_AS, rlim_t(bytes), rlim_t(bytes));
    SetLimit(RLIMIT_CPU, rlim_t(seconds), rlim_t(seconds) + AfterOpenSeconds);
    // Nothing is written: a crash leaves no image of a user's file behind.
    SetLimit(RLIMIT_CORE, 0, 0);
    std::set_new_handler([] { ::_exit(glimora::VideoExitNoMemory); });
    return glimora::ServeVideoRequests();
}
