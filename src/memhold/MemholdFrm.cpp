#include "memhold/MemholdFrm.h"

#include <emmintrin.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/VectorRoom.h"

namespace glimora {

// ---------------------------------------------------------------- TBlockList

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Blocks start on cache-line boundaries, so copies in and out run aligned.
constexpr size_t kBlockAlign = 64;

constexpr size_t RoundUp(size_t Value, size_t Step) { return (Value + Step - 1) / Step * Step; }

// From this size on a block is copied in past the cache: it is read again
// only when it is asked for, and written through the cache each of its lines
// would first be read in from memory.
constexpr size_t kStreamFrom = size_t(64) << 10;

// Copies Length bytes to Dest, which starts on a cache line.
void CopyIn(uint8_t* Dest, const uint8_t* Data, size_t Length)
{
    if (Length < kStreamFrom || reinterpret_cast<uintptr_t>(Dest) % 16 != 0) {
        std::memcpy(Dest, Data, Length);
        return;
    }
    size_t done = 0;
    for (; done + 64 <= Length; done += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + done));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + done + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + done + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + done + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(Dest + done), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(Dest + done + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(Dest + done + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(Dest + done + 48), d);
    }
    std::memcpy(Dest + done, Data + done, Length - done);
    // The streamed lines are in memory before the block is read or answered.
    _mm_sfence();
}

}  // namespace

uint8_t* TakeRegion(size_t Size)
{
    const size_t span = Size + kHugePage;
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto base = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = RoundUp(base, kHugePage);
    if (start > base)
        ::munmap(p, start - base);
    if (base + span > start + Size)
        ::munmap(reinterpret_cast<void*>(start + Size), base + span - (start + Size));
    // Only a hint: where the system keeps no huge pages the region works all the same.
    ::madvise(reinterpret_cast<void*>(start), Size, MADV_HUGEPAGE);
    return reinterpret_cast<uint8_t*>(start);
}

std::span<const uint8_t> TBlockList::operator[](size_t Index) const
{
    const TSpan& b = FBlocks.at(Index);
    if (b.Length == 0)
        return {};
    return {FRegions[b.Region].Memory + b.Offset, b.Length};
}

TBlockList::TRegion& TBlockList::RoomFor(size_t Length)
{
    if (!FRegions.empty() && FRegions.back().Memory && FRegions.back().Size - FRegions.back().Used >= Length)
        return FRegions.back();
    // Doubling keeps the number of regions small for a large store and the
    // first one small for a small store.
    const size_t next = FRegions.empty() ? FirstRegion : std::min(FRegions.back().Size * 2, LargestRegion);
    const size_t size = std::max(next, RoundUp(Length, kHugePage));
    ReserveOneMore(FRegions);
    // Kept regions come back in the order they were first taken, so the
    // store grows through the same sizes again; one too small for this block
    // waits for a later one.
    for (TRegion& spare : FSpare)
        if (spare.Memory && spare.Size >= Length) {
            FRegions.push_back({std::exchange(spare.Memory, nullptr), spare.Size, 0, 0, FBlocks.size()});
            return FRegions.back();
        }
    FRegions.push_back({TakeRegion(size), size, 0, 0, FBlocks.size()});
    return FRegions.back();
}

void TBlockList::Append(const uint8_t* Data, size_t Length)
{
    uint8_t* room = Reserve(Length);
    if (Length > 0)
        CopyIn(room, Data, Length);
}

uint8_t* TBlockList::Reserve(size_t Length)
{
    ReserveOneMore(FBlocks);
    if (Length == 0) {
        // An empty block needs no room; it sits where the next one would start.
        const auto region = FRegions.empty() ? 0u : uint32_t(FRegions.size() - 1);
        FBlocks.push_back({region, FRegions.empty() ? 0 : FRegions.back().Used, 0});
        return nullptr;
    }
    TRegion& r = RoomFor(Length);
    uint8_t* room = r.Memory + r.Used;
    FBlocks.push_back({uint32_t(&r - FRegions.data()), r.Used, Length});
    r.Used = std::min(RoundUp(r.Used + Length, kBlockAlign), r.Size);
    r.Live += Length;
    return room;
}

void TBlockList::Truncate(size_t Count)
{
    if (Count >= FBlocks.size())
        return;
    if (Count == 0) {
        Clear();
        return;
    }
    for (size_t i = Count; i < FBlocks.size(); ++i)
        if (FBlocks[i].Region < FRegions.size())
            FRegions[FBlocks[i].Region].Live -= FBlocks[i].Length;
    FBlocks.resize(Count);
    const TSpan& last = FBlocks.back();
    const size_t keep = std::min(size_t(last.Region) + 1, FRegions.size());
    for (size_t i = keep; i < FRegions.size(); ++i)
        if (FRegions[i].Memory)
            ::munmap(FRegions[i].Memory, FRegions[i].Size);
    FRegions.resize(keep);
    if (keep > 0)
        FRegions.back().Used = std::min(RoundUp(last.Offset + last.Length, kBlockAlign), FRegions.back().Size);
}

size_t TBlockList::Free(size_t First, size_t Count)
{
    if (First >= FBlocks.size())
        return 0;
    const size_t end = First + std::min(Count, FBlocks.size() - First);
    size_t freed = 0;
    std::vector<size_t> touched;
    for (size_t i = First; i < end; ++i) {
        TSpan& b = FBlocks[i];
        if (b.Length == 0)
            continue;
        FRegions[b.Region].Live -= b.Length;
        b.Length = 0;
        ++freed;
        if (touched.empty() || touched.back() != b.Region)
            touched.push_back(b.Region);
    }
    for (size_t region : touched)
        ReleaseRoom(region);
    return freed;
}

void TBlockList::ReleaseRoom(size_t Index)
{
    TRegion& r = FRegions[Index];
    if (!r.Memory)
        return;
    // A region no block needs goes back whole, unless new blocks still go
    // into it.
    if (r.Live == 0 && Index + 1 < FRegions.size()) {
        ::munmap(r.Memory, r.Size);
        r.Memory = nullptr;
        r.Used = r.Size;
        return;
    }
    // Else the whole pages between the blocks still held: a freed block
    // leaves them unread from then on, and a page touched again comes back
    // zeroed.
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    auto release = [&](size_t From, size_t To) {
        From = RoundUp(From, page);
        To = To / page * page;
        if (To > From)
            ::madvise(r.Memory + From, To - From, MADV_DONTNEED);
    };
    const size_t last = Index + 1 < FRegions.size() ? FRegions[Index + 1].FirstBlock : FBlocks.size();
    size_t heldTo = 0;
    for (size_t i = r.FirstBlock; i < last && i < FBlocks.size(); ++i) {
        const TSpan& b = FBlocks[i];
        if (b.Region != Index || b.Length == 0)
            continue;
        release(heldTo, b.Offset);
        heldTo = b.Offset + b.Length;
    }
    release(heldTo, r.Used);
}

size_t TBlockList::Held() const
{
    size_t total = 0;
    for (const TRegion& r : FRegions)
        total += r.Live;
    return total;
}

void TBlockList::Clear()
{
    for (const TRegion& r : FRegions)
        if (r.Memory)
            ::munmap(r.Memory, r.Size);
    for (const TRegion& r : FSpare)
        if (r.Memory)
            ::munmap(r.Memory, r.Size);
    FRegions.clear();
    FRegions.shrink_to_fit();
    FSpare.clear();
    FSpare.shrink_to_fit();
    FBlocks.clear();
    FBlocks.shrink_to_fit();
}

void TBlockList::Recycle()
{
    // What is kept follows the last use: spares the store did not grow into
    // again since the last recycle go back to the system.
    std::vector<TRegion> keep;
    try {
        keep.reserve(FRegions.size());
    } catch (const std::bad_alloc&) {
        // The blocks go all the same; only their room is not kept.
        Clear();
        return;
    }
    size_t kept = 0;
    for (const TRegion& r : FRegions) {
        if (!r.Memory)
            continue;
        if (kept + r.Size <= KeptAfterRecycle) {
            keep.push_back({r.Memory, r.Size, 0});
            kept += r.Size;
        } else {
            ::munmap(r.Memory, r.Size);
        }
    }
    FRegions.clear();
    Clear();
    FSpare = std::move(keep);
}

int64_t TBlockList::BlockBytes(int64_t Length)
{
    return int64_t(RoundUp(size_t(std::max<int64_t>(Length, 0)), kBlockAlign)) + GrownBytesPerElement<TSpan>();
}

int64_t TBlockList::LayoutBytes(int64_t Blocks, int64_t Largest, int64_t Bytes)
{
    if (Blocks <= 0)
        return 0;
    // A region is left when the next block does not fit what remains of it,
    // so less than that block is left unused; a huge page once touched is
    // resident whole, so no more than one such page of it costs memory.
    const auto largest = int64_t(RoundUp(size_t(std::max<int64_t>(Largest, 0)), kBlockAlign));
    const int64_t tail = std::min(largest, int64_t(kHugePage));
    // The regions the blocks open at most: from the first size on, as
    // RoomFor grows them, each one filled to within the largest block; one
    // no larger than that may hold a single block.
    int64_t regions = 0;
    int64_t left = std::max<int64_t>(Bytes, 1);
    auto size = int64_t(FirstRegion);
    while (left > 0 && regions < Blocks) {
        const int64_t holds = std::max<int64_t>(size - largest, 0);
        if (size == int64_t(LargestRegion)) {
            regions = holds == 0 ? Blocks : std::min(Blocks, regions + (left + holds - 1) / holds);
            break;
        }
        ++regions;
        left -= holds;
        size = std::min(size * 2, int64_t(LargestRegion));
    }
    return regions * tail + int64_t(kHugePage);
}

size_t TBlockList::Reserved() const
{
    size_t total = 0;
    for (const TRegion& r : FRegions)
        if (r.Memory)
            total += r.Size;
    return total;
}

size_t TBlockList::Spare() const
{
    size_t total = 0;
    for (const TRegion& r : FSpare)
        if (r.Memory)
            total += r.Size;
    return total;
}

// ---------------------------------------------------------------- TMemholdFrm

TMemholdFrm::~TMemholdFrm() { FormDestroy(); }

void TMemholdFrm::FormCreate(const std::string& Argument, const std::string& Token)
{
    if (!Argument.empty())
        FCaption = WindowCaption(Argument, Token);
    FWindow = std::make_unique<TMessageWindow>(FCaption);
    FMap = std::make_unique<TMemMapServer>();
    FMap->SetNameIndex(Argument);
    FMap->OnRead = [this](TMemMapServer& s, std::vector<uint8_t>& d) { DataRead(s, d); };
    FMap->OnWrite = [this](TMemMapServer& s, std::vector<uint8_t>& d) { DataWrite(s, d); };
    FMap->OnClear = [this](TMemMapServer& s) { DataClear(s); };
    FMap->OnFree = [this](TMemMapServer& s) { DataFree(s); };
    FMap->SetHandle(FWindow->Handle());
    FMap->SetActived(true);
    FDataList.Clear();
}

void TMemholdFrm::FormDestroy()
{
    FDataList.Clear();
    FMap.reset();
    FWindow.reset();
}

TMessageWindow::TLoopEnd TMemholdFrm::Run(int StopFd, int32_t FirstClientWait, int32_t StopWait)
{
    auto end = FWindow->Run(
        [this](const TWindowMessage& m) {
            if (m.Msg == WM_CLOSE)
                return false;
            if (m.Msg == WM_MEMMAP)
                WMMemMap(m);
            return true;
        },
        StopFd, FirstClientWait, StopWait);
    // Closing the channel removes its names only when no one else holds it;
    // a main program that died holds it until it has fully ended.
    if (end == TMessageWindow::TLoopEnd::lePeerGone)
        FWindow->WaitForPeerEnd(ClientEndWaitMs);
    return end;
}

void TMemholdFrm::WMMemMap(const TWindowMessage& Msg) { FMap->WndProc(Msg); }

void TMemholdFrm::DataClear(TMemMapServer&) { FDataList.Recycle(); }

void TMemholdFrm::DataFree(TMemMapServer& Sender)
{
    // The runs are checked against their stated count, and the count against
    // the request, before any block goes.
    const auto request = Sender.RequestBytes();
    int32_t n = 0;
    if (request.size() >= 4)
        std::memcpy(&n, request.data(), 4);
    if (n < 0 || int64_t(n) * 8 > int64_t(request.size()) - 4)
        return;
    std::vector<std::pair<int32_t, int32_t>> runs(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(&runs[size_t(i)].first, request.data() + 4 + 8 * size_t(i), 4);
        std::memcpy(&runs[size_t(i)].second, request.data() + 8 + 8 * size_t(i), 4);
        if (runs[size_t(i)].first < 0 || runs[size_t(i)].second < 0)
            return;
    }
    size_t freed = 0;
    for (const auto& [first, count] : runs)
        freed += FDataList.Free(size_t(first), size_t(count));
    Sender.SetResult(int32_t(std::min<size_t>(freed, size_t(std::numeric_limits<int32_t>::max()))));
}

void TMemholdFrm::DataRead(TMemMapServer& Sender, std::vector<uint8_t>& /*AData*/)
{
    int32_t p = Sender.GetIndex();
    if (p < 0)
        return;
    if (Sender.isReadEx()) {
        ReadBatch(Sender);
        return;
    }
    if (size_t(p) >= FDataList.Count())
        return;
    // Straight from the store into the payload area; AData stays empty.
    const auto block = FDataList[size_t(p)];
    if (block.empty())
        return;
    const int32_t written =
        block.size() <= size_t(Sender.GetDataSize()) ? Sender.Write(block.data(), int32_t(block.size())) : 0;
    Sender.SetResult(written > 0 ? written : -1);
}

void TMemholdFrm::DataWrite(TMemMapServer& Sender, std::vector<uint8_t>& AData)
{
    if (Sender.isWriteEx()) {
        WriteBatch(Sender);
        return;
    }
    if (FDataList.Count() >= size_t(std::numeric_limits<int32_t>::max()))
        return;
    // The block is copied from the payload area into the store once. Its
    // room is made first, so the answer can go out before the copy: nothing
    // fails after it.
    const auto bytes = AData.empty() ? Sender.RequestBytes() : std::span<const uint8_t>(AData);
    uint8_t* room = FDataList.Reserve(bytes.size());
    Sender.SetResult(int32_t(FDataList.Count() - 1));
    if (AData.empty())
        Sender.AnswerBeforeCopy();
    // The client may have cut the map short since the request was checked:
    // the block then keeps the zeros of its room rather than fault.
    if (!bytes.empty() && (!AData.empty() || Sender.MapBacked()))
        CopyIn(room, bytes.data(), bytes.size());
}

void TMemholdFrm::ReadBatch(TMemMapServer& Sender)
{
    const int32_t n = Sender.GetHeadSize();
    if (n <= 0)
        return;
    const int64_t room = Sender.GetDataSize();
    const int64_t p = Sender.GetIndex();
    int64_t total = 4;
    int32_t k = 0;
    for (int64_t i = p; k < n && i < int64_t(FDataList.Count()); ++i, ++k) {
        int64_t next = total + 4 + int64_t(FDataList[size_t(i)].size());
        if (next >= room)
            break;
        total = next;
    }
    if (k == 0)
        return;
    auto stream = Sender.GetDataStream(int32_t(total));
    if (!stream)
        return;
    TMemMapCustom::WriteIndex(*stream, k);
    for (int32_t i = 0; i < k; ++i) {
        const auto block = FDataList[size_t(p + i)];
        TMemMapCustom::WriteData(*stream, block.data(), int32_t(block.size()));
    }
    Sender.SetResult(int32_t(total));
    TMemMapCustom::ClearStream(stream);
}

void TMemholdFrm::WriteBatch(TMemMapServer& Sender)
{
    // The whole batch is checked against its stated size, and that size
    // against the map, before any block is taken: a damaged batch stores nothing.
    const auto request = Sender.RequestBytes();
    const uint8_t* const batch = request.data();
    const int64_t size = int64_t(request.size());
    int32_t n = 0;
    if (size >= 4)
        std::memcpy(&n, batch, 4);
    if (n <= 0 || int64_t(n) * 4 > size - 4 ||
        FDataList.Count() + size_t(n) > size_t(std::numeric_limits<int32_t>::max()))
        return;
    // Walks the blocks: with Store false only to check them, then to take them.
    auto walk = [&](bool Store) {
        int64_t pos = 4;
        for (int32_t i = 0; i < n; ++i) {
            int32_t length = 0;
            if (size - pos < 4)
                return false;
            std::memcpy(&length, batch + pos, 4);
            pos += 4;
            if (length < 0 || length > size - pos)
                return false;
            if (Store)
                FDataList.Append(batch + pos, size_t(length));
            pos += length;
        }
        return true;
    };
    if (!walk(false))
        return;
    const size_t first = FDataList.Count();
    try {
        if (!walk(true)) {
            FDataList.Truncate(first);
            return;
        }
    } catch (...) {
        FDataList.Truncate(first);
        throw;
    }
    Sender.SetResult(int32_t(first));
}

}  // namespace glimora
