#include <gtest/gtest.h>

#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

TEST(SDFenControl, SetMasterKeepsOneListEntry)
{
    auto first = std::make_unique<TMasterControl>();
    auto second = std::make_unique<TMasterControl>();
    auto* sub = new TSDFenControl;
    sub->SetControlType(3);
    EXPECT_EQ(sub->IndexInMaster(), -1);
    sub->SetMaster(first.get());
    sub->SetMaster(first.get());
    EXPECT_EQ(first->SubCount(), 1);
    EXPECT_EQ(first->GetComs()->size(), 4u);
    EXPECT_EQ(sub->IndexInMaster(), 0);

    // Moving it leaves it in the new master's list only.
    auto* other = new TSDFenControl;
    other->SetMaster(second.get());
    sub->SetMaster(second.get());
    EXPECT_EQ(first->SubCount(), 0);
    EXPECT_TRUE(first->GetComs()->empty());
    EXPECT_EQ(second->SubCount(), 2);
    EXPECT_EQ(sub->IndexInMaster(), 1);
    EXPECT_EQ(second->GetComs()->size(), 4u);

    // Inserting it under the first master takes it out of the second.
    auto* anchor = new TSDFenControl;
    anchor->SetMaster(first.get());
    first->InsertSub(anchor, sub);
    EXPECT_EQ(second->SubCount(), 1);
    EXPECT_EQ(first->SubCount(), 2);
    EXPECT_EQ(sub->IndexInMaster(), 0);

    // Without a master the caller owns it again.
    sub->SetMaster(nullptr);
    EXPECT_EQ(first->SubCount(), 1);
    EXPECT_EQ(sub->IndexInMaster(), -1);
    delete sub;

    // Freed from outside, a sub-controller leaves its master's list.
    int fired = 0;
    second->FOnChange = [&](TLEDControl*) { ++fired; };
    delete other;
    EXPECT_EQ(second->SubCount(), 0);
    EXPECT_EQ(fired, 1);

    // Freeing both masters frees every sub-controller once (the sanitizer build watches).
    first.reset();
    second.reset();
}

TEST(SDFenControl, SetMasterLinkTouchesNoList)
{
    TMasterControl m;
    TSDFenControl s;
    s.SetMasterLink(&m);
    EXPECT_EQ(s.FMaster, &m);
    EXPECT_EQ(m.SubCount(), 0);
    EXPECT_EQ(s.IndexInMaster(), -1);
    s.SetMasterLink(nullptr);
    EXPECT_EQ(s.FMaster, &m);
    s.FMaster = nullptr;
}

TEST(SDFenControl, ChipSettingsReachThePorts)
{
    TSDFenControl s;
    s.SetControlType(5);
    s.SetShowChip(true);
    s.SetChipKey(-77);
    s.SetChipIndex(12);
    for (const TCom* p : *s.GetComs()) {
        EXPECT_EQ(p->FChipKey, -77);
        EXPECT_EQ(p->FChipIndex, 12);
    }
    EXPECT_EQ(s.FChipKey, -77);
    EXPECT_EQ(s.FChipIndex, 12);
    EXPECT_EQ(s.FCaption, "Rova05  ");  // a key the chip table does not know
    EXPECT_EQ(s.FClassKind, 1);
}

TEST(SDRova18Control, EveryFrameEndsWithTheExtraBlock)
{
    TSDRova18Control c;
    c.SetControlType(18);
    ASSERT_EQ(c.GetComs()->size(), 1u);
    TCom* port = c.GetComs()->at(0);
    EXPECT_EQ(port->FCapacity, 1024);
    port->FCurveHigh = 255;
    port->FInvert = true;  // so that the port's own bytes are not zero
    TFrameData f(1, 1);
    TBitmap32 bmp(1, 1);

    for (int lamps : {0, 5, 1024}) {
        while (port->Count() < lamps)
            port->Add(new TLnfData);
        std::vector<uint8_t> want(3072, 0);
        std::fill(want.begin(), want.begin() + 3 * lamps, 255);
        want.resize(3072 + 3072, 0);
        TMemoryStream a, b, e;
        c.EncodeFrame(f, a);
        c.EncodeSections({&f}, {ptRGB}, {}, b);
        c.EncodeSectionsExact({&bmp}, {ptRGB}, {}, e);
        EXPECT_EQ(a.Bytes(), want) << lamps;
        EXPECT_EQ(b.Bytes(), want) << lamps;
        EXPECT_EQ(e.Bytes(), want) << lamps;
        TMemoryStream two;
        c.EncodeFrame(f, two);
        c.EncodeFrame(f, two);
        EXPECT_EQ(two.Size(), 2 * 6144);
    }
}
