/*
 * Model behind the effect editor form: it holds the value boxes with their ranges, the chosen menu
 * effect and a TActionParams, and drives the pattern editor's preview through THYFrameCalls, for
 * which THYFrameModelCalls is the forwarding implementation. Choosing a menu item sets the action
 * type, the visible direction buttons and the parameter page, then usually starts a preview
 * through DirButtonClick or ApplyEffect. ApplyEffect asks for the preview, restarts and plays it,
 * and writes the preview's length back into se4. Edits to the value boxes pass through
 * TakeSpinText for range checks and are routed by SpinEdited to the matching parameter. The view
 * follows through the OnChange, OnShowSpin and OnFocusSpin callbacks, and two clip libraries are
 * opened from Folder at construction.
 */
#include "sources/effect_editor/HYModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

#include "data/block_store/BlockFile.h"
#include "data/frames/FrameDataStreams.h"
#include "effects/transitions/Effect.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

// ------------------------------------------------------------ pattern editor

void THYFrameModelCalls::PreviewEffect(const TActionParams& Params) { FModel.PreviewEffect(Params); }
void THYFrameModelCalls::RestartPreview() { FModel.RestartPreview(); }
void THYFrameModelCalls::SetPlaying(bool Value) { FModel.SetPlaying(Value); }
void THYFrameModelCalls::StopPreview() { FModel.StopPreview(); }
void THYFrameModelCalls::CommitPreview(bool CheckPalette) { FModel.CommitPreview(CheckPalette); }
// Sets the pattern editor model's field directly, so it takes effect on the next PreviewEffect.
void THYFrameModelCalls::SetUseLength(bool Value) { FModel.FUseLength = Value; }
bool THYFrameModelCalls::HasPreview() const { return FModel.FPreview != nullptr; }
// Zero when there is no preview.
int32_t THYFrameModelCalls::PreviewFrameCount() const { return FModel.FPreview ? FModel.FPreview->Count() : 0; }

// Stops playback and frees the preview, then repaints before the scroll bar is updated;
// ClearPreview also clears the grid's bitmaps and repaints last.
void THYFrameModelCalls::DropPreview()
{
    FModel.SetPlaying(false);
    FModel.FreePreview();
    FModel.Grid().Repaint();
    FModel.ScrollBar1Change();
}

void THYFrameModelCalls::ClearPreview()
{
    FModel.SetPlaying(false);
    FModel.FreePreview();
    FModel.Grid().ClearBitmaps();
    FModel.ScrollBar1Change();
    FModel.Grid().Repaint();
}

// The selected cells if a selection is shown, else the active layer's full size, else the grid's
// full size.
TRect THYFrameModelCalls::EffectArea() const
{
    if (FModel.Grid().SelectionVisible())
        return FModel.Grid().SelectionCells();
    if (FModel.FActiveLayer)
        return TRect{0, 0, FModel.FActiveLayer->Width, FModel.FActiveLayer->Height};
    return TRect{0, 0, FModel.Grid().Cols(), FModel.Grid().Rows()};
}

// Falls back to ptRGB when no layer is active.
uint8_t THYFrameModelCalls::ActiveLayerPixelType() const
{
    return FModel.FActiveLayer ? FModel.FActiveLayer->PixelType : uint8_t(ptRGB);
}

// -------------------------------------------------------------------- tables

namespace {

// Each row holds a box name, a caption for translation, the minimum, the maximum and the default
// value. SpinRange and the constructor index this array by the THYSpin value, so the row order
// must follow that enum.
const THYSpinRange SpinTable[HYSpinCount] = {
    {"se1", QT_TRANSLATE_NOOP("glimora::THYFrm", "步长     "), 1, 30, 1},
    {"se2", QT_TRANSLATE_NOOP("glimora::THYFrm", "竖直块数     "), 1, 100, 1},
    {"se3", QT_TRANSLATE_NOOP("glimora::THYFrm", "水平块数     "), 1, 100, 1},
    {"se4", QT_TRANSLATE_NOOP("glimora::THYFrm", "生成帧数     "), 1, 10000, 100},
    {"se5", QT_TRANSLATE_NOOP("glimora::THYFrm", "错位     "), 1, 30, 1},
    {"se6", QT_TRANSLATE_NOOP("glimora::THYFrm", "竖直块数     "), 1, 100, 1},
    {"se7", QT_TRANSLATE_NOOP("glimora::THYFrm", "水平块数     "), 1, 100, 1},
    {"se8", QT_TRANSLATE_NOOP("glimora::THYFrm", "色盘循环数     "), 1, 10000, 1},
    {"se9", QT_TRANSLATE_NOOP("glimora::THYFrm", "生成帧数  "), 1, 1000, 50},
    {"se10", QT_TRANSLATE_NOOP("glimora::THYFrm", "宽度     "), 1, 2000, 1},
    {"se11", QT_TRANSLATE_NOOP("glimora::THYFrm", "高度     "), 1, 2000, 1},
    {"se12", QT_TRANSLATE_NOOP("glimora::THYFrm", "块数     "), 1, 2000, 10},
    {"se14", QT_TRANSLATE_NOOP("glimora::THYFrm", "间隔     "), 1, 2000, 3},
    {"se13", QT_TRANSLATE_NOOP("glimora::THYFrm", "生成帧数     "), 1, 10000, 200},
    {"se101", QT_TRANSLATE_NOOP("glimora::THYFrm", "积木宽     "), 1, 2000, 2},
    {"se111", QT_TRANSLATE_NOOP("glimora::THYFrm", "积木高     "), 1, 2000, 2},
    {"se121", QT_TRANSLATE_NOOP("glimora::THYFrm", "间距     "), 1, 2000, 3},
    {"se131", QT_TRANSLATE_NOOP("glimora::THYFrm", "滤过     "), 1, 10000, 5},
    {"se132", QT_TRANSLATE_NOOP("glimora::THYFrm", "反弹高度     "), 0, 10000, 0},
    {"se141", QT_TRANSLATE_NOOP("glimora::THYFrm", "频率     "), 1, 2000, 3},
    {"se133", QT_TRANSLATE_NOOP("glimora::THYFrm", "生成帧数    "), 0, 10000, 0},
};

// Action type numbers used beyond the menu's plain 0 to 9; kParticle and kStream are reached
// through the particle page and the clip pages, not through the menu.
constexpr int32_t kPic = 10;
constexpr int32_t kRand = 11;
constexpr int32_t kParticle = 12;
constexpr int32_t kStream = 13;
constexpr int32_t kWaterDrip = 15;
constexpr int32_t kToyBrick = 16;

// One menu row: its caption and the ActionType it puts in the parameters. The table is indexed by
// THYMenuItem.
struct TMenuEntry {
    const char* Caption;
    int32_t ActionType;
};

// The captions are the form's to translate.
const TMenuEntry MenuTable[HYMenuItemCount] = {
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "推移"), 0},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "扩散"), 3},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "旋转"), 4},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "移动2"), 5},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "渐变"), 1},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "对称"), 6},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "交错"), 7},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "音符"), 8},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "V型"), 9},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "图文"), kPic},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "随机"), kRand},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "滴水"), kWaterDrip},
    {QT_TRANSLATE_NOOP("glimora::THYFrm", "堆积木"), kToyBrick},
};

// Sub-menu captions for VMove, picked by the tag through MenuItemCaption; WaterDripEntries below
// does the same for WaterDrip.
const std::vector<const char*> VMoveEntries = {
    QT_TRANSLATE_NOOP("glimora::THYFrm", "向左"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "向右"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "向上"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "向下"),
};
const std::vector<const char*> WaterDripEntries = {
    QT_TRANSLATE_NOOP("glimora::THYFrm", "花样1"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "花样2"),
};

// The ring kind each direction button stands for in the spreading effect.
int32_t FangGuangKind(int32_t Tag)
{
    // For example, tag 5 gives kind 1 and tag 7 gives kind 5. Tag 4, which ChooseEffect clicks by
    // default, and any unlisted tag give 0.
    switch (Tag) {
    case 2: return 2;
    case 3: return 3;
    case 5: return 1;
    case 6: return 4;
    case 7: return 5;
    default: return 0;
    }
}

// The colour-run buttons are laid out mirrored against the move effect's.
int32_t ColorMoveKind(int32_t Tag)
{
    // Swaps 0 with 1 and 2 with 3; tags outside 0 to 3 pass through unchanged.
    static const int32_t kinds[4] = {1, 0, 3, 2};
    return Tag >= 0 && Tag < 4 ? kinds[Tag] : Tag;
}

}  // namespace

// Expects a THYSpin below HYSpinCount.
const THYSpinRange& SpinRange(THYSpin Spin) { return SpinTable[size_t(Spin)]; }

// An item with a sub-menu and a tag of 0 or more gets the tagged sub-caption, or an empty string
// past the end. For example, VMove with tag 2 gives the third VMove entry. Every other case gets
// the main caption.
const char* MenuItemCaption(THYMenuItem Item, int32_t Tag)
{
    const std::vector<const char*> sub = SubMenuCaptions(Item);
    if (!sub.empty() && Tag >= 0)
        return size_t(Tag) < sub.size() ? sub[size_t(Tag)] : "";
    return MenuTable[size_t(Item)].Caption;
}

// Returns a copy; items without a sub-menu get an empty list.
std::vector<const char*> SubMenuCaptions(THYMenuItem Item)
{
    if (Item == THYMenuItem::VMove)
        return VMoveEntries;
    if (Item == THYMenuItem::WaterDrip)
        return WaterDripEntries;
    return {};
}

// Combo item 0 has a fixed caption, the last item names transition 1, and items 1 to N-2 name
// transition item+1. For example, with N = 6, item 5 is transition 1 and item 2 is transition 3.
// Any other value gives an empty string.
const char* TransitionItemCaption(int32_t Item)
{
    if (Item == 0)
        return "随机";
    if (Item == HYTransitionItems - 1)
        return TransitionTable()[1].Name.c_str();
    if (Item > 0 && Item < HYTransitionItems - 1)
        return TransitionTable()[size_t(Item + 1)].Name.c_str();
    return "";
}

// The same mapping as TransitionItemCaption; item 0 and out-of-range items give 0.
int32_t TransitionIndexOfItem(int32_t Item)
{
    if (Item == HYTransitionItems - 1)
        return 1;
    if (Item > 0 && Item < HYTransitionItems - 1)
        return Item + 1;
    return 0;
}

// --------------------------------------------------------------- the model

THYFrmModel::THYFrmModel(THYFrameCalls& Calls, const std::string& Folder) : FCalls(Calls)
{
    // Every box starts at its table default before any page reads it.
    for (int32_t i = 0; i < HYSpinCount; ++i)
        FSpins[size_t(i)] = SpinTable[i].Default;
    // The parameters point at this model's own list, so later edits to FPictures reach the preview
    // without setting the pointer again.
    FParams.Pictures = &FPictures;
    for (int32_t page = 0; page < 2; ++page) {
        // Page 0 and page 1 each open their own library file from Folder, and their tiles are
        // loaded at once.
        FClips[page].Store = std::make_unique<TBlockStream>(Folder + ClipLibraryName(page), true);
        LoadClipTiles(page);
    }
}

const char* THYFrmModel::ClipLibraryName(int32_t Page) { return Page == 0 ? "HY.dat" : "ZE2.dat"; }

THYFrmModel::~THYFrmModel() = default;

void THYFrmModel::Changed()
{
    if (OnChange)
        OnChange();
}

// Clamps to the box's range before the view is told. For example, 0 for se1 becomes 1.
void THYFrmModel::SetSpin(THYSpin Spin, int32_t Value)
{
    const THYSpinRange& r = SpinRange(Spin);
    // A box never holds a value outside its range, whatever it is asked to show.
    FSpins[size_t(Spin)] = std::clamp(Value, r.Min, r.Max);
    if (OnShowSpin)
        OnShowSpin(Spin);
}

// With no effect chosen yet, this starts with Move. On the particle page nothing is replayed.
void THYFrmModel::PrepareShow()
{
    // The editor comes back with the effect and values the user left in it;
    // its preview is made again, as the layout may have changed meanwhile.
    if (FEdit1.empty()) {
        ChooseEffect(THYMenuItem::Move);
    } else if (!FParticleMode) {
        // A picture may have gone or changed while the editor was away.
        if (FParams.ActionType == kPic)
            FPictures = ReadablePictures(FPictures);
        // Replays with the length flag used last time, so a length the user typed is kept.
        ApplyEffect(FLengthTyped);
    }
}

// Chooses Move only on the first show; otherwise the last preview is left as it was.
void THYFrmModel::FormShow()
{
    if (FEdit1.empty())
        ChooseEffect(THYMenuItem::Move);
}

void THYFrmModel::FormClose() { FCalls.StopPreview(); }

// ---------------------------------------------------------------- the menu

void THYFrmModel::ShowButtons(const std::vector<std::pair<int32_t, int32_t>>& TagImages)
{
    // Hides all buttons first, then shows each listed tag with its image index. Tags must be below
    // the button count, which DirButtonClick takes as 8.
    for (THYDirButton& b : FDirButtons)
        b = THYDirButton{};
    for (const auto& [tag, image] : TagImages)
        FDirButtons[size_t(tag)] = THYDirButton{true, image};
}

// The buttons are shown before the default click because DirButtonClick ignores hidden buttons.
// Most items then preview through that click, which reads se1 to se4. ToyBrick starts no preview
// until a toy button is clicked.
void THYFrmModel::ChooseEffect(THYMenuItem Item, int32_t Tag)
{
    const TMenuEntry& e = MenuTable[size_t(Item)];
    FMenuItem = Item;
    FEdit1 = MenuItemCaption(Item, Tag);
    FParams.ActionType = e.ActionType;
    FEffectType = e.ActionType;
    FToyButtons = Item == THYMenuItem::ToyBrick;
    switch (Item) {
    case THYMenuItem::Move:
        ShowButtons({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
        break;
    case THYMenuItem::FangGuang:
        ShowButtons({{4, 16}, {5, 17}, {2, 18}, {3, 19}, {6, 20}, {7, 21}});
        break;
    case THYMenuItem::XuanZhuan:
        ShowButtons({{0, 23}, {1, 22}, {2, 24}, {3, 25}});
        break;
    case THYMenuItem::ColorMove:
    case THYMenuItem::Yingfu:
        ShowButtons({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
        break;
    case THYMenuItem::DuiCheng:
        ShowButtons({{0, 8}, {1, 9}, {2, 10}, {3, 11}});
        break;
    case THYMenuItem::JiaoCuo:
        ShowButtons({{0, 14}, {1, 15}});
        break;
    default:
        ShowButtons({});
        break;
    }
    ShowPageForType();
    switch (Item) {
    case THYMenuItem::XuanZhuan:
    case THYMenuItem::Yingfu:
        // Set before the click so that ReadCommonParams takes 500 as the frame count.
        SetSpin(THYSpin::se4, 500);
        DirButtonClick(0);
        break;
    case THYMenuItem::FangGuang:
        // Tag 4 maps to ring kind 0 through FangGuangKind.
        DirButtonClick(4);
        break;
    case THYMenuItem::Move:
    case THYMenuItem::ColorMove:
    case THYMenuItem::DuiCheng:
    case THYMenuItem::JiaoCuo:
        DirButtonClick(0);
        break;
    case THYMenuItem::JianBian:
        FParams.SubType = 1;
        ApplyEffect(false);
        break;
    case THYMenuItem::VMove:
    case THYMenuItem::WaterDrip:
        FParams.SubType = Tag;
        // These items take their step and block counts from se5 to se7 instead of se1 to se3.
        ReadChevronParams();
        ApplyEffect(false);
        break;
    case THYMenuItem::Pic:
        FParams.Frames = SpinValue(THYSpin::se9);
        FParams.SubType = TransitionIndexOfItem(FCbb2);
        FPictures = ReadablePictures(FPictures);
        // The pattern editor refuses a picture effect without pictures.
        if (!FPictures.empty())
            ApplyEffect(false);
        break;
    case THYMenuItem::Rand:
        FParams.Frames = SpinValue(THYSpin::se13);
        FParams.RepeatX = SpinValue(THYSpin::se10);
        FParams.RepeatY = SpinValue(THYSpin::se11);
        FParams.Step = SpinValue(THYSpin::se12);
        // Each time Rand is chosen, the shape combo and the shape parameter go back to 0.
        FCbb3 = 0;
        FParams.Shape = 0;
        FParams.Interval = SpinValue(THYSpin::se14);
        FParams.SubType = FChk1 ? 1 : 0;
        ApplyEffect(false);
        break;
    case THYMenuItem::ToyBrick:
        FParams.SubType = 0;
        break;
    }
    Changed();
}

void THYFrmModel::ReadCommonParams()
{
    FParams.Step = SpinValue(THYSpin::se1);
    FParams.RepeatY = SpinValue(THYSpin::se2);
    FParams.RepeatX = SpinValue(THYSpin::se3);
    FParams.Frames = SpinValue(THYSpin::se4);
}

void THYFrmModel::ReadChevronParams()
{
    FParams.Step = SpinValue(THYSpin::se5);
    FParams.RepeatY = SpinValue(THYSpin::se6);
    FParams.RepeatX = SpinValue(THYSpin::se7);
}

// Ignores out-of-range or hidden buttons. The action type is read again from the menu table, which
// undoes any switch to particles or clips.
void THYFrmModel::DirButtonClick(int32_t Tag)
{
    if (Tag < 0 || Tag >= 8 || !FDirButtons[size_t(Tag)].Visible)
        return;
    const int32_t type = MenuTable[size_t(FMenuItem)].ActionType;
    int32_t kind = Tag;
    if (FMenuItem == THYMenuItem::FangGuang)
        kind = FangGuangKind(Tag);
    else if (FMenuItem == THYMenuItem::ColorMove)
        kind = ColorMoveKind(Tag);
    FParams.ActionType = type;
    FParams.SubType = kind;
    ReadCommonParams();
    ApplyEffect(false);
}

// Ignored unless ToyBrick is the chosen effect.
void THYFrmModel::ToyButtonClick(int32_t Tag)
{
    if (!FToyButtons)
        return;
    FParams.SubType = Tag;
    ReadChevronParams();
    SetToyBrickParams();
}

// Types 0 to 8 use page 0 with the step from se1, and type 9 uses page 1 with the step from se5.
// Picture, random and toy-brick types get their own pages. Any other type, such as particles,
// clips or water drip, leaves the page unchanged.
void THYFrmModel::ShowPageForType()
{
    const int32_t type = FParams.ActionType;
    if (type >= 0 && type <= 8) {
        FParamPage = 0;
        FParams.Step = SpinValue(THYSpin::se1);
    } else if (type == 9) {
        FParamPage = 1;
        FParams.Step = SpinValue(THYSpin::se5);
    } else if (type == kPic) {
        FParamPage = 2;
    } else if (type == kRand) {
        FParamPage = 3;
    } else if (type == kToyBrick) {
        FParamPage = 4;
    }
}

// ------------------------------------------------------------- value edits

bool THYFrmModel::TakeSpinText(THYSpin Spin, const std::string& Text, int32_t& Value)
{
    int64_t v = 0;
    if (!TryStrToInt(Text, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    const THYSpinRange& r = SpinRange(Spin);
    if (v > r.Max) {
        SetSpin(Spin, r.Max);
        return false;
    }
    if (v < r.Min)
        return false;
    Value = int32_t(v);
    FSpins[size_t(Spin)] = Value;
    return true;
}

// Writes the value into the parameter named by the member pointer, replays, and gives focus back
// to the box.
void THYFrmModel::SetParamFromSpin(THYSpin Spin, int32_t TActionParams::*Field, const std::string& Text)
{
    int32_t v = 0;
    if (!TakeSpinText(Spin, Text, v))
        return;
    FParams.*Field = v;
    ApplyEffect(false);
    if (OnFocusSpin)
        OnFocusSpin(Spin);
}

// For pattern effects, a step above 1 multiplies the typed length. For example, se4 at 100 with a
// step of 3 asks for 300 frames. ApplyEffect(true) marks the length as typed.
void THYFrmModel::se4Change(THYSpin Spin, const std::string& Text)
{
    int32_t v = 0;
    if (!TakeSpinText(Spin, Text, v))
        return;
    SetSpin(Spin, v);
    // A pattern effect's length is counted in steps.
    const int32_t step = SpinValue(THYSpin::se1);
    FParams.Frames = FParams.ActionType < 8 && step > 1 ? v * step : v;
    ApplyEffect(true);
    if (OnFocusSpin)
        OnFocusSpin(Spin);
}

void THYFrmModel::ToyBrickEdited(THYSpin Spin, const std::string& Text)
{
    int32_t v = 0;
    if (TakeSpinText(Spin, Text, v))
        SetToyBrickParams();
}

void THYFrmModel::SpinEdited(THYSpin Spin, const std::string& Text)
{
    using S = THYSpin;
    // Boxes on different pages feed the same parameter field.
    static const std::pair<S, int32_t TActionParams::*> fields[] = {
        {S::se1, &TActionParams::Step},       {S::se5, &TActionParams::Step},    {S::se12, &TActionParams::Step},
        {S::se2, &TActionParams::RepeatY},    {S::se6, &TActionParams::RepeatY}, {S::se11, &TActionParams::RepeatY},
        {S::se3, &TActionParams::RepeatX},    {S::se7, &TActionParams::RepeatX}, {S::se10, &TActionParams::RepeatX},
        {S::se9, &TActionParams::Frames},     {S::se14, &TActionParams::Interval},
    };
    for (const auto& [spin, field] : fields)
        if (spin == Spin) {
            SetParamFromSpin(Spin, field, Text);
            return;
        }
    // FSe4Attached is set only by ApplyEffect for effects other than pictures and particles.
    if (Spin == S::se4) {
        // The picture and particle effects keep their own length: their
        // previews leave the box unheard until another effect is applied.
        if (FSe4Attached)
            se4Change(Spin, Text);
    } else if (Spin == S::se8 || Spin == S::se13 || Spin == S::se133) {
        se4Change(Spin, Text);
    } else {
        // The remaining six boxes are the toy-brick ones.
        ToyBrickEdited(Spin, Text);
    }
}

// The transition combo for the picture effect; the frame count comes from se9.
void THYFrmModel::cbb2Change(int32_t Item)
{
    FCbb2 = Item;
    FParams.SubType = TransitionIndexOfItem(Item);
    FParams.Frames = SpinValue(THYSpin::se9);
    ApplyEffect(false);
}

// A negative item, meaning no selection, is sent as shape 0 while the combo keeps it.
void THYFrmModel::cbb3Change(int32_t Item)
{
    FCbb3 = Item;
    FParams.Shape = std::max(Item, 0);
    ApplyEffect(false);
}

void THYFrmModel::chk1Click(bool Checked)
{
    FChk1 = Checked;
    FParams.SubType = Checked ? 1 : 0;
    ApplyEffect(false);
}

void THYFrmModel::rg1Click(int32_t Item)
{
    FRg1 = Item;
    FParams.Shape = std::max(Item, 0);
    ApplyEffect(false);
}

// The brick order must match what the effect reads. After the preview, se133 shows how many frames
// it produced.
void THYFrmModel::SetToyBrickParams()
{
    FParams.Bricks = {SpinValue(THYSpin::se101), SpinValue(THYSpin::se111), SpinValue(THYSpin::se121),
                      SpinValue(THYSpin::se131), SpinValue(THYSpin::se132), SpinValue(THYSpin::se141)};
    ApplyEffect(false);
    if (FCalls.HasPreview())
        SetSpin(THYSpin::se133, FCalls.PreviewFrameCount());
}

// ------------------------------------------------------------------ preview

void THYFrmModel::ApplyEffect(bool UseLength)
{
    // Particles are generated again only when the area has changed. A failed palette check stops
    // playback and leaves the length flag and the parameters as they were.
    if (FParams.ActionType == kParticle && ParticleAreaChanged && ParticleAreaChanged() && GenerateParticles)
        GenerateParticles();
    if (CheckLayerPalette && !CheckLayerPalette()) {
        FCalls.SetPlaying(false);
        return;
    }
    FLengthTyped = UseLength;
    FCalls.SetUseLength(UseLength);
    FCalls.PreviewEffect(FParams);
    FCalls.RestartPreview();
    FSe4Attached = false;
    // se4 always shows the preview's length, clamped to its range. For example, 12000 frames show
    // as 10000.
    if (FCalls.HasPreview())
        SetSpin(THYSpin::se4, FCalls.PreviewFrameCount());
    // Other effects take their length back from se4 and listen to it again. Picture and particle
    // effects keep their own length.
    if (FParams.ActionType != kPic && FParams.ActionType != kParticle) {
        FParams.Frames = SpinValue(THYSpin::se4);
        FSe4Attached = true;
    }
    FCalls.SetPlaying(true);
    ShowPageForType();
    Changed();
}

// Commits with the palette check, except for the picture effect.
void THYFrmModel::btn1Click() { FCalls.CommitPreview(FParams.ActionType != kPic); }

// Outside particle mode, this generates and applies first so the committed frames match. The
// palette check is skipped only for the particle type.
void THYFrmModel::btn16Click()
{
    if (!FParticleMode) {
        if (GenerateParticles)
            GenerateParticles();
        ApplyEffect(false);
    }
    FCalls.CommitPreview(FParams.ActionType != kParticle);
}

// Commits only while a clip is the current effect.
void THYFrmModel::AddClipClick()
{
    if (FParams.ActionType == kStream)
        FCalls.CommitPreview(false);
}

// ------------------------------------------------------------ picture page

void THYFrmModel::btn4Click()
{
    FCalls.SetPlaying(false);
    TFileDialogOptions o;
    const auto text = [](const char* Source) {
        return QCoreApplication::translate("glimora::THYFrm", Source).toStdString();
    };
    // The filter is made of caption and pattern pairs separated by '|'.
    o.Filter = text(QT_TRANSLATE_NOOP("glimora::THYFrm", "图片文件")) + "|*.bmp;*.jpg;*.jpeg;*.png;*.gif|" +
               text(QT_TRANSLATE_NOOP("glimora::THYFrm", "所有文件")) + "|*";
    o.InitialDir = FPictureDir;
    std::vector<std::string> files;
    if (!UserPrompts().OpenFiles(o, true, files) || files.empty())
        return;
    // The next dialog opens in the folder of the first picked file, even if none of the files can
    // be read.
    FPictureDir = ExtractFilePath(files.front());
    // Only what the slideshow can show joins the list: a picture it cannot
    // read would stop every later preview of the list.
    const std::vector<std::string> readable = ReadablePictures(files);
    if (readable.empty())
        return;
    FPictures.insert(FPictures.end(), readable.begin(), readable.end());
    // A combo with no selection falls back to item 0, so the picture effect gets a transition.
    if (FCbb2 < 0)
        FCbb2 = 0;
    ApplyPictures();
}

// Does nothing unless Current is a valid row. The selection is sorted, made unique and erased from
// the back so earlier indices stay valid. For example, {3, 1, 3} erases row 3 and then row 1;
// out-of-range rows are skipped.
void THYFrmModel::btn5Click(int32_t Current, const std::vector<int32_t>& Selected)
{
    if (Current < 0 || int32_t(FPictures.size()) <= Current)
        return;
    std::vector<int32_t> lines = Selected;
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (*it >= 0 && *it < int32_t(FPictures.size()))
            FPictures.erase(FPictures.begin() + *it);
    ApplyPictures();
}

void THYFrmModel::ApplyPictures()
{
    // An emptied list drops the current preview before the effect is applied again.
    if (FPictures.empty())
        FCalls.DropPreview();
    FParams.Pictures = &FPictures;
    FParams.Frames = SpinValue(THYSpin::se9);
    FParams.SubType = TransitionIndexOfItem(FCbb2);
    ApplyEffect(false);
    Changed();
}

// Keeps the order of Files. All failures are gathered into one warning, with each exception's text
// on its own line, so the user sees a single message box.
std::vector<std::string> THYFrmModel::ReadablePictures(const std::vector<std::string>& Files)
{
    std::vector<std::string> readable;
    std::string refused;
    for (const std::string& file : Files) {
        // Judged by the reader the slideshow itself uses, so that what is
        // kept is exactly what it can show.
        try {
            TBitmap32 picture;
            ReadTransitionPicture(picture, file);
            readable.push_back(file);
        } catch (const std::exception& e) {
            refused += (refused.empty() ? "" : "\n") + ExceptionText(e);
        }
    }
    if (!refused.empty())
        UserPrompts().MessageBox(refused, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
    return readable;
}

// File names only, in the same order as FPictures, so list rows are the indices btn5Click removes.
std::vector<std::string> THYFrmModel::PictureListLines() const
{
    std::vector<std::string> lines;
    lines.reserve(FPictures.size());
    for (const std::string& p : FPictures)
        lines.push_back(ExtractFileName(p));
    return lines;
}

// --------------------------------------------------------------- clip pages

void THYFrmModel::LoadClipTiles(int32_t Page)
{
    // The page starts with no tiles and no selection. The thumbnails come from the store's last
    // block, and a missing store, an empty store or a missing block leaves the page empty.
    THYClipPage& c = FClips[Page];
    c.Thumbnails.clear();
    c.ItemIndex = -1;
    if (!c.Store || c.Store->Count() == 0)
        return;
    std::unique_ptr<TScopedStream> block = c.Store->GetBlockStream(c.Store->Count() - 1);
    if (!block)
        return;
    // A damaged library is offered as no clips rather than stopping the editor
    // from opening.
    try {
        TBitmapListReader list(block.get());
        c.Thumbnails = std::move(list.Bitmaps);
    } catch (const Exception&) {
        c.Thumbnails.clear();
    }
}

// The parameters keep a raw pointer to the page's store, which this model owns. The length comes
// from the ParticleFrames callback, or 0 if there is none.
void THYFrmModel::ApplyClip(int32_t Page, int32_t Index)
{
    THYClipPage& c = FClips[Page];
    c.ItemIndex = Index;
    FParams.ActionType = kStream;
    FParams.SubType = Index;
    FParams.ClipStore = c.Store.get();
    FParams.Frames = ParticleFrames ? ParticleFrames() : 0;
    ApplyEffect(false);
}

// -------------------------------------------------------------------- pages

void THYFrmModel::PageControl1Change(int32_t Index)
{
    // Any page other than 0 is particle mode. Returning to page 0 restores the menu effect's type,
    // and a running preview is stopped only if it has frames.
    FPageIndex = Index;
    if (Index != 0) {
        FParticleMode = true;
        FParams.ActionType = kParticle;
    } else {
        FParticleMode = false;
        FParams.ActionType = FEffectType;
    }
    if (FCalls.PreviewFrameCount() > 0)
        FCalls.StopPreview();
    Changed();
}

// ----------------------------------------------------------------- language

void THYFrmModel::UpdateLanguage()
{
    // An action type not listed here, such as VMove, WaterDrip or ToyBrick, leaves FEdit1 empty,
    // so the next show chooses Move again.
    FCbb2 = 0;
    FCbb3 = 0;
    static const std::pair<int32_t, THYMenuItem> named[] = {
        {0, THYMenuItem::Move},      {1, THYMenuItem::JianBian}, {3, THYMenuItem::FangGuang},
        {4, THYMenuItem::XuanZhuan}, {5, THYMenuItem::ColorMove}, {6, THYMenuItem::DuiCheng},
        {7, THYMenuItem::JiaoCuo},   {8, THYMenuItem::Yingfu},    {kPic, THYMenuItem::Pic},
        {kRand, THYMenuItem::Rand},
    };
    FEdit1.clear();
    for (const auto& [type, item] : named)
        if (type == FParams.ActionType)
            FEdit1 = MenuItemCaption(item, 0);
    Changed();
}

}  // namespace glimora
