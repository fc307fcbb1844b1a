#include "wiring/GammaTableUnit.h"

#include <cmath>


namespace glimora {

const uint8_t FixedGammaTable[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,
    2,   2,   3,   3,   3,   3,   3,   4,   4,   4,   4,   4,   5,   5,   5,   5,
    6,   6,   6,   6,   7,   7,   7,   8,   8,   8,   9,   9,   9,   10,  10,  10,
    11,  11,  11,  12,  12,  13,  13,  14,  14,  14,  15,  15,  16,  16,  17,  17,
    18,  18,  19,  19,  20,  21,  21,  22,  22,  23,  23,  24,  25,  25,  26,  27,
    27,  28,  29,  29,  30,  31,  32,  32,  33,  34,  35,  35,  36,  37,  38,  39,
    39,  40,  41,  42,  43,  44,  45,  46,  46,  47,  48,  49,  50,  51,  52,  53,
    54,  55,  56,  57,  59,  60,  61,  62,  63,  64,  65,  66,  68,  69,  70,  71,
    72,  74,  75,  76,  77,  79,  80,  81,  83,  84,  85,  87,  88,  89,  91,  92,
    94,  95,  97,  98,  100, 101, 103, 104, 106, 107, 109, 110, 112, 114, 115, 117,
    119, 120, 122, 124, 125, 127, 129, 131, 133, 134, 136, 138, 140, 142, 144, 146,
    147, 149, 151, 153, 155, 157, 159, 161, 163, 165, 167, 169, 172, 174, 176, 178,
    180, 182, 185, 187, 189, 191, 194, 196, 198, 200, 203, 205, 208, 210, 212, 215,
    217, 220, 222, 225, 227, 230, 232, 235, 237, 240, 243, 245, 248, 250, 253, 255,
};

namespace {
// Half to even at extended precision, so no intermediate rounding to double
// can move a value onto a half.
int64_t RoundExtended(long double Value)
{
    long double f = std::floor(Value);
    long double diff = Value - f;
    if (diff > 0.5L || (diff == 0.5L && std::fmod(f, 2.0L) != 0))
        f += 1;
    return int64_t(f);
}
}  // namespace

void BuildGammaTable(uint8_t Low, uint8_t High, std::vector<uint8_t>& Table, float Gamma)
{
    Table.resize(256);
    const int32_t range = int32_t(High) - int32_t(Low);
    // The exponent is a Single; 1.1 is compared at full precision, so an
    // exponent of 11/10 counts as a curve.
    if ((long double)Gamma < 1.1L) {
        for (int i = 1; i < 256; ++i) {
            int64_t v = RoundExtended((long double)High * i / 255) + Low;
            if (v > High)
                v = High;
            Table[size_t(i)] = uint8_t(v);
        }
        return;
    }
    Table[0] = 0;
    for (int i = 1; i < 256; ++i) {
        // Extended precision keeps the rounding of each entry where the stored tables expect it.
        long double p = std::exp((long double)Gamma * std::log((long double)i / 255));
        int64_t v = RoundExtended(p * range) + Low;
        if (v > range)
            v = range;
        if (v < 0)
            v = 0;
        Table[size_t(i)] = uint8_t(v);
    }
}

}  // namespace glimora
