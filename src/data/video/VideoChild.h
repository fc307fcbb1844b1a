// A user's video is opened, probed and decoded in a process of its own, the
// video reader (program/VideoReader.cpp), never in the program's: whatever
// a container makes the video libraries build, unpack or spend is held by
// the reader's limits (address space, CPU time to open, and a clock the
// program keeps for every request), and the reader is ended at them.
// TVideoChild is the program's end: it starts the reader beside the
// program, hands it the file as a descriptor already open, and asks for
// the stream's facts and for pictures, which come back through a memory
// object only the two hold.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/video/VideoDecoder.h"
#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"

namespace glimora {

struct TVideoLimits {
    // The reader's address space: a picture of the largest size the
    // decoder takes in the widest samples the libraries decode to, a few
    // reference pictures of it, and the libraries themselves.
    int64_t AddressBytes = int64_t(1) << 30;
    // CPU time the open may spend without reading further into the file or
    // counting another packet: a long film's open spends what it needs.
    int32_t OpenCpuSeconds = 20;
    // What the program waits for an open to move on (the same steps), and
    // for any one later request.
    int32_t OpenWallMs = 20000;
    int32_t RequestWallMs = 10000;
    // What the reader rests at each step of an open (each read further into
    // the file, each packet counted): none but in tests, which need an open
    // that reads on for longer than its clock however fast the machine is.
    int32_t OpenStepRestMs = 0;
};

// The limits readers started from now on get; tests lower them.
TVideoLimits VideoReaderLimits();
void SetVideoReaderLimits(const TVideoLimits& Limits);

// The reader program: beside this program's own file.
std::string VideoReaderProgram();

// How the reader of the last request ended, when it did.
enum class TVideoReaderEnd { vreNone, vreMemory, vreTime, vreUnexpected, vreCancelled, vreNotStarted };

// Called about every 50 ms while an open waits for the reader; false
// cancels the open, which ends the reader at once.
using TVideoWaitHook = std::function<bool()>;

// How far an open has gone: where in the file the reader reads now (Bytes
// of Total, what the opening line shows) and the packets it has counted.
// Furthest, the furthest it has read, and Packets are its steps: a reader
// that reads again what it has read does not move on.
struct TVideoOpenProgress {
    int64_t Bytes = 0;
    int64_t Total = 0;
    int64_t Packets = 0;
    int64_t Furthest = 0;
};
// While a Wait hook of TVideoChild::Open runs: how far that open has gone,
// for the line that shows it. Empty elsewhere.
TVideoOpenProgress VideoOpenProgress();

class TVideoChild {
public:
    TVideoChild();
    ~TVideoChild();
    TVideoChild(const TVideoChild&) = delete;
    TVideoChild& operator=(const TVideoChild&) = delete;

    // As TVideoDecoder::Open, in a reader started for it. A reader ended at
    // a limit, cancelled by Wait or ended by anyone else makes vorStopped,
    // with OpenError naming the file and the limit (cancelled: no error).
    TVideoOpenResult Open(const std::string& FileName, const std::string& Formats, int ThreadCount = 0,
                          const TVideoWaitHook& Wait = {});
    const TLangMessage& OpenError() const { return FOpenError; }
    TVideoReaderEnd ReaderEnd() const { return FEnd; }
    // Why a reader that opened the file delivers nothing more (ended at a
    // limit or by anyone else), naming the file; empty while it serves.
    const TLangMessage& ReadError() const { return FReadError; }
    void Close();
    bool IsOpen() const { return FOpen; }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t FrameCount() const { return FFrameCount; }
    int64_t StreamFrameCount() const { return FStreamFrameCount; }

    // As TVideoDecoder's; a reader that ended or missed its clock delivers
    // nothing more, and the video stays closed.
    using TPictureVisitor = TVideoDecoder::TPictureVisitor;
    bool GotoPicture(int64_t Index, const TPictureVisitor& Visit);
    int64_t CurrentFrame() const { return FCurrentFrame; }
    bool Convert(TBitmap32& Bitmap);
    bool ConvertSampled(const TRect& Source, TBitmap32& Grid);
    // GotoPicture(Index) and ConvertSampled in one request: false when the
    // picture cannot be delivered; Sampled tells whether Grid was filled.
    bool GotoAndSample(int64_t Index, const TRect& Source, TBitmap32& Grid, bool& Sampled);

    int64_t SeekCount() const { return FSeekCount; }
    int64_t DecodedCount() const { return FDecodedCount; }
    int64_t SampledCount() const { return FSampledCount; }

    // Called about every 50 ms while a request after the open waits for the
    // reader (on the thread that asked); false cancels it, which ends the
    // reader at once, and the video delivers nothing more. Empty: the
    // request waits without it.
    TVideoWaitHook ReadWait;

    // The reader's process; 0 for none (tests end it from outside).
    pid_t ReaderPid() const { return FPid; }

    // A reader process started, not yet given a file.
    struct TStartedReader {
        pid_t Pid = 0;
        int PidFd = -1;
        int Socket = -1;
    };

private:
    struct TReply;
    static TStartedReader StartReader(const TVideoLimits& Limits, int& Error);
    static TStartedReader TakeSpareReader(const TVideoLimits& Limits);
    static void StartSpareReader(const TVideoLimits& Limits);
    void Stop(TVideoReaderEnd End);
    bool Send(uint32_t Kind, std::initializer_list<int64_t> Values, const std::string& Text = {});
    // Waits for the reader's next message up to WallMs; false when it
    // ended, missed the clock or was cancelled (FEnd says which). With
    // Progress (an open), the reader's reports of its steps are taken there
    // and each step forward gives it WallMs again.
    bool Receive(TReply& Reply, int32_t WallMs, const TVideoWaitHook& Wait, TVideoOpenProgress* Progress = nullptr);
    bool AwaitDone(TReply& Reply);
    // Sizes the picture area for Bytes and has the reader map it.
    bool MapArea(int64_t Bytes);
    void TakeCounts(const TReply& Reply);
    void TellEnd(const std::string& FileName);

    // A request after the open failed: say why, once the reader is gone.
    bool Failed();
    TLangMessage FOpenError;
    TLangMessage FReadError;
    TVideoOpenProgress FProgress;
    std::string FFileName;
    TVideoReaderEnd FEnd = TVideoReaderEnd::vreNone;
    TVideoLimits FLimits;
    pid_t FPid = 0;
    int FPidFd = -1;
    int FSocket = -1;
    int FArea = -1;
    // Descriptors the next message hands the reader; -1 for none.
    int FPassFds[2] = {-1, -1};
    void* FAreaView = nullptr;
    int64_t FAreaBytes = 0;
    bool FOpen = false;
    bool FVisiting = false;
    int32_t FWidth = 0, FHeight = 0, FFrameCount = 0;
    int64_t FStreamFrameCount = 0;
    int64_t FCurrentFrame = -1;
    int64_t FSeekCount = 0, FDecodedCount = 0, FSampledCount = 0;
};

}  // namespace glimora
