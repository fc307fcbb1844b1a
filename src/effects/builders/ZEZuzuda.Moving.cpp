/*
 * Renders the moving-strip effects, in which a palette repeated into a colour line travels across
 * the canvas. It moves as a straight strip, a per-pixel colour run, two mirrored halves,
 * alternating rows or columns, chevrons, or a band that fills the canvas one colour after another.
 * Each Init derives the colour line, the strip shape and the frame count from the canvas size,
 * Step and the palette. RenderFrame then clears the canvas and may draw a background copy that the
 * Scroll functions shift once more on each call. It draws the strip at an offset of (Index + 1) ×
 * Step and finishes with TCustomAction::RenderFrame. Because the scroll accumulates in FWork, the
 * background matches Index only when frames are rendered in order from 0.
 */
#include <algorithm>
#include <cstring>

#include "effects/builders/ZEZuzuda.h"

namespace glimora {

namespace {

// Black with full alpha in the top byte, used for pixels that no colour reaches.
constexpr TColor32 kBlack = 0xFF000000;

// The frame count of a strip that advances Step pixels per frame over a
// period of Length colours.
int32_t StripFrameCount(int32_t Length, int32_t Step)
{
    // An empty period still gives one frame. Example: Length 10 with Step 3 gives CeilDiv = 4
    // frames, while a Step of 1 or less keeps 10.
    if (Length == 0)
        return 1;
    return Step > 1 ? CeilDiv(Length, Step) : Length;
}

// The period of the moving palette: the parameters' Frames, or the one the
// span asks for. A negative Frames counts as none.
int32_t StripLength(TCustomAction& A, int32_t Span)
{
    // The result is written back to FLength, so the action and its caller see the same period.
    if (!A.FUseLength)
        A.FLength = RoundPeriod(Span, int32_t(A.FPalette.size()));
    A.FLength = std::max(A.FLength, 0);
    return A.FLength;
}

// The scrolled copy of the background, made when it is first needed: a
// preview may start at any frame.
TBitmap32& WorkCopy(std::unique_ptr<TBitmap32>& Work, const TBitmap32& Background, bool Fresh)
{
    // Made on first use and reset to the background only when Fresh; otherwise the scrolled state
    // of the previous call is returned.
    if (!Work)
        Work = std::make_unique<TBitmap32>(Background);
    else if (Fresh)
        *Work = Background;
    return *Work;
}

// Keeps R × Step within ±2^30, so the edges FillMoveRect derives from it stay far from the int32
// limits.
int32_t ClampCoord(int64_t v) { return int32_t(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); }

}  // namespace

// ---------------------------------------------------------- background scrolls

void ScrollBackground(TBitmap32& Bitmap, int32_t N, int32_t Kind)
{
    const TRect all = Bitmap.BoundsRect();
    // Shifts the whole bitmap N pixels in one direction per call; kinds outside 0..7 leave it
    // unchanged.
    switch (Kind) {
    case 0:
    case 4:
    case 5:
        ScrollLeft(Bitmap, N, all);
        break;
    case 1:
    case 6:
    case 7:
        ScrollRight(Bitmap, N, all);
        break;
    case 2:
        ScrollUp(Bitmap, N, all);
        break;
    case 3:
        ScrollDown(Bitmap, N, all);
        break;
    default:
        break;
    }
}

void ScrollHalves(TBitmap32& Bitmap, int32_t N, int32_t Kind)
{
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    // On odd sizes the first half gets the extra pixel: w = 5 splits into columns 0..2 and 3..4.
    const int32_t wh = CeilHalf(w), hh = CeilHalf(h);
    const TRect left = Rect(0, 0, wh, h), right = Rect(wh, 0, w, h);
    const TRect top = Rect(0, 0, w, hh), bottom = Rect(0, hh, w, h);
    switch (Kind) {
    // Kinds 0 and 2 move both halves apart from the centre, 1 and 3 move them toward it.
    case 0:
        ScrollLeft(Bitmap, N, left);
        ScrollRight(Bitmap, N, right);
        break;
    case 1:
        ScrollRight(Bitmap, N, left);
        ScrollLeft(Bitmap, N, right);
        break;
    case 2:
        ScrollUp(Bitmap, N, top);
        ScrollDown(Bitmap, N, bottom);
        break;
    case 3:
        ScrollDown(Bitmap, N, top);
        ScrollUp(Bitmap, N, bottom);
        break;
    default:
        break;
    }
}

void ScrollStripes(TBitmap32& Bitmap, int32_t N, int32_t Kind)
{
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    // Kind 0 shifts even rows left and odd rows right, and kind 1 shifts even columns up and odd
    // columns down, one single-pixel rect at a time. These are the directions TJiaoCuoAction gives
    // its strips.
    if (Kind == 0)
        for (int32_t y = 0; y < h; ++y)
            (y % 2 == 0 ? ScrollLeft : ScrollRight)(Bitmap, N, Rect(0, y, w, y + 1));
    else if (Kind == 1)
        for (int32_t x = 0; x < w; ++x)
            (x % 2 == 0 ? ScrollUp : ScrollDown)(Bitmap, N, Rect(x, 0, x + 1, h));
}

void ScrollVMove(TBitmap32& Bitmap, int32_t N, int32_t Kind)
{
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    const int32_t hw = CeilHalf(w), hh = CeilHalf(h);
    // Kinds 8 and 9 move the two halves toward the centre horizontally, 10 and 11 vertically,
    // splitting at CeilHalf as ScrollHalves does.
    switch (Kind) {
    case 0:
    case 4:
        ScrollLeft(Bitmap, N, Bitmap.BoundsRect());
        break;
    case 1:
    case 5:
        ScrollRight(Bitmap, N, Bitmap.BoundsRect());
        break;
    case 2:
    case 6:
        ScrollUp(Bitmap, N, Bitmap.BoundsRect());
        break;
    case 3:
    case 7:
        ScrollDown(Bitmap, N, Bitmap.BoundsRect());
        break;
    case 8:
    case 9:
        ScrollRight(Bitmap, N, Rect(0, 0, hw, h));
        ScrollLeft(Bitmap, N, Rect(hw, 0, w, h));
        break;
    case 10:
    case 11:
        ScrollDown(Bitmap, N, Rect(0, 0, w, hh));
        ScrollUp(Bitmap, N, Rect(0, hh, w, h));
        break;
    default:
        break;
    }
}

// ----------------------------------------------------------------- Move

void TMoveAction::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    // The distance the strip covers: the width for horizontal kinds, the height for vertical ones,
    // both for kinds 4..7, and 0 otherwise.
    const int32_t span = Kind == 0 || Kind == 1 ? w : Kind == 2 || Kind == 3 ? h : Kind >= 4 && Kind <= 7 ? w + h : 0;
    // The background scrolls for this many frames and is not drawn after that. FStep must be
    // nonzero here. Example: w = 100, Step 3, kind 0 gives 33.
    FBgFrames = span / FStep;
    const int32_t length = StripLength(*this, span);
    FLine = RepeatedLine(FPalette, length);
    FShape = GradientStripShape(Kind, w, h, length);
    FFrameCount = StripFrameCount(length, FStep);
    if (FBackground)
        WorkCopy(FWork, *FBackground, true);
}

void TMoveAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    ClearCanvas();
    // m counts frames from 1, so frame 0 already shows the strip Step pixels in.
    const int64_t m = int64_t(Index) + 1, o = m * FStep;
    TBitmap32& canvas = *FCanvas;
    if (FBackground) {
        // Index 0 or below resets the copy, and each later frame shifts it once more.
        TBitmap32& work = WorkCopy(FWork, *FBackground, m <= 1);
        if (m > 1 && m < FBgFrames)
            ScrollBackground(work, FStep, FKind);
        // Past FBgFrames the background is left out, and the strip is drawn over the cleared
        // canvas.
        if (m < FBgFrames)
            canvas.Draw(0, 0, work);
    }
    const int32_t w = canvas.Width(), h = canvas.Height();
    int64_t x = 0, y = 0;
    switch (FKind) {
    case 0:
    case 4:
    case 5:
        // The strip's left edge starts at the right border and moves left by Step per frame: w =
        // 100, Step 2, Index 0 puts it at x = 98.
        x = w - o;
        break;
    case 1:
        // The mirror of kind 0: the strip's right edge enters at the left border.
        x = o - FShape.Width;
        break;
    case 2:
    case 6:
        // Kinds 2 and 6 rise from the bottom edge; kinds 3 and 7 come down from the top.
        y = h - o;
        break;
    case 3:
    case 7:
        y = o - FShape.Height;
        break;
    default:
        break;
    }
    FShape.DrawTo(canvas, canvas.BoundsRect(), x, y, FLine);
    TCustomAction::RenderFrame(Target, Index);
}

// ------------------------------------------------------------ ColorMove

void TColorMoveAction::Init(int32_t Kind)
{
    FKind = Kind;
    const int64_t n = int64_t(FPalette.size());
    const int32_t span = Kind == 0 || Kind == 1 ? CanvasWidth() : CanvasHeight();
    // Kinds 4..7 have a table of their own that is never drawn; its width
    // plays no part.
    FFrameCount = 0;
    // Kinds 4..7 get 0 here; this value only feeds RoundPeriod, and FFrameCount is overwritten
    // with FLength afterwards.
    if (Kind >= 0 && Kind <= 3)
        FFrameCount = int32_t(std::min<int64_t>(int64_t(FStep) * span + n, INT32_MAX));
    if (!FUseLength)
        FLength = RoundPeriod(FFrameCount, int32_t(n));
    FLength = std::max(FLength, 0);
    FLine = RepeatedLine(FPalette, FLength);
    // From this frame index on, every pixel is drawn black.
    FTableWidth = int64_t(FStep) * span + FLength;
    FFrameCount = FLength;
    // One entry per pixel along the span, rewritten and copied out every frame, so the canvas must
    // keep the size it had here.
    FRow.assign(size_t(std::max(span, 0)), kBlack);
}

void TColorMoveAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    ClearCanvas();
    TBitmap32& canvas = *FCanvas;
    const int32_t w = canvas.Width(), h = canvas.Height();
    if (FKind >= 0 && FKind <= 3 && !canvas.Empty()) {
        // Table pixel (Index, k): entry Index - Step x k of the colour run.
        const bool inTable = Index >= 0 && Index < FTableWidth;
        for (size_t k = 0; k < FRow.size(); ++k) {
            // An entry reaches pixel k Step × k frames after entering at pixel 0, so colours
            // advance one pixel every Step frames. Example: Step 2, Index 5 puts entries 5, 3, 1
            // at pixels 0..2 and black beyond.
            const int64_t d = int64_t(Index) - int64_t(FStep) * int64_t(k);
            FRow[k] = inTable && d >= 0 && d < FLine.Count ? FLine.At(d) : kBlack;
        }
        switch (FKind) {
        case 0:
        case 1:
            // Kind 1 runs the colours from the right edge; the row is reversed only for the copy
            // and restored afterwards.
            if (FKind == 1)
                std::reverse(FRow.begin(), FRow.end());
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(canvas.ScanLine(y), FRow.data(), size_t(w) * sizeof(TColor32));
            if (FKind == 1)
                std::reverse(FRow.begin(), FRow.end());
            break;
        // Kind 2 gives row y the colour of pixel y, starting at the top; kind 3 does the same from
        // the bottom.
        case 2:
            for (int32_t y = 0; y < h; ++y)
                std::fill_n(canvas.ScanLine(y), w, FRow[size_t(y)]);
            break;
        case 3:
            for (int32_t y = 0; y < h; ++y)
                std::fill_n(canvas.ScanLine(h - 1 - y), w, FRow[size_t(y)]);
            break;
        }
    }
    TCustomAction::RenderFrame(Target, Index);
}

// --------------------------------------------------------- DuiChengMove

void TDuiChengMoveAction::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    const bool across = Kind == 0 || Kind == 1, down = Kind == 2 || Kind == 3;
    // Horizontal and vertical kinds strip only half the canvas, because the other half is a
    // mirrored copy.
    const int32_t span = across ? w / 2 : down ? h / 2 : Kind >= 4 && Kind <= 7 ? w + h : 0;
    const int32_t length = StripLength(*this, span);
    FLine = RepeatedLine(FPalette, length);
    FShape = GradientStripShape(Kind, across ? w / 2 : w, down ? h / 2 : h, length);
    FFrameCount = StripFrameCount(length, FStep);
    if (FBackground)
        WorkCopy(FWork, *FBackground, true);
    const bool sideways = Kind == 0 || Kind == 1 || Kind == 4 || Kind == 5;
    if (Kind >= 0 && Kind <= 7)
        FHalf.SetSize(sideways ? CeilHalf(w) : w, sideways ? h : CeilHalf(h));
    FHalf.DrawMode = TDrawMode::dmTransparent;
    FHalf.OuterColor = 0;
}

void TDuiChengMoveAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    ClearCanvas();
    TBitmap32& canvas = *FCanvas;
    if (FBackground) {
        TBitmap32& work = WorkCopy(FWork, *FBackground, Index == 0);
        // The halves first scroll at Index 2, and the background is drawn on every frame, with no
        // frame limit.
        if (Index > 1)
            ScrollHalves(work, FStep, FKind);
        canvas.Draw(0, 0, work);
    }
    if (!FHalf.Empty()) {
        const int64_t o = (int64_t(Index) + 1) * FStep;
        const int32_t w = canvas.Width(), wh = FHalf.Width(), hh = FHalf.Height();
        const bool sideways = FKind == 0 || FKind == 1 || FKind == 4 || FKind == 5;
        int64_t x = 0, y = 0;
        TPoint second{0, 0};
        switch (FKind) {
        case 0:
        case 4:
        case 5:
            // The strip enters the half from its right side, as in TMoveAction kind 0, and the
            // flipped copy sits at x = wh.
            x = wh - o;
            second.X = wh;
            break;
        case 1:
            x = o - FShape.Width;
            // Placed so the copy ends at the right border. With w = 101 and wh = 51 it starts at
            // 50, one column before kind 0's 51.
            second.X = w - wh;
            break;
        case 2:
        case 6:
            y = hh - o;
            second.Y = hh;
            break;
        default:
            y = o - FShape.Height;
            second.Y = hh;
            break;
        }
        // FHalf is reused every frame and flipped in place below, so it is cleared before the
        // strip is drawn.
        FHalf.Clear(0);
        FShape.DrawTo(FHalf, FHalf.BoundsRect(), x, y, FLine);
        canvas.Draw(0, 0, FHalf);
        // Flipping the drawn half gives the mirror image used for the other side.
        if (sideways)
            FHalf.FlipHorz();
        else
            FHalf.FlipVert();
        canvas.Draw(second.X, second.Y, FHalf);
    }
    TCustomAction::RenderFrame(Target, Index);
}

// -------------------------------------------------------------- JiaoCuo

void TJiaoCuoAction::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    const int32_t span = Kind == 0 ? w : Kind == 1 ? h : 0;
    const int32_t length = StripLength(*this, span);
    FLine = RepeatedLine(FPalette, length);
    // Both strips are one pixel thick; FBackShape is the same strip flipped, for the lines that
    // move the other way.
    if (Kind == 0) {
        FShape = GradientStripShape(0, w, 1, length);
        FBackShape = FShape;
        FBackShape.FlipHorz();
    } else if (Kind == 1) {
        // Kind 1 uses gradient kind 2, one column wide.
        FShape = GradientStripShape(2, 1, h, length);
        FBackShape = FShape;
        FBackShape.FlipVert();
    }
    FFrameCount = StripFrameCount(length, FStep);
    if (FBackground)
        WorkCopy(FWork, *FBackground, true);
}

void TJiaoCuoAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    ClearCanvas();
    TBitmap32& canvas = *FCanvas;
    const int64_t m = int64_t(Index) + 1, o = m * FStep;
    if (FBackground) {
        TBitmap32& work = WorkCopy(FWork, *FBackground, m <= 1);
        if (m > 1)
            ScrollStripes(work, FStep, FKind);
        canvas.Draw(0, 0, work);
    }
    const int32_t w = canvas.Width(), h = canvas.Height();
    const TRect all = canvas.BoundsRect();
    // Even rows carry the strip leftward from the right border, odd rows carry the flipped strip
    // rightward from the left, one DrawTo per row.
    if (FKind == 0)
        for (int32_t y = 0; y < h; ++y) {
            if (y % 2 == 0)
                FShape.DrawTo(canvas, all, w - o, y, FLine);
            else
                FBackShape.DrawTo(canvas, all, o - FBackShape.Width, y, FLine);
        }
    else if (FKind == 1)
        for (int32_t x = 0; x < w; ++x) {
            // Columns alternate likewise: even ones rise from the bottom, odd ones fall from the
            // top.
            if (x % 2 == 0)
                FShape.DrawTo(canvas, all, x, h - o, FLine);
            else
                FBackShape.DrawTo(canvas, all, x, o - FBackShape.Height, FLine);
        }
    TCustomAction::RenderFrame(Target, Index);
}

// ---------------------------------------------------------------- VMove

namespace {

// A chevron over a colour line of Colours entries, for a w x h canvas:
// pointing left (Across: rows lead in the middle) or up.
TStripShape ChevronShape(bool Across, int32_t w, int32_t h, int64_t Colours, int32_t Step)
{
    // The size along the motion is the colour count plus twice the canvas extent, capped at
    // INT32_MAX; negative sizes become 0.
    TStripShape s;
    w = std::max(w, 0);
    h = std::max(h, 0);
    auto size = [](int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); };
    s.ByColumn = !Across;
    s.Width = Across ? size(Colours + 2 * int64_t(w)) : w;
    s.Height = Across ? h : size(Colours + 2 * int64_t(h));
    s.Dir = 1;
    s.ChevronStep = Step;
    // Every black pixel, the black tail of the colours included, lets what
    // is under the chevron show.
    s.Transparent = true;
    s.Key = kBlack;
    return s;
}

}  // namespace

void TVMoveAction::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t w = CanvasWidth(), h = CanvasHeight(), hw = CeilHalf(w), hh = CeilHalf(h);
    const int64_t step = FStep;
    int64_t extra = 0;
    int64_t bg = 0;
    switch (Kind) {
    case 0:
    case 1:
    case 4:
    case 5:
        // Example: kind 0, w = 100, h = 50, Step 2 gives hw = 50, hh = 25, extra = 100 + 50 × 2 =
        // 200 and bg = 125, so FBgFrames = 62.
        extra = w + hw * step;
        bg = hh + w;
        break;
    case 2:
    case 3:
    case 6:
    case 7:
        extra = h + hh * step;
        bg = hw + h;
        break;
    case 8:
    case 9:
        extra = step * hw + hw;
        bg = hh + hw;
        break;
    case 10:
    case 11:
        extra = step * hh + hh;
        bg = hw + hh;
        break;
    default:
        break;
    }
    // FStep must be nonzero here.
    FBgFrames = int32_t(bg / step);
    const int64_t n = int64_t(FPalette.size());
    // With UseLength, Frames counts palette rounds.
    int64_t l = FUseLength ? n * std::max(FLength, 0) : n;
    l += extra;
    // Continuing the example with 4 colours and no UseLength: l = 4 + 200 = 204. That gives
    // colours = 404, a chevron 604 wide and 404 frames.
    l = std::min<int64_t>(l, INT32_MAX / 4);
    FLength = int32_t(l);
    // The colours: the palette repeated over l entries, then extra blacks.
    FLine = RepeatedLine(FPalette, l);
    FLine.Tail = kBlack;
    const int64_t colours = l + extra;
    int64_t frames = l + extra;
    switch (Kind) {
    case 0:
    case 1:
    case 4:
    case 5:
        FShape = ChevronShape(true, w, h, colours, FStep);
        if (Kind == 1 || Kind == 5)
            FShape.FlipHorz();
        break;
    case 2:
    case 3:
    case 6:
    case 7:
        FShape = ChevronShape(false, w, h, colours, FStep);
        if (Kind == 3 || Kind == 7)
            FShape.FlipVert();
        break;
    case 8:
    case 9:
        FShape = ChevronShape(true, hw, h, colours, FStep);
        FShape.FlipHorz();
        break;
    case 10:
    case 11:
        FShape = ChevronShape(false, w, hh, colours, FStep);
        FShape.FlipVert();
        break;
    default:
        FShape = TStripShape{};
        break;
    }
    // The chevron for the second pass, flipped across the axis of motion for kinds 4..11 and
    // identical to FShape for kinds 0..3.
    FMirrored = FShape;
    if ((Kind >= 4 && Kind <= 5) || (Kind >= 8 && Kind <= 9))
        FMirrored.FlipHorz();
    else if ((Kind >= 6 && Kind <= 7) || (Kind >= 10 && Kind <= 11))
        FMirrored.FlipVert();
    // Kinds with a second chevron run longer by the canvas width or height, or by half of it for
    // kinds 8..11.
    if (Kind == 4 || Kind == 5)
        frames += w;
    else if (Kind == 6 || Kind == 7)
        frames += h;
    else if (Kind == 8 || Kind == 9)
        frames += hw;
    else if (Kind == 10 || Kind == 11)
        frames += hh;
    FFrameCount = int32_t(std::min<int64_t>(frames, INT32_MAX));
    if (FBackground)
        WorkCopy(FWork, *FBackground, true);
}

void TVMoveAction::DrawVStrip(const TStripShape& Shape, const TRect& Clip, int64_t P, int32_t Dir)
{
    // P counts frames from 1. Dir picks the edge of Clip the chevron enters from (0 right, 1 left,
    // 2 bottom, 3 top), with offsets taken from Clip's corner.
    const int64_t o = P * FStep;
    int64_t x = Clip.Left, y = Clip.Top;
    switch (Dir) {
    case 0:
        x += Clip.Width() - o;
        break;
    case 1:
        x += o - Shape.Width;
        break;
    case 2:
        y += Clip.Height() - o;
        break;
    default:
        y += o - Shape.Height;
        break;
    }
    Shape.DrawTo(*FCanvas, Clip, x, y, FLine);
}

void TVMoveAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    ClearCanvas();
    TBitmap32& canvas = *FCanvas;
    const int64_t m = int64_t(Index) + 1;
    if (FBackground) {
        TBitmap32& work = WorkCopy(FWork, *FBackground, m <= 1);
        if (m > 1 && m < FBgFrames)
            ScrollVMove(work, FStep, FKind);
        if (m < FBgFrames)
            canvas.Draw(0, 0, work);
    }
    const int32_t w = canvas.Width(), h = canvas.Height();
    const TRect all = canvas.BoundsRect();
    // The second chevron of shapes 1 and 2 follows the first once it has
    // crossed the canvas; shape 2 then mirrors its half over the other.
    switch (FKind) {
    case 0:
    case 1:
    case 2:
    case 3:
        // Kinds 0..3 are themselves the direction codes DrawVStrip takes.
        DrawVStrip(FShape, all, m, FKind);
        break;
    case 4:
    case 5:
    case 6:
    case 7: {
        const bool across = FKind <= 5;
        // Kind 4 first moves left and its mirror right, and kind 5 the reverse; kinds 6 and 7 pair
        // up and down in the same way (5 - 2 = 3, 5 - 3 = 2).
        const int32_t first = across ? (FKind == 4 ? 0 : 1) : (FKind == 6 ? 2 : 3);
        const int32_t second = across ? 1 - first : 5 - first;
        DrawVStrip(FShape, all, m, first);
        // The mirror starts w (or h) frames after the first chevron: with w = 100, Index 101 draws
        // it at P = 2.
        if (Index > (across ? w : h))
            DrawVStrip(FMirrored, all, m - (across ? w : h), second);
        break;
    }
    case 8:
    case 9:
        DrawVStrip(FShape, all, m, 1);
        if (Index > w)
            DrawVStrip(FMirrored, Rect(0, 0, CeilHalf(w), h), m - w, 0);
        MirrorHorizontal(canvas, all);
        break;
    case 10:
    case 11:
        DrawVStrip(FShape, all, m, 3);
        if (Index > h)
            DrawVStrip(FMirrored, Rect(0, 0, w, CeilHalf(h)), m - h, 2);
        MirrorVertical(canvas, all);
        break;
    default:
        break;
    }
    TCustomAction::RenderFrame(Target, Index);
}

// ------------------------------------------------------------- FillMove

void TFillMoveAction::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    int32_t span = Kind == 0 || Kind == 1 ? w : Kind == 2 || Kind == 3 ? h : Kind >= 4 && Kind <= 7 ? w + h : 0;
    // The frames one colour takes to cover the span: w = 100 and Step 3 give 34, and a span of 0
    // counts as 1.
    span = span == 0 ? 1 : FStep > 1 ? CeilDiv(span, FStep) : span;
    FStepsPerColour = span;
}

int32_t TFillMoveAction::FrameCount()
{
    return int32_t(std::min<int64_t>(int64_t(FPalette.size()) * FStepsPerColour, INT32_MAX));
}

std::vector<TRect> TFillMoveAction::FillMoveRect(int32_t R, int32_t Kind) const
{
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    // d is the depth of the band after R steps.
    const int32_t d = ClampCoord(int64_t(R) * FStep);
    std::vector<TRect> r;
    switch (Kind) {
    case 0:
        r.push_back(Rect(w - d, 0, w, h));
        break;
    case 1:
        r.push_back(Rect(0, 0, d, h));
        break;
    case 2:
        r.push_back(Rect(0, h - d, w, h));
        break;
    case 3:
        r.push_back(Rect(0, 0, w, d));
        break;
    case 4:
        // Kinds 4..7 give one single-row rect per row, each shifted a pixel from the last, so the
        // band's front is diagonal. Example for kind 4, w = 10, h = 3, d = 4: row 2 spans x 6..10,
        // row 1 spans 7..11 and row 0 spans 8..12.
        for (int32_t i = 0; i < h; ++i)
            r.push_back(Rect(w - d + i, h - 1 - i, w + i, h - i));
        break;
    case 5:
        for (int32_t i = 0; i < h; ++i)
            r.push_back(Rect(w - d + i, i, w + i, i + 1));
        break;
    case 6:
        // Kinds 6 and 7 grow from the left border and shift one pixel leftward per row instead.
        for (int32_t i = 0; i < h; ++i)
            r.push_back(Rect(-i, h - 1 - i, d - i, h - i));
        break;
    case 7:
        for (int32_t i = 0; i < h; ++i)
            r.push_back(Rect(-i, i, d - i, i + 1));
        break;
    default:
        break;
    }
    return r;
}

void TFillMoveAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    const int32_t n = int32_t(FPalette.size());
    const int32_t s = std::max(FStepsPerColour, 1);
    // c is the colour being filled in and r the step within it; a negative Index gives no colour.
    const int32_t c = Index < 0 ? -1 : Index / s, r = Index < 0 ? 0 : Index % s;
    // Past the last colour the canvas stays in it.
    FCanvas->Clear(c <= 0 || n == 0 ? kBlack : OpaqueColor(FPalette[size_t(std::min(c - 1, n - 1))]));
    if (c >= 0 && c < n)
        for (const TRect& rect : FillMoveRect(r, FKind))
            FCanvas->FillRectS(rect, OpaqueColor(FPalette[size_t(c)]));
    TCustomAction::RenderFrame(Target, Index);
}

}  // namespace glimora
