// File access checked for one scope as the local user nobody (65534) would
// have it, on the calling thread only: the superuser's rights would let
// every file through. As any other user nothing changes.
#pragma once

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class TAsAnotherUser {
public:
    TAsAnotherUser() : FOn(::geteuid() == 0)
    {
        if (FOn)
            ::setfsuid(65534);
    }
    ~TAsAnotherUser()
    {
        if (FOn)
            ::setfsuid(0);
    }
    TAsAnotherUser(const TAsAnotherUser&) = delete;
    TAsAnotherUser& operator=(const TAsAnotherUser&) = delete;

private:
    bool FOn;
};

// Whether another local user could read the file at Path: tried as that user
// where the test runs as the superuser, else told by the file's mode (a
// group's members are other users too).
inline bool AnotherUserReads(const std::string& Path)
{
    if (::geteuid() == 0) {
        TAsAnotherUser other;
        const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }
    struct stat st{};
    return ::stat(Path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

// The file mode creation mask Mask in force for one scope.
class TUmaskScope {
public:
    explicit TUmaskScope(mode_t Mask) : FBefore(::umask(Mask)) {}
    ~TUmaskScope() { ::umask(FBefore); }
    TUmaskScope(const TUmaskScope&) = delete;
    TUmaskScope& operator=(const TUmaskScope&) = delete;

private:
    mode_t FBefore;
};

// The permission bits of the file at Path; -1 when there is none.
inline int PermissionsOf(const std::string& Path)
{
    struct stat st{};
    return ::stat(Path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
