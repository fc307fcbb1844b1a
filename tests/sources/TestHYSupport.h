// The effect editor's tests: a pattern editor double that records what the
// editor hands it, and a small clip library made on the spot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/block_store/BlockFile.h"
#include "data/frames/FrameDataStreams.h"
#include "data/frames/FrameDataUnit.h"
#include "sources/effect_editor/HYModel.h"

namespace glimora::test {

class TFakeFrameCalls : public THYFrameCalls {
public:
    struct TPreview {
        int32_t ActionType, SubType, Step, RepeatY, RepeatX, Frames, Shape, Interval;
        bool UseLength;
    };
    std::vector<TPreview> Previews;
    std::vector<std::string> Calls;
    bool FUseLength = false;
    bool FHasPreview = false;
    // What the preview reports as its length; -1: the record's Frames.
    int32_t FixedCount = -1;
    // What an effect makes when no length is asked of it, as a real effect
    // has a length of its own; -1: the record's Frames.
    int32_t OwnLength = -1;
    int32_t FCount = 0;
    bool Playing = false;

    void PreviewEffect(const TActionParams& P) override
    {
        Previews.push_back({P.ActionType, P.SubType, P.Step, P.RepeatY, P.RepeatX, P.Frames, P.Shape, P.Interval,
                            FUseLength});
        FHasPreview = true;
        FCount = FixedCount >= 0 ? FixedCount : !FUseLength && OwnLength >= 0 ? OwnLength : P.Frames;
        Calls.push_back("PreviewEffect");
    }
    void RestartPreview() override { Calls.push_back("RestartPreview"); }
    void SetPlaying(bool Value) override
    {
        Playing = Value;
        Calls.push_back(Value ? "SetPlaying 1" : "SetPlaying 0");
    }
    void StopPreview() override
    {
        FHasPreview = false;
        FCount = 0;
        Playing = false;
        Calls.push_back("StopPreview");
    }
    void CommitPreview(bool CheckPalette) override
    {
        Calls.push_back(CheckPalette ? "CommitPreview 1" : "CommitPreview 0");
    }
    void SetUseLength(bool Value) override { FUseLength = Value; }
    bool HasPreview() const override { return FHasPreview; }
    int32_t PreviewFrameCount() const override { return FHasPreview ? FCount : 0; }
    void DropPreview() override
    {
        FHasPreview = false;
        FCount = 0;
        Playing = false;
        Calls.push_back("DropPreview");
    }

    void ClearPreview() override
    {
        DropPreview();
        Calls.push_back("ClearPreview");
    }
    TRect FArea{0, 0, 32, 32};
    uint8_t FPixelType = ptRGB;
    TRect EffectArea() const override { return FArea; }
    uint8_t ActiveLayerPixelType() const override { return FPixelType; }

    const TPreview& Last() const { return Previews.back(); }
    bool Called(const std::string& Name) const
    {
        for (const std::string& c : Calls)
            if (c == Name)
                return true;
        return false;
    }
};

// A clip library: one block per clip, then the thumbnails as a bitmap list,
// Count thumbnails of 4 x 3 pixels whose first pixel is 0xFF000000 + index.
inline void WriteClipLibrary(const std::string& FileName, int32_t Count)
{
    TBlockStream store(FileName, false);
    for (int32_t i = 0; i < Count; ++i)
        store.AddBlock(std::vector<uint8_t>{uint8_t(i), 1, 2, 3});
    TBitmapListWriter list;
    for (int32_t i = 0; i < Count; ++i) {
        TBitmap32 b(4, 3);
        b.Clear(0xFF202020);
        b.Pixel(0, 0) = 0xFF000000u + uint32_t(i);
        list.Add(b);
    }
    list.Finish();
    store.AddBlockFromStream(*list.Stream());
    store.SaveIndex();
}

}  // namespace glimora::test
