/*
 * Stores numbered records in one file: the record bytes lie back to back in a data area, followed
 * by an index and an 8-byte trailer that holds the index length plus 8 and a magic number. Opening
 * reads the trailer, then the index (IDs, deleted IDs, alias pairs, end offsets), and checks it
 * against the file size. New records stay in memory until UpdateToFile writes them after the last
 * end offset, writes the index and trailer again and cuts the file there. Deleting only marks IDs,
 * and updating a record in the file adds a new record and maps the old ID to it as an alias, so
 * callers keep their IDs. Lookups resolve an alias first, then search the in-memory IDs, then the
 * file IDs; a physical index at or past FCount refers to an in-memory record.
 */
#include "data/block_store/KvBigTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>

#include "data/block_store/KvCommons.h"
#include "memhold/MemholdFrm.h"
#include "platform/Classes.h"
#include "platform/FileReplace.h"
#include "platform/SysUtils.h"
#include "platform/VectorRoom.h"

namespace glimora {

namespace {

constexpr int32_t WriterBufferSize = 65536;
// The form is checked only when a write would end past this: with p at 1,000,000,000 and
// 100,000,000 bytes in memory, 1.1e9 passes 1,073,741,824 and every offset turns 64-bit from then
// on, never back.
constexpr int64_t Offsets32Limit = 0x40000000;  // the data area stays 32-bit up to 1 GiB

// Binary search over the whole vector, passing the last index (-1 when empty); a result of 0 or
// more is the value's position, which callers use as an index into parallel arrays.
int32_t SortedPosition(const std::vector<int32_t>& Values, int32_t Value)
{
    return SortedIntegerFind(Values.data(), int32_t(Values.size()) - 1, Value);
}

bool SortedContains(const std::vector<int32_t>& Values, int32_t Value) { return SortedPosition(Values, Value) >= 0; }

// Keeps the vector sorted and free of duplicates, so marking one ID deleted twice leaves one
// entry.
void SortedInsert(std::vector<int32_t>& Values, int32_t Value)
{
    auto it = std::lower_bound(Values.begin(), Values.end(), Value);
    if (it == Values.end() || *it != Value)
        Values.insert(it, Value);
}

// True for empty and one-element vectors; equal neighbours count as out of order.
bool StrictlyAscending(const std::vector<int32_t>& Values)
{
    for (size_t i = 1; i < Values.size(); ++i)
        if (Values[i] <= Values[i - 1])
            return false;
    return true;
}

// In the user's language: the text reaches the user as the reason a block was refused.
TLangMessage SystemError(TLangString What, std::string_view English, const std::string& FileName)
{
    return TLangMessage(What, English, {FileName}, TSystemError{errno});
}

}  // namespace

// Loads at once; a failure leaves FLastError set and no file handle, and the methods that check
// IsOpen then refuse or return nothing.
TSynBigTable::TSynBigTable(const std::string& FileName, uint32_t FileOpenMode)
    : FFileName(FileName), FInMemoryData(std::make_unique<TBlockList>()), FFileOpenMode(FileOpenMode)
{
    LoadFromFile();
}

// Writes pending records and the index without reopening the reader, since both are closed right
// after.
TSynBigTable::~TSynBigTable()
{
    try {
        UpdateToFile(false, true);
    } catch (const std::exception&) {
        // Nothing can report it any more: the records held in memory are lost
        // with the table either way.
    }
    CloseReader();
    CloseFile();
}

// --------------------------------------------------------------- opening

void TSynBigTable::ResetArrays()
{
    FCount = 0;
    FCurrentID = 0;
    FInMemorySize = 0;
    FInMemoryData->Recycle();
    FInMemoryBlock.clear();
    FInMemoryID.clear();
    FModified = false;
    FIDs.clear();
    FOffsets32.clear();
    FOffsets64.clear();
    FOffsets64Bit = false;
    FDeleted.clear();
    FAliasSource.clear();
    FAliasReal.clear();
    FAliasRealSorted.clear();
}

void TSynBigTable::CloseFile()
{
    if (FFileHandle >= 0)
        ::close(FFileHandle);
    FFileHandle = -1;
}

void TSynBigTable::OpenReader()
{
    CloseReader();
    FReader = std::make_unique<TFileBufferReader>();
    FReader->OpenFromHandle(FFileHandle);
}

void TSynBigTable::CloseReader()
{
    if (FReader)
        FReader->Close();
    FReader.reset();
}

void TSynBigTable::LoadFromFile()
{
    CloseReader();
    CloseFile();
    ResetArrays();
    FLastError = {};

    // Created with mode 0600 when missing, so a new table starts from an empty file.
    int fd = ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        FLastError = SystemError(SBlockTableCannotOpen, "Cannot open the frame file \"%s\". %s", FFileName);
        return;
    }
    // Opened without sharing: a second table on the same file, in this
    // process or another, would overwrite this one's index.
    if (FFileOpenMode == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        FLastError = SystemError(SBlockTableInUse, "The frame file \"%s\" is in use. %s", FFileName);
        ::close(fd);
        return;
    }
    FFileHandle = fd;
    off_t size = ::lseek(fd, 0, SEEK_END);
    // Anything shorter than 16 bytes is cut to zero and used as an empty table; a failed cut
    // leaves the table closed.
    if (size < 16) {
        // Missing or too short to hold a trailer: start an empty table.
        if (size != 0 && ::ftruncate(fd, 0) != 0) {
            FLastError = SystemError(SBlockTableCannotCreate, "Cannot create the frame file \"%s\". %s", FFileName);
            CloseFile();
        }
        return;
    }
    bool valid = false;
    try {
        OpenReader();
        valid = ReadIndex(int64_t(size));
    } catch (const std::exception&) {
        valid = false;
    }
    // A damaged file is closed without being cut or rewritten, and the table stays closed with
    // empty arrays.
    if (!valid) {
        CloseReader();
        CloseFile();
        ResetArrays();
        FLastError = TLangMessage(SBlockTableDamaged, "The frame file \"%s\" is damaged", {FFileName});
    }
}

// The trailer's first word is the index length plus the 8 trailer bytes: with FileSize 1000 and L
// 58, the index starts at 942 and the data area must end at or before 942.
bool TSynBigTable::ReadIndex(int64_t FileSize)
{
    uint32_t trailer[2];
    if (!FReader->Seek(FileSize - 8) || FReader->ReadRaw(trailer, 8) != 8)
        return false;
    const uint32_t L = trailer[0];
    if (trailer[1] != InternalMagic() || L < 8 || int64_t(L) > FileSize)
        return false;
    const int64_t indexStart = FileSize - L;
    if (!FReader->Seek(indexStart))
        return false;
    const uint32_t count = FReader->ReadVarCardinal();
    const uint32_t deleted = FReader->ReadVarCardinal();
    const uint32_t aliases = FReader->ReadVarCardinal();
    // Counts past int32 range, or more deleted or aliased IDs than records, mark the index as
    // broken before any array is read.
    if (count > uint32_t(std::numeric_limits<int32_t>::max()) || deleted > count || aliases > count)
        return false;
    // The hook runs right after the three counts, the same place WriteIndexBlock calls it with
    // sbtWrite; the base version reads nothing.
    CustomHeader(TSynBigTableCustomHeader::sbtRead, nullptr);
    // With no records nothing more is read, so the table starts with FCurrentID 0.
    if (count == 0) {
        CustomHeader(TSynBigTableCustomHeader::sbtAfterRead, nullptr);
        return true;
    }
    const uint32_t currentID = FReader->ReadVarCardinal();
    if (currentID == 0 || currentID > uint32_t(std::numeric_limits<int32_t>::max()))
        return false;
    // Each array read must deliver exactly the count asked for.
    if (FReader->ReadCardinalArray(FIDs, count) != int32_t(count) ||
        FReader->ReadCardinalArray(FDeleted, deleted) != int32_t(deleted) ||
        FReader->ReadCardinalArray(FAliasSource, aliases) != int32_t(aliases) ||
        FReader->ReadCardinalArray(FAliasReal, aliases) != int32_t(aliases))
        return false;
    uint8_t form = 0;
    if (FReader->ReadRaw(&form, 1) != 1 || form > 1)
        return false;
    // Form byte 0 means 32-bit end offsets, 1 means 64-bit; any other value was refused above.
    FOffsets64Bit = form == 1;
    if (FOffsets64Bit) {
        if (FReader->ReadInt64Array(FOffsets64, count) != int32_t(count))
            return false;
    } else if (FReader->ReadCardinalArray(FOffsets32, count) != int32_t(count)) {
        return false;
    }
    // The arrays are cut to exactly the counts read, and the unused offset array is emptied.
    FIDs.resize(count);
    FDeleted.resize(deleted);
    FAliasSource.resize(aliases);
    FAliasReal.resize(aliases);
    FOffsets32.resize(FOffsets64Bit ? 0 : count);
    FOffsets64.resize(FOffsets64Bit ? count : 0);
    FCount = int32_t(count);
    FCurrentID = int32_t(currentID);

    // Everything the index names must lie inside the file: a record past the
    // data area, or IDs out of order, would hand out wrong bytes later.
    if (!StrictlyAscending(FIDs) || FIDs.front() < 1 || FIDs.back() > FCurrentID || !StrictlyAscending(FDeleted) ||
        !StrictlyAscending(FAliasSource))
        return false;
    for (int32_t id : FAliasReal)
        if (id < 1 || id > FCurrentID)
            return false;
    // End offsets may repeat (a zero-length record) but never fall, and the last must not reach
    // into the index.
    int64_t previous = 0;
    for (int32_t i = 0; i < FCount; ++i) {
        int64_t end = EndOffset(i);
        if (end < previous)
            return false;
        previous = end;
    }
    if (previous > indexStart)
        return false;
    CustomHeader(TSynBigTableCustomHeader::sbtAfterRead, nullptr);
    return true;
}

// The base table keeps no header of its own and reports 0.
int32_t TSynBigTable::CustomHeader(TSynBigTableCustomHeader, TFileBufferWriter*) { return 0; }

// Deletes the file after closing it, then LoadFromFile creates an empty one; records held in
// memory are dropped with the arrays.
void TSynBigTable::Clear()
{
    CloseReader();
    CloseFile();
    DeleteFile(FFileName);
    LoadFromFile();
}

// --------------------------------------------------------------- lookups

int64_t TSynBigTable::EndOffset(int32_t Index) const
{
    return FOffsets64Bit ? FOffsets64[size_t(Index)] : int64_t(uint32_t(FOffsets32[size_t(Index)]));
}

bool TSynBigTable::IsDeleted(int32_t ID) const
{
    // Comparing with the smallest deleted ID skips the search for every lower ID.
    return !FDeleted.empty() && FDeleted.front() <= ID && SortedContains(FDeleted, ID);
}

int32_t TSynBigTable::AliasIndex(int32_t ID) const
{
    // The position in FAliasSource (old IDs), which also indexes FAliasReal.
    return FAliasSource.empty() ? -1 : SortedPosition(FAliasSource, ID);
}

// Reverse lookup from a record's new ID to its alias position. The sorted copy is rebuilt only
// when its size differs, so every change to FAliasReal must clear it. Example: FAliasReal {9, 7}
// sorts to {(7,1), (9,0)}, and ID 9 gives position 0.
int32_t TSynBigTable::AliasTargetIndex(int32_t ID) const
{
    if (FAliasReal.empty())
        return -1;
    if (FAliasRealSorted.size() != FAliasReal.size()) {
        FAliasRealSorted.clear();
        for (size_t i = 0; i < FAliasReal.size(); ++i)
            FAliasRealSorted.emplace_back(FAliasReal[i], int32_t(i));
        std::sort(FAliasRealSorted.begin(), FAliasRealSorted.end());
    }
    // Searching with second -1 lands on the first pair for ID, since stored positions are never
    // negative.
    auto it = std::lower_bound(FAliasRealSorted.begin(), FAliasRealSorted.end(), std::make_pair(ID, int32_t(-1)));
    return it != FAliasRealSorted.end() && it->first == ID ? it->second : -1;
}

// In-memory IDs are searched before file IDs. Example: FCount 5 and in-memory IDs {12, 14}; ID 14
// gives 5 + 1 = 6.
int32_t TSynBigTable::PhysicalIndexOf(int32_t ID) const
{
    if (ID < 1 || ID > FCurrentID)
        return -1;
    if (int32_t a = AliasIndex(ID); a >= 0)
        ID = FAliasReal[size_t(a)];
    if (int32_t m = SortedPosition(FInMemoryID, ID); m >= 0)
        return FCount + m;
    return SortedPosition(FIDs, ID);
}

// The estimated memory one in-memory record of Length bytes takes, including its growth in both
// parallel vectors.
int64_t TSynBigTable::RecordBytes(int64_t Length)
{
    return TBlockList::BlockBytes(Length) + GrownBytesPerElement<decltype(FInMemoryBlock)::value_type>() +
           GrownBytesPerElement<decltype(FInMemoryID)::value_type>();
}

int64_t TSynBigTable::LayoutBytes(int64_t Records, int64_t Largest, int64_t Bytes)
{
    return TBlockList::LayoutBytes(Records, Largest, Bytes);
}

int32_t TSynBigTable::RecordCount() const
{
    if (!IsOpen())
        return 0;
    // Aliased old IDs still have their physical record, so they are subtracted: 5 file records,
    // one updated, give 6 physical minus 1 alias = 5.
    return FCount + InMemoryCount() - DeletedCount() - AliasCount();
}

// 0 for an index outside the file and memory records. With HandleAliases, a record that replaced
// another is reported under the old ID callers know.
int32_t TSynBigTable::IndexToID(int32_t Index, bool HandleAliases) const
{
    int32_t id;
    if (Index < 0)
        return 0;
    if (Index < FCount)
        id = FIDs[size_t(Index)];
    else if (Index - FCount < InMemoryCount())
        id = FInMemoryID[size_t(Index - FCount)];
    else
        return 0;
    if (HandleAliases)
        if (int32_t a = AliasTargetIndex(id); a >= 0)
            id = FAliasSource[size_t(a)];
    return id;
}

// Walks records in physical order, skipping deleted IDs and superseded old records, and lists each
// replacement under its old ID, so an updated record moves to its new place in the list.
std::vector<int32_t> TSynBigTable::GetAllIDs() const
{
    std::vector<int32_t> result;
    if (!IsOpen())
        return result;
    const int32_t total = FCount + InMemoryCount();
    for (int32_t i = 0; i < total; ++i) {
        int32_t id = IndexToID(i, false);
        if (IsDeleted(id) || AliasIndex(id) >= 0)
            continue;
        if (int32_t a = AliasTargetIndex(id); a >= 0)
            id = FAliasSource[size_t(a)];
        result.push_back(id);
    }
    return result;
}

// Builds the whole list on every call, so walking all indices this way costs quadratic time.
int32_t TSynBigTable::GetLiveID(int32_t Index) const
{
    std::vector<int32_t> ids = GetAllIDs();
    return Index >= 0 && size_t(Index) < ids.size() ? ids[size_t(Index)] : 0;
}

std::string_view TSynBigTable::InMemory(size_t I) const
{
    const std::span<const uint8_t> bytes = (*FInMemoryData)[FInMemoryBlock[I]];
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// In-memory records report Start 0 because their bytes are not in the file; the returned index
// tells the caller which kind it is.
int32_t TSynBigTable::Locate(int32_t ID, int64_t& Start, int64_t& Length) const
{
    if (!IsOpen() || ID < 1 || IsDeleted(ID))
        return -1;
    const int32_t index = PhysicalIndexOf(ID);
    if (index < 0)
        return -1;
    if (index >= FCount) {
        Start = 0;
        Length = int64_t(InMemory(size_t(index - FCount)).size());
    } else {
        Start = index == 0 ? 0 : EndOffset(index - 1);
        Length = EndOffset(index) - Start;
    }
    return index;
}

// Opens the reader when it is missing, as it is after a failed write or after UpdateToFile with
// DontReopen; a zero-length record gives true with empty Data.
bool TSynBigTable::Get(int32_t ID, std::string& Data)
{
    Data.clear();
    int64_t start = 0, length = 0;
    const int32_t index = Locate(ID, start, length);
    if (index < 0)
        return false;
    if (index >= FCount) {
        Data = InMemory(size_t(index - FCount));
        return true;
    }
    if (!FReader)
        OpenReader();
    Data.resize(size_t(length));
    if (length > 0 && (!FReader->Seek(start) || FReader->ReadRaw(Data.data(), length) != length)) {
        Data.clear();
        return false;
    }
    return true;
}

// The caller must ask for exactly the record's length; any other Size fails without copying.
bool TSynBigTable::GetInto(int32_t ID, void* Buffer, int64_t Size)
{
    int64_t start = 0, length = 0;
    const int32_t index = Locate(ID, start, length);
    if (index < 0 || length != Size)
        return false;
    if (Size == 0)
        return true;
    if (index >= FCount) {
        std::memcpy(Buffer, InMemory(size_t(index - FCount)).data(), size_t(Size));
        return true;
    }
    // A read, not the mapped view: the kernel copies from its cache in one
    // go, where every page of a fresh view costs a fault first (more than a
    // page's copy wherever page tables are shadowed, as under a hypervisor).
    return ReadWholeAt(FFileHandle, Buffer, Size, start);
}

// Null for records already in the file as well as for unknown IDs, since both give an index below
// FCount.
const uint8_t* TSynBigTable::InMemoryBytes(int32_t ID, int64_t Size) const
{
    int64_t start = 0, length = 0;
    const int32_t index = Locate(ID, start, length);
    if (index < FCount || length != Size)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(InMemory(size_t(index - FCount)).data());
}

// --------------------------------------------------------------- changes

int32_t TSynBigTable::Add(std::string_view Data, int32_t ForcedID, int32_t* PhysicalIndex)
{
    // Forced IDs must be above FCurrentID, so IDs only ever grow and FInMemoryID stays sorted for
    // the binary search.
    if (!IsOpen())
        return 0;
    int32_t id;
    if (ForcedID != 0) {
        // An ID equal to the last one would give two records the same ID.
        if (ForcedID <= FCurrentID)
            return 0;
        id = ForcedID;
    } else {
        if (FCurrentID == std::numeric_limits<int32_t>::max())
            return 0;
        id = FCurrentID + 1;
    }
    // Both vectors get room before anything changes, so the push_back calls below leave no
    // half-added record.
    ReserveOneMore(FInMemoryBlock);
    ReserveOneMore(FInMemoryID);
    const int32_t previousID = FCurrentID;
    const bool previousModified = FModified;
    FInMemoryData->Append(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
    FInMemoryBlock.push_back(FInMemoryData->Count() - 1);
    FInMemoryID.push_back(id);
    FCurrentID = id;
    FModified = true;
    FInMemorySize += int64_t(Data.size());
    if (PhysicalIndex != nullptr)
        *PhysicalIndex = FCount + InMemoryCount() - 1;
    // Once the pending bytes pass the threshold, all of them are written out; on failure the
    // record just appended is removed again and the previous ID and modified flag come back.
    if (FInMemorySize > FFlushThreshold) {
        try {
            UpdateToFile(false, false);
        } catch (const std::exception& e) {
            // The file took nothing: this record is refused, the earlier ones
            // stay in memory and go out with the next attempt.
            FLastError = ExceptionMessage(e);
            FInMemorySize -= int64_t(Data.size());
            // Cuts the block list back to the block just appended.
            FInMemoryData->Truncate(FInMemoryBlock.back());
            FInMemoryBlock.pop_back();
            FInMemoryID.pop_back();
            FCurrentID = previousID;
            FModified = previousModified;
            return 0;
        }
    }
    return id;
}

bool TSynBigTable::Delete(int32_t ID, int32_t* PhysicalIndex)
{
    // A replacement record is reachable only through its old ID, so it cannot be deleted by its
    // own.
    if (!IsOpen() || IsDeleted(ID) || AliasTargetIndex(ID) >= 0)
        return false;
    const int32_t index = PhysicalIndexOf(ID);
    if (index < 0)
        return false;
    if (PhysicalIndex != nullptr)
        *PhysicalIndex = index;
    SortedInsert(FDeleted, ID);
    // Deleting an updated ID also marks its replacement deleted and drops the alias, so the
    // RecordCount sum stays right.
    if (int32_t a = AliasIndex(ID); a >= 0) {
        SortedInsert(FDeleted, FAliasReal[size_t(a)]);
        FAliasSource.erase(FAliasSource.begin() + a);
        FAliasReal.erase(FAliasReal.begin() + a);
        FAliasRealSorted.clear();
    }
    FModified = true;
    return true;
}

// Returns the ID of the record that now holds the bytes, or 0 on failure.
int32_t TSynBigTable::Update(int32_t ID, std::string_view Data, int32_t* PhysicalIndex)
{
    if (!IsOpen() || IsDeleted(ID) || AliasTargetIndex(ID) >= 0)
        return 0;
    const int32_t index = PhysicalIndexOf(ID);
    if (index < 0)
        return 0;
    // A record still in memory is replaced in place under its own ID; this is also the path for an
    // old ID whose replacement is still in memory, which returns the replacement's ID.
    if (index >= FCount) {
        // The old bytes stay where they are until the records go to the file.
        const size_t i = size_t(index - FCount);
        const int64_t old = int64_t(InMemory(i).size());
        FInMemoryData->Append(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
        FInMemoryBlock[i] = FInMemoryData->Count() - 1;
        FInMemorySize += int64_t(Data.size()) - old;
        FModified = true;
        if (PhysicalIndex != nullptr)
            *PhysicalIndex = index;
        return FInMemoryID[size_t(index - FCount)];
    }
    const int32_t a = AliasIndex(ID);
    if (a < 0) {
        // Make room first, so the alias cannot fail once the record is in.
        ReserveOneMore(FAliasSource);
        ReserveOneMore(FAliasReal);
    }
    // Room for the previous replacement's ID, which is marked deleted below when the ID was
    // already aliased.
    ReserveOneMore(FDeleted);
    const int32_t newID = Add(Data, 0, PhysicalIndex);
    if (newID == 0)
        return 0;
    // Example: ID 3 aliased to 8 and updated into new record 9: 8 becomes deleted and the alias
    // now points 3 to 9.
    if (a >= 0) {
        SortedInsert(FDeleted, FAliasReal[size_t(a)]);
        FAliasReal[size_t(a)] = newID;
    } else {
        auto it = std::lower_bound(FAliasSource.begin(), FAliasSource.end(), ID);
        FAliasReal.insert(FAliasReal.begin() + (it - FAliasSource.begin()), newID);
        FAliasSource.insert(it, ID);
    }
    FAliasRealSorted.clear();
    FModified = true;
    return newID;
}

// --------------------------------------------------------------- writing

void TSynBigTable::UpdateToFile(bool ForceFlush, bool DontReopen)
{
    // Runs only when something changed since the last write; the reader is closed because the file
    // below it changes.
    if (!IsOpen() || !FModified)
        return;
    CustomHeader(TSynBigTableCustomHeader::sbtBeforeWrite, nullptr);
    CloseReader();

    // Everything below may fail half way; the arrays are put back so the
    // records stay reachable in memory and the data area stays as it was.
    const int32_t oldCount = FCount;
    const bool oldForm = FOffsets64Bit;
    const std::vector<int32_t> oldDeleted = FDeleted;
    // Writing starts where the data area ends, over the old index and trailer.
    int64_t p = FCount == 0 ? 0 : EndOffset(FCount - 1);
    try {
        if (::lseek(FFileHandle, off_t(p), SEEK_SET) < 0)
            throw EWriteError(SystemError(SBlockTableCannotWrite, "Cannot write the frame file \"%s\". %s", FFileName));
        TFileBufferWriter writer(FFileHandle, WriterBufferSize);
        if (!FInMemoryID.empty()) {
            if (!FOffsets64Bit && p + FInMemorySize > Offsets32Limit) {
                FOffsets64.assign(FOffsets32.begin(), FOffsets32.end());
                for (auto& v : FOffsets64)
                    v = int64_t(uint32_t(v));
                FOffsets32.clear();
                FOffsets64Bit = true;
            }
            FIDs.reserve(FIDs.size() + FInMemoryID.size());
            (FOffsets64Bit ? FOffsets64.reserve(FOffsets64.size() + FInMemoryID.size())
                           : FOffsets32.reserve(FOffsets32.size() + FInMemoryID.size()));
            for (size_t i = 0; i < FInMemoryID.size(); ++i) {
                const int32_t id = FInMemoryID[i];
                // A record deleted before reaching the file is not written, and its ID leaves
                // FDeleted, since no record remains to mark.
                if (int32_t d = SortedPosition(FDeleted, id); d >= 0) {
                    FDeleted.erase(FDeleted.begin() + d);
                    continue;
                }
                const std::string_view bytes = InMemory(i);
                writer.WriteRaw(bytes.data(), int64_t(bytes.size()));
                p += int64_t(bytes.size());
                if (FOffsets64Bit)
                    FOffsets64.push_back(p);
                else
                    FOffsets32.push_back(int32_t(p));
                FIDs.push_back(id);
                ++FCount;
            }
        }
        // Flushing the data first makes the next Flush's count cover only the index bytes.
        writer.Flush();
        WriteIndexBlock(writer);
        const int64_t indexSize = writer.Flush();
        const uint32_t trailer[2] = {uint32_t(indexSize + 8), InternalMagic()};
        writer.WriteRaw(trailer, 8);
        writer.Flush();
        // Cuts off whatever a longer earlier index or trailer left behind the new trailer.
        if (::ftruncate(FFileHandle, off_t(p + indexSize + 8)) != 0)
            throw EWriteError(SystemError(SBlockTableCannotWrite, "Cannot write the frame file \"%s\". %s", FFileName));
        // The data reaches the disk only when the caller asks for ForceFlush.
        if (ForceFlush && ::fsync(FFileHandle) != 0)
            throw EWriteError(SystemError(SBlockTableCannotWrite, "Cannot write the frame file \"%s\". %s", FFileName));
    } catch (...) {
        // The in-memory records are not cleared until success, so restoring the file arrays to
        // their old length keeps every pending record reachable.
        FCount = oldCount;
        FIDs.resize(size_t(oldCount));
        if (oldForm == FOffsets64Bit) {
            FOffsets32.resize(oldForm ? 0 : size_t(oldCount));
            FOffsets64.resize(oldForm ? size_t(oldCount) : 0);
        } else {
            // When this attempt switched to 64-bit offsets, the old records' offsets are narrowed
            // back to the 32-bit form.
            FOffsets32.assign(FOffsets64.begin(), FOffsets64.begin() + oldCount);
            FOffsets64.clear();
            FOffsets64Bit = false;
        }
        FDeleted = oldDeleted;
        try {
            OpenReader();
        } catch (const std::exception&) {
            CloseReader();  // Get opens it again when it can
        }
        throw;
    }
    FInMemoryData->Recycle();
    FInMemoryBlock.clear();
    FInMemoryID.clear();
    FInMemorySize = 0;
    FModified = false;
    if (!DontReopen)
        OpenReader();
}

// The field order must match ReadIndex exactly; FAliasReal follows FAliasSource's order, not its
// own, so it is not written as sorted.
void TSynBigTable::WriteIndexBlock(TFileBufferWriter& W)
{
    W.WriteVarCardinal(uint32_t(FCount));
    W.WriteVarCardinal(uint32_t(FDeleted.size()));
    W.WriteVarCardinal(uint32_t(FAliasSource.size()));
    CustomHeader(TSynBigTableCustomHeader::sbtWrite, &W);
    W.WriteVarCardinal(uint32_t(FCurrentID));
    W.WriteVarUInt32Array(FIDs.data(), FCount, alSorted);
    W.WriteVarUInt32Array(FDeleted.data(), int32_t(FDeleted.size()), alSorted);
    W.WriteVarUInt32Array(FAliasSource.data(), int32_t(FAliasSource.size()), alSorted);
    W.WriteVarUInt32Array(FAliasReal.data(), int32_t(FAliasReal.size()), alVarUInt32);
    const uint8_t form = FOffsets64Bit ? 1 : 0;
    W.WriteRaw(&form, 1);
    if (FOffsets64Bit)
        W.WriteVarInt64Array(FOffsets64.data(), FCount, true);
    else
        W.WriteVarUInt32Array(FOffsets32.data(), FCount, alOffsetUInt);
}

}  // namespace glimora
