// libFuzzer target over the packed video document as the pattern editor
// opens it: the input is the file (the loader takes files starting "Ra" and
// reads them as RAR archives alone). A refused file leaves the layer as it
// was and says why; an accepted one says nothing; no file starts a program.
//
// Frames go to the block table in a temporary home, so Memhold is never
// started.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "FuzzLayer.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

// Where the stand-ins for the programs an archive reader might start write
// when one runs.
std::string Mark() { return ScratchHome() + "/bin/ran"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-packed-vid-XXXXXX", true);
    ObjectListFactory = CreateCObjectList;
    const std::string bin = ScratchHome() + "/bin";
    ::mkdir(bin.c_str(), 0700);
    for (const char* name : {"lrzip", "grzip", "lzop", "bzip2", "gzip", "xz", "zstd", "lz4", "unrar", "rar", "7z",
                             "uudecode", "compress"}) {
        const std::string path = bin + "/" + name;
        std::ofstream(path) << "#!/bin/sh\necho \"$0\" >> '" << Mark() << "'\n";
        ::chmod(path.c_str(), 0700);
    }
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (bin + ":" + (path ? path : "")).c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = ScratchHome() + "/in.vid";
    WriteInput(file, data, size);
    if (!IsPackedVid(file))
        return 0;
    auto layer = Layer(4, 3, 2);
    const Bytes before = State(*layer);
    TFileFramePlacement place;
    place.Mode = size % 3;
    std::string error;
    if (LoadVidFile(file, *layer, place, error)) {
        if (!error.empty())
            Fail("an accepted document reported an error");
    } else {
        if (error.empty())
            Fail("a refused document said nothing");
        CheckSame(before, State(*layer), "a refused document changed the layer");
    }
    if (::access(Mark().c_str(), F_OK) == 0)
        Fail("a packed document started a program");
    return 0;
}
