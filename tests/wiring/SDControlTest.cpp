/*
 * Tests the single controller and its port list. TComs creates numbered ports and tracks the port
 * count and pixels per port. The model code decides how many ports SetControlType builds and which
 * variant SetPortPixels and SetLayout pick. Setters push values to every port. The tests also
 * check the saved record layout, that a damaged record leaves the controller unchanged, and that
 * frame and section encoders write the port buffers in port order.
 */
#include <gtest/gtest.h>

#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// Builds a lamp at whole-number coordinates. A code of -1 is the default the tests use for plain
// lamps.
TLnfData* Lamp(int x, int y, int32_t code = -1)
{
    auto* p = new TLnfData;
    p->SetPosition(float(x), float(y), false);
    p->FCode = code;
    return p;
}

}  // namespace

TEST(Coms, CreatePortsNumbersEachCallFromOne)
{
    TSDControl owner;
    TComs coms;
    // Zero or negative counts add no ports and leave FPortCount at 0.
    coms.CreatePorts(0, 512, &owner);
    coms.CreatePorts(-3, 512, &owner);
    EXPECT_EQ(coms.Count(), 0);
    EXPECT_EQ(coms.FPortCount, 0);

    coms.CreatePorts(2, 512, &owner);
    coms.Items(0)->FSelected = false;
    coms.Items(1)->FSelected = true;
    // A second call appends its ports numbered from p1 again. FPortCount and FPixelsPerPort
    // reflect only the last call.
    coms.CreatePorts(3, 1024, &owner);
    ASSERT_EQ(coms.Count(), 5);
    EXPECT_EQ(coms.FPortCount, 3);
    EXPECT_EQ(coms.FPixelsPerPort, 1024);
    const char* shortNames[] = {"p1", "p2", "p1", "p2", "p3"};
    const int32_t capacities[] = {512, 512, 1024, 1024, 1024};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(coms.Items(i)->FShortName, shortNames[i]);
        EXPECT_EQ(coms.Items(i)->FName, std::string("端口") + shortNames[i][1]);
        EXPECT_EQ(coms.Items(i)->FCapacity, capacities[i]);
        EXPECT_EQ(coms.Items(i)->FOwner, &owner);
        EXPECT_TRUE(coms.Items(i)->FShown);
    }
    // The list's first port is selected again; the others keep their flags.
    EXPECT_TRUE(coms.Items(0)->FSelected);
    EXPECT_TRUE(coms.Items(1)->FSelected);
    EXPECT_FALSE(coms.Items(2)->FSelected);
    EXPECT_THROW(coms.Items(5), EListError);
    EXPECT_THROW(coms.Items(-1), EListError);

    // False here because three ports have capacity 1024.
    EXPECT_FALSE(TComs::AllPortsUpTo512(coms.List()));
    // A list made with false shares ports without owning them, so AddRange hands it the same
    // pointers.
    TComs shared(false);
    shared.AddRange(coms.List());
    EXPECT_EQ(shared.Count(), 5);
    EXPECT_EQ(shared.Items(4), coms.Items(4));
    // Sharing into an owning list would free the ports twice.
    TComs owning;
    EXPECT_THROW(owning.AddRange(coms.List()), EInvalidOperation);
    TComs small;
    small.CreatePorts(4, 512, &owner);
    EXPECT_TRUE(TComs::AllPortsUpTo512(small.List()));
    // A null list counts as having all ports within 512.
    EXPECT_TRUE(TComs::AllPortsUpTo512(nullptr));
}

TEST(SDControl, SetControlTypeBuildsTheModelsPorts)
{
    TSDControl c;
    EXPECT_EQ(c.FClassKind, 1);
    EXPECT_EQ(c.FVersion, 1);
    EXPECT_EQ(c.GetComs()->size(), 0u);
    EXPECT_EQ(c.SelectedCom(), nullptr);
    // Model 6 builds eight ports of 1024 and selects only the first.
    c.SetControlType(6);
    ASSERT_EQ(c.GetComs()->size(), 8u);
    EXPECT_EQ(c.FCaption, "Rova06");
    for (int i = 0; i < 8; ++i) {
        const TCom* p = c.GetComs()->at(size_t(i));
        EXPECT_EQ(p->FCapacity, 1024);
        EXPECT_EQ(p->FName, "端口" + IntToStr(i + 1));
        EXPECT_EQ(p->FShortName, "p" + IntToStr(i + 1));
        EXPECT_EQ(p->FSelected, i == 0);
        EXPECT_TRUE(p->FShown);
    }
    EXPECT_EQ(c.SelectedCom(), c.GetComs()->at(0));
    c.ClearSelection();
    EXPECT_EQ(c.SelectedCom(), nullptr);

    // Master models and codes without ports add none.
    for (uint8_t code : {8, 9, 19, 24, 25, 40}) {
        TSDControl m;
        m.SetControlType(code);
        EXPECT_EQ(m.GetComs()->size(), 0u) << int(code);
    }
    // Another code appends its ports to those there are.
    c.SetControlType(26);
    EXPECT_EQ(c.GetComs()->size(), 16u);
    EXPECT_EQ(c.GetComs()->at(15)->FCapacity, 512);
}

TEST(SDControl, PortPixelsSwitchTheModelVariant)
{
    // Each pair is a 512-pixel model and its 1024-pixel variant. A count above 512, even 513,
    // picks the 1024 variant, and 512 or less picks the 512 one.
    const uint8_t pairs[][2] = {{3, 5}, {11, 16}, {14, 6}, {15, 17}};
    for (auto& p : pairs) {
        EXPECT_EQ(PortPixelsModel(p[0], 1024), p[1]);
        EXPECT_EQ(PortPixelsModel(p[1], 512), p[0]);
        EXPECT_EQ(PortPixelsModel(p[0], 512), p[0]);
        EXPECT_EQ(PortPixelsModel(p[1], 513), p[1]);
    }
    // Models without a variant are returned unchanged.
    EXPECT_EQ(PortPixelsModel(2, 1024), 2);
    EXPECT_EQ(PortPixelsModel(18, 100), 18);

    TSDControl c;
    c.SetControlType(14);
    // Puts 600 lamps on the second port, more than 512.
    for (int i = 0; i < 600; ++i)
        c.GetComs()->at(1)->Add(Lamp(i % 30, i / 30));
    c.SetPortPixels(1024);
    // Model 14 switches to its 1024 variant, model 6, and the caption follows.
    EXPECT_EQ(c.FControlType, 6);
    EXPECT_EQ(c.FCaption, "Rova06");
    EXPECT_EQ(c.Coms().FPixelsPerPort, 1024);
    c.SetPortPixels(512);
    EXPECT_EQ(c.FControlType, 14);
    EXPECT_EQ(c.FCaption, "Rova14");
    EXPECT_EQ(c.GetComs()->at(0)->FCapacity, 512);
    EXPECT_EQ(c.GetComs()->at(1)->FCapacity, 1024);  // holds 600 lamps
}

TEST(SDControl, SetLayoutPicksTheModel)
{
    struct Case {
        int32_t Ports, Pixels;
        bool Alternative;
        uint8_t Model;
        size_t Count;
        int32_t Capacity;
    };
    // Each case is ports, pixels and alternative in, model, port count and last capacity out. For
    // example, three ports of 600 pixels give model 5 with four ports of 1024. Layouts no model
    // fits give model 0 and no ports.
    const Case cases[] = {
        {3, 600, false, 5, 4, 1024},  {1, 1000, false, 2, 2, 1024}, {9, 512, false, 0, 0, 0},
        {4, 1024, true, 16, 4, 1024}, {5, 1024, false, 6, 8, 1024}, {2, 512, false, 11, 4, 512},
        {8, 1, false, 15, 8, 512},    {4, 1025, false, 0, 0, 0},    {0, 512, false, 0, 0, 0},
        {1, 512, false, 0, 0, 0},     {8, 0, false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        TSDControl c;
        c.SetLayout(k.Ports, k.Pixels, k.Alternative);
        EXPECT_EQ(c.FControlType, k.Model) << k.Ports << " x " << k.Pixels;
        ASSERT_EQ(c.GetComs()->size(), k.Count) << k.Ports << " x " << k.Pixels;
        if (k.Count > 0) {
            EXPECT_EQ(c.GetComs()->back()->FCapacity, k.Capacity);
            // The caption is the plain model name from ControllerModel.
            EXPECT_EQ(c.FCaption, ControllerModel(k.Model).Name);
        }
    }
}

TEST(SDControl, SettersReachEveryPort)
{
    TSDControl c;
    c.SetControlType(4);
    c.SetColorOrder(5);
    c.SetInvert(true);
    c.SetGamma(true);
    c.SetCopyDirection(2);
    c.SetPortParam1(-1);
    c.SetPortParam2(2);
    c.SetPortParam3(3);
    c.SetPortParam4(4);
    c.SetBrightness(40);
    c.SetModeByte(4);
    c.SetChannelMode(3);
    c.SetChipIndex(7);  // kept by the controller only
    c.SetChipKey(99);
    // Color order 5 shows as BGR in the caption.
    EXPECT_EQ(c.FCaption, "Rova04 BGR 6");
    for (const TCom* p : *c.GetComs()) {
        EXPECT_EQ(p->FColorOrder, 5);
        EXPECT_TRUE(p->FInvert);
        EXPECT_TRUE(p->FGamma);
        EXPECT_EQ(p->FCopyDirection, 2);
        EXPECT_EQ(p->FPortParam1, -1);
        EXPECT_EQ(p->FPortParam2, 2);
        EXPECT_EQ(p->FPortParam3, 3);
        EXPECT_EQ(p->FPortParam4, 4);
        EXPECT_EQ(p->FBrightness, 40);
        EXPECT_EQ(p->FModeByte, 4);
        EXPECT_EQ(p->FChannelMode, 3);
        // Chip index and key stay 0 on the ports.
        EXPECT_EQ(p->FChipIndex, 0);
        EXPECT_EQ(p->FChipKey, 0);
    }
    c.GetComs()->at(1)->FName = "x";
    c.GetComs()->at(1)->FShortName = "y";
    // RenamePorts restores FName but leaves FShortName alone.
    c.RenamePorts();
    EXPECT_EQ(c.GetComs()->at(1)->FName, "端口2");
    EXPECT_EQ(c.GetComs()->at(1)->FShortName, "y");
}

TEST(SDControl, RecordRoundTripRebuildsPortNames)
{
    TSDControl c;
    c.SetControlType(2);
    c.Coms().CreatePorts(2, 512, &c);  // three ports in all, port count field 2
    c.SetColorOrder(3);
    c.SetPinMap({2, 1, 0, -2});
    // Sets a high bit in the color order to check that the whole byte is saved and loaded, 32 | 4
    // = 36.
    c.GetComs()->at(1)->FColorOrder = 32 | 4;
    c.GetComs()->at(2)->FBrightness = 10;
    c.GetComs()->at(2)->FWPosition = 4;
    for (int i = 0; i < 3; ++i)
        c.GetComs()->at(0)->Add(Lamp(i, 1, i == 1 ? 1024 : -1));
    c.GetComs()->at(2)->Add(Lamp(7, 8));
    TMemoryStream rec;
    c.SaveToStream(rec);
    const std::vector<uint8_t> saved = rec.Bytes();

    // Kind, version, blob size, a 39-byte blob with a pin map of four, then
    // the port count field and the number of ports.
    ASSERT_GT(saved.size(), size_t(1 + 2 + 4 + 59 + 8));
    EXPECT_EQ(saved[0], 1);
    EXPECT_EQ(saved[1] | saved[2] << 8, 1);
    // The blob size is 39 fixed bytes, 4 for the pin map count, and 16 for four pin values.
    EXPECT_EQ(saved[3], 39 + 4 + 16);
    const size_t ports = 1 + 2 + 4 + 59;
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + ports, saved.begin() + ports + 8),
              (std::vector<uint8_t>{2, 0, 0, 0, 3, 0, 0, 0}));

    rec.SetPosition(1);
    TSDControl r;
    // Position 1 skips the kind byte, which LoadFromStream does not read.
    r.LoadFromStream(rec);
    EXPECT_EQ(rec.Position(), rec.Size());
    ASSERT_EQ(r.GetComs()->size(), 3u);
    EXPECT_EQ(r.Coms().FPortCount, 2);
    EXPECT_EQ(r.FCaption, "Rova02 GBR");
    for (int i = 0; i < 3; ++i) {
        const TCom* p = r.GetComs()->at(size_t(i));
        EXPECT_EQ(p->FName, "端口" + IntToStr(i + 1));
        // Short names are not saved, so loaded ports have none, while FName is rebuilt from the
        // position.
        EXPECT_EQ(p->FShortName, "");
        EXPECT_EQ(p->FOwner, &r);
        EXPECT_EQ(p->FPinMap, (TIntegerArray{2, 1, 0, -2}));
        EXPECT_EQ(p->Count(), c.GetComs()->at(size_t(i))->Count());
    }
    EXPECT_EQ(r.GetComs()->at(0)->Lamps(1)->FCode, 1024);
    EXPECT_EQ(r.GetComs()->at(1)->FColorOrder, 36);
    EXPECT_EQ(r.GetComs()->at(2)->FBrightness, 10);
    TMemoryStream again;
    r.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), saved);

    // Loading appends behind the ports there are.
    rec.SetPosition(1);
    // Loading again appends three more ports, numbered from 端口1, so index 5 is 端口3.
    r.LoadFromStream(rec);
    EXPECT_EQ(r.GetComs()->size(), 6u);
    EXPECT_EQ(r.GetComs()->at(5)->FName, "端口3");
}

TEST(SDControl, DamagedRecordLeavesTheController)
{
    TSDControl src;
    src.SetControlType(4);
    src.SetBrightness(30);
    src.GetComs()->at(1)->Add(Lamp(1, 1));
    TMemoryStream rec;
    src.SaveToStream(rec);
    const std::vector<uint8_t> whole = rec.Bytes();

    TSDControl c;
    c.SetControlType(3);
    c.SetColorOrder(1);
    c.FName = "C9";
    TMemoryStream before;
    c.SaveToStream(before);
    // Compares a fresh save with the one taken before the damaged loads, so any change to ports,
    // settings, caption or name shows.
    auto unchanged = [&] {
        TMemoryStream now;
        c.SaveToStream(now);
        return now.Bytes() == before.Bytes() && c.FCaption == "Rova03 RBG" && c.FName == "C9";
    };
    // Every cut length, not only some, must raise and change nothing.
    for (size_t n = 1; n < whole.size(); ++n) {
        TReadOnlyMemoryStream cut(whole.data() + 1, int64_t(n - 1));
        EXPECT_THROW(c.LoadFromStream(cut), EReadError) << n;
        ASSERT_TRUE(unchanged()) << n;
    }
    // A port count no stream can hold.
    std::vector<uint8_t> huge = whole;
    // Skips kind, version, blob size, the 39-byte blob and the port count field, landing on the
    // number of ports.
    const size_t at = 1 + 2 + 4 + 39 + 4;
    huge[at] = 0xFF;
    huge[at + 1] = 0xFF;
    huge[at + 2] = 0xFF;
    huge[at + 3] = 0x7F;
    TReadOnlyMemoryStream h(huge.data() + 1, int64_t(huge.size() - 1));
    EXPECT_THROW(c.LoadFromStream(h), EReadError);
    EXPECT_TRUE(unchanged());
    huge[at + 3] = 0xFF;  // -1
    TReadOnlyMemoryStream neg(huge.data() + 1, int64_t(huge.size() - 1));
    EXPECT_THROW(c.LoadFromStream(neg), EReadError);
    EXPECT_TRUE(unchanged());
}

TEST(SDControl, FrameIsThePortBuffersInPortOrder)
{
    TSDControl c;
    c.Coms().CreatePorts(2, 512, &c);
    // A capacity of 600 makes the second buffer larger than the first.
    c.GetComs()->at(1)->FCapacity = 600;
    // Color order 2 writes green first: RGB(10,20,30) becomes 20, 10, 30.
    c.SetColorOrder(2);
    c.GetComs()->at(0)->Add(Lamp(0, 0));
    c.GetComs()->at(1)->Add(Lamp(1, 0));
    c.GetComs()->at(1)->Add(Lamp(0, 0));
    for (TCom* p : *c.GetComs())
        p->FCurveHigh = 255;  // a straight curve
    TFrameData f(1, 2);
    f.SetPixelColor(0, 0, RGB(10, 20, 30));
    f.SetPixelColor(0, 1, RGB(40, 50, 60));

    TMemoryStream out;
    c.EncodeFrame(f, out);
    std::vector<uint8_t> want(1536 + 2048, 0);
    const uint8_t first[] = {20, 10, 30};
    const uint8_t second[] = {50, 40, 60, 20, 10, 30};
    std::copy(first, first + 3, want.begin());
    // The second port's lamps are at (1,0) then (0,0), so their bytes come in that order after the
    // first port's 1536 bytes.
    std::copy(second, second + 6, want.begin() + 1536);
    EXPECT_EQ(out.Bytes(), want);

    TMemoryStream sections;
    c.EncodeSections({&f}, {ptRGB}, {}, sections);
    EXPECT_EQ(sections.Bytes(), want);

    TBitmap32 bmp(2, 1);
    // ARGB words with the same colors as the frame's two pixels, so all three encoders must agree.
    bmp.Bits()[0] = 0xFF0A141E;
    bmp.Bits()[1] = 0xFF28323C;
    c.FExactSampling = true;
    TMemoryStream exact;
    c.EncodeSectionsExact({&bmp}, {ptRGB}, {}, exact);
    EXPECT_EQ(exact.Bytes(), want);
    EXPECT_TRUE(c.GetComs()->at(1)->FExactSampling);

    c.ClearBuffers();
    EXPECT_TRUE(c.GetComs()->at(0)->FBuffer.empty());
    EXPECT_TRUE(c.GetComs()->at(1)->FBuffer.empty());
}

TEST(SDControl, ManySectionsMatchThePlainEncoder)
{
    // More layers than the encoder keeps without allocating.
    TSDControl c;
    c.SetControlType(4);
    // Nine layers of 4 by 4, with kinds cycling through the four pixel types.
    std::vector<TBitmap32> bitmaps(9, TBitmap32(4, 4));
    TBitmapArray views;
    TArrayofPixelRGBType kinds;
    for (size_t s = 0; s < bitmaps.size(); ++s) {
        for (int i = 0; i < 16; ++i)
            bitmaps[s].Bits()[i] = 0xFF000000u | TColor32(s * 0x0A0B0C + size_t(i) * 0x010203);
        views.push_back(&bitmaps[s]);
        kinds.push_back(TPixelRGBType(s % 4));
    }
    for (TCom* p : *c.GetComs()) {
        p->FCurveHigh = 255;
        p->FWPosition = 2;
        for (int i = 0; i < 16; ++i)
            p->Add(Lamp(i % 4, i / 4));
    }
    c.FExactSampling = true;
    TMemoryStream fast;
    c.EncodeSectionsExact(views, kinds, {}, fast);
    TMemoryStream plain;
    for (TCom* p : *c.GetComs()) {
        // The per-port reference encoder followed by WriteBuffer gives the expected bytes in port
        // order.
        p->EncodeSectionsExactReference(views, kinds, {});
        p->WriteBuffer(plain);
    }
    // The model-4 ports write 3072 bytes each. The last check makes sure the comparison is not
    // between two all-zero outputs.
    ASSERT_EQ(fast.Size(), 2 * 3072);
    EXPECT_EQ(fast.Bytes(), plain.Bytes());
    EXPECT_NE(fast.Bytes(), std::vector<uint8_t>(2 * 3072, 0));
}
