// The MPEG-4 encoder and decoder of the xvidcore library, bound through its
// three entry points with the 1.1 records. Frames are 24-bit blue-green-red,
// rows from the top, Width x 3 bytes per row with no padding.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/Objects.h"
#include "platform/SysUtils.h"

namespace glimora {

GLIMORA_EXCEPTION(TxvidEncodeException, Exception);
GLIMORA_EXCEPTION(TxvidDecodeException, Exception);

// Every record handed to the library carries this version (1.1.0).
constexpr int32_t XvidRecordVersion = 0x010100;
// The library's colour-space code of the frame layout.
constexpr int32_t XvidColorSpaceBGR = 512;
// The largest width or height an MPEG-4 video object layer can carry.
constexpr int32_t XvidMaxDimension = 8191;

// Initialises the library once per process; every encoder and decoder
// constructor runs it.
void LoadXvidLibrary();

class TxvidEncoder : public TObject {
public:
    TxvidEncoder();
    ~TxvidEncoder() override;
    TxvidEncoder(const TxvidEncoder&) = delete;
    TxvidEncoder& operator=(const TxvidEncoder&) = delete;

    // Creates the library instance unless one with the same three values exists.
    void Init(int32_t Width, int32_t Height, int32_t MaxKeyInterval);
    // Encodes the Width x Height x 3 bytes at Source (SourceSize must cover
    // them). Returns the library's result: the bytes written to Output, or a
    // negative error code. Output stays valid until the next Encode or Init.
    int32_t Encode(const uint8_t* Source, int64_t SourceSize, const uint8_t*& Output);
    bool IsKeyFrame() const;
    void Close();

    bool Active() const { return FHandle != nullptr; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // Bytes the output buffer holds: enough for the worst frame of this size.
    int64_t OutputCapacity() const { return int64_t(FOutput.size()); }
    // Instances created so far (each Init that had to create one).
    int32_t InstancesCreated() const { return FCreated; }
    // Worst-case bitstream bytes of one frame of Width x Height.
    static int64_t OutputBound(int32_t Width, int32_t Height);

private:
    struct TRecords;
    std::unique_ptr<TRecords> FRecords;
    void* FHandle = nullptr;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FMaxKeyInterval = 0;
    int32_t FCreated = 0;
    std::vector<uint8_t> FInput;
    std::vector<uint8_t> FOutput;
};

class TxvidDecoder : public TObject {
public:
    TxvidDecoder();
    ~TxvidDecoder() override;
    TxvidDecoder(const TxvidDecoder&) = delete;
    TxvidDecoder& operator=(const TxvidDecoder&) = delete;

    // Creates the library instance unless one of that size exists.
    void Init(int32_t Width, int32_t Height);
    // Decodes one frame of Length bytes. Returns the bytes consumed, or a
    // negative code when the library reports damage, the data announces
    // another picture size or holds no picture: Output (Width x Height x 3
    // bytes) then holds nothing to use.
    int32_t Decode(const uint8_t* Data, int32_t Length, const uint8_t*& Output);
    // Decodes and copies each pixel's three bytes into the first three bytes
    // of the bitmap's pixel (sized to Width x Height); the fourth stays.
    int32_t DecodeToBitmap(const uint8_t* Data, int32_t Length, TBitmap32& Bitmap);
    void Close();

    bool Active() const { return FHandle != nullptr; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }

private:
    struct TRecords;
    std::unique_ptr<TRecords> FRecords;
    void* FHandle = nullptr;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint8_t> FInput;
    std::vector<uint8_t> FPicture;
    std::vector<uint8_t> FOutput;
};

}  // namespace glimora
