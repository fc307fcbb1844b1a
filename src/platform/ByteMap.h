// A rectangular map of bytes, row after row (stride = width).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

namespace glimora {

class TByteMap {
public:
    TByteMap() = default;
    TByteMap(const TByteMap&) = default;
    TByteMap& operator=(const TByteMap&) = default;
    virtual ~TByteMap() = default;

    // Runs ChangeSize only when the size really changes; negative sizes count as 0.
    void SetSize(int32_t width, int32_t height);
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
    void Clear(uint8_t fill = 0);

    uint8_t* Bits() { return FBits.data(); }
    const uint8_t* Bits() const { return FBits.data(); }
    uint8_t& Value(int32_t x, int32_t y) { return FBits[size_t(y) * size_t(FWidth) + size_t(x)]; }
    uint8_t Value(int32_t x, int32_t y) const { return FBits[size_t(y) * size_t(FWidth) + size_t(x)]; }

    virtual void Assign(const TByteMap& source);

protected:
    // Reallocates the bytes (all 0) for the new size.
    virtual void ChangeSize(int32_t newWidth, int32_t newHeight);

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint8_t> FBits;
};

}  // namespace glimora
