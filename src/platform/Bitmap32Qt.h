// For Qt callers only: a QImage that shares a TBitmap32's pixels without copying.
// The bitmap must outlive the image and keep its size while the image is used.
#pragma once

#include <QImage>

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

}  // namespace glimora
