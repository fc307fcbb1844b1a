/*
 * Builds the 256-entry coverage table once, on first call; every later call returns the same
 * static table.
 */
#include "platform/Blend.h"

#include <cmath>
#include <vector>

#include "platform/SysUtils.h"

namespace glimora {

const uint8_t* GammaTable()
{
    static const auto table = [] {
        std::vector<uint8_t> t(256);
        for (int i = 0; i < 256; ++i)
            t[i] = uint8_t(Round(255.0 * std::pow(i / 255.0, 0.7)));
        return t;
    }();
    return table.data();
}

}  // namespace glimora
