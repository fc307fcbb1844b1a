/*
 * Implements the stream family and TList. TStream derives size and remaining bytes from Seek and
 * turns short reads and writes into exceptions; memory streams keep a position over owned or
 * external bytes, while THandleStream moves data through a POSIX descriptor that TFileStream opens
 * or creates, with failures reported with the file name and system error. TList keeps void
 * pointers in a vector whose length is the capacity, FCount counting the used slots, and calls
 * Notify for non-null items as they enter or leave.
 */
#include "platform/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace glimora {

// ------------------------------------------------------------------ TStream

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

int64_t TStream::GetSize()
{
    // Saves the position, seeks to the end for the size and restores; when Seek fails, as
    // THandleStream's returns -1, the size is -1.
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

int64_t TStream::Remaining()
{
    // A position past the end, allowed by the memory streams' Seek, gives 0 rather than a negative
    // count.
    int64_t r = GetSize() - Position();
    return r < 0 ? 0 : r;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // A zero count never calls Read; a negative one or a short read throws.
    if (count < 0 || (count != 0 && Read(buffer, count) != count))
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    // Failure goes through the virtual WriteFailed so TFileStream can add the file name and error.
    if (count < 0 || (count != 0 && Write(buffer, count) != count))
        WriteFailed();
}

void TStream::WriteFailed() { throw EWriteError("Stream write error"); }

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // A count of 0 means the whole source from its start, whatever its current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Copies in chunks of at most 1 MiB: 3 MiB takes three passes.
    std::vector<uint8_t> buf(size_t(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, int64_t(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

int32_t TStream::ReadCount(int32_t maxCount, int64_t minItemBytes)
{
    int32_t n = ReadInt32();
    // Rejects counts that could not fit in what remains, so a damaged count fails before anything
    // is allocated: n = 1000 with 8-byte items needs 8000 bytes left.
    if (n < 0 || n > maxCount || (minItemBytes > 0 && int64_t(n) * minItemBytes > Remaining()))
        throw EReadError(Format("Invalid count %d in stream", {n}));
    return n;
}

// ------------------------------------------------------------ TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || FPosition >= int64_t(FData.size()))
        return 0;
    int64_t n = std::min<int64_t>(count, int64_t(FData.size()) - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // Writing past the end grows the data to the new end; capacity grows at least 1.5 times so
    // many small writes are not each reallocated.
    int64_t end = FPosition + count;
    if (end > int64_t(FData.size())) {
        if (end > int64_t(FData.capacity()))
            FData.reserve(size_t(std::max<int64_t>(end, int64_t(FData.capacity()) * 3 / 2)));
        FData.resize(size_t(end));
    }
    std::memcpy(FData.data() + FPosition, buffer, size_t(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : int64_t(FData.size());
    int64_t p = base + offset;
    // Negative results clamp to 0; positions past the end stay and are filled in by the next
    // Write.
    FPosition = p < 0 ? 0 : p;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        newSize = 0;
    try {
        FData.resize(size_t(newSize));
    } catch (const std::bad_alloc&) {
        // Allocation failure is reported as the library's own out-of-memory error.
        throw EOutOfMemory(SOutOfMemory);
    }
    // The position is pulled back so it never points past the shrunken data.
    if (FPosition > newSize)
        FPosition = newSize;
}

void TMemoryStream::Clear()
{
    FData.clear();
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& s)
{
    s.SetPosition(0);
    int64_t n = s.Size();
    SetSize(n);
    FPosition = 0;
    s.ReadBuffer(FData.data(), n);
}

void TMemoryStream::SaveToStream(TStream& s) { s.WriteBuffer(FData.data(), int64_t(FData.size())); }

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    // A file the system cannot size (a process's pseudo-file behind a link)
    // is no plain file of data; one that gives less than its size was cut
    // while it was read. Either names the file and why, in the user's words.
    const int64_t size = f.Size();
    if (size < 0)
        throw EReadError(SCannotReadFile, "Cannot read file \"%s\". %s", {fileName}, TSystemError{ENXIO});
    // The size is set before reading so the data has room; a short read clears the partial data. A
    // read that just ended early leaves LastError 0, hence EIO.
    SetSize(size);
    FPosition = 0;
    if (size > 0 && f.Read(FData.data(), size) != size) {
        Clear();
        throw EReadError(SCannotReadFile, "Cannot read file \"%s\". %s", {fileName},
                         TSystemError{f.LastError() != 0 ? f.LastError() : EIO});
    }
}

void TMemoryStream::SaveToFile(const std::string& fileName)
{
    // fmCreate truncates an existing file, so saving replaces its contents.
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

// ---------------------------------------------------- TReadOnlyMemoryStream

int64_t TReadOnlyMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || FPosition >= FSize)
        return 0;
    int64_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TReadOnlyMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FSize;
    int64_t p = base + offset;
    FPosition = p < 0 ? 0 : p;
    return FPosition;
}

// ------------------------------------------------------------ THandleStream

namespace {
// read() and write() may move fewer bytes than asked; loop until done, an
// error or the end of the file.
template <class Byte, class Op>
int64_t TransferAll(Byte* p, int64_t count, Op op, int& Error)
{
    int64_t done = 0;
    while (done < count) {
        // Each system call moves at most 1 GiB; EINTR is retried, an error is recorded, and an
        // error or end of file stops the loop, returning what was moved so the caller sees a short
        // count.
        ssize_t r = op(p + done, size_t(std::min<int64_t>(count - done, 1 << 30)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            Error = errno;
        if (r <= 0)
            break;
        done += r;
    }
    return done;
}
}  // namespace

int64_t THandleStream::Read(void* buffer, int64_t count)
{
    // Reset so LastError describes only this call.
    FLastError = 0;
    return TransferAll(static_cast<uint8_t*>(buffer), count,
                       [this](uint8_t* p, size_t n) { return ::read(FHandle, p, n); }, FLastError);
}

int64_t THandleStream::Write(const void* buffer, int64_t count)
{
    FLastError = 0;
    return TransferAll(static_cast<const uint8_t*>(buffer), count,
                       [this](const uint8_t* p, size_t n) { return ::write(FHandle, p, n); }, FLastError);
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(FHandle, off_t(offset), whence);
    // Failure returns -1 and leaves LastError untouched.
    return r < 0 ? -1 : int64_t(r);
}

void THandleStream::SetSize(int64_t newSize)
{
    // Records errno before WriteFailed throws, so the message names the system error.
    if (::ftruncate(FHandle, off_t(newSize)) != 0) {
        FLastError = errno;
        WriteFailed();
    }
    if (Position() > newSize)
        Seek(newSize, soBeginning);
}

// -------------------------------------------------------------- TFileStream

int OpenExistingFile(const std::string& fileName, int access)
{
    // Not waiting in open() matters for a FIFO or a device someone put where
    // a file was expected: it would hold the reader for good. Links are
    // followed (users pick them), so the kind is judged on what was opened.
    int fd = ::open(fileName.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd >= 0) {
        if (::fstat(fd, &st) != 0)
            error = errno;
        else if (S_ISDIR(st.st_mode))
            error = EISDIR;
        else if (!S_ISREG(st.st_mode) && (access & O_ACCMODE) != O_WRONLY)
            // Only what is read must be a file: a reader would wait on a
            // FIFO or read a device without end. Writing alone to a device
            // (a full one, a null one) waits for nobody.
            error = ENXIO;
        else {
            // Nonblocking mode was only for open(); cleared here so later reads and writes wait as
            // usual.
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
                error = errno;
        }
        // Any failed check closes the descriptor, the error having been saved before the close
        // could change errno.
        if (error != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        throw EFOpenError(SCannotOpenFile, "Cannot open file \"%s\". %s", {fileName}, TSystemError{error});
    return fd;
}

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : THandleStream(-1), FFileName(fileName)
{
    if ((mode & 0xFF00) == fmCreate) {
        // Creates read-write with mode 0644, reduced by the umask.
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (FHandle < 0) {
            const int error = errno;
            throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {fileName}, TSystemError{error});
        }
        return;
    }
    // The low two mode bits pick the access; any value other than fmOpenWrite or fmOpenReadWrite
    // opens read-only.
    FHandle = OpenExistingFile(fileName, (mode & 3) == fmOpenWrite       ? O_WRONLY
                                         : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                                                         : O_RDONLY);
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

void TFileStream::WriteFailed()
{
    // With no system error recorded the generic base error is thrown, and that throw means the
    // following line is not reached.
    if (FLastError == 0)
        TStream::WriteFailed();
    throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {FFileName}, TSystemError{FLastError});
}

// -------------------------------------------------------------------- TList

TList::~TList() { Clear(); }

void TList::Error(int index) { throw EListError(Format("List index out of bounds (%d)", {index})); }

void TList::Grow()
{
    int cap = Capacity();
    // Capacity grows by 4 up to 8, by 16 up to 64, then by a quarter: 0, 4, 8, 12, 28, 44, 60, 76,
    // 95.
    int delta = cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4);
    SetCapacity(cap + delta);
}

void TList::Notify(void*, TListNotification) {}

int TList::Add(void* item)
{
    int result = FCount;
    if (result == Capacity())
        Grow();
    FItems[size_t(result)] = item;
    ++FCount;
    if (item)
        Notify(item, TListNotification::lnAdded);
    return result;
}

void TList::Insert(int index, void* item)
{
    if (index < 0 || index > FCount)
        Error(index);
    if (FCount == Capacity())
        Grow();
    // Capacity is grown first so the slot at FCount exists for the tail to shift into.
    std::move_backward(FItems.begin() + index, FItems.begin() + FCount, FItems.begin() + FCount + 1);
    FItems[size_t(index)] = item;
    ++FCount;
    if (item)
        Notify(item, TListNotification::lnAdded);
}

void TList::Delete(int index)
{
    if (index < 0 || index >= FCount)
        Error(index);
    void* temp = FItems[size_t(index)];
    std::move(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
    --FCount;
    // The vacated slot is cleared before Notify, so a handler already sees the list without the
    // item.
    FItems[size_t(FCount)] = nullptr;
    if (temp)
        Notify(temp, TListNotification::lnDeleted);
}

void* TList::Get(int index) const
{
    if (index < 0 || index >= FCount)
        Error(index);
    return FItems[size_t(index)];
}

void TList::Put(int index, void* item)
{
    if (index < 0 || index >= FCount)
        Error(index);
    void* temp = FItems[size_t(index)];
    // Storing the same pointer again sends no notifications; otherwise the old item's removal is
    // notified before the new one's addition.
    if (item == temp)
        return;
    FItems[size_t(index)] = item;
    if (temp)
        Notify(temp, TListNotification::lnDeleted);
    if (item)
        Notify(item, TListNotification::lnAdded);
}

int TList::IndexOf(const void* item) const
{
    for (int i = 0; i < FCount; ++i)
        if (FItems[size_t(i)] == item)
            return i;
    return -1;
}

int TList::Remove(void* item)
{
    int i = IndexOf(item);
    if (i >= 0)
        Delete(i);
    return i;
}

void* TList::Extract(void* item)
{
    int i = IndexOf(item);
    if (i < 0)
        return nullptr;
    std::move(FItems.begin() + i + 1, FItems.begin() + FCount, FItems.begin() + i);
    --FCount;
    FItems[size_t(FCount)] = nullptr;
    // Unlike Delete this reports lnExtracted; a not-found item returns nullptr, as does a found
    // null item.
    Notify(item, TListNotification::lnExtracted);
    return item;
}

void TList::Exchange(int i, int j)
{
    if (i < 0 || i >= FCount)
        Error(i);
    if (j < 0 || j >= FCount)
        Error(j);
    std::swap(FItems[size_t(i)], FItems[size_t(j)]);
}

void TList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    if (newIndex < 0 || newIndex >= FCount)
        Error(newIndex);
    void* item = Get(curIndex);
    // The slot is cleared and nullptr inserted so neither Delete nor Insert notifies; the pointer
    // itself is moved afterwards.
    FItems[size_t(curIndex)] = nullptr;
    Delete(curIndex);
    Insert(newIndex, nullptr);
    FItems[size_t(newIndex)] = item;
}

int TList::Pack()
{
    // Drops null entries while keeping order, with no notifications; capacity stays as it is.
    auto end = std::remove(FItems.begin(), FItems.begin() + FCount, nullptr);
    int n = int(end - FItems.begin());
    std::fill(end, FItems.begin() + FCount, nullptr);
    FCount = n;
    return n;
}

void TList::SetCount(int newCount)
{
    if (newCount < 0)
        Error(newCount);
    if (newCount > Capacity())
        SetCapacity(newCount);
    // Growing fills new slots with null and notifies nothing; shrinking deletes from the end one
    // by one so each non-null item sends lnDeleted.
    if (newCount > FCount) {
        std::fill(FItems.begin() + FCount, FItems.begin() + newCount, nullptr);
        FCount = newCount;
    } else {
        for (int i = FCount - 1; i >= newCount; --i)
            Delete(i);
    }
}

void TList::SetCapacity(int newCapacity)
{
    // Capacity can never fall below the count; allocation failure becomes the out-of-memory error.
    if (newCapacity < FCount)
        Error(newCapacity);
    try {
        FItems.resize(size_t(newCapacity), nullptr);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
}

void TList::Clear()
{
    // Items are deleted, each notified, before the storage is released.
    SetCount(0);
    SetCapacity(0);
}

}  // namespace glimora
