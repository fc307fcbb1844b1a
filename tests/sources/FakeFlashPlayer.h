// A Flash player for tests without a browser: its picture is the colour of
// its frame, or follows a clock the test moves, or a script of pictures.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SwfWriter.h"
#include "sources/flash_import/FlashPlayer.h"

namespace glimora::test {

using swftest::ColourOf;
using swftest::TRgb;

inline TColor32 Colour32(TRgb C) { return 0xFF000000u | uint32_t(C.R) << 16 | uint32_t(C.G) << 8 | C.B; }

// What the fake players share: the clock Delay moves, the movie's nature,
// and a record of the calls.
struct TWorld {
    int64_t Ms = 0;
    // The picture changes every 40 ms whatever the timeline does.
    bool Animated = false;
    // Snapshot pictures given in turn instead (the self-animation test).
    std::vector<TColor32> Script;
    size_t ScriptAt = 0;
    int Snapshots = 0;
    int Forwards = 0;
    int Gotos = 0;
    int Made = 0;
    // The snapshot after which every call fails, as a dead browser does.
    int FailAfterSnapshots = -1;
    bool LoadFails = false;
    // Called after every snapshot with the count so far (the user acting mid-import).
    std::function<void(int Snapshots)> OnSnapshot;
    int Loads = 0;
};

class TFakePlayer : public IFlashPlayer {
public:
    explicit TFakePlayer(TWorld& World) : W(World) {}
    void SetMovie(const TCheckedSwf& Movie) override
    {
        FMovie = Movie.FileName();
        ++W.Loads;
        FTotal = !W.LoadFails ? Movie.Header().FrameCount : 0;
    }
    std::string Movie() const override { return FMovie; }
    void SetScaleMode(int32_t) override {}
    void SetFrameNum(int32_t Frame) override { GotoFrame(Frame); }
    int32_t TotalFrames() override
    {
        if (FTotal <= 0)
            throw EFlashError(SFlashMovieNotLoaded, "The Flash movie could not be loaded");
        return FTotal;
    }
    int32_t CurrentFrame() override { return FFrame; }
    void GotoFrame(int32_t Frame) override
    {
        Check();
        ++W.Gotos;
        FFrame = std::clamp(Frame, 0, std::max(FTotal - 1, 0));
    }
    void StopPlay() override { Check(); }
    void Forward() override
    {
        Check();
        ++W.Forwards;
        FFrame = std::min(FFrame + 1, std::max(FTotal - 1, 0));
    }
    void Stop() override {}
    void SetSize(int32_t Width, int32_t Height) override
    {
        FW = Width;
        FH = Height;
    }
    int32_t Width() const override { return FW; }
    int32_t Height() const override { return FH; }
    void SetVisible(bool Value) override { FVisible = Value; }
    bool Visible() const override { return FVisible; }
    void Activate() override {}
    void Snapshot(TBitmap32& Picture) override
    {
        Check();
        ++W.Snapshots;
        TColor32 c = Colour32(ColourOf(W.Animated ? int((W.Ms / 40) % 6) : FFrame));
        if (W.ScriptAt < W.Script.size())
            c = W.Script[W.ScriptAt++];
        Picture.SetSize(FW, FH);
        Picture.Clear(c);
        if (W.OnSnapshot)
            W.OnSnapshot(W.Snapshots);
    }

private:
    void Check()
    {
        if (W.FailAfterSnapshots >= 0 && W.Snapshots >= W.FailAfterSnapshots)
            throw EFlashError(SFlashEnded, "The Flash player's browser has ended");
    }
    TWorld& W;
    std::string FMovie;
    int32_t FTotal = 0;
    int32_t FFrame = 0;
    int32_t FW = 1, FH = 1;
    bool FVisible = true;
};

}  // namespace glimora::test
