/*
 * Imports a Flash movie frame by frame into a section. A factory makes two players that load the
 * same movie: a visible preview and a hidden capture player sized to the grid. The spin edits and
 * track bars choose a frame range and move both players to it. RunImport snapshots the capture
 * player once per frame into a separate compressed section and places that section into the target
 * only after all frames are in. FSelfAnimating is set from the header at load and again at import
 * by comparing snapshots; while it holds, the range handlers do nothing and capturing waits one
 * frame time instead of stepping, and every import clears it again.
 */
#include "sources/swfInputModel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "data/FrameDataUnit.h"
#include "data/ReallocUtils.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "sources/DelayUtil.h"
#include "sources/MoveInputModel.h"

namespace glimora {

namespace {

// Frames larger than this go into the inter-frame codec when the big-layout
// switch is on.
constexpr int64_t SmallFrameLimit = 8192;

// Only whole decimal text in int32 range is accepted: "", "12a" and out-of-range numbers return
// false and leave Value untouched.
bool ParseNumber(const std::string& Text, int32_t& Value)
{
    if (Text.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(Text.c_str(), &end, 10);
    if (end == Text.c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return false;
    Value = int32_t(v);
    return true;
}

std::unique_ptr<IFlashPlayer> DefaultPlayer(const std::string& Slot) { return std::make_unique<TsfFlashPlayer>(Slot); }

}  // namespace

TswfInputModel::TswfInputModel(TPlayerFactory Factory)
    : FFactory(Factory ? std::move(Factory) : TPlayerFactory(DefaultPlayer))
{
    FPreview = FFactory("preview");
    FCapture = FFactory("capture");
    // The capture player stays hidden, while the preview starts at the design size.
    FCapture->SetVisible(false);
    FPreview->SetSize(PreviewDesign.Width(), PreviewDesign.Height());
    FCaptureBitmap.SetSize(FGridWidth, FGridHeight);
    Import.LayoutWidth = FGridWidth;
    Import.LayoutHeight = FGridHeight;
}

TswfInputModel::~TswfInputModel() = default;

void TswfInputModel::Wait(int32_t Ms)
{
    // A DelayFn that is set replaces the real delay.
    if (DelayFn)
        DelayFn(Ms);
    else
        Delay(Ms);
}

TPreviewSize TswfInputModel::FitPreviewSize(int32_t GW, int32_t GH)
{
    // A zero width is returned unchanged, because the ratio below would divide by zero.
    if (GW == 0)
        return {GW, GH};
    // The result fits within 500 x 150 and keeps the grid's aspect. A 64 x 16 grid gives h = 125,
    // so {500,125}; a 32 x 32 grid gives h = 500, so {150,150}.
    const double r = double(GH) / double(GW);
    const int32_t h = int32_t(Round(500 * r));
    if (h < 150)
        return {500, h};
    return {int32_t(Round(150 / r)), 150};
}

bool TswfInputModel::BitmapsEqual(const TBitmap32& A, const TBitmap32& B)
{
    // An empty picture or a size mismatch counts as different. Rows are compared one at a time,
    // Width pixels each.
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
    // With a movie loaded, it is reloaded so the preview is refitted to the new grid.
    if (MovieLoaded())
        ReloadMovie(FPreview->Movie());
}

void TswfInputModel::SetLayoutSize(int32_t Cols, int32_t Rows)
{
    Import.LayoutWidth = Cols;
    Import.LayoutHeight = Rows;
}

void TswfInputModel::Se5Changed(const std::string& Text)
{
    int32_t v;
    // Text that is not a valid number is ignored and the previous value stays.
    if (ParseNumber(Text, v)) {
        Se5 = v;
        ResizeForGrid(v, Se6);
    }
}

void TswfInputModel::Se6Changed(const std::string& Text)
{
    int32_t v;
    if (ParseNumber(Text, v)) {
        Se6 = v;
        ResizeForGrid(Se5, v);
    }
}

void TswfInputModel::SizePreviewFromHeader(const std::string& FileName, bool KeepFrameTime)
{
    TSwfHeader header;
    if (ReadSwfHeader(FileName, header)) {
        const TPreviewSize size = FitPreviewSize(FGridWidth, FGridHeight);
        FPreview->SetSize(size.Width, size.Height);
        // A header that reports a single frame marks the movie as self-animating.
        FSelfAnimating = header.FrameCount == 1;
        // A reload keeps the current frame time unless the movie is self-animating.
        if (!KeepFrameTime || FSelfAnimating)
            FFrameTime = SwfFrameTime(header.FrameRate);
        FHeaderRead = true;
    } else {
        // When the header cannot be read, the preview takes the grid size and FHeaderRead stays
        // false.
        FPreview->SetSize(FGridWidth, FGridHeight);
    }
}

void TswfInputModel::ResizeForGrid(int32_t W, int32_t H)
{
    // Without a movie nothing is resized here, and the spin values are taken up by the next load.
    if (!MovieLoaded())
        return;
    FGridWidth = W;
    FGridHeight = H;
    TSwfHeader header;
    if (ReadSwfHeader(FPreview->Movie(), header)) {
        const TPreviewSize size = FitPreviewSize(W, H);
        FPreview->SetSize(size.Width, size.Height);
        FHeaderRead = true;
    } else {
        FPreview->SetSize(W, H);
    }
    FCapture->SetSize(W, H);
    // PreviewRect keeps the design's top-left corner but takes the player's actual size.
    PreviewRect = TRect{PreviewDesign.Left, PreviewDesign.Top, PreviewDesign.Left + FPreview->Width(),
                        PreviewDesign.Top + FPreview->Height()};
    FPreview->SetVisible(true);
    FPreview->Activate();
}

// ------------------------------------------------------------------ movie

void TswfInputModel::LoadInto(const std::string& FileName, bool BothPlayers)
{
    FPreview->SetMovie(FileName);
    FPreview->SetScaleMode(2);
    if (BothPlayers) {
        FCapture->SetMovie(FileName);
        FCapture->SetScaleMode(2);
    }
    // FHeaderRead is reset so that only a successful header read during this load sets it.
    FHeaderRead = false;
    FGridWidth = Se5;
    FGridHeight = Se6;
    // A full load passes KeepFrameTime false; a reload passes true.
    SizePreviewFromHeader(FileName, !BothPlayers);
    FCapture->SetSize(FGridWidth, FGridHeight);
    // The form is at least 352 high, otherwise the preview's height plus 196.
    FormHeight = std::max(352, FPreview->Height() + 196);
    PreviewRect = TRect{PreviewDesign.Left, PreviewDesign.Top, PreviewDesign.Left + FPreview->Width(),
                        PreviewDesign.Top + FPreview->Height()};
    FPreview->SetVisible(true);
    FPreview->Activate();

    int32_t total;
    try {
        total = FPreview->TotalFrames();
    } catch (const EFlashError&) {
        // The player could not load the movie: a fresh one takes its place.
        FPreview = FFactory("preview");
        FPreview->SetSize(PreviewDesign.Width(), PreviewDesign.Height());
        PreviewRect = PreviewDesign;
        // A failed load leaves a range of 0 to 1.
        total = 1;
    }
    // A self-animating movie pins both track bars at 0, while Se2 still shows the movie's frame
    // total.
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
    if (BothPlayers) {
        // A full load rewinds both players to frame 0 and stops them. A reload stops only the
        // preview and leaves the capture player where it was.
        for (IFlashPlayer* p : {FPreview.get(), FCapture.get()}) {
            p->GotoFrame(0);
            p->SetScaleMode(2);
            p->StopPlay();
        }
    } else {
        FPreview->Stop();
    }
}

void TswfInputModel::LoadMovie(const std::string& FileName) { LoadInto(FileName, true); }

void TswfInputModel::ReloadMovie(const std::string& FileName) { LoadInto(FileName, false); }

// ------------------------------------------------------------------- range

void TswfInputModel::TrackBar1Change(int32_t Position)
{
    if (FSelfAnimating)
        return;
    // The position is clamped to 0…TrackMax, both players move there and stop, and the spin edit
    // follows.
    Track1 = std::clamp(Position, 0, TrackMax);
    for (IFlashPlayer* p : {FPreview.get(), FCapture.get()}) {
        p->GotoFrame(Track1);
        p->StopPlay();
    }
    Se1 = Track1;
}

void TswfInputModel::TrackBar2Change(int32_t Position)
{
    if (FSelfAnimating)
        return;
    Track2 = std::clamp(Position, 0, TrackMax);
    for (IFlashPlayer* p : {FPreview.get(), FCapture.get()}) {
        p->GotoFrame(Track2);
        p->StopPlay();
    }
    Se2 = Track2;
}

void TswfInputModel::Se1Changed(const std::string& Text)
{
    int32_t v;
    if (FSelfAnimating || !ParseNumber(Text, v))
        return;
    Se1 = v;
    if (std::clamp(v, 0, TrackMax) != Track1)
        TrackBar1Change(v);
    // Se1 is set again because TrackBar1Change writes the clamped value. With TrackMax 100, typing
    // 150 leaves Track1 at 100 and Se1 at 150.
    Se1 = v;
}

void TswfInputModel::Se2Changed(const std::string& Text)
{
    int32_t v;
    if (FSelfAnimating || !ParseNumber(Text, v))
        return;
    Se2 = v;
    if (std::clamp(v, 0, TrackMax) != Track2)
        TrackBar2Change(v);
    Se2 = v;
}

// ----------------------------------------------------------------- capture

bool TswfInputModel::IsSelfAnimating()
{
    // Two snapshots are taken 100 ms apart. If they match, a third is taken 100 ms later and
    // compared with the first, so any change within about 200 ms marks the movie as animating.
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
    // A stepped movie is stopped before its snapshot; a self-animating one is given one frame time
    // to move on.
    if (!FSelfAnimating) {
        FPreview->StopPlay();
        FCapture->StopPlay();
    } else {
        Wait(FFrameTime);
    }
    TBitmap32 shot;
    FCapture->Snapshot(shot);
    // A snapshot of the same size replaces the bitmap; any other size is scaled into the
    // grid-sized bitmap.
    if (shot.Width() == FCaptureBitmap.Width() && shot.Height() == FCaptureBitmap.Height())
        FCaptureBitmap = shot;
    else
        FCaptureBitmap.Draw(FCaptureBitmap.BoundsRect(), shot.BoundsRect(), shot);
    // Both players step forward after the snapshot, so the next call takes the following frame.
    if (!FSelfAnimating) {
        FPreview->Forward();
        FCapture->Forward();
    }
}

TswfInputModel::TImportOutcome TswfInputModel::RunImport(const std::function<void(int32_t Percent)>& Progress)
{
    TImportOutcome outcome;
    // An inverted range, or an import already running, returns without importing.
    if (Se2 < Se1 || Importing)
        return outcome;
    TSection* target = Import.TargetSection;
    if (target == nullptr)
        target = NewImportSection();
    if (target == nullptr)
        return outcome;
    Importing = true;
    FCaptureBitmap.SetSize(FGridWidth, FGridHeight);
    FCaptureBitmap.Clear();
    // Only compressed targets have their codec changed here and restored in cleanup.
    auto* compressed = dynamic_cast<TSectionCompress*>(target);
    // Captured frames are collected first and placed only when all came in,
    // so a player that fails halfway leaves the section as it was.
    std::unique_ptr<TSectionCompress> collected = std::make_unique<TSectionCompress>();
    collected->PixelType = target->PixelType;
    // Cleanup runs on both the normal path and the exception path; the exception is then rethrown
    // to the caller.
    auto cleanup = [&] {
        collected->FreeAll();
        if (compressed != nullptr)
            compressed->RestoreCodecKind();
        FGreyTarget = false;
        FSelfAnimating = false;
        Importing = false;
    };
    try {
        FSelfAnimating = IsSelfAnimating();
        // Stepped capture includes both ends of the range, while self-animating capture takes one
        // frame fewer. Se1 = 0 and Se2 = 10 give 11 or 10 frames.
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
        if (compressed != nullptr)
            compressed->SetCodecKindEx(5);
        // Codec 6 is used when the big-file setting is on and a frame's grid × 3 bytes exceed
        // 8192. A 64 x 48 grid gives 9216 and gets codec 6; 48 x 48 gives 6912 and gets codec 5.
        collected->SetCodecKindEx(Settings().GetBigFile() && int64_t(FGridWidth) * FGridHeight * 3 > SmallFrameLimit ? 6
                                                                                                                    : 5);
        // The grey-target flag feeds ImportPlacement below.
        FGreyTarget = target->PixelType == ptRW || target->PixelType == ptRY;

        // Every step adds a frame: no memory test, nothing skipped.
        TPlacement collect;
        collect.Mode = 1;
        RunFrameImport(*collected, collect, count,
                       [this](int32_t, TFrameData& Frame) {
                           CaptureFrame();
                           Bitmap32ToFrameData(FCaptureBitmap, Frame);
                           // Returning true keeps the loop going for every one of the count steps.
                           return true;
                       },
                       Progress, false);

        const TPlacement place = ImportPlacement(Import, FGreyTarget);
        Import.BeforeImport();
        // The number of frames PlaceSection puts into the target becomes the outcome's count.
        outcome.Count = PlaceSection(*target, *collected, place);
        FlushFrameBlocks();
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    Import.SaveUndo = false;
    Import.AfterImport(outcome.Count);
    outcome.Ran = true;
    return outcome;
}

}  // namespace glimora
