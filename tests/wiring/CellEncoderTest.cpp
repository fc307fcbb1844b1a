/*
 * Tests that the cell encoders of TCom turn frame pixels at each lamp's cell into port bytes.
 * Every case runs the reference encoder and the fast encoder on twin ports set up by the same
 * lambda, expects equal buffers, and then checks the fast buffer's bytes. The cases cover colour
 * order, inversion, cells outside the frame, gamma with a pin map, ports with more lamps than fit,
 * section channel modes, frames without pixels or in another pixel mode, and a controller writing
 * one buffer per source frame into a stream.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "data/frames/CObjectList.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

void AddLamp(TCom& c, int32_t x, int32_t y)
{
    // The port takes the heap lamp through Add. Only the cell is set; the exact X is made huge so
    // that any read of it would show up in the bytes.
    auto* p = new TLnfData;
    p->FCellX = x;
    p->FCellY = y;
    p->FExactX = 1e30f;  // the cell encoders never look here
    c.Add(p);
}

void Port(TCom& c, int32_t capacity)
{
    c.FCapacity = capacity;
    // In these tests gamma code 10 with high 255 passes bytes through unchanged: pixel 1, 2, 3
    // comes out as 1, 2, 3.
    c.FCurveGamma = 10;
    c.FCurveHigh = 255;
}

// n must not exceed b.size(), since the iterator is formed without a check.
std::vector<uint8_t> Head(const std::vector<uint8_t>& b, size_t n) { return std::vector<uint8_t>(b.begin(), b.begin() + std::ptrdiff_t(n)); }

// Both forms on twin ports; they must agree.
std::vector<uint8_t> Frame(const std::function<void(TCom&)>& setup, const TFrameData& f)
{
    TCom plain, fast;
    setup(plain);
    setup(fast);
    // The check only records a failure, so callers still get bytes and check them too.
    plain.EncodeFrameReference(f);
    fast.EncodeFrame(f);
    EXPECT_EQ(plain.FBuffer, fast.FBuffer);
    return fast.FBuffer;
}

std::vector<uint8_t> Sections(const std::function<void(TCom&)>& setup, const TArrayofFrameData& frames,
                              const TArrayofPixelRGBType& kinds)
{
    TCom plain, fast;
    setup(plain);
    setup(fast);
    // The empty third argument is the same for both encoders.
    plain.EncodeSectionsReference(frames, kinds, {});
    fast.EncodeSections(frames, kinds, {});
    EXPECT_EQ(plain.FBuffer, fast.FBuffer);
    return fast.FBuffer;
}

// A controller whose ports encode every frame, the way the SD controllers do.
class TFramedControl : public TLEDControl {
public:
    TFramedControl()
    {
        // One port of capacity 1 holding one lamp at cell 0,0. Each EncodeFrame writes the whole
        // buffer, 512 bytes, into the stream.
        FPort.FCapacity = 1;
        FPort.FCurveGamma = 10;
        FPort.FCurveHigh = 255;
        AddLamp(FPort, 0, 0);
        FList.push_back(&FPort);
    }
    TComList* GetComs() override { return &FList; }
    void EncodeFrame(const TFrameData& Frame, TStream& Stream) override
    {
        FPort.EncodeFrame(Frame);
        FPort.WriteBuffer(Stream);
    }

    TCom FPort;
    TComList FList;
};

}  // namespace

TEST(CellEncoder, OrdersInversionAndCellsOutside)
{
    TFrameData f(2, 2);
    f.SetPixelColor(0, 0, RGB(255, 0, 0));
    f.SetPixelColor(1, 1, RGB(1, 2, 3));
    auto lamps = [](TCom& c) {
        Port(c, 512);
        AddLamp(c, 0, 0);
        AddLamp(c, 1, 1);
        AddLamp(c, 2, 0);   // outside: black
        AddLamp(c, 0, -1);  // outside: black
    };
    auto order = [&](int32_t o, bool invert) {
        return Head(Frame(
                        [&](TCom& c) {
                            lamps(c);
                            c.FColorOrder = o;
                            c.FInvert = invert;
                        },
                        f),
                    13);
    };
    // The head is 13 bytes: four lamps of 3 bytes, then one unused byte. Order 2 swaps the first
    // two bytes, so 255,0,0 becomes 0,255,0. Order 9 keeps R,G,B. Inversion gives 255 minus each
    // byte, outside lamps included, but leaves the unused byte at 0.
    EXPECT_EQ(order(2, false), (std::vector<uint8_t>{0, 255, 0, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(order(9, false), (std::vector<uint8_t>{255, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(order(0, true), (std::vector<uint8_t>{0, 255, 255, 254, 253, 252, 255, 255, 255, 255, 255, 255, 0}));
}

TEST(CellEncoder, PostProcessingAndFullPorts)
{
    TFrameData f(1, 1);
    f.SetPixelColor(0, 0, RGB(128, 33, 32));
    auto gamma = Frame(
        [](TCom& c) {
            Port(c, 512);
            c.FGamma = true;
            c.SetPinMap({2, 1, 0});
            AddLamp(c, 0, 0);
        },
        f);
    EXPECT_EQ(Head(gamma, 4), (std::vector<uint8_t>{0, 1, 39, 0}));

    // More lamps than the buffer holds: the ones that fit are written, nothing past the end.
    auto full = Frame(
        [](TCom& c) {
            Port(c, 1);
            for (int i = 0; i < 200; ++i)
                AddLamp(c, 0, 0);
        },
        f);
    // With capacity 1 the buffer is 512 bytes, so 170 lamps of 3 bytes fit in bytes 0 to 509. Byte
    // 509 is the last lamp's blue, 32, and bytes 510 and 511 stay 0.
    ASSERT_EQ(full.size(), 512u);
    EXPECT_EQ(full[509], 32);
    EXPECT_EQ(full[510], 0);
}

TEST(CellEncoder, SectionModes)
{
    TFrameData rgb(1, 2), w(1, 2);
    rgb.SetPixelColor(0, 0, RGB(200, 120, 50));
    // The byte order is blue, green, red, so 70 is what W and Y sections contribute.
    w.SetPixelRGB(0, 0, TRGBBytes{9, 8, 70});  // the channel is the third stored byte
    auto lamp = [](uint8_t mode, int32_t wpos) {
        return [=](TCom& c) {
            Port(c, 512);
            c.FChannelMode = mode;
            c.FWPosition = wpos;
            AddLamp(c, 0, 0);
        };
    };
    EXPECT_EQ(Head(Sections(lamp(0, 4), {&rgb, &rgb, &w}, {ptRGB, ptRGBW, ptRW}), 9),
              (std::vector<uint8_t>{200, 120, 50, 150, 70, 0, 50, 70, 0}));
    EXPECT_EQ(Head(Sections(lamp(1, 4), {&w}, {ptRY}), 2), (std::vector<uint8_t>{70, 0}));
    EXPECT_EQ(Head(Sections(lamp(1, 4), {&rgb, &w}, {ptRGBW, ptRW}), 4), (std::vector<uint8_t>{200, 120, 50, 0}));
    EXPECT_EQ(Head(Sections(lamp(3, 4), {&rgb, &rgb, &w}, {ptRGB, ptRGBW, ptRW}), 3), (std::vector<uint8_t>{50, 70, 0}));
    EXPECT_EQ(Head(Sections(lamp(3, 1), {&rgb}, {ptRGBW}), 2), (std::vector<uint8_t>{0, 0}));  // last colour byte
    // Channel mode 5, and empty sections, leave the whole 1536-byte buffer of a capacity-512 port
    // at zero.
    EXPECT_EQ(Sections(lamp(5, 4), {&rgb}, {ptRGB}), std::vector<uint8_t>(1536, 0));
    EXPECT_EQ(Sections(lamp(1, 4), {}, {}), std::vector<uint8_t>(1536, 0));
    // Channel mode 3 without W or Y sections has no bytes per lamp: the pin map is skipped.
    EXPECT_EQ(Sections(
                  [&](TCom& c) {
                      lamp(3, 4)(c);
                      c.SetPinMap({-2});
                  },
                  {&rgb}, {ptRGB}),
              std::vector<uint8_t>(1536, 0));
}

TEST(CellEncoder, FramesWithoutPixelsAndOtherPixelModes)
{
    // A view frame whose pixels were never attached reads black.
    std::unique_ptr<TFrameData> view(TFrameData::CreateEx(4, 4, false));
    auto black = Sections(
        [](TCom& c) {
            Port(c, 512);
            AddLamp(c, 1, 1);
            c.FInvert = true;
        },
        {view.get(), nullptr}, {ptRGB, ptRW});
    // Four bytes per lamp: three from the view and one from the RW slot, whose frame is null. Both
    // read black and invert to 255.
    EXPECT_EQ(Head(black, 5), (std::vector<uint8_t>{255, 255, 255, 255, 0}));

    // A frame that keeps its pixels in another form is read through its decoder.
    TFrameData halved(1, 1);
    halved.SetPixelMode(0);
    halved.SetPixelColor(0, 0, RGB(200, 100, 50));
    // The expected bytes come from reading back through the decoder, because pixel mode 0 need not
    // keep 200, 100, 50 exactly.
    const TColor c = halved.GetPixelColor(0, 0);
    auto bytes = Frame(
        [](TCom& p) {
            Port(p, 512);
            AddLamp(p, 0, 0);
        },
        halved);
    EXPECT_EQ(Head(bytes, 3), (std::vector<uint8_t>{GetRValue(c), GetGValue(c), GetBValue(c)}));
}

TEST(CellEncoder, EveryFrameOfTheSource)
{
    // Set before the TSection is built, since its lists come from this factory.
    ObjectListFactory = CreateCObjectList;  // as the shell sets it at start-up
    TSection s;
    for (uint8_t v : {10, 20, 30}) {
        auto* f = new TFrameData(1, 1);
        f->SetPixelColor(0, 0, RGB(v, v, v));
        s.AddFrame(f);
    }
    TFramedControl c;
    c.FFrameSource = &s;
    TMemoryStream m;
    c.EncodeAllFrames(m);
    // Three frames of 512 bytes each. Index 1024 + 2 is the third frame's blue byte of the grey
    // pixel 30.
    ASSERT_EQ(m.Size(), 3 * 512);
    EXPECT_EQ(m.Memory()[0], 10);
    EXPECT_EQ(m.Memory()[512], 20);
    EXPECT_EQ(m.Memory()[1024 + 2], 30);
}
