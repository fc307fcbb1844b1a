/*
 * SetSize normalises the size and reallocates through the virtual ChangeSize only on a real
 * change.
 */
#include "platform/ByteMap.h"

#include <algorithm>

#include "platform/RasterSize.h"

namespace glimora {

void TByteMap::SetSize(int32_t width, int32_t height)
{
    NormaliseRasterSize(width, height);
    if (width != FWidth || height != FHeight)
        ChangeSize(width, height);
}

void TByteMap::ChangeSize(int32_t newWidth, int32_t newHeight)
{
    AllocateRaster(FBits, newWidth, newHeight);
    FWidth = newWidth;
    FHeight = newHeight;
}

void TByteMap::Clear(uint8_t fill) { std::fill(FBits.begin(), FBits.end(), fill); }

void TByteMap::Assign(const TByteMap& source)
{
    if (&source == this)
        return;
    // Resizing first lets a subclass's ChangeSize run before the bytes are copied over.
    SetSize(source.Width(), source.Height());
    FBits = source.FBits;
}

}  // namespace glimora
