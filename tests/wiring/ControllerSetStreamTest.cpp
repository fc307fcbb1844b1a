#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;

namespace {

std::vector<uint8_t> Saved(TLEDControlHelper& h)
{
    TMemoryStream s;
    h.SaveToStream(s);
    return s.Bytes();
}

// Little-endian bytes put together field by field, the way the stream
// layout is written down, independently of the classes under test.
class TBytes {
public:
    std::vector<uint8_t> B;

    template <class T>
    TBytes& Put(T v)
    {
        uint8_t raw[sizeof v];
        std::memcpy(raw, &v, sizeof v);
        B.insert(B.end(), raw, raw + sizeof v);
        return *this;
    }
    TBytes& U8(uint8_t v) { return Put(v); }
    TBytes& U16(uint16_t v) { return Put(v); }
    TBytes& I32(int32_t v) { return Put(v); }
    TBytes& I64(int64_t v) { return Put(v); }
    TBytes& F32(float v) { return Put(v); }
    TBytes& Raw(const std::vector<uint8_t>& v)
    {
        B.insert(B.end(), v.begin(), v.end());
        return *this;
    }
    TBytes& Append(const TBytes& v) { return Raw(v.B); }
    // A 32-bit size and the bytes.
    TBytes& Sized(const TBytes& v) { return I32(int32_t(v.B.size())).Append(v); }
    TBytes& Utf16(std::u16string_view s)
    {
        I32(int32_t(s.size()));
        for (char16_t c : s)
            U16(uint16_t(c));
        return *this;
    }
    // A 16-bit byte count and the code page 936 bytes.
    TBytes& Ansi(const std::vector<uint8_t>& bytes)
    {
        U16(uint16_t(bytes.size()));
        return Raw(bytes);
    }
};

TBytes Point(int32_t x, int32_t y, float ex, float ey, int32_t code)
{
    TBytes p;
    p.I32(x).I32(y).F32(ex).F32(ey).F32((ex + 1) * 10).F32(float(y * 10 + 3)).I32(code);
    return TBytes().Sized(p);
}

// Port settings: capacity, selected, order, chip index, invert, pin map,
// W position, white mode, chip key, shown, mode, copy, channel, parameters,
// brightness; then the points.
TBytes Port(int32_t capacity, int32_t order, std::vector<int32_t> pinMap, uint8_t brightness,
            std::vector<TBytes> points)
{
    TBytes s;
    s.I32(capacity).U8(1).I32(order).I32(4).U8(0).U8(pinMap.empty() ? 0 : 1);
    if (!pinMap.empty()) {
        s.I32(int32_t(pinMap.size()));
        for (int32_t e : pinMap)
            s.I32(e);
    }
    s.I32(4).I32(1).I64(-9).U8(1).U8(0).U8(2).U8(1).I32(100).I32(-200).I32(300).U8(7).U8(brightness);
    TBytes port;
    port.Sized(s).I32(int32_t(points.size()));
    for (const TBytes& p : points)
        port.Append(p);
    return port;
}

// The controller settings blob of 39 bytes, plus a pin map.
TBytes ControlBlob(uint16_t model, int32_t order, std::vector<int32_t> pinMap, int64_t chipKey, uint8_t brightness)
{
    TBytes b;
    b.U16(model).I32(order).U8(0).I32(2).U8(pinMap.empty() ? 0 : 1);
    if (!pinMap.empty()) {
        b.I32(int32_t(pinMap.size()));
        for (int32_t e : pinMap)
            b.I32(e);
    }
    b.I64(chipKey).U8(1).U8(0).U8(0).U8(0).U8(0).I32(0).I32(0).I32(0).U8(0).U8(brightness);
    return b;
}

// Kind, version, blob; then the port section.
TBytes SDRecord(uint8_t kind, const TBytes& blob, int32_t portCountField, std::vector<TBytes> ports)
{
    TBytes r;
    r.U8(kind).U16(1).Sized(blob).I32(portCountField).I32(int32_t(ports.size()));
    for (const TBytes& p : ports)
        r.Append(p);
    return r;
}

const std::vector<uint8_t> MainLamp = {0xD6, 0xF7, 0xB5, 0xC6};  // "主灯" in code page 936
const std::u16string PinText = u"R3G3B3R2G2B2R1G1B1";

TBytes Settings(bool withPinSets)
{
    TBytes s;
    s.F32(10).F32(10).I32(20).I32(30).I32(7).I32(20).I32(30).I32(2).Utf16(PinText);
    s.U8(1).U8(0x5A).U8(1).U8(10).U8(0).U8(0).U8(9);
    s.F32(1.0f).F32(0.5f).F32(2.0f).U8(255).U8(200).U8(100).U16(0).U16(7).U16(65535);
    s.F32(0.75f);
    if (withPinSets) {
        TBytes first, second;
        first.U16(3).U16(9);
        for (uint8_t pin : {6, 7, 8, 3, 4, 5, 0, 1, 2})
            first.U8(pin);
        first.Ansi(std::vector<uint8_t>(PinText.begin(), PinText.end())).Ansi(MainLamp);
        second.U16(1).U16(0).Ansi({}).Ansi({});
        s.I32(2).Sized(first).Sized(second);
    }
    return s;
}

// A master with an IP and three sub-controllers, then an SD controller with
// a pin map, behind settings with a pin text and two pin sets.
std::vector<uint8_t> AssembledStream()
{
    TBytes master;
    master.U8(3).U16(1).Sized(ControlBlob(8, 2, {}, 0x1122334455667788, 100).U8(1).U8(192).U8(168).U8(1).U8(10).U8(0));
    master.I32(33).I32(3);
    master.Append(SDRecord(1, ControlBlob(3, 0, {}, 0, 100), 4,
                           {Port(512, 0, {}, 100, {Point(1, 1, 1, 1, -1), Point(2, 1, 2, 1, 1024)}),
                            Port(512, 1, {}, 100, {}), Port(512, 2, {}, 100, {}), Port(512, 3, {}, 100, {})}));
    master.Append(SDRecord(1, ControlBlob(2, 5, {}, 0, 80), 1, {Port(1024, 5, {}, 80, {Point(5, 6, 5, 6.5f, 33)})}));
    master.Append(SDRecord(1, ControlBlob(4, 0, {}, 0, 100), 2, {Port(1024, 0, {}, 100, {}), Port(1024, 0, {}, 100, {})}));

    TBytes sd = SDRecord(1, ControlBlob(4, 3, {2, 1, 0, -2}, 0, 90), 2,
                         {Port(1024, 3, {2, 1, 0, -2}, 90, {Point(10, 10, 10, 10, -1), Point(29, 19, 29, 19, 32)}),
                          Port(1024, 3, {2, 1, 0, -2}, 90, {Point(0, 0, 0, 0, -1)})});

    TBytes stream;
    stream.Sized(Settings(true)).I32(2).Append(master).Append(sd);
    return stream.B;
}

void Load(TLEDControlHelper& h, const std::vector<uint8_t>& bytes)
{
    TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    h.LoadFromStream(s);
}

// A model with a controller of each kind, to be left as it is by damaged loads.
void FillExisting(TLEDControlHelper& h)
{
    auto* sd = new TSDControl;
    sd->SetControlType(4);
    sd->GetComs()->at(0)->Add(new TLnfData);
    h.AddController(sd);
    auto* m = new TMasterControl;
    m->SetControlType(9);
    auto* sub = new TSDFenControl;
    sub->SetControlType(11);
    sub->SetMaster(m);
    h.AddController(m);
    h.SetGridSize(40, 40, false);
    h.SetPinText("R1G1B1W1");
    h.FDisplayScale = 0.5f;
    h.FChannelOrderIndex = 4;
    auto set = std::make_unique<TRGBData>();
    set->Name = "old";
    h.FPinSets.Add(std::move(set));
}

struct TSnapshot {
    std::vector<uint8_t> Bytes;
    std::vector<TLEDControl*> Controllers;
    TComList Coms;
    TIntegerArray PinMap;

    explicit TSnapshot(TLEDControlHelper& h) : Bytes(Saved(h)), Coms(h.Coms()), PinMap(h.FPinMap)
    {
        for (int32_t i = 0; i < h.ControllerCount(); ++i)
            Controllers.push_back(h.Controllers(i));
    }
    bool Same(TLEDControlHelper& h) const
    {
        const TSnapshot now(h);
        return now.Bytes == Bytes && now.Controllers == Controllers && now.Coms == Coms && now.PinMap == PinMap;
    }
};

}  // namespace

TEST(ControllerSetStream, EmptyModel)
{
    TLEDControlHelper h;
    const std::vector<uint8_t> bytes = Saved(h);
    TBytes want;
    want.I32(64).F32(0).F32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(-1).I32(0).U8(0).U8(0).U8(0);
    want.F32(1).F32(1).F32(1).U8(255).U8(255).U8(255).U16(0).U16(0).U16(0).F32(1).I32(0);
    EXPECT_EQ(bytes, want.B);

    TLEDControlHelper r;
    FillExisting(r);
    Load(r, bytes);
    EXPECT_EQ(r.ControllerCount(), 0);
    EXPECT_TRUE(r.Coms().empty());
    EXPECT_EQ(r.FChannelOrderIndex, -1);
    EXPECT_EQ(r.FPinSets.Count(), 0);
    EXPECT_EQ(Saved(r), bytes);
}

TEST(ControllerSetStream, AssembledStreamReadsBackByteForByte)
{
    const std::vector<uint8_t> bytes = AssembledStream();
    TLEDControlHelper h;
    FillExisting(h);
    Load(h, bytes);

    EXPECT_EQ(h.FGridHeight, 20);
    EXPECT_EQ(h.FGridWidth, 30);
    EXPECT_EQ(h.FReserved, 7);
    EXPECT_EQ(h.FChannelOrderIndex, 2);
    EXPECT_EQ(h.FPinText, "R3G3B3R2G2B2R1G1B1");
    EXPECT_TRUE(h.FPinMap.empty());  // the stored text is taken as it is
    EXPECT_TRUE(h.FChipsFromEditor);
    EXPECT_EQ(h.FReservedByte, 0x5A);
    EXPECT_TRUE(h.FHasIP);
    EXPECT_EQ(h.FIPText, "10.0.0.9");
    EXPECT_EQ(h.FChannels[1].Factor, 0.5f);
    EXPECT_EQ(h.FChannels[2].Limit, 100);
    EXPECT_EQ(h.FChannels[2].Value, 65535);
    EXPECT_EQ(h.FDisplayScale, 0.75f);
    ASSERT_EQ(h.FPinSets.Count(), 2);
    EXPECT_EQ(h.FPinSets.Names(), (std::vector<std::string>{"主灯", ""}));
    EXPECT_EQ(h.FPinSets.Find("主灯")->PinCount(), 9);

    ASSERT_EQ(h.ControllerCount(), 2);
    auto* m = dynamic_cast<TMasterControl*>(h.Controllers(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FName, "C1");
    EXPECT_EQ(m->FCaption, "Rova08 GRB [192.168.1.10]");
    EXPECT_EQ(m->FMaxSubs, 33);
    ASSERT_EQ(m->SubCount(), 3);
    EXPECT_EQ(m->Subs(1)->FName, "2");
    EXPECT_EQ(m->Subs(1)->FBrightness, 80);
    EXPECT_EQ(m->GetComs()->size(), 7u);
    auto* sd = dynamic_cast<TSDControl*>(h.Controllers(1));
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(dynamic_cast<TSDRova18Control*>(sd), nullptr);
    EXPECT_EQ(sd->FName, "C2");
    EXPECT_EQ(sd->FPinMap, (TIntegerArray{2, 1, 0, -2}));
    EXPECT_EQ(h.Coms().size(), 9u);
    EXPECT_EQ(h.Coms()[8]->FName, "端口2");
    EXPECT_EQ(h.Coms()[7]->Lamps(1)->FCode, 32);
    EXPECT_EQ(h.PointCount(), 6);
    auto labels = h.PortLabels();
    EXPECT_EQ(labels->at(4), "C1-1-P1");
    EXPECT_EQ(labels->at(8), "C2-P2");

    EXPECT_EQ(Saved(h), bytes);
}

TEST(ControllerSetStream, ShortSettingsKeepWhatTheyDoNotReach)
{
    // Ends right after the display scale: no pin sets.
    const TBytes settings = Settings(false);
    TLEDControlHelper h;
    FillExisting(h);
    Load(h, TBytes().Sized(settings).I32(0).B);
    EXPECT_EQ(h.FPinSets.Count(), 0);
    EXPECT_EQ(h.FDisplayScale, 0.75f);
    EXPECT_EQ(Saved(h), TBytes().Sized(settings).I32(0).B);

    // Ends after the three factors: limits and values keep theirs, the
    // display scale is 1.0, the pin sets are empty.
    const size_t q = 36 + 2 * PinText.size() + 3 + 4;
    TBytes cut;
    cut.Raw(std::vector<uint8_t>(settings.B.begin(), settings.B.begin() + std::ptrdiff_t(q + 12)));
    TLEDControlHelper k;
    FillExisting(k);
    k.FChannels[0].Limit = 11;
    k.FChannels[2].Value = 12;
    Load(k, TBytes().Sized(cut).I32(0).B);
    EXPECT_EQ(k.FChannels[1].Factor, 0.5f);
    EXPECT_EQ(k.FChannels[0].Limit, 11);
    EXPECT_EQ(k.FChannels[2].Value, 12);
    EXPECT_EQ(k.FDisplayScale, 1.0f);
    EXPECT_EQ(k.FPinSets.Count(), 0);
    EXPECT_EQ(k.FIPText, "10.0.0.9");

    // No settings at all: the model is cleared and keeps its grid.
    TLEDControlHelper z;
    FillExisting(z);
    Load(z, TBytes().I32(0).I32(0).B);
    EXPECT_EQ(z.FGridWidth, 40);
    EXPECT_EQ(z.FPinText, "");
    EXPECT_EQ(z.FDisplayScale, 1.0f);
    EXPECT_EQ(z.FChannelOrderIndex, 0);
    EXPECT_EQ(z.FPinSets.Count(), 0);

    // LoadSettings alone keeps what it does not reach, here everything after the grid width.
    TLEDControlHelper s;
    s.FReserved = 5;
    s.FPinText = "kept";
    TBytes grid;
    grid.F32(2).F32(3).I32(4).I32(5);
    std::vector<uint8_t> gb = TBytes().Sized(grid).B;
    TReadOnlyMemoryStream g(gb.data(), int64_t(gb.size()));
    s.LoadSettings(g);
    EXPECT_EQ(s.FGridWidth, 5);
    EXPECT_EQ(s.FReserved, 5);
    EXPECT_EQ(s.FPinText, "kept");
    EXPECT_EQ(s.FDisplayScale, 1.0f);
}

TEST(ControllerSetStream, PinTextUnitsReadBackUnchanged)
{
    // A pair, a lone high and a lone low surrogate, and a character past ASCII.
    const std::u16string units = {u'R', 0xD83D, 0xDE00, u'1', 0xD800, u'G', 0xDC00, 0x00E9};
    TBytes settings;
    settings.F32(0).F32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(-1).Utf16(units).U8(0).U8(0).U8(0);
    settings.F32(1).F32(1).F32(1).U8(255).U8(255).U8(255).U16(0).U16(0).U16(0).F32(1);
    const std::vector<uint8_t> bytes = TBytes().Sized(settings).I32(0).B;
    TLEDControlHelper h;
    Load(h, bytes);
    EXPECT_EQ(h.FPinText.substr(0, 5), "R\xF0\x9F\x98\x80");
    EXPECT_EQ(Saved(h), bytes);
}

TEST(ControllerSetStream, OnePortControllersKeepTheirModel)
{
    TLEDControlHelper h;
    // A one-port controller with settings of its own.
    auto* one = new TSDRova18Control;
    one->SetControlType(18);
    one->SetColorOrder(5);
    one->SetBrightness(50);
    one->SetChipKey(4242);
    one->SetPortParam2(6);
    one->GetComs()->at(0)->Add(new TLnfData);
    one->GetComs()->at(0)->Lamps(0)->FCode = 1025;
    one->GetComs()->at(0)->FCapacity = 2048;
    h.AddController(one);
    // Model 1, one port of 2048.
    auto* big = new TSDControl;
    big->SetControlType(1);
    big->SetColorOrder(2);
    big->SetBrightness(70);
    big->SetChipIndex(9);
    big->GetComs()->at(0)->Add(new TLnfData);
    h.AddController(big);
    // A master whose only sub-controller has one port.
    auto* m = new TMasterControl;
    m->SetControlType(10);
    auto* sub = new TSDFenControl;
    sub->SetControlType(2);
    sub->SetMaster(m);
    h.AddController(m);
    const std::vector<uint8_t> bytes = Saved(h);

    TLEDControlHelper r;
    Load(r, bytes);
    ASSERT_EQ(r.ControllerCount(), 3);
    auto* rone = dynamic_cast<TSDRova18Control*>(r.Controllers(0));
    ASSERT_NE(rone, nullptr);
    EXPECT_EQ(rone->FName, "C1");
    EXPECT_EQ(rone->FColorOrder, 5);
    EXPECT_EQ(rone->FBrightness, 50);
    EXPECT_EQ(rone->FChipKey, 4242);
    EXPECT_EQ(rone->GetComs()->at(0)->FCapacity, 2048);
    EXPECT_EQ(rone->GetComs()->at(0)->FOwner, rone);
    EXPECT_EQ(rone->GetComs()->at(0)->FPortParam2, 6);
    EXPECT_EQ(rone->GetComs()->at(0)->Lamps(0)->FCode, 1025);
    EXPECT_EQ(r.Coms()[0], rone->GetComs()->at(0));

    auto* rbig = r.Controllers(1);
    EXPECT_EQ(dynamic_cast<TSDRova18Control*>(rbig), nullptr);
    EXPECT_EQ(rbig->FControlType, 1);
    EXPECT_EQ(rbig->FCaption, "Rova01 GRB");
    EXPECT_EQ(rbig->FBrightness, 70);
    EXPECT_EQ(rbig->GetComs()->at(0)->FCapacity, 2048);
    EXPECT_EQ(rbig->GetComs()->at(0)->FBrightness, 70);

    EXPECT_NE(dynamic_cast<TMasterControl*>(r.Controllers(2)), nullptr);
    EXPECT_EQ(r.Coms().size(), 3u);
    EXPECT_EQ(Saved(r), bytes);

    // The rebuilt one-port controller still ends its frames with the block.
    TFrameData f(1, 1);
    TMemoryStream out;
    rone->EncodeFrame(f, out);
    EXPECT_EQ(out.Size(), 6144 + 3072);
}

TEST(ControllerSetStream, DamagedStreamsLeaveTheModel)
{
    const std::vector<uint8_t> good = AssembledStream();
    TLEDControlHelper h;
    FillExisting(h);
    const TSnapshot before(h);

    // Cut short anywhere.
    for (size_t n = 0; n < good.size(); ++n) {
        TReadOnlyMemoryStream cut(good.data(), int64_t(n));
        EXPECT_THROW(h.LoadFromStream(cut), EReadError) << n;
        ASSERT_TRUE(before.Same(h)) << n;
    }

    const size_t settingsEnd = 4 + Settings(true).B.size();
    auto patched = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    const size_t firstKind = settingsEnd + 4;
    const size_t masterCounts = firstKind + 1 + 2 + 4 + 45 + 4;
    const size_t firstPort = masterCounts + 4 + 1 + 2 + 4 + 39 + 8;
    struct Case {
        const char* What;
        std::vector<uint8_t> Bytes;
    };
    const Case cases[] = {
        {"huge controller count", patched(settingsEnd, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"negative controller count", patched(settingsEnd, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"count past the data", patched(settingsEnd, {3, 0, 0, 0})},
        {"negative settings size", patched(0, {0xFE, 0xFF, 0xFF, 0xFF})},
        {"settings size past the end", patched(0, {0x00, 0x00, 0x00, 0x40})},
        {"pin text past the settings", patched(4 + 32, {0x00, 0x01, 0x00, 0x00})},
        {"negative pin text", patched(4 + 32, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"unknown kind 0", patched(firstKind, {0})},
        {"unknown kind 2", patched(firstKind, {2})},
        {"unknown kind 255", patched(firstKind, {255})},
        {"huge sub count", patched(masterCounts, {0x00, 0x00, 0x00, 0x10})},
        {"negative sub count", patched(masterCounts, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"port capacity out of range", patched(firstPort + 4, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"huge controller blob", patched(firstKind + 3, {0xFF, 0xFF, 0xFF, 0x7F})},
        // No writer writes a negative size: one is damage, not "nothing stored".
        {"negative controller blob", patched(firstKind + 3, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"negative port settings size", patched(firstPort, {0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& k : cases) {
        EXPECT_THROW(Load(h, k.Bytes), EReadError) << k.What;
        ASSERT_TRUE(before.Same(h)) << k.What;
    }
    // The offsets above hit what they name: unpatched, the stream loads.
    TLEDControlHelper fresh;
    Load(fresh, patched(firstPort + 4, {0x00, 0x02, 0x00, 0x00}));
    EXPECT_EQ(fresh.Coms()[0]->FCapacity, 512);
}

TEST(ControllerSetStream, MutatedStreamsLoadWholeOrNotAtAll)
{
    const std::vector<uint8_t> good = AssembledStream();
    std::mt19937 rng(20240611);
    int loaded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = good;
        const int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i) {
            const size_t at = rng() % b.size();
            b[at] = rng() % 3 == 0 ? uint8_t(0xFF) : uint8_t(rng());
        }
        TLEDControlHelper target;
        FillExisting(target);
        const TSnapshot before(target);
        try {
            Load(target, b);
            ++loaded;
            // What was loaded can be saved and read back.
            TLEDControlHelper again;
            Load(again, Saved(target));
        } catch (const Exception&) {
            ++refused;
            ASSERT_TRUE(before.Same(target)) << round;
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}
