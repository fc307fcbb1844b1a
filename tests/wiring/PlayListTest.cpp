/*
 * Tests the 10-byte play-list records: their layout for the date, weekday and time kinds, the code
 * page 936 name field, and the grid cells built from them. It also tests loading and saving a
 * whole list to a file, including a short tail, an empty save and a folder that cannot be written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileBytes.h"
#include "ReadOnlyFolder.h"
#include "platform/SysUtils.h"
#include "wiring/PlayListUnit.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

// Fills a date record in the order kind first, because the kind decides where later fields go, as
// NameOffset shows.
TTimeRec DateRec(uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t bright, const char* name)
{
    TTimeRec r;
    r.SetKind(tkDate);
    r.SetDate(month, day);
    r.SetTime(hour, minute);
    r.SetBrightness(bright);
    r.StoreFileName(name);
    return r;
}

// Copies the record's fixed bytes into a vector so they compare and print as a list.
std::vector<uint8_t> Bytes(const TTimeRec& r) { return {r.Bytes.begin(), r.Bytes.end()}; }

// Starts each test from an empty folder under the user data folder, removing whatever an earlier
// run left.
fs::path FreshDir(const char* name)
{
    fs::path d = fs::path(UserDataDir()) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

}  // namespace

TEST(PlayList, RecordsOfEachKindByteForByteAndAsGridCells)
{
    TTimeRec d = DateRec(3, 3, 8, 5, 80, "A1");
    // Date layout: 'D', month, day, hour, minute, brightness, then a four-byte name zero-padded.
    EXPECT_EQ(Bytes(d), (std::vector<uint8_t>{0x44, 3, 3, 8, 5, 0x50, 0x41, 0x31, 0, 0}));
    auto cells = TimeRecCells(d, 1);
    // Cells are row number, kind name, date, hour:minute without zero padding, name and
    // brightness.
    EXPECT_EQ(cells, (std::array<std::string, 6>{"1", "日期指令", "3月3日", "8:5", "A1", "80"}));

    TTimeRec w;
    w.SetKind(tkWeekday);
    w.SetWeekday(0);
    w.SetTime(20, 30);
    w.SetBrightness(100);
    w.StoreFileName("ABCDE");
    // Weekday layout: 'W', weekday (0 is Sunday), hour, minute, brightness, then five name bytes.
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{0x57, 0x00, 0x14, 0x1E, 0x64, 0x41, 0x42, 0x43, 0x44, 0x45}));
    EXPECT_EQ(TimeRecCells(w, 2), (std::array<std::string, 6>{"2", "星期指令", "星期日", "20:30", "ABCDE", "100"}));

    TTimeRec h;
    h.SetKind(tkTime);
    h.SetTime(8, 5);
    h.SetBrightness(50);
    h.StoreFileName("abcdef");
    // Time layout: 'H', hour, minute, brightness, then six name bytes.
    EXPECT_EQ(Bytes(h), (std::vector<uint8_t>{0x48, 0x08, 0x05, 0x32, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66}));
    EXPECT_EQ(TimeRecCells(h, 3), (std::array<std::string, 6>{"3", "时间指令", "", "8:5", "abcdef", "50"}));
}

TEST(PlayList, NamesAreCodePage936CutAtWholeCharacters)
{
    struct Case {
        int32_t kind;
        const char* name;
        std::vector<uint8_t> field;
    } cases[] = {
        {tkDate, "测试", {0xB2, 0xE2, 0xCA, 0xD4}},
        {tkDate, "测试文", {0xB2, 0xE2, 0xCA, 0xD4}},
        {tkDate, "a测试", {'a', 0xB2, 0xE2, 0}},  // the second character would be split
        {tkWeekday, "测试文", {0xB2, 0xE2, 0xCA, 0xD4, 0}},
        {tkTime, "测试文", {0xB2, 0xE2, 0xCA, 0xD4, 0xCE, 0xC4}},
        {tkTime, "abcdefgh", {'a', 'b', 'c', 'd', 'e', 'f'}},
        {tkDate, "", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TTimeRec r;
        // Filled with 0xEE so the checks prove that unused name bytes are zeroed.
        r.Bytes.fill(0xEE);
        r.SetKind(c.kind);
        r.StoreFileName(c.name);
        size_t at = TTimeRec::NameOffset(c.kind);
        // The field runs from the kind's name offset to the record end. A character that would not
        // fit whole is dropped and replaced by zeros.
        EXPECT_EQ(std::vector<uint8_t>(r.Bytes.begin() + at, r.Bytes.end()), c.field) << c.name;
    }
    // Each Chinese character counts two bytes in code page 936.
    EXPECT_EQ(AnsiNameLength("测试"), 4u);
    EXPECT_EQ(AnsiNameLength("测试文"), 6u);
}

TEST(PlayList, GridCellsNeverRaiseOnDamagedBytes)
{
    TTimeRec r;
    // Weekday 9 has no name, and the name bytes are not valid text, yet building cells must not
    // raise.
    r.Bytes = {'W', 9, 255, 255, 255, 0xFF, 0x81, 0xFE, 0x80, 0xB2};
    auto cells = TimeRecCells(r, 7);
    EXPECT_EQ(cells[2], "");  // no weekday 9
    EXPECT_EQ(cells[3], "255:255");
    EXPECT_FALSE(cells[4].empty());

    r.Bytes = {'?', 1, 2, 3, 0, 0, 0, 0, 0, 0};
    // An unknown kind byte is shown as a time record, and its zero name bytes give an empty name.
    EXPECT_EQ(TimeRecCells(r, 1)[1], "时间指令");
    EXPECT_EQ(TimeRecCells(r, 1)[4], "");
}

TEST(PlayList, FileRoundTripShortTailAndEmptySave)
{
    fs::path dir = FreshDir("playlist");
    std::string file = (dir / "PLAY.LST").string();
    {
        std::ofstream f(file, std::ios::binary);
        // 25 bytes are two whole records plus 5 left over, which LoadPlayList ignores.
        std::string bytes(25, '\0');
        bytes[0] = 'D';
        bytes[10] = 'W';
        bytes[20] = 'H';
        f << bytes;
    }
    auto loaded = LoadPlayList(file);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].Kind(), tkDate);
    EXPECT_EQ(loaded[1].Kind(), tkWeekday);

    std::vector<TTimeRec> recs = {DateRec(3, 3, 8, 5, 80, "A1"), DateRec(12, 31, 23, 59, 0, "测试")};
    SavePlayList(file, recs);
    // Two records take 20 bytes with no header.
    EXPECT_EQ(ReadFileBytes(file).size(), 20u);
    EXPECT_EQ(LoadPlayList(file), recs);

    // Saving an empty list still leaves a file of zero bytes.
    SavePlayList(file, {});
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_TRUE(LoadPlayList(file).empty());
    EXPECT_THROW(LoadPlayList((dir / "missing.LST").string()), EStreamError);
}

TEST(PlayList, UnwritableFolderRaisesAndKeepsTheOldFile)
{
    fs::path dir = FreshDir("playlist-ro");
    std::string file = (dir / "PLAY.LST").string();
    std::vector<TTimeRec> old = {DateRec(1, 2, 3, 4, 5, "OLD")};
    SavePlayList(file, old);
    {
        TReadOnlyFolder ro(dir.string());
        // TReadOnlyFolder could not make the folder read-only here, so the test cannot run.
        if (!ro.Ready())
            GTEST_SKIP() << "this system lets every folder be written";
        EXPECT_THROW(SavePlayList(file, {}), EStreamError);
    }
    EXPECT_EQ(LoadPlayList(file), old);
    // The failed save left only the old file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);  // no temporary left over
}
