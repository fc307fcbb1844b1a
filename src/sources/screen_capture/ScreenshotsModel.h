// Screen capture without its window: the frame rate and its timer interval,
// copying the capture rectangle onto the grid at each tick, the captured
// frames with their slider and deletions, and putting them into the pattern
// editor's scene. The screen is read through TScreenGrabber, which tests
// replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/frames/FrameDataUnit.h"
#include "platform/Bitmap32.h"
#include "platform/Types.h"
#include "sources/pattern_editor/MediaImport.h"

namespace glimora {

// Copies screen pixels.
class TScreenGrabber {
public:
    virtual ~TScreenGrabber() = default;
    // False when the screen cannot be read here (the caller says why).
    virtual bool Available() const = 0;
    // R of the screen into Into (sized to R); False when nothing was read.
    virtual bool Grab(const TRect& R, TBitmap32& Into) = 0;
};

// Only an X11 session lets a program read other programs' pixels: under
// Wayland (XWayland included) the root window holds none, so every frame
// would come out black.
bool ScreenCaptureSupported(const std::string& Platform, const std::string& SessionType,
                            const std::string& WaylandDisplay);

// The primary screen through Qt, on an X11 session only.
class TQtScreenGrabber : public TScreenGrabber {
public:
    bool Available() const override;
    bool Grab(const TRect& R, TBitmap32& Into) override;
};

// Capturing stops while less than this is available.
constexpr int64_t CaptureMemoryReserve = 524288000;

class TScreenshotsModel {
public:
    TScreenshotsModel();
    ~TScreenshotsModel();
    TScreenshotsModel(const TScreenshotsModel&) = delete;
    TScreenshotsModel& operator=(const TScreenshotsModel&) = delete;

    // Not owned; nil grabs nothing.
    TScreenGrabber* Grabber = nullptr;
    // The contract the advanced window fills (target scene, insert position
    // and mode, region, layout size, undo).
    TMediaImport Import;
    // After frames were added: the pattern editor leaves its preview and
    // shows its scene again.
    std::function<void()> OnFramesAdded;

    // se1: frames per second.
    int32_t Se1 = 15;
    int32_t GridWidth = 0;
    int32_t GridHeight = 0;
    int32_t LayoutWidth = 0;
    int32_t LayoutHeight = 0;
    TRect FCaptureRect;
    std::unique_ptr<TSectionCompress> FCapturedFrames;
    // ScrollBar1's range and position.
    int32_t ScrollMax = 0;
    int32_t ScrollPos = 0;
    // The capture timer.
    bool Running = false;
    int32_t TimerInterval = 0;

    TBitmap32 FGridPicture;
    TBitmap32 FCapturePicture;
    TBitmap32 FPreviewPicture;
    TBitmap32 FPreviewSource;

    void SetGridSize(int32_t W, int32_t H);
    void SetLayoutSize(int32_t W, int32_t H);
    void SetCaptureRect(const TRect& R);
    int32_t CapturedCount() const;

    // 1000 div se1; 1 above 1000 frames a second; 0 (no timer) for none.
    static int32_t IntervalFor(int32_t FramesPerSecond);
    // Timer off, sizes set, captured frames dropped.
    void PrepareCapture(const TRect& SelRect);
    // The timer runs only for a positive rate; stopping updates the slider.
    void SetCapturing(bool On);
    // One timer tick: False when it stopped for lack of memory.
    bool TimerTick();
    // One frame of the capture rectangle onto the grid.
    bool CaptureOne();
    void ShowCapturedFrame(int32_t Index);
    void UpdateFrameRange();

    // The block dialog's deletions (mode 12).
    void DeleteCapturedFrames(int32_t Start, int32_t Count);
    void DeleteEveryNthFrame(int32_t Start, int32_t Count, int32_t Interval);

    // "添加": the captured frames into the target by the insert mode, then
    // dropped; returns the frames added (0 without a target scene).
    int32_t AddCapturedFrames();
    void InsertCapturedFrames(TSectionCompress& Target, int32_t Pos, const TRect& Rect, int32_t Count);
    void PasteCapturedFrames(TSectionCompress& Target, int32_t Pos, const TRect& Rect, int32_t Count);
    void FreeCapturedFrames();

private:
    TPlacement Placement(TSection& Target, int32_t Mode, int32_t Pos, const TRect& Rect) const;
    void AfterDelete();
};

}  // namespace glimora
