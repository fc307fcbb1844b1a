/*
 * Implements the transition catalogue and the region helpers it draws with. Each transition
 * procedure gets the display, which already shows the from-picture, and the to-picture, and draws
 * only the part of the to-picture that has come in. It does this by rectangle copies (in place,
 * scaled or offset) or by building a region that Reveal hands to DrawBitmapRegion. The geometry
 * follows ProgX and ProgY, while sweeps, blinds and fade also read Progress against the context's
 * Steps or HalfSteps, which TransitionContext keeps nonzero. TransitionProcedures lists each
 * procedure under its catalogue number and name, and FindTransitionProcedure looks a number up in
 * that list.
 */
#include "effects/transitions/PSEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/Blend.h"
#include "platform/SysUtils.h"

namespace glimora {

TTransitionContext TransitionContext(int32_t Steps, TStretchFilter Resampler)
{
    // Zero and negative counts alike become 100, so HalfSteps is then 50.
    if (Steps < 1)
        Steps = 100;
    TTransitionContext c;
    c.Steps = Steps;
    // A one-step transition never runs a procedure (0 < Progress < 1 holds
    // for no Progress); 1 keeps the sweeps clear of a division by zero.
    c.HalfSteps = std::max(Steps / 2, 1);
    c.Resampler = Resampler;
    return c;
}

// ------------------------------------------------------------ region helpers

void DrawBitmapRegion(TBitmap32& Dst, const TRect& DstRect, const TBitmap32& Src, int32_t SrcX, int32_t SrcY,
                      const TRegion& Rgn)
{
    // The source runs from (SrcX, SrcY) to its far corner and the destination is DstRect, each
    // clipped to its own bitmap.
    const TRect src = IntersectRect(TRect{SrcX, SrcY, Src.Width(), Src.Height()}, Src.BoundsRect());
    const TRect dst = IntersectRect(DstRect, Dst.BoundsRect());
    // dx and dy carry source coordinates into destination ones: with DstRect.Left 10 and SrcX 0,
    // dx is 10, so destination column 15 reads source column 5.
    const int32_t dx = DstRect.Left - SrcX, dy = DstRect.Top - SrcY;
    // Only pixels that both sides have survive, and an empty overlap returns before any region
    // work.
    const TRect r = IntersectRect(dst, OffsetRect(src, dx, dy));
    if (r.IsEmpty())
        return;
    // Rgn is applied last, so any part of it beyond the display or the source draws nothing there.
    const TRegion clipped = TRegion::FromRect(r) & Rgn;
    const bool blend = Src.DrawMode == TDrawMode::dmBlend;
    clipped.ForEachRect([&](const TRect& band) {
        const size_t n = size_t(band.Width());
        for (int32_t y = band.Top; y < band.Bottom; ++y) {
            // Each row of a band reads source row y - dy from column band.Left - dx, the same
            // offset as above.
            TColor32* d = Dst.ScanLine(y) + band.Left;
            const TColor32* s = Src.ScanLine(y - dy) + (band.Left - dx);
            // The draw mode is read once from the source; memmove also works when Dst and Src are
            // the same bitmap.
            if (blend)
                BlendLine(s, d, n);
            else
                std::memmove(d, s, n * sizeof(TColor32));
        }
    });
}

void TComplexRegion::Clear()
{
    // The bounds go back to the sentinel, so the next AddRect's min and max take that rectangle's
    // edges as they are.
    FRects.clear();
    FBounds = kNoBounds;
}

void TComplexRegion::AddRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    FRects.push_back(TRect{Left, Top, Right, Bottom});
    // Starting from kNoBounds, the first rectangle sets the box exactly: min(2147483647, 5) is 5.
    FBounds.Left = std::min(FBounds.Left, Left);
    FBounds.Top = std::min(FBounds.Top, Top);
    FBounds.Right = std::max(FBounds.Right, Right);
    FBounds.Bottom = std::max(FBounds.Bottom, Bottom);
}

std::optional<TRegion> TComplexRegion::CreateRegion() const
{
    // When rectangles were added but all are empty, a region built from none is still returned.
    if (FRects.empty())
        return std::nullopt;
    // Rectangles stored upside down or inside out cover nothing.
    std::vector<TRect> rects;
    rects.reserve(FRects.size());
    for (const TRect& r : FRects)
        if (!r.IsEmpty())
            rects.push_back(r);
    return TRegion::FromRects(rects);
}

TRegion MakePolygonRegion(const std::vector<int32_t>& Coords)
{
    std::vector<TPoint> pts;
    pts.reserve(Coords.size() / 2);
    // The test i + 1 < size stops before a lone last value without reading past the end.
    for (size_t i = 0; i + 1 < Coords.size(); i += 2)
        pts.push_back(TPoint{Coords[i], Coords[i + 1]});
    return TRegion::Polygon(pts, TPolyFillMode::pfWinding);
}

TRegion SweepRegion(int32_t CX, int32_t CY, int32_t R, double StartAngle, double EndAngle, int32_t N)
{
    if (N < 1)
        return TRegion();
    std::vector<TPoint> pts;
    pts.reserve(size_t(N) + 1);
    pts.push_back(TPoint{CX, CY});
    // The end angle itself is never reached: with N 4 from 0 to pi, the points lie at 0, pi/4,
    // pi/2 and 3pi/4.
    for (int32_t k = 0; k < N; ++k) {
        const double a = StartAngle + k * (EndAngle - StartAngle) / N;
        pts.push_back(TPoint{int32_t(CX + Round(R * std::cos(a))), int32_t(CY + Round(R * std::sin(a)))});
    }
    return TRegion::Polygon(pts, TPolyFillMode::pfWinding);
}

namespace {

// Halves toward zero, negative values too.
constexpr int32_t Half(int32_t v) { return v / 2; }

using TCtx = TTransitionContext;

// Scaled copy of the to-picture's rectangle S into the display's D.
void Copy(TBitmap32& D, const TBitmap32& I, const TRect& To, const TRect& From, const TCtx& c)
{
    // The context's filter decides between nearest and linear scaling whenever To and From differ
    // in size.
    D.Draw(To, From, I, c.Resampler);
}

// The same rectangle on both sides gives an unscaled reveal of the to-picture in place.
void CopySame(TBitmap32& D, const TBitmap32& I, const TRect& R, const TCtx& c) { Copy(D, I, R, R, c); }

// The whole to-picture is squeezed into R, so the picture grows as R grows.
void Fit(TBitmap32& D, const TBitmap32& I, const TRect& R, const TCtx& c) { Copy(D, I, R, I.BoundsRect(), c); }

// An unscaled draw with the picture's corner at (X, Y); the context's filter plays no part.
void At(TBitmap32& D, const TBitmap32& I, int32_t X, int32_t Y) { D.Draw(X, Y, I); }

void Reveal(TBitmap32& D, const TBitmap32& I, int32_t W, int32_t H, const TRegion& R)
{
    // The region is clipped to the W x H box at the origin, with source and display aligned pixel
    // for pixel.
    DrawBitmapRegion(D, TRect{0, 0, W, H}, I, 0, 0, R);
}

TRegion Triangle(TPoint A, TPoint B, TPoint C)
{
    const TPoint p[3] = {A, B, C};
    // With winding fill, the order of the points does not change what is covered.
    return TRegion::Polygon(p, 3, TPolyFillMode::pfWinding);
}

TRegion Quad(TPoint A, TPoint B, TPoint C, TPoint E)
{
    const TPoint p[4] = {A, B, C, E};
    return TRegion::Polygon(p, 4, TPolyFillMode::pfWinding);
}

// Every procedure gets the full TTransitionProc signature so it can stand in the table, and each
// reads only some parameters.
#define TRANSITION(name)                                                                                              \
    void name([[maybe_unused]] TBitmap32& D, [[maybe_unused]] const TBitmap32& I, [[maybe_unused]] int32_t W,        \
              [[maybe_unused]] int32_t H, [[maybe_unused]] int32_t X, [[maybe_unused]] int32_t Y,                    \
              [[maybe_unused]] int32_t P, [[maybe_unused]] const TCtx& c)

// ---------------------------------------------------------- rectangle moves

TRANSITION(SlideInFromRight) { Copy(D, I, Rect(W - X, 0, 2 * W - X, H), Rect(0, 0, W, H), c); }
// The whole picture sits at X - W..X: with W 100 and X 30 that is -70..30, so its right 30 columns
// show at the left edge.
TRANSITION(SlideInFromLeft) { Copy(D, I, Rect(X - W, 0, X, H), Rect(0, 0, W, H), c); }
TRANSITION(RevealFromLeft) { CopySame(D, I, Rect(0, 0, X, H), c); }
TRANSITION(RevealFromRight) { CopySame(D, I, Rect(W - X, 0, W, H), c); }
// The strip is X wide and centred: W 100 and X 30 give columns 35..65.
TRANSITION(RevealOutFromMiddle) { CopySame(D, I, Rect(Half(W - X), 0, Half(W - X) + X, H), c); }
TRANSITION(RevealInFromSides)
{
    // Two strips of Half(X) each grow in from the edges and meet in the middle at X = W.
    CopySame(D, I, Rect(0, 0, Half(X), H), c);
    CopySame(D, I, Rect(W - Half(X), 0, W, H), c);
}
// The picture is offset by H - Y, so its top row reaches the display's top at Y = H.
TRANSITION(SlideInFromBottom) { At(D, I, 0, H - Y); }
TRANSITION(SlideInFromTop) { At(D, I, 0, Y - H); }
TRANSITION(RevealFromTop) { CopySame(D, I, Rect(0, 0, W, Y), c); }
TRANSITION(RevealFromBottom) { CopySame(D, I, Rect(0, H - Y, W, H), c); }
TRANSITION(RevealFromMiddleHoriz) { CopySame(D, I, Rect(0, Half(H - Y), W, Half(H - Y) + Y), c); }
TRANSITION(SlideInFromTopBottom)
{
    CopySame(D, I, Rect(0, 0, W, Half(Y)), c);
    CopySame(D, I, Rect(0, H - Half(Y), W, H), c);
}
// Fit scales the whole picture into the growing corner rectangle rather than revealing part of it.
TRANSITION(ExpandFromBottomRight) { Fit(D, I, Rect(W - X, H - Y, W, H), c); }
TRANSITION(ExpandFromTopRight) { Fit(D, I, Rect(W - X, 0, W, Y), c); }
TRANSITION(ExpandFromTopLeft) { Fit(D, I, Rect(0, 0, X, Y), c); }
TRANSITION(ExpandFromBottomLeft) { Fit(D, I, Rect(0, H - Y, X, H), c); }
// The picture moves along both axes at once, starting wholly below and to the right of the
// display.
TRANSITION(SlideInFromBottomRight) { At(D, I, W - X, H - Y); }
TRANSITION(SlideInFromTopRight) { At(D, I, W - X, Y - H); }
TRANSITION(SlideInFromTopLeft) { At(D, I, X - W, Y - H); }
TRANSITION(SlideInFromBottomLeft) { At(D, I, X - W, H - Y); }
TRANSITION(RevealFromTopLeft) { CopySame(D, I, Rect(0, 0, X, Y), c); }
TRANSITION(RevealFromBottomLeft) { CopySame(D, I, Rect(0, H - Y, X, H), c); }
TRANSITION(RevealFromBottomRight) { CopySame(D, I, Rect(W - X, H - Y, W, H), c); }
TRANSITION(RevealFromTopRight) { CopySame(D, I, Rect(W - X, 0, W, Y), c); }
TRANSITION(ExpandOutFromCentre)
{
    // The whole picture is scaled into an X by Y box centred on the display.
    Copy(D, I, Rect(Half(W - X), Half(H - Y), Half(W - X) + X, Half(H - Y) + Y), Rect(0, 0, W, H), c);
}
TRANSITION(RevealOutFromCentre)
{
    CopySame(D, I, Rect(Half(W - X), Half(H - Y), Half(W - X) + X, Half(H - Y) + Y), c);
}
TRANSITION(RevealInToCentre)
{
    // The frame between the display's edge and an inner box inset by Half(X) and Half(Y) on each
    // side.
    Reveal(D, I, W, H, TRegion::FromRect(0, 0, W, H) - TRegion::FromRect(Half(X), Half(Y), W - Half(X), H - Half(Y)));
}
TRANSITION(QuartersRevealInToMiddle)
{
    // Each corner block is Half(X) by Half(Y), so the four blocks reach the middle together.
    const int32_t a = Half(X), b = Half(Y);
    CopySame(D, I, Rect(0, 0, a, b), c);
    CopySame(D, I, Rect(0, H - b, a, H), c);
    CopySame(D, I, Rect(W - a, H - b, W, H), c);
    CopySame(D, I, Rect(W - a, 0, W, b), c);
}

// The to-picture as a widening cross: all of it, less the four corners
// that still show the from-picture.
TRANSITION(CrossExpand)
{
    // The corners still showing the from-picture are Half(W - X) by Half(H - Y): W 100 and X 60
    // give corners 20 pixels wide.
    const int32_t a = Half(W - X), b = Half(H - Y);
    const TRect corners[4] = {Rect(0, 0, a, b), Rect(0, H - b, a, H), Rect(W - a, H - b, W, H), Rect(W - a, 0, W, b)};
    TRegion keep;
    // Empty corners are left out, and once all four are empty the whole display is drawn.
    for (const TRect& r : corners)
        if (!r.IsEmpty())
            keep = keep | TRegion::FromRect(r);
    // whole covers D's bounds, not just W x H, so the cross reaches every pixel the display has.
    const TRegion whole = TRegion::FromRect(D.BoundsRect());
    DrawBitmapRegion(D, D.BoundsRect(), I, 0, 0, keep.IsEmpty() ? whole : whole - keep);
}

// ------------------------------------------------------------ shaped reveals

TRANSITION(EllipticRevealOut)
{
    const int32_t cx = Half(W), cy = Half(H);
    // The box has half-sizes X and Y around the centre, with rounding values of 9/5 of X and Y,
    // nine tenths of its width and height. As X runs to W, the box grows to twice the display.
    Reveal(D, I, W, H, TRegion::RoundRect(cx - X, cy - Y, cx + X, cy + Y, 9 * X / 5, 9 * Y / 5));
}
TRANSITION(EllipticRevealIn)
{
    const int32_t cx = Half(W), cy = Half(H);
    // XOR with the display keeps what lies outside the shrinking rounded box, which spans X -
    // cx..3cx - X: twice the display at X 0. Box parts beyond the display that the XOR adds are
    // clipped away by Reveal.
    Reveal(D, I, W, H,
           TRegion::FromRect(0, 0, W, H) ^
               TRegion::RoundRect(X - cx, Y - cy, 3 * cx - X, 3 * cy - Y, 9 * (W - X) / 5, 9 * (H - Y) / 5));
}
// Legs of 2X and 2Y put the hypotenuse through the far corner only at X = W and Y = H, so the
// display is half covered at half progress.
TRANSITION(DiagonalFromTopLeft) { Reveal(D, I, W, H, Triangle({0, 0}, {2 * X, 0}, {0, 2 * Y})); }
TRANSITION(DiagonalFromTopRight) { Reveal(D, I, W, H, Triangle({W, 0}, {W - 2 * X, 0}, {W, 2 * Y})); }
TRANSITION(DiagonalFromBottomLeft) { Reveal(D, I, W, H, Triangle({0, H}, {2 * X, H}, {0, H - 2 * Y})); }
TRANSITION(DiagonalFromBottomRight) { Reveal(D, I, W, H, Triangle({W, H}, {W - 2 * X, H}, {W, H - 2 * Y})); }
TRANSITION(StarburstClockwise)
{
    // Four blades from the centre each run along one edge from a corner: top to the right, right
    // edge down, bottom to the left, left edge up, which turns clockwise with y downwards.
    const TPoint C{Half(W), Half(H)};
    Reveal(D, I, W, H,
           Triangle(C, {0, 0}, {X, 0}) | Triangle(C, {0, H}, {0, H - Y}) | Triangle(C, {W, H}, {W - X, H}) |
               Triangle(C, {W, 0}, {W, Y}));
}
TRANSITION(StarburstAnticlockwise)
{
    // The blades start at the same corners as the clockwise ones but run along the other edge that
    // meets there.
    const TPoint C{Half(W), Half(H)};
    Reveal(D, I, W, H,
           Triangle(C, {0, 0}, {0, Y}) | Triangle(C, {0, H}, {X, H}) | Triangle(C, {W, H}, {W, H - Y}) |
               Triangle(C, {W, 0}, {W - X, 0}));
}
TRANSITION(DiamondOut)
{
    const int32_t cx = Half(W), cy = Half(H);
    // A display corner is inside once cx/X + cy/Y is at most 1, which holds only at X = W and Y =
    // H.
    Reveal(D, I, W, H, Quad({cx - X, cy}, {cx, cy - Y}, {cx + X, cy}, {cx, cy + Y}));
}
TRANSITION(DiamondIn)
{
    const int32_t cx = Half(W), cy = Half(H);
    // The half-diagonals are 2cx - X and 2cy - Y, about W and H at X 0 and nothing at full
    // progress; the XOR keeps the outside, as in EllipticRevealIn.
    Reveal(D, I, W, H,
           TRegion::FromRect(0, 0, W, H) ^ Quad({X - cx, cy}, {cx, Y - cy}, {3 * cx - X, cy}, {cx, 3 * cy - Y}));
}

// ------------------------------------------------------------------- sweeps

TRegion Sweep(int32_t W, int32_t H, int32_t P, const TCtx& c, double Turn)
{
    const int32_t cx = Half(W), cy = Half(H);
    // The radius is rounded up to the centre's distance from a corner, so the circle passes
    // through or beyond every display corner.
    const int32_t r = int32_t(std::ceil(std::hypot(double(cx), double(cy))));
    const double top = -std::numbers::pi / 2;
    // The pie starts straight up and ends Turn x P x pi / HalfSteps further on, with P points on
    // the arc. With Steps 200 and P 50 it ends a quarter turn on, its points at k pi/100 for k
    // 0..49. A Turn of -1 makes the angles fall, which turns anticlockwise.
    return SweepRegion(cx, cy, r, top, Turn * P * std::numbers::pi / c.HalfSteps + top, P);
}
TRANSITION(SweepClockwise) { Reveal(D, I, W, H, Sweep(W, H, P, c, 1)); }
TRANSITION(SweepAnticlockwise) { Reveal(D, I, W, H, Sweep(W, H, P, c, -1)); }

// Two fans from the centre that run along the top and bottom edges, then
// on down the right edge and up the left one.
TRANSITION(HalfTurnClockwise)
{
    // A W of 0 or below returns before MulDiv divides by W.
    if (W <= 0)
        return;
    const TPoint C{Half(W), Half(H)};
    // m is the run along the edges, (W + H) x X / W, reaching W + H at X = W, and k caps the part
    // along top and bottom at W. W 100, H 50 and X 80 give m 120, k 100 and a right-edge blade
    // down to y 20.
    const int32_t m = MulDiv(W + H, X, W), k = std::min(m, W);
    TRegion r = Triangle(C, {0, 0}, {k, 0}) | Triangle(C, {W, H}, {W - k, H});
    if (m > W)
        r = r | Triangle(C, {W, 0}, {W, m - W}) | Triangle(C, {0, H}, {0, H - (m - W)});
    Reveal(D, I, W, H, r);
}
TRANSITION(HalfTurnAnticlockwise)
{
    if (W <= 0)
        return;
    const TPoint C{Half(W), Half(H)};
    // Here the first leg is the vertical edges, capped at H: up the right edge from the bottom and
    // down the left edge from the top.
    const int32_t m = MulDiv(W + H, X, W), k = std::min(m, H);
    TRegion r = Triangle(C, {W, H}, {W, H - k}) | Triangle(C, {0, 0}, {0, k});
    // W 100, H 50 and X 80 give m 120, a top blade from W leftward to x 30, and a bottom blade
    // from 0 to x 70.
    if (m > H)
        r = r | Triangle(C, {W, 0}, {W + H - m, 0}) | Triangle(C, {0, H}, {m - H, H});
    Reveal(D, I, W, H, r);
}

// ------------------------------------------------------------------- blinds

void Blinds(TBitmap32& D, const TBitmap32& I, int32_t W, int32_t H, int32_t P, const TCtx& c, bool Vertical)
{
    const int32_t len = Vertical ? W : H;
    // s is half a period, and each stripe opens to 2d around its middle. W 390, Steps 200 and P
    // 100 give s 10 and d 5, so stripes cover 5..15, 25..35 and so on, half of every 20-pixel
    // period.
    const int32_t s = len / 40 + 1, d = MulDiv(s, P, c.Steps);
    TComplexRegion list;
    // The last stripe's middle can reach len or beyond, and Reveal clips what lies outside.
    for (int32_t at = 0; at < len; at += 2 * s) {
        const int32_t mid = at + s;
        if (Vertical)
            list.AddRect(mid - d, 0, mid + d, H);
        else
            list.AddRect(0, mid - d, W, mid + d);
    }
    // No region comes back only when len is 0 or below; at d 0 every stripe is empty and
    // CreateRegion drops it.
    if (auto r = list.CreateRegion())
        Reveal(D, I, W, H, *r);
}
TRANSITION(BlindVertically) { Blinds(D, I, W, H, P, c, true); }
TRANSITION(BlindHorizontally) { Blinds(D, I, W, H, P, c, false); }

// --------------------------------------------------------------------- fade

// Blue, green and red move towards the to-picture by P / Steps in 1/256
// steps, rounded down; alpha stays. Each picture is walked by its own rows.
TRANSITION(Fade)
{
    // a runs from 0 to 256 as P runs from 0 to Steps, and 128 moves each channel halfway.
    const int32_t a = MulDiv(256, P, c.Steps);
    // The walk is limited to what both bitmaps and the W x H box hold.
    const int32_t w = std::min({W, D.Width(), I.Width()}), h = std::min({H, D.Height(), I.Height()});
    for (int32_t y = 0; y < h; ++y) {
        TColor32* d = D.ScanLine(y);
        const TColor32* s = I.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 dp = d[x], sp = s[x];
            // Alpha is taken from the display pixel and never blended.
            TColor32 out = dp & 0xFF000000;
            for (int shift = 0; shift < 24; shift += 8) {
                // dc 100, sc 200 and a 128 give 100 + (12800 >> 8) = 150; dc 200 and sc 100 give
                // 150 too. For a from 0 to 256 the result lies between dc and sc, so it fits its
                // byte.
                const int32_t dc = int32_t((dp >> shift) & 0xFF), sc = int32_t((sp >> shift) & 0xFF);
                // An arithmetic shift rounds down, below zero too.
                out |= TColor32(dc + (((sc - dc) * a) >> 8)) << shift;
            }
            d[x] = out;
        }
    }
}

#undef TRANSITION

}  // namespace

const std::vector<TTransitionProcedure>& TransitionProcedures()
{
    // A function-local static, built on the first call and shared by every later caller. The
    // numbers ascend with gaps, and a number not listed has no procedure.
    static const std::vector<TTransitionProcedure> table = {
        {2, "Slide in from right", SlideInFromRight},
        {3, "Slide in from left", SlideInFromLeft},
        {4, "Reveal from left", RevealFromLeft},
        {5, "Reveal from right", RevealFromRight},
        {10, "Reveal out from middle", RevealOutFromMiddle},
        {11, "Reveal in from sides", RevealInFromSides},
        {19, "Slide in from bottom", SlideInFromBottom},
        {20, "Slide in from top", SlideInFromTop},
        {21, "Reveal from top", RevealFromTop},
        {22, "Reveal from bottom", RevealFromBottom},
        {27, "Reveal from middle (horiz)", RevealFromMiddleHoriz},
        {28, "Slide in from top / bottom", SlideInFromTopBottom},
        {34, "Expand from bottom right", ExpandFromBottomRight},
        {35, "Expand from top right", ExpandFromTopRight},
        {36, "Expand from top left", ExpandFromTopLeft},
        {37, "Expand from bottom left", ExpandFromBottomLeft},
        {38, "Slide in from bottom right", SlideInFromBottomRight},
        {39, "Slide in from top right", SlideInFromTopRight},
        {40, "Slide in from top left", SlideInFromTopLeft},
        {41, "Slide in from bottom left", SlideInFromBottomLeft},
        {42, "Reveal from top left", RevealFromTopLeft},
        {43, "Reveal from bottom left", RevealFromBottomLeft},
        {44, "Reveal from bottom right", RevealFromBottomRight},
        {45, "Reveal from top right", RevealFromTopRight},
        {51, "Expand out from centre", ExpandOutFromCentre},
        {52, "Reveal out from centre", RevealOutFromCentre},
        {53, "Reveal in to centre", RevealInToCentre},
        {54, "Quarters Reveal in to middle", QuartersRevealInToMiddle},
        {83, "Elliptic reveal out from centre", EllipticRevealOut},
        {84, "Elliptic reveal in to centre", EllipticRevealIn},
        {109, "Reveal diagonal from top left", DiagonalFromTopLeft},
        {110, "Reveal diagonal from top right", DiagonalFromTopRight},
        {111, "Reveal diagonal from bottom left", DiagonalFromBottomLeft},
        {112, "Reveal diagonal from bottom right", DiagonalFromBottomRight},
        {115, "Starburst clockwise from center", StarburstClockwise},
        {116, "Starburst anticlockwise from center", StarburstAnticlockwise},
        {118, "Fade", Fade},
        {136, "Blind vertically", BlindVertically},
        {137, "Blind horizontally", BlindHorizontally},
        {143, "Sweep clockwise", SweepClockwise},
        {144, "Sweep anticlockwise", SweepAnticlockwise},
        {164, "Reveal diamond out from centre", DiamondOut},
        {165, "Reveal diamond in to centre", DiamondIn},
        {172, "十字展开", CrossExpand},
        {173, "正时针180度", HalfTurnClockwise},
        {174, "逆时针180度", HalfTurnAnticlockwise},
    };
    return table;
}

TTransitionProc FindTransitionProcedure(int32_t Number)
{
    // A linear search over the table, in which the first entry with the number wins.
    for (const TTransitionProcedure& p : TransitionProcedures())
        if (p.Number == Number)
            return p.Proc;
    return nullptr;
}

}  // namespace glimora
