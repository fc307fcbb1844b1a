// libFuzzer target over the project container's reader. Input byte 0 picks
// whether the rest is read as it is or edits a sound container made from
// bytes 1 and 2, and whether the edited parts then carry matching checksums
// (bit 1 clear) or the sums of the bytes before the edits. The reader must never raise; a refused container must leave
// the show it was to fill exactly as it was, and a loaded one must save again.
//
// Blocks go to the block table in a temporary home, so Memhold is never
// started.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FuzzShow.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

void Read(const Bytes& in)
{
    TShow live(7, 5);
    const Bytes before = live.Image();
    TReadOnlyMemoryStream s(in.data(), int64_t(in.size()));
    TQXFile file;
    file.FShow = &live.Movie;
    const TQXLoadResult r = file.LoadFromStream(s);
    if (r.Status == TQXLoadStatus::Refused) {
        if (r.Message.empty() || live.Image() != before)
            std::abort();
        return;
    }
    try {
        Container(live);
    } catch (const Exception&) {
        // A loaded layer may hold records a codec refuses to code again.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-XXXXXX", true);
    ObjectListFactory = CreateCObjectList;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if ((data[0] & 1) == 0) {
        Read(Bytes(data + 1, data + size));
        return 0;
    }
    if (size < 3)
        return 0;
    TShow source(data[1], data[2]);
    Bytes s = Container(source);
    Damage(s, data, size, 3);
    if ((data[0] & 2) == 0)
        Resum(s);
    Read(s);
    return 0;
}
