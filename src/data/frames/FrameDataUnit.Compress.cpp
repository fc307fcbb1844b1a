#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "data/codecs/BlockCodecs.h"
#include "data/frames/FrameDataCompress.h"
#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "platform/MemoryStatus.h"

namespace glimora {

namespace {

constexpr int32_t kSmallSectionBlockSize = 262144;
// More empty frames than this in one section is a damaged count, not a show.
constexpr int32_t kMaxEmptyFrames = 1 << 20;
// Per record at least: kind, extension length, payload size.
constexpr int64_t kMinRecordBytesForm1 = 1 + 2 + 4;
constexpr int64_t kMinRecordBytesForm0 = 4;

template <class T>
void ReadIfPresent(TStream& Stream, T& Field)
{
    if (Stream.Remaining() >= int64_t(sizeof(T)))
        Field = Stream.ReadValue<T>();
}

int64_t FrameBytesOf(int32_t Width, int32_t Height) { return int64_t(Width) * int64_t(Height) * 3; }

int32_t ReadPayloadSize(TStream& Stream)
{
    const int32_t n = Stream.ReadInt32();
    if (n < 0 || n > Stream.Remaining())
        throw EReadError(Format("Invalid frame payload size %d", {n}));
    return n;
}

// The most bytes the compressed block stream in Data can give back: the
// lengths its records declare, each at most BlockSize. A damaged record gives
// nothing when read, and the reader stops where this walk stops, so reading
// never yields more. A few bytes of codec output can declare a quarter of a
// megabyte; this tells a damaged frame count before a frame is made for it.
// With Block, told each record's place and where its bytes would begin.
int64_t DeclaredBlockStreamBytes(const uint8_t* Data, int64_t Size, int32_t BlockSize, const TBlockCodec& Codec,
                                 const std::function<void(int64_t Place, int64_t At)>& Block = {})
{
    int64_t total = 0;
    int64_t p = 0;
    while (Size - p >= 4) {
        if (Block)
            Block(p, total);
        uint32_t l = 0;
        std::memcpy(&l, Data + p, 4);
        p += 4;
        if (int64_t(l) > Size - p)
            break;  // cut short: the reader gives up here
        // Past the checksum, the codec's own length header.
        if (l > 4) {
            const int32_t n = Codec.DecodedLength(Data + p + 4, int32_t(l - 4));
            if (n > 0 && n <= BlockSize)
                total += n;
        }
        p += l;
    }
    return total;
}

// Reads the packed stream of a section's Count small frames into Packed and
// gives the reader of its frames; Held is what the stream can give back. A
// stream that cannot give Count frames raises: its count is damaged.
// With Place, where the file holds the packed run (-1 where no file read
// tells it).
std::unique_ptr<TCompressStream> OpenSmallFrames(TStream& Stream, int32_t Count, int64_t FrameBytes,
                                                 TMemoryStream& Packed, int64_t& Held, int64_t* Place = nullptr)
{
    const int32_t n = ReadPayloadSize(Stream);
    Packed.SetSize(n);
    const int64_t at = Place != nullptr ? PayloadPlace() : -1;
    Stream.ReadBuffer(Packed.Memory(), n);
    if (Place != nullptr)
        *Place = at >= 0 && PayloadPlace() - at == n ? at : -1;
    auto frames = std::make_unique<TCompressStream>(&Packed, false);
    frames->BlockSize = kSmallSectionBlockSize;
    Held = DeclaredBlockStreamBytes(Packed.Memory(), n, frames->BlockSize,
                                    frames->UseLZO() ? LZOBlockCodec : SynLZBlockCodec);
    if (int64_t(Count) * FrameBytes > Held)
        throw EReadError(Format("Invalid frame count %d in section stream", {Count}));
    // No record gives back more than the stream declares in all: a block of
    // that size holds each, and a scene of few frames costs no buffer of the
    // largest block.
    frames->BlockSize = int32_t(std::clamp<int64_t>(Held, 1, frames->BlockSize));
    return frames;
}

// Small frames of this kind are stored as they are, each standing alone:
// equal frames have equal payloads, and one handle serves them all.
bool SharesHandleOfPrevious(uint8_t Kind) { return Kind == DefaultCodecKind; }

// A record of Source's frame that shares its handle.
TFrameDataCompress* SharedCopy(const TFrameDataCompress& Source)
{
    auto r = std::make_unique<TFrameDataCompress>(Source.Kind);
    CopyRecordFields(Source, *r);
    r->Block = Source.Block;
    return r.release();
}

}  // namespace

TSectionCompress::TSectionCompress() : WorkFrame(std::make_unique<TFrameData>(1, 1))
{
    OnChange = [this](TObject*) { HandleChange(); };
    CompressType = 2;
    SetCodecKind(DefaultCodecKind);
    SavedKind = DefaultCodecKind;
    KeyFrameInterval = 1;
}

TSectionCompress::~TSectionCompress()
{
    OnChange = nullptr;
    WorkFrame->SourceRecord = nullptr;
}

void TSectionCompress::HandleChange()
{
    // A change event also follows a delete that was refused, or one that
    // removed other records: while the working frame's record is still in
    // the list, its edits are written back before the link goes.
    TFrameDataCompress* r = WorkFrame->SourceRecord;
    if (r != nullptr && InnerList() != nullptr && InnerList()->IndexOfItem(r) >= 0)
        CommitFrame();
    WorkFrame->SourceRecord = nullptr;
    SyncCount();
}

// ------------------------------------------------------------------ codecs

void TSectionCompress::SetCodecKind(uint8_t Kind)
{
    if (Kind == CodecKind || Kind > 6)
        return;
    if (FOtherCodec && FOtherKind == Kind) {
        std::swap(Codec, FOtherCodec);
        FOtherKind = CodecKind;
    } else {
        // The codec in use stays at hand: sections that mix kinds switch back
        // and forth, and the inter-frame codec is costly to make.
        if (Codec) {
            FOtherCodec = std::move(Codec);
            FOtherKind = CodecKind;
        }
        Codec = CreateFrameCodec(Kind);
    }
    CodecKind = Kind;
    CompressType = Kind > 3 ? uint16_t(Kind - 3) : 0;
}

void TSectionCompress::SetCodecKindEx(uint8_t Kind)
{
    SavedKind = CodecKind;
    SetCodecKind(Kind);
    KindIsTemporary = true;
}

void TSectionCompress::RestoreCodecKind()
{
    if (KindIsTemporary && CodecKind != 8)
        SetCodecKind(SavedKind);
}

TCustomDataCompress* TSectionCompress::CodecFor(uint8_t Kind)
{
    if (Kind == CodecKind)
        return Codec.get();
    if (!FOtherCodec || FOtherKind != Kind) {
        FOtherCodec = CreateFrameCodec(Kind);
        FOtherKind = FOtherCodec ? Kind : 0;
    }
    return FOtherCodec.get();
}

// ----------------------------------------------------------------- records

int TSectionCompress::AddRecord(TFrameDataCompress* Record) { return Add(Record); }

TFrameDataCompress* TSectionCompress::GetRecord(int Index) const
{
    return InnerList() ? dynamic_cast<TFrameDataCompress*>(Get(Index)) : nullptr;
}

void TSectionCompress::PutRecord(int Index, TFrameDataCompress* Record) { Put(Index, Record); }

void TSectionCompress::Encode(TFrameData* Frame, TFrameDataCompress* Record)
{
    if (Record == nullptr || Frame == nullptr || Frame->IsEmpty() || !Frame->Modified)
        return;
    const auto before = std::make_tuple(Record->Height, Record->Width, Record->Kind);
    // A record is always written by the codec of its own kind, whatever the
    // section switched to since it was decoded; one of a kind without a codec
    // takes the section's.
    TCustomDataCompress* codec = CodecFor(Record->Kind);
    if (codec == nullptr) {
        codec = Codec.get();
        if (codec == nullptr)
            throw EInvalidOperation(Format("No frame codec for kind %d", {int(CodecKind)}));
        Record->Kind = CodecKind;
    }
    Record->SetSize(Frame->Height, Frame->Width);
    try {
        codec->Compress(Frame, Record);
    } catch (...) {
        std::tie(Record->Height, Record->Width, Record->Kind) = before;
        throw;
    }
    Frame->Modified = false;
}

TFrameDataCompress* TSectionCompress::EncodeFrame(TFrameData* Frame, bool FreeFrame)
{
    std::unique_ptr<TFrameData> owned(FreeFrame ? Frame : nullptr);
    auto r = std::make_unique<TFrameDataCompress>(CodecKind);
    if (Frame != nullptr) {
        Frame->Modified = true;
        Encode(Frame, r.get());
    }
    return r.release();
}

void TSectionCompress::Decode(TFrameData* Frame, TFrameDataCompress* Record)
{
    if (Frame == nullptr || Record == nullptr)
        return;
    SetCodecKind(Record->Kind);
    // Also a frame left empty by an empty record takes the next record's size.
    Frame->Reallocate(Record->Height, Record->Width);
    if (!Frame->IsEmpty())
        if (TCustomDataCompress* codec = CodecFor(Record->Kind))
            codec->Decompress(Frame, Record);
    // The frame now shows its record; only a change of the caller's makes it
    // worth writing back.
    Frame->Modified = false;
}

void TSectionCompress::CommitFrame()
{
    TFrameDataCompress* r = WorkFrame->SourceRecord;
    // Pixels in hand for a record whose bytes are gone are the frame's only
    // copy: whether edited or as they were read, they are stored anew.
    if (r != nullptr && !WorkFrame->IsEmpty() && (WorkFrame->Modified || !FWorkLost) && r->BytesLost()) {
        r->MakeStandAlone();
        WorkFrame->Modified = true;
    }
    const bool storing = r != nullptr && WorkFrame->Modified && !WorkFrame->IsEmpty();
    Encode(WorkFrame.get(), r);
    // The record holds what the frame shows now.
    if (storing)
        FWorkLost = false;
}

// ------------------------------------------------------ virtual operations

void TSectionCompress::ReadHeader(TStream& Stream)
{
    TSection::ReadHeader(Stream);
    if (Stream.Remaining() >= 1) {
        const uint8_t kind = Stream.ReadByte();
        if (FrameCodecClass(kind) == nullptr)
            throw EReadError(Format("Unknown codec kind %d in section header", {int(kind)}));
        SetCodecKind(kind);
    }
    ReadIfPresent(Stream, KeyFrameInterval);
}

void TSectionCompress::WriteHeader(TStream& Stream)
{
    TSection::WriteHeader(Stream);
    Stream.WriteByte(CodecKind);
    Stream.WriteInt32(KeyFrameInterval);
}

TFrameData* TSectionCompress::GetFrame(int Index)
{
    TFrameDataCompress* r = GetRecord(Index);
    TFrameDataCompress* c = WorkFrame->SourceRecord;
    // A frame a view was shown black for its lost bytes is no content for a
    // reader that writes it: it is read again, and raises while lost.
    if (r == c && !(FWorkLost && r != nullptr && !WorkFrame->Modified && !ShowingLostFramesBlack()))
        return WorkFrame.get();
    if (c != nullptr && c != r) {
        SetCodecKind(c->Kind);
        CommitFrame();
    }
    WorkFrame->SourceRecord = nullptr;
    FWorkLost = false;
    const uint32_t shownBlack = LostFramesShownBlack();
    Decode(WorkFrame.get(), r);
    FWorkLost = LostFramesShownBlack() != shownBlack;
    WorkFrame->SourceRecord = r;
    return WorkFrame.get();
}

void TSectionCompress::PutFrame(int Index, TFrameData* Frame)
{
    if (Frame == nullptr)
        return;
    CommitFrame();
    TFrameDataCompress* r = GetRecord(Index);
    if (Frame != WorkFrame.get())
        WorkFrame->Assign(*Frame);
    else
        WorkFrame->Changed();
    WorkFrame->SourceRecord = r;
}

int TSectionCompress::AddFrame(TFrameData* Frame) { return AddRecord(EncodeFrame(Frame, true)); }

void TSectionCompress::InsertFrame(int Index, TFrameData* Frame)
{
    std::unique_ptr<TFrameDataCompress> r(EncodeFrame(Frame, true));
    if (InnerList() == nullptr)
        return;
    Insert(Index, r.get());
    r.release();
}

void TSectionCompress::Assign(TSection* Source)
{
    auto* src = dynamic_cast<TSectionCompress*>(Source);
    if (src == nullptr) {
        TSection::Assign(Source);
        return;
    }
    if (src == this)
        return;
    // The copy takes the stored records; an edit still in the source's working
    // frame would otherwise be missing from it (the backup copies this way).
    src->CommitFrame();
    const int n = src->Count();
    std::vector<std::unique_ptr<TFrameDataCompress>> clones;
    clones.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        TFrameDataCompress* r = src->GetRecord(i);
        clones.emplace_back(r ? r->Clone() : nullptr);
    }
    FreeAll();
    Owner = src->Owner;
    FrameWidth = src->FrameWidth;
    FrameHeight = src->FrameHeight;
    Selected = src->Selected;
    CompressType = src->CompressType;
    PixelType = src->PixelType;
    KeyFrameInterval = src->KeyFrameInterval;
    SetCodecKind(src->CodecKind);
    if (InnerList() == nullptr)
        return;
    InnerList()->InsertSlots(0, n);
    void** slots = List();
    for (int i = 0; i < n; ++i)
        slots[i] = static_cast<TObject*>(clones[size_t(i)].release());
    SyncCount();
}

TSection* TSectionCompress::CloneEmpty()
{
    auto* s = static_cast<TSectionCompress*>(TSection::CloneEmpty());
    s->SetCodecKind(CodecKind);
    return s;
}

TSectionInfo* TSectionCompress::GetSectionInfo()
{
    auto info = std::make_unique<TSectionInfo>();
    CompressType = CodecKind >= 4 ? uint16_t(CodecKind - 3) : 0;
    info->CompressType = CompressType;
    info->FrameCount = Count();
    info->Code = 9;
    if (FrameBytesOf(WorkFrame->Width, WorkFrame->Height) > SmallFrameBytes) {
        info->Code = 26;
        info->Sizes.reserve(size_t(Count()));
        for (int i = 0; i < Count(); ++i) {
            TFrameDataCompress* r = GetRecord(i);
            info->Sizes.push_back(r ? r->Size : 0);
        }
    }
    return info.release();
}

TSection* TSectionCompress::NewOfSameClass() const { return new TSectionCompress(); }

TObject* TSectionCompress::PrepareFrame(TFrameData* Frame) { return Frame ? EncodeFrame(Frame, false) : nullptr; }

void TSectionCompress::Changed() { DropWorkFrame(); }

void TSectionCompress::DropWorkFrame() { WorkFrame->SourceRecord = nullptr; }

void TSectionCompress::TakePlaces(int Index, int Replaced, TSection& Source, const TSection* From)
{
    auto* incoming = dynamic_cast<TSectionCompress*>(&Source);
    const int count = incoming != nullptr ? incoming->Count() : 0;
    const int n = std::min({Replaced, Count() - Index, count});
    for (int i = 0; i < n; ++i) {
        TFrameDataCompress* old = GetRecord(Index + i);
        TFrameDataCompress* put = incoming->GetRecord(i);
        if (old != nullptr && put != nullptr)
            put->FileCopy = old->FileCopy;
    }
    // A frame put in between whose bytes are those of a frame it was drawn
    // from is what that frame's file holds: it comes back from there.
    if (const auto* from = dynamic_cast<const TSectionCompress*>(From); from != nullptr && count > n)
        incoming->TakeFileCopiesFrom(*from, n);
    TSection::TakePlaces(Index, Replaced, Source);
}

// ----------------------------------------------------------------- streams

namespace {

void WriteRecordFields(const TFrameDataCompress& Record, TStream& Stream)
{
    Stream.WriteInt32(Record.Width);
    Stream.WriteInt32(Record.Height);
    Stream.WriteByte(Record.Kind);
    Record.WriteHeader(Stream);
    Stream.WriteInt32(Record.Size);
}

}  // namespace

// The bytes a save writes for a record follow from the record and the
// section's header (a record of another size is refitted, small frames are
// written decoded): its size, kind and stored bytes stand for them.
void TSectionCompress::WriteRecordKeys(TStream& Stream)
{
    const TFrameDataCompress* edited =
        WorkFrame->Modified && !WorkFrame->IsEmpty() ? WorkFrame->SourceRecord : nullptr;
    for (int i = 0; i < Count(); ++i) {
        const TFrameDataCompress* r = GetRecord(i);
        Stream.WriteBool(r != nullptr);
        if (r == nullptr)
            continue;
        if (r == edited) {
            WriteEditedKey(*r, Stream);
            continue;
        }
        WriteRecordFields(*r, Stream);
        r->SaveData(Stream);
    }
}

namespace {

// The key the digest takes for the edited bytes: the hash is a CRC, which a
// file can make collide with the record being edited, so bytes whose hash
// and length equal the record's are compared with its stored bytes. False
// when they are not the record's bytes, or its bytes cannot be read back: no
// key then stands for them, as none would tell the edit from the record.
bool KeyForEdited(const TFrameDataCompress& Record, const uint8_t* Bytes, int32_t Size, TBlockKey& Key)
{
    Key = GetBlockStore().KeyOf(Bytes, Size);
    const TBlockKey stored = Record.GetBlockKey();
    if (Key.Hash != stored.Hash || Key.Size != stored.Size)
        return true;
    if (!Record.Block || Record.Size != Size)
        return false;
    std::vector<uint8_t> held(size_t(std::max(Size, 0)));
    try {
        Record.Block->ReadExact(held.data(), Size);
    } catch (const EReadError&) {
        return false;
    }
    if (Size > 0 && std::memcmp(held.data(), Bytes, size_t(Size)) != 0)
        return false;
    Key = stored;
    return true;
}

}  // namespace

void TSectionCompress::WriteEditedKey(const TFrameDataCompress& Record, TStream& Stream)
{
    // The record the commit would make (Encode), made aside: its bytes are
    // hashed where they are and never go into the block store.
    uint8_t kind = Record.Kind;
    TCustomDataCompress* codec = CodecFor(kind);
    if (codec == nullptr) {
        codec = Codec.get();
        kind = CodecKind;
    }
    TFrameDataCompress scratch(kind);
    scratch.StoredWidth = Record.StoredWidth;
    scratch.StoredHeight = Record.StoredHeight;
    scratch.KeyFrame = Record.KeyFrame;
    scratch.KeyFrameIndex = Record.KeyFrameIndex;
    scratch.SetSize(WorkFrame->Height, WorkFrame->Width);
    TFrameData& frame = *WorkFrame;
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    TBlockKey key;
    if (codec != nullptr && scratch.KeepsDataInRecord()) {
        codec->Compress(&frame, &scratch);
        WriteRecordFields(scratch, Stream);
        scratch.SaveData(Stream);
    } else if (codec != nullptr && codec->Payload(&frame, &scratch, bytes, size) &&
               KeyForEdited(Record, bytes, size, key)) {
        scratch.Size = size;
        WriteRecordFields(scratch, Stream);
        WriteBlockKey(Stream, key, false);
    } else {
        // Bytes that depend on the frames coded before have no key of their
        // own until they are stored, and bytes that only share their key
        // with the record are not its bytes: the show counts as changed,
        // whatever else the digest holds.
        DigestUnmatched(Stream);
        Stream.WriteInt32(-1);
        Stream.WriteInt32(frame.Width);
        Stream.WriteInt32(frame.Height);
        Stream.WriteBuffer(frame.Bits, frame.ByteSize());
    }
}

void TSectionCompress::SaveToStream(TStream& Stream)
{
    // A digest takes the frame being edited where it is: deciding whether the
    // show changed never writes into the block store.
    const bool digest = KeepsKeysOnly(Stream);
    if (!digest)
        CommitFrame();
    const int n = Count();
    const bool large = n > 0 && FrameBytesOf(FrameWidth, FrameHeight) > SmallFrameBytes;
    // Form 0 knows neither kinds nor stored sizes: a section that holds
    // anything but plain kind-5 records is written in form 1.
    if (large && Version == 0)
        for (int i = 0; i < n; ++i) {
            const TFrameDataCompress* r = GetRecord(i);
            if (r == nullptr || r->Kind != DefaultCodecKind || !r->HasNoStoredSize()) {
                Version = 1;
                break;
            }
        }
    WriteHeaderBlock(Stream);
    Stream.WriteInt32(n);
    if (n == 0)
        return;
    if (digest)
        WriteRecordKeys(Stream);
    else if (large)
        WriteRecords(Stream, Version);
    else
        WriteSmallFrames(Stream);
}

void TSectionCompress::WriteRecords(TStream& Stream, uint32_t Form)
{
    if (Form > 1)
        return;
    const int n = Count();
    std::unique_ptr<TFrameData> decoded, fitted;
    for (int i = 0; i < n; ++i) {
        TFrameDataCompress* r = GetRecord(i);
        std::unique_ptr<TFrameDataCompress> refitted;
        if (r == nullptr || r->Height != FrameHeight || r->Width != FrameWidth) {
            // Every record is read back at the section's frame size; one of
            // another size is written as its frame fitted to it.
            if (!decoded)
                decoded = std::make_unique<TFrameData>(0, 0);
            if (!fitted)
                fitted = std::make_unique<TFrameData>(FrameHeight, FrameWidth);
            fitted->Clear();
            if (r != nullptr) {
                decoded->Reallocate(r->Height, r->Width);
                decoded->Clear();
                if (!decoded->IsEmpty())
                    if (TCustomDataCompress* codec = CodecFor(r->Kind))
                        codec->Decompress(decoded.get(), r);
                fitted->PasteFrame(decoded.get(), fitted->BoundsRect());
            }
            refitted = std::make_unique<TFrameDataCompress>(r && CodecFor(r->Kind) ? r->Kind : CodecKind);
            fitted->Modified = true;
            Encode(fitted.get(), refitted.get());
            r = refitted.get();
        }
        if (Form == 1) {
            Stream.WriteByte(r->Kind);
            r->WriteHeader(Stream);
        }
        Stream.WriteInt32(r->Size);
        const int64_t at = PayloadPlace();
        r->SaveData(Stream);
        // A refitted record is no frame of the show: the file holds another
        // frame than the show's record.
        if (!refitted)
            NotePayloadPlace(*r, at);
    }
}

void TSectionCompress::WriteSmallFrames(TStream& Stream)
{
    const int n = Count();
    const int64_t frameBytes = FrameBytesOf(std::max(FrameWidth, 0), std::max(FrameHeight, 0));
    TMemoryStream buffer;
    {
        TCompressStream packed(&buffer, false);
        // Records are cut at the block size; a section of fewer bytes is
        // one record either way, and is packed in a buffer of its own size,
        // not one of the largest block for every small scene.
        packed.BlockSize = int32_t(std::clamp<int64_t>(int64_t(n) * frameBytes, 1, kSmallSectionBlockSize));
        std::unique_ptr<TFrameData> fitted;
        for (int i = 0; i < n; ++i) {
            TFrameData* f = GetFrame(i);
            if (frameBytes == 0)
                continue;
            if (f->Width == FrameWidth && f->Height == FrameHeight) {
                packed.WriteBuffer(f->Bits, frameBytes);
                continue;
            }
            if (!fitted)
                fitted = std::make_unique<TFrameData>(FrameHeight, FrameWidth);
            fitted->Clear();
            fitted->PasteFrame(f, fitted->BoundsRect());
            packed.WriteBuffer(fitted->Bits, frameBytes);
        }
        packed.Flush();
    }
    if (buffer.Size() > INT32_MAX)
        throw EWriteError("Section too large to save");
    Stream.WriteInt32(int32_t(buffer.Size()));
    const int64_t at = PayloadPlace();
    Stream.WriteBuffer(buffer.Memory(), buffer.Size());
    // Each frame stored as it is (its record's bytes are its pixels) is
    // held by the file in the packed run.
    if (at >= 0 && PayloadPlace() - at == buffer.Size())
        for (int i = 0; i < n; ++i)
            if (TFrameDataCompress* r = GetRecord(i); r != nullptr && r->Size == frameBytes)
                NotePackedPlace(*r, at, int32_t(buffer.Size()), i, n);
}

TPackedRun::TPackedRun(std::vector<uint8_t> Packed, int32_t Frames, int64_t FrameBytes)
    : FCount(Frames), FFrameBytes(FrameBytes)
{
    if (Frames <= 0 || FrameBytes <= 0 || FrameBytes > SmallFrameBytes || Packed.size() > size_t(INT32_MAX))
        throw EReadError("Invalid packed run");
    FPacked.Bytes() = std::move(Packed);
    TCompressStream probe(&FPacked, false);
    // A reader may start at any record; one a block's length from the last
    // is enough for a frame to cost no more than two blocks' bytes.
    FDeclared = DeclaredBlockStreamBytes(
        FPacked.Memory(), FPacked.Size(), kSmallSectionBlockSize, probe.UseLZO() ? LZOBlockCodec : SynLZBlockCodec,
        [&](int64_t Place, int64_t At) {
            if (FMarks.empty() || At - FMarks.back().At >= kSmallSectionBlockSize)
                FMarks.push_back({Place, At});
        });
    // A save packs exactly its frames; the open let through less than one
    // frame more, and nothing less.
    const int64_t held = int64_t(Frames) * FrameBytes;
    if (FDeclared < held || FDeclared - held >= FrameBytes)
        throw EReadError(Format("The packed run declares %d bytes for %d frames of %d bytes",
                                {FDeclared, int64_t(Frames), FrameBytes}));
}

TPackedRun::~TPackedRun() = default;

void TPackedRun::Fill(int64_t At)
{
    const auto next = std::upper_bound(FMarks.begin(), FMarks.end(), At,
                                       [](int64_t A, const TMark& M) { return A < M.At; });
    const TMark& mark = *(next - 1);
    FWindowAt = mark.At;
    FWindowEnd = next == FMarks.end() ? FDeclared : next->At;
    FWindow.resize(size_t(std::min(FWindowEnd + FFrameBytes, FDeclared) - FWindowAt));
    FPacked.SetPosition(mark.Packed);
    TCompressStream frames(&FPacked, false);
    frames.BlockSize = kSmallSectionBlockSize;
    // A damaged record ends the read: what follows it would sit elsewhere
    // than the save put it.
    const int64_t got = std::max<int64_t>(frames.Read(FWindow.data(), int64_t(FWindow.size())), 0);
    FWindow.resize(size_t(got));
    FUnpacked += got;
}

const uint8_t* TPackedRun::Frame(int32_t Index)
{
    if (Index < 0 || Index >= FCount)
        return nullptr;
    const int64_t at = int64_t(Index) * FFrameBytes;
    if (at < FWindowAt || at >= FWindowEnd)
        Fill(at);
    if (at + FFrameBytes > FWindowAt + int64_t(FWindow.size()))
        return nullptr;
    return FWindow.data() + (at - FWindowAt);
}

void TSectionCompress::LoadFromStream(TStream& Stream)
{
    // Loading appends; an edit still in the working frame is kept.
    CommitFrame();
    const auto saved =
        std::make_tuple(Version, Selected, CompressType, FrameWidth, FrameHeight, PixelType, KeyFrameInterval);
    const uint8_t savedKind = CodecKind;
    std::vector<std::unique_ptr<TFrameDataCompress>> loaded;
    try {
        ReadHeaderBlock(Stream);
        if (Version > 1)
            throw EReadError(Format("Unknown section version %d", {int64_t(Version)}));
        if (!FrameSizeFits(FrameWidth, FrameHeight))
            throw EReadError(Format("Invalid frame size %d x %d in section stream", {FrameWidth, FrameHeight}));
        WorkFrame->SourceRecord = nullptr;
        const int32_t c = Stream.ReadInt32();
        if (c < 0)
            throw EReadError(Format("Invalid frame count %d in section stream", {c}));
        // The writer packs exactly its frames: more is a count lowered.
        if (c > 0 && ReadFrameList(Stream, c, loaded))
            throw EReadError(Format("A whole frame is left unread behind the %d of the section stream", {c}));
    } catch (...) {
        std::tie(Version, Selected, CompressType, FrameWidth, FrameHeight, PixelType, KeyFrameInterval) = saved;
        SetCodecKind(savedKind);
        CompressType = std::get<2>(saved);
        throw;
    }
    // Into the list at once: one slot each, where adding one by one would
    // leave the list room for up to twice as many.
    if (loaded.empty() || InnerList() == nullptr)
        return;
    const int at = Count();
    InnerList()->InsertSlots(at, int(loaded.size()));
    void** slots = List();
    for (size_t i = 0; i < loaded.size(); ++i)
        slots[size_t(at) + i] = static_cast<TObject*>(loaded[i].release());
    SyncCount();
}

bool TSectionCompress::ReadFrameList(TStream& Stream, int32_t Count,
                                     std::vector<std::unique_ptr<TFrameDataCompress>>& Loaded)
{
    const int64_t frameBytes = FrameBytesOf(FrameWidth, FrameHeight);
    if (frameBytes > SmallFrameBytes) {
        const int64_t minBytes = Version == 0 ? kMinRecordBytesForm0 : kMinRecordBytesForm1;
        if (int64_t(Count) * minBytes > Stream.Remaining())
            throw EReadError(Format("Invalid frame count %d in section stream", {Count}));
        Loaded.reserve(Loaded.size() + size_t(Count));
        int32_t key = 0;
        for (int32_t i = 0; i < Count; ++i) {
            auto r = std::make_unique<TFrameDataCompress>();
            if (Version == 1) {
                r->Kind = Stream.ReadByte();
                // A record without a codec (kind 0 among them) cannot be
                // shown; leaving it out would shorten the scene unseen
                // and shift every later key-frame index.
                if (FrameCodecClass(r->Kind) == nullptr)
                    throw EReadError(Format("Unknown frame record kind %d", {int(r->Kind)}));
                r->ReadHeader(Stream);
                if (r->KeyFrame)
                    key = i;
                r->KeyFrameIndex = key;
            }
            r->Size = ReadPayloadSize(Stream);
            r->SetSize(FrameHeight, FrameWidth);
            const int64_t at = PayloadPlace();
            LoadCheckedPayload(*r, Stream);
            NotePayloadPlace(*r, at);
            Loaded.push_back(std::move(r));
            LoadProgressStep();
        }
        return false;
    }
    if (frameBytes == 0 && Count > kMaxEmptyFrames)
        throw EReadError(Format("Invalid frame count %d in section stream", {Count}));
    TMemoryStream packed;
    int64_t held = 0;
    int64_t at = -1;
    const auto opened = OpenSmallFrames(Stream, Count, frameBytes, packed, held, &at);
    const int32_t n = int32_t(packed.Size());
    TCompressStream& frames = *opened;
    // One slot a frame, not room for up to twice as many while the list grows.
    Loaded.reserve(Loaded.size() + size_t(Count));
    // A frame equal to the one before it shares that one's stored bytes
    // and handle (see SharesHandleOfPrevious).
    const bool share = frameBytes > 0 && SharesHandleOfPrevious(CodecKind);
    std::vector<uint8_t> previous(share ? size_t(frameBytes) : 0);
    const TFrameDataCompress* last = nullptr;
    for (int32_t i = 0; i < Count; ++i) {
        LoadProgressStep();
        auto f = std::make_unique<TFrameData>(FrameHeight, FrameWidth);
        if (frameBytes > 0)
            frames.ReadBuffer(f->Bits, frameBytes);
        if (last != nullptr && std::memcmp(previous.data(), f->Bits, size_t(frameBytes)) == 0) {
            Loaded.emplace_back(SharedCopy(*last));
            continue;
        }
        if (share)
            std::memcpy(previous.data(), f->Bits, size_t(frameBytes));
        Loaded.emplace_back(EncodeFrame(f.release(), true));
        if (at >= 0 && Loaded.back()->Size == frameBytes)
            NotePackedPlace(*Loaded.back(), at, n, i, Count);
        last = share && Loaded.back()->Block ? Loaded.back().get() : nullptr;
    }
    if (frameBytes == 0 || held - int64_t(Count) * frameBytes < frameBytes)
        return false;
    std::vector<uint8_t> further(size_t(frameBytes), 0);
    return frames.Read(further.data(), frameBytes) == frameBytes;
}

void TSectionCompress::TakeFileCopiesFrom(const TSectionCompress& Held, int First)
{
    std::unordered_map<TBlockKey, const TFrameDataCompress*, TBlockKeyHash> held;
    for (int i = 0; i < Held.Count(); ++i)
        if (const TFrameDataCompress* r = Held.GetRecord(i); r != nullptr && r->AsFileHolds())
            held.emplace(TBlockKey{r->FileCopy->Hash, r->FileCopy->Size}, r);
    for (int i = std::max(First, 0); i < Count() && !held.empty(); ++i) {
        TFrameDataCompress* put = GetRecord(i);
        if (put == nullptr || put->FileCopy)
            continue;
        const TBlockKey key = put->GetBlockKey();
        const auto at = held.find(TBlockKey{key.Hash, key.Size});
        if (at == held.end())
            continue;
        // Fields and bytes as the copy holds them, or the copy is not this
        // frame's.
        put->FileCopy = at->second->FileCopy;
        if (!put->AsFileHolds())
            put->FileCopy.reset();
    }
}

bool TSectionCompress::FrameFollows(TStream& Stream)
{
    std::vector<std::unique_ptr<TFrameDataCompress>> further;
    return ReadsWholeRecord(Stream, [&] { ReadFrameList(Stream, 1, further); });
}

}  // namespace glimora

namespace glimora {

void TSectionCompress::ReckonLoad(TStream& Stream, TLoadCost& Cost)
{
    ReadHeaderBlock(Stream);
    if (Version > 1 || !FrameSizeFits(FrameWidth, FrameHeight))
        throw EReadError("Invalid section header");
    const int32_t c = Stream.ReadInt32();
    ++Cost.Scenes;
    if (c <= 0)
        return;
    Cost.Frames += c;
    const int64_t frameBytes = FrameBytesOf(FrameWidth, FrameHeight);
    if (frameBytes > SmallFrameBytes) {
        TFrameDataCompress header;
        for (int32_t i = 0; i < c; ++i) {
            uint8_t kind = DefaultCodecKind;
            if (Version == 1) {
                kind = Stream.ReadByte();
                header.ReadHeader(Stream);
            }
            const int32_t size = ReadPayloadSize(Stream);
            Stream.Seek(size, soCurrent);
            Cost.Held += TFrameDataCompress::HeldBytes(kind, size, false);
            Cost.Stored += TFrameDataCompress::KeptBytes(kind, size);
            if (!TFrameDataCompress::KindKeepsData(kind)) {
                ++Cost.StoredBlocks;
                Cost.LargestStored = std::max<int64_t>(Cost.LargestStored, size);
                // The record's bytes pass through a buffer of their size on
                // their way to the store (see ReadBlockFromStream).
                Cost.Buffer = std::max(Cost.Buffer, HeapBytes(size));
            }
            Cost.Kinds |= kind < 32 ? uint32_t(1) << kind : 0;
            LoadProgressStep();
        }
        return;
    }
    Cost.Kinds |= uint32_t(1) << CodecKind;
    if (frameBytes == 0 && c > kMaxEmptyFrames)
        throw EReadError("Invalid frame count");
    TMemoryStream packed;
    int64_t held = 0;
    const auto frames = OpenSmallFrames(Stream, c, frameBytes, packed, held);
    // The reader holds the packed bytes and a block of them unpacked.
    Cost.Buffer = std::max<int64_t>(Cost.Buffer, packed.Size() + 2 * int64_t(kSmallSectionBlockSize));
    if (frameBytes == 0) {
        // Empty frames store nothing.
        Cost.Held += int64_t(c) * TFrameDataCompress::HeldBytes(CodecKind, 0, true);
        return;
    }
    // The frames that get a handle of their own, as the reader counts them.
    const bool share = SharesHandleOfPrevious(CodecKind);
    std::vector<uint8_t> frame(static_cast<size_t>(frameBytes)), previous(static_cast<size_t>(frameBytes));
    int64_t own = 0;
    for (int32_t i = 0; i < c; ++i) {
        frames->ReadBuffer(frame.data(), frameBytes);
        if (!share || i == 0 || frame != previous) {
            ++own;
            frame.swap(previous);
        }
        LoadProgressStep();
    }
    Cost.Held += own * TFrameDataCompress::HeldBytes(CodecKind, frameBytes, false) +
                 (c - own) * TFrameDataCompress::HeldBytes(CodecKind, frameBytes, true);
    Cost.Stored += own * TFrameDataCompress::KeptBytes(CodecKind, frameBytes);
    if (!TFrameDataCompress::KindKeepsData(CodecKind) && own > 0) {
        Cost.StoredBlocks += own;
        Cost.LargestStored = std::max(Cost.LargestStored, frameBytes);
    }
}

}  // namespace glimora
