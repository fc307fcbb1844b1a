/*
 * Tests the block codecs and checksums. SumHash32 is checked against a plain word-sum reference,
 * Adler32 and every Adler kernel against zlib, and Crc64 against the check the xz tool writes. The
 * LZO and SynLZ block codecs are checked through exact expected blocks, round trips over a shared
 * corpus, hand-built and damaged blocks, and seeded random mutation. Every block starts with a
 * length header that the Decode helper reads first, so each decode lands in a buffer of exactly
 * the claimed size. The checked LZO form puts a four-byte SumHash32 of the block in front of it.
 * When liblzo2 is built in, blocks are exchanged with it in both directions, adding or removing
 * the three-byte end marker that these blocks leave out.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "BlockCodecsTestUtil.h"
#include "data/codecs/BlockCodecs.h"
#include "platform/SysUtils.h"

#include <zlib.h>

#ifdef GLIMORA_HAVE_LZO2
#include <lzo/lzo1x.h>
#endif

using namespace glimora;
using namespace codectest;

namespace {

// Copies the characters of s into a byte vector, with no terminating zero.
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Encode(const TBlockCodec& codec, const Bytes& in)
{
    // Sizes the output to the codec's bound, then checks that the written count lies between the
    // two-byte minimum header and that bound before trimming to it. An empty input still yields
    // its two header bytes.
    Bytes out(size_t(codec.EncodeBound(int32_t(in.size()))));
    int32_t n = codec.Encode(in.data(), int32_t(in.size()), out.data());
    EXPECT_GE(n, 2);
    EXPECT_LE(n, int64_t(out.size()));
    out.resize(size_t(n));
    return out;
}

// Decodes into a buffer of exactly the header's length, so the sanitizer
// build sees any write past it.
int32_t Decode(const TBlockCodec& codec, const Bytes& block, Bytes& out)
{
    // A negative header length means the header itself cannot be read, so -2 is returned without
    // calling the codec's Decode.
    int32_t n = codec.DecodedLength(block.data(), int32_t(block.size()));
    if (n < 0)
        return -2;
    if (n > (16 << 20))
        return -3;  // only damaged headers in these tests claim this much
    out.assign(size_t(n), 0);
    // A zero-length output is passed as a null pointer, so the codec also runs on a null
    // destination whenever the header claims nothing.
    return codec.Decode(block.data(), int32_t(block.size()), out.empty() ? nullptr : out.data());
}

// Every input the round-trip and cross-check tests share.
std::vector<std::pair<std::string, Bytes>> Corpus()
{
    // Sizes range from empty to 1 MiB, covering literal-only input, single-byte runs, a three-byte
    // period and frame-like data.
    std::vector<std::pair<std::string, Bytes>> c;
    c.emplace_back("empty", Bytes{});
    c.emplace_back("1 byte", Str("x"));
    c.emplace_back("2 bytes", Str("xy"));
    c.emplace_back("3 bytes", Str("xyz"));
    c.emplace_back("14 bytes", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    c.emplace_back("40 x a", Bytes(40, 'a'));
    c.emplace_back("1 MiB random", RandomBytes(1 << 20, 1));
    c.emplace_back("long run", Bytes(100000, 0x5A));
    c.emplace_back("3-byte pattern", Repeat("RGB", 70000));
    c.emplace_back("frame", FrameLike(320, 200, 7));
    // These distances sit on either side of 2048, 16384 and 49152. In the LZO body walk below,
    // 2048 is the farthest short-form match, 16384 the farthest of the 32-to-63 form and 49151 the
    // farthest of the remaining form. Each distance also serves as the seed.
    for (size_t d : {2047u, 2048u, 2049u, 16383u, 16384u, 16385u, 49150u, 49151u, 49152u}) {
        c.emplace_back("distance " + std::to_string(d), ChunkAtDistance(d, uint32_t(d)));
        c.emplace_back("noisy distance " + std::to_string(d), RepeatAtDistance(d, uint32_t(d)));
    }
    return c;
}

}  // namespace

// ------------------------------------------------------------------ SumHash32

TEST(SumHash32, KnownValues)
{
    EXPECT_EQ(SumHash32("", 0), 0u);
    EXPECT_EQ(SumHash32("abc", 3), 0x62026261u);
    // A null pointer with a nonzero length hashes like empty input, to zero.
    EXPECT_EQ(SumHash32(nullptr, 100), 0u);
}

TEST(SumHash32, GroupsAndTailAgreeWithPlainWordSum)
{
    // The plain definition: every full word in order, then the zero-extended tail.
    Bytes data = RandomBytes(200, 3);
    // Running every length up to 200 reaches each tail size of zero to three bytes many times
    // over.
    for (int len = 0; len <= 200; ++len) {
        uint32_t a = 0, b = 0;
        int i = 0;
        // Words are read little-endian, so bytes 01 02 03 04 form 0x04030201.
        for (; i + 4 <= len; i += 4) {
            a += uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
                 uint32_t(data[i + 3]) << 24;
            b += a;
        }
        uint32_t tail = 0;
        for (int k = 0; i + k < len; ++k)
            tail |= uint32_t(data[i + k]) << (8 * k);
        // The tail step runs even when no bytes remain: a gains zero and b gains a once more. So
        // length 0 gives 0 ^ (0 << 16) = 0, matching the first known value.
        a += tail;
        b += a;
        EXPECT_EQ(SumHash32(data.data(), len), a ^ (b << 16)) << "length " << len;
    }
}

// ---------------------------------------------------------------------- CRC-64

// -------------------------------------------------------------------- Adler32

TEST(Adler32, StartValuesAndEmptyInputs)
{
    struct Case { uint32_t start; const char* text; uint32_t expected; };
    // A start of 0xFFFFFFFF has both 16-bit halves at 65535, above the modulus 65521, so that case
    // shows how an unreduced start is carried through.
    for (const Case& c : {Case{0, "abc", 0x024A0126u}, Case{1, "Wikipedia", 0x11E60398u},
                          Case{0xFFFFFFFFu, "abc", 0x02820134u}}) {
        EXPECT_EQ(Adler32(c.start, c.text, int64_t(std::strlen(c.text))), c.expected) << c.text;
    }
    // A zero length returns the start unchanged, even an unreduced one.
    EXPECT_EQ(Adler32(0xFFFFFFFFu, "abc", 0), 0xFFFFFFFFu);
    // A null buffer returns 1 whatever the start, as zlib's adler32 does.
    EXPECT_EQ(Adler32(7, nullptr, 10), 1u);
}

TEST(Adler32, AgreesWithZlibAcrossTheReductionBlock)
{
    // 5552 is zlib's largest byte count whose sums cannot overflow 32 bits before reduction, so
    // 5552 and 5553 bytes of 0xFF put the largest possible sums on each side of that limit.
    std::vector<Bytes> inputs = {Bytes(5552, 0xFF), Bytes(5553, 0xFF), RandomBytes(1 << 20, 9)};
    for (const Bytes& in : inputs) {
        for (uint32_t start : {0u, 1u, 0xFFFFFFFFu}) {
            EXPECT_EQ(Adler32(start, in.data(), int64_t(in.size())),
                      adler32(start, in.data(), uInt(in.size())))
                << in.size() << " bytes from " << start;
        }
    }
    // Lengths about a 32- or 64-byte lane, a group of four and a reduction
    // block, from addresses that are not aligned, all bytes at their largest
    // and random, through every way of summing this processor runs.
    const size_t most = 2 * 65536 + 320;
    // most is 131392 bytes, which exactly holds the largest length, 131385, read from the largest
    // offset, 7.
    const Bytes ones(most, 0xFF), random = RandomBytes(most, 10);
    // AdlerKernels lists the kernels this processor can run. Adler32With forces one of them, and
    // Adler32 must give the same value through whichever kernel it picks.
    for (const TAdlerKernel kernel : AdlerKernels())
        for (const Bytes* in : {&ones, &random})
            for (size_t length : std::initializer_list<size_t>{1, 31, 32, 33, 63, 64, 65, 127, 255, 256, 257, 319, 5535,
                                                                5536, 5537, 5568, 11072, 11073, 3 * 5552 + 57, 65535, 65536,
                                                                65537, 65536 + 3 * 64 + 5, most - 7})
                for (size_t from : {0, 1, 7})
                    for (uint32_t start : {0u, 0xFFF0FFF0u, 0xFFFFFFFFu}) {
                        const uint32_t expected = adler32(start, in->data() + from, uInt(length));
                        EXPECT_EQ(Adler32With(kernel, start, in->data() + from, int64_t(length)), expected)
                            << length << " bytes at " << from << " from " << start << " kernel " << int(kernel);
                        EXPECT_EQ(Adler32(start, in->data() + from, int64_t(length)), expected);
                    }
}

TEST(Crc64, EqualsTheCheckThatXzStores)
{
    // std::system returns nonzero when the shell cannot run xz, and the test is then skipped
    // rather than failed.
    if (std::system("xz --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xz not installed";
    std::vector<Bytes> inputs = {Str("123456789"), Bytes{}, RandomBytes(1, 5), RandomBytes(7, 5),
                                 RandomBytes(100003, 6), FrameLike(64, 43, 2)};
    for (const Bytes& in : inputs) {
        TempFile raw("crc64-raw"), packed("crc64-xz");
        std::ofstream(raw.Path(), std::ios::binary).write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size()));
        // xz compresses the raw file with a CRC-64 check. Its robot listing at double verbosity
        // then prints tab-separated lines, and the block lines carry that check.
        std::string cmd = "xz --check=crc64 -c '" + raw.Path() + "' > '" + packed.Path() + "' && xz --robot --list -vv '" +
                          packed.Path() + "'";
        FILE* f = popen(cmd.c_str(), "r");
        ASSERT_NE(f, nullptr);
        std::string out;
        char buf[512];
        while (std::fgets(buf, sizeof buf, f))
            out += buf;
        // pclose returns the shell's status, which is nonzero if either xz command failed; the
        // collected output is printed with the failure.
        ASSERT_EQ(pclose(f), 0) << out;
        // An empty input has no block and no check to compare with.
        if (in.empty()) {
            EXPECT_EQ(Crc64(in.data(), 0), 0u);
            continue;
        }
        std::string check;
        std::istringstream lines(out);
        // Only lines beginning with block and a tab are read. The field after the one reading
        // CRC64 becomes the check, and a later block line would overwrite it.
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("block\t", 0) != 0)
                continue;
            std::istringstream fields(line);
            std::vector<std::string> parts;
            for (std::string p; std::getline(fields, p, '\t');)
                parts.push_back(p);
            for (size_t i = 0; i + 1 < parts.size(); ++i)
                if (parts[i] == "CRC64")
                    check = parts[i + 1];
        }
        // The check must be sixteen hex digits, four bits each of the 64-bit value. It is compared
        // against our value printed to the same width in lowercase.
        ASSERT_EQ(check.size(), 16u) << out;
        EXPECT_EQ(check, LowerCase(IntToHex(Crc64(in.data(), int64_t(in.size())), 16))) << in.size() << " bytes";
    }
}

TEST(Crc64, UpdateContinuesAcrossPieces)
{
    Bytes data = RandomBytes(1000, 9);
    // Crc64Update must carry a prefix's CRC into the rest, so every split gives the whole-buffer
    // value. Split 0 starts from the CRC of no bytes, and split 1000 updates with no bytes.
    uint64_t whole = Crc64(data.data(), 1000);
    for (int split : {0, 1, 7, 8, 9, 500, 999, 1000})
        EXPECT_EQ(Crc64Update(Crc64(data.data(), split), data.data() + split, 1000 - split), whole) << split;
}

// ------------------------------------------------------------------------- LZO

TEST(LZO, ExactBlocksOfKnownInputs)
{
    // Each wanted block is the length header, two little-endian bytes here, followed by the LZO
    // body with no end marker.
    struct Case {
        Bytes in;
        Bytes want;
    } cases[] = {
        {Bytes{}, Bytes{0x00, 0x00}},
        {Str("abc"), Bytes{0x03, 0x00, 0x14, 'a', 'b', 'c'}},
        {Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         Bytes{0x0E, 0x00, 0x0B, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {Bytes(40, 'a'), Bytes{0x28, 0x00, 0x02, 'a', 'a', 'a', 'a', 'a', 0x20, 0x02, 0x00, 0x00}},
    };
    // For abc, 0x14 is 17 plus 3, the first-byte form of a three-literal run. For 14 bytes, 0x0B
    // is a literal run of 11 + 3. For 40 a, 0x02 gives 5 literals; then 0x20 with zero low bits
    // takes an extended length of 2, so 2 + 31 + 2 = 35 bytes are copied from distance 1, since
    // the closing 0x0000 holds distance minus one.
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(LZOBlockCodec, c.in), c.want) << c.in.size() << " bytes";
        Bytes out;
        EXPECT_EQ(Decode(LZOBlockCodec, c.want, out), int32_t(c.in.size()));
        EXPECT_EQ(out, c.in);
    }
}

TEST(LZO, LengthHeaderSwitchesToFourBytesAt32768)
{
    // 32767 still fits the two-byte header as 0xFF 0x7F. 32768 is the first length whose low
    // sixteen bits set the top bit, and from there the header grows to four bytes.
    Bytes a = Encode(LZOBlockCodec, Bytes(32767, 1));
    EXPECT_EQ(a[0], 0xFF);
    EXPECT_EQ(a[1], 0x7F);
    Bytes b = Encode(LZOBlockCodec, Bytes(32768, 1));
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x00, 0x80, 0x01, 0x00}));
    EXPECT_EQ(LZODecodedLength(b.data(), 4), 32768);
    // With only three of the four header bytes the length cannot be read, so -1 comes back.
    EXPECT_EQ(LZODecodedLength(b.data(), 3), -1);
    uint8_t top[4];
    // 0x7FFFFFFF, the largest int32, still fits the four-byte form and reads back unchanged.
    EXPECT_EQ(WriteBlockLengthHeader(0x7FFFFFFF, top), 4);
    EXPECT_EQ(ReadBlockLengthHeader(top, 4), 0x7FFFFFFF);
}

TEST(LZO, TinyBlocksWriteExactlyTheirBytes)
{
    // Lengths 1 to 3 leave no earlier bytes to match, so each block holds only literals.
    for (int n = 1; n <= 3; ++n) {
        Bytes in = RandomBytes(size_t(n), uint32_t(n));
        Bytes block = Encode(LZOBlockCodec, in);
        // The eight 0xEE bytes past n catch any wide copy that writes beyond the decoded length,
        // even though the buffer has room for it. LZODecode is called directly so that the slack
        // exists.
        Bytes out(size_t(n) + 8, 0xEE);
        EXPECT_EQ(LZODecode(block.data(), int32_t(block.size()), out.data()), n);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), in);
        EXPECT_EQ(Bytes(out.begin() + n, out.end()), Bytes(8, 0xEE)) << n;
    }
}

TEST(BlockCodecs, RoundTripEveryLengthAndTheCorpus)
{
    for (const TBlockCodec* codec : {&LZOBlockCodec, &SynLZBlockCodec}) {
        const char* name = codec == &LZOBlockCodec ? "LZO" : "SynLZ";
        // Frame-like data with every seventh byte replaced by noise gives inputs mixing matches
        // with literal breaks.
        Bytes mixed = FrameLike(40, 30, 1);
        Bytes noise = RandomBytes(mixed.size(), 2);
        for (size_t i = 0; i < mixed.size(); i += 7)
            mixed[i] = noise[i];
        // Every length up to 300 is tried, then steps of 37 up to 2964. Lengths past the end of
        // the mixed data are padded with 0x33.
        for (size_t len = 0; len <= 3000; len += (len < 300 ? 1 : 37)) {
            Bytes in(mixed.begin(), mixed.begin() + std::ptrdiff_t(std::min(len, mixed.size())));
            in.resize(len, 0x33);
            Bytes out;
            Bytes block = Encode(*codec, in);
            ASSERT_EQ(Decode(*codec, block, out), int32_t(len)) << name << " length " << len;
            ASSERT_EQ(out, in) << name << " length " << len;
        }
        for (const auto& [what, in] : Corpus()) {
            Bytes block = Encode(*codec, in);
            Bytes out;
            EXPECT_EQ(Decode(*codec, block, out), int32_t(in.size())) << name << " " << what;
            EXPECT_TRUE(out == in) << name << " " << what;
        }
    }
}

TEST(LZO, LongMatchesUseTheExtendedLengths)
{
    // 300 equal bytes after five literals: one M3 of 295 bytes, zero-extended.
    Bytes in(300, 'q');
    Bytes block = Encode(LZOBlockCodec, in);
    // After the header 0x2C 0x01 (300) and the five literals, 0x20 with zero low bits reads an
    // extended length. One zero byte adds 255 and 0x07 adds 7, so 262 + 31 + 2 = 295. The final
    // 0x00 0x00 sets distance 1.
    EXPECT_EQ(block, (Bytes{0x2C, 0x01, 0x02, 'q', 'q', 'q', 'q', 'q', 0x20, 0x00, 0x07, 0x00, 0x00}));
}

TEST(LZO, ShortDistanceMatchesRepeatTheirPattern)
{
    // Periods 1 to 20 with match lengths around the widths the decoder copies in.
    for (size_t period = 1; period <= 20; ++period)
        for (size_t len : {3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 64u, 200u}) {
            // The 20 lead bytes come from a generator run of period + 20 bytes and are then cut,
            // so they differ for each period.
            Bytes in = RandomBytes(period + 20, uint32_t(period));
            in.resize(20);
            Bytes pattern = RandomBytes(period, uint32_t(len));
            // Writing period + len bytes of the pattern makes the first period bytes the literals
            // a match can point at. The remaining len bytes repeat them at distance period.
            for (size_t i = 0; i < period + len; ++i)
                in.push_back(pattern[i % period]);
            // Twenty random trailing bytes keep the match from ending the output, unlike the
            // hand-made blocks below.
            Bytes tail = RandomBytes(20, 99);
            in.insert(in.end(), tail.begin(), tail.end());
            Bytes out;
            ASSERT_EQ(Decode(LZOBlockCodec, Encode(LZOBlockCodec, in), out), int32_t(in.size()));
            ASSERT_EQ(out, in) << "period " << period << " length " << len;
        }
}

TEST(LZO, OverlappingMatchesThatEndTheOutput)
{
    // Hand-made blocks: dist literals, then one M3 match of len bytes from dist
    // back that ends exactly at the end of the output, where the decoder has no
    // room for wide moves. Then the same with 18 more literals behind it.
    for (size_t dist = 1; dist <= 9; ++dist)
        for (size_t len : {3u, 5u, 7u, 8u, 9u, 16u, 17u, 33u})
            for (size_t after : {0u, 18u}) {
                // Seeds depend on distance and length, so every block gets its own literals.
                const Bytes lead = RandomBytes(dist, uint32_t(dist * 100 + len));
                const Bytes trail = RandomBytes(after, 5);
                Bytes expect = lead;
                // Each byte copies the one dist back. When dist is below len, the match therefore
                // overlaps its own output, as an LZ copy does.
                for (size_t i = 0; i < len; ++i)
                    expect.push_back(expect[expect.size() - dist]);
                expect.insert(expect.end(), trail.begin(), trail.end());

                // The header is written into four bytes of room, and the vector is trimmed to the
                // count the call returns.
                Bytes block(4);
                block.resize(size_t(WriteBlockLengthHeader(int32_t(expect.size()), block.data())));
                // 17 + dist is above 17, the first-byte form of a run of dist literals; it is at
                // most 26 here.
                block.push_back(uint8_t(17 + dist));
                block.insert(block.end(), lead.begin(), lead.end());
                // 32 | (len - 2) is a match of len bytes in the 32-to-63 form. Since len - 2 stays
                // between 1 and 31, no extended length follows.
                block.push_back(uint8_t(32 | (len - 2)));
                // The two distance bytes hold (dist - 1) << 2 little-endian, with zero low bits so
                // no literals trail the match. The walker's 1 + (w >> 2) gives back dist.
                block.push_back(uint8_t((dist - 1) << 2));
                block.push_back(0);
                if (after > 0) {
                    // after - 3, here 15, is a literal-run instruction of 15 + 3 = 18 bytes. It is
                    // read as a literal run only because the match's low bits left no trailing
                    // literals.
                    block.push_back(uint8_t(after - 3));
                    block.insert(block.end(), trail.begin(), trail.end());
                }

                Bytes out;
                ASSERT_EQ(Decode(LZOBlockCodec, block, out), int32_t(expect.size()));
                EXPECT_EQ(out, expect) << "distance " << dist << " length " << len << " after " << after;

                Bytes checked(4);
                // The checked form puts the block's SumHash32 in front in native byte order.
                // Decoding it into memory of exactly the output size tests the end-of-output case
                // through the checked path as well.
                const uint32_t sum = SumHash32(block.data(), int32_t(block.size()));
                std::memcpy(checked.data(), &sum, 4);
                checked.insert(checked.end(), block.begin(), block.end());
                Bytes frame(expect.size(), 0xEE);
                int32_t capacity = int32_t(frame.size());
                ASSERT_TRUE(LZODecodeChecked(checked.data(), int32_t(checked.size()), frame.data(), capacity));
                EXPECT_EQ(frame, expect) << "distance " << dist << " length " << len << " after " << after;
            }
}

// The distances of the match instructions in an LZO body, by walking it.
std::vector<size_t> MatchDistances(const Bytes& block)
{
    int32_t header = 0;
    // The third argument receives the header size, two or four bytes, which is where the body
    // starts.
    ReadBlockLengthHeader(block.data(), int32_t(block.size()), &header);
    const uint8_t* ip = block.data() + header;
    const uint8_t* end = block.data() + block.size();
    std::vector<size_t> out;
    // Reads an extended length: each zero byte adds 255 and the first nonzero byte adds itself, so
    // 0x00 0x07 gives 262.
    auto longLength = [&] {
        size_t n = 0;
        while (*ip == 0) {
            n += 255;
            ++ip;
        }
        return n + *ip++;
    };
    // instruction is true wherever a byte below 16 starts a literal run: at the body start, and
    // after a match whose low distance bits were zero.
    bool instruction = true;
    // A first byte above 17 is a run of that value minus 17 literals, after which a match must
    // follow.
    if (ip < end && *ip > 17) {
        ip += 1 + (*ip - 17);
        instruction = false;
    }
    while (ip < end) {
        size_t t = *ip++;
        if (instruction && t < 16) {
            // A t from 1 to 15 means t + 3 literals, and zero means an extended length plus 18;
            // for example, 0x0B skips 14 bytes.
            ip += (t == 0 ? longLength() + 15 : t) + 3;
            instruction = false;
            continue;
        }
        size_t state;
        // Bytes of 64 and up are the short form. The distance is 1 plus bits 2 to 4 plus eight
        // times the next byte, at most 1 + 7 + 2040 = 2048.
        if (t >= 64) {
            out.push_back(1 + ((t >> 2) & 7) + (size_t(*ip++) << 3));
            state = t & 3;
        } else {
            // Otherwise the length sits in the low five bits for 32 to 63 and in the low three
            // bits below 32. A zero there means an extended length is read and skipped before the
            // two distance bytes.
            if ((t >= 32 ? t & 31 : t & 7) == 0)
                longLength();
            size_t w = size_t(ip[0] | (ip[1] << 8));
            ip += 2;
            // The 32-to-63 form reaches 1 + 16383 = 16384. The other form adds 16384, plus a
            // further 16384 when bit 3 is set, to w >> 2, reaching 49151.
            out.push_back(t >= 32 ? 1 + (w >> 2) : 16384 + ((t & 8) << 11) + (w >> 2));
            state = w & 3;
        }
        // The low two bits of the last distance byte count the literals that directly follow the
        // match. When they are zero, the next byte is an instruction.
        ip += state;
        instruction = state == 0;
    }
    return out;
}

TEST(LZO, MatchesReachEachDistanceClass)
{
    // Each distance is either the top of a class or one past it, so the encoder must switch forms
    // exactly there.
    for (size_t d : {2048u, 2049u, 16384u, 16385u, 49151u}) {
        Bytes in = ChunkAtDistance(d, uint32_t(d));
        Bytes block = Encode(LZOBlockCodec, in);
        auto distances = MatchDistances(block);
        EXPECT_NE(std::find(distances.begin(), distances.end(), d), distances.end()) << "distance " << d;
        Bytes out;
        EXPECT_EQ(Decode(LZOBlockCodec, block, out), int32_t(in.size()));
    }
}

TEST(SynLZ, FortyEqualBytesStayLiterals)
{
    Bytes block = Encode(SynLZBlockCodec, Bytes(40, 'a'));
    // Header, control word, 32 literals, control word, 8 literals.
    ASSERT_EQ(block.size(), 2u + 4 + 32 + 4 + 8);
    // Both control words are zero, so all 40 items are literals and the single repeated byte
    // produced no match.
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 6), (Bytes{0x28, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(block.begin() + 38, block.begin() + 42), (Bytes{0, 0, 0, 0}));
    // An empty input gives only the length header, with no control word.
    EXPECT_EQ(Encode(SynLZBlockCodec, Bytes{}), (Bytes{0x00, 0x00}));
}

TEST(SynLZ, MatchLengthStopsAt273)
{
    // Three literals, a match of 273, one of 23 that ends where the limit
    // leaves the last byte, then that byte. The slot of "RGB" is 0x376.
    Bytes block = Encode(SynLZBlockCodec, Repeat("RGB", 300));
    // 0x18 in the first little-endian control word sets bits 3 and 4. Items 0 to 2 are the
    // literals, items 3 and 4 are matches, and item 5 is the final B. Each match shows 0x60 0x37
    // and then a length byte, 0xFF for 273 and 0x05 for 23, each 18 above its byte.
    EXPECT_EQ(block, (Bytes{0x2C, 0x01, 0x18, 0, 0, 0, 'R', 'G', 'B', 0x60, 0x37, 0xFF, 0x60, 0x37, 0x05, 'B'}));
}

TEST(SynLZ, ThirtyTwoItemsEndWithAnEmptyControlWord)
{
    // Thirty-two random bytes give 32 literal items, which fill one control word. A second word
    // covering no item then closes the block.
    Bytes in = RandomBytes(32, 4);
    Bytes block = Encode(SynLZBlockCodec, in);
    ASSERT_EQ(block.size(), 2u + 4 + 32 + 4);
    Bytes out;
    EXPECT_EQ(Decode(SynLZBlockCodec, block, out), 32);
    EXPECT_EQ(out, in);
}

TEST(BlockCodecs, DamagedBlocksFailWithoutTouchingOutsideTheOutput)
{
    struct Case {
        const char* what;
        const TBlockCodec* codec;
        Bytes block;
    } cases[] = {
        {"body missing", &LZOBlockCodec, Bytes{0x05, 0x00}},
        {"literals run past the input", &LZOBlockCodec, Bytes{0x05, 0x00, 0x16, 'a', 'b'}},
        {"literals beyond the header's length", &LZOBlockCodec, Bytes{0x02, 0x00, 0x14, 'a', 'b', 'c'}},
        {"output short of the header", &LZOBlockCodec, Bytes{0x09, 0x00, 0x14, 'a', 'b', 'c'}},
        {"match before the output start", &LZOBlockCodec, Bytes{0x0A, 0x00, 0x01, 'a', 'b', 'c', 'd', 0xBC, 0x00}},
        {"match past the output end", &LZOBlockCodec, Bytes{0x06, 0x00, 0x01, 'a', 'b', 'c', 'd', 0x40, 0x00}},
        {"short match instruction", &LZOBlockCodec, Bytes{0x08, 0x00, 0x01, 'a', 'b', 'c', 'd', 0x05, 0x00}},
        {"match cut short", &LZOBlockCodec, Bytes{0x0A, 0x00, 0x01, 'a', 'b', 'c', 'd', 0x21, 0x00}},
        {"endless zero length", &LZOBlockCodec, Bytes{0x40, 0x00, 0x00, 0x00, 0x00}},
        {"four-byte header cut", &LZOBlockCodec, Bytes{0x00, 0x80, 0x01}},
        {"SynLZ empty slot", &SynLZBlockCodec, Bytes{0x05, 0x00, 0x01, 0, 0, 0, 0x31, 0x00}},
        {"SynLZ control word cut", &SynLZBlockCodec, Bytes{0x05, 0x00, 0x00, 0x00}},
        {"SynLZ literals short", &SynLZBlockCodec, Bytes{0x05, 0x00, 0, 0, 0, 0, 'a', 'b'}},
    };
    // In the LZO cases, 0x16 asks for 5 literals but only 2 are present. 0xBC after four literals
    // is a short-form match at distance 1 + 7 = 8, before the output start. 0x40 is a short-form
    // match longer than the two bytes the header leaves. 0x21 lacks its second distance byte. The
    // all-zero body is an extended length that never ends. 0x00 0x80 announces a four-byte header
    // but only three bytes are present.
    for (const auto& c : cases) {
        Bytes out;
        // In the SynLZ cases, control word 0x01 makes the first item a match with nothing before
        // it. The second block ends inside its control word, and the third declares five literal
        // items with only two bytes present.
        EXPECT_LT(Decode(*c.codec, c.block, out), 0) << c.what;
    }
    // Every truncation of a real block fails cleanly; only a SynLZ block may
    // lose its closing control word that covers no item.
    for (const TBlockCodec* codec : {&LZOBlockCodec, &SynLZBlockCodec}) {
        Bytes in = FrameLike(20, 10, 3);
        Bytes block = Encode(*codec, in);
        // Each prefix is decoded, from no bytes at all to one byte short of the full block.
        for (size_t cut = 0; cut < block.size(); ++cut) {
            Bytes part(block.begin(), block.begin() + std::ptrdiff_t(cut));
            Bytes out;
            int32_t r = Decode(*codec, part, out);
            if (codec == &SynLZBlockCodec && r >= 0) {
                EXPECT_EQ(out, in);
                EXPECT_GE(cut, block.size() - 4);
            } else
                EXPECT_LT(r, 0) << "cut at " << cut;
        }
    }
}

TEST(BlockCodecs, RandomMutationsNeverEscapeTheBuffers)
{
    // A seeded stand-in for the fuzzer: the sanitizer build checks every access.
    std::mt19937 rng(12345);
    // The seeds cover frame-like data, near-periodic text, random bytes and a run of zeros, so
    // mutations land in matches, literals and long lengths.
    std::vector<Bytes> seeds = {FrameLike(16, 16, 1), Repeat("abcabcabd", 500), RandomBytes(300, 8), Bytes(1000, 0)};
    for (const TBlockCodec* codec : {&LZOBlockCodec, &SynLZBlockCodec})
        for (const Bytes& seed : seeds) {
            Bytes block = Encode(*codec, seed);
            for (int round = 0; round < 3000; ++round) {
                Bytes m = block;
                // Each round makes one to four edits. An edit replaces a byte, flips one bit, or
                // truncates at the chosen index, never below two bytes.
                int edits = 1 + int(rng() % 4);
                for (int e = 0; e < edits; ++e) {
                    // m.size() is never zero, because encoded blocks hold at least the two header
                    // bytes and truncation keeps at least two.
                    size_t at = rng() % m.size();
                    switch (rng() % 3) {
                    case 0:
                        m[at] = uint8_t(rng());
                        break;
                    case 1:
                        m[at] ^= uint8_t(1u << (rng() % 8));
                        break;
                    default:
                        m.resize(at > 2 ? at : 2);
                        break;
                    }
                }
                Bytes out;
                int32_t r = Decode(*codec, m, out);
                // A success must report exactly the header's length, which Decode used to size
                // out.
                EXPECT_TRUE(r < 0 || r == int32_t(out.size()));
                if (codec != &LZOBlockCodec)
                    continue;
                // The same damage behind a matching checksum reaches the body walk.
                Bytes checked(4);
                uint32_t sum = SumHash32(m.data(), int32_t(m.size()));
                std::memcpy(checked.data(), &sum, 4);
                checked.insert(checked.end(), m.begin(), m.end());
                // buf and size start with three known bytes, so a failed decode can be seen to
                // leave both as they were.
                std::vector<uint8_t> buf = {1, 2, 3};
                int32_t size = 3;
                // Once the checksum passes, the checked decoder must agree with the plain one. It
                // must succeed exactly when r is not negative, with the same length and bytes.
                if (LZODecodeChecked(checked.data(), int32_t(checked.size()), buf, size)) {
                    ASSERT_GE(r, 0);
                    EXPECT_EQ(size, r);
                    EXPECT_TRUE(std::equal(out.begin(), out.end(), buf.begin()));
                } else {
                    EXPECT_LT(r, 0);
                    EXPECT_EQ(size, 3);
                    EXPECT_EQ(buf, (std::vector<uint8_t>{1, 2, 3}));
                }
            }
        }
}

// -------------------------------------------------------------- checked blocks

TEST(LZOChecked, RoundTripAndLayout)
{
    Bytes in = FrameLike(64, 43, 5);
    std::vector<uint8_t> packed;
    int32_t size = 0;
    // Encoding resizes packed to at least the LZO bound plus four and sets size to the bytes
    // actually used.
    LZOEncodeChecked(in.data(), int32_t(in.size()), packed, size);
    ASSERT_GE(packed.size(), size_t(LZOEncodeBound(int32_t(in.size())) + 4));
    Bytes lzo = Encode(LZOBlockCodec, in);
    ASSERT_EQ(size, int32_t(lzo.size()) + 4);
    // The layout is the SumHash32 of the plain LZO block in native byte order, followed by that
    // same block.
    uint32_t sum = SumHash32(lzo.data(), int32_t(lzo.size()));
    EXPECT_EQ(std::memcmp(packed.data(), &sum, 4), 0);
    EXPECT_EQ(std::memcmp(packed.data() + 4, lzo.data(), lzo.size()), 0);

    std::vector<uint8_t> out;
    int32_t outSize = -1;
    // The vector overload sets outSize to the decoded length. out may be longer, so only its first
    // outSize bytes are compared.
    ASSERT_TRUE(LZODecodeChecked(packed.data(), size, out, outSize));
    EXPECT_EQ(outSize, int32_t(in.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + outSize), in);

    Bytes frame(in.size(), 0);
    // The pointer overload takes the capacity of fixed memory, here exactly the decoded size.
    int32_t capacity = int32_t(frame.size());
    ASSERT_TRUE(LZODecodeChecked(packed.data(), size, frame.data(), capacity));
    EXPECT_EQ(frame, in);
}

TEST(LZOChecked, EmptyInputLeavesTheBufferAlone)
{
    std::vector<uint8_t> buf = {9};
    int32_t size = 1;
    // Encoding no bytes writes nothing into buf and leaves size as given.
    LZOEncodeChecked("", 0, buf, size);
    EXPECT_EQ(buf, std::vector<uint8_t>{9});
    EXPECT_EQ(size, 1);
}

TEST(LZOChecked, DamageLeavesTheDestinationUntouched)
{
    Bytes in = FrameLike(40, 40, 6);
    std::vector<uint8_t> packed;
    int32_t size = 0;
    LZOEncodeChecked(in.data(), int32_t(in.size()), packed, size);
    // packed is trimmed to the bytes used, so its last byte is the block's own last byte.
    packed.resize(size_t(size));

    // A damaged body with a checksum made to match it: only the body walk can tell.
    Bytes forged = packed;
    // Dropping the last byte and recomputing the checksum over the rest lets the checksum pass
    // while the body decodes short.
    forged.pop_back();
    uint32_t sum = SumHash32(forged.data() + 4, int32_t(forged.size()) - 4);
    std::memcpy(forged.data(), &sum, 4);

    Bytes lastByte = packed;
    // Flipping bit 6 of the last byte without updating the checksum is something the checksum
    // alone catches.
    lastByte.back() ^= 0x40;

    struct Case {
        const char* what;
        Bytes block;
    } cases[] = {
        {"last byte altered", lastByte},
        {"four bytes only", Bytes(packed.begin(), packed.begin() + 4)},
        {"forged checksum", forged},
    };
    for (const auto& c : cases) {
        // Seven 0xAB bytes and a size of 7 must come through each failure unchanged.
        std::vector<uint8_t> buf(7, 0xAB);
        int32_t bufSize = 7;
        EXPECT_FALSE(LZODecodeChecked(c.block.data(), int32_t(c.block.size()), buf, bufSize)) << c.what;
        EXPECT_EQ(buf, std::vector<uint8_t>(7, 0xAB)) << c.what;
        EXPECT_EQ(bufSize, 7) << c.what;
        Bytes frame(in.size(), 0x11);
        int32_t capacity = int32_t(frame.size());
        EXPECT_FALSE(LZODecodeChecked(c.block.data(), int32_t(c.block.size()), frame.data(), capacity)) << c.what;
        // Fixed memory is decoded in one pass: only a body that passed its
        // checksum can reach it, and then it is cleared, never half-written.
        bool forgedCase = std::string(c.what) == "forged checksum";
        EXPECT_EQ(frame, Bytes(in.size(), forgedCase ? 0x00 : 0x11)) << c.what;
        // The capacity keeps its value whether the block failed its checksum or its body walk.
        EXPECT_EQ(capacity, int32_t(in.size()));
    }

    // A sound block larger than fixed memory is refused, not overrun.
    Bytes small(in.size() - 1, 0x22);
    int32_t capacity = int32_t(small.size());
    // The capacity is one byte below the decoded length.
    EXPECT_FALSE(LZODecodeChecked(packed.data(), size, small.data(), capacity));
    EXPECT_EQ(small, Bytes(in.size() - 1, 0x22));
}

// --------------------------------------------------------- liblzo2 as a judge

#ifdef GLIMORA_HAVE_LZO2

TEST(LZOChecked, EveryAlteredLiteralIsCaughtByTheChecksum)
{
    // Random input stays one literal run, so an altered literal leaves a sound
    // body that only the checksum refuses, wherever in the block it lies.
    for (int32_t count : {61, 62, 63, 64, 300}) {
        const Bytes in = RandomBytes(size_t(count), uint32_t(count));
        std::vector<uint8_t> packed;
        int32_t size = 0;
        LZOEncodeChecked(in.data(), count, packed, size);
        packed.resize(size_t(size));
        // The literals fill the end of the block, so firstLiteral is where the input's first byte
        // sits. Positions 0 and 3 fall inside the checksum itself.
        const size_t firstLiteral = packed.size() - size_t(count);
        for (size_t pos : {size_t(0), size_t(3), firstLiteral, firstLiteral + 17, packed.size() / 2,
                           packed.size() - 4, packed.size() - 1}) {
            Bytes damaged = packed;
            // Flipping bit 4 at each position, in the checksum or the body, must be refused with
            // the frame left at 0x33.
            damaged[pos] ^= 0x10;
            Bytes frame(in.size(), 0x33);
            int32_t capacity = count;
            EXPECT_FALSE(LZODecodeChecked(damaged.data(), size, frame.data(), capacity)) << count << " at " << pos;
            EXPECT_EQ(frame, Bytes(in.size(), 0x33)) << count << " at " << pos;
        }
        Bytes frame(in.size());
        int32_t capacity = count;
        // The undamaged block must still decode into exactly count bytes.
        ASSERT_TRUE(LZODecodeChecked(packed.data(), size, frame.data(), capacity));
        EXPECT_EQ(frame, in);
    }
}

TEST(LZOPeer, OurBlocksDecompressWithLiblzo2)
{
    // lzo_init must succeed before any other liblzo2 call.
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    for (const auto& [what, in] : Corpus()) {
        Bytes block = Encode(LZOBlockCodec, in);
        int32_t headerSize = 0;
        ASSERT_EQ(ReadBlockLengthHeader(block.data(), int32_t(block.size()), &headerSize), int32_t(in.size()));
        // Our length header is stripped and 0x11 0x00 0x00, the LZO1X end-of-stream marker that
        // our blocks leave out, is appended.
        Bytes stream(block.begin() + headerSize, block.end());
        stream.insert(stream.end(), {0x11, 0x00, 0x00});
        // With one spare byte, an output one byte too long still fits and is caught by the
        // comparison. outLen goes in as the capacity and comes back as the length written.
        Bytes out(in.size() + 1);
        lzo_uint outLen = out.size();
        int rc = lzo1x_decompress_safe(stream.data(), stream.size(), out.data(), &outLen, nullptr);
        EXPECT_EQ(rc, LZO_E_OK) << what;
        out.resize(outLen);
        EXPECT_TRUE(out == in) << what;
    }
}

TEST(LZOPeer, Liblzo2BlocksDecodeWithOurs)
{
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    // LZO1X_1_MEM_COMPRESS is the work memory that lzo1x_1_compress needs.
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    for (const auto& [what, in] : Corpus()) {
        // The output room is the input size plus one sixteenth plus 67 bytes, enough for
        // incompressible input.
        Bytes packed(in.size() + in.size() / 16 + 64 + 3);
        lzo_uint packedLen = packed.size();
        ASSERT_EQ(lzo1x_1_compress(in.data(), in.size(), packed.data(), &packedLen, work.data()), LZO_E_OK);
        ASSERT_GE(packedLen, 3u);
        // The liblzo2 stream must end in the three-byte end marker, which is checked here and then
        // dropped.
        ASSERT_EQ(Bytes(packed.begin() + std::ptrdiff_t(packedLen) - 3, packed.begin() + std::ptrdiff_t(packedLen)),
                  (Bytes{0x11, 0x00, 0x00}))
            << what;
        Bytes block(4);
        // Our length header goes in front of the stream minus its marker, giving the block form
        // our decoder reads.
        block.resize(size_t(WriteBlockLengthHeader(int32_t(in.size()), block.data())));
        block.insert(block.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedLen) - 3);
        Bytes out;
        EXPECT_EQ(Decode(LZOBlockCodec, block, out), int32_t(in.size())) << what;
        EXPECT_TRUE(out == in) << what;
    }
}

#endif
