#include "sources/pattern_editor/FrameCreateCalls.h"

#include "effects/builders/ZEZuzuda.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

// The dialog asks for no step and no repeats of its own: the factory makes
// them one.
void TFrameCreateModelCalls::PreviewText(const TFontData& Font) { FModel.PreviewText(0, 0, 0, &Font); }
void TFrameCreateModelCalls::RestartPreview() { FModel.RestartPreview(); }
void TFrameCreateModelCalls::StartPlayback() { FModel.SetPlaying(true); }
void TFrameCreateModelCalls::CommitPreview(bool CheckPalette) { FModel.CommitPreview(CheckPalette); }
void TFrameCreateModelCalls::StopPreview() { FModel.StopPreview(); }
void TFrameCreateModelCalls::NewPattern(int32_t Cols, int32_t Rows)
{
    // The dialog's new pattern throws away the frames and maybe the layout,
    // and neither history can bring them back.
    if (FModel.ConfirmNewPattern(Cols, Rows))
        FModel.NewPattern(Cols, Rows);
}

void InstallTextEffect(TFrameCreateModel& Model)
{
    Model.Hooks.CreateFontSection = [](int32_t Step, int32_t RepeatY, int32_t RepeatX, int32_t Width, int32_t Height,
                                       const TFontData* Font, const TColorArray& Palette,
                                       const TRect& Area) -> std::unique_ptr<TSection> {
        if (!Font)
            return nullptr;
        TZEZuzudaEX factory;
        factory.Step = Step;
        factory.RepeatY = RepeatY;
        factory.RepeatX = RepeatX;
        factory.Area = Area;
        return factory.CreateFontSection(Width, Height, *Font, Palette);
    };
}

}  // namespace glimora
