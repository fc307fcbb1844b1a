/*
 * Keeps byte blocks deduplicated by content in interchangeable stores and hands out TMemBlock
 * handles that refer to them by key (hash, size, variant). Each store owns a shared anchor holding
 * a mutex and a back pointer. Handles keep that anchor and put their addresses in the store's
 * FBlocks set, so a store that is destroyed or loses its data can cut every handle off under the
 * same lock, after which the handles report Lost. TCustomRealloc runs each virtual Do* step under
 * the store's lock and turns exceptions into a last-error message. TMemRealloc keeps bytes in a
 * map of strings and TBigTableRealloc keeps them in a big-table file. TReallocEx sends new blocks
 * to a map store while it has room and otherwise to a big table it creates on first need, and one
 * process-wide TReallocEx is made on first use and torn down at exit.
 */
#include "data/block_store/ReallocUtils.h"

#include "platform/MemoryStatus.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "data/codecs/BlockCodecs.h"
#include "data/block_store/KvBigTable.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

namespace glimora {

// --------------------------------------------------------- handle counter

namespace {

// Source of handle ids. It is incremented before use, so the first id is 1, and TReallocEx sets it
// back to 0 when it is cleared or destroyed.
std::atomic<uint32_t> BlockCounter{0};

// Used for keys until SetHashFunc installs another; SetHashFunc falls back to it when given null.
uint64_t DefaultBlockHash(const void* Data, int32_t Size) { return BlockHashCrc64(0, Data, Size); }

std::mutex LostHookLock;
// The single process-wide callback told when held blocks are lost; it is guarded by LostHookLock.
TBlocksLostHook LostHook;

// NoteLost reaches this while a store lock is held, so the hook runs under that lock as well.
void ReportBlocksLost()
{
    // Called under the lock: whoever takes the hook away (a window about to
    // be destroyed) waits until a call on another thread has left it.
    std::lock_guard guard(LostHookLock);
    if (LostHook)
        LostHook();
}

}  // namespace

// Pre-increment, so the counter is never handed out as 0 until it wraps after 2^32 ids.
uint32_t NextBlockId() { return ++BlockCounter; }

// An empty Hook turns reporting off; because this takes LostHookLock, it waits for any report in
// progress to finish.
void SetBlocksLostHook(TBlocksLostHook Hook)
{
    std::lock_guard guard(LostHookLock);
    LostHook = std::move(Hook);
}

// ----------------------------------------------------------------- TMemBlock

TMemBlock::~TMemBlock()
{
    // A handle without an anchor was never registered, or was detached in CopyFrom, so there is
    // nothing to take out of a set.
    if (!FAnchor)
        return;
    std::lock_guard guard(FAnchor->Lock);
    // The erase happens under the anchor lock, so OrphanBlocks on another thread never walks a
    // pointer to a handle being destroyed; an orphaned handle is already out of the set.
    if (FRegistered && FAnchor->Store != nullptr)
        FAnchor->Store->FBlocks.erase(this);
}

// The lock is needed because Write and CopyFrom change FKey under it.
TBlockKey TMemBlock::Key() const
{
    if (!FAnchor)
        return FKey;
    std::lock_guard guard(FAnchor->Lock);
    return FKey;
}

TCustomRealloc* TMemBlock::Owner() const
{
    if (!FAnchor)
        return nullptr;
    std::lock_guard guard(FAnchor->Lock);
    // A detached handle reports no owner even when its anchor still points at a live store.
    return FRegistered ? FAnchor->Store : nullptr;
}

// Gives the key and the owner from one locked moment, so the two cannot disagree.
TBlockKey TMemBlock::KeyAndOwner(TCustomRealloc*& Store) const
{
    Store = nullptr;
    if (!FAnchor)
        return FKey;
    std::lock_guard guard(FAnchor->Lock);
    if (FRegistered)
        Store = FAnchor->Store;
    return FKey;
}

TBlockRead TMemBlock::ReadChecked(void* Buffer, int32_t Size)
{
    auto anchor = FAnchor;
    // Returns Whole, Failed (may succeed later) or Lost (the bytes are gone).
    if (!anchor || Size < 0)
        return TBlockRead::Lost;
    std::lock_guard guard(anchor->Lock);
    // An orphaned handle, a destroyed store, or a key that was never written all count as lost.
    if (!FRegistered || anchor->Store == nullptr || !FKey.Valid())
        return TBlockRead::Lost;
    const TBlockRead read = anchor->Store->ReadChecked(FKey, Buffer, Size);
    // A store that lost everything under the read has let go of the handle.
    if (!FRegistered || anchor->Store == nullptr)
        return read == TBlockRead::Whole ? read : TBlockRead::Lost;
    // NoteLost adds the key to the store's FLost set and reports through the hook only the first
    // time that key is added.
    if (read == TBlockRead::Lost)
        anchor->Store->NoteLost(FKey);
    return read;
}

// A Size of 0 returns 0 whether or not the read succeeded.
int32_t TMemBlock::Read(void* Buffer, int32_t Size) { return ReadChecked(Buffer, Size) == TBlockRead::Whole ? Size : 0; }

// Returns only after a whole read. A passing failure throws EBlockUnread, and gone data throws
// EBlockLost.
void TMemBlock::ReadExact(void* Buffer, int32_t Size)
{
    switch (ReadChecked(Buffer, Size)) {
    case TBlockRead::Whole:
        return;
    case TBlockRead::Failed:
        throw EBlockUnread(SBlockUnread, "The stored data of a frame (%d bytes) could not be read just now", {Size});
    // Lost leaves the switch and reaches the throw below, as any value not listed here would.
    case TBlockRead::Lost:
        break;
    }
    throw EBlockLost(SBlockLost, "The stored data of a frame (%d bytes) was lost and cannot be read", {Size});
}

bool TMemBlock::Lost() const
{
    auto anchor = FAnchor;
    // Without an anchor, a valid key means the bytes once existed but can no longer be reached.
    if (!anchor)
        return FKey.Valid();  // the clone of a handle its store had let go
    std::lock_guard guard(anchor->Lock);
    // An invalid key means nothing was ever stored, so there is nothing to lose.
    if (!FKey.Valid())
        return false;
    if (!FRegistered || anchor->Store == nullptr)
        return true;
    // A registered handle is lost only when a failed read has noted its key and no whole read has
    // erased it since.
    return anchor->Store->FLost.count(FKey) > 0;
}

int32_t TMemBlock::Write(const void* Data, int32_t Size)
{
    auto anchor = FAnchor;
    // Returns Size on success. It returns -1 for a detached handle, bad arguments, or a store that
    // refuses or throws; a thrown message becomes the store's last error.
    if (!anchor || Size < 0 || (Data == nullptr && Size > 0))
        return -1;
    std::lock_guard guard(anchor->Lock);
    if (!FRegistered || anchor->Store == nullptr)
        return -1;
    // DoWrite fills this key; FKey changes only on success, so a failed write leaves the handle on
    // its old block.
    TBlockKey key;
    int32_t result;
    try {
        result = anchor->Store->DoWrite(Data, Size, key);
    } catch (const std::exception& e) {
        anchor->Store->SetLastError(ExceptionMessage(e));
        result = -1;
    }
    if (result >= 0) {
        // Other bytes than the file holds: no file holds them yet.
        if (!(key.Hash == FKey.Hash && key.Size == FKey.Size && key.Variant == FKey.Variant))
            FOrigin = std::make_shared<TOriginCell>();
        FKey = key;
    }
    return result;
}

// A live handle is cloned through MakeBlock, registered with the same store and sharing its key
// and origin cell. Otherwise the clone is an unregistered copy with a fresh id that carries the
// key, so Lost reports it as lost.
TMemBlockRef TMemBlock::Clone()
{
    auto anchor = FAnchor;
    if (anchor) {
        std::lock_guard guard(anchor->Lock);
        if (FRegistered && anchor->Store != nullptr) {
            TMemBlockRef clone = anchor->Store->MakeBlock();
            clone->FKey = FKey;
            clone->FOrigin = FOrigin;
            return clone;
        }
    }
    auto clone = std::make_shared<TMemBlock>();
    clone->FId = NextBlockId();
    // Key() locks on its own; any lock taken above has been released by its scope end.
    clone->FKey = Key();
    clone->FOrigin = FOrigin;
    return clone;
}

// Makes this handle refer to Source's block, store and origin cell, moving its registration from
// one store's set to the other when they differ.
void TMemBlock::CopyFrom(const TMemBlock* Source)
{
    if (Source == nullptr || Source == this)
        return;
    auto oldAnchor = FAnchor;
    auto newAnchor = Source->FAnchor;
    std::unique_lock<std::mutex> lockOld, lockNew;
    // Two distinct anchors are locked together through std::lock, so two threads copying in
    // opposite directions cannot deadlock.
    if (oldAnchor && newAnchor && oldAnchor != newAnchor) {
        lockOld = std::unique_lock(oldAnchor->Lock, std::defer_lock);
        lockNew = std::unique_lock(newAnchor->Lock, std::defer_lock);
        std::lock(lockOld, lockNew);
    } else if (oldAnchor) {
        lockOld = std::unique_lock(oldAnchor->Lock);
    } else if (newAnchor) {
        lockNew = std::unique_lock(newAnchor->Lock);
    }
    const TBlockKey key = Source->FKey;
    FOrigin = Source->FOrigin;
    const bool sourceLive = newAnchor && Source->FRegistered && newAnchor->Store != nullptr;
    // Same anchor and same registration state, for example both registered to one store or both
    // detached: only the key needs changing.
    if (oldAnchor == newAnchor && FRegistered == sourceLive) {
        FKey = key;
        return;
    }
    if (sourceLive)
        newAnchor->Store->FBlocks.reserve(newAnchor->Store->FBlocks.size() + 1);  // may raise; nothing changed yet
    // Take this handle out of its old store before joining the new one; FRegistered is cleared
    // even when the old store is already gone.
    if (FRegistered && oldAnchor->Store != nullptr)
        oldAnchor->Store->FBlocks.erase(this);
    FRegistered = false;
    FKey = key;
    if (sourceLive) {
        newAnchor->Store->FBlocks.insert(this);
        FRegistered = true;
        FAnchor = newAnchor;
    } else {
        // Source is detached, so this handle becomes anchorless with Source's key and then reports
        // Lost whenever that key is valid.
        FAnchor = nullptr;
    }
}

int32_t TMemBlock::ReadBytes(int32_t Size, std::vector<uint8_t>& Bytes)
{
    // On any failure, and for Size 0 or less, Bytes is left empty and 0 is returned; otherwise
    // Bytes holds exactly Size bytes.
    Bytes.resize(size_t(std::max(Size, 0)));
    if (Size > 0 && Read(Bytes.data(), Size) == Size)
        return Size;
    Bytes.clear();
    return 0;
}

// ------------------------------------------------------------ TCustomRealloc

TCustomRealloc::TCustomRealloc() : FAnchor(std::make_shared<TBlockAnchor>()), FHashFunc(DefaultBlockHash)
{
    // Handles reach the store only through this back pointer. DetachHandles sets it to null, so
    // handles that outlive the store see it as gone.
    FAnchor->Store = this;
}

// The derived stores shown call DetachHandles first in their own destructors, so handles are cut
// off before derived data is destroyed; this call then finds an empty set.
TCustomRealloc::~TCustomRealloc() { DetachHandles(); }

void TCustomRealloc::DetachHandles()
{
    // Handles keep the anchor through shared ownership, so the mutex stays alive after the store
    // is gone.
    std::lock_guard guard(FAnchor->Lock);
    OrphanBlocks();
    FAnchor->Store = nullptr;
}

// The caller holds the lock. Each handle is marked unregistered, so it stops reading through the
// store and its destructor skips the erase. Lost keys are forgotten too, and the hook is not
// called.
void TCustomRealloc::OrphanBlocks()
{
    for (TMemBlock* block : FBlocks)
        block->FRegistered = false;
    FBlocks.clear();
    FLost.clear();
}

void TCustomRealloc::LoseBlocks()
{
    // The hook is called only if at least one handle was held.
    const bool held = !FBlocks.empty();
    OrphanBlocks();
    if (held)
        ReportBlocksLost();
}

void TCustomRealloc::NoteLost(const TBlockKey& Key)
{
    // FLost is a set, so noting a key again reports nothing until a whole read erases it.
    if (FLost.insert(Key).second)
        ReportBlocksLost();
}

TBlockRead TCustomRealloc::ReadChecked(const TBlockKey& Key, void* Buffer, int32_t Size)
{
    // Another length is the caller's mistake, not a loss.
    if (Size != Key.Size)
        return TBlockRead::Failed;
    // Only evidence that the block is gone (its store says so, or gives other
    // bytes) counts as a loss: a wait cut short while Memhold is slow must
    // never have good frames offered for replacement.
    FReadNotAnswered = false;
    int32_t n = 0;
    try {
        n = DoRead(Key, Buffer, Size);
    } catch (const std::exception& e) {
        SetLastError(ExceptionMessage(e));
        return TBlockRead::Failed;
    }
    if (n != Size)
        return std::exchange(FReadNotAnswered, false) ? TBlockRead::Failed : TBlockRead::Lost;
    // Bytes that are not the ones the key was made of are never handed on:
    // after a restart or a lost map a position may hold another block.
    if (FHashFunc(Buffer, Size) != Key.Hash) {
        // Lets the concrete store react to a hash mismatch before the read is reported Lost.
        DoReadMismatch();
        return TBlockRead::Lost;
    }
    // A block given back whole after a request that failed on the way (a
    // wait cut short) is not lost.
    if (!FLost.empty())
        FLost.erase(Key);
    return TBlockRead::Whole;
}

void TCustomRealloc::CheckHeld()
{
    // This and the public methods below take the store lock and forward to their Do* counterparts,
    // so derived stores write Do* with the lock already held.
    std::lock_guard guard(Lock());
    DoCheckHeld();
}

bool TCustomRealloc::Modified()
{
    std::lock_guard guard(Lock());
    return DoModified();
}

void TCustomRealloc::SetModified(bool Value)
{
    std::lock_guard guard(Lock());
    DoSetModified(Value);
}

int32_t TCustomRealloc::Write(const void* Data, int32_t Size, TBlockKey* Key)
{
    // Like TMemBlock::Write but with no handle. The key is copied out only on success and only
    // when Key is non-null.
    if (Size < 0 || (Data == nullptr && Size > 0))
        return -1;
    std::lock_guard guard(Lock());
    TBlockKey key;
    int32_t result;
    try {
        result = DoWrite(Data, Size, key);
    } catch (const std::exception& e) {
        SetLastError(ExceptionMessage(e));
        result = -1;
    }
    if (Key != nullptr && result >= 0)
        *Key = key;
    return result;
}

TMemBlockRef TCustomRealloc::NewBlock()
{
    std::lock_guard guard(Lock());
    return DoNewBlock();
}

void TCustomRealloc::Clear()
{
    std::lock_guard guard(Lock());
    DoClear();
}

bool TCustomRealloc::ReleaseUnused()
{
    std::lock_guard guard(Lock());
    return DoReleaseUnused();
}

int32_t TCustomRealloc::Find(const TBlockKey& Key)
{
    std::lock_guard guard(Lock());
    return DoFind(Key);
}

int32_t TCustomRealloc::Read(const TMemBlock& Block, void* Buffer, int32_t Size)
{
    // Key() takes and releases the handle's anchor lock before the store lock is taken.
    TBlockKey key = Block.Key();
    if (!key.Valid() || Size < 0)
        return 0;
    std::lock_guard guard(Lock());
    const TBlockRead read = ReadChecked(key, Buffer, Size);
    if (read == TBlockRead::Whole)
        return Size;
    // The loss is noted only for a handle registered with this very store, so a key from another
    // store is never marked lost here.
    if (read == TBlockRead::Lost && Block.FRegistered && Block.FAnchor == FAnchor)
        NoteLost(key);
    return 0;
}

void TCustomRealloc::Save()
{
    std::lock_guard guard(Lock());
    DoSave();
}

void TCustomRealloc::FlushPending()
{
    std::lock_guard guard(Lock());
    DoFlushPending();
}

int64_t TCustomRealloc::TotalSize()
{
    std::lock_guard guard(Lock());
    return DoTotalSize();
}

TBlockKey TCustomRealloc::KeyOf(const void* Data, int32_t Size)
{
    std::lock_guard guard(Lock());
    return DoKeyOf(Data, Size);
}

// Variant stays at its default; DoWrite sets it after comparing stored blocks with the same hash
// and size.
TBlockKey TCustomRealloc::DoKeyOf(const void* Data, int32_t Size) const
{
    TBlockKey key;
    key.Hash = FHashFunc(Data, Size);
    key.Size = Size;
    return key;
}

void TCustomRealloc::SetHashFunc(TBlockHashFunc Func)
{
    std::lock_guard guard(Lock());
    // Keys made with the old hash no longer match on read, so ReadChecked reports their blocks as
    // Lost.
    FHashFunc = Func != nullptr ? Func : DefaultBlockHash;
}

std::string TCustomRealloc::LastError() { return LastErrorMessage().Text(); }

TLangMessage TCustomRealloc::LastErrorMessage()
{
    std::lock_guard guard(Lock());
    return DoLastError();
}

int64_t TCustomRealloc::Comparisons()
{
    std::lock_guard guard(Lock());
    return FComparisons;
}

int32_t TCustomRealloc::BlockCount()
{
    std::lock_guard guard(Lock());
    return int32_t(FBlocks.size());
}

bool TCustomRealloc::TakesNewBlocks()
{
    std::lock_guard guard(Lock());
    return DoTakesNewBlocks();
}

// Base store: it keeps nothing, so every write fails with -1.
int32_t TCustomRealloc::DoWrite(const void*, int32_t, TBlockKey&)
{
    // A store that keeps nothing must not claim to have stored the bytes.
    SetLastError(std::string("This store keeps no blocks"));
    return -1;
}

void TCustomRealloc::DoClear() { OrphanBlocks(); }

bool TCustomRealloc::DoReleaseUnused()
{
    // Records are shared by content; a store that cannot give single records
    // back (the big table shrinks only when it is rewritten) is emptied once
    // no handle needs any of it. The Memhold store gives back each block no
    // handle refers to.
    if (!FBlocks.empty())
        return false;
    // Returns true only when the store was actually emptied.
    DoClear();
    return true;
}

// The caller holds the lock. Several handles sharing one block give one key, and handles with
// invalid keys are left out.
std::unordered_set<TBlockKey, TBlockKeyHash> TCustomRealloc::HeldKeys() const
{
    std::unordered_set<TBlockKey, TBlockKeyHash> keys;
    keys.reserve(FBlocks.size());
    for (const TMemBlock* block : FBlocks)
        if (block->FKey.Valid())
            keys.insert(block->FKey);
    return keys;
}

namespace {

// An allocator that notes the size of the single objects a container asks it
// for (a hash table's nodes), so that a node's size is the library's own.
template <class T>
struct TNodeSizeProbe {
    using value_type = T;
    explicit TNodeSizeProbe(size_t* Largest) : Largest(Largest) {}
    template <class U>
    TNodeSizeProbe(const TNodeSizeProbe<U>& Other) : Largest(Other.Largest)
    {
    }
    // A request for one object is taken as a node; Largest keeps the biggest sizeof(T) seen over
    // all rebound types.
    T* allocate(size_t N)
    {
        if (N == 1)
            *Largest = std::max(*Largest, sizeof(T));
        return std::allocator<T>().allocate(N);
    }
    void deallocate(T* P, size_t N) { std::allocator<T>().deallocate(P, N); }
    template <class U>
    bool operator==(const TNodeSizeProbe<U>&) const
    {
        // All probes compare equal, so the container may free memory through any copy.
        return true;
    }
    size_t* Largest;
};

// The size of one node of a hash table of Value, as the library makes it.
template <template <class...> class Table, class Value, class... Rest>
int64_t HashNodeBytes(const Value& Sample)
{
    size_t largest = 0;
    using TAlloc = TNodeSizeProbe<Value>;
    // With one bucket and one inserted Sample, the node is allocated through the rebound probe.
    Table<Rest..., TAlloc> probe(1, TAlloc(&largest));
    probe.insert(Sample);
    return int64_t(largest);
}

// A rehash holds the old buckets and twice as many new ones, a pointer each.
constexpr int64_t kBucketBytesAtPeak = 3 * int64_t(sizeof(void*));

}  // namespace

// Heap bytes one registered handle holds: the make_shared block with the handle, its own origin
// cell, its registry node, and the rehash peak. Each heap piece is passed through HeapBytes.
int64_t BlockHandleHeldBytes()
{
    // make_shared puts the handle behind its counts: a vtable and two counters.
    constexpr int64_t counted = int64_t(sizeof(TMemBlock)) + int64_t(sizeof(void*)) + 8;
    // A node of the registry holds its next pointer and the handle's address.
    static const int64_t node = HashNodeBytes<std::unordered_set, TMemBlock*, TMemBlock*, std::hash<TMemBlock*>,
                                              std::equal_to<TMemBlock*>>(nullptr);
    // Every handle starts with a cell of its own telling where a file holds
    // its bytes, made the same way.
    constexpr int64_t origin = int64_t(sizeof(TOriginCell)) + int64_t(sizeof(void*)) + 8;
    return HeapBytes(counted) + HeapBytes(origin) + HeapBytes(node) + kBucketBytesAtPeak;
}

// Heap bytes one key adds to the big table's index: the map node, the separate block of its first
// int32 slot, and the rehash peak.
int64_t KeyIndexEntryBytes()
{
    using TEntry = TKeyBuckets<int32_t>::value_type;
    static const int64_t node =
        HashNodeBytes<std::unordered_map, TEntry, TBlockKey, std::vector<int32_t>, TBlockKeyHash,
                      std::equal_to<TBlockKey>>(TEntry{});
    // A key's slots are reserved one at a time, so its first is a heap block
    // of its own.
    return HeapBytes(node) + HeapBytes(int64_t(sizeof(int32_t))) + kBucketBytesAtPeak;
}

TBlockCost TCustomRealloc::BlockCost(int64_t Payload)
{
    std::lock_guard guard(Lock());
    return DoBlockCost(Payload);
}

int64_t TCustomRealloc::LayoutCost(int64_t Blocks, int64_t Largest, int64_t Kept)
{
    std::lock_guard guard(Lock());
    return DoLayoutCost(Blocks, Largest, Kept);
}

TBlockCost TCustomRealloc::SideCost(int64_t Blocks, int64_t Largest)
{
    std::lock_guard guard(Lock());
    return DoSideCost(Blocks, Largest);
}

// The caller holds the anchor lock, as Clone does. The insert comes before FAnchor is set, so if
// it throws, the handle's destructor sees no anchor and does nothing.
TMemBlockRef TCustomRealloc::MakeBlock()
{
    auto block = std::make_shared<TMemBlock>();
    block->FId = NextBlockId();
    FBlocks.insert(block.get());  // may raise; the handle is not registered yet and drops quietly
    block->FAnchor = FAnchor;
    block->FRegistered = true;
    return block;
}

// --------------------------------------------------------------- TMemRealloc

namespace {

// Maps keep all variants of one hash and size under Variant 0. For example, key {h, 10, 2} looks
// up {h, 10, 0} and takes entry 2.
TBlockKey BucketOf(TBlockKey Key)
{
    Key.Variant = 0;
    return Key;
}

bool SameBytes(const std::string& Stored, const void* Data, int32_t Size)
{
    return int64_t(Stored.size()) == Size && (Size == 0 || std::memcmp(Stored.data(), Data, size_t(Size)) == 0);
}

}  // namespace

TMemRealloc::~TMemRealloc() { DetachHandles(); }

// Compares the bytes with up to ComparedVariants(n) stored blocks of the same hash and size; a
// match returns that variant without storing anything. Otherwise the bytes are appended, and their
// variant is the bucket's earlier size, so two different 10-byte blocks with one hash become
// variants 0 and 1.
int32_t TMemRealloc::DoWrite(const void* Data, int32_t Size, TBlockKey& Key)
{
    Key = DoKeyOf(Data, Size);
    auto it = this->Data.find(Key);
    if (it != this->Data.end())
        for (size_t v = 0; v < ComparedVariants(it->second.size()); ++v) {
            CountComparison();
            if (SameBytes(it->second[v], Data, Size)) {
                Key.Variant = uint32_t(v);
                return Size;
            }
        }
    // The room test keeps a 1024-byte margin under Capacity, measured on the running total before
    // this block.
    if (!(FTotal + 1024 < Capacity)) {
        SetLastError(TLangMessage(SMemoryStoreFull, "The program's memory for frames is full"));
        return -1;
    }
    auto& bucket = this->Data[Key];
    Key.Variant = uint32_t(bucket.size());
    bucket.emplace_back(static_cast<const char*>(Data), size_t(Size));
    FTotal += Size;
    DoSetModified(true);
    return Size;
}

void TMemRealloc::DoClear()
{
    TCustomRealloc::DoClear();
    Data.clear();
    FTotal = 0;
    DoSetModified(false);
}

int32_t TMemRealloc::DoFind(const TBlockKey& Key)
{
    auto it = Data.find(BucketOf(Key));
    // The memory store has no record ids, so 0 means present and -1 absent.
    return it != Data.end() && Key.Variant < it->second.size() ? 0 : -1;
}

int32_t TMemRealloc::DoRead(const TBlockKey& Key, void* Buffer, int32_t Size)
{
    auto it = Data.find(BucketOf(Key));
    // A missing entry or a length mismatch returns 0, which ReadChecked treats as Lost.
    if (it == Data.end() || Key.Variant >= it->second.size())
        return 0;
    const std::string& bytes = it->second[Key.Variant];
    if (int64_t(bytes.size()) != Size)
        return 0;
    if (Size > 0)
        std::memcpy(Buffer, bytes.data(), size_t(Size));
    return Size;
}

// ---------------------------------------------------------- TBigTableRealloc

TBigTableRealloc::TBigTableRealloc() = default;

TBigTableRealloc::~TBigTableRealloc()
{
    DetachHandles();
    Table.reset();
}

std::string TBigTableRealloc::FileName()
{
    std::lock_guard guard(Lock());
    return FFileName;
}

void TBigTableRealloc::SetFileName(const std::string& Value)
{
    std::lock_guard guard(Lock());
    // Naming the same file while the table is open changes nothing. Otherwise handles are orphaned
    // without a hook call, the table and index are dropped, and a fresh table is opened.
    if (Value == FFileName && Table)
        return;
    // The records of the old file are gone with it: handles that referred to
    // them must not find other bytes under the same record IDs.
    OrphanBlocks();
    FFileName = Value;
    Table.reset();
    Index.clear();
    OpenTable();
}

void TBigTableRealloc::OpenTable()
{
    // An empty name leaves Table null, so DoWrite fails with the no-file error.
    if (FFileName.empty())
        return;
    // A file left at this path by someone else would make the table unusable
    // or hand out stale records: the table always starts empty.
    DeleteFile(FFileName);
    Table = std::make_unique<TSynBigTable>(FFileName, 0);
    Table->SetFlushThreshold(FFlushThreshold);
    // A table that failed to open is kept; its message becomes this store's last error.
    if (!Table->IsOpen())
        SetLastError(Table->LastErrorMessage());
}

void TBigTableRealloc::SetFlushThreshold(int64_t Value)
{
    std::lock_guard guard(Lock());
    FFlushThreshold = Value;
    if (Table)
        Table->SetFlushThreshold(Value);
}

int32_t TBigTableRealloc::RecordCount()
{
    std::lock_guard guard(Lock());
    return Table ? Table->RecordCount() : 0;
}

TBlockCost TBigTableRealloc::BlockCostOf(int64_t Payload)
{
    // Returns the index entry in memory plus the table's own record bytes for Payload.
    return {KeyIndexEntryBytes(), TSynBigTable::RecordBytes(Payload)};
}

int64_t TBigTableRealloc::LayoutCostOf(int64_t Blocks, int64_t Largest, int64_t Kept)
{
    return TSynBigTable::LayoutBytes(Blocks, Largest, Kept);
}

// Uses the same deduplication as the memory store, but buckets hold record ids of the table.
int32_t TBigTableRealloc::DoWrite(const void* Data, int32_t Size, TBlockKey& Key)
{
    Key = DoKeyOf(Data, Size);
    if (!Table) {
        SetLastError(TLangMessage(SBlockStoreNoFile, "The program has no file to keep frames in"));
        return -1;
    }
    auto it = Index.find(Key);
    if (it != Index.end()) {
        for (size_t v = 0; v < ComparedVariants(it->second.size()); ++v) {
            // A record still in memory is compared where it lies; one in the
            // file is read back first.
            CountComparison();
            const int32_t id = it->second[v];
            // For a Size of 0 nothing is fetched and memcmp is skipped, so the first variant
            // matches.
            const uint8_t* stored = Size > 0 ? Table->InMemoryBytes(id, Size) : nullptr;
            if (stored == nullptr) {
                FStored.resize(size_t(Size));
                // A candidate that cannot be read back is skipped, so the same bytes may be added
                // again as a new variant.
                if (!Table->GetInto(id, FStored.data(), Size))
                    continue;
                stored = FStored.data();
            }
            if (Size == 0 || std::memcmp(stored, Data, size_t(Size)) == 0) {
                Key.Variant = uint32_t(v);
                return Size;
            }
        }
    }
    // operator[] may create an empty bucket; it is erased again below if Add fails.
    std::vector<int32_t>& bucket = Index[Key];
    bucket.reserve(bucket.size() + 1);  // nothing can fail after the record is added
    int32_t id = Table->Add(std::string_view(static_cast<const char*>(Data), size_t(Size)));
    // An id of 0 or less means the table did not add the record.
    if (id <= 0) {
        if (bucket.empty())
            Index.erase(Key);
        SetLastError(Table->LastErrorMessage().Empty()
                         ? TLangMessage(SBlockFileFull, "The program's file for frames takes no more frames")
                         : Table->LastErrorMessage());
        return -1;
    }
    Key.Variant = uint32_t(bucket.size());
    bucket.push_back(id);
    DoSetModified(true);
    return Size;
}

void TBigTableRealloc::DoClear()
{
    TCustomRealloc::DoClear();
    Index.clear();
    if (Table) {
        Table->Clear();
        if (!Table->IsOpen())
            SetLastError(Table->LastErrorMessage());
    }
}

int32_t TBigTableRealloc::DoFind(const TBlockKey& Key)
{
    auto it = Index.find(BucketOf(Key));
    if (it == Index.end() || Key.Variant >= it->second.size())
        return -1;
    // Returns the table's record id, or -1 when the bucket or variant is missing.
    return it->second[Key.Variant];
}

int32_t TBigTableRealloc::DoRead(const TBlockKey& Key, void* Buffer, int32_t Size)
{
    int32_t id = DoFind(Key);
    // Without a table the read returns 0 and is treated as lost.
    if (id < 0 || !Table)
        return 0;
    return Table->GetInto(id, Buffer, Size) ? Size : 0;
}

void TBigTableRealloc::DoSave()
{
    if (Table)
        Table->UpdateToFile(false, false);
}

// ---------------------------------------------------------------- TReallocEx

bool IsWindows64()
{
    // 64-bit pointers settle it at once; otherwise the kernel's machine name must be one of those
    // listed, and a failing uname gives false.
    if (sizeof(void*) == 8)
        return true;
    // A 32-bit build may still run on a 64-bit kernel.
    struct utsname u;
    if (::uname(&u) != 0)
        return false;
    std::string m = u.machine;
    return m == "x86_64" || m == "aarch64" || m == "ppc64le" || m == "s390x" || m == "riscv64";
}

namespace {

bool BigTableForced()
{
    // GLIMORA_BLOCK_STORE matching "bigtable" under SameText makes FIs64 false, which keeps new
    // blocks out of the map store.
    const char* v = std::getenv("GLIMORA_BLOCK_STORE");
    return v != nullptr && SameText(v, "bigtable");
}

}  // namespace

TReallocEx::TReallocEx()
    : MemStore(std::make_unique<TMemRealloc>()), MapStore(std::make_unique<TMapRealloc>()),
      FIs64(IsWindows64() && !BigTableForced())
{
}

TReallocEx::~TReallocEx()
{
    // Handles are detached first. The big table is cleared before it is destroyed, then the map
    // store goes, and the temporary file is deleted.
    DetachHandles();
    MemStore.reset();
    if (BigTable) {
        // Its records are about to be deleted: spare the final write of them.
        BigTable->Clear();
        BigTable.reset();
    }
    MapStore.reset();
    if (!FTempFileName.empty())
        DeleteFile(FTempFileName);
    BlockCounter = 0;
}

std::string TReallocEx::TempFileName()
{
    std::lock_guard guard(Lock());
    return FTempFileName;
}

void TReallocEx::SetTempFileName(const std::string& Value)
{
    std::lock_guard guard(Lock());
    // An empty Value picks a fresh unique name. The old file is deleted only when a big table
    // exists and the name changes; the table is then reopened at the new name, which orphans its
    // handles.
    std::string name = Value.empty() ? UniqueUserFileName("TempVantle", ".dat") : Value;
    if (BigTable && name != FTempFileName && !FTempFileName.empty())
        DeleteFile(FTempFileName);
    FTempFileName = name;
    if (BigTable)
        BigTable->SetFileName(FTempFileName);
}

void TReallocEx::SetMapStore(std::unique_ptr<TCustomRealloc> Store)
{
    std::lock_guard guard(Lock());
    // The old map store's destructor detaches the handles it still holds.
    MapStore = std::move(Store);
}

void TReallocEx::SetFlushThreshold(int64_t Value)
{
    std::lock_guard guard(Lock());
    FFlushThreshold = Value;
    if (BigTable)
        BigTable->SetFlushThreshold(Value);
}

bool TReallocEx::HasBigTable()
{
    std::lock_guard guard(Lock());
    return BigTable != nullptr;
}

void TReallocEx::SetNewBlocksToFile(bool Value)
{
    std::lock_guard guard(Lock());
    FNewBlocksToFile = Value;
}

bool TReallocEx::DoModified()
{
    // True when any inner store reports a change.
    return (MemStore && MemStore->Modified()) || (MapStore && MapStore->Modified()) ||
           (BigTable && BigTable->Modified());
}

void TReallocEx::DoSetModified(bool Value)
{
    TCustomRealloc::DoSetModified(Value);
    if (MemStore)
        MemStore->SetModified(false);
    if (MapStore)
        MapStore->SetModified(false);
    if (BigTable)
        BigTable->SetModified(false);
}

// Bytes the map store can still take before the 1024-byte margin under MapStoreLimit. For example,
// a limit of 10000 and a total of 8000 give 6976. It is 0 when FIs64 is false, the map store is no
// TMapRealloc, or it takes no new blocks.
int64_t TReallocEx::MemholdRoom()
{
    std::lock_guard guard(Lock());
    if (!FIs64 || dynamic_cast<TMapRealloc*>(MapStore.get()) == nullptr || !MapStore->TakesNewBlocks())
        return 0;
    return std::max<int64_t>(MapStoreLimit - 1024 - MapStore->TotalSize(), 0);
}

bool TReallocEx::MapTakesNewBlocks()
{
    // The caller holds the lock. New blocks go to the map store only while it keeps a 1024-byte
    // margin under MapStoreLimit and writing to the file has not been asked for.
    return FIs64 && !FNewBlocksToFile && MapStore && MapStore->TakesNewBlocks() &&
           MapStore->TotalSize() + 1024 < MapStoreLimit;
}

TBlockCost TReallocEx::DoBlockCost(int64_t Payload)
{
    // Cost estimates follow the store the next block would go to.
    return MapTakesNewBlocks() ? MapStore->BlockCost(Payload) : TBigTableRealloc::BlockCostOf(Payload);
}

int64_t TReallocEx::DoLayoutCost(int64_t Blocks, int64_t Largest, int64_t Kept)
{
    return MapTakesNewBlocks() ? MapStore->LayoutCost(Blocks, Largest, Kept)
                               : TBigTableRealloc::LayoutCostOf(Blocks, Largest, Kept);
}

TBlockCost TReallocEx::DoSideCost(int64_t Blocks, int64_t Largest)
{
    return MapTakesNewBlocks() ? MapStore->SideCost(Blocks, Largest) : TBlockCost{};
}

TMemBlockRef TReallocEx::DoNewBlock()
{
    // A null handle from the map store falls through to the big table, which is created with the
    // temporary name on first need.
    if (MapTakesNewBlocks())
        if (TMemBlockRef block = MapStore->NewBlock())
            return block;
    if (!BigTable) {
        if (FTempFileName.empty())
            FTempFileName = UniqueUserFileName("TempVantle", ".dat");
        auto table = std::make_unique<TBigTableRealloc>();
        table->SetFlushThreshold(FFlushThreshold);
        table->SetFileName(FTempFileName);
        BigTable = std::move(table);
    }
    return BigTable->NewBlock();
}

void TReallocEx::DoClear()
{
    TCustomRealloc::DoClear();
    if (MemStore)
        MemStore->Clear();
    // The big table is dropped, not just emptied, and its file is deleted; a later NewBlock
    // creates a new one.
    if (BigTable) {
        BigTable->Clear();
        BigTable.reset();
    }
    if (MapStore)
        MapStore->Clear();
    if (!FTempFileName.empty())
        DeleteFile(FTempFileName);
    BlockCounter = 0;
}

bool TReallocEx::DoReleaseUnused()
{
    // The inner stores hold the handles; this one only hands them out.
    auto idle = [](const auto& Store) { return !Store || Store->BlockCount() == 0; };
    // Handles held by no inner store allow a full clear. Otherwise each inner store frees what it
    // can, and a big table with no handles is closed and its file deleted.
    if (idle(MemStore) && idle(MapStore) && idle(BigTable)) {
        DoClear();
        return true;
    }
    if (MemStore)
        MemStore->ReleaseUnused();
    if (MapStore)
        MapStore->ReleaseUnused();
    if (BigTable && BigTable->BlockCount() == 0) {
        BigTable->Clear();
        BigTable.reset();
        if (!FTempFileName.empty())
            DeleteFile(FTempFileName);
    }
    return false;
}

TLangMessage TReallocEx::DoLastError()
{
    // Messages are taken from the big table first, then the map store, then this store.
    TLangMessage e;
    if (BigTable)
        e = BigTable->LastErrorMessage();
    if (e.Empty() && MapStore)
        e = MapStore->LastErrorMessage();
    return e.Empty() ? TCustomRealloc::DoLastError() : e;
}

void TReallocEx::DoSave()
{
    if (MemStore)
        MemStore->Save();
    if (MapStore)
        MapStore->Save();
    if (BigTable)
        BigTable->Save();
}

void TReallocEx::DoCheckHeld()
{
    // The memory store is not checked.
    if (MapStore)
        MapStore->CheckHeld();
    if (BigTable)
        BigTable->CheckHeld();
}

void TReallocEx::DoFlushPending()
{
    if (MemStore)
        MemStore->FlushPending();
    if (MapStore)
        MapStore->FlushPending();
    if (BigTable)
        BigTable->FlushPending();
}

// ------------------------------------------------------------- global store

namespace {

std::mutex GlobalStoreLock;
// Created on first GetBlockStore and destroyed by FinalizeBlockStore.
std::unique_ptr<TReallocEx> GlobalStore;

// The unit's finalisation: the temporary file goes when the program ends.
struct TBlockStoreFinalizer {
    // Runs during static destruction, so the store and its temporary file go at program end.
    ~TBlockStoreFinalizer() { FinalizeBlockStore(); }
} BlockStoreFinalizer;

}  // namespace

TReallocEx& GetBlockStore()
{
    std::lock_guard guard(GlobalStoreLock);
    if (!GlobalStore) {
        // SetTempFileName("") gives the store a unique file name before any block is written.
        GlobalStore = std::make_unique<TReallocEx>();
        GlobalStore->SetTempFileName("");
    }
    return *GlobalStore;
}

void ClearBlockStore() { GetBlockStore().Clear(); }

namespace {

// Per thread: ReleaseHeldBack is set while a TReleaseOnce scope is active, and ReleaseAsked
// records a release deferred during it.
thread_local bool ReleaseHeldBack = false;
thread_local bool ReleaseAsked = false;

}  // namespace

// Only the outermost scope on the thread sets FOuter, and only it clears the hold.
TReleaseOnce::TReleaseOnce() : FOuter(!ReleaseHeldBack) { ReleaseHeldBack = true; }

TReleaseOnce::~TReleaseOnce()
{
    if (FOuter)
        ReleaseHeldBack = false;
}

void TReleaseOnce::Release()
{
    // A nested scope does nothing. The outer one lifts the hold early and runs at most one
    // deferred release, so three requests inside the scope become one release.
    if (!FOuter)
        return;
    ReleaseHeldBack = false;
    if (std::exchange(ReleaseAsked, false))
        ReleaseUnusedBlocks();
}

void ReleaseUnusedBlocks()
{
    // A release requested during a held scope is only recorded here.
    if (ReleaseHeldBack) {
        ReleaseAsked = true;
        return;
    }
    // Shows are let go at the program's end too, after the store itself.
    TReallocEx* store;
    {
        // The global lock is released before ReleaseUnused, so it is never held together with the
        // store lock. No store is created if none exists.
        std::lock_guard guard(GlobalStoreLock);
        store = GlobalStore.get();
    }
    if (store)
        store->ReleaseUnused();
}

bool BlockStoreModified() { return GetBlockStore().Modified(); }

void ClearBlockStoreModified() { GetBlockStore().SetModified(false); }

void FlushFrameBlocks() { GetBlockStore().FlushPending(); }

void CheckBlockStore()
{
    {
        std::lock_guard guard(GlobalStoreLock);
        // When no store exists, the check returns without creating one.
        if (!GlobalStore)
            return;
    }
    GetBlockStore().CheckHeld();
}

void FinalizeBlockStore()
{
    std::unique_ptr<TReallocEx> store;
    {
        std::lock_guard guard(GlobalStoreLock);
        // The store is moved out under the lock and destroyed after it is released; a later
        // GetBlockStore would create a new store.
        store = std::move(GlobalStore);
    }
    store.reset();
}

}  // namespace glimora
