// Any frame of a video file by number, as a 32-bit picture at the video's own
// size (Bitmap32) or stretched to a target size (TargetBitmap32). AVI files
// whose codec the AVI reader takes are read through it; every other file,
// other AVI files included, through the shared video decoder. Frames of AVI
// files marked "qdv" are stored inverted and are inverted back on reading.
// The file is opened and decoded by the video reader process (VideoChild.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/video/VideoChild.h"
#include "platform/Bitmap32.h"
#include "platform/Objects.h"
#include "platform/SysUtils.h"

namespace glimora {

class TAVIToBmp;

// The decoder libraries' version text.
std::string DecoderVersion();

// Frames decoded from the last group start on, each at its own frame number.
struct TFFFrameCache {
    int32_t KeyIndex = 0;
    // Item i holds frame KeyIndex + i; an empty item a frame not kept.
    std::vector<std::vector<TColor32>> Items;
    size_t Bytes = 0;

    void Clear();
    const std::vector<TColor32>* Find(int64_t Frame) const;
    // Starts a new run at Frame when GroupStart or when Frame does not
    // belong to the current run. Nothing is kept past the memory limit.
    void Store(int64_t Frame, bool GroupStart, const TBitmap32& Picture);
};

class TFFDecode : public TObject {
public:
    TFFDecode();
    ~TFFDecode() override;

    int32_t FrameCount = 0;
    int32_t Position = 0;
    int32_t ScaledPosition = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t TargetWidth = 0;
    int32_t TargetHeight = 0;
    bool Opened = false;
    // Frames of this file are stored inverted.
    bool Inverted = false;
    // Off: GotoFrame keeps no decoded frames (the importers step through a
    // file once and want flat memory).
    bool KeepRawFrames = true;
    // Decoder threads; 0 lets the decoder choose by the picture size.
    int ThreadCount = 0;
    // Called while the video reader opens a file; false cancels the open.
    TVideoWaitHook OnOpenWait;
    // Receives every shown frame at the video's size.
    std::unique_ptr<TBitmap32> Bitmap32;
    // Receives every scaled frame at the target size.
    std::unique_ptr<TBitmap32> TargetBitmap32;
    TFFFrameCache FrameCache;
    TFFFrameCache ScaledCache;

    // FileName is UTF-8, a file of one of the VideoContainers (others are
    // refused). Afterwards Opened, Width, Height and FrameCount describe the
    // file and frame 0 is current.
    bool Open(const std::string& FileName);
    // Why the last Open could not open the file itself; empty when it could
    // or when the open was cancelled.
    const TLangMessage& OpenError() const;
    // How the reader of the last Open ended, when it did.
    TVideoReaderEnd ReaderEnd() const;
    // Why frames can no longer be read from the file opened (its reader
    // was ended at a limit or by anyone else); empty while they can.
    const TLangMessage& ReadError() const;
    void Close();
    // What frame reads wait through from now on (TVideoChild::ReadWait):
    // false ends the reader, and ReaderEnd then says it was cancelled.
    void SetReadWait(const TVideoWaitHook& Hook);
    // Indices outside 0..FrameCount-1 are ignored.
    void GotoFrame(int32_t Index);
    // Draws Source of frame Index onto the whole of Target, as
    // Target.Draw(Target.BoundsRect(), Source, *Bitmap32, Filter) after
    // GotoFrame(Index) would. With KeepRawFrames off and a nearest stretch the
    // decoder converts only the pixels drawn, and Bitmap32 is then left as it
    // was. False, with Target untouched, when the frame cannot be delivered.
    bool DrawFrame(int32_t Index, const TRect& Source, TBitmap32& Target,
                   TStretchFilter Filter = TStretchFilter::sfNearest);
    void GotoScaledFrame(int32_t Index);
    // Ignored unless both are positive.
    void SetTargetSize(int32_t W, int32_t H);
    // True when the last frame asked for could not be delivered: the picture
    // then still shows the frame before it.
    bool AviFrameMissing() const { return FMissing; }
    // The first 88 bytes of the file into Header; true when the 3 bytes at
    // offset 220 are "qdv".
    static bool ReadAviMarker(const std::string& FileName, std::vector<uint8_t>* Header = nullptr);

    bool ReadsThroughAviReader() const { return FAviReader != nullptr; }
    // The process reading the file now; 0 for none.
    pid_t ReaderPid() const;
    // Pictures decoded so far by either route, so a cache hit can be told
    // from a decode.
    int64_t DecodedCount() const;
    // Frames DrawFrame took without converting them whole.
    int64_t SampledCount() const;

private:
    bool ShowAviFrame(int32_t Index);
    // Shows frame 0 after an open, waiting as the open does; false when the
    // reader was ended meanwhile (ReaderEnd and OpenError say why).
    bool ShowFirstFrame();
    // Converts the decoder's picture into Bitmap32, inverted when marked.
    bool RenderPicture();
    // Decodes on to picture Index, rendering every picture on the way (or
    // only Index when RenderAll is off) and handing each rendered one to
    // Keep; true when Index was shown.
    bool DecodeTo(int32_t Index, bool RenderAll, const std::function<void(int64_t Frame, bool GroupStart)>& Keep);
    void InvertPicture(TBitmap32& Picture) const;
    void ScaleToTarget();

    std::unique_ptr<TAVIToBmp> FAviReader;
    std::unique_ptr<TVideoChild> FDecoder;
    TLangMessage FAviError;
    TVideoReaderEnd FAviEnd = TVideoReaderEnd::vreNone;
    int64_t FAviDecoded = 0;
    bool FIsAvi = false;
    bool FMissing = false;
};

}  // namespace glimora
