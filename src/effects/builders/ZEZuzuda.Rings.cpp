/*
 * Builds rings of pixel points and the frame animations that use them. BuildKindRings turns a kind
 * number into circle, diamond or rectangle rings. TFangGuangAction paints palette colours ring by
 * ring, one offset per frame, and can smear a background picture from ring to ring.
 * TXuanZhuanAction precomputes a map of palette blends once and rotates the palette through it
 * each frame. THYYingfu fills a table of random bar lengths that TYingfuBars draws frame by frame,
 * and TJianBianAction fills the whole canvas with one palette colour per frame or per held group
 * of frames.
 */
#include <algorithm>
#include <map>

#include "effects/colour_maps/GraphicUtils.h"
#include "effects/builders/ZEZuzuda.h"

namespace glimora {

// ------------------------------------------------------------ ring builders

void BuildCircleRings(TRingList& Rings, const TRect& Rect)
{
    Rings.clear();
    if (Rect.IsEmpty())
        return;
    // The centre is half the width and height counted from 0, not from Rect.Left; BuildKindRings
    // always passes a rect starting at 0.
    const int32_t cx = (Rect.Right - Rect.Left) / 2, cy = (Rect.Bottom - Rect.Top) / 2;
    auto disc = [&](int32_t k) { return TRegion::Ellipse(cx - k, cy - k, cx + 1 + k, cy + 1 + k); };
    const TRegion clip = TRegion::FromRect(Rect);
    TRegion inner = disc(0);
    TRegion outer = disc(1);
    // Ring 0 joins disc(0) with what disc(1) adds to it, so the centre pixel belongs to the first
    // ring.
    Rings.push_back(RegionToPoints(inner | (outer ^ inner)));
    // Up to the larger half-size every ring counts, even an empty one; past
    // it the rings only reach into the corners, and the first empty one ends
    // the list.
    const int32_t last = std::max(cx, cy) - 1;
    for (int32_t k = 1;; ++k) {
        inner = std::move(outer);
        outer = disc(k + 1);
        const TRegion ring = (outer ^ inner) & clip;
        // For a 100 by 60 rect, cx is 50, cy is 30 and last is 49, so rings up to k = 49 are kept
        // even when empty.
        if (k > last && ring.IsEmpty())
            break;
        Rings.push_back(RegionToPoints(ring));
    }
}

void BuildDiamondRings(TRingList& Rings, const TRect& Rect)
{
    Rings.clear();
    if (Rect.Right < Rect.Left || Rect.Bottom < Rect.Top)
        return;
    const int32_t qw = CeilHalf(Rect.Right - Rect.Left + 1), qh = CeilHalf(Rect.Bottom - Rect.Top + 1);
    // Ring d holds the quarter points with x + y = d, from the corner at d = 0 to the far end of
    // the quarter at qw + qh - 2.
    for (int32_t d = 0; d <= qw + qh - 2; ++d) {
        std::vector<TPoint> ring;
        // The start and end of x keep y = d - x within 0 to qh - 1.
        for (int32_t x = std::max(0, d - qh + 1); x <= std::min(d, qw - 1); ++x)
            ring.push_back(TPoint{Rect.Left + x, Rect.Top + d - x});
        const size_t quarter = ring.size();
        // The quarter is mirrored across the vertical centre line, then the half across the
        // horizontal one; on odd sizes the middle column or row is added twice.
        for (size_t i = 0; i < quarter; ++i)
            ring.push_back(TPoint{Rect.Left + Rect.Right - ring[i].X, ring[i].Y});
        const size_t half = ring.size();
        for (size_t i = 0; i < half; ++i)
            ring.push_back(TPoint{ring[i].X, Rect.Top + Rect.Bottom - ring[i].Y});
        Rings.push_back(std::move(ring));
    }
}

void BuildRectRings(TRingList& Rings, const TRect& Rect)
{
    Rings.clear();
    const int32_t w = Rect.Right - Rect.Left + 1, h = Rect.Bottom - Rect.Top + 1;
    if (w <= 0 || h <= 0)
        return;
    // Ring i is the border i pixels in. For a 3 by 3 rect, ring 0 takes the top row (3 points),
    // the right column below it (2), the bottom middle (1) and the left column below the top (2),
    // which is 8 points; ring 1 is the single centre point.
    for (int32_t i = 0; i < CeilHalf(std::min(w, h)); ++i) {
        std::vector<TPoint> ring;
        for (int32_t x = i; x <= w - i - 1; ++x)
            ring.push_back(TPoint{Rect.Left + x, Rect.Top + i});
        for (int32_t y = i + 1; y <= h - i - 1; ++y)
            ring.push_back(TPoint{Rect.Right - i, Rect.Top + y});
        for (int32_t x = i + 1; x <= w - i - 2; ++x)
            ring.push_back(TPoint{Rect.Left + x, Rect.Bottom - i});
        for (int32_t y = i + 1; y <= h - i - 1; ++y)
            ring.push_back(TPoint{Rect.Left + i, Rect.Top + y});
        Rings.push_back(std::move(ring));
    }
}

TRingList BuildKindRings(int32_t Kind, int32_t W, int32_t H)
{
    TRingList rings;
    // Circles take the right and bottom edges as W and H; diamonds and rectangles take the last
    // pixel, W - 1 and H - 1. Any other kind gives no rings.
    if (Kind == 0 || Kind == 1)
        BuildCircleRings(rings, TRect{0, 0, W, H});
    else if (Kind == 2 || Kind == 3)
        BuildDiamondRings(rings, TRect{0, 0, W - 1, H - 1});
    else if (Kind == 4 || Kind == 5)
        BuildRectRings(rings, TRect{0, 0, W - 1, H - 1});
    // Circle ring 0 is the centre, while diamond and rectangle ring 0 are the corners and the
    // border. After this reversal every even kind runs from the centre out and every odd kind from
    // the edge in.
    if (Kind == 1 || Kind == 2 || Kind == 4)
        std::reverse(rings.begin(), rings.end());
    return rings;
}

// ---------------------------------------------------------------- FangGuang

void TFangGuangAction::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    FRings = BuildKindRings(Kind, w, h);
    const int32_t r = int32_t(FRings.size());
    // The smeared background is drawn only for this many frames.
    FBgFrames = r / FStep;
    if (!FUseLength)
        FLength = RoundPeriod(r, int32_t(FPalette.size()));
    // The colours run through the palette over and over for Length places;
    // they are read from the palette itself rather than stored that long.
    FColourCount = FPalette.empty() ? 0 : std::max(FLength, 0);
    // Each frame moves Step rings, so the frame count is the place count divided by Step, rounded
    // up: 250 places at Step 3 give 84 frames. FColourCount keeps the place count.
    if (FStep > 1)
        FLength = CeilDiv(FLength, FStep);

    // Each canvas pixel records its ring, or -1 if it has none; where rings share a pixel, the
    // later ring wins.
    FRingOf.assign(size_t(w) * size_t(h), -1);
    for (int32_t k = 0; k < r; ++k)
        for (const TPoint& p : FRings[size_t(k)])
            if (p.X >= 0 && p.X < w && p.Y >= 0 && p.Y < h)
                FRingOf[size_t(p.Y) * size_t(w) + size_t(p.X)] = k;
}

TColor32 TFangGuangAction::RingColour(int64_t I) const
{
    if (FColourCount <= 0)
        return 0xFF000000;
    const int64_t i = std::clamp<int64_t>(I, 0, FColourCount - 1);
    return OpaqueColor(FPalette[size_t(i % int64_t(FPalette.size()))]);
}

void TFangGuangAction::PaintRings(TBitmap32& Canvas, int64_t Offset)
{
    const int64_t r = int64_t(FRings.size());
    if (r == 0 || Offset < 0)
        return;
    // Rings past the offset have not been reached yet and keep what they show.
    const int64_t painted = Offset >= r ? r : Offset + 1;
    FRingColours.resize(size_t(painted));
    for (int64_t k = 0; k < painted; ++k)
        FRingColours[size_t(k)] = RingColour(Offset >= r ? Offset - 1 - k : Offset - k);
    // FRingOf indexes the pixels of a canvas-sized bitmap in order, so the direct write is used
    // only on the action's own canvas; any other bitmap is set point by point.
    if (Canvas.Width() == CanvasWidth() && Canvas.Height() == CanvasHeight() && &Canvas == FCanvas.get()) {
        TColor32* bits = Canvas.Bits();
        for (size_t i = 0; i < FRingOf.size(); ++i) {
            const int32_t k = FRingOf[i];
            if (k >= 0 && k < painted)
                bits[i] = FRingColours[size_t(k)];
        }
        return;
    }
    for (int64_t k = 0; k < painted; ++k)
        for (const TPoint& p : FRings[size_t(k)])
            Canvas.SetPixelS(p.X, p.Y, FRingColours[size_t(k)]);
}

void TFangGuangAction::RingBackgroundStep(TBitmap32& Work, int32_t Step)
{
    const int64_t rings = int64_t(FRings.size());
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    if (Step >= 1 && Work.Width() == w && Work.Height() == h && Work.ClipRect() == Work.BoundsRect()) {
        // The rings do not overlap and each reads only rings below the one it
        // writes: going from the outermost down, every ring is read before it
        // is written, so no copy of the picture is needed.
        TColor32* bits = Work.Bits();
        auto offset = [&](const TPoint& p) {
            return p.X >= 0 && p.X < w && p.Y >= 0 && p.Y < h ? int64_t(p.Y) * w + p.X : int64_t(-1);
        };
        TColor32Array colours;
        // Ring i + Step receives a ramp built from ring i's colours, with one colour per point of
        // the ring it writes.
        for (int64_t i = rings - Step - 1; i >= 0; --i) {
            const std::vector<TPoint>& a = FRings[size_t(i)];
            const std::vector<TPoint>& b = FRings[size_t(i + Step)];
            if (a.empty() || b.empty())
                continue;
            colours.clear();
            for (const TPoint& p : a) {
                const int64_t o = offset(p);
                // Points off the canvas read as 0.
                colours.push_back(o >= 0 ? bits[o] : 0);
            }
            const TColor32Array ramp = BuildColourRamp(colours, int32_t(b.size()));
            for (size_t j = 0; j < b.size(); ++j)
                if (const int64_t o = offset(b[j]); o >= 0)
                    bits[o] = ramp[j];
        }
        return;
    }
    // Outside the fast path, a copy keeps the picture as it was before this step, so every ring
    // reads old colours whatever order the rings are written in.
    TBitmap32 snapshot = Work;
    snapshot.OuterColor = 0;
    TColor32Array colours;
    for (int64_t i = 0; i + Step < rings; ++i) {
        const std::vector<TPoint>& a = FRings[size_t(i)];
        const std::vector<TPoint>& b = FRings[size_t(i + Step)];
        if (a.empty() || b.empty())
            continue;
        colours.clear();
        for (const TPoint& p : a)
            colours.push_back(snapshot.GetPixelS(p.X, p.Y));
        const TColor32Array ramp = BuildColourRamp(colours, int32_t(b.size()));
        for (size_t j = 0; j < b.size(); ++j)
            Work.SetPixelS(b[j].X, b[j].Y, ramp[j]);
    }
}

void TFangGuangAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    if (Index == 0 || Index == 1)
        ClearCanvas();
    if (FBackground) {
        // The work picture restarts from the background at frame 0, or when there is none yet.
        if (!FWork || Index == 0)
            FWork = std::make_unique<TBitmap32>(*FBackground);
        // The smear stops once Index reaches the ring count, but the picture stays as it is.
        if (Index < int32_t(FRings.size()))
            RingBackgroundStep(*FWork, FStep);
        if (Index < FBgFrames)
            FCanvas->Draw(0, 0, *FWork);
    }
    // At Step 3, frame 4 paints offset 12.
    PaintRings(*FCanvas, int64_t(FStep) * Index);
    TCustomAction::RenderFrame(Target, Index);
}

// --------------------------------------------------------------- XuanZhuan

void TXuanZhuanAction::Init(int32_t Kind)
{
    FKind = Kind;
    if (FLength < 2)
        FLength = 200;
    FColors.clear();
    for (TColor c : FPalette)
        FColors.push_back(OpaqueColor(c));
    const int32_t n = int32_t(FColors.size());
    // The map depends only on the canvas and the palette length, so it is
    // made once and every frame only turns the colours through it.
    if (Kind == 0 || Kind == 1)
        FMap = SpiralMap(CanvasWidth(), CanvasHeight(), n + 1, Kind == 0);
    else if (Kind == 2 || Kind == 3)
        FMap = ConicMap(CanvasWidth(), CanvasHeight(), n);
    // Positions index the closed palette of n + 1 colours, wrapping round it.
    FMixes.clear();
    FMixOf.assign(FMap.size(), 0);
    std::map<uint32_t, uint32_t> seen;
    for (size_t i = 0; i < FMap.size(); ++i) {
        // The top 16 bits hold a signed position and bits 8 to 15 a weight. With n = 4, a position
        // of -1 wraps to ((-1 % 5) + 5) % 5 = 4.
        const int64_t at = int16_t(uint32_t(FMap[i]) >> 16);
        const uint32_t index = uint32_t(((at % (n + 1)) + (n + 1)) % (n + 1));
        const uint32_t weight = (uint32_t(FMap[i]) >> 8) & 0xFF;
        // The key packs index and weight, so each distinct pair becomes one TMix, and every pixel
        // keeps only the number of its mix.
        const auto [it, added] = seen.emplace(index << 8 | weight, uint32_t(FMixes.size()));
        if (added)
            FMixes.push_back(TMix{index, weight});
        FMixOf[i] = it->second;
    }
}

void TXuanZhuanAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    if (FMap.empty() || FColors.empty()) {
        ClearCanvas();
    } else {
        // The palette turns by Index places, left for kind 3 and right otherwise, before it is
        // closed.
        const TColor32Array closed =
            CloseColors(FKind == 3 ? RotateColorsLeft(FColors, Index) : RotateColorsRight(FColors, Index));
        FMixColours.resize(FMixes.size());
        for (size_t k = 0; k < FMixes.size(); ++k) {
            const TMix& m = FMixes[k];
            // Each mix blends entry Index + 1 with entry Index by its weight, once per distinct
            // mix rather than once per pixel.
            FMixColours[k] = CombineReg(closed[(m.Index + 1) % closed.size()], closed[m.Index], m.Weight);
        }
        TColor32* bits = FCanvas->Bits();
        const size_t n = std::min(FMixOf.size(), size_t(CanvasWidth()) * size_t(CanvasHeight()));
        for (size_t i = 0; i < n; ++i)
            bits[i] = FMixColours[FMixOf[i]];
    }
    TCustomAction::RenderFrame(Target, Index);
}

// ------------------------------------------------------------------ Yingfu

namespace {

// The bars run this many frames before the first one shown, so they are
// already moving when the effect starts.
constexpr int32_t kYingfuLeadIn = 50;

}  // namespace

bool THYYingfu::Fits(int32_t W, int32_t H, int32_t Frames)
{
    // For example, 640 by 480 pixels with 200 frames gives 640 * 480 * 3 * 250 = 230,400,000,
    // which fits.
    return int64_t(W) * int64_t(H) * 3 * (int64_t(Frames) + kYingfuLeadIn) < 2040109466;
}

TYingfuBars THYYingfu::Bars(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette, int32_t Frames,
                            int32_t& RandState) const
{
    TYingfuBars b;
    b.Kind = Kind;
    b.Width = W;
    b.Height = H;
    b.BarWidth = std::max(BarWidth, 1);
    // Returning with Frames at 0 means Build adds no frame and DrawFrame only clears.
    if (W <= 0 || H <= 0 || Frames <= 0 || !Fits(W, H, Frames))
        return b;
    b.Frames = Frames;
    if (Kind < 0 || Kind > 3)
        return b;
    for (TColor c : Palette)
        b.Colours.push_back(OpaqueColor(c));
    const bool rows = Kind < 2;
    // Kinds 0 and 1 draw horizontal bars stacked down the height; kinds 2 and 3 draw vertical bars
    // across the width.
    const int32_t across = rows ? H : W, along = rows ? W : H;
    // A bar is never longer than the canvas or the palette.
    const int32_t levels = std::min({along, int32_t(b.Colours.size()), 65535});
    if (levels <= 0)
        return b;
    // With a height of 100 and a bar width of 8 there are 13 positions.
    b.Positions = CeilDiv(across, b.BarWidth);
    const size_t animations = size_t(b.Animations());
    b.Lengths.assign(size_t(Frames) * animations, 0);
    const int32_t total = Frames + kYingfuLeadIn;
    for (size_t a = 0; a < animations; ++a) {
        int32_t f = 0;
        // Frames inside the lead-in are run but not stored; show returns whether more frames are
        // due.
        auto show = [&](int32_t s) {
            if (f >= kYingfuLeadIn)
                b.Lengths[size_t(f - kYingfuLeadIn) * animations + a] = uint16_t(s);
            return ++f < total;
        };
        while (f < total) {
            const int32_t l = RandomFrom(RandState, levels);
            bool more = true;
            // Each cycle grows to a random peak and shrinks back: l = 2 gives lengths 1, 2, 3, 3,
            // 2, 1, 0.
            for (int32_t s = 1; more && s <= l + 1; ++s)
                more = show(s);
            for (int32_t s = l + 1; more && s >= 0; --s)
                more = show(s);
        }
    }
    return b;
}

void TYingfuBars::DrawFrame(TBitmap32& Canvas, int32_t Index) const
{
    Canvas.Clear(0xFF000000);
    if (Index < 0 || Index >= Frames || Lengths.empty() || Canvas.Width() != Width || Canvas.Height() != Height)
        return;
    const size_t animations = size_t(Animations());
    const uint16_t* lengths = Lengths.data() + size_t(Index) * animations;
    const bool rows = Kind < 2;
    const int32_t across = rows ? Height : Width;
    for (size_t a = 0; a < animations; ++a) {
        const int32_t s = lengths[a];
        if (s == 0)
            continue;
        // Animations past Positions map back from position 1: with 13 positions, animation 13 uses
        // position 1.
        const int32_t p = a < size_t(Positions) ? int32_t(a) : int32_t(a) - Positions + 1;
        // The last bar is cut at the canvas edge, so it can be narrower.
        const int32_t first = p * BarWidth, last = std::min(first + BarWidth, across);
        for (int32_t i = first; i < last; ++i) {
            // The growing tip carries the first colour.
            switch (Kind) {
            // Kind 0 grows leftward from the right edge, kind 1 rightward from the left edge, kind
            // 2 upward from the bottom and kind 3 downward from the top.
            case 0:
                std::copy_n(Colours.begin(), s, Canvas.ScanLine(i) + (Width - s));
                break;
            case 1:
                std::reverse_copy(Colours.begin(), Colours.begin() + s, Canvas.ScanLine(i));
                break;
            case 2:
                for (int32_t j = 0; j < s; ++j)
                    Canvas.Pixel(i, Height - s + j) = Colours[size_t(j)];
                break;
            default:
                for (int32_t j = 0; j < s; ++j)
                    Canvas.Pixel(i, s - 1 - j) = Colours[size_t(j)];
                break;
            }
        }
    }
}

std::unique_ptr<TSection> THYYingfu::Build(int32_t Kind, const TRect& Rect, const TColorArray& Palette,
                                           int32_t Frames, int32_t& RandState) const
{
    auto section = std::make_unique<TSection>();
    const TYingfuBars bars = Bars(Kind, Rect.Width(), Rect.Height(), Palette, Frames, RandState);
    TBitmap32 canvas(bars.Width, bars.Height);
    // Every frame is drawn on one canvas and stored; RandState comes back advanced by Bars.
    for (int32_t i = 0; i < bars.Frames; ++i) {
        bars.DrawFrame(canvas, i);
        section->AddFrame(FrameDataFromBitmap32(canvas));
    }
    return section;
}

void TYingfuAction::Init(int32_t Kind)
{
    FKind = Kind;
    if (FLength < 2)
        FLength = 200;
    THYYingfu worker;
    worker.BarWidth = FStep;
    int32_t state = GetRandSeed();
    FBars = worker.Bars(Kind, CanvasWidth(), CanvasHeight(), FPalette, FLength, state);
}

void TYingfuAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    // Out-of-range frames leave the canvas as it was.
    if (Index >= 0 && Index < FBars.Frames)
        FBars.DrawFrame(*FCanvas, Index);
    TCustomAction::RenderFrame(Target, Index);
}

// ---------------------------------------------------------------- JianBian

TJianBianAction::TJianBianAction(int32_t AWidth, int32_t AHeight) : TCustomAction(AWidth, AHeight) {}

void TJianBianAction::SetHold(int32_t HoldFrames)
{
    FHold = true;
    // A step of 0 would hold no frame at all and divide by zero.
    FHoldFrames = std::max(HoldFrames, 1);
    // With a fixed length the colours repeat through the palette for that
    // many places (read modulo below); otherwise each colour comes once.
    if (!FUseLength)
        FLength = int32_t(FPalette.size());
}

int32_t TJianBianAction::FrameCount()
{
    // Plain mode gives one frame per place; held mode gives HoldFrames per place, so 5 held frames
    // for 10 places make 50 frames, capped at INT32_MAX.
    if (!FHold)
        return FLength;
    return int32_t(std::clamp<int64_t>(int64_t(FHoldFrames) * FLength, 0, INT32_MAX));
}

void TJianBianAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    // With 5 held frames, frame 12 shows colour 2.
    const int64_t i = FHold ? Index / FHoldFrames : Index;
    const int64_t n = int64_t(FPalette.size());
    // Past the palette the colours start over (in plain mode too).
    if (n > 0 && i >= 0)
        FCanvas->Clear(OpaqueColor(FPalette[size_t(i % n)]));
    else
        ClearCanvas();
    TCustomAction::RenderFrame(Target, Index);
}

}  // namespace glimora
