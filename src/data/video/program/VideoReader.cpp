// The video reader: opens, probes and decodes one user's video for the
// program that started it, inside the limits it was started with
// (glimora-videoreader <address-space bytes> <cpu seconds to open>). Whatever a
// file makes the video libraries build or spend ends here, never in the
// program's own memory.
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

#include "data/video/VideoChannel.h"

// The libraries often take a failed allocation as a damaged file and go on
// (an index they could not hold is dropped, the open then finds no video).
// Every allocation of this process passes here, so that a failure at the
// address-space limit is known and told as that limit, whatever the
// libraries make of it.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

namespace {
void* Noted(void* P, bool Wanted)
{
    if (P == nullptr && Wanted)
        glimora::NoteVideoAllocationFailed();
    return P;
}
}  // namespace

void* malloc(size_t Bytes) { return Noted(__libc_malloc(Bytes), true); }
void* calloc(size_t Count, size_t Bytes) { return Noted(__libc_calloc(Count, Bytes), Count != 0 && Bytes != 0); }
void* realloc(void* P, size_t Bytes) { return Noted(__libc_realloc(P, Bytes), Bytes != 0); }
void* memalign(size_t Align, size_t Bytes) { return Noted(__libc_memalign(Align, Bytes), true); }
void* aligned_alloc(size_t Align, size_t Bytes) { return Noted(__libc_memalign(Align, Bytes), true); }
int posix_memalign(void** Out, size_t Align, size_t Bytes)
{
    if (Align < sizeof(void*) || (Align & (Align - 1)) != 0)
        return EINVAL;
    void* p = Noted(__libc_memalign(Align, Bytes), true);
    if (p == nullptr)
        return ENOMEM;
    *Out = p;
    return 0;
}
}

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
    // The program starts it with its standard descriptors in place (/dev/null
    // where the program has none, StartChild): the film and the picture area
    // handed over never take their numbers, where the libraries' log writes.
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
    // The program that started this one may end in the middle of a request
    // (killed, or crashed): the request is then nobody's, and the reader
    // ends with its channel rather than run on to its CPU allowance.
    try {
        std::thread([] {
            pollfd channel{glimora::VideoChannelFd, POLLRDHUP, 0};
            while (::poll(&channel, 1, -1) < 0 && errno == EINTR) {
            }
            ::_exit(glimora::VideoExitProgramGone);
        }).detach();
    } catch (const std::system_error&) {
        return 2;
    }
    return glimora::ServeVideoRequests();
}
