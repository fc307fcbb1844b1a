// Colour tools of the pattern editor: channel levels, replacing one colour,
// swapping channels and greying with an optional box average. In region mode
// they touch only the selection (the average excepted, which always covers
// the whole frame).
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

// The channel swaps, one loop per mode so each is a fixed byte shuffle.
template <int Red, int Green, int Blue>
void SwapPixels(TFrameData& F, const TRect& R)
{
    ForEachPixel(F, R, [](uint8_t* p) {
        const uint8_t old[3] = {p[kR], p[kG], p[kB]};
        p[kR] = old[Red];
        p[kG] = old[Green];
        p[kB] = old[Blue];
    });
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
    std::array<std::array<uint8_t, 256>, 3> levels;
    const int32_t level[3] = {Blue, Green, Red};
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 256; ++i)
            levels[size_t(c)][size_t(i)] = uint8_t(MulDiv(i, std::clamp(level[c], 0, 255), 255));
    // Levels below full lose what they darken: unlike a mirror, this cannot
    // be taken back by doing it again.
    SaveUndo();
    // Full levels on every channel leave the stored frames as they are.
    const bool same = Red >= 255 && Green >= 255 && Blue >= 255;
    EditFrames(*s, 0, s->Count(), true, [&](TFrameData& f) {
        if (same)
            return false;
        ForEachPixel(f, r, [&](uint8_t* p) {
            p[kB] = levels[kB][p[kB]];
            p[kG] = levels[kG][p[kG]];
            p[kR] = levels[kR][p[kR]];
        });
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
    using TSwap = void (*)(TFrameData&, const TRect&);
    static constexpr TSwap kSwaps[5] = {SwapPixels<0, 2, 1>, SwapPixels<1, 0, 2>, SwapPixels<2, 0, 1>,
                                        SwapPixels<2, 1, 0>, SwapPixels<1, 2, 0>};
    const TSwap swap = kSwaps[Mode];
    SaveUndo();
    EditFrames(*s, std::max(Start, 0), std::min(End, s->Count()), true, [&](TFrameData& f) {
        swap(f, r);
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
