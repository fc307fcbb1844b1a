// What the three new-layout and block dialogs hold and do, without widgets:
// the new-layout dialog (grid size and controller model), the grid dialog
// (a wired grid layout, or a module block to place) and the fill-a-block
// dialog. The forms (GridDialogs.h) show these values and forward clicks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/IniFiles.h"
#include "platform/Types.h"

namespace glimora {

class TLayoutHost;
class TLineModel;
class TLinePoints;

// The settings file of the dialogs that keep a section of their own: opened
// only when it exists when the dialog is made, so that a dialog never makes
// the file; nil otherwise.
std::unique_ptr<TIniFile> OpenExistingSettings(const std::string& FileName);

// The start corner a dialog works with: 0..3 as chosen, the top-left one
// (0) when no corner button is down or the value is out of range.
inline int32_t ValidStartCorner(int32_t Corner) { return Corner >= 0 && Corner <= 3 ? Corner : 0; }

// ----------------------------------------------------- new-layout dialog

class TSculptModel {
public:
    static constexpr int32_t ModelBoxCount = 6;
    // Model box captions by tag.
    static constexpr const char* ModelCaptions[ModelBoxCount] = {"Rova44", "Rova05", "Rova06",
                                                                 "Rova41", "Rova43", "Rova45"};
    // The model box tags whose layout boxes the two groups offer.
    static constexpr int32_t Group4Model = 3;
    static constexpr int32_t Group5Model = 4;

    explicit TSculptModel(const std::string& SettingsFile);

    int32_t FCols = 32;
    int32_t FRows = 32;
    int32_t FModelChoice = 1;
    // The layout box clicked last in either group.
    int32_t FLayoutChoice = 0;
    // The checked box of each layout group.
    int32_t FGroup4Choice = 0;
    int32_t FGroup5Choice = 0;
    std::unique_ptr<TIniFile> FIni;

    bool Group4Enabled() const { return FModelChoice == Group4Model; }
    bool Group5Enabled() const { return FModelChoice == Group5Model; }
    void ModelBoxClick(int32_t Tag);
    // Group 4 or 5.
    void LayoutBoxClick(int32_t Group, int32_t Tag);
    // Section [Newsculpt]: positive values only; nothing without the file.
    void LoadSettings();
    void SaveSettings();
    // The new layout, then the settings.
    void Confirm(TLineModel& Line);
};

// ----------------------------------------------------------- grid dialog

class TGridDialogModel {
public:
    explicit TGridDialogModel(const std::string& SettingsFile);

    static constexpr int32_t MaxSide = 2000;
    static constexpr int32_t MaxSpacing = 2000;
    static constexpr int32_t NewLayoutPortPixels = 1024;

    int32_t FWidth = 64;
    int32_t FHeight = 64;
    int32_t FHSpacing = 0;
    int32_t FVSpacing = 0;
    int32_t FOrderTag = 0;  // 0 rows snaking, 1 columns snaking, 2 rows one way, 3 columns one way
    uint8_t FByRows = 1;
    uint8_t FSnake = 1;
    int32_t FCorner = 0;  // the corner button that is down; -1 none
    bool FOnePortPerBlock = false;  // chk2
    uint8_t FNewLayoutMode = 1;
    std::string FTitle = "     放置        ";
    std::unique_ptr<TIniFile> FIni;

    void OrderClick(int32_t Tag);
    void SetNewLayoutMode(bool Mode);
    int32_t GetStartCorner() const { return ValidStartCorner(FCorner); }
    void SetWidth(int32_t V);
    void SetHeight(int32_t V);
    // Section [place]: "Width" and "Height" when above 0, "position" and
    // "rcType" only when 1 to 3; nothing without the file.
    void LoadSettings();
    void SaveSettings();
    // New-layout mode: the host's wired grid layout; module mode: the port
    // limit of placed blocks and the block held for placement. Then the
    // settings.
    void Confirm(TLayoutHost* Host, TLinePoints* Points);
};

// ------------------------------------------------------ fill-a-block dialog

class TSizeDialogModel {
public:
    int32_t FWidth = 1;
    int32_t FHeight = 1;
    int32_t FCorner = 0;
    bool FMirrorH = false;  // chk1
    bool FMirrorV = false;  // chk2
    TPoint FStartCell{0, 0};

    int32_t GetStartCorner() const { return ValidStartCorner(FCorner); }
    // The oriented rectangle of the block that has the start cell at the
    // chosen corner; the fill starts at that cell, or at the opposite edge
    // of the same block on a mirrored axis.
    TRect CellRect() const;
    void Confirm(TLinePoints& Points) const;
};

}  // namespace glimora
