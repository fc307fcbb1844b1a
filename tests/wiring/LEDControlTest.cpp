/*
 * Tests the TLEDControl base: its defaults, captions built from the model number, colour order,
 * mode byte and shown chip, and chip codes with their legacy fallback. They also cover block
 * counts, the 39-byte settings blob and the record around it, and settings passed on to ports.
 * TPortedControl adds owned ports so the code that walks ports has something to reach.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "wiring/ChipTableUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// A controller with ports of its own, the way the SD controllers build on the base.
class TPortedControl : public TLEDControl {
public:
    // Owns each port through FOwned and points its owner back at this; FList is the non-owning
    // view that GetComs returns.
    TPortedControl(int ports, int pixels)
    {
        for (int i = 0; i < ports; ++i) {
            FOwned.push_back(std::make_unique<TCom>());
            FOwned.back()->FCapacity = pixels;
            FOwned.back()->FOwner = this;
            FList.push_back(FOwned.back().get());
        }
    }
    TComList* GetComs() override { return &FList; }

    std::vector<std::unique_ptr<TCom>> FOwned;
    TComList FList;
};

// Gives each stored field a distinct value so the blob offsets can be checked one by one.
void Fill(TLEDControl& c)
{
    c.FControlType = 6;
    c.FColorOrder = 2;
    c.FInvert = true;
    c.FChipIndex = 9;
    c.FChipKey = -5;
    c.FExpanded = false;
    c.FShowChip = true;
    c.FModeByte = 4;
    c.FCopyDirection = 2;
    c.FChannelMode = 3;
    c.FPortParam1 = 11;
    c.FPortParam2 = 12;
    c.FPortParam3 = 13;
    c.FPortParam4 = 14;
    c.FBrightness = 70;
}

}  // namespace

TEST(LEDControl, CreateAndCaptions)
{
    TLEDControl c;
    EXPECT_TRUE(c.FExpanded);
    EXPECT_EQ(c.FVersion, 1);
    EXPECT_EQ(c.FClassKind, 0);
    EXPECT_EQ(c.FBrightness, 0);
    EXPECT_EQ(c.FCaption, "");
    EXPECT_FALSE(c.HasColorOrder());
    EXPECT_FALSE(c.HasChip());

    struct Case {
        uint8_t Type;
        int32_t Order;
        uint8_t Mode;
        const char* Caption;
    };
    // Both SetControlType and UpdateCaption build the caption from the model number, colour order
    // and mode byte, and must agree; models 24 and 34 give no caption at all.
    const Case cases[] = {
        {26, 0, 0, "Rova15"},  {27, 0, 0, "Rova17"},     {24, 0, 0, ""},        {34, 0, 0, ""},
        {6, 5, 4, "Rova06 BGR 6"}, {6, 6, 0, "Rova06 RGB"}, {6, 0, 4, "Rova06 1"}, {1, 33, 0, "Rova01"},
    };
    for (const Case& k : cases) {
        c.FColorOrder = k.Order;
        c.FModeByte = k.Mode;
        c.SetControlType(k.Type);
        EXPECT_EQ(c.FCaption, k.Caption) << int(k.Type);
        c.UpdateCaption();
        EXPECT_EQ(c.FCaption, k.Caption) << int(k.Type);
    }
    c.SetColorOrder(1);
    EXPECT_TRUE(c.HasColorOrder());
    EXPECT_EQ(c.FCaption, "Rova01 RBG");
}

TEST(LEDControl, ChipNameInCaptionAndChipCodes)
{
    std::string path = UserDataDir() + "caption-chips.ini";
    std::ofstream(path) << "WS2811,300\n";
    LoadChipTableFromFile(path);
    const int64_t key = ChipKeyOf("WS2811");

    TPortedControl c(8, 1024);
    c.SetControlType(6);
    // A chip key alone leaves the caption unchanged; the chip name is shown only after
    // SetShowChip.
    c.SetChipKey(key);
    EXPECT_TRUE(c.HasChip());
    EXPECT_EQ(c.FCaption, "Rova06");
    c.SetShowChip(true);
    c.SetColorOrder(2);
    EXPECT_EQ(c.FCaption, "Rova06  WS2811 GRB");

    // With 8 ports of 1024 pixels there are 4 blocks, and one byte per block is written: the low
    // byte of the code, 300 & 255.
    EXPECT_EQ(c.GetChipCode(), 300);
    EXPECT_EQ(c.BlockCount(), 4);
    TMemoryStream m;
    c.WriteChipCodes(m);
    EXPECT_EQ(m.Bytes(), std::vector<uint8_t>(4, 300 & 255));

    // Keys without an entry fall back to the legacy table; indexes outside it give 0.
    const int32_t legacy[][2] = {{2, 3}, {44, 34}, {45, 48}, {72, 75}, {73, 80}, {76, 96}, {77, 0}, {-1, 0}};
    // With key 0 the chip index is looked up in the legacy table; indexes outside it, such as 77
    // and -1, give 0.
    c.SetChipKey(0);
    for (auto& k : legacy) {
        c.SetChipIndex(k[0]);
        EXPECT_EQ(c.GetChipCode(), k[1]) << k[0];
    }
    c.SetChipKey(ChipKeyOf("not in the table"));
    // A key missing from the chip table also falls back to the index.
    c.SetChipIndex(2);
    EXPECT_EQ(c.GetChipCode(), 3);
    FreeChipTable();
}

TEST(LEDControl, BlockCounts)
{
    struct Case {
        int Ports, Pixels;
        uint8_t Type;
        int32_t Blocks;
    };
    // 8 ports of 1024 give 4 blocks for model 6 but 2 for model 27, and a controller with no ports
    // still counts as 1 block.
    const Case cases[] = {{8, 1024, 6, 4}, {4, 512, 3, 1}, {0, 0, 0, 1}, {8, 1024, 27, 2}, {1, 1024, 26, 1}, {16, 512, 30, 4}};
    for (const Case& k : cases) {
        TPortedControl c(k.Ports, k.Pixels);
        c.FControlType = k.Type;
        EXPECT_EQ(c.BlockCount(), k.Blocks) << k.Ports << "x" << k.Pixels << " type " << int(k.Type);
    }
    TLEDControl bare;
    EXPECT_EQ(bare.BlockCount(), 1);
}

TEST(LEDControl, SettingsBlob)
{
    TLEDControl c;
    Fill(c);
    TMemoryStream blob;
    c.SaveData(blob);
    // The checks cover the head bytes 0 to 11, the 8-byte chip key at 12, the flags and modes at
    // 20 to 24, the last port parameter at 37 and the brightness at 38.
    ASSERT_EQ(blob.Size(), 39);
    std::vector<uint8_t> b = blob.Bytes();
    const std::vector<uint8_t> head = {6, 0, 2, 0, 0, 0, 1, 9, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12), head);
    int64_t key;
    std::memcpy(&key, &b[12], 8);
    EXPECT_EQ(key, -5);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.begin() + 25), (std::vector<uint8_t>{0, 1, 4, 2, 3}));
    EXPECT_EQ(b[37], 14);
    EXPECT_EQ(b[38], 70);

    // The record: kind, version, size, blob; read back whole.
    c.FClassKind = 1;
    // The record is the class kind byte, a 2-byte version, a 4-byte size, the 39-byte blob, then a
    // 4-byte count and 4 bytes per pin entry: 58 bytes in all. Loading starts after the kind byte.
    c.SetPinMap({3, -2});
    TMemoryStream rec;
    c.SaveToStream(rec);
    EXPECT_EQ(rec.Size(), 1 + 2 + 4 + 39 + 4 + 8);
    rec.SetPosition(1);
    TLEDControl r;
    r.LoadFromStream(rec);
    EXPECT_EQ(r.FControlType, 6);
    EXPECT_EQ(r.FPinMap, (TIntegerArray{3, -2}));
    EXPECT_TRUE(r.FHasPinMap);
    EXPECT_EQ(r.FChipKey, -5);
    EXPECT_FALSE(r.FExpanded);
    EXPECT_EQ(r.FChannelMode, 3);
    EXPECT_EQ(r.FBrightness, 70);
    EXPECT_EQ(r.FCaption, "Rova06   GRB 3");  // shown chip not in the table: its two blanks stay
}

TEST(LEDControl, ShortBlobLoadsDefaults)
{
    TLEDControl src;
    Fill(src);
    TMemoryStream blob;
    src.SaveData(blob);

    // The blob ends right after the chip key.
    TMemoryStream rec;
    // A 20-byte blob sets only type and chip key; the later flags keep their prior values, except
    // that expanded becomes true, the port parameters become 0 and brightness becomes 100.
    rec.WriteUInt16(1);
    rec.WriteInt32(20);
    rec.WriteBuffer(blob.Memory(), 20);
    rec.SetPosition(0);
    TLEDControl c;
    c.FShowChip = false;
    c.FModeByte = 9;
    c.FCopyDirection = 1;
    c.FChannelMode = 1;
    c.FPortParam1 = 5;
    c.LoadFromStream(rec);
    EXPECT_EQ(c.FControlType, 6);
    EXPECT_EQ(c.FChipKey, -5);
    EXPECT_TRUE(c.FExpanded);
    EXPECT_FALSE(c.FShowChip);
    EXPECT_EQ(c.FModeByte, 9);
    EXPECT_EQ(c.FCopyDirection, 1);
    EXPECT_EQ(c.FChannelMode, 1);
    EXPECT_EQ(c.FPortParam1, 0);
    EXPECT_EQ(c.FPortParam4, 0);
    EXPECT_EQ(c.FBrightness, 100);

    // Another version reads no fields but rebuilds the caption.
    TMemoryStream v2;
    // For version 2 the fields stay as they were and only the version and the caption are updated.
    v2.WriteUInt16(2);
    v2.WriteInt32(39);
    v2.WriteBuffer(blob.Memory(), 39);
    v2.SetPosition(0);
    TLEDControl d;
    d.FControlType = 3;
    d.LoadFromStream(v2);
    EXPECT_EQ(d.FVersion, 2);
    EXPECT_EQ(d.FControlType, 3);
    EXPECT_EQ(d.FCaption, "Rova03");
}

TEST(LEDControl, DamagedBlobLeavesTheController)
{
    TLEDControl src;
    Fill(src);
    src.SetPinMap({1, 2, 3});
    TMemoryStream blob;
    src.SaveData(blob);
    std::vector<uint8_t> b = blob.Bytes();
    b[12] = 0xFF;  // pin-map count beyond the blob
    b[13] = 0xFF;
    TMemoryStream rec;
    rec.WriteUInt16(1);
    rec.WriteInt32(int32_t(b.size()));
    rec.WriteBuffer(b.data(), int64_t(b.size()));
    rec.SetPosition(0);
    TLEDControl c;
    c.FControlType = 2;
    EXPECT_THROW(c.LoadFromStream(rec), EReadError);
    // The failed load leaves the type and the pin-map flag as they were.
    EXPECT_EQ(c.FControlType, 2);
    EXPECT_FALSE(c.FHasPinMap);

    TMemoryStream past;
    past.WriteUInt16(1);
    // A size far beyond the bytes in the stream is refused before anything is read.
    past.WriteInt32(1 << 30);
    past.SetPosition(0);
    EXPECT_THROW(c.LoadFromStream(past), EReadError);
}

TEST(LEDControl, SettingsReachThePorts)
{
    TPortedControl c(3, 512);
    // SetPinMap copies the map to every port; an empty map clears the flag on the controller and
    // on its ports.
    c.SetPinMap({2, 1, 0});
    for (TCom* p : c.FList) {
        EXPECT_TRUE(p->FHasPinMap);
        EXPECT_EQ(p->FPinMap, (TIntegerArray{2, 1, 0}));
    }
    c.SetPinMap({});
    EXPECT_FALSE(c.FHasPinMap);
    for (TCom* p : c.FList)
        EXPECT_FALSE(p->FHasPinMap);

    c.ApplyPinMapToPorts();  // no map: nothing
    c.FPinMap = {0, -2};
    c.FHasPinMap = true;
    c.ApplyPinMapToPorts();
    EXPECT_EQ(c.FList[2]->FPinMap, (TIntegerArray{0, -2}));

    // Only mode 4 reaches the ports; the later calls with 5 and -1 leave every port at 4.
    c.SetPortMode(4);
    c.SetPortMode(5);
    c.SetPortMode(-1);
    for (TCom* p : c.FList)
        EXPECT_EQ(p->FWPosition, 4);

    auto* lamp = new TLnfData;
    lamp->FExactX = 25;
    lamp->FExactY = 35;
    c.FList[0]->Add(lamp);
    c.SnapToSpacing(10, 10);
    EXPECT_TRUE(lamp->IsAt(2, 4));

    int fired = 0;
    c.FOnChange = [&](TLEDControl* sender) { fired += sender == &c; };
    // DoChange calls FOnChange with the controller itself as sender.
    c.DoChange();
    EXPECT_EQ(fired, 1);
}
