// Where a file holds a stored block: the block store's second source. A show
// file, a backup or a kept show holds every frame it was read from or written
// with; when the store loses a block (Memhold ended), its bytes are read again
// from there, checked against the block's content key.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace glimora {

class TStream;

// What a file is to the frames it holds. The show's own file (read, saved,
// exported) holds them for good; a backup holds them only until the next
// backup is written under its name, and a file deleted then would stay on
// the disk for as long as a descriptor holds it.
enum class TFileRole { Show, Backup };

// One file that blocks were read from or written to, held open read-only
// from then on: a file renamed over or deleted still gives the bytes it had,
// and one written to in place shows it in its identity (device, inode, size,
// modification time as the descriptor tells them). A backup is let go once
// another backup takes its name (TFileTransfer::Commit): from then on it
// holds nothing.
class TFileSource {
public:
    // Takes Descriptor (opened read-only) and records the identity it shows
    // now; nil when the descriptor tells nothing.
    static std::shared_ptr<TFileSource> Adopt(int Descriptor, std::string FileName,
                                              TFileRole Role = TFileRole::Show);
    // A fresh read-only descriptor of the file under Descriptor.
    static std::shared_ptr<TFileSource> Duplicate(int Descriptor, std::string FileName,
                                                  TFileRole Role = TFileRole::Show);
    ~TFileSource();
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    const std::string& FileName() const { return FFileName; }
    TFileRole Role() const { return FRole; }
    // The file is still held open: not a backup let go.
    bool Held() const;
    // The file is as it was when it was read or written: same device, inode,
    // size and modification time.
    bool Unchanged() const;
    // Size bytes at Offset, all of them, or false.
    bool ReadAt(int64_t Offset, void* Buffer, int32_t Size) const;

private:
    friend class TFileTransfer;
    TFileSource() = default;
    // Closes the descriptor; reads fail from then on.
    void LetGo();
    // Guards the descriptor: a backup is let go on the thread that wrote the
    // next one, while the window thread may read.
    mutable std::mutex FLock;
    int FDescriptor = -1;
    TFileRole FRole = TFileRole::Show;
    std::string FFileName;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    int64_t FSize = 0;
    int64_t FModifiedNs = 0;
};

// Where a file holds a block's bytes: the payload's first byte, counted from
// the file's start; or, for a frame the file packs with others (Index from
// 0), the packed run of Length bytes that holds it and Frames frames.
struct TBlockOrigin {
    std::shared_ptr<TFileSource> File;
    int64_t Offset = -1;
    int32_t Length = 0;
    int32_t Index = -1;
    int32_t Frames = 0;
    bool Known() const { return File != nullptr && Offset >= 0 && File->Held(); }
};

// The origin of one run of bytes, shared by every handle of those bytes (a
// handle's clones, the records of undo steps and the clipboard): whichever of
// them is written to a file tells all of them. A handle given other bytes
// gets a cell of its own.
class TOriginCell {
public:
    TBlockOrigin Get() const;
    void Set(TBlockOrigin Origin);
    // Set, unless the origin now is in a file Keeps answers true for.
    void SetUnless(TBlockOrigin Origin, const std::function<bool(const TFileSource&)>& Keeps);

private:
    TBlockOrigin FOrigin;
};

// While one lives on a thread, the frame records read from or written to
// Stream note where their payloads lie in it (Stream's positions are the
// file's). A read knows its file at once; a write learns it only once its
// file is in place (Commit), and notes nothing if it never is.
class TFileTransfer {
public:
    TFileTransfer(TStream& Stream, std::shared_ptr<TFileSource> File);
    ~TFileTransfer();
    TFileTransfer(const TFileTransfer&) = delete;
    TFileTransfer& operator=(const TFileTransfer&) = delete;

    // The transfer of this thread; nil outside one.
    static TFileTransfer* Current();
    int64_t Position();
    // Bytes of Cell lie at Offset (packed as Index of the Frames frames in
    // Length bytes there): at once for a read, at Commit for a write.
    void Note(const std::shared_ptr<TOriginCell>& Cell, int64_t Offset, int32_t Length = 0, int32_t Index = -1,
              int32_t Frames = 0);
    // Done at once for a read, at Commit for a write.
    void AtCommit(std::function<void()> Step);
    // The written file, now in place: every noted cell learns it. A backup
    // takes no cell from the show's own file while that file is as it was,
    // and lets go of the backup that had its name before.
    void Commit(std::shared_ptr<TFileSource> File);

private:
    TStream& FStream;
    std::shared_ptr<TFileSource> FFile;
    std::vector<std::pair<std::shared_ptr<TOriginCell>, TBlockOrigin>> FWritten;
    std::vector<std::function<void()>> FSteps;
    TFileTransfer* FOuter;
};

}  // namespace glimora
