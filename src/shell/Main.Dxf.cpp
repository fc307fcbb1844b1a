// The host's DXF work: the wired-drawing import into a show document with
// the one reader, and the export of a show's play data.
#include "drawing/show/QxMovieUnit.h"
#include "drawing/dxf/dxfUnit.h"
#include "layout/files/DxfLayoutImport.h"
#include "layout/editor/Line.h"
#include "layout/files/LineModelFiles.h"
#include "platform/Settings.h"
#include "shell/Main.h"

namespace glimora {

// Reads into a TDXF made for this call alone, so the window's own reader and controller family
// stay as they were. Only the result's Read flag goes back to the caller.
bool TAdvancedHost::ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options)
{
    TDXF dxf;
    return RunDxfLayoutImport(dxf, FileName, Movie, Options).Read;
}

// The five switches come from the caller and the controller family is the window's current one.
// Scale and alignment are read from Settings on every call, so a changed setting applies to the
// next import.
TDxfLayoutOptions TMainFrm::DxfOptions(bool KeepDuplicatePoints, bool KeepDuplicateSegments, bool MinCircleDistance,
                                       bool HandOverChains, bool ThroughCentre) const
{
    TDxfLayoutOptions options;
    options.KeepDuplicatePoints = KeepDuplicatePoints;
    options.KeepDuplicateSegments = KeepDuplicateSegments;
    options.MinCircleDistance = MinCircleDistance;
    options.HandOverChains = HandOverChains;
    options.ThroughCentre = ThroughCentre;
    options.Family = FControllerFamily;
    options.HVScale = Settings().GetHVScale();
    options.SculptAlign = Settings().GetSculptAlign();
    return options;
}

TDxfLayoutResult TMainFrm::ReadDxfLayout(const std::string& FileName, TQxMovie& Movie,
                                         const TDxfLayoutOptions& Options)
{
    // The family goes in through the window's field and comes back from the result whether or not
    // the read succeeded, so the next DxfOptions starts from the family this import settled on.
    FControllerFamily = Options.Family;
    TDxfLayoutResult result = RunDxfLayoutImport(*FDXF, FileName, Movie, Options);
    FControllerFamily = result.Family;
    return result;
}

bool TMainFrm::ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, bool KeepDuplicatePoints,
                               bool KeepDuplicateSegments, bool MinCircleDistance, bool HandOverChains,
                               bool ThroughCentre)
{
    const TDxfLayoutResult result =
        ReadDxfLayout(FileName, Movie,
                      DxfOptions(KeepDuplicatePoints, KeepDuplicateSegments, MinCircleDistance, HandOverChains,
                                 ThroughCentre));
    // The caller sizes the canvas to the new layout.
    if (result.LampsFound)
        ForgetCanvasSize();
    return result.Read;
}

bool TMainFrm::ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options)
{
    // The advanced window's drawing goes into its own show: this edition's
    // canvas stays as it is.
    return ReadDxfLayout(FileName, Movie, Options).Read;
}

// Zero width and height make the next SetCanvasSize see a change even when the new layout has the
// old size, so it resizes the layer and drops the frames.
void TMainFrm::ForgetCanvasSize()
{
    FCanvasWidth = 0;
    FCanvasHeight = 0;
}

// With the line editor open, its model is first written into the play data. The
// namespace-qualified call is the free function that writes the file, not this member calling
// itself.
void TMainFrm::SaveLayoutAsDxf(const std::string& FileName, const TPlayData& PlayData, bool LinkLabels)
{
    if (LineFrame != nullptr)
        UpdatePlayData(LineFrame->Model(), true, false);
    glimora::SaveLayoutAsDxf(PlayData, FileName, LinkLabels);
}

}  // namespace glimora
