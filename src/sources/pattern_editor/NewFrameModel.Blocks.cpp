// Frame blocks of the pattern editor: whole frames are copied, cut, deleted
// and repeated as their compressed records, so a long show is edited without
// decoding a single frame; region parts, the lamp mask and pasting work on
// decoded frames.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <climits>
#include <optional>

#include "controls/ClipbrdEx.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// Frames in a clipboard block larger than the largest pattern are damage or
// mischief, refused before anything is made for them.
constexpr int32_t kMaxClipFrameSide = 3000;

// The overlap of A and B; when they only touch or do not meet, a default TRect. Example:
// {0,0,10,10} and {5,5,20,20} give {5,5,10,10}, while {0,0,10,10} and {10,0,20,10} give the
// default.
TRect Intersect(const TRect& A, const TRect& B)
{
    TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
            std::min(A.Bottom, B.Bottom)};
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return TRect{};
    return r;
}

// A rect with zero or negative width or height is empty, whatever its position.
bool IsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Whether Block holds exactly what Clipboard publishes.
bool PublishedFrom(TSectionCompress& Clipboard, TclipbrdMemoryStream& Block)
{
    // The bytes this clipboard would publish now, compared byte for byte with the block.
    std::vector<uint8_t> own;
    try {
        own = TFrameCreateModel::ClipboardBlockPayload(Clipboard);
    } catch (const std::exception&) {
        return false;
    }
    // Sizes are compared first, so std::equal never reads past the end of the block's memory.
    return int64_t(own.size()) == Block.Size() && std::equal(own.begin(), own.end(), Block.Memory());
}

// Records are about to be moved, freed or read as they are: a pending edit
// of the decoded frame goes into its record first, and the link to a record
// that may leave the list goes.
void SettleWorkFrame(TSection& S)
{
    // Only compressed sections keep a decoded work frame; any other section is left as it is.
    if (auto* c = dynamic_cast<TSectionCompress*>(&S)) {
        c->CommitFrame();
        c->DropWorkFrame();
    }
}

// The R part of Frame, R's size even where the frame is smaller.
std::unique_ptr<TFrameData> PartOf(const TFrameData& Frame, const TRect& R)
{
    // When CopyRect gives nothing, a frame of R's size (rows, then columns) is made and as much of
    // Frame as R covers is drawn into it.
    std::unique_ptr<TFrameData> part(Frame.CopyRect(R));
    if (!part) {
        part = std::make_unique<TFrameData>(R.Bottom - R.Top, R.Right - R.Left);
        part->DrawRect(part->BoundsRect(), R, &Frame);
    }
    return part;
}

int32_t RepeatedCount(int32_t Count, int32_t N)
{
    // Each of Count frames appears N + 1 times, worked in 64 bits. Example: Count 10 and N 2 give
    // 30; a total above INT32_MAX throws before anything is made.
    const int64_t total = int64_t(Count) * (int64_t(N) + 1);
    if (total > INT32_MAX)
        throw EOutOfMemory(SOutOfMemory);
    return int32_t(total);
}

// The paste dialog's direction items as the section draw routines number them.
int32_t DirectionCode(int32_t Direction)
{
    // Dialog items 0 to 3 map to these codes in order; any other item gives code 0.
    static constexpr int32_t kCodes[] = {0, 3, 1, 2};
    return Direction >= 0 && Direction < 4 ? kCodes[Direction] : 0;
}

}  // namespace

// ---------------------------------------------------------------- helpers

TSection* TFrameCreateModel::EditedScene() const
{
    // A scene with no frames counts as none, so each caller's null check also covers an empty
    // scene.
    TSection* s = CurrentSection();
    return s != nullptr && s->Count() > 0 ? s : nullptr;
}

bool TFrameCreateModel::ClampRange(const TSection& S, int32_t& Start, int32_t& Count)
{
    // The section's frame count, the upper bound for the range.
    const int32_t n = S.Count();
    // A negative Start cuts the same number of frames off the front. Example: Start -2 and Count 5
    // become Start 0 and Count 3; working in 64 bits keeps Count + Start from overflowing.
    if (Start < 0) {
        Count = int32_t(std::max<int64_t>(int64_t(Count) + Start, 0));
        Start = 0;
    }
    if (Start >= n || Count <= 0)
        return false;
    // The range is cut at the scene's end. Example: with 10 frames, Start 8 and Count 5 give Count
    // 2, and Start 10 returns false.
    Count = std::min(Count, n - Start);
    return true;
}

TRect TFrameCreateModel::BlockRect() const
{
    // Without an active layer there is no block at all.
    if (FActiveLayer == nullptr)
        return TRect{};
    const TRect layer{0, 0, FActiveLayer->Width, FActiveLayer->Height};
    // Outside region mode the block is the whole layer; intersecting it with itself turns a layer
    // with no width or height into an empty rect.
    if (!FGrid->RegionMode())
        return Intersect(layer, layer);
    // A selection left over from before it was hidden is not one.
    if (!FGrid->SelectionVisible())
        return TRect{};
    // In region mode only the part of the visible selection that lies inside the layer counts.
    return Intersect(FGrid->SelectionCells(), layer);
}

void TFrameCreateModel::FramesEdited(bool CountChanged)
{
    // Only edits that add or remove frames recount; region edits pass false.
    if (CountChanged)
        UpdateFrameCount();
    Notify(fcFrames | fcTimeline);
    ScrollBar1Change();
}

void TFrameCreateModel::EditFrames(TSection& S, int32_t First, int32_t Last, bool Pump,
                                   const std::function<bool(TFrameData&)>& Edit)
{
    // The busy scope is optional, so it exists only when pumping and ends when the function
    // returns.
    std::optional<TBusyScope> busy;
    if (Pump) {
        busy.emplace(OnBusy);
        ResetMessagePump();
    }
    // Frames First up to but not including Last; a frame the section cannot give is skipped, and
    // Edit returning false leaves the frame unmarked.
    for (int32_t i = First; i < Last; ++i) {
        if (TFrameData* f = S.GetFrame(i); f && Edit(*f))
            f->Changed();
        if (Pump)
            PumpMessages();
    }
    // The last decoded frame's edit is written back into its record before the caller uses the
    // records.
    if (auto* c = dynamic_cast<TSectionCompress*>(&S))
        c->CommitFrame();
}

// -------------------------------------------------------------- clipboard

std::vector<uint8_t> TFrameCreateModel::ClipboardBlockPayload(TSectionCompress& Clipboard)
{
    // A pending edit goes into its record first, and the header takes the first record's size so
    // it matches the frames it describes; an empty clipboard keeps the size it had.
    Clipboard.CommitFrame();
    if (const TFrameDataCompress* first = Clipboard.Count() > 0 ? Clipboard.GetRecord(0) : nullptr)
        Clipboard.SetFrameSize(first->Width, first->Height);
    TMemoryStream m;
    Clipboard.SaveToStream(m);
    const auto* p = static_cast<const uint8_t*>(m.Memory());
    return std::vector<uint8_t>(p, p + m.Size());
}

std::unique_ptr<TSectionCompress> TFrameCreateModel::ReadClipboardPayload(TStream& Stream)
{
    // The header is read twice: once by a throwaway probe to check the frame size, then again by
    // the full load from the same start.
    const int64_t start = Stream.Position();
    {
        // The probe lives in its own block, so it is gone before the real section is made.
        TSectionCompress probe;
        probe.ReadHeaderBlock(Stream);
        // Each side must be from 1 to kMaxClipFrameSide; anything else throws EReadError before
        // any frame is loaded.
        if (probe.FrameWidth < 1 || probe.FrameHeight < 1 || probe.FrameWidth > kMaxClipFrameSide ||
            probe.FrameHeight > kMaxClipFrameSide)
            throw EReadError(
                Format("Invalid frame size %d x %d in clipboard data", {probe.FrameWidth, probe.FrameHeight}));
    }
    // Rewinding lets LoadFromStream see the header it expects.
    Stream.SetPosition(start);
    auto s = std::make_unique<TSectionCompress>();
    s->LoadFromStream(Stream);
    return s;
}

void TFrameCreateModel::PublishClipboard()
{
    // Without a clipboard section nothing is published.
    if (!FClipboard)
        return;
    const std::vector<uint8_t> payload = ClipboardBlockPayload(*FClipboard);
    // PutClipbrdData takes a 32-bit size, so a larger block stays only in FClipboard and can still
    // be pasted in this editor.
    if (payload.size() <= UINT32_MAX)
        PutClipbrdData(ClipKindFrameData, payload.data(), uint32_t(payload.size()));
}

// ------------------------------------------------------------ whole frames

void TFrameCreateModel::CopyFrames(int32_t Start, int32_t Count)
{
    TSection* s = EditedScene();
    if (s == nullptr || !ClampRange(*s, Start, Count))
        return;
    auto clip = std::make_unique<TSectionCompress>();
    // Compressed records are cloned as they are, so no frame is decoded; CommitFrame first makes
    // the clone include an edit still in the work frame.
    if (auto* c = dynamic_cast<TSectionCompress*>(s)) {
        c->CommitFrame();
        for (int32_t i = 0; i < Count; ++i)
            clip->AddRecord(c->GetRecord(Start + i)->Clone());
    } else {
        // Any other kind of section copies its frames through CopyFramesTo; the scene is not
        // changed, so no undo step is saved.
        s->CopyFramesTo(clip.get(), Start, Count);
    }
    FClipboard = std::move(clip);
    PublishClipboard();
}

void TFrameCreateModel::CopyFramesRepeated(int32_t Start, int32_t Count, int32_t N)
{
    // Repeating works only on compressed scenes; any other scene gives a null pointer here and the
    // call does nothing.
    auto* s = dynamic_cast<TSectionCompress*>(EditedScene());
    if (N <= 0 || s == nullptr || !ClampRange(*s, Start, Count))
        return;
    // Called only to throw on an overflowing total before undo is saved or the scene touched.
    RepeatedCount(Count, N);
    SaveUndo();
    SettleWorkFrame(*s);
    // Every clone is made before the scene changes, so running out of memory
    // leaves it as it was.
    std::vector<std::unique_ptr<TFrameDataCompress>> clones;
    clones.reserve(size_t(Count) * size_t(N));
    for (int32_t i = 0; i < Count; ++i) {
        const TFrameDataCompress* r = s->GetRecord(Start + i);
        // Example: records A and B with N 1 give clones A' and B', so the range becomes A A' B B'.
        for (int32_t k = 0; k < N; ++k)
            clones.emplace_back(r->Clone());
    }
    TKVObjectList repeated;
    try {
        size_t next = 0;
        for (int32_t i = 0; i < Count; ++i) {
            repeated.Add(s->GetRecord(Start + i));
            for (int32_t k = 0; k < N; ++k)
                repeated.Add(clones[next++].get());
        }
    } catch (...) {
        repeated.Clear();
        throw;
    }
    // From here the scene holds the clones, so the unique_ptrs let go of them and they are not
    // freed twice.
    for (auto& c : clones)
        c.release();
    // The originals leave the scene without being freed, since the list puts them back in place
    // followed by their clones.
    s->DeleteRange(Start, Count, false);
    s->InsertList(Start, &repeated);
    // Emptying the local list leaves the records to the scene alone.
    repeated.Clear();
    FramesEdited(true);
}

void TFrameCreateModel::CutFrames(int32_t Start, int32_t Count)
{
    TSection* s = EditedScene();
    if (s == nullptr || !ClampRange(*s, Start, Count))
        return;
    SaveUndo();
    SettleWorkFrame(*s);
    auto clip = std::make_unique<TSectionCompress>();
    // Compressed records move into the clipboard rather than being cloned, and the scene drops
    // them without freeing them, so the clipboard now owns them.
    if (auto* c = dynamic_cast<TSectionCompress*>(s)) {
        for (int32_t i = 0; i < Count; ++i)
            clip->AddRecord(c->GetRecord(Start + i));
        s->DeleteRange(Start, Count, false);
    } else {
        // Other sections move their frames through MoveFramesTo.
        s->MoveFramesTo(clip.get(), Start, Count);
    }
    FClipboard = std::move(clip);
    PublishClipboard();
    FramesEdited(true);
}

void TFrameCreateModel::DeleteFrames(int32_t Start, int32_t Count)
{
    TSection* s = EditedScene();
    if (s == nullptr || !ClampRange(*s, Start, Count))
        return;
    SaveUndo();
    SettleWorkFrame(*s);
    // Here the removed frames are freed, as nothing else holds them.
    s->DeleteRange(Start, Count, true);
    FramesEdited(true);
}

void TFrameCreateModel::DeleteFramesSpaced(int32_t Start, int32_t Count, int32_t N)
{
    TSection* s = EditedScene();
    if (N <= 0 || s == nullptr || !ClampRange(*s, Start, Count))
        return;
    SaveUndo();
    SettleWorkFrame(*s);
    // One pass keeps the survivors in order: deleting one by one would move
    // the rest of a long scene once per frame.
    TKVObjectList kept;
    // Frames to free, held until the scene no longer lists them.
    std::vector<TObject*> doomed;
    try {
        for (int32_t i = 0; i < Count; ++i) {
            TObject* item = s->Get(Start + i);
            // The scene index decides, not the place in the range.
            if (i > 0 && (Start + i) % (N + 1) == N)
                doomed.push_back(item);
            else
                kept.Add(item);
        }
    } catch (...) {
        kept.Clear();
        throw;
    }
    // The range leaves without freeing and the survivors go back in their order; only then are the
    // doomed frames freed.
    s->DeleteRange(Start, Count, false);
    s->InsertList(Start, &kept);
    kept.Clear();
    for (TObject* item : doomed)
        delete item;
    FramesEdited(true);
}

// ----------------------------------------------------------- region parts

void TFrameCreateModel::CopyRegion(int32_t Start, int32_t Count)
{
    TSection* s = EditedScene();
    const TRect r = BlockRect();
    if (s == nullptr || IsEmptyRect(r) || !ClampRange(*s, Start, Count))
        return;
    auto clip = std::make_unique<TSectionCompress>();
    // Each frame is decoded and only its block part is stored; a frame the scene cannot give adds
    // no part, so the clipboard can hold fewer than Count.
    for (int32_t i = 0; i < Count; ++i)
        if (TFrameData* f = s->GetFrame(Start + i))
            clip->AddFrame(PartOf(*f, r).release());
    FClipboard = std::move(clip);
    PublishClipboard();
}

void TFrameCreateModel::CopyRegionRepeated(int32_t Start, int32_t Count, int32_t N)
{
    TSection* s = EditedScene();
    const TRect r = BlockRect();
    if (N <= 0 || s == nullptr || IsEmptyRect(r) || !ClampRange(*s, Start, Count))
        return;
    // Example: Count 2 and N 1 give total 4, so parts 0, 0, 1, 1 in a row.
    const int32_t total = RepeatedCount(Count, N);
    TBusyScope busy(OnBusy);
    SaveUndo();
    // The same block moved to the origin, the rect of a part in its own frame.
    const TRect r0{0, 0, r.Right - r.Left, r.Bottom - r.Top};
    // The parts stay compressed: a long range of large frames would not fit
    // in memory decoded.
    TSectionCompress parts;
    // Every part is taken before the loop, because the loop overwrites frames from Start on that
    // later parts are read from.
    for (int32_t i = 0; i < Count; ++i)
        parts.AddFrame(PartOf(*s->GetFrame(Start + i), r).release());
    SettleWorkFrame(*s);
    // A copy of the scene's last frame as it was before any appending; every appended frame starts
    // from it.
    std::unique_ptr<TFrameData> last(s->GetFrame(s->Count() - 1)->Clone());
    ResetMessagePump();
    // Each part goes N + 1 times in a row: the first Count over the frames
    // from Start, the rest onto copies of the last frame at the scene's end.
    for (int32_t j = 0; j < total; ++j) {
        // Example: with N 1, j 0 and 1 use part 0, and j 2 and 3 use part 1.
        const TFrameData* part = parts.GetFrame(j / (N + 1));
        // The first Count steps overwrite the block in frames Start to Start + Count - 1; every
        // later step appends a new frame at the scene's end.
        if (j < Count) {
            TFrameData* f = s->GetFrame(Start + j);
            f->DrawRect(r, r0, part);
            f->Changed();
        } else {
            std::unique_ptr<TFrameData> f(last->Clone());
            f->DrawRect(r, r0, part);
            s->AddFrame(f.release());
        }
        PumpMessages();
    }
    // Writes the last frame edited back into its record.
    SettleWorkFrame(*s);
    FramesEdited(true);
}

void TFrameCreateModel::CutRegion(int32_t Start, int32_t Count)
{
    TSection* s = EditedScene();
    const TRect r = BlockRect();
    if (s == nullptr || IsEmptyRect(r) || !ClampRange(*s, Start, Count))
        return;
    TBusyScope busy(OnBusy);
    SaveUndo();
    auto clip = std::make_unique<TSectionCompress>();
    // Each frame's part is saved before its block is cleared to 0; the frame count does not
    // change.
    EditFrames(*s, Start, Start + Count, true, [&](TFrameData& f) {
        clip->AddFrame(PartOf(f, r).release());
        f.FillRect(r, 0);
        return true;
    });
    FClipboard = std::move(clip);
    PublishClipboard();
    FramesEdited(false);
}

void TFrameCreateModel::DeleteRegion(int32_t Start, int32_t Count)
{
    TSection* s = EditedScene();
    const TRect r = BlockRect();
    if (s == nullptr || IsEmptyRect(r) || !ClampRange(*s, Start, Count))
        return;
    TBusyScope busy(OnBusy);
    SaveUndo();
    const TRect r0{0, 0, r.Right - r.Left, r.Bottom - r.Top};
    // How many frames follow the range; their blocks move up by Count frames.
    const int32_t rest = s->Count() - Start - Count;
    ResetMessagePump();
    // Example: 5 frames, Start 1, Count 2: rest is 2, frame 1 gets frame 3's block and frame 2
    // gets frame 4's; each read is from a frame not yet written.
    for (int32_t i = 0; i < rest; ++i) {
        const std::unique_ptr<TFrameData> part = PartOf(*s->GetFrame(Start + Count + i), r);
        TFrameData* f = s->GetFrame(Start + i);
        f->DrawRect(r, r0, part.get());
        f->Changed();
        PumpMessages();
    }
    // The last Count frames, whose blocks have moved up, are cleared; when the range reaches the
    // end, rest is 0 and only the range is cleared.
    EditFrames(*s, Start + rest, Start + rest + Count, true, [&](TFrameData& f) {
        f.FillRect(r, 0);
        return true;
    });
    FramesEdited(false);
}

void TFrameCreateModel::ApplyMask(int32_t Start, int32_t Count)
{
    TSection* s = EditedScene();
    if (s == nullptr || FActiveLayer == nullptr || !ClampRange(*s, Start, Count))
        return;
    TBusyScope busy(OnBusy);
    SaveUndo();
    // A negative layer size counts as 0, which leaves no cell lit.
    const int32_t w = std::max(FActiveLayer->Width, 0), h = std::max(FActiveLayer->Height, 0);
    // One byte per layer cell, row by row, set to 1 where a shown lamp sits.
    std::vector<uint8_t> lit(size_t(w) * size_t(h), 0);
    // Without wiring no cell is lit, so every pixel of every frame in the range turns black.
    if (FWiring)
        for (const TCom* com : FWiring->Coms()) {
            if (com == nullptr || !com->FShown)
                continue;
            for (int32_t k = 0; k < com->Count(); ++k) {
                const TLnfData* lamp = com->Lamps(k);
                // A lamp outside the layer has no cell to keep.
                if (lamp && lamp->FCellX >= 0 && lamp->FCellY >= 0 && lamp->FCellX < w && lamp->FCellY < h)
                    lit[size_t(lamp->FCellY) * size_t(w) + size_t(lamp->FCellX)] = 1;
            }
        }
    // Every pixel not under a lamp, including any outside the layer's size, has its first three
    // bytes set to 0.
    EditFrames(*s, Start, Start + Count, true, [&](TFrameData& f) {
        for (int32_t y = 0; y < f.Height; ++y)
            for (int32_t x = 0; x < f.Width; ++x)
                if (x >= w || y >= h || !lit[size_t(y) * size_t(w) + size_t(x)]) {
                    uint8_t* p = f.PixelPtr(y, x);
                    p[0] = p[1] = p[2] = 0;
                }
        return true;
    });
    FramesEdited(false);
}

// --------------------------------------------------------------- pasting

bool TFrameCreateModel::PasteInsert(int32_t Start, int32_t Times, int32_t Direction)
{
    TSection* s = CurrentSection();
    if (s == nullptr || Times < 1)
        return false;
    // A block on the system clipboard, which may come from this editor or from another one.
    std::unique_ptr<TclipbrdMemoryStream> block = GetClipbrdStream(ClipKindFrameData);
    // Frames this editor put there are pasted from its own clipboard, which
    // knows where a file holds them; read from the block they would be
    // frames no file holds.
    if (block && FClipboard && PublishedFrom(*FClipboard, *block))
        block.reset();
    if (block) {
        try {
            // A foreign block replaces FClipboard only if it reads whole; a failed read leaves the
            // old clipboard in place.
            FClipboard = ReadClipboardPayload(*block);
        } catch (const EReadError& e) {
            // The reader's own words name a field in English; the user hears
            // what it means, unless a failing disk or the system is why.
            UserPrompts().Show(e.UserMessage().SystemError() != 0 ? ExceptionText(e) : LangStr(SClipboardDamaged),
                               LangStr(SError), TPromptIcon::Error);
            return false;
        } catch (const std::exception& e) {
            UserPrompts().Show(ExceptionText(e), LangStr(SError), TPromptIcon::Error);
            return false;
        }
        // Frames another editor put there that are exactly frames of this
        // scene's file come back from that file as the scene's own do.
        if (const auto* scene = dynamic_cast<const TSectionCompress*>(s))
            FClipboard->TakeFileCopiesFrom(*scene);
    }
    const TRect r = BlockRect();
    // Nothing to paste into or from: the count is refreshed and the caller is told nothing was
    // pasted, though a foreign block read above stays in FClipboard.
    if (IsEmptyRect(r) || !FClipboard || FClipboard->Count() == 0) {
        UpdateFrameCount();
        return false;
    }
    // The clipboard's own pending edit goes into its record and its work frame link is dropped
    // before the scene draws from it.
    FClipboard->CommitFrame();
    FClipboard->DropWorkFrame();
    TBusyScope busy(OnBusy);
    SaveUndo();
    SettleWorkFrame(*s);
    s->Owner = FActiveLayer;
    // Start is held between 0 and the frame count, so a Start past the end inserts after the last
    // frame.
    s->DrawSectionEx(FClipboard.get(), r, std::clamp(Start, 0, s->Count()), Times, DirectionCode(Direction));
    FramesEdited(true);
    return true;
}

void TFrameCreateModel::PasteOverwrite(int32_t Start, int32_t Times, bool Transparent, int32_t Operation,
                                       int32_t Direction)
{
    // Only this editor's clipboard is used; the system clipboard is not read here.
    TSection* s = CurrentSection();
    const TRect r = BlockRect();
    if (s == nullptr || Times < 1 || IsEmptyRect(r) || !FClipboard || FClipboard->Count() == 0)
        return;
    TBusyScope busy(OnBusy);
    SaveUndo();
    SettleWorkFrame(*s);
    s->Owner = FActiveLayer;
    // Start has only a lower bound here, and Operation is held between 0 and 3.
    s->DrawSection(FClipboard.get(), r, std::max(Start, 0), Times, DirectionCode(Direction), Transparent, 0,
                   std::clamp(Operation, 0, 3));
    SettleWorkFrame(*s);
    FramesEdited(true);
}

TColorArray TFrameCreateModel::ParseColorText(const std::string& Text)
{
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (i < Text.size()) {
        // The next word starts after any spaces, tabs or line breaks; none left ends the scan.
        const size_t b = Text.find_first_not_of(" \t\r\n", i);
        if (b == std::string::npos)
            break;
        size_t e = Text.find_first_of(" \t\r\n", b);
        if (e == std::string::npos)
            e = Text.size();
        // A word that is not a number counts as 0, and only the low byte is kept. Example: 300
        // gives 44, 256 gives 0.
        bytes.push_back(uint8_t(StrToIntDef(std::string_view(Text).substr(b, e - b), 0) & 0xFF));
        i = e;
    }
    TColorArray colors;
    // Each three numbers are red, green and blue, with red in the low byte; a short last group
    // fills with 0. Example: 255 0 10 7 gives 0x0A00FF and 0x000007.
    for (size_t k = 0; k < bytes.size(); k += 3) {
        const uint32_t red = bytes[k];
        const uint32_t green = k + 1 < bytes.size() ? bytes[k + 1] : 0;
        const uint32_t blue = k + 2 < bytes.size() ? bytes[k + 2] : 0;
        colors.push_back(TColor(red | (green << 8) | (blue << 16)));
    }
    return colors;
}

void TFrameCreateModel::PasteColors()
{
    const QClipboard* cb = QGuiApplication::clipboard();
    // No clipboard counts as empty text.
    const TColorArray colors = ParseColorText(cb ? cb->text().toStdString() : std::string());
    // No numbers at all gives a warning and no paste.
    if (colors.empty()) {
        UserPrompts().Show(QCoreApplication::translate("glimora::TBlockPasteFrm", "颜色文本空").toStdString(),
                           LangStr(SWarning), TPromptIcon::Warning);
        return;
    }
    PasteColorFrame(colors);
}

void TFrameCreateModel::PasteColorFrame(const TColorArray& Colors)
{
    if (FActiveLayer == nullptr)
        return;
    // The frame covers the visible selection clipped to the layer, or else the whole layer.
    TRect r{0, 0, FActiveLayer->Width, FActiveLayer->Height};
    if (FGrid->SelectionVisible())
        if (TRect sel = Intersect(FGrid->SelectionCells(), r); !IsEmptyRect(sel))
            r = sel;
    const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
    if (w <= 0 || h <= 0)
        return;
    auto frame = std::make_unique<TFrameData>(h, w);
    size_t k = 0;
    // Colours fill the frame row by row; extra colours are ignored and cells past the last colour
    // keep the new frame's initial contents. Example: 4 colours in a 3 by 2 area fill row 0 and
    // the first cell of row 1.
    for (int32_t y = 0; y < h && k < Colors.size(); ++y)
        for (int32_t x = 0; x < w && k < Colors.size(); ++x)
            ColorToBGR(Colors[k++], frame->PixelPtr(y, x));
    auto clip = std::make_unique<TSectionCompress>();
    clip->AddFrame(frame.release());
    FClipboard = std::move(clip);
    PublishClipboard();
    // The new one-frame clipboard goes out through the paste dialog when one is set.
    if (OnShowPasteDialog)
        OnShowPasteDialog();
}

// ---------------------------------------------------------------- mirrors

void TFrameCreateModel::MirrorHorizontal() { MirrorFrames(true); }

void TFrameCreateModel::MirrorVertical() { MirrorFrames(false); }

void TFrameCreateModel::MirrorFrames(bool Horizontal)
{
    TSection* s = EditedScene();
    if (s == nullptr)
        return;
    // Every frame of the scene is mirrored, not a range.
    const bool region = FGrid->RegionMode();
    const TRect r = BlockRect();
    // In region mode an empty block does nothing; outside it the whole frame flips and the rect is
    // not used.
    if (region && IsEmptyRect(r))
        return;
    EditFrames(*s, 0, s->Count(), true, [&](TFrameData& f) {
        if (region && Horizontal)
            f.FlipHorizontalRect(r);
        else if (region)
            f.FlipVerticalRect(r);
        else if (Horizontal)
            f.FlipHorizontal();
        else
            f.FlipVertical();
        return true;
    });
    FramesEdited(false);
}

}  // namespace glimora
