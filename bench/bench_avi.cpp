// AVI writing and reading and frame-stream playing, each beside its peer in
// the same run:
// - uncompressed 640 x 480 recording against plain write() of the same frame
//   bytes into a file in the same folder;
// - reading a libx264 file in order through TAVIToBmp against a plain
//   libavformat + libavcodec + libswscale loop into 32-bit pixels;
// - playing a kind-0 frame stream with ReadNext against one zlib uncompress
//   of its body.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "data/frames/FrameDataStreams.h"
#include "data/video/GLAVIRecorder.h"

using namespace glimora;

namespace {

// Both writing benchmarks count 3 bytes a pixel, so each timed file stands for 16 x 640 x 480 x 3
// = 14,745,600 bytes.
constexpr int kWidth = 640, kHeight = 480;
// kFramesPerFile frames go into each timed file of the writing pair; kDecodeFrames frames go into
// the one H.264 file that both readers decode.
constexpr int kFramesPerFile = 16;
constexpr int kDecodeFrames = 48;

// Builds an opaque 32-bit picture whose bits 16-23, 8-15 and 0-7 wrap every 256 pixels and shift
// with Seed, so each seed gives a different frame. For example, at x = 10, y = 0 and Seed = 1
// those fields are 13, 1 and 15.
TBitmap32 Picture(int W, int H, int Seed)
{
    TBitmap32 b(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b.Pixel(x, y) = 0xFF000000u | uint32_t((x + Seed * 3) & 255) << 16 | uint32_t((y + Seed) & 255) << 8 |
                            uint32_t(((x ^ y) + Seed * 5) & 255);
    return b;
}

// Makes one mkdtemp folder per process on the first call. mkdtemp fills the X's in place, so t
// already holds the final name. The returned path has no trailing slash, so callers add "/"
// themselves.
const std::string& Folder()
{
    static const std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "glimora-bench-avi-XXXXXX").string();
        // Every benchmark writes under this folder, so a failure here aborts the run instead of
        // letting the benchmarks write elsewhere.
        if (mkdtemp(t.data()) == nullptr)
            std::abort();
        // Registers removal of the folder and everything in it when the process exits.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return t;
    }();
    return dir;
}

// ------------------------------------------------------ uncompressed writing

void BM_RecorderUncompressed(benchmark::State& state)
{
    // Built once outside the loop, so the timed part holds only the recorder's own work.
    const TBitmap32 picture = Picture(kWidth, kHeight, 1);
    const std::string name = Folder() + "/rec.avi";
    for (auto _ : state) {
        // A fresh recorder each round, so creating the file and closing it are timed along with
        // the frames.
        TAVIRecorder r;
        r.Filename = name;
        r.SetWidth(kWidth);
        r.SetHeight(kHeight);
        // No Compressor is set here, unlike X264File, which asks for acH264.
        r.CreateAVIFile(0);
        for (int i = 0; i < kFramesPerFile; ++i)
            r.AddFrameFromBitmap(picture);
        r.CloseAVIFile(false);
        // Removing the file is paused, so it is not counted. It lets every round create the file
        // anew rather than overwrite it.
        state.PauseTiming();
        ::unlink(name.c_str());
        state.ResumeTiming();
    }
    // Counts the same 3-byte pixels as the peer, so the two byte rates compare directly.
    state.SetBytesProcessed(state.iterations() * kFramesPerFile * kWidth * kHeight * 3);
}
BENCHMARK(BM_RecorderUncompressed)->Unit(benchmark::kMillisecond);

void BM_Peer_PlainWrite(benchmark::State& state)
{
    // One frame's worth of bytes, 640 x 480 x 3 = 921,600, all set to a single value.
    const std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3, 0x5A);
    const std::string name = Folder() + "/plain.bin";
    for (auto _ : state) {
        // Opening and closing sit inside the timing, matching the recorder's create and close.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int i = 0; i < kFramesPerFile; ++i)
            if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size()))
                state.SkipWithError("write failed");
        ::close(fd);
        state.PauseTiming();
        ::unlink(name.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFramesPerFile * kWidth * kHeight * 3);
}
BENCHMARK(BM_Peer_PlainWrite)->Unit(benchmark::kMillisecond);

// ----------------------------------------------------------- H.264 reading

const std::string& X264File()
{
    // Built on the first call, which both reading benchmarks make before their timing loop. Each
    // of the 48 frames uses its own seed, so the encoder sees change between frames.
    static const std::string name = [] {
        const std::string n = Folder() + "/x264.avi";
        TAVIRecorder r;
        r.Filename = n;
        r.Compressor = acH264;
        r.SetWidth(kWidth);
        r.SetHeight(kHeight);
        r.CreateAVIFile(0);
        for (int i = 0; i < kDecodeFrames; ++i)
            r.AddFrameFromBitmap(Picture(kWidth, kHeight, i));
        r.CloseAVIFile(false);
        return n;
    }();
    return name;
}

// Each round opens the file anew and asks for frames 0 to FrameCount - 1 in order. Only non-null
// results are counted, so frames that fail to come back lower the item rate.
void BM_AviToBmpInOrder(benchmark::State& state)
{
    const std::string& file = X264File();
    int64_t frames = 0;
    for (auto _ : state) {
        TAVIToBmp r;
        r.ShowErrors = false;
        r.Open(file, 1);
        for (int i = 0; i < r.FrameCount; ++i) {
            TBitmap32* b = r.GetFrame(i);
            benchmark::DoNotOptimize(b);
            frames += b != nullptr;
        }
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_AviToBmpInOrder)->Unit(benchmark::kMillisecond);

// The peer reads the same file through libav directly. It converts every decoded frame to 640 x
// 480 BGRA and copies it into a tightly packed buffer, the layout of a 32-bit bitmap.
void BM_Peer_LibavDecodeLoop(benchmark::State& state)
{
    const std::string& file = X264File();
    int64_t frames = 0;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        avformat_open_input(&fmt, file.c_str(), nullptr, nullptr);
        avformat_find_stream_info(fmt, nullptr);
        const AVCodec* codec = nullptr;
        const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[si]->codecpar);
        // A thread_count of 0 lets libavcodec choose the number of decoding threads itself.
        ctx->thread_count = 0;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        AVFrame* out = av_frame_alloc();
        out->format = AV_PIX_FMT_BGRA;
        out->width = kWidth;
        out->height = kHeight;
        // With 64-byte alignment, out->linesize may exceed 2,560 bytes. That is why the copy below
        // passes both strides.
        av_frame_get_buffer(out, 64);
        SwsContext* sws = nullptr;
        // Pulls every frame the decoder has ready. avcodec_receive_frame returns nonzero once none
        // is left.
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // sws_getCachedContext reuses the context while its arguments stay the same. Here
                // the size is unchanged, so only the pixel format is converted.
                sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                           kHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
                av_image_copy_plane(pixels.data(), kWidth * 4, out->data[0], out->linesize[0], kWidth * 4, kHeight);
                benchmark::DoNotOptimize(pixels.data());
                ++frames;
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            // Packets of other streams are dropped. Every packet is unreferenced after use so the
            // next av_read_frame can fill it.
            if (pkt->stream_index == si)
                avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            drain();
        }
        // A null packet starts draining, so the decoder gives up frames it is still holding back.
        // Without it the last frames would never be decoded or counted.
        avcodec_send_packet(ctx, nullptr);
        drain();
        sws_freeContext(sws);
        av_frame_free(&out);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Peer_LibavDecodeLoop)->Unit(benchmark::kMillisecond);

// --------------------------------------------------------- frame streams

constexpr int kClipWidth = 64, kClipHeight = 32, kClipFrames = 600;

// Builds the clip once in memory. First comes a header, then a zlib body of 600 frames of 64 x 32
// x 3 bytes. The header is then rewritten with the body's size.
const std::vector<uint8_t>& Kind0Clip()
{
    static const std::vector<uint8_t> clip = [] {
        TMemoryStream m;
        TFrameStreamHeader h;
        h.Width = kClipWidth;
        h.Height = kClipHeight;
        h.FrameCount = kClipFrames;
        h.Write(m);
        {
            TZCompressionStream z(&m, false);
            std::vector<uint8_t> frame(size_t(kClipWidth) * kClipHeight * 3);
            for (int f = 0; f < kClipFrames; ++f) {
                for (size_t i = 0; i < frame.size(); ++i)
                    frame[i] = uint8_t((i / 3 % kClipWidth) * 4 + f + (i % 3) * 40 + (i / 600));
                z.WriteBuffer(frame.data(), int64_t(frame.size()));
            }
        }
        // The body is everything past the first 14 bytes, the same offset the zlib peer skips.
        h.BodySize = uint32_t(m.Size() - 14);
        m.SetPosition(0);
        h.Write(m);
        return m.Bytes();
    }();
    return clip;
}

void BM_FrameStreamReadNext(benchmark::State& state)
{
    const std::vector<uint8_t>& clip = Kind0Clip();
    for (auto _ : state) {
        TReadOnlyMemoryStream s(clip.data(), int64_t(clip.size()));
        TFrameDataReader r(&s);
        while (r.ReadNext())
            benchmark::DoNotOptimize(r.CurrentFrame()->Bits);
    }
    // Counts raw frame bytes: 600 x 64 x 32 x 3 = 3,686,400 per round.
    state.SetBytesProcessed(state.iterations() * int64_t(kClipFrames) * kClipWidth * kClipHeight * 3);
}
BENCHMARK(BM_FrameStreamReadNext)->Unit(benchmark::kMillisecond);

void BM_Peer_ZlibUncompress(benchmark::State& state)
{
    const std::vector<uint8_t>& clip = Kind0Clip();
    std::vector<uint8_t> out(size_t(kClipFrames) * kClipWidth * kClipHeight * 3);
    for (auto _ : state) {
        // len must be reset each round, because uncompress overwrites it with the length it
        // produced.
        uLongf len = uLongf(out.size());
        uncompress(out.data(), &len, clip.data() + 14, uLong(clip.size() - 14));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_Peer_ZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
