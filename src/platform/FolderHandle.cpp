/*
 * Holds one folder descriptor, opened without following links, and does name operations relative
 * to it with the *at calls, so later steps act on the folder that was opened, not on whatever a
 * path names then. The handle is move-only: a moved-from handle holds -1 and only descriptors of 0
 * or more are closed. Most operations return 0 or an errno value instead of raising, while Names,
 * Stat and IsLink show failure as an empty list or false.
 */
#include "platform/FolderHandle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glimora {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A refused open of a link says ELOOP on some paths and ENOTDIR on others;
// the caller is told which of the two it met.
int OpenError(int At, const std::string& Name)
{
    // errno is saved first because fstatat may overwrite it.
    const int error = errno;
    struct stat st {};
    // The name itself is examined: a link gives ELOOP, a folder keeps the open's error, anything
    // else gives ENOTDIR, and when it cannot be examined the saved error stands.
    if (::fstatat(At, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? error : ENOTDIR;
    return error;
}

// Turns a system call's 0 or -1 into 0 or the errno it left.
int Result(int Code) { return Code == 0 ? 0 : errno; }

}  // namespace

TFolderHandle::~TFolderHandle()
{
    if (FFd >= 0)
        ::close(FFd);
}

TFolderHandle::TFolderHandle(TFolderHandle&& Other) noexcept : FFd(Other.FFd) { Other.FFd = -1; }

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& Other) noexcept
{
    // Without this check, self-assignment would close the descriptor it keeps.
    if (this != &Other) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = Other.FFd;
        Other.FFd = -1;
    }
    return *this;
}

int TFolderHandle::Open(const std::string& Path)
{
    // A trailing separator would make the system look through a link.
    size_t length = Path.size();
    // For example, "a/b//" becomes "a/b", "/" stays "/", and an empty path opens ".".
    while (length > 1 && Path[length - 1] == '/')
        --length;
    const std::string name = length == 0 ? std::string(1, '.') : Path.substr(0, length);
    const int fd = ::open(name.c_str(), FolderFlags);
    if (fd < 0)
        return OpenError(AT_FDCWD, name);
    *this = TFolderHandle();
    // The assignment above closed any previous descriptor, so the held folder changes only after
    // the new open succeeded.
    FFd = fd;
    return 0;
}

int TFolderHandle::OpenIn(const TFolderHandle& Parent, const std::string& Name)
{
    // A single name only, so O_NOFOLLOW covers the whole step; "" and "a/b" give EINVAL.
    if (Name.empty() || Name.find('/') != std::string::npos)
        return EINVAL;
    const int fd = ::openat(Parent.FFd, Name.c_str(), FolderFlags);
    if (fd < 0)
        return OpenError(Parent.FFd, Name);
    *this = TFolderHandle();
    FFd = fd;
    return 0;
}

std::vector<std::string> TFolderHandle::Names() const
{
    std::vector<std::string> names;
    // A descriptor of its own: the listing moves its position.
    const int fd = ::openat(FFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    // fdopendir takes over fd, so closedir releases it; if it fails, fd is closed here. Any error
    // gives an empty list, and "." and ".." are never listed.
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

bool TFolderHandle::Stat(const std::string& Name, struct stat& St) const
{
    // With AT_SYMLINK_NOFOLLOW a link is described itself, not its target.
    return ::fstatat(FFd, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TFolderHandle::IsLink(const std::string& Name) const
{
    struct stat st {};
    return Stat(Name, st) && S_ISLNK(st.st_mode);
}

bool TFolderHandle::Stat(struct stat& St) const { return ::fstat(FFd, &St) == 0; }

int TFolderHandle::MakeFolder(const std::string& Name, mode_t Mode) const
{
    return Result(::mkdirat(FFd, Name.c_str(), Mode));
}

int TFolderHandle::Rename(const std::string& From, const TFolderHandle& To, const std::string& ToName) const
{
    return Result(::renameat(FFd, From.c_str(), To.FFd, ToName.c_str()));
}

int TFolderHandle::RenameNoReplace(const std::string& From, const TFolderHandle& To, const std::string& ToName) const
{
    // When RENAME_NOREPLACE is refused with EINVAL or ENOSYS, the fallback answers EEXIST if
    // ToName exists (a link counts) and renames plainly otherwise.
    if (::renameat2(FFd, From.c_str(), To.FFd, ToName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    if (::fstatat(To.FFd, ToName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return Rename(From, To, ToName);
}

int TFolderHandle::Remove(const std::string& Name) const { return Result(::unlinkat(FFd, Name.c_str(), 0)); }

int TFolderHandle::RemoveFolder(const std::string& Name) const
{
    return Result(::unlinkat(FFd, Name.c_str(), AT_REMOVEDIR));
}

int TFolderHandle::OpenFile(const std::string& Name, int Flags, mode_t Mode) const
{
    // O_NOFOLLOW and O_CLOEXEC are always added, so a link as the last name is refused; the result
    // is the descriptor or -1 with errno.
    return ::openat(FFd, Name.c_str(), Flags | O_NOFOLLOW | O_CLOEXEC, Mode);
}

void TFolderHandle::Sync() const
{
    if (FFd >= 0)
        ::fsync(FFd);
}

}  // namespace glimora
