// The moving effects written out plainly: strips and tables are real
// bitmaps built once, and every draw goes pixel by pixel. The shipped
// effects read their strips from colour lines and copy rows; they must give
// the same frames as these.
#pragma once

#include <memory>

#include "effects/builders/ZEZuzuda.h"

namespace glimora::test {

// Draws src with its top-left corner at (x, y), one pixel at a time, by
// src's draw mode (transparent: pixels equal to src's OuterColor stay out).
void PixelDraw(TBitmap32& dst, int64_t x, int64_t y, const TBitmap32& src);

class TRefMove : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0, FFrameCount = 0, FBgFrames = 0;
    std::unique_ptr<TBitmap32> FStrip, FWork;
    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

class TRefColorMove : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0, FFrameCount = 0;
    std::unique_ptr<TBitmap32> FTable;
    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

class TRefDuiChengMove : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0, FFrameCount = 0;
    std::unique_ptr<TBitmap32> FStrip, FWork;
    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

class TRefJiaoCuo : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0, FFrameCount = 0;
    std::unique_ptr<TBitmap32> FStrip, FWork;
    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

class TRefVMove : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0, FFrameCount = 0, FBgFrames = 0;
    std::unique_ptr<TBitmap32> FStrip, FWork;
    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
    std::unique_ptr<TBitmap32> BuildChevronStripH(int32_t w, int32_t h, const TColorArray& Colours) const;
    std::unique_ptr<TBitmap32> BuildChevronStripV(int32_t w, int32_t h, const TColorArray& Colours) const;
    void DrawVStrip(TBitmap32& Target, int64_t P, int32_t Dir) const;
};

class TRefFillMove : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0, FStepsPerColour = 0;
    void Init(int32_t Kind);
    int32_t FrameCount() override { return int32_t(FPalette.size()) * FStepsPerColour; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

// The settings a builder copies into an action.
struct TRefParams {
    int32_t Width = 1, Height = 1;
    TRect Area;
    int32_t RepeatY = 1, RepeatX = 1, Step = 1;
    int32_t Frames = 0;
    bool UseLength = false;
    std::shared_ptr<TBitmap32> Background;
    TColorArray Palette;
};

// The reference section of effect type ActionType (0 Move, 5 ColorMove,
// 6 DuiChengMove, 7 JiaoCuo, 9 VMove with Kind = shape x 4 + direction,
// -1 FillMove), built in the builders' order.
std::unique_ptr<TActionSection> BuildReference(int32_t ActionType, int32_t Kind, const TRefParams& P);

}  // namespace glimora::test
