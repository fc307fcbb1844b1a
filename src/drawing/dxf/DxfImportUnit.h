// The whole way from a DXF drawing to lamps, wires, port labels and the lamp
// chains of the ports, as plain data: the host turns the labels and chains
// into controllers and the rest into the show's play data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drawing/dxf/dxfUnit.h"

namespace glimora {

struct TDxfImportOptions {
    float HVScale = 1.0f;
    bool KeepDuplicatePoints = false;
    bool KeepDuplicateSegments = false;
    bool MinCircleDistance = false;  // the lamp grid from the smallest spacing
    bool ThroughCentre = false;      // wires pass through the lamps' centres
};

// The checks of an import, in the order the host reports them; none of them
// stops the import.
enum TDxfFinding : uint8_t {
    dfNoLabel,           // no controller and port label at all
    dfBadLabel,          // a label that does not read as C-pP or M-C-pP
    dfNoWire,
    dfNoLamp,
    dfWireCountDiffers,  // labels and wires differ in number
    dfStandAlonePorts,   // a stand-alone controller with more than 8 ports
    dfMasterPorts,       // a sub-controller with more than 8 ports
};

struct TDxfWiring {
    TFloatPointList Lamps;   // lamp centres in the 1024 x 768 plane
    TFloatPointLists Wires;  // wire i starts next to label i
    float AverageRadius = 0;
    std::vector<std::string> Labels;  // sorted by controller and port
    TFloatPointList LabelPositions;
    std::vector<std::string> Texts;
    TFloatPointList TextPositions;
    float TextHeight = 0;
    float FitScale = 1.0f;
    float CellWidth = 0;
    float CellHeight = 0;
    // One chain per wire: its lamps in wiring order, in grid cells counted
    // from the lamps' top left corner.
    TFloatPointLists Chains;
    std::vector<TDxfFinding> Findings;
    std::vector<TLangMessage> Warnings;
};

// Errors of reading (a damaged, truncated or binary file) raise EDXFError or
// the file layer's errors; Dxf is cleared afterwards either way.
TDxfWiring ImportDxfWiring(TDXF& Dxf, std::string_view Text, const TDxfImportOptions& Options);
TDxfWiring ImportDxfWiringFile(TDXF& Dxf, const std::string& FileName, const TDxfImportOptions& Options);

}  // namespace glimora
