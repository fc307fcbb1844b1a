/*
 * Decodes numbered frames of a video file into 32-bit bitmaps. Open finds the video stream, opens
 * its decoder, works out a frame rate and start time, and lists key frames from the container's
 * index. DecodeFrame either decodes forward from where reading stopped or calls SeekToKeyFrame to
 * jump to the nearest earlier key frame. In both cases DecodeNext pulls packets and numbers each
 * picture it gets, and Convert scales the held picture into the bitmap. FNextFrame and
 * FCurrentFrame carry the reading position between calls, so frames asked for in order never cause
 * a seek.
 */
#include "data/VideoDecoder.h"

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace glimora {

namespace {

// Larger pictures than this are refused before a bitmap is made for them.
constexpr int64_t MaxPictureSide = 16384;
// 2^26 pixels caps the area on its own: a 16384×16384 picture passes each side check but has 2^28
// pixels and is refused.
constexpr int64_t MaxPicturePixels = int64_t(1) << 26;

// Maps libav open errors to the caller's categories; any code not listed here counts as a bad
// format.
TVideoOpenResult OpenErrorOf(int rc)
{
    if (rc == AVERROR(ENOENT) || rc == AVERROR(EACCES) || rc == AVERROR(EPERM) || rc == AVERROR(EISDIR) ||
        rc == AVERROR(ENOTDIR))
        return TVideoOpenResult::vorFileOpen;
    if (rc == AVERROR(ENOMEM))
        return TVideoOpenResult::vorMemory;
    if (rc == AVERROR(EIO))
        return TVideoOpenResult::vorFileRead;
    return TVideoOpenResult::vorBadFormat;
}

}  // namespace

TVideoDecoder::TVideoDecoder() = default;

TVideoDecoder::~TVideoDecoder() { Close(); }

void TVideoDecoder::Close()
{
    // sws_freeContext does not null the pointer, unlike the av_*_free calls below, so it is reset
    // here; this lets Close run any number of times, including from Open and the destructor.
    sws_freeContext(FSws);
    FSws = nullptr;
    av_frame_free(&FPicture);
    av_packet_free(&FPacket);
    av_frame_free(&FFrame);
    avcodec_free_context(&FCodec);
    avformat_close_input(&FFormat);
    FStream = -1;
    FWidth = FHeight = 0;
    FKeyFrames.clear();
    FNextFrame = 0;
    FCurrentFrame = -1;
    FDraining = FAtEnd = false;
}

TVideoOpenResult TVideoDecoder::Open(const std::string& FileName, const std::string& ForceFormat)
{
    Close();
    const AVInputFormat* format = nullptr;
    if (!ForceFormat.empty())
        format = av_find_input_format(ForceFormat.c_str());
    int rc = avformat_open_input(&FFormat, FileName.c_str(), format, nullptr);
    if (rc < 0) {
        // A failed avformat_open_input leaves no context to close, so the pointer is cleared
        // before Close can see it.
        FFormat = nullptr;
        return OpenErrorOf(rc);
    }
    // Every failure after the file is open goes through here, so a failed Open always leaves the
    // decoder closed and IsOpen false.
    auto fail = [this](TVideoOpenResult r) {
        Close();
        return r;
    };
    rc = avformat_find_stream_info(FFormat, nullptr);
    if (rc < 0)
        return fail(OpenErrorOf(rc));
    const AVCodec* codec = nullptr;
    FStream = av_find_best_stream(FFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // AVERROR_DECODER_NOT_FOUND means a video stream exists but no decoder for it, which is
    // reported apart from there being no video at all.
    if (FStream == AVERROR_STREAM_NOT_FOUND || FStream < 0)
        return fail(FStream == AVERROR_DECODER_NOT_FOUND ? TVideoOpenResult::vorNoDecoder : TVideoOpenResult::vorNoVideo);
    AVStream* st = FFormat->streams[FStream];
    FCodec = avcodec_alloc_context3(codec);
    FFrame = av_frame_alloc();
    FPacket = av_packet_alloc();
    if (FCodec == nullptr || FFrame == nullptr || FPacket == nullptr)
        return fail(TVideoOpenResult::vorMemory);
    if (avcodec_parameters_to_context(FCodec, st->codecpar) < 0)
        return fail(TVideoOpenResult::vorBadFormat);
    // Threads pay off for real video; for small pictures starting them costs
    // more than they save.
    FCodec->thread_count = int64_t(FCodec->width) * FCodec->height >= 320 * 240 ? 0 : 1;
    if (avcodec_open2(FCodec, codec, nullptr) < 0)
        return fail(TVideoOpenResult::vorNoDecoder);
    if (FCodec->width <= 0 || FCodec->height <= 0 || FCodec->width > MaxPictureSide ||
        FCodec->height > MaxPictureSide || int64_t(FCodec->width) * FCodec->height > MaxPicturePixels)
        return fail(TVideoOpenResult::vorBadFormat);
    FWidth = FCodec->width;
    FHeight = FCodec->height;

    // Frame-rate fallbacks in order: the average rate, then r_frame_rate, then one frame per
    // time-base tick.
    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = st->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{st->time_base.den, st->time_base.num};
    if (rate.num <= 0 || rate.den <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0)
        return fail(TVideoOpenResult::vorBadFormat);
    FRateNum = rate.num;
    FRateDen = rate.den;
    // Frame numbers count from the stream's start time, so a stream starting at a nonzero
    // timestamp still begins at frame 0.
    FStartTime = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;

    // Without index entries FKeyFrames stays empty, and every jump then seeks to frame 0.
    const int entries = avformat_index_get_entries_count(st);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (e != nullptr && (e->flags & AVINDEX_KEYFRAME) != 0)
            FKeyFrames.push_back(TimestampToFrame(e->timestamp));
    }
    std::sort(FKeyFrames.begin(), FKeyFrames.end());
    // Two index entries can round to the same frame number; duplicates are dropped so the list
    // stays strictly ascending.
    FKeyFrames.erase(std::unique(FKeyFrames.begin(), FKeyFrames.end()), FKeyFrames.end());
    // The first packet read tells which frame the stream starts with.
    FNextFrame = -1;
    return TVideoOpenResult::vorOk;
}

int64_t TVideoDecoder::StreamFrameCount() const
{
    // A negative nb_frames is reported as 0, the same as an unknown count.
    return FFormat != nullptr ? std::max<int64_t>(FFormat->streams[FStream]->nb_frames, 0) : 0;
}

// With time base 1/90000 and 25 fps, timestamp 7200 (start 0) gives 7200·25/90000 = frame 2;
// FrameToTimestamp(2) gives back 7200.
int64_t TVideoDecoder::TimestampToFrame(int64_t Ts) const
{
    const AVRational tb = FFormat->streams[FStream]->time_base;
    return av_rescale_rnd(Ts - FStartTime, int64_t(tb.num) * FRateNum, int64_t(tb.den) * FRateDen,
                          AV_ROUND_NEAR_INF);
}

int64_t TVideoDecoder::FrameToTimestamp(int64_t Frame) const
{
    const AVRational tb = FFormat->streams[FStream]->time_base;
    return FStartTime +
           av_rescale_rnd(Frame, int64_t(tb.den) * FRateDen, int64_t(tb.num) * FRateNum, AV_ROUND_NEAR_INF);
}

int64_t TVideoDecoder::KeyFrameAtOrBefore(int64_t Index) const
{
    // With key frames {0, 30, 60}, Index 45 finds 60 and steps back to 30; Index 30 also gives 30;
    // before the first entry, or with no entries, the answer is 0.
    auto it = std::upper_bound(FKeyFrames.begin(), FKeyFrames.end(), Index);
    return it == FKeyFrames.begin() ? 0 : *(it - 1);
}

bool TVideoDecoder::SeekToKeyFrame(int64_t KeyFrame)
{
    // Counts every attempt, including those that fail.
    ++FSeekCount;
    // AVSEEK_FLAG_BACKWARD lands at or before the target. Flushing drops pictures from the old
    // position, and FNextFrame at -1 lets the next key packet renumber the stream.
    if (av_seek_frame(FFormat, FStream, FrameToTimestamp(KeyFrame), AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(FCodec);
    FNextFrame = -1;
    FCurrentFrame = -1;
    FDraining = FAtEnd = false;
    return true;
}

bool TVideoDecoder::DecodeNext()
{
    while (!FAtEnd) {
        int rc = avcodec_receive_frame(FCodec, FFrame);
        if (rc == 0) {
            if (FNextFrame < 0)
                FNextFrame = 0;
            FCurrentFrame = FNextFrame++;
            ++FDecodedCount;
            return true;
        }
        // EAGAIN means the decoder wants input. Any other result, or any non-frame result while
        // draining, ends the stream for good until the next seek.
        if (rc != AVERROR(EAGAIN) || FDraining) {
            FAtEnd = true;
            break;
        }
        rc = av_read_frame(FFormat, FPacket);
        if (rc < 0) {
            // End of input: let the decoder hand out the pictures it still holds.
            FDraining = true;
            avcodec_send_packet(FCodec, nullptr);
            continue;
        }
        // Packets of other streams are skipped. So are non-key packets before the first key packet
        // after an open or seek, because the decoder cannot start from them.
        if (FPacket->stream_index != FStream || (FNextFrame < 0 && (FPacket->flags & AV_PKT_FLAG_KEY) == 0)) {
            av_packet_unref(FPacket);
            continue;
        }
        if (FNextFrame < 0) {
            const int64_t ts = FPacket->dts != AV_NOPTS_VALUE ? FPacket->dts : FPacket->pts;
            // The first key packet's dts (or pts) fixes the frame number; later pictures are
            // numbered one after another from it.
            FNextFrame = ts == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(TimestampToFrame(ts), 0);
        }
        // A damaged packet yields no picture; the decoder goes on with the next.
        avcodec_send_packet(FCodec, FPacket);
        av_packet_unref(FPacket);
    }
    FCurrentFrame = -1;
    return false;
}

bool TVideoDecoder::Convert(TBitmap32& Bitmap)
{
    if (FFrame->width <= 0 || FFrame->height <= 0)
        return false;
    // The cached context is reused while the frame's size and format stay the same, and a frame of
    // another size is scaled to the size found at open.
    FSws = sws_getCachedContext(FSws, FFrame->width, FFrame->height, AVPixelFormat(FFrame->format), FWidth,
                                FHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (FSws == nullptr)
        return false;
    // swscale's vector code writes whole blocks of pixels, past the end of
    // a row that is not a multiple of them: it gets a padded picture of
    // libavutil's making, and the bitmap a copy.
    if (FPicture == nullptr) {
        FPicture = av_frame_alloc();
        if (FPicture == nullptr)
            return false;
        FPicture->format = AV_PIX_FMT_BGRA;
        FPicture->width = FWidth;
        FPicture->height = FHeight;
        // The 64-byte alignment gives rows the padding the existing comment above describes.
        if (av_frame_get_buffer(FPicture, 64) < 0) {
            av_frame_free(&FPicture);
            return false;
        }
    }
    if (sws_scale(FSws, FFrame->data, FFrame->linesize, 0, FFrame->height, FPicture->data, FPicture->linesize) <= 0)
        return false;
    if (Bitmap.Width() != FWidth || Bitmap.Height() != FHeight)
        Bitmap.SetSize(FWidth, FHeight);
    // Copies row by row to drop the padding: at width 100 each bitmap row is 400 bytes, while
    // FPicture's linesize may be larger.
    av_image_copy_plane(reinterpret_cast<uint8_t*>(Bitmap.Bits()), FWidth * 4, FPicture->data[0],
                        FPicture->linesize[0], FWidth * 4, FHeight);
    return true;
}

bool TVideoDecoder::DecodeFrame(int64_t Index, TBitmap32& Bitmap)
{
    if (!IsOpen() || Index < 0)
        return false;
    // Asking again for the frame just decoded reconverts it without reading.
    if (Index == FCurrentFrame)
        return Convert(Bitmap);
    const int64_t key = KeyFrameAtOrBefore(Index);
    // Going forward pays off only when no closer key frame lies ahead. At FNextFrame 10, Index 20
    // with key 0 decodes on, while Index 45 with key 30 seeks.
    const bool forward = FNextFrame >= 0 && !FAtEnd && Index >= FNextFrame && key <= FNextFrame;
    // Before the first read the stream stands at its start.
    const bool fresh = FNextFrame < 0 && FCurrentFrame < 0 && FSeekCount == 0 && FDecodedCount == 0 && key == 0;
    if (!forward && !fresh && !SeekToKeyFrame(key))
        return false;
    while (DecodeNext()) {
        if (FCurrentFrame == Index)
            return Convert(Bitmap);
        // Numbers can skip past Index, for example when the first packet after a seek lands later
        // than it; that frame is then reported missing.
        if (FCurrentFrame > Index)
            return false;
    }
    return false;
}

}  // namespace glimora
