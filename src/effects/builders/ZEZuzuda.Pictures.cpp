// The slideshow and the clip player.
#include <algorithm>

#include "data/block_store/BlockFile.h"
#include "data/frames/FrameDataStreams.h"
#include "effects/builders/ZEZuzuda.Build.h"

namespace glimora {

// ---------------------------------------------------------------- slideshow

void TPicAction::Init(int32_t Index)
{
    FKind = Index;
    FEffect = std::make_unique<TBitmapEffect>();
    // FLength is the number of frames per picture and the divisor in RenderFrame, so it falls back
    // to 100 when it is below 1.
    if (FLength < 1)
        FLength = 100;
    const int32_t f = FLength;
    FEffect->SetIncrement(1);
    FEffect->SetSteps(f);
    // With zero or one picture the show lasts one length; otherwise each picture gets its own, so
    // 3 pictures of 100 frames give 300.
    const int64_t total = FPictures.size() < 2 ? f : int64_t(FPictures.size()) * f;
    FFrameCount = int32_t(std::min<int64_t>(total, INT32_MAX));
    FEffect->SetSize(CanvasWidth(), CanvasHeight());
    FEffect->SetResample(true);
    // Below 1 a random transition is chosen; from 1 to TransitionCount that transition is set;
    // above that none is set.
    if (Index < 1)
        FEffect->RandomEffect([this](int32_t n) { return Random(n); });
    else if (Index <= TransitionCount)
        FEffect->SetEffect(uint8_t(Index));
    // -1 means no picture is loaded yet, so the next frame loads one.
    FCurrent = -1;
}

void TPicAction::Reset()
{
    FCurrent = -1;
    if (FEffect)
        FEffect->ClearPicture();
}

void TPicAction::CheckPictures()
{
    for (const std::string& file : FPictures) {
        TBitmap32 picture;
        ReadTransitionPicture(picture, file);
    }
    // The marks are cleared only when every picture has been read without an exception escaping.
    FUnreadable.clear();
}

void TPicAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    if (!FEffect || FPictures.empty() || Index < 0) {
        TCustomAction::RenderFrame(Target, Index);
        return;
    }
    const int32_t f = FLength;
    // With 100 frames per picture and 3 pictures, frame 250 gives picture 2 at step 50, and frame
    // 350 also stays on picture 2.
    const int32_t p = std::min<int32_t>(Index / f, int32_t(FPictures.size()) - 1), r = Index % f;
    // In kind 0, the last frame of each picture picks a new random transition for the next one.
    if (r >= f - 1 && FKind == 0)
        FEffect->RandomEffect([this](int32_t n) { return Random(n); });
    if (p != FCurrent) {
        FCurrent = p;
        // A picture that failed once is not read again; the effect holds what it shows instead.
        if (FUnreadable.count(p)) {
            FEffect->HoldPicture();
        } else {
            try {
                FEffect->LoadFromFile(FPictures[size_t(p)]);
            } catch (...) {
                // The index is noted before rethrowing, so later frames skip the file.
                FUnreadable.insert(p);
                throw;
            }
        }
    }
    // GetFrame counts from 1, so steps 0 to f - 1 map to 1 to f.
    FCanvas->Draw(0, 0, FEffect->GetFrame(r + 1));
    TCustomAction::RenderFrame(Target, Index);
}

// -------------------------------------------------------------- clip player

TStreamZEZuzuda::~TStreamZEZuzuda() = default;

void TStreamZEZuzuda::Init(int32_t BlockIndex)
{
    // The reader points into the block, so it is released first.
    FReader.reset();
    FBlock.reset();
    if (FClipStore == nullptr)
        return;
    FBlock = FClipStore->GetBlockStream(BlockIndex);
    if (FBlock)
        FReader = std::make_unique<TFrameDataReader>(FBlock.get());
}

int32_t TStreamZEZuzuda::FrameCount() { return FReader ? FReader->FrameCount() : 0; }

void TStreamZEZuzuda::RenderFrame(TBitmap32& Target, int32_t Index)
{
    TCustomAction::RenderFrame(Target, Index);
    if (!FReader)
        return;
    // Frames are read in order, and only frame 0 rewinds, so frames must be asked for one after
    // another.
    if (Index == 0)
        FReader->Rewind();
    FReader->ReadNext();
    FrameDataToBitmap32(*FCanvas, *FReader->CurrentFrame());
    Target.Draw(FArea, FCanvas->BoundsRect(), *FCanvas);
}

// ----------------------------------------------------------------- builders

std::unique_ptr<TActionSection> TZEZuzudaEX::CreatePicSection(int32_t SubType, int32_t Width, int32_t Height,
                                                              const TColorArray& Palette)
{
    // No section is made without pictures.
    if (Pictures == nullptr || Pictures->empty())
        return nullptr;
    return BuildWith<TPicAction>(SubType, Width, Height, Palette, {},
                                 [this](TPicAction& a) { a.FPictures = *Pictures; });
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateStreamSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                 const TColorArray& Palette)
{
    return BuildWith<TStreamZEZuzuda>(SubType, Width, Height, Palette, {.Repeat = false, .UseLength = false},
                                      [this](TStreamZEZuzuda& a) { a.FClipStore = ClipStore; });
}

}  // namespace glimora
