/*
 * Checks TBlockStream's on-disk format: block bytes back to back, followed by a trailer of block
 * count, each block's end offset, the index start, a magic word and two zero words. It also checks
 * reopening, removing the last block, rejecting damaged trailers, content lookup, read-only and
 * one-writer rules, and TScopedStream's windows over a parent stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "BlockCodecsTestUtil.h"
#include "data/block_store/BlockFile.h"

using namespace glimora;
using namespace codectest;

namespace {

Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const Bytes& b)
{
    // The temporary stream writes and closes within this one statement, so the bytes are on disk
    // before the caller opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Appends v little-endian, lowest byte first.
void U32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The expected file for blocks "abc" and "12345": 8 data bytes, then count 2, ends 3 and 8, index
// start 8, magic, and two zero words. That gives 8 + 7 * 4 = 36 bytes.
Bytes ThreeAndFive()
{
    Bytes b = {'a', 'b', 'c', '1', '2', '3', '4', '5'};
    for (uint32_t v : {2u, 3u, 8u, 8u, BlockFileMagic, 0u, 0u})
        U32(b, v);
    return b;
}

}  // namespace

TEST(TBlockStream, NewFileLayout)
{
    TempFile f("blocks");
    {
        // Writable, since the second argument is false. The inner scope closes the stream before
        // the file is read.
        TBlockStream bs(f.Path(), false);
        bs.AddBlock(Bytes{'a', 'b', 'c'});
        bs.AddBlock(Bytes{'1', '2', '3', '4', '5'});
    }
    Bytes want = ThreeAndFive();
    ASSERT_EQ(want.size(), 36u);
    EXPECT_EQ(ReadAll(f.Path()), want);

    {
        TBlockStream bs(f.Path(), false);  // opened and closed unchanged
        EXPECT_EQ(bs.Count(), 2);
        EXPECT_EQ(bs.BlockEnd(0), 3);
        EXPECT_EQ(bs.BlockEnd(1), 8);
        // Ends outside 0..Count-1 read as 0. That makes BlockEnd(i - 1) the start of block i,
        // including block 0.
        EXPECT_EQ(bs.BlockEnd(2), 0);
        EXPECT_EQ(bs.BlockEnd(-1), 0);
    }
    EXPECT_EQ(ReadAll(f.Path()), want);
}

TEST(TBlockStream, RemoveLastAndAddAgain)
{
    TempFile f("blocks");
    {
        TBlockStream bs(f.Path(), false);
        bs.AddBlock(Bytes{1, 2, 3});
        bs.RemoveLast();
        // Removing the only block leaves it in place, so the count stays 1. The later block then
        // starts at 3 and ends at 3 + 4 = 7.
        EXPECT_EQ(bs.Count(), 1);  // the only block stays
        bs.AddBlock(Bytes{4, 5});
        bs.RemoveLast();
        bs.AddBlock(Bytes{6, 7, 8, 9});
        EXPECT_EQ(bs.BlockEnd(1), 7);  // starts where the removed one started
    }
    TBlockStream bs(f.Path(), true);
    ASSERT_EQ(bs.Count(), 2);
    auto w = bs.GetBlockStream(1);
    Bytes got(4);
    w->ReadBuffer(got.data(), 4);
    EXPECT_EQ(got, (Bytes{6, 7, 8, 9}));
}

TEST(TBlockStream, ShorterRewriteIsCutAfterItsTrailer)
{
    TempFile f("blocks");
    {
        TBlockStream bs(f.Path(), false);
        bs.AddBlock(Bytes{'a', 'b', 'c'});
        bs.AddBlock(Bytes{'1', '2', '3', '4', '5'});
        bs.AddBlock(Bytes(100, 'z'));
    }
    {
        TBlockStream bs(f.Path(), false);
        // After dropping the 100-byte block, the rewritten file is cut right after its new trailer
        // and matches the two-block file byte for byte.
        bs.RemoveLast();
    }
    EXPECT_EQ(ReadAll(f.Path()), ThreeAndFive());
}

TEST(TBlockStream, BrokenFilesOpenEmpty)
{
    Bytes good = ThreeAndFive();
    auto with = [&](size_t at, uint32_t v) {
        Bytes b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    // Trailer offsets: count at 8, ends at 12 and 16, index start at 20, magic at 24. Each case
    // breaks one rule the loader checks, or cuts the file short.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"16 bytes", Bytes(good.end() - 16, good.end())},
        {"wrong magic", with(24, 0xFCAB0002)},
        {"no blocks by the trailer", with(20, 0)},
        {"index start past the trailer", with(20, 30)},
        {"index start at the file end", with(20, 0xFFFFFFF0)},
        {"count too large", with(8, 3)},
        {"count huge", with(8, 0x40000000)},
        {"ends descending", with(12, 9)},
        {"last end is not the index", with(16, 7)},
        {"negative end", with(12, 0xFFFFFFFF)},
        {"cut by a byte", Bytes(good.begin(), good.end() - 1)},
    };
    // Each damaged file opens read-only without an exception and shows no blocks at all.
    for (const auto& c : cases) {
        TempFile f("broken");
        WriteAll(f.Path(), c.file);
        TBlockStream bs(f.Path(), true);
        EXPECT_EQ(bs.Count(), 0) << c.what;
        EXPECT_EQ(bs.GetBlockStream(0), nullptr) << c.what;
    }
}

TEST(TBlockStream, ContainsBlockComparesContent)
{
    TempFile f("blocks");
    TBlockStream bs(f.Path(), false);
    bs.AddBlock(Bytes{'a', 'b', 'c'});
    bs.AddBlock(Bytes{'1', '2', '3', '4', '5'});
    // Whole content must match: one different byte, or a prefix of a stored block, is not found.
    EXPECT_TRUE(bs.ContainsBlock(Bytes{'1', '2', '3', '4', '5'}));
    EXPECT_FALSE(bs.ContainsBlock(Bytes{'1', '2', '3', '4', '6'}));
    EXPECT_FALSE(bs.ContainsBlock(Bytes{'a', 'b'}));
}

TEST(TBlockStream, ReadOnlyWithoutFile)
{
    TempFile f("missing");
    // With no file present, a read-only stream reports no file and no blocks. Adding a block
    // throws EWriteError and still creates no file.
    TBlockStream bs(f.Path(), true);
    EXPECT_FALSE(bs.HasFile());
    EXPECT_EQ(bs.Count(), 0);
    EXPECT_EQ(bs.GetBlockStream(0), nullptr);
    try {
        bs.AddBlock(Bytes{1});
        ADD_FAILURE() << "a read-only block file took a block";
    } catch (const EWriteError& e) {
        EXPECT_EQ(ExceptionText(e), "存放帧的文件“" + f.Path() + "”只能读取，不能再存入帧");
    }
    EXPECT_FALSE(std::filesystem::exists(f.Path()));
}

TEST(TBlockStream, WriterHasTheFileToItself)
{
    TempFile f("blocks");
    WriteAll(f.Path(), ThreeAndFive());
    {
        TBlockStream reader1(f.Path(), true);
        TBlockStream reader2(f.Path(), true);
        EXPECT_EQ(reader2.Count(), 2);
        EXPECT_THROW(TBlockStream(f.Path(), false), EFOpenError);
    }
    TBlockStream writer(f.Path(), false);
    try {
        TBlockStream reader(f.Path(), true);
        ADD_FAILURE() << "a reader came in beside the writer";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(ExceptionText(e), "无法用文件“" + f.Path() + "”存放帧：程序已在用它存放帧");
    }
}

TEST(TBlockStream, AddBlockFromStreamReadsItsSize)
{
    TempFile f("blocks");
    TBlockStream bs(f.Path(), false);
    TMemoryStream m;
    m.WriteBuffer("hello", 5);
    m.SetPosition(0);
    // The block is the stream's full size, read from the current position. From position 2 only 3
    // of 5 bytes remain, so the call throws and the count stays 1.
    bs.AddBlockFromStream(m);
    EXPECT_TRUE(bs.ContainsBlock(Bytes{'h', 'e', 'l', 'l', 'o'}));
    m.SetPosition(2);  // fewer bytes left than its size: nothing is added
    EXPECT_THROW(bs.AddBlockFromStream(m), EReadError);
    EXPECT_EQ(bs.Count(), 1);
}

TEST(TScopedStream, WindowOfFiveBytes)
{
    TMemoryStream parent;
    parent.WriteBuffer("xxABCDEyy", 9);
    parent.SetPosition(2);
    // A 5-byte window over "ABCDE", starting at the parent's position 2. Its offsets run from 0 to
    // 5.
    TScopedStream w(&parent, 5);
    char buf[10] = {};
    EXPECT_EQ(w.Read(buf, 10), 5);
    EXPECT_EQ(std::string(buf, 5), "ABCDE");
    EXPECT_EQ(w.Seek(0, soEnd), 5);
    // A seek outside 0..5 returns -1 and leaves the position where it was, as the soCurrent seek
    // that follows shows.
    EXPECT_EQ(w.Seek(6, soBeginning), -1);
    EXPECT_EQ(w.Seek(0, soCurrent), 5);
    EXPECT_EQ(w.Seek(-2, soEnd), 3);
    EXPECT_EQ(w.Read(buf, 10), 2);
    EXPECT_EQ(std::string(buf, 2), "DE");
    EXPECT_EQ(w.Seek(-6, soCurrent), -1);
    EXPECT_EQ(w.Seek(1, soEnd), -1);
    EXPECT_EQ(w.Size(), 5);
    EXPECT_EQ(w.Seek(1, soBeginning), 1);
    // Writing from offset 1, only 4 bytes fit before the window ends. The parent's bytes outside
    // the window stay untouched.
    EXPECT_EQ(w.Write("12345", 5), 4);  // clipped to the window
    EXPECT_EQ(std::string(reinterpret_cast<char*>(parent.Memory()), 9), "xxA1234yy");
}

TEST(TScopedStream, WindowsOverOneFileTakeTurns)
{
    TempFile f("blocks");
    WriteAll(f.Path(), ThreeAndFive());
    std::unique_ptr<TScopedStream> a, b;
    {
        TBlockStream bs(f.Path(), true);
        a = bs.GetBlockStream(0);
        b = bs.GetBlockStream(1);
        ASSERT_TRUE(bs.ContainsBlock(Bytes{'a', 'b', 'c'}));
    }
    // Both windows outlive the block file and still read their own bytes.
    char buf[8] = {};
    // Reads interleave across the two windows, and each window resumes at its own position. Window
    // a reads "ab", b reads all five bytes, then a reads its last byte "c".
    EXPECT_EQ(a->Read(buf, 2), 2);
    EXPECT_EQ(b->Read(buf + 2, 5), 5);
    EXPECT_EQ(a->Read(buf + 7, 5), 1);
    EXPECT_EQ(std::string(buf, 8), "ab12345c");
}

TEST(TBlockStream, RandomDamageNeverReadsOutsideTheFile)
{
    // A seeded stand-in for the fuzzer over the index loader.
    TempFile f("fuzz");
    Bytes good;
    {
        TBlockStream bs(f.Path(), false);
        // Six blocks of 1, 8, 15, 22, 29 and 36 bytes (111 data bytes), followed by a 44-byte
        // trailer.
        for (int i = 0; i < 6; ++i)
            bs.AddBlock(RandomBytes(size_t(1 + i * 7), uint32_t(i)));
    }
    good = ReadAll(f.Path());
    std::mt19937 rng(77);
    for (int round = 0; round < 1500; ++round) {
        Bytes b = good;
        for (int e = 0, n = 1 + int(rng() % 3); e < n; ++e) {
            // The damaged byte lies in the last 60 bytes, which cover the whole trailer and the
            // tail of the last block.
            size_t at = b.size() - 1 - (rng() % std::min<size_t>(b.size(), 60));
            b[at] = uint8_t(rng());
        }
        // About one round in five also cuts up to 19 bytes off the end.
        if (rng() % 5 == 0)
            b.resize(b.size() - rng() % 20);
        WriteAll(f.Path(), b);
        TBlockStream bs(f.Path(), true);
        // Whatever count the loader accepts, each block must end inside the file. It must also
        // read back exactly the bytes between the previous end and its own end.
        for (int i = 0; i < bs.Count(); ++i) {
            ASSERT_LE(bs.BlockEnd(i), int32_t(b.size()));
            auto w = bs.GetBlockStream(i);
            Bytes got(size_t(w->Size()));
            ASSERT_EQ(w->Read(got.data(), int64_t(got.size())), int64_t(got.size()));
            ASSERT_TRUE(std::equal(got.begin(), got.end(), b.begin() + bs.BlockEnd(i - 1)));
        }
    }
}
