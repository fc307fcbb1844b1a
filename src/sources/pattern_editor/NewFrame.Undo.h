// The frame generator's undo and redo history, kept apart from the form so
// that it runs without widgets: the form implements TFrameUndoHost and owns one
// TFrameUndoHistory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/frames/FrameDataUnit.h"

namespace glimora {

class TCustomRealloc;
struct TRecordIdentity;

// A compressed frame record as a history step keeps it: shared by every step
// that holds the same frame, never changed once made. A section rebuilt from
// a step gets clones of these, which share the stored bytes.
using TFrameRecordRef = std::shared_ptr<const TFrameDataCompress>;

// One copy of every frame record that some step still refers to, counted per
// reference. Records are the same when their header fields are equal and
// their payload is: the same store and the same full content key for
// payloads in the block store (the stores tell apart different bytes under
// one hash), the bytes themselves for kinds that keep them in the record.
// A record whose payload cannot be told that way (a handle that never stored
// anything, or whose store was cleared) always gets an entry of its own.
class TFrameDataTable {
public:
    TFrameDataTable();
    ~TFrameDataTable();
    TFrameDataTable(const TFrameDataTable&) = delete;
    TFrameDataTable& operator=(const TFrameDataTable&) = delete;

    // The shared record of Record's content, made from a clone of Record the
    // first time; counts one more reference.
    TFrameRecordRef AddRef(const TFrameDataCompress& Record);
    // One reference less; the entry goes with its last reference. A record
    // that is not an entry of this table is ignored.
    void Release(const TFrameRecordRef& Record);
    // The shared record of Record's content; nil when there is none.
    TFrameRecordRef Find(const TFrameDataCompress& Record) const;
    // References counted on the entry of Record; 0 when it is none.
    int32_t RefCount(const TFrameRecordRef& Record) const;
    int32_t Count() const { return FCount; }
    void Clear();

private:
    friend class TFrameUndoHistory;
    struct TEntry;
    // For the history, whose steps hold only entries of this table: Hint is
    // one of them (the same frame in the step before), tried first.
    TFrameRecordRef AddRef(const TFrameDataCompress& Record, const TFrameRecordRef* Hint);
    void ReleaseHeld(const TFrameRecordRef& Record);
    void ReleaseEntry(TEntry* Entry);
    TEntry* EntryOf(const TFrameRecordRef& Record) const;
    TRecordIdentity Identify(const TFrameDataCompress& Record) const;
    uint64_t EpochOf(const TCustomRealloc* Store, const TMemBlockRef& Handle) const;
    // Between these no store is cleared: each store is checked once.
    void BeginWalk();
    void EndWalk();

    struct TStoreWatch {
        const TCustomRealloc* Store;
        TMemBlockRef Sentinel;
        uint64_t Epoch;
        bool Checked;
    };
    std::unordered_multimap<uint64_t, std::shared_ptr<TEntry>> FEntries;
    int32_t FCount = 0;
    // What the table knows of the stores it met; looking a record up keeps it.
    mutable std::vector<TStoreWatch> FStores;
    mutable size_t FLastStore = 0;
    mutable uint64_t FNextEpoch = 1;
    bool FWalking = false;
};

// What a step keeps of one compressed section.
struct TUndoSection {
    uint32_t Version = 1;
    bool Selected = true;
    uint16_t CompressType = 0;
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    TPixelRGBType PixelType = ptRGB;
    uint8_t CodecKind = DefaultCodecKind;
    int32_t KeyFrameInterval = 1;
    std::vector<TFrameRecordRef> Frames;
};

// What a step keeps of one layer: its settings, its active mark (Visible) and
// its compressed sections in order (sections of other classes are left out).
struct TUndoLayer {
    uint32_t Version = 1;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    uint8_t PixelType = ptRGB;
    std::array<int32_t, 4> ChannelOrder{};
    bool Visible = true;
    std::vector<TUndoSection> Sections;
};

// One step: every layer of the show, in order, and the note its frames had.
struct TUndoSnapshot {
    std::vector<TUndoLayer> Layers;
    std::string Note;
};

// What the history needs of the frame generator.
class TFrameUndoHost {
public:
    virtual ~TFrameUndoHost() = default;
    // The show's layer stack (FLayers).
    virtual TFrameDataLayers& UndoLayers() = 0;
    // FActiveLayer, and setting it when a restore made new layers.
    virtual TFrameDataLayer* ActiveLayer() = 0;
    virtual void SetActiveLayer(TFrameDataLayer* Layer) = 0;
    // FSceneIndex.
    virtual int32_t SceneIndex() = 0;
    // ScrollBar1.Position and ScrollBar1.Max.
    virtual int32_t FramePosition() = 0;
    virtual int32_t FramePositionMax() = 0;
    virtual void SetFramePosition(int32_t Position) = 0;
    // FSceneIndex := -1, then SelectScene(Index): the scene is chosen anew
    // even when its index did not change.
    virtual void ReselectScene(int32_t Index) = 0;
    // After an undo or redo rebuilt the layers: UpdateFrameCount,
    // ScrollBar1.Position := 0, RebuildLayerTabs, repaint view and timeline.
    virtual void HistoryRestored() = 0;
};

// Up to ten undo and ten redo steps of the show's frames.
class TFrameUndoHistory {
public:
    static constexpr int32_t MaxSteps = 10;
    // Edits of a show whose compressed frames total more record no step.
    static constexpr int64_t DefaultSizeCap = 209715200;

    explicit TFrameUndoHistory(TFrameUndoHost& Host, int64_t SizeCap = DefaultSizeCap);
    ~TFrameUndoHistory();
    TFrameUndoHistory(const TFrameUndoHistory&) = delete;
    TFrameUndoHistory& operator=(const TFrameUndoHistory&) = delete;

    // Records the show as it is now as an undo step; edits call it before
    // they change frames. Nothing without a current scene or above the cap
    // (false then).
    bool SaveUndo();
    void Undo();
    void Redo();
    void ClearHistory();
    // After the block store lost frames: every step's lost frames are read
    // back from the files that hold them as they were; a step that cannot
    // come back whole is dropped, never undone to black. Answers how many
    // steps were dropped.
    int32_t BringBackLostSteps();

    bool CanUndo() const { return !FUndoList.empty(); }
    bool CanRedo() const { return !FRedoList.empty(); }
    int32_t UndoCount() const { return int32_t(FUndoList.size()); }
    int32_t RedoCount() const { return int32_t(FRedoList.size()); }
    // Scene index in the low 32 bits, frame position in the high 32 bits,
    // one per step, oldest first.
    const std::vector<uint64_t>& UndoMarks() const { return FUndoMarks; }
    const std::vector<uint64_t>& RedoMarks() const { return FRedoMarks; }
    const TFrameDataTable& FrameTable() const { return FFrameTable; }

    int64_t SizeCap() const { return FSizeCap; }
    void SetSizeCap(int64_t Value) { FSizeCap = Value; }

    // What the owner says of where the show's frames came from (a file read
    // into them from outside); empty when nothing is to be said. It belongs
    // to the frames: every step keeps the note of the show it holds, so an
    // undo or redo brings back the note with the frames, and a cleared
    // history (a new or opened show) has none.
    const std::string& Note() const { return FNote; }
    void SetNote(const std::string& Value);
    // No step says anything any more: the show was saved (or otherwise
    // became a file's), so going back to frames read in before is not news.
    void ForgetNotes();
    // Called whenever the note changed, by SetNote, a step or a clear.
    std::function<void()> OnNoteChanged;

    // The stored sizes of every frame of every compressed section.
    static int64_t CompressedTotal(TFrameDataLayers& Layers);

private:
    using TSnapshotList = std::vector<std::unique_ptr<TUndoSnapshot>>;

    // Pushes a step of the show onto List; an edit's step is refused above
    // the cap, the step an undo or redo leaves is always kept.
    bool SaveUndoState(TSnapshotList& List, std::vector<uint64_t>& Marks, bool Capped);
    void PushSnapshot(TSnapshotList& List, std::vector<uint64_t>& Marks, std::unique_ptr<TUndoSnapshot> Snapshot,
                      uint64_t Mark);
    // Undo (From = the undo list) and redo (From = the redo list): the show
    // becomes From's last step, and the state it leaves goes onto Back.
    void StepTo(TSnapshotList& From, std::vector<uint64_t>& FromMarks, TSnapshotList& Back,
                std::vector<uint64_t>& BackMarks);
    // Rebuilds the layers from List's last step and drops it; gives the layer
    // to make active and the step's mark.
    void RestoreSnapshot(TSnapshotList& List, std::vector<uint64_t>& Marks, TFrameDataLayer*& Active, uint64_t& Mark);
    void ShowRestored(TFrameDataLayer* Active, uint64_t Mark);
    // A step of the show; nil, holding nothing, when its compressed frames
    // total more than Cap.
    std::unique_ptr<TUndoSnapshot> TakeSnapshot(int64_t Cap);
    void ReleaseSnapshot(const TUndoSnapshot& Snapshot);
    TSectionCompress* SectionFromSnapshot(const TUndoSection& Entry, TFrameDataLayer* Owner) const;
    bool HasCurrentScene();

    TFrameUndoHost& FHost;
    int64_t FSizeCap;
    TSnapshotList FUndoList;
    TSnapshotList FRedoList;
    std::vector<uint64_t> FUndoMarks;
    std::vector<uint64_t> FRedoMarks;
    TFrameDataTable FFrameTable;
    std::string FNote;
};

}  // namespace glimora
