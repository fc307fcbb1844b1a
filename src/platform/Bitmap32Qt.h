// For Qt callers only: a QImage that shares a TBitmap32's pixels without copying
// (the bitmap must outlive the image and keep its size while the image is
// used), and the copy the other way.
#pragma once

#include <QImage>
#include <algorithm>
#include <cstring>

#include "platform/Bitmap32.h"

namespace glimora {

inline QImage AsQImage(TBitmap32& bmp)
{
    return QImage(reinterpret_cast<uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(), bmp.Width() * 4,
                  QImage::Format_ARGB32);
}

inline QImage AsQImage(const TBitmap32& bmp)
{
    return QImage(reinterpret_cast<const uchar*>(bmp.Bits()), bmp.Width(), bmp.Height(), bmp.Width() * 4,
                  QImage::Format_ARGB32);
}

// Copies an ARGB32 image's pixels into Into at its present size: the rows and
// columns both have, from the top left corner; the rest of Into stays as it is.
inline void CopyFromQImage(TBitmap32& Into, const QImage& Argb32Image)
{
    const int32_t w = std::min<int32_t>(Argb32Image.width(), Into.Width());
    const int32_t h = std::min<int32_t>(Argb32Image.height(), Into.Height());
    if (w <= 0)
        return;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(Into.ScanLine(y), Argb32Image.constScanLine(y), size_t(w) * sizeof(TColor32));
}

}  // namespace glimora
