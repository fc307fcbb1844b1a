// Importing a video onto a small grid beside plain decoding of the same file,
// in the same run: 300 frames of 1280 x 720 H.264 through the import
// dialog's model onto a 64 x 32 grid, against two peers with no conversion
// at all: libavformat + libavcodec sending and receiving every packet of the
// same file in this process (same thread count), and the video reader
// opening the file and decoding every picture with one sample of each
// crossing back instead of the grid. All report frames per second. The import's decoding runs in
// the video reader process, and only the sampled grid crosses to this
// process, through the memory object the two share: the figure to hold is
// import at 0.9 of the reader's decode-only or above (what the crossing
// costs); beside the in-process peer it also pays for starting a reader and
// loading its libraries for each file. The frames go to
// the big-table store, so the figure is the video path's and not the block
// channel's (bench_stores measures that); GLIMORA_BLOCK_STORE=memhold sends
// them to Memhold instead.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "data/frames/FrameDataUnit.h"
#include "data/video/VideoChild.h"
#include "data/video/VideoDecoder.h"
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

// The reader's side of the import alone: the same file opened in a reader
// and every picture decoded there in order, each asked for by number with
// one sample of it crossing back instead of the grid.
void BM_Peer_DecodeOnlyInTheReader(benchmark::State& State)
{
    if (Clip().empty()) {
        State.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    int64_t frames = 0;
    for (auto _ : State) {
        TVideoChild reader;
        if (reader.Open(Clip(), VideoFileFormats(), kThreads) != TVideoOpenResult::vorOk) {
            State.SkipWithError("the clip does not open");
            return;
        }
        // One sample of each picture comes back, so the reader decodes the
        // next picture while this one is asked for, as in the import.
        TBitmap32 one;
        one.SetSize(1, 1);
        const TRect whole{0, 0, reader.Width(), reader.Height()};
        for (int32_t i = 0; i < reader.FrameCount(); ++i) {
            bool sampled = false;
            if (!reader.GotoAndSample(i, whole, one, sampled) || !sampled) {
                State.SkipWithError("a picture did not decode");
                return;
            }
        }
        if (reader.FrameCount() != kFrames || reader.DecodedCount() < kFrames) {
            State.SkipWithError("frames went missing");
            return;
        }
        frames += reader.FrameCount();
    }
    State.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Peer_DecodeOnlyInTheReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinSeconds);

// The console's report, and the mean frames per second of each benchmark
// over its passes, for the ratios printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Coloured only on a terminal, as the library's own report.
    TRatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        for (const Run& r : Runs) {
            const auto fps = r.counters.find("fps");
            if (r.run_type != Run::RT_Iteration || r.error_occurred || fps == r.counters.end())
                continue;
            TMean& m = FMeans[r.run_name.function_name];
            m.Sum += double(fps->second);
            ++m.Count;
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    // Import over each peer, where both ran.
    void PrintRatios() const
    {
        const double import = Fps("BM_VideoImport");
        const double inProcess = Fps("BM_Peer_DecodeOnly");
        const double inReader = Fps("BM_Peer_DecodeOnlyInTheReader");
        if (import > 0 && inReader > 0)
            std::printf("import / decode-only in the reader (what the crossing costs): %.3f\n", import / inReader);
        if (import > 0 && inProcess > 0)
            std::printf("import / decode-only in this process (the crossing and a reader per file): %.3f\n",
                        import / inProcess);
    }

private:
    struct TMean {
        double Sum = 0;
        int Count = 0;
    };
    double Fps(const std::string& Name) const
    {
        const auto m = FMeans.find(Name);
        return m == FMeans.end() || m->second.Count == 0 ? 0 : m->second.Sum / m->second.Count;
    }
    std::map<std::string, TMean> FMeans;
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("GLIMORA_BLOCK_STORE", "bigtable", 0);
    // The store's file goes to a folder of the run's own.
    std::string home = (std::filesystem::temp_directory_path() / "glimora-bench-home-XXXXXX").string();
    if (std::getenv("GLIMORA_HOME") == nullptr && mkdtemp(home.data()) != nullptr)
        setenv("GLIMORA_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
