#include "platform/NamedEvents.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace glimora {

namespace {

// Where the C library keeps its named semaphores, and how it names them: the
// event lives there in the same layout, so the semaphore calls work on it.
const std::string SemaphoreDir = "/dev/shm/";

std::string SemaphorePath(const std::string& name)
{
    if (name.empty() || name.size() > NAME_MAX - 5 || name.find('/') != std::string::npos)
        throw ENamedEventError(Format("Invalid event name '%s'", {name}));
    return SemaphoreDir + "sem." + name;
}

// The semaphore's file is this user's alone. In that shared folder another
// user may make the name first, or make and remove it at will, so the check
// is on the file we hold open, never on the name.
bool OwnPrivateSemaphore(int fd)
{
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 && st.st_size >= off_t(sizeof(sem_t));
}

bool WriteAll(int fd, const void* Data, size_t Size)
{
    for (size_t done = 0; done < Size;) {
        errno = 0;
        const ssize_t n = ::write(fd, static_cast<const char*>(Data) + done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A new unsignalled semaphore, written whole into a file of a name of its
// own and linked in under Path in one step: no one finds it half made, and
// whoever had the name first keeps it. Its bytes are written, not mapped,
// so a full shared memory refuses it here rather than at its first use.
// The descriptor, or -1 with errno set (EEXIST: the name is taken).
int MakeSemaphoreFile(const std::string& Path)
{
    std::string temp = SemaphoreDir + "sem.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    sem_t sem;
    std::memset(&sem, 0, sizeof sem);
    int error = 0;
    if (::sem_init(&sem, 1, 0) != 0)
        error = errno;
    else if (!WriteAll(fd, &sem, sizeof sem))
        error = errno != 0 ? errno : EIO;
    else if (::link(temp.c_str(), Path.c_str()) != 0)
        error = errno;
    ::unlink(temp.c_str());
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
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
    const std::string path = SemaphorePath(Name);
    int fd = -1;
    // Made and removed by others meanwhile, the name settles in a few rounds.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // A file another user holds a lease on would keep the open waiting
        // until the system breaks it: refused at once instead.
        fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            break;
        fd = MakeSemaphoreFile(path);
        FCreated = fd >= 0;
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw ENamedEventError(Format("Couldn't create event %s", {Name}));
    if (!OwnPrivateSemaphore(fd)) {
        ::close(fd);
        throw ENamedEventError(Format("Event %s belongs to someone else", {Name}));
    }
    void* view = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        if (FCreated)
            Remove(Name);
        throw ENamedEventError(Format("Couldn't create event %s", {Name}));
    }
    FSem = static_cast<sem_t*>(view);
}

TNamedEvent::~TNamedEvent()
{
    if (FSem)
        ::munmap(FSem, sizeof(sem_t));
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

void TNamedEvent::Remove(const std::string& Name) { ::unlink(SemaphorePath(Name).c_str()); }

bool TNamedEvent::RemoveOwn(const std::string& Name)
{
    std::string path;
    try {
        path = SemaphorePath(Name);
    } catch (const ENamedEventError&) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened{}, named{};
    // Only the very file checked: the name may have been given to another meanwhile.
    const bool ours = OwnPrivateSemaphore(fd) && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return ours;
}

}  // namespace glimora
