#include "platform/ByteMap.h"

#include <algorithm>
#include <new>

#include "platform/SysUtils.h"

namespace glimora {

void TByteMap::SetSize(int32_t width, int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0)
        width = height = 0;
    if (width != FWidth || height != FHeight)
        ChangeSize(width, height);
}

void TByteMap::ChangeSize(int32_t newWidth, int32_t newHeight)
{
    try {
        FBits.assign(size_t(newWidth) * size_t(newHeight), 0);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
    FWidth = newWidth;
    FHeight = newHeight;
}

void TByteMap::Clear(uint8_t fill) { std::fill(FBits.begin(), FBits.end(), fill); }

void TByteMap::Assign(const TByteMap& source)
{
    if (&source == this)
        return;
    SetSize(source.Width(), source.Height());
    FBits = source.FBits;
}

}  // namespace glimora
