// The simple edition's rules without widgets: which page a step shows and
// which playback it stops, how the two frame bars step, play and clamp, the
// zoom limit of its views, the controller tree it shows, the texts it draws
// on the layout and the wiring picture it saves. The host window
// (Main.Simple.cpp) only moves these results into its controls.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/raster/LampDots.h"
#include "platform/FloatTypes.h"

namespace glimora {

class TCom;
class TLEDControl;
class TLEDControlHelper;
class TPlayData;
class TTextDatasFactory;
class TTextPos;

// ------------------------------------------------------------------ steps

// The three steps in the order the left column lists them; also the index
// of the page each one shows.
enum class TSimpleStep : int32_t { Layout = 0, Video = 1, Output = 2 };

struct TStepSelection {
    // The page to show; -1 keeps the page that shows.
    int32_t Page = -1;
    bool StopVideoPlayback = false;   // Timer1
    bool StopOutputPlayback = false;  // Timer2
};

// With the advanced window's switch (BitCheckBox1) checked a step only
// recolours the column: no page changes and no playback stops.
TStepSelection SelectStep(TSimpleStep Step, bool AdvancedChecked);

// ------------------------------------------------------------- frame bars

// One playback tick on a bar of range 0..Max: -1 when Max is 0 (the
// playback stops), else the next position, wrapping from Max or beyond to
// 1, so frame 0 shows only when the bar is set to it by hand.
int32_t NextPlayPosition(int32_t Position, int32_t Max);

// The step an arrow key makes on a frame bar: +1 for Right and Down, -1 for
// Left and Up, 0 for every other key (a Qt::Key value).
int32_t ArrowKeyStep(int Key);

// Position + Step kept inside Min..Max.
int32_t ClampBarPosition(int32_t Position, int32_t Step, int32_t Min, int32_t Max);

// The frames First .. First + Count - 1 of a section of Frames frames that
// exist; Count 0 when none does.
struct TFrameSpan {
    int32_t First = 0;
    int32_t Count = 0;
    friend bool operator==(const TFrameSpan&, const TFrameSpan&) = default;
};
TFrameSpan ClampFrameSpan(int32_t First, int32_t Count, int32_t Frames);

// The top of a frame bar's range for a section of Frames frames: Frames - 1,
// 0 when it is empty.
int32_t FrameBarMax(int32_t Frames);

// ------------------------------------------------------------------ views

// The largest zoom of a view showing lamps of DotRadius: 16 when the dot
// radius is 0 or already reaches 50 pixels at CurrentMaxScale, else the
// zoom at which a lamp's radius is 50 pixels.
float ViewMaxScale(float DotRadius, float CurrentMaxScale);

// ShowExtent, the part of the drawing the show's lamps take, is the lamp
// preview's (drawing/raster/LampDots.h).
// The smallest rectangle holding both; an empty one adds nothing.
TFloatRect JoinExtents(const TFloatRect& A, const TFloatRect& B);

// ------------------------------------------------------------------- tree

// One node of the controller tree. It points at its model object and never
// owns it.
struct TSimpleTreeNode {
    std::string Text;
    TLEDControl* Controller = nullptr;  // controller and sub-controller nodes
    TCom* Port = nullptr;               // port nodes
    std::vector<TSimpleTreeNode> Children;
};

struct TSimpleTree {
    // Empty without controllers; else the one root "控制器总点数:%d点".
    std::vector<TSimpleTreeNode> Roots;
    // The node of the port marked current (its FSelected), if any.
    const TSimpleTreeNode* CurrentPort = nullptr;
};

// The tree of Wiring: under the root one node per controller (a stand-alone
// controller named without its first character, a master in full); under a
// stand-alone controller its ports, only the first when it has fewer than
// four; under a master its sub-controllers, each "name[caption]", with
// their ports the same way. Every port shown gets its enabled flag
// (FShown) set.
TSimpleTree BuildSimpleTree(TLEDControlHelper& Wiring);

// The lamps of every controller's ports together.
int32_t TotalLampCount(TLEDControlHelper& Wiring);
// Some port's capacity is above 512: the tree menu checks "1024点".
bool AnyPortCapacityAbove512(TLEDControlHelper& Wiring);
// Some port holds more than 512 lamps: "512点" warns before it sets.
bool AnyPortHoldsAbove512(TLEDControlHelper& Wiring);
// Every port of Wiring gets the capacity.
void SetAllPortCapacities(TLEDControlHelper& Wiring, int32_t Capacity);

// ----------------------------------------------------------------- labels

// RGB(r, g, b) as a 0x00BBGGRR colour word, as the table gives them.
inline constexpr int32_t SimpleRGB(int32_t R, int32_t G, int32_t B) { return R | (G << 8) | (B << 16); }

// The wire colours on the layout view, by wire index mod 4, for wires that
// have a label; the others are white.
inline constexpr int32_t WireLabelColors[4] = {SimpleRGB(0, 0, 255), SimpleRGB(0, 255, 0), SimpleRGB(255, 0, 0),
                                               SimpleRGB(255, 0, 255)};
// The port colours of the wiring picture, by port index mod 4.
inline constexpr int32_t WiringPortColors[4] = {SimpleRGB(255, 0, 0), SimpleRGB(0, 128, 0), SimpleRGB(0, 0, 255),
                                                SimpleRGB(255, 255, 0)};

// One colour per wire of PlayData: WireLabelColors for the first
// (number of labels) wires, white beyond.
std::vector<int32_t> BuildLabelColors(const TPlayData& PlayData);

// Every label and free text of PlayData with a text becomes a text of
// height 5 x the dot radius (when that is above 0) from Factory, centred on
// its point, in PortLabels or TextLabels; both lists are emptied first.
void BuildSimpleLabels(const TPlayData& PlayData, TTextDatasFactory& Factory,
                       std::vector<std::unique_ptr<TTextPos>>& PortLabels,
                       std::vector<std::unique_ptr<TTextPos>>& TextLabels);

// ---------------------------------------------------------- wiring picture

// The wiring of Wiring on a picture of (Cols x 10) by (Rows x 10) pixels,
// white ground: for every port in order, in WiringPortColors by port index,
// each lamp of cell (X, Y) a filled square covering 10X + 3 .. 10X + 7 and
// 10Y + 3 .. 10Y + 7, and from the second lamp on a line from the previous
// lamp's centre (10X + 5, 10Y + 5) to this one's. A null image when Cols or
// Rows is not positive.
QImage DrawSimpleWiringPicture(TLEDControlHelper& Wiring, int32_t Cols, int32_t Rows);

}  // namespace glimora
