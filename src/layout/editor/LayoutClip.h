// The layout editor's clipboard block (kind 1 of the program's clipboard
// container): a copied block of lamp points with the cell rectangle it spans,
// its points grouped by port and each group's port relative to the first.
// Little-endian: the rectangle as four Int32, Int32 n and n groups of Int32 k
// and k (x, y) Int32 pairs, Int32 m and m port indices, then the points as
// TLnfDataList::SaveToStream writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Classes.h"
#include "platform/Types.h"
#include "wiring/LnfHelperUnit.h"

namespace glimora {

GLIMORA_EXCEPTION(ELayoutClipError, EReadError);

// No grid is wider or taller than this; a block that claims more is damage.
inline constexpr int32_t MaxLayoutClipSide = 1 << 20;

struct TLayoutClip {
    TRect Rect{};
    std::vector<std::vector<TPoint>> Groups;
    std::vector<int32_t> PortIndex;
    TLnfDataList Points{true};
};

void WriteLayoutClip(TStream& Stream, const TRect& Rect, const std::vector<std::vector<TPoint>>& Groups,
                     const std::vector<int32_t>& PortIndex, const TLnfDataList& Points);

// Hands every point of From over to To, whose points it replaces.
void TransferPoints(TLnfDataList& From, TLnfDataList& To);

// Reads a whole block. Any count that is negative or larger than the bytes
// left could hold, a rectangle out of bounds, a point outside the rectangle
// or a block cut short raises ELayoutClipError; nothing is kept of it.
void ReadLayoutClip(TStream& Stream, TLayoutClip& Clip);

}  // namespace glimora
