/*
 * Tests the block store. Handles from NewBlock write bytes that a store keys by CRC-64 and length,
 * keeps once per distinct content, and tells apart under one hash by a variant number. Clear, or
 * the store's own destruction, orphans the handles still held. Some tests force the big-table
 * backend through GLIMORA_BLOCK_STORE and point its folders at a plain file. Others fork children
 * to check that each process has its own file, cap file size to act as a full disk, or swap in a
 * fake Memhold store to test where new blocks go. The BlockHash tests hold the fast hash, and the
 * hash taken while copying, to the table CRC, and a last test checks that removing the lost-blocks
 * hook waits for a call already inside it.
 */
#include "TestEnv.h"
#include "data/codecs/BlockCodecs.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataCompress.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// Deterministic filler: the same n and seed always give the same bytes, so a test can rebuild its
// expected content, and different seeds give different content.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> b(n);
    // The seed is scrambled and offset by one, so seed 0 still starts from x = 1 rather than zero.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        // Each byte advances a linear congruential state once and keeps bits 16 to 23 of it.
        x = x * 1103515245u + 12345u;
        c = uint8_t(x >> 16);
    }
    return b;
}

// Everything a child wrote into the pipe, up to its end; closes Fd.
std::string ReadUntilClosed(int Fd)
{
    std::string text;
    char buf[512];
    // Stops only when read returns 0 or fails. The caller must close its own write end first, or
    // this blocks for as long as that end stays open.
    for (ssize_t n; (n = read(Fd, buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    close(Fd);
    return text;
}

// A size mismatch records a test failure but still returns the vector, which is then empty, so any
// comparison with expected bytes fails as well.
std::vector<uint8_t> ReadAll(TMemBlock& block, int32_t size)
{
    std::vector<uint8_t> out;
    EXPECT_EQ(block.ReadBytes(size, out), size);
    return out;
}

// A big-table store over a fresh file of its own.
std::unique_ptr<TBigTableRealloc> NewBigTableStore()
{
    auto store = std::make_unique<TBigTableRealloc>();
    // A unique name per store keeps stores in one test, or in tests run one after another, from
    // sharing a file.
    store->SetFileName(UniqueUserFileName("TempVantle", ".dat"));
    return store;
}

// Sets an environment variable for one test and puts the old value back.


}  // namespace

TEST(BlockStore, KeyIsTheCrc64AndTheLength)
{
    TBigTableRealloc store;
    const char* text = "123456789";
    TBlockKey key = store.KeyOf(text, 9);
    EXPECT_EQ(key.Hash, 0x995DC9BBDF1939FAull);  // the CRC-64/XZ check value
    EXPECT_EQ(key.Size, 9);
    EXPECT_EQ(key.Variant, 0u);
    // A default key is the invalid one, which a handle carries until its first accepted write.
    EXPECT_FALSE(TBlockKey{}.Valid());
}

TEST(BlockStore, FirstHandleAfterClearHasIdOne)
{
    ClearBlockStore();
    TMemBlockRef a = GetBlockStore().NewBlock();
    TMemBlockRef b = GetBlockStore().NewBlock();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Id(), 1u);
    EXPECT_EQ(b->Id(), 2u);
    EXPECT_FALSE(a->Key().Valid());
    ClearBlockStore();
    // Clearing the global store restarts the id counter, so the next handle is numbered 1 again.
    EXPECT_EQ(GetBlockStore().NewBlock()->Id(), 1u);
}

TEST(BlockStore, SameBytesThroughTwoHandlesAreStoredOnce)
{
    auto store = NewBigTableStore();
    auto data = Bytes(5000, 1);
    TMemBlockRef a = store->NewBlock();
    TMemBlockRef b = store->NewBlock();
    EXPECT_EQ(a->Write(data.data(), 5000), 5000);
    EXPECT_EQ(b->Write(data.data(), 5000), 5000);
    // Equal content through two handles gets equal keys and only one record, and that first record
    // marks the store modified.
    EXPECT_EQ(a->Key(), b->Key());
    EXPECT_EQ(store->RecordCount(), 1);
    EXPECT_TRUE(store->Modified());
    EXPECT_EQ(ReadAll(*b, 5000), data);
}

TEST(BlockStore, CloneSharesTheBytesUnderANewId)
{
    auto store = NewBigTableStore();
    auto data = Bytes(300, 2);
    TMemBlockRef a = store->NewBlock();
    ASSERT_EQ(a->Write(data.data(), 300), 300);
    TMemBlockRef c = a->Clone();
    EXPECT_NE(c->Id(), a->Id());
    EXPECT_EQ(c->Key(), a->Key());
    EXPECT_EQ(c->Owner(), store.get());
    // BlockCount counts handles, here the original and its clone. RecordCount counts distinct
    // contents, so it stays at 1.
    EXPECT_EQ(store->BlockCount(), 2);
    EXPECT_EQ(ReadAll(*c, 300), data);
    EXPECT_EQ(store->RecordCount(), 1);
    // Dropping the clone takes it out of the handle count, while the record remains for the
    // original.
    c.reset();
    EXPECT_EQ(store->BlockCount(), 1);
}

TEST(BlockStore, RewritingAHandleFollowsTheNewBytes)
{
    auto store = NewBigTableStore();
    auto first = Bytes(100, 3), second = Bytes(200, 4);
    TMemBlockRef a = store->NewBlock();
    ASSERT_EQ(a->Write(first.data(), 100), 100);
    // The clone keeps the key of the first bytes, so rewriting a does not change what keep reads.
    TMemBlockRef keep = a->Clone();
    ASSERT_EQ(a->Write(second.data(), 200), 200);
    EXPECT_EQ(ReadAll(*a, 200), second);
    EXPECT_EQ(ReadAll(*keep, 100), first);  // the old bytes stay for those who share them
}

TEST(BlockStore, ReadOfAnotherSizeCopiesNothing)
{
    auto store = NewBigTableStore();
    auto data = Bytes(64, 5);
    TMemBlockRef a = store->NewBlock();
    ASSERT_EQ(a->Write(data.data(), 64), 64);
    // The 0xEE fill is a sentinel: a read of the wrong size must return 0 and leave every byte of
    // it as it was.
    std::vector<uint8_t> buffer(65, 0xEE);
    EXPECT_EQ(a->Read(buffer.data(), 63), 0);
    EXPECT_EQ(a->Read(buffer.data(), 65), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(65, 0xEE));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(a->ReadBytes(65, bytes), 0);
    EXPECT_TRUE(bytes.empty());  // never zeros that pass for a frame
    TMemBlockRef empty = store->NewBlock();
    EXPECT_EQ(empty->Read(buffer.data(), 64), 0);  // nothing written yet
}

TEST(BlockStore, InProcessStoreRefusesNewContent)
{
    // The in-process store takes no new content at all. Each write returns -1, the key stays
    // invalid, a reason is set, and neither the modified flag nor the total moves.
    TMemRealloc store;
    auto data = Bytes(10, 6);
    TMemBlockRef a = store.NewBlock();
    EXPECT_EQ(a->Write(data.data(), 10), -1);
    EXPECT_FALSE(a->Key().Valid());
    EXPECT_EQ(store.Write(data.data(), 10), -1);
    EXPECT_FALSE(store.LastError().empty());
    EXPECT_FALSE(store.Modified());
    EXPECT_EQ(store.TotalSize(), 0);
}

TEST(BlockStore, TheBaseStoreNeverClaimsToStore)
{
    // The base class returns failure from each entry point: -1 from Write, no handle from
    // NewBlock, and -1 from Find.
    TCustomRealloc store;
    EXPECT_EQ(store.Write("abc", 3), -1);
    EXPECT_EQ(store.NewBlock(), nullptr);
    EXPECT_EQ(store.Find(TBlockKey{1, 3, 0}), -1);
}

namespace {

// Makes every content hash to 42, so keys differ only by length and variant, and each store must
// compare bytes to keep contents apart.
uint64_t CollidingHash(const void*, int32_t) { return 42; }

}  // namespace

TEST(BlockStore, ForcedKeyCollisionsKeepEachContent)
{
    auto store = NewBigTableStore();
    store->SetHashFunc(CollidingHash);
    std::vector<std::vector<uint8_t>> contents = {Bytes(500, 10), Bytes(500, 11), Bytes(500, 12), Bytes(499, 13)};
    std::vector<TMemBlockRef> handles;
    for (auto& c : contents) {
        handles.push_back(store->NewBlock());
        ASSERT_EQ(handles.back()->Write(c.data(), int32_t(c.size())), int32_t(c.size()));
        EXPECT_EQ(handles.back()->Key().Hash, 42u);
    }
    // The first three contents share hash 42 and length 500, so their variants count up 0, 1, 2 in
    // the order they were written.
    EXPECT_EQ(handles[0]->Key().Variant, 0u);
    EXPECT_EQ(handles[1]->Key().Variant, 1u);
    EXPECT_EQ(handles[2]->Key().Variant, 2u);
    EXPECT_EQ(handles[3]->Key().Variant, 0u);  // another length: another bucket
    EXPECT_EQ(store->RecordCount(), 4);
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_EQ(ReadAll(*handles[i], int32_t(contents[i].size())), contents[i]) << i;

    TMemBlockRef again = store->NewBlock();  // equal bytes still meet their first copy
    ASSERT_EQ(again->Write(contents[1].data(), 500), 500);
    EXPECT_EQ(again->Key(), handles[1]->Key());
    // The repeated content adds no record, since it was matched byte for byte to the second one.
    EXPECT_EQ(store->RecordCount(), 4);
}

// New bytes are compared with a record where it lies while it waits in
// memory, and with one read back once it is in the file: both must share only
// equal bytes, whatever the keys say.
TEST(BlockStore, CollidingKeysShareOnlyEqualBytesInMemoryAndInTheFile)
{
    // With written false the records still wait in memory; with true, Save puts them in the file,
    // so the comparisons read them back from there.
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "records in the file" : "records in memory");
        auto store = NewBigTableStore();
        store->SetHashFunc(CollidingHash);
        // The empty content is a third record, of length 0, that a later empty write must meet
        // again.
        const std::vector<std::vector<uint8_t>> contents = {Bytes(700, 30), Bytes(700, 31), Bytes(0, 0)};
        std::vector<TMemBlockRef> first;
        for (const auto& c : contents) {
            first.push_back(store->NewBlock());
            ASSERT_EQ(first.back()->Write(c.data(), int32_t(c.size())), int32_t(c.size()));
        }
        if (written)
            store->Save();
        // Differs from contents[1] only in its last bit, so only a comparison of every byte tells
        // them apart. As a third distinct 700-byte content it gets variant 2.
        std::vector<uint8_t> nearly = contents[1];
        nearly.back() ^= 1;
        struct TCase {
            const std::vector<uint8_t>* Bytes;
            int Shares;  // the handle in first it meets, -1 for none
        };
        for (const TCase& c : {TCase{&contents[1], 1}, TCase{&contents[0], 0}, TCase{&nearly, -1}, TCase{&contents[2], 2}}) {
            const int32_t records = store->RecordCount();
            TMemBlockRef h = store->NewBlock();
            ASSERT_EQ(h->Write(c.Bytes->data(), int32_t(c.Bytes->size())), int32_t(c.Bytes->size()));
            if (c.Shares >= 0) {
                EXPECT_EQ(h->Key(), first[size_t(c.Shares)]->Key());
                EXPECT_EQ(store->RecordCount(), records);
            } else {
                EXPECT_EQ(h->Key().Variant, 2u);
                // Exactly one record is added for it, and the earlier records are not replaced.
                EXPECT_EQ(store->RecordCount(), records + 1);
            }
            EXPECT_EQ(ReadAll(*h, int32_t(c.Bytes->size())), *c.Bytes);
        }
    }
}

TEST(BlockStore, ClearOrphansHandlesThatClonesStillHold)
{
    auto store = NewBigTableStore();
    auto data = Bytes(1000, 20);
    TMemBlockRef a = store->NewBlock();
    ASSERT_EQ(a->Write(data.data(), 1000), 1000);
    TMemBlockRef clone = a->Clone();
    const TBlockKey key = clone->Key();
    TCustomRealloc* owner = nullptr;
    EXPECT_EQ(clone->KeyAndOwner(owner), key);
    EXPECT_EQ(owner, store.get());
    // After Clear the clone is an orphan: its owner is null and its key is kept, its reads return
    // 0 and copy nothing, and its writes fail.
    store->Clear();
    EXPECT_EQ(store->BlockCount(), 0);
    EXPECT_EQ(clone->Owner(), nullptr);
    EXPECT_EQ(clone->Key(), key);
    EXPECT_EQ(clone->KeyAndOwner(owner), key);
    EXPECT_EQ(owner, nullptr);
    std::vector<uint8_t> buffer(1000, 0x55);
    EXPECT_EQ(clone->Read(buffer.data(), 1000), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(1000, 0x55));
    EXPECT_EQ(clone->Write(data.data(), 1000), -1);
    // Cloning an orphan gives another orphan with the same key, not a handle of the store.
    TMemBlockRef cloneOfOrphan = clone->Clone();
    EXPECT_EQ(cloneOfOrphan->Owner(), nullptr);
    EXPECT_EQ(cloneOfOrphan->Key(), key);
    // The store takes new blocks as before, and the orphans never see them.
    TMemBlockRef fresh = store->NewBlock();
    ASSERT_EQ(fresh->Write(data.data(), 1000), 1000);
    // a was orphaned by Clear as well, so it does not find the equal bytes that fresh has just
    // stored.
    EXPECT_EQ(a->Read(buffer.data(), 1000), 0);
    // Handles may outlive the store itself.
    store.reset();
    EXPECT_EQ(fresh->Owner(), nullptr);
    EXPECT_EQ(fresh->Read(buffer.data(), 1000), 0);
    EXPECT_EQ(fresh->Write(data.data(), 1000), -1);
    a.reset();
    fresh.reset();
}

TEST(BlockStore, CopyFromMovesAHandleToTheSourceStore)
{
    auto storeA = NewBigTableStore();
    auto storeB = NewBigTableStore();
    auto data = Bytes(77, 21);
    TMemBlockRef a = storeA->NewBlock();
    TMemBlockRef b = storeB->NewBlock();
    ASSERT_EQ(b->Write(data.data(), 77), 77);
    // CopyFrom moves a into b's store with b's key, so storeA's handle count drops to 0 and
    // storeB's rises to 2.
    a->CopyFrom(b.get());
    EXPECT_EQ(a->Owner(), storeB.get());
    EXPECT_EQ(a->Key(), b->Key());
    EXPECT_EQ(storeA->BlockCount(), 0);
    EXPECT_EQ(storeB->BlockCount(), 2);
    // Clearing a's former store leaves a unaffected; only clearing storeB, its owner now, orphans
    // it.
    storeA->Clear();
    EXPECT_EQ(ReadAll(*a, 77), data);
    storeB->Clear();
    EXPECT_EQ(a->Owner(), nullptr);
    a->CopyFrom(nullptr);  // nothing
    EXPECT_EQ(a->Key(), b->Key());
}

TEST(BlockStore, UnwritableFolderGivesFailureAndAReason)
{
    // Forces the big-table backend, so the write needs a file on disk.
    TEnvVar forced("GLIMORA_BLOCK_STORE", "bigtable");
    std::string blocker = UniqueUserFileName("blocker", "");
    {
        // A plain file here means that no path below it can ever be made a folder.
        TFileStream f(blocker, fmCreate);
        f.WriteByte(1);
    }
    TEnvVar home("GLIMORA_HOME", (blocker + "/home").c_str());  // a file where a folder should be
    // and where a folder of the run's own would stand in for it
    TEnvVar temp("TMPDIR", (blocker + "/tmp").c_str());
    // With an empty name the store picks its own default file name in the redirected folder, which
    // cannot exist.
    TReallocEx store;
    store.SetTempFileName("");
    TMemBlockRef block = store.NewBlock();
    ASSERT_NE(block, nullptr);
    auto data = Bytes(100, 30);
    // NewBlock still gives a handle, and only the first write, which needs the file, fails.
    EXPECT_EQ(block->Write(data.data(), 100), -1);
    EXPECT_FALSE(block->Key().Valid());
    // No folder at all: the reason says the store has no file, as there is none to name.
    EXPECT_EQ(store.LastError(), LangStr(SBlockStoreNoFile)) << store.LastError();
    EXPECT_FALSE(store.Modified());
}

namespace {
// Two languages that tell their texts apart.
std::string LanguageA(const char*, const char* BuiltIn) { return std::string("[A]") + BuiltIn; }
// Each language prefixes the built-in text with its own mark, so the final text shows which
// translator formatted each part.
std::string LanguageB(const char*, const char* BuiltIn) { return std::string("[B]") + BuiltIn; }
}  // namespace

// The store refused a frame while one language was in force; the refusal is
// told later, when another is: every part of it is told in that one, the
// store's reason as well.
TEST(BlockStore, ARefusalIsToldWholeInTheLanguageInForceWhenItIsTold)
{
    TEnvVar forced("GLIMORA_BLOCK_STORE", "bigtable");
    std::string blocker = UniqueUserFileName("blocker", "");
    {
        TFileStream f(blocker, fmCreate);
        f.WriteByte(1);
    }
    TEnvVar home("GLIMORA_HOME", (blocker + "/home").c_str());
    TEnvVar temp("TMPDIR", (blocker + "/tmp").c_str());
    // Drops the global store, so the next frame write builds a fresh one under the redirected
    // folders.
    FinalizeBlockStore();
    const auto data = Bytes(100, 31);
    std::string told;
    SetLangTranslator(&LanguageA);
    try {
        TMemBlockRef block;
        WriteFrameBlock(block, data.data(), 100);
        ADD_FAILURE() << "the store took the frame";
    } catch (const EWriteError& e) {
        SetLangTranslator(&LanguageB);
        told = ExceptionText(e);
    }
    // Restores the default translator and the global store, and removes the blocker file, before
    // the checks, so a failed expectation leaves no state for later tests.
    SetLangTranslator(nullptr);
    FinalizeBlockStore();
    DeleteFile(blocker);
    // The expected text is the refusal format in B with the size and B's no-file reason as its
    // arguments.
    EXPECT_EQ(told, FormatArgs(LanguageB("", LangStringBuiltIn(SBlockStoreRefused.Index)),
                               {100, LanguageB("", LangStringBuiltIn(SBlockStoreNoFile.Index))}));
    EXPECT_EQ(told.find("[A]"), std::string::npos) << told;
}

TEST(BlockStore, AFullDiskGivesFailureAndKeepsWhatWasStored)
{
    auto store = NewBigTableStore();
    // The two 3000-byte blocks, 6000 bytes, stay below 8192 in memory, so nothing reaches the file
    // before the refused write.
    store->SetFlushThreshold(8192);
    std::vector<std::vector<uint8_t>> contents;
    std::vector<TMemBlockRef> handles;
    for (uint32_t i = 0; i < 2; ++i) {
        contents.push_back(Bytes(3000, 80 + i));
        handles.push_back(store->NewBlock());
        ASSERT_EQ(handles.back()->Write(contents.back().data(), 3000), 3000);
    }
    {
        // Files of this process may not grow past 1 KiB: writes fail as on a full disk.
        auto old = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved, small;
        getrlimit(RLIMIT_FSIZE, &saved);
        small = saved;
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        auto data = Bytes(3000, 90);
        TMemBlockRef refused = store->NewBlock();
        const int32_t result = refused->Write(data.data(), 3000);  // 9000 bytes collected: the file must take them
        // The limit and the handler are restored right after the write, before any other code in
        // this process writes files.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old);
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(refused->Key().Valid());
        EXPECT_FALSE(store->LastError().empty());
    }
    // The failed flush loses neither of the two earlier blocks.
    for (size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(ReadAll(*handles[i], 3000), contents[i]);
    // With the limit lifted the same store takes new content again.
    auto data = Bytes(3000, 91);
    TMemBlockRef later = store->NewBlock();
    EXPECT_EQ(later->Write(data.data(), 3000), 3000);
    EXPECT_EQ(ReadAll(*later, 3000), data);
}

TEST(BlockStore, GlobalStoreModifiedFlag)
{
    ClearBlockStore();
    ClearBlockStoreModified();
    EXPECT_FALSE(BlockStoreModified());
    TMemBlockRef a = GetBlockStore().NewBlock();
    auto data = Bytes(10, 40);
    ASSERT_EQ(a->Write(data.data(), 10), 10);
    EXPECT_TRUE(BlockStoreModified());
    ClearBlockStoreModified();
    EXPECT_FALSE(BlockStoreModified());
    // Writing bytes that are already held adds no record, so the flag stays clear.
    ASSERT_EQ(a->Write(data.data(), 10), 10);  // already held: nothing new
    EXPECT_FALSE(BlockStoreModified());
}

TEST(BlockStore, GlobalStoreFileLivesInTheUserFolderAndGoesWithClear)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", "bigtable");
    TReallocEx store;
    EXPECT_FALSE(store.Is64());
    store.SetTempFileName("");
    const std::string name = store.TempFileName();
    EXPECT_EQ(ExtractFilePath(name), UserDataDir());
    EXPECT_EQ(ExtractFileName(name).rfind("TempVantle", 0), 0u);
    EXPECT_EQ(ExtractFileExt(name), ".dat");
    EXPECT_FALSE(FileExists(name));  // nothing until the first big-table handle

    auto data = Bytes(10, 50);
    TMemBlockRef a = store.NewBlock();
    EXPECT_TRUE(FileExists(name));
    ASSERT_EQ(a->Write(data.data(), 10), 10);
    // Clear deletes the file and drops the big table, and the next NewBlock creates both again
    // under the same name.
    store.Clear();
    EXPECT_FALSE(FileExists(name));
    EXPECT_FALSE(store.HasBigTable());
    TMemBlockRef b = store.NewBlock();
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(b->Write(data.data(), 10), 10);
}

TEST(BlockStore, GlobalStoreRecordsPastTheThresholdReachTheFile)
{
    TEnvVar forced("GLIMORA_BLOCK_STORE", "bigtable");
    TReallocEx store;
    store.SetTempFileName("");
    // The 40 blocks total 400780 bytes, that is 40 × 10000 plus 0 + 1 + … + 39, well past the 64
    // KiB that may stay in memory.
    store.SetFlushThreshold(64 * 1024);
    std::vector<TMemBlockRef> handles;
    std::vector<std::vector<uint8_t>> contents;
    int64_t total = 0;
    for (uint32_t i = 0; i < 40; ++i) {
        contents.push_back(Bytes(10000 + i, 100 + i));
        total += int64_t(contents.back().size());
        handles.push_back(store.NewBlock());
        ASSERT_EQ(handles.back()->Write(contents.back().data(), int32_t(contents.back().size())),
                  int32_t(contents.back().size()));
    }
    EXPECT_GE(FileSizeOf(store.TempFileName()), total - 64 * 1024);  // all but the last 64 KiB
    for (size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(ReadAll(*handles[i], int32_t(contents[i].size())), contents[i]) << i;
}

namespace {

// A stand-in for the Memhold store: keeps nothing, reports a chosen total.
class TFakeMapStore : public TCustomRealloc {
public:
    // Stores nothing and reports a fixed total, so a test can put the Memhold store's size at any
    // value without running Memhold.
    explicit TFakeMapStore(int64_t total) : FTotal(total) {}
    // Detaches the handles it made before it is destroyed, as in the other tests where handles
    // outlive their store.
    ~TFakeMapStore() override { DetachHandles(); }

protected:
    TMemBlockRef DoNewBlock() override { return MakeBlock(); }
    int64_t DoTotalSize() override { return FTotal; }

private:
    int64_t FTotal;
};

}  // namespace

TEST(BlockStore, NewBlocksGoToMemholdUntilItsTotalNearsFourGiB)
{
    struct TCase {
        int64_t Total;
        bool ToMap;
    };
    // 4 GiB − 1025 still goes to the map and 4 GiB − 1024 does not, so the cut is at 1024 bytes
    // short of 4 GiB.
    for (TCase c : {TCase{0, true}, TCase{4294967296 - 1025, true}, TCase{4294967296 - 1024, false}}) {
        // Unsets the variable, so the choice between the map and the big table is left to the
        // store itself.
        TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
        TReallocEx store;
        ASSERT_TRUE(store.Is64());
        store.SetTempFileName("");
        auto map = std::make_unique<TFakeMapStore>(c.Total);
        TCustomRealloc* mapStore = map.get();
        store.SetMapStore(std::move(map));
        TMemBlockRef block = store.NewBlock();
        EXPECT_EQ(block->Owner() == mapStore, c.ToMap) << c.Total;
        EXPECT_EQ(store.HasBigTable(), !c.ToMap) << c.Total;
    }
    // Forcing bigtable skips the map store even at a total of 0.
    TEnvVar env("GLIMORA_BLOCK_STORE", "bigtable");
    TReallocEx forced;
    forced.SetTempFileName("");
    forced.SetMapStore(std::make_unique<TFakeMapStore>(0));
    forced.NewBlock();
    EXPECT_TRUE(forced.HasBigTable());
}

TEST(BlockStore, TwoProcessesNeverShareTheFile)
{
    TEnvVar forced("GLIMORA_BLOCK_STORE", "bigtable");
    TReallocEx store;
    store.SetTempFileName("");
    auto mine = Bytes(4000, 60);
    TMemBlockRef block = store.NewBlock();
    ASSERT_EQ(block->Write(mine.data(), 4000), 4000);
    // Saving first means the parent's file already holds its records before the child runs.
    store.Save();  // the records in the file, not only in memory
    const std::string myName = store.TempFileName();
    const int64_t mySize = FileSizeOf(myName);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        int rc = 1;
        {
            TReallocEx other;
            other.SetTempFileName("");
            auto theirs = Bytes(4000, 61);
            TMemBlockRef b = other.NewBlock();
            std::string name = other.TempFileName();
            if (b && b->Write(theirs.data(), 4000) == 4000 && FileExists(name))
                rc = 0;
            other.Save();
            if (write(fds[1], name.data(), name.size()) != ssize_t(name.size()))
                rc = 1;
        }
        close(fds[1]);
        // _exit ends the child without running exit-time code inherited from the parent.
        _exit(rc);
    }
    close(fds[1]);
    const std::string theirName = ReadUntilClosed(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(theirName.empty());
    // Both files lie in the same folder under different names. The child's is gone, and the
    // parent's keeps its size and its bytes.
    EXPECT_NE(theirName, myName);
    EXPECT_EQ(ExtractFilePath(theirName), ExtractFilePath(myName));
    EXPECT_FALSE(FileExists(theirName));  // its store deleted it when it went
    EXPECT_EQ(FileSizeOf(myName), mySize);
    EXPECT_EQ(ReadAll(*block, 4000), mine);
}

TEST(BlockStore, TheFileIsDeletedWhenTheProgramEnds)
{
    TEnvVar forced("GLIMORA_BLOCK_STORE", "bigtable");
    FinalizeBlockStore();  // the child must not inherit this process's store
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        auto data = Bytes(100, 70);
        TMemBlockRef b = GetBlockStore().NewBlock();
        // Exit status 1 reports a refused write; the file's name reaches the parent through the
        // pipe.
        int rc = b && b->Write(data.data(), 100) == 100 ? 0 : 1;
        std::string name = GetBlockStore().TempFileName();
        if (!FileExists(name) || write(fds[1], name.data(), name.size()) != ssize_t(name.size()))
            rc = 1;
        close(fds[1]);
        std::exit(rc);  // an ordinary end: the unit's finalisation runs
    }
    close(fds[1]);
    const std::string name = ReadUntilClosed(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(name.empty());
    EXPECT_FALSE(FileExists(name));
}

TEST(BlockStore, OneThreadAddsWhileAnotherReadsClones)
{
    TEnvVar forced("GLIMORA_BLOCK_STORE", "bigtable");
    TReallocEx store;
    store.SetTempFileName("");
    // The 50 blocks written here already total over 150 KB, so the 400 added below keep crossing
    // the threshold while the reader runs.
    store.SetFlushThreshold(256 * 1024);  // so the file is rewritten while the reader reads
    std::vector<std::vector<uint8_t>> contents;
    std::vector<TMemBlockRef> originals;
    for (uint32_t i = 0; i < 50; ++i) {
        contents.push_back(Bytes(3000 + i * 10, 200 + i));
        originals.push_back(store.NewBlock());
        ASSERT_EQ(originals.back()->Write(contents.back().data(), int32_t(contents.back().size())),
                  int32_t(contents.back().size()));
    }
    std::vector<TMemBlockRef> clones;
    for (auto& h : originals)
        clones.push_back(h->Clone());

    std::atomic<int> mismatches{0};
    std::atomic<bool> writing{true};
    std::thread reader([&] {
        std::vector<uint8_t> buffer;
        int rounds = 0;
        // The reader keeps reading until writing ends and it has done at least three rounds, so
        // some rounds always overlap the adding.
        while (writing || rounds < 3) {
            for (size_t i = 0; i < clones.size(); ++i)
                if (clones[i]->ReadBytes(int32_t(contents[i].size()), buffer) != int32_t(contents[i].size()) ||
                    buffer != contents[i])
                    ++mismatches;
            ++rounds;
        }
    });
    std::vector<TMemBlockRef> added;
    int refused = 0;
    for (uint32_t i = 0; i < 400; ++i) {
        auto data = Bytes(4000, 1000 + i);
        added.push_back(store.NewBlock());
        if (added.back()->Write(data.data(), 4000) != 4000)
            ++refused;
        // A clone of every 50th added block also checks that cloning works while the store is
        // growing.
        if (i % 50 == 0)
            added.push_back(added.back()->Clone());
    }
    writing = false;
    reader.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(mismatches, 0);
    store.Clear();  // with clones still held on both sides
    std::vector<uint8_t> buffer(100);
    // Once the store is cleared, a held clone reads 0 bytes like any other orphan.
    EXPECT_EQ(clones[0]->Read(buffer.data(), 100), 0);
}

// The stores' hash is Crc64 of BlockCodecs, whatever way it is computed:
// lengths around each folding step, every start alignment, a register
// carried in from an earlier piece, and bytes that are all zeros or all ones.
TEST(BlockHash, EqualsTheTableCrcOnEveryLengthAndAlignment)
{
    // Lengths sit just below, at and just above multiples of 16, 64 and 128, plus long and odd
    // sizes, so each folding step and its tail are run.
    const int64_t lengths[] = {0, 1, 15, 16, 63, 64, 127, 128, 129, 143, 144, 191, 192, 193,
                               255, 256, 257, 1000, 4103, 65536, 262147};
    // Starting registers: zero, the CRC of a known check string, and all ones, as when an earlier
    // piece has been carried in.
    const uint64_t registers[] = {0, 0x995DC9BBDF1939FAULL, ~uint64_t(0)};
    for (int pattern = 0; pattern < 3; ++pattern) {
        // The 8 spare bytes keep every offset up to 3 inside the buffer at the longest length.
        std::vector<uint8_t> bytes = Bytes(262147 + 8, 7);
        if (pattern > 0)
            std::fill(bytes.begin(), bytes.end(), pattern == 1 ? 0x00 : 0xFF);
        for (int64_t length : lengths)
            for (size_t offset = 0; offset < 4; ++offset)
                for (uint64_t reg : registers)
                    ASSERT_EQ(BlockHashCrc64(reg, bytes.data() + offset, length),
                              Crc64Update(reg, bytes.data() + offset, length))
                        << "pattern " << pattern << ", " << length << " bytes at +" << offset << ", register " << reg;
    }
    // One bit anywhere in a long buffer changes the hash as it changes the CRC.
    std::vector<uint8_t> bytes = Bytes(4096, 9);
    // Stepping by 997 bits flips 33 different bits of the 32768, at byte and bit positions that
    // keep shifting.
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 997) {
        bytes[bit / 8] ^= uint8_t(1u << (bit % 8));
        ASSERT_EQ(BlockHashCrc64(0, bytes.data(), 4096), Crc64(bytes.data(), 4096)) << "bit " << bit;
        // Flips the bit back, so each comparison sees only one changed bit.
        bytes[bit / 8] ^= uint8_t(1u << (bit % 8));
    }
}

// Where the processor folds 256 bytes at a time, the lengths around each of
// its steps and its hand-over to the narrow folding give the table CRC too,
// hashing alone and hashing while copying, and the copy is the plain copy.
TEST(BlockHash, WideFoldingEqualsTheTableCrcAroundItsSteps)
{
    const int64_t lengths[] = {511, 512, 513, 527, 528, 575, 576, 767, 768, 769, 1023, 1024, 1025,
                               1279, 1280, 1296, 4111, 65535, 262144, 262147};
    const uint64_t registers[] = {0, 0x995DC9BBDF1939FAULL, ~uint64_t(0)};
    for (int pattern = 0; pattern < 3; ++pattern) {
        std::vector<uint8_t> bytes = Bytes(262147 + 8, 11);
        if (pattern > 0)
            std::fill(bytes.begin(), bytes.end(), pattern == 1 ? 0x00 : 0xFF);
        for (int64_t length : lengths)
            for (size_t offset : {0, 3})
                for (uint64_t reg : registers) {
                    const uint64_t plain = Crc64Update(reg, bytes.data() + offset, length);
                    ASSERT_EQ(BlockHashCrc64(reg, bytes.data() + offset, length), plain)
                        << "pattern " << pattern << ", " << length << " bytes at +" << offset;
                    // dest is 16 bytes longer and filled with 0xA5, and the copy goes to offset 1,
                    // so the comparison also catches any write just before or after the copy.
                    std::vector<uint8_t> dest(size_t(length) + 16, 0xA5), expected = dest;
                    std::memcpy(expected.data() + 1, bytes.data() + offset, size_t(length));
                    ASSERT_EQ(BlockHashCrc64Copy(reg, dest.data() + 1, bytes.data() + offset, length), plain)
                        << "pattern " << pattern << ", " << length << " bytes at +" << offset;
                    ASSERT_EQ(dest, expected) << "pattern " << pattern << ", " << length << " bytes at +" << offset;
                }
    }
}

// Hashing while copying gives the plain hash and a plain copy, and writes
// nothing around the copy: every folding step, start alignments on either side.
TEST(BlockHash, HashingWhileCopyingEqualsHashThenCopy)
{
    // The same folding-step lengths as the CRC test, checked here with the copying variant.
    const int64_t lengths[] = {0, 1, 15, 16, 63, 64, 127, 128, 129, 143, 144, 191, 192, 193, 255, 256, 257, 4103, 262147};
    const std::vector<uint8_t> bytes = Bytes(262147 + 8, 5);
    for (int64_t length : lengths)
        for (size_t from : {0, 3})
            for (size_t to : {0, 1, 8}) {
                // Target offsets 0, 1 and 8 cover both aligned and unaligned destinations.
                std::vector<uint8_t> dest(size_t(length) + 16, 0xA5), expected = dest;
                std::memcpy(expected.data() + to, bytes.data() + from, size_t(length));
                ASSERT_EQ(BlockHashCrc64Copy(0x995DC9BBDF1939FAULL, dest.data() + to, bytes.data() + from, length),
                          Crc64Update(0x995DC9BBDF1939FAULL, bytes.data() + from, length))
                    << length << " bytes from +" << from << " to +" << to;
                ASSERT_EQ(dest, expected) << length << " bytes from +" << from << " to +" << to;
            }
}

namespace {

// Makes the protected NoteLost callable from the test.
struct TLosingStore : TMemRealloc {
    using TCustomRealloc::NoteLost;
};

}  // namespace

// The window that set the hook takes it away before it is destroyed: a call
// on its way on another thread (a backup finding a block lost) must have left
// the hook by then.
TEST(BlocksLostHook, TakingTheHookAwayWaitsForACallOnItsWay)
{
    std::atomic<bool> inside{false}, release{false}, taken{false}, takenWhileInside{false};
    // The hook stays inside until release is set, then records whether removing the hook had
    // already finished while it was still inside.
    SetBlocksLostHook([&] {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        takenWhileInside = taken.load();
    });
    TLosingStore store;
    // NoteLost runs the hook on this thread, which then stays inside it.
    std::thread finder([&] { store.NoteLost(TBlockKey{1, 1, 0}); });
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // If removing the hook waits for the call inside it, taken is still false when the hook reads
    // it.
    std::thread closer([&] {
        SetBlocksLostHook(nullptr);
        taken = true;
    });
    // Waits up to about a second for the removal to finish on its own, before the hook is
    // released.
    for (int i = 0; i < 1000 && !taken; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release = true;
    finder.join();
    closer.join();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(takenWhileInside);
}
