/*
 * Stores numbered byte records in one file: a data area of concatenated record bytes, then an
 * index block, then an 8-byte trailer holding the index size plus eight and a magic number.
 * TSynBigTable keeps the index in memory as sorted IDs, end offsets, deleted IDs and alias pairs.
 * It queues new records in memory and writes them, with a rewritten index, in UpdateToFile when
 * the pending bytes pass the flush threshold, at the latest when the table is destroyed. The
 * writer and reader classes give the var-int and chunked array forms, which WriteIndexBlock and
 * ReadIndex must use in the same order. Updating a stored record adds a new copy and an alias from
 * the old ID to it.
 */
#include "data/KvBigTable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace glimora {

// ============================================================================
// Stand-in for the shared variable-length integer and file buffer routines:
// only what the big-table file needs, in the same stored forms. Replace it by
// the shared unit once that exists.
// ============================================================================
namespace kvstandin {

// The tag byte written after each non-empty array count; ReadCardinalArray accepts only
// wkVarUInt32, wkSorted and wkOffsetU and refuses any other tag.
enum TArrayLayout : uint8_t { wkUInt32 = 0, wkVarUInt32 = 1, wkVarInt32 = 2, wkSorted = 3, wkOffsetU = 4, wkOffsetI = 5 };

class EInvalidContent : public Exception {
public:
    EInvalidContent() : Exception("TFileBufferReader: invalid content") {}
};

// Seven bits per byte, lowest group first, high bit set on every byte but the last: 300 becomes
// 0xAC 0x02. A 64-bit value takes at most 10 bytes; p must have that room, and the return points
// past the last byte.
uint8_t* PutVarUInt64(uint8_t* p, uint64_t v)
{
    while (v >= 0x80) {
        *p++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *p++ = uint8_t(v);
    return p;
}

// memcpy allows targets at any alignment inside the byte buffer.
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Collects output in a fixed buffer and hands it to the handle stream when full; FTotal counts
// bytes handed over since the last Flush, which is how UpdateToFile measures the index size.
class TFileBufferWriter {
public:
    TFileBufferWriter(int FileHandle, int32_t BufferSize) : FStream(FileHandle), FBuffer(size_t(BufferSize)) {}

    // A block that does not fit empties the buffer first; one bigger than the whole buffer then
    // goes straight to the stream, still counted in FTotal.
    void WriteRaw(const void* Data, int64_t Count)
    {
        if (Count <= 0)
            return;
        if (FPos + Count > int64_t(FBuffer.size())) {
            WriteBuffer();
            if (Count > int64_t(FBuffer.size())) {
                FStream.WriteBuffer(Data, Count);
                FTotal += Count;
                return;
            }
        }
        std::memcpy(FBuffer.data() + FPos, Data, size_t(Count));
        FPos += Count;
    }

    // Room(16) covers the longest var-int (10 bytes), so PutVarUInt64 never writes past the
    // buffer.
    void WriteVarCardinal(uint32_t Value)
    {
        Room(16);
        FPos = PutVarUInt64(FBuffer.data() + FPos, Value) - FBuffer.data();
    }

    // Writes the count, then, for a non-empty array, the layout byte and the values in
    // length-prefixed chunks. wkSorted throws on a descending pair and falls back to wkVarUInt32
    // when any gap exceeds 65535, as its escape form stores gaps in 16 bits.
    void WriteVarUInt32Array(const int32_t* Values, int32_t Count, TArrayLayout Layout)
    {
        if (Layout == wkSorted)
            for (int32_t i = 1; i < Count; ++i) {
                if (uint32_t(Values[i]) < uint32_t(Values[i - 1]))
                    throw Exception("WriteVarUInt32Array: data not sorted");
                if (uint32_t(Values[i]) - uint32_t(Values[i - 1]) > 65535)
                    Layout = wkVarUInt32;  // beyond the sorted form: plain var-ints read back the same
            }
        WriteVarCardinal(uint32_t(Count));
        if (Count == 0)
            return;
        Room(16);
        FBuffer[size_t(FPos++)] = Layout;
        int32_t i = 0;
        // wkOffsetU stores the first value, then a common difference: when every step is the same
        // positive amount, e.g. 100, 150, 200 written as 100 then 50, nothing more follows.
        if (Layout == wkOffsetU) {
            WriteVarCardinal(uint32_t(Values[0]));
            if (Count == 1)
                return;
            uint32_t d = uint32_t(Values[1]) - uint32_t(Values[0]);
            for (int32_t k = 2; k < Count && d != 0; ++k)
                if (uint32_t(Values[k]) - uint32_t(Values[k - 1]) != d)
                    d = 0;
            // A difference that is zero, varies, or reads as negative in 32 bits is written as 0,
            // which tells the reader that delta chunks follow from the second value on.
            if (int32_t(d) <= 0)
                d = 0;
            WriteVarCardinal(d);
            if (d != 0)
                return;
            i = 1;
        }
        // Each chunk reserves four bytes for its length, filled in when the chunk closes. Filling
        // stops 32 bytes short of the buffer end, room for any single entry, and an unfinished
        // array flushes the buffer so the next chunk starts at its front.
        while (i < Count) {
            Room(32 + 8);
            const int64_t lengthAt = FPos;
            FPos += 4;
            const int64_t limit = int64_t(FBuffer.size()) - 32;
            uint8_t* p = FBuffer.data() + FPos;
            uint8_t* end = FBuffer.data() + limit;
            // Sorted chunk: the first value in four raw bytes, then one entry per gap. A step of
            // one is byte 1; runs of three or more are 255 plus a count byte, or 254 plus a 16-bit
            // count. Gaps 2..253 are one byte, any other gap is 0 plus a 16-bit gap. Example: 10,
            // 11, 12, 13, 20 gives 10 in four bytes, then 255 3, then 7.
            if (Layout == wkSorted) {
                PutU32(p, uint32_t(Values[i]));
                p += 4;
                ++i;
                while (i < Count && p < end) {
                    uint32_t d = uint32_t(Values[i]) - uint32_t(Values[i - 1]);
                    if (d == 1) {
                        int32_t run = 1;
                        // Runs are capped at 65535 so the count fits the 16-bit form.
                        while (i + run < Count && run < 65535 && uint32_t(Values[i + run]) - uint32_t(Values[i + run - 1]) == 1)
                            ++run;
                        if (run < 3) {
                            for (int32_t k = 0; k < run; ++k)
                                *p++ = 1;
                        } else if (run <= 255) {
                            *p++ = 255;
                            *p++ = uint8_t(run);
                        } else {
                            *p++ = 254;
                            PutU16(p, uint16_t(run));
                            p += 2;
                        }
                        i += run;
                    } else if (d >= 1 && d <= 253) {
                        *p++ = uint8_t(d);
                        ++i;
                    } else {
                        *p++ = 0;
                        PutU16(p, uint16_t(d));
                        p += 2;
                        ++i;
                    }
                }
            } else {
                // wkVarUInt32 stores each value and wkOffsetU the difference from the one before,
                // both as var-ints of at most five bytes.
                while (i < Count && p < end) {
                    uint32_t v = Layout == wkOffsetU ? uint32_t(Values[i]) - uint32_t(Values[i - 1]) : uint32_t(Values[i]);
                    p = PutVarUInt64(p, v);
                    ++i;
                }
            }
            const int64_t newPos = p - FBuffer.data();
            // The length counts the bytes after the four-byte prefix; ReadChunk refuses a zero
            // length, so every chunk holds at least one entry.
            PutU32(FBuffer.data() + lengthAt, uint32_t(newPos - FPos));
            FPos = newPos;
            if (i < Count)
                WriteBuffer();
        }
    }

    // The same count, flag and chunk forms for 64-bit values. With Offsets set, the first value
    // goes as a 64-bit var-int, then a common difference taken on the low 32 bits; delta chunks
    // follow only when that difference is 0.
    void WriteVarInt64Array(const int64_t* Values, int32_t Count, bool Offsets)
    {
        WriteVarCardinal(uint32_t(Count));
        if (Count == 0)
            return;
        Room(16);
        FBuffer[size_t(FPos++)] = Offsets ? 1 : 0;
        int32_t i = 0;
        if (Offsets) {
            Room(16);
            FPos = PutVarUInt64(FBuffer.data() + FPos, uint64_t(Values[0])) - FBuffer.data();
            uint32_t d = Count > 1 ? uint32_t(Values[1]) - uint32_t(Values[0]) : 0;
            for (int32_t k = 2; k < Count && d != 0; ++k)
                if (uint32_t(Values[k]) - uint32_t(Values[k - 1]) != d)
                    d = 0;
            if (int32_t(d) <= 0)
                d = 0;
            WriteVarCardinal(d);
            // With a single value the difference written is 0, and the reader stops after it
            // because the count is 1.
            if (d != 0 || Count == 1)
                return;
            i = 1;
        }
        while (i < Count) {
            Room(32 + 8);
            const int64_t lengthAt = FPos;
            FPos += 4;
            uint8_t* p = FBuffer.data() + FPos;
            uint8_t* end = FBuffer.data() + int64_t(FBuffer.size()) - 32;
            for (; i < Count && p < end; ++i)
                p = PutVarUInt64(p, Offsets ? uint64_t(uint32_t(Values[i]) - uint32_t(Values[i - 1])) : uint64_t(Values[i]));
            const int64_t newPos = p - FBuffer.data();
            PutU32(FBuffer.data() + lengthAt, uint32_t(newPos - FPos));
            FPos = newPos;
            if (i < Count)
                WriteBuffer();
        }
    }

    // Returns the bytes handed to the stream since the previous Flush and restarts that count.
    int64_t Flush()
    {
        WriteBuffer();
        int64_t result = FTotal;
        FTotal = 0;
        return result;
    }

private:
    // Flushes when fewer than Bytes are free; callers ask for at most 40, well under
    // WriterBufferSize.
    void Room(int64_t Bytes)
    {
        if (int64_t(FBuffer.size()) - FPos < Bytes)
            WriteBuffer();
    }
    void WriteBuffer()
    {
        if (FPos > 0)
            FStream.WriteBuffer(FBuffer.data(), FPos);
        FTotal += FPos;
        FPos = 0;
    }

    THandleStream FStream;
    std::vector<uint8_t> FBuffer;
    int64_t FPos = 0;
    int64_t FTotal = 0;
};

// Reads with pread: nothing is mapped, so a file cut short by someone else
// gives short reads rather than faults.
class TFileBufferReader {
public:
    // The size is taken once here. Bytes written through the same handle later lie beyond FSize
    // and stay out of reach until a new reader is opened, which is why the table reopens it after
    // each write.
    void OpenFromHandle(int FileHandle)
    {
        FHandle = FileHandle;
        off_t size = ::lseek(FileHandle, 0, SEEK_END);
        FSize = size < 0 ? 0 : int64_t(size);
        FPosition = 0;
    }
    // Only forgets the handle; the table owns and closes the descriptor.
    void Close() { FHandle = -1; }
    bool Seek(int64_t Offset)
    {
        if (Offset < 0 || Offset > FSize)
            return false;
        FPosition = Offset;
        return true;
    }
    // Loops until Count bytes are read, retrying on EINTR and stopping at end of file or on
    // another error. The position advances by what was read, and the return tells the caller
    // whether it got everything.
    int64_t ReadRaw(void* Buffer, int64_t Count)
    {
        int64_t done = 0;
        auto* p = static_cast<uint8_t*>(Buffer);
        while (done < Count) {
            ssize_t r = ::pread(FHandle, p + done, size_t(Count - done), off_t(FPosition + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            done += r;
        }
        FPosition += done;
        return done;
    }
    // MaxBytes bounds the groups read: 5 for 32-bit values, 10 for 64-bit; a longer or cut-off
    // var-int throws EInvalidContent.
    uint64_t ReadVarUInt64(int MaxBytes)
    {
        uint64_t v = 0;
        for (int shift = 0, n = 0; n < MaxBytes; ++n, shift += 7) {
            uint8_t b = 0;
            if (ReadRaw(&b, 1) != 1)
                throw EInvalidContent();
            v |= uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return v;
        }
        throw EInvalidContent();
    }
    // A fifth group can carry up to 35 bits; the cast keeps the low 32.
    uint32_t ReadVarCardinal() { return uint32_t(ReadVarUInt64(5)); }

    // Reads what WriteVarUInt32Array wrote and returns the count; an empty array leaves Values
    // untouched and returns 0. Malformed content throws EInvalidContent rather than returning a
    // short count.
    int32_t ReadCardinalArray(std::vector<int32_t>& Values)
    {
        const uint32_t count = ReadVarCardinal();
        if (count == 0)
            return 0;
        // Refuses a count outside int32 or above the bytes left in the file before Values is
        // allocated.
        if (count > uint32_t(std::numeric_limits<int32_t>::max()) || int64_t(count) > FSize - FPosition)
            throw EInvalidContent();
        uint8_t layout = 0;
        if (ReadRaw(&layout, 1) != 1)
            throw EInvalidContent();
        Values.assign(count, 0);
        uint32_t i = 0;
        // With a nonzero difference the progression is rebuilt from the first value; with 0,
        // deltas are read from chunks starting at the second slot, as the writer put them.
        if (layout == wkOffsetU) {
            Values[0] = int32_t(ReadVarCardinal());
            if (count == 1)
                return 1;
            uint32_t d = ReadVarCardinal();
            if (d != 0) {
                for (i = 1; i < count; ++i)
                    Values[i] = int32_t(uint32_t(Values[i - 1]) + d);
                return int32_t(count);
            }
            i = 1;
        } else if (layout != wkVarUInt32 && layout != wkSorted) {
            throw EInvalidContent();
        }
        while (i < count) {
            std::vector<uint8_t> chunk = ReadChunk();
            const uint8_t* p = chunk.data();
            const uint8_t* end = p + chunk.size();
            // byte throws past the chunk end, u16 is little-endian, and var accepts at most five
            // groups, so no entry can read past its own chunk.
            auto byte = [&]() -> uint8_t {
                if (p >= end)
                    throw EInvalidContent();
                return *p++;
            };
            auto u16 = [&]() -> uint32_t { uint32_t lo = byte(); return lo | uint32_t(byte()) << 8; };
            auto var = [&]() -> uint32_t {
                uint32_t v = 0;
                for (int shift = 0; shift < 35; shift += 7) {
                    uint8_t b = byte();
                    v |= uint32_t(b & 0x7F) << shift;
                    if ((b & 0x80) == 0)
                        return v;
                }
                throw EInvalidContent();
            };
            if (layout == wkSorted) {
                // The chunk's first value, in four little-endian bytes.
                uint32_t first = byte();
                first |= uint32_t(byte()) << 8;
                first |= uint32_t(byte()) << 16;
                first |= uint32_t(byte()) << 24;
                Values[i++] = int32_t(first);
                while (p < end) {
                    uint8_t b = byte();
                    uint32_t run = 1, d = b;
                    if (b == 255) {
                        run = byte();
                        d = 1;
                    } else if (b == 254) {
                        run = u16();
                        d = 1;
                    } else if (b == 0) {
                        d = u16();
                    }
                    // A run longer than the slots left is refused, so Values is never written past
                    // count.
                    if (run > count - i)
                        throw EInvalidContent();
                    for (uint32_t k = 0; k < run; ++k, ++i)
                        Values[i] = int32_t(uint32_t(Values[i - 1]) + d);
                }
            } else {
                while (p < end) {
                    if (i >= count)
                        throw EInvalidContent();
                    uint32_t v = var();
                    Values[i] = layout == wkOffsetU ? int32_t(uint32_t(Values[i - 1]) + v) : int32_t(v);
                    ++i;
                }
            }
        }
        return int32_t(count);
    }

    // Mirror of WriteVarInt64Array: with flag 1, the first value is a 64-bit var-int and then the
    // difference; delta chunks follow only when that difference is 0 and count is above 1.
    int32_t ReadInt64Array(std::vector<int64_t>& Values)
    {
        const uint32_t count = ReadVarCardinal();
        if (count == 0)
            return 0;
        if (count > uint32_t(std::numeric_limits<int32_t>::max()) || int64_t(count) > FSize - FPosition)
            throw EInvalidContent();
        uint8_t flag = 0;
        if (ReadRaw(&flag, 1) != 1 || flag > 1)
            throw EInvalidContent();
        Values.assign(count, 0);
        uint32_t i = 0;
        if (flag == 1) {
            Values[0] = int64_t(ReadVarUInt64(10));
            uint32_t d = ReadVarCardinal();
            if (d != 0 || count == 1) {
                for (i = 1; i < count; ++i)
                    Values[i] = Values[i - 1] + d;
                return int32_t(count);
            }
            i = 1;
        }
        while (i < count) {
            std::vector<uint8_t> chunk = ReadChunk();
            size_t at = 0;
            while (at < chunk.size()) {
                if (i >= count)
                    throw EInvalidContent();
                uint64_t v = 0;
                // Var-int decoded inside the chunk; more than ten groups (shift past 63) is
                // refused.
                for (int shift = 0;; shift += 7) {
                    if (at >= chunk.size() || shift > 63)
                        throw EInvalidContent();
                    uint8_t b = chunk[at++];
                    v |= uint64_t(b & 0x7F) << shift;
                    if ((b & 0x80) == 0)
                        break;
                }
                Values[i] = flag == 1 ? Values[i - 1] + int64_t(v) : int64_t(v);
                ++i;
            }
        }
        return int32_t(count);
    }

private:
    // Reads the 4-byte length and then that many bytes; a zero length, or one longer than the
    // bytes left, throws.
    std::vector<uint8_t> ReadChunk()
    {
        uint32_t length = 0;
        if (ReadRaw(&length, 4) != 4 || length == 0 || int64_t(length) > FSize - FPosition)
            throw EInvalidContent();
        std::vector<uint8_t> chunk(length);
        if (ReadRaw(chunk.data(), length) != int64_t(length))
            throw EInvalidContent();
        return chunk;
    }

    int FHandle = -1;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

}  // namespace kvstandin

using namespace kvstandin;

namespace {

// Buffer size of the writer UpdateToFile uses for records and index.
constexpr int32_t WriterBufferSize = 65536;
constexpr int64_t Offsets32Limit = 0x40000000;  // the data area stays 32-bit up to 1 GiB

bool SortedContains(const std::vector<int32_t>& Values, int32_t Value)
{
    return std::binary_search(Values.begin(), Values.end(), Value);
}

// Index of Value in the sorted vector, or -1 when absent.
int32_t SortedPosition(const std::vector<int32_t>& Values, int32_t Value)
{
    auto it = std::lower_bound(Values.begin(), Values.end(), Value);
    return it != Values.end() && *it == Value ? int32_t(it - Values.begin()) : -1;
}

// Keeps the vector sorted and free of duplicates: a value already present is not added again.
void SortedInsert(std::vector<int32_t>& Values, int32_t Value)
{
    auto it = std::lower_bound(Values.begin(), Values.end(), Value);
    if (it == Values.end() || *it != Value)
        Values.insert(it, Value);
}

// Equal neighbours also fail, so duplicate IDs in a read index are refused.
bool StrictlyAscending(const std::vector<int32_t>& Values)
{
    for (size_t i = 1; i < Values.size(); ++i)
        if (Values[i] <= Values[i - 1])
            return false;
    return true;
}

// Reads errno, so it must be called right after the failing system call, before anything else can
// change errno.
std::string SystemError(const char* What, const std::string& FileName)
{
    return Format("%s \"%s\". %s", {What, FileName, std::strerror(errno)});
}

}  // namespace

// Opening failures are not thrown: LoadFromFile records them in FLastError and leaves the file
// closed.
TSynBigTable::TSynBigTable(const std::string& FileName, uint32_t FileOpenMode)
    : FFileName(FileName), FFileOpenMode(FileOpenMode)
{
    LoadFromFile();
}

// Writes pending records without reopening the reader, which is closed right after.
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
    // Returns every index array and the pending records to those of an empty table; the file and
    // reader are left alone.
    FCount = 0;
    FCurrentID = 0;
    FInMemorySize = 0;
    FInMemoryData.clear();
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
    // Setting -1 makes a second call do nothing.
    FFileHandle = -1;
}

// A new reader takes the file size as it is now.
void TSynBigTable::OpenReader()
{
    CloseReader();
    FReader = std::make_unique<TBigTableReader>();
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
    FLastError.clear();

    // Created if missing, with mode 0600; O_CLOEXEC keeps the descriptor out of child processes.
    int fd = ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        FLastError = SystemError("Cannot open the block table", FFileName);
        return;
    }
    // Opened without sharing: a second table on the same file, in this
    // process or another, would overwrite this one's index.
    if (FFileOpenMode == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        FLastError = SystemError("The block table is in use", FFileName);
        ::close(fd);
        return;
    }
    FFileHandle = fd;
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 16) {
        // Missing or too short to hold a trailer: start an empty table.
        if (size != 0 && ::ftruncate(fd, 0) != 0) {
            // On failure the table stays closed, with the reason in FLastError.
            FLastError = SystemError("Cannot create the block table", FFileName);
            CloseFile();
        }
        return;
    }
    // ReadIndex returning false and the reader throwing both end in a closed, empty table.
    bool valid = false;
    try {
        OpenReader();
        valid = ReadIndex(int64_t(size));
    } catch (const std::exception&) {
        valid = false;
    }
    if (!valid) {
        CloseReader();
        CloseFile();
        ResetArrays();
        FLastError = Format("The block table \"%s\" is damaged", {FFileName});
    }
}

// Parses the index from the trailer back: trailer[0] is the index size plus eight, so the index
// starts at FileSize minus it. Example: a 1000-byte file with trailer[0] = 48 has its index at
// 952, leaving at most 952 bytes of data. The field order must match WriteIndexBlock.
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
    // Deleted IDs and aliases refer to stored records, so neither count may exceed count.
    if (count > uint32_t(std::numeric_limits<int32_t>::max()) || deleted > count || aliases > count)
        return false;
    // sbtRead comes right after the three counts, where WriteIndexBlock raises sbtWrite.
    CustomHeader(TSynBigTableCustomHeader::sbtRead, nullptr);
    // With no stored records the rest of the index is not read, so FCurrentID stays 0.
    if (count == 0) {
        CustomHeader(TSynBigTableCustomHeader::sbtAfterRead, nullptr);
        return true;
    }
    const uint32_t currentID = FReader->ReadVarCardinal();
    if (currentID == 0 || currentID > uint32_t(std::numeric_limits<int32_t>::max()))
        return false;
    if (FReader->ReadCardinalArray(FIDs) != int32_t(count) || FReader->ReadCardinalArray(FDeleted) != int32_t(deleted) ||
        FReader->ReadCardinalArray(FAliasSource) != int32_t(aliases) ||
        FReader->ReadCardinalArray(FAliasReal) != int32_t(aliases))
        return false;
    uint8_t form = 0;
    if (FReader->ReadRaw(&form, 1) != 1 || form > 1)
        return false;
    FOffsets64Bit = form == 1;
    if (FOffsets64Bit) {
        if (FReader->ReadInt64Array(FOffsets64) != int32_t(count))
            return false;
    } else if (FReader->ReadCardinalArray(FOffsets32) != int32_t(count)) {
        return false;
    }
    // The resize calls keep each array at its read count and empty the offsets array of the unused
    // form.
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
    // End offsets must not decrease and the last must not pass the index start; each record starts
    // at the previous end, so this bounds every record.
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

// Hook raised at sbtRead, sbtAfterRead, sbtBeforeWrite and sbtWrite; this one does nothing and
// returns 0.
int32_t TSynBigTable::CustomHeader(TSynBigTableCustomHeader, TBigTableWriter*) { return 0; }

void TSynBigTable::Clear()
{
    // Deletes the file and reopens it, which creates an empty one; pending records are dropped
    // without being written.
    CloseReader();
    CloseFile();
    DeleteFile(FFileName);
    LoadFromFile();
}

// --------------------------------------------------------------- lookups

int64_t TSynBigTable::EndOffset(int32_t Index) const
{
    // Offset just past the record at physical Index; its start is the previous record's end, or 0
    // for the first. 32-bit entries are read as unsigned.
    return FOffsets64Bit ? FOffsets64[size_t(Index)] : int64_t(uint32_t(FOffsets32[size_t(Index)]));
}

bool TSynBigTable::IsDeleted(int32_t ID) const
{
    // The front check skips the binary search for IDs below the smallest deleted one.
    return !FDeleted.empty() && FDeleted.front() <= ID && SortedContains(FDeleted, ID);
}

int32_t TSynBigTable::AliasIndex(int32_t ID) const
{
    return FAliasSource.empty() ? -1 : SortedPosition(FAliasSource, ID);
}

// Finds the alias whose new copy is ID. FAliasRealSorted caches (new ID, alias index) pairs and is
// rebuilt only when its size differs from FAliasReal, so any change that keeps the size, such as a
// retargeted alias, must clear it.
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
    // (ID, -1) sorts before every pair with that ID, so lower_bound lands on its first pair.
    auto it = std::lower_bound(FAliasRealSorted.begin(), FAliasRealSorted.end(), std::make_pair(ID, int32_t(-1)));
    return it != FAliasRealSorted.end() && it->first == ID ? it->second : -1;
}

// Physical indexes number stored records 0..FCount-1 and pending ones from FCount on. An aliased
// ID is followed once to its newest copy, e.g. ID 5 aliased to 9 resolves to 9's position.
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

int32_t TSynBigTable::RecordCount() const
{
    if (!IsOpen())
        return 0;
    // An updated record fills two physical slots, the old copy and the new one, so each alias is
    // subtracted once. Example: 3 stored, ID 2 updated into pending ID 4: 3 + 1 - 0 - 1 = 3.
    return FCount + InMemoryCount() - DeletedCount() - AliasCount();
}

// Maps a physical index to its ID, or 0 outside the range; with HandleAliases, a new copy reports
// the ID it replaced.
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

// Live IDs in physical order: deleted IDs and the old copies of updated records are skipped, and
// new copies appear under the old ID. Example: stored 1, 2, 3 with 2 updated into 4 gives 1, 3, 2.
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

// Builds the full ID list on each call; Index counts live records only.
int32_t TSynBigTable::GetLiveID(int32_t Index) const
{
    std::vector<int32_t> ids = GetAllIDs();
    return Index >= 0 && size_t(Index) < ids.size() ? ids[size_t(Index)] : 0;
}

// Reads follow the alias, so the old ID of an updated record returns its newest bytes. A short
// read clears Data and returns false.
bool TSynBigTable::Get(int32_t ID, std::string& Data)
{
    Data.clear();
    if (!IsOpen() || ID < 1 || IsDeleted(ID))
        return false;
    const int32_t index = PhysicalIndexOf(ID);
    if (index < 0)
        return false;
    if (index >= FCount) {
        Data = FInMemoryData[size_t(index - FCount)];
        return true;
    }
    const int64_t start = index == 0 ? 0 : EndOffset(index - 1);
    const int64_t length = EndOffset(index) - start;
    // The reader is missing after a failed reopen in UpdateToFile.
    if (!FReader)
        OpenReader();
    Data.resize(size_t(length));
    if (length > 0 && (!FReader->Seek(start) || FReader->ReadRaw(Data.data(), length) != length)) {
        Data.clear();
        return false;
    }
    return true;
}

// --------------------------------------------------------------- changes

int32_t TSynBigTable::Add(std::string_view Data, int32_t ForcedID, int32_t* PhysicalIndex)
{
    if (!IsOpen())
        return 0;
    int32_t id;
    if (ForcedID != 0) {
        // An ID equal to the last one would give two records the same ID.
        if (ForcedID <= FCurrentID)
            return 0;
        id = ForcedID;
    } else {
        // The ID counter is exhausted, so nothing more can be added.
        if (FCurrentID == std::numeric_limits<int32_t>::max())
            return 0;
        id = FCurrentID + 1;
    }
    // Capacity first, so the two appends below cannot leave the parallel vectors at different
    // lengths.
    FInMemoryData.reserve(FInMemoryData.size() + 1);
    FInMemoryID.reserve(FInMemoryID.size() + 1);
    const int32_t previousID = FCurrentID;
    const bool previousModified = FModified;
    FInMemoryData.emplace_back(Data);
    FInMemoryID.push_back(id);
    FCurrentID = id;
    FModified = true;
    FInMemorySize += int64_t(Data.size());
    // Pending records follow the FCount stored ones.
    if (PhysicalIndex != nullptr)
        *PhysicalIndex = FCount + InMemoryCount() - 1;
    // Passing FFlushThreshold writes every pending record and a new index at once.
    if (FInMemorySize > FFlushThreshold) {
        try {
            UpdateToFile(false, false);
        } catch (const std::exception& e) {
            // The file took nothing: this record is refused, the earlier ones
            // stay in memory and go out with the next attempt.
            FLastError = e.what();
            FInMemorySize -= int64_t(FInMemoryData.back().size());
            FInMemoryData.pop_back();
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
    // New copies of updated records are refused; they are deleted through their old ID. Deleting
    // that old ID also marks its newest copy deleted and drops the alias, so both slots leave
    // RecordCount.
    if (!IsOpen() || IsDeleted(ID) || AliasTargetIndex(ID) >= 0)
        return false;
    const int32_t index = PhysicalIndexOf(ID);
    if (index < 0)
        return false;
    if (PhysicalIndex != nullptr)
        *PhysicalIndex = index;
    SortedInsert(FDeleted, ID);
    if (int32_t a = AliasIndex(ID); a >= 0) {
        SortedInsert(FDeleted, FAliasReal[size_t(a)]);
        FAliasSource.erase(FAliasSource.begin() + a);
        FAliasReal.erase(FAliasReal.begin() + a);
        // Alias positions have shifted, so the cached sorted view is stale.
        FAliasRealSorted.clear();
    }
    FModified = true;
    return true;
}

int32_t TSynBigTable::Update(int32_t ID, std::string_view Data, int32_t* PhysicalIndex)
{
    // A pending record is overwritten in place and keeps its ID. A stored one gets a new copy
    // through Add, under a fresh ID with an alias from ID to it; a further update marks the
    // previous copy deleted and retargets the alias. Example: stored 5 updated gives 9 with alias
    // 5 to 9, and updated again gives 10 with 9 deleted. Returns the new ID, or 0 when refused.
    if (!IsOpen() || IsDeleted(ID) || AliasTargetIndex(ID) >= 0)
        return 0;
    const int32_t index = PhysicalIndexOf(ID);
    if (index < 0)
        return 0;
    if (index >= FCount) {
        std::string& stored = FInMemoryData[size_t(index - FCount)];
        FInMemorySize += int64_t(Data.size()) - int64_t(stored.size());
        stored.assign(Data);
        FModified = true;
        if (PhysicalIndex != nullptr)
            *PhysicalIndex = index;
        return FInMemoryID[size_t(index - FCount)];
    }
    const int32_t a = AliasIndex(ID);
    if (a < 0) {
        // Make room first, so the alias cannot fail once the record is in.
        FAliasSource.reserve(FAliasSource.size() + 1);
        FAliasReal.reserve(FAliasReal.size() + 1);
    }
    // Room for the SortedInsert below.
    FDeleted.reserve(FDeleted.size() + 1);
    const int32_t newID = Add(Data, 0, PhysicalIndex);
    // A refused Add has restored its own state, and the alias arrays are still untouched.
    if (newID == 0)
        return 0;
    if (a >= 0) {
        SortedInsert(FDeleted, FAliasReal[size_t(a)]);
        FAliasReal[size_t(a)] = newID;
    } else {
        // FAliasReal stays parallel to FAliasSource: both get the new entry at the same sorted
        // position.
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
    // Appends pending records at the end of the data area, over the old index, then writes the new
    // index and trailer and cuts the file at their end.
    if (!IsOpen() || !FModified)
        return;
    CustomHeader(TSynBigTableCustomHeader::sbtBeforeWrite, nullptr);
    // The reader's cached size would miss the new bytes; it is reopened at the end.
    CloseReader();

    // Everything below may fail half way; the arrays are put back so the
    // records stay reachable in memory and the data area stays as it was.
    const int32_t oldCount = FCount;
    const bool oldForm = FOffsets64Bit;
    const std::vector<int32_t> oldDeleted = FDeleted;
    int64_t p = FCount == 0 ? 0 : EndOffset(FCount - 1);
    try {
        if (::lseek(FFileHandle, off_t(p), SEEK_SET) < 0)
            throw EWriteError(SystemError("Cannot write the block table", FFileName));
        TFileBufferWriter writer(FFileHandle, WriterBufferSize);
        if (!FInMemoryData.empty()) {
            // The switch happens before any record is written: once the data would pass
            // Offsets32Limit, every stored end offset moves to the 64-bit form.
            if (!FOffsets64Bit && p + FInMemorySize > Offsets32Limit) {
                FOffsets64.assign(FOffsets32.begin(), FOffsets32.end());
                for (auto& v : FOffsets64)
                    v = int64_t(uint32_t(v));
                FOffsets32.clear();
                FOffsets64Bit = true;
            }
            // Reserved so the appends inside the loop do not need to allocate half way.
            FIDs.reserve(FIDs.size() + FInMemoryData.size());
            (FOffsets64Bit ? FOffsets64.reserve(FOffsets64.size() + FInMemoryData.size())
                           : FOffsets32.reserve(FOffsets32.size() + FInMemoryData.size()));
            for (size_t i = 0; i < FInMemoryData.size(); ++i) {
                const int32_t id = FInMemoryID[i];
                // A pending record deleted before the flush is never written, and its deleted
                // entry goes with it.
                if (int32_t d = SortedPosition(FDeleted, id); d >= 0) {
                    FDeleted.erase(FDeleted.begin() + d);
                    continue;
                }
                const std::string& bytes = FInMemoryData[i];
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
        // This Flush closes the data bytes, so the next one counts only the index.
        writer.Flush();
        WriteIndexBlock(writer);
        const int64_t indexSize = writer.Flush();
        // trailer[0] covers both index and trailer, which is how ReadIndex finds the index start.
        const uint32_t trailer[2] = {uint32_t(indexSize + 8), InternalMagic()};
        writer.WriteRaw(trailer, 8);
        writer.Flush();
        // Cuts off what remains of an older, longer index.
        if (::ftruncate(FFileHandle, off_t(p + indexSize + 8)) != 0)
            throw EWriteError(SystemError("Cannot write the block table", FFileName));
        // Only ForceFlush waits for the bytes to reach the disk.
        if (ForceFlush && ::fsync(FFileHandle) != 0)
            throw EWriteError(SystemError("Cannot write the block table", FFileName));
    } catch (...) {
        // The arrays go back to their old sizes; a switch to the 64-bit form is undone by
        // narrowing the first oldCount offsets, all below Offsets32Limit. Pending records stay for
        // the next attempt.
        FCount = oldCount;
        FIDs.resize(size_t(oldCount));
        if (oldForm == FOffsets64Bit) {
            FOffsets32.resize(oldForm ? 0 : size_t(oldCount));
            FOffsets64.resize(oldForm ? size_t(oldCount) : 0);
        } else {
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
    // Pending records are dropped only after the whole write succeeded.
    FInMemoryData.clear();
    FInMemoryID.clear();
    FInMemorySize = 0;
    FModified = false;
    // DontReopen spares the destructor a reader it would close right away.
    if (!DontReopen)
        OpenReader();
}

void TSynBigTable::WriteIndexBlock(TBigTableWriter& W)
{
    // Field order is what ReadIndex expects: the three counts, the custom header, the current ID,
    // the ID, deleted and alias-source arrays in sorted form, the alias targets (parallel to the
    // sources, so unsorted), the form byte and the end offsets.
    W.WriteVarCardinal(uint32_t(FCount));
    W.WriteVarCardinal(uint32_t(FDeleted.size()));
    W.WriteVarCardinal(uint32_t(FAliasSource.size()));
    CustomHeader(TSynBigTableCustomHeader::sbtWrite, &W);
    W.WriteVarCardinal(uint32_t(FCurrentID));
    W.WriteVarUInt32Array(FIDs.data(), FCount, wkSorted);
    W.WriteVarUInt32Array(FDeleted.data(), int32_t(FDeleted.size()), wkSorted);
    W.WriteVarUInt32Array(FAliasSource.data(), int32_t(FAliasSource.size()), wkSorted);
    W.WriteVarUInt32Array(FAliasReal.data(), int32_t(FAliasReal.size()), wkVarUInt32);
    const uint8_t form = FOffsets64Bit ? 1 : 0;
    W.WriteRaw(&form, 1);
    if (FOffsets64Bit)
        W.WriteVarInt64Array(FOffsets64.data(), FCount, true);
    else
        W.WriteVarUInt32Array(FOffsets32.data(), FCount, wkOffsetU);
}

}  // namespace glimora
