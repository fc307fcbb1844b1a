/*
 * Reference versions of several strip-scrolling canvas effects, plus a factory that builds one by
 * action type number. Each action's Init records the kind, works out the strip length and frame
 * count, and pre-renders a strip or table from the palette repeated to that length. RenderFrame
 * clears the canvas, may draw a scrolled background, and then draws the strip at an offset
 * proportional to the frame index before calling TCustomAction::RenderFrame. FWork carries the
 * scrolled background from one frame to the next and is only rebuilt on the first frame, so frames
 * have to be rendered in order starting at 0 for the background to line up.
 */
#include "ReferenceEffects.h"

namespace glimora::test {

// Copies src onto dst with src's top-left corner at (x, y), clipping each pixel against dst. In
// transparent draw mode, pixels equal to src.OuterColor are skipped. The 64-bit offsets let
// callers pass values like W - o, even when o is large, without overflowing before the clip.
void PixelDraw(TBitmap32& dst, int64_t x, int64_t y, const TBitmap32& src)
{
    for (int32_t sy = 0; sy < src.Height(); ++sy)
        for (int32_t sx = 0; sx < src.Width(); ++sx) {
            const int64_t dx = x + sx, dy = y + sy;
            if (dx < 0 || dy < 0 || dx >= dst.Width() || dy >= dst.Height())
                continue;
            const TColor32 c = src.Pixel(sx, sy);
            if (src.DrawMode == TDrawMode::dmTransparent && c == src.OuterColor)
                continue;
            dst.Pixel(int32_t(dx), int32_t(dy)) = c;
        }
}

namespace {

// Distance a strip travels for a kind: the width for kinds 0–1, the height for 2–3, and W+H for
// the diagonal kinds 4–7. For example, W=10, H=4, kind 5 gives 14; any other kind gives 0.
int32_t Span(int32_t Kind, int32_t W, int32_t H)
{
    if (Kind == 0 || Kind == 1)
        return W;
    if (Kind == 2 || Kind == 3)
        return H;
    return Kind >= 4 && Kind <= 7 ? W + H : 0;
}

// Number of frames needed to cover Length at Step pixels per frame. A zero length still yields one
// frame, and a Step of 1 or less uses Length directly.
int32_t FramesOf(int32_t Length, int32_t Step)
{
    if (Length == 0)
        return 1;
    return Step > 1 ? CeilDiv(Length, Step) : Length;
}

// Made on first use, fresh when asked.
void CopyBackground(std::unique_ptr<TBitmap32>& Work, const TBitmap32& Background, bool Fresh)
{
    // Copies the background when FWork has not been made yet, or when the caller asks for a fresh
    // copy on the first frame.
    if (!Work || Fresh)
        Work = std::make_unique<TBitmap32>(Background);
}

std::unique_ptr<TBitmap32> HalfScratch(int32_t W, int32_t H)
{
    // The scratch bitmap is transparent with OuterColor 0, so pixels still 0 are skipped when it
    // is drawn onto the canvas.
    auto s = std::make_unique<TBitmap32>(W, H);
    s->DrawMode = TDrawMode::dmTransparent;
    s->OuterColor = 0;
    return s;
}

}  // namespace

// ------------------------------------------------------------------- Move

void TRefMove::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t W = CanvasWidth(), H = CanvasHeight(), S = Span(Kind, W, H);
    // Integer division. With W=8, kind 0 and FStep 2 this gives 4, so the background is drawn only
    // while M < 4, i.e. for N = 0..2.
    FBgFrames = S / FStep;
    if (!FUseLength)
        FLength = RoundPeriod(S, int32_t(FPalette.size()));
    const TColorArray colours = RepeatPalette(FPalette, FLength);
    FStrip = BuildGradientStrip(Kind, W, H, colours);
    // FFrameCount depends on FLength, so it is computed after the RoundPeriod adjustment.
    FFrameCount = FramesOf(FLength, FStep);
    if (FBackground)
        FWork = std::make_unique<TBitmap32>(*FBackground);
}

void TRefMove::RenderFrame(TBitmap32& Target, int32_t N)
{
    ClearCanvas();
    // M is N+1, so the strip has already moved one step on the first frame.
    const int64_t M = int64_t(N) + 1;
    const int32_t W = CanvasWidth(), H = CanvasHeight();
    if (FBackground) {
        // The background is reset only on the first frame; later frames keep scrolling the same
        // FWork.
        CopyBackground(FWork, *FBackground, M <= 1);
        if (M > 1 && M < FBgFrames)
            ScrollBackground(*FWork, FStep, FKind);
        if (M < FBgFrames)
            PixelDraw(*FCanvas, 0, 0, *FWork);
    }
    const int64_t o = M * FStep;
    switch (FKind) {
    case 0:
    case 4:
    case 5:
        // The strip's left edge sits at W - o and enters from the right. For example, W=8, FStep
        // 2, N=0 puts it at x=6. Kinds 4 and 5 use the same horizontal placement.
        PixelDraw(*FCanvas, W - o, 0, *FStrip);
        break;
    case 1:
        // Kind 1 places the strip's right edge at o, so it enters from the left.
        PixelDraw(*FCanvas, o - FStrip->Width(), 0, *FStrip);
        break;
    case 2:
    case 6:
        PixelDraw(*FCanvas, 0, H - o, *FStrip);
        break;
    case 3:
    case 7:
        PixelDraw(*FCanvas, 0, o - FStrip->Height(), *FStrip);
        break;
    }
    TCustomAction::RenderFrame(Target, N);
}

// -------------------------------------------------------------- ColorMove

namespace {

// Builds a table with one row per canvas column (kinds 0–1) or per canvas row (kinds 2–3). Row r
// holds the colours starting at column Step*r, so reading column N gives each line a colour that
// lags Step places behind its neighbour. For example, Step 1, 3 rows and 2 colours give width 5,
// with row 1 coloured at columns 1 and 2. Kinds outside 0..3 return an empty bitmap.
std::unique_ptr<TBitmap32> BuildColorMoveTable(int32_t Kind, int32_t W, int32_t H, int32_t Step,
                                               const TColorArray& Colours)
{
    auto t = std::make_unique<TBitmap32>();
    if (Kind < 0 || Kind > 3)
        return t;
    const int32_t m = int32_t(Colours.size()), rows = Kind <= 1 ? W : H;
    t->SetSize(Step * rows + m, rows);
    t->Clear(0xFF000000);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t i = 0; i < m; ++i)
            t->Pixel(Step * r + i, r) = OpaqueColor(Colours[size_t(i)]);
    return t;
}

}  // namespace

void TRefColorMove::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t W = CanvasWidth(), H = CanvasHeight();
    FTable = BuildColorMoveTable(Kind, W, H, FStep, FPalette);
    // The first table exists only to measure the frame count, which is its width; it is then
    // discarded.
    if (Kind >= 0 && Kind <= 3)
        FFrameCount = FTable->Width();
    FTable.reset();
    if (!FUseLength)
        FLength = RoundPeriod(FFrameCount, int32_t(FPalette.size()));
    // FPalette is overwritten with the repeated palette, and the table is rebuilt from it.
    FPalette = RepeatPalette(FPalette, FLength);
    FTable = BuildColorMoveTable(Kind, W, H, FStep, FPalette);
    // The final frame count is the length, not the table width.
    FFrameCount = FLength;
}

void TRefColorMove::RenderFrame(TBitmap32& Target, int32_t N)
{
    ClearCanvas();
    const int32_t W = CanvasWidth(), H = CanvasHeight();
    auto table = [&](int32_t k) {
        const TColor32 c = FTable->GetPixelS(N, k);
        // Table entries equal to OuterColor come out as opaque black.
        return c == FTable->OuterColor ? 0xFF000000 : c;
    };
    for (int32_t x = 0; x < W && FKind <= 1 && FKind >= 0; ++x)
        for (int32_t y = 0; y < H; ++y)
            FCanvas->Pixel(FKind == 0 ? x : W - 1 - x, y) = table(x);
    for (int32_t y = 0; y < H && FKind >= 2 && FKind <= 3; ++y)
        for (int32_t x = 0; x < W; ++x)
            FCanvas->Pixel(x, FKind == 2 ? y : H - 1 - y) = table(y);
    TCustomAction::RenderFrame(Target, N);
}

// ----------------------------------------------------------- DuiChengMove

void TRefDuiChengMove::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t W = CanvasWidth(), H = CanvasHeight();
    // Kinds 0–1 travel half the width and kinds 2–3 half the height, because the other half is
    // drawn as a mirror image. Kinds 4–7 travel W+H.
    const int32_t S = Kind <= 1 ? W / 2 : Kind <= 3 ? H / 2 : Kind <= 7 ? W + H : 0;
    if (!FUseLength)
        FLength = RoundPeriod(S, int32_t(FPalette.size()));
    const TColorArray colours = RepeatPalette(FPalette, FLength);
    FStrip = BuildGradientStrip(Kind, Kind <= 1 ? W / 2 : W, Kind == 2 || Kind == 3 ? H / 2 : H, colours);
    FFrameCount = FramesOf(FLength, FStep);
    if (FBackground)
        FWork = std::make_unique<TBitmap32>(*FBackground);
}

void TRefDuiChengMove::RenderFrame(TBitmap32& Target, int32_t N)
{
    ClearCanvas();
    // CeilHalf rounds halves up. With W=7, Wh=4: kind 0 puts the flipped half at x=4, where it is
    // clipped to 3 columns. Kind 1 puts it at W-Wh=3, so both halves cover the middle column.
    const int32_t W = CanvasWidth(), H = CanvasHeight(), Wh = CeilHalf(W), Hh = CeilHalf(H);
    const int64_t o = (int64_t(N) + 1) * FStep;
    if (FBackground) {
        // Scrolling starts only at N=2, one frame later than in Move.
        CopyBackground(FWork, *FBackground, N == 0);
        if (N > 1)
            ScrollHalves(*FWork, FStep, FKind);
        PixelDraw(*FCanvas, 0, 0, *FWork);
    }
    std::unique_ptr<TBitmap32> half;
    switch (FKind) {
    case 0:
    case 4:
    case 5:
        half = HalfScratch(Wh, H);
        // The strip is drawn into a transparent half-size scratch, copied to the first half,
        // flipped, and copied to the second half, so the image is mirror-symmetric.
        PixelDraw(*half, Wh - o, 0, *FStrip);
        PixelDraw(*FCanvas, 0, 0, *half);
        half->FlipHorz();
        PixelDraw(*FCanvas, Wh, 0, *half);
        break;
    case 1:
        half = HalfScratch(Wh, H);
        PixelDraw(*half, o - FStrip->Width(), 0, *FStrip);
        PixelDraw(*FCanvas, 0, 0, *half);
        half->FlipHorz();
        PixelDraw(*FCanvas, W - Wh, 0, *half);
        break;
    case 2:
    case 6:
        half = HalfScratch(W, Hh);
        PixelDraw(*half, 0, Hh - o, *FStrip);
        PixelDraw(*FCanvas, 0, 0, *half);
        half->FlipVert();
        PixelDraw(*FCanvas, 0, Hh, *half);
        break;
    case 3:
    case 7:
        half = HalfScratch(W, Hh);
        PixelDraw(*half, 0, o - FStrip->Height(), *FStrip);
        PixelDraw(*FCanvas, 0, 0, *half);
        half->FlipVert();
        PixelDraw(*FCanvas, 0, Hh, *half);
        break;
    }
    TCustomAction::RenderFrame(Target, N);
}

// ---------------------------------------------------------------- JiaoCuo

void TRefJiaoCuo::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t W = CanvasWidth(), H = CanvasHeight();
    // Kind 0 uses horizontal lines W wide and kind 1 vertical lines H tall; other kinds get a span
    // of 0.
    const int32_t S = Kind == 0 ? W : Kind == 1 ? H : 0;
    if (!FUseLength)
        FLength = RoundPeriod(S, int32_t(FPalette.size()));
    const TColorArray colours = RepeatPalette(FPalette, FLength);
    FStrip = Kind == 0 ? BuildGradientStrip(0, W, 1, colours) : BuildGradientStrip(2, 1, H, colours);
    FFrameCount = FramesOf(FLength, FStep);
    if (FBackground)
        FWork = std::make_unique<TBitmap32>(*FBackground);
}

void TRefJiaoCuo::RenderFrame(TBitmap32& Target, int32_t N)
{
    ClearCanvas();
    const int32_t W = CanvasWidth(), H = CanvasHeight();
    const int64_t M = int64_t(N) + 1, o = M * FStep;
    if (FBackground) {
        CopyBackground(FWork, *FBackground, M <= 1);
        if (M > 1)
            ScrollStripes(*FWork, FStep, FKind);
        PixelDraw(*FCanvas, 0, 0, *FWork);
    }
    if (FKind == 0) {
        // Even rows (0, 2, 4 when H=5) take the strip entering from the right. Odd rows take the
        // flipped strip entering from the left, so neighbouring rows move in opposite directions.
        for (int32_t i = 0; i < CeilHalf(H); ++i)
            PixelDraw(*FCanvas, W - o, 2 * i, *FStrip);
        FStrip->FlipHorz();
        for (int32_t y = 1; y < H; y += 2)
            PixelDraw(*FCanvas, o - FStrip->Width(), y, *FStrip);
        // The flip is undone so FStrip has the same orientation on the next frame.
        FStrip->FlipHorz();
    } else if (FKind == 1) {
        for (int32_t i = 0; i < CeilHalf(W); ++i)
            PixelDraw(*FCanvas, 2 * i, H - o, *FStrip);
        FStrip->FlipVert();
        for (int32_t x = 1; x < W; x += 2)
            PixelDraw(*FCanvas, x, o - FStrip->Height(), *FStrip);
        FStrip->FlipVert();
    }
    TCustomAction::RenderFrame(Target, N);
}

// ------------------------------------------------------------------ VMove

std::unique_ptr<TBitmap32> TRefVMove::BuildChevronStripH(int32_t w, int32_t h, const TColorArray& Colours) const
{
    // Draws CeilHalf(h) copies of a one-pixel gradient line. Row i is shifted right by
    // (CeilHalf(h)-1-i)*FStep, so the middle row is shifted least. MirrorVertical then fills in
    // the remaining rows. The strip is w wider than the line to leave room for the shift.
    auto line = BuildGradientStrip(0, w, 1, Colours);
    auto strip = std::make_unique<TBitmap32>(line->Width() + w, h);
    // The black fill matches OuterColor, so untouched pixels are skipped when the strip is drawn.
    strip->Clear(0xFF000000);
    strip->OuterColor = 0xFF000000;
    strip->DrawMode = TDrawMode::dmTransparent;
    for (int32_t i = 0; i < CeilHalf(h); ++i)
        PixelDraw(*strip, int64_t(CeilHalf(h) - 1 - i) * FStep, i, *line);
    MirrorVertical(*strip, strip->BoundsRect());
    return strip;
}

std::unique_ptr<TBitmap32> TRefVMove::BuildChevronStripV(int32_t w, int32_t h, const TColorArray& Colours) const
{
    auto column = BuildGradientStrip(2, 1, h, Colours);
    auto strip = std::make_unique<TBitmap32>(w, column->Height() + h);
    strip->Clear(0xFF000000);
    strip->OuterColor = 0xFF000000;
    strip->DrawMode = TDrawMode::dmTransparent;
    for (int32_t i = 0; i < CeilHalf(w); ++i)
        PixelDraw(*strip, i, int64_t(CeilHalf(w) - 1 - i) * FStep, *column);
    MirrorHorizontal(*strip, strip->BoundsRect());
    return strip;
}

// Places FStrip at offset P*FStep, measured against Target's own size. Dir 0 enters from the
// right, 1 from the left, 2 from the bottom and 3 from the top, so smaller scratch bitmaps work
// too.
void TRefVMove::DrawVStrip(TBitmap32& Target, int64_t P, int32_t Dir) const
{
    const int64_t o = P * FStep;
    if (Dir == 0)
        PixelDraw(Target, Target.Width() - o, 0, *FStrip);
    else if (Dir == 1)
        PixelDraw(Target, o - FStrip->Width(), 0, *FStrip);
    else if (Dir == 2)
        PixelDraw(Target, 0, Target.Height() - o, *FStrip);
    else
        PixelDraw(Target, 0, o - FStrip->Height(), *FStrip);
}

void TRefVMove::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t W = CanvasWidth(), H = CanvasHeight(), hw = CeilHalf(W), hh = CeilHalf(H), n = int32_t(FPalette.size());
    int32_t extra = 0;
    if (Kind <= 1 || Kind == 4 || Kind == 5) {
        // The extra travel is the span plus the slant of the chevron. For example, W=8, H=4, FStep
        // 1, kind 0 gives hw=4 and extra=12, while FBgFrames=(2+8)/1=10.
        extra = W + hw * FStep;
        FBgFrames = (hh + W) / FStep;
    } else if (Kind <= 7) {
        extra = H + hh * FStep;
        FBgFrames = (hw + H) / FStep;
    } else if (Kind <= 9) {
        extra = FStep * hw + hw;
        FBgFrames = (hh + hw) / FStep;
    } else if (Kind <= 11) {
        extra = FStep * hh + hh;
        FBgFrames = (hw + hh) / FStep;
    }
    // L counts palette entries: the palette size times FLength when a length is given, otherwise
    // the palette size alone. With 2 colours and no length, L=2+12=14.
    int32_t L = FUseLength ? n * FLength : n;
    L += extra;
    FLength = L;
    TColorArray colours = RepeatPalette(FPalette, L);
    // Appending extra zero entries leaves a trailing gap in the strip after the colours.
    colours.resize(colours.size() + size_t(extra), 0);
    // In the example, FFrameCount = 14 + 12 = 26.
    FFrameCount = L + extra;
    if (Kind <= 1 || Kind == 4 || Kind == 5) {
        FStrip = BuildChevronStripH(W, H, colours);
        if (Kind == 1 || Kind == 5)
            FStrip->FlipHorz();
    } else if (Kind <= 7) {
        FStrip = BuildChevronStripV(W, H, colours);
        if (Kind == 3 || Kind == 7)
            FStrip->FlipVert();
    } else if (Kind <= 9) {
        FStrip = BuildChevronStripH(hw, H, colours);
        FStrip->FlipHorz();
    } else {
        FStrip = BuildChevronStripV(W, hh, colours);
        FStrip->FlipVert();
    }
    // Kinds 4–11 add the delay before the second chevron ends: W, H, hw or hh. Kinds 0–3 add 0,
    // because the hh term is multiplied by false.
    FFrameCount += Kind == 4 || Kind == 5 ? W : Kind == 6 || Kind == 7 ? H : Kind == 8 || Kind == 9 ? hw : hh * (Kind >= 10);
    if (FBackground)
        FWork = std::make_unique<TBitmap32>(*FBackground);
}

void TRefVMove::RenderFrame(TBitmap32& Target, int32_t N)
{
    ClearCanvas();
    const int32_t W = CanvasWidth(), H = CanvasHeight();
    const int64_t M = int64_t(N) + 1;
    if (FBackground) {
        CopyBackground(FWork, *FBackground, M <= 1);
        if (M > 1 && M < FBgFrames)
            ScrollVMove(*FWork, FStep, FKind);
        if (M < FBgFrames)
            PixelDraw(*FCanvas, 0, 0, *FWork);
    }
    // The second chevron goes through a transparent scratch bitmap.
    auto second = [&](int32_t sw, int32_t sh, int64_t P, int32_t Dir, bool Horizontal) {
        auto scratch = HalfScratch(sw, sh);
        Horizontal ? FStrip->FlipHorz() : FStrip->FlipVert();
        DrawVStrip(*scratch, P, Dir);
        PixelDraw(*FCanvas, 0, 0, *scratch);
        Horizontal ? FStrip->FlipHorz() : FStrip->FlipVert();
    };
    if (FKind <= 3) {
        DrawVStrip(*FCanvas, M, FKind);
    } else if (FKind <= 5) {
        DrawVStrip(*FCanvas, M, FKind == 4 ? 0 : 1);
        // The second chevron starts W frames after the first, at position M - W.
        if (N > W)
            second(W, H, M - W, FKind == 4 ? 1 : 0, true);
    } else if (FKind <= 7) {
        DrawVStrip(*FCanvas, M, FKind == 6 ? 2 : 3);
        if (N > H)
            second(W, H, M - H, FKind == 6 ? 3 : 2, false);
    } else if (FKind <= 9) {
        DrawVStrip(*FCanvas, M, 1);
        if (N > W)
            second(CeilHalf(W), H, M - W, 0, true);
        // Kinds 8–9 draw only the left-half content; MirrorHorizontal then completes the canvas.
        MirrorHorizontal(*FCanvas, FCanvas->BoundsRect());
    } else {
        DrawVStrip(*FCanvas, M, 3);
        if (N > H)
            second(W, CeilHalf(H), M - H, 2, false);
        MirrorVertical(*FCanvas, FCanvas->BoundsRect());
    }
    TCustomAction::RenderFrame(Target, N);
}

// --------------------------------------------------------------- FillMove

void TRefFillMove::Init(int32_t Kind)
{
    FKind = Kind;
    int32_t S = Span(Kind, CanvasWidth(), CanvasHeight());
    // A zero span becomes 1, so the division and remainder in RenderFrame never divide by zero.
    S = S == 0 ? 1 : FStep > 1 ? CeilDiv(S, FStep) : S;
    FStepsPerColour = S;
}

void TRefFillMove::RenderFrame(TBitmap32& Target, int32_t N)
{
    const int32_t W = CanvasWidth(), H = CanvasHeight();
    // c is the palette index, r the progress within that colour, and d the filled depth in pixels.
    // For example, FStepsPerColour 4, FStep 2, N=6 gives c=1, r=2, d=4. N must stay below
    // FStepsPerColour times the palette size for FPalette[c] to exist.
    const int32_t c = N / FStepsPerColour, r = N % FStepsPerColour, d = r * FStep;
    // The area not yet filled shows the previous colour, or black while the first colour is
    // filling.
    FCanvas->Clear(c == 0 ? 0xFF000000 : OpaqueColor(FPalette[size_t(c - 1)]));
    const TColor32 colour = OpaqueColor(FPalette[size_t(c)]);
    auto fill = [&](int32_t l, int32_t t, int32_t rr, int32_t b) { FCanvas->FillRectS(Rect(l, t, rr, b), colour); };
    switch (FKind) {
    case 0:
        fill(W - d, 0, W, H);
        break;
    case 1:
        fill(0, 0, d, H);
        break;
    case 2:
        fill(0, H - d, W, H);
        break;
    case 3:
        fill(0, 0, W, d);
        break;
    case 4:
        // Kinds 4–7 fill one row at a time, with each row shifted one pixel from the row before,
        // so the fill front runs diagonally.
        for (int32_t i = 0; i < H; ++i)
            fill(W - d + i, H - 1 - i, W + i, H - i);
        break;
    case 5:
        for (int32_t i = 0; i < H; ++i)
            fill(W - d + i, i, W + i, i + 1);
        break;
    case 6:
        for (int32_t i = 0; i < H; ++i)
            fill(-i, H - 1 - i, d - i, H - i);
        break;
    case 7:
        for (int32_t i = 0; i < H; ++i)
            fill(-i, i, d - i, i + 1);
        break;
    }
    TCustomAction::RenderFrame(Target, N);
}

// ---------------------------------------------------------------- building

namespace {

template <class TAction>
std::unique_ptr<TActionSection> Build(int32_t Kind, const TRefParams& P, bool Repeat, bool Background)
{
    // Init is called last because it reads FPalette, FLength, FUseLength, FStep and FBackground.
    // Without repeat, SetRepeat is skipped and FStep is forced to 1.
    auto s = std::make_unique<TActionSection>();
    s->SetSize(P.Width, P.Height);
    auto a = std::make_unique<TAction>(P.Width, P.Height);
    a->FPalette = P.Palette;
    a->FLength = P.Frames;
    a->FUseLength = P.UseLength;
    if (Background)
        a->FBackground = P.Background;
    a->SetArea(P.Area);
    if (Repeat)
        a->SetRepeat(P.RepeatY, P.RepeatX, P.Step);
    else
        a->FStep = 1;
    a->Init(Kind);
    s->SetAction(std::move(a));
    return s;
}

}  // namespace

// Maps action type numbers 0, 5, 6, 7, 9 and -1 to reference classes; any other number returns
// nullptr. ColorMove and FillMove never get a background, and FillMove never repeats.
std::unique_ptr<TActionSection> BuildReference(int32_t ActionType, int32_t Kind, const TRefParams& P)
{
    switch (ActionType) {
    case 0:
        return Build<TRefMove>(Kind, P, true, true);
    case 5:
        return Build<TRefColorMove>(Kind, P, true, false);
    case 6:
        return Build<TRefDuiChengMove>(Kind, P, true, true);
    case 7:
        return Build<TRefJiaoCuo>(Kind, P, true, true);
    case 9:
        return Build<TRefVMove>(Kind, P, true, true);
    case -1:
        return Build<TRefFillMove>(Kind, P, false, false);
    }
    return nullptr;
}

}  // namespace glimora::test
