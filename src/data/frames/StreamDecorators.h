// Streams that sit between the serialisers and a file or memory stream: a
// plain forwarding decorator, an 8 KiB read/write window, a write-only
// collecting writer, the compressed block stream whose checksummed LZO
// records carry sections, project parts and undo snapshots, and the digest
// the show's fingerprint is written into.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/codecs/BlockCodecs.h"
#include "platform/Classes.h"

namespace glimora {

// Forwards everything to an inner stream, which it frees when it owns it.
// Without an inner stream Read and Write move nothing, Seek gives -1 and
// SetSize does nothing.
class TStreamDecorator : public TStream {
public:
    TStreamDecorator(TStream* Stream, bool OwnsStream);
    ~TStreamDecorator() override;
    TStreamDecorator(const TStreamDecorator&) = delete;
    TStreamDecorator& operator=(const TStreamDecorator&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t GetSize() override;

    TStream* Stream() const { return FStream; }
    bool OwnsStream() const { return FOwnsStream; }

protected:
    TStream* FStream;
    bool FOwnsStream;
};

// A window of 8192 bytes (or BufferSize) over the inner stream with its own
// 64-bit position. Reads and overwrites inside the window are served from
// memory; the window is written back when another one is loaded, on Flush and
// when the stream is freed, which also leaves the inner stream at this
// stream's position.
class TBufferedStream : public TStreamDecorator {
public:
    TBufferedStream(TStream* Stream, bool OwnsStream, int32_t BufferSize = 8192);
    // Writes back what is pending; a write error there cannot be reported,
    // so callers that must know call Flush first.
    ~TBufferedStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t GetSize() override { return GetBufferedSize(); }

    virtual int64_t GetBufferedSize();
    virtual bool FillBuffer();
    // Room for Count bytes at the position inside the window, for a caller
    // that produces them in place instead of writing them from a buffer of its
    // own: they count as written (whatever the caller leaves there) and the
    // position moves past them. Null when the window cannot hold Count bytes.
    uint8_t* WriteRoom(int64_t Count);
    // Writes the dirty part of the window back; raises EWriteError when the
    // inner stream takes fewer bytes, leaving the window dirty.
    virtual void Flush();

protected:
    bool InWindow(int64_t P) const { return P >= FWindowStart && P < FWindowStart + FValidCount; }

    std::vector<uint8_t> FBuffer;
    int32_t FValidCount = 0;
    int32_t FDirtyEnd = 0;
    const int32_t FBufferSize;
    int64_t FWindowStart = 0;
    int64_t FPosition = 0;
};

// Passes transfers on to its stream and keeps the running Adler-32 (from 0)
// of the bytes from the position it was made at on, in order, so a writer
// learns the checksum of what it wrote, and a reader of what it read, without
// a pass of its own. Bytes the writer produces in place (WriteRoom of a
// buffered stream underneath) are summed before the next operation. A reader
// may go back and read again, and may look ahead: what it reads past bytes it
// has not read is summed once reads reach it in order (SumTo reads the rest).
// A writer that skips bytes or goes back over them makes the sum unknown:
// Sequential() is then false and Sum() means nothing.
class TAdlerTap : public TStreamDecorator {
public:
    explicit TAdlerTap(TStream* Stream);
    ~TAdlerTap() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    // Room in the buffered stream underneath; null when there is none.
    uint8_t* WriteRoom(int64_t Count);

    uint32_t Sum();
    bool Sequential();
    // Reads on from the last byte summed up to the stream position Until,
    // so the sum covers everything up to it; the position is left there.
    // Raises EReadError when the stream ends before Until.
    uint32_t SumTo(int64_t Until);

private:
    void Settle();
    void Add(const void* Bytes, int64_t At, int64_t Count, bool Written);

    uint32_t FSum = 0;
    int64_t FEnd = 0;  // the position behind the last byte summed
    bool FSequential = true;
    const uint8_t* FRoom = nullptr;
    int64_t FRoomCount = 0;
};

// Room for Count bytes in place at Stream's position (a buffered stream or a
// tap over one), or null: the caller then writes from a buffer of its own.
uint8_t* WriteRoomIn(TStream& Stream, int64_t Count);

// Collects written bytes and passes them on in buffer-sized pieces, in order.
// It only writes: every other operation raises Exception with its message.
class TBufferedWriter : public TStream {
public:
    explicit TBufferedWriter(TStream* Stream, int32_t BufferSize = 8192);
    // Writes the rest; call Flush first to see a write error.
    ~TBufferedWriter() override;
    TBufferedWriter(const TBufferedWriter&) = delete;
    TBufferedWriter& operator=(const TBufferedWriter&) = delete;

    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t GetSize() override;
    // Passes on what is collected; raises EWriteError when the inner stream
    // takes fewer bytes.
    void Flush();

private:
    TStream* FStream;
    std::vector<uint8_t> FBuffer;
    int32_t FCount = 0;
};

// Cuts what is written into blocks of BlockSize bytes and appends each as a
// record: u32 L = 4 + C, u32 SumHash32 of the C bytes, the C bytes of the
// codec's output. Reading takes the records back one by one. A record that is
// cut short, fails its checksum, or decodes to another length than its header
// says is skipped: the Read in progress returns the bytes gathered so far,
// the next Read goes on with the next record, and DamagedRecords counts it.
class TCompressStream : public TStreamDecorator {
public:
    TCompressStream(TStream* Stream, bool OwnsStream);
    // Flushes; call Flush first to see a write error.
    ~TCompressStream() override;

    // Set before the first transfer; a reader needs at least the writer's.
    int32_t BlockSize = 65536;
    // The largest block size accepted; larger ones (from a damaged file,
    // say) raise EStreamError at the first transfer instead of allocating.
    static constexpr int32_t MaxBlockSize = 1 << 26;

    void SetCodec(bool UseLZO);
    bool UseLZO() const { return FUseLZO; }

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // The stream never moves: asking for the current position answers it,
    // any other request fails with -1.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t GetSize() override { return GetBufferedSize(); }

    virtual int64_t GetBufferedSize();
    virtual bool FillBuffer();
    // Room for Count bytes at the position inside the window, for a caller
    // that produces them in place instead of writing them from a buffer of its
    // own: they count as written (whatever the caller leaves there) and the
    // position moves past them. Null when the window cannot hold Count bytes.
    uint8_t* WriteRoom(int64_t Count);
    // Encodes the pending bytes as one record and ends the block, so bytes
    // written afterwards go into a record of their own.
    virtual void Flush();

    int32_t DamagedRecords() const { return FDamagedRecords; }

private:
    void AllocateBuffers();
    bool InBlock(int64_t P) const { return P >= FBlockStart && P < FBlockStart + FValidCount; }
    void GiveUp();

    bool FUseLZO = true;
    const TBlockCodec* FCodec = &LZOBlockCodec;
    std::vector<uint8_t> FBlock;
    std::vector<uint8_t> FPacked;  // [L][checksum][codec output] as written
    int32_t FValidCount = 0;
    int32_t FDirtyEnd = 0;
    int64_t FBlockStart = 0;
    int64_t FPosition = 0;
    int32_t FDamagedRecords = 0;
    bool FGivenUp = false;
};

// Takes what the show's writers write and keeps only a digest of it: the
// CRC-64 of the bytes and their count. The frame writers see it
// (KeepsKeysOnly) and give a frame's content key instead of its bytes, so a
// digest of a large show reads no frame data. It only writes; Seek answers
// the position and nothing else.
class TDigestStream : public TStream {
public:
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override { return FCount; }

    // 16 bytes: the CRC-64 and the byte count.
    std::string Digest() const;
    // Something was written that no other digest may equal (a frame being
    // edited that cannot be shown to be its record's bytes): a CRC is no
    // proof against bytes made to collide, so the digest is made unlike any.
    void Unmatched();

private:
    uint64_t FCrc = 0;
    int64_t FCount = 0;
    int64_t FUnmatched = 0;
};

// Whether Stream is a digest, to which the frame writers give content keys.
bool KeepsKeysOnly(const TStream& Stream);
// Makes Stream, a digest, unlike any other (TDigestStream::Unmatched).
void DigestUnmatched(TStream& Stream);

// Whether Read, run on Stream from its position, reads one whole record:
// what a count lowered by one leaves behind its last record. A read that
// stops for its bytes found none; one stopped by memory, the block store or
// the system raises on, since it tells nothing of the bytes. Stream is put
// back where it was.
bool ReadsWholeRecord(TStream& Stream, const std::function<void()>& Read);

}  // namespace glimora
