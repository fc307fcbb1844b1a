#include "data/codecs/BlockCodecs.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

namespace glimora {

namespace {

static_assert(std::endian::native == std::endian::little, "the stored formats are little-endian");

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline void Copy8(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 8); }

inline void Copy16(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 16); }

// ----------------------------------------------------------------- CRC-64

// Eight tables, so the hot loop folds eight bytes per step.
constexpr std::array<std::array<uint64_t, 256>, 8> MakeCrc64Tables()
{
    constexpr uint64_t poly = 0xC96C5795D7870F42ULL;
    std::array<std::array<uint64_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint64_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t s = 1; s < 8; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr auto Crc64Tables = MakeCrc64Tables();

// SumHash32's running sums over whole 16-byte groups, kept as four lanes.
// Per group the word sum a grows by w0 + w1 + w2 + w3 and b by
// 4a + 4w0 + 3w1 + 2w2 + w3, so with S the lane-wise sum of the groups so far
// and P the sum of every earlier S, a = sum(S) and b = 4 sum(P) + (4,3,2,1).S:
// two vector additions per group instead of a chain of eight scalar ones.
// Everything wraps modulo 2^32, as the scalar form does.
using TLanes4 = uint32_t __attribute__((vector_size(16)));

struct TSumHashLanes {
    TLanes4 S{0, 0, 0, 0};
    TLanes4 P{0, 0, 0, 0};

    void Add(const uint8_t* p)
    {
        TLanes4 w;
        std::memcpy(&w, p, 16);
        P += S;
        S += w;
    }

    void Result(uint32_t& a, uint32_t& b) const
    {
        a = S[0] + S[1] + S[2] + S[3];
        b = 4 * (P[0] + P[1] + P[2] + P[3]) + 4 * S[0] + 3 * S[1] + 2 * S[2] + S[3];
    }
};

// A SumHash32 over a buffer that can be fed a group at a time, so the checked
// decoder folds it into its walk over the same bytes, then finished at once.
class TSumHashFeed {
public:
    TSumHashFeed(const uint8_t* data, int32_t length)
        : FNext(data), FGroupsEnd(data + (size_t(length) & ~size_t(15))), FLength(length)
    {
    }

    void Step()
    {
        if (FNext < FGroupsEnd) {
            FLanes.Add(FNext);
            FNext += 16;
        }
    }

    uint32_t Finish()
    {
        const uint8_t* p = FNext;
        for (; FGroupsEnd - p >= 64; p += 64) {
            FLanes.Add(p);
            FLanes.Add(p + 16);
            FLanes.Add(p + 32);
            FLanes.Add(p + 48);
        }
        for (; p < FGroupsEnd; p += 16)
            FLanes.Add(p);
        FNext = p;
        uint32_t a, b;
        FLanes.Result(a, b);
        for (int32_t i = (FLength >> 2) & 3; i > 0; --i, p += 4) {
            a += Load32(p);
            b += a;
        }
        uint32_t tail = 0;
        switch (FLength & 3) {
        case 3:
            tail = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            break;
        case 2:
            tail = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            break;
        case 1:
            tail = p[0];
            break;
        default:
            break;
        }
        a += tail;
        b += a;
        return a ^ (b << 16);
    }

private:
    TSumHashLanes FLanes;
    const uint8_t* FNext;
    const uint8_t* FGroupsEnd;
    int32_t FLength;
};

}  // namespace

namespace {

constexpr uint32_t AdlerMod = 65521;
// Whole 32-byte lanes, before the second sum can overflow 32 bits.
constexpr int64_t AdlerBlock = 5536;
constexpr int AdlerLane = 32;

// Both sums over the tail of a block, byte by byte, then reduced.
inline void AdlerTail(uint32_t& a, uint32_t& b, const uint8_t* p, int64_t n)
{
    for (; n > 0; --n) {
        a += *p++;
        b += a;
    }
    a %= AdlerMod;
    b %= AdlerMod;
}

// A lane of 32 bytes at once: the second sum gains 32 times the first sum
// before the lane, and each byte times the number of sums it is still in.
// Both inner sums have a fixed count, which the compiler turns into vector
// code of the plainest kind.
uint32_t AdlerLanes(uint32_t a, uint32_t b, const uint8_t* p, int64_t Length)
{
    while (Length > 0) {
        int64_t n = std::min<int64_t>(Length, AdlerBlock);
        Length -= n;
        for (; n >= AdlerLane; n -= AdlerLane, p += AdlerLane) {
            uint32_t plain = 0, weighted = 0;
            for (int i = 0; i < AdlerLane; ++i) {
                plain += p[i];
                weighted += uint32_t(AdlerLane - i) * p[i];
            }
            b += uint32_t(AdlerLane) * a + weighted;
            a += plain;
        }
        AdlerTail(a, b, p, n);
        p += n;
    }
    return (b << 16) | a;
}

// The counters of a register added up, once a block.
template <class Counter>
__attribute__((target("avx2"))) uint64_t LaneSum(__m256i Counters)
{
    Counter c[sizeof(__m256i) / sizeof(Counter)];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), Counters);
    uint64_t sum = 0;
    for (Counter v : c)
        sum += v;
    return sum;
}

// The same lanes in 256-bit registers: a save sums every byte of the show it
// writes, and an open every byte it reads, so the sum has to run far ahead of
// the disk. Per lane the byte sums go into four 64-bit counters (SAD against
// zero) and the weighted sums into eight 32-bit ones (32 down to 1 times the
// bytes, multiplied and added pairwise twice); the first sums before each lane
// are added up apart and weighted by 32 once a block ends.
__attribute__((target("avx2"))) uint32_t AdlerAvx2(uint32_t a, uint32_t b, const uint8_t* p, int64_t Length)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    while (Length > 0) {
        int64_t n = std::min<int64_t>(Length, AdlerBlock);
        Length -= n;
        const int64_t lanes = n / AdlerLane;
        __m256i plain = zero, before = zero, weighted = zero;
        for (int64_t i = 0; i < lanes; ++i, p += AdlerLane) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            before = _mm256_add_epi64(before, plain);
            plain = _mm256_add_epi64(plain, _mm256_sad_epu8(v, zero));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
        }
        const uint64_t bytes = uint64_t(lanes) * AdlerLane;
        const uint64_t b64 = b + bytes * a + uint64_t(AdlerLane) * LaneSum<uint64_t>(before) + LaneSum<uint32_t>(weighted);
        a = uint32_t((a + LaneSum<uint64_t>(plain)) % AdlerMod);
        b = uint32_t(b64 % AdlerMod);
        n -= int64_t(bytes);
        AdlerTail(a, b, p, n);
        p += n;
    }
    return (b << 16) | a;
}

// The same in 512-bit registers, 64-byte lanes four at a time: an open sums
// every byte it reads, beside a read that moves them at several GB/s, and the
// 256-bit lanes alone would take a twentieth of its time. The weighted sums
// go through VNNI's multiply-and-add (64 down to 1 times the bytes into
// 32-bit counters) in four counters, one a lane, as one would wait on the
// one before; the byte sums of the lanes before each one of the four within
// the group are added up apart. A block's counters cannot overflow: a
// weighted counter gains at most 4 x 255 x 64 a lane.
constexpr int AdlerWideLane = 64;
constexpr int64_t AdlerWideBlock = int64_t(1) << 16;

__attribute__((target("avx512f,avx512bw,avx512vnni"))) uint32_t AdlerAvx512(uint32_t a, uint32_t b,
                                                                              const uint8_t* p, int64_t Length)
{
    alignas(64) static constexpr int8_t down[AdlerWideLane] = {
        64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43,
        42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21,
        20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weights = _mm512_load_si512(down);
    while (Length > 0) {
        int64_t n = std::min<int64_t>(Length, AdlerWideBlock);
        Length -= n;
        const int64_t lanes = n / AdlerWideLane;
        // before4: the byte sums before each group of four lanes; inner: those
        // of the lanes before each lane within its group (3, 2 and 1 times);
        // before1: before each lane left over behind the last group.
        __m512i plain = zero, before4 = zero, before1 = zero, inner = zero;
        __m512i w0 = zero, w1 = zero, w2 = zero, w3 = zero;
        int64_t i = 0;
        for (; i + 4 <= lanes; i += 4, p += 4 * AdlerWideLane) {
            const __m512i v0 = _mm512_loadu_si512(p);
            const __m512i v1 = _mm512_loadu_si512(p + AdlerWideLane);
            const __m512i v2 = _mm512_loadu_si512(p + 2 * AdlerWideLane);
            const __m512i v3 = _mm512_loadu_si512(p + 3 * AdlerWideLane);
            const __m512i s0 = _mm512_sad_epu8(v0, zero);
            const __m512i s01 = _mm512_add_epi64(s0, _mm512_sad_epu8(v1, zero));
            const __m512i s012 = _mm512_add_epi64(s01, _mm512_sad_epu8(v2, zero));
            before4 = _mm512_add_epi64(before4, plain);
            inner = _mm512_add_epi64(inner, _mm512_add_epi64(_mm512_add_epi64(s0, s01), s012));
            plain = _mm512_add_epi64(plain, _mm512_add_epi64(s012, _mm512_sad_epu8(v3, zero)));
            w0 = _mm512_dpbusd_epi32(w0, v0, weights);
            w1 = _mm512_dpbusd_epi32(w1, v1, weights);
            w2 = _mm512_dpbusd_epi32(w2, v2, weights);
            w3 = _mm512_dpbusd_epi32(w3, v3, weights);
        }
        for (; i < lanes; ++i, p += AdlerWideLane) {
            const __m512i v = _mm512_loadu_si512(p);
            before1 = _mm512_add_epi64(before1, plain);
            plain = _mm512_add_epi64(plain, _mm512_sad_epu8(v, zero));
            w0 = _mm512_dpbusd_epi32(w0, v, weights);
        }
        const __m512i weighted = _mm512_add_epi32(_mm512_add_epi32(w0, w1), _mm512_add_epi32(w2, w3));
        const uint64_t bytes = uint64_t(lanes) * AdlerWideLane;
        const uint64_t b64 = b + bytes * a + 4 * AdlerWideLane * uint64_t(_mm512_reduce_add_epi64(before4)) +
                             AdlerWideLane * uint64_t(_mm512_reduce_add_epi64(_mm512_add_epi64(before1, inner))) +
                             uint64_t(uint32_t(_mm512_reduce_add_epi32(weighted)));
        a = uint32_t((a + uint64_t(_mm512_reduce_add_epi64(plain))) % AdlerMod);
        b = uint32_t(b64 % AdlerMod);
        n -= int64_t(bytes);
        AdlerTail(a, b, p, n);
        p += n;
    }
    return (b << 16) | a;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasAvx512Vnni()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vnni");
    return has;
}

}  // namespace

uint32_t Adler32(uint32_t Start, const void* Data, int64_t Length)
{
    const TAdlerKernel kernel = Length >= AdlerWideLane && HasAvx512Vnni() ? TAdlerKernel::Avx512
                                : Length >= AdlerLane && HasAvx2()         ? TAdlerKernel::Avx2
                                                                           : TAdlerKernel::Plain;
    return Adler32With(kernel, Start, Data, Length);
}

std::vector<TAdlerKernel> AdlerKernels()
{
    std::vector<TAdlerKernel> kernels = {TAdlerKernel::Plain};
    if (HasAvx2())
        kernels.push_back(TAdlerKernel::Avx2);
    if (HasAvx512Vnni())
        kernels.push_back(TAdlerKernel::Avx512);
    return kernels;
}

uint32_t Adler32With(TAdlerKernel Kernel, uint32_t Start, const void* Data, int64_t Length)
{
    if (!Data) return 1;
    if (Length < 1) return Start;
    // A start value from a file may carry sums at or past the modulus; they are
    // reduced after the first block like every other sum.
    const uint32_t a = Start & 0xFFFF;
    const uint32_t b = Start >> 16;
    const auto* p = static_cast<const uint8_t*>(Data);
    switch (Kernel) {
    case TAdlerKernel::Avx512:
        return AdlerAvx512(a, b, p, Length);
    case TAdlerKernel::Avx2:
        return AdlerAvx2(a, b, p, Length);
    case TAdlerKernel::Plain:
        break;
    }
    return AdlerLanes(a, b, p, Length);
}

uint32_t SumHash32(const void* Data, int32_t Length)
{
    if (Data == nullptr || Length < 0)
        return 0;
    TSumHashFeed feed(static_cast<const uint8_t*>(Data), Length);
    return feed.Finish();
}

uint64_t Crc64Update(uint64_t Crc, const void* Data, int64_t Length)
{
    if (Data == nullptr || Length <= 0)
        return Crc;
    auto* p = static_cast<const uint8_t*>(Data);
    const auto& t = Crc64Tables;
    uint64_t c = ~Crc;
    while (Length >= 8) {
        c ^= Load64(p);
        c = t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][(c >> 24) & 0xFF] ^
            t[3][(c >> 32) & 0xFF] ^ t[2][(c >> 40) & 0xFF] ^ t[1][(c >> 48) & 0xFF] ^ t[0][c >> 56];
        p += 8;
        Length -= 8;
    }
    while (Length-- > 0)
        c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint64_t Crc64(const void* Data, int64_t Length) { return Crc64Update(0, Data, Length); }

// ------------------------------------------------------------ length header

int32_t WriteBlockLengthHeader(int32_t Count, uint8_t* Dest)
{
    if (Count < 0x8000) {
        Dest[0] = uint8_t(Count);
        Dest[1] = uint8_t(Count >> 8);
        return 2;
    }
    uint32_t lo = (uint32_t(Count) & 0x7FFF) | 0x8000;
    uint32_t hi = uint32_t(Count) >> 15;
    Dest[0] = uint8_t(lo);
    Dest[1] = uint8_t(lo >> 8);
    Dest[2] = uint8_t(hi);
    Dest[3] = uint8_t(hi >> 8);
    return 4;
}

int32_t ReadBlockLengthHeader(const void* Source, int32_t SourceLength, int32_t* HeaderSize)
{
    auto* p = static_cast<const uint8_t*>(Source);
    if (p == nullptr || SourceLength < 2)
        return -1;
    uint32_t first = Load16(p);
    if ((first & 0x8000) == 0) {
        if (HeaderSize)
            *HeaderSize = 2;
        return int32_t(first);
    }
    if (SourceLength < 4)
        return -1;
    if (HeaderSize)
        *HeaderSize = 4;
    // 15 + 16 bits: always fits a non-negative Int32.
    return int32_t((first & 0x7FFF) | (uint32_t(Load16(p + 2)) << 15));
}

// --------------------------------------------------------------------- LZO

namespace {

constexpr uint32_t kLZODictSize = 16384;
constexpr size_t kM2MaxOffset = 2048;
constexpr size_t kM3MaxOffset = 16384;
constexpr size_t kM4MaxOffset = 49151;
constexpr size_t kChunk = kM4MaxOffset + 1;  // positions per dictionary, all within the longest match offset

// One multiply and a shift: the slot is computed at every position the scan
// probes, and on frame data that work is most of the encoder's time. The top
// bits of the product mix all four bytes, which keeps the blocks as small as a
// byte-by-byte shift-and-xor slot does at a fraction of its instructions.
inline uint32_t LZOSlot(uint32_t v) { return (v * 0x85EBCA6Bu) >> 18; }
static_assert((uint64_t(0xFFFFFFFFu) >> 18) == kLZODictSize - 1);

// A run of zero bytes each worth 255, closed by a non-zero byte.
inline uint8_t* PutLongLength(uint8_t* op, size_t len)
{
    while (len > 255) {
        len -= 255;
        *op++ = 0;
    }
    *op++ = uint8_t(len);
    return op;
}

// Pending literals go out as the state bits of the previous match (0 to 3),
// as a short run (4 to 18) or as the zero-extended run.
inline uint8_t* PutLiteralCount(uint8_t* op, size_t t)
{
    if (t <= 3)
        op[-2] = uint8_t(op[-2] | t);
    else if (t <= 18)
        *op++ = uint8_t(t - 3);
    else {
        *op++ = 0;
        op = PutLongLength(op, t - 18);
    }
    return op;
}

// The literals in front of a match, t >= 0 of them (a count of 0 adds nothing
// to the previous match's state bits; the first match comes after at least
// four). Such a run ends at least nine bytes before the input's end, so runs
// up to 24 bytes go as 8-byte moves that may read and write up to 7 bytes
// beyond it, and longer ones in 16-byte moves while the input has room behind
// them. The output bound leaves far more than 16 bytes spare at every match.
inline uint8_t* PutLiteralsBeforeMatch(uint8_t* op, const uint8_t* ii, size_t t, const uint8_t* inEnd)
{
    op = PutLiteralCount(op, t);
    if (t <= 24) {
        Copy8(op, ii);
        if (t > 8) {
            Copy8(op + 8, ii + 8);
            if (t > 16)
                Copy8(op + 16, ii + 16);
        }
    } else if (t + 16 <= size_t(inEnd - ii)) {
        uint8_t* d = op;
        const uint8_t* s = ii;
        do {
            Copy16(d, s);
            d += 16;
            s += 16;
        } while (d < op + t);
    } else
        std::memcpy(op, ii, t);
    return op + t;
}

// A match of len >= 4 bytes at distance off, in the shortest form that holds
// it: M2 (up to 8 bytes, up to 2048 back), M3 (up to 16384 back) or M4.
inline uint8_t* PutMatch(uint8_t* op, size_t off, size_t len)
{
    if (off <= kM2MaxOffset && len <= 8) {
        const size_t o = off - 1;
        op[0] = uint8_t(((len - 1) << 5) | ((o & 7) << 2));
        op[1] = uint8_t(o >> 3);
        return op + 2;
    }
    size_t o;
    if (off <= kM3MaxOffset) {
        o = off - 1;
        if (len <= 33)
            *op++ = uint8_t(32 | (len - 2));
        else {
            *op++ = 32;
            op = PutLongLength(op, len - 33);
        }
    } else {
        o = off - 0x4000;
        const uint8_t high = uint8_t((o & 0x4000) >> 11);
        if (len <= 9)
            *op++ = uint8_t(16 | high | (len - 2));
        else {
            *op++ = uint8_t(16 | high);
            op = PutLongLength(op, len - 9);
        }
    }
    op[0] = uint8_t((o & 63) << 2);
    op[1] = uint8_t(o >> 6);
    return op + 2;
}

// The length of the match between ip and m, whose first four bytes agree;
// it may run up to inEnd. ip lies more than nine bytes before inEnd.
inline size_t MatchLength(const uint8_t* ip, const uint8_t* m, const uint8_t* inEnd)
{
    // Bytes 1..8 in one load (bytes 1 to 3 are known to agree).
    const uint64_t diff = Load64(ip + 1) ^ Load64(m + 1);
    if (diff != 0)
        return 1 + size_t(std::countr_zero(diff)) / 8;
    const uint8_t* p = ip + 9;
    const uint8_t* q = m + 9;
    while (p + 8 <= inEnd) {
        const uint64_t x = Load64(p) ^ Load64(q);
        if (x != 0)
            return size_t(p - ip) + size_t(std::countr_zero(x)) / 8;
        p += 8;
        q += 8;
    }
    while (p < inEnd && *p == *q) {
        ++p;
        ++q;
    }
    return size_t(p - ip);
}

// The scan over Count > 13 bytes; writes the instruction stream including the
// final literals and returns the output end.
//
// The parse is LZO1X-1's: one dictionary probe per position, a match when
// four bytes agree, and a growing stride through long literal stretches. It
// keeps the dictionary of 16384 slots and the scan's bounds; a second probe
// and three-byte matches cost more time than the few per cent of size they
// save, and make the blocks slower to decode.
//
// The dictionary starts afresh every 48 KiB and holds positions counted from
// the chunk's base, one before its first position: they fit 16 bits, which
// keeps the dictionary in the first-level cache, 0 marks a free slot, and
// every candidate lies within the longest distance, so a probe is one load
// and one comparison. Only the chunk loop checks where the input ends.
uint8_t* LZOCompressCore(const uint8_t* in, size_t count, uint8_t* op)
{
    uint16_t dict[kLZODictSize];

    const uint8_t* const inEnd = in + count;
    const uint8_t* const ipEnd = in + count - 9;
    const uint8_t* ip = in + 4;
    const uint8_t* ii = in;

    while (ip < ipEnd) {
        const uint8_t* const base = ip - 1;
        const uint8_t* const chunkEnd = std::min(ipEnd, base + kChunk + 1);
        std::memset(dict, 0, sizeof dict);
        while (ip < chunkEnd) {
            const uint32_t v = Load32(ip);
            const uint32_t slot = LZOSlot(v);
            const uint32_t d = dict[slot];
            dict[slot] = uint16_t(ip - base);
            // base itself is readable (it is at least in + 3), so the free-slot
            // test needs no branch of its own.
            if (!((d != 0) & (Load32(base + d) == v))) {
                // Long literal stretches are probably incompressible: step over
                // them faster the longer they get.
                ip += 1 + (size_t(ip - ii) >> 5);
                continue;
            }
            const uint8_t* const m = base + d;
            op = PutLiteralsBeforeMatch(op, ii, size_t(ip - ii), inEnd);
            const size_t len = MatchLength(ip, m, inEnd);
            op = PutMatch(op, size_t(ip - m), len);
            ip += len;
            ii = ip;
        }
    }

    const size_t t = size_t(inEnd - ii);
    if (t == 0)
        return op;
    op = PutLiteralCount(op, t);
    std::memcpy(op, ii, t);
    return op + t;
}

// Reads the length that follows a zero-length field: zero bytes worth 255
// each, then a non-zero byte. False when the input ends first.
inline bool GetLongLength(const uint8_t*& ip, const uint8_t* ipEnd, size_t& len)
{
    size_t zeros = 0;
    for (;;) {
        if (ip >= ipEnd)
            return false;
        uint8_t b = *ip++;
        if (b != 0) {
            len = zeros * 255 + b;
            return true;
        }
        ++zeros;
    }
}

// Copies len bytes from dist back; the caller has checked both bounds.
inline void CopyMatch(uint8_t* out, size_t op, size_t n, size_t dist, size_t len)
{
    uint8_t* d = out + op;
    const uint8_t* s = d - dist;
    if (len + 8 <= n - op) {
        // Room to run up to 7 bytes past the match in 8-byte moves; from a
        // distance of 8 on every source byte is final before it is read.
        uint8_t* e = d + len;
        if (dist < 8) {
            // A short distance repeats a pattern: build eight bytes of it in
            // a register and store it in steps of a whole number of periods,
            // instead of reading back bytes that were only just written.
            const uint64_t p = Load64(s) & ((uint64_t(1) << (8 * dist)) - 1);
            uint64_t v = p;
            for (size_t sh = 8 * dist; sh < 64; sh += 8 * dist)
                v |= p << sh;
            static constexpr uint8_t periods[8] = {0, 8, 8, 6, 8, 5, 6, 7};  // 8 - 8 mod dist
            const size_t step = periods[dist];
            do {
                std::memcpy(d, &v, 8);
                d += step;
            } while (d < e);
            return;
        }
        if (dist >= 16 && len + 16 <= n - op) {
            do {
                Copy16(d, s);
                d += 16;
                s += 16;
            } while (d < e);
            return;
        }
        do {
            Copy8(d, s);
            d += 8;
            s += 8;
        } while (d < e);
    } else if (dist >= len) {
        std::memcpy(d, s, len);
    } else {
        for (size_t k = 0; k < len; ++k)
            d[k] = out[op + k - dist];
    }
}

// Literal bytes: in 16-byte moves when both buffers have room to run past
// the end of the run, else exactly.
inline void CopyLiterals(uint8_t* d, const uint8_t* s, size_t t, size_t dRoom, size_t sRoom)
{
    if (t + 16 <= dRoom && t + 16 <= sRoom) {
        uint8_t* e = d + t;
        do {
            Copy16(d, s);
            d += 16;
            s += 16;
        } while (d < e);
    } else
        std::memcpy(d, s, t);
}

// One walk over the instruction stream. With Write false it only checks the
// stream, so a checked decode can refuse damage before touching the caller's
// buffer; both walks take exactly the same decisions. The checking walk is
// bound by the latency of finding each next instruction, so it also feeds the
// block's checksum a group per match, which then costs next to nothing.
template <bool Write>
bool LZODecodeBody(const uint8_t* ip, const uint8_t* ipEnd, uint8_t* out, size_t n, TSumHashFeed* sum = nullptr)
{
    size_t op = 0;
    size_t t;

    if (ip >= ipEnd)
        return n == 0;

    if (*ip > 17) {
        t = size_t(*ip++) - 17;
        if (t > size_t(ipEnd - ip) || t > n - op)
            return false;
        if constexpr (Write)
            std::memcpy(out + op, ip, t);
        ip += t;
        op += t;
        goto match_position;
    }

    for (;;) {
        // Instruction position.
        if (ip >= ipEnd)
            break;
        t = *ip++;
        if (t < 16) {
            if (t == 0) {
                if (!GetLongLength(ip, ipEnd, t))
                    return false;
                t += 15;
            }
            t += 3;
            if (t > size_t(ipEnd - ip) || t > n - op)
                return false;
            if constexpr (Write)
                CopyLiterals(out + op, ip, t, n - op, size_t(ipEnd - ip));
            ip += t;
            op += t;

        match_position:
            if (ip >= ipEnd)
                break;
            t = *ip++;
            if (t < 16)
                return false;  // short matches of the published format never occur here
        }

        // A match instruction t (16..255), possibly followed by trailing literals.
        for (;;) {
            if constexpr (!Write)
                sum->Step();
            size_t len, dist, state;
            if (t >= 64) {
                if (ip >= ipEnd)
                    return false;
                len = (t >> 5) + 1;
                dist = 1 + ((t >> 2) & 7) + (size_t(*ip++) << 3);
                state = t & 3;
            } else {
                if (t >= 32) {
                    len = t & 31;
                    if (len == 0) {
                        if (!GetLongLength(ip, ipEnd, len))
                            return false;
                        len += 31;
                    }
                    len += 2;
                } else {
                    len = t & 7;
                    if (len == 0) {
                        if (!GetLongLength(ip, ipEnd, len))
                            return false;
                        len += 7;
                    }
                    len += 2;
                }
                if (ipEnd - ip < 2)
                    return false;
                size_t w = Load16(ip);
                ip += 2;
                dist = t >= 32 ? 1 + (w >> 2) : 16384 + ((t & 8) << 11) + (w >> 2);
                state = w & 3;
            }
            if (dist > op || len > n - op)
                return false;
            if constexpr (Write)
                CopyMatch(out, op, n, dist, len);
            op += len;

            if (state == 0)
                break;  // back to instruction position
            if (state > size_t(ipEnd - ip) || state > n - op)
                return false;
            if constexpr (Write) {
                if (4 <= size_t(ipEnd - ip) && 4 <= n - op)
                    std::memcpy(out + op, ip, 4);
                else
                    std::memcpy(out + op, ip, state);
            }
            ip += state;
            op += state;
            if (ip >= ipEnd)
                return op == n;
            t = *ip++;
            if (t < 16)
                return false;
        }
    }
    return op == n;
}

// Both encoders start a block alike: unusable arguments give nullptr, else the
// length header is written and the body goes where the result points.
uint8_t* BeginEncodedBlock(const void* Source, int32_t Count, void* Dest)
{
    if (Count < 0 || (Source == nullptr && Count > 0) || Dest == nullptr)
        return nullptr;
    auto* out = static_cast<uint8_t*>(Dest);
    return out + WriteBlockLengthHeader(Count, out);
}

}  // namespace

int64_t LZOEncodeBound(int32_t Count)
{
    int64_t c = Count < 0 ? 0 : Count;
    return c + (c >> 3) + 71;
}

int32_t LZOEncode(const void* Source, int32_t Count, void* Dest)
{
    uint8_t* op = BeginEncodedBlock(Source, Count, Dest);
    if (op == nullptr)
        return -1;
    auto* in = static_cast<const uint8_t*>(Source);
    auto* out = static_cast<uint8_t*>(Dest);
    if (Count == 0)
        return int32_t(op - out);
    if (Count <= 13) {
        *op++ = uint8_t(17 + Count);
        std::memcpy(op, in, size_t(Count));
        return int32_t(op + Count - out);
    }
    op = LZOCompressCore(in, size_t(Count), op);
    return int32_t(op - out);
}

int32_t LZODecodedLength(const void* Source, int32_t SourceLength)
{
    return ReadBlockLengthHeader(Source, SourceLength);
}

int32_t LZODecode(const void* Source, int32_t SourceLength, void* Dest)
{
    int32_t headerSize = 0;
    int32_t n = ReadBlockLengthHeader(Source, SourceLength, &headerSize);
    if (n <= 0)
        return n;
    if (Dest == nullptr)
        return -1;
    auto* p = static_cast<const uint8_t*>(Source);
    bool ok = LZODecodeBody<true>(p + headerSize, p + SourceLength, static_cast<uint8_t*>(Dest), size_t(n));
    return ok ? n : -1;
}

// -------------------------------------------------------------------- SynLZ

namespace {

inline uint32_t SynLZSlot(uint32_t x) { return (x ^ (x >> 12)) & 0xFFF; }

inline uint32_t Load24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

}  // namespace

int64_t SynLZEncodeBound(int32_t Count)
{
    int64_t c = Count < 0 ? 0 : Count;
    return c + (c >> 3) + 16;
}

int32_t SynLZEncode(const void* Source, int32_t Count, void* Dest)
{
    uint8_t* op = BeginEncodedBlock(Source, Count, Dest);
    if (op == nullptr)
        return -1;
    auto* in = static_cast<const uint8_t*>(Source);
    auto* out = static_cast<uint8_t*>(Dest);
    if (Count == 0)
        return int32_t(op - out);

    // Positions are stored plus one so that 0 marks a slot never filled; the
    // values are read only from filled slots.
    uint32_t offsets[4096];
    uint32_t values[4096];
    std::memset(offsets, 0, sizeof offsets);

    uint8_t* cwAt = op;
    uint32_t cw = 0;
    int bit = 0;
    op += 4;
    auto endItem = [&]() {
        if (++bit == 32) {
            Store32(cwAt, cw);
            cwAt = op;
            op += 4;
            cw = 0;
            bit = 0;
        }
    };

    const size_t count = size_t(Count);
    size_t p = 0;
    if (count >= 11) {
        while (p <= count - 11) {
            uint32_t x = Load24(in + p);
            uint32_t h = SynLZSlot(x);
            uint32_t cand = offsets[h];
            bool same = cand != 0 && values[h] == x;
            offsets[h] = uint32_t(p + 1);
            values[h] = x;
            if (same && p - (cand - 1) > 2) {
                const uint8_t* m = in + (cand - 1);
                // The limit counts the three bytes already compared as one, so
                // the length tops out at limit + 2 (273).
                size_t limit = std::min<size_t>(count - (p + 2) - 1, 271);
                size_t len = 3;
                while (len < limit + 2 && m[len] == in[p + len])
                    ++len;
                cw |= 1u << bit;
                if (len <= 17) {
                    uint32_t w = (h << 4) | uint32_t(len - 2);
                    *op++ = uint8_t(w);
                    *op++ = uint8_t(w >> 8);
                } else {
                    uint32_t w = h << 4;
                    *op++ = uint8_t(w);
                    *op++ = uint8_t(w >> 8);
                    *op++ = uint8_t(len - 18);
                }
                p += len;
            } else {
                *op++ = in[p++];
            }
            endItem();
        }
    }
    while (p < count) {
        *op++ = in[p++];
        endItem();
    }
    Store32(cwAt, cw);
    return int32_t(op - out);
}

int32_t SynLZDecodedLength(const void* Source, int32_t SourceLength)
{
    return ReadBlockLengthHeader(Source, SourceLength);
}

int32_t SynLZDecode(const void* Source, int32_t SourceLength, void* Dest)
{
    int32_t headerSize = 0;
    int32_t n32 = ReadBlockLengthHeader(Source, SourceLength, &headerSize);
    if (n32 <= 0)
        return n32;
    if (Dest == nullptr)
        return -1;
    const uint8_t* ip = static_cast<const uint8_t*>(Source) + headerSize;
    const uint8_t* const ipEnd = static_cast<const uint8_t*>(Source) + SourceLength;
    uint8_t* const out = static_cast<uint8_t*>(Dest);
    const size_t n = size_t(n32);

    uint32_t offsets[4096];  // position + 1; 0 = never filled
    std::memset(offsets, 0, sizeof offsets);
    size_t op = 0;
    int64_t lastHashed = -1;
    auto enter = [&](size_t q) { offsets[SynLZSlot(Load24(out + q))] = uint32_t(q + 1); };

    for (;;) {
        if (ipEnd - ip < 4)
            return ip == ipEnd && op == n ? n32 : -1;
        uint32_t cw = Load32(ip);
        ip += 4;
        if (ip >= ipEnd)
            return op == n ? n32 : -1;
        for (int bit = 0; bit < 32; ++bit) {
            if ((cw & (1u << bit)) == 0) {
                if (op >= n)
                    return -1;
                out[op++] = *ip++;
                if (ip >= ipEnd)
                    return op == n ? n32 : -1;
                if (lastHashed < int64_t(op) - 3) {
                    ++lastHashed;
                    enter(size_t(lastHashed));
                }
            } else {
                if (ipEnd - ip < 2)
                    return -1;
                uint32_t w = Load16(ip);
                ip += 2;
                size_t len = (w & 15) + 2;
                uint32_t h = w >> 4;
                if (len == 2) {
                    if (ip >= ipEnd)
                        return -1;
                    len = size_t(*ip++) + 18;
                }
                uint32_t src = offsets[h];
                if (src == 0 || len > n - op)
                    return -1;
                size_t from = src - 1;
                size_t dist = op - from;  // entered positions lie below op
                uint8_t* d = out + op;
                if (dist >= len)
                    std::memcpy(d, out + from, len);
                else
                    for (size_t k = 0; k < len; ++k)
                        d[k] = out[op + k - dist];
                while (lastHashed < int64_t(op)) {
                    ++lastHashed;
                    enter(size_t(lastHashed));
                }
                op += len;
                lastHashed = int64_t(op) - 1;
                if (ip >= ipEnd)
                    return op == n ? n32 : -1;
            }
        }
    }
}

const TBlockCodec LZOBlockCodec{LZOEncode, LZODecode, LZOEncodeBound, LZODecodedLength};
const TBlockCodec SynLZBlockCodec{SynLZEncode, SynLZDecode, SynLZEncodeBound, SynLZDecodedLength};

// ------------------------------------------------------------ checked blocks

void LZOEncodeChecked(const void* Source, int32_t Count, std::vector<uint8_t>& Buffer, int32_t& Size)
{
    if (Count <= 0 || Source == nullptr)
        return;
    size_t need = size_t(LZOEncodeBound(Count)) + 4;
    if (Buffer.size() < need)
        Buffer.resize(need);
    int32_t c = LZOEncode(Source, Count, Buffer.data() + 4);
    Store32(Buffer.data(), SumHash32(Buffer.data() + 4, c));
    Size = c + 4;
}

namespace {

// The decoded length of a checked block whose checksum and body are sound, else -1.
int32_t CheckedBlockLength(const uint8_t* src, int32_t sourceLength, const uint8_t*& body, const uint8_t*& bodyEnd)
{
    if (src == nullptr || sourceLength <= 4)
        return -1;
    int32_t headerSize = 0;
    int32_t n = ReadBlockLengthHeader(src + 4, sourceLength - 4, &headerSize);
    if (n < 0)
        return -1;
    body = src + 4 + headerSize;
    bodyEnd = src + sourceLength;
    TSumHashFeed sum(src + 4, sourceLength - 4);
    if (n > 0 && !LZODecodeBody<false>(body, bodyEnd, nullptr, size_t(n), &sum))
        return -1;
    if (Load32(src) != sum.Finish())
        return -1;
    return n;
}

}  // namespace

bool LZODecodeChecked(const void* Source, int32_t SourceLength, std::vector<uint8_t>& Buffer, int32_t& Size)
{
    const uint8_t *body = nullptr, *bodyEnd = nullptr;
    int32_t n = CheckedBlockLength(static_cast<const uint8_t*>(Source), SourceLength, body, bodyEnd);
    if (n < 0)
        return false;
    if (Buffer.size() < size_t(n))
        Buffer.resize(size_t(n));
    if (n > 0)
        LZODecodeBody<true>(body, bodyEnd, Buffer.data(), size_t(n));
    Size = n;
    return true;
}

bool LZODecodeChecked(const void* Source, int32_t SourceLength, void* Dest, int32_t& Size)
{
    // Frames decode straight into their buffer in one bounds-checked pass. A
    // separate walk that refuses a damaged body before writing would cost as
    // much again as the decode; a block whose checksum matches but whose body
    // does not decode is so rare that clearing the buffer is the better trade.
    auto* src = static_cast<const uint8_t*>(Source);
    if (src == nullptr || SourceLength <= 4)
        return false;
    int32_t headerSize = 0;
    int32_t n = ReadBlockLengthHeader(src + 4, SourceLength - 4, &headerSize);
    if (n < 0 || n > Size || (n > 0 && Dest == nullptr))
        return false;
    if (Load32(src) != SumHash32(src + 4, SourceLength - 4))
        return false;
    auto* out = static_cast<uint8_t*>(Dest);
    if (n > 0 && !LZODecodeBody<true>(src + 4 + headerSize, src + SourceLength, out, size_t(n))) {
        std::memset(out, 0, size_t(n));
        return false;
    }
    Size = n;
    return true;
}

}  // namespace glimora
