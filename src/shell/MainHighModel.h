// The advanced window without its widgets: the layout tool and page it is on,
// which key does what on which page, the scene list, the page guard, the
// resize band and the small choices its commands make. The form (MainHigh.h)
// shows this state and runs what it decides; tests drive it directly.
#pragma once

#include <QPoint>
#include <QSize>
#include <Qt>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace glimora {

// Layout tools, as the window numbers them.
enum THighEditMode : int32_t {
    emInsert = 1,
    emSelect = 2,
    emReverse = 3,
    emLink = 4,
    emLineDelete = 5,
    emPlacement = 6,
    emArray = 7,
};

enum THighPage : int32_t { hpLayout = 0, hpPattern = 1, hpOutput = 2 };

// What a key press asks for; hkNone lets the focused control have the key.
enum class THighKey {
    None,
    LayoutUndo,
    LayoutRedo,
    LayoutSelectAll,
    LayoutCopy,
    LayoutCut,
    LayoutPaste,
    LayoutMoveLeft,
    LayoutMoveRight,
    LayoutMoveUp,
    LayoutMoveDown,
    LayoutDelete,
    LayoutDeselect,
    LayoutFit,
    PatternUndo,
    PatternRedo,
    PatternCopy,
    PatternCut,
    PatternPaste,
    PatternDelete,
    PatternTogglePlay,
    PatternPlay,
    PatternFit,
    PatternRegion,
    PatternEffect,
    PatternCapture,
    PatternImport,
    PatternOverwrite,
    PatternText,
    OutputFit,
    Settings,
};

// The command a key press runs on Page. TextFocus: a text field has the
// focus, so typing (letters without Ctrl, arrows, space, Delete, Home) goes
// to it instead.
THighKey MapHighKey(int32_t Page, int Key, Qt::KeyboardModifiers Modifiers, bool TextFocus);

// The scene list built from the selected flags of the active layer's sections.
struct THighSceneList {
    std::vector<std::string> Items;  // "场景1", "场景2", ...
    std::vector<bool> Checked;
    int32_t Active = -1;             // the last checked index; -1 without one
    bool ComboVisible = false;       // more than one scene
    std::string Caption;             // "场景( n )" or "场景"
};
THighSceneList BuildSceneList(const std::vector<bool>& Selected);

// The message that refuses the output action, or empty when the dialog may open.
std::string OutputRefusal(bool ChipPartlySet, bool PortOrderPartlySet);

// Which window a chosen media file goes to.
enum class THighImportKind { Pattern, Flash, Video };
THighImportKind ImportKindOf(const std::string& FileName);

// The help file beside the program for a language; empty for a language
// without one.
std::string HelpFileName(const std::string& ProgramDir, int32_t Language);

// The edges a mouse press at Pos sizes the window from: a corner within 5
// pixels of both its edges, else one edge within 2 pixels; none inside.
Qt::Edges ResizeEdgesAt(QPoint Pos, QSize Size);
// The cursor shape the band shows at Pos; Qt::ArrowCursor outside it.
Qt::CursorShape ResizeCursorAt(QPoint Pos, QSize Size);

// The checks of the "RGB通道" items (red, green, blue) from the settings' bits.
std::array<bool, 3> ChannelChecks(uint8_t RGBChannel);

class TMainHighModel {
public:
    // Layout tool 1..7, page 0..2.
    int32_t FEditMode = 0;
    int32_t FPage = hpLayout;
    bool FRegionMode = false;
    bool FToolStripPinned = false;
    bool FShown = false;
    std::string FLastImportFile;
    int32_t FOutputFrame = 0;
    int32_t FCanvasWidth = 205;
    int32_t FCanvasHeight = 154;
    // The linking order of pm2 (0 snake by rows .. 3 one-way by columns).
    int32_t FLinkOrder = 0;

    // True when the tool changed.
    bool SetEditMode(int32_t Mode);
    // The check mark of the action of each tool 1..7.
    bool ModeChecked(int32_t Mode) const { return FEditMode == Mode; }
    // Leaving the layout page is refused while chips are partly set.
    bool PageAllowed(int32_t Target, bool ChipPartlySet) const;
    // Flips the region mode; returns the new state.
    bool ToggleRegionMode() { return FRegionMode = !FRegionMode; }
};

}  // namespace glimora
