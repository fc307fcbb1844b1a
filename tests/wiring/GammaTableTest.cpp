/*
 * Checks the fixed gamma table's shape and the custom curve built from a gamma, a low and a high
 * setting. Curve runs TCom::ApplyGammaTables over the ramp 0 to 255, so the bytes it returns are
 * exactly the table the port would apply.
 */
#include <gtest/gtest.h>

#include "wiring/GammaTableUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

std::vector<uint8_t> Curve(uint8_t gamma, uint8_t low, uint8_t high, bool fixed = false)
{
    TCom c;
    c.FCurveGamma = gamma;
    c.FCurveLow = low;
    c.FCurveHigh = high;
    c.FGamma = fixed;
    std::vector<uint8_t> b(256);
    for (int i = 0; i < 256; ++i)
        b[size_t(i)] = uint8_t(i);
    c.ApplyGammaTables(b);
    return b;
}

}  // namespace

TEST(GammaTable, FixedTableShape)
{
    EXPECT_EQ(FixedGammaTable[0], 0);
    EXPECT_EQ(FixedGammaTable[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_LE(FixedGammaTable[i - 1], FixedGammaTable[i]) << i;
    EXPECT_EQ(FixedGammaTable[32], 0);
    EXPECT_EQ(FixedGammaTable[33], 1);
    EXPECT_EQ(FixedGammaTable[128], 39);
    EXPECT_EQ(FixedGammaTable[176], 94);
    EXPECT_EQ(FixedGammaTable[240], 217);
}

TEST(GammaTable, CustomCurveCases)
{
    std::vector<uint8_t> id = Curve(10, 0, 255);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(id[size_t(i)], i);

    for (uint8_t v : Curve(10, 0, 0))
        EXPECT_EQ(v, 0);
    for (uint8_t v : Curve(0, 0, 0))  // a port no renderer reached
        EXPECT_EQ(v, 0);

    std::vector<uint8_t> g22 = Curve(22, 0, 255);
    EXPECT_EQ(g22[0], 0);
    EXPECT_EQ(g22[128], 56);
    EXPECT_EQ(g22[255], 255);

    // Low 20 shifts the ramp up by 20 and clips at 255: 1 gives 21, 234 gives 254, and 235 and
    // above give 255.
    std::vector<uint8_t> lin = Curve(10, 20, 255);
    EXPECT_EQ(lin[1], 21);
    EXPECT_EQ(lin[234], 254);
    for (int i = 235; i < 256; ++i)
        EXPECT_EQ(lin[size_t(i)], 255) << i;

    EXPECT_EQ(Curve(20, 20, 255)[255], 235);

    // With FGamma set the curve settings are not used; entries match FixedGammaTable, with 128
    // giving 39.
    std::vector<uint8_t> fixed = Curve(10, 0, 255, true);
    EXPECT_EQ(fixed[128], 39);
    EXPECT_EQ(fixed[32], 0);
    EXPECT_EQ(fixed[33], 1);
}

TEST(GammaTable, ElevenTenthsIsACurveAndEntryZeroIsKept)
{
    // 11 / 10 as a Single lies just above 1.1, so it takes the power curve.
    std::vector<uint8_t> c11 = Curve(11, 0, 255);
    std::vector<uint8_t> c10 = Curve(10, 0, 255);
    EXPECT_NE(c11, c10);
    EXPECT_LT(c11[128], 128);

    std::vector<uint8_t> t(1, 77);
    // BuildGammaTable grows the table to 256 entries; with gamma 1.0 it leaves entry 0 as it was,
    // and with 2.0 it writes 0 there.
    BuildGammaTable(0, 255, t, 1.0f);
    ASSERT_EQ(t.size(), 256u);
    EXPECT_EQ(t[0], 77);
    BuildGammaTable(0, 255, t, 2.0f);
    EXPECT_EQ(t[0], 0);
}
