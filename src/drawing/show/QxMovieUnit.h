// The show document and its play data: the geometry of an imported wiring
// drawing (lamps, wires, port labels, other texts), the grid the lamps are
// sampled on, and the play-data stream that projects carry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/dxf/wtCollections.h"
#include "platform/Classes.h"
#include "platform/Objects.h"
#include "platform/SysUtils.h"

namespace glimora {

class TFrameDataLayers;
class TLEDControlHelper;

// A grid that cannot be computed: a cell size or grid size that would divide
// by zero, or a result that is no number or too large.
GLIMORA_EXCEPTION(EPlayDataError, Exception);

// Coordinates are in the 1024 x 768 plane of the DXF import.
class TPlayData : public TObject {
public:
    static constexpr int32_t HeaderSize = 36;
    static constexpr float AreaWidth = 1024;
    static constexpr float AreaHeight = 768;

    TPlayData() = default;

    float FWidth = 0;   // of the lamps' bounding box, or of the fitted grid
    float FHeight = 0;
    float FCellWidth = 0;
    float FCellHeight = 0;
    int32_t FRows = 0;
    int32_t FCols = 0;
    float FOriginX = 0;  // drawing position of grid cell (0, 0)
    float FOriginY = 0;
    float FDotRadius = 0;  // also the snapping distance
    TFloatPointLists FLines;  // the wires, each an ordered point list
    int32_t FKind = 1;
    TFloatPointList FPoints;  // one per lamp
    std::vector<std::string> FLabels;  // port labels, UTF-8
    TFloatPointList FLabelPoints;
    std::vector<std::string> FTexts;  // other texts, UTF-8; not stored
    TFloatPointList FTextPoints;
    float FTextHeight = 0;
    float FScale = 0;

    // Empties every list and zeroes the box, the cell size and the grid;
    // kind, origin, dot radius, text height and scale stay.
    void Clear();
    // Copies; nil empties.
    void SetPoints(const TFloatPointList* Points);
    void SetLines(const TFloatPointLists* Lines);
    // The grid over the lamps' bounding box at the present cell size. An
    // extent with a cell size that is not a positive number, or a grid
    // LampGridFits refuses, raises EPlayDataError and changes nothing.
    void CalcGrid();
    // Fits a Cols x Rows grid centred into the 1024 x 768 plane; a grid size
    // below 1 raises EPlayDataError and changes nothing.
    void FitGrid(int32_t Cols, int32_t Rows);
    // Moves every wire vertex that lies closer than the dot radius to a lamp
    // onto the first such lamp.
    void SnapLines();
    // Shows saved before the lamps sat in the middle of their cells may draw
    // dots across the plane's edge: moves the drawing, and shrinks it only
    // when it is too large, so that every dot lies whole inside the plane.
    // The origin and cell size move with the lamps: each keeps its cell.
    // Play data whose dots lie inside already is left exactly as it is.
    void FitLampsIntoArea();

    void SaveToStream(TStream& Stream) const;
    // A damaged stream (a short read, a count or size beyond the bytes left,
    // a grid LampGridFits refuses) raises EReadError and leaves the play
    // data and the stream position as they were.
    void LoadFromStream(TStream& Stream);
};

// The show document of a window: it owns the play data and refers to the
// show's layer stack and wiring model, which its holder owns.
class TQxMovie : public TObject {
public:
    TQxMovie();
    ~TQxMovie() override;

    TFrameDataLayers* FFrameData = nullptr;  // not owned
    std::unique_ptr<TPlayData> FPlayData;
    TLEDControlHelper* FControllerSet = nullptr;  // not owned
    // Wire chains the DXF import hands to the layout editor, which lays them
    // into port chains and then drops them.
    std::unique_ptr<TFloatPointLists> FWireChains;

    TPlayData& PlayData() { return *FPlayData; }
    // Frees the frames of the layer stack, empties the lamp points and
    // clears the wiring model.
    void Clear();
};

}  // namespace glimora
