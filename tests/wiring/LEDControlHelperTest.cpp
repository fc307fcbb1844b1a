/*
 * Tests TLEDControlHelper, a model that holds a list of controllers and keeps one flat port list,
 * Coms(), in step with their ports. The controllers are plain SD controllers and masters that
 * chain sub controllers. The tests cover adding, inserting, exchanging and removing controllers,
 * selection, chip and colour-order summaries, pin text parsed into channel maps, and resizing,
 * cropping and fitting lamp positions to the grid. They also cover operations passed on to every
 * controller and watchers told before controllers leave. Controllers are allocated with new and
 * handed to the helper; only after DetachAll, or for controllers the helper refused, does a test
 * free them itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "wiring/ChipTableUnit.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;

namespace {

// Returns a heap controller of the given model number; the number set through SetControlType
// decides how many ports GetComs gives, for example two for model 4 and none for model 0.
TSDControl* NewSD(uint8_t model)
{
    auto* c = new TSDControl;
    c->SetControlType(model);
    return c;
}

// Each sub is joined to the master by SetMaster, which puts it in the master's chain; the master's
// ports are those of its subs, and the tests later free only the master.
TMasterControl* NewMaster(uint8_t model, std::initializer_list<uint8_t> subs)
{
    auto* m = new TMasterControl;
    m->SetControlType(model);
    for (uint8_t s : subs) {
        auto* sub = new TSDFenControl;
        sub->SetControlType(s);
        sub->SetMaster(m);
    }
    return m;
}

// Concatenates the ports of each controller in controller order and skips controllers whose
// GetComs returns null, so it gives the value Coms() is expected to equal.
TComList AllPorts(const TLEDControlHelper& h)
{
    TComList all;
    for (int32_t i = 0; i < h.ControllerCount(); ++i)
        if (TComList* p = h.Controllers(i)->GetComs())
            all.insert(all.end(), p->begin(), p->end());
    return all;
}

// Passing false to SetPosition makes the display position follow the rounded cell, (cell + 1) *
// 10, rather than the exact position.
TLnfData* Lamp(float x, float y)
{
    auto* p = new TLnfData;
    p->SetPosition(x, y, false);
    return p;
}

}  // namespace

// On an empty helper every query gives its neutral answer: PortsFit(0) holds with no ports at all,
// and Controllers(0) throws EListError rather than returning null.
TEST(LEDControlHelper, CreateAndEmptyQueries)
{
    TLEDControlHelper h;
    EXPECT_EQ(h.FChannelOrderIndex, -1);
    EXPECT_EQ(h.FDisplayScale, 1.0f);
    EXPECT_EQ(h.FPinText, "");
    for (const auto& c : h.FChannels) {
        EXPECT_EQ(c.Factor, 1.0f);
        EXPECT_EQ(c.Limit, 255);
        EXPECT_EQ(c.Value, 0);
    }
    EXPECT_EQ(h.ControllerCount(), 0);
    EXPECT_EQ(h.SelectedCom(), nullptr);
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_EQ(h.PortLabels(), nullptr);
    EXPECT_EQ(h.ChipState(), 0);
    EXPECT_EQ(h.PortOrderState(), 0);
    EXPECT_EQ(h.LastChipKey(), 0);
    EXPECT_EQ(h.ChipName(), "");
    EXPECT_EQ(h.PointCount(), 0);
    EXPECT_TRUE(h.PortsFit(0));
    EXPECT_THROW(h.Controllers(0), EListError);
}

TEST(LEDControlHelper, PortListFollowsTheControllers)
{
    TLEDControlHelper h;
    TSDControl* a = NewSD(4);
    TMasterControl* m = NewMaster(9, {3, 2});
    TSDControl* b = NewSD(18);
    h.AddController(a);
    h.AddController(m);
    // Adding a controller the model already holds throws rather than listing it twice.
    EXPECT_THROW(h.AddController(a), EInvalidOperation);
    // Insertion at index 1 gives the order a, b, m, which IndexOfController confirms.
    h.InsertController(1, b);
    // Held by unique_ptr because an insertion beyond the count throws without taking the
    // controller.
    std::unique_ptr<TSDControl> refused(NewSD(0));
    EXPECT_THROW(h.InsertController(5, refused.get()), EListError);
    // A null controller is ignored: the count stays 3.
    h.InsertController(0, nullptr);
    EXPECT_EQ(h.ControllerCount(), 3);
    EXPECT_EQ(h.IndexOfController(b), 1);
    EXPECT_EQ(h.Coms(), AllPorts(h));
    // The flat list is the sum of the three controllers' ports in list order, 8 here.
    EXPECT_EQ(h.Coms().size(), 2u + 1 + 5);

    // A master that changes its chain rebuilds the model's list through its hook.
    auto* sub = new TSDFenControl;
    sub->SetControlType(11);
    // Attaching a fourth sub to m after m joined the model raises the port count from 8 to 12
    // without any call on the helper.
    sub->SetMaster(m);
    EXPECT_EQ(h.Coms().size(), 12u);
    EXPECT_EQ(h.Coms(), AllPorts(h));

    // Exchange swaps the two positions, so the order becomes m, b, a.
    h.ExchangeControllers(a, m);
    EXPECT_EQ(h.Controllers(0), m);
    EXPECT_EQ(h.Coms(), AllPorts(h));
    TSDControl outsider;
    // Exchanging with a controller outside the model does nothing; a keeps index 2.
    h.ExchangeControllers(a, &outsider);
    EXPECT_EQ(h.Controllers(2), a);

    for (TCom* c : h.Coms())
        c->FSelected = false;
    // With no port selected, SelectedCom falls back to the model's first port and marks it
    // selected, as the next check shows.
    EXPECT_EQ(h.SelectedCom(), m->GetComs()->front());  // none selected: the first port of the model
    EXPECT_TRUE(m->GetComs()->front()->FSelected);
    // Once m's selection is cleared, a's second port is the only selected one, so SelectedCom
    // returns it.
    a->GetComs()->at(1)->FSelected = true;
    m->ClearSelection();
    EXPECT_EQ(h.SelectedCom(), a->GetComs()->at(1));

    h.RemoveController(&outsider);  // not the model's: left alone
    EXPECT_EQ(h.ControllerCount(), 3);
    // Removing m leaves only the three ports of a and b.
    h.RemoveController(m);
    EXPECT_EQ(h.Coms(), AllPorts(h));
    EXPECT_EQ(h.Coms().size(), 3u);

    // Removing the last controller clears the model.
    h.FPinSets.Add(std::make_unique<TRGBData>());
    // When the last controller goes, the pin sets and display scale are reset and the channel
    // order index becomes 0 rather than the -1 of a new helper; the grid width is kept.
    h.FDisplayScale = 0.5f;
    h.FGridWidth = 7;
    h.RemoveController(a);
    h.RemoveController(b);
    EXPECT_EQ(h.ControllerCount(), 0);
    EXPECT_TRUE(h.Coms().empty());
    EXPECT_EQ(h.FPinSets.Count(), 0);
    EXPECT_EQ(h.FDisplayScale, 1.0f);
    EXPECT_EQ(h.FChannelOrderIndex, 0);
    EXPECT_EQ(h.FGridWidth, 7);
}

TEST(LEDControlHelper, DetachedControllersNoLongerReport)
{
    auto h = std::make_unique<TLEDControlHelper>();
    TMasterControl* m = NewMaster(8, {3});
    TSDControl* s = NewSD(2);
    h->AddController(m);
    h->AddController(s);
    h->SetPinText("R1G1B1");
    // DetachAll empties the list without freeing the controllers, clears the pin text and drops
    // the master's change hook, which is why m and s are deleted by the test.
    h->DetachAll();
    EXPECT_EQ(h->ControllerCount(), 0);
    EXPECT_TRUE(h->Coms().empty());
    EXPECT_EQ(h->FPinText, "");
    EXPECT_EQ(h->FChannelOrderIndex, 0);
    EXPECT_FALSE(m->FOnChange);
    h.reset();
    // The model is gone; the master changes without reaching it.
    auto* sub = new TSDFenControl;
    // This runs after the helper is destroyed; the master still works and counts both subs,
    // because its hook no longer points at the model.
    sub->SetMaster(m);
    EXPECT_EQ(m->SubCount(), 2);
    delete m;
    delete s;
}

TEST(LEDControlHelper, PortLabels)
{
    // Plain controllers are labelled C<controller>-P<port>. Master ports add the sub number, which
    // counts from 0 for model 8 and from 1 for model 9.
    for (uint8_t model : {8, 9}) {
        TLEDControlHelper h;
        h.AddController(NewSD(4));
        h.AddController(NewMaster(model, {2, 2}));
        auto labels = h.PortLabels();
        ASSERT_NE(labels, nullptr);
        const std::vector<std::string> want8 = {"C1-P1", "C1-P2", "C2-0-P1", "C2-1-P1"};
        const std::vector<std::string> want9 = {"C1-P1", "C1-P2", "C2-1-P1", "C2-2-P1"};
        EXPECT_EQ(*labels, model == 8 ? want8 : want9);
    }
    TLEDControlHelper h;
    // A controller of model 0 has no ports: the label list exists but is empty.
    h.AddController(NewSD(0));
    auto labels = h.PortLabels();
    ASSERT_NE(labels, nullptr);
    EXPECT_TRUE(labels->empty());
}

TEST(LEDControlHelper, ChipAndOrderStates)
{
    std::string path = UserDataDir() + "helper-chips.ini";
    // The chip table is loaded from a name,code file in the user data folder, and ChipKeyOf
    // returns the key for a name; FreeChipTable at the end releases it.
    std::ofstream(path) << "WS2811,3\nSK6812,5\n";
    LoadChipTableFromFile(path);
    const int64_t ws = ChipKeyOf("WS2811"), sk = ChipKeyOf("SK6812");

    TLEDControlHelper h;
    TMasterControl* m = NewMaster(8, {3, 3});
    TSDControl* s = NewSD(2);
    h.AddController(m);
    h.AddController(s);
    // ChipState is 0 while no controller carries a chip key, 1 while only some do and 2 once all
    // do, with a master counted through its subs.
    EXPECT_EQ(h.ChipState(), 0);
    EXPECT_EQ(h.ChipName(), "");
    m->Subs(0)->SetChipKey(sk);
    EXPECT_EQ(h.ChipState(), 1);
    EXPECT_EQ(h.ChipName(), "SK6812");  // the master has none: its first sub's
    m->Subs(1)->SetChipKey(ws);
    EXPECT_EQ(h.ChipState(), 1);
    s->SetChipKey(ws);
    EXPECT_EQ(h.ChipState(), 2);
    // LastChipKey is the key of the model's last controller; after the exchange that is the
    // master, whose last sub answers.
    EXPECT_EQ(h.LastChipKey(), ws);
    h.ExchangeControllers(m, s);
    EXPECT_EQ(h.LastChipKey(), ws);  // the master's last sub
    EXPECT_EQ(h.ChipName(), "WS2811");
    m->SetChipKey(0);
    EXPECT_EQ(h.ChipState(), 1);  // the master's subs count, not the master
    // A master without subs placed last gives a last key of 0.
    h.AddController(NewMaster(8, {}));
    EXPECT_EQ(h.LastChipKey(), 0);

    h.SetChipKeyAll(sk);
    EXPECT_EQ(h.ChipState(), 2);
    s->SetShowChip(true);
    // A key of -1 clears every chip key and also the show-chip flag.
    h.SetChipKeyAll(-1);
    EXPECT_EQ(h.ChipState(), 0);
    EXPECT_FALSE(s->FShowChip);

    EXPECT_EQ(h.PortOrderState(), 0);
    // One port with a different colour order makes PortOrderState 1.
    s->GetComs()->at(0)->FColorOrder = 3;
    EXPECT_EQ(h.PortOrderState(), 1);
    // The call sets the channel order index, the chip key, and invert and gamma on every port,
    // including ports of master subs.
    h.ApplyOutputSettings(true, 7, true, ws);
    EXPECT_EQ(h.PortOrderState(), 0);  // order 7 sets RGB (0)
    EXPECT_EQ(h.FChannelOrderIndex, 7);
    EXPECT_EQ(s->FChipKey, ws);
    EXPECT_TRUE(s->GetComs()->at(0)->FInvert);
    EXPECT_TRUE(m->Subs(1)->GetComs()->at(3)->FGamma);
    // A chip key of -1 here leaves the controllers' keys as they were.
    h.ApplyOutputSettings(false, 4, false, -1);
    EXPECT_EQ(h.PortOrderState(), 2);
    EXPECT_EQ(s->FChipKey, ws);
    EXPECT_EQ(h.FChannelOrderIndex, 4);
    h.FChannelOrderIndex = -2;  // a controller has its own order: left alone
    h.ApplyOutputSettings(false, 1, false, -1);
    EXPECT_EQ(h.FChannelOrderIndex, -2);
    // With a negative index the helper keeps its own index, but the order still reaches the
    // controllers.
    EXPECT_EQ(s->FColorOrder, 1);
    FreeChipTable();
}

TEST(LEDControlHelper, ParsePinText)
{
    struct Case {
        const char* Text;
        TIntegerArray Map;
    };
    // A letter followed by a number names a channel: (n - 1) * stride + position, where the stride
    // is 3 for R, G and B, 4 when W or Y appear and 5 when both appear. For example R3 gives 6 and
    // B12 gives 35. X gives -1, M gives -2, a blank gives -1, and R0 gives -3. An index too large
    // for int32 is capped at INT32_MAX.
    const Case cases[] = {
        {"R3G3B3R2G2B2R1G1B1", {6, 7, 8, 3, 4, 5, 0, 1, 2}},
        {"R1G1B1W1", {0, 1, 2, 3}},
        {"R1XG1M", {0, -1, 1, -2}},
        {"R1G1B1Y1", {0, 1, 2, 3}},  // with four channels Y is the fourth
        {"R1G1B1W1Y1", {0, 1, 2, 3, 4}},
        {"R2G2B2W2Y2", {5, 6, 7, 8, 9}},
        {"W2", {7}},
        {"B12", {35}},
        {"RG1", {1}},         // a later letter replaces the pending one
        {"r1G1", {1}},        // a run without a letter before it is dropped
        {"1R", {}},
        {"R1 2", {0, -1}},    // a blank names no channel
        {"XM", {-1, -2}},
        {"R0G0B0", {-3, -2, -1}},
        {"", {}},
        {"R99999999", {int32_t(99999998LL * 3)}},
        {"R2147483647", {INT32_MAX}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TLEDControlHelper::ParsePinText(k.Text), k.Map) << k.Text;
    // An embedded NUL names no channel and is dropped, unlike a blank.
    EXPECT_EQ(TLEDControlHelper::ParsePinText(std::string_view("R1\0G1", 5)), (TIntegerArray{0, 1}));
    // Any other character, a fraction or a number beyond int32 throws EConvertError.
    for (const char* bad : {"R1a", "R1G1.5", "R99999999999"})
        EXPECT_THROW(TLEDControlHelper::ParsePinText(bad), EConvertError) << bad;
}

TEST(LEDControlHelper, PinTextSetsThePinMap)
{
    TLEDControlHelper h;
    TSDControl* s = NewSD(4);
    TMasterControl* m = NewMaster(8, {3});
    h.AddController(s);
    h.AddController(m);
    // Setting the text parses it once and copies the map to the helper, to each controller and to
    // each port, including those of master subs.
    h.SetPinText("R3G3B3R2G2B2R1G1B1");
    const TIntegerArray want = {6, 7, 8, 3, 4, 5, 0, 1, 2};
    EXPECT_EQ(h.FPinMap, want);
    EXPECT_EQ(s->FPinMap, want);
    EXPECT_EQ(m->Subs(0)->GetComs()->at(2)->FPinMap, want);

    // The same text again changes nothing, not even a map set meanwhile.
    h.SetPinMapValues(std::vector<int32_t>{1, 0});
    // SetPinMapValues writes the map to the ports directly; SetPinText then skips the unchanged
    // text, so this map survives.
    EXPECT_EQ(s->GetComs()->at(1)->FPinMap, (TIntegerArray{1, 0}));
    h.SetPinText("R3G3B3R2G2B2R1G1B1");
    EXPECT_EQ(h.FPinMap, (TIntegerArray{1, 0}));

    // A text that does not parse leaves text and maps alone.
    EXPECT_THROW(h.SetPinText("R1G1x"), EConvertError);
    // Parsing happens before anything is stored, so the failed text leaves the previous text and
    // map.
    EXPECT_EQ(h.FPinText, "R3G3B3R2G2B2R1G1B1");
    EXPECT_EQ(h.FPinMap, (TIntegerArray{1, 0}));

    for (const char* clearing : {"W1", "Y1", ""}) {
        h.SetPinText("R1G1B1");
        EXPECT_TRUE(s->FHasPinMap);
        // These texts are stored as given, but every map and every has-map flag is cleared, down
        // to the sub ports.
        h.SetPinText(clearing);
        EXPECT_EQ(h.FPinText, clearing);
        EXPECT_TRUE(h.FPinMap.empty());
        EXPECT_FALSE(s->FHasPinMap);
        EXPECT_FALSE(m->Subs(0)->GetComs()->at(0)->FHasPinMap);
    }
}

TEST(LEDControlHelper, ChannelOrders)
{
    // The nine names map to indexes 0 to 8; only the six three-channel orders give a name back.
    const char* names[] = {"R1G1B1", "R1B1G1", "G1R1B1", "G1B1R1", "B1R1G1", "B1G1R1", "R1G1B1W1", "R1G1B1Y1", "R1G1B1W1Y1"};
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(TLEDControlHelper::ChannelOrderIndex(names[i]), i);
        EXPECT_EQ(TLEDControlHelper::ChannelOrderName(i), i <= 5 ? names[i] : "");
    }
    // Matching is case-sensitive; unknown names give -1 and index -1 gives an empty name.
    EXPECT_EQ(TLEDControlHelper::ChannelOrderIndex("r1g1b1"), -1);
    EXPECT_EQ(TLEDControlHelper::ChannelOrderName(-1), "");
    TLEDControlHelper h;
    EXPECT_EQ(h.CurrentChannelOrderName(), "");
    h.FChannelOrderIndex = 3;
    EXPECT_EQ(h.CurrentChannelOrderName(), "G1B1R1");
}

TEST(LEDControlHelper, ResizeScalesEveryLamp)
{
    struct Step {
        int32_t Size;
        float Coordinate;  // of the lamp that starts at (3, 9) on the 10 x 10 grid
        float Scale;
    };
    // (19 - 1) / (10 - 1) = 2 doubles; a scale of 2 is not below 1.1 and is
    // not taken, a half is; back up from 0.5 the product is 1.0.
    const Step steps[] = {{19, 6, 1.0f}, {10, 3, 0.5f}, {19, 6, 1.0f}, {37, 12, 1.0f}, {10, 3, 0.25f}};
    TLEDControlHelper h;
    h.SetGridSize(10, 10, false);
    TSDControl* s = NewSD(2);
    h.AddController(s);
    TCom* port = s->GetComs()->at(0);
    // The lamp starts at (3, 9), so its Y stays three times its X through every step, and whole
    // cells give a display of (coordinate + 1) * 10.
    port->Add(Lamp(3, 9));
    for (const Step& k : steps) {
        // Each axis scales by (new - 1) / (old - 1); FGridWidth and FOriginalHeight take the new
        // size.
        h.Resize(k.Size, k.Size, false);
        const TLnfData* p = port->Lamps(0);
        EXPECT_EQ(p->FExactX, k.Coordinate) << k.Size;
        EXPECT_EQ(p->FExactY, k.Coordinate * 3) << k.Size;
        EXPECT_EQ(p->FCellX, int32_t(k.Coordinate));
        EXPECT_EQ(p->FDisplayX, (k.Coordinate + 1) * 10);
        EXPECT_EQ(h.FDisplayScale, k.Scale) << k.Size;
        EXPECT_EQ(h.FGridWidth, k.Size);
        EXPECT_EQ(h.FOriginalHeight, k.Size);
    }

    // Fractional positions: cells round half to even; the display follows the
    // exact position only when asked.
    h.SetGridSize(5, 5, false);
    // A 5 to 6 step scales by 1.25, giving (1.25, 3.75) and cells 1 and 4; with true the display
    // follows the exact X, (1.25 + 1) * 10 = 22.5.
    port->Lamps(0)->SetPosition(1, 3, false);
    h.Resize(6, 6, true);  // 5/4
    const TLnfData* p = port->Lamps(0);
    EXPECT_EQ(p->FExactX, 1.25f);
    EXPECT_EQ(p->FExactY, 3.75f);
    EXPECT_EQ(p->FCellX, 1);
    EXPECT_EQ(p->FCellY, 4);
    EXPECT_EQ(p->FDisplayX, 22.5f);
    // A 3 to 4 step scales by 1.5, so 1 becomes 1.5 and rounds to cell 2; with false the display
    // follows the cell, (2 + 1) * 10 = 30.
    h.SetGridSize(3, 3, false);
    port->Lamps(0)->SetPosition(1, 1, false);
    h.Resize(4, 4, false);  // 3/2: 1.5 rounds to 2
    EXPECT_EQ(port->Lamps(0)->FCellX, 2);
    EXPECT_EQ(port->Lamps(0)->FDisplayX, 30.0f);

    // Per axis; a present size of 1 counts as 1.
    h.SetGridSize(1, 10, false);
    // With a width of 1, the X factor is (5 - 1) / 1 = 4, so X goes from 1 to 4, while Y doubles
    // from 9 to 18.
    port->Lamps(0)->SetPosition(1, 9, false);
    h.Resize(5, 19, false);
    EXPECT_EQ(port->Lamps(0)->FExactX, 4.0f);
    EXPECT_EQ(port->Lamps(0)->FExactY, 18.0f);

    // Nothing without a new size, or with the present one.
    const float scale = h.FDisplayScale;
    // Zero or negative sizes, and the present 5 x 19, leave grid and lamps unchanged.
    for (auto [w, hh] : {std::pair{0, 5}, {5, 0}, {-3, 5}, {5, 19}}) {
        h.Resize(w, hh, false);
        EXPECT_EQ(h.FGridWidth, 5);
        EXPECT_EQ(port->Lamps(0)->FExactX, 4.0f);
    }
    // Without a present grid an axis keeps its positions.
    h.SetGridSize(0, 10, false);
    // With a width of 0, X stays at 2 while Y still doubles.
    port->Lamps(0)->SetPosition(2, 9, false);
    h.Resize(8, 19, false);
    EXPECT_EQ(port->Lamps(0)->FExactX, 2.0f);
    EXPECT_EQ(port->Lamps(0)->FExactY, 18.0f);
    EXPECT_EQ(h.FDisplayScale, scale * 2);  // factors 1 and 2: the larger, and below 1.1
}

TEST(LEDControlHelper, CropDropsLampsOutsideTheGrid)
{
    TLEDControlHelper h;
    h.SetGridSize(10, 10, false);
    h.AddController(NewSD(4));
    TCom* a = h.Coms()[0];
    TCom* b = h.Coms()[1];
    for (int i = 0; i < 10; ++i)
        a->Add(Lamp(float(i), float(9 - i)));
    b->Add(Lamp(5, 5));
    // A zero width and the present size both leave all 11 lamps.
    h.Crop(0, 4);
    h.Crop(10, 10);
    EXPECT_EQ(h.PointCount(), 11);
    // Ten lamps lie on a diagonal of the 10 x 10 grid and one at its centre; cropping to 6 x 8
    // keeps four of the diagonal, at their old cells, and the centre lamp.
    h.Crop(6, 8);
    EXPECT_EQ(h.FGridWidth, 6);
    EXPECT_EQ(h.FOriginalHeight, 8);
    ASSERT_EQ(a->Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(a->Lamps(i)->IsAt(i + 2, 7 - i));
    EXPECT_EQ(b->Count(), 1);
    EXPECT_EQ(h.PointCount(), 5);
    // Port a now holds four lamps: it fits 4 but not 3.
    EXPECT_TRUE(h.PortsFit(4));
    EXPECT_FALSE(h.PortsFit(3));
    EXPECT_FALSE(h.IsEmpty());
}

TEST(LEDControlHelper, FitExactPositionsShrinksAWideLayout)
{
    TLEDControlHelper h;
    h.SetGridSize(10, 5, false);
    h.AddController(NewSD(2));
    TCom* port = h.Coms()[0];
    port->Add(Lamp(4, 2));
    port->Add(Lamp(24, 7));
    // The X span, 24 - 4 = 20, is twice the width of 10, so X positions are halved; the Y span of
    // 5 fits the height and stays. Each display becomes ten times the new exact position while the
    // cells are kept.
    h.FitExactPositions();
    // The spans are 20 and 5: divided by 2 and by 1.
    EXPECT_EQ(port->Lamps(0)->FExactX, 2.0f);
    EXPECT_EQ(port->Lamps(1)->FExactX, 12.0f);
    EXPECT_EQ(port->Lamps(1)->FExactY, 7.0f);
    EXPECT_EQ(port->Lamps(1)->FDisplayX, 120.0f);
    EXPECT_EQ(port->Lamps(1)->FDisplayY, 70.0f);
    EXPECT_EQ(port->Lamps(1)->FCellX, 24);  // cells stay
    // A layout that fits, or a single column, is left alone.
    h.FitExactPositions();
    EXPECT_EQ(port->Lamps(1)->FExactX, 12.0f);
    // Both lamps at X 12 form a single column, so the Y span of 40 is not shrunk.
    port->Lamps(0)->SetPosition(12, 0, false);
    port->Lamps(1)->SetPosition(12, 40, false);
    h.FitExactPositions();
    EXPECT_EQ(port->Lamps(1)->FExactY, 40.0f);
}

TEST(LEDControlHelper, OperationsReachEveryController)
{
    TLEDControlHelper h;
    TSDControl* s = NewSD(14);
    TMasterControl* m = NewMaster(8, {3});
    h.AddController(s);
    h.AddController(m);
    // Setting 1024 pixels per port changes the model numbers, 14 to 6 and sub 3 to 5, and the
    // capacity of the ports.
    h.SetPortPixels(1024);
    EXPECT_EQ(s->FControlType, 6);
    EXPECT_EQ(m->Subs(0)->FControlType, 5);
    EXPECT_EQ(h.Coms().back()->FCapacity, 1024);
    EXPECT_FALSE(TComs::AllPortsUpTo512(&h.Coms()));
    for (TCom* c : h.Coms())
        c->FName.clear();
    // Renaming numbers the ports across the whole model, so the last port ends in 4.
    h.RenamePorts();
    EXPECT_EQ(h.Coms().back()->FName, "端口4");
    for (TCom* c : h.Coms())
        c->EnsureBuffer();
    h.ClearBuffers();
    for (TCom* c : h.Coms())
        EXPECT_TRUE(c->FBuffer.empty());
    auto* lamp = new TLnfData;
    lamp->FExactX = 25;
    lamp->FExactY = 35;
    h.Coms().back()->Add(lamp);
    // Snapping divides the exact position by the spacing and rounds: 2.5 ties to 2 and 3.5 to 4.
    h.SnapToSpacing(10, 10);
    EXPECT_TRUE(lamp->IsAt(2, 4));
    h.SetSpacing(2.5f, 3.5f);
    EXPECT_EQ(h.FHorzSpacing, 2.5f);
    EXPECT_EQ(h.FVertSpacing, 3.5f);
    h.SetGridSize(4, 5, false);
    // With true only the grid changes; the original width keeps the 4 from the call before.
    h.SetGridSize(6, 7, true);
    EXPECT_EQ(h.FGridWidth, 6);
    EXPECT_EQ(h.FOriginalWidth, 4);
    h.SetOriginalSize(8, 9);
    EXPECT_EQ(h.FOriginalHeight, 9);
}

// Every way controllers leave a set tells its watchers first, while the
// controller and its ports can still be read; each row names what goes.
TEST(LEDControlHelper, WatchersHearBeforeControllersGo)
{
    struct TRow {
        const char* Name;
        std::function<void(TLEDControlHelper&, TSDControl* First)> Act;
        bool OneGoes;  // only the first controller goes, named
    };
    // A saved one-controller helper, so LoadFromStream has a record to replace the controllers
    // with.
    TMemoryStream stored;
    {
        TLEDControlHelper other;
        other.AddController(NewSD(5));
        other.SaveToStream(stored);
    }
    // Each row empties or shrinks a two-controller model in a different way; only RemoveController
    // names the one leaving, and the others report null.
    const std::vector<TRow> rows = {
        {"Clear", [](TLEDControlHelper& h, TSDControl*) { h.Clear(); }, false},
        {"LoadFromStream",
         [&stored](TLEDControlHelper& h, TSDControl*) {
             stored.SetPosition(0);
             h.LoadFromStream(stored);
         },
         false},
        {"DetachAll", [](TLEDControlHelper& h, TSDControl*) { h.DetachAll(); }, false},
        {"RemoveController", [](TLEDControlHelper& h, TSDControl* First) { h.RemoveController(First); }, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TLEDControlHelper h;
        TSDControl* first = NewSD(5);
        TSDControl* second = NewSD(6);
        h.AddController(first);
        h.AddController(second);
        const size_t firstPorts = first->GetComs()->size();
        ASSERT_GT(firstPorts, 0u);
        std::vector<const TLEDControl*> told;
        size_t portsSeen = 0;
        // The callback checks that both controllers are still listed and reads the ports of the
        // one leaving, which shows it runs before removal.
        TWiringWatch watch = h.Watch([&](TLEDControl* Going) {
            told.push_back(Going);
            // Still whole while the watcher hears of it.
            EXPECT_EQ(h.ControllerCount(), 2);
            if (Going != nullptr)
                portsSeen = Going->GetComs()->size();
        });
        row.Act(h, first);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.front(), row.OneGoes ? static_cast<const TLEDControl*>(first) : nullptr);
        if (row.OneGoes)
            EXPECT_EQ(portsSeen, firstPorts);
        // After Reset the watch hears nothing, even from a later Clear.
        watch.Reset();
        const size_t before = told.size();
        h.Clear();
        EXPECT_EQ(told.size(), before);  // a watch let go of hears nothing
        // DetachAll does not free the controllers, so this row frees them.
        if (std::string(row.Name) == "DetachAll") {
            delete first;
            delete second;
        }
    }
}

TEST(LEDControlHelper, AWatchMayOutliveItsSetAndEndsWhereItIsMovedFrom)
{
    int told = 0;
    TWiringWatch kept;
    {
        TLEDControlHelper h;
        h.AddController(NewSD(5));
        // Moving the watch makes kept the live handle; Reset on the moved-from one ends nothing.
        TWiringWatch first = h.Watch([&](TLEDControl*) { ++told; });
        kept = std::move(first);
        first.Reset();  // the moved-from handle holds nothing to end
        // The destructor clears the set and tells the watch once more, which brings the count to
        // 2.
        h.Clear();
        EXPECT_EQ(told, 1);
    }
    // The set told its end too (it clears itself); the handle watches nothing now.
    EXPECT_EQ(told, 2);
    kept.Reset();
    TLEDControlHelper h;
    // A watch with no callback is allowed, and clearing then calls nothing.
    TWiringWatch none = h.Watch(nullptr);
    h.Clear();
    EXPECT_EQ(told, 2);
}
