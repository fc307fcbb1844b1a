// Reading and writing the fields of the settings blobs that controllers,
// ports and the helper store.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace glimora {

// Fields come out of a blob as a memory stream hands them out: a field cut
// short by the end of the blob takes the bytes that are there and keeps the
// rest of its present value.
template <class T>
inline void Take(TStream& Blob, T& Field)
{
    Blob.Read(&Field, sizeof Field);
}

inline void TakeBool(TStream& Blob, bool& Field)
{
    uint8_t b = Field ? 1 : 0;
    Blob.Read(&b, 1);
    Field = b != 0;
}

// A pin map is stored as a flag, then, when set, a count and that many
// int32 values.
inline void WritePinMap(TStream& Stream, bool HasPinMap, const std::vector<int32_t>& PinMap)
{
    Stream.WriteBool(HasPinMap);
    if (HasPinMap) {
        Stream.WriteInt32(int32_t(PinMap.size()));
        Stream.WriteBuffer(PinMap.data(), int64_t(PinMap.size()) * 4);
    }
}

// Reads what WritePinMap wrote into HasPinMap and PinMap; PinMap is only
// replaced when the flag is set. A count the rest of the stream cannot hold
// raises EReadError naming Owner ("Port", "Controller") before anything is
// allocated.
inline void ReadPinMap(TStream& Stream, const char* Owner, bool& HasPinMap, std::vector<int32_t>& PinMap)
{
    TakeBool(Stream, HasPinMap);
    if (!HasPinMap)
        return;
    int32_t n = 0;
    Take(Stream, n);
    if (n < 0 || int64_t(n) * 4 > Stream.Remaining())
        throw EReadError(Format("%s pin map of %d entries runs past the end of its settings", {Owner, n}));
    PinMap.assign(size_t(n), 0);
    Stream.ReadBuffer(PinMap.data(), int64_t(n) * 4);
}

}  // namespace glimora
