// Nearest-neighbour resampling of packed pixel rows, the same mapping as the
// bitmaps' default stretch: destination pixel x takes source pixel
// x * SourceWidth / DestWidth, and rows alike. Equal sizes copy row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace glimora {

template <size_t PixelBytes>
void StretchNearest(const uint8_t* Src, int32_t SrcWidth, int32_t SrcHeight, size_t SrcStride, uint8_t* Dst,
                    int32_t DstWidth, int32_t DstHeight, size_t DstStride)
{
    if (Src == nullptr || Dst == nullptr || SrcWidth <= 0 || SrcHeight <= 0 || DstWidth <= 0 || DstHeight <= 0)
        return;
    if (SrcWidth == DstWidth && SrcHeight == DstHeight) {
        for (int32_t y = 0; y < DstHeight; ++y)
            std::memcpy(Dst + size_t(y) * DstStride, Src + size_t(y) * SrcStride, size_t(DstWidth) * PixelBytes);
        return;
    }
    std::vector<size_t> columns(static_cast<size_t>(DstWidth));
    for (int32_t x = 0; x < DstWidth; ++x)
        columns[size_t(x)] = size_t(int64_t(x) * SrcWidth / DstWidth) * PixelBytes;
    for (int32_t y = 0; y < DstHeight; ++y) {
        const uint8_t* s = Src + size_t(int64_t(y) * SrcHeight / DstHeight) * SrcStride;
        uint8_t* d = Dst + size_t(y) * DstStride;
        for (int32_t x = 0; x < DstWidth; ++x, d += PixelBytes)
            std::memcpy(d, s + columns[size_t(x)], PixelBytes);
    }
}

}  // namespace glimora
