/*
 * Exercises TLineModel without a window: tree captions, drag-and-drop rules between ports and
 * controllers, inserting and deleting ports and controllers, typed and dragged label swaps,
 * brightness prompts, menu handlers and chip-menu files. Tests build models with AddSD, AddMaster
 * and Fill, then select a node with tv1Change before calling a handler that acts on the selection.
 * An action that is refused is proven by a ModelBytes snapshot that stays equal. FUndoPushes
 * counts only the actions that went through. TScriptedPrompts records each message shown and feeds
 * queued InputAnswers to input prompts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestLineSupport.h"
#include "platform/SysUtils.h"
#include "wiring/ChipTableUnit.h"

using namespace glimora;
using namespace line_test;

namespace {

// Ports are counted by a flat index across all controllers. at() throws std::out_of_range on a bad
// index instead of reading past the end.
int PointCountOf(const TLineModel& Line, size_t Port) { return Line.FModel->Coms().at(Port)->Count(); }

}  // namespace

TEST(LineTree, Captions)
{
    TLineModel line;
    TSDControl* sd = AddSD(line, 5);
    TMasterControl* m8 = AddMaster(line, 8, {11, 16, 16});
    TMasterControl* m25 = AddMaster(line, 25, {27, 27, 27});
    Port(line, 1)->FShown = false;
    line.BuildTree(false);
    ASSERT_EQ(line.FTree.size(), 3u);
    // Top-level captions number the controllers from 1 in list order, so the first master is
    // number 2.
    EXPECT_EQ(line.FTree[0].Caption, Format("控制器%d[%s]", {1, sd->FCaption}));
    EXPECT_EQ(line.FTree[0].Children.size(), 4u);
    EXPECT_FALSE(line.FTree[0].Children[1].Checked);
    EXPECT_EQ(line.FTree[0].Children[1].Caption, Port(line, 1)->GetDescription());
    EXPECT_EQ(line.FTree[1].Caption, Format("主控%d[%s]", {2, m8->FCaption}));
    const auto& subs8 = line.FTree[1].Children;
    ASSERT_EQ(subs8.size(), 3u);
    // Under a type-8 master the first sub shows only its own caption, and numbering starts at the
    // second sub. A type-25 master numbers every sub from 1.
    EXPECT_EQ(subs8[0].Caption, m8->Subs(0)->FCaption);
    EXPECT_EQ(subs8[1].Caption, Format("分控%d[%s]", {1, m8->Subs(1)->FCaption}));
    EXPECT_EQ(subs8[2].Caption, Format("分控%d[%s]", {2, m8->Subs(2)->FCaption}));
    const auto& subs25 = line.FTree[2].Children;
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(subs25[size_t(s)].Caption, Format("分控%d[%s]", {s + 1, m25->Subs(s)->FCaption}));
    EXPECT_EQ(subs25[0].Children.size(), 8u);
    // The current port is the one whose current flag is set.
    line.SetCurrentPort(Port(line, 6));
    // Only the pointer is cleared, and the flag set by SetCurrentPort stays. BuildTree therefore
    // finds the current port again from the flag and also selects it.
    line.FCurrentPort = nullptr;
    line.BuildTree(false);
    EXPECT_EQ(line.FCurrentPort, Port(line, 6));
    EXPECT_EQ(line.FSelectedNode, Port(line, 6));
    // A disabled tree is not built again for a controller added meanwhile.
    line.FTreeEnabled = 0;
    AddSD(line, 5);
    line.BuildTree(false);
    EXPECT_EQ(line.FTree.size(), 3u);
}

TEST(LineTree, PortDropExchangesChains)
{
    TScriptedPrompts prompts;
    TLineModel line;
    AddSD(line, 3);   // 512-lamp ports
    AddSD(line, 5);   // 1024-lamp ports
    Fill(Port(line, 0), 3);
    Fill(Port(line, 4), 600);
    Fill(Port(line, 5), 7, 0, 1);
    line.BuildTree(false);

    // 600 points do not fit a 512 port: nothing, no message.
    auto before = ModelBytes(*line.FModel);
    // Port 4's 600 points are dropped onto port 0, a 512-lamp port. The exchange is refused
    // silently.
    line.tv1DragDrop(Port(line, 4), Port(line, 0));
    EXPECT_EQ(ModelBytes(*line.FModel), before);
    EXPECT_TRUE(prompts.Shown.empty());

    Port(line, 5)->FShown = false;
    before = ModelBytes(*line.FModel);
    line.tv1DragDrop(Port(line, 0), Port(line, 5));
    EXPECT_EQ(ModelBytes(*line.FModel), before);
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, "此端口是隐藏状态不能交换");
    EXPECT_EQ(prompts.Shown[0].Caption, "警告");

    Port(line, 5)->FShown = true;
    line.tv1DragDrop(Port(line, 0), Port(line, 5));
    EXPECT_EQ(PointCountOf(line, 0), 7);
    EXPECT_EQ(PointCountOf(line, 5), 3);
    // A point that Fill placed on row 1 of port 5 is now the first point of port 0. The chains
    // were exchanged, not copied point by point.
    EXPECT_EQ(Port(line, 0)->Items(0)->FCellY, 1);
    EXPECT_TRUE(Port(line, 0)->FOwnsPoints);
    EXPECT_EQ(line.FUndoPushes, 1);
    // Dragging a port over a port is allowed, but dragging it over a controller is not.
    EXPECT_TRUE(line.tv1DragOver(Port(line, 0), Port(line, 5)));
    EXPECT_FALSE(line.tv1DragOver(Port(line, 0), line.FModel->Controllers(0)));
}

TEST(LineTree, ControllerDropRules)
{
    TLineModel line;
    TSDControl* a = AddSD(line, 5);
    TSDControl* b = AddSD(line, 3);
    TMasterControl* m8 = AddMaster(line, 8, {11, 16, 15});
    TMasterControl* m25 = AddMaster(line, 25, {26, 27});
    line.BuildTree(false);

    // Two stand-alone controllers exchange places in the controller list.
    line.tv1DragDrop(a, b);
    EXPECT_EQ(line.FModel->Controllers(0), b);
    EXPECT_EQ(line.FModel->Controllers(1), a);

    // A stand-alone controller and a master do not trade places.
    auto before = ModelBytes(*line.FModel);
    line.tv1DragDrop(a, m8);
    EXPECT_EQ(ModelBytes(*line.FModel), before);

    // The first sub-controller of a type-8 master stays where it is.
    TSDFenControl* first = m8->Subs(0);
    TSDFenControl* second = m8->Subs(1);
    TSDFenControl* third = m8->Subs(2);
    // Dropping the first sub of a type-8 master changes nothing. The second and third subs still
    // exchange.
    line.tv1DragDrop(first, third);
    EXPECT_EQ(m8->Subs(0), first);
    line.tv1DragDrop(second, third);
    EXPECT_EQ(m8->Subs(1), third);
    EXPECT_EQ(m8->Subs(2), second);
    // The flat port list follows the new sub order: index 12 is now the first port of the sub that
    // moved up.
    EXPECT_EQ(line.FModel->Coms()[12], third->GetComs()->front());

    TSDFenControl* x = m25->Subs(0);
    TSDFenControl* y = m25->Subs(1);
    // Under a type-25 master even the first sub can move.
    line.tv1DragDrop(x, y);
    EXPECT_EQ(m25->Subs(0), y);

    // Sub-controllers of two masters do not trade.
    before = ModelBytes(*line.FModel);
    line.tv1DragDrop(third, y);
    EXPECT_EQ(ModelBytes(*line.FModel), before);
    line.tv1DragDrop(m8, m25);
    EXPECT_EQ(line.FModel->Controllers(3), m8);
    // Four drops went through: a with b, second with third, x with y, and m8 with m25. The refused
    // drops pushed nothing.
    EXPECT_EQ(line.FUndoPushes, 4);
}

TEST(LineTree, InsertAndDeletePortsShiftChains)
{
    TLineModel line;
    AddSD(line, 5);
    AddSD(line, 5);
    for (size_t i = 0; i < 7; ++i)
        Fill(Port(line, i), int(i) + 1, 0, int(i));
    line.BuildTree(false);

    line.tv1Change(Port(line, 2));
    // Deleting at port 2 moves every later chain up one port. Port 2 takes port 3's 4 points, port
    // 5 takes port 6's 7 points, and ports 6 and 7 end up empty.
    line.N28Click();
    EXPECT_EQ(PointCountOf(line, 1), 2);
    EXPECT_EQ(PointCountOf(line, 2), 4);
    EXPECT_EQ(PointCountOf(line, 5), 7);
    EXPECT_EQ(PointCountOf(line, 6), 0);
    EXPECT_EQ(PointCountOf(line, 7), 0);

    line.tv1Change(Port(line, 2));
    // Inserting at port 2 pushes chains down one port and leaves port 2 empty. Port 7 was empty,
    // so no controller is needed.
    line.N25Click();
    EXPECT_EQ(PointCountOf(line, 2), 0);
    EXPECT_EQ(PointCountOf(line, 3), 4);
    EXPECT_EQ(PointCountOf(line, 6), 7);
    EXPECT_EQ(line.FModel->ControllerCount(), 2);

    // The last port holds points: a controller is appended first.
    Fill(Port(line, 7), 2, 0, 9);
    line.tv1Change(Port(line, 0));
    // Port 7 now holds points, so the insert at port 0 appends a third controller, and port 7's 2
    // points move to port 8.
    line.N25Click();
    ASSERT_EQ(line.FModel->ControllerCount(), 3);
    EXPECT_EQ(PointCountOf(line, 0), 0);
    EXPECT_EQ(PointCountOf(line, 8), 2);
    EXPECT_EQ(line.FUndoPushes, 3);

    // Unlike controllers refuse silently.
    AddMaster(line, 8, {11});
    line.BuildTree(false);
    line.tv1Change(Port(line, 3));
    const auto before = ModelBytes(*line.FModel);
    line.N25Click();
    line.N28Click();
    EXPECT_EQ(ModelBytes(*line.FModel), before);
}

TEST(LineTree, SubPortDeleteRefusesLongChainsIntoTheFirstSub)
{
    TLineModel line;
    TMasterControl* m = AddMaster(line, 8, {11, 16});
    Fill(Port(line, 4), 600);
    line.BuildTree(false);
    line.tv1Change(Port(line, 0));
    const auto before = ModelBytes(*line.FModel);
    // A delete at port 0, inside the first sub, is refused while port 4 holds 600 points. A delete
    // at port 5 goes through and leaves those 600 points on the master's port 4.
    line.N28Click();
    EXPECT_EQ(ModelBytes(*line.FModel), before);
    line.tv1Change(Port(line, 5));
    line.N28Click();
    EXPECT_EQ(line.FUndoPushes, 1);
    EXPECT_EQ(m->GetComs()->at(4)->Count(), 600);
}

TEST(LineTree, TypedPortSwap)
{
    TScriptedPrompts prompts;
    TLineModel line;
    line.Setup();
    AddMaster(line, 8, {11, 16, 16});  // C1-0-P1 .. C1-2-P4: ports 0-11
    AddSD(line, 5);                     // C2-P1 .. C2-P4: ports 12-15
    Fill(Port(line, 0), 3);
    Fill(Port(line, 10), 5, 0, 2);  // C1-2-P3
    Fill(Port(line, 14), 4, 0, 4);  // C2-P3
    line.UpdatePortLabels();

    // The lambda holds a port's label, types an address into the edit and confirms it, just as the
    // user would.
    auto hold = [&](size_t port, const char* typed) {
        line.FDraggedLabel = line.FPortLabels[port].get();
        line.FPortEditText = typed;
        line.FPortEditVisible = 1;
        line.edt1KeyDown(true);
    };
    // "2.3" names port 14, so port 0 and port 14 exchange their 3 and 4 points.
    hold(0, "2.3");
    EXPECT_EQ(PointCountOf(line, 0), 4);
    EXPECT_EQ(PointCountOf(line, 14), 3);
    EXPECT_EQ(line.FPortEditVisible, 0);
    EXPECT_EQ(line.FDraggedLabel, nullptr);

    // A three-part address names a sub of a master: "1.2.3" is port 10, so port 0's 4 points are
    // exchanged with port 10's 5.
    hold(0, "1.2.3");
    EXPECT_EQ(PointCountOf(line, 0), 5);
    EXPECT_EQ(PointCountOf(line, 10), 4);

    Port(line, 13)->FShown = false;
    const auto before = ModelBytes(*line.FModel);
    // "9.9" names no port, and "2.2" names hidden port 13. Both are refused with a warning and
    // leave the model unchanged, so only the two earlier swaps pushed undo steps.
    hold(0, "9.9");
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, "没有此端口号");
    EXPECT_EQ(prompts.Shown[0].Caption, "警告");
    hold(0, "2.2");
    ASSERT_EQ(prompts.Shown.size(), 2u);
    EXPECT_EQ(prompts.Shown[1].Text, "此端口是隐藏状态不能交换");
    EXPECT_EQ(ModelBytes(*line.FModel), before);
    EXPECT_EQ(line.FUndoPushes, 2);
}

TEST(LineTree, LabelDropExchangesOrReverses)
{
    TScriptedPrompts prompts;
    TLineModel line;
    line.Setup();
    AddSD(line, 5);
    Fill(Port(line, 0), 3, 0, 0);   // first point at (10, 10), last at (30, 10)
    Fill(Port(line, 1), 4, 0, 2);   // first point at (10, 30), last at (40, 30)
    line.UpdatePortLabels();

    // Hold port 1's label and drop it on the last point of port 2.
    const TTextPos* label = line.FPortLabels[0].get();
    // The click lands at the centre of port 1's label, which starts the label drag.
    const TFloatPoint onLabel{label->Left + label->HalfWidth, label->Top + label->HalfHeight};
    TLineShift click;
    click.Left = true;
    line.PortLabelClick(click, 0, 0, onLabel);
    ASSERT_EQ(line.FLabelDragging, 1);
    // The drag sets a drop point near the pointer, and the drop is made at (40, 30), the last
    // point of the other chain.
    line.DragPortLabel(TFloatPoint{onLabel.X + 30, onLabel.Y + 20});
    ASSERT_NE(line.FDropPoint, nullptr);
    line.DropPortLabel(TFloatPoint{40, 30});
    EXPECT_EQ(PointCountOf(line, 0), 4);
    EXPECT_EQ(PointCountOf(line, 1), 3);
    // Port 2 was reversed before the exchange.
    EXPECT_EQ(Port(line, 0)->Items(0)->FCellX, 3);
    EXPECT_EQ(line.FLabelDragging, 0);
    EXPECT_EQ(line.FDraggedLabel, nullptr);
}

TEST(LineTree, Brightness)
{
    TScriptedPrompts prompts;
    TLineModel line;
    AddSD(line, 5);
    line.BuildTree(false);
    line.tv1Change(Port(line, 1));
    // 101 and -1 lie outside 0..100, and abc is no number. Each answer leaves the brightness at
    // 100 but still shows the input prompt once.
    for (const char* ignored : {"101", "-1", "abc"}) {
        prompts.InputAnswers.push_back(std::string(ignored));
        line.N45Click();
        EXPECT_EQ(Port(line, 1)->FBrightness, 100) << ignored;
    }
    ASSERT_EQ(prompts.Shown.size(), 3u);
    EXPECT_EQ(prompts.Shown[0].Caption, "亮度");
    EXPECT_EQ(prompts.Shown[0].Text, "输入亮度值[0-100]");
    prompts.InputAnswers.push_back(std::string("0"));
    // 0 is the lowest value accepted. A cancelled prompt, given as nullopt, leaves the brightness
    // unchanged, and no brightness change pushes an undo step.
    line.N45Click();
    EXPECT_EQ(Port(line, 1)->FBrightness, 0);
    prompts.InputAnswers.push_back(std::nullopt);
    line.N45Click();
    EXPECT_EQ(Port(line, 1)->FBrightness, 0);
    EXPECT_EQ(line.FUndoPushes, 0);

    line.tv1Change(line.FModel->Controllers(0));
    prompts.InputAnswers.push_back(std::string("40"));
    // Brightness set on the controller also reaches its ports, here checked on port 3.
    line.N46Click();
    EXPECT_EQ(Port(line, 3)->FBrightness, 40);
}

TEST(LineTree, ControllerMenuItems)
{
    TLineModel line;
    TSDControl* c = AddSD(line, 5);
    Fill(Port(line, 0), 2);
    line.BuildTree(false);
    line.tv1Change(c);
    // Selecting a controller makes its first port the current port.
    EXPECT_EQ(line.FCurrentPort, Port(line, 0));

    line.RGB2Click(2);
    EXPECT_EQ(c->FColorOrder, 2);
    // With colour order 2 the model's channel order index becomes -2. Order 0 brings it back to 0.
    EXPECT_EQ(line.FModel->FChannelOrderIndex, -2);
    EXPECT_NE(line.FTree[0].Caption.find(c->FCaption), std::string::npos);
    line.RGB2Click(0);
    EXPECT_EQ(line.FModel->FChannelOrderIndex, 0);
    line.N38Click(3);
    // Index 3 from this menu gives channel mode 4.
    EXPECT_EQ(c->FChannelMode, 4);
    line.N41Click(2);
    EXPECT_EQ(c->FCopyDirection, 2);

    line.ChipItemClick("UCS1903");
    EXPECT_EQ(c->FChipKey, ChipKeyOf("UCS1903"));
    EXPECT_TRUE(c->FShowChip);
    EXPECT_TRUE(line.FModel->FChipsFromEditor);
    line.clearIC1Click();
    EXPECT_EQ(c->FChipKey, 0);
    EXPECT_FALSE(line.FModel->FChipsFromEditor);
    // The colour-order, channel, copy-direction and chip items push no undo step. Only the pin-set
    // items below push one each.
    EXPECT_EQ(line.FUndoPushes, 0);

    auto set = std::make_unique<TRGBData>();
    set->Name = "Mine";
    line.FModel->FPinSets.Add(std::move(set));
    line.tv1Change(c);
    line.ControllerPinSetClick(0);
    // Pin set 0 is written as colour order and point code 32, and the value -1 resets the order to
    // 0 and the code to -1.
    EXPECT_EQ(Port(line, 0)->FColorOrder, 32);
    EXPECT_EQ(Port(line, 0)->Items(1)->FCode, 32);
    line.ControllerPinSetClick(-1);
    EXPECT_EQ(Port(line, 0)->FColorOrder, 0);
    EXPECT_EQ(Port(line, 0)->Items(1)->FCode, -1);
    EXPECT_EQ(line.FUndoPushes, 2);
}

TEST(LineTree, PortMenuItems)
{
    TLineModel line;
    AddSD(line, 5);
    Fill(Port(line, 1), 3);
    line.BuildTree(false);
    line.tv1Change(Port(line, 1));
    line.RGB4Click(3);
    EXPECT_EQ(Port(line, 1)->FColorOrder, 3);
    EXPECT_EQ(line.FTree[0].Children[1].Caption, Port(line, 1)->GetDescription());
    line.N39Click(2);
    EXPECT_EQ(Port(line, 1)->FChannelMode, 3);
    line.N37Click();
    EXPECT_EQ(Port(line, 1)->Items(0)->FCellX, 2);
    line.PortPinSetClick(1);
    // Pin set 1 is written as 33 on the port and on its points.
    EXPECT_EQ(Port(line, 1)->FColorOrder, 33);
    EXPECT_EQ(Port(line, 1)->Items(2)->FCode, 33);
    EXPECT_EQ(line.FUndoPushes, 1);
}

TEST(LineTree, InsertControllerBeforeTheSelected)
{
    TLineModel line;
    TSDControl* c = AddSD(line, 5);
    TMasterControl* m = AddMaster(line, 8, {11, 16});
    line.BuildTree(false);

    line.tv1Change(c);
    // A stand-alone controller of the same type is inserted before the selected one.
    line.N24Click();
    ASSERT_EQ(line.FModel->ControllerCount(), 3);
    EXPECT_EQ(line.FModel->Controllers(1), c);
    EXPECT_EQ(line.FModel->Controllers(0)->FControlType, 5);

    line.tv1Change(m);
    // Before a master, a master is inserted.
    line.N24Click();
    ASSERT_EQ(line.FModel->ControllerCount(), 4);
    EXPECT_EQ(line.FModel->Controllers(3), m);
    EXPECT_NE(dynamic_cast<TMasterControl*>(line.FModel->Controllers(2)), nullptr);

    // Not before the first sub-controller of a type-8 master.
    line.tv1Change(m->Subs(0));
    const auto before = ModelBytes(*line.FModel);
    line.N24Click();
    EXPECT_EQ(ModelBytes(*line.FModel), before);
    TSDFenControl* second = m->Subs(1);
    line.tv1Change(second);
    // Before the second sub a new sub is inserted, which takes the count to 3. The flat port list
    // grows to 24.
    line.N24Click();
    ASSERT_EQ(m->SubCount(), 3);
    EXPECT_EQ(m->Subs(2), second);
    EXPECT_EQ(line.FModel->Coms().size(), size_t(4 + 8 + 4 + 4 + 4));
    // Families 5 to 7 have no kind to insert before a sub-controller.
    line.FFamily = 6;
    line.tv1Change(second);
    line.N24Click();
    EXPECT_EQ(m->SubCount(), 3);
    EXPECT_EQ(line.FUndoPushes, 3);
}

TEST(LineTree, DeleteButton)
{
    TLineModel line;
    AddSD(line, 5);
    TMasterControl* m8 = AddMaster(line, 8, {11, 16});
    TMasterControl* m25 = AddMaster(line, 25, {27});
    Fill(Port(line, 1), 4);
    line.BuildTree(false);

    line.tv1Change(Port(line, 1));
    line.CnBitBtn2Click();
    EXPECT_EQ(PointCountOf(line, 1), 0);

    // The first sub-controller stays while others exist.
    line.tv1Change(m8->Subs(0));
    const auto before = ModelBytes(*line.FModel);
    line.CnBitBtn2Click();
    EXPECT_EQ(ModelBytes(*line.FModel), before);

    line.tv1Change(m8->Subs(1));
    line.CnBitBtn2Click();
    EXPECT_EQ(m8->SubCount(), 1);
    // When a sub is deleted, the master's first port becomes current.
    EXPECT_EQ(line.FCurrentPort, m8->GetComs()->front());

    line.tv1Change(m25->Subs(0));
    // Deleting the only sub of a type-25 master removes the whole master.
    line.CnBitBtn2Click();
    EXPECT_EQ(line.FModel->ControllerCount(), 2);
    EXPECT_EQ(line.FModel->IndexOfController(m25), -1);

    line.tv1Change(line.FModel->Controllers(0));
    line.CnBitBtn2Click();
    EXPECT_EQ(line.FModel->ControllerCount(), 1);
    // After controller 0 is deleted, the first port of the next controller becomes current.
    EXPECT_EQ(line.FCurrentPort, Port(line, 0));
    EXPECT_EQ(line.FUndoPushes, 4);

    line.tv1Change(nullptr);
    // With nothing selected the button still runs and leaves no current port.
    line.CnBitBtn2Click();
    EXPECT_EQ(line.FCurrentPort, nullptr);
}

TEST(LineTree, AddButtonAndTreeMenu)
{
    TLineModel line;
    line.FFamily = 2;
    line.CnBitBtn1Click();
    // Each click adds a controller of family 2. N27 then adds a second sub to the selected master
    // and expands its tree entry.
    line.CnBitBtn1Click();
    EXPECT_EQ(line.FModel->ControllerCount(), 2);
    line.N27Click();
    EXPECT_EQ(line.FModel->ControllerCount(), 2);
    EXPECT_EQ(dynamic_cast<TMasterControl*>(line.FModel->Controllers(1))->SubCount(), 2);
    EXPECT_TRUE(line.FTree[1].Expanded);
    EXPECT_EQ(line.FUndoPushes, 3);
}

TEST(LineTree, ChecksAndExpansion)
{
    TLineModel line;
    TSDControl* c = AddSD(line, 5);
    Fill(Port(line, 2), 2);
    Port(line, 2)->Items(0)->FSelected = true;
    line.FSelection.Add(Port(line, 2)->Items(0));
    line.BuildTree(false);
    // Hiding one port keeps a selected point on another port. Hiding the controller hides all its
    // ports and clears the selection.
    line.tv1StateChange(Port(line, 0), false);
    EXPECT_FALSE(Port(line, 0)->FShown);
    EXPECT_EQ(line.FSelection.Count(), 1);
    line.tv1StateChange(c, false);
    EXPECT_FALSE(Port(line, 3)->FShown);
    EXPECT_EQ(line.FSelection.Count(), 0);
    line.tv1StateChange(c, true);
    EXPECT_TRUE(Port(line, 0)->FShown);

    line.tv1Expanded(c, false);
    EXPECT_FALSE(c->FExpanded);
    line.tv1Expanded(c, true);
    line.FTree[0].Expanded = false;
    // StoreTreeExpansion copies each tree entry's Expanded flag back onto its controller.
    line.StoreTreeExpansion();
    EXPECT_FALSE(c->FExpanded);
}

TEST(LineTree, ViewMenuColourWords)
{
    TLineModel line;
    AddSD(line, 5);
    Fill(Port(line, 0), 3);
    for (int i = 0; i < 2; ++i) {
        Port(line, 0)->Items(i)->FSelected = true;
        line.FSelection.Add(Port(line, 0)->Items(i));
    }
    // The code goes only to the two selected points, and the unselected third point keeps -1.
    line.RGB6Click(4);
    EXPECT_EQ(Port(line, 0)->Items(1)->FCode, 4);
    EXPECT_EQ(Port(line, 0)->Items(2)->FCode, -1);
    line.RGB6Click(-1);
    line.UpdateThreeChannelCheck();
    EXPECT_EQ(line.FThreeChannelChecked, 0);
    // W7Click toggles the three-channel code: the first click writes 0x400 and the check is set,
    // the second click writes 0 again.
    line.W7Click();
    EXPECT_EQ(Port(line, 0)->Items(0)->FCode, 0x400);
    line.UpdateThreeChannelCheck();
    EXPECT_EQ(line.FThreeChannelChecked, 1);
    line.W7Click();
    EXPECT_EQ(Port(line, 0)->Items(0)->FCode, 0);
    line.ViewPinSetClick(2);
    // Pin set 2 is written as code 34 on the selected points.
    EXPECT_EQ(Port(line, 0)->Items(1)->FCode, 34);
}

TEST(LineTree, ChipMenuSkipsBadLines)
{
    TFreshHome home;
    const std::string file = home.Dir() + "/chips.ini";
    {
        std::ofstream out(file, std::ios::binary);
        // "orphan,1" comes before any group header, "broken,x" has no numeric code and "nocode"
        // has no comma. All three are skipped, leaving two groups with 2 and 1 chips.
        out << "orphan,1\r\nDrivers:\r\nUCS1903,3\r\nbroken,x\r\nWS2811,7\r\nnocode\r\nOther:\r\nTM1814,12\r\n";
    }
    const auto groups = ReadChipMenu(file);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].Caption, "Drivers");
    ASSERT_EQ(groups[0].Items.size(), 2u);
    EXPECT_EQ(groups[0].Items[1].Caption, "WS2811");
    EXPECT_EQ(groups[0].Items[1].Tag, 7);
    ASSERT_EQ(groups[1].Items.size(), 1u);
    EXPECT_EQ(groups[1].Items[0].Tag, 12);
    EXPECT_TRUE(ReadChipMenu(home.Dir() + "/missing.ini").empty());
    // Language 0, 1 and 2 each map to its own chip menu file.
    EXPECT_NE(ChipMenuFileName(1).find("CtrlTypeEnu.ini"), std::string::npos);
    EXPECT_NE(ChipMenuFileName(0).find("CtrlType.ini"), std::string::npos);
    EXPECT_NE(ChipMenuFileName(2).find("CtrlTypeCht.ini"), std::string::npos);
}

// Every language's chip menu offers the same chips with the same codes in
// the same groups; the groups' captions are each language's own.
TEST(LineTree, EveryLanguagesChipMenuOffersTheSameChips)
{
    // The lambda keeps each group's chip captions and codes but leaves out the group captions,
    // which differ between languages.
    const auto chips = [](const std::vector<TChipMenuGroup>& Groups) {
        std::vector<std::vector<std::pair<std::string, int32_t>>> out;
        for (const TChipMenuGroup& g : Groups) {
            out.emplace_back();
            for (const TChipMenuItem& i : g.Items)
                out.back().emplace_back(i.Caption, i.Tag);
        }
        return out;
    };
    const auto simplified = ReadChipMenu(ChipMenuFileName(0));
    ASSERT_FALSE(simplified.empty());
    for (int32_t language : {1, 2}) {
        SCOPED_TRACE(language);
        const auto groups = ReadChipMenu(ChipMenuFileName(language));
        EXPECT_EQ(chips(groups), chips(simplified));
        ASSERT_EQ(groups.size(), simplified.size());
        for (size_t g = 0; g < groups.size(); ++g)
            EXPECT_NE(groups[g].Caption, simplified[g].Caption) << g;
    }
}

TEST(LineTree, AddressPartUnderTheCaret)
{
    // AddressPartAt returns the start and length of the dot-separated part under the caret. In
    // "12.3.45" the caret at 1 gives (0, 2), at 3 gives (3, 1) and at 6 gives (5, 2).
    EXPECT_EQ(TLineModel::AddressPartAt("12.3.45", 1), std::make_pair(0, 2));
    EXPECT_EQ(TLineModel::AddressPartAt("12.3.45", 3), std::make_pair(3, 1));
    EXPECT_EQ(TLineModel::AddressPartAt("12.3.45", 6), std::make_pair(5, 2));
}
