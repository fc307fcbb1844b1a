// What the layout editor needs from the windows above it. The shell sets one
// host; without one every call does nothing, so the editor also runs alone
// (tests, tools).
#pragma once

#include <cstdint>

namespace glimora {

// Asks whether the show's Frames frames may go with a layout change, naming
// how many there are; true for Yes.
bool AskToDropFrames(int64_t Frames);

class TLayoutHost {
public:
    virtual ~TLayoutHost() = default;

    // The frame generator's pattern follows the layout size, and loses its
    // frames on the way: PatternFrameCount says how many there are.
    virtual void ResizePattern(int32_t /*Width*/, int32_t /*Height*/) {}
    virtual int64_t PatternFrameCount() { return 0; }
    // The advanced window's canvas follows the layout size.
    virtual void ResizeCanvas(int32_t /*Width*/, int32_t /*Height*/) {}
    // Both page lists of the advanced window back on their first page.
    virtual void ShowFirstPages() {}
    // The show's play data rebuilt from the wiring model.
    virtual void RefreshPlayData() {}

    // New layouts: the scene menu follows a new layout size; the host's own
    // show becomes a whole wired grid layout (see glimora::CreateGridLayout).
    virtual void BuildSceneMenu() {}
    virtual void CreateGridLayout(int32_t /*Cols*/, int32_t /*Rows*/, int32_t /*PortPixels*/, int32_t /*Corner*/,
                                  bool /*ByRows*/, bool /*Snake*/) {}

    // The whole layout is about to be replaced, with no undo step back to
    // it: true when that may go ahead. A host that keeps a show asks its
    // save question when the show changed; without one only the frames
    // that go with the layout are asked about.
    virtual bool ConfirmReplaceLayout()
    {
        const int64_t frames = PatternFrameCount();
        return frames == 0 || AskToDropFrames(frames);
    }
};

}  // namespace glimora
