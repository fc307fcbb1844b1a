#include "data/video/VideoDecoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "data/video/VideoFileBound.h"
#include "platform/Classes.h"
#include "platform/MessageStrings.h"
#include "platform/UnpackBudget.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avstring.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace glimora {

namespace {

// Larger pictures than this are refused before a bitmap is made for them.
constexpr int64_t MaxPictureSide = 16384;
constexpr int64_t Unknown = std::numeric_limits<int64_t>::min();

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

// The full-range twins of the planar formats swscale calls deprecated: the
// range is told to it separately.
AVPixelFormat PlainFormat(AVPixelFormat Format, bool& FullRange)
{
    switch (Format) {
    case AV_PIX_FMT_YUVJ420P: FullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: FullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: FullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: FullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: FullRange = true; return AV_PIX_FMT_YUV411P;
    default: return Format;
    }
}

int SwsSpaceOf(AVColorSpace Space, int32_t Height)
{
    switch (Space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default:
        // Unlabelled video follows the common practice: HD pictures are
        // BT.709, smaller ones BT.601.
        return Height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// The least size from Least up that leaves the same remainder as Like when
// divided by 16: the converter's vector code then meets rows of the same
// shape as in the whole picture and takes the same way through them.
int32_t SameShape(int32_t Least, int32_t Like) { return Least + ((Like - Least) % 16 + 16) % 16; }

constexpr int IOBufferBytes = 64 << 10;

int ReadFromFile(void* Opaque, uint8_t* Buffer, int Size)
{
    auto* in = static_cast<TVideoInput*>(Opaque);
    const int64_t got = in->File.ReadAt(in->Pos, Buffer, Size);
    if (got > 0) {
        in->Pos += got;
        if (in->Pos > in->Reached) {
            in->Reached = in->Pos;
            if (in->OnReached)
                in->OnReached();
        }
        return int(got);
    }
    return got < 0 ? AVERROR(EIO) : AVERROR_EOF;
}

int64_t SeekInFile(void* Opaque, int64_t Offset, int Whence)
{
    auto* in = static_cast<TVideoInput*>(Opaque);
    int64_t to = 0;
    switch (Whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return in->File.Size();
    case SEEK_SET: to = Offset; break;
    case SEEK_CUR: to = in->Pos + Offset; break;
    case SEEK_END: to = in->File.Size() + Offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    in->Pos = to;
    return to;
}

int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

TVideoDecoder::TVideoDecoder() : FCountOffset(Unknown) { StartVideoLibraries(); }

TVideoDecoder::~TVideoDecoder() { Close(); }

void TVideoDecoder::Close()
{
    FreeConverter(FWhole);
    FreeConverter(FSampleConverter);
    av_frame_free(&FSamples);
    av_frame_free(&FSampleColours);
    av_frame_free(&FPicture);
    av_packet_free(&FPacket);
    av_frame_free(&FFrame);
    avcodec_free_context(&FCodec);
    avformat_close_input(&FFormat);
    if (FIO != nullptr)
        av_freep(&FIO->buffer);
    avio_context_free(&FIO);
    FInput.reset();
    FFile.reset();
    FPacketsScanned = 0;
    FStream = -1;
    FWidth = FHeight = 0;
    FTable = TVideoFrameTable();
    FCountOffset = Unknown;
    FSeekKey = 0;
    FAfterSeek = false;
    FNeedSeek = true;
    FCurrentFrame = -1;
    FDraining = FAtEnd = false;
}

TVideoOpenResult TVideoDecoder::Open(const std::string& FileName, const std::string& Formats, int ThreadCount)
{
    Close();
    FOpenError = {};
    FRefusal = TVideoRefusal::None;
    if (Formats.empty())
        return TVideoOpenResult::vorBadFormat;
    try {
        FFile = std::make_unique<TFileStream>(FileName, fmOpenRead);
    } catch (const EFOpenError& e) {
        FOpenError = e.UserMessage();
        return TVideoOpenResult::vorFileOpen;
    }
    return OpenOn(FFile->Handle(), Formats, ThreadCount);
}

TVideoOpenResult TVideoDecoder::OpenHandle(int Fd, const std::string& Formats, int ThreadCount)
{
    Close();
    FOpenError = {};
    FRefusal = TVideoRefusal::None;
    if (Formats.empty() || Fd < 0)
        return TVideoOpenResult::vorBadFormat;
    return OpenOn(Fd, Formats, ThreadCount);
}

TVideoOpenResult TVideoDecoder::OpenOn(int Fd, const std::string& Formats, int ThreadCount)
{
    // Every bound is set by the size the file had when it was opened, and
    // the demuxer reads no further.
    struct stat info {};
    FFileBytes = ::fstat(Fd, &info) == 0 ? std::max<int64_t>(info.st_size, 0) : 0;
    FInput = std::make_unique<TVideoInput>(TVideoInput{TCheckedFile(Fd, FFileBytes), 0, 0, {}});
    FInput->OnReached = [this] { TellProgress(); };
    // The demuxer reads the descriptor checked as a regular file, never the
    // name again, and may open no other file: a playlist, a list of files to
    // join or a picture sequence would make one small file name any number of
    // others (itself included) or a FIFO that never answers.
    auto* buffer = static_cast<unsigned char*>(av_malloc(IOBufferBytes));
    FIO = buffer != nullptr
              ? avio_alloc_context(buffer, IOBufferBytes, 0, FInput.get(), &ReadFromFile, nullptr, &SeekInFile)
              : nullptr;
    if (FIO == nullptr) {
        av_free(buffer);
        Close();
        return TVideoOpenResult::vorMemory;
    }
    FFormat = avformat_alloc_context();
    if (FFormat == nullptr) {
        Close();
        return TVideoOpenResult::vorMemory;
    }
    FFormat->pb = FIO;
    FFormat->io_open = &RefuseOtherFiles;
    // The import reads one video stream; a file may carry a few sound and
    // subtitle streams beside it, not hundreds the probe would open a
    // decoder for each.
    FFormat->max_streams = MaxVideoStreams;
    // The frame count comes from the packet pass; the length is not guessed
    // from the times at the file's end.
    FFormat->skip_estimate_duration_from_pts = 1;
    FFormat->format_whitelist = av_strdup(Formats.c_str());
    FFormat->protocol_whitelist = av_strdup("file");
    if (FFormat->format_whitelist == nullptr || FFormat->protocol_whitelist == nullptr) {
        Close();
        return TVideoOpenResult::vorMemory;
    }
    // One demuxer named is used without probing the file; otherwise the
    // probe picks one, which must be among those named.
    const AVInputFormat* format =
        Formats.find(',') == std::string::npos ? av_find_input_format(Formats.c_str()) : nullptr;
    int rc = format != nullptr ? 0 : av_probe_input_buffer2(FIO, &format, "", FFormat, 0, 0);
    if (rc >= 0 && (format == nullptr || av_match_list(format->name, Formats.c_str(), ',') <= 0))
        rc = AVERROR_INVALIDDATA;
    // What the file's tables make the demuxer build is weighed against the
    // file before it builds anything, and the demuxer reads the tables as
    // they were weighed.
    const TVideoOpenResult weighed =
        rc < 0 ? OpenErrorOf(rc) : RefuseBeyondFile(StatedWorkOf(FInput->File, format->name));
    if (weighed != TVideoOpenResult::vorOk) {
        // Never opened: the reader stays ours.
        avformat_free_context(FFormat);
        FFormat = nullptr;
        Close();
        return weighed;
    }
    // A file of more streams than the cap fails as out of memory; it is
    // told as what it is.
    const int64_t capRefusals = VideoStreamCapRefusals();
    auto failedAt = [&](int Rc) {
        if (Rc != AVERROR(ENOMEM) || VideoStreamCapRefusals() == capRefusals)
            return OpenErrorOf(Rc);
        FRefusal = TVideoRefusal::TooManyTracks;
        FOpenError = TLangMessage(SVideoTooManyTracks, "The video file holds more than %d tracks", {int32_t(MaxVideoStreams)});
        return TVideoOpenResult::vorBeyondFile;
    };
    rc = avformat_open_input(&FFormat, nullptr, format, nullptr);
    if (rc < 0) {
        // The context is freed by the failed open; the reader is ours.
        FFormat = nullptr;
        Close();
        return failedAt(rc);
    }
    auto fail = [this](TVideoOpenResult r) {
        Close();
        return r;
    };
    rc = avformat_find_stream_info(FFormat, nullptr);
    if (rc < 0)
        return fail(failedAt(rc));
    // Whatever a demuxer indexed that no table check foresaw is bounded by
    // the file all the same.
    TStatedWork indexed;
    for (unsigned i = 0; i < FFormat->nb_streams; ++i)
        indexed.Entries += avformat_index_get_entries_count(FFormat->streams[i]);
    if (const TVideoOpenResult r = RefuseBeyondFile(indexed); r != TVideoOpenResult::vorOk)
        return fail(r);
    const AVCodec* codec = nullptr;
    FStream = av_find_best_stream(FFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (FStream < 0)
        return fail(FStream == AVERROR_DECODER_NOT_FOUND ? TVideoOpenResult::vorNoDecoder : TVideoOpenResult::vorNoVideo);
    AVStream* st = FFormat->streams[FStream];
    FCodec = avcodec_alloc_context3(codec);
    FFrame = av_frame_alloc();
    FPacket = av_packet_alloc();
    if (FCodec == nullptr || FFrame == nullptr || FPacket == nullptr)
        return fail(TVideoOpenResult::vorMemory);
    if (avcodec_parameters_to_context(FCodec, st->codecpar) < 0)
        return fail(TVideoOpenResult::vorBadFormat);
    if (ThreadCount > 0)
        FCodec->thread_count = ThreadCount;
    else
        // Threads pay off for real video; for small pictures starting them
        // costs more than they save.
        FCodec->thread_count = int64_t(FCodec->width) * FCodec->height >= 320 * 240 ? 0 : 1;
    if (avcodec_open2(FCodec, codec, nullptr) < 0)
        return fail(TVideoOpenResult::vorNoDecoder);
    if (FCodec->width <= 0 || FCodec->height <= 0 || FCodec->width > MaxPictureSide ||
        FCodec->height > MaxPictureSide || int64_t(FCodec->width) * FCodec->height > MaxVideoPicturePixels)
        return fail(TVideoOpenResult::vorBadFormat);
    FWidth = FCodec->width;
    FHeight = FCodec->height;
    // Only the video stream is read from here on.
    for (unsigned i = 0; i < FFormat->nb_streams; ++i)
        FFormat->streams[i]->discard = int(i) == FStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (const TVideoOpenResult r = ScanVideoFile(); r != TVideoOpenResult::vorOk)
        return fail(r);

    if (!FTable.ByTimestamp && FTable.Count > 0) {
        // The decoder's times of a counted file lag the frame numbers by its
        // delay: the file's first picture, frame 0, tells by how much.
        if (GotoPicture(0, nullptr) && FFrame->best_effort_timestamp != AV_NOPTS_VALUE)
            FCountOffset = FFrame->best_effort_timestamp;
    }
    return TVideoOpenResult::vorOk;
}

TVideoOpenResult TVideoDecoder::RefuseBeyondFile(const TStatedWork& Work)
{
    switch (JudgeStatedWork(Work, FFileBytes)) {
    // A packed track is no reason to refuse a film: the import may not even
    // read it, and what unpacking the one it reads costs is held by the
    // bounds of the process that reads it.
    case TStatedVerdict::svFits:
    case TStatedVerdict::svUnpackedTrack: return TVideoOpenResult::vorOk;
    case TStatedVerdict::svBeyondFile:
        FRefusal = TVideoRefusal::StatesTooMuch;
        FOpenError = TLangMessage(SVideoStatesTooMuch, "The video file states far more than its size can hold");
        break;
    }
    return TVideoOpenResult::vorBeyondFile;
}

TVideoOpenResult TVideoDecoder::ScanVideoFile()
{
    struct TPacketInfo {
        int64_t Pts, Dts, Pos;
        bool Key;
    };
    std::vector<TPacketInfo> packets;
    bool allTimed = true;
    // The pass stops as soon as the packets handed out, of every stream,
    // are more than the file holds, or their bytes more than it may unpack
    // to.
    TStatedWork seen;
    TUnpackBudget budget(FFileBytes);
    while (av_read_frame(FFormat, FPacket) >= 0) {
        ++seen.Entries;
        ++FPacketsScanned;
        TellProgress();
        const bool spent = budget.TrySpend(FPacket->size);
        if (FPacket->stream_index == FStream && (FPacket->flags & AV_PKT_FLAG_DISCARD) == 0) {
            packets.push_back({FPacket->pts, FPacket->dts, FPacket->pos, (FPacket->flags & AV_PKT_FLAG_KEY) != 0});
            allTimed = allTimed && FPacket->pts != AV_NOPTS_VALUE;
        }
        av_packet_unref(FPacket);
        if (!spent)
            seen.Bytes = std::numeric_limits<int64_t>::max();
        if (const TVideoOpenResult r = RefuseBeyondFile(seen); r != TVideoOpenResult::vorOk)
            return r;
    }
    FNeedSeek = true;
    FTable.Count = int64_t(packets.size());
    if (packets.empty())
        return TVideoOpenResult::vorOk;

    // Seeking compares with the demuxer's index, whose time is the packet's
    // decode time in some containers and its presentation time in others.
    std::unordered_map<int64_t, int64_t> indexTime;
    AVStream* st = FFormat->streams[FStream];
    const int entries = avformat_index_get_entries_count(st);
    for (int i = 0; i < entries; ++i)
        if (const AVIndexEntry* e = avformat_index_get_entry(st, i); e != nullptr && e->pos >= 0)
            indexTime.emplace(e->pos, e->timestamp);
    auto seekTimeOf = [&](const TPacketInfo& p) {
        if (p.Pos >= 0)
            if (auto it = indexTime.find(p.Pos); it != indexTime.end())
                return it->second;
        return p.Dts != AV_NOPTS_VALUE ? p.Dts : p.Pts;
    };

    FTable.ByTimestamp = allTimed;
    if (allTimed) {
        FTable.Times.reserve(packets.size());
        for (const TPacketInfo& p : packets)
            FTable.Times.push_back(p.Pts);
        std::sort(FTable.Times.begin(), FTable.Times.end());
        FTable.Times.erase(std::unique(FTable.Times.begin(), FTable.Times.end()), FTable.Times.end());
        FTable.Count = int64_t(FTable.Times.size());
    }
    for (size_t i = 0; i < packets.size(); ++i) {
        const TPacketInfo& p = packets[i];
        if (!p.Key)
            continue;
        const int64_t frame =
            allTimed ? std::lower_bound(FTable.Times.begin(), FTable.Times.end(), p.Pts) - FTable.Times.begin()
                     : int64_t(i);
        const int64_t seek = seekTimeOf(p);
        if (seek != AV_NOPTS_VALUE)
            FTable.Keys.push_back({frame, seek});
    }
    std::stable_sort(FTable.Keys.begin(), FTable.Keys.end(),
                     [](const TVideoFrameTable::TKey& a, const TVideoFrameTable::TKey& b) { return a.Frame < b.Frame; });
    // A file that does not start with a key frame is still read from its
    // first packet on.
    if (FTable.Keys.empty() || FTable.Keys.front().Frame > 0) {
        const int64_t first = seekTimeOf(packets.front());
        FTable.Keys.insert(FTable.Keys.begin(), {0, first != AV_NOPTS_VALUE ? first : 0});
    }
    return TVideoOpenResult::vorOk;
}

void TVideoDecoder::TellProgress()
{
    if (OnOpenProgress)
        OnOpenProgress(FInput != nullptr ? FInput->Reached : 0, FInput != nullptr ? FInput->Pos : 0, FPacketsScanned);
}

int32_t TVideoDecoder::FrameCount() const
{
    return int32_t(std::min<int64_t>(FTable.Count, std::numeric_limits<int32_t>::max()));
}

int64_t TVideoDecoder::StreamFrameCount() const
{
    return FFormat != nullptr ? std::max<int64_t>(FFormat->streams[FStream]->nb_frames, 0) : 0;
}

size_t TVideoDecoder::KeyIndexAtOrBefore(int64_t Index) const
{
    auto it = std::upper_bound(FTable.Keys.begin(), FTable.Keys.end(), Index,
                               [](int64_t i, const TVideoFrameTable::TKey& k) { return i < k.Frame; });
    return it == FTable.Keys.begin() ? 0 : size_t(it - FTable.Keys.begin()) - 1;
}

bool TVideoDecoder::SeekToKey(size_t Key)
{
    // Going back to the start after the packet pass is no seek a reader asked for.
    if (!FNeedSeek)
        ++FSeekCount;
    FCurrentFrame = -1;
    if (av_seek_frame(FFormat, FStream, FTable.Keys[Key].SeekTime, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(FFormat, FStream, FTable.Keys[Key].SeekTime, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    avcodec_flush_buffers(FCodec);
    FSeekKey = Key;
    FAfterSeek = true;
    FNeedSeek = false;
    FDraining = FAtEnd = false;
    return true;
}

int64_t TVideoDecoder::FrameOfPicture()
{
    const int64_t ts = FFrame->best_effort_timestamp != AV_NOPTS_VALUE ? FFrame->best_effort_timestamp : FFrame->pts;
    const int64_t next = FCurrentFrame >= 0 ? FCurrentFrame + 1 : -1;
    if (FTable.ByTimestamp) {
        if (ts != AV_NOPTS_VALUE) {
            auto it = std::lower_bound(FTable.Times.begin(), FTable.Times.end(), ts);
            if (it != FTable.Times.end() && *it == ts)
                return it - FTable.Times.begin();
        }
        return next;
    }
    if (ts != AV_NOPTS_VALUE && FCountOffset != Unknown) {
        const int64_t byTime = ts - FCountOffset;
        if (byTime > FCurrentFrame)
            return byTime;
    }
    if (next >= 0)
        return next;
    return FAfterSeek ? FTable.Keys[FSeekKey].Frame : -1;
}

bool TVideoDecoder::DecodeNext()
{
    bool waitForKey = FAfterSeek;
    while (!FAtEnd) {
        int rc = avcodec_receive_frame(FCodec, FFrame);
        if (rc == 0) {
            ++FDecodedCount;
            const int64_t frame = FrameOfPicture();
            FAfterSeek = false;
            // Pictures that only lead into the group the seek went to (an
            // open group's first B-frames) are not the frames they claim.
            if (frame < 0 || frame <= FCurrentFrame || frame < FTable.Keys[FSeekKey].Frame || frame >= FTable.Count)
                continue;
            FCurrentFrame = frame;
            return true;
        }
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
        if (FPacket->stream_index != FStream || (waitForKey && (FPacket->flags & AV_PKT_FLAG_KEY) == 0)) {
            av_packet_unref(FPacket);
            continue;
        }
        waitForKey = false;
        // A damaged packet yields no picture; the decoder goes on with the next.
        avcodec_send_packet(FCodec, FPacket);
        av_packet_unref(FPacket);
    }
    FCurrentFrame = -1;
    return false;
}

bool TVideoDecoder::GotoPicture(int64_t Index, const TPictureVisitor& Visit)
{
    if (!IsOpen() || Index < 0 || Index >= FTable.Count)
        return false;
    if (Index == FCurrentFrame)
        return true;
    size_t key = KeyIndexAtOrBefore(Index);
    // Decoding on is cheaper than a seek while no key frame lies between.
    bool seek = FNeedSeek || FAtEnd || FCurrentFrame < 0 || Index < FCurrentFrame ||
                FTable.Keys[key].Frame > FCurrentFrame + 1;
    bool groupStart = false;
    for (;;) {
        if (seek) {
            if (!SeekToKey(key))
                return false;
            groupStart = true;
        }
        bool first = seek;
        while (DecodeNext()) {
            // The group a seek went to starts after the target (leading
            // pictures, or a key flag the container set too early): go one
            // key frame further back.
            if (first && FCurrentFrame > Index && key > 0)
                break;
            first = false;
            const bool startsGroup =
                groupStart || FTable.Keys[KeyIndexAtOrBefore(FCurrentFrame)].Frame == FCurrentFrame;
            groupStart = false;
            if (Visit)
                Visit(FCurrentFrame, startsGroup);
            if (FCurrentFrame >= Index)
                return FCurrentFrame == Index;
        }
        if (!first || !seek || key == 0)
            return false;
        --key;
        seek = true;
    }
}

void TVideoDecoder::FreeConverter(TColourConverter& C)
{
    sws_freeContext(C.Sws);
    C = TColourConverter();
}

bool TVideoDecoder::PrepareConverter(TColourConverter& C, int SrcW, int SrcH, int DstW, int DstH)
{
    bool fullRange = FFrame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = PlainFormat(AVPixelFormat(FFrame->format), fullRange);
    const int space = SwsSpaceOf(FFrame->colorspace, FFrame->height);
    // Other sizes make a fresh context, which starts from the library's
    // colours (and may sit where the old one did).
    if (C.SrcW != SrcW || C.SrcH != SrcH || C.DstW != DstW || C.DstH != DstH)
        C.Format = C.Space = C.FullRange = -1;
    C.Sws =
        sws_getCachedContext(C.Sws, SrcW, SrcH, format, DstW, DstH, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (C.Sws == nullptr) {
        // The library freed the old context.
        C = TColourConverter();
        return false;
    }
    C.SrcW = SrcW;
    C.SrcH = SrcH;
    C.DstW = DstW;
    C.DstH = DstH;
    SwsContext* sws = C.Sws;
    if (C.Format != int(format) || C.Space != space || C.FullRange != int(fullRange)) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
        if (d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
            const int* coefficients = sws_getCoefficients(space);
            sws_setColorspaceDetails(sws, coefficients, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                     1 << 16, 1 << 16);
        }
        C.Format = int(format);
        C.Space = space;
        C.FullRange = int(fullRange);
    }
    return true;
}

bool TVideoDecoder::Convert(TBitmap32& Bitmap)
{
    if (FCurrentFrame < 0 || FFrame->width <= 0 || FFrame->height <= 0)
        return false;
    if (Bitmap.Width() != FWidth || Bitmap.Height() != FHeight)
        Bitmap.SetSize(FWidth, FHeight);
    return ConvertInto(Bitmap.Bits());
}

bool TVideoDecoder::ConvertInto(TColor32* Pixels)
{
    if (FCurrentFrame < 0 || FFrame->width <= 0 || FFrame->height <= 0)
        return false;
    if (!PrepareConverter(FWhole, FFrame->width, FFrame->height, FWidth, FHeight))
        return false;
    // swscale's vector code writes whole blocks of pixels, past the end of
    // a row that is not a multiple of them: such pictures go through a
    // padded picture of libavutil's making, others straight into the bitmap.
    if (FWidth % 16 == 0) {
        uint8_t* const rows[4] = {reinterpret_cast<uint8_t*>(Pixels), nullptr, nullptr, nullptr};
        const int strides[4] = {FWidth * 4, 0, 0, 0};
        return sws_scale(FWhole.Sws, FFrame->data, FFrame->linesize, 0, FFrame->height, rows, strides) > 0;
    }
    if (FPicture == nullptr) {
        FPicture = av_frame_alloc();
        if (FPicture == nullptr)
            return false;
        FPicture->format = AV_PIX_FMT_BGRA;
        FPicture->width = FWidth;
        FPicture->height = FHeight;
        if (av_frame_get_buffer(FPicture, 64) < 0) {
            av_frame_free(&FPicture);
            return false;
        }
    }
    if (sws_scale(FWhole.Sws, FFrame->data, FFrame->linesize, 0, FFrame->height, FPicture->data, FPicture->linesize) <= 0)
        return false;
    av_image_copy_plane(reinterpret_cast<uint8_t*>(Pixels), FWidth * 4, FPicture->data[0],
                        FPicture->linesize[0], FWidth * 4, FHeight);
    return true;
}

bool TVideoDecoder::ConvertSampled(const TRect& Source, TBitmap32& Grid)
{
    if (FCurrentFrame < 0 || FFrame->width != FWidth || FFrame->height != FHeight)
        return false;
    // Planar 4:2:0 of even size only: the library then turns each pixel into
    // colour from its own luma and its 2 x 2 block's chroma alone, with no
    // filter, so a pixel comes out the same wherever it sits.
    bool fullRange = false;
    if (PlainFormat(AVPixelFormat(FFrame->format), fullRange) != AV_PIX_FMT_YUV420P || FWidth % 2 != 0 ||
        FHeight % 2 != 0)
        return false;
    const int32_t gw = Grid.Width(), gh = Grid.Height();
    const int32_t sw = Source.Width(), sh = Source.Height();
    if (gw <= 0 || gh <= 0 || sw <= 0 || sh <= 0 || Source.Left < 0 || Source.Top < 0 || Source.Right > FWidth ||
        Source.Bottom > FHeight || Grid.ClipRect() != Grid.BoundsRect())
        return false;
    // Every sample takes a 2 x 2 block of the small picture: past a quarter
    // of the whole picture, converting it whole costs less.
    if (int64_t(gw) * gh * 4 > int64_t(FWidth) * FHeight / 4)
        return false;
    const int32_t w = SameShape(2 * gw, FWidth);
    const int32_t h = SameShape(2 * gh, FHeight);
    if (FSamples == nullptr || FSamples->width != w || FSamples->height != h) {
        av_frame_free(&FSamples);
        av_frame_free(&FSampleColours);
        FSamples = av_frame_alloc();
        FSampleColours = av_frame_alloc();
        if (FSamples == nullptr || FSampleColours == nullptr) {
            av_frame_free(&FSamples);
            av_frame_free(&FSampleColours);
            return false;
        }
        FSamples->format = AV_PIX_FMT_YUV420P;
        FSampleColours->format = AV_PIX_FMT_BGRA;
        FSamples->width = FSampleColours->width = w;
        FSamples->height = FSampleColours->height = h;
        if (av_frame_get_buffer(FSamples, 64) < 0 || av_frame_get_buffer(FSampleColours, 64) < 0) {
            av_frame_free(&FSamples);
            av_frame_free(&FSampleColours);
            return false;
        }
        // Only one luma value of each block is written: the rest stays
        // defined for the converter to read.
        std::memset(FSamples->data[0], 0, size_t(FSamples->linesize[0]) * size_t(h));
        for (int plane = 1; plane <= 2; ++plane)
            std::memset(FSamples->data[plane], 0, size_t(FSamples->linesize[plane]) * size_t(h / 2));
    }
    if (!PrepareConverter(FSampleConverter, w, h, w, h))
        return false;

    std::vector<int32_t> columns(static_cast<size_t>(gw));
    for (int32_t x = 0; x < gw; ++x)
        columns[size_t(x)] = Source.Left + int32_t(int64_t(x) * sw / gw);
    for (int32_t y = 0; y < gh; ++y) {
        const int32_t sy = Source.Top + int32_t(int64_t(y) * sh / gh);
        const uint8_t* luma = FFrame->data[0] + ptrdiff_t(sy) * FFrame->linesize[0];
        const uint8_t* cb = FFrame->data[1] + ptrdiff_t(sy / 2) * FFrame->linesize[1];
        const uint8_t* cr = FFrame->data[2] + ptrdiff_t(sy / 2) * FFrame->linesize[2];
        uint8_t* toLuma = FSamples->data[0] + ptrdiff_t(2 * y) * FSamples->linesize[0];
        uint8_t* toCb = FSamples->data[1] + ptrdiff_t(y) * FSamples->linesize[1];
        uint8_t* toCr = FSamples->data[2] + ptrdiff_t(y) * FSamples->linesize[2];
        for (int32_t x = 0; x < gw; ++x) {
            const int32_t sx = columns[size_t(x)];
            toLuma[2 * x] = luma[sx];
            toCb[x] = cb[sx / 2];
            toCr[x] = cr[sx / 2];
        }
    }
    if (sws_scale(FSampleConverter.Sws, FSamples->data, FSamples->linesize, 0, h, FSampleColours->data,
                  FSampleColours->linesize) <= 0)
        return false;
    for (int32_t y = 0; y < gh; ++y) {
        const uint8_t* from = FSampleColours->data[0] + ptrdiff_t(2 * y) * FSampleColours->linesize[0];
        TColor32* to = Grid.ScanLine(y);
        for (int32_t x = 0; x < gw; ++x)
            std::memcpy(to + x, from + 8 * x, sizeof(TColor32));
    }
    ++FSampledCount;
    return true;
}

bool TVideoDecoder::DecodeFrame(int64_t Index, TBitmap32& Bitmap)
{
    return GotoPicture(Index, nullptr) && Convert(Bitmap);
}

}  // namespace glimora
