/*
 * Exercises TSynBigTable, a record store that hands out increasing integer IDs, keeps new records
 * in memory until UpdateToFile or a flush threshold writes them after the existing data, followed
 * by an index and trailer, and can reopen that file later. The helpers build temporary files and
 * deterministic record bytes, and MakeThreeRecordFile gives the fixed 98-byte file that the layout
 * and damage tests start from. The tests cover numbering, the exact file layout, refusal of
 * damaged files, forced IDs, update aliases and deletions across a reopen, a file held by another
 * table, failed writes under a file size limit, and the two direct-read paths GetInto and
 * InMemoryBytes, each checked against Get.
 */
#include "data/block_store/KvBigTable.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

std::string TempName(const char* stem) { return UniqueUserFileName(stem, ".dat"); }

// Loads the whole file into a memory stream so tests can compare it or patch single bytes.
std::vector<uint8_t> FileBytes(const std::string& name)
{
    TMemoryStream m;
    m.LoadFromFile(name);
    return m.Bytes();
}

// Replaces the file with exactly these bytes, which is how short or damaged files are planted
// before a table opens them.
void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    m.SaveToFile(name);
}

// Deterministic bytes: byte i is seed + 7*i wrapped to a char, so Record(3, 'a') is "aho" and
// records with different seeds differ. A slice read from the wrong place therefore fails the
// comparison; n = 0 gives an empty string.
std::string Record(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(seed + i * 7);
    return s;
}

// The table of three records of 10, 20 and 30 bytes, written out.
std::string MakeThreeRecordFile()
{
    std::string name = TempName("three");
    TSynBigTable t(name);
    EXPECT_EQ(t.Add(Record(10, 'a')), 1);
    EXPECT_EQ(t.Add(Record(20, 'b')), 2);
    EXPECT_EQ(t.Add(Record(30, 'c')), 3);
    // The table is destroyed on return, which releases the file; a second table on a file still
    // held by another is refused, as a later test shows.
    t.UpdateToFile();
    return name;
}

}  // namespace

// IDs start at 1 and include an empty record and one of 3000 bytes, so zero-length and larger
// reads are both covered.
TEST(SynBigTable, FirstAddsNumberFromOneAndReadBackBeforeAndAfterWriting)
{
    TSynBigTable t(TempName("first"));
    ASSERT_TRUE(t.IsOpen());
    std::vector<std::string> records = {Record(10, 'a'), Record(0, 'x'), Record(3000, 'c')};
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(t.Add(records[i]), int32_t(i + 1));
    std::string got;
    // The first pass reads records still in memory, the second reads them from the file; the
    // second UpdateToFile has nothing new to write and must keep Count at 3.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_TRUE(t.Get(int32_t(i + 1), got)) << pass;
            EXPECT_EQ(got, records[i]);
        }
        // ID 0 and IDs past CurrentID are not found.
        EXPECT_FALSE(t.Get(0, got));
        EXPECT_FALSE(t.Get(4, got));
        // got held the 3000-byte record before these calls, so a failed Get clears the output
        // rather than leaving old contents.
        EXPECT_TRUE(got.empty());
        t.UpdateToFile();
        EXPECT_EQ(t.InMemoryCount(), 0);
        EXPECT_EQ(t.Count(), 3);
    }
}

TEST(SynBigTable, FileLayoutIsExact)
{
    // Data records lie back to back in the order added, with no header, and the index follows them
    // directly.
    std::string name = MakeThreeRecordFile();
    std::vector<uint8_t> bytes = FileBytes(name);
    std::vector<uint8_t> expected;
    for (auto r : {Record(10, 'a'), Record(20, 'b'), Record(30, 'c')})
        expected.insert(expected.end(), r.begin(), r.end());
    const std::vector<uint8_t> index = {
        0x03, 0x00, 0x00,                                                  // Count, DeletedCount, AliasCount
        0x03,                                                              // CurrentID
        0x03, 0x03, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01,  // IDs 1, 2, 3 sorted
        0x00, 0x00, 0x00,                                                  // no deleted, no aliases
        0x00,                                                              // 32-bit offsets
        0x03, 0x04, 0x0A, 0x00, 0x02, 0x00, 0x00, 0x00, 0x14, 0x1E,        // 10, 30, 60
        0x26, 0x00, 0x00, 0x00, 0x06, 0x00, 0xAB, 0xAB,                    // L = 38, magic
    };
    expected.insert(expected.end(), index.begin(), index.end());
    EXPECT_EQ(bytes, expected);
}

TEST(SynBigTable, ReopenFindsTheRecordsAndContinuesTheIDs)
{
    // CurrentID comes back from the index, so numbering continues at 4 instead of restarting at 1.
    std::string name = MakeThreeRecordFile();
    TSynBigTable t(name);
    ASSERT_TRUE(t.IsOpen());
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.CurrentID(), 3);
    std::string got;
    ASSERT_TRUE(t.Get(2, got));
    EXPECT_EQ(got, Record(20, 'b'));
    EXPECT_EQ(t.Add("four"), 4);
}

TEST(SynBigTable, ShortFileIsReplacedByAnEmptyTable)
{
    std::string name = TempName("short");
    // A 15-byte file is not refused as damaged: the table truncates it to zero bytes and starts
    // empty, unlike the 100-byte file without the magic below.
    WriteFileBytes(name, std::vector<uint8_t>(15, 0xAB));
    TSynBigTable t(name);
    ASSERT_TRUE(t.IsOpen());
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(FileSizeOf(name), 0);
    EXPECT_EQ(t.Add("x"), 1);
}

// Damage to a valid three-record file (98 bytes: 60 of data, 30 of index and
// the 8-byte trailer) that must make the table refuse the file.
struct TDamage {
    // Label printed when the case fails.
    const char* What;
    // Position of the byte to overwrite.
    int Offset;  // negative: from the end
    // Byte written at that position.
    uint8_t Value;
};

class SynBigTableDamage : public ::testing::TestWithParam<TDamage> {};

TEST_P(SynBigTableDamage, MakesTheTableUnusable)
{
    std::string name = MakeThreeRecordFile();
    std::vector<uint8_t> bytes = FileBytes(name);
    // The fixed size confirms the offsets in the cases still point at the fields they name.
    ASSERT_EQ(bytes.size(), 98u);
    const TDamage& d = GetParam();
    // A negative offset counts from the end: -8 on 98 bytes is index 90, the first trailer byte,
    // and -1 is index 97, the last magic byte. Since the data takes 60 bytes, offset 61 is the
    // second byte of the index.
    bytes[size_t(d.Offset < 0 ? int(bytes.size()) + d.Offset : d.Offset)] = d.Value;
    WriteFileBytes(name, bytes);
    TSynBigTable t(name);
    // A refused file leaves the table closed with LastError set, and every operation after that
    // fails: Add returns 0, Get finds nothing and RecordCount is 0.
    EXPECT_FALSE(t.IsOpen()) << d.What;
    EXPECT_FALSE(t.LastError().empty());
    EXPECT_EQ(t.Add("new"), 0);
    std::string got;
    EXPECT_FALSE(t.Get(1, got));
    EXPECT_EQ(t.RecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SynBigTableDamage,
                         ::testing::Values(TDamage{"magic", -1, 0xAC},                  // last 4 bytes not the magic
                                           TDamage{"L zero", -8, 0x00},                 // L = 0
                                           TDamage{"L past the start", -8, 0x63},       // L = 99 > file size
                                           TDamage{"L too short", -8, 0x07},            // index cut short
                                           TDamage{"deleted above count", 61, 0x04},    // DeletedCount 4 > Count 3
                                           TDamage{"aliases above count", 62, 0x05},    // AliasCount 5 > Count 3
                                           TDamage{"IDs above CurrentID", 70, 0x05},    // IDs 5, 6, 7
                                           TDamage{"CurrentID zero", 63, 0x00},         // CurrentID 0
                                           TDamage{"offset past data", 82, 0x7F},       // offsets 127, 147, 177
                                           TDamage{"offset form", 79, 0x02},            // neither 0 nor 1
                                           TDamage{"array layout", 65, 0x09}));         // unknown layout of IDs

TEST(SynBigTable, HundredBytesWithoutMagicMakeTheTableUnusable)
{
    std::string name = TempName("nomagic");
    // Unlike the 15-byte file, a longer file without the magic is refused rather than reset, so
    // its contents are not wiped.
    WriteFileBytes(name, std::vector<uint8_t>(100, 0x11));
    TSynBigTable t(name);
    EXPECT_FALSE(t.IsOpen());
    EXPECT_EQ(t.Add("x"), 0);
}

TEST(SynBigTable, RecordsPastTheThresholdGoToTheFileAtOnce)
{
    std::string name = TempName("threshold");
    TSynBigTable t(name);
    // Trace: the first 600 bytes stay below 1000 and stay in memory; the second add brings the
    // total to 1200, so both records are written at once.
    t.SetFlushThreshold(1000);
    EXPECT_EQ(t.Add(Record(600, 'a')), 1);
    EXPECT_EQ(t.InMemoryCount(), 1);
    EXPECT_EQ(FileSizeOf(name), 0);
    EXPECT_EQ(t.Add(Record(600, 'b')), 2);  // 1200 bytes collected: written out
    EXPECT_EQ(t.InMemoryCount(), 0);
    EXPECT_EQ(t.Count(), 2);
    // More than 1200 bytes because the index and trailer follow the two records.
    EXPECT_GT(FileSizeOf(name), 1200);
    std::string got;
    ASSERT_TRUE(t.Get(1, got));
    EXPECT_EQ(got, Record(600, 'a'));
    ASSERT_TRUE(t.Get(2, got));
    EXPECT_EQ(got, Record(600, 'b'));
}

TEST(SynBigTable, ClearLeavesAnEmptyValidTable)
{
    std::string name = MakeThreeRecordFile();
    TSynBigTable t(name);
    // Clear is called on a reopened table that already holds three records; afterwards numbering
    // restarts at 1.
    t.Clear();
    ASSERT_TRUE(t.IsOpen());
    EXPECT_EQ(t.RecordCount(), 0);
    std::string got;
    EXPECT_FALSE(t.Get(1, got));
    EXPECT_EQ(t.Add("again"), 1);
}

TEST(SynBigTable, ForcedIDsNeverRepeatAnID)
{
    TSynBigTable t(TempName("forced"));
    // A forced ID is taken only if it is above every ID used so far; 5 again and 4 are refused
    // with 0, and automatic numbering continues after the highest forced ID.
    EXPECT_EQ(t.Add("a", 5), 5);
    EXPECT_EQ(t.Add("b", 5), 0);  // would be a second record 5
    EXPECT_EQ(t.Add("c", 4), 0);
    EXPECT_EQ(t.Add("d"), 6);
    std::string got;
    ASSERT_TRUE(t.Get(5, got));
    EXPECT_EQ(got, "a");
}

TEST(SynBigTable, DeletesAndUpdatesSurviveAReopen)
{
    std::string name = TempName("alias");
    {
        TSynBigTable t(name);
        for (const char* s : {"one", "two", "three", "four"})
            t.Add(s);
        // IDs 1 to 4 are now file records, so the updates below take the alias path for a record
        // already written.
        t.UpdateToFile();
        EXPECT_EQ(t.Update(2, "TWO"), 5);     // a file record: added anew, 2 now answers with 5
        EXPECT_EQ(t.Update(2, "Two?"), 5);    // 5 is still in memory: replaced in place
        t.UpdateToFile();
        EXPECT_EQ(t.Update(2, "Two!"), 6);    // the alias moves on, record 5 is deleted
        EXPECT_EQ(t.Update(6, "no"), 0);      // alias targets are not addressed directly
        EXPECT_FALSE(t.Delete(6));
        EXPECT_TRUE(t.Delete(3));
        EXPECT_FALSE(t.Delete(3));
        EXPECT_EQ(t.Add("seven"), 7);
        EXPECT_EQ(t.Update(7, "SEVEN"), 7);   // in memory: replaced in place
        EXPECT_TRUE(t.Delete(1));
        EXPECT_EQ(t.GetAllIDs(), (std::vector<int32_t>{4, 2, 7}));  // in the order they lie
        EXPECT_EQ(t.RecordCount(), 3);
        t.UpdateToFile();
    }
    // The reopened index must keep the aliases and deletions: 2 still answers with the bytes of
    // its latest update, while 1, 3 and the replaced 5 stay gone.
    TSynBigTable t(name);
    ASSERT_TRUE(t.IsOpen());
    std::string got;
    EXPECT_FALSE(t.Get(1, got));
    ASSERT_TRUE(t.Get(2, got));
    EXPECT_EQ(got, "Two!");
    EXPECT_FALSE(t.Get(3, got));
    ASSERT_TRUE(t.Get(4, got));
    EXPECT_EQ(got, "four");
    EXPECT_FALSE(t.Get(5, got));
    ASSERT_TRUE(t.Get(7, got));
    EXPECT_EQ(got, "SEVEN");
    EXPECT_EQ(t.GetAllIDs(), (std::vector<int32_t>{4, 2, 7}));
    EXPECT_EQ(t.GetLiveID(1), 2);
    EXPECT_EQ(t.GetLiveID(3), 0);
    EXPECT_EQ(t.RecordCount(), 3);
}

TEST(SynBigTable, ASecondTableCannotOpenAFileInUse)
{
    std::string name = TempName("inuse");
    // The first table holds the file open, the second is refused, and the first keeps working
    // normally.
    TSynBigTable first(name);
    ASSERT_TRUE(first.IsOpen());
    TSynBigTable second(name);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Add("x"), 0);
    EXPECT_EQ(first.Add("y"), 1);
}

namespace {

// Limits the size of files this process may write, so a write past it fails
// the way it does on a full disk.
class TFileSizeLimit {
public:
    // SIGXFSZ is ignored so that writing past RLIMIT_FSIZE makes the write fail with an error
    // instead of ending the test process; only the soft limit is lowered, and the hard limit stays
    // as it was.
    explicit TFileSizeLimit(rlim_t limit)
    {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit r = FOld;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    // The old limit is restored before the old handler, so the default SIGXFSZ action is never in
    // force while the lowered limit still applies.
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    // Limits in force before construction, restored on destruction.
    rlimit FOld;
    // SIGXFSZ handler in force before construction.
    void (*FOldHandler)(int);
};

}  // namespace

TEST(SynBigTable, AFailedWriteKeepsTheRecordsAndRefusesTheNewOne)
{
    std::string name = TempName("full");
    std::vector<std::string> records;
    {
        TSynBigTable t(name);
        // Trace: the first 3000-byte record stays in memory, the second brings the total to 6000,
        // past 4096, so both are written, and the third stays in memory.
        t.SetFlushThreshold(4096);
        for (int i = 0; i < 3; ++i) {
            records.push_back(Record(3000, char('a' + i)));
            ASSERT_EQ(t.Add(records.back()), i + 1);
        }
        const int64_t sizeBefore = FileSizeOf(name);
        {
            // The limit leaves only 100 bytes of room past the current file, too little for the
            // 3000-byte record in memory.
            TFileSizeLimit limit(rlim_t(sizeBefore + 100));
            EXPECT_THROW(t.UpdateToFile(), EWriteError);
            EXPECT_EQ(t.Add(Record(3000, 'z')), 0);  // past the threshold, and the file is full
            EXPECT_FALSE(t.LastError().empty());
        }
        std::string got;
        // Records 1 and 2 from the file and record 3 still in memory all read back after the
        // failed writes.
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_TRUE(t.Get(int32_t(i + 1), got));
            EXPECT_EQ(got, records[i]);
        }
        records.push_back(Record(3000, 'q'));
        // The refused record used no ID, so 'q' gets ID 4; together with record 3 it passes the
        // threshold again, and this time the write succeeds.
        EXPECT_EQ(t.Add(records.back()), int32_t(records.size()));  // room again: everything goes out
        EXPECT_EQ(t.InMemoryCount(), 0);
    }
    TSynBigTable reopened(name);
    ASSERT_TRUE(reopened.IsOpen());
    // The reopened file holds all four records, so the failed writes left no partial data that
    // breaks the index.
    EXPECT_EQ(reopened.Count(), int32_t(records.size()));
    std::string got;
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_TRUE(reopened.Get(int32_t(i + 1), got));
        EXPECT_EQ(got, records[i]);
    }
}

TEST(SynBigTable, UnwritableFolderLeavesTheTableClosed)
{
    std::string blocker = TempName("blocker");
    WriteFileBytes(blocker, {1, 2, 3});
    // The path runs through a regular file, so the table file cannot be created; LastError names
    // the file it tried.
    TSynBigTable t(blocker + "/TempVantle.dat");  // a file where a folder should be
    EXPECT_FALSE(t.IsOpen());
    EXPECT_NE(t.LastError().find("TempVantle.dat"), std::string::npos);
    EXPECT_EQ(t.Add("x"), 0);
}

// GetInto reads past the string Get fills: for every ID (live, replaced,
// deleted, unknown), every length asked (right, one short, one over) and
// wherever the record lies (in memory, in the file, in a reopened file), it
// gives Get's bytes or leaves the buffer as it was.
TEST(SynBigTable, GetIntoGivesWhatGetGives)
{
    const std::string name = TempName("into");
    auto check = [](TSynBigTable& t, const char* state) {
        // IDs run from 0 to one past CurrentID, so invalid, live, replaced and deleted IDs are all
        // asked for.
        for (int32_t id = 0; id <= t.CurrentID() + 1; ++id) {
            std::string plain;
            const bool found = t.Get(id, plain);
            const int64_t length = int64_t(plain.size());
            for (int64_t size : {length, length - 1, length + 1}) {
                // Only the empty record 3 gives length - 1 = -1, which is skipped.
                if (size < 0)
                    continue;
                // Filled with 0xEE so a call that fails but still writes into the buffer is
                // caught.
                std::string got(size_t(size), '\xEE');
                const bool read = t.GetInto(id, got.data(), size);
                // GetInto succeeds only when the requested size equals the record's length
                // exactly; one byte short or over fails.
                EXPECT_EQ(read, found && size == length) << state << " ID " << id << " size " << size;
                EXPECT_EQ(got, read ? plain : std::string(size_t(size), '\xEE')) << state << " ID " << id;
            }
        }
    };
    {
        TSynBigTable t(name);
        ASSERT_TRUE(t.IsOpen());
        // The 70000- and 5000-byte records are larger than the others, so both short and long
        // reads are covered.
        ASSERT_EQ(t.Add(Record(70000, 'v')), 1);
        ASSERT_EQ(t.Add(Record(5000, 'w')), 2);
        ASSERT_EQ(t.Add(std::string()), 3);
        ASSERT_EQ(t.Add(Record(10, 'a')), 4);
        ASSERT_EQ(t.Add(Record(300, 'b')), 5);
        ASSERT_EQ(t.Add(Record(20, 'c')), 6);
        check(t, "in memory");
        t.UpdateToFile();
        ASSERT_EQ(t.Count(), 6);
        check(t, "in the file");
        EXPECT_EQ(t.Update(5, Record(40, 'd')), 7);  // 5 now answers with 7's bytes
        // ID 6 is deleted after the write, so the "in both" state has a deleted file record as
        // well as an alias whose target is in memory.
        EXPECT_TRUE(t.Delete(6));
        ASSERT_EQ(t.Add(Record(70, 'e')), 8);
        check(t, "in both");
        t.UpdateToFile();
    }
    TSynBigTable reopened(name);
    ASSERT_TRUE(reopened.IsOpen());
    check(reopened, "reopened");
}

// The block store compares new bytes with a record still in memory where it
// lies; it must see exactly what Get gives, and nothing once the record has
// gone to the file.
TEST(SynBigTable, InMemoryBytesAreWhatGetGivesUntilTheRecordIsWritten)
{
    TSynBigTable t(TempName("inmem"));
    ASSERT_TRUE(t.IsOpen());
    // InMemoryBytes must return a pointer only for a found record that is still in memory and only
    // when the size matches exactly; otherwise it returns nullptr.
    auto check = [&t](int32_t ID, bool InMemory, const char* State) {
        SCOPED_TRACE(std::string(State) + " ID " + std::to_string(ID));
        std::string plain;
        const bool found = t.Get(ID, plain);
        const int64_t length = int64_t(plain.size());
        for (int64_t size : {length, length - 1, length + 1}) {
            const uint8_t* bytes = t.InMemoryBytes(ID, size);
            const bool expected = found && InMemory && size == length;
            ASSERT_EQ(bytes != nullptr, expected) << "size " << size;
            if (bytes != nullptr) {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size_t(size)), plain);
            }
        }
    };
    ASSERT_EQ(t.Add(Record(70000, 'v')), 1);
    ASSERT_EQ(t.Add(Record(5000, 'w')), 2);
    ASSERT_EQ(t.Add(Record(10, 'a')), 3);
    // Updating a record still in memory keeps its ID, unlike the update of a file record below.
    EXPECT_EQ(t.Update(2, Record(6000, 'x')), 2);  // replaced while in memory
    EXPECT_TRUE(t.Delete(3));
    for (int32_t id : {1, 2})
        check(id, true, "in memory");
    // A record deleted while still in memory gives no bytes.
    check(3, false, "deleted");
    check(9, false, "never added");
    t.UpdateToFile();
    // After the write, records 1 and 2 are in the file, so no pointer is given even though Get
    // still finds them.
    for (int32_t id : {1, 2})
        check(id, false, "in the file");
    ASSERT_EQ(t.Add(Record(300, 'b')), 4);
    EXPECT_EQ(t.Update(1, Record(20, 'c')), 5);  // 1 now answers with 5's bytes, in memory
    // ID 1 now resolves through its alias to record 5, which is in memory, so bytes are given
    // again.
    check(1, true, "updated from the file");
    check(2, false, "still in the file");
    check(4, true, "added after the write");
}
