// The containers the program reads video from, and the one start of the
// video libraries for a process.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <string>
#include <string_view>

#include "data/video/VideoDecoder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace glimora {

std::span<const TVideoContainer> VideoContainers()
{
    static constexpr TVideoContainer containers[] = {
        {"avi", "avi"}, {"wmv", "asf"},      {"mp4", "mov"}, {"mpg", "mpeg,mpegvideo"}, {"mpeg", "mpeg,mpegvideo"},
        {"flv", "flv"}, {"dat", "mpeg"},     {"asf", "asf"}, {"mkv", "matroska"},       {"mov", "mov"},
        {"ts", "mpegts"}, {"webm", "matroska"},
    };
    return containers;
}

std::string VideoFilePatterns()
{
    std::string patterns;
    for (const TVideoContainer& c : VideoContainers())
        patterns += (patterns.empty() ? "*." : ";*.") + std::string(c.Extension);
    return patterns;
}

std::string VideoFileFormats()
{
    std::string formats;
    for (const TVideoContainer& c : VideoContainers()) {
        const std::string_view demuxers = c.Demuxers;
        for (size_t from = 0; from <= demuxers.size();) {
            const size_t end = std::min(demuxers.find(',', from), demuxers.size());
            const std::string name(demuxers.substr(from, end - from));
            if (("," + formats + ",").find("," + name + ",") == std::string::npos)
                formats += (formats.empty() ? "" : ",") + name;
            from = end + 1;
        }
    }
    return formats;
}

namespace {

std::atomic<int64_t> StreamCapRefusals{0};

// A demuxer refused a stream at the cap: the libraries tell it only as an
// error on the format context, whose demuxer then fails with ENOMEM. The
// context says it, whatever the words: it holds as many streams as it may.
void NoteLibraryMessage(void* Context, int Level, const char* Format, va_list Args)
{
    if (Level <= AV_LOG_ERROR && Context != nullptr &&
        *static_cast<const AVClass* const*>(Context) == avformat_get_class()) {
        const auto* format = static_cast<const AVFormatContext*>(Context);
        if (format->max_streams > 0 && format->nb_streams >= unsigned(format->max_streams))
            StreamCapRefusals.fetch_add(1, std::memory_order_relaxed);
    }
    av_log_default_callback(Context, Level, Format, Args);
}

}  // namespace

int64_t VideoStreamCapRefusals() { return StreamCapRefusals.load(std::memory_order_relaxed); }

void StartVideoLibraries()
{
    // The limit is the process's: set once, before any thread of the
    // libraries runs.
    static const bool started = [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(&NoteLibraryMessage);
        av_max_alloc(MaxVideoAllocation);
        return true;
    }();
    (void)started;
}

}  // namespace glimora
