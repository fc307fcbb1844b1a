/*
 * Tests how TLineModel creates controllers, adds sub-controllers to masters, spreads placed points
 * over ports and converts an existing wiring to another controller model. Each test builds a fresh
 * TLineModel and either sets its family, port-count choice and point-mode fields or passes them as
 * arguments. It then checks the controllers, flat port list, points, current port and undo
 * counter. AddSD, AddMaster, Fill, Port and ModelBytes build fixtures and take byte snapshots, so
 * a refused change can be shown to leave the model identical. TScriptedPrompts gathers the shown
 * prompts in Shown so their text and caption can be checked.
 */
#include <gtest/gtest.h>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestLineSupport.h"
#include "platform/Settings.h"
#include "wiring/ChipTableUnit.h"

using namespace glimora;
using namespace line_test;

namespace {

// The controller class a row expects: SD must be a TSDControl that is not a TSDRova18Control, and
// Master must be a TMasterControl that holds exactly one sub-controller.
enum class TClass { SD, Rova18, Master };

// One row: the family, choice and mode handed to CreateController, with the expected class and
// types.
struct TFamilyCase {
    int32_t Family, Choice, Mode;
    TClass Class;
    uint8_t Type;     // of the controller, or of the new sub-controller
    uint8_t Master;   // type of the master, 0 for none
};

}  // namespace

TEST(LineControllers, EveryFamilyRow)
{
    // For example, family 1, choice 0, mode 0 expects a type 8 master holding a type 11 sub.
    // Family 5 always gives a type 25 master, and its sub is type 26 or 27 depending on choice and
    // mode.
    const TFamilyCase cases[] = {
        {0, 0, 0, TClass::SD, 3, 0},        {0, 0, 1, TClass::SD, 5, 0},         {0, 1, 0, TClass::SD, 14, 0},
        {0, 1, 1, TClass::SD, 6, 0},        {0, 0, 2, TClass::SD, 5, 0},         {1, 0, 0, TClass::Master, 11, 8},
        {1, 1, 1, TClass::Master, 11, 8},   {2, 0, 0, TClass::Master, 11, 8},    {2, 1, 1, TClass::Master, 11, 8},
        {3, 0, 1, TClass::Rova18, 18, 0},   {4, 0, 1, TClass::SD, 1, 0},         {5, 1, 0, TClass::Master, 26, 25},
        {5, 1, 1, TClass::Master, 27, 25},  {5, 0, 1, TClass::Master, 27, 25},   {6, 1, 0, TClass::Master, 26, 25},
        {6, 0, 1, TClass::Master, 27, 25},  {7, 0, 2, TClass::SD, 33, 0},
    };
    // The existing controller carries this chip key, and every controller or sub made afterwards
    // must carry the same key.
    const int64_t key = ChipKeyOf("UCS1903");
    for (const TFamilyCase& c : cases) {
        TLineModel line;
        // Starting with one type 3 controller puts the new one at index 1, beside a controller
        // whose port 0 must lose its selection.
        TSDControl* before = AddSD(line, 3);
        before->SetChipKey(key);
        // The arguments go in the order mode, choice, family, the reverse of the row's fields. A
        // return of 0 marks success.
        EXPECT_EQ(line.CreateController(c.Mode, c.Choice, c.Family), 0);
        ASSERT_EQ(line.FModel->ControllerCount(), 2) << c.Family;
        TLEDControl* made = line.FModel->Controllers(1);
        // The type and ports are checked on the made controller itself, or on the first sub when a
        // master was made.
        TLEDControl* holder = made;
        switch (c.Class) {
        case TClass::SD:
            EXPECT_NE(dynamic_cast<TSDControl*>(made), nullptr);
            EXPECT_EQ(dynamic_cast<TSDRova18Control*>(made), nullptr);
            break;
        case TClass::Rova18: EXPECT_NE(dynamic_cast<TSDRova18Control*>(made), nullptr); break;
        case TClass::Master: {
            auto* m = dynamic_cast<TMasterControl*>(made);
            ASSERT_NE(m, nullptr) << c.Family;
            EXPECT_EQ(m->FControlType, c.Master);
            ASSERT_EQ(m->SubCount(), 1);
            EXPECT_EQ(m->FChipKey, key);
            holder = m->Subs(0);
            break;
        }
        }
        EXPECT_EQ(holder->FControlType, c.Type) << c.Family << "/" << c.Choice << "/" << c.Mode;
        EXPECT_EQ(holder->FChipKey, key) << c.Family;
        ASSERT_NE(line.FCurrentPort, nullptr);
        // The current port moves to the first port of the new controller or sub and is marked
        // selected.
        EXPECT_EQ(line.FCurrentPort, holder->GetComs()->front());
        EXPECT_TRUE(line.FCurrentPort->FSelected);
        EXPECT_FALSE(Port(line, 0)->FSelected);
    }
    TLineModel line;
    // Family 9 has no controller to make: the call returns 9 and adds nothing.
    EXPECT_EQ(line.CreateController(1, 0, 9), 9);
    EXPECT_EQ(line.FModel->ControllerCount(), 0);
}

TEST(LineControllers, SubControllersJoinTheMasterOfTheCurrentPort)
{
    // Fields are family, choice, mode and the expected type of the second sub. For example, family
    // 2 with choice 1 and mode 1 gives a type 17 sub.
    const std::tuple<int32_t, int32_t, int32_t, uint8_t> cases[] = {
        {2, 0, 0, 11}, {2, 0, 1, 16}, {2, 1, 0, 15}, {2, 1, 1, 17}, {6, 1, 0, 26}, {6, 1, 1, 27}};
    for (auto [family, choice, mode, type] : cases) {
        TLineModel line;
        line.CreateController(mode, choice, family);
        // The same call again adds no controller. It adds a second sub to the master that owns the
        // current port.
        line.CreateController(mode, choice, family);
        ASSERT_EQ(line.FModel->ControllerCount(), 1);
        auto* m = dynamic_cast<TMasterControl*>(line.FModel->Controllers(0));
        ASSERT_EQ(m->SubCount(), 2);
        EXPECT_EQ(m->Subs(1)->FControlType, type) << family;
        EXPECT_EQ(line.FCurrentPort, m->Subs(1)->GetComs()->front());
        // The model's flat port list then matches the master's own port list in size.
        EXPECT_EQ(line.FModel->Coms().size(), m->GetComs()->size());
        EXPECT_EQ(line.MasterOfCurrentPort(), m);
    }
}

TEST(LineControllers, MaxCountedStartsANewMaster)
{
    // TFreshHome and default settings give a known settings state. The settings are installed with
    // SetSettings and reset to nullptr at the end of the test.
    TFreshHome home;
    TSettings settings(TSettings::DefaultFileName());
    SetSettings(&settings);
    TLineModel line;
    line.FFamily = 2;
    line.FPortPointMode = 1;
    line.FPortCountChoice = 0;
    // Family 2, mode 1, choice 0: with these settings one master takes 17 subs, the first of type
    // 11 and the rest of type 16.
    for (int i = 0; i < 17; ++i)
        line.AddNewController();
    ASSERT_EQ(line.FModel->ControllerCount(), 1);
    auto* first = dynamic_cast<TMasterControl*>(line.FModel->Controllers(0));
    ASSERT_EQ(first->SubCount(), 17);
    EXPECT_EQ(first->Subs(0)->FControlType, 11);
    for (int s = 1; s < 17; ++s)
        EXPECT_EQ(first->Subs(s)->FControlType, 16);
    EXPECT_EQ(first->BlockCount(), 33);
    // The 18th call starts a new type 8 master with one type 11 sub and leaves the full master at
    // 17 subs.
    line.AddNewController();
    ASSERT_EQ(line.FModel->ControllerCount(), 2);
    auto* second = dynamic_cast<TMasterControl*>(line.FModel->Controllers(1));
    EXPECT_EQ(second->FControlType, 8);
    ASSERT_EQ(second->SubCount(), 1);
    EXPECT_EQ(second->Subs(0)->FControlType, 11);
    EXPECT_EQ(first->SubCount(), 17);
    EXPECT_EQ(line.FCurrentPort, second->GetComs()->front());

    // With the maximum count off, 20 calls still yield a single master.
    settings.SetMaxCounted(false);
    TLineModel unlimited;
    unlimited.FFamily = 2;
    unlimited.FPortPointMode = 1;
    for (int i = 0; i < 20; ++i)
        unlimited.AddNewController();
    EXPECT_EQ(unlimited.FModel->ControllerCount(), 1);
    SetSettings(nullptr);
}

TEST(LineControllers, AdvanceAndAddPoints)
{
    TLineModel line;
    // A true third argument also creates one controller. A port limit of 2 lets each port take two
    // points.
    line.SetLayoutSize(20, 20, true);
    line.FPortLimitValue = 2;
    for (int i = 0; i < 9; ++i)
        line.AddPointAtPosition(float(i), 0.4f);
    // Two points a port; the ninth asks for a new controller.
    ASSERT_EQ(line.FModel->ControllerCount(), 2);
    // Eight points fill flat ports 0 to 3, and the ninth lands in flat port 4 of the new
    // controller.
    EXPECT_EQ(Port(line, 0)->Count(), 2);
    EXPECT_EQ(Port(line, 3)->Count(), 2);
    EXPECT_EQ(Port(line, 4)->Count(), 1);
    // The second point was placed at x = 1: its cell is (1, 0), the exact Y of 0.4 is kept, and
    // the display Y is 14.
    const TLnfData* p = Port(line, 0)->Items(1);
    EXPECT_EQ(p->FCellX, 1);
    EXPECT_EQ(p->FCellY, 0);
    EXPECT_FLOAT_EQ(p->FExactY, 0.4f);
    EXPECT_FLOAT_EQ(p->FDisplayY, 14.0f);
    // A placed point marks its cell with 255 in the occupancy grid.
    EXPECT_EQ(line.FOccupancy.GetValue(1, 0), 255);
    // An occupied cell, a negative position or no current port places nothing.
    line.AddPointAtPosition(1.2f, 0);
    line.AddPointAtPosition(-1, 3);
    EXPECT_EQ(line.FModel->PointCount(), 9);
    line.SetCurrentPort(nullptr);
    line.AddPointAtPosition(15, 15);
    EXPECT_EQ(line.FModel->PointCount(), 9);
}

// PortLimit on a type 5 port depends on FPortLimitValue and on FLineHeader[14].
TEST(LineControllers, PortLimit)
{
    TLineModel line;
    AddSD(line, 5);
    TCom* port = Port(line, 0);
    line.FPortLimitValue = 1536;
    // 1536 is reported as 1024 while header byte 14 is not 7. With the byte set to 7, 1536 passes
    // through, and a limit value of 0 yields 3072.
    EXPECT_EQ(line.PortLimit(port), 1024);
    line.FLineHeader[14] = 7;
    EXPECT_EQ(line.PortLimit(port), 1536);
    line.FPortLimitValue = 0;
    EXPECT_EQ(line.PortLimit(port), 3072);
}

TEST(LineControllers, AdvanceIsBoundedWhenNoPortCanTakeAPoint)
{
    TLineModel line;
    line.SetLayoutSize(20, 20, true);
    // With no capacity left on any port, the search for a port that can take a point has nowhere
    // to go.
    for (TCom* port : line.FModel->Coms())
        port->FCapacity = 0;
    line.FFamily = 9;  // no controller to make
    line.AddPointAtPosition(1, 1);
    // The search ends without placing a point or making a controller.
    EXPECT_EQ(line.FModel->PointCount(), 0);
    // Switching to family 0 with no limit, starting from flat port 3, lets the next placement
    // create a controller.
    line.FFamily = 0;
    line.FPortLimitValue = 0;
    line.SetCurrentPort(Port(line, 3));
    // New Rova05 ports have room again; the point lands in the new controller.
    line.AddPointAtPosition(1, 1);
    EXPECT_EQ(line.FModel->ControllerCount(), 2);
    EXPECT_EQ(Port(line, 4)->Count(), 1);
}

TEST(LineControllers, NewControllerForInsertion)
{
    TLineModel line;
    // All cases use mode 1 and choice 0. Families 0 and 1 give type 5, family 2 a type 16
    // TSDFenControl, and family 3 type 18, each returned as an owning pointer.
    const std::tuple<int32_t, uint8_t, bool> cases[] = {{0, 5, false}, {1, 5, false}, {2, 16, false}, {3, 18, false}};
    for (auto [family, type, master] : cases) {
        auto c = line.NewControllerFor(1, 0, family);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->FControlType, type) << family;
        EXPECT_EQ(dynamic_cast<TSDFenControl*>(c.get()) != nullptr, family == 2);
    }
    // Family 4 yields a type 8 master with one type 11 sub and four ports.
    auto m = line.NewControllerFor(1, 0, 4);
    auto* master = dynamic_cast<TMasterControl*>(m.get());
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->FControlType, 8);
    ASSERT_EQ(master->SubCount(), 1);
    EXPECT_EQ(master->Subs(0)->FControlType, 11);
    EXPECT_EQ(master->GetComs()->size(), 4u);
    // Family 5 yields no controller here.
    EXPECT_EQ(line.NewControllerFor(1, 0, 5), nullptr);
}

TEST(LineControllers, ModelChangeRefusedOverA600PointPort)
{
    TScriptedPrompts prompts;
    TLineModel line;
    AddSD(line, 5);
    // Flat port 1 holds 600 points, more than the target model allows a port.
    Fill(Port(line, 1), 600);
    line.FFamily = 0;
    line.FPortPointMode = 1;
    const auto before = ModelBytes(*line.FModel);
    // The last argument is the target family. The change is refused, and one warning is shown in
    // place of converting.
    line.ChangeControllerModel(0, 0, 2);
    ASSERT_EQ(prompts.Shown.size(), 1u);
    // The prompt text names the controller and port numbered from 1, so flat port 1 appears as
    // port 2.
    EXPECT_EQ(prompts.Shown[0].Text, "控制器1-端口2");
    EXPECT_EQ(prompts.Shown[0].Caption, "警告");
    // The refusal leaves the model bytes, the family and the undo count as they were.
    EXPECT_EQ(ModelBytes(*line.FModel), before);
    EXPECT_EQ(line.FFamily, 0);
    EXPECT_EQ(line.FUndoPushes, 0);

    TLineModel masters;
    // Flat port 5 belongs to the second sub, the type 16 one, so the prompt names a sub and a port
    // within it.
    AddMaster(masters, 8, {11, 16});
    Fill(Port(masters, 5), 600);
    masters.FFamily = 2;
    masters.ChangeControllerModel(0, 0, 0);
    ASSERT_EQ(prompts.Shown.size(), 2u);
    // Sub-controllers count from 0 while the master's numbering flag is set.
    EXPECT_EQ(prompts.Shown[1].Text, "主控1-分控1-端口2");
}

TEST(LineControllers, ModelChangeKeepsTheChainsInFlatOrder)
{
    TLineModel line;
    line.FFamily = 3;
    // Family 3 makes type 18 controllers. Chain i gets 10 + i points on row i, so each chain can
    // be told apart after the change.
    for (int i = 0; i < 5; ++i) {
        line.AddNewController();
        Fill(line.FCurrentPort, 10 + i, 0, i);
    }
    // Changing to family 0 (mode 1, choice 0) sets FFamily, pushes one undo step and rebuilds the
    // tree.
    line.ChangeControllerModel(1, 0, 0);
    EXPECT_EQ(line.FFamily, 0);
    EXPECT_EQ(line.FUndoPushes, 1);
    ASSERT_EQ(line.FModel->ControllerCount(), 2);
    EXPECT_EQ(line.FModel->Controllers(0)->FControlType, 5);
    // The five chains keep their flat order across the two new type 5 controllers, and the sixth
    // port stays empty.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Port(line, size_t(i))->Count(), 10 + i);
        EXPECT_EQ(Port(line, size_t(i))->Items(0)->FCellY, i);
    }
    EXPECT_EQ(Port(line, 5)->Count(), 0);
    EXPECT_EQ(line.FPortLimitValue, 1024);
    EXPECT_FALSE(line.FTree.empty());
}

TEST(LineControllers, ModelChangeToMastersOfEightPortChoiceKeepsEveryChain)
{
    // A family whose controller has fewer ports than the port choice names:
    // the chains still all find a port.
    TLineModel line;
    // A type 6 controller with eight chains of 3 points, chain i on row i.
    AddSD(line, 6);
    for (size_t i = 0; i < 8; ++i)
        Fill(Port(line, i), 3, 0, int(i));
    // Choice 1, mode 1, family 1 makes masters. All 24 points survive, and each chain stays at its
    // flat index.
    line.ChangeControllerModel(0, 1, 1);
    EXPECT_EQ(line.FModel->PointCount(), 24);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(Port(line, i)->Items(0)->FCellY, int(i));
}

TEST(LineControllers, ModelChangeFamily2RefusesLargeLeadingPorts)
{
    TScriptedPrompts prompts;
    TLineModel line;
    AddSD(line, 5);
    Fill(Port(line, 0), 600);
    const auto before = ModelBytes(*line.FModel);
    // Changing to family 2 with 600 points in port 0 is refused silently: no prompt, no change to
    // the model or the family.
    line.ChangeControllerModel(1, 0, 2);
    EXPECT_TRUE(prompts.Shown.empty());
    EXPECT_EQ(ModelBytes(*line.FModel), before);
    EXPECT_EQ(line.FFamily, 0);
    // Past the first four ports the large chain fits a 1024 sub-controller.
    TLineModel later;
    // Type 6 gives ports beyond the fourth, so the chain can sit in flat port 5.
    AddSD(later, 6);
    Fill(Port(later, 5), 600);
    later.ChangeControllerModel(1, 0, 2);
    EXPECT_EQ(later.FFamily, 2);
    EXPECT_EQ(later.FModel->PointCount(), 600);
    EXPECT_EQ(Port(later, 5)->Count(), 600);
}

TEST(LineControllers, SubControllerModelChange)
{
    // One row: how many chains to fill, the target kind, how many subs are expected after the
    // first, and their type.
    struct TRow {
        int Chains;
        int32_t Kind;
        int NewSubs;
        uint8_t Type;
    };
    // For example, 9 chains with kind 0 give two added type 11 subs, and 13 chains with kind 1
    // give two type 15 subs.
    const TRow rows[] = {{0, 0, 0, 11}, {1, 0, 1, 11}, {3, 0, 1, 11}, {4, 0, 0, 11}, {5, 0, 1, 11},
                         {8, 0, 1, 11}, {9, 0, 2, 11}, {13, 1, 2, 15}, {9, 2, 2, 16}};
    for (const TRow& r : rows) {
        TLineModel line;
        // The master starts with four type 11 subs. The first sub is always kept, and the ones
        // after it are rebuilt.
        TMasterControl* m = AddMaster(line, 8, {11, 11, 11, 11});
        // Chain i has 2 + i points on row i.
        for (int i = 0; i < r.Chains; ++i)
            Fill(Port(line, size_t(i)), 2 + i, 0, i);
        // A scaling under way holds lamps of a sub-controller that goes.
        if (r.Chains > 4)
            line.FScaleList.push_back(TScaleData{Port(line, 4)->Items(0), 0, 0});
        line.ChangeSubControllerModel(m, r.Kind);
        // Every change empties FScaleList, whether or not rows have lamps in it.
        EXPECT_TRUE(line.FScaleList.empty());
        ASSERT_EQ(m->SubCount(), 1 + r.NewSubs) << r.Chains << "/" << r.Kind;
        for (int s = 1; s < m->SubCount(); ++s)
            EXPECT_EQ(m->Subs(s)->FControlType, r.Type);
        EXPECT_EQ(m->Subs(0)->FControlType, 11);
        const TComList& ports = *m->GetComs();
        // The chains keep their lengths and order across the rebuilt subs.
        for (int i = 0; i < r.Chains; ++i) {
            ASSERT_EQ(ports[size_t(i)]->Count(), 2 + i) << r.Chains << "/" << i;
            EXPECT_EQ(ports[size_t(i)]->Items(0)->FCellY, i);
        }
        EXPECT_EQ(line.FModel->Coms().size(), ports.size());
        // Each change pushes exactly one undo step.
        EXPECT_EQ(line.FUndoPushes, 1);
    }
}

TEST(LineControllers, SubControllerModelChangeRefusesLongPortsFor512Kinds)
{
    for (int32_t kind : {0, 1, 2}) {
        TLineModel line;
        TMasterControl* m = AddMaster(line, 8, {11, 16});
        // 513 points in a port of the second sub.
        Fill(Port(line, 5), 513);
        const auto before = ModelBytes(*line.FModel);
        line.ChangeSubControllerModel(m, kind);
        // Kinds 0 and 1 leave the model and the undo count untouched. Kind 2 keeps the type 16 sub
        // and its 513-point chain.
        if (kind < 2) {
            EXPECT_EQ(ModelBytes(*line.FModel), before) << kind;
            EXPECT_EQ(line.FUndoPushes, 0);
        } else {
            EXPECT_EQ(m->Subs(1)->FControlType, 16);
            EXPECT_EQ(Port(line, 5)->Count(), 513);
        }
    }
}
