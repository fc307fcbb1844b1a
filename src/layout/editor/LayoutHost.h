// What the layout editor needs from the windows above it. The shell sets one
// host; without one every call does nothing, so the editor also runs alone
// (tests, tools).
#pragma once

#include <cstdint>

namespace glimora {

class TLayoutHost {
public:
    virtual ~TLayoutHost() = default;

    // The frame generator's pattern follows the layout size, and loses its
    // frames on the way: PatternHoldsFrames says whether there are any.
    virtual void ResizePattern(int32_t /*Width*/, int32_t /*Height*/) {}
    virtual bool PatternHoldsFrames() { return false; }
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
};

// Asks whether the show's frames may go with a layout change; true for Yes.
bool AskToDropFrames();

}  // namespace glimora
