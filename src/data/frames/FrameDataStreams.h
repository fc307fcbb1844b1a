// Frame streams and bitmap lists: self-contained clips and preview pictures
// as the clip libraries store them in their blocks.
//
// A frame stream is a 14-byte header (u16 Width, u16 Height, u8 Kind, u8 0,
// u32 FrameCount, u32 BodySize) and a zlib body: kind 0 holds the raw frame
// rasters one after another, kind 1 a u32 length and a whole AVI file. A
// bitmap list is "BMPS", u32 Count, u32 BodySize and a zlib body of Count
// times (u32 N, N bytes of a BMP file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "platform/Bitmap32.h"
#include "platform/Classes.h"

namespace glimora {

class TAVIToBmp;

GLIMORA_EXCEPTION(EZCompressionError, EStreamError);
GLIMORA_EXCEPTION(EZDecompressionError, EStreamError);
GLIMORA_EXCEPTION(EInvalidGraphic, Exception);

// Deflates everything written into the inner stream as one zlib stream,
// ended by Finish (or by destruction, which cannot report a write error).
class TZCompressionStream : public TStreamDecorator {
public:
    TZCompressionStream(TStream* Dest, bool OwnsStream, int Level = Z_DEFAULT_COMPRESSION);
    ~TZCompressionStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Only answers the position: the bytes taken so far.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void Finish();

private:
    void Pump(int Flush);

    z_stream FZ{};
    std::vector<uint8_t> FOut;
    bool FFinished = false;
};

// Inflates a zlib stream read from the inner stream, taking at most Limit
// bytes from it (all it has when Limit is negative). Input that ends early
// gives a short read; damaged input raises EZDecompressionError.
class TZDecompressionStream : public TStreamDecorator {
public:
    TZDecompressionStream(TStream* Source, bool OwnsStream, int64_t Limit = -1);
    ~TZDecompressionStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Only answers the position: the bytes handed out so far.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

private:
    z_stream FZ{};
    std::vector<uint8_t> FIn;
    int64_t FLimit;
    bool FEnded = false;
};

// The most bytes a zlib body of Count bytes can inflate to: deflate never
// packs more than 1032 bytes into one.
int64_t MaxInflatedSize(int64_t Count);

// 24-bit BMP files from and into 32-bit bitmaps. The loader takes 24- and
// 32-bit uncompressed and 8-bit paletted files and raises EInvalidGraphic
// for anything else.
void SaveBitmap32ToBMP(const TBitmap32& Bitmap, TStream& Stream);
void LoadBitmap32FromBMP(TBitmap32& Bitmap, TStream& Stream);

struct TFrameStreamHeader {
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t Kind = 0;
    uint8_t Reserved = 0;
    uint32_t FrameCount = 0;
    uint32_t BodySize = 0;

    static constexpr int64_t Size = 14;
    void Read(TStream& Stream);
    void Write(TStream& Stream) const;
};

class TFrameDataWriter : public TObject {
public:
    TFrameDataWriter(int32_t Width, uint8_t Kind, int32_t Height);
    ~TFrameDataWriter() override;

    TFrameStreamHeader FrameStreamHeader;
    TMemoryStream* Stream() const { return FStream.get(); }

    // u32 the stream's size, then its bytes, into the body.
    void WriteStream(TMemoryStream& MemoryStream);
    // Ends the body, fills in BodySize and leaves Stream at position 0.
    void Finish();

private:
    std::unique_ptr<TMemoryStream> FStream;
    std::unique_ptr<TZCompressionStream> FCompressor;
};

class TFrameDataReader : public TObject {
public:
    // Reads the header at Stream's position; Stream stays the caller's.
    explicit TFrameDataReader(TStream* Stream);
    ~TFrameDataReader() override;

    const TFrameStreamHeader& Header() const { return FHeader; }
    int32_t FrameCount() const { return FFrameCount; }
    TFrameData* CurrentFrame() const { return FCurrentFrame.get(); }
    TAVIToBmp* AVIReader() const { return FAVIReader.get(); }

    // Loads the next frame into CurrentFrame; False after the last one.
    bool ReadNext();
    // Back to the first frame: decompression starts again at the body.
    void Rewind();

private:
    void ExtractAVI();

    TStream* FSource;
    int64_t FStart;
    int64_t FBodyLimit = 0;
    TFrameStreamHeader FHeader;
    std::unique_ptr<TZDecompressionStream> FDecompressor;
    int32_t FFrameCount = 0;
    int32_t FNextIndex = 0;
    std::unique_ptr<TFrameData> FCurrentFrame;
    std::unique_ptr<TAVIToBmp> FAVIReader;
    std::string FTempFile;
};

class TBitmapListWriter : public TObject {
public:
    TBitmapListWriter();
    ~TBitmapListWriter() override;

    TMemoryStream* Stream() const { return FStream.get(); }
    int32_t Count() const { return int32_t(FCount); }

    void Add(const TBitmap32& Bitmap);
    void Finish();

private:
    std::unique_ptr<TMemoryStream> FStream;
    std::unique_ptr<TZCompressionStream> FCompressor;
    uint32_t FCount = 0;
};

class TBitmapListReader : public TObject {
public:
    // A stream that does not start with "BMPS" gives an empty list.
    explicit TBitmapListReader(TStream* Stream);
    ~TBitmapListReader() override;

    std::vector<std::unique_ptr<TBitmap32>> Bitmaps;
};

// A frame-stream reader presented as a section. Frames are meant to be asked
// for in order from 0: index 0 rewinds, every later index reads the next
// frame, and nothing seeks.
class TSectionFrameDataStream : public TSection {
public:
    TSectionFrameDataStream();
    ~TSectionFrameDataStream() override;

    // The reader stays the caller's, who frees it after the section.
    void SetReader(TFrameDataReader* Reader) { FReader = Reader; }
    TFrameDataReader* Reader() const { return FReader; }

    // The clip frame scaled (nearest neighbour) to the section's frame size,
    // or at its own size while the section has none.
    TFrameData* GetFrame(int Index) override;
    void PutFrame(int Index, TFrameData* Frame) override;

private:
    std::unique_ptr<TFrameData> FWorkFrame;
    TFrameDataReader* FReader = nullptr;
};

}  // namespace glimora
