// Importing a video onto a small grid beside plain decoding of the same file,
// in the same run: 300 frames of 1280 x 720 H.264 through the import
// dialog's model onto a 64 x 32 grid, against libavformat + libavcodec
// sending and receiving every packet of the same file (same thread count),
// with no conversion at all. Both report frames per second. The import's
// decoding runs in the video reader process, and only the sampled grid
// crosses to this process, through the memory object the two share: the
// figure to hold is import at 0.9 of decode-only or above. The frames go to
// the big-table store, so the figure is the video path's and not the block
// channel's (bench_stores measures that); GLIMORA_BLOCK_STORE=memhold sends
// them to Memhold instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "data/frames/FrameDataUnit.h"
#include "sources/video_import/MoveInputModel.h"

extern char** environ;

using namespace glimora;

namespace {

constexpr int kFrames = 300;
constexpr int kThreads = 1;
// One pass over the clip takes most of a second and a shared machine's load
// swings by more than the difference measured: each figure is the mean of
// a few passes (the first, which times how many to run, also warms the
// reader started ahead and the file cache for both sides).
constexpr double kMinSeconds = 2.0;

// The clip, made once per run with the ffmpeg program.
const std::string& Clip()
{
    static std::string path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "glimora-bench-video-XXXXXX").string();
        if (mkdtemp(dir.data()) == nullptr)
            return std::string();
        const std::string file = dir + "/clip.mp4";
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=1280x720:rate=25", "-frames:v", std::to_string(kFrames),
                                         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", file};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        int status = -1;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::string();
        return file;
    }();
    return path;
}

void BM_VideoImport(benchmark::State& State)
{
    if (Clip().empty()) {
        State.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    int64_t frames = 0;
    for (auto _ : State) {
        TMovieModel m;
        m.ThreadCount = kThreads;
        m.CropMode = cmProportional;
        m.SetGridSize(64, 32);
        if (!m.OpenVideo(Clip())) {
            State.SkipWithError("the clip does not open");
            return;
        }
        TSectionCompress target;
        m.Import.TargetSection = &target;
        m.Import.InsertMode = 1;
        const auto outcome = m.RunImport(64, 32, nullptr);
        if (outcome.Count != kFrames) {
            State.SkipWithError("frames went missing");
            return;
        }
        frames += outcome.Count;
    }
    State.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoImport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

void BM_Peer_DecodeOnly(benchmark::State& State)
{
    if (Clip().empty()) {
        State.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    int64_t frames = 0;
    for (auto _ : State) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, Clip().c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            State.SkipWithError("the clip does not open");
            return;
        }
        const AVCodec* codec = nullptr;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar);
        ctx->thread_count = kThreads;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0)
                ++frames;
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream)
                avcodec_send_packet(ctx, packet);
            av_packet_unref(packet);
            drain();
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
        avformat_close_input(&format);
    }
    State.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Peer_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

}  // namespace

int main(int argc, char** argv)
{
    setenv("GLIMORA_BLOCK_STORE", "bigtable", 0);
    // The store's file goes to a folder of the run's own.
    std::string home = (std::filesystem::temp_directory_path() / "glimora-bench-home-XXXXXX").string();
    if (std::getenv("GLIMORA_HOME") == nullptr && mkdtemp(home.data()) != nullptr)
        setenv("GLIMORA_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
