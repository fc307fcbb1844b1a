#include "data/video/VideoChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "data/video/VideoChannel.h"
#include "platform/Classes.h"
#include "platform/MessageStrings.h"
#include "platform/Processes.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

std::mutex& LimitsLock()
{
    static std::mutex lock;
    return lock;
}

TVideoLimits& Limits()
{
    static TVideoLimits limits;
    return limits;
}

constexpr int32_t WaitSliceMs = 50;
// How long a reader started ahead may take to answer before a fresh one is
// started instead.
constexpr int SpareAnswerMs = 500;

int PidFdOpen(pid_t Pid) { return int(::syscall(SYS_pidfd_open, Pid, 0u)); }

// A descriptor of ours at or above 10, closed in any program we start.
int HighCopy(int Fd) { return ::fcntl(Fd, F_DUPFD_CLOEXEC, 10); }

// The open whose Wait hook this thread runs now.
thread_local const TVideoOpenProgress* WaitingOpen = nullptr;

}  // namespace

TVideoOpenProgress VideoOpenProgress() { return WaitingOpen != nullptr ? *WaitingOpen : TVideoOpenProgress{}; }

TVideoLimits VideoReaderLimits()
{
    std::lock_guard guard(LimitsLock());
    return Limits();
}

void SetVideoReaderLimits(const TVideoLimits& Value)
{
    std::lock_guard guard(LimitsLock());
    Limits() = Value;
}

std::string VideoReaderProgram() { return ProgramDir() + "glimora-videoreader"; }

namespace {

// A reader started with nothing to read yet: its channel, and the limits
// it was started with.
struct TSpare {
    TVideoChild::TStartedReader Reader;
    TVideoLimits Limits;
    // The process that started it: a forked copy of ours never takes it.
    pid_t Owner = 0;
};

std::mutex& SpareLock()
{
    static std::mutex lock;
    return lock;
}

TSpare& Spare()
{
    static TSpare spare;
    return spare;
}

bool SameLimits(const TVideoLimits& A, const TVideoLimits& B)
{
    return A.AddressBytes == B.AddressBytes && A.OpenCpuSeconds == B.OpenCpuSeconds;
}

void EndReader(TVideoChild::TStartedReader& R)
{
    if (R.Socket >= 0)
        ::close(R.Socket);
    if (R.PidFd >= 0) {
        ::syscall(SYS_pidfd_send_signal, R.PidFd, SIGKILL, nullptr, 0u);
        siginfo_t info{};
        while (::waitid(P_PIDFD, id_t(R.PidFd), &info, WEXITED) != 0 && errno == EINTR) {
        }
        ::close(R.PidFd);
    }
    R = {};
}

}  // namespace

TVideoChild::TStartedReader TVideoChild::StartReader(const TVideoLimits& Limits, int& Error)
{
    TStartedReader r;
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        Error = errno;
        return r;
    }
    r.Socket = HighCopy(pair[0]);
    const int channel = HighCopy(pair[1]);
    ::close(pair[0]);
    ::close(pair[1]);
    if (r.Socket < 0 || channel < 0) {
        Error = EMFILE;
        if (channel >= 0)
            ::close(channel);
        EndReader(r);
        return r;
    }
    const std::string program = VideoReaderProgram();
    const std::string bytes = std::to_string(Limits.AddressBytes);
    const std::string seconds = std::to_string(std::max(Limits.OpenCpuSeconds, 1));
    // The reader gets its channel and the standard descriptors, then the
    // film and the picture area through the channel, and nothing else.
    const pid_t pid = StartChild(program, {"glimora-videoreader", bytes, seconds}, {}, false, {{channel, VideoChannelFd}});
    const int error = errno;
    ::close(channel);
    if (pid < 0) {
        Error = error;
        EndReader(r);
        return r;
    }
    r.PidFd = PidFdOpen(pid);
    if (r.PidFd < 0) {
        // Without a handle that outlives the pid, the reader is not ours to hold.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        Error = errno;
        EndReader(r);
        return r;
    }
    r.Pid = pid;
    return r;
}

TVideoChild::TStartedReader TVideoChild::TakeSpareReader(const TVideoLimits& Limits)
{
    std::lock_guard guard(SpareLock());
    TSpare& s = Spare();
    TStartedReader r;
    if (s.Reader.Pid <= 0 || s.Owner != ::getpid())
        return r;
    pollfd gone{s.Reader.PidFd, POLLIN, 0};
    if (!SameLimits(s.Limits, Limits) || ::poll(&gone, 1, 0) != 0) {
        // Ended meanwhile (by anyone), or started for other limits.
        EndReader(s.Reader);
        return r;
    }
    r = s.Reader;
    s.Reader = {};
    // Ended by anyone a moment ago, it may not be known as ended yet: a
    // reader that answers is alive, and one that does not is not the
    // open's to wait for.
    TVideoMessage ping;
    ping.Kind = uint32_t(TVideoRequest::Resume);
    TVideoMessage pong;
    pollfd answer{r.Socket, POLLIN, 0};
    ssize_t n = -1;
    if (::send(r.Socket, &ping, sizeof ping, MSG_NOSIGNAL) == ssize_t(sizeof ping)) {
        int rc;
        do
            rc = ::poll(&answer, 1, SpareAnswerMs);
        while (rc < 0 && errno == EINTR);
        if (rc > 0)
            do
                n = ::recv(r.Socket, &pong, sizeof pong, MSG_DONTWAIT);
            while (n < 0 && errno == EINTR);
    }
    if (n != ssize_t(sizeof pong) || pong.Kind != uint32_t(TVideoReply::Done)) {
        EndReader(r);
        return {};
    }
    return r;
}

void TVideoChild::StartSpareReader(const TVideoLimits& Limits)
{
    std::lock_guard guard(SpareLock());
    TSpare& s = Spare();
    if (s.Owner != ::getpid()) {
        // A forked copy holds the starter's spare: not its to end.
        s.Reader = {};
        s.Owner = ::getpid();
    }
    if (s.Reader.Pid > 0)
        return;
    int error = 0;
    s.Reader = StartReader(Limits, error);
    s.Limits = Limits;
}

struct TVideoChild::TReply {
    TVideoMessage M;
};

TVideoChild::TVideoChild() = default;

TVideoChild::~TVideoChild() { Close(); }

void TVideoChild::Close()
{
    Stop(TVideoReaderEnd::vreNone);
    FOpen = false;
    FWidth = FHeight = FFrameCount = 0;
    FStreamFrameCount = 0;
    FCurrentFrame = -1;
}

void TVideoChild::Stop(TVideoReaderEnd End)
{
    if (End != TVideoReaderEnd::vreNone && FEnd == TVideoReaderEnd::vreNone)
        FEnd = End;
    if (FAreaView != nullptr)
        ::munmap(FAreaView, size_t(FAreaBytes));
    FAreaView = nullptr;
    FAreaBytes = 0;
    for (int* fd : {&FSocket, &FArea})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    if (FPidFd >= 0) {
        // Ended at once, whatever it does; reaped before the descriptor goes,
        // so its pid is never someone else's while we hold it.
        ::syscall(SYS_pidfd_send_signal, FPidFd, SIGKILL, nullptr, 0u);
        siginfo_t info{};
        while (::waitid(P_PIDFD, id_t(FPidFd), &info, WEXITED) != 0 && errno == EINTR) {
        }
        ::close(FPidFd);
        FPidFd = -1;
    }
    FPid = 0;
    FOpen = false;
}

TVideoOpenResult TVideoChild::Open(const std::string& FileName, const std::string& Formats, int ThreadCount,
                                   const TVideoWaitHook& Wait)
{
    Close();
    FOpenError = {};
    FReadError = {};
    FFileName = FileName;
    FEnd = TVideoReaderEnd::vreNone;
    FSeekCount = FDecodedCount = FSampledCount = 0;
    if (Formats.empty() || Formats.size() > MaxVideoFormatsText)
        return TVideoOpenResult::vorBadFormat;
    // The file is opened here, as every existing file is, and the reader
    // reads the descriptor: never the name, never another file.
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(FileName, fmOpenRead);
    } catch (const EFOpenError& e) {
        FOpenError = e.UserMessage();
        return TVideoOpenResult::vorFileOpen;
    }
    FLimits = VideoReaderLimits();
    const int area = int(::syscall(SYS_memfd_create, "glimora-video-frames", unsigned(MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    FArea = area >= 0 ? HighCopy(area) : -1;
    if (area >= 0)
        ::close(area);
    if (FArea < 0) {
        Stop(TVideoReaderEnd::vreNotStarted);
        return TVideoOpenResult::vorMemory;
    }
    // A reader started ahead has its libraries loaded already: the open
    // does not wait for that.
    TStartedReader reader = TakeSpareReader(FLimits);
    int startError = 0;
    if (reader.Pid <= 0)
        reader = StartReader(FLimits, startError);
    if (reader.Pid <= 0) {
        Stop(TVideoReaderEnd::vreNotStarted);
        FOpenError = TLangMessage(SCannotStartProgram, "Cannot start \"%s\". %s", {VideoReaderProgram()},
                                  TSystemError{startError != 0 ? startError : ENOMEM});
        return TVideoOpenResult::vorStopped;
    }
    FPid = reader.Pid;
    FPidFd = reader.PidFd;
    FSocket = reader.Socket;
    StartSpareReader(FLimits);
    // The file and the picture area go to the reader with the request,
    // as descriptors only it receives.
    FPassFds[0] = file->Handle();
    FPassFds[1] = FArea;
    FProgress = {0, file->Size()};

    TReply reply;
    const bool sent = Send(uint32_t(TVideoRequest::Open), {ThreadCount, FLimits.OpenStepRestMs}, Formats);
    FPassFds[0] = FPassFds[1] = -1;
    file.reset();
    if (!sent ||
        !Receive(reply, FLimits.OpenWallMs, Wait, &FProgress) || reply.M.Kind != uint32_t(TVideoReply::Opened)) {
        if (FEnd == TVideoReaderEnd::vreNone)
            Stop(TVideoReaderEnd::vreUnexpected);
        TellEnd(FileName);
        return TVideoOpenResult::vorStopped;
    }
    // Only a result the program knows is taken: anything else is a reader
    // that no longer follows the channel.
    if (reply.M.V[0] < int64_t(TVideoOpenResult::vorOk) || reply.M.V[0] >= int64_t(TVideoOpenResult::vorStopped)) {
        Stop(TVideoReaderEnd::vreUnexpected);
        TellEnd(FileName);
        return TVideoOpenResult::vorStopped;
    }
    const auto result = TVideoOpenResult(reply.M.V[0]);
    if (result != TVideoOpenResult::vorOk) {
        Stop(TVideoReaderEnd::vreNone);
        if (result == TVideoOpenResult::vorMemory) {
            // The libraries asked for more than the reader may have.
            FEnd = TVideoReaderEnd::vreMemory;
            TellEnd(FileName);
            return TVideoOpenResult::vorStopped;
        }
        if (reply.M.V[5] == int64_t(TVideoRefusal::StatesTooMuch))
            FOpenError = TLangMessage(SVideoStatesTooMuch, "The video file states far more than its size can hold");
        else if (reply.M.V[5] == int64_t(TVideoRefusal::TooManyTracks))
            FOpenError = TLangMessage(SVideoTooManyTracks, "The video file holds more than %d tracks",
                                      {int32_t(MaxVideoStreams)});
        return result;
    }
    // Each size is bounded before the two are multiplied: whatever the
    // reader says, no product here wraps.
    const int64_t w = reply.M.V[1], h = reply.M.V[2];
    if (w <= 0 || h <= 0 || w > MaxVideoPicturePixels || h > MaxVideoPicturePixels || w * h > MaxVideoPicturePixels ||
        reply.M.V[3] < 0) {
        Stop(TVideoReaderEnd::vreNone);
        return TVideoOpenResult::vorBadFormat;
    }
    FWidth = int32_t(w);
    FHeight = int32_t(h);
    FFrameCount = int32_t(std::min<int64_t>(reply.M.V[3], INT32_MAX));
    FStreamFrameCount = std::max<int64_t>(reply.M.V[4], 0);
    if (!MapArea(w * h * 4)) {
        if (FEnd == TVideoReaderEnd::vreNone)
            Stop(TVideoReaderEnd::vreUnexpected);
        TellEnd(FileName);
        return TVideoOpenResult::vorStopped;
    }
    FOpen = true;
    return TVideoOpenResult::vorOk;
}

void TVideoChild::TellEnd(const std::string& FileName)
{
    switch (FEnd) {
    case TVideoReaderEnd::vreMemory:
        FOpenError = TLangMessage(SVideoNeedsMemory, "The video file \"%s\" needs more than %d MB to open",
                                  {FileName, int32_t(FLimits.AddressBytes >> 20)});
        break;
    case TVideoReaderEnd::vreTime:
        FOpenError = TLangMessage(SVideoOpenTimeOut, "Opening the video file \"%s\" made no progress for %d s",
                                  {FileName, int32_t((FLimits.OpenWallMs + 999) / 1000)});
        break;
    case TVideoReaderEnd::vreUnexpected:
        FOpenError = TLangMessage(SVideoReaderEnded, "The program reading the video file \"%s\" ended unexpectedly",
                                  {FileName});
        break;
    case TVideoReaderEnd::vreNotStarted:
        if (FOpenError.English().empty())
            FOpenError = TLangMessage(SCannotStartProgram, "Cannot start \"%s\". %s", {VideoReaderProgram()},
                                      TSystemError{ENOENT});
        break;
    case TVideoReaderEnd::vreCancelled:
    case TVideoReaderEnd::vreNone: break;
    }
}

bool TVideoChild::Failed()
{
    if (FSocket >= 0 || FReadError.English().size() > 0)
        return false;
    switch (FEnd) {
    case TVideoReaderEnd::vreMemory:
        FReadError = TLangMessage(SVideoReadNeedsMemory, "Reading the video file \"%s\" needs more than %d MB",
                                  {FFileName, int32_t(FLimits.AddressBytes >> 20)});
        break;
    case TVideoReaderEnd::vreTime:
        FReadError = TLangMessage(SVideoFrameTimeOut, "A frame of the video file \"%s\" was not read within %d s",
                                  {FFileName, int32_t((FLimits.RequestWallMs + 999) / 1000)});
        break;
    case TVideoReaderEnd::vreUnexpected:
        FReadError = TLangMessage(SVideoReaderEnded, "The program reading the video file \"%s\" ended unexpectedly",
                                  {FFileName});
        break;
    default: break;
    }
    return false;
}

bool TVideoChild::MapArea(int64_t Bytes)
{
    // Sized here, then sealed: the reader can neither shrink the area under
    // our view nor grow it.
    // The reader holds the area already: the size is checked once sealed,
    // so a view never reaches past its end (which would fault here).
    struct stat sealed {};
    if (::ftruncate(FArea, Bytes) != 0 ||
        ::fcntl(FArea, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        Stop(TVideoReaderEnd::vreMemory);
        return false;
    }
    if (::fstat(FArea, &sealed) != 0 || sealed.st_size != Bytes) {
        Stop(TVideoReaderEnd::vreUnexpected);
        return false;
    }
    void* view = ::mmap(nullptr, size_t(Bytes), PROT_READ, MAP_SHARED, FArea, 0);
    if (view == MAP_FAILED) {
        Stop(TVideoReaderEnd::vreMemory);
        return false;
    }
    FAreaView = view;
    FAreaBytes = Bytes;
    TReply reply;
    if (!Send(uint32_t(TVideoRequest::Map), {Bytes}) || !AwaitDone(reply))
        return false;
    if (reply.M.V[0] == 0) {
        Stop(TVideoReaderEnd::vreMemory);
        return false;
    }
    return true;
}

bool TVideoChild::Send(uint32_t Kind, std::initializer_list<int64_t> Values, const std::string& Text)
{
    if (FSocket < 0)
        return false;
    std::vector<char> buffer(sizeof(TVideoMessage) + Text.size());
    TVideoMessage m;
    m.Kind = Kind;
    size_t i = 0;
    for (int64_t v : Values)
        m.V[i++] = v;
    std::memcpy(buffer.data(), &m, sizeof m);
    std::memcpy(buffer.data() + sizeof m, Text.data(), Text.size());
    iovec io{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
    if (FPassFds[0] >= 0 && FPassFds[1] >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * 2);
        std::memcpy(CMSG_DATA(c), FPassFds, sizeof(int) * 2);
    }
    ssize_t n;
    do
        n = ::sendmsg(FSocket, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(buffer.size())) {
        Stop(TVideoReaderEnd::vreUnexpected);
        return false;
    }
    return true;
}

bool TVideoChild::Receive(TReply& Reply, int32_t WallMs, const TVideoWaitHook& Wait, TVideoOpenProgress* Progress)
{
    if (FSocket < 0)
        return false;
    const auto clock = std::chrono::milliseconds(std::max(WallMs, 1));
    auto deadline = std::chrono::steady_clock::now() + clock;
    // The hook may ask how far the open is.
    struct TWaiting {
        const TVideoOpenProgress* Before = WaitingOpen;
        TWaiting(const TVideoOpenProgress* Now) { WaitingOpen = Now != nullptr ? Now : Before; }
        ~TWaiting() { WaitingOpen = Before; }
    } waiting(Progress);
    auto waited = std::chrono::steady_clock::now();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p[2] = {{FSocket, POLLIN, 0}, {FPidFd, POLLIN, 0}};
        const int slice = int(std::clamp<int64_t>(left.count(), 0, Wait ? WaitSliceMs : WallMs));
        const int rc = ::poll(p, 2, slice);
        bool hungUp = false;
        if (rc > 0 && (p[0].revents & POLLIN) != 0) {
            ssize_t n;
            do
                n = ::recv(FSocket, &Reply.M, sizeof Reply.M, MSG_DONTWAIT);
            while (n < 0 && errno == EINTR);
            if (n == ssize_t(sizeof Reply.M) && Progress != nullptr && Reply.M.Kind == uint32_t(TVideoReply::Progress)) {
                // Only a step forward starts the clock again: a reader
                // that repeats itself, or reads the same bytes over, is
                // not moving. Nothing counts past the file's end.
                const int64_t reached = std::clamp<int64_t>(Reply.M.V[0], 0, Progress->Total);
                const int64_t packets = std::max<int64_t>(Reply.M.V[1], 0);
                Progress->Bytes = std::clamp<int64_t>(Reply.M.V[2], 0, Progress->Total);
                const bool moved = reached > Progress->Furthest || packets > Progress->Packets;
                if (moved) {
                    Progress->Furthest = std::max(Progress->Furthest, reached);
                    Progress->Packets = std::max(Progress->Packets, packets);
                    deadline = std::chrono::steady_clock::now() + clock;
                } else if (std::chrono::steady_clock::now() >= deadline) {
                    Stop(TVideoReaderEnd::vreTime);
                    return false;
                }
                // The hook hears each step (the line shows it), and reports
                // coming fast do not keep the window from its turn.
                if (Wait && (moved || std::chrono::steady_clock::now() - waited >= std::chrono::milliseconds(WaitSliceMs))) {
                    waited = std::chrono::steady_clock::now();
                    if (!Wait()) {
                        Stop(TVideoReaderEnd::vreCancelled);
                        return false;
                    }
                }
                continue;
            }
            if (n == ssize_t(sizeof Reply.M))
                return true;
            if (n < 0 && errno == EAGAIN)
                continue;
            // The end of the channel, or a message of no form we know.
            hungUp = true;
        }
        if (rc > 0 || (rc < 0 && errno != EINTR)) {
            if (!hungUp && rc > 0 && (p[1].revents & POLLIN) == 0 && (p[0].revents & (POLLHUP | POLLERR)) == 0)
                continue;
            // The reader hung up or ended: how it ended says why. It closes
            // the channel a moment before its end is known.
            pollfd gone{FPidFd, POLLIN, 0};
            while (::poll(&gone, 1, 500) < 0 && errno == EINTR) {
            }
            siginfo_t info{};
            TVideoReaderEnd end = TVideoReaderEnd::vreUnexpected;
            if (::waitid(P_PIDFD, id_t(FPidFd), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
                if (info.si_code == CLD_EXITED && info.si_status == VideoExitNoMemory)
                    end = TVideoReaderEnd::vreMemory;
                else if ((info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) && info.si_status == SIGXCPU)
                    end = TVideoReaderEnd::vreTime;
            }
            Stop(end);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            Stop(TVideoReaderEnd::vreTime);
            return false;
        }
        waited = std::chrono::steady_clock::now();
        if (Wait && !Wait()) {
            Stop(TVideoReaderEnd::vreCancelled);
            return false;
        }
    }
}

bool TVideoChild::AwaitDone(TReply& Reply)
{
    if (!Receive(Reply, FLimits.RequestWallMs, ReadWait))
        return false;
    if (Reply.M.Kind != uint32_t(TVideoReply::Done)) {
        Stop(TVideoReaderEnd::vreUnexpected);
        return false;
    }
    TakeCounts(Reply);
    return true;
}

void TVideoChild::TakeCounts(const TReply& Reply)
{
    FCurrentFrame = Reply.M.V[1];
    FDecodedCount = Reply.M.V[2];
    FSampledCount = Reply.M.V[3];
    FSeekCount = Reply.M.V[4];
}

bool TVideoChild::GotoPicture(int64_t Index, const TPictureVisitor& Visit)
{
    if (!FOpen || Index < 0 || Index >= FFrameCount)
        return false;
    if (Index == FCurrentFrame)
        return true;
    if (!Send(uint32_t(TVideoRequest::Goto), {Index, Visit ? 1 : 0}))
        return Failed();
    for (;;) {
        TReply reply;
        if (!Receive(reply, FLimits.RequestWallMs, ReadWait))
            return Failed();
        if (reply.M.Kind == uint32_t(TVideoReply::Done)) {
            TakeCounts(reply);
            return reply.M.V[0] != 0;
        }
        if (reply.M.Kind != uint32_t(TVideoReply::Visit) || !Visit || reply.M.V[0] < 0 ||
            reply.M.V[0] >= FFrameCount) {
            Stop(TVideoReaderEnd::vreUnexpected);
            return Failed();
        }
        FCurrentFrame = reply.M.V[0];
        FVisiting = true;
        Visit(reply.M.V[0], reply.M.V[1] != 0);
        FVisiting = false;
        if (!Send(uint32_t(TVideoRequest::Resume), {}))
            return Failed();
    }
}

bool TVideoChild::GotoAndSample(int64_t Index, const TRect& Source, TBitmap32& Grid, bool& Sampled)
{
    Sampled = false;
    if (!FOpen || Index < 0 || Index >= FFrameCount)
        return false;
    const int64_t bytes = int64_t(Grid.Width()) * Grid.Height() * 4;
    if (Grid.Empty() || Grid.ClipRect() != Grid.BoundsRect() || bytes > FAreaBytes) {
        if (!GotoPicture(Index, nullptr))
            return false;
        Sampled = ConvertSampled(Source, Grid);
        return true;
    }
    TReply reply;
    if (!Send(uint32_t(TVideoRequest::Goto),
              {Index, 0, Source.Left, Source.Top, Source.Right, Source.Bottom, Grid.Width(), Grid.Height()}) ||
        !AwaitDone(reply))
        return Failed();
    if (reply.M.V[0] == 0)
        return false;
    if (reply.M.V[5] != 0) {
        std::memcpy(Grid.Bits(), FAreaView, size_t(bytes));
        Sampled = true;
        // The reader goes on to the next picture at once: which one it
        // holds is no longer known here.
        FCurrentFrame = -1;
    }
    return true;
}

bool TVideoChild::Convert(TBitmap32& Bitmap)
{
    if (!FOpen || FCurrentFrame < 0)
        return false;
    TReply reply;
    if (!Send(uint32_t(TVideoRequest::Convert), {}) || !AwaitDone(reply))
        return Failed();
    if (reply.M.V[0] == 0)
        return false;
    if (Bitmap.Width() != FWidth || Bitmap.Height() != FHeight)
        Bitmap.SetSize(FWidth, FHeight);
    std::memcpy(Bitmap.Bits(), FAreaView, size_t(FWidth) * size_t(FHeight) * 4);
    return true;
}

bool TVideoChild::ConvertSampled(const TRect& Source, TBitmap32& Grid)
{
    if (!FOpen || FCurrentFrame < 0 || Grid.Empty() || Grid.ClipRect() != Grid.BoundsRect())
        return false;
    const int64_t bytes = int64_t(Grid.Width()) * Grid.Height() * 4;
    if (bytes > FAreaBytes)
        return false;
    TReply reply;
    if (!Send(uint32_t(TVideoRequest::Sample),
              {Source.Left, Source.Top, Source.Right, Source.Bottom, Grid.Width(), Grid.Height()}) ||
        !AwaitDone(reply))
        return Failed();
    if (reply.M.V[0] == 0)
        return false;
    std::memcpy(Grid.Bits(), FAreaView, size_t(bytes));
    return true;
}

}  // namespace glimora
