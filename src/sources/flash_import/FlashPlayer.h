// The Flash player the Flash import drives: the operations it uses, the
// movie-header reader, and TsfFlashPlayer, a player running in a headless
// browser (see FlashBrowser.h). Nothing here shows a window; the import
// dialog paints the snapshots it takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"

namespace glimora {

// Every failure of the player, and every movie refused before it: it could
// not start, timed out, ended under us or could not load the movie, or the
// file is no movie it should be given. The message names the reason in the
// user's language; its English text says more for the log.
GLIMORA_EXCEPTION(EFlashError, Exception);

// What the header of a movie file gives.
struct TSwfHeader {
    // Stage size in pixels (twips / 20).
    int32_t Width = 0;
    int32_t Height = 0;
    // Whole frames per second: the high byte of the 8.8 rate.
    int32_t FrameRate = 0;
    int32_t FrameCount = 0;
    int32_t Version = 0;
    // 'F' plain, 'C' zlib, 'Z' LZMA.
    char Compression = 'F';
    // The file's length as its header states it (unpacked, with the header).
    uint32_t Length = 0;
};

// The largest movie given to the player, on disk and unpacked alike.
inline constexpr int64_t SwfSizeLimit = int64_t(512) << 20;

// Stop and progress of one movie check, shared between the thread that runs
// it and the one that shows it: the check ends at its next piece once Stop is
// set. Done of Total are body bytes walked.
struct TSwfCheckControl {
    std::atomic<bool> Stop{false};
    std::atomic<uint64_t> Done{0};
    std::atomic<uint64_t> Total{0};
    // Called on the checking thread after every piece unpacked, and before
    // every packed piece read after the first, with Done.
    std::function<void(uint64_t Done)> OnPiece;
};

// A movie file read once and checked. Only the check makes one, so a player
// given it loads exactly the bytes that passed, whatever the file on disk
// has become since.
class TCheckedSwf {
public:
    const std::string& FileName() const { return FFileName; }
    const TSwfHeader& Header() const { return FHeader; }
    const std::shared_ptr<const std::vector<uint8_t>>& Bytes() const { return FBytes; }

private:
    TCheckedSwf() = default;
    friend std::optional<TCheckedSwf> ReadCheckedSwf(const std::string& FileName, TSwfCheckControl* Control);
    std::string FFileName;
    TSwfHeader FHeader;
    std::shared_ptr<const std::vector<uint8_t>> FBytes;
};

// Reads FileName once, walking its tags as the body comes in (a packed body
// is unpacked into a small buffer and never held whole), and keeps the file's
// own bytes for the players. Refuses, raising EFlashError, a file that is no
// movie, whose stated length the file (or what its packed body unpacks to)
// does not hold, that is larger than SwfSizeLimit, whose tags do not parse up
// to their end, or whose header states more frames than its tags hold. The
// work is bounded by the file: a packed body is unpacked no further than its
// stated length and the limit. nullopt when Control's Stop ended the check.
std::optional<TCheckedSwf> ReadCheckedSwf(const std::string& FileName, TSwfCheckControl* Control = nullptr);

// The same check without keeping anything: of a file (Name is the file's
// name for the message), of bytes in memory.
TSwfHeader CheckSwfFile(const std::string& FileName);
TSwfHeader CheckSwfBytes(const std::vector<uint8_t>& Bytes, const std::string& Name);
// The same without the reason: false for a file CheckSwfFile refuses.
bool ReadSwfHeader(const std::string& FileName, TSwfHeader& Header);
bool ReadSwfHeaderBytes(const std::vector<uint8_t>& Bytes, TSwfHeader& Header);

// What the movie checks of this process have done: how many ran, the body
// bytes they unpacked, and the most bytes one of them held at a time (its
// buffers and what the zlib or LZMA decoder allocated), the file's own bytes
// aside.
struct TSwfCheckTally {
    int64_t Checks = 0;
    uint64_t Unpacked = 0;
    uint64_t PeakHeld = 0;
};
TSwfCheckTally SwfCheckTally();

// Milliseconds per movie frame; a rate of 0 counts as 1 frame per second.
int32_t SwfFrameTime(int32_t FrameRate);

// The operations of one player control the import uses.
class IFlashPlayer {
public:
    virtual ~IFlashPlayer() = default;
    // Loads the checked movie; one that cannot be loaded shows up as a
    // failing TotalFrames.
    virtual void SetMovie(const TCheckedSwf& Movie) = 0;
    virtual std::string Movie() const = 0;
    // 2 is the only mode used: the movie is stretched to the player's size.
    virtual void SetScaleMode(int32_t Mode) = 0;
    virtual void SetFrameNum(int32_t Frame) = 0;
    // Raises EFlashError when the movie could not be loaded.
    virtual int32_t TotalFrames() = 0;
    virtual int32_t CurrentFrame() = 0;
    // 0-based; the picture stands on that frame afterwards.
    virtual void GotoFrame(int32_t Frame) = 0;
    virtual void StopPlay() = 0;
    // CurrentFrame + 1; nothing on the last frame.
    virtual void Forward() = 0;
    virtual void Stop() = 0;
    virtual void SetSize(int32_t Width, int32_t Height) = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual bool Visible() const = 0;
    // The show verb.
    virtual void Activate() = 0;
    // The current picture at the player's size.
    virtual void Snapshot(TBitmap32& Picture) = 0;
};

class TFlashBrowser;

// One of the two players of the browser's page: "capture" or "preview".
class TsfFlashPlayer : public IFlashPlayer {
public:
    explicit TsfFlashPlayer(std::string Slot);
    ~TsfFlashPlayer() override;

    void SetMovie(const TCheckedSwf& Movie) override;
    std::string Movie() const override { return FMovie; }
    void SetScaleMode(int32_t Mode) override { FScaleMode = Mode; }
    void SetFrameNum(int32_t Frame) override { GotoFrame(Frame); }
    int32_t TotalFrames() override;
    int32_t CurrentFrame() override;
    void GotoFrame(int32_t Frame) override;
    void StopPlay() override;
    void Forward() override;
    void Stop() override { StopPlay(); }
    void SetSize(int32_t Width, int32_t Height) override;
    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    void SetVisible(bool Value) override { FVisible = Value; }
    bool Visible() const override { return FVisible; }
    void Activate() override {}
    void Snapshot(TBitmap32& Picture) override;

    // The browser this player's movie runs in (nullptr before the first load).
    TFlashBrowser* Browser() const { return FBrowser.get(); }

private:
    // The browser of the current movie, started on first use; raises when
    // that browser has ended since.
    TFlashBrowser& Live();
    std::string Call(const std::string& Expression, int32_t TimeOutMs = 0);

    std::string FSlot;
    std::string FMovie;
    std::shared_ptr<TFlashBrowser> FBrowser;
    int32_t FScaleMode = 0;
    int32_t FWidth = 32;
    int32_t FHeight = 32;
    bool FVisible = true;
    bool FLoaded = false;
    int32_t FTotalFrames = 0;
};

}  // namespace glimora
