// TZqLEDChipTool: the output run's renderer, from the sections of a scene to
// every controller's frame records, with the fade-in and fade-out ramps.
#include <algorithm>
#include <limits>

#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

int32_t Saturate32(int64_t Value)
{
    return int32_t(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// (A x B) / C rounded to nearest, halves away from zero, as MulDiv rounds;
// wide enough that no argument of a frame index or percentage overflows.
int64_t MulDivRound(int64_t A, int64_t B, int64_t C)
{
    const __int128 p = __int128(A) * B;
    const bool negative = (p < 0) != (C < 0);
    const __int128 up = p < 0 ? -p : p;
    const __int128 uc = C < 0 ? -__int128(C) : __int128(C);
    const __int128 q = (up + uc / 2) / uc;
    return int64_t(negative ? -q : q);
}

// The colour scale indexes a table by the level, so it never leaves 0..255.
int32_t ClampLevel(int64_t Level) { return int32_t(std::clamp<int64_t>(Level, 0, 255)); }

}  // namespace

TZqLEDChipTool::~TZqLEDChipTool() { FFrameSource = nullptr; }

void TZqLEDChipTool::SetCurveBytes(uint32_t Value)
{
    FCurveGamma = uint8_t(Value);
    FCurveLow = uint8_t(Value >> 8);
    FCurveHigh = uint8_t(Value >> 16);
}

void TZqLEDChipTool::ApplyToControllers(TLEDControlHelper& Root)
{
    for (int32_t i = 0; i < Root.ControllerCount(); ++i) {
        TLEDControl* c = Root.Controllers(i);
        c->FInvert = FInvert;
        c->ApplyPinMapToPorts();
    }
}

void TZqLEDChipTool::Prepare(TLEDControlHelper& Root, const TSectionArray& Sections)
{
    for (size_t s = 0; s < Sections.size(); ++s)
        if (Sections[s] == nullptr)
            throw EInvalidOperation(Format("Section %d handed to the chip renderer is missing", {s}));
    FSections = Sections;
    for (TSection* s : FSections)
        s->Changed();
    const size_t n = FSections.size();
    FBitmaps.clear();
    FBitmapView.clear();
    for (size_t s = 0; s < n; ++s) {
        FBitmaps.push_back(std::make_unique<TBitmap32>());
        FBitmapView.push_back(FBitmaps.back().get());
    }
    FFrames.assign(n, nullptr);
    FKinds.resize(n);
    FExtra.resize(n);
    for (size_t s = 0; s < n; ++s) {
        FKinds[s] = FSections[s]->PixelType;
        const TFrameDataLayer* layer = FSections[s]->Owner;
        FExtra[s] = layer != nullptr ? layer->ChannelOrder[0] : 0;
    }
    FFilled = false;
    ApplyToControllers(Root);
}

void TZqLEDChipTool::SetFade(int32_t Fade, int32_t Frames, int32_t StartBrightness)
{
    FFadeOn = Fade > 0;
    int64_t fadeIn = std::min<int64_t>(int64_t(Frames) - 1, Fade);
    int64_t fadeOut = int64_t(Frames) - fadeIn - 1;
    int64_t ramp = Fade;
    if (fadeOut < fadeIn) {
        // The two ramps would overlap: each takes half.
        fadeIn /= 2;
        ramp = fadeIn;
        fadeOut = int64_t(Frames) - fadeIn - 1;
    }
    FFadeInEnd = Saturate32(fadeIn);
    FFadeOutStart = Saturate32(fadeOut);
    FRampLength = Saturate32(ramp);
    FStartBrightness = StartBrightness;
    FFilled = false;
}

int32_t TZqLEDChipTool::FadeInLevel(int32_t FrameIndex) const
{
    if (!(FrameIndex < FFadeInEnd))
        return -1;
    // A ramp of no frames has nothing to climb: full brightness.
    if (FRampLength == 0)
        return 255;
    const int64_t percent =
        MulDivRound(FrameIndex, int64_t(100) - FStartBrightness, FRampLength) + FStartBrightness;
    return ClampLevel(MulDivRound(percent, 255, 100));
}

int32_t TZqLEDChipTool::FadeOutLevel(int32_t FrameIndex) const
{
    if (!(FrameIndex >= FFadeOutStart))
        return -1;
    if (FRampLength == 0)
        return 255;
    const int64_t percent =
        MulDivRound(int64_t(FrameIndex) - FFadeOutStart, int64_t(100) - FStartBrightness, FRampLength);
    return ClampLevel(255 - MulDivRound(percent, 255, 100));
}

void TZqLEDChipTool::ScaleBitmaps(int32_t Level)
{
    const uint32_t l = uint32_t(ClampLevel(Level));
    for (auto& b : FBitmaps) {
        TColor32* p = b->Bits();
        const size_t n = size_t(b->Width()) * size_t(b->Height());
        // Two channels a multiply: each 8 x 8-bit product stays inside its
        // 16-bit lane, so the lanes never carry into each other.
        for (size_t i = 0; i < n; ++i) {
            const uint32_t c = p[i];
            const uint32_t rb = (((c & 0x00FF00FFu) * l) >> 8) & 0x00FF00FFu;
            const uint32_t ag = (((c >> 8) & 0x00FF00FFu) * l) & 0xFF00FF00u;
            p[i] = rb | ag;
        }
    }
}

void TZqLEDChipTool::ScaleFrame(int32_t Level)
{
    ScaleBitmaps(Level);
    // The bitmaps no longer hold the frame as a render would leave it.
    FFilled = false;
}

void TZqLEDChipTool::FillBitmaps(int32_t FrameIndex)
{
    if (FFilled && FFilledFrame == FrameIndex)
        return;
    FFilled = false;
    for (size_t s = 0; s < FSections.size(); ++s) {
        TFrameData* frame = FSections[s]->GetFrame(FrameIndex);
        FFrames[s] = frame;
        if (frame != nullptr)
            FrameDataToBitmap32(*FBitmaps[s], *frame);
        else
            FBitmaps[s]->SetSize(0, 0);  // reads black
    }
    if (FFadeOn) {
        const int32_t in = FadeInLevel(FrameIndex);
        if (in >= 0)
            ScaleBitmaps(in);
        const int32_t out = FadeOutLevel(FrameIndex);
        if (out >= 0)
            ScaleBitmaps(out);
    }
    FFilledFrame = FrameIndex;
    FFilled = true;
}

void TZqLEDChipTool::RenderFrame(TLEDControl* Controller, TStream& Stream, int32_t FrameIndex)
{
    if (Controller == nullptr)
        throw EInvalidOperation("The chip renderer has no controller to render");
    // The frames first: a frame index a section does not have fails before
    // any port is touched.
    FillBitmaps(FrameIndex);
    if (FCurve == nullptr || !FCurve->Matches(FCurveGamma, FCurveLow, FCurveHigh))
        FCurve = TCurveTable::Build(FCurveGamma, FCurveLow, FCurveHigh);
    if (TComList* coms = Controller->GetComs())
        for (TCom* c : *coms) {
            c->FCurveGamma = FCurveGamma;
            c->FCurveLow = FCurveLow;
            c->FCurveHigh = FCurveHigh;
            if (c->FSharedCurve != FCurve)
                c->FSharedCurve = FCurve;
        }
    Controller->FExactSampling = FExactSampling;
    Controller->EncodeSectionsExact(FBitmapView, FKinds, FExtra, Stream);
}

void TZqLEDChipTool::Reset(TLEDControlHelper& Root)
{
    FSections.clear();
    FBitmaps.clear();
    FBitmapView.clear();
    FFrames.clear();
    FExtra.clear();
    FKinds.clear();
    FFilled = false;
    ApplyToControllers(Root);
}

void TZqLEDChipTool::BindController(TStream& Stream)
{
    if (FController == nullptr)
        throw EInvalidOperation("The chip renderer has no controller to bind");
    FController->FFrameSource = FFrameSource;
    FController->FInvert = FInvert;
    FController->ApplyPinMapToPorts();
    FController->EncodeAllFrames(Stream);
}

}  // namespace glimora
