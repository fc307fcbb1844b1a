/*
 * Implements the frame record's memory accounting, payload ownership, copying, header and payload
 * I/O, and the table that maps a Kind to its codec. Compress fills a record from a frame: BGB and
 * Z keep a malloc'd copy in the record's Data, while LZO stores through the record's block store
 * handle. Decompress changes a frame only when the frame and record agree on height and width and
 * the payload has the exact raw size or inflates to it. Otherwise the frame is left as it was.
 * SaveData and LoadData move either the in-record bytes or the block's bytes, and digests take
 * only the block key.
 */
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/codecs/BlockCodecs.h"
#include "data/frames/FrameDataCompress.h"
#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "data/codecs/IPFrameDataCompress.h"
#include "platform/MemoryStatus.h"

namespace glimora {

namespace {

// A header with fewer fields leaves the rest at their current values.
template <class T>
void ReadIfPresent(TStream& Stream, T& Field)
{
    if (Stream.Remaining() >= int64_t(sizeof(T)))
        Field = Stream.ReadValue<T>();
}

// Bytes of a frame as the codecs see it; payload sizes are 32-bit.
int32_t FrameBytes(const TFrameData* Frame)
{
    // Frames past the 32-bit payload range are reported as out of memory.
    const size_t n = Frame->ByteSize();
    if (n > size_t(INT32_MAX))
        throw EOutOfMemory(SOutOfMemory);
    return int32_t(n);
}

// A record can fill a frame only when it encodes a frame of that size.
bool Fits(const TFrameData* Frame, const TFrameDataCompress* Record)
{
    return Frame != nullptr && Record != nullptr && !Frame->IsEmpty() && Frame->Height == Record->Height &&
           Frame->Width == Record->Width;
}

TCustomDataCompress* NewBGB() { return new TBGBFrameDataCompress; }
TCustomDataCompress* NewZ() { return new TZFrameDataCompress; }
TCustomDataCompress* NewLZO() { return new TLZOFrameDataCompress; }

// Indexed by Kind: 1 is BGB, 4 is Z, 5 is LZO, and 6 and 8 both use the IP codec. Null entries
// have no codec.
constexpr TDataCompressClass kCodecTable[MaxCodecKind + 1] = {
    nullptr, NewBGB, nullptr, nullptr, NewZ, NewLZO, CreateIPFrameDataCompress, nullptr, CreateIPFrameDataCompress,
};

}  // namespace

TDataCompressClass FrameCodecClass(uint8_t Kind) { return Kind <= MaxCodecKind ? kCodecTable[Kind] : nullptr; }

std::unique_ptr<TCustomDataCompress> CreateFrameCodec(uint8_t Kind)
{
    TDataCompressClass make = FrameCodecClass(Kind);
    // Gives an empty pointer for any Kind without a codec.
    return std::unique_ptr<TCustomDataCompress>(make ? make() : nullptr);
}

// ------------------------------------------------------------------ record

TFrameDataCompress::TFrameDataCompress(uint8_t AKind) : Kind(AKind) {}

int64_t TFrameDataCompress::HeldBytes(uint8_t Kind, int64_t Payload, bool SharesHandle)
{
    // The record itself, plus two pointers for whatever holds it.
    int64_t held = HeapBytes(int64_t(sizeof(TFrameDataCompress))) + 2 * int64_t(sizeof(void*));
    // An in-record kind adds only its malloc'd payload. Block kinds add the handle, the file copy
    // and the store's held cost, unless the handle is shared.
    if (KindKeepsData(Kind))
        return held + (Payload > 0 ? HeapBytes(Payload) : 0);
    // A record of its own handle also carries what the file holds of it,
    // made as make_shared makes it; one that shares a handle shares that.
    const int64_t fileCopy = int64_t(sizeof(TRecordFileCopy)) + int64_t(sizeof(void*)) + 8;
    return held +
           (SharesHandle ? 0 : BlockHandleHeldBytes() + HeapBytes(fileCopy) + GetBlockStore().BlockCost(Payload).Held);
}

int64_t TFrameDataCompress::KeptBytes(uint8_t Kind, int64_t Payload)
{
    // In-record kinds keep nothing in the store.
    return KindKeepsData(Kind) ? 0 : GetBlockStore().BlockCost(Payload).Kept;
}

TFrameDataCompress::~TFrameDataCompress()
{
    if (OwnsData)
        FreeData();
}

void TFrameDataCompress::FreeData()
{
    // FreeData ignores OwnsData, so callers check that first.
    if (Data != nullptr && Size > 0)
        std::free(Data);
    Data = nullptr;
    Size = 0;
}

void TFrameDataCompress::SetData(const void* Bytes, int32_t Count)
{
    // The new bytes are copied before the old payload is freed. A failed malloc therefore leaves
    // the record unchanged, and Bytes may point into the current payload.
    uint8_t* p = nullptr;
    if (Count > 0) {
        p = static_cast<uint8_t*>(std::malloc(size_t(Count)));
        if (p == nullptr)
            throw EOutOfMemory(SOutOfMemory);
        std::memcpy(p, Bytes, size_t(Count));
    }
    if (OwnsData)
        FreeData();
    Data = p;
    // A Count of zero or less leaves no payload, but the record still counts as owning one.
    Size = p ? Count : 0;
    OwnsData = true;
}

void TFrameDataCompress::Assign(const TFrameDataCompress* Source)
{
    if (Source == nullptr || Source == this)
        return;
    // Done before CopyRecordFields, which sets Size to Source's value even when only Source's
    // block holds the bytes.
    if (Source->Data != nullptr && Source->Size > 0)
        SetData(Source->Data, Source->Size);
    else if (OwnsData)
        FreeData();
    CopyRecordFields(*Source, *this);
    // The block is shared by reference through a separate handle, not copied.
    CloneBlockInto(Source->Block, Block);
}

void CopyRecordFields(const TFrameDataCompress& Source, TFrameDataCompress& Dest)
{
    Dest.Height = Source.Height;
    Dest.Width = Source.Width;
    Dest.Size = Source.Size;
    Dest.Kind = Source.Kind;
    // A copy that dropped these would decode a stored-size payload at the
    // wrong size and save a different record from the one it copies.
    Dest.StoredWidth = Source.StoredWidth;
    Dest.StoredHeight = Source.StoredHeight;
    Dest.KeyFrame = Source.KeyFrame;
    Dest.KeyFrameIndex = Source.KeyFrameIndex;
    Dest.FileCopy = Source.FileCopy;
}

TFrameDataCompress* TFrameDataCompress::Clone() const
{
    // Held in a unique_ptr so a throwing Assign frees the new record. The caller owns what is
    // returned.
    auto r = std::make_unique<TFrameDataCompress>();
    r->Assign(this);
    return r.release();
}

void TFrameDataCompress::SetSize(int32_t AHeight, int32_t AWidth)
{
    Height = AHeight;
    Width = AWidth;
}

void TFrameDataCompress::SetSizeAndKind(int32_t AHeight, int32_t AWidth, uint8_t AKind)
{
    SetSize(AHeight, AWidth);
    Kind = AKind;
}

// 3 bytes per pixel in 64-bit arithmetic. For example, 640×480 gives 921,600.
int64_t TFrameDataCompress::RawSize() const { return int64_t(Height) * int64_t(Width) * 3; }

// Only Z and LZO compress, and only frames above SmallFrameBytes. Smaller frames are stored raw.
bool TFrameDataCompress::NeedsCompress() const { return (Kind == 4 || Kind == 5) && RawSize() > SmallFrameBytes; }

TBlockKey TFrameDataCompress::GetBlockKey() const { return Block ? Block->Key() : TBlockKey{}; }

bool TFrameDataCompress::AsFileHolds() const
{
    const TRecordFileCopy* copy = FileCopy.get();
    if (copy == nullptr || !copy->Cell || KeepsDataInRecord())
        return false;
    const TBlockKey key = GetBlockKey();
    // True only while the key and every recorded field still match the file copy. Any later edit
    // to the record makes it false.
    return key.Valid() && key.Hash == copy->Hash && key.Size == copy->Size && Size == copy->Size &&
           Height == copy->Height && Width == copy->Width && StoredWidth == copy->StoredWidth &&
           StoredHeight == copy->StoredHeight && Kind == copy->Kind && KeyFrame == copy->KeyFrame;
}

bool TFrameDataCompress::BytesLost() const { return !KeepsDataInRecord() && Block && Block->Lost(); }

// Size, payload and KeyFrameIndex are left as they are.
void TFrameDataCompress::MakeStandAlone()
{
    Kind = DefaultCodecKind;
    StoredWidth = 0;
    StoredHeight = 0;
    KeyFrame = true;
}

void TFrameDataCompress::ReadHeader(TStream& Stream)
{
    // A u16 length comes first, and zero means the stream has no header fields.
    const uint16_t n = Stream.ReadUInt16();
    if (n == 0)
        return;
    if (n > Stream.Remaining())
        throw EReadError(Format("Invalid frame record header length %d", {int(n)}));
    TMemoryStream header;
    header.SetSize(n);
    // All n bytes are taken, so fields past the known three are skipped. For example, n = 1 sets
    // only KeyFrame.
    Stream.ReadBuffer(header.Memory(), n);
    uint8_t key = KeyFrame ? 1 : 0;
    ReadIfPresent(header, key);
    KeyFrame = key != 0;
    ReadIfPresent(header, StoredWidth);
    ReadIfPresent(header, StoredHeight);
}

void TFrameDataCompress::WriteHeader(TStream& Stream) const
{
    // 9 bytes: the key byte and two 32-bit stored sizes, in the order ReadHeader takes them.
    Stream.WriteUInt16(9);
    Stream.WriteBool(KeyFrame);
    Stream.WriteInt32(StoredWidth);
    Stream.WriteInt32(StoredHeight);
}

void TFrameDataCompress::LoadData(TStream& Stream)
{
    // Checked before anything is allocated, so a damaged Size cannot claim memory.
    if (Size < 0 || Size > Stream.Remaining())
        throw EReadError(Format("Invalid frame payload size %d", {Size}));
    if (KeepsDataInRecord()) {
        // Read into scratch first, so a failed read leaves the old payload in place.
        std::vector<uint8_t> bytes(static_cast<size_t>(Size));
        Stream.ReadBuffer(bytes.data(), Size);
        const int32_t n = Size;
        SetData(bytes.data(), n);
        // Restated after SetData, which sets Size from the count it copied.
        Size = n;
        return;
    }
    ReadBlockFromStream(Block, Stream, Size);
}

void TFrameDataCompress::SaveData(TStream& Stream) const
{
    if (Size <= 0)
        return;
    if (KeepsDataInRecord()) {
        if (Data != nullptr) {
            Stream.WriteBuffer(Data, Size);
        } else {
            // A record with no bytes still writes Size zeros, keeping the file's layout in step
            // with the Size recorded for it.
            const std::vector<uint8_t> zeros(static_cast<size_t>(Size));
            Stream.WriteBuffer(zeros.data(), Size);
        }
        return;
    }
    if (KeepsKeysOnly(Stream)) {
        // A digest takes the stored bytes by their content key: equal keys
        // are equal bytes, and nothing is read back from the store.
        WriteBlockKey(Stream, GetBlockKey(), Block && Block->Lost());
        return;
    }
    if (Block) {
        WriteBlockToStream(Block, Stream, Size);
    } else {
        const std::vector<uint8_t> zeros(static_cast<size_t>(Size));
        Stream.WriteBuffer(zeros.data(), Size);
    }
}

// ------------------------------------------------------------------ codecs

void TCustomDataCompress::Compress(TFrameData*, TFrameDataCompress*) {}
void TCustomDataCompress::Decompress(TFrameData*, TFrameDataCompress*) {}
void TCustomDataCompress::SetParam(int32_t) {}
// Has no payload to hand out, so it answers false.
bool TCustomDataCompress::Payload(TFrameData*, TFrameDataCompress*, const uint8_t*&, int32_t&) { return false; }

void TBGBFrameDataCompress::Compress(TFrameData* Frame, TFrameDataCompress* Record)
{
    Record->SetData(Frame->Bits, FrameBytes(Frame));
}

void TBGBFrameDataCompress::Decompress(TFrameData* Frame, TFrameDataCompress* Record)
{
    // Only a payload of exactly the frame's raw size is copied in.
    if (Fits(Frame, Record) && Record->Data != nullptr && Record->Size == FrameBytes(Frame))
        std::memcpy(Frame->Bits, Record->Data, size_t(Record->Size));
}

void TZFrameDataCompress::Compress(TFrameData* Frame, TFrameDataCompress* Record)
{
    const int32_t n = FrameBytes(Frame);
    if (!Record->NeedsCompress()) {
        Record->SetData(Frame->Bits, n);
        return;
    }
    // The scratch buffer grows to the bound for n input bytes and never shrinks.
    uLongf len = compressBound(uLong(n));
    if (Buffer.size() < len)
        Buffer.resize(len);
    if (compress2(Buffer.data(), &len, Frame->Bits, uLong(n), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EOutOfMemory(SOutOfMemory);
    // Size becomes the compressed length.
    Record->SetData(Buffer.data(), int32_t(len));
}

void TZFrameDataCompress::Decompress(TFrameData* Frame, TFrameDataCompress* Record)
{
    if (!Fits(Frame, Record) || Record->Data == nullptr)
        return;
    const int32_t n = FrameBytes(Frame);
    if (!Record->NeedsCompress()) {
        if (Record->Size == n)
            std::memcpy(Frame->Bits, Record->Data, size_t(n));
        return;
    }
    // Inflated into scratch first: a payload that fails leaves the frame as it was.
    if (Buffer.size() < size_t(n))
        Buffer.resize(size_t(n));
    uLongf len = uLongf(n);
    // Inflating to any length other than n counts as a failure, and the frame is left unchanged.
    if (uncompress(Buffer.data(), &len, Record->Data, uLong(Record->Size)) == Z_OK && len == uLongf(n))
        std::memcpy(Frame->Bits, Buffer.data(), size_t(n));
}

bool TLZOFrameDataCompress::Payload(TFrameData* Frame, TFrameDataCompress* Record, const uint8_t*& Bytes,
                                    int32_t& Size)
{
    const int32_t n = FrameBytes(Frame);
    // Bytes point into the frame, or into the codec's Buffer when compressed. They stay valid only
    // until either changes.
    Bytes = Frame->Bits;
    Size = n;
    if (Record->NeedsCompress()) {
        Size = int32_t(Buffer.size());
        LZOEncodeChecked(Frame->Bits, n, Buffer, Size);
        Bytes = Buffer.data();
    }
    return true;
}

void TLZOFrameDataCompress::Compress(TFrameData* Frame, TFrameDataCompress* Record)
{
    const uint8_t* payload = nullptr;
    int32_t size = 0;
    Payload(Frame, Record, payload, size);
    // Size is set only after the store succeeds. A failed store raises and leaves Size matching
    // the bytes the block still holds.
    WriteFrameBlock(Record->Block, payload, size);
    Record->Size = size;
}

void TLZOFrameDataCompress::Decompress(TFrameData* Frame, TFrameDataCompress* Record)
{
    // A record with no block or no bytes leaves the frame unchanged.
    if (!Fits(Frame, Record) || !Record->Block || Record->Size <= 0)
        return;
    const int32_t n = FrameBytes(Frame);
    if (!Record->NeedsCompress()) {
        if (Record->Size == n)
            ReadRecordPayload(*Record, Frame->Bits, *Frame);
        return;
    }
    // The scratch buffer only grows, so a sequence of decodes reuses it.
    if (FPayload.size() < size_t(Record->Size))
        FPayload.resize(size_t(Record->Size));
    // A lost block in show mode has already cleared the frame, so nothing is decoded.
    if (!ReadRecordPayload(*Record, FPayload.data(), *Frame))
        return;
    int32_t capacity = n;
    LZODecodeChecked(FPayload.data(), Record->Size, Frame->Bits, capacity);
}

}  // namespace glimora
