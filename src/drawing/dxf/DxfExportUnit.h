// The layout of a show as a DXF drawing: lamps as circles, wires as
// polylines coloured after their port labels, the labels and other texts as
// texts, all in the export template with the extents and the next free
// handle set. The Y axis is turned upwards on the way out.
#pragma once

#include <string>
#include <vector>

#include "drawing/show/QxMovieUnit.h"
#include "drawing/dxf/dxfUnit.h"

namespace glimora {

struct TDxfExportData {
    float Width = 0;   // the play area; Y becomes Height - Y
    float Height = 0;
    float DotRadius = 0;  // lamp circles; texts are twice as high
    TFloatPointList Lamps;
    TFloatPointLists Wires;
    std::vector<std::string> Labels;  // UTF-8; matched to the wires in order
    TFloatPointList LabelPositions;   // a label at (0, 0) has no place and is skipped
    std::vector<std::string> Texts;   // written in black, also only with a position
    TFloatPointList TextPositions;
    bool LabelInFront = false;  // a wire starts at its label's position
};

// What the export writes of a show's play data: its box as the play area,
// its lamps, wires, labels and other texts; LinkLabels starts every wire at
// its label.
TDxfExportData DxfExportDataOf(const TPlayData& PlayData, bool LinkLabels);

// Entity handles start here, above every handle of the template.
constexpr int32_t FirstDxfExportHandle = 0x25;

// The colour of every wire: (K mod 4) + 1 with 4 taken as 5 for the wire
// matched to label K, 0 for a wire without a label; the matched label of each
// wire, -1 for none.
void MatchDxfWireLabels(const TDxfExportData& Data, std::vector<int32_t>& Colours, std::vector<int32_t>& Labels);

// The whole drawing as lines; Template defaults to the built-in one.
TAnsiStringList ExportDxfDrawing(const TDxfExportData& Data);
TAnsiStringList ExportDxfDrawing(const TDxfExportData& Data, const TAnsiStringList& Template);
void ExportDxfDrawingFile(const TDxfExportData& Data, const std::string& FileName);

}  // namespace glimora
