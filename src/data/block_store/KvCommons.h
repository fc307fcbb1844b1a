// Low-level tools of the big-table file: variable-length integers, arrays of
// 32-bit integers kept in ascending order, a buffered writer that stores
// integer arrays in a chunked layout, a reader that reads them back through
// mapped views of the file, and the file-mapping classes behind that reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace glimora {

GLIMORA_EXCEPTION(ESynException, Exception);
GLIMORA_EXCEPTION(EJclFileMappingError, Exception);
GLIMORA_EXCEPTION(EJclFileMappingViewError, Exception);

// ------------------------------------------------- variable-length integers
//
// Seven bits per byte, low bits first; a set top bit means another byte
// follows. The encoders return the position after what they wrote. The
// decoders take the end of the readable bytes and return the position after
// the value, or null when the bytes end first or the value does not fit.

constexpr int MaxVarCardinalBytes = 5;
constexpr int MaxVarInt64Bytes = 10;

uint8_t* EncodeVarCardinal(uint32_t Value, uint8_t* Dest);
const uint8_t* DecodeVarCardinal(const uint8_t* Source, const uint8_t* SourceEnd, uint32_t& Value);
// x > 0 as 2x - 1, x < 0 as -2x, 0 as 0, then as an unsigned var-int.
uint8_t* EncodeVarInteger(int32_t Value, uint8_t* Dest);
const uint8_t* DecodeVarInteger(const uint8_t* Source, const uint8_t* SourceEnd, int32_t& Value);
// The 64-bit pattern of Value, unsigned.
uint8_t* EncodeVarInt64(int64_t Value, uint8_t* Dest);
const uint8_t* DecodeVarInt64(const uint8_t* Source, const uint8_t* SourceEnd, int64_t& Value);

// ------------------------------------------------------ integer arrays
//
// Arrays of Int32 with a separate count: the vector's size is the array's
// length, Count the number of values in use (raises EListError when Count
// lies outside 0..size).

// Binary search in Values[0..HighIndex]; the index or -1.
int32_t SortedIntegerFind(const int32_t* Values, int32_t HighIndex, int32_t Value);
// -1 when present, else the index where Value belongs (0 when HighIndex < 0).
int32_t SortedIntegerLocate(const int32_t* Values, int32_t HighIndex, int32_t Value);
// -1 when present, else inserts Value in order and returns its index; the
// companion array gets a slot at the same index for the caller to fill.
int32_t SortedIntegerAdd(std::vector<int32_t>& Values, int32_t& Count, int32_t Value,
                         std::vector<int32_t>* Companion = nullptr);
// Inserts at Index (an index outside 0..Count appends) and returns the index
// used. A full array and its companion grow to Count + Count div 8 + 256.
int32_t IntegerArrayInsert(std::vector<int32_t>& Values, int32_t& Count, int32_t Value, int32_t Index,
                           std::vector<int32_t>* Companion = nullptr);
// Removes Values[Index] when Index < Count; the array keeps its length.
void IntegerArrayDelete(std::vector<int32_t>& Values, int32_t& Count, int32_t Index);
// False when NoDuplicates and Value is present; else appends it.
bool IntegerArrayAdd(std::vector<int32_t>& Values, int32_t& Count, int32_t Value, bool NoDuplicates);
// First match by linear search: its address, its index (-1) or whether there is one.
const int32_t* IntegerArrayScan(const int32_t* Values, int32_t Count, int32_t Value);
int32_t IntegerArrayScanIndex(const int32_t* Values, int32_t Count, int32_t Value);
bool IntegerArrayScanExists(const int32_t* Values, int32_t Count, int32_t Value);
// Copies Count values (growing Dest when shorter) and sorts them ascending.
void IntegerArraySortCopy(const int32_t* Source, int32_t Count, std::vector<int32_t>& Dest);
// Ascending, in place, over Values[Low..High].
void IntegerArrayQuickSort(int32_t* Values, int32_t Low, int32_t High);
// Values[i] := Start + i for i in 0..Count - 1.
void IntegerArrayFillIncreasing(int32_t* Values, int32_t Start, int32_t Count);

// -------------------------------------------------------------- files

// A 64-bit seek on a file descriptor; -1 when the system reports an error.
int64_t SeekFile64(int Handle, int64_t Offset, TSeekOrigin Origin);

// The unit of mapped-view offsets and sizes, read from the system once.
int32_t AllocationGranularity();

// The stored form of one integer array (the layout byte).
enum TArrayLayout : uint8_t {
    alRaw = 0,         // u32 values, no chunks
    alVarUInt32 = 1,   // chunks of unsigned var-ints
    alVarInt32 = 2,    // chunks of signed var-ints
    alSorted = 3,      // chunks in the sorted form
    alOffsetUInt = 4,  // first value, common difference or unsigned differences
    alOffsetInt = 5,   // the same with signed differences
};

class TFileBufferWriter {
public:
    static constexpr int32_t MaxBufferSize = 4194304;

    // Writes through its own stream over the handle, which stays the caller's.
    explicit TFileBufferWriter(int FileHandle, int32_t BufferSize = 65536);
    // Writes to Stream, which it does not own.
    explicit TFileBufferWriter(TStream* Stream, int32_t BufferSize = 65536);
    // Writes the buffer out; call Flush first to see a write error.
    ~TFileBufferWriter();
    TFileBufferWriter(const TFileBufferWriter&) = delete;
    TFileBufferWriter& operator=(const TFileBufferWriter&) = delete;

    void WriteRaw(const void* Data, int64_t Count);
    void WriteVarCardinal(uint32_t Value);
    // The stream of one array. Sorted data whose steps exceed what the
    // sorted form holds (65535) is stored as plain unsigned var-ints
    // instead, with that layout byte; unsorted data in the sorted layout
    // raises ESynException "WriteVarUInt32Array: data not sorted" before
    // anything is written.
    void WriteVarUInt32Array(const int32_t* Values, int32_t Count, TArrayLayout Layout);
    // Offsets: the first value, then the common step or the steps as
    // unsigned var-ints; values that do not ascend by steps below 2^32 are
    // stored in the plain 64-bit form instead.
    void WriteVarInt64Array(const int64_t* Values, int32_t Count, bool Offsets);
    // Writes the buffer out and returns the bytes written since the last Flush.
    int64_t Flush();
    int32_t BufferSize() const { return int32_t(FBuffer.size()); }

private:
    void WriteBuffer();
    void EnsureFree(int32_t n);
    template <class Encode>
    void WriteChunks(int32_t Count, Encode encode);

    std::unique_ptr<TStream> FOwned;
    TStream* FStream;
    std::vector<uint8_t> FBuffer;
    int32_t FPos = 0;
    int64_t FTotal = 0;
};

class TCustomFileMapping;

// One mapped view of a file mapping; a stream over the view's memory that
// never grows. Registered with its mapping, which frees the views it still
// holds when it goes.
class TFileMappingView : public TStream {
public:
    // Offset is rounded down to the allocation granularity; Size 0 maps up
    // to the end of the file.
    TFileMappingView(TCustomFileMapping* FileMap, int64_t Size, int64_t Offset);
    ~TFileMappingView() override;
    TFileMappingView(const TFileMappingView&) = delete;
    TFileMappingView& operator=(const TFileMappingView&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FSize; }

    uint8_t* Memory() const { return FMemory; }
    int64_t Offset() const { return FOffset; }
    TCustomFileMapping* FileMapping() const { return FFileMapping; }

private:
    friend class TCustomFileMapping;
    TCustomFileMapping* FFileMapping;
    void* FMapBase = nullptr;
    size_t FMapLength = 0;
    uint8_t* FMemory = nullptr;
    int64_t FOffset = 0;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

class TCustomFileMapping {
public:
    virtual ~TCustomFileMapping();
    TCustomFileMapping(const TCustomFileMapping&) = delete;
    TCustomFileMapping& operator=(const TCustomFileMapping&) = delete;

    int Handle() const { return FHandle; }
    bool Existed() const { return FExisted; }
    const std::string& Name() const { return FName; }
    bool ReadOnly() const { return FReadOnly; }
    int64_t Size() const { return FSize; }
    int32_t ViewCount() const { return int32_t(FViews.size()); }
    TFileMappingView* View(int32_t Index) const { return FViews.at(size_t(Index)); }
    int64_t RoundViewOffset(int64_t Offset) const;

protected:
    TCustomFileMapping() = default;
    int FHandle = -1;
    bool FExisted = false;
    std::string FName;
    bool FReadOnly = true;
    int64_t FSize = 0;

private:
    friend class TFileMappingView;
    void AddView(TFileMappingView* View) { FViews.push_back(View); }
    void RemoveView(TFileMappingView* View);
    std::vector<TFileMappingView*> FViews;
};

// An unnamed mapping of an open file; keeps its own duplicate of the handle.
class TFileMapping : public TCustomFileMapping {
public:
    // MaximumSize 0 maps the whole file. A read-only mapping cannot be
    // larger than the file; a read-write one grows the file to its size.
    TFileMapping(int FileHandle, int64_t MaximumSize, bool ReadOnly);
    ~TFileMapping() override;
};

// Reads a file through at most two mapped views of ViewMultiple allocation
// units each.
class TMapBuffer {
public:
    TMapBuffer(int FileHandle, int32_t ViewMultiple, bool ReadOnly);
    ~TMapBuffer();
    TMapBuffer(const TMapBuffer&) = delete;
    TMapBuffer& operator=(const TMapBuffer&) = delete;

    int64_t Read(void* Buffer, int64_t Count);
    int64_t Position = 0;
    int64_t FileSize() const { return FFileSize; }
    int32_t ViewSize() const { return FViewSize; }
    bool ReadOnly() const { return FReadOnly; }

private:
    bool LoadWindow();

    std::unique_ptr<TFileMapping> FMapping;  // none for an empty file
    int64_t FFileSize = 0;
    int32_t FViewSize = 0;
    int64_t FWindowStart = 0;
    int32_t FWindowLength = 0;
    bool FReadOnly;
    TFileMappingView* FCurrent = nullptr;
};

class TFileBufferReader {
public:
    static constexpr int32_t ViewMultiple = 512;

    void OpenFromHandle(int FileHandle);
    void Close();
    // False for a negative offset or one beyond the file's end.
    bool Seek(int64_t Offset);
    int64_t Position() const { return FPosition; }
    int64_t FileSize() const { return FMap ? FMap->FileSize() : 0; }
    // The bytes actually read (0 past the end or for an empty file).
    int64_t ReadRaw(void* Buffer, int64_t Count);
    // Raises ESynException "TFileBufferReader: invalid content" when the
    // file ends inside the value or it does not fit 32 bits.
    uint32_t ReadVarCardinal();
    int64_t ReadVarInt64();
    // A u32 length and that many bytes; the bytes stay valid until the next
    // read. A negative length or one past the file's end raises.
    const uint8_t* ReadChunk(int32_t& Length);
    // One array stream into Values (grown when shorter); returns its count.
    // A count above MaxCount (-1: the file's size in bytes, which no index of
    // the big-table file can exceed) and every inconsistency raise
    // ESynException "TFileBufferReader: invalid content" before anything
    // is allocated from the count.
    int32_t ReadCardinalArray(std::vector<int32_t>& Values, int64_t MaxCount = -1);
    int32_t ReadInt64Array(std::vector<int64_t>& Values, int64_t MaxCount = -1);

private:
    [[noreturn]] static void Invalid();
    int32_t ReadCount(int64_t MaxCount);
    // One var-int of at most MaxBytes bytes, taken byte by byte from the file.
    template <class T, int MaxBytes>
    T ReadVar(const uint8_t* (*Decode)(const uint8_t*, const uint8_t*, T&));

    int64_t FPosition = 0;
    std::unique_ptr<TMapBuffer> FMap;
    std::vector<uint8_t> FChunk;
};

}  // namespace glimora
