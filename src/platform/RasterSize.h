// Sizing of the pixel and byte rasters: a negative side counts as 0, and a
// raster with an empty side is empty in both.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/SysUtils.h"

namespace glimora {

inline void NormaliseRasterSize(int32_t& width, int32_t& height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0)
        width = height = 0;
}

// width × height zeroed cells; out of memory as the program reports it.
template <typename T>
void AllocateRaster(std::vector<T>& cells, int32_t width, int32_t height)
{
    try {
        cells.assign(size_t(width) * size_t(height), T());
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
}

}  // namespace glimora
