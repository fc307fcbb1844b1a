// A folder on a small file system of its own for one scope. Once Fill() has
// taken its last block, every write into it finds no room, as on a full
// disk, while files already there stay readable. Mounting needs root;
// Ready() is false where it cannot, and the caller skips.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TFullFolder {
public:
    TFullFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-full-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        FDir = tmpl;
        FMounted = ::mount("tmpfs", FDir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
    }
    ~TFullFolder()
    {
        if (FMounted)
            ::umount2(FDir.c_str(), MNT_DETACH);
        if (!FDir.empty())
            ::rmdir(FDir.c_str());
    }
    TFullFolder(const TFullFolder&) = delete;
    TFullFolder& operator=(const TFullFolder&) = delete;

    bool Ready() const { return FMounted; }
    std::string File(const std::string& Name) const { return FDir + "/" + Name; }

    // Takes every block that is left.
    void Fill() const
    {
        const int fd = ::open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        while (::write(fd, block, 1) > 0) {
        }
        ::close(fd);
    }

private:
    std::string FDir;
    bool FMounted = false;
};
