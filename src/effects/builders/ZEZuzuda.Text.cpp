/*
 * Scrolls a pre-rendered block of text across the action's canvas. Init decodes the lines and lays
 * them out once into FTextBitmap, either stacked as rows or side by side as columns. It also works
 * out the start position and the frame count the text needs to cross the canvas fully. RenderFrame
 * then draws that bitmap at an offset that grows with the frame index, and can recolour every lit
 * pixel from the palette. CreateFontSection fills a new action's settings and must call Init only
 * after they are set.
 */
#include <algorithm>

#include "drawing/text/VectorCurves.h"
#include "effects/builders/ZEZuzuda.h"

namespace glimora {

TFontAction::TFontAction(int32_t AWidth, int32_t AHeight)
    : TCustomAction(AWidth, AHeight), FTextBitmap(std::make_unique<TBitmap32>())
{
}

// Scale is a percentage; e.g. width 30 at FScale 150 gives 45, and a negative result is clamped to
// 0.
int32_t TFontAction::Scaled(int32_t Width) const { return std::max(MulDiv(Width, FScale, 100), 0); }

void TFontAction::Init()
{
    if (!FRaster)
        FRaster = NewMonoTextRaster();
    // Both values are divisors later, in the frame count and in RenderFrame, so they are kept at 1
    // or more.
    FMoveStep = std::max(FMoveStep, 1);
    FHoldFrames = std::max(FHoldFrames, 1);
    // With no lines, neither layout runs, so this 200 by 200 black square is what scrolls.
    FTextBitmap = std::make_unique<TBitmap32>(200, 200);
    FTextBitmap->Clear(0xFF000000);
    FRaster->SetFont(FFontName, FSize, FStyle);

    std::vector<std::u32string> lines;
    for (const std::string& line : FLines) {
        lines.push_back(DecodeUtf8(line));
        if (FReverse)
            std::reverse(lines.back().begin(), lines.back().end());
    }
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    // The number of frames to move distance pixels is the number of FMoveStep steps, rounded up,
    // times FHoldFrames; e.g. distance 140, step 3 and hold 2 give 47 * 2 = 94 frames.
    auto frames = [&](int64_t distance) {
        return int32_t(std::min<int64_t>(int64_t(CeilDiv(int32_t(std::min<int64_t>(distance, INT32_MAX)), FMoveStep)) *
                                             FHoldFrames,
                                         INT32_MAX));
    };
    if (FDirection == 2 || FDirection == 3) {
        if (!lines.empty())
            LayoutVertical(lines);
        const int32_t vw = FTextBitmap->Width(), vh = FTextBitmap->Height();
        // The text travels its own height plus the canvas height, so it enters and leaves fully.
        // Direction 2 starts just below the canvas and moves up; direction 3 starts just above it
        // and moves down.
        FFrameCount = frames(int64_t(vh) + h);
        FStartY = FDirection == 2 ? h : -vh;
        FStartX = (w - vw) / 2;
    } else {
        if (!lines.empty())
            LayoutHorizontal(lines);
        const int32_t hw = FTextBitmap->Width(), hh = FTextBitmap->Height();
        FFrameCount = frames(int64_t(hw) + w);
        // Direction 0 starts just past the right edge and moves left, and direction 1 starts just
        // before the left edge and moves right; the text is centred vertically.
        FStartX = FDirection == 0 ? w : -hw;
        FStartY = (h - hh) / 2;
    }
    FColors.clear();
    for (TColor c : FPalette)
        FColors.push_back(OpaqueColor(c));
    // With no colours to cycle, the recolouring in RenderFrame is turned off.
    if (FColors.empty())
        FColorMode = 0;
}

void TFontAction::LayoutHorizontal(const std::vector<std::u32string>& Lines)
{
    std::vector<TTextExtent> extents;
    int32_t width = 0, height = 0;
    for (const std::u32string& line : Lines) {
        const TTextExtent e = FRaster->TextExtent(line);
        extents.push_back(e);
        // Lines stack top to bottom, each taking its extent's height, empty lines included.
        height += e.Height;
        if (line.empty())
            continue;
        const int32_t spaced = e.Width + int32_t(line.size() - 1) * FSpacing;
        // The spacing is not scaled where the characters are drawn, so the
        // bitmap is kept at least as wide as what is drawn.
        int32_t drawn = int32_t(line.size() - 1) * FSpacing;
        for (char32_t ch : line)
            drawn += Scaled(FRaster->TextExtent(std::u32string(1, ch)).Width);
        width = std::max({width, Scaled(spaced), drawn});
    }
    FTextBitmap->SetSize(width, height);
    FTextBitmap->Clear(0xFF000000);
    TBitmap32 glyph;
    glyph.DrawMode = TDrawMode::dmTransparent;
    int32_t y = 0;
    for (size_t i = 0; i < Lines.size(); ++i) {
        int32_t x = 0;
        for (char32_t ch : Lines[i]) {
            // Each glyph is rendered on black with black as its outer colour, so the transparent
            // draw lands only the glyph's own pixels. Only its width is scaled; its height is
            // drawn as rendered.
            FRaster->RenderChar(ch, FColor, 0xFF000000, glyph);
            glyph.OuterColor = 0xFF000000;
            const int32_t sw = Scaled(glyph.Width());
            FTextBitmap->Draw(TRect{x, y, x + sw, y + glyph.Height()}, glyph.BoundsRect(), glyph);
            x += sw + FSpacing;
        }
        y += extents[i].Height;
    }
}

void TFontAction::LayoutVertical(const std::vector<std::u32string>& Lines)
{
    struct TColumn {
        int32_t Width = 0;
        int32_t Height = 0;
    };
    std::vector<TColumn> columns;
    int32_t width = 0, height = 0;
    for (const std::u32string& line : Lines) {
        TColumn c;
        for (char32_t ch : line) {
            const TTextExtent e = FRaster->TextExtent(std::u32string(1, ch));
            c.Width = std::max(c.Width, e.Width);
            c.Height += e.Height;
        }
        if (!line.empty())
            c.Height += int32_t(line.size() - 1) * FSpacing;
        columns.push_back(c);
        width += Scaled(c.Width);
        height = std::max(height, c.Height);
    }
    FTextBitmap->SetSize(width, height);
    FTextBitmap->Clear(0xFF000000);
    TBitmap32 glyph;
    glyph.DrawMode = TDrawMode::dmTransparent;
    int32_t x = 0;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // Each line becomes a column as wide as its widest scaled character; columns are placed
        // left to right and glyphs are centred in them.
        const int32_t cw = Scaled(columns[i].Width);
        // Columns stand on the bitmap's bottom edge.
        int32_t y = height - columns[i].Height;
        for (char32_t ch : Lines[i]) {
            // The alpha bytes are cleared, and the top-left pixel, taken as background, becomes
            // the key colour, so only the character's pixels are drawn.
            FRaster->RenderChar(ch, FColor, 0x00000000, glyph);
            TColor32* bits = glyph.Bits();
            for (int32_t p = 0; p < glyph.Width() * glyph.Height(); ++p)
                bits[p] &= 0x00FFFFFF;
            glyph.OuterColor = glyph.Empty() ? 0 : glyph.Pixel(0, 0);
            const int32_t sw = Scaled(glyph.Width());
            const int32_t left = x + (cw - sw) / 2;
            FTextBitmap->Draw(TRect{left, y, left + sw, y + glyph.Height()}, glyph.BoundsRect(), glyph);
            y += glyph.Height() + FSpacing;
        }
        x += cw;
    }
}

void TFontAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    ClearCanvas();
    // The text moves FMoveStep pixels once every FHoldFrames frames; e.g. hold 2, step 3 and Index
    // 5 give d = 2 * 3 = 6.
    const int64_t d = int64_t(Index / FHoldFrames) * FMoveStep;
    int64_t x = FStartX, y = FStartY;
    switch (FDirection) {
    case 1:
        x += d;
        y += FOffset;
        break;
    case 2:
        x += FOffset;
        y -= d;
        break;
    case 3:
        x += FOffset;
        y += d;
        break;
    default:
        x -= d;
        y += FOffset;
        break;
    }
    // Positions beyond 2^30 either way are not drawn, which keeps the int32 casts below in range.
    const int64_t limit = int64_t(1) << 30;
    if (x > -limit && x < limit && y > -limit && y < limit) {
        // Drawn opaque, so the bitmap's black background also overwrites the canvas.
        FTextBitmap->DrawMode = TDrawMode::dmOpaque;
        FCanvas->Draw(int32_t(x), int32_t(y), *FTextBitmap);
    }
    if (FColorMode > 0 && FColorMode <= 8 && !FColors.empty()) {
        const int32_t w = CanvasWidth(), h = CanvasHeight();
        const int64_t n = int64_t(FColors.size());
        for (int32_t py = 0; py < h; ++py) {
            TColor32* row = FCanvas->ScanLine(py);
            for (int32_t px = 0; px < w; ++px) {
                // Only pixels with some colour are recoloured; black pixels, the text background
                // among them, stay black.
                if ((row[px] & 0x00FFFFFF) == 0)
                    continue;
                // The palette index is the frame index plus a distance from the edge or corner the
                // mode picks, so the colours move as Index grows; e.g. mode 1, three colours,
                // Index 4 and px 2 give 6 % 3 = 0, the first colour.
                int64_t i = Index;
                switch (FColorMode) {
                case 1: i += px; break;
                case 2: i += w - 1 - px; break;
                case 3: i += py; break;
                case 4: i += h - 1 - py; break;
                case 5: i += px + py; break;
                case 6: i += (w - 1 - px) + py; break;
                case 7: i += (w - 1 - px) + (h - 1 - py); break;
                default: i += px + (h - 1 - py); break;
                }
                row[px] = FColors[size_t(i % n)];
            }
        }
    }
    TCustomAction::RenderFrame(Target, Index);
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateFontSection(int32_t Width, int32_t Height,
                                                               const TFontData& FontData, const TColorArray& Palette)
{
    auto a = std::make_unique<TFontAction>(Width, Height);
    a->FPalette = Palette;
    a->SetArea(Area);
    a->SetRepeat(RepeatY, RepeatX, Step);
    a->FSize = FontData.Size;
    a->FColor = FontData.Color;
    a->FOffset = FontData.Offset;
    a->FDirection = FontData.Direction;
    a->FReverse = FontData.Reverse;
    a->FStyle = FontData.Style;
    a->FMoveStep = FontData.Step;
    // A scale of 0 is taken as 100 percent.
    a->FScale = FontData.Scale == 0 ? 100 : FontData.Scale;
    a->FSpacing = FontData.Spacing;
    a->FHoldFrames = FontData.Hold;
    a->FFontName = FontData.FontName;
    a->FLines = FontData.Lines;
    a->FColorMode = FontData.ColorMode;
    a->FRaster = TextRaster;
    // Init reads all the fields set above, so it must run after them and before Finish.
    a->Init();
    return Finish(std::move(a), Width, Height);
}

}  // namespace glimora
