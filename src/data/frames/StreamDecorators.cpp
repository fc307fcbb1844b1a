#include "data/frames/StreamDecorators.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "data/block_store/ReallocUtils.h"

namespace glimora {

// ---------------------------------------------------------- TStreamDecorator

TStreamDecorator::TStreamDecorator(TStream* Stream, bool OwnsStream) : FStream(Stream), FOwnsStream(OwnsStream) {}

TStreamDecorator::~TStreamDecorator()
{
    if (FOwnsStream)
        delete FStream;
}

int64_t TStreamDecorator::Read(void* Buffer, int64_t Count) { return FStream ? FStream->Read(Buffer, Count) : 0; }

int64_t TStreamDecorator::Write(const void* Buffer, int64_t Count) { return FStream ? FStream->Write(Buffer, Count) : 0; }

int64_t TStreamDecorator::Seek(int64_t Offset, TSeekOrigin Origin) { return FStream ? FStream->Seek(Offset, Origin) : -1; }

void TStreamDecorator::SetSize(int64_t NewSize)
{
    if (FStream)
        FStream->SetSize(NewSize);
}

int64_t TStreamDecorator::GetSize() { return FStream ? FStream->Size() : 0; }

// ----------------------------------------------------------- TBufferedStream

TBufferedStream::TBufferedStream(TStream* Stream, bool OwnsStream, int32_t BufferSize)
    : TStreamDecorator(Stream, OwnsStream), FBufferSize(std::max<int32_t>(BufferSize, 1))
{
    FPosition = FStream ? std::max<int64_t>(0, FStream->Position()) : 0;
}

TBufferedStream::~TBufferedStream()
{
    try {
        Flush();
        // Whoever goes on with the inner stream finds it where this one stood.
        if (FStream)
            FStream->Seek(FPosition, soBeginning);
    } catch (const std::exception&) {
        // Nothing can be raised from here; Flush reports to callers that ask.
    }
}

int64_t TBufferedStream::GetBufferedSize()
{
    // A clean window adds nothing: one loaded past the end by a read would
    // otherwise move the end there, and the next append would leave a gap.
    int64_t inner = FStream ? FStream->Size() : 0;
    return FDirtyEnd > 0 ? std::max(inner, FWindowStart + FDirtyEnd) : inner;
}

bool TBufferedStream::FillBuffer()
{
    Flush();
    if (int32_t(FBuffer.size()) != FBufferSize)
        FBuffer.assign(size_t(FBufferSize), 0);
    FValidCount = 0;
    if (FStream && FStream->Seek(FPosition, soBeginning) == FPosition) {
        int64_t got = FStream->Read(FBuffer.data(), FBufferSize);
        FValidCount = int32_t(std::clamp<int64_t>(got, 0, FBufferSize));
    }
    FWindowStart = FPosition;
    return FValidCount > 0;
}

void TBufferedStream::Flush()
{
    if (!FStream || FDirtyEnd < 1)
        return;
    if (FStream->Seek(FWindowStart, soBeginning) != FWindowStart)
        throw EWriteError("Stream write error");
    FStream->WriteBuffer(FBuffer.data(), FDirtyEnd);
    FDirtyEnd = 0;
}

int64_t TBufferedStream::Read(void* Buffer, int64_t Count)
{
    if (Count < 1)
        return 0;
    auto* dst = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        if (FStream && !InWindow(FPosition) && Count - done >= FBufferSize) {
            // A window's worth or more goes straight into the caller's buffer;
            // the window, written back first, stays as it is.
            Flush();
            if (FStream->Seek(FPosition, soBeginning) != FPosition)
                break;
            const int64_t got = std::max<int64_t>(FStream->Read(dst + done, Count - done), 0);
            done += got;
            FPosition += got;
            break;
        }
        if (!InWindow(FPosition) && !FillBuffer())
            break;
        int64_t n = std::min(Count - done, FWindowStart + FValidCount - FPosition);
        std::memcpy(dst + done, FBuffer.data() + (FPosition - FWindowStart), size_t(n));
        done += n;
        FPosition += n;
    }
    return done;
}

int64_t TBufferedStream::Write(const void* Buffer, int64_t Count)
{
    // With nowhere to put them the bytes are refused rather than claimed.
    if (Count < 1 || !FStream)
        return 0;
    auto* src = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        // Appending right at the end of a window that still has room stays
        // in the window: the window only ends short of its size where the
        // inner stream ended, so nothing there needs loading first.
        bool append = !FBuffer.empty() && FPosition == FWindowStart + FValidCount && FValidCount < FBufferSize;
        if (!InWindow(FPosition) && !append && Count - done >= FBufferSize) {
            // A window's worth or more goes straight to the inner stream; the
            // window, written back first, would no longer hold those bytes
            // and is emptied.
            Flush();
            if (FStream->Seek(FPosition, soBeginning) != FPosition)
                throw EWriteError("Stream write error");
            FStream->WriteBuffer(src + done, Count - done);
            FPosition += Count - done;
            FWindowStart = FPosition;
            FValidCount = 0;
            break;
        }
        if (!InWindow(FPosition) && !append)
            FillBuffer();
        int32_t offset = int32_t(FPosition - FWindowStart);
        int32_t n = int32_t(std::min<int64_t>(Count - done, FBufferSize - offset));
        std::memcpy(FBuffer.data() + offset, src + done, size_t(n));
        FValidCount = std::max(FValidCount, offset + n);
        FDirtyEnd = std::max(FDirtyEnd, offset + n);
        FPosition += n;
        done += n;
    }
    return Count;
}

uint8_t* TBufferedStream::WriteRoom(int64_t Count)
{
    if (!FStream || Count < 1 || Count > FBufferSize)
        return nullptr;
    const bool append = !FBuffer.empty() && FPosition == FWindowStart + FValidCount && FValidCount < FBufferSize;
    if ((!InWindow(FPosition) && !append) || FPosition - FWindowStart + Count > FBufferSize)
        FillBuffer();  // the window starts here now
    const int32_t offset = int32_t(FPosition - FWindowStart);
    FValidCount = std::max(FValidCount, offset + int32_t(Count));
    FDirtyEnd = std::max(FDirtyEnd, offset + int32_t(Count));
    FPosition += Count;
    return FBuffer.data() + offset;
}

int64_t TBufferedStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (!FStream)
        return -1;
    int64_t target;
    switch (Origin) {
    case soBeginning:
        target = Offset;
        break;
    case soCurrent:
        target = FPosition + Offset;
        break;
    case soEnd:
        target = GetBufferedSize() + Offset;
        break;
    default:
        return -1;
    }
    if (target < 0)
        return -1;
    FPosition = target;
    return target;
}

void TBufferedStream::SetSize(int64_t NewSize)
{
    TStreamDecorator::SetSize(NewSize);
    if (FWindowStart + FDirtyEnd > NewSize)
        FDirtyEnd = int32_t(std::max<int64_t>(0, NewSize - FWindowStart));
    if (FWindowStart + FValidCount > NewSize)
        FValidCount = int32_t(std::max<int64_t>(0, NewSize - FWindowStart));
}

// ----------------------------------------------------------- TBufferedWriter

TBufferedWriter::TBufferedWriter(TStream* Stream, int32_t BufferSize)
    : FStream(Stream), FBuffer(size_t(std::max<int32_t>(BufferSize, 1)))
{
}

TBufferedWriter::~TBufferedWriter()
{
    try {
        Flush();
    } catch (const std::exception&) {
        // Nothing can be raised from here; Flush reports to callers that ask.
    }
}

void TBufferedWriter::Flush()
{
    if (FCount > 0 && FStream) {
        FStream->WriteBuffer(FBuffer.data(), FCount);
        FCount = 0;
    }
}

int64_t TBufferedWriter::Write(const void* Buffer, int64_t Count)
{
    if (Count < 1)
        return 0;
    auto* src = static_cast<const uint8_t*>(Buffer);
    const int64_t size = int64_t(FBuffer.size());
    int64_t done = 0;
    while (done < Count) {
        int64_t n = std::min(Count - done, size - FCount);
        std::memcpy(FBuffer.data() + FCount, src + done, size_t(n));
        FCount += int32_t(n);
        done += n;
        if (FCount == size)
            Flush();
    }
    return Count;
}

int64_t TBufferedWriter::Read(void*, int64_t) { throw Exception("BufferedRead don't Read Data"); }

int64_t TBufferedWriter::Seek(int64_t, TSeekOrigin) { throw Exception("don't uses seek"); }

void TBufferedWriter::SetSize(int64_t) { throw Exception("don't uses SetSize"); }

int64_t TBufferedWriter::GetSize() { throw Exception("don't uses GetSize"); }

// ----------------------------------------------------------- TCompressStream

TCompressStream::TCompressStream(TStream* Stream, bool OwnsStream) : TStreamDecorator(Stream, OwnsStream)
{
    FPosition = FStream ? std::max<int64_t>(0, FStream->Position()) : 0;
}

TCompressStream::~TCompressStream()
{
    try {
        Flush();
    } catch (const std::exception&) {
        // Nothing can be raised from here; Flush reports to callers that ask.
    }
}

void TCompressStream::SetCodec(bool UseLZO)
{
    FUseLZO = UseLZO;
    FCodec = UseLZO ? &LZOBlockCodec : &SynLZBlockCodec;
}

void TCompressStream::AllocateBuffers()
{
    if (BlockSize < 1 || BlockSize > MaxBlockSize)
        throw EStreamError(Format("Invalid compressed block size %d", {BlockSize}));
    if (int32_t(FBlock.size()) != BlockSize)
        FBlock.assign(size_t(BlockSize), 0);
    size_t packed = size_t(FCodec->EncodeBound(BlockSize)) + 8;
    if (FPacked.size() != packed)
        FPacked.assign(packed, 0);
}

int64_t TCompressStream::GetBufferedSize()
{
    int64_t inner = FStream ? FStream->Size() : 0;
    return FDirtyEnd > 0 ? std::max(inner, FBlockStart + FDirtyEnd) : inner;
}

void TCompressStream::Flush()
{
    if (!FStream || FDirtyEnd < 1)
        return;
    // Length, checksum and codec output go out in one write, so a failed
    // write leaves the block pending instead of half a record behind it.
    int32_t c = FCodec->Encode(FBlock.data(), FDirtyEnd, FPacked.data() + 8);
    uint32_t l = uint32_t(c) + 4;
    uint32_t sum = SumHash32(FPacked.data() + 8, c);
    std::memcpy(FPacked.data(), &l, 4);
    std::memcpy(FPacked.data() + 4, &sum, 4);
    FStream->WriteBuffer(FPacked.data(), int64_t(c) + 8);
    FDirtyEnd = 0;
    FValidCount = 0;
}

void TCompressStream::GiveUp()
{
    // The record's length cannot be trusted, so nothing after it can be found.
    FGivenUp = true;
    if (FStream)
        FStream->Seek(0, soEnd);
}

bool TCompressStream::FillBuffer()
{
    Flush();
    AllocateBuffers();
    FValidCount = 0;
    FBlockStart = FPosition;
    if (!FStream || FGivenUp)
        return false;

    uint32_t l = 0;
    if (FStream->Read(&l, 4) < 4)
        return false;  // the stream has ended
    const uint64_t capacity = FPacked.size() - 4;
    if (l > capacity) {
        ++FDamagedRecords;
        int64_t pos = FStream->Position();
        int64_t size = FStream->Size();
        if (pos >= 0 && size - pos >= int64_t(l))
            FStream->Seek(pos + int64_t(l), soBeginning);
        else
            GiveUp();
        return false;
    }
    if (FStream->Read(FPacked.data(), l) < int64_t(l)) {
        ++FDamagedRecords;
        GiveUp();
        return false;
    }
    uint32_t stored = 0;
    std::memcpy(&stored, FPacked.data(), std::min<size_t>(l, 4));
    if (l > 4 && SumHash32(FPacked.data() + 4, int32_t(l - 4)) == stored) {
        int32_t n = FCodec->DecodedLength(FPacked.data() + 4, int32_t(l - 4));
        if (n == 0)
            return false;
        if (n > 0 && n <= BlockSize && FCodec->Decode(FPacked.data() + 4, int32_t(l - 4), FBlock.data()) == n) {
            FValidCount = n;
            return true;
        }
    }
    ++FDamagedRecords;
    return false;
}

int64_t TCompressStream::Read(void* Buffer, int64_t Count)
{
    if (Count < 1)
        return 0;
    auto* dst = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        if (!InBlock(FPosition) && !FillBuffer())
            break;
        int64_t n = std::min(Count - done, FBlockStart + FValidCount - FPosition);
        std::memcpy(dst + done, FBlock.data() + (FPosition - FBlockStart), size_t(n));
        done += n;
        FPosition += n;
    }
    return done;
}

int64_t TCompressStream::Write(const void* Buffer, int64_t Count)
{
    if (Count < 1 || !FStream)
        return 0;
    auto* src = static_cast<const uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        if (!InBlock(FPosition)) {
            Flush();
            AllocateBuffers();
            FValidCount = 0;
            FBlockStart = FPosition;
        }
        int32_t offset = int32_t(FPosition - FBlockStart);
        int32_t n = int32_t(std::min<int64_t>(Count - done, BlockSize - offset));
        std::memcpy(FBlock.data() + offset, src + done, size_t(n));
        // The whole block counts as in use from the first write on, so
        // sequential writing fills it before a record goes out.
        FValidCount = BlockSize;
        FDirtyEnd = std::max(FDirtyEnd, offset + n);
        FPosition += n;
        done += n;
    }
    return Count;
}

int64_t TCompressStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if ((Origin == soCurrent && Offset == 0) || (Origin == soBeginning && Offset == FPosition))
        return FPosition;
    return -1;
}

void TCompressStream::SetSize(int64_t NewSize)
{
    TStreamDecorator::SetSize(NewSize);
    if (FBlockStart + FDirtyEnd > NewSize)
        FDirtyEnd = int32_t(std::max<int64_t>(0, NewSize - FBlockStart));
    if (FBlockStart + FValidCount > NewSize)
        FValidCount = int32_t(std::max<int64_t>(0, NewSize - FBlockStart));
}

// ------------------------------------------------------------ digest

int64_t TDigestStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    FCrc = BlockHashCrc64(FCrc, Buffer, Count);
    FCount += Count;
    return Count;
}

int64_t TDigestStream::Read(void*, int64_t) { throw Exception("A digest cannot be read"); }

int64_t TDigestStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (Offset == 0 && Origin == soCurrent)
        return FCount;
    throw Exception("A digest cannot seek");
}

std::string TDigestStream::Digest() const
{
    // An unmatched digest gives a count below zero, which no digest of
    // written bytes has, and one no other digest of this run gives.
    const int64_t count = FUnmatched != 0 ? -FUnmatched : FCount;
    std::string d(16, '\0');
    std::memcpy(d.data(), &FCrc, 8);
    std::memcpy(d.data() + 8, &count, 8);
    return d;
}

void TDigestStream::Unmatched()
{
    static std::atomic<int64_t> unmatched{0};
    if (FUnmatched == 0)
        FUnmatched = unmatched.fetch_add(1) + 1;
}

// ----------------------------------------------------------------- TAdlerTap

TAdlerTap::TAdlerTap(TStream* Stream) : TStreamDecorator(Stream, false), FEnd(Stream->Position()) {}

TAdlerTap::~TAdlerTap() = default;

void TAdlerTap::Add(const void* Bytes, int64_t At, int64_t Count, bool Written)
{
    if (Count <= 0)
        return;
    // Bytes read again are summed once; bytes written past a gap or over
    // leave the sum unknown. Bytes read past a gap (a reader looking ahead)
    // wait to be summed until the reads, or SumTo, reach them in order.
    if (Written && At != FEnd)
        FSequential = false;
    if (!Written && At > FEnd)
        return;
    const int64_t fresh = At + Count - FEnd;
    if (fresh <= 0)
        return;
    FSum = Adler32(FSum, static_cast<const uint8_t*>(Bytes) + (Count - std::min(fresh, Count)), std::min(fresh, Count));
    FEnd = At + Count;
}

void TAdlerTap::Settle()
{
    if (FRoom == nullptr)
        return;
    const uint8_t* room = FRoom;
    FRoom = nullptr;
    Add(room, FStream->Position() - FRoomCount, FRoomCount, true);
}

int64_t TAdlerTap::Read(void* Buffer, int64_t Count)
{
    Settle();
    const int64_t at = FStream->Position();
    const int64_t n = TStreamDecorator::Read(Buffer, Count);
    Add(Buffer, at, n, false);
    return n;
}

int64_t TAdlerTap::Write(const void* Buffer, int64_t Count)
{
    Settle();
    const int64_t at = FStream->Position();
    const int64_t n = TStreamDecorator::Write(Buffer, Count);
    Add(Buffer, at, n, true);
    return n;
}

int64_t TAdlerTap::Seek(int64_t Offset, TSeekOrigin Origin)
{
    Settle();
    return TStreamDecorator::Seek(Offset, Origin);
}

void TAdlerTap::SetSize(int64_t NewSize)
{
    Settle();
    TStreamDecorator::SetSize(NewSize);
}

uint32_t TAdlerTap::SumTo(int64_t Until)
{
    Settle();
    if (FEnd < Until) {
        SetPosition(FEnd);
        uint8_t chunk[65536];
        for (int64_t left = Until - FEnd; left > 0;) {
            const int64_t n = Read(chunk, std::min<int64_t>(left, sizeof chunk));
            // A sum of fewer bytes than asked for is no sum of them.
            if (n <= 0)
                throw EReadError("Stream read error");
            left -= n;
        }
    }
    SetPosition(Until);
    return FSum;
}

uint8_t* TAdlerTap::WriteRoom(int64_t Count)
{
    Settle();
    auto* buffered = dynamic_cast<TBufferedStream*>(FStream);
    uint8_t* room = buffered != nullptr ? buffered->WriteRoom(Count) : nullptr;
    if (room != nullptr) {
        FRoom = room;
        FRoomCount = Count;
    }
    return room;
}

uint32_t TAdlerTap::Sum()
{
    Settle();
    return FSum;
}

bool TAdlerTap::Sequential()
{
    Settle();
    return FSequential;
}

uint8_t* WriteRoomIn(TStream& Stream, int64_t Count)
{
    if (auto* tap = dynamic_cast<TAdlerTap*>(&Stream))
        return tap->WriteRoom(Count);
    if (auto* buffered = dynamic_cast<TBufferedStream*>(&Stream))
        return buffered->WriteRoom(Count);
    return nullptr;
}

bool KeepsKeysOnly(const TStream& Stream) { return dynamic_cast<const TDigestStream*>(&Stream) != nullptr; }

void DigestUnmatched(TStream& Stream)
{
    if (auto* digest = dynamic_cast<TDigestStream*>(&Stream))
        digest->Unmatched();
}

namespace {

// Reads raise stream errors for what their bytes say; the block store,
// memory, the system and a lost Memhold raise other kinds, or carry the
// system's error code, and tell nothing of the bytes.
bool StoppedForItsBytes(const std::exception& E)
{
    const auto* stream = dynamic_cast<const EStreamError*>(&E);
    return stream != nullptr && stream->UserMessage().SystemError() == 0 &&
           dynamic_cast<const EBlockLost*>(&E) == nullptr && dynamic_cast<const EWriteError*>(&E) == nullptr &&
           dynamic_cast<const EFOpenError*>(&E) == nullptr && dynamic_cast<const EFCreateError*>(&E) == nullptr;
}

}  // namespace

bool ReadsWholeRecord(TStream& Stream, const std::function<void()>& Read)
{
    const int64_t at = Stream.Position();
    bool whole = true;
    try {
        Read();
    } catch (const std::exception& e) {
        Stream.SetPosition(at);
        if (!StoppedForItsBytes(e))
            throw;
        whole = false;
    }
    Stream.SetPosition(at);
    return whole;
}

}  // namespace glimora
