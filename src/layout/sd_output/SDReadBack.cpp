#include "layout/sd_output/SDReadBack.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "layout/files/ConfigFile.h"
#include "layout/sd_output/SDOutput.Tree.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// The order bits of a port's colour setting; the "first section only" flag
// (bit 10) says nothing about how the bytes are stored.
int32_t StoredOrder(const TCom& Port) { return Port.FColorOrder & ~0x400; }

// Which stored byte (0..2) holds red, green and blue in a colour order; any
// order but 0..5 reads as 0.
const uint8_t* OrderPick(int32_t Order)
{
    static const uint8_t Pick[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    return Pick[Order >= 0 && Order < 6 ? Order : 0];
}

bool HasExtraBlock(const TCom& Port) { return dynamic_cast<const TSDRova18Control*>(Port.FOwner) != nullptr; }

// The ports of a controller's file in the order the writer puts them; none
// for a controller that does not exist.
const TComList* PortsOf(const TLEDControlHelper& Model, int32_t Controller)
{
    if (Controller < 0 || Controller >= Model.ControllerCount())
        return nullptr;
    return Model.Controllers(Controller)->GetComs();
}

// Something of the controller's file can be drawn: a port is checked.
bool DrawsAPort(const TComList* Ports)
{
    return Ports != nullptr &&
           std::any_of(Ports->begin(), Ports->end(), [](const TCom* c) { return c != nullptr && c->FShown; });
}

int64_t PortBytes(const TCom& Port)
{
    return PortRecordBytes(Port) + (HasExtraBlock(Port) ? TSDRova18Control::ExtraBlockSize : 0);
}

}  // namespace

TColor32 ChannelOrderToColor32(int32_t Order, const uint8_t* Bytes)
{
    const uint8_t* p = OrderPick(Order);
    return 0xFF000000u | uint32_t(Bytes[p[0]]) << 16 | uint32_t(Bytes[p[1]]) << 8 | Bytes[p[2]];
}

int64_t ReadBackFrameSize(const TLEDControlHelper& Model, int32_t Controller)
{
    int64_t size = 0;
    if (const TComList* ports = PortsOf(Model, Controller))
        for (const TCom* c : *ports)
            if (c != nullptr)
                size += PortBytes(*c);
    return size;
}

namespace {

// A folder path without its trailing separator.
std::string WithoutDelimiter(std::string Path)
{
    while (Path.size() > 1 && (Path.back() == '/' || Path.back() == '\\'))
        Path.pop_back();
    return Path;
}

}  // namespace

int32_t ReadBackControllerOf(const TLEDControlHelper& Model, const std::string& FileName)
{
    const int32_t count = Model.ControllerCount();
    if (count == 1)
        return 0;
    std::string folder = WithoutDelimiter(ExtractFilePath(FileName));
    // The model whose files sit in a "VIDEO" folder inside each controller's.
    if (count > 0 && Model.Controllers(0)->FControlType == 33 && SameText(ExtractFileName(folder), "VIDEO"))
        folder = WithoutDelimiter(ExtractFilePath(folder));
    const std::string name = ExtractFileName(folder);
    for (int32_t c = 0; c < count; ++c)
        if (name == PadIndex(c + 1, count))
            return c;
    return -1;
}

int64_t ReadBackHeadSize(const TLEDControlHelper& Model) { return WritesRova25Head(Model) ? Rova25HeadSize : 0; }

TReadBackResult ReadControllerData(const TLEDControlHelper& Model, TStream& Stream, TSection& Target,
                                   int32_t Controller)
{
    const int64_t frameSize = ReadBackFrameSize(Model, Controller);
    const TComList* ports = PortsOf(Model, Controller);
    if (frameSize <= 0 || !DrawsAPort(ports))
        return TReadBackResult::NoFrameSize;
    if (frameSize > INT32_MAX)
        throw EReadError(SReadBackTooLarge, "A frame of this layout is too large to read back");
    const int32_t width = std::max(Model.FGridWidth, 0);
    const int32_t height = std::max(Model.FGridHeight, 0);
    // The frames are of the model's grid, whatever the file's size.
    if (!LampGridFits(width, height))
        throw EReadError(SReadBackGrid, "A frame of %d x %d cells is larger than any layout", {width, height});

    // Where each lamp's bytes sit in a record and where its colour goes in a
    // frame, worked out once for every frame, in runs of one colour order.
    struct TLampCopy {
        uint32_t From;
        uint32_t To;
    };
    struct TRun {
        const uint8_t* Pick;  // stored byte of red, green, blue
        size_t Begin, End;
    };
    std::vector<TLampCopy> lamps;
    std::vector<TRun> runs;
    int64_t offset = 0;
    for (const TCom* c : *ports) {
        if (c == nullptr)
            continue;
        // An unchecked port keeps its place in the record; it is not drawn.
        if (!c->FShown) {
            offset += PortBytes(*c);
            continue;
        }
        const int64_t count = std::min<int64_t>(c->Count(), PortRecordBytes(*c) / 3);
        const size_t begin = lamps.size();
        for (int64_t k = 0; k < count; ++k) {
            const TLnfData* lamp = c->Lamps(int(k));
            if (lamp == nullptr || lamp->FCellX < 0 || lamp->FCellX >= width || lamp->FCellY < 0 ||
                lamp->FCellY >= height)
                continue;
            lamps.push_back({uint32_t(offset + 3 * k),
                             uint32_t((size_t(lamp->FCellY) * size_t(width) + size_t(lamp->FCellX)) * 3)});
        }
        runs.push_back({OrderPick(StoredOrder(*c)), begin, lamps.size()});
        offset += PortBytes(*c);
    }

    const int64_t head = ReadBackHeadSize(Model);
    const int64_t left = Stream.Remaining() - head;
    const int64_t frames = left > 0 ? left / frameSize : 0;
    // A file cut short of its first frame (or one of another kind) would
    // empty the scene and be told read: it is refused, the scene kept.
    if (frames == 0)
        throw EReadError(SFileDamagedOrOther, "The file is damaged or of another kind");
    if (head > 0 && frames > 0)
        Stream.Seek(head, soCurrent);

    // Decoded aside: a read error part-way leaves the scene as it was.
    std::unique_ptr<TSection> scratch(Target.CloneEmpty());
    auto* packed = dynamic_cast<TSectionCompress*>(scratch.get());
    if (packed != nullptr)
        packed->SetCodecKind(DefaultCodecKind);
    scratch->FrameWidth = width;
    scratch->FrameHeight = height;
    std::vector<uint8_t> record(static_cast<size_t>(frameSize));
    // One frame serves every record: the lamps write the same cells each
    // time and every other cell stays black.
    TFrameData frame(height, width);
    uint8_t* bits = frame.Bits;
    for (int64_t f = 0; f < frames; ++f) {
        Stream.ReadBuffer(record.data(), frameSize);
        const uint8_t* bytes = record.data();
        for (const TRun& run : runs) {
            const uint8_t pr = run.Pick[0], pg = run.Pick[1], pb = run.Pick[2];
            for (size_t i = run.Begin; i < run.End; ++i) {
                const uint8_t* from = bytes + lamps[i].From;
                uint8_t* to = bits + lamps[i].To;
                to[0] = from[pb];
                to[1] = from[pg];
                to[2] = from[pr];
            }
        }
        frame.Modified = true;
        if (packed != nullptr)
            packed->AddRecord(packed->EncodeFrame(&frame, false));
        else
            scratch->AddFrame(frame.Clone());
    }

    Target.DropWorkFrame();
    Target.FreeAll();
    if (auto* target = dynamic_cast<TSectionCompress*>(&Target))
        target->SetCodecKind(DefaultCodecKind);
    Target.FrameWidth = width;
    Target.FrameHeight = height;
    // The records change hands: the scratch section lets go of them.
    Target.InsertList(0, scratch.get());
    scratch->Clear();
    Target.Changed();
    return TReadBackResult::Read;
}

TReadBackResult ReadControllerDataFile(const TLEDControlHelper& Model, const std::string& FileName, TSection& Target,
                                       int32_t Controller)
{
    if (ReadBackFrameSize(Model, Controller) <= 0 || !DrawsAPort(PortsOf(Model, Controller)))
        return TReadBackResult::NoFrameSize;
    TFileStream file(FileName, fmOpenRead);
    return ReadControllerData(Model, file, Target, Controller);
}

}  // namespace glimora
