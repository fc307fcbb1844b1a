/*
 * Writes 32-bit pictures into an AVI file and reads AVI files back, either raw or through the
 * libav libraries. TAVIRecorder runs CreateAVIFile, then AddFrameFromBitmap per frame, then
 * CloseAVIFile. Each frame is stretched into a work bitmap and post-processed when needed. It is
 * then either packed as bottom-up 24-bit DIB rows into a raw packet or converted by swscale and
 * encoded. The muxer writes through WriteToFile and SeekInFile on the recorder's own descriptor.
 * ReadAVIHeaderInfo walks the header chunks, TAVIStreamUtils reads single-stream uncompressed
 * 24-bit files directly, and TAVIToBmp uses it in mode 0, falling back to the shared video
 * decoder.
 */
#include "data/video/GLAVIRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "data/frames/FrameDataUnit.h"
#include "data/video/StretchNearest.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace glimora {

namespace {

// Little-endian read: bytes 01 02 00 00 give 0x0201, which is 513.
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Little-endian 16-bit read, as LE32 but for two bytes.
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Stores v least significant byte first, so 40 becomes the bytes 28 00 00 00.
void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// Compares exactly four bytes, so Tag must have at least four characters.
bool TagIs(const uint8_t* p, const char* Tag) { return std::memcmp(p, Tag, 4) == 0; }

// Packs the characters so that the tag, stored little-endian, reads a, b, c, d in the file:
// FourCC('C','R','A','M') is written as "CRAM".
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Size of the buffer handed to the AVIO context in OpenStreams.
constexpr int OutputBufferSize = 65536;

// AVIO write callback. Opaque points at the recorder's descriptor, and the loop repeats until all
// Size bytes are out.
int WriteToFile(void* Opaque, uint8_t* Buffer, int Size)
{
    const int fd = *static_cast<int*>(Opaque);
    for (int done = 0; done < Size;) {
        const ssize_t n = ::write(fd, Buffer + done, size_t(Size - done));
        // A write interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it is reported as an I/O error. A failure
        // is returned as the negated errno, which VideoWriteError turns back into a system reason.
        if (n <= 0)
            return n < 0 ? AVERROR(errno) : AVERROR(EIO);
        done += int(n);
    }
    return Size;
}

// AVIO seek callback, which returns the new offset or a negative AVERROR.
int64_t SeekInFile(void* Opaque, int64_t Offset, int Whence)
{
    const int fd = *static_cast<int*>(Opaque);
    // AVSEEK_SIZE asks for the file's size, not a move, so fstat answers it.
    if ((Whence & AVSEEK_SIZE) != 0) {
        struct stat st;
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // The AVSEEK_FORCE bit is masked off, because lseek accepts only the plain whence values.
    const off_t p = ::lseek(fd, Offset, Whence & ~AVSEEK_FORCE);
    return p < 0 ? AVERROR(errno) : int64_t(p);
}

// Offset of the main header's suggested buffer size in a file that begins
// RIFF, LIST hdrl, avih.
constexpr int64_t SuggestedBufferSizeOffset = 60;

// 32-bit pixels to blue-green-red bytes, the byte order of a DIB row.
// Four pixels make three whole words.
void PixelsToBGRPortable(const TColor32* Src, uint8_t* Dst, size_t N)
{
    // Each pass packs four pixels into three words, keeping the low 24 bits (blue, green, red) of
    // each pixel. Word 0 holds pixel 0 plus pixel 1's blue, word 1 holds pixel 1's green and red
    // plus pixel 2's blue and green, and word 2 holds pixel 2's red plus pixel 3. Copied to bytes
    // on a little-endian host this gives B0 G0 R0 B1 and so on.
    size_t x = 0;
    for (; x + 4 <= N; x += 4, Src += 4, Dst += 12) {
        const uint32_t w[3] = {(Src[0] & 0xFFFFFFu) | (Src[1] << 24), ((Src[1] >> 8) & 0xFFFFu) | (Src[2] << 16),
                               ((Src[2] >> 16) & 0xFFu) | (Src[3] << 8)};
        std::memcpy(Dst, w, 12);
    }
    // Pixels left over when N is not a multiple of four are written three bytes each.
    for (; x < N; ++x, ++Src, Dst += 3) {
        Dst[0] = uint8_t(*Src);
        Dst[1] = uint8_t(*Src >> 8);
        Dst[2] = uint8_t(*Src >> 16);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bytes of four pixels shuffled into twelve; each store writes four
// bytes too many, which the next store or the portable tail overwrites, so
// the loop stops while a whole store still fits in the row.
__attribute__((target("ssse3"))) void PixelsToBGRSSSE3(const TColor32* Src, uint8_t* Dst, size_t N)
{
    // Takes bytes 0 to 2 of each pixel and drops byte 3, the alpha. The -1 entries zero the last
    // four output bytes.
    const __m128i mask = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t x = 0;
    // A 16-byte store at Dst needs 16 of the 3*(N-x) bytes left, so N-x must be at least 6. With N
    // = 8 the pass at x = 0 runs (24 bytes left) and x = 4 stops, leaving four pixels to the
    // portable code.
    for (; x + 6 <= N; x += 4, Src += 4, Dst += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Src)), mask));
    // Finishes the remaining N-x pixels, including those the last vector store wrote too far into.
    PixelsToBGRPortable(Src, Dst, N - x);
}
#endif

void PixelsToBGR(const TColor32* Src, uint8_t* Dst, size_t N)
{
#if defined(__x86_64__) || defined(__i386__)
    // The CPU check runs once, when the static is first initialised.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        PixelsToBGRSSSE3(Src, Dst, N);
        return;
    }
#endif
    PixelsToBGRPortable(Src, Dst, N);
}

// The encoder could not be made for this size, codec or memory.
[[noreturn]] void RaiseNoEncoder() { throw Exception(SVideoEncoderFailed, "Cannot make the video encoder"); }

// What a write of the video that failed tells the user: the file and the
// system's reason where our file output gave one (a full disk), else that
// the encoder or the muxer could not go on.
TLangMessage VideoWriteError(const std::string& FileName, const AVFormatContext* File)
{
    // AVIO errors are negative AVERROR values. Only the small range, the negated system error
    // numbers that WriteToFile and SeekInFile give, is turned back into a system reason.
    const AVIOContext* Pb = File != nullptr ? File->pb : nullptr;
    if (Pb != nullptr && Pb->error < 0 && Pb->error > -4096)
        return TLangMessage(SCannotWriteFile, "Cannot write file \"%s\". %s", {FileName}, TSystemError{-Pb->error});
    return TLangMessage(SVideoFrameFailed, "Cannot encode the video frame");
}

// Texts shown by TAVIToBmp::ReportOpenError for the decoder's open results.
const char* const SBadFormat = "The file couldn't be read";
const char* const SNoMemory = "The file could not be opened because of insufficient memory.";
const char* const SFileRead = "A disk error occurred while reading the file.";
const char* const SFileOpen = "A disk error occurred while opening the file.";

// The walk over the header chunks behind ReadAVIHeaderInfo.
class THeaderWalk {
public:
    // Keeps references only, so the stream and the info must outlive the walk.
    THeaderWalk(TStream& Stream, TAVIHeaderInfo& Info) : FStream(Stream), FInfo(Info) {}

    // Needs "RIFF" and "AVI " in the first 12 bytes. It walks up to the RIFF size plus its 8-byte
    // header, capped at the file size. A RIFF size of 1000 in a 600-byte file walks to 600. It
    // succeeds only when both a main header and a video stream format were found.
    bool Run()
    {
        uint8_t riff[12];
        const int64_t fileSize = FStream.Size();
        if (!Read(0, riff, 12) || !TagIs(riff, "RIFF") || !TagIs(riff + 8, "AVI "))
            return false;
        Walk(12, std::min<int64_t>(8 + int64_t(LE32(riff + 4)), fileSize), 0, false);
        return FHaveMain && FHaveVideo;
    }

private:
    // Reads at an absolute offset; a short read counts as failure.
    bool Read(int64_t Position, void* Buffer, int64_t Count)
    {
        return FStream.Seek(Position, soBeginning) == Position && FStream.Read(Buffer, Count) == Count;
    }

    // Walks the chunks of one list level. Depth limits nesting to three hdrl or strl levels.
    // InStreamList is true only inside a strl. videoList is per level, so a strf counts only after
    // a "vids" strh in the same list.
    void Walk(int64_t Position, int64_t End, int Depth, bool InStreamList)
    {
        bool videoList = false;
        while (!FStop && Position + 8 <= End) {
            // A header holds a handful of chunks; thousands mean a damaged file.
            if (++FChunks > 4096) {
                FStop = true;
                return;
            }
            uint8_t h[8];
            if (!Read(Position, h, 8)) {
                FStop = true;
                return;
            }
            const uint32_t size = LE32(h + 4);
            const int64_t body = Position + 8;
            // A chunk claiming to run past its parent is cut at the parent's end, and length is
            // what may be read of it.
            const int64_t bodyEnd = std::min<int64_t>(body + size, End);
            const int64_t length = bodyEnd - body;
            uint8_t b[40];
            if (TagIs(h, "LIST")) {
                if (length >= 4 && Read(body, b, 4)) {
                    // The movi list holds the frames, so no header chunk follows it and the whole
                    // walk stops.
                    if (TagIs(b, "movi")) {
                        FStop = true;
                        return;
                    }
                    // Only hdrl and strl are entered; any other list is stepped over by its size.
                    if (Depth < 3 && (TagIs(b, "hdrl") || TagIs(b, "strl")))
                        Walk(body + 4, bodyEnd, Depth + 1, TagIs(b, "strl"));
                }
            } else if (TagIs(h, "avih") && !FHaveMain && length >= 40 && Read(body, b, 40)) {
                // Main header fields: total frames at 16, streams at 24, suggested buffer size at
                // 28, width at 32, height at 36. Only the first avih counts.
                FInfo.TotalFrames = LE32(b + 16);
                FInfo.Streams = LE32(b + 24);
                FInfo.SuggestedBufferSize = LE32(b + 28);
                FInfo.Width = LE32(b + 32);
                FInfo.Height = LE32(b + 36);
                FHaveMain = true;
            } else if (InStreamList && TagIs(h, "strh") && !FHaveVideo && length >= 36 && Read(body, b, 36)) {
                // Only the first video stream's header is taken, since FHaveVideo then blocks the
                // rest.
                videoList = TagIs(b, "vids");
                if (videoList) {
                    // Scale, rate and length are held back until a strf confirms the stream, then
                    // copied together.
                    FScale = LE32(b + 20);
                    FRate = LE32(b + 24);
                    FLength = LE32(b + 32);
                }
            } else if (InStreamList && videoList && TagIs(h, "strf") && length >= 40 && Read(body, b, 40)) {
                // The strf body is a bitmap info header: width at 4, signed height at 8, bit count
                // at 14, compression at 16.
                FInfo.Scale = FScale;
                FInfo.Rate = FRate;
                FInfo.Length = FLength;
                FInfo.BitmapWidth = int32_t(LE32(b + 4));
                FInfo.BitmapHeight = int32_t(LE32(b + 8));
                FInfo.BitCount = LE16(b + 14);
                FInfo.Compression = LE32(b + 16);
                FHaveVideo = true;
                // Cleared so that a second strf in the same list does not overwrite the first.
                videoList = false;
            }
            // Steps by the declared size, padded to even: a 7-byte chunk moves on 16 bytes from
            // its header. A chunk claiming more than its parent takes the walk past End, which
            // ends the loop.
            Position = body + int64_t(size) + (size & 1);
        }
    }

    TStream& FStream;
    TAVIHeaderInfo& FInfo;
    bool FHaveMain = false;
    bool FHaveVideo = false;
    bool FStop = false;
    int FChunks = 0;
    uint32_t FScale = 0, FRate = 0, FLength = 0;
};

}  // namespace

// Fills a local copy first, so Info is left untouched when the walk fails.
bool ReadAVIHeaderInfo(TStream& Stream, TAVIHeaderInfo& Info)
{
    TAVIHeaderInfo found;
    if (!THeaderWalk(Stream, found).Run())
        return false;
    Info = found;
    return true;
}

// ================================================================ recorder

TAVIRecorder::TAVIRecorder(TObject*) {}

// The destructor discards an unfinished recording, deleting its file.
TAVIRecorder::~TAVIRecorder()
{
    if (FOpen) {
        try {
            CloseAVIFile(true);
        } catch (...) {
            // Nothing can be reported from here; the file is gone either way.
        }
    }
}

// FSizeRestriction picks a block of 1, 2, 4 or 8, and any later value uses 1. The value is rounded
// up to the block: 33 with 8 gives 40. The sum is done in 64 bits, and a result past the int32
// range leaves Value unrounded.
int32_t TAVIRecorder::RoundToBlock(int32_t Value) const
{
    static constexpr int32_t blocks[] = {1, 2, 4, 8};
    const int32_t b = blocks[FSizeRestriction <= srForceBlock8x8 ? FSizeRestriction : 0];
    const int64_t rounded = (int64_t(Value) + b - 1) / b * b;
    return rounded > std::numeric_limits<int32_t>::max() ? Value : int32_t(rounded);
}

// Sizes are fixed once a file is open. The comparison uses the unrounded value, so rounding can
// still change a size equal to the old one.
void TAVIRecorder::SetWidth(int32_t Value)
{
    if (FOpen || Value == FWidth || Value < 1)
        return;
    FWidth = RoundToBlock(Value);
}

void TAVIRecorder::SetHeight(int32_t Value)
{
    if (FOpen || Value == FHeight || Value < 1)
        return;
    FHeight = RoundToBlock(Value);
}

// The restriction itself changes even while open, but the sizes are re-rounded only when no file
// is open.
void TAVIRecorder::SetSizeRestriction(TAVISizeRestriction Value)
{
    if (Value == FSizeRestriction)
        return;
    FSizeRestriction = Value;
    // The setters ignore an unchanged value, so round past them.
    if (!FOpen) {
        FHeight = RoundToBlock(FHeight);
        FWidth = RoundToBlock(FWidth);
    }
}

// Maps a compressor to a libavcodec encoder name. acShowDialog gets an empty name, which
// OpenEncoder refuses.
std::string TAVIRecorder::EncoderName(TAVICompressor Value) const
{
    switch (Value) {
    case acDefault: return "msvideo1";
    case acDivX: return "mpeg4";
    case acXVID: return "libxvid";
    case acH264: return "libx264";
    case acNoCompress: return "rawvideo";
    case acShowDialog: break;
    }
    return {};
}

// False when the user cancels the dialog or declines the overwrite; failures while opening the
// streams throw.
bool TAVIRecorder::CreateAVIFile(int32_t Reserved)
{
    FReserved = Reserved;
    std::string name = Filename;
    if (name.empty()) {
        TFileDialogOptions options;
        options.DefaultExt = "avi";
        options.Filter = FileTypeFilter(SAviFiles, "avi");
        // The dialog asks itself before it names an existing file.
        if (!UserPrompts().SaveFile(options, name))
            return false;
    } else if (AskReplace && FileExists(name) &&
               !UserPrompts().AskYesNo(Format(LangStr(SOverwriteFile), {name}), LangStr(SInfo))) {
        return false;
    }
    // An existing file is removed before the new one is made.
    if (FileExists(name))
        glimora::DeleteFile(name);

    Filename = name;
    FWorkName = name;
    StartVideoLibraries();
    // Frames of another size, or those to be post-processed, are stretched into this bitmap first.
    FWorkBitmap = std::make_unique<TBitmap32>(FWidth, FHeight);
    FFrameNumber = 0;
    // FOpen is set before OpenStreams, so after a throw from it CloseAVIFile still releases
    // whatever was made.
    FOpen = true;
    OpenStreams();
    return true;
}

void TAVIRecorder::OpenStreams()
{
    // The AVI muxer is chosen by name.
    if (avformat_alloc_output_context2(&FFile, nullptr, "avi", FWorkName.c_str()) < 0 || FFile == nullptr)
        RaiseNoEncoder();
    // Our own file output: frames go from our buffer to the file in one
    // write each, where libavformat's file protocol would copy them through
    // its buffer in quarter-megabyte pieces.
    FFd = ::open(FWorkName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FFd < 0) {
        // errno is saved before the exception is built, since building it may change errno.
        const int error = errno;
        throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {FWorkName}, TSystemError{error});
    }
    // The buffer belongs to the AVIO context once made, and ReleaseStreams frees it through
    // pb->buffer. It is freed here only when the context could not be made.
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(OutputBufferSize));
    if (buffer != nullptr)
        FFile->pb = avio_alloc_context(buffer, OutputBufferSize, 1, &FFd, nullptr, WriteToFile, SeekInFile);
    if (FFile->pb == nullptr) {
        av_free(buffer);
        throw EOutOfMemory(SOutOfMemory);
    }
    // AVFMT_FLAG_CUSTOM_IO tells libavformat the AVIO context is the caller's, so ReleaseStreams
    // frees it.
    FFile->pb->direct = 1;
    FFile->flags |= AVFMT_FLAG_CUSTOM_IO;

    // 24-bit rows padded to four bytes: width 5 gives (120 + 31) / 32 * 4 = 16 bytes, and
    // FImageSize is 16 times the height.
    const uint32_t stride = (uint32_t(FWidth) * 24 + 31) / 32 * 4;
    FImageSize = stride * uint32_t(FHeight);
    // A 40-byte bitmap info header with positive height (bottom-up rows), one plane, 24 bits,
    // image size at 20, and compression left 0.
    FDIBHeader.assign(40, 0);
    PutLE32(FDIBHeader.data(), 40);
    PutLE32(FDIBHeader.data() + 4, uint32_t(FWidth));
    PutLE32(FDIBHeader.data() + 8, uint32_t(FHeight));
    FDIBHeader[12] = 1;
    FDIBHeader[14] = 24;
    PutLE32(FDIBHeader.data() + 20, FImageSize);
    // One frame's bytes, reused for every raw packet.
    FDIBBits.assign(FImageSize, 0);
    FPacket = av_packet_alloc();

    AVStream* st = avformat_new_stream(FFile, nullptr);
    // A zero FPS would give a time base with a zero denominator.
    if (st == nullptr || FPS == 0 || FPacket == nullptr)
        RaiseNoEncoder();
    FStreamIndex = st->index;
    // A time base of 1/FPS makes each frame one tick, so pts is the frame number.
    st->time_base = AVRational{1, FPS};
    st->avg_frame_rate = AVRational{FPS, 1};

    AVCodecParameters* par = st->codecpar;
    // The raw route makes no encoder. FEncoder staying null is what marks raw output in the rest
    // of the recorder.
    if (Compressor == acNoCompress) {
        // The samples are the bitmap rows as they are: bottom-up, each padded
        // to four bytes, which the muxer passes through untouched.
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0;
        par->format = AV_PIX_FMT_BGR24;
        par->width = FWidth;
        par->height = FHeight;
        par->bits_per_coded_sample = 24;
    } else {
        OpenEncoder(FEncoder);
        if (avcodec_parameters_from_context(par, FEncoder) < 0)
            RaiseNoEncoder();
        // Indexed by the compressor's value; a 0 entry sets no tag, so the muxer's choice for the
        // codec stands.
        static constexpr uint32_t tags[] = {FourCC('C', 'R', 'A', 'M'), 0, FourCC('D', 'I', 'V', 'X'), 0,
                                            FourCC('X', 'V', 'I', 'D'), FourCC('H', '2', '6', '4')};
        par->codec_tag = tags[Compressor];
    }

    AVDictionary* options = nullptr;
    // Tells the AVI muxer the raw RGB rows are stored bottom-up, as FillDIBBits writes them.
    if (Compressor == acNoCompress)
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    const int rc = avformat_write_header(FFile, &options);
    av_dict_free(&options);
    // A header write that failed in our file output is reported with the system's reason; any
    // other failure counts as no encoder.
    if (rc < 0) {
        if (FFile->pb->error < 0)
            throw EWriteError(VideoWriteError(FWorkName, FFile));
        RaiseNoEncoder();
    }
    // WriteFrameFrom and CloseAVIFile write only after this is set.
    FHeaderWritten = true;
}

void TAVIRecorder::OpenEncoder(AVCodecContext*& Encoder)
{
    const std::string name = Compressor == acShowDialog ? std::string() : EncoderName(Compressor);
    const AVCodec* codec = name.empty() ? nullptr : avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO)
        throw Exception(SVideoNoEncoder, "No such video encoder is installed");
    Encoder = avcodec_alloc_context3(codec);
    if (Encoder == nullptr)
        RaiseNoEncoder();
    // RGB555 is asked for msvideo1 and YUV420P for the rest. When the encoder lists formats
    // without the wanted one, its first listed format is used.
    AVPixelFormat wanted = Compressor == acDefault ? AV_PIX_FMT_RGB555LE : AV_PIX_FMT_YUV420P;
    if (codec->pix_fmts != nullptr) {
        const AVPixelFormat* p = codec->pix_fmts;
        while (*p != AV_PIX_FMT_NONE && *p != wanted)
            ++p;
        if (*p == AV_PIX_FMT_NONE)
            wanted = codec->pix_fmts[0];
    }
    // Half-resolution colour cannot store an odd size, and padding it would
    // change the size the file says.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(wanted);
    // For YUV420P both shifts are 1: width 641 gives 641 >> 1 << 1 = 640, which differs, so the
    // encoder is refused. RGB555 has shift 0 and takes any size.
    if (desc != nullptr && (((FWidth >> desc->log2_chroma_w) << desc->log2_chroma_w) != FWidth ||
                            ((FHeight >> desc->log2_chroma_h) << desc->log2_chroma_h) != FHeight))
        RaiseNoEncoder();
    Encoder->width = FWidth;
    Encoder->height = FHeight;
    Encoder->pix_fmt = wanted;
    Encoder->time_base = AVRational{1, FPS};
    Encoder->framerate = AVRational{FPS, 1};
    if (avcodec_open2(Encoder, codec, nullptr) < 0)
        RaiseNoEncoder();

    // One frame buffer is reused for every encoded frame.
    FEncoderFrame = av_frame_alloc();
    if (FEncoderFrame == nullptr)
        RaiseNoEncoder();
    FEncoderFrame->format = wanted;
    FEncoderFrame->width = FWidth;
    FEncoderFrame->height = FHeight;
    if (av_frame_get_buffer(FEncoderFrame, 0) < 0)
        RaiseNoEncoder();
    // Only converts the pixel format, at the same size. TColor32 pixels lie in memory as blue,
    // green, red, alpha on a little-endian host, hence BGRA.
    FSws = sws_getContext(FWidth, FHeight, AV_PIX_FMT_BGRA, FWidth, FHeight, wanted, SWS_BICUBIC, nullptr, nullptr,
                          nullptr);
    if (FSws == nullptr)
        RaiseNoEncoder();
}

// Throws when no file is open. The direct route is taken only for raw output; encoded frames
// always pass through the work bitmap.
void TAVIRecorder::AddFrameFromBitmap(const TBitmap32& Graphic)
{
    if (!FOpen)
        throw Exception("Cannot add frame to AVI. AVI file not created.");
    // A picture of the frame's size that nobody post-processes is the frame
    // as it is: it is taken straight from the caller instead of copied first.
    if (Graphic.Width() == FWidth && Graphic.Height() == FHeight && !OnPostProcessEvent && FEncoder == nullptr) {
        WriteFrameFrom(Graphic);
        return;
    }
    // Nearest-neighbour stretch from the picture's size to the recorder's, with 4-byte pixels and
    // rows of width times four bytes on both sides.
    StretchNearest<4>(reinterpret_cast<const uint8_t*>(Graphic.Bits()), Graphic.Width(), Graphic.Height(),
                      size_t(Graphic.Width()) * 4, reinterpret_cast<uint8_t*>(FWorkBitmap->Bits()), FWidth, FHeight,
                      size_t(FWidth) * 4);
    // WriteFrame then applies the post-process hook to the work bitmap.
    WriteFrame();
}

void TAVIRecorder::FillDIBBits(const TBitmap32& Picture)
{
    // Picture row y lands in DIB row FHeight-1-y, so the file's rows run bottom-up: with height 3,
    // row 0 goes last at row 2.
    const size_t stride = (size_t(FWidth) * 3 + 3) & ~size_t(3);
    for (int32_t y = 0; y < FHeight; ++y)
        PixelsToBGR(Picture.ScanLine(y), FDIBBits.data() + size_t(FHeight - 1 - y) * stride, size_t(FWidth));
}

void TAVIRecorder::WritePacket(AVPacket* Packet)
{
    // Used for encoded packets; the interleaving write takes care of ordering.
    Packet->stream_index = FStreamIndex;
    if (av_interleaved_write_frame(FFile, Packet) < 0)
        throw EWriteError(VideoWriteError(FWorkName, FFile));
}

// A null Frame flushes the encoder. All ready packets are drained. EAGAIN means it wants more
// input and EOF means a flush is complete.
void TAVIRecorder::EncodeAndWrite(AVFrame* Frame)
{
    if (avcodec_send_frame(FEncoder, Frame) < 0)
        throw EWriteError(VideoWriteError(FWorkName, FFile));
    for (;;) {
        const int rc = avcodec_receive_packet(FEncoder, FPacket);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw EWriteError(VideoWriteError(FWorkName, FFile));
        // Packets are rescaled, because the muxer may set the stream's time base differently while
        // writing the header.
        av_packet_rescale_ts(FPacket, FEncoder->time_base, FFile->streams[FStreamIndex]->time_base);
        WritePacket(FPacket);
    }
}

// The post-process hook may change the work bitmap before it is written.
void TAVIRecorder::WriteFrame()
{
    if (!FOpen || !FHeaderWritten)
        throw EWriteError(VideoWriteError(FWorkName, FFile));
    if (OnPostProcessEvent)
        OnPostProcessEvent(this, *FWorkBitmap);
    WriteFrameFrom(*FWorkBitmap);
}

void TAVIRecorder::WriteFrameFrom(const TBitmap32& Picture)
{
    if (!FHeaderWritten)
        throw EWriteError(VideoWriteError(FWorkName, FFile));
    if (FEncoder == nullptr) {
        FillDIBBits(Picture);
        // Drops any buffer the previous packet referenced before pointing it at FDIBBits.
        av_packet_unref(FPacket);
        FPacket->data = FDIBBits.data();
        FPacket->size = int(FImageSize);
        FPacket->stream_index = FStreamIndex;
        // Every raw frame is a key frame lasting one tick at frame number pts.
        FPacket->pts = FPacket->dts = FFrameNumber;
        FPacket->duration = 1;
        FPacket->flags = AV_PKT_FLAG_KEY;
        const int rc = av_write_frame(FFile, FPacket);
        // The packet gives up its pointer to FDIBBits, so a later unref or free never touches the
        // vector's memory.
        FPacket->data = nullptr;
        FPacket->size = 0;
        if (rc < 0)
            throw EWriteError(VideoWriteError(FWorkName, FFile));
    } else {
        // The encoder may still hold the last frame's buffer, so it is made writable before it is
        // overwritten.
        if (av_frame_make_writable(FEncoderFrame) < 0)
            throw EWriteError(VideoWriteError(FWorkName, FFile));
        const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(Picture.Bits()), nullptr, nullptr, nullptr};
        // The picture's rows are read as a tight FWidth*4 bytes each.
        const int srcStride[4] = {FWidth * 4, 0, 0, 0};
        sws_scale(FSws, src, srcStride, 0, FHeight, FEncoderFrame->data, FEncoderFrame->linesize);
        FEncoderFrame->pts = FFrameNumber;
        EncodeAndWrite(FEncoderFrame);
    }
    // Counts frames on both routes, giving the next pts.
    ++FFrameNumber;
}

// The libav free calls null their pointers, so release is the same after a partial open. The AVIO
// context's current buffer is freed through pb->buffer.
void TAVIRecorder::ReleaseStreams()
{
    sws_freeContext(FSws);
    FSws = nullptr;
    av_frame_free(&FEncoderFrame);
    av_packet_free(&FPacket);
    avcodec_free_context(&FEncoder);
    if (FFile != nullptr) {
        if (FFile->pb != nullptr) {
            av_freep(&FFile->pb->buffer);
            avio_context_free(&FFile->pb);
        }
        avformat_free_context(FFile);
        FFile = nullptr;
    }
    if (FFd >= 0)
        ::close(FFd);
    // The descriptor is forgotten even when close failed, and clearing FHeaderWritten stops
    // further frame writes.
    FFd = -1;
    FStreamIndex = -1;
    FHeaderWritten = false;
}

void TAVIRecorder::CloseAVIFile(bool DeleteFile)
{
    if (FWorkBitmap && !FOpen)
        throw Exception("Cannot close AVI file. AVI file not created.");
    // Closing with no file open does nothing.
    if (!FOpen)
        return;
    TLangMessage error;
    // The file is finished only when its header was written and it is to be kept.
    const bool finish = FHeaderWritten && !DeleteFile;
    if (finish) {
        try {
            if (FEncoder != nullptr)
                EncodeAndWrite(nullptr);
        } catch (const Exception& e) {
            // An encoder flush that fails is recorded, so the trailer is still attempted.
            error = e.UserMessage();
        }
        // Each later check records its error only when none came before, so the first failure is
        // reported.
        if (av_write_trailer(FFile) < 0 && error.English().empty())
            error = VideoWriteError(FWorkName, FFile);
        avio_flush(FFile->pb);
        // close can report a write failure of its own, which is kept as the error when none came
        // earlier.
        const bool closed = ::close(FFd) == 0;
        const int closeError = closed ? 0 : errno;
        FFd = -1;
        if (FFile->pb->error < 0 && error.English().empty())
            error = VideoWriteError(FWorkName, FFile);
        if (!closed && error.English().empty())
            error = TLangMessage(SCannotWriteFile, "Cannot write file \"%s\". %s", {FWorkName}, TSystemError{closeError});
    }
    // Read before ReleaseStreams nulls FEncoder.
    const bool raw = FEncoder == nullptr;
    ReleaseStreams();
    FWorkBitmap.reset();
    FDIBHeader.clear();
    // Assigning a fresh vector releases the frame buffer's memory, which clear would keep.
    FDIBBits = std::vector<uint8_t>();
    FOpen = false;

    if (finish && error.English().empty() && raw) {
        // Readers tell uncompressed files by a suggested buffer size of one
        // padded frame; the muxer writes a fixed 1 MiB there.
        errno = 0;
        // The avih tag sits at 24, after RIFF (12 bytes), the LIST header (8) and "hdrl" (4). Its
        // body starts at 32, so the suggested buffer size field at body+28 is offset 60.
        const int fd = ::open(FWorkName.c_str(), O_RDWR | O_CLOEXEC);
        uint8_t tag[4], value[4];
        PutLE32(value, FImageSize);
        if (fd < 0 || ::pread(fd, tag, 4, 24) != 4 || !TagIs(tag, "avih") ||
            ::pwrite(fd, value, 4, SuggestedBufferSizeOffset) != 4) {
            const int system = errno;
            error = system != 0 ? TLangMessage(SCannotWriteFile, "Cannot write file \"%s\". %s", {FWorkName},
                                               TSystemError{system})
                                : TLangMessage(SVideoFrameFailed, "Cannot encode the video frame");
        }
        if (fd >= 0)
            ::close(fd);
    }
    // A file that could not be finished is not left looking like a video.
    if (DeleteFile || !error.English().empty())
        glimora::DeleteFile(FWorkName);
    // Thrown only after everything is released, so the recorder is closed either way.
    if (!error.English().empty())
        throw EWriteError(error);
}

// ========================================================= built-in reader

TAVIStreamUtils::TAVIStreamUtils(const std::string& FileName, TBitmap32* Bitmap) : FBitmap(Bitmap)
{
    // A file that cannot be opened throws here, which TAVIToBmp::Open catches. FBitmap is the
    // caller's and receives every frame.
    FFile = std::make_unique<TFileStream>(FileName, fmOpenRead);
    FStream = std::make_unique<TBufferedStream>(FFile.get(), false);
    FFileSize = FStream->Size();
}

TAVIStreamUtils::~TAVIStreamUtils() = default;

bool TAVIStreamUtils::ReadAt(int64_t Position, void* Buffer, int64_t Count)
{
    // Negative positions are refused, as when MoviPosition - 8 falls before the file.
    return Position >= 0 && FStream->Seek(Position, soBeginning) == Position && FStream->Read(Buffer, Count) == Count;
}

int64_t TAVIStreamUtils::FindTag(const char* Tag, int64_t Limit, int64_t Start)
{
    // Block by block, with three bytes of overlap, finds the same first
    // position as trying every byte in turn.
    Limit = std::min(Limit, FFileSize);
    // Returns the first offset from Start up to Limit where Tag's four bytes begin, or -1, leaving
    // the stream there. Each block checks want-3 starts and the next block begins at the first
    // start not checked. A tag across a block edge is whole in the next block: with the first
    // block at 0, starts 0 to 65535 are checked and the next read begins at 65536.
    std::vector<uint8_t> block(65536 + 3);
    for (int64_t at = std::max<int64_t>(Start, 0); at < Limit;) {
        const int64_t want = std::min<int64_t>(int64_t(block.size()), FFileSize - at);
        // Fewer than four bytes cannot hold a tag.
        if (want < 4 || !ReadAt(at, block.data(), want))
            return -1;
        const int64_t starts = std::min<int64_t>(want - 3, Limit - at);
        for (int64_t i = 0; i < starts; ++i)
            if (block[size_t(i)] == uint8_t(Tag[0]) && std::memcmp(block.data() + i, Tag, 4) == 0) {
                FStream->Seek(at + i, soBeginning);
                return at + i;
            }
        at += starts;
    }
    return -1;
}

bool TAVIStreamUtils::Parse()
{
    uint8_t h[48];
    // The chunks are found by searching for their tags rather than by walking. The fields are 8
    // bytes past each tag, at the same body offsets as in THeaderWalk.
    int64_t p = FindTag("avih", FFileSize, 0);
    if (p < 0 || !ReadAt(p, h, 48))
        return false;
    FrameCount = int32_t(LE32(h + 8 + 16));
    const uint32_t streams = LE32(h + 8 + 24);
    FrameChunkSize = LE32(h + 8 + 28);
    Width = int32_t(LE32(h + 8 + 32));
    Height = int32_t(LE32(h + 8 + 36));

    // The stream format is searched for only past the main header bytes just read.
    p = FindTag("strf", FFileSize, p + 48 + 1);
    if (p < 0 || !ReadAt(p, h, 48))
        return false;
    const int32_t biHeight = int32_t(LE32(h + 8 + 8));
    const uint16_t bitCount = LE16(h + 8 + 14);
    const uint32_t compression = LE32(h + 8 + 16);
    // Only a single stream of uncompressed 24-bit pictures is read here; anything else falls to
    // the decoder.
    if (streams != 1 || compression != 0 || bitCount != 24)
        return false;
    // A positive height means rows stored bottom-up, and a negative one top-down.
    FBottomUp = biHeight >= 0;

    // MoviPosition is the offset of the "movi" type, not of its list header.
    MoviPosition = FindTag("movi", FFileSize, p + 48 + 1);
    return MoviPosition >= 0;
}

void TAVIStreamUtils::FindFrameChunks()
{
    // Runs once, on the first GetFrame.
    FChunksFound = true;
    int64_t end = FFileSize;
    uint8_t h[8];
    // When "movi" follows a LIST header, the search ends at the list's end. The size counts from
    // the "movi" type on.
    if (ReadAt(MoviPosition - 8, h, 8) && TagIs(h, "LIST"))
        end = std::min<int64_t>(end, MoviPosition + int64_t(LE32(h + 4)));
    // Frames are "00db" or "00dc" chunks, possibly inside "rec " lists;
    // "JUNK" and anything else is stepped over.
    for (int64_t p = MoviPosition + 4; p + 8 <= end && int64_t(FChunks.size()) < FrameCount;) {
        if (!ReadAt(p, h, 8))
            break;
        const uint32_t size = LE32(h + 4);
        // Lists inside movi, such as "rec ", are entered by skipping their 12-byte header, so
        // their chunks are walked as one flat run.
        if (TagIs(h, "LIST") && size >= 4) {
            p += 12;
            continue;
        }
        // Stream 0 frame chunks; the offset kept is where the pixel data starts.
        if (h[0] == '0' && h[1] == '0' && h[2] == 'd' && (h[3] == 'b' || h[3] == 'c'))
            FChunks.emplace_back(p + 8, size);
        // Chunks are padded to an even size, as in the header walk.
        p += 8 + int64_t(size) + (size & 1);
    }
}

TBitmap32* TAVIStreamUtils::GetFrame(int32_t Index)
{
    // The returned bitmap is the caller's FBitmap, overwritten by each call.
    if (Index < 0 || Index >= FrameCount || FBitmap == nullptr || Width <= 0 || Height <= 0)
        return nullptr;
    if (!FChunksFound)
        FindFrameChunks();
    if (size_t(Index) >= FChunks.size())
        return nullptr;
    const size_t rowBytes = size_t(Width) * 3;
    // Width 5 gives 15 bytes of pixels per row, padded to a 16-byte stride.
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    const size_t bytes = stride * size_t(Height);
    const auto [position, size] = FChunks[size_t(Index)];
    // A chunk too small for a whole padded frame, or one that runs past the file, is refused.
    if (size < bytes || position + int64_t(bytes) > FFileSize)
        return nullptr;
    FRows.resize(bytes);
    if (!ReadAt(position, FRows.data(), int64_t(bytes)))
        return nullptr;
    if (FBitmap->Width() != Width || FBitmap->Height() != Height)
        FBitmap->SetSize(Width, Height);
    for (int32_t r = 0; r < Height; ++r) {
        const uint8_t* s = FRows.data() + size_t(r) * stride;
        TColor32* d = FBitmap->ScanLine(FBottomUp ? Height - 1 - r : r);
        for (int32_t x = 0; x < Width; ++x, s += 3)
            d[x] = 0xFF000000u | TColor32(s[2]) << 16 | TColor32(s[1]) << 8 | s[0];
    }
    return FBitmap;
}

// ================================================================== reader

TAVIToBmp::TAVIToBmp() : FBitmap(std::make_unique<TBitmap32>()) {}

TAVIToBmp::~TAVIToBmp() = default;

bool TAVIToBmp::CheckCodec() const
{
    static const char* const accepted[] = {"H264", "X264", "AVC1", "CRAM"};
    // A zero compression field becomes four zero characters in OpenWithDecoder, which counts as
    // uncompressed and is accepted. The listed names are upper case because Codec is upper-cased
    // there.
    if (Codec == std::string(4, '\0'))
        return true;
    return std::any_of(std::begin(accepted), std::end(accepted), [this](const char* c) { return Codec == c; });
}

void TAVIToBmp::ReportOpenError(const char* Text)
{
    // The text is always kept in ErrorText; a box is shown only when ShowErrors is set.
    ErrorText = Text;
    if (ShowErrors)
        UserPrompts().MessageBox(ErrorText, "", TPromptButtons::Ok, TPromptIcon::Error);
}

void TAVIToBmp::Open(const std::string& FileName, int32_t Mode)
{
    FDecoder.reset();
    FReader.reset();
    FOpenError = {};
    FReaderEnd = TVideoReaderEnd::vreNone;
    // Mode 0 tries the built-in reader first. Anything it refuses, or a file it cannot open, falls
    // through to the decoder, as every other mode does at once.
    if (Mode == 0) {
        try {
            FReader = std::make_unique<TAVIStreamUtils>(FileName, FBitmap.get());
        } catch (const Exception&) {
            FReader.reset();
        }
        if (FReader && FReader->Parse()) {
            // The sizes the header claims must fit in the file before a
            // bitmap is made for them.
            const TAVIStreamUtils& r = *FReader;
            // Width 5 and height 2 give 16 * 2 = 32 bytes a frame. A 1000-byte file then allows
            // 1000 / (8 + 32) = 25 frames, each with an 8-byte chunk header.
            const int64_t frameBytes = int64_t((int64_t(r.Width) * 3 + 3) & ~int64_t(3)) * r.Height;
            if (r.Width > 0 && r.Height > 0 && r.FrameCount >= 0 && frameBytes <= r.FileSize() &&
                int64_t(r.FrameCount) <= r.FileSize() / (8 + frameBytes)) {
                Width = r.Width;
                Height = r.Height;
                FrameCount = r.FrameCount;
                FBitmap->SetSize(Width, Height);
                return;
            }
        }
        FReader.reset();
    }
    OpenWithDecoder(FileName);
}

void TAVIToBmp::OpenWithDecoder(const std::string& FileName)
{
    Codec.clear();
    FrameCount = 0;
    Opened = false;
    FOpenError = {};
    FReaderEnd = TVideoReaderEnd::vreNone;
    FDecoder = std::make_unique<TVideoChild>();
    // OnWait is called during the open, and returning false cancels it.
    const TVideoOpenResult opened = FDecoder->Open(FileName, "avi", 0, OnWait);
    FOpenError = FDecoder->OpenError();
    FReaderEnd = FDecoder->ReaderEnd();
    switch (opened) {
    case TVideoOpenResult::vorOk: break;
    case TVideoOpenResult::vorFileOpen: ReportOpenError(SFileOpen); FDecoder.reset(); return;
    case TVideoOpenResult::vorFileRead: ReportOpenError(SFileRead); FDecoder.reset(); return;
    case TVideoOpenResult::vorMemory: ReportOpenError(SNoMemory); FDecoder.reset(); return;
    case TVideoOpenResult::vorBadFormat: ReportOpenError(SBadFormat); FDecoder.reset(); return;
    // A cancelled open leaves no message and so shows nothing; one ended at a limit reports the
    // reader's message.
    case TVideoOpenResult::vorBeyondFile:
    case TVideoOpenResult::vorStopped:
        // A cancelled open says nothing.
        if (!FOpenError.English().empty())
            ReportOpenError(FOpenError.Text().c_str());
        FDecoder.reset();
        return;
    case TVideoOpenResult::vorNoVideo:
    // A file without video, or without a decoder for it, fails without a message box.
    case TVideoOpenResult::vorNoDecoder: FDecoder.reset(); return;
    }

    // Rate, codec and length as the file states them: the demuxer reduces
    // the time base and guesses lengths.
    TAVIHeaderInfo info;
    bool ok = false;
    int64_t fileSize = 0;
    try {
        TFileStream f(FileName, fmOpenRead);
        fileSize = f.Size();
        ok = ReadAVIHeaderInfo(f, info);
    } catch (const Exception&) {
        ok = false;
    }
    // Every frame takes at least a chunk header.
    if (!ok || int64_t(info.Length) > fileSize / 8) {
        ReportOpenError(SBadFormat);
        FDecoder.reset();
        return;
    }
    Width = FDecoder->Width();
    Height = FDecoder->Height();
    FBitmap->SetSize(Width, Height);
    FrameRate = info.Rate;
    Codec.resize(4);
    // The compression field is unpacked least significant byte first, restoring the FourCC's
    // order: FourCC('C','R','A','M') gives "CRAM".
    for (int i = 0; i < 4; ++i)
        Codec[size_t(i)] = char(info.Compression >> (8 * i));
    Codec = UpperCase(Codec);
    // The pictures the file really holds, counted by the decoder's packet
    // pass: the header's length is only what the writer meant to write.
    FrameCount = FDecoder->FrameCount();
    Opened = true;
}

TBitmap32* TAVIToBmp::GetFrame(int32_t Index)
{
    // The built-in reader, when open, serves every frame, with its own bounds checks.
    if (FReader)
        return FReader->GetFrame(Index);
    if (Index < 0 || Index >= FrameCount || !FDecoder)
        return nullptr;
    // The returned bitmap belongs to this object and is overwritten by the next call.
    return FDecoder->GotoPicture(Index, nullptr) && FDecoder->Convert(*FBitmap) ? FBitmap.get() : nullptr;
}

void TAVIToBmp::SetReadWait(const TVideoWaitHook& Hook)
{
    // Only the decoder route waits through the hook. Each open makes a new decoder, so the hook
    // must be set again after an open.
    if (FDecoder)
        FDecoder->ReadWait = Hook;
}

}  // namespace glimora
