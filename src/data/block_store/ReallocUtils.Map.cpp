// The Memhold store: blocks kept by the Memhold program over the block channel.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

#include "data/codecs/BlockCodecs.h"
#include "data/block_store/ReallocUtils.h"
#include "memhold/MapUtils.h"
#include "memhold/MemholdFrm.h"
#include "platform/Classes.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

// The built Memhold program, linked in by cmake/EmbedBinary.cmake.
extern "C" const unsigned char glimora_memhold_program_begin[], glimora_memhold_program_end[];

namespace glimora {

// The client end with the few things the store needs beyond requests.
class TMapStoreClient : public TMemMapClent {
public:
    using TMemMapClent::TMemMapClent;
    // Someone else held our map when we opened it: the index is taken.
    bool MapWasOpen() const { return FMap && FMap->WasAlreadyOpen(); }
    void SetTimeOuts(int32_t TimeOut, int32_t BatchTimeOut)
    {
        FTimeOut = TimeOut;
        FBatchTimeOut = BatchTimeOut;
    }
};

namespace {

TBlockKey BucketKey(TBlockKey Key)
{
    Key.Variant = 0;
    return Key;
}

bool SameBytes(const std::vector<uint8_t>& Stored, const void* Data, int32_t Size)
{
    return int64_t(Stored.size()) == Size && (Size == 0 || std::memcmp(Stored.data(), Data, size_t(Size)) == 0);
}

// The map that carries one block alone must hold its batch (count, length,
// bytes) below the end of the payload area.
int64_t LeastMapFor(int64_t Size) { return Size + 8 + MapHeaderSize + 1; }

// A child that has ended (and waits to be reaped by its handle).
bool ChildEnded(pid_t Pid)
{
    if (Pid <= 0)
        return true;
    siginfo_t info{};
    return ::waitid(P_PID, id_t(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == Pid;
}

// The variant a new content of a bucket takes: the first one given back, else
// a new one.
uint32_t FreeSlot(const std::vector<int32_t>& Slots)
{
    const auto it = std::find(Slots.begin(), Slots.end(), TMapRealloc::FreedMark);
    return uint32_t(it - Slots.begin());
}

void PlaceSlot(std::vector<int32_t>& Slots, uint32_t Variant, int32_t Position)
{
    if (Variant < Slots.size())
        Slots[Variant] = Position;
    else
        Slots.push_back(Position);
}

bool FileHolds(const std::string& Path, const uint8_t* Image, int64_t Size)
{
    if (FileSizeOf(Path) != Size)
        return false;
    try {
        TMemoryStream file;
        file.LoadFromFile(Path);
        return file.Size() == Size && std::memcmp(file.Memory(), Image, size_t(Size)) == 0;
    } catch (const Exception&) {
        return false;
    }
}

[[noreturn]] void RaiseCreateError(const std::string& Path, int Error)
{
    throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {Path}, TSystemError{Error});
}

}  // namespace

// ---------------------------------------------------------------- TMapRealloc

TMapRealloc::TMapRealloc(int32_t TimeOut, int32_t BatchTimeOut)
    : FClient(std::make_unique<TMapStoreClient>(TimeOut, BatchTimeOut)), ExeDir(UserDataDir())
{
    FClient->SetNameIndex(NewNameIndex());
    FPlainHash = HashFunc();
}

TMapRealloc::~TMapRealloc()
{
    DetachHandles();
    // Freeing the client closes Memhold; its blocks go with it.
    FClient.reset();
    // The program file is written out again when a start finds it missing;
    // left behind it would only sit in the user's folder. The last run whose
    // Memhold runs from it removes it; a run killed before it could is
    // followed by the next start's clean-up.
    if (PrivateFolder(ExeDir))
        RemoveUnusedProgramFile(ServerFileName());
}

TMemMapClent& TMapRealloc::Client() { return *FClient; }

std::string TMapRealloc::ServerFileName() { return Format("%s%s", {ExeDir, ServerName}); }

void TMapRealloc::SetTimeOuts(int32_t TimeOut, int32_t BatchTimeOut)
{
    std::lock_guard guard(Lock());
    FClient->SetTimeOuts(TimeOut, BatchTimeOut);
}

void TMapRealloc::SetBatchWrites(bool Value)
{
    std::lock_guard guard(Lock());
    if (!Value) {
        FlushBatch();
        Settle();
    }
    BatchWrites = Value;
}

void TMapRealloc::SetReadAhead(bool Value)
{
    std::lock_guard guard(Lock());
    ReadAhead = Value;
    ReadCache.clear();
}

int32_t TMapRealloc::PendingCount()
{
    std::lock_guard guard(Lock());
    Settle();
    return int32_t(Pending.size());
}

// The channel's own form of index: the start's clean-up knows its names by it.
std::string TMapRealloc::NewNameIndex() { return NewChannelIndex(); }

std::unique_ptr<TStream> TMapRealloc::LoadServerImage()
{
    return std::make_unique<TReadOnlyMemoryStream>(glimora_memhold_program_begin,
                                                   glimora_memhold_program_end - glimora_memhold_program_begin);
}

void TMapRealloc::InstallServer()
{
    const std::string path = ServerFileName();
    const uint8_t* image = glimora_memhold_program_begin;
    const int64_t size = glimora_memhold_program_end - glimora_memhold_program_begin;
    if (FileHolds(path, image, size)) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) == 0)
            ::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR);
        return;
    }
    // A new file takes the old one's place in one step: a Memhold still
    // running from the old file keeps it, and no reader ever sees half an image.
    const std::string temp = path + "." + IntToStr(::getpid()) + "-" + NewNameIndex() + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
        RaiseCreateError(path, errno);
    int error = 0;
    for (int64_t done = 0; done < size && error == 0;) {
        ssize_t n = ::write(fd, image + done, size_t(size - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
    }
    if (error == 0 && ::fchmod(fd, 0700) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        RaiseCreateError(path, error);
    }
}

void TMapRealloc::StartServer()
{
    // Whoever else may write into the folder could put another program in
    // the place of ours.
    if (!PrivateFolder(ExeDir)) {
        FStartFailed = true;
        SetLastError(TLangMessage(SUserFolderNotPrivate,
                                 "The user folder %s does not belong to the current user or others can write to it; "
                                 "the helper program that keeps the frames is not started there",
                                 {ExeDir}));
        return;
    }
    try {
        // A map of our name that someone else holds belongs to another
        // client (or to a Memhold that outlived us), and names another user
        // took first are not ours: take another index.
        FClient->SetActived(false);
        for (int attempt = 0;; ++attempt) {
            bool taken = true;
            try {
                FClient->SetActived(true);
                taken = FClient->MapWasOpen();
            } catch (const EMapNoRoom&) {
                // Another index finds no more room.
                FClient->SetActived(false);
                throw;
            } catch (const EMemoryMappedFile&) {
                if (attempt == 8)
                    throw;
            } catch (const ENamedEventError&) {
                if (attempt == 8)
                    throw;
            }
            if (!taken)
                break;
            FClient->SetActived(false);
            if (attempt == 8)
                throw EInvalidOperation(SMemholdNoChannel, "No free channel to the helper program that keeps the frames");
            FClient->SetNameIndex(NewNameIndex());
        }
        InstallServer();
    } catch (...) {
        FStartFailed = true;
        throw;
    }
    const std::string program = ServerFileName();
    bool started = false;
    int startError = 0;
    // The image was written a moment ago; a process forked meanwhile may
    // still hold it open for writing, which refuses the start for a moment.
    // Another run that ended meanwhile may have removed the file: it is
    // written again.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            InstallServer();
        }
        started = FClient->StartServer(program);
        startError = started ? 0 : errno;
    }
    if (!started) {
        FStartFailed = true;
        SetLastError(startError != 0
                         ? TLangMessage(SCannotStartProgram, "Cannot start \"%s\". %s", {program},
                                        TSystemError{startError})
                         : TLangMessage(SMemholdNotStarted,
                                        "The helper program that keeps the frames could not be started"));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FClient->BatchTimeOut());
    while (!(FFound = FClient->FindServer())) {
        if (ChildEnded(FClient->ServerPid())) {
            FClient->TerminateServer();
            FStartFailed = true;
            SetLastError(TLangMessage(SProgramEndedAtStart, "\"%s\" ended as it started", {program}));
            return;
        }
        // Still coming up: later requests look for it again.
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool TMapRealloc::ConnectServer()
{
    if (!FClient->Actived())
        return false;
    if (!FClient->ServerGone())
        return true;
    // The Memhold that took our blocks has ended (killed, crashed): whatever
    // answers under its name now holds none of them.
    if (FFound) {
        LoseServer();
        return false;
    }
    FFound = FClient->FindServer();
    return FFound;
}

void TMapRealloc::LoseServer()
{
    DropBlocks(true);
    FClient->TerminateServer();
    FClient->SetActived(false);
    FFound = false;
}

void TMapRealloc::DoCheckHeld()
{
    if (FFound && FClient->Actived() && FClient->ServerGone())
        LoseServer();
}

void TMapRealloc::DoReadMismatch()
{
    // Memhold gave other bytes than it was given: its map is no longer ours
    // (lost, taken, replaced), and no block it holds can be trusted.
    LoseServer();
}

void TMapRealloc::DropBlocks(bool Lost)
{
    // The answer of a batch on its way is taken all the same, or the channel
    // would keep waiting for someone to take it.
    if (std::exchange(FInFlight, 0) > 0)
        FClient->AwaitWriteBatch();
    if (Lost)
        LoseBlocks();
    else
        OrphanBlocks();
    Index.clear();
    Pending.clear();
    ReadCache.clear();
    SpareBuffers.clear();
    FUnfreed.clear();
    Total = 0;
    ++FGeneration;
}

void TMapRealloc::Restart()
{
    // The old Memhold must be gone before a new one starts: a hung one that
    // woke up later would otherwise still answer under our index. Its blocks
    // die with it, so it is not asked to clear them first.
    LoseServer();
    StartServer();
}

void TMapRealloc::CountFailure(int32_t& Counter)
{
    if (++Counter > MaxFailures) {
        Counter = 0;
        Restart();
    }
}

int32_t* TMapRealloc::PositionOf(const TBlockKey& Key)
{
    auto it = Index.find(BucketKey(Key));
    if (it == Index.end() || Key.Variant >= it->second.size())
        return nullptr;
    return &it->second[Key.Variant];
}

std::vector<uint8_t> TMapRealloc::TakeBuffer()
{
    if (SpareBuffers.empty())
        return {};
    std::vector<uint8_t> buffer = std::move(SpareBuffers.back());
    SpareBuffers.pop_back();
    return buffer;
}

void TMapRealloc::KeepBuffer(std::vector<uint8_t>&& Buffer)
{
    // A batch and a read-ahead at most; a rare huge block is not held on to.
    constexpr size_t kMostKept = size_t(8) << 20;
    if (SpareBuffers.size() >= size_t(2 * BatchCount) || Buffer.capacity() > kMostKept || Buffer.capacity() == 0)
        return;
    // Its bytes stay: resizing it for the next block of the same size then
    // costs no pass that zeroes it.
    SpareBuffers.push_back(std::move(Buffer));
}

int64_t TMapRealloc::PendingSize() const
{
    int64_t size = 4;
    for (size_t i = size_t(FInFlight); i < Pending.size(); ++i)
        size += 4 + int64_t(Pending[i].Data.size());
    return size;
}

int64_t TMapRealloc::SentSize() const
{
    int64_t size = Total;
    for (int32_t i = 0; i < FInFlight; ++i)
        size += int64_t(Pending[size_t(i)].Data.size());
    return size;
}

void TMapRealloc::FlushBatch()
{
    // One batch at a time travels, but the next one is put beside it in the
    // payload area while Memhold copies that one out, where the two fit.
    if (FInFlight > 0 && Pending.size() > size_t(FInFlight)) {
        const size_t first = size_t(FInFlight);
        // Either half holds at least this much.
        const int64_t room = FClient->SecondArea();
        int64_t size = 4;
        size_t count = 0;
        while (first + count < Pending.size() && size + 4 + int64_t(Pending[first + count].Data.size()) < room) {
            size += 4 + int64_t(Pending[first + count].Data.size());
            ++count;
        }
        auto beside = count > 0 ? FClient->GetStreamBeside(int32_t(size)) : nullptr;
        if (beside) {
            const size_t waiting = Pending.size();
            TMemMapCustom::WriteIndex(*beside, int32_t(count));
            for (size_t i = 0; i < count; ++i)
                TMemMapCustom::WriteData(*beside, Pending[first + i].Data);
            const uint32_t generation = FGeneration;
            Settle();
            // Sent only after the batch before it was stored: else those
            // blocks wait still, and go first.
            const bool posted =
                FGeneration == generation && Pending.size() + first == waiting && FClient->PostWriteBatch(*beside);
            TMemMapCustom::ClearStream(beside);
            if (posted) {
                FInFlight = int32_t(count);
                return;
            }
        }
    }
    // One batch at a time: the payload area holds the one on its way.
    Settle();
    if (Pending.empty())
        return;
    if (!ConnectServer()) {
        CountFailure(WriteFailures);
        return;
    }
    // A block that did not fit when it was written (Memhold could not grow
    // the map then) gets its room now.
    const int64_t first = int64_t(Pending.front().Data.size());
    if (first + 8 >= FClient->GetDataSize())
        FClient->SetSize(std::min<int64_t>(std::max(int64_t(BatchCount + 1) * first, LeastMapFor(first)), MaxMapSize));
    const int64_t room = FClient->GetDataSize();
    int64_t size = 4;
    size_t count = 0;
    while (count < Pending.size() && size + 4 + int64_t(Pending[count].Data.size()) < room) {
        size += 4 + int64_t(Pending[count].Data.size());
        ++count;
    }
    auto stream = count > 0 ? FClient->GetDataStream(int32_t(size)) : nullptr;
    if (!stream) {
        CountFailure(WriteFailures);
        return;
    }
    TMemMapCustom::WriteIndex(*stream, int32_t(count));
    for (size_t i = 0; i < count; ++i)
        TMemMapCustom::WriteData(*stream, Pending[i].Data);
    const bool posted = FClient->PostWriteBatch(*stream);
    TMemMapCustom::ClearStream(stream);
    if (!posted) {
        CountFailure(WriteFailures);
        return;
    }
    FInFlight = int32_t(count);
}

void TMapRealloc::Settle()
{
    if (FInFlight == 0)
        return;
    const auto count = size_t(std::exchange(FInFlight, 0));
    const int32_t result = FClient->AwaitWriteBatch();
    if (result < 0 || int64_t(result) + int64_t(count) - 1 > INT32_MAX) {
        CountFailure(WriteFailures);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (int32_t* position = PositionOf(Pending[i].Key); position && *position == PendingMark)
            *position = result + int32_t(i);
        Total += int64_t(Pending[i].Data.size());
        KeepBuffer(std::move(Pending[i].Data));
    }
    Pending.erase(Pending.begin(), Pending.begin() + std::ptrdiff_t(count));
    WriteFailures = 0;
}

void TMapRealloc::FillReadCache(int32_t P, TStream& Stream)
{
    const int32_t count = TMemMapCustom::ReadInteger(Stream);
    if (count <= 0)
        return;
    for (auto& cached : ReadCache)
        KeepBuffer(std::move(cached.second));
    ReadCache.clear();
    for (int32_t i = 0; i < count && Stream.Remaining() >= 4 && int64_t(P) + i <= INT32_MAX; ++i) {
        std::vector<uint8_t> bytes = TakeBuffer();
        TMemMapCustom::ReadData(Stream, bytes);
        ReadCache[P + i] = std::move(bytes);
    }
}

const std::vector<uint8_t>* TMapRealloc::ReadCached(int32_t P) const
{
    auto it = ReadCache.find(P);
    return it == ReadCache.end() ? nullptr : &it->second;
}

const std::vector<uint8_t>* TMapRealloc::FetchBlock(int32_t P, int32_t Size)
{
    if (const auto* bytes = ReadCached(P))
        return bytes;
    // A failed batch may restart Memhold, and P then means nothing.
    const uint32_t generation = FGeneration;
    Settle();
    if (FGeneration != generation)
        return nullptr;
    // A read that is not answered counts towards no restart: a new Memhold
    // would read nothing either, and the one that is only slow still holds
    // every block.
    if (!ConnectServer())
        return nullptr;
    // Memhold sends a block only with its count and length in front of it;
    // a block written alone can fill the payload area too far for that.
    FClient->SetSize(LeastMapFor(Size));
    FClient->SetvalueData(P);
    auto stream = FClient->ReadBatch(BatchCount);
    if (!stream)
        return nullptr;
    FillReadCache(P, *stream);
    TMemMapCustom::ClearStream(stream);
    return ReadCached(P);
}

bool TMapRealloc::SameAsStored(int32_t Position, const TBlockKey& Key, const void* Data, int32_t Size)
{
    if (Position == PendingMark) {
        for (const auto& block : Pending)
            if (block.Key == Key)
                return SameBytes(block.Data, Data, Size);
        return false;
    }
    if (Position < 0 || !FClient->Actived())
        return false;
    if (!ReadAhead) {
        std::vector<uint8_t> bytes(static_cast<size_t>(Size));
        FClient->SetvalueData(Position);
        return ConnectServer() && FClient->Read(bytes.data(), Size) == Size && SameBytes(bytes, Data, Size);
    }
    const auto* bytes = FetchBlock(Position, Size);
    return bytes != nullptr && SameBytes(*bytes, Data, Size);
}

TBlockCost TMapRealloc::DoBlockCost(int64_t Payload) { return {KeyIndexEntryBytes(), TBlockList::BlockBytes(Payload)}; }

int64_t TMapRealloc::DoLayoutCost(int64_t Blocks, int64_t Largest, int64_t Kept)
{
    return TBlockList::LayoutBytes(Blocks, Largest, Kept);
}

int64_t TMapRealloc::MapSizeFor(int64_t Size) const
{
    // Room for two blocks side by side, where that is no burden; batched,
    // for two batches.
    return BatchWrites ? std::min<int64_t>(std::max((2 * BatchCount + 1) * Size, LeastMapFor(Size)), MaxMapSize)
                       : std::max(Size + MapHeaderSize, std::min<int64_t>(2 * Size + 0x4000, MaxMapSize));
}

TBlockCost TMapRealloc::DoSideCost(int64_t Blocks, int64_t Largest)
{
    if (Blocks <= 0)
        return {};
    const bool running = FClient->Actived() && FClient->ServerPid() != 0;
    // The channel only grows, and it is mapped here as much as in Memhold:
    // its pages count against this process's limits and once in the
    // system's.
    const int64_t channel =
        std::max<int64_t>(MapSizeGrownTo(MapSizeFor(Largest)) - (running ? FClient->GetMapSize() : 0), 0);
    // A batch waits while the one before it travels, with the block in
    // hand; a comparison with a stored block reads a batch ahead.
    const int64_t copies = (BatchWrites ? 2 * BatchCount + 1 : 0) + (ReadAhead ? BatchCount : 0);
    const int64_t copy = (HeapBytes(Largest) + 4095) / 4096 * 4096;
    // A start writes Memhold's program out of this one's image, whose pages
    // are read in here for it.
    const int64_t image = running ? 0 : glimora_memhold_program_end - glimora_memhold_program_begin;
    return {channel + std::min(copies, Blocks) * copy + image, running ? 0 : StartBytes};
}

int32_t TMapRealloc::DoWrite(const void* Data, int32_t Size, TBlockKey& Key)
{
    // A batched block waits as a private copy of its bytes; with the plain
    // hash the copy is made in the pass that hashes it.
    std::vector<uint8_t> copy;
    if (BatchWrites && Size > 0 && HashFunc() == FPlainHash) {
        copy = TakeBuffer();
        copy.resize(size_t(Size));
        Key = TBlockKey{BlockHashCrc64Copy(0, copy.data(), Data, Size), Size, 0};
    } else {
        Key = DoKeyOf(Data, Size);
    }
    const uint32_t generation = FGeneration;
    auto lost = [this] {
        SetLastError(TLangMessage(SMemholdRestarted, "The helper program that kept the frames ended, and the frames "
                                                        "it kept are lost"));
        return -1;
    };

    // Equal bytes are kept once; a hash and length shared by different bytes
    // only makes another variant. Stored bytes that cannot be read back to
    // compare count as different: at worst the block is kept twice.
    if (auto it = Index.find(Key); it != Index.end()) {
        const size_t variants = ComparedVariants(it->second.size());
        for (size_t v = 0; v < variants; ++v) {
            CountComparison();
            TBlockKey candidate = Key;
            candidate.Variant = uint32_t(v);
            const bool same = SameAsStored(it->second[v], candidate, Data, Size);
            if (FGeneration != generation)
                return lost();
            if (same) {
                Key = candidate;
                KeepBuffer(std::move(copy));
                return Size;
            }
        }
    }

    if (SentSize() + 1024 >= Limit) {
        SetLastError(TLangMessage(SMemholdFull, "The helper program that keeps the frames holds 4 GiB of them and "
                                                   "takes no more"));
        return -1;
    }
    if (LeastMapFor(Size) > MaxMapSize) {
        SetLastError(TLangMessage(SMemholdBlockTooLarge, "A frame is too large for the helper program that keeps the "
                                                            "frames"));
        return -1;
    }
    if (FStartFailed) {
        SetLastError(TLangMessage(SMemholdNotStarted, "The helper program that keeps the frames could not be started"));
        return -1;
    }
    // Not started yet, or an earlier start broke off before Memhold ran.
    if (!FClient->Actived() || FClient->ServerPid() == 0) {
        StartServer();
        if (FStartFailed)
            return -1;
    }

    FClient->SetSize(MapSizeFor(Size));
    // A block the map cannot carry alone, where the shared memory has no
    // room for a larger map, is refused before it is taken in: it and every
    // new block go elsewhere, and nothing stored here is touched.
    if (FClient->GetMapSize() < LeastMapFor(Size) && FClient->RoomRefused()) {
        FNoRoom = true;
        SetLastError(TLangMessage(SMemholdNoRoom, "The shared memory has no room for the frames"));
        return -1;
    }

    auto& bucket = Index[BucketKey(Key)];
    Key.Variant = FreeSlot(bucket);

    if (!BatchWrites) {
        const int32_t index = ConnectServer() ? FClient->Write(Data, Size) : -1;
        if (index < 0) {
            if (bucket.empty())
                Index.erase(BucketKey(Key));
            CountFailure(WriteFailures);
            if (FGeneration != generation)
                return lost();
            SetLastError(TLangMessage(SMemholdNotStored, "The helper program that keeps the frames did not store the frame"));
            return -1;
        }
        WriteFailures = 0;
        PlaceSlot(bucket, Key.Variant, index);
        Total += Size;
        DoSetModified(true);
        return Size;
    }

    // Nothing below may fail half-way: make room first.
    bucket.reserve(bucket.size() + 1);
    if (int64_t(copy.size()) != Size) {
        copy = TakeBuffer();
        copy.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
    }
    TMapMemBlock block{Key, std::move(copy)};
    if (FClient->GetDataSize() < PendingSize() + Size + 64) {
        FlushBatch();
        if (FGeneration != generation)
            return lost();
    }
    auto& slots = Index[BucketKey(Key)];
    Pending.push_back(std::move(block));
    PlaceSlot(slots, Key.Variant, PendingMark);
    DoSetModified(true);
    // A batch is BatchCount blocks besides those already on their way.
    if (int32_t(Pending.size()) - FInFlight >= BatchCount) {
        FlushBatch();
        if (FGeneration != generation)
            return lost();
    }
    return Size;
}

void TMapRealloc::DoClear()
{
    DropBlocks(false);
    if (FClient->Actived())
        FClient->Clear();
    // A new start may succeed where the last one failed, and the shared
    // memory may have room again.
    FStartFailed = false;
    FNoRoom = false;
}

bool TMapRealloc::DoReleaseUnused()
{
    if (!HoldsHandles()) {
        DoClear();
        return true;
    }
    // Blocks on their way get their positions first, so they can be let go.
    const uint32_t generation = FGeneration;
    Settle();
    if (FGeneration != generation)
        return false;
    const auto held = HeldKeys();
    ForgetLostExcept(held);
    std::unordered_set<TBlockKey, TBlockKeyHash> dropped;
    for (auto it = Index.begin(); it != Index.end();) {
        std::vector<int32_t>& slots = it->second;
        for (size_t v = 0; v < slots.size(); ++v) {
            TBlockKey key = it->first;
            key.Variant = uint32_t(v);
            int32_t& position = slots[v];
            if (position == FreedMark || held.count(key) > 0)
                continue;
            if (position == PendingMark) {
                dropped.insert(key);
            } else if (position >= 0) {
                FUnfreed.emplace_back(position, key.Size);
                if (auto cached = ReadCache.find(position); cached != ReadCache.end()) {
                    KeepBuffer(std::move(cached->second));
                    ReadCache.erase(cached);
                }
            }
            position = FreedMark;
        }
        while (!slots.empty() && slots.back() == FreedMark)
            slots.pop_back();
        it = slots.empty() ? Index.erase(it) : std::next(it);
    }
    // Settle left nothing on its way: every pending block is still ours.
    if (!dropped.empty())
        std::erase_if(Pending, [&](TMapMemBlock& Block) {
            if (dropped.count(Block.Key) == 0)
                return false;
            KeepBuffer(std::move(Block.Data));
            return true;
        });
    SendFrees();
    return false;
}

void TMapRealloc::SendFrees()
{
    if (FUnfreed.empty() || !FClient->Actived() || !ConnectServer())
        return;
    std::sort(FUnfreed.begin(), FUnfreed.end());
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (const auto& [position, size] : FUnfreed) {
        if (!runs.empty() && int64_t(runs.back().first) + runs.back().second == position)
            ++runs.back().second;
        else if (runs.empty() || int64_t(runs.back().first) + runs.back().second < position)
            runs.emplace_back(position, 1);
    }
    // A Memhold that does not answer keeps the blocks; they are asked for
    // again at the next release.
    if (!FClient->FreeBlocks(runs))
        return;
    for (const auto& entry : FUnfreed)
        Total -= entry.second;
    FUnfreed.clear();
}

int32_t TMapRealloc::DoFind(const TBlockKey& Key)
{
    Settle();
    const int32_t* position = PositionOf(Key);
    return position && *position != FreedMark ? *position : -1;
}

int32_t TMapRealloc::DoRead(const TBlockKey& Key, void* Buffer, int32_t Size)
{
    // The key carries the stored length: another size can never match.
    if (Size != Key.Size)
        return 0;
    const int32_t* position = PositionOf(Key);
    if (!position)
        return 0;
    if (*position == PendingMark) {
        for (const auto& block : Pending)
            if (block.Key == Key) {
                if (Size > 0)
                    std::memcpy(Buffer, block.Data.data(), size_t(Size));
                return Size;
            }
        return 0;
    }
    const int32_t p = *position;
    if (p < 0 || !FClient->Actived())
        return 0;
    if (!ReadAhead) {
        // The client copies what the block has; the caller gets all or nothing.
        std::vector<uint8_t> bytes(static_cast<size_t>(Size));
        FClient->SetvalueData(p);
        if (!ConnectServer() || FClient->Read(bytes.data(), Size) != Size) {
            ReadNotAnswered();
            return 0;
        }
        if (Size > 0)
            std::memcpy(Buffer, bytes.data(), size_t(Size));
        return Size;
    }
    const uint32_t generation = FGeneration;
    FlushBatch();
    if (FGeneration != generation)
        return 0;
    const auto* bytes = FetchBlock(p, Size);
    if (!bytes) {
        ReadNotAnswered();
        return 0;
    }
    if (int64_t(bytes->size()) != Size)
        return 0;
    if (Size > 0)
        std::memcpy(Buffer, bytes->data(), size_t(Size));
    return Size;
}

}  // namespace glimora
