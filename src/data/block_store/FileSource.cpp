#include "data/block_store/FileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Classes.h"
#include "platform/FileReplace.h"

namespace glimora {

namespace {

// One lock for every cell: they are read and set a handful of times per
// frame per save or loss, never in a hot loop.
std::mutex CellLock;

thread_local TFileTransfer* CurrentTransfer = nullptr;

// The backups written in this run and not let go yet: a handful at most.
std::mutex BackupsLock;
std::vector<std::weak_ptr<TFileSource>> Backups;

int64_t ModifiedNs(const struct stat& St) { return int64_t(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec; }

}  // namespace

std::shared_ptr<TFileSource> TFileSource::Adopt(int Descriptor, std::string FileName, TFileRole Role)
{
    struct stat st {};
    if (Descriptor < 0)
        return nullptr;
    if (::fstat(Descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(Descriptor);
        return nullptr;
    }
    std::shared_ptr<TFileSource> source(new TFileSource());
    source->FDescriptor = Descriptor;
    source->FRole = Role;
    source->FFileName = std::move(FileName);
    source->FDevice = st.st_dev;
    source->FInode = st.st_ino;
    source->FSize = st.st_size;
    source->FModifiedNs = ModifiedNs(st);
    return source;
}

std::shared_ptr<TFileSource> TFileSource::Duplicate(int Descriptor, std::string FileName, TFileRole Role)
{
    // Opened anew through /proc rather than dup'ed: a descriptor of its own
    // whose offset no one else moves, read-only whatever the other was.
    const std::string self = "/proc/self/fd/" + std::to_string(Descriptor);
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat a {}, b {};
    // The path of a descriptor may lead elsewhere by now: the same inode or nothing.
    if (::fstat(Descriptor, &a) != 0 || ::fstat(fd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
        ::close(fd);
        return nullptr;
    }
    return Adopt(fd, std::move(FileName), Role);
}

TFileSource::~TFileSource()
{
    if (FDescriptor >= 0)
        ::close(FDescriptor);
}

bool TFileSource::Held() const
{
    std::lock_guard guard(FLock);
    return FDescriptor >= 0;
}

void TFileSource::LetGo()
{
    std::lock_guard guard(FLock);
    if (FDescriptor >= 0)
        ::close(FDescriptor);
    FDescriptor = -1;
}

bool TFileSource::Unchanged() const
{
    std::lock_guard guard(FLock);
    struct stat st {};
    return FDescriptor >= 0 && ::fstat(FDescriptor, &st) == 0 && st.st_dev == FDevice && st.st_ino == FInode &&
           st.st_size == FSize && ModifiedNs(st) == FModifiedNs;
}

bool TFileSource::ReadAt(int64_t Offset, void* Buffer, int32_t Size) const
{
    std::lock_guard guard(FLock);
    return FDescriptor >= 0 && ReadWholeAt(FDescriptor, Buffer, Size, Offset);
}

TBlockOrigin TOriginCell::Get() const
{
    std::lock_guard guard(CellLock);
    return FOrigin;
}

void TOriginCell::Set(TBlockOrigin Origin)
{
    std::lock_guard guard(CellLock);
    FOrigin = std::move(Origin);
}

void TOriginCell::SetUnless(TBlockOrigin Origin, const std::function<bool(const TFileSource&)>& Keeps)
{
    std::lock_guard guard(CellLock);
    if (FOrigin.Known() && Keeps(*FOrigin.File))
        return;
    FOrigin = std::move(Origin);
}

TFileTransfer::TFileTransfer(TStream& Stream, std::shared_ptr<TFileSource> File)
    : FStream(Stream), FFile(std::move(File)), FOuter(CurrentTransfer)
{
    CurrentTransfer = this;
}

TFileTransfer::~TFileTransfer() { CurrentTransfer = FOuter; }

TFileTransfer* TFileTransfer::Current() { return CurrentTransfer; }

int64_t TFileTransfer::Position() { return FStream.Position(); }

void TFileTransfer::Note(const std::shared_ptr<TOriginCell>& Cell, int64_t Offset, int32_t Length, int32_t Index,
                         int32_t Frames)
{
    if (!Cell || Offset < 0)
        return;
    TBlockOrigin origin{FFile, Offset, Length, Index, Frames};
    if (FFile)
        Cell->Set(std::move(origin));
    else
        FWritten.emplace_back(Cell, std::move(origin));
}

void TFileTransfer::AtCommit(std::function<void()> Step)
{
    if (FFile)
        Step();
    else
        FSteps.push_back(std::move(Step));
}

void TFileTransfer::Commit(std::shared_ptr<TFileSource> File)
{
    if (!File)
        return;
    const bool backup = File->Role() == TFileRole::Backup;
    // Whether each show's file a cell is in is as it was: asked once a file.
    std::vector<std::pair<const TFileSource*, bool>> kept;
    const auto keeps = [&](const TFileSource& Source) {
        if (Source.Role() != TFileRole::Show)
            return false;
        for (const auto& [source, unchanged] : kept)
            if (source == &Source)
                return unchanged;
        kept.emplace_back(&Source, Source.Unchanged());
        return kept.back().second;
    };
    for (auto& [cell, origin] : FWritten) {
        origin.File = File;
        if (backup)
            cell->SetUnless(origin, keeps);
        else
            cell->Set(origin);
    }
    FWritten.clear();
    for (auto& step : FSteps)
        step();
    FSteps.clear();
    if (!backup)
        return;
    // The backup that had this name was written over, and is let go with
    // it: the show's frames are in the show's file or in this one. What only
    // it held (an older frame an undo step keeps) no longer has a file.
    std::vector<std::shared_ptr<TFileSource>> over;
    {
        std::lock_guard guard(BackupsLock);
        std::erase_if(Backups, [&](const std::weak_ptr<TFileSource>& Weak) {
            const std::shared_ptr<TFileSource> earlier = Weak.lock();
            if (earlier && earlier->FileName() == File->FileName())
                over.push_back(earlier);
            return !earlier || earlier->FileName() == File->FileName();
        });
        Backups.push_back(File);
    }
    for (const auto& earlier : over)
        earlier->LetGo();
}

}  // namespace glimora
