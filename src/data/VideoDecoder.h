// The one place the program decodes video files: libavformat finds the video
// stream, libavcodec decodes it and libswscale turns each picture into a
// 32-bit bitmap. Frames are addressed by number; reading them in order never
// seeks, and a jump seeks to the key frame at or before the target and
// decodes forward from there, so it costs at most one group of pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace glimora {

// Why a file could not be opened; the callers turn it into their own words.
enum class TVideoOpenResult { vorOk, vorFileOpen, vorFileRead, vorBadFormat, vorMemory, vorNoVideo, vorNoDecoder };

class TVideoDecoder {
public:
    TVideoDecoder();
    ~TVideoDecoder();
    TVideoDecoder(const TVideoDecoder&) = delete;
    TVideoDecoder& operator=(const TVideoDecoder&) = delete;

    // ForceFormat names the demuxer ("avi"); empty lets libavformat probe.
    TVideoOpenResult Open(const std::string& FileName, const std::string& ForceFormat = {});
    void Close();
    bool IsOpen() const { return FFormat != nullptr; }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // The demuxer's own frame count; 0 when it does not know.
    int64_t StreamFrameCount() const;

    // Decodes frame Index into Bitmap, which takes the video's size. False
    // when there is no such frame or it cannot be decoded; Bitmap is then
    // left as it was.
    bool DecodeFrame(int64_t Index, TBitmap32& Bitmap);

    // What the reading cost so far, so callers and tests can see that
    // reading in order never seeks.
    int64_t SeekCount() const { return FSeekCount; }
    int64_t DecodedCount() const { return FDecodedCount; }

private:
    int64_t KeyFrameAtOrBefore(int64_t Index) const;
    bool SeekToKeyFrame(int64_t KeyFrame);
    // Decodes the next picture in display order into FFrame; false at the end.
    bool DecodeNext();
    bool Convert(TBitmap32& Bitmap);
    int64_t TimestampToFrame(int64_t Ts) const;
    int64_t FrameToTimestamp(int64_t Frame) const;

    AVFormatContext* FFormat = nullptr;
    AVCodecContext* FCodec = nullptr;
    AVFrame* FFrame = nullptr;
    // The converted picture, padded as libswscale needs it.
    AVFrame* FPicture = nullptr;
    AVPacket* FPacket = nullptr;
    SwsContext* FSws = nullptr;
    int FStream = -1;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    // Frame rate as a fraction, to turn stream timestamps into frame numbers.
    int64_t FRateNum = 0;
    int64_t FRateDen = 1;
    int64_t FStartTime = 0;
    // Key-frame numbers from the container's index, ascending.
    std::vector<int64_t> FKeyFrames;
    // The number the next decoded picture gets; -1 until the first packet
    // after a seek tells where the demuxer landed.
    int64_t FNextFrame = 0;
    // The number of the picture held in FFrame; -1 for none.
    int64_t FCurrentFrame = -1;
    bool FDraining = false;
    bool FAtEnd = false;
    int64_t FSeekCount = 0;
    int64_t FDecodedCount = 0;
};

}  // namespace glimora
