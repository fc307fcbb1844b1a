#include "sources/pattern_editor/MediaImport.h"

#include <algorithm>

#include "data/block_store/ReallocUtils.h"
#include "platform/SysUtils.h"

namespace glimora {

// ------------------------------------------------------------- the contract

int32_t TMediaImport::GridWidth() const { return RegionMode ? RegionRect.Width() : LayoutWidth; }

int32_t TMediaImport::GridHeight() const { return RegionMode ? RegionRect.Height() : LayoutHeight; }

TRect TMediaImport::PlacementRect() const { return RegionMode ? RegionRect : TRect{0, 0, LayoutWidth, LayoutHeight}; }

void TMediaImport::BeforeImport() const
{
    if (SaveUndo && OnSaveUndo)
        OnSaveUndo();
}

void TMediaImport::AfterImport(int32_t Count) const
{
    if (OnImported)
        OnImported();
    if (OnEditorImported)
        OnEditorImported(InsertPos + Count);
}

TPlacement ImportPlacement(const TMediaImport& Import, bool Grey)
{
    TPlacement place;
    place.Mode = Import.InsertMode;
    place.Pos = Import.InsertPos;
    place.Rect = Import.PlacementRect();
    place.PadWidth = Import.LayoutWidth;
    place.PadHeight = Import.LayoutHeight;
    place.InsertWhenPastEnd = true;
    place.Grey = Grey;
    return place;
}

void ToRedGrey(TFrameData& Frame)
{
    uint8_t* p = Frame.Bits;
    const size_t n = size_t(std::max(Frame.Width, 0)) * size_t(std::max(Frame.Height, 0));
    for (size_t i = 0; i < n; ++i, p += 3)
        p[2] = uint8_t((61u * p[2] + 174u * p[1] + 21u * p[0]) >> 8);
    Frame.Modified = true;
}

// ------------------------------------------------------------------ placer

namespace {

// Draw settings an incoming frame lends for one blit, given back afterwards
// even when the blit throws.
class TDrawSettings {
public:
    TDrawSettings(TFrameData& Frame, uint8_t Mode, uint8_t Mask)
        : FFrame(Frame), FMode(Frame.DrawMode), FMask(Frame.ChannelMask), FKey(Frame.ColorKey)
    {
        Frame.DrawMode = Mode;
        Frame.ChannelMask = Mask;
        Frame.ColorKey = TColor(0xFF000000);
    }
    ~TDrawSettings()
    {
        FFrame.DrawMode = FMode;
        FFrame.ChannelMask = FMask;
        FFrame.ColorKey = FKey;
    }
    TDrawSettings(const TDrawSettings&) = delete;
    TDrawSettings& operator=(const TDrawSettings&) = delete;

private:
    TFrameData& FFrame;
    uint8_t FMode, FMask;
    TColor FKey;
};

void AddPrepared(TSection& Target, TSection& Into, TFrameData* Frame)
{
    std::unique_ptr<TObject> prepared(Target.PrepareFrame(Frame));
    if (prepared) {
        Into.Add(prepared.get());
        prepared.release();
    }
}

}  // namespace

TFramePlacer::TFramePlacer(TSection& Target, const TPlacement& Placement)
    : FTarget(Target), FPlace(Placement), FMode(Placement.Mode)
{
    if (FMode == 2 && FPlace.InsertWhenPastEnd && FTarget.Count() <= FPlace.Pos)
        FMode = 0;
    FCollected.reset(FTarget.CloneEmpty());
    if (FMode == 2)
        // What was decoded before may be stale after the caller's own edits.
        FTarget.DropWorkFrame();
    ResetMessagePump();
}

TFramePlacer::~TFramePlacer()
{
    if (!FCollected)
        return;
    const bool gathered = FCollected->Count() > 0;
    FCollected->FreeAll();
    // Frames gathered for a placement given up belong to no one: the store
    // gives their bytes back now rather than when the show is next let go,
    // or every stopped import would leave its frames in Memhold.
    if (gathered) {
        try {
            ReleaseUnusedBlocks();
        } catch (...) {
            // The bytes stay held until the next release; nothing is lost.
        }
    }
}

TRect TFramePlacer::SourceRect(const TFrameData& Frame) const
{
    const TRect& r = FPlace.Rect;
    if (Frame.Width == r.Width() && Frame.Height == r.Height())
        return Frame.BoundsRect();
    return r;
}

void TFramePlacer::Collect(TFrameData& Frame) { AddPrepared(FTarget, *FCollected, &Frame); }

void TFramePlacer::Add(TFrameData& Frame)
{
    if (FFinished || FPlace.Pos < 0 || (FMode != 0 && FMode != 1 && FMode != 2))
        return;
    TFrameData* src = &Frame;
    if (FPlace.Grey) {
        if (!FScratch)
            FScratch = std::make_unique<TFrameData>(0, 0);
        FScratch->Assign(Frame);
        ToRedGrey(*FScratch);
        src = FScratch.get();
    }
    if (FMode == 2) {
        AddPasted(*src);
    } else {
        // A picture of the region's size becomes a frame of the section's
        // size with the picture in the region, as a paste past the end does.
        std::unique_ptr<TFrameData> framed;
        if (FPlace.PadWidth > 0 && FPlace.PadHeight > 0 && !FPlace.Rect.IsEmpty() &&
            (src->Width != FPlace.PadWidth || src->Height != FPlace.PadHeight)) {
            framed = std::make_unique<TFrameData>(FPlace.PadHeight, FPlace.PadWidth);
            framed->Clear();
            TDrawSettings lend(*src, 0, 7);
            framed->DrawRect(FPlace.Rect, SourceRect(*src), src);
            src = framed.get();
        }
        Collect(*src);
    }
    ++FPlaced;
    PumpMessages();
}

void TFramePlacer::AddPasted(TFrameData& Frame)
{
    const int64_t index = int64_t(FPlace.Pos) + FPlaced;
    if (index >= FTarget.Count()) {
        AddAtEnd(Frame);
        return;
    }
    // The section's frame is drawn on a copy: the section itself changes at Finish.
    const TFrameData* under = FTarget.GetFrame(int(index));
    if (under == nullptr)
        throw EInvalidOperation(Format("Frame %d of the section could not be read", {int(index)}));
    std::unique_ptr<TFrameData> made(under->Clone());
    {
        TDrawSettings lend(Frame, FPlace.Overlay ? 3 : 0, FPlace.ChannelMask);
        made->DrawRect(FPlace.Rect, SourceRect(Frame), &Frame);
    }
    made->Changed();
    // A compressed frame is stored again by the codec of its own kind, as
    // writing back an edit does.
    auto* compressed = dynamic_cast<TSectionCompress*>(&FTarget);
    const TFrameDataCompress* record = compressed != nullptr ? compressed->GetRecord(int(index)) : nullptr;
    if (record != nullptr) {
        auto r = std::make_unique<TFrameDataCompress>(record->Kind);
        made->Modified = true;
        compressed->Encode(made.get(), r.get());
        FCollected->Add(r.release());
    } else {
        Collect(*made);
    }
    ++FReplaced;
    if (FPlace.OntoLast)
        FLast = std::move(made);
}

void TFramePlacer::AddAtEnd(TFrameData& Frame)
{
    std::unique_ptr<TFrameData> base;
    const TFrameData* last = nullptr;
    if (FPlace.OntoLast)
        last = FLast ? FLast.get() : FTarget.Count() > 0 ? FTarget.GetLastFrame() : nullptr;
    if (last != nullptr) {
        base.reset(last->Clone());
    } else {
        const bool padSize = FPlace.PadWidth > 0 && FPlace.PadHeight > 0;
        base = std::make_unique<TFrameData>(padSize ? FPlace.PadHeight : Frame.Height,
                                            padSize ? FPlace.PadWidth : Frame.Width);
        base->Clear();
    }
    {
        TDrawSettings lend(Frame, 0, FPlace.ChannelMask);
        base->DrawRect(FPlace.Rect, SourceRect(Frame), &Frame);
    }
    base->Changed();
    Collect(*base);
    if (FPlace.OntoLast)
        FLast = std::move(base);
}

int32_t TFramePlacer::Finish()
{
    if (FFinished)
        return FPlaced;
    FFinished = true;
    if (!FCollected || FCollected->Count() == 0)
        return FPlaced;
    int index = FTarget.Count();
    int replaced = 0;
    if (FMode == 0) {
        index = FPlace.InsertAtPos ? FPlace.Pos : FPlace.Pos + 1;
        if (FTarget.Count() <= FPlace.Pos) {
            TFrameData blank(std::max(FPlace.PadHeight, 0), std::max(FPlace.PadWidth, 0));
            blank.Clear();
            blank.Changed();
            while (FTarget.Count() < FPlace.Pos)
                AddPrepared(FTarget, FTarget, &blank);
            index = FTarget.Count();
        }
    } else if (FMode == 2 && FReplaced > 0) {
        // The frames drawn into take the places of those they were copied from.
        FTarget.DropWorkFrame();
        replaced = FReplaced;
        index = FPlace.Pos;
    }
    FTarget.TakePlaces(index, replaced, *FCollected);
    return FPlaced;
}

int32_t PlaceSection(TSection& Target, TSection& Source, const TPlacement& Placement)
{
    TFramePlacer placer(Target, Placement);
    const int n = Source.Count();
    for (int i = 0; i < n; ++i)
        if (TFrameData* f = Source.GetFrame(i))
            placer.Add(*f);
    return placer.Finish();
}

}  // namespace glimora
