#include <exception>

#include "platform/FileReplace.h"
#include "platform/Classes.h"
#include "platform/MessageStrings.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

bool TFrameCreateModel::OpenPatternFile(const std::string& FileName, std::string& Error)
{
    const int32_t kind = PatternFileKind(FileName);
    bool declined = false;
    const bool loaded = kind == pkQdf ? LoadQdfFile(FileName, Error, declined)
                                      : LoadPatternFile(FileName, kind, Error, declined);
    // The readers refuse a file they do not take for theirs without a
    // reason of their own; the user still has to hear why nothing came in.
    if (!loaded && !declined && Error.empty() && FActiveLayer != nullptr)
        Error = std::string(LangStr(SFileFormatError)) + "\n" + FileName;
    return loaded;
}

bool TFrameCreateModel::LoadPatternFile(const std::string& FileName, int32_t Kind, std::string& Error,
                                        bool& Declined)
{
    if (FActiveLayer == nullptr)
        return false;
    // A CEL file's frames take the place of the layer's scenes: one undo
    // step brings them back; above the undo cap, where none is recorded,
    // the host is asked first about the frames that go.
    const auto mayReplaceScenes = [&] {
        const int64_t frames = LayerFrameTotal(*FActiveLayer);
        if (SaveUndo() || FHost == nullptr || frames == 0)
            return true;
        Declined = !FHost->ConfirmReplacePattern(frames, nullptr);
        return !Declined;
    };
    bool loaded = false;
    if (Kind == pkVid) {
        loaded = LoadVidFile(FileName, *FActiveLayer, EditorFilePlacement(*this), Error);
    } else {
        try {
            TFileStream f(FileName, fmOpenRead);
            loaded = Kind == pkTol ? ReadTolStream(f, *FActiveLayer, EditorFilePlacement(*this))
                                   : ReadCelStream(f, *FActiveLayer, mayReplaceScenes);
        } catch (const std::exception& e) {
            Error = FileErrorText(SCannotReadFile, FileName, e);
            return false;
        }
    }
    if (!loaded)
        return false;
    UpdateFrameCount();
    SetPlaying(false);
    RebuildLayerTabs();
    FPreviewing = false;
    Notify(fcView | fcCenter | fcTimeline | fcFrames | fcControls);
    return true;
}

bool TFrameCreateModel::LoadQdfFile(const std::string& FileName, std::string& Error, bool& Declined)
{
    // The file is read whole first: a wrong or damaged file must not cost
    // the user the pattern being replaced.
    TQdfContent content;
    try {
        TFileStream f(FileName, fmOpenRead);
        if (!ParseQdfStream(f, content))
            return false;
    } catch (const std::exception& e) {
        Error = FileErrorText(SCannotReadFile, FileName, e);
        return false;
    }
    // Every layer goes, and with no controllers the layout too: no undo
    // step could bring back both, so the user is asked.
    Declined = FHost != nullptr && !FHost->ConfirmReplacePattern(FrameTotal(FLayers.get()), nullptr);
    if (Declined)
        return false;
    RemoveLayerTabs();
    ResetLayers();
    TQdfFit fit;
    if (FHost) {
        fit.ModelWidth = FHost->LayoutWidth();
        fit.ModelHeight = FHost->LayoutHeight();
        fit.HasControllers = FHost->HasControllers();
        fit.ClearModel = [this] { FHost->ClearLayout(); };
        fit.SetLayoutSize = [this](int32_t W, int32_t H) { FHost->SetLayoutSize(W, H, true); };
    }
    fit.SetGridSize = [this](int32_t W, int32_t H) { FGrid->SetGridSize(W, H); };
    ApplyQdf(content, *FActiveLayer, fit);
    UpdateFrameCount();
    SetScrollPosition(0);
    RebuildLayerTabs();
    FPreviewing = false;
    Notify(fcView | fcTimeline | fcFrames | fcControls);
    return true;
}

bool TFrameCreateModel::SavePatternFile(const std::string& FileName, int32_t FilterIndex, std::string& Error)
{
    if (FActiveLayer == nullptr)
        return false;
    if (FilterIndex == 2)
        return SaveVid(FileName, *FLayers, *FActiveLayer, Error);
    TAviExport options;
    options.H264 = FilterIndex == 3;
    TBusyScope busy(OnBusy);
    return SaveAvi(FileName, *FLayers, *FActiveLayer, options, Error);
}

std::vector<std::string> TFrameCreateModel::ImportPngFolder(const std::string& Folder)
{
    if (FActiveLayer == nullptr)
        return {};
    std::vector<std::string> skipped;
    {
        TBusyScope busy(OnBusy);
        skipped = ImportPngSequence(Folder, *FActiveLayer);
    }
    UpdateFrameCount();
    Notify(fcView | fcTimeline | fcFrames | fcControls);
    return skipped;
}

}  // namespace glimora
