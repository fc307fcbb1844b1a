#include <algorithm>

#include "data/block_store/ReallocUtils.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

namespace {

TActionSection* AsAction(TSection* Section) { return dynamic_cast<TActionSection*>(Section); }

// The effect borrows a picture for the length of one paste; whatever
// happens in between, it gets its own back.
class TBorrowedBackground {
public:
    TBorrowedBackground(TCustomAction* Action, std::shared_ptr<TBitmap32> Picture) : FAction(Action)
    {
        if (FAction) {
            FOwn = FAction->FBackground;
            FAction->FBackground = std::move(Picture);
        }
    }
    ~TBorrowedBackground()
    {
        if (FAction)
            FAction->FBackground = std::move(FOwn);
    }
    TBorrowedBackground(const TBorrowedBackground&) = delete;
    TBorrowedBackground& operator=(const TBorrowedBackground&) = delete;

private:
    TCustomAction* FAction;
    std::shared_ptr<TBitmap32> FOwn;
};

// Writes back what the caller changed in the decoded frame, then forgets it,
// so the effect and the paste read the stored frames.
void ReloadWorkFrame(TSection& Target)
{
    if (auto* c = dynamic_cast<TSectionCompress*>(&Target))
        c->CommitFrame();
    Target.DropWorkFrame();
}

}  // namespace

TRect TFrameCreateModel::EffectArea() const
{
    return FGrid->SelectionVisible() ? FGrid->SelectionCells() : TRect{0, 0, FGrid->Cols(), FGrid->Rows()};
}

TColorArray TFrameCreateModel::EffectPalette() const
{
    return Hooks.EffectPalette ? Hooks.EffectPalette() : TColorArray{};
}

std::shared_ptr<TBitmap32> TFrameCreateModel::BackgroundFromFrame(const TFrameData& Frame, bool Selection) const
{
    std::unique_ptr<TBitmap32> whole = Bitmap32FromFrameData(Frame);
    if (!Selection)
        return std::shared_ptr<TBitmap32>(std::move(whole));
    const TRect r = FGrid->SelectionCells();
    auto part = std::make_shared<TBitmap32>(std::max(r.Width(), 0), std::max(r.Height(), 0));
    part->Clear(0xFF000000);
    for (int32_t y = 0; y < part->Height(); ++y)
        for (int32_t x = 0; x < part->Width(); ++x)
            if (r.Left + x >= 0 && r.Left + x < whole->Width() && r.Top + y >= 0 && r.Top + y < whole->Height())
                part->Pixel(x, y) = whole->Pixel(r.Left + x, r.Top + y);
    return part;
}

void TFrameCreateModel::FreePreview()
{
    if (TActionSection* a = AsAction(FPreview.get()))
        if (a->Action())
            a->Action()->FreeBackground();
    FPreviewBackground.reset();
    FPreview.reset();
}

void TFrameCreateModel::InstallPreview(std::unique_ptr<TSection> Section)
{
    FPreviewing = true;
    if (!Section)
        return;
    FreePreview();
    FPreview = std::move(Section);
}

void TFrameCreateModel::PreviewEffect(const TActionParams& Params)
{
    if (!FActiveLayer)
        return;
    const int32_t w = FActiveLayer->Width, h = FActiveLayer->Height;
    const TColorArray palette = EffectPalette();
    const int32_t type = Params.ActionType;
    const bool ownColours = type == 10 || type == 12 || type == 13;
    const bool noPictures = type == 10 && (Params.Pictures == nullptr || Params.Pictures->empty());
    if ((!ownColours && palette.empty()) || noPictures) {
        if (TActionSection* a = AsAction(FPreview.get()))
            a->ClearCount();
        Notify(fcView | fcControls);
        return;
    }
    FPreviewing = true;
    TZEZuzudaEX factory;
    factory.FillFrom(Params);
    factory.UseLength = FUseLength;
    factory.Area = EffectArea();
    // The stream effect reads the clip library the old preview may hold open.
    if (type == 13)
        FreePreview();
    std::unique_ptr<TActionSection> section = factory.CreateSection(type, Params.SubType, w, h, palette);
    if (section) {
        if (type != 13)
            FreePreview();
        TActionSection* a = section.get();
        FPreview = std::move(section);
        TSection* scene = CurrentSection();
        const int32_t pos = FScrollPos;
        if (a->Action() && scene != nullptr && pos >= 0 && pos < scene->Count()) {
            if (const TFrameData* f = scene->FrameToShow(pos)) {
                FPreviewBackground = BackgroundFromFrame(*f, FGrid->SelectionVisible());
                a->Action()->FBackground = FPreviewBackground;
            }
        }
    }
    UpdateFrameCount();
}

void TFrameCreateModel::PreviewText(int32_t Step, int32_t RepeatY, int32_t RepeatX, const TFontData* Font)
{
    FPreviewing = true;
    if (!FActiveLayer)
        return;
    std::unique_ptr<TSection> section;
    if (Hooks.CreateFontSection)
        section = Hooks.CreateFontSection(Step, RepeatY, RepeatX, FActiveLayer->Width, FActiveLayer->Height, Font,
                                          EffectPalette(), EffectArea());
    if (section) {
        FreePreview();
        FPreview = std::move(section);
    }
    UpdateFrameCount();
}

void TFrameCreateModel::RestartPreview()
{
    FPlayIndex = 0;
    FPlayCount = FPreview ? FPreview->Count() : 0;
    ShowPreviewFrame(0);
}

void TFrameCreateModel::ShowPreviewFrame(int32_t N)
{
    if (!FPreview || FPreview->Count() == 0) {
        FGrid->ClearBitmaps();
        FGrid->Repaint();
        Notify(fcView);
        return;
    }
    const TFrameData* frame =
        N >= 0 && N < FPreview->Count() ? FPreview->FrameToShow(N) : FPreview->GetBlankFrame();
    if (frame == nullptr)
        return;
    TSection* scene = CurrentSection();
    if (FGrid->RegionMode() && scene != nullptr && scene->Count() > 0) {
        const int32_t n = scene->Count();
        const int32_t cursor = FTimelinePos;
        const TFrameData* under = cursor >= 0 && cursor < n ? scene->FrameToShow(cursor)
                                  : cursor == n             ? scene->FrameToShow(n - 1)
                                                            : scene->GetBlankFrame();
        std::unique_ptr<TFrameData> shown(under ? under->Clone() : new TFrameData(frame->Height, frame->Width));
        // The effect's pixels, drawn over with black letting the frame
        // under them through.
        std::unique_ptr<TFrameData> over(TFrameData::CreateEx(frame->Height, frame->Width, false));
        over->Bits = frame->Bits;
        over->ChannelMask = frame->ChannelMask;
        over->DrawMode = 3;
        over->ColorKey = TColor(0xFF000000);
        shown->Draw(over.get());
        RenderToBitmap(*shown);
    } else {
        RenderToBitmap(*frame);
    }
    FGrid->Repaint();
    Notify(fcView);
}

void TFrameCreateModel::StopPreview()
{
    FPreviewing = false;
    SetPlaying(false);
    FreePreview();
    UpdateFrameCount();
    if (IsSceneEmpty())
        FGrid->ClearBitmaps();
    ScrollBar1Change();
}

void TFrameCreateModel::RefreshPreview()
{
    if (Hooks.EffectEditorShowing && Hooks.EffectEditorShowing()) {
        if (Hooks.ReapplyEffect)
            Hooks.ReapplyEffect();
    } else {
        StopPreview();
    }
    if (Hooks.EffectTextShowing && Hooks.EffectTextShowing() && Hooks.RebuildEffectText)
        Hooks.RebuildEffectText();
}

void TFrameCreateModel::CommitPreview(bool CheckPalette)
{
    TSection* target = CurrentSection();
    if (target == nullptr)
        return;
    if (CheckPalette) {
        const TColorArray palette = EffectPalette();
        if (palette.empty()) {
            // Nothing to paint the effect with: say so rather than add nothing.
            UserPrompts().MessageBox(LangStr(SChooseColorsFirst), LangStr(SWarning), TPromptButtons::Ok,
                                     TPromptIcon::Warning);
            return;
        }
        if (FActiveLayer->PixelType == ptRW &&
            std::any_of(palette.begin(), palette.end(), [](TColor c) { return !IsGrayColor(c); })) {
            UserPrompts().MessageBox(LangStr(SSelectWhiteTiaoSe), LangStr(SWarning), TPromptButtons::Ok,
                                     TPromptIcon::Warning);
            return;
        }
        if (FActiveLayer->PixelType == ptRY &&
            std::any_of(palette.begin(), palette.end(), [](TColor c) { return !IsYellowColor(c); })) {
            UserPrompts().MessageBox(LangStr(SSelectYellowTiaoSe), LangStr(SWarning), TPromptButtons::Ok,
                                     TPromptIcon::Warning);
            return;
        }
    }
    // Painting over the scene's frames writes them: a lost one has nothing to
    // paint on, and black takes its place only where the user agrees, as
    // every writer asks.
    if (FInsertMode == 2 && HoldsLostFrames(*target)) {
        const int32_t before = target->Count();
        const bool whole = OfferReplaceLostFrames(*FLayers);
        // Frames lost that no file held may have been taken out, moving the
        // frames the user put the effect over: the scene is shown as it now
        // stands, and the effect waits for the user to place it again.
        if (target->Count() != before) {
            UpdateFrameCount();
            ScrollBar1Change();
            return;
        }
        if (!whole)
            return;
    }
    SetPlaying(false);
    TActionSection* action = AsAction(FPreview.get());
    // The looping preview left the slideshow at some picture; the frames
    // committed start from black with the first one. The preview goes on
    // past a picture it could not read; the commit does not: a picture lost
    // or damaged since it was taken stops it before any frame changes.
    if (auto* slideshow = action != nullptr ? dynamic_cast<TPicAction*>(action->Action()) : nullptr) {
        slideshow->Reset();
        slideshow->CheckPictures();
    }
    FPreviewing = false;
    if (!FPreview || FPreview->Count() == 0) {
        Notify(fcControls);
        return;
    }
    if (action)
        action->ClearCanvas();
    SaveUndo();
    const int32_t cursor = FTimelinePos;
    const int32_t count = FPreview->Count();
    {
        TBusyScope busy(OnBusy);
        switch (FInsertMode) {
        case 0:
            InsertAt(cursor, target, FPreview.get());
            break;
        case 1:
            AppendFrames(target, FPreview.get());
            break;
        case 2:
            PasteIntoRegion(target, FPreview.get(), cursor, EffectArea());
            break;
        default:
            break;
        }
        FlushFrameBlocks();
    }
    AfterFramesInserted(cursor + count);
}

TPlacement TFrameCreateModel::CommitPlacement(int32_t Mode, int32_t Pos, const TRect& R) const
{
    TPlacement p;
    p.Mode = Mode;
    p.Pos = Pos;
    p.Rect = R;
    if (Mode == 2) {
        p.Overlay = true;
        p.OntoLast = true;
        p.ChannelMask = Settings().GetRGBChannel();
    } else if (FActiveLayer) {
        p.PadWidth = FActiveLayer->Width;
        p.PadHeight = FActiveLayer->Height;
    }
    return p;
}

void TFrameCreateModel::InsertAt(int32_t Pos, TSection* Target, TSection* Source)
{
    if (Pos < 0 || Target == nullptr || Source == nullptr)
        return;
    const int32_t count = Target->Count();
    TActionSection* action = AsAction(Source);
    std::shared_ptr<TBitmap32> borrowed;
    if (Pos <= count && action != nullptr && count > 0) {
        ReloadWorkFrame(*Target);
        // The new frames take the picture the preview showed them over: a
        // lost frame is black there, and no frame of the scene is written.
        if (!FGrid->SelectionVisible())
            if (const TFrameData* f = Target->FrameToShow(Pos < count ? Pos : Pos - 1))
                borrowed = BackgroundFromFrame(*f, false);
    }
    TBorrowedBackground lend(borrowed ? action->Action() : nullptr, borrowed);
    PlaceSection(*Target, *Source, CommitPlacement(0, Pos, TRect{}));
}

void TFrameCreateModel::AppendFrames(TSection* Target, TSection* Source)
{
    if (Target == nullptr || Source == nullptr)
        return;
    PlaceSection(*Target, *Source, CommitPlacement(1, Target->Count(), TRect{}));
}

void TFrameCreateModel::PasteIntoRegion(TSection* Target, TSection* Source, int32_t Pos, const TRect& R)
{
    if (Target == nullptr || Source == nullptr || Source->Count() == 0)
        return;
    ReloadWorkFrame(*Target);
    PlaceSection(*Target, *Source, CommitPlacement(2, Pos, R));
}

void TFrameCreateModel::AfterFramesInserted(int32_t Pos)
{
    UpdateFrameCount();
    FTimelinePos = Pos < 1 ? FScrollPos : Pos;
    if (FLayerTabs.empty())
        AddLayer();
    FScrollPos = std::clamp(FTimelinePos, 0, FScrollMax);
    Notify(fcTimeline | fcFrames);
    ScrollBar1Change();
}

}  // namespace glimora
