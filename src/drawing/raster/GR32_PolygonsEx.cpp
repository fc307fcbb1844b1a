/*
 * Renders rasterized polygon spans onto a TBitmap32 in one of three ways: straight to the pixels,
 * through an 8-bit mask, or into captured rows of gamma-corrected coverage bytes. The free
 * functions set a renderer's colour and fill mode, then pass the points to RasterizePolygons with
 * the bitmap's clip rectangle as floats, and each span comes back through RenderSpan. The fill
 * mode selects a FillSpan variant that turns a coverage value into a colour whose alpha combines
 * coverage, the colour's alpha and the gamma table. In capture mode, BeginSpans sizes the row
 * arrays and EndSpans trims them to the rows that were filled; with a mask set, both do nothing.
 */
#include "drawing/raster/GR32_PolygonsEx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Blend.h"

namespace glimora {

namespace {

// A value's bits, so that runs of equal values (and the first value, compared
// with +infinity) are recognised without a float comparison.
inline uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
constexpr uint32_t InfinityBits = 0x7F800000u;

// The end of the run of values equal to values[i], looked at eight at a time
// so that long inside runs cost little.
int32_t RunEnd(const float* values, int32_t i, int32_t n)
{
    const uint32_t bits = Bits(values[i]);
    int32_t j = i + 1;
    // Whole blocks of eight are skipped while every bit pattern matches. The first mismatching
    // block falls through to the single-value loop, which finds the exact end. Matching is by
    // bits, so 0.0 and -0.0 start separate runs.
    for (; j + 8 <= n; j += 8) {
        uint32_t block[8];
        std::memcpy(block, values + j, sizeof block);
        uint32_t diff = 0;
        for (uint32_t b : block)
            diff |= b ^ bits;
        if (diff != 0)
            break;
    }
    while (j < n && Bits(values[j]) == bits)
        ++j;
    return j;
}

template <bool NonZero>
void FillSpan(const float* values, int32_t count, TColor32* out, TColor32 color)
{
    const uint8_t* gamma = GammaTable();
    // Multiplying alpha by 257 maps 0..255 onto 0..65535, so the product with a 16-bit folded
    // coverage, shifted right by 24, gives a table index. A folded coverage of 32768 at alpha 255
    // gives index 127.
    const uint64_t a257 = uint64_t(color >> 24) * 257;
    const TColor32 rgb = color & 0xFFFFFF;
    uint32_t last = InfinityBits;
    TColor32 c = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t bits = Bits(values[i]);
        // The colour is recomputed only where the value's bits change.
        if (bits != last) {
            last = bits;
            const double scaled = std::nearbyint(double(values[i]) * 65536.0);
            // Coverage is scaled to 16.16, made positive and saturated to 32 bits before
            // FoldCoverage receives it along with NonZero.
            const uint32_t cov = FoldCoverage(uint32_t(std::min(std::fabs(scaled), 4294967295.0)), NonZero);
            c = TColor32(gamma[(uint64_t(cov) * a257) >> 24]) << 24 | rgb;
        }
        out[i] = c;
    }
}

template <typename Points>
void Rasterize(TBitmap32& bitmap, const Points& points, TSpanSink& sink)
{
    RasterizePolygons(points, ClipAsFloat(bitmap.ClipRect()), sink);
}

}  // namespace

TPolygonRenderer32::TPolygonRenderer32() { UpdateFillProc(); }

void TPolygonRenderer32::SetFillMode(uint8_t mode)
{
    // The fill procedure is reselected only when the mode actually changes.
    if (mode != FFillMode) {
        FFillMode = mode;
        UpdateFillProc();
    }
}

void TPolygonRenderer32::UpdateFillProc()
{
    // pfAlternateByte selects the NonZero = false variant; every other mode value selects the true
    // one.
    FFillProc = FFillMode == pfAlternateByte ? &FillSpan<false> : &FillSpan<true>;
}

void TPolygonRenderer32::RenderSpan(const TValueSpan& span, int32_t y)
{
    // Runs of equal values share one colour: an opaque run is stored, a
    // clear one left, anything else blended pixel by pixel, as blending the
    // whole line of colours would.
    const int32_t n = span.X2 - span.X1 + 1;
    TColor32* dst = FBitmap->ScanLine(y) + span.X1;
    // RunEnd always returns a position past i, so each pass covers at least one pixel; a run's
    // colour comes from its first value alone.
    for (int32_t i = 0; i < n;) {
        const int32_t j = RunEnd(span.Values, i, n);
        TColor32 c;
        FFillProc(span.Values + i, 1, &c, FColor);
        if ((c >> 24) == 0xFF)
            std::fill(dst + i, dst + j, c);
        else if ((c >> 24) != 0)
            for (int32_t k = i; k < j; ++k)
                dst[k] = BlendReg(c, dst[k]);
        i = j;
    }
}

void TPolygonRenderer32EX::BeginSpans(int32_t rowCount)
{
    if (FMask)
        return;
    // One slot per announced row, filled in order by RenderSpan; FCount counts the filled slots.
    FStarts.assign(size_t(rowCount), TPoint{});
    FCoverages.assign(size_t(rowCount), TByteArray());
    FCount = 0;
}

void TPolygonRenderer32EX::EndSpans()
{
    if (FMask)
        return;
    // Trims the arrays to the rows actually delivered.
    FStarts.resize(size_t(FCount));
    FCoverages.resize(size_t(FCount));
}

void TPolygonRenderer32EX::RenderSpan(const TValueSpan& span, int32_t y)
{
    if (FMask) {
        RenderSpanMasked(span, y);
        return;
    }
    if (size_t(FCount) >= FStarts.size())
        return;  // the rasterizer promised no more rows than it announced
    const int32_t n = span.X2 - span.X1 + 1;
    const uint8_t* gamma = GammaTable();
    // Only the span's start and its per-pixel coverage are kept; no colour is applied, so the span
    // can be painted later in any colour.
    FStarts[size_t(FCount)] = TPoint{span.X1, y};
    TByteArray& bytes = FCoverages[size_t(FCount)];
    bytes.resize(size_t(n));
    uint32_t last = InfinityBits;
    uint8_t b = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t bits = Bits(span.Values[i]);
        if (bits != last) {
            last = bits;
            // Coverage is scaled to 0..65535 as an absolute value, and its high byte indexes the
            // gamma table; a value of 0.5 rounds to 32768, giving index 128.
            const double t = std::fabs(std::nearbyint(double(span.Values[i]) * 65535.0));
            b = gamma[uint32_t(std::min(t, 65535.0)) >> 8];
        }
        bytes[size_t(i)] = b;
    }
    ++FCount;
}

void TPolygonRenderer32EX::RenderSpanMasked(const TValueSpan& span, int32_t y)
{
    const int32_t n = span.X2 - span.X1 + 1;
    // The scratch row only grows and is reused across spans.
    if (FBuffer.size() < size_t(n))
        FBuffer.resize(size_t(n));
    FFillProc(span.Values, n, FBuffer.data(), FColor);
    TColor32* row = FBitmap->ScanLine(y);
    // The mask row is indexed by absolute x. PolyPolygonFSMasked only sets the mask when it is at
    // least as wide and tall as the bitmap.
    const uint8_t* mask = FMask->Bits() + size_t(y) * size_t(FMask->Width());
    for (int32_t j = 0; j < n; ++j) {
        const int32_t x = span.X1 + j;
        // Zero mask pixels are left untouched; the others are blended with the mask byte passed to
        // BlendRegEx.
        if (mask[x] != 0)
            row[x] = BlendRegEx(FBuffer[size_t(j)], row[x], mask[x]);
    }
}

void PolyPolygonFS(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode)
{
    // An empty list draws nothing.
    if (points.empty())
        return;
    TPolygonRenderer32 r(&bitmap);
    r.SetColor(color);
    r.SetFillMode(fillMode);
    Rasterize(bitmap, points, r);
}

void PolygonFS(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode)
{
    if (!points.empty())
        PolyPolygonFS(bitmap, TArrayOfArrayOfFloatPoint{points}, color, fillMode);
}

void PolyPolygonFSCapture(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode,
                          TArrayofArrayofByte& coverages, TArrayOfPoint& starts)
{
    TPolygonRenderer32EX r(&bitmap);
    r.SetColor(color);
    r.SetFillMode(fillMode);
    if (!points.empty())
        Rasterize(bitmap, points, r);
    // The renderer's arrays replace the outputs even when nothing was rasterized.
    coverages = std::move(r.FCoverages);
    starts = std::move(r.FStarts);
}

void PolygonFSCapture(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode,
                      TArrayofArrayofByte& coverages, TArrayOfPoint& starts)
{
    PolyPolygonFSCapture(bitmap, TArrayOfArrayOfFloatPoint{points}, color, fillMode, coverages, starts);
}

void PolyPolygonFSMasked(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode,
                         const TByteMap& mask)
{
    // A mask smaller than the bitmap in either dimension draws nothing, as does empty input.
    if (points.empty() || mask.Width() < bitmap.Width() || mask.Height() < bitmap.Height())
        return;
    TPolygonRenderer32EX r(&bitmap);
    r.SetColor(color);
    r.SetFillMode(fillMode);
    // Set before rasterizing, so BeginSpans and EndSpans skip capture and every span goes to
    // RenderSpanMasked.
    r.FMask = &mask;
    Rasterize(bitmap, points, r);
}

void PolygonFSMasked(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, uint8_t fillMode,
                     const TByteMap& mask)
{
    if (!points.empty())
        PolyPolygonFSMasked(bitmap, TArrayOfArrayOfFloatPoint{points}, color, fillMode, mask);
}

}  // namespace glimora
