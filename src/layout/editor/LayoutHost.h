// What the layout editor needs from the windows above it. The shell sets one
// host; without one every call does nothing, so the editor also runs alone
// (tests, tools).
#pragma once

#include <cstdint>
#include <functional>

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

    // The host's show differs from what it last opened or saved; the save
    // question for it is true when the show was saved or let go.
    virtual bool ShowModified() { return false; }
    virtual bool AskToSaveShow() { return true; }

    // The whole layout is about to be replaced, with no undo step back to
    // it: true when that may go ahead (ConfirmReplacing, for the frames that
    // go with the layout). Every replacing path of every host asks here.
    bool ConfirmReplaceLayout() { return ConfirmReplacing(PatternFrameCount()); }

    // Frames of the show are about to go with no undo step back to them. A
    // changed show is asked about with the save question; otherwise only
    // what goes is asked about: with AskUnchanged when given (a question
    // that names more than the frames), else the frames, when there are any.
    bool ConfirmReplacing(int64_t Frames, const std::function<bool()>& AskUnchanged = {})
    {
        if (FReplaceAgreed)
            return true;
        if (ShowModified())
            return AskToSaveShow();
        if (AskUnchanged)
            return AskUnchanged();
        return Frames == 0 || AskToDropFrames(Frames);
    }

    // Runs a dialog whose OK replaces the layout: a changed show is asked
    // about before it opens, not after the user filled it in, and its OK
    // then goes ahead without asking again.
    void RunReplacingDialog(const std::function<void()>& Run)
    {
        const bool changed = ShowModified();
        if (changed && !AskToSaveShow())
            return;
        FReplaceAgreed = changed;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{FReplaceAgreed};
        Run();
    }

private:
    bool FReplaceAgreed = false;
};

}  // namespace glimora
