#include "sources/pattern_editor/NewFrame.Undo.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "data/block_store/ReallocUtils.h"

namespace glimora {

// What makes two records the same frame. Header fields first: equal bytes
// read at another size or by another codec are another frame.
struct TRecordIdentity {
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
    // Payload in a store: the store and the content key of the bytes there,
    // and which life of that store they belong to (see TFrameDataTable::EpochOf).
    const TCustomRealloc* Store = nullptr;
    TBlockKey Key;
    uint64_t Epoch = 0;
    // False when the payload cannot be told apart from another's.
    bool Shareable = true;
};

namespace {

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

TRecordIdentity IdentityOf(const TFrameDataCompress& R)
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
    if (R.KeepsDataInRecord()) {
        id.InRecord = true;
    } else if (R.Block) {
        TCustomRealloc* store = nullptr;
        id.Key = R.Block->KeyAndOwner(store);
        id.Store = store;
        // An orphaned handle, or one that never stored anything, names no
        // bytes that another record could be checked against.
        id.Shareable = id.Store != nullptr && id.Key.Valid();
    }
    return id;
}

uint64_t HashOf(const TRecordIdentity& Id, const TFrameDataCompress& R)
{
    uint64_t h = Mix(Id.Kind | (uint64_t(Id.KeyFrame) << 8), uint32_t(Id.Size));
    h = Mix(h, (uint64_t(uint32_t(Id.Height)) << 32) | uint32_t(Id.Width));
    h = Mix(h, (uint64_t(uint32_t(Id.StoredHeight)) << 32) | uint32_t(Id.StoredWidth));
    h = Mix(h, uint32_t(Id.KeyFrameIndex));
    if (Id.InRecord) {
        if (R.Data != nullptr && R.Size > 0)
            h = Mix(h, BlockHashCrc64(0, R.Data, R.Size));
    } else {
        h = Mix(h, reinterpret_cast<uintptr_t>(Id.Store));
        h = Mix(h, Id.Key.Hash);
        h = Mix(h, (uint64_t(Id.Key.Variant) << 32) | uint32_t(Id.Key.Size));
    }
    return h;
}

bool SameHeader(const TRecordIdentity& A, const TRecordIdentity& B)
{
    return A.Kind == B.Kind && A.KeyFrame == B.KeyFrame && A.Size == B.Size && A.Height == B.Height &&
           A.Width == B.Width && A.StoredWidth == B.StoredWidth && A.StoredHeight == B.StoredHeight &&
           A.KeyFrameIndex == B.KeyFrameIndex && A.InRecord == B.InRecord;
}

// Whether two records come back alike once their bytes are lost: a record
// keeps where a file holds its place, and equal frames over different places
// of the file come back as different frames.
bool SameFileCopy(const TRecordFileCopy* A, const TRecordFileCopy* B)
{
    if (A == B)
        return true;
    const bool heldA = A != nullptr && A->Cell, heldB = B != nullptr && B->Cell;
    if (!heldA || !heldB)
        return heldA == heldB;
    return A->Hash == B->Hash && A->Size == B->Size && A->Height == B->Height && A->Width == B->Width &&
           A->StoredWidth == B->StoredWidth && A->StoredHeight == B->StoredHeight &&
           A->KeyFrameIndex == B->KeyFrameIndex && A->Kind == B->Kind && A->KeyFrame == B->KeyFrame;
}

TSectionCompress* AsCompressed(TSection* S) { return dynamic_cast<TSectionCompress*>(S); }

// The records of a compressed section, read the quick way: a step walks every
// frame of the show, and asking the type system of each record costs more
// than the rest of the step. Anything that is not a plain record goes the
// careful way.
class TRecordWalk {
public:
    explicit TRecordWalk(const TSectionCompress& S) : FItems(S.List()), FCount(FItems ? S.Count() : 0) {}
    int Count() const { return FCount; }
    const TFrameDataCompress* operator[](int Index) const
    {
        auto* o = static_cast<TObject*>(FItems[Index]);
        if (o == nullptr)
            return nullptr;
        if (typeid(*o) == typeid(TFrameDataCompress))
            return static_cast<const TFrameDataCompress*>(o);
        return dynamic_cast<const TFrameDataCompress*>(o);
    }

private:
    void** FItems;
    int FCount;
};

// Walks over a long show let the window breathe now and then; the show is
// only read meanwhile, and the pump keeps user input away.
constexpr int kPumpEvery = 1023;

uint64_t MakeMark(int32_t Scene, int32_t Position)
{
    return uint64_t(uint32_t(Scene)) | (uint64_t(uint32_t(Position)) << 32);
}

}  // namespace

// ---------------------------------------------------------------- table

// A table entry is the shared record itself, so that a reference held by a
// step leads straight back to its count.
struct TFrameDataTable::TEntry : TFrameDataCompress {
    uint64_t Hash = 0;
    int32_t RefCount = 0;
    TRecordIdentity Identity;

    bool Matches(const TRecordIdentity& Id, const TFrameDataCompress& Record) const
    {
        if (!Id.Shareable || !Identity.Shareable || !SameHeader(Identity, Id) ||
            !SameFileCopy(FileCopy.get(), Record.FileCopy.get()))
            return false;
        if (Id.InRecord) {
            if (Size <= 0)
                return true;
            if (Data == nullptr || Record.Data == nullptr)
                return Data == Record.Data;
            return std::memcmp(Data, Record.Data, size_t(Size)) == 0;
        }
        // A store that was cleared since may file new bytes under an old key;
        // this entry's handle then reads nothing and must not stand for them.
        return Id.Store == Identity.Store && Id.Key == Identity.Key && Id.Epoch == Identity.Epoch;
    }
};

TFrameDataTable::TFrameDataTable() = default;

TFrameDataTable::~TFrameDataTable() { Clear(); }

TFrameRecordRef TFrameDataTable::AddRef(const TFrameDataCompress& Record) { return AddRef(Record, nullptr); }

TFrameRecordRef TFrameDataTable::AddRef(const TFrameDataCompress& Record, const TFrameRecordRef* Hint)
{
    const TRecordIdentity id = Identify(Record);
    // Hints come from steps still held, so they are live entries of this
    // table; an unchanged show finds every frame here without a search.
    if (Hint != nullptr && *Hint) {
        auto* e = const_cast<TEntry*>(static_cast<const TEntry*>(Hint->get()));
        if (e->Matches(id, Record)) {
            ++e->RefCount;
            return *Hint;
        }
    }
    const uint64_t hash = HashOf(id, Record);
    if (id.Shareable) {
        auto [first, last] = FEntries.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (it->second->Matches(id, Record)) {
                ++it->second->RefCount;
                return it->second;
            }
    }
    auto entry = std::make_shared<TEntry>();
    entry->Assign(&Record);
    entry->Hash = hash;
    entry->RefCount = 1;
    entry->Identity = id;
    FEntries.emplace(hash, entry);
    ++FCount;
    return entry;
}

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

void TFrameDataTable::Release(const TFrameRecordRef& Record) { ReleaseEntry(EntryOf(Record)); }

void TFrameDataTable::ReleaseHeld(const TFrameRecordRef& Record)
{
    if (Record)
        ReleaseEntry(const_cast<TEntry*>(static_cast<const TEntry*>(Record.get())));
}

void TFrameDataTable::ReleaseEntry(TEntry* e)
{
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

TFrameRecordRef TFrameDataTable::Find(const TFrameDataCompress& Record) const
{
    const TRecordIdentity id = Identify(Record);
    if (!id.Shareable)
        return nullptr;
    const uint64_t hash = HashOf(id, Record);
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

void TFrameDataTable::Clear()
{
    FEntries.clear();
    FCount = 0;
    FStores.clear();
}

TRecordIdentity TFrameDataTable::Identify(const TFrameDataCompress& Record) const
{
    TRecordIdentity id = IdentityOf(Record);
    if (id.Shareable && id.Store != nullptr)
        id.Epoch = EpochOf(id.Store, Record.Block);
    return id;
}

uint64_t TFrameDataTable::EpochOf(const TCustomRealloc* Store, const TMemBlockRef& Handle) const
{
    // A cleared store orphans every handle it made, so a handle of our own
    // in each store tells when it was cleared: a walk asks it once, other
    // calls every time.
    TStoreWatch* w = nullptr;
    if (FLastStore < FStores.size() && FStores[FLastStore].Store == Store) {
        w = &FStores[FLastStore];
    } else {
        for (size_t i = 0; i < FStores.size(); ++i)
            if (FStores[i].Store == Store) {
                w = &FStores[i];
                FLastStore = i;
                break;
            }
    }
    if (w != nullptr && FWalking && w->Checked)
        return w->Epoch;
    if (w == nullptr) {
        FStores.push_back({Store, nullptr, 0, false});
        FLastStore = FStores.size() - 1;
        w = &FStores.back();
    }
    if (!w->Sentinel || w->Sentinel->Owner() != Store) {
        w->Sentinel = Handle->Clone();
        w->Epoch = FNextEpoch++;
    }
    w->Checked = FWalking;
    return w->Epoch;
}

void TFrameDataTable::BeginWalk()
{
    FWalking = true;
    for (TStoreWatch& w : FStores)
        w.Checked = false;
}

void TFrameDataTable::EndWalk() { FWalking = false; }

// -------------------------------------------------------------- history

TFrameUndoHistory::TFrameUndoHistory(TFrameUndoHost& Host, int64_t SizeCap) : FHost(Host), FSizeCap(SizeCap)
{
    for (TSnapshotList* list : {&FUndoList, &FRedoList})
        list->reserve(size_t(MaxSteps));
    FUndoMarks.reserve(size_t(MaxSteps));
    FRedoMarks.reserve(size_t(MaxSteps));
}

TFrameUndoHistory::~TFrameUndoHistory()
{
    // Whoever listened may be gone already.
    OnNoteChanged = nullptr;
    ClearHistory();
}

int64_t TFrameUndoHistory::CompressedTotal(TFrameDataLayers& Layers)
{
    int64_t total = 0;
    for (int l = 0; l < Layers.Count(); ++l) {
        TFrameDataLayer* layer = Layers.GetLayer(l);
        if (layer == nullptr)
            continue;
        for (int s = 0; s < layer->Count(); ++s)
            if (TSectionCompress* section = AsCompressed(layer->GetSection(s))) {
                const TRecordWalk records(*section);
                for (int i = 0; i < records.Count(); ++i)
                    if (const TFrameDataCompress* r = records[i])
                        total += r->Size;
            }
    }
    return total;
}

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
                FFrameTable.ReleaseHeld(r);
}

std::unique_ptr<TUndoSnapshot> TFrameUndoHistory::TakeSnapshot(int64_t Cap)
{
    // The newest step held is the likeliest to show the same frames at the
    // same places.
    const TUndoSnapshot* hints = !FUndoList.empty()   ? FUndoList.back().get()
                                 : !FRedoList.empty() ? FRedoList.back().get()
                                                      : nullptr;
    auto snapshot = std::make_unique<TUndoSnapshot>();
    snapshot->Note = FNote;
    TFrameDataLayers& layers = FHost.UndoLayers();
    struct TWalk {
        TFrameDataTable& Table;
        explicit TWalk(TFrameDataTable& T) : Table(T) { Table.BeginWalk(); }
        ~TWalk() { Table.EndWalk(); }
    } walk(FFrameTable);
    // The total is summed as the records are walked: a show within the cap
    // is walked once, one above it no further than the record that passed it.
    int64_t total = 0;
    try {
        snapshot->Layers.reserve(size_t(layers.Count()));
        for (int l = 0; l < layers.Count(); ++l) {
            TFrameDataLayer* layer = layers.GetLayer(l);
            TUndoLayer& entry = snapshot->Layers.emplace_back();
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
            const TUndoLayer* hintLayer =
                hints != nullptr && size_t(l) < hints->Layers.size() ? &hints->Layers[size_t(l)] : nullptr;
            for (int s = 0; s < layer->Count(); ++s) {
                TSectionCompress* section = AsCompressed(layer->GetSection(s));
                if (section == nullptr)
                    continue;
                const size_t k = entry.Sections.size();
                const std::vector<TFrameRecordRef>* hint =
                    hintLayer != nullptr && k < hintLayer->Sections.size() ? &hintLayer->Sections[k].Frames : nullptr;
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
                const TRecordWalk records(*section);
                const int n = records.Count();
                e.Frames.reserve(size_t(n));
                for (int i = 0; i < n; ++i) {
                    if ((i & kPumpEvery) == kPumpEvery)
                        PumpMessages();
                    const TFrameDataCompress* r = records[i];
                    if (r != nullptr && (total += r->Size) > Cap) {
                        ReleaseSnapshot(*snapshot);
                        return nullptr;
                    }
                    const TFrameRecordRef* h = hint != nullptr && size_t(i) < hint->size() ? &(*hint)[size_t(i)] : nullptr;
                    e.Frames.push_back(r ? FFrameTable.AddRef(*r, h) : nullptr);
                }
            }
        }
    } catch (...) {
        ReleaseSnapshot(*snapshot);
        throw;
    }
    return snapshot;
}

bool TFrameUndoHistory::SaveUndoState(TSnapshotList& List, std::vector<uint64_t>& Marks, bool Capped)
{
    if (!HasCurrentScene())
        return false;
    std::unique_ptr<TUndoSnapshot> snapshot = TakeSnapshot(Capped ? FSizeCap : INT64_MAX);
    if (!snapshot)
        return false;
    PushSnapshot(List, Marks, std::move(snapshot), MakeMark(FHost.SceneIndex(), FHost.FramePosition()));
    return true;
}

void TFrameUndoHistory::PushSnapshot(TSnapshotList& List, std::vector<uint64_t>& Marks,
                                     std::unique_ptr<TUndoSnapshot> Snapshot, uint64_t Mark)
{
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
    for (int i = 0; i < n; ++i) {
        if ((i & kPumpEvery) == kPumpEvery)
            PumpMessages();
        if (Entry.Frames[size_t(i)])
            records[size_t(i)].reset(Entry.Frames[size_t(i)]->Clone());
    }
    section->SetCount(n);
    for (int i = 0; i < n; ++i)
        section->PutRecord(i, records[size_t(i)].release());
    return section.release();
}

void TFrameUndoHistory::RestoreSnapshot(TSnapshotList& List, std::vector<uint64_t>& Marks, TFrameDataLayer*& Active,
                                        uint64_t& Mark)
{
    const TUndoSnapshot& snapshot = *List.back();
    TFrameDataLayers& layers = FHost.UndoLayers();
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
        if (active == nullptr && layer->Visible)
            active = layer;
    }
    if (active == nullptr && layers.Count() > 0) {
        active = layers.GetLayer(0);
        active->Visible = true;
    }

    // The note is taken before the step goes; the show's is replaced once
    // the frames are in place.
    std::string note = snapshot.Note;
    ReleaseSnapshot(snapshot);
    List.pop_back();
    FNote.swap(note);
    Mark = Marks.back();
    Marks.pop_back();
    Active = active;
}

void TFrameUndoHistory::ShowRestored(TFrameDataLayer* Active, uint64_t Mark)
{
    FHost.SetActiveLayer(Active);
    FHost.ReselectScene(int32_t(uint32_t(Mark)));
    const int32_t position = int32_t(uint32_t(Mark >> 32));
    if (FHost.FramePositionMax() > position)
        FHost.SetFramePosition(position);
    FHost.HistoryRestored();
    if (OnNoteChanged)
        OnNoteChanged();
}

void TFrameUndoHistory::SetNote(const std::string& Value)
{
    if (FNote == Value)
        return;
    FNote = Value;
    if (OnNoteChanged)
        OnNoteChanged();
}

void TFrameUndoHistory::ForgetNotes()
{
    for (TSnapshotList* list : {&FUndoList, &FRedoList})
        for (auto& step : *list)
            step->Note.clear();
    SetNote(std::string());
}

bool TFrameUndoHistory::SaveUndo() { return SaveUndoState(FUndoList, FUndoMarks, true); }

void TFrameUndoHistory::Undo() { StepTo(FUndoList, FUndoMarks, FRedoList, FRedoMarks); }

void TFrameUndoHistory::Redo() { StepTo(FRedoList, FRedoMarks, FUndoList, FUndoMarks); }

void TFrameUndoHistory::StepTo(TSnapshotList& From, std::vector<uint64_t>& FromMarks, TSnapshotList& Back,
                               std::vector<uint64_t>& BackMarks)
{
    if (From.empty() || !HasCurrentScene())
        return;
    // The state a step leaves is kept whatever its size: the cap only keeps
    // edits from recording, and the way back must always be there.
    const uint64_t leavingMark = MakeMark(FHost.SceneIndex(), FHost.FramePosition());
    std::unique_ptr<TUndoSnapshot> leaving = TakeSnapshot(INT64_MAX);
    TFrameDataLayer* active = nullptr;
    uint64_t mark = 0;
    try {
        RestoreSnapshot(From, FromMarks, active, mark);
    } catch (...) {
        ReleaseSnapshot(*leaving);
        throw;
    }
    PushSnapshot(Back, BackMarks, std::move(leaving), leavingMark);
    ShowRestored(active, mark);
}

int32_t TFrameUndoHistory::BringBackLostSteps()
{
    const auto comesBack = [](const TUndoSnapshot& Step) {
        bool whole = true;
        for (const TUndoLayer& layer : Step.Layers)
            for (const TUndoSection& section : layer.Sections)
                for (const TFrameRecordRef& r : section.Frames)
                    // A step's record is shared and never changes what it
                    // shows: only its handle is made anew over the same bytes.
                    if (r && r->BytesLost() && !BringBackRecord(const_cast<TFrameDataCompress&>(*r), true))
                        whole = false;
        return whole;
    };
    int32_t dropped = 0;
    for (auto [list, marks] : {std::pair{&FUndoList, &FUndoMarks}, std::pair{&FRedoList, &FRedoMarks}})
        for (size_t i = list->size(); i-- > 0;) {
            if (comesBack(*(*list)[i]))
                continue;
            ReleaseSnapshot(*(*list)[i]);
            list->erase(list->begin() + std::ptrdiff_t(i));
            if (i < marks->size())
                marks->erase(marks->begin() + std::ptrdiff_t(i));
            ++dropped;
        }
    return dropped;
}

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
    SetNote(std::string());
}

}  // namespace glimora
