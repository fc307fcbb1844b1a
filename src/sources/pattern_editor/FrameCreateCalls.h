// What the effect-text and new-pattern dialogs ask of the pattern editor,
// kept apart so that the dialogs' logic runs without the editor (tests hand
// it a recording double).
#pragma once

#include <cstdint>

namespace glimora {

struct TFontData;
class TFrameCreateModel;

class TFrameCreateCalls {
public:
    virtual ~TFrameCreateCalls() = default;
    // Builds the text preview with the editor's own step and repeat counts.
    virtual void PreviewText(const TFontData& Font) = 0;
    virtual void RestartPreview() = 0;
    // The editor's playback timer.
    virtual void StartPlayback() = 0;
    virtual void CommitPreview(bool CheckPalette) = 0;
    virtual void StopPreview() = 0;
    // A new, empty pattern of Cols x Rows cells.
    virtual void NewPattern(int32_t Cols, int32_t Rows) = 0;
};

// The calls onto the pattern editor itself.
class TFrameCreateModelCalls : public TFrameCreateCalls {
public:
    explicit TFrameCreateModelCalls(TFrameCreateModel& Model) : FModel(Model) {}
    void PreviewText(const TFontData& Font) override;
    void RestartPreview() override;
    void StartPlayback() override;
    void CommitPreview(bool CheckPalette) override;
    void StopPreview() override;
    void NewPattern(int32_t Cols, int32_t Rows) override;

private:
    TFrameCreateModel& FModel;
};

// Lets the editor build text previews through the text effect.
void InstallTextEffect(TFrameCreateModel& Model);

}  // namespace glimora
