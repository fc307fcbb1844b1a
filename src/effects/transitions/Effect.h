// Two pictures turned into a run of frames: the from-picture stays while the
// to-picture comes in by one of the named transitions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "effects/transitions/PSEffect.h"
#include "platform/Bitmap32.h"

namespace glimora {

constexpr int32_t TransitionCount = 47;

// Entries 1..TransitionCount; entry 0 is unused.
const std::array<TEffect, TransitionCount + 1>& TransitionTable();

// Names ending in ".png" in any letter case are PNG pictures.
bool IsPngFileName(const std::string& FileName);
// Decodes a picture file of any format the picture readers here know (EXIF
// rotation is not applied) into Bitmap as 0xAARRGGBB pixels. A file that is
// missing or cannot be decoded raises EInvalidGraphic; Bitmap is then left
// as it was.
void LoadPictureFile(TBitmap32& Bitmap, const std::string& FileName);
// Reads a picture as the transitions take it: a PNG by the PNG reader, with
// its pixels made opaque unless it has an alpha channel (the result says
// whether it has one), any other format by LoadPictureFile. A file that
// cannot be read raises as those readers do. What the slideshow can show is
// what this reads.
bool ReadTransitionPicture(TBitmap32& Picture, const std::string& FileName);

class TBitmapEffect {
public:
    TBitmapEffect();
    TBitmapEffect(const TBitmapEffect&) = delete;
    TBitmapEffect& operator=(const TBitmapEffect&) = delete;

    // The next picture, scaled to the effect's size: the picture shown last
    // becomes the from-picture first. A file that cannot be read raises;
    // the from-picture has then moved on and the to-picture stays.
    void LoadFromFile(const std::string& FileName);
    // The from-picture takes the to-picture, as a load does before it reads
    // its file: a picture that could not be read holds the old one.
    void HoldPicture();
    // Renders step Increment x I for I in 0..FrameCount; the output in any case.
    const TBitmap32& GetFrame(int32_t I);
    int32_t FrameCount() const;

    void SetEffect(uint8_t Index);
    // One of entries 1 to 45, each as likely, drawn with Random(45).
    void RandomEffect(const std::function<int32_t(int32_t)>& Random);
    void SetSteps(int32_t N);
    // Never 0: a value above the step count becomes one less (at least 1).
    void SetIncrement(uint16_t V);
    void SetProgress(int32_t P);
    void SetSize(int32_t W, int32_t H);
    void SetWidth(int32_t W);
    void SetHeight(int32_t H);
    // On: scaled copies are interpolated linearly from now on; off changes nothing.
    void SetResample(bool On);
    // The to-picture becomes opaque black, so the next transition starts from black.
    void ClearPicture();
    void Render();

    uint8_t EffectIndex() const { return FEffectIndex; }
    uint16_t Increment() const { return FIncrement; }
    int32_t Progress() const { return FProgress; }
    int32_t Steps() const { return FSteps; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    TRect Area() const { return FArea; }
    bool Resample() const { return FResample; }
    const TBitmap32& FromBitmap() const { return FFromBitmap; }
    const TBitmap32& ToBitmap() const { return FToBitmap; }
    const TBitmap32& Output() const { return FOutput; }

private:
    TStretchFilter Filter() const { return FResample ? TStretchFilter::sfLinear : TStretchFilter::sfNearest; }

    uint8_t FEffectIndex = 1;
    uint16_t FIncrement = 4;
    int32_t FProgress = 0;
    TRect FArea;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TBitmap32 FFromBitmap;
    TBitmap32 FToBitmap;
    bool FResample = false;
    int32_t FSteps = 0;
    TBitmap32 FOutput;
    // Something the output shows has changed since it was last rendered.
    bool FStale = true;
};

}  // namespace glimora
