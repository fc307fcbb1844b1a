// libFuzzer target over the packed video document as the pattern editor
// opens it: the input is the file (libarchive reads any archive it knows;
// the loader takes files starting "Ra"). A refused file leaves the layer as
// it was and says why; an accepted one says nothing.
//
// Frames go to the block table in a temporary home, so Memhold is never
// started.

#include "FuzzLayer.h"

using namespace glimora;
using namespace glimora::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-packed-vid-XXXXXX", true);
    ObjectListFactory = CreateCObjectList;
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
    return 0;
}
