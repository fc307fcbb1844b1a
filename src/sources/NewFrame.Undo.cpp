/*
 * Keeps undo and redo steps for the frame layers as snapshots whose frame records are shared
 * through a reference-counted table, so a frame that stays the same across many steps is held
 * once. TakeSnapshot walks every layer and compressed section, commits the working frame, and
 * files each non-null record through TFrameDataTable::AddRef, which finds an equal record by a
 * header-and-payload hash plus a Matches check, or adds a new entry. Saving pushes a snapshot and
 * a scene/position mark onto parallel lists of at most MaxSteps. Undo and Redo snapshot the
 * current state, rebuild the show from the top step with cloned records, move the leaving state
 * onto the opposite list and then tell the host. Each snapshot that leaves a list gives its
 * references back to the table.
 */
#include "sources/NewFrame.Undo.h"

#include <cstring>
#include <utility>

#include "data/ReallocUtils.h"

namespace glimora {

namespace {

// What makes two records the same frame. Header fields first: equal bytes
// read at another size or by another codec are another frame.
struct TRecordIdentity {
    // Header fields copied from the record; SameHeader compares all of them plus InRecord.
    uint8_t Kind = 0;
    bool KeyFrame = true;
    int32_t Size = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t StoredWidth = 0;
    int32_t StoredHeight = 0;
    int32_t KeyFrameIndex = 0;
    // Payload in the record itself (kinds 1 and 4): compared byte by byte.
    bool InRecord = false;
    // Payload in a store: the store and the content key of the bytes there.
    const TCustomRealloc* Store = nullptr;
    // Compared with == in Matches; if it is not Valid(), the identity is not shareable.
    TBlockKey Key;
    // False when the payload cannot be told apart from another's.
    bool Shareable = true;
};

// Folds V into the running hash H. Every hash in this file is built by IdentityOf with the same
// fields in the same order, so AddRef and Find always look in the same bucket for equal records.
uint64_t Mix(uint64_t H, uint64_t V)
{
    // splitmix64's finaliser over a running value: cheap and well spread.
    H ^= V + 0x9E3779B97F4A7C15ull + (H << 6) + (H >> 2);
    H ^= H >> 30;
    H *= 0xBF58476D1CE4E5B9ull;
    H ^= H >> 27;
    H *= 0x94D049BB133111EBull;
    H ^= H >> 31;
    return H;
}

// Returns the identity and, through Hash, a value that mixes the header with the payload: a CRC of
// the bytes for records that keep their data in the record, or the store address and key for
// stored ones.
TRecordIdentity IdentityOf(const TFrameDataCompress& R, uint64_t& Hash)
{
    TRecordIdentity id;
    id.Kind = R.Kind;
    id.KeyFrame = R.KeyFrame;
    id.Size = R.Size;
    id.Height = R.Height;
    id.Width = R.Width;
    id.StoredWidth = R.StoredWidth;
    id.StoredHeight = R.StoredHeight;
    id.KeyFrameIndex = R.KeyFrameIndex;
    // Kind fills the low byte and KeyFrame sits at bit 8. For example, Kind 4 with a key frame
    // gives 0x104, which is then mixed with Size.
    uint64_t h = Mix(R.Kind | (uint64_t(R.KeyFrame) << 8), uint32_t(R.Size));
    // Two 32-bit fields are packed into one word. For example, Height 480 and Width 640 give (480
    // << 32) | 640.
    h = Mix(h, (uint64_t(uint32_t(R.Height)) << 32) | uint32_t(R.Width));
    h = Mix(h, (uint64_t(uint32_t(R.StoredHeight)) << 32) | uint32_t(R.StoredWidth));
    h = Mix(h, uint32_t(R.KeyFrameIndex));
    if (R.KeepsDataInRecord()) {
        id.InRecord = true;
        // A null or empty payload adds nothing, so such records with equal headers hash alike and
        // are then told apart or matched only by Matches.
        if (R.Data != nullptr && R.Size > 0)
            h = Mix(h, BlockHashCrc64(0, R.Data, R.Size));
    } else if (R.Block) {
        id.Store = R.Block->Owner();
        id.Key = R.Block->Key();
        // An orphaned handle, or one that never stored anything, names no
        // bytes that another record could be checked against.
        id.Shareable = id.Store != nullptr && id.Key.Valid();
        // The store's address goes into the hash, so the same key in two different stores lands in
        // different buckets.
        h = Mix(h, reinterpret_cast<uintptr_t>(id.Store));
        h = Mix(h, id.Key.Hash);
        h = Mix(h, (uint64_t(id.Key.Variant) << 32) | uint32_t(id.Key.Size));
    }
    Hash = h;
    return id;
}

// Ignores Store and Key; Matches checks those only for records kept in a store.
bool SameHeader(const TRecordIdentity& A, const TRecordIdentity& B)
{
    return A.Kind == B.Kind && A.KeyFrame == B.KeyFrame && A.Size == B.Size && A.Height == B.Height &&
           A.Width == B.Width && A.StoredWidth == B.StoredWidth && A.StoredHeight == B.StoredHeight &&
           A.KeyFrameIndex == B.KeyFrameIndex && A.InRecord == B.InRecord;
}

// Returns null for sections of any other type, and every walk in this file skips those.
TSectionCompress* AsCompressed(TSection* S) { return dynamic_cast<TSectionCompress*>(S); }

// The scene goes in the low 32 bits and the position in the high 32 bits. For example, scene 3 at
// position 10 gives 0x0000000A00000003; ShowRestored splits it the same way.
uint64_t MakeMark(int32_t Scene, int32_t Position)
{
    return uint64_t(uint32_t(Scene)) | (uint64_t(uint32_t(Position)) << 32);
}

}  // namespace

// ---------------------------------------------------------------- table

// A table entry is the shared record itself, so that a reference held by a
// step leads straight back to its count.
struct TFrameDataTable::TEntry : TFrameDataCompress {
    // The bucket key under which the entry was filed; EntryOf and Release look it up again through
    // this value.
    uint64_t Hash = 0;
    // The number of snapshot references to this entry; it is erased from the table when the count
    // reaches zero.
    int32_t RefCount = 0;
    TRecordIdentity Identity;

    // Hash equality is not enough. An unshareable identity on either side never matches, so such
    // records always get an entry of their own.
    bool Matches(const TRecordIdentity& Id, const TFrameDataCompress& Record) const
    {
        if (!Id.Shareable || !Identity.Shareable || !SameHeader(Identity, Id))
            return false;
        if (Id.InRecord) {
            // With no payload bytes, the equal headers decide. If exactly one side has null data,
            // the records do not match.
            if (Size <= 0)
                return true;
            if (Data == nullptr || Record.Data == nullptr)
                return Data == Record.Data;
            return std::memcmp(Data, Record.Data, size_t(Size)) == 0;
        }
        if (Id.Store != Identity.Store || !(Id.Key == Identity.Key))
            return false;
        // A store that was cleared since may file new bytes under an old key;
        // this entry's handle then reads nothing and must not stand for them.
        return Id.Store == nullptr || (Block && Block->Owner() == Id.Store);
    }
};

TFrameDataTable::TFrameDataTable() = default;

TFrameDataTable::~TFrameDataTable() { Clear(); }

// Returns the existing equal entry with its count raised, or else a new entry with a count of 1.
// Several entries may share one hash, and the loop walks all of them.
TFrameRecordRef TFrameDataTable::AddRef(const TFrameDataCompress& Record)
{
    uint64_t hash = 0;
    const TRecordIdentity id = IdentityOf(Record, hash);
    if (id.Shareable) {
        auto [first, last] = FEntries.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (it->second->Matches(id, Record)) {
                ++it->second->RefCount;
                return it->second;
            }
    }
    auto entry = std::make_shared<TEntry>();
    // The entry itself becomes the shared record, filled from Record; Matches later compares
    // against its Data and Block.
    entry->Assign(&Record);
    entry->Hash = hash;
    entry->RefCount = 1;
    entry->Identity = id;
    // A multimap key, so colliding hashes and unshareable records can sit side by side.
    FEntries.emplace(hash, entry);
    ++FCount;
    return entry;
}

// Accepts only a reference that points at an entry still filed in this table. A record of another
// type, or an entry that was erased or cleared, gives null.
TFrameDataTable::TEntry* TFrameDataTable::EntryOf(const TFrameRecordRef& Record) const
{
    const auto* e = dynamic_cast<const TEntry*>(Record.get());
    if (e == nullptr)
        return nullptr;
    auto [first, last] = FEntries.equal_range(e->Hash);
    for (auto it = first; it != last; ++it)
        if (it->second.get() == e)
            return it->second.get();
    return nullptr;
}

// A reference the table no longer holds is ignored, so a second Release after the count reaches
// zero, or any Release after Clear, changes nothing.
void TFrameDataTable::Release(const TFrameRecordRef& Record)
{
    TEntry* e = EntryOf(Record);
    if (e == nullptr || --e->RefCount > 0)
        return;
    auto [first, last] = FEntries.equal_range(e->Hash);
    for (auto it = first; it != last; ++it)
        if (it->second.get() == e) {
            FEntries.erase(it);
            --FCount;
            return;
        }
}

// A lookup only: the count is not raised, and unshareable records are never found.
TFrameRecordRef TFrameDataTable::Find(const TFrameDataCompress& Record) const
{
    uint64_t hash = 0;
    const TRecordIdentity id = IdentityOf(Record, hash);
    if (!id.Shareable)
        return nullptr;
    auto [first, last] = FEntries.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (it->second->Matches(id, Record))
            return it->second;
    return nullptr;
}

int32_t TFrameDataTable::RefCount(const TFrameRecordRef& Record) const
{
    const TEntry* e = EntryOf(Record);
    return e ? e->RefCount : 0;
}

// Drops every entry whatever its count; after this, RefCount reports 0 for old references.
void TFrameDataTable::Clear()
{
    FEntries.clear();
    FCount = 0;
}

// -------------------------------------------------------------- history

TFrameUndoHistory::TFrameUndoHistory(TFrameUndoHost& Host, int64_t SizeCap) : FHost(Host), FSizeCap(SizeCap)
{
    // PushSnapshot relies on this capacity so that its push_back calls never reallocate.
    for (TSnapshotList* list : {&FUndoList, &FRedoList})
        list->reserve(size_t(MaxSteps));
    FUndoMarks.reserve(size_t(MaxSteps));
    FRedoMarks.reserve(size_t(MaxSteps));
}

TFrameUndoHistory::~TFrameUndoHistory() { ClearHistory(); }

// Walks the show and not the table, so a frame that appears in several sections is counted once
// for each place it appears.
int64_t TFrameUndoHistory::CompressedTotal(TFrameDataLayers& Layers)
{
    int64_t total = 0;
    for (int l = 0; l < Layers.Count(); ++l) {
        TFrameDataLayer* layer = Layers.GetLayer(l);
        if (layer == nullptr)
            continue;
        for (int s = 0; s < layer->Count(); ++s)
            if (TSectionCompress* section = AsCompressed(layer->GetSection(s)))
                for (int i = 0; i < section->Count(); ++i)
                    if (const TFrameDataCompress* r = section->GetRecord(i))
                        total += r->Size;
    }
    return total;
}

// Saving and stepping both do nothing unless an active layer has a current section.
bool TFrameUndoHistory::HasCurrentScene()
{
    TFrameDataLayer* active = FHost.ActiveLayer();
    return active != nullptr && active->GetCurrentSection() != nullptr;
}

void TFrameUndoHistory::ReleaseSnapshot(const TUndoSnapshot& Snapshot)
{
    for (const TUndoLayer& layer : Snapshot.Layers)
        for (const TUndoSection& section : layer.Sections)
            for (const TFrameRecordRef& r : section.Frames)
                if (r)
                    FFrameTable.Release(r);
}

// If anything throws partway, the references taken so far are released before the exception passes
// on, so the table counts stay exact.
std::unique_ptr<TUndoSnapshot> TFrameUndoHistory::TakeSnapshot()
{
    auto snapshot = std::make_unique<TUndoSnapshot>();
    TFrameDataLayers& layers = FHost.UndoLayers();
    try {
        snapshot->Layers.reserve(size_t(layers.Count()));
        for (int l = 0; l < layers.Count(); ++l) {
            TFrameDataLayer* layer = layers.GetLayer(l);
            TUndoLayer& entry = snapshot->Layers.emplace_back();
            // A null layer still gets an empty entry, so snapshot layer i always lines up with
            // show layer i when it is restored.
            if (layer == nullptr)
                continue;
            entry.Version = layer->Version;
            entry.Width = layer->Width;
            entry.Height = layer->Height;
            entry.CellWidth = layer->CellWidth;
            entry.CellHeight = layer->CellHeight;
            entry.PixelType = layer->PixelType;
            entry.ChannelOrder = layer->ChannelOrder;
            entry.Visible = layer->Visible;
            for (int s = 0; s < layer->Count(); ++s) {
                TSectionCompress* section = AsCompressed(layer->GetSection(s));
                if (section == nullptr)
                    continue;
                // An edit still held in the working frame belongs to this step.
                section->CommitFrame();
                TUndoSection& e = entry.Sections.emplace_back();
                e.Version = section->Version;
                e.Selected = section->Selected;
                e.CompressType = section->CompressType;
                e.FrameWidth = section->FrameWidth;
                e.FrameHeight = section->FrameHeight;
                e.PixelType = section->PixelType;
                e.CodecKind = section->CodecKind;
                e.KeyFrameInterval = section->KeyFrameInterval;
                const int n = section->Count();
                e.Frames.reserve(size_t(n));
                for (int i = 0; i < n; ++i) {
                    const TFrameDataCompress* r = section->GetRecord(i);
                    // A missing record is kept as a null reference at the same index, so frame
                    // numbering survives the round trip.
                    e.Frames.push_back(r ? FFrameTable.AddRef(*r) : nullptr);
                }
            }
        }
    } catch (...) {
        ReleaseSnapshot(*snapshot);
        throw;
    }
    return snapshot;
}

// Returns false without recording when there is no current scene, or, if Capped, when the show's
// compressed bytes exceed FSizeCap.
bool TFrameUndoHistory::SaveUndoState(TSnapshotList& List, std::vector<uint64_t>& Marks, bool Capped)
{
    if (!HasCurrentScene())
        return false;
    if (Capped && CompressedTotal(FHost.UndoLayers()) > FSizeCap)
        return false;
    PushSnapshot(List, Marks, TakeSnapshot(), MakeMark(FHost.SceneIndex(), FHost.FramePosition()));
    return true;
}

void TFrameUndoHistory::PushSnapshot(TSnapshotList& List, std::vector<uint64_t>& Marks,
                                     std::unique_ptr<TUndoSnapshot> Snapshot, uint64_t Mark)
{
    // At MaxSteps the oldest step is dropped, with its references, and its mark is dropped with
    // it.
    if (List.size() >= size_t(MaxSteps)) {
        ReleaseSnapshot(*List.front());
        List.erase(List.begin());
        Marks.erase(Marks.begin());
    }
    // Room for one more was made when the lists were: nothing here can fail
    // and leave the two lists out of step.
    Marks.push_back(Mark);
    List.push_back(std::move(Snapshot));
}

// Every record is cloned into owning pointers before the section is sized, so a failed Clone frees
// the earlier clones. Ownership of the new section passes to the caller.
TSectionCompress* TFrameUndoHistory::SectionFromSnapshot(const TUndoSection& Entry, TFrameDataLayer* Owner) const
{
    auto section = std::make_unique<TSectionCompress>();
    section->Owner = Owner;
    section->Version = Entry.Version;
    section->Selected = Entry.Selected;
    section->SetFrameSize(Entry.FrameWidth, Entry.FrameHeight);
    section->PixelType = Entry.PixelType;
    section->SetCodecKind(Entry.CodecKind);
    section->CompressType = Entry.CompressType;
    section->KeyFrameInterval = Entry.KeyFrameInterval;
    const int n = int(Entry.Frames.size());
    std::vector<std::unique_ptr<TFrameDataCompress>> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (Entry.Frames[size_t(i)])
            records[size_t(i)].reset(Entry.Frames[size_t(i)]->Clone());
    section->SetCount(n);
    for (int i = 0; i < n; ++i)
        section->PutRecord(i, records[size_t(i)].release());
    return section.release();
}

// Needs a non-empty List. It rebuilds the show from List's top step, then pops that step and hands
// back its mark and the layer to make active.
void TFrameUndoHistory::RestoreSnapshot(TSnapshotList& List, std::vector<uint64_t>& Marks, TFrameDataLayer*& Active,
                                        uint64_t& Mark)
{
    const TUndoSnapshot& snapshot = *List.back();
    TFrameDataLayers& layers = FHost.UndoLayers();
    // With the same layer count, the existing layers are reused as owners. Otherwise new layers
    // are built and replace them all.
    const bool sameCount = layers.Count() == int(snapshot.Layers.size());

    // Everything is built before the show is touched: running out of memory
    // halfway leaves the show as it was.
    std::vector<std::unique_ptr<TFrameDataLayer>> fresh;
    std::vector<std::vector<std::unique_ptr<TSectionCompress>>> built(snapshot.Layers.size());
    for (size_t l = 0; l < snapshot.Layers.size(); ++l) {
        TFrameDataLayer* owner = nullptr;
        if (sameCount) {
            owner = layers.GetLayer(int(l));
        } else {
            fresh.push_back(std::make_unique<TFrameDataLayer>());
            owner = fresh.back().get();
        }
        for (const TUndoSection& s : snapshot.Layers[l].Sections)
            built[l].emplace_back(SectionFromSnapshot(s, owner));
    }

    if (!sameCount) {
        layers.FreeAll();
        for (auto& layer : fresh)
            layers.AddLayer(layer.release());
    }
    TFrameDataLayer* active = nullptr;
    for (size_t l = 0; l < snapshot.Layers.size(); ++l) {
        const TUndoLayer& e = snapshot.Layers[l];
        TFrameDataLayer* layer = layers.GetLayer(int(l));
        if (layer == nullptr)
            continue;
        // The settings come back with the frames, also when the layer count
        // did not change: frames of a white layer must not land in a colour
        // layer that took its place.
        layer->FreeAll();
        layer->Version = e.Version;
        layer->SetWidth(e.Width);
        layer->SetHeight(e.Height);
        layer->CellWidth = e.CellWidth;
        layer->CellHeight = e.CellHeight;
        layer->PixelType = e.PixelType;
        layer->ChannelOrder = e.ChannelOrder;
        layer->Visible = e.Visible;
        for (auto& s : built[l])
            layer->AddSection(s.release());
        // The first visible layer becomes active. If none is visible, layer 0 is made visible and
        // used.
        if (active == nullptr && layer->Visible)
            active = layer;
    }
    if (active == nullptr && layers.Count() > 0) {
        active = layers.GetLayer(0);
        active->Visible = true;
    }

    // The rebuilt sections hold clones, so the step's table references can be given back now.
    ReleaseSnapshot(snapshot);
    List.pop_back();
    Mark = Marks.back();
    Marks.pop_back();
    Active = active;
}

// The position is applied only when it lies below FramePositionMax; otherwise the host keeps its
// own position.
void TFrameUndoHistory::ShowRestored(TFrameDataLayer* Active, uint64_t Mark)
{
    FHost.SetActiveLayer(Active);
    FHost.ReselectScene(int32_t(uint32_t(Mark)));
    const int32_t position = int32_t(uint32_t(Mark >> 32));
    if (FHost.FramePositionMax() > position)
        FHost.SetFramePosition(position);
    FHost.HistoryRestored();
}

// Records only while the compressed total is within the cap.
void TFrameUndoHistory::SaveUndo() { SaveUndoState(FUndoList, FUndoMarks, true); }

void TFrameUndoHistory::Undo() { StepTo(FUndoList, FUndoMarks, FRedoList, FRedoMarks); }

void TFrameUndoHistory::Redo() { StepTo(FRedoList, FRedoMarks, FUndoList, FUndoMarks); }

// The leaving state is captured before anything changes. If the restore throws, those references
// are released, and From keeps its step because RestoreSnapshot pops only at its end.
void TFrameUndoHistory::StepTo(TSnapshotList& From, std::vector<uint64_t>& FromMarks, TSnapshotList& Back,
                               std::vector<uint64_t>& BackMarks)
{
    if (From.empty() || !HasCurrentScene())
        return;
    // The state a step leaves is kept whatever its size: the cap only keeps
    // edits from recording, and the way back must always be there.
    const uint64_t leavingMark = MakeMark(FHost.SceneIndex(), FHost.FramePosition());
    std::unique_ptr<TUndoSnapshot> leaving = TakeSnapshot();
    TFrameDataLayer* active = nullptr;
    uint64_t mark = 0;
    try {
        RestoreSnapshot(From, FromMarks, active, mark);
    } catch (...) {
        ReleaseSnapshot(*leaving);
        throw;
    }
    // Pushed onto the opposite list only after a successful restore, so each Undo feeds Redo and
    // each Redo feeds Undo.
    PushSnapshot(Back, BackMarks, std::move(leaving), leavingMark);
    ShowRestored(active, mark);
}

// Releases every step before emptying the table, then clears whatever entries remain.
void TFrameUndoHistory::ClearHistory()
{
    for (auto& s : FUndoList)
        ReleaseSnapshot(*s);
    for (auto& s : FRedoList)
        ReleaseSnapshot(*s);
    FUndoList.clear();
    FRedoList.clear();
    FUndoMarks.clear();
    FRedoMarks.clear();
    FFrameTable.Clear();
}

}  // namespace glimora
