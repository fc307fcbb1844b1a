// A folder held by its descriptor. Whatever happens to its name afterwards
// (another user who can write the folder above renames it away and puts a
// link to a folder of someone else's in its place), what is listed, made,
// renamed or removed through the handle happens in the folder that was
// opened and checked. Every name handed to a member is one entry of the
// folder, never a path, and a link there is never followed.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace glimora {

class TFolderHandle {
public:
    TFolderHandle() = default;
    ~TFolderHandle();
    TFolderHandle(TFolderHandle&& Other) noexcept;
    TFolderHandle& operator=(TFolderHandle&& Other) noexcept;
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }

    // Path opened as a folder; the folders above it are looked up as the
    // system does, links and all, but a link at its own name is refused.
    // 0, or the system's error: ELOOP for a link, ENOTDIR for anything else
    // that is no folder.
    int Open(const std::string& Path);
    // The folder Name in Parent, as Open.
    int OpenIn(const TFolderHandle& Parent, const std::string& Name);

    // Every entry but "." and ".."; none when the folder cannot be read.
    std::vector<std::string> Names() const;
    // What Name is, without following a link: false when there is nothing.
    bool Stat(const std::string& Name, struct stat& St) const;
    bool IsLink(const std::string& Name) const;
    // The folder itself.
    bool Stat(struct stat& St) const;

    // The system calls relative to the folder: 0 or the system's error.
    int MakeFolder(const std::string& Name, mode_t Mode = 0777) const;
    int Rename(const std::string& From, const TFolderHandle& To, const std::string& ToName) const;
    // As Rename, but never over anything at ToName: EEXIST when something
    // is there, however late it came. Where the file system cannot refuse
    // in the one step, ToName is looked at just before.
    int RenameNoReplace(const std::string& From, const TFolderHandle& To, const std::string& ToName) const;
    int Remove(const std::string& Name) const;
    int RemoveFolder(const std::string& Name) const;
    // A descriptor of the file Name opened with Flags (a link refused), or
    // -1 with errno set.
    int OpenFile(const std::string& Name, int Flags, mode_t Mode = 0666) const;
    // Makes the folder's entries durable; a failure loses nothing written.
    void Sync() const;

private:
    int FFd = -1;
};

}  // namespace glimora
