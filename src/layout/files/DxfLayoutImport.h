// A wired DXF drawing turned into a show document: its play data (lamps,
// wires, labels, texts, grid) and its controller set, with stand-alone
// controllers, masters with sub-controllers, ports and lamp chains built from
// the port labels. The reading itself is the drawing layer's; this is what
// the layout editor and the windows above it do with what was read. Nothing
// here shows anything: the messages come back in order and the caller shows
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/dxf/wtCollections.h"
#include "platform/FloatTypes.h"
#include "platform/UserPrompts.h"
#include "wiring/LnfHelperUnit.h"

namespace glimora {

class TDataManager;
class TDXF;
class TLEDControlHelper;
class TPlayData;
class TQxMovie;

struct TDxfLayoutOptions {
    bool KeepDuplicatePoints = false;
    bool KeepDuplicateSegments = false;
    bool MinCircleDistance = false;  // the cell from the smallest lamp spacing
    // Without a controller built from labels the lamp chains stay in the
    // show document for the layout editor to place.
    bool HandOverChains = false;
    bool ThroughCentre = false;  // a lamp belongs to a wire only through its centre
    // The layout family: 6 builds type-25 masters, any other type-8 masters.
    int32_t Family = 0;
    float HVScale = 1.0f;
    bool SculptAlign = true;
};

// One message box for the user: its text and icon; the caption is SWarning.
struct TDxfLayoutMessage {
    std::string Text;
    TPromptIcon Icon = TPromptIcon::None;
};

struct TDxfLayoutResult {
    // False when the file could not be read, or when the import failed after
    // reading; the show document then holds nothing of the drawing.
    bool Read = false;
    std::vector<TDxfLayoutMessage> Messages;
    // The family the controllers were built for (2 or 6 once a master was).
    int32_t Family = 0;
    // The port length of the controllers built, 512 or 1024; 0 when none was.
    int32_t PortPixels = 0;
    bool LampsFound = false;
    int32_t ControllerEntries = 0;
};

// The lamp point of an imported position in grid units: the cell is the
// position rounded half to even; the display position follows the exact
// position when AlignOff, else the cell.
std::unique_ptr<TLnfData> MakeLampPoint(TFloatPoint Position, bool AlignOff);

// Each of the next chains from Start, at most four, holds at most 512 lamps.
bool NextChainsFit512(const TFloatPointLists& Chains, int32_t Start);

// Builds the controllers of the label entries into Wiring, handing the
// chains out in order. Family comes in as the layout family and goes out as
// the one used for masters (2 unless 6). A chain whose port or
// sub-controller does not exist stays unplaced; the import goes on. Returns
// the port length used.
int32_t MakeControllers(const TFloatPointLists& Chains, const TDataManager& Entries, TLEDControlHelper& Wiring,
                        int32_t& Family, bool AlignOff, std::vector<TDxfLayoutMessage>& Messages);

// Clears Movie's play data and controller set (Movie.FControllerSet must be
// set) and fills them from the drawing. The reader is cleared afterwards.
TDxfLayoutResult ImportDxfLayoutText(TDXF& Dxf, std::string_view Text, TQxMovie& Movie,
                                     const TDxfLayoutOptions& Options);
TDxfLayoutResult ImportDxfLayoutFile(TDXF& Dxf, const std::string& FileName, TQxMovie& Movie,
                                     const TDxfLayoutOptions& Options);

// Shows the messages in order through the user prompts, under SWarning.
void ShowDxfLayoutMessages(const std::vector<TDxfLayoutMessage>& Messages);

// The import as the windows run it: the messages shown, and the settings'
// cached alignment flag following SculptAlign.
TDxfLayoutResult RunDxfLayoutImport(TDXF& Dxf, const std::string& FileName, TQxMovie& Movie,
                                    const TDxfLayoutOptions& Options);

// Writes play data as a DXF drawing; LinkLabels starts every wire at its label.
void SaveLayoutAsDxf(const TPlayData& PlayData, const std::string& FileName, bool LinkLabels);

// Moves every field of From into To (play data objects are not copyable);
// From is left empty.
void MovePlayData(TPlayData& To, TPlayData& From);

}  // namespace glimora
