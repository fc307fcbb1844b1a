// Block stores: where the compressed bytes of every frame live. A frame record
// holds a TMemBlock handle; the bytes sit in a store, filed under a content
// key so that equal frames are kept once. TReallocEx is the one store the rest
// of the program talks to; it hands each new handle to one of its inner stores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/block_store/FileSource.h"
#include "platform/SysUtils.h"

namespace glimora {

class TCustomRealloc;
class TSynBigTable;
class TMemMapClent;
class TStream;

// The content key of stored bytes. Keys are never saved, so they can afford to
// be wide: a 64-bit hash and the length pick a bucket, and Variant tells apart
// different bytes that happen to share both (the store compares the bytes).
// The hash is a CRC, which anyone can make collide on purpose: a bucket may
// hold many variants, and new bytes are compared with only a few of them.
struct TBlockKey {
    uint64_t Hash = 0;
    int32_t Size = -1;  // -1: no bytes written through the handle yet
    uint32_t Variant = 0;

    bool Valid() const { return Size >= 0; }
    friend bool operator==(const TBlockKey&, const TBlockKey&) = default;
};

struct TBlockKeyHash {
    // The variant counts too: the keys of one bucket, all lost at once, must
    // not share one slot of a set.
    size_t operator()(const TBlockKey& K) const noexcept
    {
        return size_t(K.Hash ^ (uint64_t(uint32_t(K.Size)) << 32) ^ (uint64_t(K.Variant) * 0x9E3779B97F4A7C15ull));
    }
};

// How a store hashes bytes into TBlockKey::Hash (Crc64 of BlockCodecs unless
// set otherwise); tests swap it to force collisions.
using TBlockHashFunc = uint64_t (*)(const void* Data, int32_t Size);

// Crc64Update of BlockCodecs, the same value, quicker on long buffers where
// the processor multiplies without carries: the stores' content hash.
uint64_t BlockHashCrc64(uint64_t Crc, const void* Data, int64_t Length);
// The same hash, read in the same pass that copies the Length bytes to Dest:
// a block the store keeps a copy of costs one read instead of two.
uint64_t BlockHashCrc64Copy(uint64_t Crc, void* Dest, const void* Data, int64_t Length);

// The global handle counter; the first handle gets 1.
uint32_t NextBlockId();

// A stored block that cannot be given back as it was stored: its store lost
// it (Memhold ended, the block file was cut short) or the bytes read back are
// not the ones filed under its key.
GLIMORA_EXCEPTION(EBlockLost, EReadError);
// A stored block whose read failed without telling anything of the block
// (Memhold did not answer in time): the block stays held and a later read
// may give it back. Readers give up on it as on a lost one, but it is never
// counted lost, so it is never offered for replacement.
GLIMORA_EXCEPTION(EBlockUnread, EBlockLost);

// How a checked read of a block ended.
enum class TBlockRead {
    Whole,   // the bytes the key was made of
    Failed,  // nothing read, and nothing learnt of the block
    Lost,    // the store no longer holds the block as it was stored
};

// Called when a store finds that blocks it held are lost, from whichever
// thread noticed it and with the store's lock held: it may only take note
// (post to the window), never call into the store nor set the hook. The shell
// sets it; once SetBlocksLostHook returns, the hook it replaced is not running.
using TBlocksLostHook = std::function<void()>;
void SetBlocksLostHook(TBlocksLostHook Hook);

// What a store and its handles share: the store's one lock and the way back to
// the store. It outlives the store while handles remain, so a handle always
// finds out safely that its store has gone.
struct TBlockAnchor {
    std::mutex Lock;
    TCustomRealloc* Store = nullptr;  // nil once the store is destroyed
};

// The handle of one stored block. Records, clones and backups hold handles as
// shared_ptr; a handle whose store was cleared or freed is orphaned: it reads
// nothing and refuses writes, but stays safe to hold and to drop.
class TMemBlock {
public:
    TMemBlock() = default;
    virtual ~TMemBlock();
    TMemBlock(const TMemBlock&) = delete;
    TMemBlock& operator=(const TMemBlock&) = delete;

    uint32_t Id() const { return FId; }
    // The key of the bytes last written through this handle; invalid before that.
    TBlockKey Key() const;
    // The store that made the handle; nil once orphaned. Only good for comparing.
    TCustomRealloc* Owner() const;
    // Key and Owner together, read under one lock: for walks over every frame
    // of a show, where each lock counts.
    TBlockKey KeyAndOwner(TCustomRealloc*& Store) const;

    // Copies the bytes into Buffer when the store holds exactly Size bytes
    // under the key and they are the bytes the key was made of; returns Size,
    // else 0. A block the store should hold but cannot give back as stored
    // counts as lost from then on (Lost, the lost-blocks hook); what Buffer
    // holds after a failed read is nothing to use.
    virtual int32_t Read(void* Buffer, int32_t Size);
    // The same, for readers that must not go on without the bytes: a failed
    // read raises EBlockLost, EBlockUnread when the block may still be had.
    void ReadExact(void* Buffer, int32_t Size);
    // Bytes were written through the handle, and its store has lost them since.
    bool Lost() const;
    // Returns Size when the bytes are stored (the key follows them), -1 when
    // the store refused them or failed; the key then stays as it was.
    virtual int32_t Write(const void* Data, int32_t Size);
    // A new handle of the same store on the same bytes; no bytes are copied.
    // An orphaned handle clones into an orphaned handle with the same key.
    virtual std::shared_ptr<TMemBlock> Clone();
    // Makes this handle refer to Source's bytes in Source's store.
    void CopyFrom(const TMemBlock* Source);
    // Bytes becomes the Size stored bytes and Size is returned; after a failed
    // read Bytes is empty and 0 is returned.
    int32_t ReadBytes(int32_t Size, std::vector<uint8_t>& Bytes);
    // Where a file holds these bytes, shared with every clone of the handle;
    // a write of other bytes gives the handle a cell of its own.
    const std::shared_ptr<TOriginCell>& OriginCell() const { return FOrigin; }
    TBlockOrigin Origin() const { return FOrigin->Get(); }
    // These bytes are Source's (read back from Source's origin): they share it.
    void ShareOrigin(std::shared_ptr<TOriginCell> Cell)
    {
        if (Cell)
            FOrigin = std::move(Cell);
    }

private:
    friend class TCustomRealloc;
    TBlockRead ReadChecked(void* Buffer, int32_t Size);
    uint32_t FId = 0;
    // Changed only by the thread that holds the handle (CopyFrom, creation).
    std::shared_ptr<TBlockAnchor> FAnchor;
    // Guarded by FAnchor->Lock.
    TBlockKey FKey;
    bool FRegistered = false;
    // Changed only by the thread that holds the handle.
    std::shared_ptr<TOriginCell> FOrigin = std::make_shared<TOriginCell>();
};

using TMemBlockRef = std::shared_ptr<TMemBlock>;

// What one handle holds in this process: itself beside its shared count, and
// its place in its store's registry (a node, and a bucket three times over:
// a rehash holds the old buckets and twice as many new ones).
int64_t BlockHandleHeldBytes();

// What an index of keys (TKeyBuckets) holds for one more key of one slot:
// its node and the slot as the heap gives them, and a bucket three times over.
int64_t KeyIndexEntryBytes();

// What one more block of some bytes costs the store that takes it, besides
// its handle: Held in this process (its entry in the store's index), Kept
// where the store keeps the bytes (this process, or Memhold), each at the
// peak of its lists' growth.
struct TBlockCost {
    int64_t Held = 0;
    int64_t Kept = 0;
};

// The abstract block store. Every public operation takes the store's lock, so
// a second thread may read while the first writes; derived stores implement
// the Do... operations, which run with the lock held.
class TCustomRealloc {
public:
    TCustomRealloc();
    virtual ~TCustomRealloc();
    TCustomRealloc(const TCustomRealloc&) = delete;
    TCustomRealloc& operator=(const TCustomRealloc&) = delete;

    bool Modified();
    void SetModified(bool Value);
    // Stores Size bytes; returns Size, or -1 when the store refuses them or
    // fails (LastError says why). Key receives the content key.
    int32_t Write(const void* Data, int32_t Size, TBlockKey* Key = nullptr);
    // A registered handle of this store; nil when the store makes none.
    TMemBlockRef NewBlock();
    // What the store's next block of Payload bytes would cost it.
    TBlockCost BlockCost(int64_t Payload);
    // What the store's next Blocks blocks, Kept bytes in all as BlockCost
    // counts them and the largest of Largest bytes, take where it keeps them
    // besides each one's BlockCost: the room its layout leaves around them.
    int64_t LayoutCost(int64_t Blocks, int64_t Largest, int64_t Kept);
    // What taking Blocks more blocks, the largest of Largest bytes, makes
    // besides the blocks and their layout: Held in this process (the channel
    // to where they are kept, the copies waiting to go there), Kept where
    // the store keeps them (the helper program it starts for them).
    TBlockCost SideCost(int64_t Blocks, int64_t Largest);
    // Drops every block; handles still held are orphaned.
    void Clear();
    // Drops the blocks no live handle refers to any more: the whole store
    // when none is held, else what the store can give back on its own.
    // Handles still held keep their bytes. True when the store is empty.
    bool ReleaseUnused();
    // Where the store keeps the bytes of Key, -1 when it holds none.
    int32_t Find(const TBlockKey& Key);
    int32_t Read(const TMemBlock& Block, void* Buffer, int32_t Size);
    void Save();
    void FlushPending();
    int64_t TotalSize();

    TBlockKey KeyOf(const void* Data, int32_t Size);
    void SetHashFunc(TBlockHashFunc Func);
    // Why the last refused write or failed operation failed, in the language
    // in force; LastErrorMessage keeps it to be told in the language in
    // force when it is told.
    std::string LastError();
    TLangMessage LastErrorMessage();
    // Live handles in the registry.
    int32_t BlockCount();
    // Whether new handles should come from this store: false while it cannot
    // keep blocks at all (its helper program would not start).
    bool TakesNewBlocks();
    // Looks whether the store still holds what it was given (its helper
    // program may have ended since the last request); blocks found lost are
    // reported through the lost-blocks hook at once.
    void CheckHeld();
    // New bytes are compared with at most this many stored variants of their
    // key; past them they are kept as one more variant, unshared. Equal
    // frames of an honest show share a key with nothing else, while a file
    // made so that all its frames share one key still costs a bounded number
    // of comparisons (and reads of stored bytes) per frame.
    static constexpr size_t MostComparedVariants = 4;
    // Stored blocks that new bytes were compared with since the store was made.
    int64_t Comparisons();

protected:
    virtual bool DoModified() { return FModified; }
    virtual void DoSetModified(bool Value) { FModified = Value; }
    virtual int32_t DoWrite(const void* Data, int32_t Size, TBlockKey& Key);
    virtual TMemBlockRef DoNewBlock() { return nullptr; }
    virtual TBlockCost DoBlockCost(int64_t Payload) { return {0, Payload}; }
    virtual int64_t DoLayoutCost(int64_t, int64_t, int64_t) { return 0; }
    virtual TBlockCost DoSideCost(int64_t, int64_t) { return {}; }
    virtual void DoClear();
    virtual bool DoReleaseUnused();
    virtual int32_t DoFind(const TBlockKey&) { return -1; }
    virtual int32_t DoRead(const TBlockKey&, void*, int32_t) { return 0; }
    virtual void DoSave() {}
    virtual void DoFlushPending() {}
    virtual int64_t DoTotalSize() { return 0; }
    virtual TLangMessage DoLastError() { return FLastError; }
    virtual bool DoTakesNewBlocks() { return true; }
    virtual void DoCheckHeld() {}
    // A read gave other bytes than the key was made of.
    virtual void DoReadMismatch() {}

    // For DoNewBlock: a handle of this store, entered in the registry.
    TMemBlockRef MakeBlock();
    // Whether any registered handle is alive, and the keys they refer to:
    // what a store must keep when it lets go of the rest.
    bool HoldsHandles() const { return !FBlocks.empty(); }
    std::unordered_set<TBlockKey, TBlockKeyHash> HeldKeys() const;
    // Forgets the losses of keys no handle refers to any more: bytes stored
    // under such a key later are new, not lost.
    void ForgetLostExcept(const std::unordered_set<TBlockKey, TBlockKeyHash>& Held)
    {
        std::erase_if(FLost, [&](const TBlockKey& Key) { return Held.count(Key) == 0; });
    }
    // Orphans every registered handle and empties the registry.
    void OrphanBlocks();
    // The store lost its blocks without being asked to (its helper program
    // ended or was replaced): every handle is orphaned, so each reads as lost,
    // and the hook is told when any was held.
    void LoseBlocks();
    // Key's bytes cannot be given back as stored: its handles read as lost.
    void NoteLost(const TBlockKey& Key);
    // DoRead, checked against the key: Whole when Buffer holds the bytes the
    // key was made of.
    TBlockRead ReadChecked(const TBlockKey& Key, void* Buffer, int32_t Size);
    // For DoRead: the read failed on a wait (or a request) that says nothing
    // of whether the block is still held; ReadChecked then answers Failed.
    void ReadNotAnswered() { FReadNotAnswered = true; }
    // The first thing every concrete store's destructor does: no handle can
    // reach the store from then on.
    void DetachHandles();
    TBlockKey DoKeyOf(const void* Data, int32_t Size) const;
    // The variants of a bucket of Variants that new bytes are compared with:
    // the first few, as MostComparedVariants says.
    static size_t ComparedVariants(size_t Variants) { return std::min(Variants, MostComparedVariants); }
    // Each comparison of new bytes with a stored block, for Comparisons.
    void CountComparison() { ++FComparisons; }
    TBlockHashFunc HashFunc() const { return FHashFunc; }
    void SetLastError(TLangMessage Message) { FLastError = std::move(Message); }
    std::mutex& Lock() { return FAnchor->Lock; }

private:
    friend class TMemBlock;
    std::shared_ptr<TBlockAnchor> FAnchor;
    std::unordered_set<TMemBlock*> FBlocks;
    // Keys whose bytes were found missing or other than stored.
    std::unordered_set<TBlockKey, TBlockKeyHash> FLost;
    bool FReadNotAnswered = false;
    bool FModified = false;
    int64_t FComparisons = 0;
    TBlockHashFunc FHashFunc;
    TLangMessage FLastError;
};

// Buckets of one hash and length: one entry per different content, the
// entry's position being the content's Variant.
template <class T>
using TKeyBuckets = std::unordered_map<TBlockKey, std::vector<T>, TBlockKeyHash>;

// An in-process store. Its capacity is 0 bytes: it refuses every new content.
class TMemRealloc : public TCustomRealloc {
public:
    TMemRealloc() = default;
    ~TMemRealloc() override;

protected:
    int32_t DoWrite(const void* Data, int32_t Size, TBlockKey& Key) override;
    TMemBlockRef DoNewBlock() override { return MakeBlock(); }
    void DoClear() override;
    int32_t DoFind(const TBlockKey& Key) override;
    int32_t DoRead(const TBlockKey& Key, void* Buffer, int32_t Size) override;
    int64_t DoTotalSize() override { return FTotal; }

private:
    static constexpr int64_t Capacity = 0;
    TKeyBuckets<std::string> Data;  // key with Variant 0 -> contents
    int64_t FTotal = 0;
};

// A store in one big-table file.
class TBigTableRealloc : public TCustomRealloc {
public:
    // Records collect in memory up to this many bytes before they go to the file.
    static constexpr int64_t DefaultFlushThreshold = 0x10000000;

    TBigTableRealloc();
    ~TBigTableRealloc() override;

    std::string FileName();
    // Opens a fresh, empty table at FileName; whatever file was there is deleted.
    void SetFileName(const std::string& Value);
    void SetFlushThreshold(int64_t Value);
    // Records held in the table.
    int32_t RecordCount();
    // What a block of Payload bytes costs a table, made or not.
    static TBlockCost BlockCostOf(int64_t Payload);
    static int64_t LayoutCostOf(int64_t Blocks, int64_t Largest, int64_t Kept);

protected:
    int32_t DoWrite(const void* Data, int32_t Size, TBlockKey& Key) override;
    TMemBlockRef DoNewBlock() override { return MakeBlock(); }
    TBlockCost DoBlockCost(int64_t Payload) override { return BlockCostOf(Payload); }
    int64_t DoLayoutCost(int64_t Blocks, int64_t Largest, int64_t Kept) override
    {
        return LayoutCostOf(Blocks, Largest, Kept);
    }
    void DoClear() override;
    int32_t DoFind(const TBlockKey& Key) override;
    int32_t DoRead(const TBlockKey& Key, void* Buffer, int32_t Size) override;
    void DoSave() override;
    int64_t DoTotalSize() override { return -1; }

private:
    void OpenTable();
    std::unique_ptr<TSynBigTable> Table;
    TKeyBuckets<int32_t> Index;  // key with Variant 0 -> record IDs
    std::string FFileName;
    int64_t FFlushThreshold = DefaultFlushThreshold;
    // A stored record read back to compare with new bytes of its key; kept,
    // as equal frames come in runs.
    std::vector<uint8_t> FStored;
};

// One block waiting in the batch: its key and a private copy of its bytes.
struct TMapMemBlock {
    TBlockKey Key;
    std::vector<uint8_t> Data;
};

class TMapStoreClient;

// The Memhold store: the bytes live in the Memhold program, which this store
// writes out of its own image into the per-user folder and starts on its first
// write. Writes collect in a batch of BatchCount blocks that travels in one
// request; the store goes on collecting the next batch while Memhold takes
// one in, and takes the answer before its next request. A read fetches
// BatchCount consecutive blocks and serves the next reads from them. Every request waits a bounded time; after repeated failures
// of one kind the old Memhold is terminated, the store is cleared (handles
// are orphaned, so lost blocks read as missing) and a new Memhold starts.
class TMapRealloc : public TCustomRealloc {
public:
    // New content is refused once the total plus 1024 bytes reaches this.
    static constexpr int64_t Limit = 4294967296;
    // Find's answer for a block that still waits in the batch.
    static constexpr int32_t PendingMark = -2;
    // The place of a variant whose bytes were given back; a new variant of
    // the key takes it again.
    static constexpr int32_t FreedMark = -3;
    // The program's file in the per-user folder.
    static constexpr const char* ServerName = MemholdFileName;
    // What a Memhold just started holds of its own, its channel aside: the
    // pages of its program and libraries no other process brought in, its
    // heap and stacks.
    static constexpr int64_t StartBytes = int64_t(8) << 20;

    // TimeOut bounds the single requests, BatchTimeOut a batch write, a clear,
    // Memhold's start and its end.
    explicit TMapRealloc(int32_t TimeOut = 100, int32_t BatchTimeOut = 2000);
    ~TMapRealloc() override;

    // The client end of the channel, for looking at (its index, Memhold's
    // process); requests go through the store.
    TMemMapClent& Client();
    // Where the program is written: ExeDir followed by ServerName.
    std::string ServerFileName();
    void SetTimeOuts(int32_t TimeOut, int32_t BatchTimeOut);
    void SetBatchWrites(bool Value);
    void SetReadAhead(bool Value);
    // Blocks waiting in the batch, or on their way to Memhold.
    int32_t PendingCount();

    // A fresh channel index: 8 upper-case hexadecimal digits.
    static std::string NewNameIndex();
    // The program's image, carried inside this one.
    static std::unique_ptr<TStream> LoadServerImage();

protected:
    int32_t DoWrite(const void* Data, int32_t Size, TBlockKey& Key) override;
    TMemBlockRef DoNewBlock() override { return MakeBlock(); }
    // The entry of its index here, the bytes in Memhold.
    TBlockCost DoBlockCost(int64_t Payload) override;
    int64_t DoLayoutCost(int64_t Blocks, int64_t Largest, int64_t Kept) override;
    // The channel's growth, both processes mapping it; the copies of blocks
    // in the batch, on their way and read ahead; Memhold's start (its
    // program written out of this one's image, and what it holds itself).
    TBlockCost DoSideCost(int64_t Blocks, int64_t Largest) override;
    void DoClear() override;
    // Gives back to Memhold every block no live handle refers to: the
    // frames of a show let go while another one is held, and those of a
    // read that was never applied.
    bool DoReleaseUnused() override;
    int32_t DoFind(const TBlockKey& Key) override;
    int32_t DoRead(const TBlockKey& Key, void* Buffer, int32_t Size) override;
    void DoFlushPending() override
    {
        FlushBatch();
        Settle();
    }
    // Acknowledged, or on their way to Memhold.
    int64_t DoTotalSize() override { return SentSize(); }
    bool DoTakesNewBlocks() override { return !FStartFailed && !FNoRoom; }
    void DoCheckHeld() override;
    void DoReadMismatch() override;

    // The bytes sent to Memhold and acknowledged.
    int64_t Total = 0;

private:
    // The map a block of Size bytes asks the channel for, before the
    // channel rounds it up.
    int64_t MapSizeFor(int64_t Size) const;
    void StartServer();
    void InstallServer();
    // Connects to a Memhold that has come up since; true when one is there.
    bool ConnectServer();
    // The batch layout's size of the blocks not sent yet.
    int64_t PendingSize() const;
    int64_t SentSize() const;
    // Sends the next batch and returns without its answer.
    void FlushBatch();
    // Takes the answer of the batch on its way, if there is one.
    void Settle();
    // The bytes of Memhold block P, Size bytes long, from the read-ahead or
    // fetched with it; nullptr when they cannot be had.
    const std::vector<uint8_t>* FetchBlock(int32_t P, int32_t Size);
    void FillReadCache(int32_t P, TStream& Stream);
    const std::vector<uint8_t>* ReadCached(int32_t P) const;
    // Whether Key's bytes equal Data; false when they cannot be read.
    bool SameAsStored(int32_t Position, const TBlockKey& Key, const void* Data, int32_t Size);
    void CountFailure(int32_t& Counter);
    // Drops every block and handle of this store; Lost: not asked for, the
    // blocks were lost (LoseBlocks).
    void DropBlocks(bool Lost);
    // The Memhold that held the blocks has gone or can no longer be trusted:
    // its blocks are lost, and the next write starts a new one.
    void LoseServer();
    // Ends the old Memhold for sure and starts a new one on an empty store.
    void Restart();
    int32_t* PositionOf(const TBlockKey& Key);
    // Asks Memhold to let go of the positions in FUnfreed.
    void SendFrees();
    // Byte arrays of blocks that have gone to Memhold or left the read-ahead,
    // kept for the next ones: their memory is already there, where a new
    // array of a large block would start on fresh pages every time.
    std::vector<uint8_t> TakeBuffer();
    void KeepBuffer(std::vector<uint8_t>&& Buffer);

    std::unique_ptr<TMapStoreClient> FClient;
    TKeyBuckets<int32_t> Index;  // key with Variant 0 -> position per Variant
    std::string ExeDir;
    bool BatchWrites = true;
    bool ReadAhead = true;
    int32_t BatchCount = 5;
    std::deque<TMapMemBlock> Pending;
    // The first FInFlight blocks of Pending travel to Memhold now; they stay
    // readable from there until the answer gives them their positions.
    int32_t FInFlight = 0;
    std::unordered_map<int32_t, std::vector<uint8_t>> ReadCache;
    std::vector<std::vector<uint8_t>> SpareBuffers;
    int32_t WriteFailures = 0;
    int32_t MaxFailures = 3;
    // Memhold positions (and their lengths) of blocks let go whose free
    // request has not been answered yet; tried again at the next release.
    std::vector<std::pair<int32_t, int32_t>> FUnfreed;
    // Counts the times the store lost its blocks, so an operation can tell
    // that a restart happened under it.
    uint32_t FGeneration = 0;
    // The hash every store starts with; while it is in use, a block's private
    // copy is made in the same pass that hashes it.
    TBlockHashFunc FPlainHash = nullptr;
    // Memhold could not be installed or started: new blocks belong elsewhere.
    bool FStartFailed = false;
    // The client found the Memhold it started: one found after that one has
    // gone holds none of our blocks.
    bool FFound = false;
    // The shared memory had no room for a map large enough for a block: new
    // blocks belong elsewhere, those stored stay with Memhold.
    bool FNoRoom = false;
};

// The global store: hands each new handle to the Memhold store while that one
// takes blocks, else to the big-table store over a temporary file.
class TReallocEx : public TCustomRealloc {
public:
    // Memhold takes blocks while its total plus this margin stays under 4 GiB.
    static constexpr int64_t MapStoreLimit = 4294967296;

    TReallocEx();
    ~TReallocEx() override;

    std::string TempFileName();
    // An empty value picks a fresh file name in the per-user folder.
    void SetTempFileName(const std::string& Value);
    // Whether blocks may go to Memhold: a 64-bit host, unless
    // GLIMORA_BLOCK_STORE=bigtable asks for the big-table file.
    bool Is64() const { return FIs64; }
    // Puts another store in the Memhold store's place (one with other waits,
    // or a stand-in); the one there is freed, which closes its Memhold.
    void SetMapStore(std::unique_ptr<TCustomRealloc> Store);
    void SetFlushThreshold(int64_t Value);
    bool HasBigTable();
    // Bytes of new blocks that Memhold, a process of its own, may still
    // take; 0 when new blocks stay with this one (the big-table file, or a
    // store put in Memhold's place).
    int64_t MemholdRoom();
    // While set, new handles come from the big-table file even where
    // Memhold takes blocks: what comes back while Memhold keeps ending is
    // kept where Memhold's end cannot take it.
    void SetNewBlocksToFile(bool Value);

protected:
    bool DoModified() override;
    void DoSetModified(bool Value) override;
    TMemBlockRef DoNewBlock() override;
    void DoClear() override;
    bool DoReleaseUnused() override;
    void DoSave() override;
    void DoFlushPending() override;
    void DoCheckHeld() override;
    // The reason an inner store gave last, else its own.
    TLangMessage DoLastError() override;
    // The cost in the store the next handle comes from.
    TBlockCost DoBlockCost(int64_t Payload) override;
    int64_t DoLayoutCost(int64_t Blocks, int64_t Largest, int64_t Kept) override;
    TBlockCost DoSideCost(int64_t Blocks, int64_t Largest) override;

private:
    // Whether the next handle comes from the Memhold store.
    bool MapTakesNewBlocks();

    std::unique_ptr<TBigTableRealloc> BigTable;
    std::unique_ptr<TMemRealloc> MemStore;
    std::unique_ptr<TCustomRealloc> MapStore;
    std::string FTempFileName;
    bool FIs64 = false;
    bool FNewBlocksToFile = false;
    int64_t FFlushThreshold = TBigTableRealloc::DefaultFlushThreshold;
};

// True on a 64-bit host.
bool IsWindows64();

// The one global store, made on first use.
TReallocEx& GetBlockStore();
void ClearBlockStore();
// What a show that let go of its frames calls: the frames another show, an
// undo history or the clipboard still holds stay readable.
void ReleaseUnusedBlocks();
// While one lives, ReleaseUnusedBlocks on this thread only notes that frames
// were let go, and Release makes the one pass over every held block that
// gives them back: a step that lets go of a show in parts (its editors, its
// history, its layers) costs that pass once. Left without Release (a
// failure on the way), the next release gives them back.
class TReleaseOnce {
public:
    TReleaseOnce();
    ~TReleaseOnce();
    TReleaseOnce(const TReleaseOnce&) = delete;
    TReleaseOnce& operator=(const TReleaseOnce&) = delete;
    void Release();

private:
    bool FOuter;
};
bool BlockStoreModified();
void ClearBlockStoreModified();
void FlushFrameBlocks();
// CheckHeld of the global store, when there is one: the window's timer calls
// it, so a lost Memhold is told at once rather than at the next save.
void CheckBlockStore();
// The unit's finalisation (also run at program end): frees the global store,
// which deletes its temporary file.
void FinalizeBlockStore();

}  // namespace glimora
