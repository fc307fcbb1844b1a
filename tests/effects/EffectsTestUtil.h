// Shared by the effect tests: palettes of letters and frames read back as
// character grids (a letter per palette entry, "." for black).
#pragma once

#include <string>
#include <vector>

#include "ListFactoryScope.h"
#include "data/frames/CObjectList.h"
#include "effects/builders/ZEZuzuda.h"

namespace glimora::test {

// Colour of letter 'A' + i: distinct, never black.
inline TColor LetterColour(int i) { return RGB(uint8_t(40 + 30 * i), uint8_t(200 - 20 * i), uint8_t(7 * i + 1)); }

inline TColorArray LetterPalette(const std::string& letters)
{
    TColorArray p;
    for (char c : letters)
        p.push_back(LetterColour(c - 'A'));
    return p;
}

inline char LetterOf(const TFrameData& f, int y, int x)
{
    const TRGBBytes b = f.GetPixelRGB(y, x);
    if (b.R == 0 && b.G == 0 && b.B == 0)
        return '.';
    for (int i = 0; i < 26; ++i) {
        const TColor c = LetterColour(i);
        if (b.R == GetRValue(c) && b.G == GetGValue(c) && b.B == GetBValue(c))
            return char('A' + i);
    }
    return '?';
}

inline std::vector<std::string> Grid(const TFrameData& f)
{
    std::vector<std::string> rows;
    for (int y = 0; y < f.Height; ++y) {
        std::string row;
        for (int x = 0; x < f.Width; ++x)
            row += LetterOf(f, y, x);
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<uint8_t> FrameBytes(const TFrameData& f) { return std::vector<uint8_t>(f.Bits, f.Bits + f.ByteSize()); }

}  // namespace glimora::test
