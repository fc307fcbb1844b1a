// Geometry and colour values shared by every layer.
#pragma once

#include <algorithm>
#include <cstdint>

namespace glimora {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }

// The overlap of a and b; empty (all zero) when they do not meet.
inline TRect IntersectRect(const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty())
        return TRect{};
    return r;
}

inline TRect OffsetRect(const TRect& r, int32_t dx, int32_t dy)
{
    return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// A colour with red in bits 0-7, green in 8-15 and blue in 16-23.
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;

inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16); }
inline constexpr uint8_t GetRValue(TColor c) { return uint8_t(c); }
inline constexpr uint8_t GetGValue(TColor c) { return uint8_t(c >> 8); }
inline constexpr uint8_t GetBValue(TColor c) { return uint8_t(c >> 16); }

// A 32-bit bitmap pixel: 0xAARRGGBB, so blue is the lowest byte in memory.
using TColor32 = uint32_t;

inline constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF)
{
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
inline constexpr TColor32 Color32(TColor c) { return Color32(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline constexpr TColor WinColor(TColor32 c) { return RGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)); }
inline constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
inline constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
inline constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }
inline constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }

}  // namespace glimora
