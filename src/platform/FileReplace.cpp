/*
 * Saves whole files by writing them to a mkstemp file beside the target, syncing it and renaming
 * it over the target, and removing the temporary file on any failure. Helpers around this narrow a
 * file to its owner (also before a rename), create a save folder and name any file blocking it,
 * word the user's message for a failed file operation, read an exact byte range with pread, and
 * start write-out in 4 MiB steps. Only TWriteBack keeps state: how far it has handed bytes over.
 */
#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SysUtils.h"

namespace glimora {

namespace {

// mkstemp makes its files their owner's alone; a file saved for any reader
// gets the permissions one created by open() would.
void ApplyUmask(int fd)
{
    // The umask can only be read by setting it, so it is set to 0 and put back at once; with umask
    // 022 the file gets 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

}  // namespace

bool KeepToOwner(int Fd)
{
    struct stat st{};
    // Masking with S_IRWXU keeps only the owner's bits, so 0644 becomes 0600.
    return ::fstat(Fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           ::fchmod(Fd, st.st_mode & S_IRWXU) == 0;
}

int RenameKeptToOwner(const std::string& From, const std::string& To)
{
    // Never waits on a pipe that took the name, nor changes where a link leads.
    const int fd = ::open(From.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        // KeepToOwner's result is not checked, and a failed open does not stop the rename; only
        // rename's own result is returned.
        KeepToOwner(fd);
        ::close(fd);
    }
    return ::rename(From.c_str(), To.c_str());
}

void ForceSaveFolder(const std::string& Dir)
{
    std::error_code ec;
    // Errors go into ec instead of being thrown, and DirectoryExists decides success, so a folder
    // that already existed also counts.
    std::filesystem::create_directories(Dir, ec);
    if (DirectoryExists(Dir))
        return;
    // A file where one of the folders belongs is named itself: the folders
    // below it, and the file to be saved, do not exist.
    for (std::filesystem::path p(Dir); !p.empty(); p = p.parent_path()) {
        struct stat st {};
        // Walks up to the first path that exists and names it if it is not a folder: for a/b/c
        // where a is a file, a/b/c and a/b fail stat, and a is reported.
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw EFCreateError(SFileInTheWay, "Cannot create folder \"%s\": a file of that name is in the way",
                                    {p.string()});
            break;
        }
        // The parent of "/" is "/", so this ends the walk at the root.
        if (p == p.parent_path())
            break;
    }
    // A file of that name in the way may leave no error code behind.
    const int error = ec ? ec.value() : ENOTDIR;
    std::string shown = Dir;
    // Trailing separators are trimmed for the message only; a lone "/" stays.
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    throw EFCreateError(SCannotCreateFolder, "Cannot create folder \"%s\". %s", {shown}, TSystemError{error});
}

void ReplaceFileContents(const std::string& FileName, const void* Data, size_t Size, TFileReaders Readers)
{
    // The six X's are replaced by mkstemp; being in the target's folder keeps the final rename on
    // one file system.
    std::string tmpl = FileName + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        const int error = errno;
        throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {FileName}, TSystemError{error});
    }
    if (Readers == TFileReaders::AsUmask)
        ApplyUmask(fd);
    const char* p = static_cast<const char*>(Data);
    size_t left = Size;
    int error = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 with bytes still left is reported as a full disk.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // The first error wins: fsync and rename run only while nothing has failed, and a close error
    // is kept only if none came before.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(tmpl.c_str(), FileName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tmpl.c_str());
        throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {FileName}, TSystemError{error});
    }
}

std::string FileErrorText(TLangString Text, const std::string& FileName, const std::exception& E)
{
    const auto* own = dynamic_cast<const Exception*>(&E);
    // Only the program's own Exception can carry a system error number; otherwise, or when it is
    // 0, the exception's text is used.
    const int error = own != nullptr ? own->UserMessage().SystemError() : 0;
    const std::string reason = error != 0 ? SystemErrorText(error) : ExceptionText(E);
    try {
        return Format(LangStr(Text), {FileName, reason});
    } catch (const EConvertError&) {
        return reason;
    }
}

void TWriteBack::Written(int Fd, int64_t End)
{
    // 4 << 20 is 4 MiB: from 0 handed over, End 3 MiB does nothing, End 5 MiB starts write-out of
    // bytes 0 to 5 MiB and records 5 MiB.
    constexpr int64_t step = int64_t(4) << 20;
    if (End - FHandedOver < step)
        return;
    ::sync_file_range(Fd, FHandedOver, End - FHandedOver, SYNC_FILE_RANGE_WRITE);
    FHandedOver = End;
}

bool ReadWholeAt(int Fd, void* Buffer, int64_t Size, int64_t Offset)
{
    if (Offset < 0 || Size < 0)
        return false;
    auto* to = static_cast<char*>(Buffer);
    for (int64_t done = 0; done < Size;) {
        // Each pread asks for at most 1 << 30 bytes at Offset + done; a short read just continues.
        const ssize_t n = ::pread(Fd, to + done, size_t(std::min<int64_t>(Size - done, int64_t(1) << 30)),
                                  off_t(Offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace glimora
