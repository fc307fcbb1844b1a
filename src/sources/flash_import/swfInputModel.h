// The Flash import dialog without its widgets: the two players, the frame
// range, the grid, and the import of a range of movie frames into a section.
// A movie whose timeline has frames is stepped frame by frame; a movie that
// animates by itself on a standing timeline is sampled in real time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/Types.h"
#include "sources/flash_import/FlashPlayer.h"
#include "sources/pattern_editor/MediaImport.h"

namespace glimora {

struct TPreviewSize {
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TPreviewSize&) const = default;
};

class TswfInputModel {
public:
    using TPlayerFactory = std::function<std::unique_ptr<IFlashPlayer>(const std::string& Slot)>;
    // Players from Factory ("preview" and "capture"); TsfFlashPlayer by default.
    explicit TswfInputModel(TPlayerFactory Factory = {});
    ~TswfInputModel();

    // The preview player's designed place.
    static constexpr TRect PreviewDesign{24, 161, 24 + 284, 161 + 150};

    // The contract the caller fills before showing the dialog.
    TMediaImport Import;

    IFlashPlayer& Preview() { return *FPreview; }
    IFlashPlayer& Capture() { return *FCapture; }
    // The message-pumping wait; tests put a clock of their own here.
    std::function<void(int32_t Ms)> DelayFn;

    // se5 / se6 and the grid.
    int32_t Se5 = 32;
    int32_t Se6 = 32;
    int32_t FGridWidth = 32;
    int32_t FGridHeight = 32;
    bool FHeaderRead = false;
    bool FSelfAnimating = false;
    int32_t FFrameTime = 0;
    TBitmap32 FCaptureBitmap;

    // se1 / se2 and the two track bars; a range of 0..0 leaves the spin
    // edits unbounded.
    int32_t Se1 = 0;
    int32_t Se2 = 100;
    int32_t SeMax = 100;
    int32_t TrackMax = 10;
    int32_t Track1 = 0;
    int32_t Track2 = 0;
    bool SpinUnbounded() const { return SeMax == 0; }

    // The preview player's place in the form and the form's height.
    TRect PreviewRect = PreviewDesign;
    int32_t FormHeight = 352;
    // Set while an import runs.
    bool Importing = false;
    // Asks a running import to stop at its next frame, or a running movie
    // check at its next piece; either then changes nothing. The import runs
    // on the window's thread and is asked from there; the check may run on a
    // thread of its own and be asked from the window's.
    void RequestStop()
    {
        if (Importing)
            FStopAsked = true;
        if (FChecking)
            FCheck.Stop = true;
    }
    // Set while a movie check runs; its progress and stop.
    bool Checking() const { return FChecking; }
    TSwfCheckControl& CheckControl() { return FCheck; }

    static TPreviewSize FitPreviewSize(int32_t GW, int32_t GH);
    static bool BitmapsEqual(const TBitmap32& A, const TBitmap32& B);

    void SetGridSize(int32_t Cols, int32_t Rows);
    void SetLayoutSize(int32_t Cols, int32_t Rows);
    // Reads and checks the movie file once (ReadCheckedSwf), raising
    // EFlashError for a file it refuses; nullopt when RequestStop ended it.
    // It touches nothing but the check's control, so it may run on a thread
    // of its own while the window asks it to stop.
    std::optional<TCheckedSwf> CheckMovie(const std::string& FileName);
    // Makes the next CheckMovie count as running from now on, so that a
    // stop asked before its thread gets going is not lost.
    void BeginCheck();
    // Gives a checked movie to both players. No file is read again.
    void LoadChecked(const TCheckedSwf& Movie);
    // Both on this thread. False, with nothing changed, when RequestStop
    // ended the check; a file the check refuses raises before any player is
    // started.
    bool LoadMovie(const std::string& FileName);
    // The loaded movie into the preview player again.
    void ReloadMovie();
    bool MovieLoaded() const { return !FPreview->Movie().empty(); }

    // se5Change / se6Change with the new text.
    void Se5Changed(const std::string& Text);
    void Se6Changed(const std::string& Text);
    void ResizeForGrid(int32_t W, int32_t H);
    // The range controls.
    void TrackBar1Change(int32_t Position);
    void TrackBar2Change(int32_t Position);
    void Se1Changed(const std::string& Text);
    void Se2Changed(const std::string& Text);

    bool IsSelfAnimating();
    void CaptureFrame();

    struct TImportOutcome {
        bool Ran = false;
        int32_t Count = 0;
        // RequestStop ended it: nothing was added.
        bool Stopped = false;
    };
    // "添加": the frames se1..se2 into the target by the insert mode. A
    // failing player raises EFlashError, and a stop ends it, with the
    // section as it was: the frames come in whole or not at all.
    TImportOutcome RunImport(const std::function<void(int32_t Percent)>& Progress);

private:
    void LoadInto(const TCheckedSwf& Movie, bool BothPlayers);
    void SizePreviewFromHeader(const TSwfHeader& Header, bool KeepFrameTime);
    void Wait(int32_t Ms);
    // PreviewRect follows the preview player's size; the player is shown.
    void PlacePreview();
    // A track bar moved to Position: Track, the players and Se follow.
    void MoveTrack(int32_t& Track, int32_t& Se, int32_t Position);
    // A range spin edit changed to Text: its track bar follows when the value
    // lands elsewhere on it.
    void RangeEditChanged(const std::string& Text, int32_t& Track, int32_t& Se);

    bool FStopAsked = false;
    std::atomic<bool> FChecking{false};
    TSwfCheckControl FCheck;
    // The movie in the players, as checked when it was loaded.
    std::optional<TCheckedSwf> FMovie;
    TPlayerFactory FFactory;
    std::unique_ptr<IFlashPlayer> FPreview;
    std::unique_ptr<IFlashPlayer> FCapture;
};

}  // namespace glimora
