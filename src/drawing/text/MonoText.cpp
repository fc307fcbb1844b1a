/*
 * Monochrome text rasterisation: SetFont opens the faces StyledFaces finds for the family and
 * style at a whole-pixel em, noting for each face whether bold or italic must be synthesised.
 * TextExtent and RenderChar both go through Load, which picks the first face that has the
 * character and applies the synthetic styling. RenderChar draws each set bit of FreeType's 1-bit
 * bitmap into a target sized to the advance and the line height. All FreeType access holds
 * FontMutex.
 */
#include "drawing/text/MonoText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <map>
#include <vector>

#include "drawing/text/FontLookup.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// A face opened for the raster, plus the styles the face lacks that Load must fake.
struct TOpenFace {
    FT_Face Face = nullptr;
    bool SynthBold = false;
    bool SynthItalic = false;
};

class TMonoTextRaster : public TTextRaster {
public:
    ~TMonoTextRaster() override
    {
        std::lock_guard lock(FontMutex());
        Close();
    }

    void SetFont(const std::string& Family, int32_t Size, int32_t Style) override
    {
        // Style values outside 0 to 3 give neither bold nor italic.
        const bool bold = Style == 1 || Style == 3, italic = Style == 2 || Style == 3;
        // Called before taking the lock, because StyledFaces locks FontMutex itself and the mutex
        // is not recursive.
        const std::vector<TStyledFace> files = StyledFaces(Family, bold, italic);
        std::lock_guard lock(FontMutex());
        Close();
        FAscent = FHeight = 0;
        FT_Library lib = FontLibrary();
        if (!lib)
            return;
        // The em in whole pixels, as the size of a point font at 96 dpi.
        const int32_t em = std::max(MulDiv(Size, 96, 72), 1);
        for (const TStyledFace& f : files) {
            FT_Face face = nullptr;
            if (FT_New_Face(lib, f.File.c_str(), f.Index, &face) != 0)
                continue;
            // For Size 30 the em is MulDiv(30, 96, 72) = 40 px; a Size of 0 is clamped to 1 px.
            if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) {
                FT_Done_Face(face);
                continue;
            }
            // fontconfig names the style it was asked for, whatever the face
            // has; the face's own flags tell what is left to make up.
            FFaces.push_back(TOpenFace{face, bold && !(face->style_flags & FT_STYLE_FLAG_BOLD),
                                       italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC)});
        }
        if (!FFaces.empty()) {
            const FT_Size_Metrics& m = FFaces.front().Face->size->metrics;
            // The 26.6 metrics are rounded up to whole pixels: an ascender of 2000 (31.25 px)
            // gives 32.
            FAscent = int32_t((m.ascender + 63) >> 6);
            FHeight = FAscent + int32_t((-m.descender + 63) >> 6);
        }
    }

    TTextExtent TextExtent(const std::u32string& Text) override
    {
        std::lock_guard lock(FontMutex());
        TTextExtent e{0, FHeight};
        for (char32_t ch : Text)
            if (FT_GlyphSlot slot = Load(ch))
                e.Width += int32_t(slot->advance.x >> 6);
        return e;
    }

    void RenderChar(char32_t Ch, TColor32 Color, TColor32 Back, TBitmap32& Target) override
    {
        std::lock_guard lock(FontMutex());
        FT_GlyphSlot slot = Load(Ch);
        // Without a glyph the target becomes zero pixels wide but keeps the line height.
        Target.SetSize(slot ? int32_t(slot->advance.x >> 6) : 0, FHeight);
        Target.Clear(Back);
        if (!slot || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
            return;
        const FT_Bitmap& b = slot->bitmap;
        if (b.pixel_mode != FT_PIXEL_MODE_MONO)
            return;
        // bitmap_top is measured up from the baseline, so subtracting it from FAscent gives the
        // row below the line top.
        const int32_t left = slot->bitmap_left, top = FAscent - slot->bitmap_top;
        for (uint32_t row = 0; row < b.rows; ++row) {
            const uint8_t* bits = b.buffer + ptrdiff_t(row) * b.pitch;
            for (uint32_t col = 0; col < b.width; ++col)
                if (bits[col >> 3] & (0x80 >> (col & 7)))
                    Target.SetPixelS(left + int32_t(col), top + int32_t(row), Color);
        }
    }

private:
    // Callers must already hold FontMutex; the destructor and SetFont take it before calling here.
    void Close()
    {
        for (TOpenFace& f : FFaces)
            FT_Done_Face(f.Face);
        FFaces.clear();
    }

    // The glyph of Ch as an outline in the slot of the first face that has
    // it (the first face's missing-glyph box otherwise), styled.
    FT_GlyphSlot Load(char32_t Ch)
    {
        if (FFaces.empty())
            return nullptr;
        const TOpenFace* face = &FFaces.front();
        FT_UInt index = 0;
        for (const TOpenFace& f : FFaces)
            if (FT_UInt i = FT_Get_Char_Index(f.Face, FT_ULong(Ch)); i != 0) {
                face = &f;
                index = i;
                break;
            }
        if (FT_Load_Glyph(face->Face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0)
            return nullptr;
        FT_GlyphSlot slot = face->Face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return nullptr;
        // Only the flags set in SetFont are applied, so a face that already has the style is not
        // slanted or emboldened again.
        if (face->SynthItalic)
            FT_GlyphSlot_Oblique(slot);
        if (face->SynthBold)
            FT_GlyphSlot_Embolden(slot);
        return slot;
    }

    std::vector<TOpenFace> FFaces;
    int32_t FAscent = 0;
    int32_t FHeight = 0;
};

}  // namespace

std::unique_ptr<TTextRaster> NewMonoTextRaster() { return std::make_unique<TMonoTextRaster>(); }

}  // namespace glimora
