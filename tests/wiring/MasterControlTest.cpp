/*
 * Tests the master controller, which holds a list of sub controllers, exposes their ports as one
 * combined list, and pushes its settings down to subs and ports. AddSub attaches a sub through
 * SetMaster. Concat rebuilds the expected combined list from each sub's own ports. The tests
 * compare that list with GetComs after every structural change, save and load. The tests also
 * cover the IP text and blob bytes, model limits, chip code output and frame encoding across subs.
 */
#include <gtest/gtest.h>

#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// Sets the sub's model first, so it already has its ports when SetMaster attaches it. The
// structural test counts one change event per call.
TSDFenControl* AddSub(TMasterControl& m, uint8_t model)
{
    auto* s = new TSDFenControl;
    s->SetControlType(model);
    s->SetMaster(&m);
    return s;
}

// Builds the expected all-ports list by walking the subs in index order and appending each sub's
// ports in their own order.
TComList Concat(TMasterControl& m)
{
    TComList all;
    for (int32_t i = 0; i < m.SubCount(); ++i)
        all.insert(all.end(), m.Subs(i)->GetComs()->begin(), m.Subs(i)->GetComs()->end());
    return all;
}

}  // namespace

TEST(MasterControl, CreateAndModelLimits)
{
    // A new master has no ports and no selection. HasChip and HasColorOrder both report true while
    // there are no subs to check.
    TMasterControl m;
    EXPECT_EQ(m.FClassKind, 3);
    EXPECT_EQ(m.FVersion, 1);
    EXPECT_EQ(m.FSubPorts, 4);
    EXPECT_EQ(m.FSubPixels, 512);
    EXPECT_TRUE(m.FRova25);
    EXPECT_EQ(m.FReserved, 0);
    EXPECT_EQ(m.FMaxSubs, 0);
    EXPECT_EQ(m.SelectedCom(), nullptr);
    EXPECT_TRUE(m.GetComs()->empty());
    EXPECT_TRUE(m.HasChip());
    EXPECT_TRUE(m.HasColorOrder());

    // Each pair is a model code and the FMaxSubs it sets: model 8 allows 33 subs, and models 9,
    // 10, 25 and 6 allow 20.
    const int32_t limits[][2] = {{8, 33}, {9, 20}, {10, 20}, {25, 20}, {6, 20}};
    for (auto& k : limits) {
        m.SetControlType(uint8_t(k[0]));
        EXPECT_EQ(m.FMaxSubs, k[1]) << k[0];
    }
    EXPECT_EQ(m.GetComs()->size(), 0u);  // a master never builds ports of its own
    // SetSubLayout stores the port count and pixels per port used for subs without touching the
    // model.
    m.SetSubLayout(8, 1024);
    EXPECT_EQ(m.FSubPorts, 8);
    EXPECT_EQ(m.FSubPixels, 1024);
}

TEST(MasterControl, IPTextsAndCaption)
{
    const uint8_t ip[4] = {192, 168, 1, 10};
    EXPECT_EQ(IPToStr(ip), "192.168.1.10");
    struct Case {
        const char* Text;
        uint8_t Want[4];
    };
    // Exactly four dot-separated parts are needed, otherwise the output is all zeros. Spaces
    // around parts are ignored. An empty part, as in "1..2.3.4", is skipped. A part above 255
    // keeps only its low byte: 300 - 256 = 44.
    const Case cases[] = {
        {"10.0.0", {0, 0, 0, 0}},         {"10.0.0.300", {10, 0, 0, 44}}, {"1.2.3.4.5", {0, 0, 0, 0}},
        {" 7 . 8 .9. 10 ", {7, 8, 9, 10}}, {"", {0, 0, 0, 0}},             {"1..2.3.4", {1, 2, 3, 4}},
    };
    for (const Case& k : cases) {
        // Prefilled with 9 so that an all-zero expectation proves the parse cleared the output
        // rather than leaving it alone.
        uint8_t got[4] = {9, 9, 9, 9};
        StrToIP(k.Text, got);
        EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(k.Want, k.Want + 4)) << k.Text;
    }
    uint8_t got[4];
    // A part that is not a number raises rather than giving zeros.
    EXPECT_THROW(StrToIP("1.2.x.4", got), EConvertError);

    TMasterControl m;
    m.SetControlType(8);
    // The IP text stays empty until FHasIP is set.
    EXPECT_EQ(m.GetIPText(), "");
    m.FHasIP = true;
    std::copy(ip, ip + 4, m.FIP);
    // Writing FHasIP and FIP directly does not refresh the caption, so UpdateCaption must be
    // called before reading FCaption.
    m.UpdateCaption();
    EXPECT_EQ(m.FCaption, "Rova08 [192.168.1.10]");
    // SetColorOrder rebuilds the caption itself, putting the order name between the model and the
    // IP.
    m.SetColorOrder(2);
    EXPECT_EQ(m.FCaption, "Rova08 GRB [192.168.1.10]");
}

TEST(MasterControl, BlobCarriesTheIP)
{
    TMasterControl m;
    m.SetControlType(9);
    m.FHasIP = true;
    m.FIP[0] = 10;
    m.FIP[3] = 77;
    m.FReserved = 5;
    TMemoryStream blob;
    m.SaveData(blob);
    std::vector<uint8_t> b = blob.Bytes();
    // The blob is 45 bytes. Offset 39 holds the FHasIP flag, offsets 40 to 43 the four IP bytes,
    // and 44 the reserved byte.
    ASSERT_EQ(b.size(), 45u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 39, b.end()), (std::vector<uint8_t>{1, 10, 0, 0, 77, 5}));

    // A blob that ends inside the IP takes the bytes that are there; the
    // reserved byte is 0 before it is read.
    TMasterControl r;
    r.FReserved = 9;
    r.FIP[3] = 3;
    // The 42-byte cut ends after FIP[1]. FIP[2] stays 0 from construction and FIP[3] keeps the 3
    // set above, while FReserved is cleared to 0 although its byte is never reached.
    TReadOnlyMemoryStream shortBlob(b.data(), 42);
    r.LoadData(shortBlob);
    EXPECT_TRUE(r.FHasIP);
    EXPECT_EQ(std::vector<uint8_t>(r.FIP, r.FIP + 4), (std::vector<uint8_t>{10, 0, 0, 3}));
    EXPECT_EQ(r.FReserved, 0);

    // Another version reads no field at all.
    TMasterControl v;
    // With a version other than 1, LoadData consumes nothing, so the flag and the model keep their
    // defaults.
    v.FVersion = 2;
    TReadOnlyMemoryStream whole(b.data(), int64_t(b.size()));
    v.LoadData(whole);
    EXPECT_FALSE(v.FHasIP);
    EXPECT_EQ(v.FControlType, 0);
}

TEST(MasterControl, LoadedSubsGiveTheAllPortsList)
{
    TMasterControl src;
    src.SetControlType(8);
    for (int i = 0; i < 3; ++i)
        AddSub(src, 3)->GetComs()->at(0)->FColorOrder = i + 1;
    TMemoryStream rec;
    src.SaveToStream(rec);

    TMasterControl m;
    int fired = 0;
    // Counts only events whose sender is the master itself, not those raised for its subs.
    m.FOnChange = [&](TLEDControl* sender) { fired += sender == &m; };
    // SaveToStream writes the class kind byte first, and LoadFromStream expects the caller to have
    // read it already.
    rec.SetPosition(1);
    m.LoadFromStream(rec);
    EXPECT_EQ(rec.Position(), rec.Size());
    EXPECT_GE(fired, 1);
    EXPECT_EQ(m.FMaxSubs, 33);
    ASSERT_EQ(m.SubCount(), 3);
    // Three model-3 subs of four ports each give 12 ports.
    ASSERT_EQ(m.GetComs()->size(), 12u);
    EXPECT_EQ(*m.GetComs(), Concat(m));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.Subs(i)->FMaster, &m);
        EXPECT_EQ(m.Subs(i)->IndexInMaster(), i);
        // Loaded subs are named by their position, starting at "1".
        EXPECT_EQ(m.Subs(i)->FName, IntToStr(i + 1));
        EXPECT_EQ(m.GetComs()->at(size_t(i * 4))->FColorOrder, i + 1);
    }
    EXPECT_EQ(m.BlockCount(), 3);
    TMemoryStream again;
    m.SaveToStream(again);
    // A second save must match the first byte for byte.
    EXPECT_EQ(again.Bytes(), rec.Bytes());

    // Damage anywhere leaves the master as it was, its subs too.
    const std::vector<uint8_t> whole = rec.Bytes();
    // IP and caption are set first so that a failed load which touched them would show.
    m.FHasIP = true;
    m.FIP[0] = 1;
    m.UpdateCaption();
    const std::string caption = m.FCaption;
    // Cut lengths step by 7 (1, 8, 15, …). Each cut skips the kind byte and keeps n - 1 bytes, and
    // every one must raise with the subs, ports, IP and caption intact.
    for (size_t n = 1; n < whole.size(); n += 7) {
        TReadOnlyMemoryStream cut(whole.data() + 1, int64_t(n - 1));
        EXPECT_THROW(m.LoadFromStream(cut), EReadError) << n;
        ASSERT_EQ(m.SubCount(), 3);
        ASSERT_EQ(m.GetComs()->size(), 12u);
        ASSERT_TRUE(m.FHasIP);
        ASSERT_EQ(m.FIP[0], 1);
        ASSERT_EQ(m.FCaption, caption);
    }
}

TEST(MasterControl, StructuralChangesRebuildAndNotify)
{
    TMasterControl m;
    int fired = 0;
    m.FOnChange = [&](TLEDControl*) { ++fired; };
    // Each attach fires one change event; the three subs add seven ports in all.
    TSDFenControl* a = AddSub(m, 11);
    TSDFenControl* b = AddSub(m, 4);
    TSDFenControl* c = AddSub(m, 2);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(m.GetComs()->size(), 7u);

    TSDFenControl stranger;
    fired = 0;
    // The stranger is not in the list, so nothing moves, yet one change event still fires.
    m.ExchangeSubs(a, &stranger);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(m.Subs(0), a);
    m.ExchangeSubs(a, c);
    EXPECT_EQ(m.Subs(0), c);
    EXPECT_EQ(m.Subs(2), a);
    EXPECT_EQ(*m.GetComs(), Concat(m));
    // After the swap, the combined list starts with c's ports.
    EXPECT_EQ(m.GetComs()->front(), c->GetComs()->front());

    // Under model 8, IsFirstSub is true for the sub at index 0. Under model 9 it is false even for
    // that sub.
    m.SetControlType(8);
    EXPECT_TRUE(m.IsFirstSub(c));
    EXPECT_FALSE(m.IsFirstSub(a));
    m.SetControlType(9);
    EXPECT_FALSE(m.IsFirstSub(c));

    auto* d = new TSDFenControl;
    d->SetControlType(3);
    // Inserts d before b and attaches d to the master.
    m.InsertSub(b, d);
    EXPECT_EQ(m.IndexOfSub(d), 1);
    EXPECT_EQ(m.IndexOfSub(b), 2);
    EXPECT_EQ(d->FMaster, &m);
    EXPECT_EQ(*m.GetComs(), Concat(m));
    // Moving one within the list keeps it there once.
    m.InsertSub(c, a);
    EXPECT_EQ(m.SubCount(), 4);
    EXPECT_EQ(m.IndexOfSub(a), 0);
    // Nothing happens without a place in the list.
    fired = 0;
    // A target outside the list, a null target, or a sub inserted before itself changes nothing
    // and fires nothing.
    m.InsertSub(&stranger, b);
    m.InsertSub(nullptr, b);
    m.InsertSub(b, b);
    EXPECT_EQ(fired, 0);

    // Removing d also removes its ports, bringing the list back to seven.
    m.RemoveSub(d);
    EXPECT_EQ(m.SubCount(), 3);
    EXPECT_EQ(m.GetComs()->size(), 7u);
    m.RemoveSub(&stranger);
    EXPECT_EQ(m.SubCount(), 3);
    // Index 3 is one past the end after the removal.
    EXPECT_THROW(m.Subs(3), EListError);
}

TEST(MasterControl, SettingsReachEverySubAndPort)
{
    TMasterControl m;
    m.SetControlType(25);
    TSDFenControl* a = AddSub(m, 27);
    TSDFenControl* b = AddSub(m, 26);
    // HasChip is false for this model-25 master with subs until a chip key is set.
    EXPECT_FALSE(m.HasChip());
    m.SetChipKey(1234);
    m.SetChipIndex(2);
    m.SetColorOrder(4);
    m.SetInvert(true);
    m.SetGamma(true);
    m.SetBrightness(60);
    m.SetChannelMode(4);
    m.SetShowChip(true);
    // Each setter copies its value to every sub and every sub's port, as the loops below check.
    m.SetPinMap({1, 0, 2});
    EXPECT_TRUE(m.HasChip());
    EXPECT_TRUE(m.HasColorOrder());
    for (TSDFenControl* s : {a, b}) {
        EXPECT_EQ(s->FChipKey, 1234);
        EXPECT_EQ(s->FChipIndex, 2);
        EXPECT_TRUE(s->FShowChip);
        EXPECT_EQ(s->FPinMap, (TIntegerArray{1, 0, 2}));
    }
    for (const TCom* p : *m.GetComs()) {
        EXPECT_EQ(p->FChipKey, 1234);
        EXPECT_EQ(p->FChipIndex, 2);
        EXPECT_EQ(p->FColorOrder, 4);
        EXPECT_TRUE(p->FInvert);
        EXPECT_TRUE(p->FGamma);
        EXPECT_EQ(p->FBrightness, 60);
        EXPECT_EQ(p->FChannelMode, 4);
        EXPECT_EQ(p->FPinMap, (TIntegerArray{1, 0, 2}));
    }
    b->SetColorOrder(0);
    // One sub whose ports have color order 0 is enough to make HasColorOrder false.
    EXPECT_FALSE(m.HasColorOrder());

    m.SetExpanded(false);
    EXPECT_FALSE(a->FExpanded);
    a->SetExpanded(true);
    m.SetExpanded(false);  // unchanged on the master: the subs are left alone
    EXPECT_TRUE(a->FExpanded);

    // Rova25: each sub's chip codes, then three bytes by the first sub's model.
    TMemoryStream codes;
    m.WriteChipCodes(codes);
    // Models 27 and 26 count half their blocks: 2 and 1, each the legacy chip code 3.
    EXPECT_EQ(codes.Bytes(), (std::vector<uint8_t>{3, 3, 3, 1, 4, 0}));
    m.ExchangeSubs(a, b);
    TMemoryStream swapped;
    m.WriteChipCodes(swapped);
    // With the model-26 sub first, the last three bytes become 0, 2, 0.
    EXPECT_EQ(swapped.Bytes(), (std::vector<uint8_t>{3, 3, 3, 0, 2, 0}));
    a->FControlType = 7;
    m.ExchangeSubs(a, b);
    TMemoryStream other;
    m.WriteChipCodes(other);
    // A first sub of model 7 gives three zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(other.Memory() + other.Size() - 3, other.Memory() + other.Size()),
              (std::vector<uint8_t>{0, 0, 0}));

    // The pixel count reaches the ports even when a sub's model has no variant for it.
    m.SetPortPixels(1024);
    EXPECT_EQ(b->FControlType, 26);  // no 1024-lamp twin
    EXPECT_EQ(b->GetComs()->at(0)->FCapacity, 1024);
    m.GetComs()->at(3)->FName = "x";
    m.RenamePorts();
    // RenamePorts restores the numbered name the port at index 3 had before.
    EXPECT_EQ(m.GetComs()->at(3)->FName, "端口4");
    m.GetComs()->at(9)->FSelected = true;
    m.ClearSelection();
    for (const TCom* p : *m.GetComs())
        EXPECT_FALSE(p->FSelected);
}

TEST(MasterControl, FramesAreTheSubsInOrder)
{
    TMasterControl m;
    TSDFenControl* a = AddSub(m, 2);
    TSDFenControl* b = AddSub(m, 11);
    for (TCom* p : *m.GetComs())
        p->FCurveHigh = 255;
    auto* lamp = new TLnfData;
    // The only lamp sits on b's fourth port, so every other port's buffer stays zero.
    b->GetComs()->at(3)->Add(lamp);
    TFrameData f(1, 1);
    f.SetPixelColor(0, 0, RGB(1, 2, 3));
    TMemoryStream out;
    m.EncodeFrame(f, out);
    // a's ports take 3072 bytes and each of b's four ports 1536, written in sub order.
    ASSERT_EQ(out.Size(), 3072 + 4 * 1536);
    const uint8_t* last = out.Memory() + 3072 + 3 * 1536;
    // The lamp at (0,0) samples RGB(1,2,3) and writes it followed by a zero byte.
    EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{1, 2, 3, 0}));

    TBitmap32 bmp(1, 1);
    // The same color as a 32-bit ARGB word, so the exact encoder must give the same bytes as
    // EncodeFrame.
    bmp.Bits()[0] = 0xFF010203;
    m.FExactSampling = true;
    TMemoryStream exact;
    m.EncodeSectionsExact({&bmp}, {ptRGB}, {}, exact);
    EXPECT_EQ(exact.Bytes(), out.Bytes());
    // Setting FExactSampling on the master reaches the subs and their ports during
    // EncodeSectionsExact.
    EXPECT_TRUE(a->FExactSampling);
    EXPECT_TRUE(b->GetComs()->at(0)->FExactSampling);
    TMemoryStream sections;
    m.EncodeSections({&f}, {ptRGB}, {}, sections);
    EXPECT_EQ(sections.Bytes(), out.Bytes());

    m.ClearBuffers();
    for (const TCom* p : *m.GetComs())
        EXPECT_TRUE(p->FBuffer.empty());
}
