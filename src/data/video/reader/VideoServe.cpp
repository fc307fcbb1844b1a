// The video reader's side of the channel: one decoder, one file, one
// picture area, driven request by request.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "data/video/VideoChannel.h"
#include "data/video/VideoDecoder.h"

namespace glimora {

namespace {

class TVideoServer {
public:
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
        ssize_t n;
        do
            n = ::recv(VideoChannelFd, buffer, sizeof buffer, 0);
        while (n < 0 && errno == EINTR);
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

    bool Done(bool Ok)
    {
        return Send(TVideoReply::Done, {Ok ? 1 : 0, FDecoder.CurrentFrame(), FDecoder.DecodedCount(),
                                        FDecoder.SampledCount(), FDecoder.SeekCount()});
    }

    // The area holds Bytes from its start.
    bool AreaHolds(int64_t Bytes) const { return Bytes >= 0 && FArea != nullptr && Bytes <= FAreaBytes; }

    bool Serve(const TVideoMessage& M, const std::string& Text)
    {
        switch (TVideoRequest(M.Kind)) {
        case TVideoRequest::Open: {
            const TVideoOpenResult r = FDecoder.OpenHandle(VideoFileFd, Text, int(M.V[0]));
            const bool beyond = r == TVideoOpenResult::vorBeyondFile;
            // The open's CPU time is spent; reading frames is held by the
            // program's clock, request by request.
            rlimit cpu{};
            if (r == TVideoOpenResult::vorOk && ::getrlimit(RLIMIT_CPU, &cpu) == 0) {
                cpu.rlim_cur = cpu.rlim_max;
                ::setrlimit(RLIMIT_CPU, &cpu);
            }
            return Send(TVideoReply::Opened, {int64_t(r), FDecoder.Width(), FDecoder.Height(), FDecoder.FrameCount(),
                                              FDecoder.StreamFrameCount(), beyond ? 1 : 0});
        }
        case TVideoRequest::Map: {
            if (FArea != nullptr)
                ::munmap(FArea, size_t(FAreaBytes));
            FArea = nullptr;
            FAreaBytes = 0;
            if (M.V[0] > 0) {
                void* p = ::mmap(nullptr, size_t(M.V[0]), PROT_READ | PROT_WRITE, MAP_SHARED, VideoAreaFd, 0);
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
            return !hungUp && Done(ok);
        }
        case TVideoRequest::Convert: {
            const int64_t bytes = int64_t(FDecoder.Width()) * FDecoder.Height() * 4;
            return Done(AreaHolds(bytes) && FDecoder.ConvertInto(static_cast<TColor32*>(FArea)));
        }
        case TVideoRequest::Sample: {
            const TRect source{int32_t(M.V[0]), int32_t(M.V[1]), int32_t(M.V[2]), int32_t(M.V[3])};
            const int64_t w = M.V[4], h = M.V[5];
            if (w <= 0 || h <= 0 || w > 65536 || h > 65536 || !AreaHolds(w * h * 4))
                return Done(false);
            FGrid.SetSize(int32_t(w), int32_t(h));
            const bool ok = FDecoder.ConvertSampled(source, FGrid);
            if (ok)
                std::memcpy(FArea, FGrid.Bits(), size_t(w * h * 4));
            return Done(ok);
        }
        case TVideoRequest::Resume: return Done(false);
        }
        return false;
    }

    TVideoDecoder FDecoder;
    void* FArea = nullptr;
    int64_t FAreaBytes = 0;
    TBitmap32 FGrid;
};

}  // namespace

int ServeVideoRequests()
{
    TVideoServer server;
    return server.Run();
}

}  // namespace glimora
