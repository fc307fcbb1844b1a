// What reading one file may make a decompressor or demuxer hand out in all,
// set by the file's size: real data is packed by far less than the ratio,
// and files up to half the floor always fit; a few kilobytes that would
// unpack to gigabytes stop here, within half a second's unpacking.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace glimora {

class TUnpackBudget {
public:
    static constexpr int64_t Ratio = 256;
    static constexpr int64_t Floor = int64_t(128) << 20;

    explicit TUnpackBudget(int64_t SourceBytes)
        : FLeft(std::max(Floor, std::min(std::max<int64_t>(SourceBytes, 0), std::numeric_limits<int64_t>::max() / Ratio) *
                                    Ratio))
    {
    }
    int64_t Left() const { return FLeft; }
    // False, spending nothing, when Bytes are more than is left.
    [[nodiscard]] bool TrySpend(int64_t Bytes)
    {
        if (Bytes > FLeft)
            return false;
        FLeft -= Bytes;
        return true;
    }

private:
    int64_t FLeft;
};

}  // namespace glimora
