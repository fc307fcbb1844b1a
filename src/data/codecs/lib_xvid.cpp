#include "data/codecs/lib_xvid.h"

#include <xvid.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/MessageStrings.h"

namespace glimora {

namespace {

constexpr char SInitFailed[] = "编码器初始化失败";

// The bitstream reader looks a few words past the end of its input.
constexpr size_t kInputSlack = 64;

// The library writes its bitstream without a bound. A macroblock of six
// escape-coded 8 x 8 blocks stays below 1,500 bytes, and the sequence,
// picture and user-data headers below a few hundred.
constexpr int64_t kBytesPerMacroblock = 2048;
constexpr int64_t kHeaderBytes = 16384;

// The library's colour conversions read and write whole groups of pixels past
// the end of short rows and past the last row. Pictures cross the boundary in
// buffers whose rows are padded to 16 pixels and whose height is padded to
// 16 rows, plus a tail.
int32_t PaddedStride(int32_t Width) { return (Width + 15) / 16 * 16 * 3; }

size_t PaddedBytes(int32_t Width, int32_t Height)
{
    return size_t(PaddedStride(Width)) * size_t((Height + 15) / 16 * 16) + kInputSlack;
}

}  // namespace

void LoadXvidLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xvid_gbl_init_t init;
        std::memset(&init, 0, sizeof init);
        init.version = XvidRecordVersion;
        init.cpu_flags = 0;
        init.debug = 0;
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    });
}

// ----------------------------------------------------------------- encoder

struct TxvidEncoder::TRecords {
    xvid_enc_create_t Create;
    xvid_enc_frame_t Frame;
};

TxvidEncoder::TxvidEncoder() : FRecords(std::make_unique<TRecords>())
{
    std::memset(FRecords.get(), 0, sizeof(TRecords));
    LoadXvidLibrary();
}

TxvidEncoder::~TxvidEncoder() { Close(); }

int64_t TxvidEncoder::OutputBound(int32_t Width, int32_t Height)
{
    const int64_t mbs = (int64_t(std::max(Width, 0)) + 15) / 16 * ((int64_t(std::max(Height, 0)) + 15) / 16);
    return mbs * kBytesPerMacroblock + kHeaderBytes;
}

void TxvidEncoder::Init(int32_t Width, int32_t Height, int32_t MaxKeyInterval)
{
    if (FHandle != nullptr && Width == FWidth && Height == FHeight && MaxKeyInterval == FMaxKeyInterval)
        return;
    Close();
    if (Width < 1 || Height < 1 || Width > XvidMaxDimension || Height > XvidMaxDimension)
        throw TxvidEncodeException(SInitFailed);
    FOutput.assign(size_t(OutputBound(Width, Height)), 0);
    FInput.assign(PaddedBytes(Width, Height), 0);

    xvid_enc_create_t& c = FRecords->Create;
    std::memset(&c, 0, sizeof c);
    c.version = XvidRecordVersion;
    c.profile = 0xF4;
    c.width = Width;
    c.height = Height;
    c.global = 1;
    c.fincr = 1;
    c.fbase = 25;
    c.max_key_interval = MaxKeyInterval;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &c, nullptr) < 0 || c.handle == nullptr)
        throw TxvidEncodeException(SInitFailed);
    FHandle = c.handle;
    FWidth = Width;
    FHeight = Height;
    FMaxKeyInterval = MaxKeyInterval;
    ++FCreated;

    xvid_enc_frame_t& f = FRecords->Frame;
    std::memset(&f, 0, sizeof f);
    f.version = XvidRecordVersion;
    f.vol_flags = 13;
    f.vop_flags = 20;
    f.motion = 20;
    f.type = 0;
    f.quant = 4;
}

int32_t TxvidEncoder::Encode(const uint8_t* Source, int64_t SourceSize, const uint8_t*& Output)
{
    Output = FOutput.data();
    if (FHandle == nullptr || Source == nullptr || SourceSize < int64_t(FWidth) * FHeight * 3)
        return XVID_ERR_FAIL;
    const size_t row = size_t(FWidth) * 3, stride = size_t(PaddedStride(FWidth));
    for (int32_t y = 0; y < FHeight; ++y)
        std::memcpy(FInput.data() + size_t(y) * stride, Source + size_t(y) * row, row);
    xvid_enc_frame_t& f = FRecords->Frame;
    f.bitstream = FOutput.data();
    f.length = int(std::min<int64_t>(OutputCapacity(), INT32_MAX));
    f.input.csp = XvidColorSpaceBGR;
    f.input.plane[0] = FInput.data();
    f.input.stride[0] = int(stride);
    f.out_flags = 0;
    const int r = xvid_encore(FHandle, XVID_ENC_ENCODE, &f, nullptr);
    // Past the bound the buffer has been overrun already; nothing written
    // there can be trusted.
    if (r > OutputCapacity())
        throw TxvidEncodeException(Format("Video encoder overran its buffer (%d bytes)", {r}));
    return r;
}

bool TxvidEncoder::IsKeyFrame() const { return (FRecords->Frame.out_flags & 2) == 2; }

void TxvidEncoder::Close()
{
    if (FHandle != nullptr)
        xvid_encore(FHandle, XVID_ENC_DESTROY, nullptr, nullptr);
    FHandle = nullptr;
}

// ----------------------------------------------------------------- decoder

struct TxvidDecoder::TRecords {
    xvid_dec_create_t Create;
    xvid_dec_frame_t Frame;
    xvid_dec_stats_t Stats;
};

TxvidDecoder::TxvidDecoder() : FRecords(std::make_unique<TRecords>())
{
    std::memset(FRecords.get(), 0, sizeof(TRecords));
    LoadXvidLibrary();
}

TxvidDecoder::~TxvidDecoder() { Close(); }

void TxvidDecoder::Init(int32_t Width, int32_t Height)
{
    if (FHandle != nullptr && Width == FWidth && Height == FHeight)
        return;
    Close();
    if (Width < 1 || Height < 1 || Width > XvidMaxDimension || Height > XvidMaxDimension)
        throw TxvidDecodeException(SInitFailed);
    FOutput.assign(size_t(Width) * size_t(Height) * 3, 0);
    FPicture.assign(PaddedBytes(Width, Height), 0);
    xvid_dec_create_t& c = FRecords->Create;
    std::memset(&c, 0, sizeof c);
    c.version = XvidRecordVersion;
    c.width = Width;
    c.height = Height;
    const int created = xvid_decore(nullptr, XVID_DEC_CREATE, &c, nullptr);
    // No memory for the decoder is told as such, not as a frame it cannot read.
    if (created == XVID_ERR_MEMORY)
        throw EOutOfMemory(SOutOfMemory);
    if (created < 0 || c.handle == nullptr)
        throw TxvidDecodeException(SInitFailed);
    FHandle = c.handle;
    FWidth = Width;
    FHeight = Height;
}

int32_t TxvidDecoder::Decode(const uint8_t* Data, int32_t Length, const uint8_t*& Output)
{
    Output = FOutput.data();
    if (FHandle == nullptr || Data == nullptr || Length <= 0)
        return XVID_ERR_FAIL;
    FInput.resize(size_t(Length) + kInputSlack);
    std::memcpy(FInput.data(), Data, size_t(Length));
    std::memset(FInput.data() + Length, 0, kInputSlack);

    xvid_dec_frame_t& f = FRecords->Frame;
    xvid_dec_stats_t& s = FRecords->Stats;
    int32_t pos = 0;
    // A picture is preceded by at most a few headers; each call consumes one.
    for (int step = 0; step < 8 && pos < Length; ++step) {
        std::memset(&f, 0, sizeof f);
        f.version = XvidRecordVersion;
        f.general = 0;
        f.bitstream = FInput.data() + pos;
        f.length = Length - pos;
        f.output.csp = XvidColorSpaceBGR;
        f.output.plane[0] = FPicture.data();
        f.output.stride[0] = PaddedStride(FWidth);
        std::memset(&s, 0, sizeof s);
        s.version = XvidRecordVersion;
        // With statistics the library stops after each sequence header. An
        // instance made for a fixed size refuses a header of another size
        // and says it decoded nothing; the picture after it would be read at
        // the wrong size, so the record is refused there.
        const int r = xvid_decore(FHandle, XVID_DEC_DECODE, &f, &s);
        if (r < 0)
            return r;
        if (s.type > 0) {
            const size_t row = size_t(FWidth) * 3, stride = size_t(PaddedStride(FWidth));
            for (int32_t y = 0; y < FHeight; ++y)
                std::memcpy(FOutput.data() + size_t(y) * row, FPicture.data() + size_t(y) * stride, row);
            return pos + r;
        }
        if (r == 0)
            break;
        if (s.type != XVID_TYPE_VOL || s.data.vol.width != FWidth || s.data.vol.height != FHeight) {
            Close();
            return XVID_ERR_FORMAT;
        }
        pos += r;
    }
    return XVID_ERR_FORMAT;
}

int32_t TxvidDecoder::DecodeToBitmap(const uint8_t* Data, int32_t Length, TBitmap32& Bitmap)
{
    const int32_t w = FWidth, h = FHeight;
    if (Bitmap.Width() != w || Bitmap.Height() != h)
        Bitmap.SetSize(w, h);
    const uint8_t* out = nullptr;
    const int32_t r = Decode(Data, Length, out);
    if (r < 0)
        return r;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = out + size_t(y) * size_t(w) * 3;
        TColor32* d = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, s += 3)
            d[x] = (d[x] & 0xFF000000u) | (TColor32(s[2]) << 16) | (TColor32(s[1]) << 8) | s[0];
    }
    return r;
}

void TxvidDecoder::Close()
{
    if (FHandle != nullptr)
        xvid_decore(FHandle, XVID_DEC_DESTROY, nullptr, nullptr);
    FHandle = nullptr;
}

}  // namespace glimora
