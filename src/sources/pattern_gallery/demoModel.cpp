/*
 * Keeps a private preview layer that the gallery plays on its grid and copies from. A colour set
 * is chosen first, either the fixed basic one or the flattened gradient table, and BuildEffect
 * then swaps the layer's scenes for one effect built from it. ImportFile can replace the whole
 * layer with one read from a file instead. SliderPos picks the frame that ShowFrame renders into
 * FGrid's bitmap. AddToShow inserts the current scene's frames into a show at its frame position.
 */
#include "sources/pattern_gallery/demoModel.h"

#include <algorithm>
#include <exception>

#include "effects/builders/ZEZuzuda.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "sources/pattern_editor/MediaImport.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "platform/FileReplace.h"

namespace glimora {

namespace {

constexpr TColor kCycle[TdemoModel::GradientRows] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                                                     0xFF0000, 0xFF00FF, 0xFFFFFF};

// Mixes each of the three low 8-bit channels as b + (a-b)*(Steps-1-J)/(Steps-1), so J=0 gives A
// and J=Steps-1 gives B; with a=255, b=0, Steps=5 and J=1 the channel is MulDiv(255,3,4), about
// 191.
TColor Blend(TColor A, TColor B, int32_t J, int32_t Steps)
{
    TColor c = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t a = int32_t((A >> shift) & 0xFF), b = int32_t((B >> shift) & 0xFF);
        const int32_t v = b + MulDiv(a - b, Steps - 1 - J, Steps - 1);
        c |= TColor(uint32_t(v) & 0xFF) << shift;
    }
    return c;
}

}  // namespace

// The preview layer starts at 32 by 32 with one scene, and the grid is sized to match it.
TdemoModel::TdemoModel(TFrameGridLink& Grid) : FPreviewLayer(NewLayer(32, 32, true)), FGrid(Grid)
{
    FGrid.SetGridSize(32, 32);
    BuildGradientTable();
}

TdemoModel::~TdemoModel()
{
    if (FPreviewLayer)
        FPreviewLayer->FreeAll();
}

// The layer owns the optional scene, and its cells are 10 by 10.
std::unique_ptr<TFrameDataLayer> TdemoModel::NewLayer(int32_t Width, int32_t Height, bool WithSection) const
{
    auto layer = std::make_unique<TFrameDataLayer>();
    layer->PixelType = ptRGB;
    layer->SetHeight(Height);
    layer->SetWidth(Width);
    layer->CellWidth = 10;
    layer->CellHeight = 10;
    if (WithSection)
        layer->AddSection(NewSectionFor(layer.get()));
    return layer;
}

// GridWidth and GridHeight, the preview layer and the grid are resized together; an unchanged size
// returns at once.
void TdemoModel::SetGridSize(int32_t Cols, int32_t Rows)
{
    if (Cols == GridWidth && Rows == GridHeight)
        return;
    GridWidth = Cols;
    GridHeight = Rows;
    FPreviewLayer->SetHeight(Rows);
    FPreviewLayer->SetWidth(Cols);
    FGrid.SetGridSize(Cols, Rows);
}

// ---------------------------------------------------------------- colours

void TdemoModel::UseBasicColors() { FColors = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}; }

// Row r runs from kCycle[r] to the next entry, and the last row wraps back to the first, so the
// flattened rows join end to end.
void TdemoModel::BuildGradientTable()
{
    FGradientTable.assign(GradientRows, TColorArray(size_t(FGradientSteps)));
    for (int32_t r = 0; r < GradientRows; ++r)
        for (int32_t j = 0; j < FGradientSteps; ++j)
            FGradientTable[size_t(r)][size_t(j)] = Blend(kCycle[r], kCycle[(r + 1) % GradientRows], j, FGradientSteps);
}

void TdemoModel::UseGradientColors()
{
    FColors.clear();
    for (const TColorArray& row : FGradientTable)
        FColors.insert(FColors.end(), row.begin(), row.end());
}

// ---------------------------------------------------------------- effects

TSection* TdemoModel::CurrentSection() const { return FPreviewLayer ? FPreviewLayer->GetCurrentSection() : nullptr; }

int32_t TdemoModel::FrameCount() const
{
    TSection* s = CurrentSection();
    return s ? s->Count() : 0;
}

// Only kinds 0, 1, 3 and 4 build anything; any other kind, or a failed build, leaves the current
// frames in place. A successful build frees every scene the layer holds before adding the new one,
// then clamps the slider to the new count.
void TdemoModel::BuildEffect(int32_t Kind, int32_t SubType)
{
    if (CurrentSection() == nullptr || FColors.empty())
        return;
    TZEZuzudaEX factory;
    const int32_t w = FPreviewLayer->Width, h = FPreviewLayer->Height;
    std::unique_ptr<TActionSection> section;
    switch (Kind) {
    case 0: section = factory.CreateFillMoveSection(SubType, w, h, FColors); break;
    case 1: section = factory.CreateJianBianBySubType(SubType, w, h, FColors); break;
    case 3: section = factory.CreateFangGuangSection(SubType, w, h, FColors); break;
    case 4: section = factory.CreateXuanZhuanSection(SubType, w, h, FColors); break;
    default: break;
    }
    if (!section)
        return;
    FPreviewLayer->FreeAll();
    section->Owner = FPreviewLayer.get();
    FPreviewLayer->AddSection(section.release());
    UpdateFrameRange();
}

void TdemoModel::actmoveLExecute(int32_t Tag)
{
    UseBasicColors();
    SetPlaying(false);
    BuildEffect(0, Tag);
    RestartPlayback();
}

void TdemoModel::actFGTFExecute(int32_t Tag)
{
    UseGradientColors();
    SetPlaying(false);
    BuildEffect(3, Tag);
    RestartPlayback();
}

void TdemoModel::actXZZLExecute(int32_t Tag)
{
    UseGradientColors();
    SetPlaying(false);
    BuildEffect(4, Tag);
    RestartPlayback();
}

// The items map onto effect tags. Items 0-3 and 14-17 are remapped through the tables, items 4-7
// pass their own number, and items 8-13 become tags 0-5. For example, item 15 runs the turning
// effect with kTurnTags[1] = 0. Items 18 and 19 build the gradient effect without stopping or
// restarting playback.
void TdemoModel::ListBox1Click(int32_t Item)
{
    static constexpr int32_t kMoveTags[4] = {1, 0, 3, 2};
    static constexpr int32_t kTurnTags[4] = {1, 0, 2, 3};
    if (Item >= 0 && Item < 4)
        actmoveLExecute(kMoveTags[Item]);
    else if (Item >= 4 && Item < 8)
        actmoveLExecute(Item);
    else if (Item >= 8 && Item < 14)
        actFGTFExecute(Item - 8);
    else if (Item >= 14 && Item < 18)
        actXZZLExecute(kTurnTags[Item - 14]);
    else if (Item == 18) {
        UseBasicColors();
        BuildEffect(1, 1);
    } else if (Item == 19) {
        UseGradientColors();
        BuildEffect(1, 2);
    }
}

// --------------------------------------------------------------- playback

void TdemoModel::UpdateFrameRange()
{
    SliderMax = FrameCount();
    // The position may equal the frame count, one past the last frame, and ShowFrame then draws
    // the scene's blank frame.
    SliderPos = std::clamp(SliderPos, 0, SliderMax);
    ShowFrame();
}

void TdemoModel::SetSliderPos(int32_t Pos)
{
    SliderPos = std::clamp(Pos, 0, std::max(SliderMax, 0));
    ShowFrame();
}

void TdemoModel::ShowFrame()
{
    // The label is 1-based, and it is set even when there is no frame to draw.
    Lbl1 = IntToStr(SliderPos + 1);
    TSection* s = CurrentSection();
    if (s == nullptr || s->Count() == 0)
        return;
    const TFrameData* f = SliderPos < s->Count() ? s->FrameToShow(SliderPos) : s->GetBlankFrame();
    if (f == nullptr)
        return;
    RenderFrameData(*f, FGrid.FrameBitmap(), TPixelRGBType(FPreviewLayer->PixelType));
    FGrid.Repaint();
}

void TdemoModel::RestartPlayback()
{
    SetSliderPos(0);
    SetPlaying(true);
}

void TdemoModel::TimerTick()
{
    // Once the next position would reach the frame count, the position is set to 0 before stepping
    // on. With 10 frames, position 9 goes to 0 and then to 1.
    if (FrameCount() <= SliderPos + 1)
        SetSliderPos(0);
    SetSliderPos(SliderPos + 1);
}

// ----------------------------------------------------------------- import

bool TdemoModel::ImportFile(const std::string& FileName, std::string& Error)
{
    const std::string lower = LowerCase(FileName);
    // The extension is matched anywhere in the lower-cased name, not only at its end; a name with
    // neither extension returns false and leaves Error untouched.
    const bool vid = lower.find(".vid") != std::string::npos;
    if (!vid && lower.find(".tol") == std::string::npos)
        return false;

    // The file goes into a layer of its own first, so that a damaged one
    // leaves the gallery as it was. Its frames start at 0 over the whole
    // layer: the pattern editor's mode, cursor, selection and undo have no
    // part in it.
    const bool sized = GridWidth > 0 && GridHeight > 0;
    // An unsized grid gives a 0 by 0 layer with no scene, so the file's reader has to make the
    // scene and size the layer itself.
    std::unique_ptr<TFrameDataLayer> layer = NewLayer(sized ? GridWidth : 0, sized ? GridHeight : 0, sized);
    TFileFramePlacement place;
    // Mode 1 appends, and SaveUndo stays empty, so the readers record no undo step.
    place.Mode = 1;
    bool loaded = false;
    if (vid) {
        loaded = LoadVidFile(FileName, *layer, place, Error);
    } else {
        try {
            TFileStream f(FileName, fmOpenRead);
            loaded = ReadTolStream(f, *layer, place);
        } catch (const std::exception& e) {
            Error = FileErrorText(SCannotReadFile, FileName, e);
        }
    }
    if (!loaded || layer->GetCurrentSection() == nullptr) {
        // The name promised a file of ours: say that it is not one.
        if (Error.empty())
            Error = Format(LangStr(SCannotReadFile), {FileName, LangStr(SFileDamagedOrOther)});
        return false;
    }

    SetPlaying(false);
    FPreviewLayer->FreeAll();
    // The old layer is freed and dropped only after the new one has loaded; the grid then takes
    // the file's size.
    FPreviewLayer = std::move(layer);
    FGrid.SetGridSize(FPreviewLayer->Width, FPreviewLayer->Height);
    SliderPos = 0;
    UpdateFrameRange();
    SetPlaying(true);
    return true;
}

// -------------------------------------------------------------------- add

int32_t TdemoModel::AddToShow(TGalleryShow& Show)
{
    TFrameDataLayer* layer = Show.ShowLayer();
    TSection* source = CurrentSection();
    if (layer == nullptr || source == nullptr)
        return 0;
    TSection* target = layer->GetCurrentSection();
    if (target == nullptr) {
        target = NewSectionFor(layer);
        layer->AddSection(target);
    }
    if (auto* effect = dynamic_cast<TActionSection*>(source))
        effect->ClearCanvas();
    auto* compressed = dynamic_cast<TSectionCompress*>(target);
    // Codec kind 5 applies only while the frames are placed; it is restored on the exception path
    // as well as after success.
    if (compressed != nullptr)
        compressed->SetCodecKindEx(5);
    TPlacement p;
    p.Mode = 0;
    p.InsertAtPos = true;
    // The insert position is clamped into the target's range, so a show position past the end
    // appends.
    p.Pos = std::clamp(Show.FramePosition(), 0, target->Count());
    int32_t placed = 0;
    try {
        placed = PlaceSection(*target, *source, p);
    } catch (...) {
        if (compressed != nullptr)
            compressed->RestoreCodecKind();
        throw;
    }
    if (compressed != nullptr)
        compressed->RestoreCodecKind();
    Show.FramesAdded();
    return placed;
}

}  // namespace glimora
