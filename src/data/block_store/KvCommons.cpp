/*
 * Provides the encoding and file I/O that the table file rests on: variable-length integers,
 * helpers for int32 arrays that carry their logical length in a separate count, a buffered writer
 * that packs integer arrays into length-prefixed chunks, memory-mapped file views, and a reader
 * that walks a file through mapped windows and decodes those arrays back. Writer and reader mirror
 * each other: each array is a var-int count, a layout or flag byte, for the offset forms a first
 * value and a shared step, then chunks of encoded values. The reader treats any inconsistency as
 * damage and raises through Invalid. A mapping owns its views; each view registers on creation and
 * unregisters when deleted.
 */
#include "data/block_store/KvCommons.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace glimora {

// ------------------------------------------------- variable-length integers

namespace {

// Seven bits per byte, lowest first, with the high bit set on every byte but the last. Example:
// 300 gives 0xAC (44 with the continuation bit) and then 0x02.
inline uint8_t* EncodeVarU64(uint64_t v, uint8_t* d)
{
    while (v > 0x7F) {
        *d++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *d++ = uint8_t(v);
    return d;
}

// At most maxBytes bytes, and no bits above maxBits.
inline const uint8_t* DecodeVarU64(const uint8_t* s, const uint8_t* end, uint64_t& v, int maxBytes, int maxBits)
{
    // A null Source fails at once, so a failed decode can be chained into the next without checks
    // between.
    uint64_t r = 0;
    for (int i = 0; i < maxBytes; ++i) {
        if (s == nullptr || s >= end)
            return nullptr;
        uint8_t b = *s++;
        int shift = 7 * i;
        uint64_t part = uint64_t(b & 0x7F);
        // Once a byte reaches past maxBits, only its low maxBits - shift bits may be set. Example:
        // with maxBits 32 the fifth byte has shift 28, so it may carry only 4 bits.
        if (shift + 7 > maxBits && (part >> (maxBits - shift)) != 0)
            return nullptr;
        r |= part << shift;
        if ((b & 0x80) == 0) {
            v = r;
            return s;
        }
    }
    // maxBytes bytes all had the continuation bit set, so the value never ended.
    return nullptr;
}

}  // namespace

// Plain unsigned form; a 32-bit value takes at most five bytes.
uint8_t* EncodeVarCardinal(uint32_t Value, uint8_t* Dest) { return EncodeVarU64(Value, Dest); }

const uint8_t* DecodeVarCardinal(const uint8_t* Source, const uint8_t* SourceEnd, uint32_t& Value)
{
    uint64_t v;
    // The 32-bit limit rejects a fifth byte that would set bits above bit 31.
    const uint8_t* r = DecodeVarU64(Source, SourceEnd, v, MaxVarCardinalBytes, 32);
    if (r)
        Value = uint32_t(v);
    return r;
}

// The mapped value of the smallest Int32 is 2^32; it is written with the
// fifth byte's 33rd bit so that it reads back instead of wrapping to 0.
uint8_t* EncodeVarInteger(int32_t Value, uint8_t* Dest)
{
    int64_t x = Value;
    // Positive x maps to 2x - 1 (odd), zero and negative x to -2x (even): 1 gives 1, -1 gives 2, 2
    // gives 3. The arithmetic is done in int64, so 2 * x cannot overflow.
    uint64_t v = x > 0 ? uint64_t(2 * x - 1) : uint64_t(-2 * x);
    return EncodeVarU64(v, Dest);
}

const uint8_t* DecodeVarInteger(const uint8_t* Source, const uint8_t* SourceEnd, int32_t& Value)
{
    uint64_t v;
    // 33 bits, so that the mapped value of the smallest Int32, 2^32, is accepted.
    const uint8_t* r = DecodeVarU64(Source, SourceEnd, v, MaxVarCardinalBytes, 33);
    if (!r)
        return nullptr;
    // Undoes the mapping: odd 3 gives (3 >> 1) + 1 = 2, even 2 gives -1. A 33-bit value such as
    // 2^32 + 1 would map to 2^31 + 1, which the range check rejects.
    int64_t x = (v & 1) ? int64_t(v >> 1) + 1 : -int64_t(v >> 1);
    if (x > std::numeric_limits<int32_t>::max() || x < std::numeric_limits<int32_t>::min())
        return nullptr;
    Value = int32_t(x);
    return r;
}

// No sign mapping: a negative value is written as its unsigned bit pattern and so takes the full
// ten bytes that 64 bits need.
uint8_t* EncodeVarInt64(int64_t Value, uint8_t* Dest) { return EncodeVarU64(uint64_t(Value), Dest); }

const uint8_t* DecodeVarInt64(const uint8_t* Source, const uint8_t* SourceEnd, int64_t& Value)
{
    uint64_t v;
    const uint8_t* r = DecodeVarU64(Source, SourceEnd, v, MaxVarInt64Bytes, 64);
    if (r)
        Value = int64_t(v);
    return r;
}

// ------------------------------------------------------ integer arrays

namespace {

void CheckCount(const std::vector<int32_t>& Values, int32_t Count)
{
    // Values may be longer than Count (the slack Grow adds); Count must lie within it.
    if (Count < 0 || size_t(Count) > Values.size())
        TList::Error(Count);
}

void Grow(std::vector<int32_t>& Values, int32_t Count, std::vector<int32_t>* Companion)
{
    // Grows only when the array is full, by an eighth plus 256 slots: a count of 1024 grows the
    // vector to 1408.
    if (size_t(Count) == Values.size())
        Values.resize(size_t(Count) + size_t(Count) / 8 + 256);
    // The companion is kept at least as long as Values, so an insert can shift both in step.
    if (Companion && Companion->size() < Values.size())
        Companion->resize(Values.size());
}

}  // namespace

int32_t SortedIntegerFind(const int32_t* Values, int32_t HighIndex, int32_t Value)
{
    // Binary search over Values[0..HighIndex], inclusive; HighIndex -1 stands for an empty array
    // and yields -1.
    int32_t lo = 0, hi = HighIndex;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (Values[mid] == Value)
            return mid;
        if (Values[mid] < Value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Where Value would be inserted to keep the order, or -1 when it is already there. Example: in [2,
// 5, 9], 6 lands at index 2.
int32_t SortedIntegerLocate(const int32_t* Values, int32_t HighIndex, int32_t Value)
{
    int32_t lo = 0, hi = HighIndex;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (Values[mid] == Value)
            return -1;
        if (Values[mid] < Value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return lo;
}

int32_t SortedIntegerAdd(std::vector<int32_t>& Values, int32_t& Count, int32_t Value, std::vector<int32_t>* Companion)
{
    CheckCount(Values, Count);
    // Duplicates are refused with -1, so the array stays strictly increasing. The companion entry
    // at the returned index still holds the value moved up; the caller must write it.
    int32_t at = SortedIntegerLocate(Values.data(), Count - 1, Value);
    if (at < 0)
        return -1;
    return IntegerArrayInsert(Values, Count, Value, at, Companion);
}

int32_t IntegerArrayInsert(std::vector<int32_t>& Values, int32_t& Count, int32_t Value, int32_t Index,
                           std::vector<int32_t>* Companion)
{
    CheckCount(Values, Count);
    // Growing first guarantees that slot Count exists for the shift below.
    Grow(Values, Count, Companion);
    if (Index < 0 || Index > Count)
        Index = Count;
    std::copy_backward(Values.begin() + Index, Values.begin() + Count, Values.begin() + Count + 1);
    if (Companion)
        std::copy_backward(Companion->begin() + Index, Companion->begin() + Count, Companion->begin() + Count + 1);
    Values[size_t(Index)] = Value;
    ++Count;
    return Index;
}

void IntegerArrayDelete(std::vector<int32_t>& Values, int32_t& Count, int32_t Index)
{
    CheckCount(Values, Count);
    if (Index < 0 || Index >= Count)
        return;
    // The vector keeps its size; only Count drops, and the last old slot keeps a stale copy.
    std::copy(Values.begin() + Index + 1, Values.begin() + Count, Values.begin() + Index);
    --Count;
}

bool IntegerArrayAdd(std::vector<int32_t>& Values, int32_t& Count, int32_t Value, bool NoDuplicates)
{
    CheckCount(Values, Count);
    // The duplicate check is a linear scan over Count entries.
    if (NoDuplicates && IntegerArrayScanExists(Values.data(), Count, Value))
        return false;
    Grow(Values, Count, nullptr);
    Values[size_t(Count++)] = Value;
    return true;
}

const int32_t* IntegerArrayScan(const int32_t* Values, int32_t Count, int32_t Value)
{
    // Null both for no match and for an empty or negative count.
    if (Count <= 0)
        return nullptr;
    const int32_t* end = Values + Count;
    const int32_t* p = std::find(Values, end, Value);
    return p == end ? nullptr : p;
}

int32_t IntegerArrayScanIndex(const int32_t* Values, int32_t Count, int32_t Value)
{
    const int32_t* p = IntegerArrayScan(Values, Count, Value);
    return p ? int32_t(p - Values) : -1;
}

bool IntegerArrayScanExists(const int32_t* Values, int32_t Count, int32_t Value)
{
    return IntegerArrayScan(Values, Count, Value) != nullptr;
}

void IntegerArraySortCopy(const int32_t* Source, int32_t Count, std::vector<int32_t>& Dest)
{
    if (Count <= 0)
        return;
    // Dest only ever grows; entries past Count keep whatever they held. A count of zero or less
    // leaves Dest untouched.
    if (Dest.size() < size_t(Count))
        Dest.resize(size_t(Count));
    std::copy(Source, Source + Count, Dest.begin());
    IntegerArrayQuickSort(Dest.data(), 0, Count - 1);
}

void IntegerArrayQuickSort(int32_t* Values, int32_t Low, int32_t High)
{
    // Hoare partitions around the middle element; recursing into the smaller
    // side keeps the depth logarithmic whatever the input.
    while (Low < High) {
        int32_t i = Low, j = High;
        const int32_t pivot = Values[Low + (High - Low) / 2];
        // Both scans stop at a value equal to the pivot, so they cannot run past the range; equal
        // values are swapped too, which keeps the split balanced on runs of duplicates. When the
        // loop ends, [Low..j] holds values no greater and [i..High] values no smaller than the
        // pivot.
        while (i <= j) {
            while (Values[i] < pivot)
                ++i;
            while (Values[j] > pivot)
                --j;
            if (i <= j)
                std::swap(Values[i++], Values[j--]);
        }
        if (j - Low < High - i) {
            IntegerArrayQuickSort(Values, Low, j);
            Low = i;
        } else {
            IntegerArrayQuickSort(Values, i, High);
            High = j;
        }
    }
}

void IntegerArrayFillIncreasing(int32_t* Values, int32_t Start, int32_t Count)
{
    for (int32_t i = 0; i < Count; ++i)
        Values[i] = int32_t(uint32_t(Start) + uint32_t(i));
}

// -------------------------------------------------------------- files

int64_t SeekFile64(int Handle, int64_t Offset, TSeekOrigin Origin)
{
    // Any origin other than soBeginning or soCurrent seeks from the end.
    int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(Handle, off_t(Offset), whence);
    return r < 0 ? -1 : int64_t(r);
}

int32_t AllocationGranularity()
{
    // Views keep the 64 KiB unit the design's figures assume (32 MiB views);
    // mapped offsets only need to be page-aligned, which 64 KiB is wherever
    // pages are not larger.
    static const int32_t granularity = [] {
        long page = ::sysconf(_SC_PAGESIZE);
        // Falls back to 4096 when sysconf fails; a page size above 64 KiB wins over the default.
        return int32_t(std::max<long>(65536, page > 0 ? page : 4096));
    }();
    return granularity;
}

// ------------------------------------------------------- TFileBufferWriter

TFileBufferWriter::TFileBufferWriter(int FileHandle, int32_t BufferSize)
    : FOwned(std::make_unique<THandleStream>(FileHandle)),
      FStream(FOwned.get()),
      FBuffer(size_t(std::clamp(BufferSize, 256, MaxBufferSize)))
{
}

// The stream is borrowed, not owned: only the handle constructor wraps its handle in a stream the
// writer keeps.
TFileBufferWriter::TFileBufferWriter(TStream* Stream, int32_t BufferSize)
    : FStream(Stream), FBuffer(size_t(std::clamp(BufferSize, 256, MaxBufferSize)))
{
}

TFileBufferWriter::~TFileBufferWriter()
{
    try {
        // Bytes still buffered are written here, but a failure is lost; call Flush before
        // destruction to see it.
        WriteBuffer();
    } catch (const std::exception&) {
        // Nothing can be raised from here; Flush reports to callers that ask.
    }
}

void TFileBufferWriter::WriteBuffer()
{
    // A null stream raises only when there are bytes to write.
    if (FPos > 0) {
        if (!FStream)
            throw EWriteError("Stream write error");
        FStream->WriteBuffer(FBuffer.data(), FPos);
        FTotal += FPos;
        FPos = 0;
    }
}

// Returns the bytes handed to the stream since the last Flush, including the ones just written,
// and restarts the count: three writes of 100 bytes, then Flush, gives 300.
int64_t TFileBufferWriter::Flush()
{
    WriteBuffer();
    int64_t r = FTotal;
    FTotal = 0;
    return r;
}

void TFileBufferWriter::EnsureFree(int32_t n)
{
    // The buffer is emptied when fewer than n bytes are free; n larger than the buffer cannot be
    // satisfied.
    if (BufferSize() - FPos < n)
        WriteBuffer();
}

void TFileBufferWriter::WriteRaw(const void* Data, int64_t Count)
{
    if (Count <= 0)
        return;
    // Pending bytes go out first, so a large block written straight to the stream still lands
    // after them.
    if (FPos + Count > BufferSize())
        WriteBuffer();
    // Data larger than the buffer bypasses it. Example with a 256-byte buffer: at position 200,
    // 100 bytes flush the buffer and are copied to its start; 1000 bytes go straight to the
    // stream.
    if (Count > BufferSize()) {
        if (!FStream)
            throw EWriteError("Stream write error");
        FStream->WriteBuffer(Data, Count);
        FTotal += Count;
        return;
    }
    std::memcpy(FBuffer.data() + FPos, Data, size_t(Count));
    FPos += int32_t(Count);
}

void TFileBufferWriter::WriteVarCardinal(uint32_t Value)
{
    // Sixteen bytes is more than the five a 32-bit var-int can take.
    EnsureFree(16);
    FPos = int32_t(EncodeVarCardinal(Value, FBuffer.data() + FPos) - FBuffer.data());
}

// Chunks of encoded values: a u32 length, then values until 32 bytes short of
// the buffer's end (no value takes more). encode(dest, chunkStart) encodes
// the next value and returns the new end, or null when none is left.
template <class Encode>
void TFileBufferWriter::WriteChunks(int32_t Count, Encode encode)
{
    // Count only decides whether anything is written at all; encode decides when the values end.
    if (Count <= 0)
        return;
    for (;;) {
        // Room for the chunk's length prefix and the 32-byte margin at least; when it is lacking,
        // the buffer is written out and the chunk starts at its beginning.
        EnsureFree(32 + 4 + 8);
        uint8_t* chunk = FBuffer.data() + FPos;
        uint8_t* const start = chunk + 4;
        // Values start only below this limit, and none takes more than 32 bytes, so an encode
        // never runs past the buffer.
        uint8_t* const limit = FBuffer.data() + BufferSize() - 32;
        bool more = true;
        uint8_t* p = start;
        while (p < limit) {
            // chunkStart is true only for the first value of each chunk, which the sorted layout
            // writes in full.
            uint8_t* q = encode(p, p == start);
            if (!q) {
                more = false;
                break;
            }
            p = q;
        }
        // The length counts payload bytes only, not the four-byte prefix; memcpy writes it in host
        // byte order at a possibly unaligned spot.
        uint32_t len = uint32_t(p - start);
        std::memcpy(chunk, &len, 4);
        FPos = int32_t(p - FBuffer.data());
        if (!more)
            return;
        // A full chunk goes out and the loop opens the next one at the start of the buffer.
        WriteBuffer();
    }
}

void TFileBufferWriter::WriteVarUInt32Array(const int32_t* Values, int32_t Count, TArrayLayout Layout)
{
    // Sorted input is checked for order throughout; any gap above 65535, more than the sorted
    // form's two-byte gap can hold, demotes the layout to plain var-ints.
    if (Count > 0 && Layout == alSorted) {
        for (int32_t i = 1; i < Count; ++i) {
            int64_t d = int64_t(Values[i]) - Values[i - 1];
            if (d < 0)
                throw ESynException("WriteVarUInt32Array: data not sorted");
            if (d > 65535)
                Layout = alVarUInt32;  // beyond the sorted form; checking on for order
        }
    }
    // Layouts are numbered up to alOffsetInt; anything beyond raises.
    if (Layout > alOffsetInt)
        throw ESynException("WriteVarUInt32Array: invalid layout");
    // An empty array is the count alone, with no layout byte; ReadCardinalArray stops at a zero
    // count to match.
    WriteVarCardinal(uint32_t(Count < 0 ? 0 : Count));
    if (Count <= 0)
        return;
    EnsureFree(1);
    FBuffer[size_t(FPos++)] = Layout;

    int32_t i = 0;
    uint32_t prev = 0;
    // The offset forms write the first value whole, then a common step. When every step is the
    // same and positive, the step alone follows and nothing else: [10, 20, 30, 40] is written as
    // 10, 10. A step of 0 means the differences follow in chunks.
    if (Layout == alOffsetUInt || Layout == alOffsetInt) {
        WriteVarCardinal(uint32_t(Values[0]));
        // A single value needs no step; the reader does not read one either.
        if (Count == 1)
            return;
        int64_t d = int64_t(Values[1]) - Values[0];
        for (int32_t k = 2; k < Count && d > 0; ++k)
            if (int64_t(Values[k]) - Values[k - 1] != d)
                d = 0;
        WriteVarCardinal(d > 0 ? uint32_t(d) : 0);
        if (d > 0)
            return;
        i = 1;
        prev = uint32_t(Values[0]);
    }

    switch (Layout) {
    case alRaw:
        // Raw values are copied as many as fit per pass, four bytes each in host order, with no
        // chunk framing.
        while (i < Count) {
            EnsureFree(32);
            int32_t n = std::min(Count - i, (BufferSize() - FPos) / 4);
            std::memcpy(FBuffer.data() + FPos, Values + i, size_t(n) * 4);
            FPos += n * 4;
            i += n;
        }
        break;
    case alVarUInt32:
        WriteChunks(Count - i, [&](uint8_t* p, bool) -> uint8_t* {
            return i < Count ? EncodeVarCardinal(uint32_t(Values[i++]), p) : nullptr;
        });
        break;
    case alVarInt32:
        WriteChunks(Count - i, [&](uint8_t* p, bool) -> uint8_t* {
            return i < Count ? EncodeVarInteger(Values[i++], p) : nullptr;
        });
        break;
    case alOffsetUInt:
        // Differences wrap modulo 2^32, so a falling value still encodes, though as a large
        // number.
        WriteChunks(Count - i, [&](uint8_t* p, bool) -> uint8_t* {
            if (i >= Count)
                return nullptr;
            uint32_t v = uint32_t(Values[i++]);
            uint8_t* r = EncodeVarCardinal(v - prev, p);
            prev = v;
            return r;
        });
        break;
    case alOffsetInt:
        // The signed difference is zigzag-coded, so a small step down stays small: 100 then 98
        // gives -2, written as 4 in one byte.
        WriteChunks(Count - i, [&](uint8_t* p, bool) -> uint8_t* {
            if (i >= Count)
                return nullptr;
            uint32_t v = uint32_t(Values[i++]);
            uint8_t* r = EncodeVarInteger(int32_t(v - prev), p);
            prev = v;
            return r;
        });
        break;
    case alSorted: {
        // Each chunk starts with an absolute u32 value.
        WriteChunks(Count, [&](uint8_t* p, bool chunkStart) -> uint8_t* {
            if (i >= Count)
                return nullptr;
            if (chunkStart) {
                std::memcpy(p, &Values[i], 4);
                prev = uint32_t(Values[i++]);
                return p + 4;
            }
            uint32_t d = uint32_t(Values[i]) - prev;
            // Runs of three or more gaps of 1 become a marker and a count: 0xFF with one count
            // byte up to 255, 0xFE with two bytes up to 65535. Example: after 4, the values 5, 6,
            // 7, 8 are written as FF 04.
            if (d == 1) {
                int32_t j = i + 1;
                while (j < Count && j - i < 65535 && uint32_t(Values[j]) - uint32_t(Values[j - 1]) == 1)
                    ++j;
                int32_t n = j - i;
                if (n >= 3) {
                    if (n <= 255) {
                        *p++ = 0xFF;
                        *p++ = uint8_t(n);
                    } else {
                        *p++ = 0xFE;
                        *p++ = uint8_t(n);
                        *p++ = uint8_t(n >> 8);
                    }
                    i = j;
                    prev = uint32_t(Values[i - 1]);
                    return p;
                }
            }
            // Gaps from 1 to 253 take one byte. Gaps of 0, 254 and above take a 0 byte plus two
            // little-endian bytes, since 0xFE and 0xFF are the run markers; gaps above 65535 never
            // reach here because the layout was demoted.
            if (d >= 1 && d <= 253)
                *p++ = uint8_t(d);
            else {
                *p++ = 0;
                *p++ = uint8_t(d);
                *p++ = uint8_t(d >> 8);
            }
            prev = uint32_t(Values[i++]);
            return p;
        });
        break;
    }
    }
}

void TFileBufferWriter::WriteVarInt64Array(const int64_t* Values, int32_t Count, bool Offsets)
{
    // The offset form needs steps that never go down and fit in 32 bits; otherwise every value is
    // written whole.
    if (Offsets)
        for (int32_t k = 1; k < Count; ++k) {
            int64_t d = Values[k] - Values[k - 1];
            if (d < 0 || d > int64_t(std::numeric_limits<uint32_t>::max()))
                Offsets = false;
        }
    WriteVarCardinal(uint32_t(Count < 0 ? 0 : Count));
    if (Count <= 0)
        return;
    EnsureFree(1);
    // The flag byte tells the reader which form follows: 1 for offsets, 0 for whole values.
    FBuffer[size_t(FPos++)] = Offsets ? 1 : 0;
    int32_t i = 0;
    if (Offsets) {
        EnsureFree(16);
        FPos = int32_t(EncodeVarInt64(Values[0], FBuffer.data() + FPos) - FBuffer.data());
        // Same shortcut as the 32-bit offsets: [0, 4096, 8192] is written as 0 and 4096 alone. A
        // single value always gets step 0, which the reader requires.
        int64_t d = Count > 1 ? Values[1] - Values[0] : 0;
        for (int32_t k = 2; k < Count && d > 0; ++k)
            if (Values[k] - Values[k - 1] != d)
                d = 0;
        WriteVarCardinal(d > 0 ? uint32_t(d) : 0);
        if (d > 0)
            return;
        i = 1;
        // Each difference is taken from the original values, not from a running total, so every
        // one is exact.
        WriteChunks(Count - i, [&](uint8_t* p, bool) -> uint8_t* {
            if (i >= Count)
                return nullptr;
            uint8_t* r = EncodeVarCardinal(uint32_t(Values[i] - Values[i - 1]), p);
            ++i;
            return r;
        });
        return;
    }
    // Whole values are not sign-mapped, so each negative one takes ten bytes.
    WriteChunks(Count, [&](uint8_t* p, bool) -> uint8_t* {
        return i < Count ? EncodeVarInt64(Values[i++], p) : nullptr;
    });
}

// --------------------------------------------------------- file mappings

TCustomFileMapping::~TCustomFileMapping()
{
    // Each delete removes the view from FViews through RemoveView, so the loop ends.
    while (!FViews.empty())
        delete FViews.back();  // each view unregisters itself
}

void TCustomFileMapping::RemoveView(TFileMappingView* View)
{
    auto it = std::find(FViews.begin(), FViews.end(), View);
    if (it != FViews.end())
        FViews.erase(it);
}

int64_t TCustomFileMapping::RoundViewOffset(int64_t Offset) const
{
    const int64_t g = AllocationGranularity();
    // Rounds down to the granularity: with 64 KiB, offset 70000 becomes 65536.
    return Offset / g * g;
}

TFileMapping::TFileMapping(int FileHandle, int64_t MaximumSize, bool ReadOnly)
{
    struct stat st {};
    if (FileHandle < 0 || ::fstat(FileHandle, &st) != 0)
        throw EJclFileMappingError("Invalid file handle");
    FReadOnly = ReadOnly;
    // The size defaults to the file's current size. An empty file cannot be mapped, so TMapBuffer
    // creates no mapping for one.
    int64_t size = MaximumSize > 0 ? MaximumSize : int64_t(st.st_size);
    if (size <= 0 || (ReadOnly && size > st.st_size))
        throw EJclFileMappingError("Failed to create FileMapping");
    // A writable mapping larger than the file grows the file to that size.
    if (!ReadOnly && size > st.st_size && ::ftruncate(FileHandle, off_t(size)) != 0)
        throw EJclFileMappingError("Failed to create FileMapping");
    // The mapping keeps its own close-on-exec duplicate of the descriptor, so the caller's handle
    // can be closed on its own.
    FHandle = ::fcntl(FileHandle, F_DUPFD_CLOEXEC, 0);
    if (FHandle < 0)
        throw EJclFileMappingError("Failed to create FileMapping");
    FSize = size;
}

TFileMapping::~TFileMapping()
{
    // Views first: they unmap through this mapping.
    while (ViewCount() > 0)
        delete View(ViewCount() - 1);
    if (FHandle >= 0)
        ::close(FHandle);
}

TFileMappingView::TFileMappingView(TCustomFileMapping* FileMap, int64_t Size, int64_t Offset) : FFileMapping(FileMap)
{
    if (!FileMap)
        throw EJclFileMappingViewError("FileMap argument of TJclFileMappingView constructor cannot be nil");
    if (Offset < 0 || Size < 0)
        throw EJclFileMappingViewError("Failed to create FileMappingView");
    // The view starts at the offset rounded down to the granularity; Memory and Offset refer to
    // that base, not to the offset asked for, and Size counts from the base.
    int64_t base = FileMap->RoundViewOffset(Offset);
    if (Size == 0) {
        struct stat st {};
        if (::fstat(FileMap->Handle(), &st) != 0)
            throw EJclFileMappingViewError("Failed to obtain size of file");
        // A size of 0 maps from the base to the file's current end.
        Size = int64_t(st.st_size) - base;
        if (Size <= 0)
            throw EJclFileMappingViewError("Failed to create FileMappingView");
    }
    if (base + Size > FileMap->Size())
        throw EJclFileMappingViewError("Failed to create FileMappingView");
    int prot = FileMap->ReadOnly() ? PROT_READ : PROT_READ | PROT_WRITE;
    // MAP_SHARED, so writes through a writable view reach the file.
    void* p = ::mmap(nullptr, size_t(Size), prot, MAP_SHARED, FileMap->Handle(), off_t(base));
    if (p == MAP_FAILED)
        throw EJclFileMappingViewError("Failed to create FileMappingView");
    FMapBase = p;
    FMapLength = size_t(Size);
    FMemory = static_cast<uint8_t*>(p);
    FOffset = base;
    FSize = Size;
    // The view registers only after mmap succeeds, so a failed constructor leaves nothing in the
    // mapping's list.
    FileMap->AddView(this);
}

TFileMappingView::~TFileMappingView()
{
    if (FMapBase)
        ::munmap(FMapBase, FMapLength);
    if (FFileMapping)
        FFileMapping->RemoveView(this);
}

int64_t TFileMappingView::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition >= FSize)
        return 0;
    // Reads are clipped at the view's end; 0 means the position has reached it.
    int64_t n = std::min(Count, FSize - FPosition);
    std::memcpy(Buffer, FMemory + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TFileMappingView::Write(const void* Buffer, int64_t Count)
{
    // A read-only mapping takes no bytes: 0 is returned and the position stays.
    if (Count <= 0 || FPosition >= FSize || FFileMapping->ReadOnly())
        return 0;
    int64_t n = std::min(Count, FSize - FPosition);
    std::memcpy(FMemory + FPosition, Buffer, size_t(n));
    FPosition += n;
    return n;
}

int64_t TFileMappingView::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FSize;
    int64_t p = base + Offset;
    // The end itself is a valid position; anything outside [0, FSize] returns -1 and leaves the
    // position alone.
    if (p < 0 || p > FSize)
        return -1;
    FPosition = p;
    return p;
}

// -------------------------------------------------------------- TMapBuffer

TMapBuffer::TMapBuffer(int FileHandle, int32_t ViewMultiple, bool ReadOnly) : FReadOnly(ReadOnly)
{
    // The size comes from seeking to the end, which moves the handle's own file offset there.
    FFileSize = SeekFile64(FileHandle, 0, soEnd);
    if (FFileSize < 0)
        throw EJclFileMappingError("Invalid file handle");
    // View size is the granularity times ViewMultiple, capped at 1 GiB: a multiple of 512 with 64
    // KiB gives 32 MiB.
    int64_t view = int64_t(AllocationGranularity()) * std::max(ViewMultiple, 1);
    FViewSize = int32_t(std::min<int64_t>(view, 1 << 30));
    if (FFileSize > 0)
        FMapping = std::make_unique<TFileMapping>(FileHandle, FFileSize, ReadOnly);
}

TMapBuffer::~TMapBuffer() = default;

bool TMapBuffer::LoadWindow()
{
    TFileMappingView* previous = FCurrent;
    // The window is cleared before anything else, so a failed load leaves no stale window for Read
    // to use.
    FWindowLength = 0;
    FCurrent = nullptr;
    if (!FMapping || Position < 0 || Position >= FFileSize)
        return false;
    // Windows are aligned to the view size; the last one is cut short at the end of the file.
    FWindowStart = Position / FViewSize * FViewSize;
    FWindowLength = int32_t(std::min<int64_t>(FViewSize, FFileSize - FWindowStart));
    // A view already mapped at this start is reused instead of mapped again.
    for (int32_t i = 0; i < FMapping->ViewCount(); ++i)
        if (FMapping->View(i)->Offset() == FWindowStart) {
            FCurrent = FMapping->View(i);
            return true;
        }
    // At most two views: the one in use until now stays, the other goes.
    for (int32_t i = FMapping->ViewCount() - 1; i >= 0 && FMapping->ViewCount() >= 2; --i)
        if (FMapping->View(i) != previous)
            delete FMapping->View(i);
    // At most two views remain afterwards, so reading that moves back and forth across one window
    // border does not remap each time.
    FCurrent = new TFileMappingView(FMapping.get(), FWindowLength, FWindowStart);
    return true;
}

int64_t TMapBuffer::Read(void* Buffer, int64_t Count)
{
    auto* dst = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        // Reads run across window borders, loading the next window as needed. Example with 64 KiB
        // windows: 10 bytes at 65530 take 6 from the first window and 4 from the next.
        if (!FCurrent || Position < FWindowStart || Position >= FWindowStart + FWindowLength) {
            // The end of the file, or a file with no mapping, ends the read short; the return
            // value tells how far it got.
            if (!LoadWindow())
                break;
        }
        int64_t n = std::min(Count - done, FWindowStart + FWindowLength - Position);
        std::memcpy(dst + done, FCurrent->Memory() + (Position - FWindowStart), size_t(n));
        done += n;
        Position += n;
    }
    return done;
}

// ------------------------------------------------------- TFileBufferReader

void TFileBufferReader::Invalid() { throw ESynException("TFileBufferReader: invalid content"); }

void TFileBufferReader::OpenFromHandle(int FileHandle)
{
    // The reader only ever reads, so the file is mapped read-only.
    FMap = std::make_unique<TMapBuffer>(FileHandle, ViewMultiple, true);
    FPosition = 0;
}

void TFileBufferReader::Close()
{
    FMap.reset();
    FPosition = 0;
}

bool TFileBufferReader::Seek(int64_t Offset)
{
    // The end of the file is a valid position; beyond it the position stays and false is returned.
    if (Offset < 0 || Offset > FileSize())
        return false;
    FPosition = Offset;
    return true;
}

int64_t TFileBufferReader::ReadRaw(void* Buffer, int64_t Count)
{
    if (!FMap || Count <= 0)
        return 0;
    // The reader keeps its own position and hands it to the map buffer before every read; a short
    // read advances it by what came.
    FMap->Position = FPosition;
    int64_t n = FMap->Read(Buffer, Count);
    FPosition += n;
    return n;
}

template <class T, int MaxBytes>
T TFileBufferReader::ReadVar(const uint8_t* (*Decode)(const uint8_t*, const uint8_t*, T&))
{
    uint8_t bytes[MaxBytes];
    int n = 0;
    // Bytes are read one at a time until one without the continuation bit; the end of the file or
    // more than MaxBytes bytes is damage.
    do {
        if (n == MaxBytes || ReadRaw(&bytes[n], 1) != 1)
            Invalid();
    } while (bytes[n++] & 0x80);
    T v;
    // The decoder applies the value's range check on top of the byte count.
    if (!Decode(bytes, bytes + n, v))
        Invalid();
    return v;
}

uint32_t TFileBufferReader::ReadVarCardinal() { return ReadVar<uint32_t, MaxVarCardinalBytes>(DecodeVarCardinal); }

int64_t TFileBufferReader::ReadVarInt64() { return ReadVar<int64_t, MaxVarInt64Bytes>(DecodeVarInt64); }

const uint8_t* TFileBufferReader::ReadChunk(int32_t& Length)
{
    int32_t len = 0;
    // The length is read in host byte order and may not claim more bytes than remain in the file.
    if (ReadRaw(&len, 4) != 4 || len < 0 || len > FileSize() - FPosition)
        Invalid();
    // The chunk lands in a buffer owned by the reader; the pointer returned is only good until the
    // next ReadChunk.
    FChunk.resize(size_t(len));
    if (len > 0 && ReadRaw(FChunk.data(), len) != len)
        Invalid();
    Length = len;
    return FChunk.data();
}

int32_t TFileBufferReader::ReadCount(int64_t MaxCount)
{
    uint32_t count = ReadVarCardinal();
    // A negative MaxCount bounds the count by the file's size instead, so a damaged count cannot
    // make the caller allocate without limit.
    int64_t limit = MaxCount < 0 ? FileSize() : MaxCount;
    if (int64_t(count) > limit || count > uint32_t(std::numeric_limits<int32_t>::max()))
        Invalid();
    return int32_t(count);
}

int32_t TFileBufferReader::ReadCardinalArray(std::vector<int32_t>& Values, int64_t MaxCount)
{
    const int32_t count = ReadCount(MaxCount);
    if (count == 0)
        return 0;
    uint8_t layout = 0;
    if (ReadRaw(&layout, 1) != 1 || layout > alOffsetInt)
        Invalid();
    // A raw array must fit in what is left of the file before any room is made for it.
    if (layout == alRaw && int64_t(count) * 4 > FileSize() - FPosition)
        Invalid();
    // Values only ever grows; entries past count keep their old contents.
    if (Values.size() < size_t(count))
        Values.resize(size_t(count));

    int32_t filled = 0;
    uint32_t prev = 0;
    if (layout == alOffsetUInt || layout == alOffsetInt) {
        prev = ReadVarCardinal();
        Values[0] = int32_t(prev);
        filled = 1;
        if (count == 1)
            return count;
        uint32_t d = ReadVarCardinal();
        if (d != 0) {
            // A non-zero step rebuilds the whole array from the first value, with 32-bit
            // wraparound: 10 and step 10 with count 4 give 10, 20, 30, 40.
            for (int32_t i = 1; i < count; ++i)
                Values[size_t(i)] = int32_t(uint32_t(Values[size_t(i - 1)]) + d);
            return count;
        }
    }
    if (layout == alRaw) {
        // Raw values are read in one block, straight into the array.
        if (ReadRaw(Values.data(), int64_t(count) * 4) != int64_t(count) * 4)
            Invalid();
        return count;
    }

    // Chunks are read until count values are in; put raises on any value beyond count.
    while (filled < count) {
        int32_t len = 0;
        const uint8_t* p = ReadChunk(len);
        const uint8_t* end = p + len;
        const int32_t before = filled;
        auto put = [&](uint32_t v) {
            if (filled >= count)
                Invalid();
            Values[size_t(filled++)] = int32_t(v);
        };
        if (layout == alSorted) {
            if (len < 4)
                Invalid();
            uint32_t v;
            std::memcpy(&v, p, 4);
            p += 4;
            put(v);
            while (p < end) {
                uint8_t b = *p++;
                if (b == 0xFF || b == 0xFE) {
                    uint32_t n;
                    if (b == 0xFF) {
                        if (p >= end)
                            Invalid();
                        n = *p++;
                    } else {
                        if (end - p < 2)
                            Invalid();
                        n = uint32_t(p[0] | (p[1] << 8));
                        p += 2;
                    }
                    // A run may not claim more values than are still missing.
                    if (n > uint32_t(count - filled))
                        Invalid();
                    for (uint32_t k = 0; k < n; ++k)
                        put(++v);
                } else if (b == 0) {
                    if (end - p < 2)
                        Invalid();
                    v += uint32_t(p[0] | (p[1] << 8));
                    p += 2;
                    put(v);
                } else {
                    v += b;
                    put(v);
                }
            }
        } else {
            while (p < end) {
                if (layout == alVarUInt32 || layout == alOffsetUInt) {
                    uint32_t v;
                    if (!(p = DecodeVarCardinal(p, end, v)))
                        Invalid();
                    // prev lives outside the chunk loop, so differences continue across chunk
                    // borders as the writer wrote them.
                    if (layout == alOffsetUInt)
                        v += prev;
                    put(v);
                    prev = v;
                } else {
                    int32_t v;
                    if (!(p = DecodeVarInteger(p, end, v)))
                        Invalid();
                    // The signed difference is added in unsigned arithmetic, mirroring the
                    // writer's wraparound.
                    uint32_t u = layout == alOffsetInt ? prev + uint32_t(v) : uint32_t(v);
                    put(u);
                    prev = u;
                }
            }
        }
        if (filled == before)
            Invalid();  // an empty chunk would never finish the array
    }
    return count;
}

int32_t TFileBufferReader::ReadInt64Array(std::vector<int64_t>& Values, int64_t MaxCount)
{
    const int32_t count = ReadCount(MaxCount);
    if (count == 0)
        return 0;
    uint8_t flag = 0;
    // Only flags 0 (whole values) and 1 (offsets) exist.
    if (ReadRaw(&flag, 1) != 1 || flag > 1)
        Invalid();
    if (Values.size() < size_t(count))
        Values.resize(size_t(count));
    // The writer only steps upwards within the range; a step past its end
    // is damage.
    auto after = [](int64_t Prev, uint32_t D) {
        if (Prev > std::numeric_limits<int64_t>::max() - int64_t(D))
            Invalid();
        return Prev + int64_t(D);
    };
    int32_t filled = 0;
    if (flag == 1) {
        // The whole first value: offsets past 4 GiB read back as written.
        Values[0] = ReadVarInt64();
        filled = 1;
        uint32_t d = ReadVarCardinal();
        if (d != 0) {
            // The writer always writes step 0 for a single value, so a non-zero step with one
            // value is damage.
            if (count == 1)
                Invalid();
            for (int32_t i = 1; i < count; ++i)
                Values[size_t(i)] = after(Values[size_t(i - 1)], d);
            return count;
        }
    }
    // With flag 0 every value comes from the chunks; with flag 1 the first is already in.
    while (filled < count) {
        int32_t len = 0;
        const uint8_t* p = ReadChunk(len);
        const uint8_t* end = p + len;
        const int32_t before = filled;
        while (p < end) {
            if (filled >= count)
                Invalid();
            if (flag == 1) {
                uint32_t d;
                if (!(p = DecodeVarCardinal(p, end, d)))
                    Invalid();
                // filled - 1 is never negative here, since the first value was read before any
                // chunk; each difference is added to the value before it, even across chunks.
                Values[size_t(filled)] = after(Values[size_t(filled - 1)], d);
            } else {
                int64_t v;
                if (!(p = DecodeVarInt64(p, end, v)))
                    Invalid();
                // Whole values are stored as decoded, with no ordering required.
                Values[size_t(filled)] = v;
            }
            ++filled;
        }
        if (filled == before)
            Invalid();
    }
    return count;
}

}  // namespace glimora
