// libFuzzer target over the DXF import: the reader, the shapes and the wiring
// extraction. The input is the drawing's text; its length picks the import
// options. An import either raises an Exception or gives finite wiring that
// exports to a drawing which imports again.
#include <cmath>
#include <string_view>

#include "FuzzSupport.h"
#include "drawing/dxf/DxfExportUnit.h"
#include "drawing/dxf/DxfImportUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

std::string Exported(const TDxfWiring& w)
{
    TDxfExportData d;
    d.Width = TPlayData::AreaWidth;
    d.Height = TPlayData::AreaHeight;
    d.DotRadius = w.AverageRadius;
    d.Lamps = w.Lamps;
    d.Wires = w.Wires;
    d.Labels = w.Labels;
    d.LabelPositions = w.LabelPositions;
    d.Texts = w.Texts;
    d.TextPositions = w.TextPositions;
    return ExportDxfDrawing(d).GetText();
}

bool Finite(const TFloatPointList& Points)
{
    for (const TFloatPoint& p : Points)
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return false;
    return true;
}

bool Finite(const TDxfWiring& w)
{
    for (const TFloatPointList* l : {&w.Lamps, &w.LabelPositions, &w.TextPositions})
        if (!Finite(*l))
            return false;
    for (const TFloatPointLists* ls : {&w.Wires, &w.Chains})
        for (const TFloatPointList& l : *ls)
            if (!Finite(l))
                return false;
    return std::isfinite(w.AverageRadius) && std::isfinite(w.TextHeight) && std::isfinite(w.FitScale) &&
           std::isfinite(w.CellWidth) && std::isfinite(w.CellHeight);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TDxfImportOptions options;
    options.KeepDuplicatePoints = size & 1;
    options.KeepDuplicateSegments = size & 2;
    options.MinCircleDistance = size & 4;
    options.ThroughCentre = size & 8;
    TDXF dxf;
    TDxfWiring w;
    try {
        w = ImportDxfWiring(dxf, std::string_view(reinterpret_cast<const char*>(data), size), options);
    } catch (const Exception&) {
        return 0;
    }
    if (!Finite(w))
        Fail("an import gave a coordinate that is no number");
    // Our own export of what was read must read back. Its text is not held
    // to be the same after a second round: the import fits the drawing into
    // the plane again (in float) and the export skips places at (0, 0).
    TDXF again;
    const TDxfWiring back = ImportDxfWiring(again, Exported(w), options);
    if (!Finite(back))
        Fail("a re-import gave a coordinate that is no number");
    return 0;
}
