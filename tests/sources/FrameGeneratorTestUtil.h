// Small helpers of the pattern editor's tests: a host that records what the
// editor asks of the windows around it, frames of known pixels and an effect
// whose frames are known.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/builders/ZEZuzuda.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora::test {

class TRecordingHost : public TFrameCreateHost {
public:
    int32_t FLayoutWidth = 32, FLayoutHeight = 32;
    int32_t FCanvasWidth = 32, FCanvasHeight = 32;
    bool FAdvanced = true;
    bool FRegion = false;
    bool FControllers = false;
    int32_t FPoints = 0;
    std::vector<std::string> Calls;

    int32_t LayoutWidth() const override { return FLayoutWidth; }
    int32_t LayoutHeight() const override { return FLayoutHeight; }
    void ClearLayout() override { Calls.push_back("ClearLayout"); }
    void SetLayoutSize(int32_t Cols, int32_t Rows, bool) override
    {
        FLayoutWidth = Cols;
        FLayoutHeight = Rows;
        Calls.push_back("SetLayoutSize " + std::to_string(Cols) + "x" + std::to_string(Rows));
    }
    void ClearPinText() override { Calls.push_back("ClearPinText"); }
    bool HasAdvancedWindow() const override { return FAdvanced; }
    int32_t CanvasWidth() const override { return FCanvasWidth; }
    int32_t CanvasHeight() const override { return FCanvasHeight; }
    void SetCanvasSize(int32_t Width, int32_t Height) override
    {
        FCanvasWidth = Width;
        FCanvasHeight = Height;
        Calls.push_back("SetCanvasSize " + std::to_string(Width) + "x" + std::to_string(Height));
    }
    void ResetFramePositions() override { Calls.push_back("ResetFramePositions"); }
    bool RegionMode() const override { return FRegion; }
    bool HasControllers() const override { return FControllers; }
    int32_t LayoutPointCount() const override { return FPoints; }
    // The answer the host gives when a file would replace the pattern; the
    // show counts as saved, so a question of the caller's own is put.
    bool FReplaceAnswer = true;
    bool ConfirmReplacePattern(int64_t Frames, const std::function<bool()>& AskUnchanged) override
    {
        Calls.push_back("ConfirmReplacePattern " + std::to_string(Frames));
        return AskUnchanged ? AskUnchanged() : FReplaceAnswer;
    }
};

// A W x H frame of one colour (red, green, blue).
inline std::unique_ptr<TFrameData> SolidFrame(int32_t W, int32_t H, uint8_t R, uint8_t G, uint8_t B)
{
    auto f = std::make_unique<TFrameData>(H, W);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            f->SetPixelRGB(y, x, TRGBBytes{B, G, R});
    f->Modified = true;
    return f;
}

// Appends frames of red level 10, 20, ... to Section.
inline void AddNumberedFrames(TSection& Section, int32_t W, int32_t H, int32_t Count)
{
    for (int32_t i = 0; i < Count; ++i)
        Section.AddFrame(SolidFrame(W, H, uint8_t(10 * (i + 1)), 0, 0).release());
}

inline TRGBBytes PixelOf(TSection& Section, int32_t Index, int32_t X, int32_t Y)
{
    return Section.GetFrame(Index)->GetPixelRGB(Y, X);
}

// Frame I: cells whose x + y is even in blue 100 and red 50 + I; the other
// cells black. The picture it was given is kept for the test to look at.
class TCheckerAction : public TCustomAction {
public:
    TCheckerAction(int32_t W, int32_t H, int32_t Frames) : TCustomAction(W, H), FFrames(Frames) {}
    int32_t FFrames;
    int32_t ThrowAt = -1;
    std::vector<const TBitmap32*> BackgroundsSeen;

    int32_t FrameCount() override { return FFrames; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override
    {
        if (Index == ThrowAt)
            throw std::runtime_error("render failed");
        BackgroundsSeen.push_back(FBackground.get());
        Target.Clear(0xFF000000);
        for (int32_t y = 0; y < Target.Height(); ++y)
            for (int32_t x = 0; x < Target.Width(); ++x)
                if ((x + y) % 2 == 0)
                    Target.Pixel(x, y) = Color32(uint8_t(50 + Index), 0, 100);
    }
};

inline std::unique_ptr<TActionSection> CheckerSection(int32_t W, int32_t H, int32_t Frames,
                                                      TCheckerAction** Action = nullptr)
{
    auto s = std::make_unique<TActionSection>();
    s->SetSize(W, H);
    auto a = std::make_unique<TCheckerAction>(W, H, Frames);
    if (Action)
        *Action = a.get();
    s->SetAction(std::move(a));
    return s;
}

inline bool IsChecker(const TRGBBytes& P, int32_t X, int32_t Y, int32_t Index)
{
    if ((X + Y) % 2 == 0)
        return P == TRGBBytes{100, 0, uint8_t(50 + Index)};
    return P == TRGBBytes{0, 0, 0};
}

}  // namespace glimora::test
