/*
 * Drives the Flash import dialog through two players made by a factory: a preview player the user
 * sees and a hidden capture player whose snapshots become frames. A movie is checked once by
 * CheckMovie, and LoadChecked then gives the same checked bytes to both players, sizes the preview
 * to the grid and takes the range bounds from the preview's TotalFrames. The track bars and range
 * edits move both players together. RunImport collects frames Se1..Se2 into a scratch section and
 * places them into the target only once all of them have arrived; FStopAsked and FCheck.Stop end
 * an import or a check with nothing changed.
 */
#include "sources/flash_import/swfInputModel.h"

#include <algorithm>
#include <climits>

#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "platform/SysUtils.h"
#include "sources/flash_import/DelayUtil.h"
#include "sources/video_import/MoveInputModel.h"

namespace glimora {

namespace {

// The number in Text when it is one and fits an int32_t.
bool ParseInt32(const std::string& Text, int32_t& Value)
{
    // The text is parsed as int64_t so that a value beyond int32_t, such as 3000000000, is refused
    // rather than wrapped.
    int64_t v;
    if (!ParseNumber(Text, v) || v < INT_MIN || v > INT_MAX)
        return false;
    Value = int32_t(v);
    return true;
}

std::unique_ptr<IFlashPlayer> DefaultPlayer(const std::string& Slot) { return std::make_unique<TsfFlashPlayer>(Slot); }

}  // namespace

// An empty Factory falls back to DefaultPlayer; the capture player is hidden, and the capture
// bitmap and the import's layout start at the 32x32 grid defaults.
TswfInputModel::TswfInputModel(TPlayerFactory Factory)
    : FFactory(Factory ? std::move(Factory) : TPlayerFactory(DefaultPlayer))
{
    FPreview = FFactory("preview");
    FCapture = FFactory("capture");
    FCapture->SetVisible(false);
    FPreview->SetSize(PreviewDesign.Width(), PreviewDesign.Height());
    FCaptureBitmap.SetSize(FGridWidth, FGridHeight);
    Import.LayoutWidth = FGridWidth;
    Import.LayoutHeight = FGridHeight;
}

TswfInputModel::~TswfInputModel() = default;

void TswfInputModel::Wait(int32_t Ms)
{
    // DelayFn, when set, replaces the message-pumping Delay, so that snapshot timing follows the
    // caller's clock.
    if (DelayFn)
        DelayFn(Ms);
    else
        Delay(Ms);
}

// Keeps the grid's aspect ratio inside 500 wide or 150 high: 100x20 gives r=0.2 and h=100, so
// {500,100}; 32x32 gives h=500, so {150,150}. A zero width returns the size as given rather than
// dividing by it.
TPreviewSize TswfInputModel::FitPreviewSize(int32_t GW, int32_t GH)
{
    if (GW == 0)
        return {GW, GH};
    const double r = double(GH) / double(GW);
    const int32_t h = int32_t(Round(500 * r));
    if (h < 150)
        return {500, h};
    return {int32_t(Round(150 / r)), 150};
}

bool TswfInputModel::BitmapsEqual(const TBitmap32& A, const TBitmap32& B)
{
    // An empty bitmap equals nothing, not even another empty one, so a snapshot that came back
    // empty counts as a change in IsSelfAnimating.
    if (A.Empty() || B.Empty() || A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int32_t y = 0; y < A.Height(); ++y)
        if (!std::equal(A.ScanLine(y), A.ScanLine(y) + A.Width(), B.ScanLine(y)))
            return false;
    return true;
}

// ------------------------------------------------------------------- grid

void TswfInputModel::SetGridSize(int32_t Cols, int32_t Rows)
{
    FGridWidth = Cols;
    FGridHeight = Rows;
    // The spin edits' change handlers follow the new values.
    if (Se5 != Cols || Se6 != Rows) {
        Se5 = Cols;
        Se6 = Rows;
        ResizeForGrid(Se5, Se6);
    }
    // Only the preview is loaded again: ReloadMovie passes BothPlayers false.
    if (MovieLoaded())
        ReloadMovie();
}

void TswfInputModel::SetLayoutSize(int32_t Cols, int32_t Rows)
{
    Import.LayoutWidth = Cols;
    Import.LayoutHeight = Rows;
}

void TswfInputModel::Se5Changed(const std::string& Text)
{
    int32_t v;
    // Text that is not a number is ignored; a valid value is stored even when no movie is loaded
    // and ResizeForGrid returns at once.
    if (ParseInt32(Text, v)) {
        Se5 = v;
        ResizeForGrid(v, Se6);
    }
}

void TswfInputModel::Se6Changed(const std::string& Text)
{
    int32_t v;
    if (ParseInt32(Text, v)) {
        Se6 = v;
        ResizeForGrid(Se5, v);
    }
}

void TswfInputModel::SizePreviewFromHeader(const TSwfHeader& Header, bool KeepFrameTime)
{
    const TPreviewSize size = FitPreviewSize(FGridWidth, FGridHeight);
    FPreview->SetSize(size.Width, size.Height);
    // A movie whose header states a single frame is treated as animating by itself. The frame time
    // comes from the header's rate, and a reload keeps the old one unless the movie is
    // self-animating.
    FSelfAnimating = Header.FrameCount == 1;
    if (!KeepFrameTime || FSelfAnimating)
        FFrameTime = SwfFrameTime(Header.FrameRate);
    FHeaderRead = true;
}

void TswfInputModel::ResizeForGrid(int32_t W, int32_t H)
{
    if (!MovieLoaded())
        return;
    FGridWidth = W;
    FGridHeight = H;
    // The header of the movie in the players was read when it was loaded.
    if (FHeaderRead) {
        const TPreviewSize size = FitPreviewSize(W, H);
        FPreview->SetSize(size.Width, size.Height);
    } else {
        FPreview->SetSize(W, H);
    }
    FCapture->SetSize(W, H);
    PlacePreview();
}

void TswfInputModel::PlacePreview()
{
    PreviewRect = TRect{PreviewDesign.Left, PreviewDesign.Top, PreviewDesign.Left + FPreview->Width(),
                        PreviewDesign.Top + FPreview->Height()};
    FPreview->SetVisible(true);
    FPreview->Activate();
}

// ------------------------------------------------------------------ movie

void TswfInputModel::LoadInto(const TCheckedSwf& Movie, bool BothPlayers)
{
    const TSwfHeader& header = Movie.Header();
    FPreview->SetMovie(Movie);
    FPreview->SetScaleMode(2);
    if (BothPlayers) {
        FCapture->SetMovie(Movie);
        FCapture->SetScaleMode(2);
    }
    // The grid is taken from Se5/Se6, so sizes typed before any movie was loaded apply now;
    // FHeaderRead is set again by SizePreviewFromHeader.
    FHeaderRead = false;
    FGridWidth = Se5;
    FGridHeight = Se6;
    SizePreviewFromHeader(header, !BothPlayers);
    FCapture->SetSize(FGridWidth, FGridHeight);
    // The form grows with the preview, but no lower than 352: a 150-high preview gives 346, so
    // 352.
    FormHeight = std::max(352, FPreview->Height() + 196);
    PlacePreview();

    int32_t total;
    try {
        // When the player cannot load the movie, a fresh preview player at the designed size takes
        // its place and the range is treated as one frame. The capture player keeps the movie.
        total = FPreview->TotalFrames();
    } catch (const EFlashError&) {
        // The player could not load the movie: a fresh one takes its place.
        FPreview = FFactory("preview");
        FPreview->SetSize(PreviewDesign.Width(), PreviewDesign.Height());
        PreviewRect = PreviewDesign;
        total = 1;
    }
    // For a self-animating movie both maxima are 0, so the track bars stay at 0 and SpinUnbounded
    // leaves the spin edits free.
    if (FSelfAnimating) {
        SeMax = 0;
        TrackMax = 0;
    } else {
        SeMax = total;
        TrackMax = total;
    }
    Se1 = 0;
    Se2 = total;
    Track1 = 0;
    Track2 = std::min(total, TrackMax);
    // A reload of the preview alone leaves the capture player on its current frame.
    if (BothPlayers) {
        for (IFlashPlayer* p : {FPreview.get(), FCapture.get()}) {
            p->GotoFrame(0);
            p->SetScaleMode(2);
            p->StopPlay();
        }
    } else {
        FPreview->Stop();
    }
}

void TswfInputModel::BeginCheck()
{
    // Resetting here, before a check thread starts, means a RequestStop made between this call and
    // the thread is kept.
    FCheck.Stop = false;
    FCheck.Done = 0;
    FCheck.Total = 0;
    FChecking = true;
}

std::optional<TCheckedSwf> TswfInputModel::CheckMovie(const std::string& FileName)
{
    // BeginCheck is skipped when it already ran, so an earlier stop request is not wiped out.
    if (!FChecking)
        BeginCheck();
    // The guard clears FChecking on every exit, including when ReadCheckedSwf raises EFlashError.
    struct TDone {
        std::atomic<bool>& Checking;
        ~TDone() { Checking = false; }
    } done{FChecking};
    return ReadCheckedSwf(FileName, &FCheck);
}

void TswfInputModel::LoadChecked(const TCheckedSwf& Movie)
{
    // Kept so that ReloadMovie reuses the checked bytes without reading the file again.
    FMovie = Movie;
    LoadInto(Movie, true);
}

bool TswfInputModel::LoadMovie(const std::string& FileName)
{
    // A file the check refuses reaches no player: the browser is not even started.
    const std::optional<TCheckedSwf> movie = CheckMovie(FileName);
    if (!movie)
        return false;
    LoadChecked(*movie);
    return true;
}

void TswfInputModel::ReloadMovie()
{
    if (FMovie)
        LoadInto(*FMovie, false);
}

// ------------------------------------------------------------------- range

void TswfInputModel::MoveTrack(int32_t& Track, int32_t& Se, int32_t Position)
{
    if (FSelfAnimating)
        return;
    // Both players go to the clamped frame and stop, so the preview shows the frame the capture
    // would start from; Se gets the clamped value.
    Track = std::clamp(Position, 0, TrackMax);
    for (IFlashPlayer* p : {FPreview.get(), FCapture.get()}) {
        p->GotoFrame(Track);
        p->StopPlay();
    }
    Se = Track;
}

void TswfInputModel::TrackBar1Change(int32_t Position) { MoveTrack(Track1, Se1, Position); }

void TswfInputModel::TrackBar2Change(int32_t Position) { MoveTrack(Track2, Se2, Position); }

void TswfInputModel::RangeEditChanged(const std::string& Text, int32_t& Track, int32_t& Se)
{
    int32_t v;
    if (FSelfAnimating || !ParseInt32(Text, v))
        return;
    // The edit keeps what was typed, even beyond the track bar's range and
    // when a player fails to follow.
    Se = v;
    if (std::clamp(v, 0, TrackMax) != Track)
        MoveTrack(Track, Se, v);
    Se = v;
}

void TswfInputModel::Se1Changed(const std::string& Text) { RangeEditChanged(Text, Track1, Se1); }

void TswfInputModel::Se2Changed(const std::string& Text) { RangeEditChanged(Text, Track2, Se2); }

// ----------------------------------------------------------------- capture

bool TswfInputModel::IsSelfAnimating()
{
    // Two snapshots 100 ms apart are compared; when they match, a third 100 ms later is compared
    // with the first. Any difference means the movie animates by itself.
    TBitmap32 a, b;
    FCapture->Snapshot(a);
    Wait(100);
    FCapture->Snapshot(b);
    bool different = !BitmapsEqual(a, b);
    if (!different) {
        Wait(100);
        TBitmap32 c;
        FCapture->Snapshot(c);
        different = !BitmapsEqual(a, c);
    }
    return different;
}

void TswfInputModel::CaptureFrame()
{
    // A stepped movie is stopped, shot, then moved one frame forward. A self-animating movie is
    // given one frame time and shot as it stands.
    if (!FSelfAnimating) {
        FPreview->StopPlay();
        FCapture->StopPlay();
    } else {
        Wait(FFrameTime);
    }
    TBitmap32 shot;
    FCapture->Snapshot(shot);
    // A shot of the grid's size is copied; any other size is stretched into the capture bitmap's
    // bounds.
    if (shot.Width() == FCaptureBitmap.Width() && shot.Height() == FCaptureBitmap.Height())
        FCaptureBitmap = shot;
    else
        FCaptureBitmap.Draw(FCaptureBitmap.BoundsRect(), shot.BoundsRect(), shot);
    if (!FSelfAnimating) {
        FPreview->Forward();
        FCapture->Forward();
    }
}

TswfInputModel::TImportOutcome TswfInputModel::RunImport(const std::function<void(int32_t Percent)>& Progress)
{
    TImportOutcome outcome;
    // An empty range (Se2 < Se1) or an import already running returns an outcome with Ran false.
    if (Se2 < Se1 || Importing)
        return outcome;
    TSection* target = Import.TargetSection;
    if (target == nullptr)
        target = NewImportSection();
    if (target == nullptr)
        return outcome;
    Importing = true;
    FStopAsked = false;
    FCaptureBitmap.SetSize(FGridWidth, FGridHeight);
    FCaptureBitmap.Clear();
    // Null when the target is no TSectionCompress; its codec is then never switched.
    auto* compressed = dynamic_cast<TSectionCompress*>(target);
    // Captured frames are collected first and placed only when all came in,
    // so a player that fails halfway leaves the section as it was.
    std::unique_ptr<TSectionCompress> collected = std::make_unique<TSectionCompress>();
    collected->PixelType = target->PixelType;
    // Whether the section was switched to the import's codec, to switch back.
    bool kindSwitched = false;
    // Frees the collected frames, switches the target's codec back when it was switched, and
    // clears the flags; it runs on every path out.
    auto cleanup = [&] {
        collected->FreeAll();
        if (kindSwitched)
            compressed->RestoreCodecKind();
        FSelfAnimating = false;
        Importing = false;
        FStopAsked = false;
    };
    // Thrown from inside the frame loop when the user stops the import.
    struct TStopped {};
    auto stopPoint = [this] {
        if (FStopAsked)
            throw TStopped{};
    };
    try {
        // Decided again from the capture player at each import, replacing the value taken from the
        // header.
        FSelfAnimating = IsSelfAnimating();
        stopPoint();
        // Self-animating samples are Se2-Se1 and stepped frames are the inclusive count: Se1=2,
        // Se2=5 gives 3 samples or 4 frames.
        const int32_t count = FSelfAnimating ? Se2 - Se1 : Se2 - Se1 + 1;
        FPreview->SetFrameNum(Se1);
        FPreview->GotoFrame(Se1);
        FPreview->StopPlay();
        // The capture player starts where the range starts, whichever track
        // bar was moved last.
        if (!FSelfAnimating) {
            FCapture->GotoFrame(Se1);
            FCapture->StopPlay();
        }
        collected->SetCodecKindEx(ImportCodecKind(FGridWidth, FGridHeight));

        // Every step adds a frame: no memory test, nothing skipped.
        TPlacement collect;
        collect.Mode = 1;
        RunFrameImport(*collected, collect, count,
                       [&](int32_t, TFrameData& Frame) {
                           stopPoint();
                           CaptureFrame();
                           Bitmap32ToFrameData(FCaptureBitmap, Frame);
                           return true;
                       },
                       Progress, false);

        // The last point where a stop is honoured; past it the target section is changed.
        stopPoint();
        const TPlacement place = ImportPlacement(Import, target->PixelType == ptRW || target->PixelType == ptRY);
        // The undo step records the section with its own codec; the frames
        // placed after it are written by the import's.
        Import.BeforeImport();
        if (compressed != nullptr) {
            compressed->SetCodecKindEx(5);
            kindSwitched = true;
        }
        outcome.Count = PlaceSection(*target, *collected, place);
        FlushFrameBlocks();
    } catch (const TStopped&) {
        cleanup();
        outcome.Stopped = true;
        return outcome;
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    // SaveUndo is cleared before AfterImport, which receives the number of frames placed.
    Import.SaveUndo = false;
    Import.AfterImport(outcome.Count);
    outcome.Ran = true;
    return outcome;
}

}  // namespace glimora
