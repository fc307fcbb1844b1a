// Colour tools of the pattern editor: channel levels, replacing one colour,
// swapping channels and greying with an optional box average. In region mode
// they touch only the selection (the average excepted, which always covers
// the whole frame).
#include <algorithm>
#include <array>
#include <climits>

#include "platform/SysUtils.h"
#include "sources/NewFrameModel.h"

namespace glimora {

namespace {

// Pixels are stored blue, green, red.
constexpr int kB = 0, kG = 1, kR = 2;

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
// 2^32, which is exact for differences of squares far below that.
void AverageFrame(TFrameData& F, int32_t Expand, std::vector<uint32_t>& Table)
{
    const int32_t w = F.Width, h = F.Height;
    if (w <= 0 || h <= 0)
        return;
    const size_t stride = (size_t(w) + 1) * 3;
    Table.assign(stride * (size_t(h) + 1), 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = F.PixelPtr(y, 0);
        uint32_t* above = Table.data() + size_t(y) * stride;
        uint32_t* row = above + stride;
        uint32_t run[3] = {0, 0, 0};
        for (int32_t x = 0; x < w; ++x, p += 3)
            for (int c = 0; c < 3; ++c) {
                run[c] += p[c];
                row[(size_t(x) + 1) * 3 + size_t(c)] = above[(size_t(x) + 1) * 3 + size_t(c)] + run[c];
            }
    }
    const int32_t back = Expand / 2;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = std::max(y - back, 0), y1 = std::min(y - back + Expand, h);
        const uint32_t* top = Table.data() + size_t(y0) * stride;
        const uint32_t* bottom = Table.data() + size_t(y1) * stride;
        uint8_t* p = F.PixelPtr(y, 0);
        for (int32_t x = 0; x < w; ++x, p += 3) {
            const int32_t x0 = std::max(x - back, 0), x1 = std::min(x - back + Expand, w);
            const uint32_t count = uint32_t(x1 - x0) * uint32_t(y1 - y0);
            const size_t a = size_t(x0) * 3, b = size_t(x1) * 3;
            for (int c = 0; c < 3; ++c) {
                const uint32_t sum = bottom[b + size_t(c)] - top[b + size_t(c)] - bottom[a + size_t(c)] + top[a + size_t(c)];
                p[c] = uint8_t(sum / count);
            }
        }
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
    std::array<std::array<uint8_t, 256>, 3> levels;
    const int32_t level[3] = {Blue, Green, Red};
    for (int c = 0; c < 3; ++c)
        for (int32_t i = 0; i < 256; ++i)
            levels[size_t(c)][size_t(i)] = uint8_t(MulDiv(i, std::clamp(level[c], 0, 255), 255));
    // Levels below full lose what they darken: unlike a mirror, this cannot
    // be taken back by doing it again.
    SaveUndo();
    EditFrames(*s, 0, s->Count(), true, [&](TFrameData& f) {
        ForEachPixel(f, r, [&](uint8_t* p) {
            p[kB] = levels[kB][p[kB]];
            p[kG] = levels[kG][p[kG]];
            p[kR] = levels[kR][p[kR]];
        });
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
    EditFrames(*s, std::max(Start, 0), std::min(End, s->Count()), true, [&](TFrameData& f) {
        ForEachPixel(f, r, [&](uint8_t* p) {
            if (p[0] == from[0] && p[1] == from[1] && p[2] == from[2]) {
                p[0] = to[0];
                p[1] = to[1];
                p[2] = to[2];
            }
        });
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
    static constexpr int kFrom[5][3] = {{0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}};
    const int* from = kFrom[Mode];
    SaveUndo();
    EditFrames(*s, std::max(Start, 0), std::min(End, s->Count()), true, [&](TFrameData& f) {
        ForEachPixel(f, r, [&](uint8_t* p) {
            const uint8_t old[3] = {p[kR], p[kG], p[kB]};
            p[kR] = old[from[0]];
            p[kG] = old[from[1]];
            p[kB] = old[from[2]];
        });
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
    std::vector<uint32_t> table;
    EditFrames(*s, std::max(Start, 0), std::min(End, s->Count()), true, [&](TFrameData& f) {
        ForEachPixel(f, r, [](uint8_t* p) {
            const uint8_t g = uint8_t((61 * p[kR] + 174 * p[kG] + 21 * p[kB]) >> 8);
            p[0] = p[1] = p[2] = g;
        });
        if (Expand > 1)
            AverageFrame(f, Expand, table);
    });
    FramesEdited(false);
}

}  // namespace glimora
