// A folder that refuses new files for one scope, also to root: permissions
// first, and the immutable attribute where permissions do not bind. Ready()
// is false where neither works, and the caller skips.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(std::string Dir) : FDir(std::move(Dir))
    {
        ::chmod(FDir.c_str(), 0555);
        if (Refuses())
            return;
        int fd = ::open(FDir.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                FImmutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
    }
    ~TReadOnlyFolder()
    {
        if (FImmutable) {
            int fd = ::open(FDir.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(FDir.c_str(), 0755);
    }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    bool Ready() const { return Refuses(); }

private:
    bool Refuses() const
    {
        std::string probe = FDir + "/.probe";
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

    std::string FDir;
    bool FImmutable = false;
};
