// Colour tools of the pattern editor: channel levels, replacing one colour,
// swapping channels and greying with an optional box average. In region mode
// they touch only the selection (the average excepted, which always covers
// the whole frame).
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/SysUtils.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

namespace {

// Pixels are stored blue, green, red.
constexpr int kB = 0, kG = 1, kR = 2;

uint8_t GreyOf(const uint8_t* P) { return uint8_t((61 * P[kR] + 174 * P[kG] + 21 * P[kB]) >> 8); }

template <class Fn>
void ForEachPixel(TFrameData& F, const TRect& R, Fn&& Visit)
{
    const int32_t left = std::max(R.Left, 0), top = std::max(R.Top, 0);
    const int32_t right = std::min(R.Right, F.Width), bottom = std::min(R.Bottom, F.Height);
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* p = F.PixelPtr(y, left);
        for (int32_t x = left; x < right; ++x, p += 3)
            Visit(p);
    }
}

// Visit(P, Count) for each run of Count pixels of R (cut to the frame) that
// lie back to back: whole rows make one run.
template <class Fn>
void ForEachRun(TFrameData& F, const TRect& R, Fn&& Visit)
{
    const int32_t left = std::max(R.Left, 0), top = std::max(R.Top, 0);
    const int32_t right = std::min(R.Right, F.Width), bottom = std::min(R.Bottom, F.Height);
    if (left >= right || top >= bottom)
        return;
    if (left == 0 && right == F.Width) {
        Visit(F.PixelPtr(top, 0), size_t(bottom - top) * size_t(F.Width));
        return;
    }
    for (int32_t y = top; y < bottom; ++y)
        Visit(F.PixelPtr(y, left), size_t(right - left));
}

// The colour tools below go over groups of 16 pixels (48 bytes, where the
// channel pattern repeats on a 16-byte boundary) in vector registers, as many
// groups at a time as the processor's widest registers take; the pixels left
// over take the plain loop, which gives the same bytes.
constexpr size_t kGroupPixels = 16;
constexpr size_t kGroupBytes = 3 * kGroupPixels;

// ----------------------------------------------------------------- levels

// Per stored channel (blue, green, red) the level L, 0 to 255: each byte x
// becomes MulDiv(x, L, 255), that is (x L + 127) div 255.
struct TLevels {
    uint8_t Table[3][256];
    uint16_t Level[3];

    explicit TLevels(const int32_t (&Levels)[3])
    {
        for (int c = 0; c < 3; ++c) {
            Level[c] = uint16_t(std::clamp(Levels[c], 0, 255));
            for (int32_t i = 0; i < 256; ++i)
                Table[c][i] = uint8_t(MulDiv(i, Level[c], 255));
        }
    }
};

void LevelsPlain(uint8_t* P, size_t Pixels, const TLevels& L)
{
    for (size_t i = 0; i < Pixels; ++i, P += 3) {
        P[kB] = L.Table[kB][P[kB]];
        P[kG] = L.Table[kG][P[kG]];
        P[kR] = L.Table[kR][P[kR]];
    }
}

// x L + 127 stays below 2^16, and for t below 2^16, t div 255 is the high
// half of t * 0x8081 shifted right by 7 more bits.
inline __m128i LevelsOf8(__m128i X, __m128i Level)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(X, Level), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(int16_t(0x8081))), 7);
}

// The level of each byte of a group, as Count 16-bit lanes from byte Offset on.
template <int Count>
void LevelLanes(const TLevels& L, int Offset, uint16_t* Lanes)
{
    for (int i = 0; i < Count; ++i)
        Lanes[i] = L.Level[(Offset + i) % 3];
}

// Groups of 16 pixels, 16 bytes at a time.
size_t LevelsGroups(uint8_t* P, size_t Pixels, const TLevels& L)
{
    __m128i level[6];
    for (int k = 0; k < 6; ++k) {
        alignas(16) uint16_t lanes[8];
        LevelLanes<8>(L, 8 * k, lanes);
        level[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    const __m128i zero = _mm_setzero_si128();
    const size_t groups = Pixels / kGroupPixels;
    for (size_t g = 0; g < groups; ++g, P += kGroupBytes)
        for (int k = 0; k < 3; ++k) {
            auto* q = reinterpret_cast<__m128i*>(P + 16 * k);
            const __m128i x = _mm_loadu_si128(q);
            const __m128i lo = LevelsOf8(_mm_unpacklo_epi8(x, zero), level[2 * k]);
            const __m128i hi = LevelsOf8(_mm_unpackhi_epi8(x, zero), level[2 * k + 1]);
            _mm_storeu_si128(q, _mm_packus_epi16(lo, hi));
        }
    return groups * kGroupPixels;
}

__attribute__((target("avx2"))) inline __m256i LevelsOf16(const uint8_t* P, __m256i Level)
{
    const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)));
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, Level), _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(int16_t(0x8081))), 7);
}

// Pairs of groups, 32 bytes at a time.
__attribute__((target("avx2"))) size_t LevelsGroupPairs(uint8_t* P, size_t Pixels, const TLevels& L)
{
    __m256i level[6];
    for (int k = 0; k < 6; ++k) {
        alignas(32) uint16_t lanes[16];
        LevelLanes<16>(L, 16 * k, lanes);
        level[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    }
    const size_t pairs = Pixels / (2 * kGroupPixels);
    for (size_t g = 0; g < pairs; ++g, P += 2 * kGroupBytes)
        for (int k = 0; k < 3; ++k) {
            uint8_t* q = P + 32 * k;
            // The pack works within each 128-bit half; the swap of the
            // middle quarters puts the bytes back in order.
            const __m256i packed =
                _mm256_packus_epi16(LevelsOf16(q, level[2 * k]), LevelsOf16(q + 16, level[2 * k + 1]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), _mm256_permute4x64_epi64(packed, 0xD8));
        }
    return pairs * 2 * kGroupPixels;
}

// Four groups, 32 bytes at a time in 16-bit lanes, narrowed back without a pack.
__attribute__((target("avx512f,avx512bw"))) size_t LevelsGroupQuads(uint8_t* P, size_t Pixels, const TLevels& L)
{
    // 32-byte steps start on channels 0, 2, 1, 0, 2, 1 of the pattern.
    __m512i level[3];
    for (int k = 0; k < 3; ++k) {
        alignas(64) uint16_t lanes[32];
        LevelLanes<32>(L, 32 * k, lanes);
        level[k] = _mm512_load_si512(lanes);
    }
    const __m512i round = _mm512_set1_epi16(127), divide = _mm512_set1_epi16(int16_t(0x8081));
    const size_t quads = Pixels / (4 * kGroupPixels);
    for (size_t g = 0; g < quads; ++g, P += 4 * kGroupBytes)
        for (int k = 0; k < 6; ++k) {
            auto* q = reinterpret_cast<__m256i*>(P + 32 * k);
            const __m512i x = _mm512_cvtepu8_epi16(_mm256_loadu_si256(q));
            const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(x, level[k % 3]), round);
            const __m512i y = _mm512_srli_epi16(_mm512_mulhi_epu16(t, divide), 7);
            _mm256_storeu_si256(q, _mm512_maskz_cvtepi16_epi8(__mmask32(~0u), y));
        }
    return quads * 4 * kGroupPixels;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasAvx512Bytes()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

void LevelsRun(uint8_t* P, size_t Pixels, const TLevels& L)
{
    auto advance = [&](size_t Done) {
        P += 3 * Done;
        Pixels -= Done;
    };
    if (HasAvx512Bytes())
        advance(LevelsGroupQuads(P, Pixels, L));
    if (HasAvx2())
        advance(LevelsGroupPairs(P, Pixels, L));
    advance(LevelsGroups(P, Pixels, L));
    LevelsPlain(P, Pixels, L);
}

// ------------------------------------------------------------ channel swaps

// For each stored channel (blue, green, red) the stored channel it takes its
// byte from.
using TChannelSources = std::array<uint8_t, 3>;

void SwapPlain(uint8_t* P, size_t Pixels, const TChannelSources& From)
{
    for (size_t i = 0; i < Pixels; ++i, P += 3) {
        const uint8_t old[3] = {P[0], P[1], P[2]};
        P[0] = old[From[0]];
        P[1] = old[From[1]];
        P[2] = old[From[2]];
    }
}

// A byte of a group comes from at most two bytes away, so each 16 bytes of
// the result gather from their own 16 and their neighbours' with one byte
// shuffle each (an index with the high bit set gives zero).
struct TSwapMasks {
    alignas(16) uint8_t Mask[3][3][16];  // [output block][input block][byte]

    explicit TSwapMasks(const TChannelSources& From)
    {
        for (int out = 0; out < 3; ++out)
            for (int in = 0; in < 3; ++in)
                for (int i = 0; i < 16; ++i) {
                    const int j = 16 * out + i;
                    const int source = j - j % 3 + From[size_t(j % 3)] - 16 * in;
                    Mask[out][in][i] = source >= 0 && source < 16 ? uint8_t(source) : 0x80;
                }
    }
};

__attribute__((target("ssse3"))) void SwapGroups(uint8_t* P, size_t Groups, const TSwapMasks& M)
{
    auto mask = [&M](int Out, int In) { return _mm_load_si128(reinterpret_cast<const __m128i*>(M.Mask[Out][In])); };
    const __m128i m00 = mask(0, 0), m01 = mask(0, 1), m10 = mask(1, 0), m11 = mask(1, 1), m12 = mask(1, 2),
                  m21 = mask(2, 1), m22 = mask(2, 2);
    for (size_t g = 0; g < Groups; ++g, P += kGroupBytes) {
        auto* q = reinterpret_cast<__m128i*>(P);
        const __m128i a = _mm_loadu_si128(q), b = _mm_loadu_si128(q + 1), c = _mm_loadu_si128(q + 2);
        _mm_storeu_si128(q, _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)));
        _mm_storeu_si128(q + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                                             _mm_shuffle_epi8(c, m12)));
        _mm_storeu_si128(q + 2, _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22)));
    }
}

bool HasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

void SwapRun(uint8_t* P, size_t Pixels, const TChannelSources& From, const TSwapMasks& M)
{
    if (HasByteShuffle()) {
        const size_t groups = Pixels / kGroupPixels;
        SwapGroups(P, groups, M);
        P += groups * kGroupBytes;
        Pixels %= kGroupPixels;
    }
    SwapPlain(P, Pixels, From);
}

// Each pixel becomes the mean of the Expand x Expand square whose top left
// is Expand div 2 up and left of it, clipped to the frame. A summed-area
// table gives every square's sum from four entries; sums are kept modulo
// 2^32, which is exact for differences of squares far below that. With
// Channels 1 the whole frame is greyed as it is read: its grey is summed
// and the mean written to all three channels.
template <int Channels>
void AverageFrame(TFrameData& F, int32_t Expand, std::vector<uint32_t>& Table)
{
    const int32_t w = F.Width, h = F.Height;
    if (w <= 0 || h <= 0)
        return;
    const size_t stride = (size_t(w) + 1) * Channels;
    Table.resize(stride * (size_t(h) + 1));
    std::fill_n(Table.data(), stride, 0u);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = F.PixelPtr(y, 0);
        const uint32_t* above = Table.data() + size_t(y) * stride;
        uint32_t* row = Table.data() + size_t(y + 1) * stride;
        uint32_t run[Channels] = {};
        for (int c = 0; c < Channels; ++c)
            row[c] = 0;
        for (int32_t x = 0; x < w; ++x, p += 3)
            for (int c = 0; c < Channels; ++c) {
                run[c] += Channels == 1 ? GreyOf(p) : p[c];
                row[(size_t(x) + 1) * Channels + size_t(c)] = above[(size_t(x) + 1) * Channels + size_t(c)] + run[c];
            }
    }
    const int32_t back = Expand / 2;
    // A square's sum is at most 255 times its pixel count d, so for d up to
    // 4096 the quotient is (sum * ceil(2^32 / d)) >> 32 exactly, without a
    // division per channel.
    const int64_t most = int64_t(std::min(Expand, w)) * std::min(Expand, h);
    std::vector<uint64_t> inverse;
    if (most <= 4096) {
        inverse.resize(size_t(most) + 1);
        for (int64_t d = 1; d <= most; ++d)
            inverse[size_t(d)] = ((uint64_t(1) << 32) + uint64_t(d) - 1) / uint64_t(d);
    }
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = std::max(y - back, 0), y1 = std::min(y - back + Expand, h);
        const uint32_t* top = Table.data() + size_t(y0) * stride;
        const uint32_t* bottom = Table.data() + size_t(y1) * stride;
        uint8_t* row = F.PixelPtr(y, 0);
        auto average = [&](int32_t x, int32_t x0, int32_t x1) {
            const uint32_t count = uint32_t(x1 - x0) * uint32_t(y1 - y0);
            const size_t a = size_t(x0) * Channels, b = size_t(x1) * Channels;
            uint8_t* p = row + size_t(x) * 3;
            for (int c = 0; c < Channels; ++c) {
                const size_t i = b + size_t(c), j = a + size_t(c);
                const uint32_t sum = bottom[i] - top[i] - bottom[j] + top[j];
                p[c] = inverse.empty() ? uint8_t(sum / count) : uint8_t((uint64_t(sum) * inverse[count]) >> 32);
            }
            if (Channels == 1)
                p[1] = p[2] = p[0];
        };
        // Squares cut by the left or right edge, and the full ones between.
        const int32_t full0 = std::min(back, w), full1 = std::max(full0, w - Expand + back + 1);
        for (int32_t x = 0; x < full0; ++x)
            average(x, std::max(x - back, 0), std::min(x - back + Expand, w));
        for (int32_t x = full0; x < full1; ++x)
            average(x, x - back, x - back + Expand);
        for (int32_t x = full1; x < w; ++x)
            average(x, std::max(x - back, 0), std::min(x - back + Expand, w));
    }
}

}  // namespace

bool TFrameCreateModel::ColorArea(TRect& R) const
{
    if (!FGrid->RegionMode()) {
        R = TRect{0, 0, INT32_MAX, INT32_MAX};
        return true;
    }
    R = BlockRect();
    return R.Right > R.Left && R.Bottom > R.Top;
}

void TFrameCreateModel::AdjustChannels(int32_t Red, int32_t Green, int32_t Blue)
{
    TSection* s = EditedScene();
    TRect r;
    if (s == nullptr || !ColorArea(r))
        return;
    const TLevels levels({Blue, Green, Red});
    // Levels below full lose what they darken: unlike a mirror, this cannot
    // be taken back by doing it again.
    SaveUndo();
    // Full levels on every channel leave the stored frames as they are.
    const bool same = Red >= 255 && Green >= 255 && Blue >= 255;
    EditFrames(*s, 0, s->Count(), true, [&](TFrameData& f) {
        if (same)
            return false;
        ForEachRun(f, r, [&](uint8_t* p, size_t n) { LevelsRun(p, n, levels); });
        return true;
    });
    FramesEdited(false);
}

void TFrameCreateModel::ReplaceColor(TColor From, TColor To, int32_t Start, int32_t End)
{
    TSection* s = EditedScene();
    TRect r;
    if (s == nullptr || !ColorArea(r))
        return;
    uint8_t from[3], to[3];
    ColorToBGR(From, from);
    ColorToBGR(To, to);
    SaveUndo();
    // A frame without the colour keeps its stored record as it is.
    EditFrames(*s, std::max(Start, 0), std::min(End, s->Count()), true, [&](TFrameData& f) {
        bool found = false;
        ForEachPixel(f, r, [&](uint8_t* p) {
            if (p[0] == from[0] && p[1] == from[1] && p[2] == from[2]) {
                p[0] = to[0];
                p[1] = to[1];
                p[2] = to[2];
                found = true;
            }
        });
        return found;
    });
    FramesEdited(false);
}

void TFrameCreateModel::SwapChannels(int32_t Mode, int32_t Start, int32_t End)
{
    TSection* s = EditedScene();
    TRect r;
    if (s == nullptr || Mode < 0 || Mode > 4 || !ColorArea(r))
        return;
    // For each mode, the old channel (red 0, green 1, blue 2) that becomes
    // the new red, green and blue.
    static constexpr uint8_t kModes[5][3] = {{0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}};
    // Stored bytes run blue, green, red: old channel c sits at byte 2 - c.
    const uint8_t* m = kModes[Mode];
    const TChannelSources from = {uint8_t(2 - m[2]), uint8_t(2 - m[1]), uint8_t(2 - m[0])};
    const TSwapMasks masks(from);
    SaveUndo();
    EditFrames(*s, std::max(Start, 0), std::min(End, s->Count()), true, [&](TFrameData& f) {
        ForEachRun(f, r, [&](uint8_t* p, size_t n) { SwapRun(p, n, from, masks); });
        return true;
    });
    FramesEdited(false);
}

void TFrameCreateModel::GreyFrames(int32_t Start, int32_t End, int32_t Expand)
{
    TSection* s = EditedScene();
    TRect r;
    if (s == nullptr || !ColorArea(r))
        return;
    SaveUndo();
    // Outside region mode the whole frame is greyed, and the average can
    // sum the grey alone.
    const bool region = FGrid->RegionMode();
    std::vector<uint32_t> table;
    EditFrames(*s, std::max(Start, 0), std::min(End, s->Count()), true, [&](TFrameData& f) {
        if (Expand > 1 && !region) {
            AverageFrame<1>(f, Expand, table);
            return true;
        }
        ForEachPixel(f, r, [](uint8_t* p) { p[0] = p[1] = p[2] = GreyOf(p); });
        if (Expand > 1)
            AverageFrame<3>(f, Expand, table);
        return true;
    });
    FramesEdited(false);
}

}  // namespace glimora
