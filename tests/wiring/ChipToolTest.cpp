#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

using Bytes = std::vector<uint8_t>;

// Model lists get their inner lists from the factory the shell sets at start-up.
class ChipTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSaved = ObjectListFactory;
        ObjectListFactory = CreateCObjectList;
    }
    void TearDown() override { ObjectListFactory = FSaved; }

private:
    TObjectListFactory FSaved = nullptr;
};

TLnfData* AddLamp(TCom* Port, int X, int Y)
{
    auto* lamp = new TLnfData;
    lamp->SetPosition(float(X), float(Y), true);
    Port->Add(lamp);
    return lamp;
}

template <class T>
T* AddController(TLEDControlHelper& Root, uint8_t Model)
{
    auto* c = new T;
    c->SetControlType(Model);
    Root.AddController(c);
    return c;
}

TCom* Port(TLEDControl* Controller, int Index) { return (*Controller->GetComs())[size_t(Index)]; }

// One port buffer: the lamp bytes, then zeros up to the buffer's 3072 bytes.
Bytes PortBuffer(const Bytes& Lamps)
{
    Bytes b(3072, 0);
    std::copy(Lamps.begin(), Lamps.end(), b.begin());
    return b;
}

void Append(Bytes& To, const Bytes& More) { To.insert(To.end(), More.begin(), More.end()); }

// A plain section of Count frames of Width x Height, every pixel grey V(frame).
template <class Fn>
std::unique_ptr<TSection> GreySection(int Count, int Width, int Height, Fn V)
{
    auto s = std::make_unique<TSection>();
    s->SetFrameSize(Width, Height);
    for (int i = 0; i < Count; ++i) {
        auto* f = new TFrameData(Height, Width);
        const uint8_t v = V(i);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                f->SetPixelRGB(y, x, TRGBBytes{v, v, v});
        s->AddFrame(f);
    }
    return s;
}

// A section that counts how often its frames are asked for.
class TCountingSection : public TSection {
public:
    int Calls = 0;
    TFrameData* GetFrame(int Index) override
    {
        ++Calls;
        return TSection::GetFrame(Index);
    }
};

}  // namespace

// The fade ramps of the Part's cases, seen in the bytes: one white lamp,
// the identity curve, so a frame scaled by level L gives 255 x L div 256.
TEST_F(ChipTool, FadeRamps)
{
    struct Case {
        int32_t Fade, Frames, Start;
        int32_t FadeInEnd, FadeOutStart, Ramp;
        bool On;
        std::vector<std::pair<int, int>> FrameByte;  // frame, expected lamp byte
    };
    const Case cases[] = {
        // Level 0 at frame 0, MulDiv(50, 255, 100) = 128 at frame 5, 230 at 9,
        // none at 10, 255 at the fade-out start, 0 at the last frame.
        {10, 100, 0, 10, 89, 10, true, {{0, 0}, {5, 127}, {9, 229}, {10, 255}, {50, 255}, {88, 255}, {89, 254}, {99, 0}}},
        // Overlapping ramps are halved: start brightness 20 is level 51.
        {10, 15, 20, 5, 9, 5, true, {{0, 50}, {4, 213}, {5, 255}, {8, 255}, {9, 254}, {14, 50}}},
        {0, 100, 50, 0, 99, 0, false, {{0, 255}, {50, 255}, {99, 255}}},
        // One frame: both ramps start at 0, the fade-out gives 255 - 0.
        {5, 1, 40, 0, 0, 5, true, {{0, 254}}},
        // Two frames: a halved ramp of 0 keeps full brightness, not 255 + 3.
        {5, 2, 0, 0, 1, 0, true, {{0, 255}, {1, 254}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("fade %d frames %d start %d", {c.Fade, c.Frames, c.Start}));
        TLEDControlHelper root;
        auto* ctl = AddController<TSDControl>(root, 2);
        AddLamp(Port(ctl, 0), 0, 0);
        auto section = GreySection(c.Frames, 1, 1, [](int) { return uint8_t(255); });

        TZqLEDChipTool tool;
        tool.Prepare(root, {section.get()});
        tool.SetCurveBytes(10 | 0 << 8 | 255 << 16);
        tool.SetFade(c.Fade, c.Frames, c.Start);
        EXPECT_EQ(tool.FFadeOn, c.On);
        EXPECT_EQ(tool.FFadeInEnd, c.FadeInEnd);
        EXPECT_EQ(tool.FFadeOutStart, c.FadeOutStart);
        EXPECT_EQ(tool.FRampLength, c.Ramp);
        for (auto [frame, expected] : c.FrameByte) {
            TMemoryStream out;
            tool.RenderFrame(ctl, out, frame);
            ASSERT_EQ(out.Size(), 3072);
            EXPECT_EQ(out.Memory()[0], expected) << "frame " << frame;
            EXPECT_EQ(out.Memory()[1], expected) << "frame " << frame;
            EXPECT_EQ(out.Memory()[3], 0) << "frame " << frame;
        }
        tool.Reset(root);
    }
}

TEST_F(ChipTool, ScaleFrameKeepsTheLevelInRange)
{
    TLEDControlHelper root;
    auto section = GreySection(1, 2, 1, [](int) { return uint8_t(255); });
    TZqLEDChipTool tool;
    tool.Prepare(root, {section.get()});
    auto* ctl = AddController<TSDControl>(root, 2);
    AddLamp(Port(ctl, 0), 0, 0);
    TMemoryStream out;
    tool.RenderFrame(ctl, out, 0);
    const TBitmap32& b = *tool.FBitmaps[0];
    ASSERT_EQ(b.Width(), 2);
    // Every channel, alpha too: c x Level div 256.
    tool.ScaleFrame(300);  // taken as 255
    EXPECT_EQ(b.Pixel(0, 0) & 0xFFFFFFu, 0xFEFEFEu);
    tool.ScaleFrame(128);
    EXPECT_EQ(b.Pixel(1, 0) & 0xFFFFFFu, 0x7F7F7Fu);
    tool.ScaleFrame(-5);  // taken as 0
    EXPECT_EQ(b.Pixel(1, 0), 0u);
    // The next render refills the frame instead of using the scaled bitmaps.
    TMemoryStream again;
    tool.SetCurveBytes(10 | 0 << 8 | 255 << 16);
    tool.RenderFrame(ctl, again, 0);
    EXPECT_EQ(again.Memory()[0], 255);
}

// A 3-frame scene of two layers (RGB, and a white layer one frame short)
// over a 3 x 2 grid, fading in and out, into a two-port controller and a
// one-port controller. Every expected byte below was worked out by hand from
// the rules:
//   SetFade(1, 3, 30): fade-in end 1, fade-out start 1, ramp 1; frame 0 is
//   scaled by MulDiv(MulDiv(0, 70, 1) + 30, 255, 100) = 77 (76.5 rounds up),
//   frame 1 by 255 - 0 = 255, frame 2 by 255 - MulDiv(70, 255, 100) = 76.
//   Scaling: c x level div 256. Bytes per lamp: 3 (RGB in the port's order)
//   + 1 (the white layer's byte 2). Curve 10/0/200 is linear:
//   v -> Round(200 v / 255). Port 2 then halves (brightness 50, halves up).
// Example, frame 0, port 1, lamp (0,0): R 200 G 100 B 50 W 240 scale 77 to
// 60 30 15 72; the curve makes 47 24 12 56.
TEST_F(ChipTool, ThreeFrameSceneWithFades)
{
    TFrameDataLayer rgb, white;
    for (TFrameDataLayer* l : {&rgb, &white}) {
        l->SetWidth(3);
        l->SetHeight(2);
    }
    white.PixelType = ptRW;
    struct Px {
        int X, Y;
        uint8_t R, G, B;
    };
    const std::vector<Px> rgbFrames[3] = {
        {{0, 0, 200, 100, 50}, {1, 0, 10, 20, 255}, {2, 1, 255, 255, 255}},
        {{0, 0, 1, 2, 3}, {1, 0, 128, 64, 32}, {2, 1, 90, 180, 0}},
        {{0, 0, 255, 0, 128}, {1, 0, 77, 88, 99}, {2, 1, 16, 32, 48}},
    };
    const std::vector<Px> whiteFrames[2] = {
        {{0, 0, 240, 0, 0}, {1, 0, 60, 0, 0}, {2, 1, 255, 0, 0}},
        {{0, 0, 30, 0, 0}, {1, 0, 255, 0, 0}, {2, 1, 100, 0, 0}},
    };
    auto* rgbSection = new TSection;
    for (const auto& pixels : rgbFrames) {
        auto* f = new TFrameData(2, 3);
        for (const Px& p : pixels)
            f->SetPixelRGB(p.Y, p.X, TRGBBytes{p.B, p.G, p.R});
        rgbSection->AddFrame(f);
    }
    rgb.AddSection(rgbSection);
    auto* whiteSection = new TSection;
    whiteSection->PixelType = ptRW;
    for (const auto& pixels : whiteFrames) {
        auto* f = new TFrameData(2, 3);
        // Only byte 2 carries the white value; the others must not leak out.
        for (const Px& p : pixels)
            f->SetPixelRGB(p.Y, p.X, TRGBBytes{7, 9, p.R});
        whiteSection->AddFrame(f);
    }
    white.AddSection(whiteSection);

    TLEDControlHelper root;
    auto* two = AddController<TSDControl>(root, 4);  // 2 ports of 1024
    auto* one = AddController<TSDRova18Control>(root, 18);
    TCom* p1 = Port(two, 0);
    TCom* p2 = Port(two, 1);
    TCom* q = Port(one, 0);
    AddLamp(p1, 0, 0);
    AddLamp(p1, 2, 1);
    AddLamp(p2, 1, 0);
    p2->FColorOrder = 5;  // BGR
    p2->FBrightness = 50;
    AddLamp(q, 2, 1);
    q->FColorOrder = 2;  // GRB
    q->FInvert = true;

    const int32_t frames = rgb.GetSection(0)->Count();
    std::unique_ptr<TChipSection> views[2] = {std::unique_ptr<TChipSection>(rgb.CreateChipSection(0, 3)),
                                              std::unique_ptr<TChipSection>(white.CreateChipSection(0, 3))};
    views[0]->Owner = &rgb;
    views[1]->Owner = &white;
    ASSERT_EQ(views[1]->Count(), 3);

    TMemoryStream outTwo, outOne;
    TZqLEDChipTool tool;
    tool.Prepare(root, {views[0].get(), views[1].get()});
    tool.SetCurveBytes(10 | 0 << 8 | 200 << 16);
    tool.SetFade(1, frames, 30);
    for (int f = 0; f < frames; ++f) {
        tool.RenderFrame(two, outTwo, f);
        tool.RenderFrame(one, outOne, f);
    }
    tool.Reset(root);

    // Port 1: lamps (0,0) and (2,1), RGB + W. Port 2: lamp (1,0), BGR + W.
    const Bytes port1[3] = {{47, 24, 12, 56, 60, 60, 60, 60},
                            {0, 1, 2, 23, 70, 140, 0, 78},
                            {59, 0, 30, 0, 3, 7, 11, 0}};
    const Bytes port2[3] = {{30, 3, 1, 7}, {12, 25, 50, 100}, {12, 10, 9, 0}};
    // The one-port controller: lamp (2,1) inverted, GRB + W; the padded
    // white frame 2 is black, inverted to 255, curved to 200.
    const Bytes single[3] = {{140, 140, 140, 140}, {60, 130, 200, 122}, {193, 197, 189, 200}};
    Bytes expectTwo, expectOne;
    for (int f = 0; f < 3; ++f) {
        Append(expectTwo, PortBuffer(port1[f]));
        Append(expectTwo, PortBuffer(port2[f]));
        Append(expectOne, PortBuffer(single[f]));
        Append(expectOne, Bytes(3072, 0));
    }
    EXPECT_EQ(outTwo.Bytes(), expectTwo);
    EXPECT_EQ(outOne.Bytes(), expectOne);
}

TEST_F(ChipTool, OnePortControllerWritesItsBlock)
{
    TLEDControlHelper root;
    auto* one = AddController<TSDRova18Control>(root, 18);
    ASSERT_EQ(one->GetComs()->size(), 1u);
    // A full port of bright lamps: the block behind it stays zero.
    for (int i = 0; i < 1024; ++i)
        AddLamp(Port(one, 0), i % 32, i / 32);
    auto section = GreySection(2, 32, 32, [](int i) { return uint8_t(i == 0 ? 255 : 3); });
    TZqLEDChipTool tool;
    tool.Prepare(root, {section.get()});
    tool.SetCurveBytes(10 | 0 << 8 | 255 << 16);
    TMemoryStream out;
    tool.RenderFrame(one, out, 0);
    tool.RenderFrame(one, out, 1);
    const Bytes b = out.Bytes();
    ASSERT_EQ(b.size(), 2u * (3072 + 3072));
    for (int f = 0; f < 2; ++f) {
        const size_t at = size_t(f) * 6144;
        EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 3072), Bytes(3072, f == 0 ? 255 : 3));
        EXPECT_EQ(Bytes(b.begin() + at + 3072, b.begin() + at + 6144), Bytes(3072, 0));
    }
}

TEST_F(ChipTool, PortTheRendererNeverReachedEncodesZeros)
{
    TLEDControlHelper root;
    auto* reached = AddController<TSDControl>(root, 2);
    auto* missed = AddController<TSDControl>(root, 2);
    AddLamp(Port(reached, 0), 0, 0);
    AddLamp(Port(missed, 0), 0, 0);
    auto section = GreySection(1, 1, 1, [](int) { return uint8_t(200); });
    TZqLEDChipTool tool;
    tool.Prepare(root, {section.get()});
    tool.SetCurveBytes(10 | 0 << 8 | 255 << 16);
    TMemoryStream out;
    tool.RenderFrame(reached, out, 0);
    EXPECT_EQ(out.Memory()[0], 200);

    TCom* p = Port(missed, 0);
    EXPECT_EQ(p->FCurveGamma, 0);
    EXPECT_EQ(p->FCurveLow, 0);
    EXPECT_EQ(p->FCurveHigh, 0);
    TMemoryStream direct;
    missed->EncodeSectionsExact({tool.FBitmaps[0].get()}, {ptRGB}, {0}, direct);
    EXPECT_EQ(direct.Bytes(), Bytes(3072, 0));
}

// Each frame is fetched and converted once, however many controllers share
// it, and the bytes are those of a renderer that converts for every
// controller (a fresh tool per call).
TEST_F(ChipTool, OneConversionPerFrameSameBytes)
{
    TLEDControlHelper root;
    for (int i = 0; i < 3; ++i) {
        auto* c = AddController<TSDControl>(root, 4);
        AddLamp(Port(c, 0), i, 0);
        AddLamp(Port(c, 1), 3 - i, 1);
    }
    TCountingSection section;
    section.SetFrameSize(4, 2);
    for (int f = 0; f < 5; ++f) {
        auto* frame = new TFrameData(2, 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                frame->SetPixelRGB(y, x, TRGBBytes{uint8_t(40 * f + x), uint8_t(200 - 30 * y), uint8_t(17 * x + f)});
        section.AddFrame(frame);
    }
    const uint32_t curve = 22 | 5 << 8 | 250 << 16;

    TZqLEDChipTool tool;
    tool.Prepare(root, {&section});
    tool.SetCurveBytes(curve);
    tool.SetFade(2, 5, 10);
    std::vector<TMemoryStream> shared(3);
    for (int f = 0; f < 5; ++f)
        for (int c = 0; c < 3; ++c)
            tool.RenderFrame(root.Controllers(c), shared[size_t(c)], f);
    EXPECT_EQ(section.Calls, 5);

    std::vector<TMemoryStream> fresh(3);
    for (int f = 0; f < 5; ++f)
        for (int c = 0; c < 3; ++c) {
            TZqLEDChipTool one;
            one.Prepare(root, {&section});
            one.SetCurveBytes(curve);
            one.SetFade(2, 5, 10);
            one.RenderFrame(root.Controllers(c), fresh[size_t(c)], f);
        }
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(shared[size_t(c)].Bytes(), fresh[size_t(c)].Bytes()) << "controller " << c;
}

// The custom curve is built once for the run and every port shares it; a
// port whose curve bytes no longer match builds its own.
TEST_F(ChipTool, CurveBuiltOncePerRun)
{
    TLEDControlHelper root;
    AddController<TSDControl>(root, 4);
    auto* master = AddController<TMasterControl>(root, 8);
    for (int i = 0; i < 2; ++i) {
        auto* sub = new TSDFenControl;
        sub->SetControlType(3);
        sub->SetMaster(master);
    }
    auto section = GreySection(2, 4, 4, [](int i) { return uint8_t(100 + i); });
    TZqLEDChipTool tool;
    tool.Prepare(root, {section.get()});
    tool.SetCurveBytes(25 | 10 << 8 | 240 << 16);
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < root.ControllerCount(); ++c) {
            TMemoryStream out;
            tool.RenderFrame(root.Controllers(c), out, f);
        }
    ASSERT_EQ(root.Coms().size(), 2u + 8u);
    const TCurveTable* table = root.Coms()[0]->FSharedCurve.get();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->Matches(25, 10, 240));
    for (TCom* p : root.Coms()) {
        EXPECT_EQ(p->FSharedCurve.get(), table);
        EXPECT_EQ(p->FCurveGamma, 25);
        EXPECT_EQ(p->FCurveHigh, 240);
    }
    // A new curve makes a new table.
    tool.SetCurveBytes(30 | 0 << 8 | 255 << 16);
    TMemoryStream out;
    tool.RenderFrame(root.Controllers(0), out, 0);
    EXPECT_NE(root.Coms()[0]->FSharedCurve.get(), table);
    EXPECT_TRUE(root.Coms()[0]->FSharedCurve->Matches(30, 0, 255));

    // A stale shared table is not used: same bytes as a port without one.
    TCom stale, plain;
    for (TCom* p : {&stale, &plain}) {
        p->SetPixelCapacity(512);
        AddLamp(p, 1, 1);
        AddLamp(p, 2, 3);
        p->FCurveGamma = 18;
        p->FCurveLow = 3;
        p->FCurveHigh = 220;
        p->FGamma = true;
    }
    stale.FSharedCurve = TCurveTable::Build(25, 10, 240);
    TBitmap32 b(4, 4);
    for (int i = 0; i < 16; ++i)
        b.Bits()[i] = 0xFF000000u | TColor32(i * 0x0F0B07);
    stale.EncodeSectionsExact({&b}, {ptRGB}, {0});
    plain.EncodeSectionsExact({&b}, {ptRGB}, {0});
    EXPECT_EQ(stale.FBuffer, plain.FBuffer);
    std::vector<uint8_t> viaStale(256), viaPlain(256);
    for (int i = 0; i < 256; ++i)
        viaStale[size_t(i)] = viaPlain[size_t(i)] = uint8_t(i);
    stale.ApplyGamma(viaStale);
    plain.ApplyGamma(viaPlain);
    EXPECT_EQ(viaStale, viaPlain);
}

TEST_F(ChipTool, PrepareAndResetSetControllersAndKeepSections)
{
    TLEDControlHelper root;
    auto* c = AddController<TSDControl>(root, 4);
    c->SetPinMap({2, 1, 0});
    for (TCom* p : *c->GetComs())
        p->SetPinMap({});
    TFrameDataLayer layer;
    layer.ChannelOrder = {3, 1, 2, 4};
    auto rgb = GreySection(1, 2, 2, [](int) { return uint8_t(9); });
    rgb->Owner = &layer;
    auto w = GreySection(1, 2, 2, [](int) { return uint8_t(9); });
    w->PixelType = ptRY;

    TZqLEDChipTool tool;
    tool.FInvert = true;
    tool.Prepare(root, {rgb.get(), w.get()});
    EXPECT_TRUE(c->FInvert);
    for (TCom* p : *c->GetComs()) {
        EXPECT_EQ(p->FPinMap, (TIntegerArray{2, 1, 0}));
        EXPECT_FALSE(p->FInvert);  // the controller's field only
    }
    EXPECT_EQ(tool.FKinds, (TArrayofPixelRGBType{ptRGB, ptRY}));
    EXPECT_EQ(tool.FExtra, (TIntegerArray{3, 0}));
    ASSERT_EQ(tool.FBitmaps.size(), 2u);
    EXPECT_TRUE(tool.FBitmaps[0]->Empty());

    // A missing section is refused and the tool keeps what it had.
    EXPECT_THROW(tool.Prepare(root, {rgb.get(), nullptr}), EInvalidOperation);
    EXPECT_EQ(tool.FSections, (TSectionArray{rgb.get(), w.get()}));

    tool.FInvert = false;
    tool.Reset(root);
    EXPECT_FALSE(c->FInvert);
    EXPECT_TRUE(tool.FSections.empty());
    EXPECT_TRUE(tool.FBitmaps.empty());
    EXPECT_TRUE(tool.FKinds.empty());
    EXPECT_TRUE(tool.FExtra.empty());
    EXPECT_TRUE(tool.FFrames.empty());
}

TEST_F(ChipTool, FrameOutsideTheSceneChangesNothing)
{
    TLEDControlHelper root;
    auto* c = AddController<TSDControl>(root, 2);
    AddLamp(Port(c, 0), 0, 0);
    TFrameDataLayer layer;
    layer.SetWidth(1);
    layer.SetHeight(1);
    layer.AddSection(GreySection(2, 1, 1, [](int) { return uint8_t(50); }).release());
    std::unique_ptr<TChipSection> view(layer.CreateChipSection(0, 2));
    TZqLEDChipTool tool;
    tool.Prepare(root, {view.get()});
    tool.SetCurveBytes(10 | 0 << 8 | 255 << 16);
    TMemoryStream out;
    EXPECT_THROW(tool.RenderFrame(c, out, 2), EListError);
    EXPECT_THROW(tool.RenderFrame(c, out, -1), EListError);
    EXPECT_THROW(tool.RenderFrame(nullptr, out, 0), EInvalidOperation);
    EXPECT_EQ(out.Size(), 0);
    EXPECT_EQ(Port(c, 0)->FCurveHigh, 0);
    tool.RenderFrame(c, out, 1);
    EXPECT_EQ(out.Memory()[0], 50);
}

// The simple edition: the bound controller encodes every frame of the frame
// source at the lamps' cells, as its own frame encoder does.
TEST_F(ChipTool, BindControllerEncodesEveryFrame)
{
    TLEDControlHelper root;
    auto* c = AddController<TSDRova18Control>(root, 18);
    AddLamp(Port(c, 0), 1, 0);
    Port(c, 0)->FCurveGamma = 10;
    Port(c, 0)->FCurveHigh = 255;
    c->SetPinMap({1, 0, 2});
    auto section = GreySection(3, 2, 1, [](int i) { return uint8_t(10 * i + 5); });

    TZqLEDChipTool tool;
    TMemoryStream out;
    EXPECT_THROW(tool.BindController(out), EInvalidOperation);
    tool.FFrameSource = section.get();
    tool.FController = c;
    tool.FInvert = true;
    tool.BindController(out);
    EXPECT_EQ(c->FFrameSource, section.get());
    EXPECT_TRUE(c->FInvert);
    EXPECT_EQ(Port(c, 0)->FPinMap, (TIntegerArray{1, 0, 2}));
    const Bytes b = out.Bytes();
    ASSERT_EQ(b.size(), 3u * 6144);
    for (int f = 0; f < 3; ++f) {
        Bytes expect(6144, 0);
        expect[0] = expect[1] = expect[2] = uint8_t(10 * f + 5);
        EXPECT_EQ(Bytes(b.begin() + f * 6144, b.begin() + (f + 1) * 6144), expect) << "frame " << f;
    }
}
