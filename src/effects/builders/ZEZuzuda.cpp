/*
 * Holds the shared integer and palette helpers, the base effect that tiles its canvas over its
 * area, and the section that renders an effect's frames on demand. The canvas is one tile, the
 * area divided by the repeat counts and rounded up. RenderFrame draws that tile FRepeatX by
 * FRepeatY times, clipped to the area. TActionSection renders each requested frame into one
 * bitmap, converts it into its single frame and returns it; Repeat clones rendered frames into a
 * store that the repeat section keeps alive.
 */
#include <algorithm>
#include <chrono>

#include "effects/builders/ZEZuzuda.h"

namespace glimora {

// ------------------------------------------------------------ shared helpers

int32_t CeilDiv(int32_t A, int32_t B)
{
    if (B <= 0)
        return 0;
    // Adds one when there is a remainder, so 7 and 2 give 3 + 1 = 4.
    return A / B + (A % B != 0 ? 1 : 0);
}

int32_t CeilHalf(int32_t A) { return CeilDiv(A, 2); }

int32_t RoundPeriod(int32_t Span, int32_t ColourCount)
{
    const int64_t n = std::max(ColourCount, 0);
    // Example: Span 10 with 3 colours gives m = 10, doubled to 20, rounded up to 21. A single
    // colour returns max(Span, 1) without doubling, and no colours return twice Span. Working in
    // 64 bits keeps the doubling from overflowing before the clamp.
    int64_t m = std::max<int64_t>(Span, n);
    if (n == 1)
        return int32_t(m);
    m *= 2;
    if (n != 0)
        m = (m + n - 1) / n * n;
    return int32_t(std::min<int64_t>(m, INT32_MAX));
}

TColorArray RepeatPalette(const TColorArray& Palette, int32_t Count)
{
    TColorArray r;
    if (Count < 1 || Palette.empty())
        return r;
    r.resize(size_t(Count));
    // The index wraps, so Count 5 over 2 colours gives A B A B A.
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = Palette[i % Palette.size()];
    return r;
}

std::vector<TPoint> RegionToPoints(const TRegion& Region)
{
    std::vector<TPoint> points;
    Region.ForEachRect([&](const TRect& r) {
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x)
                points.push_back(TPoint{x, y});
    });
    return points;
}

// ------------------------------------------------------------- base effect

TCustomAction::TCustomAction(int32_t AWidth, int32_t AHeight) : FCanvas(std::make_unique<TBitmap32>())
{
    // The repeat counts still have their defaults of 1 here, so the canvas starts at the full
    // frame size.
    FCanvas->SetSize(CeilDiv(AWidth, FRepeatX), CeilDiv(AHeight, FRepeatY));
    FArea = TRect{0, 0, FCanvas->Width(), FCanvas->Height()};
    // The clock count is cut to 32 bits, so each action made at a different moment gets its own
    // sequence.
    SetRandSeed(int32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
}

TCustomAction::~TCustomAction() = default;

int32_t TCustomAction::FrameCount() { return 0; }

void TCustomAction::RenderFrame(TBitmap32& Target, int32_t)
{
    const int32_t w = FCanvas->Width(), h = FCanvas->Height();
    // The clip stops overhanging tiles at the edge: width 10 with 3 repeats gives tiles of 4 at 0,
    // 4 and 8, and the last is cut at 10.
    Target.SetClipRect(FArea);
    int32_t y = FArea.Top;
    for (int32_t row = 0; row < FRepeatY; ++row, y += h) {
        int32_t x = FArea.Left;
        for (int32_t col = 0; col < FRepeatX; ++col, x += w)
            Target.Draw(x, y, *FCanvas);
    }
    Target.ResetClipRect();
}

void TCustomAction::SetArea(const TRect& R)
{
    if (R.IsEmpty())
        return;
    const TRect a = IntersectRect(R, FArea);
    if (a.IsEmpty())
        return;
    FArea = a;
    FCanvas->SetSize(CeilDiv(a.Width(), FRepeatX), CeilDiv(a.Height(), FRepeatY));
}

void TCustomAction::SetRepeat(int32_t RepeatY, int32_t RepeatX, int32_t Step)
{
    FRepeatY = std::max(RepeatY, 1);
    FRepeatX = std::max(RepeatX, 1);
    FStep = std::max(Step, 1);
    // This divides the canvas's present size, not the area, while a later SetArea sizes again from
    // the area.
    FCanvas->SetSize(CeilDiv(FCanvas->Width(), FRepeatX), CeilDiv(FCanvas->Height(), FRepeatY));
}

void TCustomAction::ClearCanvas() { FCanvas->Clear(0xFF000000); }

void TCustomAction::FreeBackground() { FBackground.reset(); }

void TCustomAction::SetRandSeed(int32_t Seed)
{
    FRandSeed = Seed;
    // The seed is kept apart from the state so RestartRandom can replay the same numbers.
    FRandState = Seed;
}

int32_t TCustomAction::Random(int32_t Range) { return RandomFrom(FRandState, Range); }

// ----------------------------------------------------------- effect section

namespace {

// The frames of a repeat over rendered copies: the copies live in Store and
// the repeat only lists them, as every repeat does, so emptying it first and
// freeing its items both leave each copy freed once.
class TRenderedRepeat : public TSection {
public:
    TRenderedRepeat(std::unique_ptr<TSection> AStore, int Times, bool Reverse) : Store(std::move(AStore))
    {
        std::unique_ptr<TSection> listed(Store->Repeat(Times, Reverse));
        InsertList(0, listed.get());
        // Emptying the temporary list stops its destruction from freeing the copies that were just
        // inserted.
        listed->Clear();
        if (Count() > 0) {
            ShareItemsWith(Store.get());
            ShareItemsWith(this);
        }
    }
    ~TRenderedRepeat() override { Clear(); }

private:
    std::unique_ptr<TSection> Store;
};

}  // namespace

TActionSection::TActionSection()
    : FFrame(std::make_unique<TFrameData>(1, 1)), FRenderBitmap(std::make_unique<TBitmap32>())
{
}

TActionSection::~TActionSection() = default;

void TActionSection::SetSize(int32_t Width, int32_t Height)
{
    FFrame->SetSize(Width, Height);
    FRenderBitmap->SetSize(Width, Height);
    SetFrameSize(Width, Height);
}

void TActionSection::SetAction(std::unique_ptr<TCustomAction> Action)
{
    FAction = std::move(Action);
    // A negative frame count is reported as no frames.
    SetViewCount(FAction ? std::max(FAction->FrameCount(), 0) : 0);
}

TFrameData* TActionSection::GetFrame(int Index)
{
    if (FAction) {
        // The bitmap is cleared to opaque black so pixels outside the area don't keep the previous
        // frame's colours.
        FRenderBitmap->Clear(0xFF000000);
        FAction->RenderFrame(*FRenderBitmap, Index);
        Bitmap32ToFrameData(*FRenderBitmap, *FFrame);
    }
    // Without an action, the frame is returned unchanged from its last contents.
    return FFrame.get();
}

void TActionSection::PutFrame(int, TFrameData*) {}

TSection* TActionSection::Repeat(int Times, bool Reverse)
{
    auto store = std::make_unique<TSection>();
    if (Times > 0)
        for (int i = 0; i < Count(); ++i)
            store->AddFrame(GetFrame(i)->Clone());
    return new TRenderedRepeat(std::move(store), Times, Reverse);
}

void TActionSection::ClearCanvas()
{
    if (FAction)
        FAction->ClearCanvas();
}

// The action is kept, so calling SetAction again restores the count.
void TActionSection::ClearCount() { SetViewCount(0); }

}  // namespace glimora
