#include "platform/NamedEvents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace glimora {

namespace {

std::string SemaphoreName(const std::string& name)
{
    if (name.empty() || name.size() > NAME_MAX - 5 || name.find('/') != std::string::npos)
        throw ENamedEventError(Format("Invalid event name '%s'", {name}));
    return "/" + name;
}

// The semaphore's file, where the C library keeps it, is this user's alone.
// In that shared folder another user may have made the name first; only its
// owner (or the superuser) can remove it, so a check after opening holds.
bool OwnPrivateSemaphore(const std::string& sem)
{
    struct stat st{};
    if (::stat(("/dev/shm/sem." + sem.substr(1)).c_str(), &st) != 0)
        return errno == ENOENT;  // removed meanwhile, which only its owner can
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

struct timespec DeadlineAfter(int32_t TimeOutMs)
{
    struct timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    if (TimeOutMs < 0)
        TimeOutMs = 0;
    t.tv_sec += TimeOutMs / 1000;
    t.tv_nsec += long(TimeOutMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

int32_t MillisecondsUntil(const struct timespec& Deadline)
{
    struct timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ms = int64_t(Deadline.tv_sec - now.tv_sec) * 1000 + (Deadline.tv_nsec - now.tv_nsec) / 1000000;
    return ms <= 0 ? 0 : int32_t(std::min<int64_t>(ms, INT32_MAX));
}

TNamedEvent::TNamedEvent(const std::string& Name) : FName(Name)
{
    std::string sem = SemaphoreName(Name);
    FSem = ::sem_open(sem.c_str(), O_CREAT, 0600, 0);
    if (FSem == SEM_FAILED) {
        FSem = nullptr;
        throw ENamedEventError(Format("Couldn't create event %s", {Name}));
    }
    if (!OwnPrivateSemaphore(sem)) {
        ::sem_close(FSem);
        FSem = nullptr;
        throw ENamedEventError(Format("Event %s belongs to someone else", {Name}));
    }
}

TNamedEvent::~TNamedEvent()
{
    if (FSem)
        ::sem_close(FSem);
}

void TNamedEvent::SetEvent()
{
    // One pending signal is all a set event means; do not pile them up.
    int value = 0;
    if (::sem_getvalue(FSem, &value) == 0 && value > 0)
        return;
    ::sem_post(FSem);
}

void TNamedEvent::ResetEvent()
{
    while (::sem_trywait(FSem) == 0 || errno == EINTR) {
    }
}

TWaitResult TNamedEvent::WaitFor(int32_t TimeOutMs) { return WaitUntil(DeadlineAfter(TimeOutMs)); }

TWaitResult TNamedEvent::WaitUntil(const struct timespec& Deadline)
{
    for (;;) {
        if (::sem_clockwait(FSem, CLOCK_MONOTONIC, &Deadline) == 0)
            return wrSignaled;
        if (errno == EINTR)
            continue;
        return errno == ETIMEDOUT ? wrTimeout : wrError;
    }
}

void TNamedEvent::Remove(const std::string& Name) { ::sem_unlink(SemaphoreName(Name).c_str()); }

}  // namespace glimora
