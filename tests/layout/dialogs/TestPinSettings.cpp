/*
 * Tests the RGB pin library: splitting pin texts into tokens, turning texts into pin maps, and
 * keeping named texts in the "RGB" section of a settings file. The TLibrary fixture gives each
 * test its own ini file in a fresh home folder and binds the pin data to it through FSettingsFile,
 * which must be set before AddPinText or LoadPinSets touch any file. The last test goes through a
 * TLineModel to check that StorePinSet updates a set of the same name in place, with names matched
 * regardless of letter case. It also checks that a text that fails to convert leaves the stored
 * sets unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FileBytes.h"
#include "FreshHome.h"
#include "layout/editor/LineModel.h"
#include "layout/dialogs/RGBUnit.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

using TTokens = std::vector<std::string>;

// A settings file of its own in a fresh per-user folder, and a pin library bound to it.
struct TLibrary {
    TFreshHome Home;
    // The path lies inside the fresh home, so no test reads or writes a real user's settings file.
    std::string FileName = (fs::path(Home.Dir()) / "Glimora.ini").string();
    TIniFile Ini{FileName};
    TRGBPinData Pins;

    // Ini is built before this body runs because members are built in declaration order, so the
    // pointer is valid here.
    TLibrary() { Pins.FSettingsFile = &Ini; }
    std::string Names() const { return Ini.ReadString("RGB", "Name", "<none>"); }
    std::string Text(const std::string& Key) const { return Ini.ReadString("RGB", Key, "<none>"); }
};

}  // namespace

TEST(PinData, SplitsPinTextsIntoTokens)
{
    // A token is a channel letter with its digits. An R or G with no digits is dropped ("RG1",
    // "R1G"), leading digits are skipped, X and M stand alone and shed any digits ("M5"), and a
    // lower-case "m2" is kept as written while "r1" gives nothing.
    const std::pair<const char*, TTokens> cases[] = {
        {"R1G1B1", {"R1", "G1", "B1"}},
        {"R12XM", {"R12", "X", "M"}},
        {"RG1", {"G1"}},
        {"12R1", {"R1"}},
        {"M5", {"M"}},
        {"R1G", {"R1"}},
        {"r1", {}},
        {"", {}},
        {"W3Y10", {"W3", "Y10"}},
        {"m2", {"m2"}},
    };
    // Streaming the text into the failure message names the case that failed.
    for (const auto& [text, tokens] : cases)
        EXPECT_EQ(TRGBPinData::SplitPinText(text), tokens) << text;
}

TEST(PinData, PinTextsBecomePinMaps)
{
    const TRGBPinData pins;
    // Pins count from one, so R10G10B10 gives (10 - 1) * 3 + 0, 1, 2 = 27, 28, 29. R100 gives 99 *
    // 3 = 297, which wraps in a byte to 297 - 256 = 41. Lower-case letters convert here, unlike in
    // SplitPinText.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"R1G1B1R2G2B2", {0, 1, 2, 3, 4, 5}},
        {"R1G1B1W1R2G2B2W2", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"G1R1B1X", {1, 0, 2, 255}},
        {"R1Y1", {0, 4}},
        {"R10G10B10", {27, 28, 29}},
        {"RG1", {1}},
        {"M", {254}},
        {"R100", {41}},
        {"r1g1", {0, 1}},
        {"", {}},
    };
    for (const auto& [text, map] : cases)
        EXPECT_EQ(pins.PinTextToMap(text), map) << text;
    // An unknown letter after a token makes the whole conversion throw instead of being skipped.
    EXPECT_THROW(pins.PinTextToMap("R1a"), EConvertError);
    // ChannelCode returns 0 both for a letter without digits and for an unknown letter.
    EXPECT_EQ(pins.ChannelCode("G4"), 2);
    EXPECT_EQ(pins.ChannelCode("G"), 0);
    EXPECT_EQ(pins.ChannelCode("Q4"), 0);
}

TEST(PinData, LibraryKeepsNamesAndTextsInTheSettingsFile)
{
    TLibrary lib;
    EXPECT_TRUE(lib.Pins.AddPinText("A", "R1G1B1"));
    EXPECT_TRUE(lib.Pins.AddPinText("B", "G1"));
    // The list is one string under the key "Name", in the order added, with a comma after every
    // name.
    EXPECT_EQ(lib.Names(), "A,B,");
    EXPECT_EQ(lib.Text("A"), "R1G1B1");

    // A name the library holds, also in other letter case, rewrites its key only.
    EXPECT_TRUE(lib.Pins.AddPinText("a", "X"));
    // The list keeps the first spelling, "A", and only the value under key "A" is rewritten.
    EXPECT_EQ(lib.Names(), "A,B,");
    EXPECT_EQ(lib.Text("A"), "X");
    // Exactly three keys remain, Name, A and B, so no separate key "a" was written.
    EXPECT_EQ(lib.Ini.ReadSection("RGB").size(), 3u);

    // Names that would break the list or the file stay out; the rest is untouched.
    const std::vector<uint8_t> before = ReadFileBytes(lib.FileName);
    // Each of these is the reserved key in either case, holds a list or ini delimiter or a line
    // break, is empty, or starts with a space.
    for (const char* bad : {"Name", "name", "a,b", "k=v", "[s]", "c;d", "two\nlines", "", " lead"})
        EXPECT_FALSE(lib.Pins.AddPinText(bad, "R1")) << bad;
    // Deleting the reserved name must not remove the list key itself.
    lib.Pins.DeletePinText("Name");
    EXPECT_EQ(ReadFileBytes(lib.FileName), before);

    // The names come back at the next start.
    TRGBPinData again;
    again.FSettingsFile = &lib.Ini;
    again.LoadPinSets();
    EXPECT_EQ(again.FNames, (TTokens{"A", "B"}));

    lib.Pins.DeletePinText("A");
    EXPECT_EQ(lib.Names(), "B,");
    lib.Pins.DeletePinText("b");
    EXPECT_EQ(lib.Names(), "");
    EXPECT_FALSE(lib.Ini.ValueExists("RGB", "A"));
    EXPECT_FALSE(lib.Ini.ValueExists("RGB", "B"));
    // Deleting a name that is not in the library changes nothing.
    lib.Pins.DeletePinText("unknown");
    EXPECT_EQ(lib.Names(), "");

    // A list written by hand: spaces skipped, empty pieces and unfit names dropped.
    lib.Ini.WriteString("RGB", "Name", " P, ,Name,Q,");
    // Loading again replaces FNames rather than adding to it: the earlier A and B are gone.
    again.LoadPinSets();
    EXPECT_EQ(again.FNames, (TTokens{"P", "Q"}));
}

TEST(PinData, WithoutASettingsFileTheLibraryDoesNothing)
{
    TFreshHome home;
    TRGBPinData pins;
    // With no settings file bound, AddPinText reports failure.
    EXPECT_FALSE(pins.AddPinText("A", "R1"));
    pins.LoadPinSets();
    EXPECT_TRUE(pins.FNames.empty());
    // The fresh home stays empty, so not even a default settings file is created.
    EXPECT_TRUE(fs::is_empty(home.Dir()));
}

TEST(PinData, StorePinSetAddsOrUpdatesInPlace)
{
    TLineModel line;
    line.Setup();
    line.StorePinSet("R1G1B1", "first", 1);
    line.StorePinSet("G1", "second", 2);
    TRGBDatas& sets = line.FModel->FPinSets;
    ASSERT_EQ(sets.Count(), 2);

    // 70000 & 0xFFFF = 4464, so the count is compared as a 16-bit number. "FIRST" matches "first"
    // and updates entry 0, so Count stays at 2.
    line.StorePinSet("B1G1R1W1", "FIRST", uint16_t(70000 & 0xFFFF));
    ASSERT_EQ(sets.Count(), 2);
    const TRGBData* set = sets.Items(0);
    EXPECT_EQ(set->Name, "FIRST");
    EXPECT_EQ(set->PinText, "B1G1R1W1");
    EXPECT_EQ(set->PixelCount, uint16_t(70000 & 0xFFFF));
    // Each pin takes its channel's code: B1 gives 2, G1 gives 1, R1 gives 0 and W1 gives 3.
    EXPECT_EQ(set->PinMap, (std::vector<uint8_t>{2, 1, 0, 3}));

    // A text that cannot be converted changes nothing.
    EXPECT_THROW(line.StorePinSet("R1a", "FIRST", 3), EConvertError);
    EXPECT_EQ(set->PinText, "B1G1R1W1");
    EXPECT_EQ(set->PixelCount, uint16_t(70000 & 0xFFFF));
    // A failing text under a new name adds no entry.
    EXPECT_THROW(line.StorePinSet("R1a", "third", 3), EConvertError);
    EXPECT_EQ(sets.Count(), 2);
}
