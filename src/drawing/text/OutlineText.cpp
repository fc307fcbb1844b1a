/*
 * Lays out upper-cased label text as filled polygons built from cached glyph outlines.
 * TCharDataFactory caches one TCharData per character; TTextDatas::Layout joins them along the
 * advances, then centres and scales the result; TTextDatasFactory caches each layout by
 * upper-cased text and size. Draw either stamps a coverage raster rebuilt only when the scale
 * changes, or fills the polygons directly. TTextPos keeps a pointer to a factory-owned layout, so
 * the factory has to outlive it and must not be cleared while positions still point into it.
 */
#include "drawing/text/OutlineText.h"

#include <algorithm>
#include <cmath>

#include <QChar>

#include "drawing/show/CachedShapes.h"
#include "drawing/raster/GR32_PolygonsEx.h"
#include "drawing/text/VectorCurves.h"
#include "platform/SysUtils.h"

namespace glimora {

std::u32string UpperCase(const std::u32string& text)
{
    std::u32string out(text);
    for (char32_t& c : out)
        c = QChar::toUpper(c);
    return out;
}

TCharData::TCharData(char32_t ch, const TFont& font)
{
    // The outline is built at the origin; the glyph is then loaded again only to read its advance.
    TextToPolygons(font, std::u32string(1, ch), Outline, 0, 0);
    TGlyphOutline g;
    font.Glyph(ch, g);
    // Glyph's result is ignored, so a missing character still advances by the first face's
    // missing-glyph width.
    Advance = g.Advance;
}

TCharDataFactory::TCharDataFactory() : FFont(LabelFontFamily, LabelFontSize) { Prefill(); }

TCharDataFactory::TCharDataFactory(TFont font) : FFont(std::move(font)) { Prefill(); }

void TCharDataFactory::Prefill()
{
    for (char32_t c : std::u32string(U"C-P0123456789"))
        GetChar(c);
}

const TCharData& TCharDataFactory::GetChar(char32_t ch)
{
    // The map slot is created empty on first access and filled with the built glyph, so each
    // character is built once per factory.
    auto& slot = FGlyphs[ch];
    if (!slot)
        slot = std::make_unique<TCharData>(ch, FFont);
    return *slot;
}

void TTextDatas::Layout(const std::string& text, TCharDataFactory& glyphs, float size)
{
    FOutline.clear();
    FDrawnBuilt = false;
    float x = 0;
    // Glyphs sit side by side, each one shifted right by the sum of the advances before it.
    for (char32_t c : UpperCase(DecodeUtf8(text))) {
        const TCharData& g = glyphs.GetChar(c);
        for (const auto& poly : g.Outline) {
            auto& out = FOutline.emplace_back(poly);
            for (TFloatPoint& p : out)
                p.X += x;
        }
        x += float(g.Advance);
    }
    TFloatRect r{};
    for (const auto& poly : FOutline) {
        if (poly.empty())
            continue;
        TFloatRect b{poly[0].X, poly[0].Y, poly[0].X, poly[0].Y};
        for (const TFloatPoint& p : poly) {
            b.Left = std::min(b.Left, p.X);
            b.Top = std::min(b.Top, p.Y);
            b.Right = std::max(b.Right, p.X);
            b.Bottom = std::max(b.Bottom, p.Y);
        }
        // The union starts from the first box with positive width and height; a degenerate earlier
        // box is replaced rather than merged.
        if (r.Right - r.Left > 0 && r.Bottom - r.Top > 0)
            r = TFloatRect{std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right),
                           std::max(r.Bottom, b.Bottom)};
        else
            r = b;
    }
    FLayoutSize = size;
    FHalfWidth = (r.Right - r.Left) / 2;
    FHalfHeight = (r.Bottom - r.Top) / 2;
    if (!(FHalfWidth > 0) || !(FHalfHeight > 0)) {
        // Nothing visible (an empty text, blanks): nothing to scale.
        FOutline.clear();
        FHalfWidth = FHalfHeight = 0;
        return;
    }
    // Every polygon is closed by repeating its first point.
    for (auto& poly : FOutline)
        if (!poly.empty())
            poly.push_back(poly.front());
    const float dx = -(r.Left + FHalfWidth), dy = -(r.Top + FHalfHeight);
    // The height becomes size unless the width would then pass 1.5 × size: half height 20, half
    // width 100, size 40 give f = min(1, 0.3) = 0.3, that is 60 wide by 12 high.
    const float f = std::min(size / (2 * FHalfHeight), 1.5f * size / (2 * FHalfWidth));
    FHalfWidth *= f;
    FHalfHeight *= f;
    for (auto& poly : FOutline)
        for (TFloatPoint& p : poly)
            p = TFloatPoint{(p.X + dx) * f, (p.Y + dy) * f};
}

void TTextDatas::Draw(TBitmap32& bitmap, const TFloatPoint& pos, TColor32 color, float scale)
{
    // FDrawnOutline is the layout times scale; it and the raster are rebuilt only when the scale
    // changes or after a new Layout.
    if (scale != FScale || !FDrawnBuilt) {
        FScale = scale;
        FDrawnOutline = FOutline;
        for (auto& poly : FDrawnOutline)
            for (TFloatPoint& p : poly)
                p = TFloatPoint{p.X * scale, p.Y * scale};
        FDrawnBuilt = true;
        if (RasterCache)
            RebuildRaster();
    }
    if (RasterCache && !FRasterTooLarge) {
        const double px = std::nearbyint(double(pos.X)), py = std::nearbyint(double(pos.Y));
        // Positions outside the int32 range, or not finite, are skipped so the conversion below
        // stays defined.
        if (std::fabs(px) > 2e9 || std::fabs(py) > 2e9 || !std::isfinite(px) || !std::isfinite(py))
            return;
        StampCoverage(bitmap, TPoint{int32_t(px), int32_t(py)}, FOffsets, FCoverage, FBounds, color);
        return;
    }
    TArrayOfArrayOfFloatPoint moved = FDrawnOutline;
    for (auto& poly : moved)
        for (TFloatPoint& p : poly)
            p = TFloatPoint{p.X + pos.X, p.Y + pos.Y};
    // Without a usable raster the scaled outline is moved to pos and filled with the alternate
    // (even-odd) rule.
    PolyPolygonFS(bitmap, moved, color, pfAlternateByte);
}

void TTextDatas::RebuildRaster()
{
    ++FRasterBuilds;
    FOffsets.clear();
    FCoverage.clear();
    FBounds = TRect{};
    FRasterTooLarge = false;
    // ws and hs are the drawn size in pixels; the negated comparisons also reject NaN.
    const double ws = 2.0 * FHalfWidth * FScale, hs = 2.0 * FHalfHeight * FScale;
    if (!(ws >= 0.5) || !(hs >= 0.5))
        return;  // below a pixel: nothing to show at this scale
    if (ws * hs > double(MaxRasterPixels)) {
        FRasterTooLarge = true;
        return;
    }
    const int32_t w = int32_t(Round(ws)), h = int32_t(Round(hs));
    if (w < 1 || h < 1)
        return;
    if (int64_t(w + 1) * (h + 1) > MaxRasterPixels) {
        FRasterTooLarge = true;
        return;
    }
    // One extra row and column keep edge pixels of the rounded size inside the work bitmap.
    TBitmap32 work(w + 1, h + 1);
    work.Clear(0xFF000000);
    // The offsets are measured from this centre: w 40 and h 20 give a 41 × 21 bitmap, centre (20,
    // 10), and pixel (0, 0) stored as (-20, -10).
    const int32_t cx = (w + 1) / 2, cy = (h + 1) / 2;
    TArrayOfArrayOfFloatPoint moved = FDrawnOutline;
    // The outline is centred on (0, 0), so shifting it by the half extents moves it into the
    // bitmap's positive quadrant.
    const float ox = FHalfWidth * FScale, oy = FHalfHeight * FScale;
    for (auto& poly : moved)
        for (TFloatPoint& p : poly)
            p = TFloatPoint{p.X + ox, p.Y + oy};
    PolyPolygonFS(work, moved, 0xFFFF0000, pfAlternateByte);
    for (int32_t y = 0; y <= h; ++y)
        for (int32_t x = 0; x <= w; ++x) {
            const TColor32 c = work.Pixel(x, y);
            // Over opaque black the red byte carries the fill's coverage.
            const uint8_t red = uint8_t(c >> 16);
            if (red > 0 && (c >> 24) > 0) {
                FOffsets.push_back(TPoint{x - cx, y - cy});
                FCoverage.push_back(red);
            }
        }
    if (!FOffsets.empty())
        FBounds = OffsetRect(TRect{0, 0, w + 1, h + 1}, -cx, -cy);
}

void TTextDatas::DrawScaled(TBitmap32& bitmap, const TFloatPoint& pos, TColor32 color, float pointScale,
                            float offsetScale) const
{
    // A point at x lands at pos.X + x × pointScale + half width × offsetScale, so with both scales
    // equal the left edge sits at pos.X.
    const float ox = pos.X + FHalfWidth * offsetScale, oy = pos.Y + FHalfHeight * offsetScale;
    TArrayOfArrayOfFloatPoint moved = FOutline;
    for (auto& poly : moved)
        for (TFloatPoint& p : poly)
            p = TFloatPoint{p.X * pointScale + ox, p.Y * pointScale + oy};
    PolyPolygonFS(bitmap, moved, color, pfAlternateByte);
}

TTextDatas* TTextDatasFactory::GetText(const std::string& text, float size)
{
    // The key uses the upper-cased text, so "abc" and "ABC" share one layout; Layout upper-cases
    // the text again on its own.
    auto& slot = FTexts[{UpperCase(DecodeUtf8(text)), size}];
    if (!slot) {
        slot = std::make_unique<TTextDatas>();
        slot->Layout(text, FGlyphs, size);
    }
    return slot.get();
}

void TTextPos::SetText(const std::string& text, TTextDatasFactory& factory, float size)
{
    TTextDatas* o = factory.GetText(text, size);
    // Half extents are copied only when the layout changes; the same text and size return the same
    // cached object.
    if (o != Outline) {
        Outline = o;
        HalfWidth = o->HalfWidth();
        HalfHeight = o->HalfHeight();
    }
    Text = text;
    UpdateBounds();
}

void TTextPos::SetCenter(const TFloatPoint& p)
{
    // Left and Top are the top-left corner, so Bounds spans twice the half extents from there.
    Left = p.X - HalfWidth;
    Top = p.Y - HalfHeight;
    UpdateBounds();
}

void TTextPos::UpdateBounds() { Bounds = TFloatRect{Left, Top, Left + 2 * HalfWidth, Top + 2 * HalfHeight}; }

void TTextPos::Draw(TBitmap32& bitmap, const TFloatPoint& pos, TColor32 color, float pointScale,
                    float offsetScale) const
{
    if (Outline)
        Outline->DrawScaled(bitmap, pos, color, pointScale, offsetScale);
}

}  // namespace glimora
