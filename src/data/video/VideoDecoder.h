// The one place the program decodes video files: libavformat finds the video
// stream, libavcodec decodes it and libswscale turns each picture into a
// 32-bit bitmap. Frames are addressed by number in display order. Opening
// reads every packet once (no decoding) to learn how many pictures the file
// shows and where its key frames are, so frame numbers stay exact with
// B-frames, variable rates and containers that state no length. Reading in
// order never seeks; a jump seeks to the key frame at or before the target
// and decodes forward from there, so it costs at most one group of pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/video/VideoChannel.h"
#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace glimora {

class TFileStream;
struct TStatedWork;
struct TVideoInput;

// The largest picture the decoder takes, in pixels.
inline constexpr int64_t MaxVideoPicturePixels = int64_t(1) << 26;
// The most the video libraries may take in one allocation: one picture of
// that size in the widest samples they decode to (four 16-bit channels), and
// an eighth more for the rows and columns codecs add for alignment. What a
// file states beyond it (a tag, an index, a packet) is refused, not given.
inline constexpr size_t MaxVideoAllocation = size_t(MaxVideoPicturePixels) * 8 / 8 * 9;

// The containers video files are read from: each file name extension the
// file dialogs offer for video, and the demuxers that read it. Nothing else
// is read as outside video, so no demuxer that follows other files (playlists,
// lists of files to join, picture sequences) ever sees one.
struct TVideoContainer {
    const char* Extension;
    const char* Demuxers;
};
std::span<const TVideoContainer> VideoContainers();
// Their extensions as a file dialog filter's patterns: "*.avi;*.wmv;...".
std::string VideoFilePatterns();
// Their demuxers, each once, as TVideoDecoder::Open takes them.
std::string VideoFileFormats();

// Starts the video libraries for this process, once, before the first file
// is read or written: they report only real errors, and none of their
// allocations exceeds MaxVideoAllocation.
void StartVideoLibraries();
// How many streams the libraries refused in this process because a file
// declared more than MaxVideoStreams: they fail such a file as out of
// memory, which it is not.
int64_t VideoStreamCapRefusals();

// Why a file could not be opened; the callers turn it into their own words.
// vorBeyondFile: the file states more than it holds (TStatedWork).
// vorStopped: the reader process was ended (at a limit, cancelled, from
// outside) before it answered; see TVideoChild.
enum class TVideoOpenResult {
    vorOk, vorFileOpen, vorFileRead, vorBadFormat, vorMemory, vorNoVideo, vorNoDecoder, vorBeyondFile, vorStopped
};

// The streams a file may declare; one with more is not opened. Films of
// discs carry dozens of sound and subtitle tracks in many languages beside
// their one picture track; the cap only keeps the probe from opening a
// decoder for each of thousands.
inline constexpr int MaxVideoStreams = 256;

// What the packet pass learnt about the video stream.
struct TVideoFrameTable {
    // True when every packet carried a presentation time: pictures are then
    // matched to frame numbers by time. Otherwise (AVI with B-frames) the
    // decoder's output is counted.
    bool ByTimestamp = false;
    // ByTimestamp: the presentation times in ascending order, one per frame.
    std::vector<int64_t> Times;
    int64_t Count = 0;
    struct TKey {
        // The frame the key picture shows (by timestamp), or its place in
        // decode order when the file has no times: then a group with leading
        // pictures starts later than this says, which the seek corrects.
        int64_t Frame = 0;
        // The timestamp the demuxer's seek compares with.
        int64_t SeekTime = 0;
    };
    // Ascending by Frame; the first is frame 0.
    std::vector<TKey> Keys;
};

class TVideoDecoder {
public:
    TVideoDecoder();
    ~TVideoDecoder();
    TVideoDecoder(const TVideoDecoder&) = delete;
    TVideoDecoder& operator=(const TVideoDecoder&) = delete;

    // FileName is UTF-8, opened as every existing file is (OpenExistingFile).
    // Formats names the demuxers that may read it, ',' between them ("avi",
    // "mov,matroska"); a file no one of them reads is refused (vorBadFormat),
    // and one named alone is used without probing. No demuxer may open
    // another file. What the file states is weighed against its size before
    // the demuxer reads it, and what the demuxer builds and hands out while
    // opening is bounded by it too: more index entries or packets than the
    // file has bytes, more sample bytes than it holds, packets that unpack
    // beyond TUnpackBudget make vorBeyondFile. A track whose blocks are
    // unpacked is read: what that costs is held by the limits of the process
    // that runs the decoder (VideoChild.h), never the program's own. ThreadCount 0 lets the decoder choose by the picture size.
    TVideoOpenResult Open(const std::string& FileName, const std::string& Formats, int ThreadCount = 0);
    // The same for a file already open as Fd, which stays the caller's and
    // open while the decoder is.
    TVideoOpenResult OpenHandle(int Fd, const std::string& Formats, int ThreadCount = 0);
    // Why the last Open could not open the file itself (vorFileOpen) or
    // refused what it states (vorBeyondFile), in the user's words; empty
    // otherwise.
    const TLangMessage& OpenError() const { return FOpenError; }
    // Why the last open refused the file for what it states; None otherwise.
    TVideoRefusal Refusal() const { return FRefusal; }
    void Close();
    bool IsOpen() const { return FFormat != nullptr; }

    // Called while an open reads, each time the demuxers read further into
    // the file or the packet pass counts another packet: how far they read,
    // where they read now, and the packets counted. A long film takes a
    // long time to open; this says that it moves on, and where: a file
    // whose index lies at its end is read that far first, then from its
    // start again.
    using TOpenProgress = std::function<void(int64_t Reached, int64_t At, int64_t Packets)>;
    TOpenProgress OnOpenProgress;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // The number of pictures the file shows, from the packet pass.
    int32_t FrameCount() const;
    // The demuxer's own frame count; 0 when it does not know.
    int64_t StreamFrameCount() const;
    const TVideoFrameTable& Table() const { return FTable; }

    // Decodes frame Index into Bitmap, which takes the video's size. False
    // when there is no such frame or it cannot be decoded; Bitmap is then
    // left as it was.
    bool DecodeFrame(int64_t Index, TBitmap32& Bitmap);

    // Called for every picture decoded on the way to a target, in display
    // order: its frame number and whether a new group starts with it.
    using TPictureVisitor = std::function<void(int64_t Frame, bool GroupStart)>;
    // Brings the decoder to picture Index, calling Visit for each picture
    // decoded on the way (Convert may be called from it). True when picture
    // Index is held afterwards; false when the file cannot deliver it.
    bool GotoPicture(int64_t Index, const TPictureVisitor& Visit);
    // The frame number of the picture held; -1 for none.
    int64_t CurrentFrame() const { return FCurrentFrame; }
    // Converts the picture held into Bitmap (blue, green, red, alpha 255).
    bool Convert(TBitmap32& Bitmap);
    // The same into Width() x Height() pixels at Pixels, rows one after another.
    bool ConvertInto(TColor32* Pixels);
    // Fills Grid with what Grid.Draw(Grid.BoundsRect(), Source, picture)
    // gives from Convert's picture (nearest neighbour), converting only the
    // pixels that stretch takes. False, with Grid untouched, where the
    // picture's form gives no such shortcut: the caller converts it whole.
    bool ConvertSampled(const TRect& Source, TBitmap32& Grid);

    // What the reading cost so far, so callers and tests can see that
    // reading in order never seeks.
    int64_t SeekCount() const { return FSeekCount; }
    int64_t DecodedCount() const { return FDecodedCount; }
    int64_t SampledCount() const { return FSampledCount; }

private:
    // A conversion context and the colour description it was set up with.
    struct TColourConverter {
        SwsContext* Sws = nullptr;
        int SrcW = 0, SrcH = 0, DstW = 0, DstH = 0;
        int Format = -1;
        int Space = -1;
        int FullRange = -1;
    };
    // Readies C for SrcW x SrcH pictures of the held picture's form into
    // DstW x DstH BGRA; false when the library refuses.
    bool PrepareConverter(TColourConverter& C, int SrcW, int SrcH, int DstW, int DstH);
    static void FreeConverter(TColourConverter& C);
    // vorBeyondFile, with the reason in FOpenError, unless Work fits the file.
    TVideoOpenResult RefuseBeyondFile(const TStatedWork& Work);
    TVideoOpenResult OpenOn(int Fd, const std::string& Formats, int ThreadCount);
    // The packet pass; it ends, refusing the file, once the packets are more
    // than the file holds.
    TVideoOpenResult ScanVideoFile();
    void TellProgress();
    size_t KeyIndexAtOrBefore(int64_t Index) const;
    bool SeekToKey(size_t Key);
    // Decodes the next picture in display order into FFrame; false at the end.
    bool DecodeNext();
    int64_t FrameOfPicture();

    std::unique_ptr<TFileStream> FFile;
    int64_t FFileBytes = 0;
    // What the demuxer reads: the file as the check saw it.
    std::unique_ptr<TVideoInput> FInput;
    AVIOContext* FIO = nullptr;
    TLangMessage FOpenError;
    TVideoRefusal FRefusal = TVideoRefusal::None;
    int64_t FPacketsScanned = 0;
    AVFormatContext* FFormat = nullptr;
    AVCodecContext* FCodec = nullptr;
    AVFrame* FFrame = nullptr;
    // The converted picture, padded as libswscale needs it.
    AVFrame* FPicture = nullptr;
    AVPacket* FPacket = nullptr;
    TColourConverter FWhole;
    // ConvertSampled: the sampled pixels as a small picture of the held
    // picture's form, its conversion, and the converter between them.
    AVFrame* FSamples = nullptr;
    AVFrame* FSampleColours = nullptr;
    TColourConverter FSampleConverter;
    int FStream = -1;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TVideoFrameTable FTable;
    // Counting files: decoder time minus frame number, learnt from the first
    // picture of the file; INT64_MIN until known.
    int64_t FCountOffset;
    // The key the last seek went to; its frame anchors a picture without time.
    size_t FSeekKey = 0;
    bool FAfterSeek = false;
    // The stream stands where the packet pass left it: any read needs a seek.
    bool FNeedSeek = true;
    int64_t FCurrentFrame = -1;
    bool FDraining = false;
    bool FAtEnd = false;
    int64_t FSeekCount = 0;
    int64_t FDecodedCount = 0;
    int64_t FSampledCount = 0;
};

}  // namespace glimora
