// The inter-frame codec of kinds 6 and 8: frames coded as MPEG-4 pictures,
// the bitstream kept in the block store.
#pragma once

#include <memory>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "data/codecs/lib_xvid.h"
#include "platform/Bitmap32.h"

namespace glimora {

class TIPFrameDataCompress : public TCustomDataCompress {
public:
    TIPFrameDataCompress();
    ~TIPFrameDataCompress() override;

    std::unique_ptr<TxvidEncoder> Encoder;
    std::unique_ptr<TxvidDecoder> Decoder;
    std::unique_ptr<TBitmap32> TargetBitmap;
    std::unique_ptr<TBitmap32> StoredBitmap;
    std::unique_ptr<TFrameData> PadFrame;
    int32_t KeyInterval = 0;
    bool UseBlockStore = true;

    void SetParam(int32_t Value) override;
    // Raises TxvidEncodeException when the encoder fails; the record then
    // keeps what it held.
    void Compress(TFrameData* Frame, TFrameDataCompress* Record) override;
    // A record whose bytes are missing or damaged leaves the frame as it was.
    void Decompress(TFrameData* Frame, TFrameDataCompress* Record) override;

    // The size a W x H frame is coded at: when either side is odd, each side
    // that is not a multiple of 4 is rounded up to the next one.
    static void PaddedSize(int32_t& Width, int32_t& Height);
    // What decoding a frame of W x H holds besides the frame: the record's
    // bytes aside, the decoder's output and picture, its reference pictures
    // (each plane with its edges) and the two pictures a scaled record is
    // drawn through; nothing where the decoder takes no frame of that size.
    static int64_t DecodeBytes(int32_t Width, int32_t Height);

private:
    // PadFrame sized to W x H, black when it had to change.
    void PreparePadFrame(int32_t Width, int32_t Height);
    std::vector<uint8_t> FBytes;
};

TCustomDataCompress* CreateIPFrameDataCompress();

}  // namespace glimora
