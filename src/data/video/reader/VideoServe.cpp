// The video reader's side of the channel: one decoder, one file, one
// picture area, driven request by request.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "data/video/VideoChannel.h"
#include "data/video/VideoDecoder.h"

namespace glimora {

namespace {

std::atomic<bool> AllocationFailed{false};

// A request that failed after an allocation was refused failed for the
// address-space limit, whatever the libraries said: the reader ends as
// that, so the program names the limit.
bool EndIfOutOfMemory(bool Ok)
{
    if (!Ok && AllocationFailed.load(std::memory_order_relaxed))
        ::_exit(VideoExitNoMemory);
    return Ok;
}

// How often an open tells the program how far it has read.
constexpr int64_t ProgressEveryNs = 100'000'000;

// The longest rest at each step of an open the program may ask for: the
// clock it keeps still sees the steps.
constexpr int64_t MaxStepRestMs = 1000;

int64_t NowNs(clockid_t Clock)
{
    timespec t{};
    ::clock_gettime(Clock, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

class TVideoServer {
public:
    TVideoServer()
    {
        // The CPU time the reader was started with is what an open may
        // spend without reading on: each step forward grants it afresh, so
        // a long film opens and a file that keeps the demuxer busy in place
        // is ended at it.
        rlimit cpu{};
        if (::getrlimit(RLIMIT_CPU, &cpu) == 0 && cpu.rlim_cur != RLIM_INFINITY)
            FCpuAllowanceNs = int64_t(cpu.rlim_cur) * 1'000'000'000;
    }

    int Run()
    {
        for (;;) {
            TVideoMessage m;
            std::string text;
            if (!Receive(m, &text))
                return 0;
            if (!Serve(m, text))
                return 0;
        }
    }

private:
    bool Receive(TVideoMessage& M, std::string* Text)
    {
        char buffer[sizeof(TVideoMessage) + MaxVideoFormatsText];
        iovec io{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n;
        do
            n = ::recvmsg(VideoChannelFd, &msg, MSG_CMSG_CLOEXEC);
        while (n < 0 && errno == EINTR);
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                int fds[2] = {-1, -1};
                std::memcpy(fds, CMSG_DATA(c), std::min<size_t>(count, 2) * sizeof(int));
                // Only the first hand-over counts: the file and the area
                // stay the ones the open was given.
                for (size_t i = 0; i < count && i < 2; ++i) {
                    if (FPassed[i] < 0)
                        FPassed[i] = fds[i];
                    else if (fds[i] >= 0)
                        ::close(fds[i]);
                }
            }
        if (n < ssize_t(sizeof(TVideoMessage)))
            return false;
        std::memcpy(&M, buffer, sizeof M);
        if (Text != nullptr)
            Text->assign(buffer + sizeof M, size_t(n) - sizeof M);
        return true;
    }

    bool Send(TVideoReply Kind, std::initializer_list<int64_t> Values)
    {
        TVideoMessage m;
        m.Kind = uint32_t(Kind);
        size_t i = 0;
        for (int64_t v : Values)
            m.V[i++] = v;
        ssize_t n;
        do
            n = ::send(VideoChannelFd, &m, sizeof m, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n == ssize_t(sizeof m);
    }

    bool Done(bool Ok, bool Sampled = false)
    {
        return Send(TVideoReply::Done, {Ok ? 1 : 0, FDecoder.CurrentFrame(), FDecoder.DecodedCount(),
                                        FDecoder.SampledCount(), FDecoder.SeekCount(), Sampled ? 1 : 0});
    }

    // The picture held onto a W x H grid from Source, into the area.
    bool SampleInto(const TRect& Source, int64_t W, int64_t H)
    {
        if (W <= 0 || H <= 0 || W > 65536 || H > 65536 || !AreaHolds(W * H * 4))
            return false;
        FGrid.SetSize(int32_t(W), int32_t(H));
        if (!FDecoder.ConvertSampled(Source, FGrid))
            return false;
        std::memcpy(FArea, FGrid.Bits(), size_t(W * H * 4));
        return true;
    }

    // The open moved on: the program hears it (its clock starts again) and
    // the CPU allowance is granted afresh.
    void OpenMoved(int64_t Reached, int64_t At, int64_t Packets)
    {
        if (FStepRestMs > 0) {
            timespec rest{FStepRestMs / 1000, (FStepRestMs % 1000) * 1'000'000};
            while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
            }
        }
        const int64_t now = NowNs(CLOCK_MONOTONIC_COARSE);
        if (now - FLastProgressNs < ProgressEveryNs)
            return;
        FLastProgressNs = now;
        rlimit cpu{};
        if (FCpuAllowanceNs > 0 && ::getrlimit(RLIMIT_CPU, &cpu) == 0) {
            const int64_t spent = NowNs(CLOCK_PROCESS_CPUTIME_ID);
            const rlim_t wanted = rlim_t((spent + FCpuAllowanceNs) / 1'000'000'000 + 1);
            if (wanted > cpu.rlim_cur && (cpu.rlim_max == RLIM_INFINITY || wanted <= cpu.rlim_max)) {
                cpu.rlim_cur = wanted;
                ::setrlimit(RLIMIT_CPU, &cpu);
            }
        }
        Send(TVideoReply::Progress, {Reached, Packets, At});
    }

    // The area holds Bytes from its start.
    bool AreaHolds(int64_t Bytes) const { return Bytes >= 0 && FArea != nullptr && Bytes <= FAreaBytes; }

    bool Serve(const TVideoMessage& M, const std::string& Text)
    {
        AllocationFailed.store(false, std::memory_order_relaxed);
        switch (TVideoRequest(M.Kind)) {
        case TVideoRequest::Open: {
            FLastProgressNs = 0;
            FStepRestMs = std::clamp<int64_t>(M.V[1], 0, MaxStepRestMs);
            FDecoder.OnOpenProgress = [this](int64_t Reached, int64_t At, int64_t Packets) {
                OpenMoved(Reached, At, Packets);
            };
            const TVideoOpenResult r = FDecoder.OpenHandle(FPassed[0], Text, int(M.V[0]));
            FDecoder.OnOpenProgress = nullptr;
            EndIfOutOfMemory(r == TVideoOpenResult::vorOk || r == TVideoOpenResult::vorFileOpen);
            const TVideoRefusal refusal = r == TVideoOpenResult::vorBeyondFile ? FDecoder.Refusal() : TVideoRefusal::None;
            // The open's CPU time is spent; reading frames is held by the
            // program's clock, request by request.
            rlimit cpu{};
            if (r == TVideoOpenResult::vorOk && ::getrlimit(RLIMIT_CPU, &cpu) == 0) {
                cpu.rlim_cur = cpu.rlim_max;
                ::setrlimit(RLIMIT_CPU, &cpu);
            }
            return Send(TVideoReply::Opened, {int64_t(r), FDecoder.Width(), FDecoder.Height(), FDecoder.FrameCount(),
                                              FDecoder.StreamFrameCount(), int64_t(refusal), MaxVideoStreams});
        }
        case TVideoRequest::Map: {
            if (FArea != nullptr)
                ::munmap(FArea, size_t(FAreaBytes));
            FArea = nullptr;
            FAreaBytes = 0;
            if (M.V[0] > 0) {
                void* p = ::mmap(nullptr, size_t(M.V[0]), PROT_READ | PROT_WRITE, MAP_SHARED, FPassed[1], 0);
                if (p != MAP_FAILED) {
                    FArea = p;
                    FAreaBytes = M.V[0];
                }
            }
            return Done(FArea != nullptr);
        }
        case TVideoRequest::Goto: {
            bool hungUp = false;
            const bool visit = M.V[1] != 0;
            const bool ok = FDecoder.GotoPicture(M.V[0], [&](int64_t Frame, bool GroupStart) {
                if (!visit || hungUp)
                    return;
                if (!Send(TVideoReply::Visit, {Frame, GroupStart ? 1 : 0})) {
                    hungUp = true;
                    return;
                }
                // The program converts or samples the picture as it likes,
                // then lets the decoder go on.
                for (;;) {
                    TVideoMessage n;
                    std::string t;
                    if (!Receive(n, &t)) {
                        hungUp = true;
                        return;
                    }
                    if (TVideoRequest(n.Kind) == TVideoRequest::Resume)
                        return;
                    if (TVideoRequest(n.Kind) == TVideoRequest::Goto || TVideoRequest(n.Kind) == TVideoRequest::Open ||
                        !Serve(n, t)) {
                        hungUp = true;
                        return;
                    }
                }
            });
            EndIfOutOfMemory(ok || hungUp);
            const bool sampled = ok && !hungUp && M.V[6] > 0 && M.V[7] > 0 &&
                                 SampleInto(TRect{int32_t(M.V[2]), int32_t(M.V[3]), int32_t(M.V[4]), int32_t(M.V[5])},
                                            M.V[6], M.V[7]);
            if (hungUp || !Done(ok, sampled))
                return false;
            // An import asks for the pictures in order: the next one is
            // decoded while the program takes this one's samples in.
            if (sampled && !visit && M.V[0] + 1 < FDecoder.FrameCount())
                FDecoder.GotoPicture(M.V[0] + 1, nullptr);
            return true;
        }
        case TVideoRequest::Convert: {
            const int64_t bytes = int64_t(FDecoder.Width()) * FDecoder.Height() * 4;
            return Done(EndIfOutOfMemory(AreaHolds(bytes) && FDecoder.ConvertInto(static_cast<TColor32*>(FArea))));
        }
        case TVideoRequest::Sample: {
            return Done(EndIfOutOfMemory(SampleInto(
                TRect{int32_t(M.V[0]), int32_t(M.V[1]), int32_t(M.V[2]), int32_t(M.V[3])}, M.V[4], M.V[5])));
        }
        case TVideoRequest::Resume: return Done(false);
        }
        return false;
    }

    TVideoDecoder FDecoder;
    int64_t FCpuAllowanceNs = 0;
    int64_t FLastProgressNs = 0;
    int64_t FStepRestMs = 0;
    void* FArea = nullptr;
    int64_t FAreaBytes = 0;
    TBitmap32 FGrid;
    // The file and the picture area, as the open handed them over.
    int FPassed[2] = {-1, -1};
};

}  // namespace

void NoteVideoAllocationFailed() { AllocationFailed.store(true, std::memory_order_relaxed); }

int ServeVideoRequests()
{
    TVideoServer server;
    return server.Run();
}

}  // namespace glimora
