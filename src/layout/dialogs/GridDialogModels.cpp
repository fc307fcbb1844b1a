/*
 * Holds the logic of the new-layout, grid and fill-a-block dialogs apart from their widgets. Each
 * model opens its settings file only when that file already exists, so every load and save does
 * nothing without it. The forms write control values into the model fields, call a click or
 * Confirm method, and read the fields back to redraw. Confirm hands the chosen sizes, corner and
 * order to the editor objects, and the two models with settings save afterwards.
 */
#include "layout/dialogs/GridDialogModels.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "layout/editor/LayoutHost.h"
#include "layout/editor/LineModel.h"
#include "layout/editor/LinePoints.h"

namespace glimora {

namespace {

const std::string SectionSculpt = "Newsculpt";
const std::string SectionPlace = "place";

}  // namespace

std::unique_ptr<TIniFile> OpenExistingSettings(const std::string& FileName)
{
    // An empty name, a missing path or a directory all yield null; QFileInfo::isFile is true only
    // for an existing regular file.
    if (FileName.empty() || !QFileInfo(QString::fromStdString(FileName)).isFile())
        return nullptr;
    return std::make_unique<TIniFile>(FileName);
}

// ------------------------------------------------------------ TSculptModel

TSculptModel::TSculptModel(const std::string& SettingsFile) : FIni(OpenExistingSettings(SettingsFile)) {}

void TSculptModel::ModelBoxClick(int32_t Tag)
{
    // A tag outside 0..5 is ignored, so the choice keeps its last valid value.
    if (Tag >= 0 && Tag < ModelBoxCount)
        FModelChoice = Tag;
}

void TSculptModel::LayoutBoxClick(int32_t Group, int32_t Tag)
{
    // A group other than 4 or 5, or a tag out of that group's range, returns before FLayoutChoice
    // changes; otherwise both groups write the same FLayoutChoice, so the last click wins.
    if (Group == 4 && Tag >= 0 && Tag <= 2)
        FGroup4Choice = Tag;
    else if (Group == 5 && Tag >= 0 && Tag <= 1)
        FGroup5Choice = Tag;
    else
        return;
    FLayoutChoice = Tag;
}

void TSculptModel::LoadSettings()
{
    if (!FIni)
        return;
    const int64_t w = FIni->ReadInteger(SectionSculpt, "Width", 0);
    const int64_t h = FIni->ReadInteger(SectionSculpt, "Height", 0);
    // Zero or negative stored values keep the current size; values above INT32_MAX are cut down to
    // it rather than wrapped.
    if (w > 0)
        FCols = int32_t(std::min<int64_t>(w, INT32_MAX));
    if (h > 0)
        FRows = int32_t(std::min<int64_t>(h, INT32_MAX));
}

void TSculptModel::SaveSettings()
{
    if (!FIni)
        return;
    FIni->WriteInteger(SectionSculpt, "Width", FCols);
    FIni->WriteInteger(SectionSculpt, "Height", FRows);
}

void TSculptModel::Confirm(TLineModel& Line)
{
    Line.NewLayoutFromModel(FCols, FRows, FModelChoice, FLayoutChoice);
    SaveSettings();
}

// -------------------------------------------------------- TGridDialogModel

TGridDialogModel::TGridDialogModel(const std::string& SettingsFile) : FIni(OpenExistingSettings(SettingsFile)) {}

void TGridDialogModel::OrderClick(int32_t Tag)
{
    // Indexed by order tag as {by rows, snake}: tag 1 gives {0, 1}, so columns are visited
    // snaking.
    static constexpr std::pair<uint8_t, uint8_t> Orders[4] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    if (Tag < 0 || Tag > 3)
        return;
    FOrderTag = Tag;
    FByRows = Orders[Tag].first;
    FSnake = Orders[Tag].second;
}

void TGridDialogModel::SetWidth(int32_t V) { FWidth = std::clamp(V, 1, MaxSide); }

void TGridDialogModel::SetHeight(int32_t V) { FHeight = std::clamp(V, 1, MaxSide); }

void TGridDialogModel::SetNewLayoutMode(bool Mode)
{
    // Defaults are reset only on a real change of mode; the settings are then loaded either way,
    // so stored sizes override the 64 or 16.
    if (uint8_t(Mode) != FNewLayoutMode) {
        FNewLayoutMode = uint8_t(Mode);
        FTitle = Mode ? "新建造型" : "模块放置";
        FWidth = FHeight = Mode ? 64 : 16;
    }
    LoadSettings();
}

void TGridDialogModel::LoadSettings()
{
    if (!FIni)
        return;
    const int64_t w = FIni->ReadInteger(SectionPlace, "Width", 0);
    const int64_t h = FIni->ReadInteger(SectionPlace, "Height", 0);
    const int64_t corner = FIni->ReadInteger(SectionPlace, "position", -1);
    const int64_t order = FIni->ReadInteger(SectionPlace, "rcType", -1);
    if (w > 0)
        SetWidth(int32_t(std::min<int64_t>(w, MaxSide)));
    if (h > 0)
        SetHeight(int32_t(std::min<int64_t>(h, MaxSide)));
    // A stored 0 leaves the buttons as they are.
    if (corner >= 1 && corner <= 3)
        FCorner = int32_t(corner);
    if (order >= 1 && order <= 3)
        OrderClick(int32_t(order));
}

void TGridDialogModel::SaveSettings()
{
    if (!FIni)
        return;
    FIni->WriteInteger(SectionPlace, "Width", FWidth);
    FIni->WriteInteger(SectionPlace, "Height", FHeight);
    FIni->WriteInteger(SectionPlace, "position", GetStartCorner());
    FIni->WriteInteger(SectionPlace, "rcType", FOrderTag);
}

void TGridDialogModel::Confirm(TLayoutHost* Host, TLinePoints* Points)
{
    const int32_t corner = GetStartCorner();
    if (FNewLayoutMode != 0) {
        if (Host != nullptr)
            Host->CreateGridLayout(FWidth, FHeight, NewLayoutPortPixels, corner, FByRows != 0, FSnake != 0);
    } else if (Points != nullptr) {
        // With one port per block, a 4 x 3 grid sets a limit of 12; otherwise 0 is stored.
        Points->FPlacementLimit = FOnePortPerBlock ? FWidth * FHeight : 0;
        Points->BuildGridLayout(FWidth, FHeight, corner, FByRows != 0, FSnake != 0, FHSpacing, FVSpacing);
    }
    // Runs even when the needed pointer is null.
    SaveSettings();
}

// -------------------------------------------------------- TSizeDialogModel

TRect TSizeDialogModel::CellRect() const
{
    int32_t w = FWidth, h = FHeight;
    const int32_t corner = GetStartCorner();
    // Corners 1 and 3 extend the block left, 2 and 3 upwards.
    if (corner == 1 || corner == 3)
        w = -w;
    if (corner == 2 || corner == 3)
        h = -h;
    TRect r{FStartCell.X, FStartCell.Y, FStartCell.X + w, FStartCell.Y + h};
    if (FMirrorH)
        std::swap(r.Left, r.Right);
    if (FMirrorV)
        std::swap(r.Top, r.Bottom);
    // Negative extents shift both edges by one. Example: 3 x 2 from (10, 5) at corner 3 gives {10,
    // 5, 7, 3}, then {11, 6, 8, 4}.
    if (w < 0) {
        ++r.Left;
        ++r.Right;
    }
    if (h < 0) {
        ++r.Top;
        ++r.Bottom;
    }
    return r;
}

void TSizeDialogModel::Confirm(TLinePoints& Points) const { Points.FillCellRect(CellRect()); }

}  // namespace glimora
