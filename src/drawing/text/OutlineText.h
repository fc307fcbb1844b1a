// Labels drawn as filled glyph outlines, so they scale with the view. A text
// is laid out once from cached glyphs into polygons centred on (0, 0) with a
// given height; it is drawn by filling them, or faster through a coverage
// raster that is rebuilt only when the drawing scale changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "drawing/text/FontLookup.h"
#include "platform/Bitmap32.h"
#include "platform/FixedTypes.h"

namespace glimora {

class TCom;

// The font every label is laid out in.
inline constexpr const char* LabelFontFamily = "黑体";
inline constexpr double LabelFontSize = 30;

class TCharData {
public:
    // The character's outline at (0, 0) (top of the line at y = 0) and its advance.
    TCharData(char32_t ch, const TFont& font);
    TArrayOfArrayOfFloatPoint Outline;
    int32_t Advance = 0;
};

class TCharDataFactory {
public:
    // Pre-fills "C", "-", "P" and "0" to "9".
    TCharDataFactory();
    explicit TCharDataFactory(TFont font);
    const TCharData& GetChar(char32_t ch);
    size_t Count() const { return FGlyphs.size(); }

private:
    void Prefill();
    TFont FFont;
    std::map<char32_t, std::unique_ptr<TCharData>> FGlyphs;
};

class TTextDatas {
public:
    void Layout(const std::string& text, TCharDataFactory& glyphs, float size);
    // Centred at pos at scale.
    void Draw(TBitmap32& bitmap, const TFloatPoint& pos, TColor32 color, float scale);
    // Filled, each point times pointScale, moved by pos + (half width, half height) × offsetScale.
    void DrawScaled(TBitmap32& bitmap, const TFloatPoint& pos, TColor32 color, float pointScale,
                    float offsetScale) const;

    const TArrayOfArrayOfFloatPoint& Outline() const { return FOutline; }
    float HalfWidth() const { return FHalfWidth; }
    float HalfHeight() const { return FHalfHeight; }
    float LayoutSize() const { return FLayoutSize; }
    float CurrentScale() const { return FScale; }
    const TArrayOfPoint& RasterOffsets() const { return FOffsets; }
    const TByteArray& RasterCoverage() const { return FCoverage; }
    TRect RasterBounds() const { return FBounds; }
    int32_t RasterBuilds() const { return FRasterBuilds; }

    bool RasterCache = true;
    // Above this many pixels the raster is not cached; the text is filled directly.
    static constexpr int64_t MaxRasterPixels = int64_t(16) << 20;

private:
    void RebuildRaster();

    TArrayOfArrayOfFloatPoint FOutline;
    TArrayOfArrayOfFloatPoint FDrawnOutline;
    bool FDrawnBuilt = false;
    float FScale = 1.0f;
    TArrayOfPoint FOffsets;
    TByteArray FCoverage;
    TRect FBounds;
    bool FRasterTooLarge = false;
    int32_t FRasterBuilds = 0;
    float FHalfWidth = 0;
    float FHalfHeight = 0;
    float FLayoutSize = 0;
};

class TTextDatasFactory {
public:
    TTextDatasFactory() = default;
    explicit TTextDatasFactory(TFont font) : FGlyphs(std::move(font)) {}
    // Cached by text (without regard to case) and size.
    TTextDatas* GetText(const std::string& text, float size);
    void Clear() { FTexts.clear(); }
    TCharDataFactory& Glyphs() { return FGlyphs; }

private:
    std::map<std::pair<std::u32string, float>, std::unique_ptr<TTextDatas>> FTexts;
    TCharDataFactory FGlyphs;
};

class TTextPos {
public:
    float HalfWidth = 0;
    float HalfHeight = 0;
    TTextDatas* Outline = nullptr;  // the factory's
    std::string Text;
    float Left = 0;
    float Top = 0;
    bool Selected = false;
    TFloatRect Bounds;
    TCom* Port = nullptr;

    void SetText(const std::string& text, TTextDatasFactory& factory, float size);
    void SetCenter(const TFloatPoint& p);
    void UpdateBounds();
    void Draw(TBitmap32& bitmap, const TFloatPoint& pos, TColor32 color, float pointScale, float offsetScale) const;
};

// Upper case by Unicode's simple case mapping, one code point at a time.
std::u32string UpperCase(const std::u32string& text);

}  // namespace glimora
