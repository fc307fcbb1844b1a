// The plain forms of the grey tool, kept beside the tests and the benchmark
// as the reference the fast forms must equal byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "data/frames/FrameDataUnit.h"

namespace glimora::test {

// Greys the pixels of R (cut to the frame); bytes are blue, green, red.
inline void ReferenceGrey(TFrameData& F, const TRect& R)
{
    for (int32_t y = std::max(R.Top, 0); y < std::min(R.Bottom, F.Height); ++y)
        for (int32_t x = std::max(R.Left, 0); x < std::min(R.Right, F.Width); ++x) {
            uint8_t* p = F.PixelPtr(y, x);
            const uint8_t g = uint8_t((61 * p[2] + 174 * p[1] + 21 * p[0]) >> 8);
            p[0] = p[1] = p[2] = g;
        }
}

// Each pixel the mean of the Expand x Expand square from Expand div 2 up and
// left of it, clipped to the frame, summed pixel by pixel.
inline void ReferenceAverage(TFrameData& F, int32_t Expand)
{
    std::unique_ptr<TFrameData> scratch(F.Clone());
    const int32_t back = Expand / 2;
    for (int32_t y = 0; y < F.Height; ++y)
        for (int32_t x = 0; x < F.Width; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            uint32_t n = 0;
            for (int32_t yy = std::max(y - back, 0); yy < std::min(y - back + Expand, F.Height); ++yy)
                for (int32_t xx = std::max(x - back, 0); xx < std::min(x - back + Expand, F.Width); ++xx) {
                    const uint8_t* q = scratch->PixelPtr(yy, xx);
                    sum[0] += q[0];
                    sum[1] += q[1];
                    sum[2] += q[2];
                    ++n;
                }
            uint8_t* p = F.PixelPtr(y, x);
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(sum[c] / n);
        }
}

}  // namespace glimora::test
