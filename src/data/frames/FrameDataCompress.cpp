#include "data/frames/FrameDataCompress.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "data/codecs/BlockCodecs.h"
#include "data/frames/StreamDecorators.h"
#include "platform/MessageStrings.h"

namespace glimora {

void CloneBlockInto(const TMemBlockRef& Source, TMemBlockRef& Dest)
{
    if (!Source)
        return;
    // A handle other records share keeps their bytes.
    if (!Dest || Dest.use_count() > 1)
        Dest = Source->Clone();
    else
        Dest->CopyFrom(Source.get());
}

namespace {

// A save or an open moves every record through here: the bytes pass through
// one buffer per thread instead of a fresh, zeroed array per record. A rare
// huge record gets an array of its own, so the thread does not keep its room.
std::vector<uint8_t>& TransferBuffer(int32_t Size, std::vector<uint8_t>& Own)
{
    constexpr size_t kMostKept = size_t(4) << 20;
    thread_local std::vector<uint8_t> buffer;
    std::vector<uint8_t>& use = size_t(Size) > kMostKept ? Own : buffer;
    if (use.size() < size_t(Size))
        use.resize(size_t(Size));
    return use;
}

}  // namespace

void WriteBlockToStream(const TMemBlockRef& Block, TStream& Stream, int32_t Size)
{
    if (!Block || Size <= 0)
        return;
    // A save writes through a buffered stream: the record is read straight
    // into its window, where it would otherwise be copied from ours.
    if (uint8_t* room = WriteRoomIn(Stream, Size)) {
        Block->ReadExact(room, Size);
        return;
    }
    std::vector<uint8_t> own;
    std::vector<uint8_t>& bytes = TransferBuffer(Size, own);
    Block->ReadExact(bytes.data(), Size);
    Stream.WriteBuffer(bytes.data(), Size);
}

void ReadBlockFromStream(TMemBlockRef& Block, TStream& Stream, int32_t Size,
                         const std::function<void(const uint8_t* Bytes)>& Check)
{
    if (Size < 0 || Size > Stream.Remaining())
        throw EReadError(Format("Invalid frame payload size %d", {Size}));
    std::vector<uint8_t> own;
    std::vector<uint8_t>& bytes = TransferBuffer(Size, own);
    Stream.ReadBuffer(bytes.data(), Size);
    if (Check)
        Check(bytes.data());
    WriteFrameBlock(Block, bytes.data(), Size);
}

namespace {

// Whether Size bytes are what a codec of the record's kind stores for one
// frame of its size: the kinds that keep a frame as it is store exactly its
// bytes; the packing kinds at least one byte and at most what packing could
// make of the frame.
bool StoredSizeFits(const TFrameDataCompress& Record, int32_t Size)
{
    const int64_t raw = Record.RawSize();
    switch (Record.Kind) {
    case 1: return Size == raw;
    case 4: return Record.NeedsCompress() ? Size > 0 && Size <= int64_t(compressBound(uLong(raw))) : Size == raw;
    case 5: return Record.NeedsCompress() ? Size > 4 && Size <= 4 + LZOEncodeBound(int32_t(raw)) : Size == raw;
    default: return Size > 0;
    }
}

// Whether a packed payload of the default kind holds its frame: the running
// sum it starts with matches the rest, whose length header gives the frame's
// bytes. The other kinds store no check of their own.
bool PayloadHolds(const TFrameDataCompress& Record, const uint8_t* Bytes, int32_t Size)
{
    if (Record.Kind != DefaultCodecKind || !Record.NeedsCompress())
        return true;
    uint32_t stored = 0;
    std::memcpy(&stored, Bytes, 4);
    return ReadBlockLengthHeader(Bytes + 4, Size - 4) == Record.RawSize() && SumHash32(Bytes + 4, Size - 4) == stored;
}

}  // namespace

void LoadCheckedPayload(TFrameDataCompress& Record, TStream& Stream)
{
    const int32_t size = Record.Size;
    if (!StoredSizeFits(Record, size))
        throw EReadError(Format("A frame record of kind %d holds %d bytes, which no %d x %d frame of its kind takes",
                                {int(Record.Kind), size, Record.Width, Record.Height}));
    if (Record.KeepsDataInRecord()) {
        Record.LoadData(Stream);
        return;
    }
    ReadBlockFromStream(Record.Block, Stream, size, [&](const uint8_t* Bytes) {
        if (!PayloadHolds(Record, Bytes, size))
            throw EReadError(Format("A frame record of %d bytes fails its own check", {size}));
    });
}

namespace {

thread_local int gShowBlackDepth = 0;
thread_local uint32_t gShownBlack = 0;

}  // namespace

// A view's read: the user was told of the lost frames once, and an error at
// every paint helps no one. Sections that read other sections' frames (the
// padded output view, repeats) pass the read on, still as a view's.
const TFrameData* TSection::FrameToShow(int Index)
{
    struct TShowBlack {
        TShowBlack() { ++gShowBlackDepth; }
        ~TShowBlack() { --gShowBlackDepth; }
    } shown;
    return GetFrame(Index);
}

uint32_t LostFramesShownBlack() { return gShownBlack; }

bool ShowingLostFramesBlack() { return gShowBlackDepth > 0; }

void WriteBlockKey(TStream& Stream, const TBlockKey& Key, bool Lost)
{
    Stream.WriteValue(Key.Hash);
    Stream.WriteValue(Key.Size);
    Stream.WriteValue(Key.Variant);
    Stream.WriteBool(Lost);
}

bool ReadRecordPayload(const TFrameDataCompress& Record, void* Buffer, TFrameData& Frame)
{
    try {
        if (!Record.Block)
            throw EBlockLost(SBlockLost, "The stored data of a frame (%d bytes) was lost and cannot be read",
                             {Record.Size});
        Record.Block->ReadExact(Buffer, Record.Size);
        return true;
    } catch (const EBlockLost&) {
        if (gShowBlackDepth == 0)
            throw;
    }
    Frame.Clear();
    ++gShownBlack;
    return false;
}

bool UsesBlockStore() { return true; }

void WriteFrameBlock(TMemBlockRef& Block, const void* Data, int32_t Count)
{
    TReallocEx& store = GetBlockStore();
    // A handle other records share keeps their bytes: new bytes go through
    // one of this record's own.
    const bool shared = Block && Block.use_count() > 1;
    if (!Block)
        Block = store.NewBlock();
    if (Block && !shared && Block->Write(Data, Count) != -1)
        return;
    TMemBlockRef fresh = store.NewBlock();
    if (fresh && fresh->Write(Data, Count) != -1) {
        Block = std::move(fresh);
        return;
    }
    throw EWriteError(TLangMessage(SBlockStoreRefused, "The program could not keep %d bytes of frame data: %s",
                                   {Count}, store.LastErrorMessage()));
}

int64_t PayloadPlace()
{
    TFileTransfer* transfer = TFileTransfer::Current();
    return transfer != nullptr ? transfer->Position() : -1;
}

namespace {

void NotePlace(TFrameDataCompress& Record, int64_t At, int32_t Length, int32_t Index, int32_t Frames)
{
    TFileTransfer* transfer = TFileTransfer::Current();
    if (transfer == nullptr || At < 0 || Record.KeepsDataInRecord() || !Record.Block || Record.Size <= 0)
        return;
    const TBlockKey key = Record.Block->Key();
    if (key.Size != Record.Size)
        return;
    const std::shared_ptr<TOriginCell> cell = Record.Block->OriginCell();
    transfer->Note(cell, At, Length, Index, Frames);
    TRecordFileCopy copy;
    copy.Cell = cell;
    copy.Hash = key.Hash;
    copy.Size = key.Size;
    copy.Height = Record.Height;
    copy.Width = Record.Width;
    copy.StoredWidth = Record.StoredWidth;
    copy.StoredHeight = Record.StoredHeight;
    copy.KeyFrameIndex = Record.KeyFrameIndex;
    copy.Kind = Record.Kind;
    copy.KeyFrame = Record.KeyFrame;
    // The record outlives the transfer: a read's records are the read's, a
    // write's are held by the show being written until the write returns.
    TFrameDataCompress* record = &Record;
    transfer->AtCommit([record, copy = std::make_shared<const TRecordFileCopy>(std::move(copy))] {
        record->FileCopy = copy;
    });
}

}  // namespace

void NotePayloadPlace(TFrameDataCompress& Record, int64_t At)
{
    TFileTransfer* transfer = TFileTransfer::Current();
    if (transfer != nullptr && At >= 0 && transfer->Position() - At == Record.Size)
        NotePlace(Record, At, 0, -1, 0);
}

void NotePackedPlace(TFrameDataCompress& Record, int64_t At, int32_t Length, int32_t Index, int32_t Frames)
{
    NotePlace(Record, At, Length, Index, Frames);
}

}  // namespace glimora
