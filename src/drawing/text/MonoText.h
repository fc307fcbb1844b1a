// Text without anti-aliasing, for effects that light whole lamps: every
// pixel is either the text colour or the background. Strings are measured
// and drawn one code point at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Bitmap32.h"

namespace glimora {

struct TTextExtent {
    int32_t Width = 0;
    int32_t Height = 0;
};

class TTextRaster {
public:
    virtual ~TTextRaster() = default;
    // Size in points at 96 dots per inch; Style 0 normal, 1 bold, 2 italic,
    // 3 bold italic.
    virtual void SetFont(const std::string& Family, int32_t Size, int32_t Style) = 0;
    // Width: the characters' advances added up; height: the line's ascent
    // and descent.
    virtual TTextExtent TextExtent(const std::u32string& Text) = 0;
    // Target becomes the character's extent, Back everywhere but the
    // character's pixels, which are Color.
    virtual void RenderChar(char32_t Ch, TColor32 Color, TColor32 Back, TBitmap32& Target) = 0;
};

// FreeType's monochrome renderer on the faces the font lookup finds for the
// family; a style the faces lack is made up by emboldening or slanting.
std::unique_ptr<TTextRaster> NewMonoTextRaster();

}  // namespace glimora
