#include <gtest/gtest.h>

#include <cstring>

#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

std::vector<uint8_t> Rgbw(TCom& c, TColor colour, uint16_t order, bool withRGB)
{
    uint8_t buf[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    uint8_t* out = buf;
    c.EncodePixelRGBW(colour, order, withRGB, out);
    return std::vector<uint8_t>(buf, out);
}

}  // namespace

TEST(Com, CreateAndBufferSizes)
{
    TCom c;
    EXPECT_TRUE(c.FShown);
    EXPECT_TRUE(c.FOwnsPoints);
    EXPECT_EQ(c.FBrightness, 100);
    const int32_t cases[][2] = {{512, 1536}, {600, 2048}, {1024, 3072}, {2048, 6144}, {0, 0}, {1, 512}};
    for (auto& k : cases) {
        c.FCapacity = k[0];
        c.FreeBuffer();
        c.EnsureBuffer();
        EXPECT_EQ(c.FBuffer.size(), size_t(k[1])) << k[0];
    }
    c.Add(new TLnfData);
    c.Add(new TLnfData);
    c.SetPixelCapacity(2);
    EXPECT_EQ(c.FCapacity, 1);
    c.SetPixelCapacity(3);
    EXPECT_EQ(c.FCapacity, 3);
}

TEST(Com, ThreeByteOrders)
{
    const uint8_t want[][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}, {1, 2, 3}};
    for (uint16_t o = 0; o < 10; ++o) {
        uint8_t buf[3];
        uint8_t* out = buf;
        TCom::WritePixelRGB(RGB(1, 2, 3), o, out);
        EXPECT_EQ(out, buf + 3);
        const uint8_t* w = want[o < 7 ? o : 6];
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), std::vector<uint8_t>(w, w + 3)) << o;
    }
    uint8_t red[3];
    uint8_t* out = red;
    TCom::WritePixelRGB(RGB(255, 0, 0), 2, out);
    EXPECT_EQ(std::vector<uint8_t>(red, red + 3), (std::vector<uint8_t>{0, 255, 0}));
}

TEST(Com, FourByteLamps)
{
    TCom c;
    c.FWPosition = 4;
    EXPECT_EQ(Rgbw(c, RGB(200, 120, 50), 0, true), (std::vector<uint8_t>{150, 70, 0, 50}));
    c.FWPosition = 1;
    EXPECT_EQ(Rgbw(c, RGB(200, 120, 50), 0, true), (std::vector<uint8_t>{50, 150, 70, 0}));
    EXPECT_EQ(Rgbw(c, RGB(200, 120, 50), 0, false), (std::vector<uint8_t>{0}));
    c.FWPosition = 2;
    EXPECT_EQ(Rgbw(c, RGB(200, 120, 50), 5, true), (std::vector<uint8_t>{0, 50, 70, 150}));
    c.FWPosition = 0;
    EXPECT_EQ(Rgbw(c, RGB(200, 120, 50), 0, true), std::vector<uint8_t>{});
    c.FWPosition = 5;
    EXPECT_EQ(Rgbw(c, RGB(200, 120, 50), 0, false), std::vector<uint8_t>{});

    c.FWPosition = 4;
    c.FWhiteMode = 1;
    EXPECT_EQ(Rgbw(c, RGB(10, 10, 10), 0, true), (std::vector<uint8_t>{0, 0, 0, 10}));
    EXPECT_EQ(Rgbw(c, RGB(10, 10, 11), 0, true), (std::vector<uint8_t>{10, 10, 11, 0}));
    c.FWhiteMode = 2;
    EXPECT_EQ(Rgbw(c, RGB(30, 30, 0), 0, true), (std::vector<uint8_t>{0, 0, 0, 30}));
    EXPECT_EQ(Rgbw(c, RGB(30, 30, 1), 0, true), (std::vector<uint8_t>{30, 30, 1, 0}));
    c.FWhiteMode = 7;
    EXPECT_EQ(Rgbw(c, RGB(30, 30, 30), 0, true), (std::vector<uint8_t>{30, 30, 30, 0}));

    c.FWhiteMode = 0;
    c.FInvert = true;
    EXPECT_EQ(Rgbw(c, RGB(255, 0, 0), 0, true), (std::vector<uint8_t>{0, 255, 255, 255}));
}

TEST(Com, PinMapRemap)
{
    TCom c;
    c.FCapacity = 512;
    c.EnsureBuffer();
    for (size_t i = 0; i < c.FBuffer.size(); ++i)
        c.FBuffer[i] = uint8_t(i % 3 + 1);  // R G B = 1 2 3 for every lamp

    c.SetPinMap({2, 1, 0});
    std::vector<uint8_t> b = c.FBuffer;
    c.RemapChannels(b, 3);
    for (size_t i = 0; i < b.size(); i += 3)
        ASSERT_EQ(std::vector<uint8_t>(b.begin() + std::ptrdiff_t(i), b.begin() + std::ptrdiff_t(i + 3)),
                  (std::vector<uint8_t>{3, 2, 1}));

    c.SetPinMap({0, 1, 2, -2});
    b = c.FBuffer;
    c.RemapChannels(b, 3);
    const size_t fit = c.FBuffer.size() / 4;
    for (size_t k = 0; k < fit; ++k)
        ASSERT_EQ(std::vector<uint8_t>(b.begin() + std::ptrdiff_t(4 * k), b.begin() + std::ptrdiff_t(4 * k + 4)),
                  (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(c.FGroupSize, 3);

    // The group size stays with the map, whatever later calls pass.
    b = c.FBuffer;
    c.RemapChannels(b, 4);
    EXPECT_EQ(c.FGroupSize, 3);

    // No bytes per lamp: nothing to group, the buffer stays.
    c.SetPinMap({1, 0});
    b = c.FBuffer;
    c.RemapChannels(b, 0);
    EXPECT_EQ(b, c.FBuffer);

    // Entries far beyond the buffer make a group no buffer holds: all zero, nothing past it.
    c.SetPinMap({0x7FFFFFF0, -2});
    b = c.FBuffer;
    c.RemapChannels(b, 3);
    EXPECT_EQ(b, std::vector<uint8_t>(c.FBuffer.size(), 0));

    // A map longer than its group spreads the data and drops the groups that do not fit.
    c.SetPinMap({0, 0, 0, 0, 0, 0, -2, -1, 1});
    b = c.FBuffer;
    c.RemapChannels(b, 3);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 9), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 255, 0, 2}));
    EXPECT_EQ(b[170 * 9 - 1], 2);  // 170 groups of 3 fit as 9 bytes each
    EXPECT_EQ(b[170 * 9], 0);

    EXPECT_EQ(CountValidIndexes({-1, 3, -1, 0}), 2);
}

TEST(Com, BrightnessAndGammaPasses)
{
    TCom c;
    c.FBrightness = 50;
    std::vector<uint8_t> b = {255, 1, 0, 3};
    c.ApplyBrightness(b);
    EXPECT_EQ(b, (std::vector<uint8_t>{128, 1, 0, 2}));
    c.FBrightness = 100;
    b = {255, 1};
    c.ApplyBrightness(b);
    EXPECT_EQ(b, (std::vector<uint8_t>{255, 1}));
    c.FBrightness = 200;  // above 100 changes nothing
    c.ApplyBrightness(b);
    EXPECT_EQ(b, (std::vector<uint8_t>{255, 1}));
}

TEST(Com, SettingsBlob)
{
    TCom c;
    c.FCapacity = 1024;
    c.FSelected = true;
    c.FColorOrder = 33;
    c.FChipIndex = 4;
    c.FInvert = true;
    c.FWPosition = 4;
    c.FWhiteMode = 2;
    c.FChipKey = 0x0102030405060708;
    c.FModeByte = 4;
    c.FCopyDirection = 1;
    c.FChannelMode = 3;
    c.FPortParam1 = -1;
    c.FPortParam2 = 2;
    c.FPortParam3 = 3;
    c.FPortParam4 = 4;
    c.FBrightness = 60;
    c.FGamma = true;
    c.FCurveGamma = 22;
    TMemoryStream m;
    c.SaveSettings(m);
    ASSERT_EQ(m.Size(), 4 + 49);
    std::vector<uint8_t> b = m.Bytes();
    EXPECT_EQ(b[0], 49);
    int32_t cap;
    std::memcpy(&cap, &b[4], 4);
    EXPECT_EQ(cap, 1024);
    EXPECT_EQ(b[8], 1);   // selected
    EXPECT_EQ(b[17], 1);  // invert
    EXPECT_EQ(b[18], 0);  // no pin map
    EXPECT_EQ(b[4 + 48], 60);

    c.SetPinMap({2, 1, 0, -2});
    TMemoryStream withMap;
    c.SaveSettings(withMap);
    EXPECT_EQ(withMap.Size(), 4 + 49 + 4 + 16);

    TCom r;
    withMap.SetPosition(0);
    r.LoadSettings(withMap);
    EXPECT_EQ(r.FCapacity, 1024);
    EXPECT_TRUE(r.FSelected);
    EXPECT_EQ(r.FColorOrder, 33);
    EXPECT_EQ(r.FPinMap, (TIntegerArray{2, 1, 0, -2}));
    EXPECT_TRUE(r.FHasPinMap);
    EXPECT_EQ(r.FChipKey, 0x0102030405060708);
    EXPECT_EQ(r.FChannelMode, 3);
    EXPECT_EQ(r.FPortParam1, -1);
    EXPECT_EQ(r.FBrightness, 60);
    EXPECT_FALSE(r.FGamma);  // not stored
    EXPECT_EQ(r.FCurveGamma, 0);

    // A blob that ends after the channel mode leaves the parameters at 0 and brightness at 100.
    TMemoryStream shortBlob;
    shortBlob.WriteInt32(49 - 14);
    shortBlob.WriteBuffer(b.data() + 4, 49 - 14);
    shortBlob.SetPosition(0);
    r.LoadSettings(shortBlob);
    EXPECT_EQ(r.FPortParam1, 0);
    EXPECT_EQ(r.FPortParam4, 0);
    EXPECT_EQ(r.FBrightness, 100);
    EXPECT_EQ(r.FChannelMode, 3);

    // Size 0 keeps the constructor values.
    TMemoryStream zero;
    zero.WriteInt32(0);
    zero.SetPosition(0);
    TCom z;
    z.LoadSettings(zero);
    EXPECT_EQ(z.FBrightness, 100);
    EXPECT_TRUE(z.FShown);
}

TEST(Com, DamagedSettingsLeaveThePort)
{
    TCom c;
    c.FCapacity = 512;
    c.FColorOrder = 2;
    TMemoryStream m;
    c.SaveSettings(m);
    std::vector<uint8_t> b = m.Bytes();

    struct Case {
        const char* What;
        std::vector<uint8_t> Blob;
    };
    std::vector<uint8_t> hugeCap = b;
    hugeCap[4] = 0xFF, hugeCap[5] = 0xFF, hugeCap[6] = 0xFF, hugeCap[7] = 0x7F;
    std::vector<uint8_t> hugeMap = b;
    hugeMap[18] = 1;  // has pin map; the next four bytes (W position 0) become a count of 0...
    hugeMap[19] = 0x40;  // ...now 64 entries, more than the blob holds
    std::vector<uint8_t> pastEnd = b;
    pastEnd[0] = 200;
    for (const Case& k : {Case{"capacity", hugeCap}, Case{"pin map", hugeMap}, Case{"size", pastEnd}}) {
        TMemoryStream s;
        s.WriteBuffer(k.Blob.data(), int64_t(k.Blob.size()));
        s.SetPosition(0);
        TCom r;
        r.FColorOrder = 5;
        EXPECT_THROW(r.LoadSettings(s), EReadError) << k.What;
        EXPECT_EQ(r.FColorOrder, 5) << k.What;
        EXPECT_EQ(r.FCapacity, 0) << k.What;
    }

    // Settings and points load together or not at all.
    c.Add(new TLnfData);
    TMemoryStream whole;
    c.SaveToStream(whole);
    TMemoryStream cut;
    cut.WriteBuffer(whole.Memory(), whole.Size() - 2);
    cut.SetPosition(0);
    TCom r;
    EXPECT_THROW(r.LoadFromStream(cut), EReadError);
    EXPECT_EQ(r.FCapacity, 0);
    EXPECT_EQ(r.Count(), 0);
    whole.SetPosition(0);
    r.LoadFromStream(whole);
    EXPECT_EQ(r.FCapacity, 512);
    EXPECT_EQ(r.Count(), 1);
}

TEST(Com, CaptionAndDescription)
{
    TCom c;
    c.FName = "端口1";
    c.Add(new TLnfData);
    c.Add(new TLnfData);
    EXPECT_EQ(c.GetCaption(), "端口1共2个点");
    struct Case {
        int32_t Order;
        uint8_t Mode;
        uint8_t Brightness;
        const char* Text;
    };
    const Case cases[] = {
        {0, 0, 100, "端口1共2个点  "},
        {2, 0, 100, "端口1共2个点 GRB "},
        {6, 0, 100, "端口1共2个点  "},
        {33, 0, 100, "端口1共2个点  [D2]"},
        {0, 4, 100, "端口1共2个点 WRGB "},
        {5, 4, 100, "端口1共2个点 WBGR "},
        {32, 4, 100, "端口1共2个点 WRGB [D1]"},
        {1, 1, 40, "端口1共2个点 RBG [3] Bri[40]"},
    };
    for (const Case& k : cases) {
        c.FColorOrder = k.Order;
        c.FChannelMode = k.Mode;
        c.FBrightness = k.Brightness;
        EXPECT_EQ(c.GetDescription(), k.Text) << k.Order << " " << int(k.Mode);
    }
}

TEST(Com, PortTextsFollowTheLanguage)
{
    // The window layer answers the message strings in the chosen language.
    SetLangTranslator([](const char* Name, const char* BuiltIn) -> std::string {
        if (std::string(Name) == "SPortInfo")
            return "Port";
        if (std::string(Name) == "SPortLEDCount")
            return " (%d points)";
        return BuiltIn;
    });
    TComs coms;
    coms.CreatePorts(2, 512, nullptr);
    coms.Items(1)->Add(new TLnfData);
    EXPECT_EQ(coms.Items(1)->FName, "Port2");
    EXPECT_EQ(coms.Items(1)->GetCaption(), "Port2 (1 points)");
    SetLangTranslator(nullptr);
    EXPECT_EQ(coms.Items(1)->GetCaption(), "Port2共1个点");
}
