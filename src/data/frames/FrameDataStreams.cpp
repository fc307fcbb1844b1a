/*
 * Implements the zlib stream decorators, 24-bit BMP saving and BMP loading, and the frame-stream
 * and bitmap-list formats built on them. Each writer first puts a placeholder header into its own
 * memory stream and deflates the body after it. Finish then ends the zlib stream and rewrites the
 * header with the real counts, so Stream is usable only after Finish. Each reader bounds the body
 * by both its header and the bytes actually present, and checks every claimed size against
 * MaxInflatedSize before allocating. It then inflates with that bound, so a false header fails
 * early instead of claiming memory.
 */
#include "data/frames/FrameDataStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/video/GLAVIRecorder.h"
#include "data/video/StretchNearest.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// Size of the zlib input and output scratch buffers. The compressor writes to its inner stream in
// pieces of at most this many bytes.
constexpr size_t ZBufferSize = 65536;
// Piece size for copying an embedded AVI out of the body, so a large clip never needs one buffer
// of its full length.
constexpr int64_t CopyChunk = 65536;

void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Messages for bodies that fail the size checks, and for BMP data the loader rejects.
const char* const SBodyTooShort = "Frame stream holds fewer bytes than its header claims";
const char* const SListTooShort = "Bitmap list holds fewer bytes than its header claims";
const char* const SInvalidBitmap = "Bitmap image is not valid";

// The bytes of Source from its position to Limit (or its end).
int64_t PresentBytes(TStream& Source, int64_t Limit)
{
    // A negative Limit means no cap. For example, Limit 500 with 300 bytes left gives 300.
    const int64_t left = Source.Remaining();
    return Limit < 0 ? left : std::min(left, Limit);
}

}  // namespace

// Zero or negative input gives 0. For example, a 1,000-byte body gives at most 1,032,000 bytes.
int64_t MaxInflatedSize(int64_t Count) { return Count <= 0 ? 0 : Count * 1032; }

// ===================================================== zlib decorators

TZCompressionStream::TZCompressionStream(TStream* Dest, bool OwnsStream, int Level)
    : TStreamDecorator(Dest, OwnsStream), FOut(ZBufferSize)
{
    // FZ starts zeroed, so zlib uses its default allocators. A failure here throws before
    // construction ends, so the destructor and its deflateEnd never run.
    if (deflateInit(&FZ, Level) != Z_OK)
        throw EZCompressionError("Cannot start compression");
}

TZCompressionStream::~TZCompressionStream()
{
    try {
        Finish();
    } catch (...) {
        // A destructor cannot report it; callers that must know call Finish.
    }
    // Runs after Finish so the trailer is written before zlib state is released.
    deflateEnd(&FZ);
}

// Hands all pending input to deflate and writes each filled piece of output to the inner stream.
void TZCompressionStream::Pump(int Flush)
{
    for (;;) {
        FZ.next_out = FOut.data();
        FZ.avail_out = uInt(FOut.size());
        const int rc = deflate(&FZ, Flush);
        if (rc == Z_STREAM_ERROR)
            throw EZCompressionError("Compression failed");
        const size_t produced = FOut.size() - FZ.avail_out;
        if (produced > 0)
            FStream->WriteBuffer(FOut.data(), int64_t(produced));
        // A completely full output buffer may mean deflate still holds output, so only a partly
        // filled one proves nothing is pending. Under Z_FINISH, only Z_STREAM_END ends the loop,
        // because that is when the trailer is out.
        if (Flush == Z_FINISH ? rc == Z_STREAM_END : (FZ.avail_in == 0 && FZ.avail_out != 0))
            return;
    }
}

int64_t TZCompressionStream::Write(const void* Buffer, int64_t Count)
{
    // The zlib stream is already closed, so further bytes would have nowhere to go.
    if (FFinished)
        throw EZCompressionError("Compressed stream already finished");
    const uint8_t* p = static_cast<const uint8_t*>(Buffer);
    for (int64_t left = Count; left > 0;) {
        // avail_in is a uInt, so a large Count is fed in pieces of at most half its range.
        const uInt n = uInt(std::min<int64_t>(left, std::numeric_limits<uInt>::max() / 2));
        FZ.next_in = const_cast<Bytef*>(p);
        FZ.avail_in = n;
        Pump(Z_NO_FLUSH);
        p += n;
        left -= n;
    }
    return Count;
}

void TZCompressionStream::Finish()
{
    if (FFinished)
        return;
    // Set before pumping, so a Pump that throws is not retried by the destructor's Finish.
    FFinished = true;
    FZ.next_in = nullptr;
    FZ.avail_in = 0;
    Pump(Z_FINISH);
}

int64_t TZCompressionStream::Read(void*, int64_t) { throw EZCompressionError("Invalid stream operation"); }

int64_t TZCompressionStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Counts the uncompressed bytes taken, not the bytes written to the inner stream.
    if (Offset == 0 && Origin == soCurrent)
        return int64_t(FZ.total_in);
    throw EZCompressionError("Invalid stream operation");
}

// Limit caps how many bytes are taken from Source. This keeps a frame stream's body from reading
// into whatever follows it.
TZDecompressionStream::TZDecompressionStream(TStream* Source, bool OwnsStream, int64_t Limit)
    : TStreamDecorator(Source, OwnsStream), FIn(ZBufferSize), FLimit(Limit)
{
    if (inflateInit(&FZ) != Z_OK)
        throw EZDecompressionError("Cannot start decompression");
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&FZ); }

int64_t TZDecompressionStream::Read(void* Buffer, int64_t Count)
{
    uint8_t* out = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    // Fills Buffer until Count bytes are out, the zlib stream ends, or input runs out. Running out
    // of input returns a short count rather than raising.
    while (done < Count && !FEnded) {
        if (FZ.avail_in == 0) {
            int64_t want = int64_t(FIn.size());
            if (FLimit >= 0)
                want = std::min(want, FLimit);
            // With the limit used up, no read is attempted. This is then treated like end of
            // input.
            const int64_t got = want > 0 ? FStream->Read(FIn.data(), want) : 0;
            if (got <= 0)
                break;  // the body ends early: a short read
            // Lowered by what was read, so the total taken never exceeds the starting Limit.
            if (FLimit >= 0)
                FLimit -= got;
            FZ.next_in = FIn.data();
            FZ.avail_in = uInt(got);
        }
        const uInt n = uInt(std::min<int64_t>(Count - done, std::numeric_limits<uInt>::max() / 2));
        FZ.next_out = out + done;
        FZ.avail_out = n;
        const int rc = inflate(&FZ, Z_NO_FLUSH);
        done += n - FZ.avail_out;
        // After the end, later Reads return 0. Input buffered past the zlib trailer is left
        // unused.
        if (rc == Z_STREAM_END)
            FEnded = true;
        else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR)
            throw EZDecompressionError("Compressed data is damaged");
        else if (rc == Z_MEM_ERROR)
            throw EZDecompressionError("Out of memory while decompressing");
    }
    return done;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) { throw EZDecompressionError("Invalid stream operation"); }

int64_t TZDecompressionStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Counts the inflated bytes handed out.
    if (Offset == 0 && Origin == soCurrent)
        return int64_t(FZ.total_out);
    throw EZDecompressionError("Invalid stream operation");
}

// ================================================================ BMP files

void SaveBitmap32ToBMP(const TBitmap32& Bitmap, TStream& Stream)
{
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    // Rows are padded to a multiple of four bytes. For example, width 5 gives 15 bytes, padded to
    // 16.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    const uint32_t imageSize = uint32_t(stride * size_t(h));
    // The rest of the header stays zero: no compression, no resolution, no palette. The positive
    // height makes the file bottom-up.
    uint8_t head[54] = {'B', 'M'};
    PutLE32(head + 2, 54 + imageSize);
    PutLE32(head + 10, 54);
    PutLE32(head + 14, 40);
    PutLE32(head + 18, uint32_t(w));
    PutLE32(head + 22, uint32_t(h));
    PutLE16(head + 26, 1);
    PutLE16(head + 28, 24);
    PutLE32(head + 34, imageSize);
    // Zero-filled, so the row padding is zero.
    std::vector<uint8_t> bytes(54 + size_t(imageSize), 0);
    std::memcpy(bytes.data(), head, 54);
    for (int32_t y = 0; y < h; ++y) {
        // Bottom-up order: bitmap row 0 is written last in the file.
        uint8_t* d = bytes.data() + 54 + size_t(h - 1 - y) * stride;
        const TColor32* s = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, d += 3) {
            // The pixel's low three bytes go out lowest first, and the top byte (alpha) is
            // dropped. The loader rebuilds the same order.
            d[0] = uint8_t(s[x]);
            d[1] = uint8_t(s[x] >> 8);
            d[2] = uint8_t(s[x] >> 16);
        }
    }
    Stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void LoadBitmap32FromBMP(TBitmap32& Bitmap, TStream& Stream)
{
    // All header offsets count from here, not from the stream's start.
    const int64_t start = Stream.Position();
    const int64_t size = Stream.Remaining();
    uint8_t head[54];
    if (size < 54 || Stream.Read(head, 54) != 54 || head[0] != 'B' || head[1] != 'M')
        throw EInvalidGraphic(SInvalidBitmap);
    const uint32_t offBits = LE32(head + 10);
    const uint32_t infoSize = LE32(head + 14);
    const int32_t w = int32_t(LE32(head + 18));
    const int32_t rawHeight = int32_t(LE32(head + 22));
    const uint16_t bits = LE16(head + 28);
    const uint32_t compression = LE32(head + 30);
    uint32_t colors = LE32(head + 46);
    // Rejects an info header under 40 bytes or larger than the data, a non-positive width, a zero
    // height, and the one negative height that cannot be negated. It also rejects any plane count
    // but 1.
    if (infoSize < 40 || infoSize > size - 14 || w <= 0 || rawHeight == 0 || rawHeight == INT32_MIN ||
        LE16(head + 26) != 1)
        throw EInvalidGraphic(SInvalidBitmap);
    if (compression != 0 || (bits != 8 && bits != 24 && bits != 32))
        throw EInvalidGraphic(Format("Unsupported bitmap: %d bits per pixel, compression %d",
                                     {int(bits), int(compression)}));
    // A negative height marks a top-down file.
    const int32_t h = rawHeight < 0 ? -rawHeight : rawHeight;
    // For example, width 5 at 24 bits gives 15 bytes padded to 16, and width 5 at 8 bits gives 8.
    const int64_t stride = (int64_t(w) * bits / 8 + 3) & ~int64_t(3);
    // The whole pixel area must lie inside the stream before any buffer is made for it.
    if (offBits > size || stride * h > size - int64_t(offBits))
        throw EInvalidGraphic(SInvalidBitmap);

    std::vector<TColor32> palette;
    if (bits == 8) {
        // A colour count of 0 or above 256 is read as a full 256-entry palette.
        if (colors == 0 || colors > 256)
            colors = 256;
        const int64_t at = 14 + int64_t(infoSize);
        // The palette must end before the pixel data starts.
        if (at + int64_t(colors) * 4 > int64_t(offBits))
            throw EInvalidGraphic(SInvalidBitmap);
        std::vector<uint8_t> raw(size_t(colors) * 4);
        Stream.SetPosition(start + at);
        Stream.ReadBuffer(raw.data(), int64_t(raw.size()));
        // Entries past the file's count stay opaque black. This means any 8-bit index is in range.
        palette.resize(256, 0xFF000000u);
        for (size_t i = 0; i < colors; ++i)
            palette[i] = 0xFF000000u | TColor32(raw[i * 4 + 2]) << 16 | TColor32(raw[i * 4 + 1]) << 8 | raw[i * 4];
    }
    std::vector<uint8_t> rows(size_t(stride * h));
    Stream.SetPosition(start + offBits);
    Stream.ReadBuffer(rows.data(), int64_t(rows.size()));
    Bitmap.SetSize(w, h);
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* s = rows.data() + size_t(r) * size_t(stride);
        // A bottom-up file's first row is the bitmap's last scan line.
        TColor32* d = Bitmap.ScanLine(rawHeight > 0 ? h - 1 - r : r);
        for (int32_t x = 0; x < w; ++x) {
            if (bits == 8)
                d[x] = palette[s[x]];
            else if (bits == 24)
                d[x] = 0xFF000000u | TColor32(s[x * 3 + 2]) << 16 | TColor32(s[x * 3 + 1]) << 8 | s[x * 3];
            else
                d[x] = LE32(s + size_t(x) * 4);
        }
    }
}

// ============================================================ frame streams

void TFrameStreamHeader::Read(TStream& Stream)
{
    // Fields are little-endian at fixed offsets in the 14 bytes, the same layout Write produces.
    uint8_t b[Size];
    Stream.ReadBuffer(b, Size);
    Width = LE16(b);
    Height = LE16(b + 2);
    Kind = b[4];
    Reserved = b[5];
    FrameCount = LE32(b + 6);
    BodySize = LE32(b + 10);
}

void TFrameStreamHeader::Write(TStream& Stream) const
{
    uint8_t b[Size];
    PutLE16(b, Width);
    PutLE16(b + 2, Height);
    b[4] = Kind;
    b[5] = Reserved;
    PutLE32(b + 6, FrameCount);
    PutLE32(b + 10, BodySize);
    Stream.WriteBuffer(b, Size);
}

TFrameDataWriter::TFrameDataWriter(int32_t Width, uint8_t Kind, int32_t Height)
    : FStream(std::make_unique<TMemoryStream>())
{
    // Width and Height keep only their low 16 bits. FrameCount and BodySize are written as they
    // stand, as placeholders.
    FrameStreamHeader.Width = uint16_t(Width);
    FrameStreamHeader.Height = uint16_t(Height);
    FrameStreamHeader.Kind = Kind;
    FrameStreamHeader.Write(*FStream);
    // The compressor does not own FStream, and body bytes follow the header.
    FCompressor = std::make_unique<TZCompressionStream>(FStream.get(), false);
}

TFrameDataWriter::~TFrameDataWriter() = default;

void TFrameDataWriter::WriteStream(TMemoryStream& MemoryStream)
{
    // The length word is 32-bit, so a stream over 4 GiB would be recorded short.
    FCompressor->WriteUInt32(uint32_t(MemoryStream.Size()));
    FCompressor->WriteBuffer(MemoryStream.Memory(), MemoryStream.Size());
}

void TFrameDataWriter::Finish()
{
    FCompressor->Finish();
    // BodySize is the compressed bytes after the header. FrameCount is written as the caller left
    // it in FrameStreamHeader.
    FrameStreamHeader.BodySize = uint32_t(FStream->Size() - TFrameStreamHeader::Size);
    FStream->SetPosition(0);
    FrameStreamHeader.Write(*FStream);
    FStream->SetPosition(0);
}

// FStart is kept so Rewind can return to this body however far the source has moved.
TFrameDataReader::TFrameDataReader(TStream* Stream) : FSource(Stream), FStart(Stream->Position())
{
    FHeader.Read(*FSource);
    // The body is what the header says, but never more than is there.
    FBodyLimit = PresentBytes(*FSource, FHeader.BodySize);
    // For example, a 1,000-byte body can inflate to at most 1,032,000 bytes. A 640×480 frame of
    // 921,600 bytes passes, but kind 0 with FrameCount 2 needs 1,843,200 bytes and is rejected.
    const int64_t canHold = MaxInflatedSize(FBodyLimit);
    const int64_t frameBytes = int64_t(FHeader.Width) * FHeader.Height * 3;
    if (frameBytes > canHold || (FHeader.Kind == 0 && int64_t(FHeader.FrameCount) * frameBytes > canHold) ||
        FHeader.FrameCount > uint32_t(std::numeric_limits<int32_t>::max()))
        throw EReadError(SBodyTooShort);
    // The decompressor never reads past the body, even if more bytes follow it in FSource.
    FDecompressor = std::make_unique<TZDecompressionStream>(FSource, false, FBodyLimit);
    FFrameCount = int32_t(FHeader.FrameCount);
    try {
        // Kind 1 unpacks the AVI now, so FFrameCount becomes the clip's own count instead of the
        // header's.
        if (FHeader.Kind == 1)
            ExtractAVI();
        FCurrentFrame = std::make_unique<TFrameData>(FHeader.Height, FHeader.Width);
    } catch (...) {
        // No destructor runs for a reader that was never made.
        FAVIReader.reset();
        if (!FTempFile.empty())
            DeleteFile(FTempFile);
        throw;
    }
}

TFrameDataReader::~TFrameDataReader()
{
    FAVIReader.reset();
    if (!FTempFile.empty())
        DeleteFile(FTempFile);
}

void TFrameDataReader::ExtractAVI()
{
    FAVIReader.reset();
    // The length word comes first in a kind 1 body and is checked against what the body can
    // inflate to.
    const uint32_t n = FDecompressor->ReadUInt32();
    if (int64_t(n) > MaxInflatedSize(FBodyLimit))
        throw EReadError(SBodyTooShort);
    // Each reader has a file of its own, so two clips can be open at once.
    int fd = -1;
    // O_EXCL fails on an existing name, so a clash just tries another name, up to 16 times. Mode
    // 0600 leaves the file to this user.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        FTempFile = UniqueUserFileName("clip", ".avi");
        fd = ::open(FTempFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        // Cleared so the destructor never deletes a file this reader did not create.
        FTempFile.clear();
        throw EFCreateError("Cannot create a temporary file for the clip");
    }
    THandleStream out(fd);
    // A zero length gives an empty buffer, and the loop below never runs.
    std::vector<uint8_t> chunk(size_t(std::min<int64_t>(n, CopyChunk)));
    try {
        for (int64_t left = n; left > 0;) {
            const int64_t got = FDecompressor->Read(chunk.data(), std::min<int64_t>(left, CopyChunk));
            if (got <= 0)
                break;  // a short body leaves a short file, which the AVI reader judges
            out.WriteBuffer(chunk.data(), got);
            left -= got;
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    FAVIReader = std::make_unique<TAVIToBmp>();
    FAVIReader->Open(FTempFile, 1);
    // From here, frame indexes refer to the AVI's frames.
    FFrameCount = FAVIReader->FrameCount;
}

bool TFrameDataReader::ReadNext()
{
    if (FNextIndex >= FFrameCount)
        return false;
    if (FHeader.Kind == 0) {
        // The count is not checked. A short body leaves the rest of the frame holding the previous
        // frame's bytes.
        FDecompressor->Read(FCurrentFrame->Bits, int64_t(FCurrentFrame->ByteSize()));
    } else if (FHeader.Kind == 1 && FAVIReader) {
        // A frame the AVI reader cannot give leaves CurrentFrame unchanged. The index still
        // advances and the method still answers true.
        if (TBitmap32* b = FAVIReader->GetFrame(FNextIndex))
            Bitmap32ToFrameData(*b, *FCurrentFrame);
    }
    ++FNextIndex;
    return true;
}

void TFrameDataReader::Rewind()
{
    // Kind 1 frames come from the AVI by index, so only this reset matters for them.
    FNextIndex = 0;
    // The old decompressor is released before the source is moved under it.
    FDecompressor.reset();
    FSource->SetPosition(FStart + TFrameStreamHeader::Size);
    FDecompressor = std::make_unique<TZDecompressionStream>(FSource, false, FBodyLimit);
}

// ============================================================= bitmap lists

namespace {

void WriteListHeader(TStream& Stream, uint32_t Count, uint32_t BodySize)
{
    // 12 bytes: the tag, the entry count and the compressed body size, all little-endian.
    uint8_t b[12] = {'B', 'M', 'P', 'S'};
    PutLE32(b + 4, Count);
    PutLE32(b + 8, BodySize);
    Stream.WriteBuffer(b, 12);
}

}  // namespace

TBitmapListWriter::TBitmapListWriter() : FStream(std::make_unique<TMemoryStream>())
{
    // This is a placeholder header, rewritten with the real counts by Finish.
    WriteListHeader(*FStream, 0, 0);
    FCompressor = std::make_unique<TZCompressionStream>(FStream.get(), false);
}

TBitmapListWriter::~TBitmapListWriter() = default;

void TBitmapListWriter::Add(const TBitmap32& Bitmap)
{
    TMemoryStream bmp;
    // Each bitmap is fully encoded first, so its length word is known before its bytes go in.
    SaveBitmap32ToBMP(Bitmap, bmp);
    FCompressor->WriteUInt32(uint32_t(bmp.Size()));
    FCompressor->WriteBuffer(bmp.Memory(), bmp.Size());
    ++FCount;
}

void TBitmapListWriter::Finish()
{
    FCompressor->Finish();
    FStream->SetPosition(0);
    // The count and compressed size are written over the placeholder. The stream is left at
    // position 0 for the caller.
    WriteListHeader(*FStream, FCount, uint32_t(FStream->Size() - 12));
    FStream->SetPosition(0);
}

TBitmapListReader::TBitmapListReader(TStream* Stream)
{
    uint8_t b[12];
    // The 12 bytes are consumed even when the tag does not match.
    if (Stream->Read(b, 12) != 12 || std::memcmp(b, "BMPS", 4) != 0)
        return;
    const uint32_t count = LE32(b + 4);
    // The body is capped by the bytes actually present, as the frame reader does.
    const int64_t body = PresentBytes(*Stream, LE32(b + 8));
    const int64_t canHold = MaxInflatedSize(body);
    // Every entry takes at least its length word.
    if (int64_t(count) * 4 > canHold)
        throw EReadError(SListTooShort);
    // Reading is limited to the body, so a later entry cannot run into the data after the list.
    TZDecompressionStream z(Stream, false, body);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = z.ReadUInt32();
        // A single entry cannot exceed what the whole body can inflate to.
        if (int64_t(n) > canHold)
            throw EReadError(SListTooShort);
        // Copied in pieces, so a false length runs out of data before it
        // can claim memory.
        TMemoryStream bmp;
        uint8_t chunk[16384];
        for (int64_t left = n; left > 0;) {
            const int64_t want = std::min<int64_t>(left, sizeof chunk);
            z.ReadBuffer(chunk, want);
            bmp.WriteBuffer(chunk, want);
            left -= want;
        }
        bmp.SetPosition(0);
        auto bitmap = std::make_unique<TBitmap32>();
        // A bad entry raises EInvalidGraphic. This ends construction, and the bitmaps already read
        // are freed with Bitmaps.
        LoadBitmap32FromBMP(*bitmap, bmp);
        Bitmaps.push_back(std::move(bitmap));
    }
}

TBitmapListReader::~TBitmapListReader() = default;

// ======================================================== section over a clip

TSectionFrameDataStream::TSectionFrameDataStream() : FWorkFrame(std::make_unique<TFrameData>(1, 1)) {}

TSectionFrameDataStream::~TSectionFrameDataStream() = default;

TFrameData* TSectionFrameDataStream::GetFrame(int Index)
{
    // With no reader, the work frame is returned as it is (1×1 until a reader has filled it).
    if (FReader == nullptr)
        return FWorkFrame.get();
    if (Index == 0) {
        FReader->Rewind();
        FReader->ReadNext();
    } else if (Index > 0 && FReader->FrameCount() > Index) {
        FReader->ReadNext();
    }
    const TFrameData* clip = FReader->CurrentFrame();
    // Any zero dimension means the section has no size, and the clip's own size is used instead.
    const bool sized = FrameWidth > 0 && FrameHeight > 0;
    const int32_t w = sized ? FrameWidth : clip->Width;
    const int32_t h = sized ? FrameHeight : clip->Height;
    // The buffer is reallocated only when the size changes.
    if (FWorkFrame->Width != w || FWorkFrame->Height != h)
        FWorkFrame->SetSize(w, h);
    // Both rasters are tightly packed at three bytes per pixel.
    StretchNearest<3>(clip->Bits, clip->Width, clip->Height, size_t(clip->Width) * 3, FWorkFrame->Bits, w, h,
                      size_t(w) * 3);
    // Flagged on every call, since the bytes are rewritten each time.
    FWorkFrame->Modified = true;
    return FWorkFrame.get();
}

// Frames put into this section are handled by TSection. The clip is never written.
void TSectionFrameDataStream::PutFrame(int Index, TFrameData* Frame) { TSection::PutFrame(Index, Frame); }

}  // namespace glimora
