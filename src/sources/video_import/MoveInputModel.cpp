/*
 * Holds the state behind the video import dialog: it owns the decoder, keeps the start, end and
 * count values the controls show, works out where the video is fitted and what part of it is
 * cropped, and runs the import into a section. Preview reads go through PreviewRead, which
 * installs the window's wait hook on the decoder and closes the video when its reader ended.
 * RunImport decodes on a TCaptureAhead worker a few pictures ahead, while the calling thread
 * converts each one and hands it to RunFrameImport for placing; an atomic stop flag shared by both
 * threads is turned into a TStopped exception, so a stop unwinds before Import.BeforeImport and
 * Import.AfterImport are called.
 */
#include "sources/video_import/MoveInputModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

constexpr TColor32 OutlineColour = 0xFFFF0000;
// Frames larger than this go into the inter-frame codec when the big-layout
// switch is on.
constexpr int64_t SmallFrameLimit = 8192;

// A function-local static is constructed on first use, so no order of static initialisation across
// files matters.
TNewSectionSource& NewSectionSource()
{
    static TNewSectionSource source;
    return source;
}

void Warn(const std::string& Text) { UserPrompts().MessageBox(Text, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning); }

void Warn(TLangString Text) { Warn(LangStr(Text)); }

// A file that could not be opened at all says why; one that opened is no
// video the import reads.
void WarnNotOpened(const TFFDecode& Decoder)
{
    // Whoever cancelled knows why.
    if (Decoder.ReaderEnd() == TVideoReaderEnd::vreCancelled)
        return;
    // An empty English text means the decoder gave no reason, so the generic message is shown.
    const TLangMessage& why = Decoder.OpenError();
    Warn(why.English().empty() ? LangStr(SNotOpenAVI) : why.Text());
}

// Captures the pictures of an import on a thread of its own, a few ahead of
// the one being stored, so that decoding the next picture overlaps encoding
// and storing the last. Without a thread to be had it captures in Take.
class TCaptureAhead {
public:
    using TCapture = std::function<bool(int32_t I, TBitmap32& Grid)>;

    // Each capture draws into a picture that starts as a copy of Blank.
    TCaptureAhead(int32_t Count, const TBitmap32& Blank, TCapture Capture)
        : FCount(Count), FCapture(std::move(Capture))
    {
        // With no pictures to take, no slots are made and no thread starts.
        if (Count <= 0)
            return;
        // Enough pictures in hand to ride out a late wake-up of either
        // thread on a busy machine, within a bound for large grids.
        const size_t bytes = std::max<size_t>(size_t(Blank.Width()) * size_t(Blank.Height()) * 4, 1);
        FSlots.resize(std::clamp<size_t>(MostAheadBytes / bytes, 2, MostAhead));
        for (TSlot& s : FSlots)
            s.Grid = Blank;
        try {
            // When no thread can be started, std::thread throws std::system_error; FThread then
            // stays unjoinable and Take captures on the calling thread.
            FThread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    ~TCaptureAhead()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            // FStop is set under the lock so Run cannot miss it between checking its condition and
            // waiting. Run checks it only while waiting for room, so a capture in progress
            // finishes first.
            FStop = true;
        }
        FRoom.notify_all();
        if (FThread.joinable())
            FThread.join();
    }
    TCaptureAhead(const TCaptureAhead&) = delete;
    TCaptureAhead& operator=(const TCaptureAhead&) = delete;

    // Picture I, asked for in order: swapped into Grid when it was captured,
    // false (Grid as it was) when not. What the capture threw is thrown here.
    // Waiting is called about every 50 ms while the picture is not there,
    // without the lock, so the window can answer meanwhile.
    bool Take(int32_t I, TBitmap32& Grid, const std::function<void()>& Waiting = {})
    {
        // Without a worker the capture runs here, in order, with no waiting.
        if (!FThread.joinable())
            return FCapture(I, Grid);
        std::unique_lock<std::mutex> lock(FLock);
        // The predicate is rechecked after each 50 ms timeout, which gives Waiting its steady
        // calls.
        while (!FReady.wait_for(lock, std::chrono::milliseconds(50), [&] { return FDone > I || FError; })) {
            if (!Waiting)
                continue;
            lock.unlock();
            Waiting();
            lock.lock();
        }
        if (FDone <= I)
            std::rethrow_exception(FError);
        TSlot& slot = FSlots[size_t(I) % FSlots.size()];
        const bool ok = slot.Ok;
        if (ok)
            std::swap(slot.Grid, Grid);
        // Advancing FTaken frees the slot, and FRoom wakes the worker if it waits for one.
        FTaken = I + 1;
        lock.unlock();
        FRoom.notify_one();
        return ok;
    }

private:
    static constexpr size_t MostAhead = 8;
    static constexpr size_t MostAheadBytes = size_t(64) << 20;
    struct TSlot {
        TBitmap32 Grid;
        bool Ok = false;
    };

    void Run()
    {
        for (int32_t i = 0; i < FCount; ++i) {
            {
                std::unique_lock<std::mutex> lock(FLock);
                // Room means the worker is fewer pictures ahead than there are slots; with 8 slots
                // and 3 taken it may capture up to picture 10. FTaken never passes i, so the
                // difference is never negative.
                FRoom.wait(lock, [&] { return FStop || size_t(i - FTaken) < FSlots.size(); });
                if (FStop)
                    return;
            }
            // Slot i is this thread's until Take hands it out.
            TSlot& slot = FSlots[size_t(i) % FSlots.size()];
            try {
                slot.Ok = FCapture(i, slot.Grid);
            } catch (...) {
                {
                    std::lock_guard<std::mutex> lock(FLock);
                    // FDone is not advanced, so the Take of this picture rethrows the error.
                    FError = std::current_exception();
                }
                FReady.notify_one();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(FLock);
                FDone = i + 1;
            }
            FReady.notify_one();
        }
    }

    const int32_t FCount;
    const TCapture FCapture;
    std::vector<TSlot> FSlots;
    std::mutex FLock;
    std::condition_variable FReady;
    std::condition_variable FRoom;
    // How many pictures the worker has finished, in order.
    int32_t FDone = 0;
    // How many pictures Take has handed out; slots below this index may be reused.
    int32_t FTaken = 0;
    bool FStop = false;
    std::exception_ptr FError;
    std::thread FThread;
};

// Each edge is scaled and rounded on its own; {10,20,110,70} at 0.5 becomes {5,10,55,35}.
TRect ScaledRect(const TRect& R, double Scale)
{
    return TRect{int32_t(Round(R.Left * Scale)), int32_t(Round(R.Top * Scale)), int32_t(Round(R.Right * Scale)),
                 int32_t(Round(R.Bottom * Scale))};
}

}  // namespace

bool ParseNumber(const std::string& Text, int64_t& Value)
{
    // Empty text is refused before strtoll, which would otherwise yield 0 with nothing parsed.
    if (Text.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(Text.c_str(), &end, 10);
    // The whole text must be read: "12a" is refused. strtoll skips leading white space, so " 7"
    // gives 7, and a number beyond the range of long long is clamped to its limit.
    if (end == Text.c_str() || *end != '\0')
        return false;
    Value = v;
    return true;
}

uint8_t ImportCodecKind(int32_t W, int32_t H)
{
    // Only with the BigFile setting on and more than 8192 bytes at three bytes a pixel is 6
    // chosen: 32 by 32 gives 3072 and so 5, 64 by 64 gives 12288 and so 6.
    return Settings().GetBigFile() && int64_t(W) * H * 3 > SmallFrameLimit ? 6 : 5;
}

// ---------------------------------------------------------------- geometry

TRect FitAspect(const TRect& R, int32_t AW, int32_t AH)
{
    // Fits the largest rectangle of aspect AW to AH inside R, centred; with no positive aspect it
    // keeps all of R.
    const int32_t W = R.Width();
    const int32_t H = R.Height();
    int32_t w = W;
    int32_t h = H;
    if (AW > 0 && AH > 0) {
        const double r = double(AW) / double(AH);
        // A wide aspect first takes the full width and a square or tall one the full height; if
        // the other side then overflows, that side is taken full instead. With R 225 by 182 and 16
        // to 9, w is 225 and h is 126.
        if (AW > AH) {
            w = W;
            h = int32_t(Trunc(W / r));
            if (h > H) {
                h = H;
                w = int32_t(Trunc(H * r));
            }
        } else {
            h = H;
            w = int32_t(Trunc(H * r));
            if (w > W) {
                w = W;
                h = int32_t(Trunc(W / r));
            }
        }
    }
    // Centring uses integer halves, so an odd leftover puts the extra pixel at the right or
    // bottom; the 16 to 9 example lands 28 pixels from the top.
    const int32_t left = R.Left + (W - w) / 2;
    const int32_t top = R.Top + (H - h) / 2;
    return TRect{left, top, left + w, top + h};
}

// Returns the rectangle of the frame, in video pixels when R is the whole frame, that is drawn
// into the grid for each crop mode. Custom and any unknown mode give back the Custom rectangle
// unchanged.
TRect ComputeSourceRect(const TRect& R, int32_t Mode, int32_t GW, int32_t GH, int32_t VideoW, int32_t VideoH,
                        const TRect& Custom)
{
    switch (Mode) {
    case cmProportional: return FitAspect(R, GW, GH);
    case cmCrop:
    case cmCentre: {
        // Without a video size the scale cannot be worked out, so all of R is used.
        if (VideoW <= 0 || VideoH <= 0)
            return R;
        const TRect f = FitAspect(R, GW, GH);
        // For a 640 by 480 video and 32 by 32 cells, f is 480 by 480 at left 80 and s is max(0.05,
        // 0.0667), so w and h are both 32: the crop mode takes {0,0,32,32}, and the centre mode
        // {304,224,336,256}.
        const double s = std::max(double(GW) / VideoW, double(GH) / VideoH);
        const int32_t w = int32_t(Round(f.Width() * s));
        const int32_t h = int32_t(Round(f.Height() * s));
        if (Mode == cmCrop)
            return TRect{0, 0, w, h};
        const int32_t left = f.Left + (f.Width() - w) / 2;
        const int32_t top = f.Top + (f.Height() - h) / 2;
        return TRect{left, top, left + w, top + h};
    }
    // Stretching takes the whole of R and lets it be scaled to the grid without keeping the
    // aspect.
    case cmStretch: return R;
    default: return Custom;
    }
}

// Corners are tested first, in a 6 by 6 box from 3 below to 2 above each coordinate, so a point
// near a corner counts as that corner and not as an edge. Edges count within 2 pixels on either
// side.
int32_t HitTestCropRect(const TRect& Crop, TPoint P)
{
    const TPoint corners[4] = {{Crop.Left, Crop.Top}, {Crop.Right, Crop.Top}, {Crop.Right, Crop.Bottom},
                               {Crop.Left, Crop.Bottom}};
    for (int i = 0; i < 4; ++i)
        if (P.X >= corners[i].X - 3 && P.X < corners[i].X + 3 && P.Y >= corners[i].Y - 3 && P.Y < corners[i].Y + 3)
            return i + 1;
    if (std::abs(P.X - Crop.Left) < 3)
        return 5;
    if (std::abs(P.Y - Crop.Top) < 3)
        return 6;
    if (std::abs(P.X - Crop.Right) < 3)
        return 7;
    if (std::abs(P.Y - Crop.Bottom) < 3)
        return 8;
    return 0;
}

void SetNewSectionSource(TNewSectionSource Source) { NewSectionSource() = std::move(Source); }

// Without a source set it gives no section, and RunImport then does not run.
TSection* NewImportSection() { return NewSectionSource() ? NewSectionSource()() : nullptr; }

// ------------------------------------------------------------- import loop

TFrameImportResult RunFrameImport(TSection& Target, const TPlacement& Placement, int32_t Count,
                                  const std::function<bool(int32_t I, TFrameData& Frame)>& Capture,
                                  const std::function<void(int32_t Percent)>& Progress, bool MemoryTest,
                                  const std::function<void()>& Landing)
{
    TFrameImportResult result;
    TFramePlacer placer(Target, Placement);
    // One frame buffer is reused for every picture.
    TFrameData frame(0, 0);
    int32_t shown = 0;
    if (Progress)
        Progress(0);
    for (int32_t i = 0; i < Count; ++i) {
        if (Capture(i, frame))
            placer.Add(frame);
        // Progress is called only when the percent changes; with 300 frames it moves about every
        // third frame.
        const int32_t percent = MulDiv(i + 1, 100, Count);
        if (percent != shown && Progress) {
            shown = percent;
            Progress(percent);
        }
        if (MemoryTest && !EnoughMemory()) {
            // Memory is checked after each frame; running out on the last frame is not reported,
            // since nothing remained to import. Frames placed so far are still finished below.
            result.OutOfMemory = i + 1 < Count;
            break;
        }
    }
    // Landing runs before Finish; if it throws, Finish is never called.
    if (Landing)
        Landing();
    result.Placed = placer.Finish();
    return result;
}

// ------------------------------------------------------------------- model

TMovieModel::TMovieModel() : FDecoder(std::make_unique<TFFDecode>()) {}

TMovieModel::~TMovieModel() = default;

// The opened decoder is kept in FChecked for OpenVideo to take over; any earlier checked file is
// dropped first.
bool TMovieModel::CheckVideoFile(const std::string& FileName)
{
    // The file is opened aside: the video shown stays until OpenVideo
    // takes this one over, without opening it again.
    FChecked.reset();
    FCheckedName.clear();
    auto decoder = std::make_unique<TFFDecode>();
    decoder->ThreadCount = ThreadCount;
    decoder->OnOpenWait = OpenWait;
    // Both Open's result and the decoder's Opened must hold for the file to count as opened.
    const bool opened = decoder->Open(FileName) && decoder->Opened;
    // OpenEnded runs on success and failure alike, so the dialog hides its line before any warning
    // box.
    if (OpenEnded)
        OpenEnded();
    if (opened) {
        FChecked = std::move(decoder);
        FCheckedName = FileName;
        return true;
    }
    WarnNotOpened(*decoder);
    return false;
}

void TMovieModel::SetGridSize(int32_t Cols, int32_t Rows)
{
    CelW = Cols;
    CelH = Rows;
    // A new grid size clears FBusy, which lets a following RunImport go ahead.
    FBusy = false;
    // In region mode the layout size is set on its own through SetLayoutSize; otherwise it follows
    // the grid.
    if (!Import.RegionMode)
        SetLayoutSize(Cols, Rows);
}

void TMovieModel::SetLayoutSize(int32_t Cols, int32_t Rows)
{
    Import.LayoutWidth = Cols;
    Import.LayoutHeight = Rows;
}

bool TMovieModel::OpenVideo(const std::string& FileName)
{
    // A file that does not open leaves the video shown before in place.
    std::unique_ptr<TFFDecode> decoder;
    // The checked decoder is reused only for the same name and thread count; otherwise the file is
    // opened anew.
    if (FChecked && FCheckedName == FileName && FChecked->ThreadCount == ThreadCount) {
        decoder = std::move(FChecked);
    } else {
        decoder = std::make_unique<TFFDecode>();
        decoder->ThreadCount = ThreadCount;
        decoder->OnOpenWait = OpenWait;
        const bool opened = decoder->Open(FileName) && decoder->Opened;
        if (OpenEnded)
            OpenEnded();
        if (!opened) {
            WarnNotOpened(*decoder);
            return false;
        }
    }
    FChecked.reset();
    FCheckedName.clear();
    FDecoder = std::move(decoder);
    FFileName = FileName;
    FLivePreview = false;
    // Nothing of the video shown before carries over: not its start, its
    // range or the picture of its capture preview.
    static_cast<TMovieShown&>(*this) = TMovieShown{};
    const int32_t frames = FDecoder->FrameCount;
    // The sliders run over the frames there are: the end edit names the last.
    RangeMax = std::max(frames - 1, 0);
    EndPos = RangeMax;
    const TRect area = PreviewArea;
    // The panel takes the video's aspect within PreviewArea; with no frames or an empty fit it
    // keeps the whole area.
    PanelRect = frames > 0 ? FitAspect(area, FDecoder->Width, FDecoder->Height) : area;
    if (PanelRect.IsEmpty())
        PanelRect = area;
    // The decoder then gives its preview pictures at the panel's size.
    FDecoder->SetTargetSize(PanelWidth(), PanelHeight());
    FPanelClean.SetSize(PanelWidth(), PanelHeight());
    FPanelClean.Clear();
    FPanelBitmap = FPanelClean;
    // A video without frames still counts as opened, with a blank panel; CheckVideoLoaded warns
    // about it later.
    if (frames <= 0)
        return true;
    // A custom crop starts as the centre mode's patch for this video, so the previous video's
    // rectangle is not carried over.
    if (CropMode == cmCustom)
        FSourceRect =
            ComputeSourceRect(TRect{0, 0, FDecoder->Width, FDecoder->Height}, cmCentre, CelW, CelH, FDecoder->Width,
                              FDecoder->Height, FSourceRect);
    UpdateSourceRect();
    Edt2.assign(1, '1');  // by count: GCC 12 otherwise warns of a copy bound it made up
    Se2Min = 0;
    Se2Max = frames;
    Se1Min = 1;
    Se1Max = frames;
    Se2 = frames;
    StartPos = 0;
    Edt3 = std::to_string(EndPos + 1);
    SetCropMode(CropMode);
    // Still part of the open: it waits as the open did.
    if (!PreviewRead([&] { FDecoder->GotoScaledFrame(0); }, OpenWait ? OpenWait : ReadWait))
        return false;
    DrawSourcePreview();
    FLivePreview = true;
    return true;
}

bool TMovieModel::PreviewRead(const std::function<void()>& Read, const TVideoWaitHook& Wait)
{
    // The wait hook pumps events, which can ask for another preview meanwhile; that one is refused
    // rather than nested on the same decoder.
    if (FReading)
        return false;
    FReading = true;
    FDecoder->SetReadWait(Wait);
    // The reader is gone: nothing more comes from this video, and an import
    // of it would add nothing true.
    TVideoReaderEnd end = TVideoReaderEnd::vreNone;
    TLangMessage why;
    auto over = [&] {
        FDecoder->SetReadWait(nullptr);
        FReading = false;
        // ReaderEnd is read only after the hook is cleared, so it covers everything the read did.
        end = FDecoder->ReaderEnd();
        if (end != TVideoReaderEnd::vreNone) {
            // The reason is copied before CloseVideo replaces the decoder that holds it.
            why = FDecoder->ReadError();
            CloseVideo();
        }
        // The dialog learns here that the read is over; it sees an empty file name when the video
        // was closed.
        if (ReadEnded)
            ReadEnded();
    };
    try {
        Read();
    } catch (...) {
        over();
        throw;
    }
    over();
    if (end == TVideoReaderEnd::vreNone)
        return true;
    // A cancelled read says nothing: whoever cancelled knows why.
    if (end != TVideoReaderEnd::vreCancelled)
        Warn(why.English().empty() ? LangStr(SNotOpenAVI) : why.Text());
    return false;
}

void TMovieModel::CloseVideo()
{
    // A fresh empty decoder, not none, so code that reads FDecoder never finds it null.
    FDecoder = std::make_unique<TFFDecode>();
    FFileName.clear();
    FLivePreview = false;
    static_cast<TMovieShown&>(*this) = TMovieShown{};
}

bool TMovieModel::CheckVideoLoaded()
{
    if (FFileName.empty()) {
        Warn(SSelectAVIFile);
        return false;
    }
    if (FDecoder->FrameCount <= 0) {
        Warn(SNotOpenAVI);
        return false;
    }
    return true;
}

void TMovieModel::RangeChanged()
{
    // Start 10 and end 19 give n 9, so Se2 counts 10 frames and CaptureMax is 9; an end at or
    // before the start gives 0 for both.
    const int32_t n = EndPos - StartPos;
    Se2 = n > 0 ? n + 1 : 0;
    CaptureMax = n > 0 ? n : 0;
    CapturePos = std::min(CapturePos, CaptureMax);
}

bool TMovieModel::StartChanged(int32_t Pos, bool Dragging)
{
    if (FFileName.empty())
        return false;
    // Positions are clamped to the video's frames; the start is not kept before the end.
    StartPos = std::clamp(Pos, 0, RangeMax);
    Se1 = StartPos + 1;
    Edt2 = std::to_string(StartPos + 1);
    RangeChanged();
    // A drag updates the values but decodes no frame.
    return !Dragging && LivePreview(StartPos);
}

bool TMovieModel::EndChanged(int32_t Pos, bool Dragging)
{
    if (FFileName.empty())
        return false;
    EndPos = std::clamp(Pos, 0, RangeMax);
    Edt3 = std::to_string(EndPos + 1);
    RangeChanged();
    return !Dragging && LivePreview(EndPos);
}

bool TMovieModel::LivePreview(int32_t Pos)
{
    if (!FLivePreview || !PreviewRead([&] { FDecoder->GotoScaledFrame(Pos); }, ReadWait))
        return false;
    DrawSourcePreview();
    return true;
}

void TMovieModel::Edt2Changed(const std::string& Text)
{
    int64_t v;
    if (!ParseNumber(Text, v))
        return;
    // The 1-based text is clamped to 1 up to the frame count, then made 0-based: with 100 frames
    // "0" becomes 0 and "5000" becomes 99.
    StartChanged(int32_t(std::clamp<int64_t>(v, 1, std::max(Se2Max, 1))) - 1);
}

void TMovieModel::Edt3Changed(const std::string& Text)
{
    int64_t v;
    if (!ParseNumber(Text, v))
        return;
    EndChanged(int32_t(std::clamp<int64_t>(v, 1, std::max(Se2Max, 1))) - 1);
}

void TMovieModel::Se1Changed(int32_t Value)
{
    Se1 = Value;
    // From frame se1 to the last one, both included.
    Se2 = std::max(RangeMax + 2 - Se1, 0);
    CaptureMax = Se2;
    CapturePos = std::min(CapturePos, CaptureMax);
}

void TMovieModel::SetCropMode(int32_t Mode)
{
    // Clamping keeps CropMode a valid index for the dialog's button group.
    CropMode = std::clamp(Mode, 0, 4);
    if (!VideoLoaded())
        return;
    UpdateSourceRect();
    // The panel is cleared to no picture; DrawSourcePreview must draw the frame again, as
    // SelectCropMode does.
    FPanelClean.Clear();
    FPanelBitmap = FPanelClean;
    DrawOutline();
}

void TMovieModel::UpdateSourceRect()
{
    const int32_t w = FDecoder->Width;
    const int32_t h = FDecoder->Height;
    // In custom mode the previous FSourceRect is passed as Custom, so a custom crop is kept.
    FSourceRect = ComputeSourceRect(TRect{0, 0, w, h}, CropMode, CelW, CelH, w, h, FSourceRect);
    // Panel pixels per video pixel: 225 over 640 is about 0.352, which maps the source
    // {304,224,336,256} to the crop {107,79,118,90}.
    FPanelScale = w > 0 ? double(PanelWidth()) / w : 1;
    FCropRect = ScaledRect(FSourceRect, FPanelScale);
}

void TMovieModel::DrawOutline()
{
    const TRect& r = FCropRect;
    if (r.IsEmpty())
        return;
    // Four strips, each one pixel wide, drawn just inside r.
    FPanelBitmap.FillRectS(TRect{r.Left, r.Top, r.Right, r.Top + 1}, OutlineColour);
    FPanelBitmap.FillRectS(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, OutlineColour);
    FPanelBitmap.FillRectS(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, OutlineColour);
    FPanelBitmap.FillRectS(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, OutlineColour);
}

void TMovieModel::DrawSourcePreview()
{
    FPanelBitmap.SetSize(PanelWidth(), PanelHeight());
    FPanelBitmap.Clear();
    // The decoder's current picture is stretched over the whole panel.
    const TBitmap32& frame = *FDecoder->Bitmap32;
    if (!frame.Empty())
        FPanelBitmap.Draw(FPanelBitmap.BoundsRect(), frame.BoundsRect(), frame);
    // FPanelClean keeps the picture without its outline, so drags restore it before each new
    // outline.
    FPanelClean = FPanelBitmap;
    DrawOutline();
}

void TMovieModel::CapturePreview(int32_t Pos)
{
    if (!VideoLoaded())
        return;
    CapturePos = Pos;
    // Capture position Pos counts from Se1; with Se1 5 and Pos 3 the decoder goes to frame 7,
    // 0-based.
    if (!PreviewRead([&] { FDecoder->GotoScaledFrame(std::max(Se1 - 1, 0) + Pos); }, ReadWait))
        return;
    FFrameBitmap = *FDecoder->Bitmap32;
    // The grid is sized only once, from the cell size, unless something else sized it before.
    if (FGridBitmap.Empty())
        FGridBitmap.SetSize(CelW, CelH);
    FGridBitmap.Clear();
    const TRect src =
        ComputeSourceRect(FFrameBitmap.BoundsRect(), CropMode, CelW, CelH, FDecoder->Width, FDecoder->Height, FSourceRect);
    FGridBitmap.Draw(FGridBitmap.BoundsRect(), src, FFrameBitmap, Filter());
}

int32_t TMovieModel::NextPlayPosition(int32_t Pos, int32_t Max)
{
    // Wraps past the end to frame 1, not 0: with Max 5, 2 gives 3 and 5 gives 1; a Max of 0 or
    // below always gives 0.
    if (Pos + 1 > Max)
        Pos = 0;
    return std::min(Pos + 1, std::max(Max, 0));
}

// ------------------------------------------------------------ crop drag

int32_t TMovieModel::MouseMove(TPoint P)
{
    // Only the custom mode has a crop that can be dragged; zone 0 gives the arrow.
    if (CropMode != cmCustom) {
        FHitZone = 0;
        return 0;
    }
    // Hovering only reports the zone under the pointer, for the cursor.
    if (!FDragging) {
        FHitZone = HitTestCropRect(FCropRect, P);
        return FHitZone;
    }
    const TRect& d = FDownRect;
    const int32_t pw = PanelWidth();
    const int32_t ph = PanelHeight();
    const int32_t dx = P.X - FDownPoint.X;
    const int32_t dy = P.Y - FDownPoint.Y;
    TRect r = FCropRect;
    if (FMoveDrag) {
        // A move follows the pointer's step since the last event, not since the press, so
        // KeepCropRectInside can stop it at the panel's edge without drift.
        r = OffsetRect(r, P.X - FLastPoint.X, P.Y - FLastPoint.Y);
        FLastPoint = P;
        FCropRect = r;
        KeepCropRectInside();
        CropRectChanged();
        return FHitZone;
    }
    if (FHitZone >= 1 && FHitZone <= 4) {
        // Corner drags keep the aspect of the rectangle at the press; the clamps keep the dragged
        // corner inside the panel and a few pixels from the opposite corner.
        const double q = d.Height() > 0 ? double(d.Width()) / d.Height() : 1;
        int32_t x = P.X, y = P.Y;
        const bool left = FHitZone == 1 || FHitZone == 4;
        const bool top = FHitZone == 1 || FHitZone == 2;
        x = left ? std::clamp(x, 0, std::max(d.Right - 3, 0)) : std::clamp(x, d.Left + 2, std::max(pw, d.Left + 2));
        y = top ? std::clamp(y, 0, std::max(d.Bottom - 3, 0)) : std::clamp(y, d.Top + 2, std::max(ph, d.Top + 2));
        int32_t w = left ? d.Right - x : x - d.Left;
        const int32_t askH = top ? d.Bottom - y : y - d.Top;
        int32_t h = int32_t(Round(w / q));
        // The smaller of the two implied sizes wins. For {50,40,150,90} dragged at its
        // bottom-right to (160,70): w 110 gives h 55, but the pointer asks only 30, so h becomes
        // 30 and w 60, giving {50,40,110,70}.
        if (askH <= h) {
            h = askH;
            w = int32_t(Round(h * q));
        }
        r.Left = left ? d.Right - w : d.Left;
        r.Right = left ? d.Right : d.Left + w;
        r.Top = top ? d.Bottom - h : d.Top;
        r.Bottom = top ? d.Bottom : d.Top + h;
    } else {
        switch (FHitZone) {
        // Each edge moves by the pointer's offset from the press, kept inside the panel and at
        // least 2 pixels from the opposite edge.
        case 5: r.Left = std::clamp(d.Left + dx, 0, std::max(d.Right - 2, 0)); break;
        case 6: r.Top = std::clamp(d.Top + dy, 0, std::max(d.Bottom - 2, 0)); break;
        case 7: r.Right = std::clamp(d.Right + dx, d.Left + 2, std::max(pw, d.Left + 2)); break;
        case 8: r.Bottom = std::clamp(d.Bottom + dy, d.Top + 2, std::max(ph, d.Top + 2)); break;
        default: return FHitZone;
        }
    }
    FCropRect = r;
    CropRectChanged();
    return FHitZone;
}

void TMovieModel::MouseDown(TPoint P)
{
    if (CropMode != cmCustom)
        return;
    FHitZone = HitTestCropRect(FCropRect, P);
    // A press inside the rectangle but on no edge starts a move; a press outside it starts no
    // drag.
    const bool inside = P.X >= FCropRect.Left && P.X < FCropRect.Right && P.Y >= FCropRect.Top && P.Y < FCropRect.Bottom;
    if (FHitZone == 0 && !inside)
        return;
    FDragging = true;
    FMoveDrag = FHitZone == 0;
    FDownPoint = FLastPoint = P;
    FDownRect = FCropRect;
}

void TMovieModel::MouseUp()
{
    FDragging = false;
    FMoveDrag = false;
}

void TMovieModel::KeepCropRectInside()
{
    TRect& r = FCropRect;
    // The rectangle is shifted back, never shrunk; Left -5 shifts it 5 to the right. If it is
    // wider than the panel, the left edge wins.
    const int32_t dx = r.Left < 0 ? -r.Left : (r.Right > PanelWidth() ? PanelWidth() - r.Right : 0);
    const int32_t dy = r.Top < 0 ? -r.Top : (r.Bottom > PanelHeight() ? PanelHeight() - r.Bottom : 0);
    r = OffsetRect(r, dx, dy);
}

void TMovieModel::CropRectChanged()
{
    FPanelBitmap = FPanelClean;
    DrawOutline();
    // The crop is mapped back to video pixels with the inverse scale, so a round trip can move an
    // edge by a pixel.
    FSourceRect = FPanelScale > 0 ? ScaledRect(FCropRect, 1 / FPanelScale) : FCropRect;
}

// ------------------------------------------------------------------ import

bool TMovieModel::CaptureFrame(int32_t I) { return CaptureFrameInto(I, FGridBitmap); }

bool TMovieModel::CaptureFrameInto(int32_t I, TBitmap32& Grid)
{
    const int32_t index = std::max(Se1 - 1, 0) + I;
    // Frames beyond the video are skipped, not an error.
    if (index < 0 || index >= FDecoder->FrameCount)
        return false;
    // Draws the source rectangle of the frame into Grid, scaled with the chosen filter.
    if (FDecoder->DrawFrame(index, FSourceRect, Grid, Filter()))
        return true;
    // A damaged frame is skipped; a reader that is gone ends the import,
    // which then adds nothing.
    if (!FDecoder->ReadError().English().empty())
        throw EReadError(FDecoder->ReadError());
    return false;
}

TMovieModel::TImportOutcome TMovieModel::RunImport(int32_t GW, int32_t GH,
                                                   const std::function<void(int32_t Percent)>& Progress)
{
    TImportOutcome outcome;
    // Ran stays false, so the dialog stays open.
    if (!VideoLoaded() || FBusy)
        return outcome;
    FBusy = true;
    FStopImport.store(false);
    // The grid takes the import's size; it is the blank each capture slot starts from.
    FGridBitmap.SetSize(GW, GH);
    FGridBitmap.Clear();
    CaptureMax = Se2;
    const int32_t count = Se2;

    TSection* target = Import.TargetSection;
    if (target == nullptr)
        target = NewImportSection();
    if (target == nullptr)
        return outcome;
    auto* compressed = dynamic_cast<TSectionCompress*>(target);
    // Only compressed sections have their codec switched; both over and Landing restore it.
    if (compressed != nullptr)
        compressed->SetCodecKindEx(ImportCodecKind(GW, GH));

    const TPlacement place = ImportPlacement(Import, target->PixelType == ptRW || target->PixelType == ptRY);
    // Set back to true in over on every path.
    FDecoder->KeepRawFrames = false;

    // The window's wait (ReadWait) runs on this thread while a picture is
    // waited for; the reader's own wait, on whichever thread asked it, only
    // hears whether that wait said stop, and then ends the reader at once.
    const std::thread::id window = std::this_thread::get_id();
    std::atomic<bool>& stop = FStopImport;
    auto waiting = [&] {
        // Once ReadWait has said stop, the flag is set and ReadWait is not called again.
        if (ReadWait && !stop.load() && !ReadWait())
            stop.store(true);
    };
    FDecoder->SetReadWait([&] {
        if (std::this_thread::get_id() == window)
            waiting();
        return !stop.load();
    });
    // Exists only to unwind the import on a stop.
    struct TStopped {};
    // The reader gone (stopped here, or ended by anyone else) takes the
    // video with it.
    auto over = [&](bool ReaderGone) {
        FDecoder->SetReadWait(nullptr);
        FDecoder->KeepRawFrames = true;
        if (compressed != nullptr)
            compressed->RestoreCodecKind();
        // Closed too when the reader ended by itself, as with a read error.
        if (ReaderGone || FDecoder->ReaderEnd() != TVideoReaderEnd::vreNone)
            CloseVideo();
        if (ReadEnded)
            ReadEnded();
    };

    TFrameImportResult result;
    try {
        // The decoder is the capture thread's alone until it is done; the
        // grid picture the dialog paints stays on this thread.
        TCaptureAhead ahead(count, FGridBitmap, [&](int32_t I, TBitmap32& Grid) {
            // The throw is stored by TCaptureAhead and thrown again by Take on this thread.
            if (stop.load())
                throw TStopped{};
            const bool ok = CaptureFrameInto(I, Grid);
            // A picture that failed while a stop was asked counts as the stop, not as a damaged
            // frame to skip.
            if (!ok && stop.load())
                throw TStopped{};
            return ok;
        });
        result = RunFrameImport(*target, place, count,
                                [&](int32_t I, TFrameData& Frame) {
                                    // A picture not captured is skipped; waiting keeps the window
                                    // answering meanwhile.
                                    if (!ahead.Take(I, FGridBitmap, waiting))
                                        return false;
                                    if (stop.load())
                                        throw TStopped{};
                                    // The picture now in FGridBitmap is also what the dialog
                                    // paints as the capture preview.
                                    Bitmap32ToFrameData(FGridBitmap, Frame);
                                    return true;
                                },
                                Progress, true, [&] {
                                    // A stop asked for while the last pictures came stops too.
                                    if (stop.load())
                                        throw TStopped{};
                                    // Every frame is encoded by now: the section has its
                                    // own codec back before the one undo step records it.
                                    if (compressed != nullptr)
                                        compressed->RestoreCodecKind();
                                    Import.BeforeImport();
                                });
    } catch (const TStopped&) {
        // The target is as it was; its reader is gone or being ended.
        over(true);
        // Nothing is reported: the dialog closes or stays open as it chooses.
        outcome.Cancelled = true;
        return outcome;
    } catch (...) {
        // Other errors, such as EReadError, are passed on to the caller after the same clean-up.
        over(false);
        throw;
    }
    over(false);
    FlushFrameBlocks();
    // Import.AfterImport is told how many frames were placed.
    Import.AfterImport(result.Placed);
    outcome.Ran = true;
    outcome.Count = result.Placed;
    outcome.OutOfMemory = result.OutOfMemory;
    return outcome;
}

}  // namespace glimora
