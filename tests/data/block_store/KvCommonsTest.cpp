/*
 * Tests the building blocks under the block store: var-int encoders and decoders,
 * TFileBufferWriter's array layouts and flush counting, TFileBufferReader reading those arrays
 * back from a file descriptor and refusing damaged streams, memory-mapped views through TMapBuffer
 * and TFileMapping, and the sorted integer array helpers. ScratchFile gives a raw read-write
 * descriptor whose contents a test can replace between reads. WrittenArray captures the exact
 * bytes of one encoded array, and SortedWithRuns builds sorted data that mixes runs, repeats, and
 * small and large steps, so each branch of the sorted form is exercised.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include "BlockCodecsTestUtil.h"
#include "data/block_store/KvCommons.h"

using namespace glimora;
using namespace codectest;

namespace {

// A file opened read-write for the writer and reader, removed afterwards.
class ScratchFile {
public:
    ScratchFile() : FFile("kv")
    {
        // O_TRUNC makes each scratch file start empty even if the name existed before.
        FHandle = ::open(FFile.Path().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(FHandle, 0);
    }
    // The destructor body closes the descriptor before the TempFile member is destroyed, so the
    // file is closed before it goes.
    ~ScratchFile() { ::close(FHandle); }
    int Handle() const { return FHandle; }
    // The truncate comes first so shorter new contents leave no tail of the old ones; pwrite at
    // offset 0 ignores the descriptor's current position.
    void Replace(const Bytes& b)
    {
        EXPECT_EQ(::ftruncate(FHandle, 0), 0);
        EXPECT_EQ(::pwrite(FHandle, b.data(), b.size(), 0), ssize_t(b.size()));
    }
    Bytes Contents() const
    {
        // The size comes from seeking to the end; pread then reads from offset 0 regardless of
        // where that seek left the position.
        Bytes b(size_t(::lseek(FHandle, 0, SEEK_END)));
        EXPECT_EQ(::pread(FHandle, b.data(), b.size(), 0), ssize_t(b.size()));
        return b;
    }

private:
    TempFile FFile;
    int FHandle;
};

Bytes WrittenArray(const std::vector<int32_t>& v, TArrayLayout layout, int32_t bufferSize = 65536)
{
    TMemoryStream m;
    {
        // The writer lives in its own scope and is flushed before the stream's bytes are taken. A
        // small bufferSize makes the writer flush part-way through an array.
        TFileBufferWriter w(&m, bufferSize);
        w.WriteVarUInt32Array(v.data(), int32_t(v.size()), layout);
        w.Flush();
    }
    return m.Bytes();
}

// Output is nondecreasing and deterministic for a seed. With at most 5000 steps of up to 65535,
// starting below 1000, x stays far below the int32 limit.
std::vector<int32_t> SortedWithRuns(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> v;
    int32_t x = int32_t(rng() % 1000);
    for (int i = 0; i < 5000; ++i) {
        switch (rng() % 5) {
        case 0:
            // A run of up to 399 consecutive values; k can be 0, which adds nothing.
            for (int k = int(rng() % 400); k > 0; --k)
                v.push_back(x++);
            break;
        case 1:
            v.push_back(x);
            break;  // a repeat (difference 0)
        case 2:
            // A small step of 1 to 253.
            x += int32_t(rng() % 253) + 1;
            v.push_back(x);
            break;
        default:
            // A large step of 1 to 65535.
            x += int32_t(rng() % 65535) + 1;
            v.push_back(x);
        }
    }
    return v;
}

}  // namespace

// ------------------------------------------------- variable-length integers

TEST(VarInt, KnownEncodings)
{
    struct Case {
        Bytes got, want;
    };
    // Each helper keeps only the bytes the encoder reports, from the buffer start to the returned
    // end pointer; 8 bytes holds any 32-bit encoding.
    auto card = [](uint32_t v) {
        uint8_t b[8];
        return Bytes(b, EncodeVarCardinal(v, b));
    };
    auto sint = [](int32_t v) {
        uint8_t b[8];
        return Bytes(b, EncodeVarInteger(v, b));
    };
    Case cases[] = {
        {card(127), {0x7F}},         {card(128), {0x80, 0x01}}, {card(300), {0xAC, 0x02}},
        {sint(-1), {0x02}},          {sint(1), {0x01}},         {sint(0), {0x00}},
        {card(0xFFFFFFFF), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(VarInt, ExtremesRoundTrip)
{
    uint8_t b[16];
    for (uint32_t v : {0u, 1u, 127u, 128u, 16383u, 16384u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        uint32_t back = 0;
        uint8_t* e = EncodeVarCardinal(v, b);
        // The decoder returns the end of what it consumed; matching the encoder's end means the
        // bytes were consumed exactly.
        EXPECT_EQ(DecodeVarCardinal(b, e, back), e);
        EXPECT_EQ(back, v);
    }
    // The signed extremes must fit within MaxVarCardinalBytes, like any unsigned 32-bit value.
    for (int32_t v : {0, 1, -1, 63, -64, 64, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        int32_t back = 0;
        uint8_t* e = EncodeVarInteger(v, b);
        EXPECT_LE(e - b, MaxVarCardinalBytes);
        EXPECT_EQ(DecodeVarInteger(b, e, back), e);
        EXPECT_EQ(back, v);
    }
    for (int64_t v : {int64_t(0), int64_t(1) << 40, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        int64_t back = 0;
        uint8_t* e = EncodeVarInt64(v, b);
        EXPECT_LE(e - b, MaxVarInt64Bytes);
        EXPECT_EQ(DecodeVarInt64(b, e, back), e);
        EXPECT_EQ(back, v);
    }
}

TEST(VarInt, DamagedBytesAreRefused)
{
    struct Case {
        const char* what;
        Bytes b;
    } cases[] = {
        {"empty", {}},
        {"continuation at the end", {0x80}},
        {"six bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"more than 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}},
    };
    // Each damaged input must give nullptr rather than a partial value.
    for (const auto& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(DecodeVarCardinal(c.b.data(), c.b.data() + c.b.size(), v), nullptr) << c.what;
    }
    Bytes tooBig = {0xFE, 0xFF, 0xFF, 0xFF, 0x1F};  // 2^33 - 2: beyond any Int32
    int32_t s = 0;
    EXPECT_EQ(DecodeVarInteger(tooBig.data(), tooBig.data() + tooBig.size(), s), nullptr);
    // Eleven continuation bytes are more than any 64-bit encoding uses, and the last byte still
    // asks for more.
    Bytes eleven(11, 0x80);
    int64_t w = 0;
    EXPECT_EQ(DecodeVarInt64(eleven.data(), eleven.data() + eleven.size(), w), nullptr);
}

// ------------------------------------------------------------ array streams

TEST(FileBufferWriter, ExactArrayStreams)
{
    struct Case {
        std::vector<int32_t> values;
        TArrayLayout layout;
        Bytes want;
    } cases[] = {
        {{10, 11, 12, 13, 20}, alSorted, {0x05, 0x03, 0x07, 0, 0, 0, 0x0A, 0, 0, 0, 0xFF, 0x03, 0x07}},
        {{5, 5}, alSorted, {0x02, 0x03, 0x07, 0, 0, 0, 0x05, 0, 0, 0, 0x00, 0x00, 0x00}},
        {{3, 6, 9, 12}, alOffsetUInt, {0x04, 0x04, 0x03, 0x03}},
        {{}, alSorted, {0x00}},
        {{7}, alOffsetInt, {0x01, 0x05, 0x07}},
        {{1, -1}, alRaw, {0x02, 0x00, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{1, -1}, alVarInt32, {0x02, 0x02, 0x02, 0, 0, 0, 0x01, 0x02}},
        {{1, 2, 4}, alOffsetUInt, {0x03, 0x04, 0x01, 0x00, 0x02, 0, 0, 0, 0x01, 0x02}},
        // Steps beyond the sorted form fall back to plain unsigned var-ints.
        {{1, 70000}, alSorted, {0x02, 0x01, 0x04, 0, 0, 0, 0x01, 0xF0, 0xA2, 0x04}},
        // A run of three steps of 1.
        {{0, 1, 2, 3}, alSorted, {0x04, 0x03, 0x06, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x03}},
    };
    // The expected bytes are fixed, so any change to a layout's stream format fails here.
    for (const auto& c : cases)
        EXPECT_EQ(WrittenArray(c.values, c.layout), c.want) << c.values.size() << " values, layout " << int(c.layout);

    // Values 0 to 300 followed by 554, a step of 254 after a long run; only the bytes from the
    // eighth on are compared.
    std::vector<int32_t> run(302);
    IntegerArrayFillIncreasing(run.data(), 0, 301);
    run[301] = 300 + 254;
    Bytes b = WrittenArray(run, alSorted);
    EXPECT_EQ(Bytes(b.begin() + 7, b.end()), (Bytes{0, 0, 0, 0, 0xFE, 0x2C, 0x01, 0x00, 0xFE, 0x00}));
}

TEST(FileBufferWriter, UnsortedDataIsRefusedBeforeWriting)
{
    TMemoryStream m;
    TFileBufferWriter w(&m);
    std::vector<int32_t> v = {5, 4};
    // The order is checked before anything is buffered, so the Flush after the throw reports 0
    // bytes.
    try {
        w.WriteVarUInt32Array(v.data(), 2, alSorted);
        FAIL();
    } catch (const ESynException& e) {
        EXPECT_STREQ(e.what(), "WriteVarUInt32Array: data not sorted");
    }
    EXPECT_EQ(w.Flush(), 0);
}

TEST(FileBufferWriter, FlushCountsBytesSinceTheLastFlush)
{
    TMemoryStream m;
    TFileBufferWriter w(&m, 256);
    Bytes big = RandomBytes(1000, 1);
    // The 3 buffered bytes must reach the stream before the 1000 written straight through; the
    // memcmp at offset 3 checks that order.
    w.WriteRaw("abc", 3);
    w.WriteRaw(big.data(), 1000);  // larger than the buffer: straight through
    w.WriteVarCardinal(300);
    // 3 + 1000 + 2 bytes for the var-int 300, and the count resets after each Flush, so the second
    // call reports 0.
    EXPECT_EQ(w.Flush(), 1005);
    EXPECT_EQ(w.Flush(), 0);
    EXPECT_EQ(m.Size(), 1005);
    EXPECT_EQ(std::memcmp(m.Memory() + 3, big.data(), 1000), 0);
}

TEST(FileBufferReader, ArraysRoundTripThroughAFile)
{
    std::mt19937 rng(5);
    std::vector<int32_t> randomValues(20000);
    for (auto& x : randomValues)
        x = int32_t(rng());
    std::vector<int32_t> steps(3000);
    IntegerArrayFillIncreasing(steps.data(), 100, 3000);
    // 140000 values starting at -5 give the sorted form a run that crosses zero and is far longer
    // than any buffer.
    std::vector<int32_t> longRun(70000 * 2);
    IntegerArrayFillIncreasing(longRun.data(), -5, int32_t(longRun.size()));
    struct Case {
        std::vector<int32_t> values;
        TArrayLayout layout;
    } cases[] = {
        {{}, alVarUInt32},        {{42}, alSorted},         {randomValues, alRaw},  {randomValues, alVarUInt32},
        {randomValues, alVarInt32}, {randomValues, alOffsetUInt}, {randomValues, alOffsetInt},
        {SortedWithRuns(1), alSorted}, {SortedWithRuns(2), alOffsetUInt}, {steps, alOffsetUInt},
        {longRun, alSorted},
    };
    std::vector<int64_t> offsets = {0, 10, 20, 30};
    // Values on both sides of 2^32, so offsets that do not fit in 32 bits are read back.
    std::vector<int64_t> bigOffsets = {(int64_t(1) << 32) - 10, (int64_t(1) << 32) + 5, (int64_t(5) << 32)};
    // Neither increasing nor small, written once with each flag value.
    std::vector<int64_t> wild = {5, -7, int64_t(1) << 50, 0};
    // The 256-byte buffer makes the reader refill part-way through almost every array.
    for (int32_t bufferSize : {65536, 256}) {
        ScratchFile f;
        {
            TFileBufferWriter w(f.Handle(), bufferSize);
            for (const auto& c : cases)
                w.WriteVarUInt32Array(c.values.data(), int32_t(c.values.size()), c.layout);
            w.WriteVarInt64Array(offsets.data(), 4, true);
            w.WriteVarInt64Array(bigOffsets.data(), 3, true);
            w.WriteVarInt64Array(wild.data(), 4, true);
            w.WriteVarInt64Array(wild.data(), 4, false);
            w.Flush();
        }
        TFileBufferReader r;
        r.OpenFromHandle(f.Handle());
        for (const auto& c : cases) {
            std::vector<int32_t> back;
            // The returned count is what matters; the vector may have spare room, so it is cut to
            // size before comparing.
            ASSERT_EQ(r.ReadCardinalArray(back), int32_t(c.values.size())) << "layout " << int(c.layout);
            back.resize(c.values.size());
            EXPECT_TRUE(back == c.values) << "layout " << int(c.layout) << " buffer " << bufferSize;
        }
        for (const auto* want : {&offsets, &bigOffsets, &wild, &wild}) {
            std::vector<int64_t> back;
            ASSERT_EQ(r.ReadInt64Array(back), int32_t(want->size()));
            EXPECT_EQ(back, *want);
        }
        // Every byte written was consumed, so no array read too little or too much.
        EXPECT_EQ(r.Position(), r.FileSize());
    }
}

TEST(FileBufferReader, RawReadsAndSeeks)
{
    ScratchFile f;
    TFileBufferReader r;
    r.OpenFromHandle(f.Handle());
    uint8_t b[8];
    EXPECT_EQ(r.ReadRaw(b, 8), 0);  // an empty file reads nothing
    f.Replace(Bytes{1, 2, 3, 4, 5});
    // The reader is opened again so it sees the new file size.
    r.OpenFromHandle(f.Handle());
    // Only positions from 0 to the file size are accepted; 6 is past a 5-byte file.
    EXPECT_FALSE(r.Seek(-1));
    EXPECT_FALSE(r.Seek(6));
    EXPECT_TRUE(r.Seek(3));
    EXPECT_EQ(r.ReadRaw(b, 8), 2);  // what was there, not what was asked for
    EXPECT_EQ(r.Position(), 5);
    // At the end of the file a var-int read throws rather than returning a value.
    EXPECT_THROW(r.ReadVarCardinal(), ESynException);
}

TEST(FileBufferReader, DamagedStreamsRaiseInvalidContent)
{
    struct Case {
        const char* what;
        Bytes b;
    } cases[] = {
        {"count without layout", {0x05}},
        {"unknown layout", {0x01, 0x09}},
        {"count beyond the file", {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x01}},
        {"raw values missing", {0x03, 0x00, 1, 0, 0, 0}},
        {"chunk longer than the file", {0x02, 0x01, 0x40, 0, 0, 0, 1, 2}},
        {"negative chunk length", {0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}},
        {"empty chunk", {0x02, 0x01, 0, 0, 0, 0}},
        {"more values than the count", {0x01, 0x01, 0x02, 0, 0, 0, 0x01, 0x02}},
        {"run past the count", {0x02, 0x03, 0x06, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0x09}},
        {"sorted chunk without first value", {0x02, 0x03, 0x02, 0, 0, 0, 1, 0}},
        {"var-int cut in a chunk", {0x01, 0x01, 0x01, 0, 0, 0, 0x80}},
    };
    // Each stream is short or inconsistent and must throw rather than read past the file or
    // allocate for an impossible count.
    for (const auto& c : cases) {
        ScratchFile f;
        f.Replace(c.b);
        TFileBufferReader r;
        r.OpenFromHandle(f.Handle());
        std::vector<int32_t> v;
        EXPECT_THROW(r.ReadCardinalArray(v), ESynException) << c.what;
    }
    // A count above what the caller expects is refused before allocating.
    ScratchFile f;
    f.Replace(WrittenArray({3, 6, 9, 12}, alOffsetUInt));
    TFileBufferReader r;
    r.OpenFromHandle(f.Handle());
    std::vector<int32_t> v;
    // The second argument is the most values the caller accepts; the stream holds 4, so the read
    // throws.
    EXPECT_THROW(r.ReadCardinalArray(v, 3), ESynException);
}

TEST(FileBufferReader, OffsetsPastTheInt64RangeAreInvalid)
{
    // Offset-form int64 arrays made by hand: the first value, one step for
    // every value, or step 0 and a chunk of steps.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* what;
        uint32_t count;
        int64_t first;
        uint32_t step;
        std::vector<uint32_t> steps;
        std::vector<int64_t> want;  // empty: invalid content
    } cases[] = {
        {"even steps up to the last value", 2, kMax - 1, 1, {}, {kMax - 1, kMax}},
        {"even steps past the last value", 3, kMax - 1, 1, {}, {}},
        {"a chunk step up to the last value", 2, kMax - 5, 0, {5}, {kMax - 5, kMax}},
        {"a chunk step past the last value", 3, kMax - 5, 0, {5, 1}, {}},
        {"the largest step from the first value", 2, kMin, 0xFFFFFFFF, {}, {kMin, kMin + 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        Bytes b(64);
        // Stream: count, layout byte 1, first value as a var-int64, then the step; step 0 is
        // followed by a 4-byte length and the var-int steps.
        uint8_t* p = EncodeVarCardinal(c.count, b.data());
        *p++ = 1;
        p = EncodeVarInt64(c.first, p);
        p = EncodeVarCardinal(c.step, p);
        if (!c.steps.empty()) {
            // Room for the length is kept first and filled after the steps are encoded, since
            // their total size is only known then.
            uint8_t* len = p;
            p += 4;
            for (uint32_t d : c.steps)
                p = EncodeVarCardinal(d, p);
            const uint32_t n = uint32_t(p - len - 4);
            // The length is copied in native byte order.
            std::memcpy(len, &n, 4);
        }
        b.resize(size_t(p - b.data()));
        ScratchFile f;
        f.Replace(b);
        TFileBufferReader r;
        r.OpenFromHandle(f.Handle());
        std::vector<int64_t> v;
        if (c.want.empty()) {
            EXPECT_THROW(r.ReadInt64Array(v), ESynException) << c.what;
        } else {
            EXPECT_EQ(r.ReadInt64Array(v), int32_t(c.want.size())) << c.what;
            EXPECT_EQ(v, c.want) << c.what;
        }
    }
}

TEST(FileBufferReader, RandomDamageNeverEscapesTheBuffers)
{
    // A seeded stand-in for the fuzzer: mutated and cut streams either read
    // or raise, under the sanitizer build too. A read that succeeds gives the
    // count its stream declares; an array whose bytes all come before the
    // first damaged one reads back as written.
    std::vector<int32_t> values = SortedWithRuns(3);
    values.resize(300);
    Bytes good;
    std::vector<size_t> ends;
    // The three arrays are concatenated in one stream; ends holds the byte offset where each one
    // stops.
    for (TArrayLayout layout : {alSorted, alVarUInt32, alOffsetInt}) {
        Bytes b = WrittenArray(values, layout, 256);
        good.insert(good.end(), b.begin(), b.end());
        ends.push_back(good.size());
    }
    std::mt19937 rng(9);
    ScratchFile f;
    int intactReads = 0, damagedReads = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes b = good;
        // Every eighth round stays whole.
        if (round % 8 != 0) {
            // One to four random bytes are overwritten, and a quarter of the damaged rounds are
            // also cut, possibly to nothing.
            for (int e = 0, n = 1 + int(rng() % 4); e < n; ++e)
                b[rng() % b.size()] = uint8_t(rng());
            if (rng() % 4 == 0)
                b.resize(rng() % b.size());
        }
        // mismatch stops at the first byte that differs or at the end of a cut stream, so
        // intactBytes never exceeds b.size(); an overwrite with the same value stays intact.
        const auto diff = std::mismatch(b.begin(), b.end(), good.begin());
        const size_t intactBytes = size_t(diff.first - b.begin());
        f.Replace(b);
        TFileBufferReader r;
        r.OpenFromHandle(f.Handle());
        for (size_t k = 0; k < ends.size(); ++k) {
            const int64_t at = r.Position();
            std::vector<int32_t> v;
            // The reader takes no count above the file's size in bytes.
            if (ends[k] <= intactBytes && values.size() <= b.size()) {
                ASSERT_EQ(r.ReadCardinalArray(v), int32_t(values.size())) << "round " << round << " array " << k;
                ASSERT_EQ(v, values) << "round " << round << " array " << k;
                ++intactReads;
                continue;
            }
            try {
                const int32_t got = r.ReadCardinalArray(v);
                uint32_t declared = 0;
                // The declared count is decoded from the bytes where this array started.
                ASSERT_NE(DecodeVarCardinal(b.data() + at, b.data() + b.size(), declared), nullptr) << round;
                EXPECT_EQ(uint32_t(got), declared) << "round " << round << " array " << k;
                EXPECT_EQ(v.size(), size_t(got)) << "round " << round << " array " << k;
                ++damagedReads;
            } catch (const ESynException&) {
                break;  // where the damage is, the next array cannot be found
            }
        }
    }
    // Both kinds of read were seen, so neither branch is dead.
    EXPECT_GT(intactReads, 500);
    EXPECT_GT(damagedReads, 0);
}

// ----------------------------------------------------------- mapped views

TEST(MapBuffer, ReadsAcrossViews)
{
    ScratchFile f;
    // The file spans three views plus 100 bytes, and the view size equals the allocation
    // granularity.
    const int32_t g = AllocationGranularity();
    Bytes data = RandomBytes(size_t(g) * 3 + 100, 4);
    f.Replace(data);
    TMapBuffer m(f.Handle(), 1, true);
    EXPECT_EQ(m.FileSize(), int64_t(data.size()));
    EXPECT_EQ(m.ViewSize(), g);
    Bytes got(data.size() + 50);
    // Asking for more than the file holds returns only the file's size.
    EXPECT_EQ(m.Read(got.data(), int64_t(got.size())), int64_t(data.size()));
    got.resize(data.size());
    EXPECT_EQ(got, data);
    // A 20-byte read from g - 10 crosses the boundary between the first and second view.
    m.Position = g - 10;
    uint8_t b[20];
    EXPECT_EQ(m.Read(b, 20), 20);
    EXPECT_EQ(std::memcmp(b, data.data() + g - 10, 20), 0);
}

TEST(FileMapping, Errors)
{
    try {
        TFileMapping bad(-1, 0, true);
        FAIL();
    } catch (const EJclFileMappingError& e) {
        EXPECT_STREQ(e.what(), "Invalid file handle");
    }
    try {
        TFileMappingView v(nullptr, 0, 0);
        FAIL();
    } catch (const EJclFileMappingViewError& e) {
        EXPECT_STREQ(e.what(), "FileMap argument of TJclFileMappingView constructor cannot be nil");
    }
    ScratchFile f;
    // An empty file cannot be mapped.
    EXPECT_THROW(TFileMapping(f.Handle(), 0, true), EJclFileMappingError);  // nothing to map
    f.Replace(Bytes(100, 7));
    TFileMapping map(f.Handle(), 0, true);
    // Offset 200 lies past the end of a 100-byte file.
    EXPECT_THROW(TFileMappingView(&map, 200, 0), EJclFileMappingViewError);
    auto* view = new TFileMappingView(&map, 0, 10);  // rounded down to 0, up to the end
    EXPECT_EQ(view->Offset(), 0);
    EXPECT_EQ(view->Size(), 100);
    EXPECT_EQ(view->Write("x", 1), 0);  // read-only
    EXPECT_EQ(map.ViewCount(), 1);
    // Deleting a view removes it from the mapping's view count.
    delete view;
    EXPECT_EQ(map.ViewCount(), 0);
}

// ----------------------------------------------------------- integer arrays

TEST(IntegerArrays, SortedAddAndGrowth)
{
    std::vector<int32_t> v, companion;
    int32_t count = 0;
    // SortedIntegerAdd returns the insertion index, or -1 for a duplicate, grows storage by 256
    // and moves the companion entries along. Trace: 50 at 0 gets 500; 10 goes in at 0, shifting
    // 500 to index 1, then gets 100; 30 goes in at 1 and gets 300; the second 30 changes nothing.
    EXPECT_EQ(SortedIntegerAdd(v, count, 50, &companion), 0);
    EXPECT_EQ(v.size(), 256u);
    EXPECT_EQ(companion.size(), 256u);
    companion[0] = 500;
    EXPECT_EQ(SortedIntegerAdd(v, count, 10, &companion), 0);
    companion[0] = 100;
    EXPECT_EQ(SortedIntegerAdd(v, count, 30, &companion), 1);
    companion[1] = 300;
    EXPECT_EQ(SortedIntegerAdd(v, count, 30, &companion), -1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ((std::vector<int32_t>(v.begin(), v.begin() + 3)), (std::vector<int32_t>{10, 30, 50}));
    EXPECT_EQ((std::vector<int32_t>(companion.begin(), companion.begin() + 3)), (std::vector<int32_t>{100, 300, 500}));
    // Find and Locate take the last index, count - 1, as their bound; Locate gives the insertion
    // point, 2 for 40, and 0 for an empty array with bound -1.
    EXPECT_EQ(SortedIntegerFind(v.data(), count - 1, 30), 1);
    EXPECT_EQ(SortedIntegerFind(v.data(), count - 1, 31), -1);
    EXPECT_EQ(SortedIntegerLocate(v.data(), count - 1, 40), 2);
    EXPECT_EQ(SortedIntegerLocate(v.data(), -1, 40), 0);

    std::vector<int32_t> full(8, 1);
    int32_t n = 8;
    // The array was exactly full, 8 of 8, so appending grows it by 1 + 256 to 265 slots.
    IntegerArrayInsert(full, n, 9, 99);  // beyond Count: appended
    EXPECT_EQ(full.size(), 8u + 1 + 256);
    EXPECT_EQ(full[8], 9);
    // Deleting index 0 shifts the rest down, so the appended 9 moves to index 7 and the count
    // drops back to 8.
    IntegerArrayDelete(full, n, 0);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(full[7], 9);
    IntegerArrayDelete(full, n, 8);  // beyond Count: nothing
    EXPECT_EQ(n, 8);
    int32_t bad = 1000;
    // A count larger than the storage is refused with EListError.
    EXPECT_THROW(IntegerArrayDelete(full, bad, 0), EListError);
}

TEST(IntegerArrays, AddScanSortFill)
{
    std::vector<int32_t> v;
    int32_t count = 0;
    // With true the add refuses a value already present; with false duplicates are kept.
    EXPECT_TRUE(IntegerArrayAdd(v, count, 7, true));
    EXPECT_FALSE(IntegerArrayAdd(v, count, 7, true));
    EXPECT_TRUE(IntegerArrayAdd(v, count, 7, false));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(IntegerArrayScanIndex(v.data(), count, 7), 0);
    EXPECT_EQ(IntegerArrayScanIndex(v.data(), count, 8), -1);
    EXPECT_EQ(IntegerArrayScan(v.data(), count, 7), v.data());
    // With count 0 nothing is scanned, so the value is not found.
    EXPECT_FALSE(IntegerArrayScanExists(v.data(), 0, 7));

    std::mt19937 rng(3);
    for (int n : {0, 1, 2, 17, 1000}) {
        std::vector<int32_t> src(static_cast<size_t>(n));
        for (auto& x : src)
            x = int32_t(rng() % 50) - 25;
        std::vector<int32_t> dest;
        IntegerArraySortCopy(src.data(), n, dest);
        std::sort(src.begin(), src.end());
        EXPECT_EQ(dest, src);
    }
    int32_t fill[4];
    IntegerArrayFillIncreasing(fill, -2, 4);
    EXPECT_EQ((std::vector<int32_t>(fill, fill + 4)), (std::vector<int32_t>{-2, -1, 0, 1}));
}
