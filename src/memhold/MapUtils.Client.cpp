#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "memhold/MapUtils.h"

namespace glimora {

namespace {

std::atomic_ref<uint64_t> RequestOf(PMapHeader header) { return std::atomic_ref<uint64_t>(header->Request); }

TRequestState StateOf(PMapHeader header)
{
    return TRequestState(uint32_t(RequestOf(header).load(std::memory_order_acquire)));
}

}  // namespace

TMemMapClent::TMemMapClent(int32_t TimeOut, int32_t BatchTimeOut) : FBatchTimeOut(BatchTimeOut)
{
    FTimeOut = TimeOut;
}

TMemMapClent::~TMemMapClent()
{
    if (FLink) {
        FLink->SendMessage(WM_CLOSE, 0, 0, NextSequence(), FTimeOut);
        FLink.reset();
        FHandle = -1;
        // A Memhold that does not end by itself is not left behind.
        if (FServer && !FServer->WaitFor(FBatchTimeOut))
            FServer->Terminate(FBatchTimeOut);
        FServer.reset();
    }
    if (FStarted)
        FStarted->Terminate(FBatchTimeOut);
    FStarted.reset();
}

uint32_t TMemMapClent::NextSequence()
{
    FSequence = (FSequence + 1) & ~SendFlag;
    if (FSequence == 0)
        FSequence = 1;
    return FSequence;
}

void TMemMapClent::SetSize(int64_t Value)
{
    if (Value <= FSize || !FMap || !FMap->Active())
        return;
    const int64_t rounded = MapSizeGrownTo(Value);
    if (rounded > MaxMapSize)
        return;
    ConcludePosted();
    // The halves move with the size.
    FLastWriteArea = -1;
    // Never by making the map again: its name would be free for a moment,
    // for anyone to take, and with it the channel.
    bool noRoom = false;
    try {
        FMap->Grow(rounded);
    } catch (const EMapNoRoom&) {
        noRoom = true;
    } catch (const EMemoryMappedFile&) {
        // No larger view to be had: the map and the view stay as they were.
    }
    FollowView();
    // A map that did not grow keeps its old size; remember the size we
    // really have, so the next request for more asks again.
    FRoomRefused = GetMapSize() < rounded && noRoom;
    FSize = GetMapSize();
}

bool TMemMapClent::BeginRequest(bool PayloadReady, bool BesideCopy)
{
    ConcludePosted();
    if (FHandle < 0 || !FLink || !FMapHeader || !FEvent || FLink->Gone())
        return false;
    bool busy = FServerBusy || StateOf(FMapHeader) == rsServing;
    if (busy) {
        // Memhold is still serving a request we gave up on and may write into
        // the payload area until it has done so.
        auto deadline = DeadlineAfter(FTimeOut);
        while (StateOf(FMapHeader) == rsServing) {
            if (MillisecondsUntil(deadline) == 0 || AwaitEvent(deadline) == wrError) {
                FServerBusy = true;
                return false;
            }
        }
        FServerBusy = false;
        if (PayloadReady)
            return false;
    }
    if (!BesideCopy && !AwaitCopied())
        return false;
    FEvent->ResetEvent();
    StoreField(FMapHeader->Area, 0);
    return true;
}

TWaitResult TMemMapClent::AwaitEvent(const struct timespec& Deadline) const
{
    // Memhold's end shows on its process and on the link, neither of which
    // the event can wait on: the wait is cut into short slices, and only a
    // slice that passed unanswered looks, so an answer that comes at once
    // costs no more than it did.
    constexpr int32_t slice = 10;
    for (;;) {
        const int32_t left = MillisecondsUntil(Deadline);
        if (left == 0)
            return wrTimeout;
        const TWaitResult result = FEvent->WaitUntil(DeadlineAfter(std::min(left, slice)));
        if (result != wrTimeout)
            return result;
        if (ServerGone())
            return wrError;
    }
}

bool TMemMapClent::AwaitCopied() const
{
    if (!Copying())
        return true;
    // Memhold signals the event when the copy is done and it finds us waiting:
    // either it sees the mark, or we see the copy done.
    std::atomic_ref<int32_t> waiter(FMapHeader->CopyWaiter);
    waiter.store(1, std::memory_order_seq_cst);
    const auto deadline = DeadlineAfter(FTimeOut);
    bool done = true;
    while (Copying()) {
        if (MillisecondsUntil(deadline) == 0 || AwaitEvent(deadline) == wrError) {
            done = false;
            break;
        }
    }
    waiter.store(0, std::memory_order_relaxed);
    return done;
}

bool TMemMapClent::Copying() const
{
    return FMapHeader && std::atomic_ref<uint32_t>(FMapHeader->Copying).load(std::memory_order_seq_cst) != 0;
}

std::unique_ptr<TMapDataStream> TMemMapClent::GetDataStream(int32_t ASize) const
{
    // Beside a copy still running, in the half it does not read.
    if (Copying() && FLastWriteArea >= 0)
        if (auto beside = OtherHalf(FLastWriteArea, ASize))
            return beside;
    if (FMapHeader && FEvent && !AwaitCopied())
        return nullptr;
    return TMemMapCustom::GetDataStream(ASize);
}

std::unique_ptr<TMapDataStream> TMemMapClent::OtherHalf(int32_t Busy, int32_t ASize) const
{
    const int32_t second = SecondArea();
    if (!FMapHeader || second == 0 || ASize < 0)
        return nullptr;
    const int32_t area = Busy == 0 ? second : 0;
    const int32_t room = area == 0 ? second : GetDataSize() - second;
    if (ASize > room)
        return nullptr;
    return std::make_unique<TMapDataStream>(Payload(FMapHeader) + area, ASize, room);
}

int32_t TMemMapClent::SecondArea() const
{
    constexpr int32_t page = 4096;
    const int32_t area = (GetMapSize() / 2) / page * page - MapDataOffset;
    return area > 0 ? area : 0;
}

bool TMemMapClent::Answered(uint32_t Sequence) const
{
    return RequestOf(FMapHeader).load(std::memory_order_acquire) == RequestWord(rsAnswered, Sequence) &&
           std::atomic_ref<uint32_t>(FMapHeader->Echo).load(std::memory_order_relaxed) == Sequence;
}

bool TMemMapClent::Transact(TMemMapCommand Command, int32_t TimeOutMs)
{
    return Conclude(Post(Command, TimeOutMs));
}

TMemMapClent::TPostedRequest TMemMapClent::Post(TMemMapCommand Command, int32_t TimeOutMs)
{
    TPostedRequest posted;
    posted.Sequence = NextSequence();
    RequestOf(FMapHeader).store(RequestWord(rsPosted, posted.Sequence), std::memory_order_release);
    posted.Deadline = DeadlineAfter(TimeOutMs);
    posted.Sent = FLink->PostMessage(WM_MEMMAP, uint32_t(Command), 0, posted.Sequence);
    return posted;
}

bool TMemMapClent::Conclude(const TPostedRequest& Posted)
{
    const uint32_t sequence = Posted.Sequence;
    auto request = RequestOf(FMapHeader);
    if (Posted.Sent) {
        while (!Answered(sequence)) {
            if (AwaitEvent(Posted.Deadline) != wrSignaled)
                break;
        }
    }
    if (Answered(sequence))
        return true;
    // Give the request up, so that Memhold will not serve it later.
    uint64_t expected = RequestWord(rsPosted, sequence);
    if (request.compare_exchange_strong(expected, RequestWord(rsAbandoned, sequence), std::memory_order_acq_rel))
        return false;
    if (Answered(sequence))
        return true;
    FServerBusy = true;
    return false;
}

int32_t TMemMapClent::Read(void* Buffer, int32_t Size)
{
    if (Size < 0 || Size > GetDataSize() || !BeginRequest(false, true))
        return 0;
    StoreField(FMapHeader->Index, FValueData);
    StoreField(FMapHeader->Size, Size);
    StoreField(FMapHeader->Result, 0);
    if (!Transact(mmcRead, FTimeOut) || LoadField(FMapHeader->Result) < 1)
        return 0;
    int32_t length = LoadField(FMapHeader->Size);
    if (length < 0 || length > GetDataSize())
        return 0;
    // A block shorter than asked for fills only its own length. No bytes
    // asked for may come without a buffer.
    if (const int32_t n = std::min(Size, length); n > 0)
        std::memcpy(Buffer, FMapHeader->Data, size_t(n));
    return length;
}

std::unique_ptr<TMapDataStream> TMemMapClent::ReadBatch(int32_t Count)
{
    if (!BeginRequest(false, true))
        return nullptr;
    StoreField(FMapHeader->Index, FValueData);
    StoreField(FMapHeader->Size, Count);
    StoreField(FMapHeader->Result, 0);
    if (!Transact(mmcReadBatch, FTimeOut))
        return nullptr;
    return GetDataStream(LoadField(FMapHeader->Result));
}

int32_t TMemMapClent::Write(const void* Buffer, int32_t Size)
{
    if (Size < 0 || Size > GetDataSize())
        return -1;
    // Memhold may still be copying the last block out of its half; this one
    // then goes into the other half at once, and Memhold takes it once that
    // copy is done. Only the last write can still be copied from (the one
    // before was answered since, or failed, and then the next write waits),
    // and the payload area is ours unless a batch is on its way or Memhold
    // is serving a request we gave up on.
    const int32_t second = SecondArea();
    const bool halves = Size > 0 && second > 0 && Size <= second && Size <= GetDataSize() - second;
    const bool ahead = halves && FLastWriteArea >= 0 && FMapHeader && FEvent && FPosted.Sequence == 0 &&
                       !FServerBusy && StateOf(FMapHeader) != rsServing;
    const int32_t area = ahead && FLastWriteArea == 0 ? second : 0;
    if (ahead)
        std::memcpy(Payload(FMapHeader) + area, Buffer, size_t(Size));
    if (!BeginRequest(ahead, ahead))
        return -1;
    // The empty block may come without a buffer.
    if (!ahead && Size > 0)
        std::memcpy(FMapHeader->Data, Buffer, size_t(Size));
    StoreField(FMapHeader->Area, area);
    StoreField(FMapHeader->Index, FValueData);
    StoreField(FMapHeader->Size, Size);
    StoreField(FMapHeader->Result, 0);
    // A block larger than a half reaches into the other one, so nothing may
    // go beside it while Memhold copies it: the next write waits.
    FLastWriteArea = halves ? area : -1;
    if (!Transact(mmcWrite, FTimeOut)) {
        // Unanswered, it tells nothing of the copy before it.
        FLastWriteArea = -1;
        return -1;
    }
    return LoadField(FMapHeader->Result);
}

int32_t TMemMapClent::WriteBatch(TStream& Stream) { return PostWriteBatch(Stream) ? AwaitWriteBatch() : -1; }

bool TMemMapClent::PostWriteBatch(TStream& Stream)
{
    int64_t size = Stream.Size();
    // An answer nobody took yet would be lost.
    // The stream came from GetDataStream or GetStreamBeside: clear of any copy.
    if (FPosted.Sequence != 0 || FPostedResult || size < 0 || size > GetDataSize() || !BeginRequest(true, true))
        return false;
    // A stream beside the last batch starts further in.
    int32_t area = 0;
    if (const auto* map = dynamic_cast<const TMapDataStream*>(&Stream); map && map->Memory() > Payload(FMapHeader)) {
        const int64_t offset = map->Memory() - Payload(FMapHeader);
        if (offset + size > GetDataSize())
            return false;
        area = int32_t(offset);
    }
    StoreField(FMapHeader->Area, area);
    StoreField(FMapHeader->Index, FValueData);
    StoreField(FMapHeader->Size, int32_t(size));
    StoreField(FMapHeader->Result, 0);
    FPostedArea = area;
    FPostedSize = int32_t(size);
    FPosted = Post(mmcWriteBatch, FBatchTimeOut);
    return true;
}

std::unique_ptr<TMapDataStream> TMemMapClent::GetStreamBeside(int32_t ASize) const
{
    // A single write's copy ended before Memhold took the batch on its way,
    // and none comes after it while that batch travels.
    const int32_t second = SecondArea();
    if (FPosted.Sequence == 0 || FServerBusy || Copying())
        return nullptr;
    // The batch on its way must lie wholly in its own half.
    if (FPostedArea == 0 ? FPostedSize > second : FPostedArea < second)
        return nullptr;
    return OtherHalf(FPostedArea, ASize);
}

int32_t TMemMapClent::AwaitWriteBatch()
{
    ConcludePosted();
    const int32_t result = FPostedResult.value_or(-1);
    FPostedResult.reset();
    return result;
}

void TMemMapClent::ConcludePosted()
{
    if (FPosted.Sequence == 0)
        return;
    const TPostedRequest posted = std::exchange(FPosted, {});
    FPostedResult = FMapHeader && FEvent && Conclude(posted) ? LoadField(FMapHeader->Result) : -1;
}

void TMemMapClent::DropPosted()
{
    if (FPosted.Sequence != 0 || FPostedResult)
        FPostedResult = -1;
    FPosted = {};
}

void TMemMapClent::Clear()
{
    ConcludePosted();
    if (FHandle >= 0 && FLink)
        FLink->SendMessage(WM_MEMMAP, uint32_t(mmcClear), 0, NextSequence(), FBatchTimeOut);
}

bool TMemMapClent::FreeBlocks(const std::vector<std::pair<int32_t, int32_t>>& Runs)
{
    size_t done = 0;
    while (done < Runs.size()) {
        if (!BeginRequest(false))
            return false;
        const int64_t room = (int64_t(GetDataSize()) - 4) / 8;
        if (room <= 0)
            return false;
        const size_t count = size_t(std::min<int64_t>(room, int64_t(Runs.size() - done)));
        uint8_t* data = Payload(FMapHeader);
        const auto n = int32_t(count);
        std::memcpy(data, &n, 4);
        for (size_t i = 0; i < count; ++i) {
            const int32_t run[2] = {Runs[done + i].first, Runs[done + i].second};
            std::memcpy(data + 4 + 8 * i, run, 8);
        }
        StoreField(FMapHeader->Index, 0);
        StoreField(FMapHeader->Size, int32_t(4 + 8 * count));
        StoreField(FMapHeader->Result, 0);
        if (!Transact(mmcFree, FBatchTimeOut) || LoadField(FMapHeader->Result) < 0)
            return false;
        done += count;
    }
    return true;
}

bool TMemMapClent::FindServer()
{
    if (FLink && !FLink->Gone())
        return true;
    auto link = TWindowLink::Find(Caption());
    if (!link)
        return false;
    // What the last one was asked to store cannot be answered by this one.
    DropPosted();
    if (FStarted && FStarted->Pid() == link->PeerPid())
        FServer = std::move(FStarted);
    else
        FServer = TProcessHandle::Open(link->PeerPid());
    FLink = std::move(link);
    FHandle = FLink->Handle();
    FServerBusy = false;
    // A request a dead Memhold was serving stays marked so; the new one never
    // took it, so it no longer holds the payload area.
    if (FMapHeader) {
        uint64_t word = RequestOf(FMapHeader).load(std::memory_order_acquire);
        if (TRequestState(uint32_t(word)) == rsServing)
            RequestOf(FMapHeader).compare_exchange_strong(word, (word & ~uint64_t(0xFFFFFFFF)) | rsAbandoned);
        // Nor is it copying out a block the dead one took.
        std::atomic_ref<uint32_t>(FMapHeader->Copying).store(0, std::memory_order_release);
    }
    return true;
}

bool TMemMapClent::StartServer(const std::string& Program)
{
    // One we started before and never found would only wait for a client in vain.
    if (FStarted)
        FStarted->Terminate(FBatchTimeOut);
    FToken = NewWindowToken();
    if (FToken.empty())
        return false;
    // A main program killed after its Memhold had left (ended at its bound
    // under a stopped program) left the channel's names for good.
    RemoveOrphanedChannels();
    // In a session of its own: what the terminal sends the main program's
    // group (Ctrl+C, a closed terminal) is for the main program, which still
    // needs every block to keep the show. Memhold ends with its client.
    FStarted = TProcessHandle::Spawn(Program, {Program, FNameIndex}, {std::string(WindowTokenVariable) + "=" + FToken},
                                     true);
    return FStarted != nullptr;
}

bool TMemMapClent::ServerGone() const { return !FLink || FLink->Gone() || (FServer && !FServer->Running()); }

void TMemMapClent::TerminateServer()
{
    DropPosted();
    FLink.reset();
    FHandle = -1;
    FServerBusy = false;
    if (FServer)
        FServer->Terminate(FBatchTimeOut);
    FServer.reset();
    if (FStarted)
        FStarted->Terminate(FBatchTimeOut);
    FStarted.reset();
}

pid_t TMemMapClent::ServerPid() const
{
    if (FServer)
        return FServer->Pid();
    return FStarted ? FStarted->Pid() : 0;
}

}  // namespace glimora
