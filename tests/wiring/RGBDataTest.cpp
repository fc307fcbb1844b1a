#include <gtest/gtest.h>

#include "wiring/RGBDataUnit.h"

using namespace glimora;

namespace {

std::unique_ptr<TRGBData> Set(const std::string& name, std::vector<uint8_t> pins, uint16_t pixels = 1)
{
    auto s = std::make_unique<TRGBData>();
    s->Name = name;
    s->PinMap = std::move(pins);
    s->PixelCount = pixels;
    return s;
}

}  // namespace

TEST(RGBData, RecordBytes)
{
    TRGBData s;
    EXPECT_EQ(s.PixelCount, 1);
    s.PixelCount = 2;
    s.PinMap = {2, 1, 0};
    TMemoryStream m;
    s.SaveToStream(m);
    // Empty texts: 4 + n + 4 bytes after the size.
    EXPECT_EQ(m.Bytes(), (std::vector<uint8_t>{11, 0, 0, 0, 2, 0, 3, 0, 2, 1, 0, 0, 0, 0, 0}));

    // A Chinese name goes as its code page 936 bytes and their byte count.
    s.PinMap.clear();
    s.PinText = "R1";
    s.Name = "引脚";
    TMemoryStream c;
    s.SaveToStream(c);
    EXPECT_EQ(c.Bytes(), (std::vector<uint8_t>{14, 0, 0, 0, 2, 0, 0, 0, 2, 0, 'R', '1', 4, 0, 0xD2, 0xFD, 0xBD, 0xC5}));
    c.SetPosition(0);
    TRGBData back;
    back.LoadFromStream(c);
    EXPECT_EQ(back.Name, "引脚");
    EXPECT_EQ(back.PinText, "R1");
    EXPECT_EQ(back.PixelCount, 2);
}

TEST(RGBData, ShortAndDamagedRecords)
{
    // Size 0 keeps the defaults; a record of only the pixel count keeps the rest.
    TMemoryStream m;
    m.WriteInt32(0);
    m.WriteInt32(2);
    m.WriteUInt16(5);
    m.SetPosition(0);
    TRGBData s;
    s.PinMap = {9};
    s.LoadFromStream(m);
    EXPECT_EQ(s.PixelCount, 1);
    s.LoadFromStream(m);
    EXPECT_EQ(s.PixelCount, 5);
    EXPECT_EQ(s.PinMap, std::vector<uint8_t>{9});

    // A pin count past the record, or a record past the stream, changes nothing.
    TMemoryStream bad;
    bad.WriteInt32(6);
    bad.WriteUInt16(3);
    bad.WriteUInt16(200);
    bad.WriteUInt16(0);
    bad.SetPosition(0);
    EXPECT_THROW(s.LoadFromStream(bad), EReadError);
    EXPECT_EQ(s.PixelCount, 5);
    TMemoryStream past;
    past.WriteInt32(100000);
    past.SetPosition(0);
    EXPECT_THROW(s.LoadFromStream(past), EReadError);
}

TEST(RGBDatas, FindDeleteAndNames)
{
    TRGBDatas l;
    l.Add(Set("Alpha", {0}));
    l.Add(Set("beta", {1}));
    l.Add(Set("ALPHA", {2}));
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"Alpha", "beta", "ALPHA"}));
    ASSERT_NE(l.Find("alpha"), nullptr);
    EXPECT_EQ(l.Find("alpha")->PinMap[0], 0);
    EXPECT_EQ(l.Find("gamma"), nullptr);
    l.Delete("aLpHa");
    EXPECT_EQ(l.Names(), (std::vector<std::string>{"beta", "ALPHA"}));
    EXPECT_EQ(l.Find("alpha")->PinMap[0], 2);
    EXPECT_THROW(l.Items(2), EListError);
    l.Delete("none");
    EXPECT_EQ(l.Count(), 2);
}

TEST(RGBDatas, StreamForms)
{
    TRGBDatas empty;
    TMemoryStream m;
    empty.SaveToStream(m);
    EXPECT_EQ(m.Size(), 0);

    TRGBDatas l;
    l.Add(Set("A", {2, 1, 0, 5, 4, 3}, 2));
    l.Add(Set("B", {0, 255}));
    l.SaveToStream(m);
    m.SetPosition(0);
    TRGBDatas r;
    r.Add(Set("old", {}));
    r.LoadFromStream(m);
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(r.Items(0)->PinMap, (std::vector<uint8_t>{2, 1, 0, 5, 4, 3}));
    EXPECT_EQ(r.Items(0)->PixelCount, 2);

    // An exhausted stream gives an empty list.
    r.LoadFromStream(m);
    EXPECT_EQ(r.Count(), 0);

    // A damaged list leaves the sets as they were.
    TRGBDatas keep;
    keep.Add(Set("kept", {1}));
    TMemoryStream bad;
    bad.WriteInt32(2);
    bad.WriteInt32(4);
    bad.WriteInt32(0);
    bad.SetPosition(0);
    EXPECT_THROW(keep.LoadFromStream(bad), EReadError);
    EXPECT_EQ(keep.Names(), std::vector<std::string>{"kept"});
}
