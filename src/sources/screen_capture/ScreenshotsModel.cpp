/*
 * Grabs screen areas through Qt on X11 sessions and holds the capture model built on those grabs.
 * Each tick grabs FCaptureRect into FCapturePicture, scales it onto the grid-sized FGridPicture,
 * and stores that as a frame in FCapturedFrames; the same capture is also scaled into the 100×100
 * preview. The delete functions trim the captured list and keep ScrollMax and ScrollPos consistent
 * through UpdateFrameRange. AddCapturedFrames writes the frames into Import.TargetSection by
 * inserting at a position, appending or pasting, using TFramePlacer with placements padded to the
 * layout size. PrepareCapture has to run before recording, since CaptureOne refuses to work while
 * the grid or capture picture is empty.
 */
#include "sources/screen_capture/ScreenshotsModel.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdlib>

#include "platform/Bitmap32Qt.h"
#include "platform/MemoryStatus.h"

namespace glimora {

// ----------------------------------------------------------------- screen

bool ScreenCaptureSupported(const std::string& Platform, const std::string& SessionType,
                            const std::string& WaylandDisplay)
{
    // Only the xcb platform qualifies, and only with no Wayland session type and an empty
    // WAYLAND_DISPLAY; xcb with WAYLAND_DISPLAY set still returns false.
    return Platform == "xcb" && SessionType != "wayland" && WaylandDisplay.empty();
}

bool TQtScreenGrabber::Available() const
{
    // An unset variable reads as an empty string.
    auto env = [](const char* Name) {
        const char* v = std::getenv(Name);
        return std::string(v ? v : "");
    };
    return ScreenCaptureSupported(QGuiApplication::platformName().toStdString(), env("XDG_SESSION_TYPE"),
                                  env("WAYLAND_DISPLAY"));
}

bool TQtScreenGrabber::Grab(const TRect& R, TBitmap32& Into)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, or for an empty rectangle, the call fails and Into is left
    // untouched.
    if (screen == nullptr || R.IsEmpty())
        return false;
    // Window 0 is the root window: the screen as every program drew it.
    const QImage shot = screen->grabWindow(0, R.Left, R.Top, R.Width(), R.Height())
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    if (shot.isNull())
        return false;
    // Into takes the rectangle's size and is cleared before the grabbed pixels are copied in.
    Into.SetSize(R.Width(), R.Height());
    Into.Clear();
    CopyFromQImage(Into, shot);
    return true;
}

// ------------------------------------------------------------------ model

TScreenshotsModel::TScreenshotsModel()
    : FCapturedFrames(std::make_unique<TSectionCompress>())
{
    TimerInterval = IntervalFor(Se1);
}

TScreenshotsModel::~TScreenshotsModel() { FreeCapturedFrames(); }

void TScreenshotsModel::SetGridSize(int32_t W, int32_t H)
{
    GridWidth = W;
    GridHeight = H;
}

void TScreenshotsModel::SetLayoutSize(int32_t W, int32_t H)
{
    LayoutWidth = W;
    LayoutHeight = H;
}

void TScreenshotsModel::SetCaptureRect(const TRect& R)
{
    FCaptureRect = R;
    // An empty rectangle leaves the capture picture empty, and CaptureOne then records nothing.
    FCapturePicture.SetSize(R.Width(), R.Height());
}

int32_t TScreenshotsModel::CapturedCount() const { return FCapturedFrames->Count(); }

int32_t TScreenshotsModel::IntervalFor(int32_t FramesPerSecond)
{
    // For example, 25 fps gives 40 ms, 2000 fps gives 0, which is raised to 1, and a rate of 0 or
    // below gives 0.
    if (FramesPerSecond <= 0)
        return 0;
    return std::max(1000 / FramesPerSecond, 1);
}

void TScreenshotsModel::PrepareCapture(const TRect& SelRect)
{
    Running = false;
    TimerInterval = IntervalFor(Se1);
    // A 0 × 0 grid leaves FGridPicture empty, and no frame will be captured.
    FGridPicture.SetSize(GridWidth, GridHeight);
    SetCaptureRect(SelRect);
    FPreviewPicture.SetSize(100, 100);
    FPreviewPicture.Clear();
    FreeCapturedFrames();
    UpdateFrameRange();
}

void TScreenshotsModel::SetCapturing(bool On)
{
    if (On)
        TimerInterval = IntervalFor(Se1);
    // A rate of 0 or below has no interval a timer could keep.
    Running = On && TimerInterval > 0;
    // The range follows the frame count only after recording stops.
    if (!On)
        UpdateFrameRange();
}

bool TScreenshotsModel::TimerTick()
{
    // Memory is checked before every grab; when the reserve is short, recording stops and the
    // caller is told to halt its timer.
    if (!EnoughMemory(CaptureMemoryReserve)) {
        Running = false;
        return false;
    }
    CaptureOne();
    return true;
}

bool TScreenshotsModel::CaptureOne()
{
    if (Grabber == nullptr || FCapturePicture.Empty() || FGridPicture.Empty())
        return false;
    if (!Grabber->Grab(FCaptureRect, FCapturePicture))
        return false;
    // The whole capture is scaled onto the whole grid picture, and that grid-sized image becomes
    // the stored frame.
    FGridPicture.Draw(FGridPicture.BoundsRect(), FCapturePicture.BoundsRect(), FCapturePicture);
    FCapturedFrames->AddFrame(FrameDataFromBitmap32(FGridPicture));
    FPreviewPicture.SetSize(100, 100);
    FPreviewPicture.Draw(FPreviewPicture.BoundsRect(), FCapturePicture.BoundsRect(), FCapturePicture);
    return true;
}

void TScreenshotsModel::ShowCapturedFrame(int32_t Index)
{
    // ScrollPos is stored even when the index is out of range, as happens at the one-past-the-end
    // slider position.
    ScrollPos = Index;
    if (Index < 0 || Index >= CapturedCount())
        return;
    const TFrameData* f = FCapturedFrames->FrameToShow(Index);
    if (f == nullptr)
        return;
    FrameDataToBitmap32(FPreviewSource, *f);
    FPreviewPicture.SetSize(100, 100);
    FPreviewPicture.Draw(FPreviewPicture.BoundsRect(), FPreviewSource.BoundsRect(), FPreviewSource);
}

void TScreenshotsModel::UpdateFrameRange()
{
    // ScrollMax is the count itself, not count − 1, and ScrollPos is clamped into 0…ScrollMax.
    ScrollMax = CapturedCount();
    ScrollPos = std::clamp(ScrollPos, 0, ScrollMax);
}

void TScreenshotsModel::DeleteCapturedFrames(int32_t Start, int32_t Count)
{
    const int32_t n = CapturedCount();
    if (Start < 0 || Start >= n || Count <= 0)
        return;
    // For example, with 10 frames, Start 8 and Count 5, only 2 frames are deleted.
    Count = std::min(Count, n - Start);
    FCapturedFrames->DropWorkFrame();
    FCapturedFrames->DeleteRange(Start, Count, true);
    AfterDelete();
}

void TScreenshotsModel::DeleteEveryNthFrame(int32_t Start, int32_t Count, int32_t Interval)
{
    const int32_t n = CapturedCount();
    if (Interval <= 0 || Start < 0 || Start >= n)
        return;
    Count = std::min(std::max(Count, 0), n - Start);
    FCapturedFrames->DropWorkFrame();
    // The first frame of the range always stays.
    for (int32_t i = Count - 1; i >= 1; --i)
        if ((Start + i) % (Interval + 1) == Interval)
            FCapturedFrames->DeleteRange(Start + i, 1, true);
    AfterDelete();
}

void TScreenshotsModel::AfterDelete()
{
    // When no frames remain, the preview is blanked.
    if (CapturedCount() == 0)
        FPreviewPicture.Clear();
    UpdateFrameRange();
}

void TScreenshotsModel::FreeCapturedFrames()
{
    FCapturedFrames->DropWorkFrame();
    FCapturedFrames->FreeAll();
}

TPlacement TScreenshotsModel::Placement(TSection& Target, int32_t Mode, int32_t Pos, const TRect& Rect) const
{
    TPlacement p;
    p.Mode = Mode;
    p.Pos = Pos;
    p.Rect = Rect;
    p.PadWidth = LayoutWidth;
    p.PadHeight = LayoutHeight;
    p.InsertAtPos = true;
    p.OntoLast = true;
    // Targets with the ptRW or ptRY pixel types get grey placement.
    p.Grey = Target.PixelType == ptRW || Target.PixelType == ptRY;
    return p;
}

void TScreenshotsModel::InsertCapturedFrames(TSectionCompress& Target, int32_t Pos, const TRect& Rect,
                                             int32_t Count)
{
    // Count is capped at the captured count; a count of zero or below, or a negative Pos, inserts
    // nothing.
    Count = std::min(Count, CapturedCount());
    if (Count <= 0 || Pos < 0)
        return;
    // In region mode every frame goes onto the same background: the frame
    // at Pos as it was, or black past the scene's end.
    std::unique_ptr<TFrameData> background;
    if (Import.RegionMode) {
        // The background is layout-sized and black; the constructor takes the height first.
        background = std::make_unique<TFrameData>(LayoutHeight, LayoutWidth);
        background->Clear();
        if (Pos < Target.Count())
            if (TFrameData* under = Target.GetFrame(Pos))
                background->Assign(*under);
    }
    // Mode 0 places over the whole layout, starting at Pos.
    TFramePlacer placer(Target, Placement(Target, 0, Pos, TRect{0, 0, LayoutWidth, LayoutHeight}));
    TFrameData composed(0, 0);
    for (int32_t i = 0; i < Count; ++i) {
        TFrameData* captured = FCapturedFrames->GetFrame(i);
        if (captured == nullptr)
            continue;
        if (!background) {
            placer.Add(*captured);
            continue;
        }
        // Each output frame is a fresh copy of the background with the captured frame drawn at the
        // region's top-left corner.
        composed.Assign(*background);
        composed.DrawAt(Rect.Left, Rect.Top, captured);
        composed.Changed();
        placer.Add(composed);
    }
    placer.Finish();
}

void TScreenshotsModel::PasteCapturedFrames(TSectionCompress& Target, int32_t Pos, const TRect& Rect, int32_t Count)
{
    // A paste at or past the scene's end becomes an insert there.
    if (Target.Count() <= Pos) {
        InsertCapturedFrames(Target, Pos, Rect, Count);
        return;
    }
    Count = std::min(Count, CapturedCount());
    TFramePlacer placer(Target, Placement(Target, 2, Pos, Rect));
    for (int32_t i = 0; i < Count; ++i)
        if (TFrameData* captured = FCapturedFrames->GetFrame(i))
            placer.Add(*captured);
    placer.Finish();
}

int32_t TScreenshotsModel::AddCapturedFrames()
{
    // When the target is not a TSectionCompress, nothing is added and the captured frames are
    // kept.
    auto* target = dynamic_cast<TSectionCompress*>(Import.TargetSection);
    if (target == nullptr)
        return 0;
    const int32_t count = CapturedCount();
    Import.BeforeImport();
    const TRect rect = Import.RegionMode ? Import.RegionRect : TRect{0, 0, LayoutWidth, LayoutHeight};
    // The codec kind is switched for the writes and restored on both the normal path and the
    // exception path.
    target->SetCodecKindEx(5);
    try {
        switch (Import.InsertMode) {
        case 0: InsertCapturedFrames(*target, Import.InsertPos, rect, count); break;
        case 1: InsertCapturedFrames(*target, target->Count(), rect, count); break;
        case 2: PasteCapturedFrames(*target, Import.InsertPos, rect, count); break;
        // For any other InsertMode nothing is written, yet the frames are still freed and the
        // callbacks still run.
        default: break;
        }
    } catch (...) {
        target->RestoreCodecKind();
        throw;
    }
    target->RestoreCodecKind();
    FreeCapturedFrames();
    UpdateFrameRange();
    if (Import.OnImported)
        Import.OnImported();
    if (OnFramesAdded)
        OnFramesAdded();
    // The returned value is the count taken before the writes, not the number of frames actually
    // placed.
    return count;
}

}  // namespace glimora
