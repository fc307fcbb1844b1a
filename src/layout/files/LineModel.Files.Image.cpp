// The line-file image: the 36-byte header and the controller-set stream.
#include <cstring>

#include "layout/files/LineFiles.h"

namespace glimora {

uint16_t HeaderWord(const TLineHeaderBytes& Header, int32_t Offset)
{
    uint16_t v;
    std::memcpy(&v, Header.data() + Offset, sizeof v);
    return v;
}

int32_t HeaderInt(const TLineHeaderBytes& Header, int32_t Offset)
{
    int32_t v;
    std::memcpy(&v, Header.data() + Offset, sizeof v);
    return v;
}

void SetHeaderWord(TLineHeaderBytes& Header, int32_t Offset, uint16_t Value)
{
    std::memcpy(Header.data() + Offset, &Value, sizeof Value);
}

void SetHeaderInt(TLineHeaderBytes& Header, int32_t Offset, int32_t Value)
{
    std::memcpy(Header.data() + Offset, &Value, sizeof Value);
}

bool IsLineHeader(const TLineHeaderBytes& Header)
{
    return uint32_t(HeaderInt(Header, 0)) == LineMagic && HeaderWord(Header, 6) == 1;
}

void StampLineHeader(TLineHeaderBytes& Header, int32_t Width, int32_t Height, const TCom* CurrentPort)
{
    SetHeaderInt(Header, 0, int32_t(LineMagic));
    SetHeaderWord(Header, 4, 1);
    SetHeaderWord(Header, 6, 1);
    SetHeaderInt(Header, 16, Width);
    SetHeaderInt(Header, 20, Height);
    // Without a current port (right after an undo, say) the capacity of the
    // last one stays, so the file still names a sensible port size.
    if (CurrentPort != nullptr)
        SetHeaderInt(Header, 24, CurrentPort->FCapacity);
}

void WriteLineImage(TStream& Stream, const TLineHeaderBytes& Header, TLEDControlHelper& Model)
{
    Stream.WriteBuffer(Header.data(), LineHeaderSize);
    Model.SaveToStream(Stream);
}

bool ReadLineImage(TStream& Stream, TLineHeaderBytes& Header, TLEDControlHelper& Model)
{
    TLineHeaderBytes read{};
    if (Stream.Read(read.data(), LineHeaderSize) != LineHeaderSize || !IsLineHeader(read))
        return false;
    Model.LoadFromStream(Stream);
    Header = read;
    return true;
}

}  // namespace glimora
