/*
 * Tests LED type files: a two-byte mark, two reserved bytes, a 4-byte pin count and 4-byte signed
 * pin entries, all little-endian. Damaged headers, short pin data and impossible counts throw
 * ELEDTypeFormat, and a missing file throws EFOpenError. The tests also cover the table of 48
 * channel names and ReversePins.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileBytes.h"
#include "platform/SysUtils.h"
#include "wiring/LEDTypeUnit.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

std::string Path(const char* name) { return (fs::path(UserDataDir()) / name).string(); }

}  // namespace

TEST(LEDTypeFile, FourPinsByteForByteAndBack)
{
    std::string file = Path("four.qdp");
    std::vector<int32_t> pins = {0, 1, 2, -1};
    SaveLEDTypeFile(file, pins);
    // The pin -1 is stored as four 0xFF bytes.
    EXPECT_EQ(ReadFileBytes(file), (std::vector<uint8_t>{0x55, 0xAA, 0, 0, 4, 0, 0, 0,  //
                                                   0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(LoadLEDTypeFile(file), pins);

    SaveLEDTypeFile(file, {});
    EXPECT_TRUE(LoadLEDTypeFile(file).empty());
}

TEST(LEDTypeFile, DamagedFilesAreRefused)
{
    std::string file = Path("bad.qdp");
    // The cases are an empty file, a cut header, a wrong second mark byte, a pin cut short, and a
    // count of 65535 with no data behind it.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {0x55, 0xAA, 0},
        {0x55, 0xAB, 0, 0, 0, 0, 0, 0},
        {0x55, 0xAA, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0},  // second pin cut short
        {0x55, 0xAA, 0, 0, 0xFF, 0xFF, 0, 0},
    };
    for (const auto& bytes : bad) {
        WriteFileBytes(file, bytes);
        EXPECT_THROW(LoadLEDTypeFile(file), ELEDTypeFormat) << bytes.size();
    }
    // The reserved word is not read back, and bytes after the pins are ignored.
    WriteFileBytes(file, {0x55, 0xAA, 0, 0, 1, 0, 7, 7, 5, 0, 0, 0, 9});
    EXPECT_EQ(LoadLEDTypeFile(file), std::vector<int32_t>{5});
    EXPECT_THROW(LoadLEDTypeFile(Path("none.qdp")), EFOpenError);
    // A huge file is read no further than the largest type.
    WriteFileBytes(file, {0x55, 0xAA, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0});
    // The file is grown to 64 GiB; loading still returns the one pin, so the loader reads only as
    // far as the count needs.
    fs::resize_file(file, uintmax_t(64) << 30);
    EXPECT_EQ(LoadLEDTypeFile(file), std::vector<int32_t>{5});
    fs::remove(file);
    // 65536 pins are too many to save and throw EWriteError.
    EXPECT_THROW(SaveLEDTypeFile(file, std::vector<int32_t>(65536, 0)), EWriteError);
}

TEST(LEDTypeFile, ChannelNamesAndReverse)
{
    // There are three names per number, R, G and B from 1 to 16, so G2 is (2 - 1) * 3 + 1 = 4;
    // lookup is case-sensitive.
    const auto& names = LEDChannelNames();
    ASSERT_EQ(names.size(), 48u);
    EXPECT_EQ(names[4], "G2");
    EXPECT_EQ(names[47], "B16");
    EXPECT_EQ(LEDChannelIndex("G2"), 4);
    EXPECT_EQ(LEDChannelIndex("g2"), -1);
    EXPECT_EQ(LEDChannelIndex("R17"), -1);

    // ReversePins puts each index at the slot its pin names. For {2, 0, 1}, slot 2 gets 0, slot 0
    // gets 1 and slot 1 gets 2. Pins of -1 or outside the list, such as 7, are dropped, and slots
    // with no pin get -1.
    EXPECT_EQ(ReversePins(std::vector<int32_t>{2, 0, 1}), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(ReversePins(std::vector<int32_t>{-1, 7, 0, 3}), (std::vector<int32_t>{2, -1, -1, 3}));
}
