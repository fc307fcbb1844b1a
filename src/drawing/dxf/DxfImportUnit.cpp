/*
 * Runs a DXF import from text to plain wiring data. The drawing is parsed and turned into shapes,
 * then lamps, wires, labels and texts are extracted into a TDxfWiring. Findings are recorded, the
 * wires are ordered to follow the sorted labels, and with lamps present the lamp spacing and the
 * lamp chains along each wire are worked out. TClearOnExit resets the shared TDXF on every exit,
 * including when an exception is thrown, so the same object can serve the next import.
 */
#include "drawing/dxf/DxfImportUnit.h"

#include <cmath>

namespace glimora {

namespace {

struct TClearOnExit {
    TDXF& Dxf;
    // The destructor runs when the import returns and during unwinding. The precise-segment mode
    // and the parsed drawing therefore never leak into the next use of Dxf.
    ~TClearOnExit()
    {
        Dxf.PreciseOnSegment = false;
        Dxf.Clear();
    }
};

// A label problem gives one finding and stops the checks: result 1 means no label, any other
// nonzero result means a bad label. Otherwise at most one of no wire, no lamp or count mismatch is
// recorded. After that, the first controller with more than 8 ports adds one more finding.
void Check(TDxfWiring& W)
{
    int32_t labels = TDXF::CheckLabels(W.Labels);
    if (labels != 0) {
        W.Findings.push_back(labels == 1 ? dfNoLabel : dfBadLabel);
        return;
    }
    if (W.Wires.empty())
        W.Findings.push_back(dfNoWire);
    else if (W.Lamps.empty())
        W.Findings.push_back(dfNoLamp);
    else if (W.Labels.size() != W.Wires.size())
        W.Findings.push_back(dfWireCountDiffers);
    std::unique_ptr<TDataManager> manager = TDXF::BuildDataManager(W.Labels);
    for (int32_t i = 0; i < manager->Count(); ++i) {
        const TCustomData& entry = manager->Items(i);
        if (entry.PortCount() > 8) {
            W.Findings.push_back(entry.IsMaster() ? dfMasterPorts : dfStandAlonePorts);
            break;
        }
    }
}

}  // namespace

TDxfWiring ImportDxfWiring(TDXF& Dxf, std::string_view Text, const TDxfImportOptions& Options)
{
    // Declared first, so it is destroyed after everything else in this function.
    TClearOnExit clear{Dxf};
    Dxf.Parse(Text);
    Dxf.HVScale = Options.HVScale;
    TFloatPointLists shapes = Dxf.BuildShapes(Dxf.Entities);

    TDxfWiring w;
    TDXFExtractData data(&w.Lamps, &w.Wires, 0, &w.LabelPositions, &w.Labels);
    data.TextPositions = &w.TextPositions;
    data.Texts = &w.Texts;
    data.KeepPoints = Options.KeepDuplicatePoints;
    data.KeepSegments = Options.KeepDuplicateSegments;
    Dxf.ExtractData(shapes, data);
    w.AverageRadius = data.AverageRadius;
    w.TextHeight = data.TextHeight;
    w.FitScale = Dxf.FitScale;

    // Check runs on the labels in drawing order, before SortLinesByLabels reorders them.
    Check(w);
    Dxf.SortLinesByLabels(w.Labels, w.LabelPositions, w.Wires);

    if (!w.Lamps.empty()) {
        Dxf.CalcCellSize(w.Lamps, w.CellWidth, w.CellHeight, w.AverageRadius, Options.MinCircleDistance);
        // Chains count cells from the lamps' top left corner.
        TFloatRect r;
        PointListBounds(w.Lamps, r);
        // Only these copies are shifted, so w.Lamps and w.Wires stay in drawing coordinates.
        // CollectLinePoints removes the lamps it takes from pool, and pool is then dropped.
        TFloatPointList pool = w.Lamps;
        TFloatPointLists wires = w.Wires;
        TDXF::OffsetPoints(pool, TFloatPoint{r.Left, r.Top}, TFloatPoint{r.Right, r.Bottom}, false);
        TDXF::OffsetPointLists(wires, TFloatPoint{r.Left, r.Top}, TFloatPoint{r.Right, r.Bottom}, false);
        if (w.CellWidth > 0 && w.CellHeight > 0) {
            // ThroughCentre narrows the on-segment tolerance for this call only. TClearOnExit also
            // clears the mode if the call throws.
            Dxf.PreciseOnSegment = Options.ThroughCentre;
            Dxf.CollectLinePoints(wires, pool, w.CellWidth, w.CellHeight, w.AverageRadius, w.Chains);
            Dxf.PreciseOnSegment = false;
        } else if (!wires.empty()) {
            Dxf.Warnings.push_back({SDxfNoWireLamps, "Without a lamp spacing no lamps were assigned to the wires"});
        }
    }
    // Copied out before TClearOnExit clears Dxf.
    w.Warnings = Dxf.Warnings;
    return w;
}

TDxfWiring ImportDxfWiringFile(TDXF& Dxf, const std::string& FileName, const TDxfImportOptions& Options)
{
    TMemoryStream file;
    file.LoadFromFile(FileName);
    // The view points into file's buffer, which outlives the call because ImportDxfWiring returns
    // its result by value first.
    return ImportDxfWiring(Dxf, std::string_view(reinterpret_cast<const char*>(file.Memory()), size_t(file.Size())),
                           Options);
}

}  // namespace glimora
