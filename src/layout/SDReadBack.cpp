/*
 * Decodes a controller's SD data back into a section's frames. Each frame record holds, in port
 * order, a slice for every shown port, followed by an extra block when the port belongs to a
 * TSDRova18Control, and a head may come before the records. ReadControllerData lays out those
 * slices and reads whole records. Each lamp's three bytes go through the port's channel order into
 * its grid cell, and the target's frames are replaced only after every record has been decoded.
 */
#include "layout/SDReadBack.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "data/FrameDataUnit.h"
#include "layout/SDOutput.Tree.h"
#include "platform/Classes.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// The order bits of a port's colour setting; the "first section only" flag
// (bit 10) says nothing about how the bytes are stored.
int32_t StoredOrder(const TCom& Port) { return Port.FColorOrder & ~0x400; }

// Ports owned by a TSDRova18Control carry an extra block after their record bytes in each frame.
bool HasExtraBlock(const TCom& Port) { return dynamic_cast<const TSDRova18Control*>(Port.FOwner) != nullptr; }

// One checked port's place in a frame record.
struct TPortSlice {
    const TCom* Port;
    int64_t Offset;
};

}  // namespace

// Order picks which stored byte becomes red, green and blue; orders outside 0..5 use 0. Example:
// order 3 picks bytes 2, 0, 1, so stored bytes (10, 20, 30) give red 30, green 10, blue 20, with
// alpha FF.
TColor32 ChannelOrderToColor32(int32_t Order, const uint8_t* Bytes)
{
    static const uint8_t Pick[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    const uint8_t* p = Pick[Order >= 0 && Order < 6 ? Order : 0];
    return 0xFF000000u | uint32_t(Bytes[p[0]]) << 16 | uint32_t(Bytes[p[1]]) << 8 | Bytes[p[2]];
}

// Must agree with the offsets built in ReadControllerData: null and hidden ports take no room.
int64_t ReadBackFrameSize(const TLEDControlHelper& Model)
{
    int64_t size = 0;
    for (const TCom* c : Model.Coms()) {
        if (c == nullptr || !c->FShown)
            continue;
        size += PortRecordBytes(*c);
        if (HasExtraBlock(*c))
            size += TSDRova18Control::ExtraBlockSize;
    }
    return size;
}

int64_t ReadBackHeadSize(const TLEDControlHelper& Model) { return WritesRova25Head(Model) ? Rova25HeadSize : 0; }

TReadBackResult ReadControllerData(const TLEDControlHelper& Model, TStream& Stream, TSection& Target)
{
    const int64_t frameSize = ReadBackFrameSize(Model);
    if (frameSize <= 0)
        return TReadBackResult::NoFrameSize;
    std::vector<TPortSlice> slices;
    int64_t offset = 0;
    for (const TCom* c : Model.Coms()) {
        if (c == nullptr || !c->FShown)
            continue;
        slices.push_back({c, offset});
        offset += PortRecordBytes(*c) + (HasExtraBlock(*c) ? TSDRova18Control::ExtraBlockSize : 0);
    }

    const int64_t head = ReadBackHeadSize(Model);
    const int64_t left = Stream.Remaining() - head;
    // Trailing bytes short of a whole record are ignored. For example, 10 768 bytes with a
    // 768-byte head and 3000-byte records give 3 frames, and the last 1000 bytes are left unread.
    const int64_t frames = left > 0 ? left / frameSize : 0;
    // The head is skipped only when at least one frame follows it.
    if (head > 0 && frames > 0)
        Stream.Seek(head, soCurrent);

    const int32_t width = std::max(Model.FGridWidth, 0);
    const int32_t height = std::max(Model.FGridHeight, 0);
    // Decoded aside: a read error part-way leaves the scene as it was.
    std::unique_ptr<TSection> scratch(Target.CloneEmpty());
    auto* packed = dynamic_cast<TSectionCompress*>(scratch.get());
    if (packed != nullptr)
        packed->SetCodecKind(DefaultCodecKind);
    scratch->FrameWidth = width;
    scratch->FrameHeight = height;
    std::vector<uint8_t> record(static_cast<size_t>(frameSize));
    for (int64_t f = 0; f < frames; ++f) {
        Stream.ReadBuffer(record.data(), frameSize);
        auto frame = std::make_unique<TFrameData>(height, width);
        frame->Clear();
        for (const TPortSlice& s : slices) {
            const uint8_t* bytes = record.data() + s.Offset;
            const int32_t order = StoredOrder(*s.Port);
            const int64_t fit = PortRecordBytes(*s.Port) / 3;
            // Lamps beyond what the slice holds at 3 bytes each stay cleared.
            const int64_t lamps = std::min<int64_t>(s.Port->Count(), fit);
            for (int64_t k = 0; k < lamps; ++k) {
                const TLnfData* lamp = s.Port->Lamps(int(k));
                // Lamps that are null or outside the grid are skipped.
                if (lamp == nullptr || !frame->Inside(lamp->FCellY, lamp->FCellX))
                    continue;
                const TColor32 c = ChannelOrderToColor32(order, bytes + 3 * k);
                uint8_t* px = frame->PixelPtr(lamp->FCellY, lamp->FCellX);
                // The frame stores blue in byte 0, green in byte 1 and red in byte 2.
                px[0] = uint8_t(c);
                px[1] = uint8_t(c >> 8);
                px[2] = uint8_t(c >> 16);
            }
        }
        frame->Modified = true;
        scratch->AddFrame(frame.release());
    }

    // The target is emptied only now, after every record has been read.
    Target.DropWorkFrame();
    Target.FreeAll();
    if (auto* target = dynamic_cast<TSectionCompress*>(&Target))
        target->SetCodecKind(DefaultCodecKind);
    Target.FrameWidth = width;
    Target.FrameHeight = height;
    for (int i = 0; i < scratch->Count(); ++i)
        Target.Add(scratch->Get(i));
    scratch->Clear();
    Target.Changed();
    return TReadBackResult::Read;
}

TReadBackResult ReadControllerDataFile(const TLEDControlHelper& Model, const std::string& FileName, TSection& Target)
{
    // Checked before opening, so a model with no frame size never opens the file.
    if (ReadBackFrameSize(Model) <= 0)
        return TReadBackResult::NoFrameSize;
    TFileStream file(FileName, fmOpenRead);
    return ReadControllerData(Model, file, Target);
}

}  // namespace glimora
