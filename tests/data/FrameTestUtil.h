// Frames and streams the frame-model suites share.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "ListFactoryScope.h"

namespace glimora::test {

using Bytes = std::vector<uint8_t>;

inline Bytes BitsOf(const TFrameData& f) { return Bytes(f.Bits, f.Bits + f.ByteSize()); }

// A frame of flat 8 x 8 tiles that differs by Seed: compressible, yet every
// frame of a sequence is different.
inline std::unique_ptr<TFrameData> Pattern(int h, int w, int Seed)
{
    auto f = std::make_unique<TFrameData>(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->PixelPtr(y, x);
            p[0] = uint8_t(x / 8 * 24 + Seed);
            p[1] = uint8_t(y / 8 * 24 + Seed * 3);
            p[2] = uint8_t((x + y) / 16 * 16 + Seed * 7);
        }
    f->Modified = false;
    return f;
}

inline std::unique_ptr<TFrameData> Noise(int h, int w, uint32_t Seed)
{
    auto f = std::make_unique<TFrameData>(h, w);
    for (size_t i = 0; i < f->ByteSize(); ++i) {
        Seed = Seed * 1664525u + 1013904223u;
        f->Bits[i] = uint8_t(Seed >> 24);
    }
    f->Modified = false;
    return f;
}

inline double MeanAbsDiff(const TFrameData& a, const TFrameData& b)
{
    if (a.ByteSize() != b.ByteSize() || a.ByteSize() == 0)
        return 1e9;
    double s = 0;
    for (size_t i = 0; i < a.ByteSize(); ++i)
        s += std::abs(int(a.Bits[i]) - int(b.Bits[i]));
    return s / double(a.ByteSize());
}

inline Bytes StreamBytes(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// Model lists get their inner lists only while the factory is set.
}  // namespace glimora::test
