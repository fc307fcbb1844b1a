// SD-card output: capacity checks and the names of an output.
#include "layout/sd_output/SDOutput.h"

#include <algorithm>

#include "data/frames/FrameDataUnit.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

int32_t ShowBytesPerLamp(const TFrameDataLayers* Layers)
{
    if (Layers == nullptr)
        return 0;
    // Null layers are skipped, so the byte count covers only the layers that exist.
    TArrayofPixelRGBType kinds;
    for (int i = 0; i < Layers->Count(); ++i)
        if (const TFrameDataLayer* l = Layers->GetLayer(i))
            kinds.push_back(TPixelRGBType(l->PixelType));
    return PixelByteCount(kinds);
}

int32_t PortPointLimit(const TCom& Port, int32_t BytesPerLamp)
{
    int32_t bytes = BytesPerLamp;
    // With no byte count (no layers), the bare capacity is the limit, as in FindPortExcessSimple.
    if (bytes <= 0)
        return Port.FCapacity;
    // Worked example with capacity 1000 and 4 bytes per lamp: mode 1 caps bytes at 3, giving 1000;
    // mode 3 leaves 1 byte, giving 3000; any other mode gives 750. Because bytes > 3 here, bytes -
    // 3 is never zero.
    if (bytes > 3) {
        if (Port.FChannelMode == 1)
            bytes = 3;
        else if (Port.FChannelMode == 3)
            bytes -= 3;
    }
    return int32_t(Round(double(Port.FCapacity) * 3.0 / double(bytes)));
}

TPortExcess FindPortExcess(const TLEDControlHelper& Model, const TFrameDataLayers* Layers)
{
    const int32_t bytes = ShowBytesPerLamp(Layers);
    const TComList& ports = Model.Coms();
    for (size_t i = 0; i < ports.size(); ++i) {
        const int32_t limit = PortPointLimit(*ports[i], bytes);
        // Stops at the first port over its limit and reports its 1-based index.
        if (ports[i]->Count() > limit)
            return {int32_t(i + 1), limit};
    }
    return {};
}

TPortExcess FindPortExcessSimple(const TLEDControlHelper& Model)
{
    const TComList& ports = Model.Coms();
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i]->Count() > ports[i]->FCapacity)
            return {int32_t(i + 1), ports[i]->FCapacity};
    return {};
}

}  // namespace glimora
