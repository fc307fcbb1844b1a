// The cubic stretch of TBitmap32: separable, one row of weights per
// destination column and one per destination row, the rows filtered across
// first into a float band, then down.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Bitmap32.h"

namespace glimora {

double CubicKernel(double x)
{
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x <= 1)
        return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2)
        return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

namespace {

// The taps of one destination pixel: First is the first source index (inside
// the source span), Weights run over consecutive indices and sum to 1.
struct TTaps {
    int32_t First = 0;
    std::vector<float> Weights;
};

// Destination pixels [lo, hi) of a span dstLen long mapped onto the source
// span [srcLo, srcLo + srcLen). Pixel centres meet pixel centres; taps past the
// source's ends fold onto its edge pixels.
std::vector<TTaps> CubicTaps(int32_t dstStart, int32_t dstLen, int32_t lo, int32_t hi, int32_t srcLo, int32_t srcLen)
{
    const double scale = double(srcLen) / dstLen;
    const double widen = std::max(1.0, scale);
    const double reach = 2 * widen;
    std::vector<TTaps> out(size_t(hi - lo));
    std::vector<double> w;
    for (int32_t d = lo; d < hi; ++d) {
        const double u = (d - dstStart + 0.5) * scale - 0.5;
        const int32_t i0 = int32_t(std::ceil(u - reach)), i1 = int32_t(std::floor(u + reach));
        const int32_t first = std::clamp(i0, 0, srcLen - 1), last = std::clamp(i1, 0, srcLen - 1);
        w.assign(size_t(last - first + 1), 0.0);
        double sum = 0;
        for (int32_t i = i0; i <= i1; ++i) {
            const double k = CubicKernel((i - u) / widen);
            w[size_t(std::clamp(i, 0, srcLen - 1) - first)] += k;
            sum += k;
        }
        TTaps& t = out[size_t(d - lo)];
        t.First = srcLo + first;
        t.Weights.resize(w.size());
        for (size_t j = 0; j < w.size(); ++j)
            t.Weights[j] = float(w[j] / sum);
    }
    return out;
}

inline uint32_t ClampByte(float v)
{
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return uint32_t(std::lrint(v));
}

}  // namespace

void TBitmap32::DrawCubic(const TRect& dstRect, const TRect& srcRect, const TRect& clip, const TBitmap32& src)
{
    const std::vector<TTaps> cols =
        CubicTaps(dstRect.Left, dstRect.Width(), clip.Left, clip.Right, srcRect.Left, srcRect.Width());
    const std::vector<TTaps> rows =
        CubicTaps(dstRect.Top, dstRect.Height(), clip.Top, clip.Bottom, srcRect.Top, srcRect.Height());

    // Source rows filtered across, kept as four floats per destination column
    // for every source row the destination rows reach.
    const int32_t yFirst = rows.front().First;
    const int32_t yLast = rows.back().First + int32_t(rows.back().Weights.size()) - 1;
    const size_t w = cols.size();
    std::vector<float> band(size_t(yLast - yFirst + 1) * w * 4);
    const bool inside = srcRect.Left >= 0 && srcRect.Right <= src.Width();
    for (int32_t sy = yFirst; sy <= yLast; ++sy) {
        float* out = band.data() + size_t(sy - yFirst) * w * 4;
        const bool rowInside = inside && sy >= 0 && sy < src.Height();
        for (size_t x = 0; x < w; ++x, out += 4) {
            const TTaps& t = cols[x];
            float b = 0, g = 0, r = 0, a = 0;
            for (size_t j = 0; j < t.Weights.size(); ++j) {
                const int32_t sx = t.First + int32_t(j);
                const TColor32 c = rowInside ? src.Pixel(sx, sy) : src.GetPixelS(sx, sy);
                const float k = t.Weights[j];
                b += k * float(c & 0xFF);
                g += k * float((c >> 8) & 0xFF);
                r += k * float((c >> 16) & 0xFF);
                a += k * float(c >> 24);
            }
            out[0] = b, out[1] = g, out[2] = r, out[3] = a;
        }
    }

    std::vector<float> acc(w * 4);
    for (int32_t y = clip.Top; y < clip.Bottom; ++y) {
        const TTaps& t = rows[size_t(y - clip.Top)];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (size_t j = 0; j < t.Weights.size(); ++j) {
            const float k = t.Weights[j];
            const float* in = band.data() + size_t(t.First + int32_t(j) - yFirst) * w * 4;
            for (size_t i = 0; i < w * 4; ++i)
                acc[i] += k * in[i];
        }
        TColor32* d = ScanLine(y) + clip.Left;
        for (size_t x = 0; x < w; ++x) {
            const float* p = acc.data() + x * 4;
            const TColor32 c = ClampByte(p[0]) | (ClampByte(p[1]) << 8) | (ClampByte(p[2]) << 16) | (ClampByte(p[3]) << 24);
            PutPixel(d + x, c, src);
        }
    }
}

}  // namespace glimora
