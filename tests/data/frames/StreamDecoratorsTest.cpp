/*
 * Checks the stream decorators against in-memory streams. For TCompressStream it covers the record
 * format (a length, a SumHash32 checksum and one codec block per record) and how damaged, cut or
 * oversized records and failed writes are handled. TBufferedStream's window is compared step by
 * step with a plain TMemoryStream, including long transfers and WriteRoom, and TBufferedWriter
 * must refuse everything but writes. ReadsWholeRecord's sorting of exceptions and TAdlerTap's
 * running sum are checked last. Most tests write through a decorator and destroy it so pending
 * bytes reach the inner stream, then read back. TCountingStream counts or refuses inner writes,
 * and SplitRecords parses written bytes back into records so one can be inspected or corrupted.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "BlockCodecsTestUtil.h"
#include "data/codecs/BlockCodecs.h"
#include "data/block_store/KvCommons.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataStreams.h"
#include "data/frames/StreamDecorators.h"
#include "platform/MapFiles.h"
#include "platform/MessageStrings.h"

using namespace glimora;
using namespace codectest;

namespace {

// A memory stream that counts the writes it receives and can be told to
// take no more bytes.
class TCountingStream : public TMemoryStream {
public:
    // Counts only the calls that are passed on; a refused call leaves the count unchanged.
    int Writes = 0;
    bool Refuse = false;
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        // Reporting zero bytes taken is what makes TCompressStream::Flush raise EWriteError below,
        // while nothing reaches memory.
        if (Refuse)
            return 0;
        ++Writes;
        return TMemoryStream::Write(Buffer, Count);
    }
};

// L counts the four checksum bytes plus the packed block, so a whole record spans 4 + L bytes.
struct Record {
    uint32_t L;
    uint32_t Sum;
    Bytes Packed;
};

// Walks records while a full 8-byte header remains; for example a header with L = 20 gives 16
// packed bytes and puts the next record 24 bytes on. A length that does not land exactly on the
// end makes the final EXPECT fail instead of dropping bytes silently.
std::vector<Record> SplitRecords(const Bytes& b)
{
    std::vector<Record> out;
    size_t at = 0;
    while (at + 8 <= b.size()) {
        Record r;
        std::memcpy(&r.L, &b[at], 4);
        std::memcpy(&r.Sum, &b[at + 4], 4);
        // Packed runs from just after the 8-byte header to at + 4 + L, the record's end.
        r.Packed.assign(b.begin() + std::ptrdiff_t(at + 8), b.begin() + std::ptrdiff_t(at + 4 + r.L));
        out.push_back(r);
        at += 4 + r.L;
    }
    EXPECT_EQ(at, b.size());
    return out;
}

// Writes data through a TCompressStream with the given block size and codec (true picks LZO) and
// returns the bytes produced; the inner scope destroys the compressor before mem is read.
Bytes WriteCompressed(const Bytes& data, int32_t blockSize, bool useLZO = true)
{
    TMemoryStream mem;
    {
        TCompressStream cs(&mem, false);
        cs.BlockSize = blockSize;
        cs.SetCodec(useLZO);
        cs.WriteBuffer(data.data(), int64_t(data.size()));
        cs.Flush();
    }
    return mem.Bytes();
}

}  // namespace

// ------------------------------------------------------------- TCompressStream

TEST(TCompressStream, RecordsAreLengthChecksumAndLZOBlock)
{
    Bytes data = FrameLike(100, 219, 1);
    // Cut to 65537 bytes so that 65536-byte blocks leave a one-byte second record.
    data.resize(65537);
    Bytes stream = WriteCompressed(data, 65536);
    auto records = SplitRecords(stream);
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Record& r = records[i];
        // L is the packed size plus the four checksum bytes, and the checksum covers the packed
        // bytes only.
        EXPECT_EQ(r.L, r.Packed.size() + 4);
        EXPECT_EQ(r.Sum, SumHash32(r.Packed.data(), int32_t(r.Packed.size())));
        Bytes block(i == 0 ? data.begin() : data.begin() + 65536, i == 0 ? data.begin() + 65536 : data.end());
        // The expected block is LZOEncode of the same slice, so a record holds the plain codec
        // output with nothing wrapped around it.
        Bytes want(size_t(LZOEncodeBound(int32_t(block.size()))));
        want.resize(size_t(LZOEncode(block.data(), int32_t(block.size()), want.data())));
        EXPECT_EQ(r.Packed, want) << "record " << i;
    }

    TReadOnlyMemoryStream in(stream.data(), int64_t(stream.size()));
    TCompressStream reader(&in, false);
    // The buffer is ten bytes longer than the data, so the count shows that Read crosses both
    // records and stops at the stream's end instead of filling the request.
    Bytes back(data.size() + 10);
    EXPECT_EQ(reader.Read(back.data(), int64_t(back.size())), int64_t(data.size()));
    back.resize(data.size());
    EXPECT_EQ(back, data);
    // Once drained, Read gives 0 and no record was counted as damaged.
    EXPECT_EQ(reader.Read(back.data(), 1), 0);
    EXPECT_EQ(reader.DamagedRecords(), 0);
}

TEST(TCompressStream, NothingWrittenGivesNoBytes)
{
    TMemoryStream mem;
    {
        TCompressStream cs(&mem, false);
        // Flushing with nothing pending must not emit an empty record: the stream stays at zero
        // bytes.
        cs.Flush();
    }
    EXPECT_EQ(mem.Size(), 0);
}

TEST(TCompressStream, DamagedMiddleRecordIsSkippedAndReported)
{
    Bytes data = FrameLike(128, 128, 3);  // 49152 bytes: three records of 16384
    Bytes stream = WriteCompressed(data, 16384);
    auto records = SplitRecords(stream);
    ASSERT_EQ(records.size(), 3u);
    // Offset of record 2's header: record 1 spans its 8 header bytes plus its packed bytes.
    size_t second = 8 + records[0].Packed.size();
    stream[second + 8 + records[1].Packed.size() / 2] ^= 0x5A;  // one codec byte of record 2

    TReadOnlyMemoryStream in(stream.data(), int64_t(stream.size()));
    TCompressStream reader(&in, false);
    Bytes got(data.size());
    // The first Read stops after record 1's 16384 bytes; the corrupted record 2 is skipped and
    // counted, not returned.
    ASSERT_EQ(reader.Read(got.data(), int64_t(got.size())), 16384);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16384, data.begin()));
    EXPECT_EQ(reader.DamagedRecords(), 1);
    // The next Read resumes at record 3, whose data starts at 32768 in the source.
    ASSERT_EQ(reader.Read(got.data(), int64_t(got.size())), 16384);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16384, data.begin() + 32768));
    EXPECT_EQ(reader.Read(got.data(), 1), 0);

    // Callers reading with ReadBuffer get the platform's read error.
    TReadOnlyMemoryStream in2(stream.data(), int64_t(stream.size()));
    TCompressStream reader2(&in2, false);
    // ReadBuffer needs every requested byte, and the skipped record leaves the read short.
    EXPECT_THROW(reader2.ReadBuffer(got.data(), int64_t(got.size())), EReadError);
}

TEST(TCompressStream, BlockSizeMustCoverTheWritersBlocks)
{
    // Compressible and random data both run, so packed blocks larger than their input are covered
    // too.
    for (bool compressible : {true, false}) {
        Bytes data = compressible ? FrameLike(256, 512, 4) : RandomBytes(262144 * 2, 4);
        data.resize(262144 * 2);
        Bytes stream = WriteCompressed(data, 262144);
        {
            TReadOnlyMemoryStream in(stream.data(), int64_t(stream.size()));
            TCompressStream reader(&in, false);
            // With the writer's block size the reader takes both 262144-byte records whole.
            reader.BlockSize = 262144;
            Bytes got(data.size());
            EXPECT_EQ(reader.Read(got.data(), int64_t(got.size())), int64_t(data.size()));
            EXPECT_EQ(got, data);
        }
        TReadOnlyMemoryStream in(stream.data(), int64_t(stream.size()));
        // Left at its default BlockSize, the reader gives 0 on all three Reads and counts exactly
        // two damaged records, one for each record in the stream.
        TCompressStream reader(&in, false);
        Bytes got(data.size());
        EXPECT_EQ(reader.Read(got.data(), int64_t(got.size())), 0);
        EXPECT_EQ(reader.Read(got.data(), int64_t(got.size())), 0);
        EXPECT_EQ(reader.Read(got.data(), int64_t(got.size())), 0);
        EXPECT_EQ(reader.DamagedRecords(), 2) << (compressible ? "compressible" : "random");
    }
}

TEST(TCompressStream, ImplausibleOrCutRecordsEndTheStreamSafely)
{
    Bytes data = FrameLike(64, 64, 5);
    // 4096-byte blocks give several records, so cutting the last one still leaves the earlier ones
    // readable.
    Bytes good = WriteCompressed(data, 4096);
    // Each hand-made stream starts with the length field its name describes; readable is how many
    // bytes twenty Reads may give in total.
    struct Case {
        const char* what;
        Bytes stream;
        int64_t readable;
    } cases[] = {
        {"huge length", Bytes{0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}, 0},
        {"length beyond the stream", Bytes{0x00, 0x10, 0x00, 0x00, 1, 2, 3, 4}, 0},
        {"length of four", Bytes{0x04, 0x00, 0x00, 0x00, 0, 0, 0, 0}, 0},
        {"three bytes", Bytes{0x10, 0x00, 0x00}, 0},
        {"last record cut", Bytes(good.begin(), good.end() - 3), int64_t(data.size()) - 4096},
    };
    for (const auto& c : cases) {
        TReadOnlyMemoryStream in(c.stream.data(), int64_t(c.stream.size()));
        TCompressStream reader(&in, false);
        Bytes got(data.size());
        int64_t total = 0;
        // Twenty Reads, not one, so a reader that kept yielding bytes after a bad record would
        // overshoot readable.
        for (int i = 0; i < 20; ++i)
            total += reader.Read(got.data(), int64_t(got.size()));
        // For the cut stream every block but the last 4096 bytes must come back; the other streams
        // give nothing at all.
        EXPECT_EQ(total, c.readable) << c.what;
    }
    // An absurd block size is refused before anything is allocated.
    TReadOnlyMemoryStream in(good.data(), int64_t(good.size()));
    TCompressStream reader(&in, false);
    reader.BlockSize = 0x7FFFFFFF;
    uint8_t b;
    EXPECT_THROW(reader.Read(&b, 1), EStreamError);
}

TEST(TCompressStream, WritingAfterFlushStartsANewRecord)
{
    TMemoryStream mem;
    Bytes data = RandomBytes(15, 6);
    {
        TCompressStream cs(&mem, false);
        // Ten bytes, then Flush closes a record; the five bytes written afterwards go out as a
        // second record when the compressor is destroyed.
        cs.WriteBuffer(data.data(), 10);
        cs.Flush();
        cs.WriteBuffer(data.data() + 10, 5);
    }
    EXPECT_EQ(SplitRecords(mem.Bytes()).size(), 2u);
    mem.SetPosition(0);
    // The position is reset to 0 so the reader starts at record 1; one Read of 20 spans both
    // records and stops at 15.
    TCompressStream reader(&mem, false);
    Bytes got(20);
    EXPECT_EQ(reader.Read(got.data(), 20), 15);
    got.resize(15);
    EXPECT_EQ(got, data);
}

TEST(TCompressStream, SynLZRecordsReadBackWithSynLZ)
{
    Bytes data = FrameLike(90, 90, 7);
    Bytes stream = WriteCompressed(data, 8192, false);
    TReadOnlyMemoryStream in(stream.data(), int64_t(stream.size()));
    TCompressStream reader(&in, false);
    // The reader is given the writer's block size and SynLZ codec before its first Read;
    // SetCodec(false) is the same choice WriteCompressed makes when useLZO is false.
    reader.BlockSize = 8192;
    reader.SetCodec(false);
    Bytes got(data.size());
    reader.ReadBuffer(got.data(), int64_t(got.size()));
    EXPECT_EQ(got, data);
}

TEST(TCompressStream, AFailedWriteKeepsTheBlockPending)
{
    TCountingStream sink;
    auto cs = std::make_unique<TCompressStream>(&sink, false);
    Bytes data = RandomBytes(100, 8);
    // The 100 bytes stay pending in the compressor until Flush.
    cs->WriteBuffer(data.data(), 100);
    sink.Refuse = true;
    // Flush raises while the sink refuses and, as the size check shows, leaves no part of the
    // record in it.
    EXPECT_THROW(cs->Flush(), EWriteError);
    EXPECT_EQ(sink.Size(), 0);
    sink.Refuse = false;
    // The same pending block is written once the sink takes bytes again.
    cs->Flush();
    // The compressor is destroyed before reading; with nothing pending its destruction adds no
    // record.
    cs.reset();
    sink.SetPosition(0);
    TCompressStream reader(&sink, false);
    Bytes got(100);
    reader.ReadBuffer(got.data(), 100);
    EXPECT_EQ(got, data);
}

// ------------------------------------------------------------- TBufferedStream

TEST(TBufferedStream, OverwriteInsideTheWindow)
{
    TMemoryStream mem;
    Bytes data = RandomBytes(100, 9);
    {
        TBufferedStream bs(&mem, false);
        bs.WriteBuffer(data.data(), 100);
        // Seeking back inside the window and writing patches bytes that have not yet reached mem;
        // the destructor writes out the patched bytes.
        EXPECT_EQ(bs.Seek(10, soBeginning), 10);
        bs.WriteBuffer("ABCDE", 5);
    }
    std::memcpy(&data[10], "ABCDE", 5);
    EXPECT_EQ(mem.Bytes(), data);
}

TEST(TBufferedStream, SeekRules)
{
    TMemoryStream mem;
    TBufferedStream bs(&mem, false);
    bs.WriteBuffer("0123456789", 10);
    // A negative target is refused with -1, and the position stays at 10.
    EXPECT_EQ(bs.Seek(-1, soBeginning), -1);
    EXPECT_EQ(bs.Position(), 10);
    // The end includes bytes still held in the window, so it is 10 although mem is empty.
    EXPECT_EQ(bs.Seek(0, soEnd), 10);
    EXPECT_EQ(mem.Size(), 0);  // nothing written back yet
    // 10 - 3 = 7.
    EXPECT_EQ(bs.Seek(-3, soCurrent), 7);

    // With no inner stream every operation reports failure: 0 bytes or -1.
    TBufferedStream none(nullptr, false);
    EXPECT_EQ(none.Write("x", 1), 0);
    EXPECT_EQ(none.Read(&mem, 1), 0);
    EXPECT_EQ(none.Seek(0, soBeginning), -1);
}

TEST(TBufferedStream, ReadingPastTheEndDoesNotMoveTheEnd)
{
    TMemoryStream mem;
    mem.WriteBuffer("0123456789", 10);
    {
        TBufferedStream bs(&mem, false);
        uint8_t b[4];
        // Seeking far past the 10-byte end is allowed, but the read there gets nothing and does
        // not stretch the stream, so the end stays 10 and the write appends at offset 10.
        bs.Seek(5000, soBeginning);
        EXPECT_EQ(bs.Read(b, 4), 0);
        EXPECT_EQ(bs.Seek(0, soEnd), 10);
        bs.WriteBuffer("AB", 2);
    }
    ASSERT_EQ(mem.Size(), 12);
    EXPECT_EQ(std::memcmp(mem.Memory(), "0123456789AB", 12), 0);
}

TEST(TBufferedStream, AppendingStaysInTheWindow)
{
    TCountingStream sink;
    Bytes data = RandomBytes(20000, 10);
    {
        // Twenty thousand one-byte writes must collect in the window rather than go through one by
        // one.
        TBufferedStream bs(&sink, false);
        for (uint8_t b : data)
            bs.WriteBuffer(&b, 1);
    }
    EXPECT_EQ(sink.Bytes(), data);
    EXPECT_LE(sink.Writes, 3);  // one per filled window, not one per call
}

TEST(TBufferedStream, LeavesTheInnerStreamAtItsPosition)
{
    TMemoryStream mem;
    Bytes data = RandomBytes(30000, 11);
    mem.WriteBuffer(data.data(), int64_t(data.size()));
    mem.SetPosition(0);
    {
        TBufferedStream bs(&mem, false);
        Bytes head(100);
        // The window reads ahead beyond these 100 bytes.
        bs.ReadBuffer(head.data(), 100);
        EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
    }
    EXPECT_EQ(mem.Position(), 100);  // not where the window's read-ahead left it
    {
        TBufferedStream bs(&mem, false);
        // An append at the end and a patch at the start both stay in the window until destruction.
        bs.Seek(0, soEnd);
        bs.WriteBuffer("tail", 4);
        bs.Seek(0, soBeginning);
        bs.WriteBuffer("HEAD", 4);
        // Ending at the end leaves mem at 30004 after destruction, so the plain write that follows
        // appends.
        bs.Seek(0, soEnd);
    }
    EXPECT_EQ(mem.Position(), 30004);
    mem.WriteBuffer("more", 4);
    EXPECT_EQ(mem.Size(), 30008);
    EXPECT_EQ(std::memcmp(mem.Memory(), "HEAD", 4), 0);
    EXPECT_EQ(std::memcmp(mem.Memory() + 30000, "tailmore", 8), 0);
}

TEST(TBufferedStream, RandomOperationsMatchAPlainStream)
{
    // The same reads, writes and seeks on a buffered and a plain memory
    // stream must give the same bytes back and leave the same content.
    std::mt19937 rng(2024);
    // The fixed seed makes all 20 runs repeatable; each run starts both streams with the same 0 to
    // 19999 bytes.
    for (int run = 0; run < 20; ++run) {
        TMemoryStream plain, inner;
        Bytes start = RandomBytes(rng() % 20000, uint32_t(run));
        plain.WriteBuffer(start.data(), int64_t(start.size()));
        inner.WriteBuffer(start.data(), int64_t(start.size()));
        plain.SetPosition(0);
        inner.SetPosition(0);
        {
            TBufferedStream bs(&inner, false);
            for (int op = 0; op < 400; ++op) {
                switch (rng() % 4) {
                case 0: {
                    // Targets up to 29999 may lie past the end; both streams must give the same
                    // result.
                    int64_t to = int64_t(rng() % 30000);
                    ASSERT_EQ(bs.Seek(to, soBeginning), plain.Seek(to, soBeginning));
                    break;
                }
                case 1: {
                    ASSERT_EQ(bs.Seek(0, soEnd), plain.Seek(0, soEnd));
                    break;
                }
                case 2: {
                    Bytes w = RandomBytes(rng() % 9000, rng());
                    ASSERT_EQ(bs.Write(w.data(), int64_t(w.size())), plain.Write(w.data(), int64_t(w.size())));
                    break;
                }
                default: {
                    // Reads of up to 8999 bytes may run off the end; counts and bytes must match.
                    size_t n = rng() % 9000;
                    Bytes a(n), b(n);
                    int64_t ra = bs.Read(a.data(), int64_t(n));
                    int64_t rb = plain.Read(b.data(), int64_t(n));
                    ASSERT_EQ(ra, rb);
                    ASSERT_EQ(a, b);
                }
                }
                // Position is compared after every step, so a drift shows at the step that caused
                // it.
                ASSERT_EQ(bs.Position(), plain.Position());
            }
        }
        // Content is compared only after the decorator's destruction has written its window back.
        ASSERT_EQ(inner.Bytes(), plain.Bytes()) << "run " << run;
    }
}

// Reads and writes of a window's worth or more pass the window by; at every
// mix of sizes and positions they give the bytes the plain stream gives.
TEST(TBufferedStream, LongTransfersMatchAPlainStream)
{
    struct TCase {
        int64_t Start;   // bytes in the stream at first
        int64_t MaxOp;   // largest read or write
        uint32_t Seed;
    };
    // Each case pairs a start size with a largest operation: empty with long operations, sizes on
    // either side of 8192, a large start with operations up to 70000, and operations up to 16384
    // over a short start.
    for (TCase c : {TCase{0, 40000, 1}, TCase{8191, 8193, 2}, TCase{50000, 70000, 3}, TCase{100, 16384, 4}}) {
        std::mt19937 rng(c.Seed);
        TMemoryStream plain, inner;
        Bytes start = RandomBytes(size_t(c.Start), c.Seed);
        plain.WriteBuffer(start.data(), int64_t(start.size()));
        inner.WriteBuffer(start.data(), int64_t(start.size()));
        plain.SetPosition(0);
        inner.SetPosition(0);
        {
            TBufferedStream bs(&inner, false);
            for (int op = 0; op < 300; ++op) {
                // n runs from 0 to MaxOp inclusive and is used by whichever case is drawn.
                const int64_t n = int64_t(rng() % uint32_t(c.MaxOp + 1));
                switch (rng() % 5) {
                case 0: {
                    // Seeks may reach MaxOp bytes past the starting size, beyond the current end.
                    int64_t to = int64_t(rng() % uint32_t(c.Start + c.MaxOp + 1));
                    ASSERT_EQ(bs.Seek(to, soBeginning), plain.Seek(to, soBeginning));
                    break;
                }
                case 1:
                    ASSERT_EQ(bs.Seek(0, soEnd), plain.Seek(0, soEnd));
                    break;
                case 2: {
                    Bytes w = RandomBytes(size_t(n), rng());
                    ASSERT_EQ(bs.Write(w.data(), n), plain.Write(w.data(), n));
                    break;
                }
                case 3: {  // small steps between the long ones
                    // n % 100 keeps these writes short, so the window fills between the long
                    // transfers.
                    Bytes w = RandomBytes(size_t(n % 100), rng());
                    ASSERT_EQ(bs.Write(w.data(), int64_t(w.size())), plain.Write(w.data(), int64_t(w.size())));
                    break;
                }
                default: {
                    Bytes a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
                    ASSERT_EQ(bs.Read(a.data(), n), plain.Read(b.data(), n));
                    ASSERT_EQ(a, b);
                }
                }
                ASSERT_EQ(bs.Position(), plain.Position());
                // Size is checked too, so bytes kept in the window must count toward it.
                ASSERT_EQ(bs.Size(), plain.Size());
            }
        }
        ASSERT_EQ(inner.Bytes(), plain.Bytes()) << "seed " << c.Seed;
    }

    // A long write reaches the inner stream in one piece, behind what the window held.
    TCountingStream sink;
    Bytes head = RandomBytes(100, 5), body = RandomBytes(100000, 6);
    {
        TBufferedStream bs(&sink, false);
        bs.WriteBuffer(head.data(), 100);
        bs.WriteBuffer(body.data(), 100000);
        bs.Flush();
        // The count is taken after Flush and before destruction: one inner write for the 100 bytes
        // the window held, then the 100000-byte body in a single write.
        EXPECT_EQ(sink.Writes, 2);
    }
    Bytes whole = head;
    whole.insert(whole.end(), body.begin(), body.end());
    EXPECT_EQ(sink.Bytes(), whole);
}

// Bytes produced in the window's room end up where plain writes put them, at
// every window size, mixed with seeks, reads and ordinary writes; a room the
// window cannot give is refused and the bytes then go as a plain write.
TEST(TBufferedStream, WriteRoomMatchesPlainWrites)
{
    struct TCase {
        int32_t Window;
        int64_t Start;  // bytes in the stream at first
        int64_t MaxOp;  // largest write
        uint32_t Seed;
    };
    // Windows run from 1000 bytes, smaller than the largest write so some rooms are refused, to 1
    // << 20, which can take every write.
    for (TCase c : {TCase{8192, 0, 9000, 1}, TCase{1000, 3000, 1200, 2}, TCase{65536, 100, 40000, 3},
                    TCase{1 << 20, 0, 70000, 4}}) {
        std::mt19937 rng(c.Seed);
        TMemoryStream plain, inner;
        Bytes start = RandomBytes(size_t(c.Start), c.Seed);
        plain.WriteBuffer(start.data(), int64_t(start.size()));
        inner.WriteBuffer(start.data(), int64_t(start.size()));
        plain.SetPosition(0);
        inner.SetPosition(0);
        int rooms = 0;
        {
            // The third argument sets the window size.
            TBufferedStream bs(&inner, false, c.Window);
            for (int op = 0; op < 400; ++op) {
                const int64_t n = int64_t(rng() % uint32_t(c.MaxOp + 1));
                switch (rng() % 6) {
                case 0: {
                    // Seeks here stay within the current size.
                    int64_t to = int64_t(rng() % uint32_t(plain.Size() + 1));
                    ASSERT_EQ(bs.Seek(to, soBeginning), plain.Seek(to, soBeginning));
                    break;
                }
                case 1: {
                    Bytes w = RandomBytes(size_t(n % 50), rng());
                    ASSERT_EQ(bs.Write(w.data(), int64_t(w.size())), plain.Write(w.data(), int64_t(w.size())));
                    break;
                }
                case 2: {
                    Bytes a(static_cast<size_t>(n % 5000)), b(a.size());
                    ASSERT_EQ(bs.Read(a.data(), int64_t(a.size())), plain.Read(b.data(), int64_t(b.size())));
                    ASSERT_EQ(a, b);
                    break;
                }
                default: {
                    Bytes w = RandomBytes(size_t(n), rng());
                    // plain takes the bytes first; the decorator's copy goes into a room when one
                    // is given.
                    plain.WriteBuffer(w.data(), n);
                    // The caller fills the room it gets back; afterwards Position and Size must
                    // match a plain write of n bytes.
                    if (uint8_t* room = bs.WriteRoom(n)) {
                        ASSERT_LE(n, c.Window);
                        std::memcpy(room, w.data(), size_t(n));
                        ++rooms;
                    } else {
                        // A null room is allowed only for n of 0 or more than the window, and the
                        // bytes then go through WriteBuffer.
                        ASSERT_TRUE(n < 1 || n > c.Window) << n;
                        bs.WriteBuffer(w.data(), n);
                    }
                }
                }
                ASSERT_EQ(bs.Position(), plain.Position());
                ASSERT_EQ(bs.Size(), plain.Size());
            }
        }
        // More than 100 rooms shows that the room path, not only the fallback, was exercised.
        EXPECT_GT(rooms, 100) << "window " << c.Window;
        ASSERT_EQ(inner.Bytes(), plain.Bytes()) << "window " << c.Window;
    }

    // Rooms that fill a window reach the inner stream a whole window at a time.
    TCountingStream sink;
    {
        // Eight 1024-byte rooms in a 4096-byte window: 8 × 1024 = 8192 bytes, expected as two
        // inner writes.
        TBufferedStream bs(&sink, false, 4096);
        for (int i = 0; i < 8; ++i)
            std::memset(bs.WriteRoom(1024), i, 1024);
        bs.Flush();
    }
    EXPECT_EQ(sink.Writes, 2);
    EXPECT_EQ(sink.Size(), 8192);
}

// ------------------------------------------------------------- TBufferedWriter

TEST(TBufferedWriter, PassesBytesOnInOrder)
{
    TCountingStream sink;
    Bytes data = RandomBytes(20000, 12);
    {
        TBufferedWriter w(&sink);
        size_t at = 0;
        std::mt19937 rng(1);
        while (at < data.size()) {
            // Chunks of 0 to 4999 bytes, each reported as written in full.
            size_t n = std::min<size_t>(data.size() - at, rng() % 5000);
            EXPECT_EQ(w.Write(data.data() + at, int64_t(n)), int64_t(n));
            at += n;
        }
        EXPECT_EQ(sink.Size(), 16384);  // two full buffers so far
    }
    // The last 20000 - 16384 = 3616 bytes arrive when the writer is destroyed.
    EXPECT_EQ(sink.Bytes(), data);
}

TEST(TBufferedWriter, OnlyWrites)
{
    TMemoryStream sink;
    TBufferedWriter w(&sink);
    uint8_t b;
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { w.Position(); }, "don't uses seek"},
        {[&] { w.Seek(0, soEnd); }, "don't uses seek"},
        {[&] { w.Size(); }, "don't uses GetSize"},
        {[&] { w.SetSize(0); }, "don't uses SetSize"},
        {[&] { w.Read(&b, 1); }, "BufferedRead don't Read Data"},
    };
    // Each non-write call must raise Exception with exactly the text shown; a call that returns is
    // a failure.
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// A trial read that raised for its bytes found no further record; one that
// the block store, memory or the system stopped tells nothing of the bytes
// and is raised on, so a count lowered over a failing store is never taken
// for a whole stream. The stream is put back where it was either way.
TEST(ReadsWholeRecord, OnlyAReadStoppedByItsBytesFindsNoRecord)
{
    // Whole: ReadsWholeRecord returns true; NoRecord: it returns false; Raised: the exception
    // passes through.
    enum TOutcome { Whole, NoRecord, Raised };
    // The two EReadError cases differ only in that the disk one carries SCannotReadFile and an EIO
    // system error, which puts it among the raised outcomes.
    struct TCase {
        const char* Name;
        std::function<void()> Fail;
        TOutcome Outcome;
    } cases[] = {
        {"read whole", [] {}, Whole},
        {"cut short", [] { throw EReadError("Stream read error"); }, NoRecord},
        {"bytes that do not decode", [] { throw EZDecompressionError("damaged block"); }, NoRecord},
        {"a count past the bytes", [] { throw EStreamError("Invalid compressed block size 0"); }, NoRecord},
        {"a disk that fails",
         [] { throw EReadError(SCannotReadFile, "Cannot read the file \"%s\". %s", {"x"}, TSystemError{EIO}); }, Raised},
        {"a block the store lost", [] { throw EBlockLost("lost"); }, Raised},
        {"a store without room", [] { throw EMapNoRoom("No room for map m: No space left on device"); }, Raised},
        {"a store's map that fails", [] { throw EMemoryMappedFile("Couldn't create map"); }, Raised},
        {"no channel to Memhold", [] { throw EInvalidOperation(SMemholdNoChannel, "No free channel for Memhold"); },
         Raised},
        {"the store's own bookkeeping", [] { throw ESynException("TFileBufferReader: invalid content"); }, Raised},
        {"a failed write", [] { throw EWriteError("Stream write error"); }, Raised},
        {"out of memory", [] { throw EOutOfMemory("Out of memory"); }, Raised},
        {"no memory at all", [] { throw std::bad_alloc(); }, Raised},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream stream;
        stream.WriteBuffer("0123456789", 10);
        stream.SetPosition(3);
        // The trial read moves the stream 4 bytes before it fails, so finding position 3
        // afterwards proves ReadsWholeRecord restores it.
        const auto read = [&] {
            stream.Seek(4, soCurrent);
            c.Fail();
        };
        if (c.Outcome == Raised)
            EXPECT_ANY_THROW(ReadsWholeRecord(stream, read));
        else
            EXPECT_EQ(ReadsWholeRecord(stream, read), c.Outcome == Whole);
        EXPECT_EQ(stream.Position(), 3);
    }
}

// A reader's sum is of the bytes from where the tap began to where it is
// summed to, each once and in order, however the reader went: looking ahead
// past bytes it reads later, going back, or leaving bytes for SumTo. A writer
// that skips or goes back leaves it unknown.
TEST(TAdlerTap, ASumCoversEveryByteOnceWhereverTheReaderWent)
{
    // Random bytes, so any offset mistake changes the sum.
    Bytes bytes(100000);
    std::mt19937 noise(3);
    for (uint8_t& b : bytes)
        b = uint8_t(noise());
    const int64_t from = 10, to = int64_t(bytes.size()) - 7;
    // The expected sum covers [10, 99993): from under's position when the tap is made to the SumTo
    // target.
    const uint32_t expected = Adler32(0, bytes.data() + from, to - from);
    struct TStep {
        int64_t At, Count;  // a read; Count 0: a write of 5 bytes
    };
    // Reads anywhere keep Sequential true, but a write past unsummed bytes or over summed ones
    // makes it false, even though the bytes written equal those already there.
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        bool Sequential;
    } cases[] = {
        {"in order", {{from, to - from}}, true},
        {"nothing read", {}, true},
        {"a look ahead first", {{from, 8}, {50000, 16}, {70000, 4}, {from, to - from}}, true},
        {"gaps left to SumTo", {{from, 100}, {400, 1000}, {90000, 50}}, true},
        {"read again", {{from, 5000}, {from + 100, 200}, {from + 4000, 30000}}, true},
        {"a write past a gap", {{from, 10}, {2000, 0}}, false},
        {"a write over", {{from, 100}, {from + 20, 0}}, false},
    };
    for (const TCase& c : cases) {
        TMemoryStream under;
        under.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        under.SetPosition(from);
        // The tap's start is under's position when the tap is made, here 10.
        TAdlerTap tap(&under);
        Bytes got(bytes.size());
        for (const TStep& s : c.Steps) {
            tap.SetPosition(s.At);
            if (s.Count == 0)
                tap.WriteBuffer(bytes.data() + s.At, 5);
            else
                tap.Read(got.data(), s.Count);
        }
        // SumTo reads the bytes between the start and to that were not yet summed, so even the
        // "nothing read" case gets the full sum and ends at to.
        const uint32_t sum = tap.SumTo(to);
        EXPECT_EQ(tap.Position(), to) << c.Name;
        EXPECT_EQ(tap.Sequential(), c.Sequential) << c.Name;
        if (c.Sequential)
            EXPECT_EQ(sum, expected) << c.Name;
    }
}

// Bytes the stream no longer holds, or never held, are not summed as if they
// were nothing: a sum to past the end raises.
TEST(TAdlerTap, ASumToPastTheEndRaises)
{
    const Bytes bytes(1000, 7);
    // Whether none, part or all of the 1000 bytes were read first, a SumTo to 1001 is one byte
    // beyond the stream and raises EReadError every time.
    for (const int64_t read : {int64_t(0), int64_t(400), int64_t(1000)}) {
        TMemoryStream under;
        under.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        under.SetPosition(0);
        TAdlerTap tap(&under);
        Bytes got(bytes.size());
        tap.ReadBuffer(got.data(), read);
        EXPECT_THROW(tap.SumTo(int64_t(bytes.size()) + 1), EReadError) << read;
    }
}
