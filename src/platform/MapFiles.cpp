#include "platform/MapFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <limits>
#include <thread>

namespace glimora {

namespace {

TMapStreamPrompt& Prompt()
{
    static TMapStreamPrompt prompt;
    return prompt;
}

bool Ask(TMapPromptKind kind, const std::string& text, const std::string& caption)
{
    auto& prompt = Prompt();
    return prompt ? prompt(kind, text, caption) : false;
}

const char* const SResizeCaption = "Warning: attempt to resize open memory map";

// Opening and closing race only with another holder that opens or closes at
// the same moment; a few milliseconds of retries settle it.
constexpr int kOpenAttempts = 2000;
// A flush waits this long for another holder's flush; it then goes ahead
// without the mutex rather than hang on a stopped process.
constexpr int kMutexWaitMs = 2000;

void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(500)); }

std::atomic<int64_t> GFlushLockWaitsGivenUp{0};

std::string ObjectName(const std::string& mapName)
{
    if (mapName.empty() || mapName.size() > NAME_MAX - 1 || mapName.find('/') != std::string::npos)
        throw EMemoryMappedFile("Couldn't create map");
    return "/" + mapName;
}

// The name still refers to the very object behind fd: no one removed it and
// put a new one in its place while we were not holding it.
bool SameObject(int fd, const std::string& objectName)
{
    struct stat mine{}, named{};
    if (::fstat(fd, &mine) != 0)
        return false;
    int other = ::shm_open(objectName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (other < 0)
        return false;
    bool same = ::fstat(other, &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
    ::close(other);
    return same;
}

// A shared object of ours: another user who created the name first, or one
// who may write into it, would see or steer what we keep there.
bool OwnPrivateObject(int fd)
{
    struct stat st{};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The object's pages from Offset on, taken from the shared memory now. 0, or
// why they cannot be had (ENOSPC when there is no room).
int ReservePages(int fd, off_t Offset, off_t Length)
{
    int error;
    while ((error = ::posix_fallocate(fd, Offset, Length)) == EINTR) {
    }
    return error;
}

bool TryLock(int fd, int how)
{
    while (::flock(fd, how | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

}  // namespace

void SetMapStreamPrompt(TMapStreamPrompt prompt) { Prompt() = std::move(prompt); }

std::vector<std::string> NamedMapNames()
{
    std::vector<std::string> names;
    // Where the system keeps the named objects; its named semaphores live
    // there too, under a prefix of their own.
    DIR* dir = ::opendir("/dev/shm");
    if (dir == nullptr)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if ((e->d_type == DT_REG || e->d_type == DT_UNKNOWN) && name.rfind("sem.", 0) != 0 && name != "." &&
            name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool RemoveOrphanedMap(const std::string& MapName, const std::function<void()>& WhileHeld)
{
    std::string name;
    try {
        name = ObjectName(MapName);
    } catch (const EMemoryMappedFile&) {
        return false;
    }
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st{};
    // An object without a size is being made: its maker takes its lock
    // before it gives it one. What the name gave is judged, not the listing:
    // a folder of ours under a map's name opens, locks and has a size too.
    const bool orphaned = OwnPrivateObject(fd) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                          TryLock(fd, LOCK_EX) && SameObject(fd, name);
    if (orphaned) {
        if (WhileHeld)
            WhileHeld();
        ::shm_unlink(name.c_str());
    }
    ::close(fd);
    return orphaned;
}

TMapStream::TMapStream(const std::string& FileName) : fFileName(FileName)
{
    fMapName = FileName.empty() ? std::string("Map") : ExtractFileName(FileName);
    if (auto colon = fMapName.rfind(':'); colon != std::string::npos)
        fMapName.erase(0, colon + 1);
    fMutexName = fMapName + "Mtx";
}

TMapStream::~TMapStream()
{
    try {
        CloseMap();
    } catch (const Exception&) {
        // Nothing sensible is left to do with a handle the system refuses to close.
    }
}

void TMapStream::SetActive(bool Value)
{
    if (Value == fActive)
        return;
    if (Value) {
        OpenMap(0);
        fActive = true;
    } else {
        CloseMap();
        fActive = false;
    }
}

void TMapStream::SetFileName(const std::string& Value)
{
    if (fActive)
        throw EMemoryMappedFile("Cannot change filename while map is active");
    fFileName = Value;
}

void TMapStream::SetMapName(const std::string& Value)
{
    if (fActive)
        throw EMemoryMappedFile("Cannot change filename while map is active");
    fMapName = Value;
    fMutexName = fMapName + "Mtx";
}

void TMapStream::OpenMap(int32_t NewSize)
{
    fWasAlreadyOpen = false;
    fRemovedOnClose = false;
    if (NewSize < 0)
        throw EMemoryMappedFile("Couldn't create map");
    if (fFileName.empty())
        OpenNamedObject(NewSize);
    else
        OpenFileObject(NewSize);

    if (!fReadOnly)
        fMutexCreated = true;

    int prot = fReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void* view = ::mmap(nullptr, size_t(fSize), prot, MAP_SHARED, fMapHandle, 0);
    if (view == MAP_FAILED) {
        CloseMap();
        throw EMemoryMappedFile("Could not create map view");
    }
    fMemory = static_cast<uint8_t*>(view);
    fViewSize = size_t(fSize);
    fPosition = 0;
}

void TMapStream::OpenNamedObject(int32_t NewSize)
{
    const std::string name = ObjectName(fMapName);
    const int access = fReadOnly ? O_RDONLY : O_RDWR;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // A name another user holds a lease on would keep an open waiting
        // until the system breaks it: it is refused at once instead (O_NONBLOCK).
        int fd = ::shm_open(name.c_str(), access | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd >= 0) {
            // Checked before anything else: a left-over is removed only when it is ours.
            if (!OwnPrivateObject(fd)) {
                ::close(fd);
                throw EMemoryMappedFile("Couldn't create map");
            }
            if (TryLock(fd, LOCK_EX)) {
                // No one holds it: the holders of this name died without removing it.
                ::shm_unlink(name.c_str());
                ::close(fd);
                continue;
            }
            struct stat st{};
            if (!TryLock(fd, LOCK_SH) || ::fstat(fd, &st) != 0 || st.st_size <= 0 || !SameObject(fd, name)) {
                // Another holder is creating or removing it right now.
                ::close(fd);
                Pause();
                continue;
            }
            if (st.st_size > std::numeric_limits<int32_t>::max()) {
                ::close(fd);
                throw EMemoryMappedFile("Couldn't create map");
            }
            fWasAlreadyOpen = true;
            fMapHandle = fd;
            fSize = int32_t(st.st_size);
            return;
        }
        if (errno != ENOENT)
            throw EMemoryMappedFile("Couldn't create map");

        fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw EMemoryMappedFile("Couldn't create map");
        }
        int32_t size = NewSize != 0 ? NewSize : AllocationGranularity;
        // Holding it before it has its size keeps a joiner from taking it for a left-over.
        TryLock(fd, LOCK_SH);
        // A page we cannot reserve now may find no room when it is first
        // touched. A system that reserves nothing (EOPNOTSUPP) gives no such
        // promise either: the map is refused alike. The size comes with the
        // pages, never before them: a joiner that finds the object sized
        // finds its pages reserved, one that comes earlier waits as for any
        // object being made.
        if (const int error = ReservePages(fd, 0, size); error != 0) {
            ::shm_unlink(name.c_str());
            ::close(fd);
            throw EMapNoRoom(SMapNoRoom, "The system's shared memory has no room left to pass frames. %s", {},
                             TSystemError{error});
        }
        if (!SameObject(fd, name)) {
            ::close(fd);
            continue;
        }
        fMapHandle = fd;
        fSize = size;
        return;
    }
    throw EMemoryMappedFile("Couldn't create map");
}

void TMapStream::OpenFileObject(int32_t NewSize)
{
    int fd = OpenFile(NewSize != 0);
    // Holders of a file mapping keep a shared lock on the file, so an opener
    // can tell whether someone else maps it.
    fWasAlreadyOpen = !TryLock(fd, LOCK_EX);
    for (int attempt = 0; attempt < kOpenAttempts && !TryLock(fd, LOCK_SH); ++attempt)
        Pause();

    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_size > std::numeric_limits<int32_t>::max()) {
        ::close(fd);
        throw EMemoryMappedFile("Couldn't create map");
    }
    int32_t fileSize = int32_t(st.st_size);
    int32_t size;
    if (NewSize != 0) {
        if (fWasAlreadyOpen) {
            if (fResizeOpenWarning)
                Ask(TMapPromptKind::mpWarning,
                    Format("Memory map %s is open in another process - cannot resize", {fMapName}),
                    SResizeCaption);
            size = fileSize;
        } else {
            // The system grows a file to the size of its mapping and we cut it to a smaller one.
            if (NewSize != fileSize && ::ftruncate(fd, NewSize) != 0) {
                int err = errno;
                ::close(fd);
                throw EMemoryMappedFile(std::strerror(err));
            }
            size = NewSize;
        }
    } else {
        size = fileSize;
        if (size == 0) {
            size = DefaultSize();
            if (fReadOnly || ::ftruncate(fd, size) != 0) {
                ::close(fd);
                throw EMemoryMappedFile("Couldn't create map");
            }
        }
    }
    if (size <= 0) {
        ::close(fd);
        throw EMemoryMappedFile("Couldn't create map");
    }
    fMapHandle = fd;
    fSize = size;
}

int TMapStream::OpenFile(bool Existing)
{
    int flags = fReadOnly ? O_RDONLY : O_RDWR;
    if (!Existing) {
        switch (fFileOptions) {
        case foCreateNew: flags |= O_CREAT | O_EXCL; break;
        case foCreateAlways: flags |= O_CREAT | O_TRUNC; break;
        case foOpenExisting: break;
        case foOpenAlways: flags |= O_CREAT; break;
        case foTruncateExisting: flags |= O_TRUNC; break;
        }
    }
    int fd = ::open(fFileName.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EMemoryMappedFile(Format("Could not open file %s", {fFileName}));
    if (fFileType == ftRandomAccess)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    else if (fFileType == ftSequentialAccess)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

void TMapStream::CloseMap()
{
    if (!fReadOnly)
        FlushView();
    if (fMemory) {
        ::munmap(fMemory, fViewSize);
        fMemory = nullptr;
        fViewSize = 0;
    }
    if (fMapHandle >= 0) {
        int fd = fMapHandle;
        fMapHandle = -1;
        if (fFileName.empty()) {
            // The system drops a mapping that nobody holds any longer; the last
            // holder to leave removes the name for it.
            std::string name = "/" + fMapName;
            if (TryLock(fd, LOCK_EX) && SameObject(fd, name)) {
                ::shm_unlink(name.c_str());
                fRemovedOnClose = true;
            }
        }
        if (::close(fd) != 0 && errno != EINTR)
            throw EMemoryMappedFile("Couldn't close map handle");
    }
    LeaveMutex();
    fMutexCreated = false;
    fPosition = 0;
    fSize = 0;
}

bool TMapStream::FlushView()
{
    if (!fActive || !fMemory)
        return false;
    EnterMutex();
    bool ok = ::msync(fMemory, fViewSize, MS_SYNC) == 0;
    LeaveMutex();
    return ok;
}

bool TMapStream::EnterMutex()
{
    if (!fMutexCreated || fMapHandle < 0)
        return false;
    if (fInMutex)
        return true;
    // A record lock on the map's own descriptor: only who may open the map
    // can take it, each map has its own, and it goes with the descriptor,
    // also when its process dies. Record locks of an open file description
    // live apart from the holders' flock on the same object.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMutexWaitMs);
    while (::fcntl(fMapHandle, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EACCES)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            ++GFlushLockWaitsGivenUp;
            return false;
        }
        Pause();
    }
    fInMutex = true;
    return true;
}

int64_t TMapStream::FlushLockWaitsGivenUp() { return GFlushLockWaitsGivenUp; }

void TMapStream::LeaveMutex()
{
    if (!fInMutex)
        return;
    if (fMapHandle >= 0) {
        struct flock lock{};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        ::fcntl(fMapHandle, F_OFD_SETLK, &lock);
    }
    fInMutex = false;
}

void TMapStream::SetSize(int64_t NewSize)
{
    if (!fActive)
        throw EMemoryMappedFile("Can't change size while map is not active");
    if (NewSize < 0 || NewSize > std::numeric_limits<int32_t>::max())
        throw EMemoryMappedFile("Couldn't create map");
    if (NewSize == fSize)
        return;
    if (fFileName.empty() && fResizeOpenWarning &&
        !Ask(TMapPromptKind::mpConfirm, "You may lose any information in the existing map. Proceed?",
             SResizeCaption))
        return;
    int32_t pos = fPosition;
    const int32_t oldSize = fSize;
    CloseMap();
    try {
        OpenMap(int32_t(NewSize));
    } catch (...) {
        // The size it had is what its holders work with; without it the
        // stream is closed.
        try {
            OpenMap(oldSize);
            SetPositionChecked(std::min(pos, fSize));
        } catch (...) {
            fActive = false;
        }
        throw;
    }
    SetPositionChecked(pos);
}

void TMapStream::SetPositionChecked(int64_t Value)
{
    // A negative position would read before the view, so it fails like one past the end.
    if (Value < 0 || Value > fSize)
        throw EMMEndOfFile("Cannot read beyond end of file");
    fPosition = int32_t(Value);
}

int64_t TMapStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soBeginning: SetPositionChecked(Offset); break;
    case soCurrent: SetPositionChecked(int64_t(fPosition) + Offset); break;
    case soEnd: SetPositionChecked(int64_t(fSize) + Offset); break;
    }
    return fPosition;
}

int64_t TMapStream::Read(void* Buffer, int64_t Count)
{
    if (Count < 1 || !fMemory)
        return 0;
    int64_t n = std::min<int64_t>(Count, int64_t(fSize) - fPosition);
    if (n <= 0)
        return 0;
    std::memcpy(Buffer, fMemory + fPosition, size_t(n));
    fPosition += int32_t(n);
    return n;
}

int64_t TMapStream::Write(const void* Buffer, int64_t Count)
{
    if (fReadOnly)
        throw EMemoryMappedFile(Format("The memory map %s is readonly", {fMapName}));
    if (Count < 0 || int64_t(fPosition) + Count <= 0)
        return 0;
    if (int64_t(fPosition) + Count > fSize || !fMemory)
        throw EMMEndOfFile("Cannot read beyond end of file");
    std::memcpy(fMemory + fPosition, Buffer, size_t(Count));
    fPosition += int32_t(Count);
    return Count;
}

void TMapStream::Grow(int64_t NewSize)
{
    if (!fActive || fMapHandle < 0)
        throw EMemoryMappedFile("Can't change size while map is not active");
    if (!fFileName.empty() || NewSize < 0 || NewSize > std::numeric_limits<int32_t>::max())
        throw EMemoryMappedFile("Couldn't create map");
    struct stat st{};
    if (::fstat(fMapHandle, &st) != 0)
        throw EMemoryMappedFile("Couldn't create map");
    if (NewSize > st.st_size) {
        if (fReadOnly)
            throw EMemoryMappedFile(Format("The memory map %s is readonly", {fMapName}));
        // The system sets the larger size only once every page is had.
        if (const int error = ReservePages(fMapHandle, st.st_size, off_t(NewSize) - st.st_size); error != 0)
            throw EMapNoRoom(Format("No room for map %s: %s", {fMapName, std::strerror(error)}));
    }
    FollowObject();
}

bool TMapStream::FollowObject()
{
    if (!fActive || !fMemory || fMapHandle < 0)
        return false;
    struct stat st{};
    if (::fstat(fMapHandle, &st) != 0 || st.st_size <= off_t(fViewSize) ||
        st.st_size > std::numeric_limits<int32_t>::max())
        return false;
    // The new view is had before the old one goes: a view that cannot be
    // made leaves the stream as it was.
    const int prot = fReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void* view = ::mmap(nullptr, size_t(st.st_size), prot, MAP_SHARED, fMapHandle, 0);
    if (view == MAP_FAILED)
        throw EMemoryMappedFile("Could not create map view");
    ::munmap(fMemory, fViewSize);
    fMemory = static_cast<uint8_t*>(view);
    fViewSize = size_t(st.st_size);
    fSize = int32_t(st.st_size);
    return true;
}

bool TMapStream::KeepViewBacked()
{
    if (!fMemory || fMapHandle < 0)
        return false;
    struct stat st{};
    if (::fstat(fMapHandle, &st) != 0)
        return false;
    if (st.st_size >= off_t(fViewSize))
        return true;
    // Grown back only with its pages reserved, which gives the size too: else
    // the next check finds it short again rather than a page with no room
    // behind it.
    if (!fReadOnly)
        ReservePages(fMapHandle, st.st_size, off_t(fViewSize) - st.st_size);
    return false;
}

bool TMapStream::IsConsistent() const
{
    if (fActive)
        return fMapHandle >= 0 && fMemory != nullptr && fSize > 0;
    return fMapHandle < 0 && fMemory == nullptr && fSize == 0;
}

}  // namespace glimora
