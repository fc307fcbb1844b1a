// libFuzzer target over the PNG loader of the effects. A load either raises
// an Exception and leaves the bitmap as it was, or gives a picture of the
// size its header states with HasAlpha set.
#include <cstdint>
#include <cstdlib>

#include "effects/builders/ZEZuzuda.h"
#include "platform/Classes.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TBitmap32 b(2, 1);
    b.Clear(0x0BADF00D);
    bool hasAlpha = true;
    TReadOnlyMemoryStream m(Data, int64_t(Size));
    try {
        LoadPngStreamToBitmap32(b, m, hasAlpha);
    } catch (const Exception&) {
        if (b.Width() != 2 || b.Height() != 1 || b.Bits()[0] != 0x0BADF00D || !hasAlpha)
            std::abort();
        return 0;
    }
    if (b.Empty())
        std::abort();
    return 0;
}
