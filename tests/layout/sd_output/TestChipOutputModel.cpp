// The SD output dialog's rules without widgets: names, pin texts, keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "layout/sd_output/ChipOutputModel.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;

TEST(ChipOutputModel, PinKeys)
{
    const struct {
        char16_t In, Out;
    } cases[] = {
        {u'0', u'0'}, {u'9', u'9'}, {u'r', u'R'}, {u'g', u'G'}, {u'b', u'B'}, {u'w', u'W'}, {u'y', u'Y'},
        {u'm', u'M'}, {u'R', u'R'}, {u'M', u'M'}, {u' ', u'X'}, {8, 8},       {3, 3},       {22, 22},
        {24, 24},     {u'a', 0},    {u'x', 0},    {u'X', 0},    {u'-', 0},    {1, 0},       {u'红', 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(TChipOutputModel::PinKey(c.In)), int(c.Out)) << int(c.In);
}

TEST(ChipOutputModel, GammaTextAndPacking)
{
    EXPECT_EQ(TChipOutputModel::GammaText(10), "1.0");
    EXPECT_EQ(TChipOutputModel::GammaText(25), "2.5");
    EXPECT_EQ(TChipOutputModel::GammaText(39), "3.9");
    EXPECT_EQ(TChipOutputModel::PackGamma(10, 0, 255), 0xFF000Au);
    EXPECT_EQ(TChipOutputModel::PackGamma(25, 3, 200), 25u + 3u * 256 + 200u * 65536);
}

// The pin edit's text when the dialog opens for the layout editor.
TEST(ChipOutputModel, PinTextOnOpening)
{
    const struct {
        const char* ModelPin;
        int32_t Order;
        const char* Generator;
        const char* Shown;
    } cases[] = {
        {"R3G3B3", 0, "G1R1B1W1", "R3G3B3"},  // the model's own pin text first
        {"", 0, "", "R1G1B1"},
        {"", 0, "R1G1B1", "R1G1B1"},
        {"", 2, "G1R1B1W1", "G1R1B1W1"},   // longer
        {"", 0, "W1", "W1"},               // two characters
        {"", 0, "R1G1", "R1G1"},           // four characters
        {"", 1, "G1R1B1", "R1B1G1"},       // as long and different: the model's order stays
        {"", 5, "R1", "R1"},
        {"", -1, "", ""},                  // nothing to show: the edit is left
        {"", -1, "G1B1R1", "G1B1R1"},
        {"", 7, "", ""},                   // orders past the six have no name here
        {"", -2, "R1G1B1W1Y1", "R1G1B1W1Y1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TChipOutputModel::PinTextFor(c.ModelPin, c.Order, c.Generator), c.Shown)
            << c.ModelPin << " " << c.Order << " " << c.Generator;
}

TEST(ChipOutputModel, PinTextResolution)
{
    using O = std::optional<std::string>;
    const struct {
        const char* Typed;
        bool Enabled;
        const char* ModelPin;
        int32_t ModelOrder;
        int32_t Order;
        O Before, After;
    } cases[] = {
        {"G1B1R1", true, "", 0, 3, "", std::nullopt},
        {"R1G1B1W1", true, "", 0, 6, "", std::nullopt},
        {"R3G3B3R2", true, "", 0, -1, "R3G3B3R2", "R3G3B3R2"},
        {"R3G3B3R2", true, "R1G1B1", 0, -1, "R3G3B3R2", "R3G3B3R2"},
        // Orders given per controller or port: the typed order does not override them.
        {"G1B1R1", true, "", -2, -1, "", std::nullopt},
        {"R3G3B3", true, "", -2, -1, "", "R3G3B3"},
        // Unchanged: the model's colour order stays, the pin map is rebuilt.
        {"R3G3B3", true, "R3G3B3", 0, -1, std::nullopt, "R3G3B3"},
        {"G1B1R1", true, "G1B1R1", 0, -1, std::nullopt, std::nullopt},
        // Disabled (ports have their own orders): the pin text goes.
        {"R1G1B1", false, "", 0, -1, std::nullopt, ""},
        {"R3G3B3", false, "R3G3B3", 0, -1, std::nullopt, ""},
        {"", false, "R3G3B3", 0, -1, std::nullopt, std::nullopt},
        {"", true, "R3G3B3", 0, -1, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const TPinResolution r = TChipOutputModel::ResolvePinText(c.Typed, c.Enabled, c.ModelPin, c.ModelOrder);
        EXPECT_EQ(r.ColorOrder, c.Order) << c.Typed << " " << c.ModelPin;
        EXPECT_EQ(r.PinTextBefore, c.Before) << c.Typed << " " << c.ModelPin;
        EXPECT_EQ(r.PinTextAfter, c.After) << c.Typed << " " << c.ModelPin;
    }
}
