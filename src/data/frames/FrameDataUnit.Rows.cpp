// Moving pixels between frames (three bytes a pixel) and 32-bit bitmaps (four).
// Every preview, render and import goes through here, so besides the plain
// word-at-a-time form there are byte-shuffle forms for processors that have
// them, picked once. All forms give the same bytes; tests hold them to that.
#include <cstring>

#include "data/frames/FrameDataUnit.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLIMORA_FRAME_ROWS_X86 1
#endif

namespace glimora {

namespace {

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

constexpr uint32_t kAlpha = 0xFF000000u, kRGB = 0x00FFFFFFu;

// Three stored bytes into the low bytes of each 32-bit pixel; the alpha byte
// stays. Four pixels are three whole words of the frame.
void FrameToBitsPlain(const uint8_t* src, TColor32* dst, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16, src += 48, dst += 16) {
        for (size_t k = 0; k < 16; k += 4) {
            const uint32_t w0 = Load32(src + 3 * k), w1 = Load32(src + 3 * k + 4), w2 = Load32(src + 3 * k + 8);
            dst[k + 0] = (dst[k + 0] & kAlpha) | (w0 & kRGB);
            dst[k + 1] = (dst[k + 1] & kAlpha) | (w0 >> 24) | ((w1 << 8) & kRGB);
            dst[k + 2] = (dst[k + 2] & kAlpha) | (w1 >> 16) | ((w2 << 16) & kRGB);
            dst[k + 3] = (dst[k + 3] & kAlpha) | (w2 >> 8);
        }
    }
    for (; i < n; ++i, src += 3, ++dst)
        *dst = (*dst & kAlpha) | TColor32(src[0]) | (TColor32(src[1]) << 8) | (TColor32(src[2]) << 16);
}

void BitsToFramePlain(const TColor32* src, uint8_t* dst, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16, src += 16, dst += 48) {
        for (size_t k = 0; k < 16; k += 4) {
            const uint32_t p0 = src[k], p1 = src[k + 1], p2 = src[k + 2], p3 = src[k + 3];
            Store32(dst + 3 * k, (p0 & kRGB) | (p1 << 24));
            Store32(dst + 3 * k + 4, ((p1 >> 8) & 0xFFFFu) | (p2 << 16));
            Store32(dst + 3 * k + 8, ((p2 >> 16) & 0xFFu) | (p3 << 8));
        }
    }
    for (; i < n; ++i, ++src, dst += 3) {
        dst[0] = uint8_t(*src);
        dst[1] = uint8_t(*src >> 8);
        dst[2] = uint8_t(*src >> 16);
    }
}

#ifdef GLIMORA_FRAME_ROWS_X86

// Sixteen pixels a round from four 16-byte loads. The last load reads four
// bytes beyond the round, so a round runs only while those bytes still belong
// to the frame; the rest goes the plain way.
__attribute__((target("ssse3"))) void FrameToBitsSSSE3(const uint8_t* src, TColor32* dst, size_t n)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(kAlpha));
    size_t i = 0;
    for (; (i + 16) * 3 + 4 <= n * 3; i += 16, src += 48, dst += 16) {
        for (int k = 0; k < 4; ++k) {
            __m128i rgb = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12 * k)), spread);
            __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * k);
            _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(d), alpha), rgb));
        }
    }
    FrameToBitsPlain(src, dst, n - i);
}

// Sixteen pixels in four loads, packed to twelve bytes each and joined into
// three whole 16-byte stores: nothing is read or written beyond the round.
__attribute__((target("ssse3"))) void BitsToFrameSSSE3(const TColor32* src, uint8_t* dst, size_t n)
{
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t i = 0;
    for (; i + 16 <= n; i += 16, src += 16, dst += 48) {
        const __m128i* s = reinterpret_cast<const __m128i*>(src);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(s), pack);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(s + 1), pack);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(s + 2), pack);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(s + 3), pack);
        __m128i* o = reinterpret_cast<__m128i*>(dst);
        _mm_storeu_si128(o, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    BitsToFramePlain(src, dst, n - i);
}

// Eight pixels per 32-byte register: the dword permute puts each half's
// twelve bytes into its own 128-bit lane, where the byte shuffle spreads
// them. A round of 32 pixels reads 8 bytes beyond its 96, hence the guard.
__attribute__((target("avx2"))) void FrameToBitsAVX2(const uint8_t* src, TColor32* dst, size_t n)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(int(kAlpha));
    size_t i = 0;
    for (; (i + 32) * 3 + 8 <= n * 3; i += 32, src += 96, dst += 32) {
        for (int k = 0; k < 4; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 24 * k));
            const __m256i rgb = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, lanes), spread);
            __m256i* d = reinterpret_cast<__m256i*>(dst + 8 * k);
            _mm256_storeu_si256(d, _mm256_blendv_epi8(rgb, _mm256_loadu_si256(d), alpha));
        }
    }
    FrameToBitsSSSE3(src, dst, n - i);
}

// The reverse: each lane packs its four pixels to twelve bytes, the dword
// permutes move them into place and three 32-byte stores take 32 pixels.
__attribute__((target("avx2"))) void BitsToFrameAVX2(const TColor32* src, uint8_t* dst, size_t n)
{
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // After the pack, register k holds output dwords 6k .. 6k + 5 in its
    // dwords 0, 1, 2, 4, 5, 6.
    const __m256i a0 = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
    const __m256i b0 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);
    const __m256i b1 = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0);
    const __m256i c1 = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 4);
    const __m256i c2 = _mm256_setr_epi32(5, 6, 0, 0, 0, 0, 0, 0);
    const __m256i d2 = _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6);
    size_t i = 0;
    for (; i + 32 <= n; i += 32, src += 32, dst += 96) {
        const __m256i* s = reinterpret_cast<const __m256i*>(src);
        const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(s), pack);
        const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(s + 1), pack);
        const __m256i c = _mm256_shuffle_epi8(_mm256_loadu_si256(s + 2), pack);
        const __m256i d = _mm256_shuffle_epi8(_mm256_loadu_si256(s + 3), pack);
        __m256i* o = reinterpret_cast<__m256i*>(dst);
        _mm256_storeu_si256(o, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, a0),
                                                  _mm256_permutevar8x32_epi32(b, b0), 0xC0));
        _mm256_storeu_si256(o + 1, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(b, b1),
                                                      _mm256_permutevar8x32_epi32(c, c1), 0xF0));
        _mm256_storeu_si256(o + 2, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(c, c2),
                                                      _mm256_permutevar8x32_epi32(d, d2), 0xFC));
    }
    BitsToFrameSSSE3(src, dst, n - i);
}

bool HasSSSE3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

bool HasAVX2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

bool Always() { return true; }

struct TCandidate {
    TFrameRowForm Form;
    bool (*Runs)();
};

// Plain first, then each wider form; a form is listed only after every one it
// hands its remainder to.
const TCandidate kCandidates[] = {
    {{"plain", FrameToBitsPlain, BitsToFramePlain}, Always},
#ifdef GLIMORA_FRAME_ROWS_X86
    {{"ssse3", FrameToBitsSSSE3, BitsToFrameSSSE3}, HasSSSE3},
    {{"avx2", FrameToBitsAVX2, BitsToFrameAVX2}, HasAVX2},
#endif
};

}  // namespace

std::vector<TFrameRowForm> FrameRowForms()
{
    std::vector<TFrameRowForm> forms;
    for (const TCandidate& c : kCandidates)
        if (c.Runs())
            forms.push_back(c.Form);
    return forms;
}

}  // namespace glimora
