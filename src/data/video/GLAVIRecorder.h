// AVI video: TAVIRecorder writes a file frame by frame through libavformat's
// AVI muxer; TAVIToBmp decodes any frame of a file by number, through the
// video reader process (VideoChild.h) or, for plain uncompressed files, through its own
// small RIFF reader TAVIStreamUtils.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/frames/StreamDecorators.h"
#include "data/video/VideoChild.h"
#include "data/video/VideoDecoder.h"
#include "platform/Bitmap32.h"
#include "platform/Classes.h"
#include "platform/Objects.h"

namespace glimora {

class TFrameData;

enum TAVICompressor : uint8_t { acDefault, acShowDialog, acDivX, acNoCompress, acXVID, acH264 };
enum TAVISizeRestriction : uint8_t { srNoRestriction, srForceBlock2x2, srForceBlock4x4, srForceBlock8x8 };
enum TAVIImageRetrievalMode : uint8_t { irmSnapShot, irmRenderToBitmap, irmBitBlt };

class TAVIRecorder;
using TAVIRecorderPostProcessEvent = std::function<void(TAVIRecorder* Sender, TBitmap32& Frame)>;

// What the headers of an AVI file say about its first video stream, read by
// a walk over the RIFF chunks up to the "movi" list that never leaves the
// enclosing chunk or the file.
struct TAVIHeaderInfo {
    // Main header ("avih").
    uint32_t TotalFrames = 0;
    uint32_t Streams = 0;
    uint32_t SuggestedBufferSize = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    // The first video stream's header ("strh").
    uint32_t Scale = 0;
    uint32_t Rate = 0;
    uint32_t Length = 0;
    // Its bitmap header ("strf").
    int32_t BitmapWidth = 0;
    int32_t BitmapHeight = 0;
    uint16_t BitCount = 0;
    uint32_t Compression = 0;
};

// False when the stream is no RIFF AVI or holds no main header and no video
// stream with both headers before its frames.
bool ReadAVIHeaderInfo(TStream& Stream, TAVIHeaderInfo& Info);

// A recorder writes one file at a time: CreateAVIFile, AddFrameFromBitmap
// for every frame, CloseAVIFile. Width and Height are frozen while a file is
// open. Failures raise Exception with the recorder's messages.
class TAVIRecorder : public TObject {
public:
    explicit TAVIRecorder(TObject* Owner = nullptr);
    // An unfinished recording is deleted.
    ~TAVIRecorder() override;

    uint8_t FPS = 25;
    // Empty: CreateAVIFile asks for a name.
    std::string Filename;
    TAVICompressor Compressor = acNoCompress;
    TAVIImageRetrievalMode ImageRetrievalMode = irmBitBlt;
    TAVIRecorderPostProcessEvent OnPostProcessEvent;
    // Whether CreateAVIFile asks before it replaces the file Filename names;
    // off where the user was asked about that name already.
    bool AskReplace = true;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetWidth(int32_t Value);
    void SetHeight(int32_t Value);
    TAVISizeRestriction SizeRestriction() const { return FSizeRestriction; }
    void SetSizeRestriction(TAVISizeRestriction Value);

    // False when no name was chosen or the user would not overwrite. After a
    // failure past choosing the name the file counts as open, so closing or
    // destroying the recorder removes it. Reserved is kept and not used.
    bool CreateAVIFile(int32_t Reserved = 0);
    // Stretches Graphic (nearest neighbour) over the whole frame and writes it.
    void AddFrameFromBitmap(const TBitmap32& Graphic);
    // Writes the work bitmap as the next frame.
    virtual void WriteFrame();
    // Hands every frame the encoder still holds to the file, finishes it, and
    // deletes it when DeleteFile is set.
    void CloseAVIFile(bool DeleteFile = false);

    bool IsOpen() const { return FOpen; }
    int32_t FrameNumber() const { return FFrameNumber; }
    // The last frame stretched into the recorder's own bitmap; a picture of
    // the frame's size goes out without it unless OnPostProcessEvent is set.
    TBitmap32* WorkBitmap() const { return FWorkBitmap.get(); }

protected:
    // The libavcodec encoder behind a compressor; empty for none.
    virtual std::string EncoderName(TAVICompressor Value) const;

private:
    void OpenStreams();
    void OpenEncoder(AVCodecContext*& Encoder);
    void ReleaseStreams();
    void WritePacket(AVPacket* Packet);
    void EncodeAndWrite(AVFrame* Frame);
    void WriteFrameFrom(const TBitmap32& Picture);
    void FillDIBBits(const TBitmap32& Picture);
    int32_t RoundToBlock(int32_t Value) const;

    int32_t FWidth = 320;
    int32_t FHeight = 200;
    TAVISizeRestriction FSizeRestriction = srNoRestriction;
    std::unique_ptr<TBitmap32> FWorkBitmap;
    int32_t FFrameNumber = 0;
    bool FOpen = false;
    bool FHeaderWritten = false;
    int32_t FReserved = 0;
    std::string FWorkName;
    // The 40-byte bitmap header of the frames and their bottom-up rows.
    std::vector<uint8_t> FDIBHeader;
    std::vector<uint8_t> FDIBBits;
    uint32_t FImageSize = 0;

    AVFormatContext* FFile = nullptr;
    int FFd = -1;
    AVCodecContext* FEncoder = nullptr;
    AVFrame* FEncoderFrame = nullptr;
    AVPacket* FPacket = nullptr;
    SwsContext* FSws = nullptr;
    int FStreamIndex = -1;
};

// The built-in reader of plain AVI files: one uncompressed 24-bit stream.
class TAVIStreamUtils : public TObject {
public:
    // Bitmap is filled by GetFrame and stays the caller's. Raises EFOpenError
    // when the file cannot be opened.
    TAVIStreamUtils(const std::string& FileName, TBitmap32* Bitmap);
    ~TAVIStreamUtils() override;

    int32_t FrameCount = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    // The main header's suggested buffer size.
    uint32_t FrameChunkSize = 0;
    int64_t MoviPosition = -1;

    // True for a file with one stream of uncompressed 24-bit frames.
    bool Parse();
    // The position of Tag at or after Start and below Limit; -1 when absent.
    int64_t FindTag(const char* Tag, int64_t Limit, int64_t Start);
    // The bitmap holding frame Index; nullptr when there is none.
    TBitmap32* GetFrame(int32_t Index);
    int64_t FileSize() const { return FFileSize; }

private:
    bool ReadAt(int64_t Position, void* Buffer, int64_t Count);
    void FindFrameChunks();

    std::unique_ptr<TFileStream> FFile;
    std::unique_ptr<TBufferedStream> FStream;
    TBitmap32* FBitmap;
    int64_t FFileSize = 0;
    // Rows are stored bottom-up unless the bitmap header's height is negative.
    bool FBottomUp = true;
    bool FChunksFound = false;
    // Position and size of each frame's data in the "movi" list.
    std::vector<std::pair<int64_t, uint32_t>> FChunks;
    std::vector<uint8_t> FRows;
};

// Decodes the frames of an AVI file. Open never raises: callers test
// FrameCount, Opened or CheckCodec.
class TAVIToBmp : public TObject {
public:
    TAVIToBmp();
    ~TAVIToBmp() override;

    std::string ErrorText;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t FrameCount = 0;
    // The stream's compression code, four upper-case characters; four NULs
    // for uncompressed frames.
    std::string Codec;
    // The stream header's rate field.
    uint32_t FrameRate = 0;
    bool Opened = false;
    bool ShowErrors = true;
    // Called while the video reader opens the file; false cancels (VideoChild.h).
    TVideoWaitHook OnWait;

    // Mode 0 tries the built-in reader first; other modes use the decoder only.
    void Open(const std::string& FileName, int32_t Mode);
    // The work bitmap holding frame Index (still ours); nullptr when there is none.
    TBitmap32* GetFrame(int32_t Index);
    // True for the codecs the video import takes through this reader.
    bool CheckCodec() const;

    TAVIStreamUtils* BuiltInReader() const { return FReader.get(); }
    const TVideoChild* Decoder() const { return FDecoder.get(); }
    // What a frame read waits through, as TVideoChild::ReadWait.
    void SetReadWait(const TVideoWaitHook& Hook);
    // Why the last open failed, in the user's words; empty when it did not.
    const TLangMessage& OpenError() const { return FOpenError; }
    // How the video reader of the last open ended, when it did.
    TVideoReaderEnd ReaderEnd() const { return FReaderEnd; }

private:
    void OpenWithDecoder(const std::string& FileName);
    void ReportOpenError(const char* Text);

    std::unique_ptr<TBitmap32> FBitmap;
    std::unique_ptr<TVideoChild> FDecoder;
    std::unique_ptr<TAVIStreamUtils> FReader;
    TLangMessage FOpenError;
    TVideoReaderEnd FReaderEnd = TVideoReaderEnd::vreNone;
};

}  // namespace glimora
