// The video import dialog without its widgets: the frame range, how the video
// picture maps onto the grid (five crop modes, one a rectangle dragged with
// the mouse), the two previews and the import itself. The form mirrors these
// values into its controls and paints the pictures it is handed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/video/FFDecode.h"
#include "platform/Bitmap32.h"
#include "platform/Types.h"
#include "sources/pattern_editor/MediaImport.h"

namespace glimora {

class TSection;
class TFrameData;

// Crop modes, as the dialog's "截取方式" lists them.
enum TCropMode : int32_t { cmProportional = 0, cmCrop = 1, cmStretch = 2, cmCentre = 3, cmCustom = 4 };

// The largest rectangle of AW:AH centred in R (all of R when AW or AH is
// not positive).
TRect FitAspect(const TRect& R, int32_t AW, int32_t AH);

// The part of a VideoW x VideoH picture (R, as a rule all of it) that goes
// onto a GW x GH grid in Mode; Custom is the dragged rectangle of mode 4.
TRect ComputeSourceRect(const TRect& R, int32_t Mode, int32_t GW, int32_t GH, int32_t VideoW, int32_t VideoH,
                        const TRect& Custom);

// 1..4 the corner handles (top-left, top-right, bottom-right, bottom-left),
// 5..8 the edges (left, top, right, bottom), 0 elsewhere.
int32_t HitTestCropRect(const TRect& Crop, TPoint P);

// Where an import goes when its caller gave no section: a new section in
// the simple edition's layer, made by what the shell installs here. Without
// it such an import does nothing.
using TNewSectionSource = std::function<TSection*()>;
void SetNewSectionSource(TNewSectionSource Source);
// A new section from that source; nullptr without one.
TSection* NewImportSection();

// The whole of Text as a decimal number; false when it is none.
bool ParseNumber(const std::string& Text, int64_t& Value);

// The codec an import collects W x H frames with: the inter-frame one (6)
// for frames above the small-frame limit when the big-layout switch is on,
// else 5.
uint8_t ImportCodecKind(int32_t W, int32_t H);

// Count pictures into a placer, skipping those Capture cannot deliver and,
// with MemoryTest, stopping early when memory runs low; Progress hears each
// new percentage. The Flash import runs the same loop without the test. The
// target changes only once every picture is in, right after Landing (which
// may still throw to give the import up); whatever is thrown before leaves
// the target as it was.
struct TFrameImportResult {
    int32_t Placed = 0;
    bool OutOfMemory = false;
};
TFrameImportResult RunFrameImport(TSection& Target, const TPlacement& Placement, int32_t Count,
                                  const std::function<bool(int32_t I, TFrameData& Frame)>& Capture,
                                  const std::function<void(int32_t Percent)>& Progress, bool MemoryTest = true,
                                  const std::function<void()>& Landing = {});

// What the dialog shows of the video open in it: the frame range, the
// previews and where the picture is mapped. A default one is the dialog with
// no video, as it is made; every video opened starts from it.
struct TMovieShown {
    // The preview area of the designed dialog: pnl1 is fitted into it.
    static constexpr TRect PreviewArea{16, 20, 16 + 225, 20 + 170};

    // The start and end sliders (0-based positions) and their maximum.
    int32_t StartPos = 0;
    int32_t EndPos = 0;
    int32_t RangeMax = 0;
    // se1: start frame, 1-based; se2: frames to capture.
    int32_t Se1 = 1;
    int32_t Se1Min = 1;
    int32_t Se1Max = 10000;
    int32_t Se2 = 1000;
    int32_t Se2Min = 0;
    int32_t Se2Max = 10000;
    // The number edits beside the sliders.
    std::string Edt2;
    std::string Edt3;
    // BitScrollBar2: the place inside the captured range.
    int32_t CapturePos = 0;
    int32_t CaptureMax = 0;

    // pnl1's place in the dialog, fitted to the video's aspect on open.
    TRect PanelRect{PreviewArea.Left, PreviewArea.Top, PreviewArea.Right, PreviewArea.Top + 193};
    // The mapped part of the video, in video pixels and in pnl1 pixels.
    TRect FSourceRect;
    TRect FCropRect;
    double FPanelScale = 1;

    // The current video frame, the grid picture (the capture preview), and
    // the source preview with and without the red outline.
    TBitmap32 FFrameBitmap;
    TBitmap32 FGridBitmap;
    TBitmap32 FPanelBitmap;
    TBitmap32 FPanelClean;
};

class TMovieModel : public TMovieShown {
public:
    TMovieModel();
    ~TMovieModel();

    // The contract the caller fills before showing the dialog.
    TMediaImport Import;

    std::unique_ptr<TFFDecode> FDecoder;
    // Decoder threads for the videos opened; 0 lets the decoder choose.
    int ThreadCount = 0;
    // Called while the video reader opens a file (CheckVideoFile,
    // OpenVideo); false cancels the open, which then changes nothing.
    TVideoWaitHook OpenWait;
    // Called once an open has ended, before anything is said about it.
    std::function<void()> OpenEnded;
    // Called while a preview waits for its frame (LivePreview,
    // CapturePreview, the first picture of OpenVideo); false cancels the
    // read, which ends the video's reader: the video is then closed and the
    // dialog shows none, as when a reader ends any other way. An import's
    // reads wait through it too (on the thread that called RunImport); false
    // there stops the import, which then changes nothing in the target.
    TVideoWaitHook ReadWait;
    // Called once such a read has ended (and a video whose reader is gone
    // closed), before anything is said about it.
    std::function<void()> ReadEnded;
    std::string FFileName;
    // What CheckVideoFile opened, for OpenVideo of the same name to take.
    std::unique_ptr<TFFDecode> FChecked;
    std::string FCheckedName;
    bool FLivePreview = false;
    // Set by an import, cleared only by SetGridSize: one import per preparation.
    bool FBusy = false;

    // Grid size of one imported picture (CelW x CelH).
    int32_t CelW = 32;
    int32_t CelH = 32;

    // rg1 and rg2.
    int32_t CropMode = cmProportional;
    // 0 nearest neighbour, 1 cubic ("平滑缩放").
    int32_t Resample = 0;

    int32_t PanelWidth() const { return PanelRect.Width(); }
    int32_t PanelHeight() const { return PanelRect.Height(); }

    // The custom crop drag.
    int32_t FHitZone = 0;
    bool FDragging = false;
    bool FMoveDrag = false;

    // Opens FileName aside, the video shown kept, for OpenVideo of the same
    // name to take over; false when it does not open, after "不能打开的视频文件"
    // (no video the import reads), the reason the file itself could not be
    // opened or the limit its reader was ended at (nothing when cancelled).
    bool CheckVideoFile(const std::string& FileName);
    void SetGridSize(int32_t Cols, int32_t Rows);
    void SetLayoutSize(int32_t Cols, int32_t Rows);
    // False, with the message shown and the dialog's state kept, when the
    // file does not open. A video opened shows its first frame with its
    // whole range, whatever the one before showed.
    bool OpenVideo(const std::string& FileName);
    bool VideoLoaded() const { return !FFileName.empty() && FDecoder->FrameCount > 0; }
    // Says why playing cannot start: "请选择视频文件" or "不能打开的视频文件".
    bool CheckVideoLoaded();

    // Slider and edit handlers; each returns true when the source preview
    // shows a new frame.
    bool StartChanged(int32_t Pos, bool Dragging = false);
    bool EndChanged(int32_t Pos, bool Dragging = false);
    bool LivePreview(int32_t Pos);
    void Edt2Changed(const std::string& Text);
    void Edt3Changed(const std::string& Text);
    void Se1Changed(int32_t Value);
    void Se2Changed(int32_t Value) { Se2 = Value; }
    // rg1 and rg2.
    void SetCropMode(int32_t Mode);
    void SetResample(int32_t Value) { Resample = Value; }
    void UpdateSourceRect();
    void DrawSourcePreview();
    // BitScrollBar2: the capture preview of frame (se1 - 1) + Pos.
    void CapturePreview(int32_t Pos);
    // The timers' step: one on, or back to the start and one on past the end.
    static int32_t NextPlayPosition(int32_t Pos, int32_t Max);

    // True while a preview waits for its frame: a preview asked for
    // meanwhile (from the events ReadWait lets through) is not read.
    bool Reading() const { return FReading; }

    // Custom crop rectangle, in pnl1 pixels.
    int32_t MouseMove(TPoint P);
    void MouseDown(TPoint P);
    void MouseUp();

    // Grabs picture I of the range into FGridBitmap; false when the decoder
    // cannot deliver it.
    bool CaptureFrame(int32_t I);

    struct TImportOutcome {
        bool Ran = false;
        int32_t Count = 0;
        bool OutOfMemory = false;
        // Stopped through ReadWait or StopImport: the target is as it was,
        // no undo step was recorded, the video is closed.
        bool Cancelled = false;
    };
    // "添加": GW x GH grid pictures of se2 frames into the target by the
    // insert mode, with one undo step just before they land. Refused while
    // no video is loaded or FBusy is set. An import stopped, or ended by its
    // reader (EReadError, the video then closed), leaves the target as it was.
    TImportOutcome RunImport(int32_t GW, int32_t GH, const std::function<void(int32_t Percent)>& Progress);
    // Stops the import under way as ReadWait's false does (from the events
    // it or Progress lets through): its reader ends, nothing changes.
    void StopImport() { FStopImport.store(true); }

private:
    // Runs a preview's read through ReadWait; false when it was not read
    // (another one waits) or the reader ended meanwhile, which closes the
    // video and, unless cancelled, says why.
    bool PreviewRead(const std::function<void()>& Read, const TVideoWaitHook& Wait);
    // The video's reader is gone: nothing more comes from it, and the dialog
    // goes back to showing no video.
    void CloseVideo();
    bool FReading = false;
    std::atomic<bool> FStopImport{false};

    // CaptureFrame into Grid, touching nothing of the model but the decoder.
    bool CaptureFrameInto(int32_t I, TBitmap32& Grid);
    void DrawOutline();
    void RangeChanged();
    void KeepCropRectInside();
    void CropRectChanged();
    TStretchFilter Filter() const { return Resample == 1 ? TStretchFilter::sfCubic : TStretchFilter::sfNearest; }

    TPoint FDownPoint;
    TPoint FLastPoint;
    TRect FDownRect;
};

}  // namespace glimora
