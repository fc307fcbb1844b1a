#include "data/codecs/IPFrameDataCompress.h"

#include <algorithm>
#include <cstring>

#include "data/frames/FrameDataCompress.h"

namespace glimora {

TCustomDataCompress* CreateIPFrameDataCompress() { return new TIPFrameDataCompress; }

TIPFrameDataCompress::TIPFrameDataCompress()
    : Encoder(std::make_unique<TxvidEncoder>()),
      Decoder(std::make_unique<TxvidDecoder>()),
      TargetBitmap(std::make_unique<TBitmap32>()),
      StoredBitmap(std::make_unique<TBitmap32>()),
      PadFrame(std::make_unique<TFrameData>(1, 1))
{
}

TIPFrameDataCompress::~TIPFrameDataCompress() = default;

void TIPFrameDataCompress::SetParam(int32_t Value)
{
    if (Value != KeyInterval && Value >= 1)
        KeyInterval = Value;
}

void TIPFrameDataCompress::PaddedSize(int32_t& Width, int32_t& Height)
{
    if (Width % 2 == 0 && Height % 2 == 0)
        return;
    if (Width % 4 != 0)
        Width = (Width / 4 + 1) * 4;
    if (Height % 4 != 0)
        Height = (Height / 4 + 1) * 4;
}

int64_t TIPFrameDataCompress::DecodeBytes(int32_t Width, int32_t Height)
{
    int32_t w = Width, h = Height;
    PaddedSize(w, h);
    if (w < 1 || h < 1 || w > XvidMaxDimension || h > XvidMaxDimension)
        return 0;
    // The library keeps six pictures of 12 bits a pixel, each with an edge
    // of 64 pixels (the current one, two references, and its work pictures),
    // and a few hundred bytes for every block of 16 x 16.
    constexpr int64_t Edge = 64;
    const int64_t edged = (int64_t(w) + 2 * Edge) * (int64_t(h) + 2 * Edge);
    const int64_t blocks = (int64_t(w) + 15) / 16 * ((int64_t(h) + 15) / 16);
    const int64_t library = 6 * edged * 3 / 2 + blocks * 512;
    const int64_t pixels = int64_t(w) * h;
    // Our side: the decoder's output (3 bytes a pixel), its picture, and the
    // stored and target pictures (4 bytes a pixel each).
    return library + pixels * 3 + (pixels * 3 / 2 + int64_t(w) * 16) + pixels * 4 * 2;
}

void TIPFrameDataCompress::PreparePadFrame(int32_t Width, int32_t Height)
{
    if (PadFrame->Width != Width || PadFrame->Height != Height) {
        PadFrame->SetSize(Width, Height);
        PadFrame->Clear();
    }
}

namespace {

// Copies the top-left min(width) x min(height) pixels of one raster into another.
void CopyCorner(uint8_t* To, int32_t ToWidth, int32_t ToHeight, const uint8_t* From, int32_t FromWidth,
                int32_t FromHeight)
{
    const size_t row = size_t(std::min(ToWidth, FromWidth)) * 3;
    const int32_t rows = std::min(ToHeight, FromHeight);
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(To + size_t(y) * size_t(ToWidth) * 3, From + size_t(y) * size_t(FromWidth) * 3, row);
}

}  // namespace

void TIPFrameDataCompress::Compress(TFrameData* Frame, TFrameDataCompress* Record)
{
    int32_t w = Frame->Width, h = Frame->Height;
    PaddedSize(w, h);
    const bool padded = w != Frame->Width || h != Frame->Height;
    Encoder->Init(w, h, KeyInterval != 0 ? KeyInterval : 1);
    const uint8_t* source = Frame->Bits;
    if (padded) {
        PreparePadFrame(w, h);
        // The padding stays black, also where a larger frame of the same
        // padded size was drawn before.
        PadFrame->Clear();
        CopyCorner(PadFrame->Bits, w, h, Frame->Bits, Frame->Width, Frame->Height);
        source = PadFrame->Bits;
    }
    const uint8_t* output = nullptr;
    const int32_t size = Encoder->Encode(source, int64_t(w) * h * 3, output);
    // A negative result is the library's error code; zero bytes would be a
    // record that decodes to nothing.
    if (size <= 0)
        throw TxvidEncodeException(Format("Video frame encoding failed (%d)", {size}));
    WriteFrameBlock(Record->Block, output, size);
    Record->Size = size;
    Record->KeyFrame = Encoder->IsKeyFrame();
}

void TIPFrameDataCompress::Decompress(TFrameData* Frame, TFrameDataCompress* Record)
{
    if (Frame == nullptr || Record == nullptr || !Record->Block || Record->Size <= 0)
        return;
    if (FBytes.size() < size_t(Record->Size))
        FBytes.resize(size_t(Record->Size));
    if (!ReadRecordPayload(*Record, FBytes.data(), *Frame))
        return;
    const uint8_t* output = nullptr;
    if (Record->HasNoStoredSize()) {
        if (Frame->IsEmpty() || Frame->Width != Record->Width || Frame->Height != Record->Height)
            return;
        int32_t w = Record->Width, h = Record->Height;
        PaddedSize(w, h);
        if (w > XvidMaxDimension || h > XvidMaxDimension)
            return;
        Decoder->Init(w, h);
        if (Decoder->Decode(FBytes.data(), Record->Size, output) < 0)
            return;
        CopyCorner(Frame->Bits, Frame->Width, Frame->Height, output, w, h);
        Frame->Modified = false;
        return;
    }
    const int32_t sw = Record->StoredWidth, sh = Record->StoredHeight;
    if (sw > XvidMaxDimension || sh > XvidMaxDimension || Record->Width <= 0 || Record->Height <= 0)
        return;
    Decoder->Init(sw, sh);
    StoredBitmap->SetSize(sw, sh);
    if (Decoder->DecodeToBitmap(FBytes.data(), Record->Size, *StoredBitmap) < 0)
        return;
    TargetBitmap->SetSize(Record->Width, Record->Height);
    TargetBitmap->Draw(TargetBitmap->BoundsRect(), StoredBitmap->BoundsRect(), *StoredBitmap);
    Frame->Reallocate(Record->Height, Record->Width);
    Bitmap32ToFrameData(*TargetBitmap, *Frame);
    Frame->Modified = false;
}

}  // namespace glimora
