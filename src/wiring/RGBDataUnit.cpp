/*
 * Stores pin sets as size-prefixed blobs and keeps a list of them, with a parallel name list for
 * lookup. A set writes a 32-bit blob size, then the pixel count, pin count, pin bytes and two
 * strings. Loading reads the whole blob first and parses it with a reader that accepts records cut
 * short. Both loaders build into locals and replace the live data only after every read has
 * succeeded. FNames mirrors FSets index for index and is rebuilt after each change.
 */
#include "wiring/RGBDataUnit.h"

#include <algorithm>
#include <cstring>

#include "platform/SysUtils.h"

namespace glimora {

namespace {

void PutString(TMemoryStream& Blob, const std::string& Text)
{
    std::string bytes = Utf8ToAnsi(Text);
    // The cap matches the 16-bit length prefix written next.
    if (bytes.size() > 0xFFFF)
        throw EWriteError(Format("Pin set text of %d bytes is too long to store", {int64_t(bytes.size())}));
    Blob.WriteUInt16(uint16_t(bytes.size()));
    Blob.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

// Reads the fields of one record from its bytes: a fixed field cut short
// takes the bytes that are there, a field wholly past the end keeps its
// value, and a length that runs past the end means the record is damaged.
class TRecordReader {
public:
    TRecordReader(const std::vector<uint8_t>& Bytes) : FBytes(Bytes) {}
    size_t Left() const { return FBytes.size() - FPos; }
    void Take(void* Field, size_t Size)
    {
        // A field cut short takes only the bytes that are left, and its remaining bytes keep their
        // old value.
        size_t n = std::min(Size, Left());
        std::memcpy(Field, FBytes.data() + FPos, n);
        FPos += n;
    }
    void TakeBytes(std::vector<uint8_t>& Out, size_t Count)
    {
        CheckLength(Count);
        Out.assign(FBytes.begin() + std::ptrdiff_t(FPos), FBytes.begin() + std::ptrdiff_t(FPos + Count));
        FPos += Count;
    }
    void TakeString(std::string& Out)
    {
        // A string with no bytes left at all keeps its current value instead of being read as
        // empty.
        if (Left() == 0)
            return;
        uint16_t n = 0;
        Take(&n, 2);
        CheckLength(n);
        Out = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(FBytes.data() + FPos), n));
        FPos += n;
    }

private:
    void CheckLength(size_t Count) const
    {
        if (Count > Left())
            throw EReadError("Pin set record is damaged: a field runs past its end");
    }

    const std::vector<uint8_t>& FBytes;
    size_t FPos = 0;
};

}  // namespace

// ------------------------------------------------------------------ TRGBData

void TRGBData::SaveToStream(TStream& Stream) const
{
    // The pin count is written as 16 bits, so larger maps cannot be stored.
    if (PinMap.size() > 0xFFFF)
        throw EWriteError(Format("Pin set with %d pins is too large to store", {int64_t(PinMap.size())}));
    // The blob is built in memory first so that its size can be written before it.
    TMemoryStream blob;
    blob.WriteUInt16(PixelCount);
    blob.WriteUInt16(uint16_t(PinMap.size()));
    blob.WriteBuffer(PinMap.data(), int64_t(PinMap.size()));
    PutString(blob, PinText);
    PutString(blob, Name);
    Stream.WriteInt32(int32_t(blob.Size()));
    Stream.WriteBuffer(blob.Memory(), blob.Size());
}

void TRGBData::LoadFromStream(TStream& Stream)
{
    int32_t size = Stream.ReadInt32();
    // The size is checked against the bytes left before anything is allocated, so a damaged size
    // cannot cause a huge buffer.
    if (size < 0 || size > Stream.Remaining())
        throw EReadError(Format("Pin set record of %d bytes runs past the end of the stream", {size}));
    // An empty blob leaves every field of the set as it is.
    if (size == 0)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    Stream.ReadBuffer(bytes.data(), size);

    // Parsing works on a copy, so a throw partway leaves *this unchanged. Fields missing from a
    // short blob keep this set's current values, not the defaults.
    TRGBData s = *this;
    TRecordReader r(bytes);
    r.Take(&s.PixelCount, 2);
    // A blob that holds only the pixel count leaves the pin map alone.
    if (r.Left() > 0) {
        uint16_t pins = 0;
        r.Take(&pins, 2);
        r.TakeBytes(s.PinMap, pins);
    }
    r.TakeString(s.PinText);
    r.TakeString(s.Name);
    *this = std::move(s);
}

// ----------------------------------------------------------------- TRGBDatas

TRGBData* TRGBDatas::Items(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        TList::Error(Index);
    return FSets[size_t(Index)].get();
}

void TRGBDatas::RebuildNames()
{
    FNames.clear();
    for (const auto& s : FSets)
        FNames.push_back(s->Name);
}

void TRGBDatas::Add(std::unique_ptr<TRGBData> Set)
{
    if (!Set)
        return;
    FSets.push_back(std::move(Set));
    RebuildNames();
}

TRGBData* TRGBDatas::Find(const std::string& Name) const
{
    // FNames is index-aligned with FSets, so the first name match gives the set at the same index.
    for (size_t i = 0; i < FNames.size(); ++i)
        if (SameText(FNames[i], Name))
            return FSets[i].get();
    return nullptr;
}

void TRGBDatas::Delete(const std::string& Name)
{
    TRGBData* s = Find(Name);
    if (s == nullptr)
        return;
    // The erase matches by pointer, so of two sets with the same name only the first found is
    // removed.
    FSets.erase(std::find_if(FSets.begin(), FSets.end(), [&](const auto& p) { return p.get() == s; }));
    RebuildNames();
}

void TRGBDatas::Clear()
{
    FSets.clear();
    FNames.clear();
}

void TRGBDatas::SaveToStream(TStream& Stream) const
{
    // Not even a zero count is written for an empty list.
    if (FSets.empty())
        return;
    Stream.WriteInt32(int32_t(FSets.size()));
    for (const auto& s : FSets)
        s->SaveToStream(Stream);
}

void TRGBDatas::LoadFromStream(TStream& Stream)
{
    // A list that was empty wrote nothing; whatever bytes of a count are
    // there are taken as they come.
    int32_t n = 0;
    // Read instead of ReadBuffer, so a stream that ends here leaves n at 0 and the list is
    // cleared. Each set needs at least its 4-byte size, so a count of 3 needs 12 bytes left.
    Stream.Read(&n, 4);
    if (n < 0 || int64_t(n) * 4 > Stream.Remaining())
        throw EReadError(Format("Pin set count %d runs past the end of the stream", {n}));
    std::vector<std::unique_ptr<TRGBData>> sets;
    for (int32_t i = 0; i < n; ++i) {
        auto s = std::make_unique<TRGBData>();
        s->LoadFromStream(Stream);
        sets.push_back(std::move(s));
    }
    // The old sets are replaced only after every set has loaded.
    FSets = std::move(sets);
    RebuildNames();
}

}  // namespace glimora
