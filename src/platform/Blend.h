// Source-over blending of 0xAARRGGBB pixels, the one rule every drawing
// routine uses: channel = (s·a + d·(255 − a) + 127) div 255, and the alpha
// becomes a + da·(255 − a)/255 rounded the same way. A master alpha M first
// scales the source alpha by M/255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace glimora {

inline TColor32 BlendReg(TColor32 s, TColor32 d)
{
    const uint32_t a = s >> 24;
    if (a == 0xFF)
        return s;
    if (a == 0)
        return d;
    const uint32_t na = 255 - a;
    auto ch = [&](int shift) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        return ((sc * a + dc * na + 127) / 255) << shift;
    };
    const uint32_t oa = a + ((d >> 24) * na + 127) / 255;
    return (oa << 24) | ch(16) | ch(8) | ch(0);
}

inline TColor32 ScaleAlpha(TColor32 c, uint32_t m) { return (((c >> 24) * m + 127) / 255) << 24 | (c & 0xFFFFFF); }

inline TColor32 BlendRegEx(TColor32 s, TColor32 d, uint32_t m) { return BlendReg(ScaleAlpha(s, m), d); }

inline void BlendLine(const TColor32* src, TColor32* dst, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = BlendReg(src[i], dst[i]);
}

inline void BlendLineEx(const TColor32* src, TColor32* dst, size_t n, uint32_t m)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = BlendRegEx(src[i], dst[i], m);
}

// round(255 · (i / 255)^0.7): coverage to alpha for the antialiased fills.
const uint8_t* GammaTable();

}  // namespace glimora
