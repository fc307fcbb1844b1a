/*
 * Keeps a section: a list of TFrameData frames that share one header of frame size, pixel type,
 * compression code, selected flag and version. LoadFromStream and SaveToStream move a
 * length-prefixed header block, a frame count and fixed-size frames. Loading checks the count
 * against the bytes left, adds frames only once all are read, and restores the header on failure.
 * Assign, Clone, CloneEmpty and CopyFramesTo make deep copies, while Repeat builds lists whose
 * slots point at this section's own frames. DrawSection and DrawSectionEx compose source frames
 * into this section; DrawSectionEx goes through PasteFrames, which prepares frames in a scratch
 * section and hands them over through TakePlaces.
 */
#include <algorithm>
#include <tuple>

#include "data/frames/FrameDataUnit.h"

namespace glimora {

// When set, NewFrameSize asks this function for the size of new frames under an owner; when null
// it uses the owner's own Width and Height.
TLayerFrameSizeFunc LayerFrameSize = nullptr;

namespace {

// More empty frames than this in one section is a damaged count, not a show.
constexpr int32_t kMaxEmptyFrames = 1 << 20;

// Lists of references (Repeat, reversed views) give their items back before
// they go.
struct TClearThenDelete {
    // Clear runs before delete because the slots of such a section hold pointers that Repeat
    // copied from another section's list.
    void operator()(TSection* S) const
    {
        S->Clear();
        delete S;
    }
};
using TReferenceSection = std::unique_ptr<TSection, TClearThenDelete>;

// Reads a T only when at least sizeof(T) bytes remain and otherwise leaves Field untouched, so a
// header cut short after FrameWidth keeps FrameHeight and PixelType as they were.
template <class T>
void ReadIfPresent(TStream& Stream, T& Field)
{
    if (Stream.Remaining() >= int64_t(sizeof(T)))
        Field = Stream.ReadValue<T>();
}

// Source scaled to Width x Height by nearest neighbour.
std::unique_ptr<TFrameData> Scaled(const TFrameData& Source, int32_t Width, int32_t Height)
{
    TBitmap32 from;
    FrameDataToBitmap32(from, Source);
    TBitmap32 to(Width, Height);
    to.Draw(to.BoundsRect(), from.BoundsRect(), from, TStretchFilter::sfNearest);
    // TFrameData takes the height first, then the width.
    auto f = std::make_unique<TFrameData>(to.Height(), to.Width());
    Bitmap32ToFrameData(to, *f);
    return f;
}

}  // namespace

// Starts with a 1x1 blank frame, which GetBlankFrame resizes to the section's frame size when
// asked.
TSection::TSection() : BlankFrame(std::make_unique<TFrameData>(1, 1)) {}

TSection::~TSection() = default;

// --------------------------------------------------------------- header

void TSection::ReadHeader(TStream& Stream)
{
    // A header written by another version may be shorter: fields it does not
    // carry keep their values.
    uint8_t selected = Selected ? 1 : 0;
    // The current flag seeds the byte, so a header without it keeps the old value; any nonzero
    // byte reads as selected.
    ReadIfPresent(Stream, selected);
    Selected = selected != 0;
    ReadIfPresent(Stream, CompressType);
    ReadIfPresent(Stream, FrameWidth);
    ReadIfPresent(Stream, FrameHeight);
    // PixelType goes through a single byte, so whatever byte the file holds is cast in as is;
    // RenderFrameData shows values it does not know as colour.
    uint8_t pixelType = PixelType;
    ReadIfPresent(Stream, pixelType);
    PixelType = TPixelRGBType(pixelType);
}

// Writes the fields in the order ReadHeader reads them; WriteHeaderBlock measures the result to
// write its length.
void TSection::WriteHeader(TStream& Stream)
{
    Stream.WriteBool(Selected);
    Stream.WriteUInt16(CompressType);
    Stream.WriteInt32(FrameWidth);
    Stream.WriteInt32(FrameHeight);
    Stream.WriteByte(PixelType);
}

void TSection::ReadHeaderBlock(TStream& Stream)
{
    // Block layout: uint32 version, int32 byte length n, then n header bytes.
    const uint32_t version = Stream.ReadUInt32();
    const int32_t n = Stream.ReadInt32();
    // Checking n against the remaining bytes keeps a damaged length from sizing the buffer beyond
    // what the stream holds.
    if (n < 0 || n > Stream.Remaining())
        throw EReadError(Format("Invalid section header length %d", {n}));
    TMemoryStream header;
    if (n > 0) {
        header.SetSize(n);
        Stream.ReadBuffer(header.Memory(), n);
    }
    // Parsing from its own memory stream bounds ReadHeader to n bytes: bytes past the known fields
    // are skipped with the block, and missing ones fall back to ReadIfPresent. Version is set only
    // after the bytes were read, and with n = 0 nothing else changes.
    Version = version;
    if (n > 0)
        ReadHeader(header);
}

void TSection::WriteHeaderBlock(TStream& Stream)
{
    // The header goes into a memory stream first because its byte count must come before it.
    Stream.WriteUInt32(Version);
    TMemoryStream header;
    WriteHeader(header);
    Stream.WriteInt32(int32_t(header.Size()));
    Stream.WriteBuffer(header.Memory(), header.Size());
}

// ---------------------------------------------------------------- frames

TFrameData* TSection::GetFrame(int Index) { return dynamic_cast<TFrameData*>(Get(Index)); }

void TSection::PutFrame(int Index, TFrameData* Frame) { Put(Index, Frame); }

int TSection::AddFrame(TFrameData* Frame) { return Add(Frame); }

void TSection::InsertFrame(int Index, TFrameData* Frame) { Insert(Index, Frame); }

void TSection::InsertFrameAfter(int Index, TFrameData* Frame)
{
    // Inserts at Index + 1 only while that position is inside the list, otherwise appends. With 5
    // frames, Index 2 inserts at 3, Index 4 or 9 appends, and Index -1 inserts at 0.
    if (Count() > 0 && Count() - 1 > Index)
        InsertFrame(Index + 1, Frame);
    else
        AddFrame(Frame);
}

TFrameData* TSection::GetLastFrame() { return GetFrame(Count() - 1); }

void TSection::SetFrameSize(int32_t AWidth, int32_t AHeight)
{
    FrameWidth = AWidth;
    FrameHeight = AHeight;
}

TFrameData* TSection::GetBlankFrame()
{
    // The single blank frame is resized and cleared only when the section size changed, because
    // Reallocate keeps old bytes; anything drawn on the returned frame stays until the next size
    // change.
    if (BlankFrame->Height != FrameHeight || BlankFrame->Width != FrameWidth) {
        BlankFrame->SetSize(FrameWidth, FrameHeight);
        BlankFrame->Clear();
    }
    return BlankFrame.get();
}

// Hands PasteFrames an owned copy, so the prepared list never shares frames with its source; a
// null frame stays null.
TObject* TSection::PrepareFrame(TFrameData* Frame) { return Frame ? Frame->Clone() : nullptr; }

// These base versions do nothing: no notification, no work frame, no section info, and the
// extended stream calls read and write no bytes.
void TSection::Changed() {}

void TSection::DropWorkFrame() {}

TSectionInfo* TSection::GetSectionInfo() { return nullptr; }

void TSection::LoadFromStreamEx(TStream&, int) {}

void TSection::SaveToStreamEx(TStream&) {}

// ---------------------------------------------------------------- copies

void TSection::Assign(TSection* Source)
{
    // Assigning a section to itself would free the frames it is about to copy.
    if (Source == nullptr || Source == this)
        return;
    // The count is taken before FreeAll; frames are cloned so each section owns its own, and null
    // slots stay null.
    const int n = Source->Count();
    FreeAll();
    Owner = Source->Owner;
    FrameWidth = Source->FrameWidth;
    FrameHeight = Source->FrameHeight;
    Selected = Source->Selected;
    CompressType = Source->CompressType;
    PixelType = Source->PixelType;
    // Without an item list only the header fields are copied.
    if (InnerList() == nullptr)
        return;
    // Capacity is raised once to at least n instead of growing frame by frame.
    InnerList()->SetCapacity(std::max(n, InnerList()->Count()));
    for (int i = 0; i < n; ++i) {
        TFrameData* f = Source->GetFrame(i);
        AddFrame(f ? f->Clone() : nullptr);
    }
}

TSection* TSection::Clone()
{
    // The unique_ptr frees the new section if Assign throws.
    std::unique_ptr<TSection> s(NewOfSameClass());
    s->Assign(this);
    return s.release();
}

TSection* TSection::CloneEmpty()
{
    std::unique_ptr<TSection> s(NewOfSameClass());
    // Copies the header fields but not Version, and no frames.
    s->Owner = Owner;
    s->FrameWidth = FrameWidth;
    s->FrameHeight = FrameHeight;
    s->Selected = Selected;
    s->CompressType = CompressType;
    s->PixelType = PixelType;
    return s.release();
}

void TSection::CopyFramesTo(TSection* Dest, int Start, int Count)
{
    if (Dest == nullptr)
        return;
    // Dest loses its frames before the copies of Start .. Start + Count - 1 are added.
    Dest->FreeAll();
    for (int i = 0; i < Count; ++i) {
        TFrameData* f = GetFrame(Start + i);
        Dest->AddFrame(f ? f->Clone() : nullptr);
    }
}

void TSection::MoveFramesTo(TSection* Dest, int Start, int Count)
{
    // Copying first clones the frames while they still exist; DeleteRange then takes them out of
    // this section.
    CopyFramesTo(Dest, Start, Count);
    DeleteRange(Start, Count, true);
}

TSection* TSection::NewOfSameClass() const { return new TSection(); }

TSection* TSection::Repeat(int Times, bool Reverse)
{
    // Times <= 0, an empty section, or a result without an item list each give an empty section.
    std::unique_ptr<TSection> r(NewOfSameClass());
    const int n = Count();
    if (Times <= 0 || n == 0 || r->InnerList() == nullptr)
        return r.release();
    // The slot count is formed in 64 bits: 70000 frames repeated 40000 times is 2.8e9 slots, which
    // throws instead of wrapping.
    const int64_t total = int64_t(n) * Times;
    if (total > INT32_MAX)
        throw EOutOfMemory(SOutOfMemory);
    r->InnerList()->InsertSlots(0, int(total));
    // Slots take this section's raw item pointers, not copies. With frames a, b, c, Times 2 and
    // Reverse, the result is c, b, a, c, b, a.
    void** to = r->List();
    void* const* from = List();
    if (Reverse)
        std::reverse_copy(from, from + n, to);
    else
        std::copy(from, from + n, to);
    // Each later block copies the first block, which is already in order.
    for (int t = 1; t < Times; ++t)
        std::copy(to, to + n, to + size_t(t) * size_t(n));
    r->SyncCount();
    r->ShareItemsWith(this);
    if (Times > 1)
        r->ShareItemsWith(r.get());
    return r.release();
}

// --------------------------------------------------------------- streams

void TSection::SaveToStream(TStream& Stream)
{
    // Layout: the header block, an int32 frame count, then each frame as FrameWidth x FrameHeight
    // pixels in TFrameData's stream form.
    WriteHeaderBlock(Stream);
    const int n = Count();
    Stream.WriteInt32(n);
    // Every frame takes FrameWidth x FrameHeight pixels in the stream; one of
    // another size is written fitted to it, or every frame after it would be
    // read from the wrong place.
    std::unique_ptr<TFrameData> fitted;
    for (int i = 0; i < n; ++i) {
        TFrameData* f = GetFrame(i);
        if (f != nullptr && f->Width == std::max(FrameWidth, 0) && f->Height == std::max(FrameHeight, 0)) {
            f->SaveToStream(Stream);
            continue;
        }
        // One scratch frame of the section size serves every frame that does not fit. It is
        // cleared, the frame is pasted at its top-left, cropped or padded with black, and a null
        // frame is written all black. With a 4x2 section, a 3x3 frame gives its top two rows and a
        // black fourth column.
        if (!fitted)
            fitted = std::make_unique<TFrameData>(FrameHeight, FrameWidth);
        fitted->Clear();
        if (f != nullptr)
            fitted->PasteFrame(f, fitted->BoundsRect());
        fitted->SaveToStream(Stream);
    }
}

void TSection::LoadFromStream(TStream& Stream)
{
    // The header fields are saved so any failure below puts them back before rethrowing.
    const auto saved = std::make_tuple(Version, Selected, CompressType, FrameWidth, FrameHeight, PixelType);
    // Frames are collected here and added only after every one was read, so a failure adds none;
    // existing frames are kept and the new ones appended.
    std::vector<std::unique_ptr<TFrameData>> loaded;
    try {
        ReadHeaderBlock(Stream);
        const int32_t c = Stream.ReadInt32();
        if (c < 0)
            throw EReadError(Format("Invalid frame count %d in section stream", {c}));
        if (c > 0) {
            // Each frame takes width x height x 3 bytes, and a count needing more than the stream
            // holds is rejected before anything is allocated. For example, 10x10 frames need 300
            // bytes each, so 5 frames need 1500 bytes left. Zero-sized frames read no bytes, so
            // only kMaxEmptyFrames bounds their count.
            const int64_t frameBytes = int64_t(std::max(FrameWidth, 0)) * std::max(FrameHeight, 0) * 3;
            const bool fits = frameBytes == 0 ? c <= kMaxEmptyFrames
                                              : FrameSizeFits(FrameWidth, FrameHeight) && c * frameBytes <= Stream.Remaining();
            if (!fits)
                throw EReadError(Format("Invalid frame count %d in section stream", {c}));
            loaded.reserve(size_t(c));
            for (int32_t i = 0; i < c; ++i) {
                auto f = std::make_unique<TFrameData>(FrameHeight, FrameWidth);
                f->LoadFromStream(Stream);
                loaded.push_back(std::move(f));
            }
        }
    } catch (...) {
        std::tie(Version, Selected, CompressType, FrameWidth, FrameHeight, PixelType) = saved;
        throw;
    }
    for (auto& f : loaded)
        AddFrame(f.release());
}

// ------------------------------------------------------- paste and draw

void TSection::NewFrameSize(TSection* Source, int32_t& Width, int32_t& Height) const
{
    // With an owner, new frames take the layer size or the owner's size; without one they take the
    // size of Source's first frame, or 0x0 if that frame is null.
    Width = Height = 0;
    if (Owner != nullptr) {
        if (LayerFrameSize != nullptr) {
            LayerFrameSize(Owner, Width, Height);
        } else {
            Width = Owner->Width;
            Height = Owner->Height;
        }
        return;
    }
    if (TFrameData* f = Source->GetFrame(0)) {
        Width = f->Width;
        Height = f->Height;
    }
}

void TSection::PasteFrames(int Index, TSection* Source, bool Overlay, const TSection* From)
{
    // Nothing happens for a missing or empty source, or when this section has no item list.
    if (Source == nullptr || Source->Count() == 0 || InnerList() == nullptr)
        return;
    const int n = Source->Count();
    std::unique_ptr<TSection> prepared(CloneEmpty());
    // The prepared frame stays in a unique_ptr until Add has taken it, so a throwing Add does not
    // leak it.
    const auto add = [&](TFrameData* Frame) {
        std::unique_ptr<TObject> made(PrepareFrame(Frame));
        prepared->Add(made.get());
        made.release();
    };
    // An empty section receives prepared copies of the source frames unchanged.
    if (Count() == 0) {
        // Restarting the pump timer here means the hook runs at most once per 200 ticks while the
        // loop runs.
        ResetMessagePump();
        for (int i = 0; i < n; ++i) {
            add(Source->GetFrame(i));
            PumpMessages();
        }
    } else {
        // Otherwise each source frame is drawn over a fresh copy of one base: the frame at Index,
        // or the last one when Index is past the end.
        TFrameData* base = Index < Count() ? GetFrame(Index) : GetLastFrame();
        // The base may be a working frame that reading the source changes.
        std::unique_ptr<TFrameData> baseCopy(base ? base->Clone() : new TFrameData(0, 0));
        auto scratch = std::make_unique<TFrameData>(0, 0);
        ResetMessagePump();
        for (int i = 0; i < n; ++i) {
            scratch->Assign(*baseCopy);
            TFrameData* s = Source->GetFrame(i);
            if (s != nullptr) {
                // Overlay draws with DrawMode 3, which leaves out source pixels equal to the
                // source's ColorKey; the mode is set back to 0 afterwards.
                if (Overlay)
                    s->DrawMode = 3;
                scratch->Draw(s);
                if (Overlay)
                    s->DrawMode = 0;
            }
            add(scratch.get());
            PumpMessages();
        }
    }
    // Prepared frames go in after Index when Index + 1 is a valid insert position, else at Index.
    // With 5 frames, Index 2 inserts at 3 and Index 5 inserts at 5. The 64-bit sum keeps a maximal
    // Index from wrapping.
    TakePlaces(int64_t(Index) + 1 <= Count() ? Index + 1 : Index, 0, *prepared, From != nullptr ? From : Source);
}

void TSection::TakePlaces(int Index, int Replaced, TSection& Source, const TSection*)
{
    // Replaced is limited to the frames from Index on: with 5 frames, Index 3 and Replaced 10
    // replace 2. The last parameter is not used by this method.
    Replaced = std::clamp(Replaced, 0, std::max(Count() - Index, 0));
    if (Replaced > 0)
        DeleteRange(Index, Replaced, true);
    InsertList(Index, &Source);
    // Source is emptied once its items have been inserted here.
    Source.Clear();
}

void TSection::DrawSection(TSection* Source, const TRect& R, int StartFrame, int Times, int RoutineIndex,
                           bool Transparent, TColor Key, int Mode)
{
    if (Source == nullptr || Source->Count() == 0)
        return;
    // RoutineIndex 3 repeats the source in reverse order.
    TReferenceSection rep(Source->Repeat(Times, RoutineIndex == 3));
    int32_t newWidth, newHeight;
    NewFrameSize(Source, newWidth, newHeight);
    const TFrameData* first = Source->GetFrame(0);
    // Scaling is skipped only when R matches the first source frame's size; otherwise every source
    // frame is stretched to R by nearest neighbour.
    const bool sameSize = first != nullptr && int64_t(R.Right) - R.Left == first->Width &&
                          int64_t(R.Bottom) - R.Top == first->Height;
    const int count = Count();
    // Positions outside the section start at its nearest end.
    StartFrame = std::clamp(StartFrame, 0, count);
    const int repCount = rep->Count();
    const int over = std::min(repCount, count - StartFrame);

    std::unique_ptr<TFrameData> scaled;
    // The returned pointer lives in scaled and is replaced on the next call, so it must be used
    // before sourceFrame runs again.
    auto sourceFrame = [&](int i) -> const TFrameData* {
        const TFrameData* s = rep->GetFrame(i);
        if (sameSize || s == nullptr)
            return s;
        scaled = Scaled(*s, R.Right - R.Left, R.Bottom - R.Top);
        return scaled.get();
    };

    if (sameSize)
        Changed();
    // Existing frames use mode 4, the colour-key mode, when Transparent is set; appended frames
    // always use Mode.
    for (int i = 0; i < over; ++i)
        if (TFrameData* target = GetFrame(StartFrame + i))
            target->DrawRoutine(RoutineIndex, sourceFrame(i), R, Transparent ? 4 : Mode, Key);
    if (repCount > count - StartFrame) {
        // Each appended frame is a blank frame of the new-frame size with a copy of the last
        // existing frame drawn in, or stays black if the section was empty.
        std::unique_ptr<TFrameData> last;
        if (count > 0)
            if (TFrameData* f = GetFrame(count - 1))
                last.reset(f->Clone());
        for (int j = over; j < repCount; ++j) {
            auto f = std::make_unique<TFrameData>(newHeight, newWidth);
            if (last)
                f->Draw(last.get());
            f->DrawRoutine(RoutineIndex, sourceFrame(j), R, Mode, Key);
            AddFrame(f.release());
        }
    }
}

void TSection::DrawSectionEx(TSection* Source, const TRect& R, int Index, int Times, int RoutineIndex)
{
    if (Source == nullptr || Source->Count() == 0)
        return;
    // Sections that compute their frames keep no item list: the reversed
    // order comes from the source itself.
    TReferenceSection reversed;
    TSection* src = Source;
    // The reversed view holds pointers to Source's frames.
    if (RoutineIndex == 3) {
        reversed.reset(Source->Repeat(1, true));
        src = reversed.get();
    }
    int32_t newWidth, newHeight;
    NewFrameSize(Source, newWidth, newHeight);
    const TFrameData* first = Source->GetFrame(0);
    const bool sameSize = first != nullptr && int64_t(R.Right) - R.Left == first->Width &&
                          int64_t(R.Bottom) - R.Top == first->Height;
    // Routines 0..3 map to paste routines 4..7, which write source pixels outright. Any other
    // index gives -1, which draws nothing, so new frames stay copies of the base.
    const int routine = RoutineIndex >= 0 && RoutineIndex <= 3 ? 4 + RoutineIndex : -1;

    std::unique_ptr<TSection> built(CloneEmpty());
    std::unique_ptr<TFrameData> base;
    // The base is the frame at Index when it exists; otherwise new frames start black.
    if (Count() > Index)
        if (TFrameData* f = GetFrame(Index))
            base.reset(f->Clone());
    // Builds Times passes over the source, each new frame sized as NewFrameSize reports.
    for (int t = 0; t < Times; ++t)
        for (int j = 0; j < src->Count(); ++j) {
            auto f = std::make_unique<TFrameData>(newHeight, newWidth);
            if (base)
                f->Draw(base.get());
            const TFrameData* s = src->GetFrame(j);
            std::unique_ptr<TFrameData> scaled;
            if (s != nullptr && !sameSize) {
                scaled = Scaled(*s, R.Right - R.Left, R.Bottom - R.Top);
                s = scaled.get();
            }
            f->DrawRoutine(routine, s, R, 0, 0);
            built->AddFrame(f.release());
        }
    // PasteFrames draws the built frames over this section's base frame again and inserts them
    // after Index; Source is passed on as From.
    PasteFrames(Index, built.get(), false, Source);
}

}  // namespace glimora
