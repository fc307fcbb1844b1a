#include "memhold/MapUtils.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

namespace glimora {

// ------------------------------------------------------------ Window token

std::string NewWindowToken()
{
    uint8_t bits[WindowTokenLength / 2];
    for (size_t got = 0; got < sizeof bits;) {
        const ssize_t n = ::getrandom(bits + got, sizeof bits - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        got += size_t(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (uint8_t b : bits) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

bool ValidWindowToken(const std::string& Token)
{
    return Token.size() == WindowTokenLength &&
           Token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string WindowCaption(const std::string& NameIndex, const std::string& Token)
{
    return Token.empty() ? "Memhold" + NameIndex : "Memhold" + NameIndex + "-" + Token;
}

// ------------------------------------------------------------ Channel names

std::string NewChannelIndex()
{
    std::random_device rd;
    return IntToHex(rd(), 8);
}

bool IsChannelIndex(const std::string& Index)
{
    return Index.size() == 8 && Index.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

int32_t RemoveOrphanedChannels()
{
    const std::string prefix = ChannelMapPrefix;
    int32_t removed = 0;
    for (const std::string& name : NamedMapNames()) {
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::string index = name.substr(prefix.size());
        if (!IsChannelIndex(index))
            continue;
        // The event has no holders to count: it goes with its map, while the
        // map is held here so that no client of this index makes it anew.
        if (RemoveOrphanedMap(name, [&] { TNamedEvent::RemoveOwn(ChannelEventPrefix + index); }))
            ++removed;
    }
    return removed;
}

// ------------------------------------------------------------ TMapDataStream

int64_t TMapDataStream::Read(void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition >= FSize)
        return 0;
    int64_t n = std::min(Count, FSize - FPosition);
    std::memcpy(Buffer, FMemory + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TMapDataStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0 || FPosition >= FCapacity)
        return 0;
    int64_t n = std::min(Count, FCapacity - FPosition);
    std::memcpy(FMemory + FPosition, Buffer, size_t(n));
    FPosition += n;
    FSize = std::max(FSize, FPosition);
    return n;
}

int64_t TMapDataStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FSize;
    FPosition = std::clamp<int64_t>(base + Offset, 0, FCapacity);
    return FPosition;
}

void TMapDataStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0 || NewSize > FCapacity)
        throw EStreamError("Stream size cannot be changed");
    FSize = NewSize;
    FPosition = std::min(FPosition, FSize);
}

void TMapDataStream::Detach()
{
    FMemory = nullptr;
    FSize = 0;
    FCapacity = 0;
    FPosition = 0;
}

// ------------------------------------------------------------- TMemMapCustom

TMemMapCustom::TMemMapCustom() = default;

TMemMapCustom::~TMemMapCustom()
{
    try {
        SetActived(false);
    } catch (const Exception&) {
        // Closing cannot be refused; a handle the system will not close is left to it.
    }
}

std::string TMemMapCustom::MapObjectName() const { return Format("%s%s", {FMapName, FNameIndex}); }

std::string TMemMapCustom::EventObjectName() const { return Format("%s%s", {FEventName, FNameIndex}); }

void TMemMapCustom::SetActived(bool Value)
{
    if (Value == FActived)
        return;
    if (Value) {
        auto event = std::make_unique<TNamedEvent>(EventObjectName());
        auto map = std::make_unique<TMapStream>();
        map->SetResizeOpenWarning(false);
        map->SetMapName(MapObjectName());
        try {
            map->SetActive(true);
        } catch (...) {
            // An event made for a map we cannot have would stay behind.
            if (event->Created())
                TNamedEvent::Remove(EventObjectName());
            throw;
        }
        FEventCreated = event->Created();
        FEvent = std::move(event);
        FMap = std::move(map);
        FActived = true;
        UpdateHeader();
    } else {
        FActived = false;
        FMapHeader = nullptr;
        FValueData = -1;
        FEvent.reset();
        bool removed = false;
        if (FMap) {
            FMap->SetActive(false);
            removed = FMap->RemovedOnClose();
            FMap.reset();
        }
        // The event has no holder count of its own; it goes with the map, whose
        // last holder has just left, and with the end that made it, also
        // where someone else holds the map (the index was taken): an end that
        // still has it open keeps it when its name is gone.
        if (removed || std::exchange(FEventCreated, false))
            TNamedEvent::Remove(EventObjectName());
    }
}

void TMemMapCustom::SetSize(int64_t) {}

void TMemMapCustom::UpdateHeader()
{
    FMapHeader = nullptr;
    if (!FMap || !FMap->Active())
        return;
    // A map we just made grows to its size in place, keeping its name; one
    // we joined keeps the size its maker gave it.
    if (!FMap->WasAlreadyOpen())
        FMap->Grow(FSize);
    FSize = int32_t(FMap->GetSize());
    FollowView();
}

void TMemMapCustom::FollowMap()
{
    try {
        if (!FMap || !FMap->FollowObject())
            return;
    } catch (const EMemoryMappedFile&) {
        // The view it has stays good; the larger one is tried again next time.
        return;
    }
    FSize = int32_t(FMap->GetSize());
    FollowView();
}

void TMemMapCustom::FollowView()
{
    FMapHeader = FMap && FMap->Active() && FMap->GetSize() >= MapHeaderSize && FMap->Memory()
                     ? reinterpret_cast<PMapHeader>(FMap->Memory())
                     : nullptr;
}

int32_t TMemMapCustom::GetIndex() const
{
    return FHandle >= 0 && FMapHeader ? LoadField(FMapHeader->Index) : -1;
}

int32_t TMemMapCustom::GetHeadSize() const
{
    return FHandle >= 0 && FMapHeader ? LoadField(FMapHeader->Size) : 0;
}

void TMemMapCustom::SetResult(int32_t Value)
{
    if (FHandle >= 0 && FMapHeader)
        StoreField(FMapHeader->Result, Value);
}

void TMemMapCustom::SetEnvet()
{
    if (FEvent)
        FEvent->SetEvent();
}

int32_t TMemMapCustom::GetMapSize() const { return FMap && FMap->Active() ? int32_t(FMap->GetSize()) : 0; }

int32_t TMemMapCustom::GetDataSize() const
{
    int32_t size = GetMapSize();
    return size >= MapHeaderSize ? size - MapHeaderSize : size;
}

uint8_t* TMemMapCustom::GetData() const { return FHandle >= 0 && FMapHeader ? Payload(FMapHeader) : nullptr; }

std::unique_ptr<TMapDataStream> TMemMapCustom::GetDataStream(int32_t ASize) const
{
    uint8_t* data = GetData();
    int32_t room = GetDataSize();
    if (!data || ASize < 0 || ASize > room)
        return nullptr;
    return std::make_unique<TMapDataStream>(data, ASize, room);
}

void TMemMapCustom::ClearStream(std::unique_ptr<TMapDataStream>& Stream)
{
    if (Stream) {
        Stream->Detach();
        Stream.reset();
    }
}

int32_t TMemMapCustom::ReadInteger(TStream& Stream)
{
    int32_t v = 0;
    if (Stream.Read(&v, sizeof v) != sizeof v)
        return 0;
    return v;
}

std::vector<uint8_t> TMemMapCustom::ReadData(TStream& Stream)
{
    std::vector<uint8_t> bytes;
    ReadData(Stream, bytes);
    return bytes;
}

void TMemMapCustom::ReadData(TStream& Stream, std::vector<uint8_t>& Into)
{
    int32_t len = ReadInteger(Stream);
    // Never allocate more than the stream can still give.
    int64_t n = std::min<int64_t>(std::max(len, 0), Stream.Remaining());
    Into.resize(static_cast<size_t>(n));
    if (n > 0)
        Into.resize(size_t(Stream.Read(Into.data(), n)));
}

void TMemMapCustom::WriteIndex(TStream& Stream, int32_t Value) { Stream.WriteBuffer(&Value, sizeof Value); }

void TMemMapCustom::WriteData(TStream& Stream, const std::vector<uint8_t>& Value)
{
    if (Value.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw EWriteError("Stream write error");
    WriteData(Stream, Value.data(), int32_t(Value.size()));
}

void TMemMapCustom::WriteData(TStream& Stream, const void* Value, int32_t Length)
{
    WriteIndex(Stream, Length);
    Stream.WriteBuffer(Value, Length);
}

}  // namespace glimora
