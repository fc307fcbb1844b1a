// libFuzzer target over the video decoder as the video reader process runs
// it for the import, here in process where the sanitizers see it: the input is the file, probed among every container the import
// offers. An opened file shows no more frames than it has bytes; one
// refused for what it states says why; a few frames of an opened one are
// decoded and converted.
#include <algorithm>

extern "C" {
#include <libavutil/log.h>
}

#include "FuzzSupport.h"
#include "data/video/VideoDecoder.h"

using namespace glimora;
using namespace glimora::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-video-XXXXXX", false);
    StartVideoLibraries();
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    MemFile f(Bytes(Data, Data + Size));
    if (f.fd < 0)
        return 0;
    static const std::string formats = VideoFileFormats();
    TVideoDecoder d;
    const TVideoOpenResult r = d.Open(f.Path(), formats, 1);
    if (r == TVideoOpenResult::vorBeyondFile && d.OpenError().English().empty())
        Fail("a file refused for what it states said nothing");
    if (r != TVideoOpenResult::vorOk)
        return 0;
    if (int64_t(d.FrameCount()) > int64_t(Size))
        Fail("more frames than the file has bytes");
    TBitmap32 picture;
    const int32_t n = std::min(d.FrameCount(), 8);
    for (int32_t i = 0; i < n; ++i)
        d.DecodeFrame(i, picture);
    d.DecodeFrame(0, picture);
    return 0;
}
