// The content hash of the block stores: Crc64 of BlockCodecs, the same value,
// but folded 64 bytes at a time with carry-less multiplication where the
// processor has it. Every block a store takes is hashed whole, so at table
// speed the hash alone costs more than carrying the block to Memhold.
//
// Folding: with the bits of a 16-byte group read least significant first,
// the group is the polynomial A(x) x^64 + B(x) of its two 64-bit halves in
// reflected form. Moving it d bits further along the message multiplies it by
// x^d, and modulo the generator that is A(x) (x^(d+64) mod P) + B(x) (x^d mod P),
// a 128-bit value again. A reflected carry-less product comes out one bit
// short, so the constants are x^(d+63) and x^(d-1) instead. What is left at the
// end, one 16-byte group and the odd tail, goes through the table form.
#include <immintrin.h>

#include <cstring>

#include "data/codecs/BlockCodecs.h"
#include "data/block_store/ReallocUtils.h"

namespace glimora {

namespace {

// x^N modulo the ECMA-182 generator, bit-reversed into the reflected form.
constexpr uint64_t ReflectedPower(int N)
{
    constexpr uint64_t generator = 0x42F0E1EBA9EA3693ULL;  // without its x^64 term
    uint64_t r = 1;
    for (int i = 0; i < N; ++i)
        r = (r << 1) ^ ((r >> 63) ? generator : 0);
    uint64_t reflected = 0;
    for (int i = 0; i < 64; ++i)
        reflected |= ((r >> i) & 1) << (63 - i);
    return reflected;
}

// The constants that move a group d bits further along.
struct TFold {
    uint64_t Low;   // for the half that comes first in memory: x^(d+63)
    uint64_t High;  // for the other: x^(d-1)
};

constexpr TFold FoldBy(int Bits) { return {ReflectedPower(Bits + 63), ReflectedPower(Bits - 1)}; }

constexpr TFold Fold128 = FoldBy(128);
constexpr TFold Fold256 = FoldBy(256);
constexpr TFold Fold384 = FoldBy(384);
constexpr TFold Fold512 = FoldBy(512);

// Below this the table form is as quick as setting up the folding.
constexpr int64_t MinFoldLength = 128;

__attribute__((target("pclmul,sse4.1"))) inline __m128i Move(__m128i Group, const TFold& By)
{
    const __m128i k = _mm_set_epi64x(int64_t(By.High), int64_t(By.Low));
    return _mm_xor_si128(_mm_clmulepi64_si128(Group, k, 0x00), _mm_clmulepi64_si128(Group, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* P)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

// A group read at P; with a copy, also written to the same place past Dest.
template <bool Copy>
__attribute__((target("pclmul,sse4.1"))) inline __m128i Take(const uint8_t* P, const uint8_t* From, uint8_t* Dest)
{
    const __m128i v = Load(P);
    if constexpr (Copy)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + (P - From)), v);
    return v;
}

template <bool Copy>
__attribute__((target("pclmul,sse4.1"))) uint64_t FoldedCrc64(uint64_t Crc, const uint8_t* P, int64_t Length,
                                                              uint8_t* Dest)
{
    // The register enters as the first 8 bytes' partner, as the table form
    // starts from it.
    __m128i lane[4];
    for (int i = 0; i < 4; ++i)
        lane[i] = Take<Copy>(P + 16 * i, P, Dest);
    lane[0] = _mm_xor_si128(lane[0], _mm_set_epi64x(0, int64_t(~Crc)));
    const uint8_t* p = P + 64;
    int64_t left = Length - 64;
    for (; left >= 64; p += 64, left -= 64)
        for (int i = 0; i < 4; ++i)
            lane[i] = _mm_xor_si128(Move(lane[i], Fold512), Take<Copy>(p + 16 * i, P, Dest));
    __m128i group = _mm_xor_si128(_mm_xor_si128(Move(lane[0], Fold384), Move(lane[1], Fold256)),
                                  _mm_xor_si128(Move(lane[2], Fold128), lane[3]));
    for (; left >= 16; p += 16, left -= 16)
        group = _mm_xor_si128(Move(group, Fold128), Take<Copy>(p, P, Dest));
    if constexpr (Copy)
        std::memcpy(Dest + (p - P), p, size_t(left));

    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), group);
    // The table form from a zero register over the folded group, then on over the tail.
    const uint64_t reg = ~Crc64Update(~uint64_t(0), last, 16);
    return Crc64Update(~reg, p, left);
}

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

// The same folding four groups to a 64-byte register, where the processor
// multiplies all four in one instruction: 256 bytes in flight instead of 64.
// The registers meet again as four 16-byte groups, which the narrow form
// then folds on.
constexpr TFold Fold1024 = FoldBy(1024);
constexpr TFold Fold1536 = FoldBy(1536);
constexpr TFold Fold2048 = FoldBy(2048);

// Below this the wide setup does not pay.
constexpr int64_t MinWideLength = 512;

#define GLIMORA_WIDE_TARGET __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,sse4.1")))

GLIMORA_WIDE_TARGET inline __m512i MoveWide(__m512i Groups, const TFold& By)
{
    const auto high = int64_t(By.High), low = int64_t(By.Low);
    const __m512i k = _mm512_set_epi64(high, low, high, low, high, low, high, low);
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(Groups, k, 0x00), _mm512_clmulepi64_epi128(Groups, k, 0x11));
}

template <bool Copy>
GLIMORA_WIDE_TARGET inline __m512i TakeWide(const uint8_t* P, const uint8_t* From, uint8_t* Dest)
{
    const __m512i v = _mm512_loadu_si512(P);
    if constexpr (Copy)
        _mm512_storeu_si512(Dest + (P - From), v);
    return v;
}

template <bool Copy>
GLIMORA_WIDE_TARGET uint64_t WideFoldedCrc64(uint64_t Crc, const uint8_t* P, int64_t Length, uint8_t* Dest)
{
    __m512i lane[4];
    for (int i = 0; i < 4; ++i)
        lane[i] = TakeWide<Copy>(P + 64 * i, P, Dest);
    lane[0] = _mm512_xor_si512(lane[0], _mm512_zextsi128_si512(_mm_set_epi64x(0, int64_t(~Crc))));
    const uint8_t* p = P + 256;
    int64_t left = Length - 256;
    for (; left >= 256; p += 256, left -= 256)
        for (int i = 0; i < 4; ++i)
            lane[i] = _mm512_xor_si512(MoveWide(lane[i], Fold2048), TakeWide<Copy>(p + 64 * i, P, Dest));
    const __m512i wide = _mm512_xor_si512(_mm512_xor_si512(MoveWide(lane[0], Fold1536), MoveWide(lane[1], Fold1024)),
                                          _mm512_xor_si512(MoveWide(lane[2], Fold512), lane[3]));
    __m128i groups[4];
    _mm512_storeu_si512(groups, wide);
    __m128i group = _mm_xor_si128(_mm_xor_si128(Move(groups[0], Fold384), Move(groups[1], Fold256)),
                                  _mm_xor_si128(Move(groups[2], Fold128), groups[3]));
    for (; left >= 16; p += 16, left -= 16)
        group = _mm_xor_si128(Move(group, Fold128), Take<Copy>(p, P, Dest));
    if constexpr (Copy)
        std::memcpy(Dest + (p - P), p, size_t(left));

    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), group);
    const uint64_t reg = ~Crc64Update(~uint64_t(0), last, 16);
    return Crc64Update(~reg, p, left);
}

bool HasWideCarrylessMultiply()
{
    static const bool has = HasCarrylessMultiply() && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("vpclmulqdq");
    return has;
}

template <bool Copy>
uint64_t FastCrc64(uint64_t Crc, const uint8_t* P, int64_t Length, uint8_t* Dest)
{
    if (Length >= MinWideLength && HasWideCarrylessMultiply())
        return WideFoldedCrc64<Copy>(Crc, P, Length, Dest);
    return FoldedCrc64<Copy>(Crc, P, Length, Dest);
}

}  // namespace

uint64_t BlockHashCrc64(uint64_t Crc, const void* Data, int64_t Length)
{
    if (Data == nullptr || Length < MinFoldLength || !HasCarrylessMultiply())
        return Crc64Update(Crc, Data, Length);
    return FastCrc64<false>(Crc, static_cast<const uint8_t*>(Data), Length, nullptr);
}

uint64_t BlockHashCrc64Copy(uint64_t Crc, void* Dest, const void* Data, int64_t Length)
{
    if (Data == nullptr || Length <= 0)
        return Crc64Update(Crc, Data, Length);
    if (Length < MinFoldLength || !HasCarrylessMultiply()) {
        std::memcpy(Dest, Data, size_t(Length));
        return Crc64Update(Crc, Data, Length);
    }
    return FastCrc64<true>(Crc, static_cast<const uint8_t*>(Data), Length, static_cast<uint8_t*>(Dest));
}

}  // namespace glimora
