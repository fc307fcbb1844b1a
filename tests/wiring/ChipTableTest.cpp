#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/SysUtils.h"
#include "wiring/ChipTableUnit.h"

using namespace glimora;

namespace {

std::string WriteFile(const std::string& name, const std::string& bytes)
{
    std::string path = UserDataDir() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

class ChipTable : public ::testing::Test {
protected:
    void TearDown() override { FreeChipTable(); }
};

}  // namespace

TEST_F(ChipTable, KnownKeys)
{
    struct Case {
        const char* Name;
        uint64_t Key;
    };
    // Keys of Chinese names are taken over their code page 936 bytes; the
    // expected values were computed independently from Python's gbk codec.
    const Case cases[] = {
        {"abc", 0x9C996865A7FD4928},
        {"", 0x842E7C7C99E4D47F},
        {"abcd", 0xE0987C8FEEB779E6},  // four bytes: one block, then the tail multiply with no tail
        {"WS2811", 0x4ACA8D1082CB51D0},
        {"通用三线", 0xF0AA1A5397EE58BE},
        {" \tabc \r", 0x9C996865A7FD4928},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint64_t(ChipKeyOf(c.Name)), c.Key) << c.Name;
}

TEST_F(ChipTable, FileRules)
{
    std::string path = WriteFile("chips.ini",
                                 "Group one:\n"
                                 "WS2811,3\n"
                                 "\n"
                                 " TM1809 ,7,extra\n"
                                 "NoCode\n"
                                 "WS2811,5\n"
                                 "with:colon,9\n"
                                 ",,Lead,4\r\n"
                                 "\"Quoted, name\",6\r");
    LoadChipTableFromFile(path);
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("WS2811")), 3);  // the first line of a name wins
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("TM1809")), 7);
    EXPECT_EQ(ChipNameOfKey(ChipKeyOf("TM1809")), "TM1809");
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("NoCode")), 0);
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("with")), -1);
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("Lead")), 4);
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("\"Quoted, name\"")), 6);
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("Group one")), -1);
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("Unknown")), -1);
    EXPECT_EQ(ChipNameOfKey(ChipKeyOf("Unknown")), "");
    EXPECT_EQ(ChipCodeOfKey(0), -1);
}

TEST_F(ChipTable, TextEncodings)
{
    // The same Chinese name in code page 936, UTF-8 with a mark and UTF-16
    // with a mark finds the same chip.
    const std::string name = "通用三线";
    std::u16string wide = Utf8ToUtf16(name + ",12\r\n");
    std::string le = "\xFF\xFE";
    for (char16_t c : wide) {
        le += char(c & 0xFF);
        le += char(c >> 8);
    }
    const std::string files[] = {Utf8ToAnsi(name + ",12\r\n"), "\xEF\xBB\xBF" + name + ",12\r\n", le};
    for (const std::string& bytes : files) {
        LoadChipTableFromFile(WriteFile("enc.ini", bytes));
        EXPECT_EQ(ChipCodeOfKey(ChipKeyOf(name)), 12);
        EXPECT_EQ(ChipNameOfKey(ChipKeyOf(name)), name);
    }
}

TEST_F(ChipTable, FailuresLeaveAnEmptyTable)
{
    LoadChipTableFromFile(WriteFile("good.ini", "WS2811,3\n"));
    EXPECT_THROW(LoadChipTableFromFile(WriteFile("bad.ini", "WS2811,3\nSK6812,three\n")), EChipTableError);
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("WS2811")), -1);
    EXPECT_THROW(LoadChipTableFromFile(UserDataDir() + "missing.ini"), EChipTableError);
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("WS2811")), -1);
}

// What stands at the table's name and is no table is refused with the file
// and the system's reason named, before anything of it is read into memory;
// the chip menus built from the same files are empty then.
TEST_F(ChipTable, WhatIsNoTableIsRefusedWithItsReason)
{
    const std::string folder = UserDataDir() + "folder.ini", large = UserDataDir() + "large.ini";
    std::filesystem::create_directory(folder);
    {
        std::ofstream(large, std::ios::binary) << "WS2811,3\n";
        // Sparse: a size on disk of next to nothing.
        std::filesystem::resize_file(large, uint64_t(kMaxChipFileBytes) + 1);
    }
    const struct {
        std::string File;
        int Error;
    } rows[] = {{folder, EISDIR}, {large, EFBIG}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.File);
        LoadChipTableFromFile(WriteFile("good.ini", "WS2811,3\n"));
        try {
            LoadChipTableFromFile(row.File);
            ADD_FAILURE() << "read";
        } catch (const EChipTableError& e) {
            EXPECT_EQ(e.UserMessage().SystemError(), row.Error);
            EXPECT_NE(e.UserMessage().Text().find(row.File), std::string::npos) << e.UserMessage().Text();
        }
        EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("WS2811")), -1);
        EXPECT_THROW(ReadChipFileLines(row.File), EChipTableError);
    }
}

TEST_F(ChipTable, ShippedTablesAgree)
{
    LoadChipTable();
    EXPECT_EQ(ChipCodeOfKey(ChipKeyOf("WS2811")), 1);
    // Every chip of the English menu file has its code in the table.
    int chips = 0;
    for (const std::string& line : ReadChipFileLines(ProgramDir() + "CtrlTypeEnu.ini")) {
        if (line.find(':') != std::string::npos)
            continue;
        std::vector<std::string> pieces = SplitChipLine(line);
        if (pieces.empty())
            continue;
        ++chips;
        EXPECT_EQ(ChipCodeOfKey(ChipKeyOf(pieces[0])), StrToInt(pieces[1])) << pieces[0];
    }
    EXPECT_GT(chips, 0);
}
