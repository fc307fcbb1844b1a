/*
 * Tests the parts of TLineModel around controllers: reading the model kind back from the first
 * controller, port labels, the port-limit edit, layout sizing and its bounds, colour and status
 * texts, occupancy, clearing, and dropping every reference held into controllers that leave the
 * wiring model. Tests set fields directly and call the same entry points the editor's handlers
 * use, such as se1Change, edt2Change, tv1Change and CnBitBtn1Click. TCountingHost records the host
 * callbacks a resize triggers. TScriptedPrompts and TFreshHome keep prompts and settings out of
 * the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestLineSupport.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"

using namespace glimora;
using namespace line_test;

namespace {

// Counts each host callback so a test can check that a real resize fires each one once and an
// unchanged size fires none.
class TCountingHost : public TLayoutHost {
public:
    int Patterns = 0, Canvases = 0, Pages = 0, PlayData = 0;
    void ResizePattern(int32_t, int32_t) override { ++Patterns; }
    void ResizeCanvas(int32_t, int32_t) override { ++Canvases; }
    void ShowFirstPages() override { ++Pages; }
    void RefreshPlayData() override { ++PlayData; }
};

}  // namespace

TEST(LineCore, ModelKindFromTheFirstController)
{
    struct TRow {
        const char* Name;
        std::function<void(TLineModel&)> Build;
        // The values ApplyModelKind is expected to leave in FFamily, FPortPointMode and
        // FPortCountChoice.
        int32_t Family, PointMode, PortChoice;
    };
    // Starting values 4, 2, 1 show which fields a row leaves alone.
    const TRow rows[] = {
        {"Rova08 with 8-port subs and a 1024 port",
         [](TLineModel& l) { AddMaster(l, 8, {11, 17}); }, 2, 1, 1},
        {"Rova08 with 4-port subs of 512", [](TLineModel& l) { AddMaster(l, 8, {11, 11}); }, 2, 0, 0},
        {"Rova08 with one sub keeps the port choice", [](TLineModel& l) { AddMaster(l, 8, {11}); }, 2, 0, 1},
        {"Rova25", [](TLineModel& l) { AddMaster(l, 25, {27, 27}); }, 6, 1, 1},
        {"another master", [](TLineModel& l) { AddMaster(l, 9, {11, 11}); }, 4, 0, 0},
        {"Rova05", [](TLineModel& l) { AddSD(l, 5); }, 0, 1, 0},
        {"Rova06", [](TLineModel& l) { AddSD(l, 6); }, 0, 1, 1},
        {"Rova18", [](TLineModel& l) { AddSD(l, 18); }, 3, 1, 0},
        {"Rova33", [](TLineModel& l) { AddSD(l, 33); }, 7, 2, 0},
        {"other", [](TLineModel& l) { AddSD(l, 3); }, 4, 2, 1},
        {"no controller", [](TLineModel&) {}, 4, 2, 1},
    };
    for (const TRow& row : rows) {
        TLineModel line;
        row.Build(line);
        line.FFamily = 4;
        line.FPortPointMode = 2;
        line.FPortCountChoice = 1;
        // Each field keeps its preset value of 4, 2 or 1 when the first controller's type does not
        // decide it.
        line.ApplyModelKind();
        EXPECT_EQ(line.FFamily, row.Family) << row.Name;
        EXPECT_EQ(line.FPortPointMode, row.PointMode) << row.Name;
        EXPECT_EQ(line.FPortCountChoice, row.PortChoice) << row.Name;
    }
}

TEST(LineCore, PortAddressToLabel)
{
    // Two dotted parts become C and P, and three become C a-b-P c. One or four parts and the empty
    // string come back unchanged, and the parts need not be numbers.
    const std::pair<const char*, const char*> cases[] = {
        {"2.3", "C2-P3"}, {"1.2.3", "C1-2-P3"}, {"7", "7"}, {"1.2.3.4", "1.2.3.4"}, {"", ""}, {"c1.p", "Cc1-Pp"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(TLineModel::PortAddressToLabel(in), out) << in;
}

TEST(LineCore, PortPointModeSetsTheLimitEdit)
{
    struct TRow {
        int32_t Family, Mode, Max, Value;
    };
    // Modes 0, 1 and 2 set both the maximum and the value to 512, 1024 and 2048, except that
    // family 7 in mode 2 gives 1536.
    const TRow rows[] = {{0, 0, 512, 512}, {0, 1, 1024, 1024}, {0, 2, 2048, 2048}, {7, 2, 1536, 1536},
                         {2, 2, 2048, 2048}, {7, 1, 1024, 1024}};
    for (const TRow& r : rows) {
        TLineModel line;
        line.FFamily = r.Family;
        line.SetPortPointMode(r.Mode);
        EXPECT_EQ(line.FPortLimitMax, r.Max) << r.Family << "/" << r.Mode;
        EXPECT_EQ(line.FPortLimitValue, r.Value) << r.Family << "/" << r.Mode;
    }
    TLineModel line;
    line.SetPortPointMode(0);
    // Mode 9 is stored, but the maximum keeps the 512 set by mode 0.
    line.SetPortPointMode(9);
    EXPECT_EQ(line.FPortPointMode, 9);
    EXPECT_EQ(line.FPortLimitMax, 512);
    // A typed 1536 raises a lower maximum to it.
    line.SetPortPointMode(1);
    line.se1Change(1536);
    EXPECT_EQ(line.FPortLimitMax, 1536);
    EXPECT_EQ(line.FPortLimitValue, 1536);
}

TEST(LineCore, LayoutSize)
{
    TLineModel line;
    // A 0 by 0 layout makes no controller and leaves the width at 0.
    line.SetLayoutSize(0, 0, true);
    EXPECT_EQ(line.FModel->ControllerCount(), 0);
    EXPECT_EQ(line.FLayoutWidth, 0);
    // A 3 by 2 layout makes one controller, fills the status and edit texts, sizes the occupancy
    // grid, sets 10 px spacing, makes port 0 current and builds one tree node.
    line.SetLayoutSize(3, 2, true);
    EXPECT_EQ(line.FModel->ControllerCount(), 1);
    EXPECT_EQ(line.FStatusPanels[0], "W:3,H:2");
    EXPECT_EQ(line.FWidthText, "3");
    EXPECT_EQ(line.FHeightText, "2");
    EXPECT_EQ(line.FSizePending, 0);
    EXPECT_EQ(line.FOccupancy.Width(), 3);
    EXPECT_EQ(line.FModel->FGridWidth, 3);
    EXPECT_FLOAT_EQ(line.FModel->FHorzSpacing, 10.0f);
    ASSERT_NE(line.FCurrentPort, nullptr);
    EXPECT_EQ(line.FCurrentPort, Port(line, 0));
    EXPECT_EQ(line.FTree.size(), 1u);
}

TEST(LineCore, GridsBeyondAnyLayoutAreRefusedAndLeaveTheLayout)
{
    TLineModel line;
    line.SetLayoutSize(4, 4, true);
    Fill(Port(line, 0), 3);
    const auto before = ModelBytes(*line.FModel);
    // A side beyond 65535, more than 2^24 cells, and both.
    for (auto [w, h] : {std::pair{65536, 1}, std::pair{4097, 4096}, std::pair{1 << 30, 1 << 30}}) {
        // Both entry points throw EReadError before changing the size, the occupancy grid, the
        // undo count or the model.
        EXPECT_THROW(line.ResizeLayout(w, h, false), EReadError) << w << "x" << h;
        EXPECT_THROW(line.SetLayoutSize(w, h, false), EReadError) << w << "x" << h;
        EXPECT_EQ(line.FLayoutWidth, 4);
        EXPECT_EQ(line.FLayoutHeight, 4);
        EXPECT_EQ(line.FOccupancy.Width(), 4);
        EXPECT_EQ(line.FUndoPushes, 0);
        EXPECT_EQ(ModelBytes(*line.FModel), before);
    }
    // The largest grids still fit.
    line.SetLayoutSize(4096, 4096, false);
    EXPECT_EQ(line.FLayoutWidth, 4096);
}

TEST(LineCore, ResizeLayout)
{
    TCountingHost host;
    TLineModel line;
    line.FHost = &host;
    line.SetLayoutSize(10, 4, true);
    Fill(Port(line, 0), 10);
    // The same size is a no-op: no undo step and no host calls.
    line.ResizeLayout(10, 4, false);
    EXPECT_EQ(line.FUndoPushes, 0);
    EXPECT_EQ(host.Patterns, 0);

    // Shrinking to width 5 drops the points beyond it, so port 0 goes from 10 to 5 points. It also
    // pushes one undo step, clears the current port and calls each host hook once.
    line.ResizeLayout(5, 4, false);
    EXPECT_EQ(line.FUndoPushes, 1);
    EXPECT_EQ(Port(line, 0)->Count(), 5);
    EXPECT_EQ(line.FLayoutWidth, 5);
    EXPECT_EQ(line.FCurrentPort, nullptr);
    EXPECT_EQ(host.Patterns, 1);
    EXPECT_EQ(host.Canvases, 1);
    EXPECT_EQ(host.Pages, 1);
    EXPECT_EQ(host.PlayData, 1);
    EXPECT_EQ(line.FOccupancy.GetValue(4, 0), 255);

    // With scaling on, the fifth point moves from x = 4 to x = 8, which matches scaling by (9 − 1)
    // / (5 − 1).
    line.ResizeLayout(9, 7, true);
    EXPECT_EQ(Port(line, 0)->Count(), 5);
    EXPECT_EQ(Port(line, 0)->Items(4)->FCellX, 8);
}

TEST(LineCore, SizeEdits)
{
    TScriptedPrompts prompts;
    TLineModel line;
    line.Setup();
    line.SetLayoutSize(6, 5, true);
    Fill(Port(line, 0), 6);
    const auto before = ModelBytes(*line.FModel);
    // A non-positive width is dropped once applied: the pending flag resets, and the width and
    // model stay unchanged.
    for (const char* bad : {"-5", "0"}) {
        line.edt2Change(bad);
        EXPECT_EQ(line.FSizePending, 1);
        line.ApplySizeEdits(true);
        EXPECT_EQ(line.FSizePending, 0);
        EXPECT_EQ(line.FLayoutWidth, 6) << bad;
        EXPECT_EQ(ModelBytes(*line.FModel), before) << bad;
    }
    // Non-numeric text throws EConvertError when applied with true. Applying with false restores
    // the edit to the current width.
    line.edt2Change("abc");
    EXPECT_THROW(line.ApplySizeEdits(true), EConvertError);
    line.ApplySizeEdits(false);
    EXPECT_EQ(line.FWidthText, "6");
    line.edt2Change("3");
    // With scaling on resize off, shrinking to 3 keeps the first 3 points.
    line.FScaleOnResize = 0;
    line.ApplySizeEdits(true);
    EXPECT_EQ(line.FLayoutWidth, 3);
    EXPECT_EQ(Port(line, 0)->Count(), 3);
    EXPECT_EQ(line.FUndoPushes, 1);
}

TEST(LineCore, ColourTexts)
{
    TRGBDatas sets;
    for (const char* name : {"Alpha", "Beta"}) {
        auto s = std::make_unique<TRGBData>();
        s->Name = name;
        sets.Add(std::move(s));
    }
    // Bits 0 to 3 pick the channel order, and values of 6 and above give RGB. 0x10 appends W. With
    // 0x20, the low bits pick a named set when one exists (0x21 gives Beta), otherwise the order
    // is used (0x22 gives GRB). Negative input gives an empty string.
    const std::pair<int32_t, const char*> cases[] = {
        {-1, ""},       {0, "RGB"},      {1, "RBG"},      {2, "GRB"},    {3, "GBR"},   {4, "BRG"},
        {5, "BGR"},     {6, "RGB"},      {15, "RGB"},     {0x12, "GRBW"}, {0x10, "RGBW"}, {0x20, "Alpha"},
        {0x21, "Beta"}, {0x22, "GRB"},   {0x32, "GRBW"},  {0x31, "Beta"}, {0x400, "RGB"},
    };
    for (auto [word, text] : cases)
        EXPECT_EQ(TLineModel::PointColorText(word, sets), text) << word;
}

TEST(LineCore, BandStatusText)
{
    TLineModel line;
    line.SetLayoutSize(8, 8, false);
    EXPECT_EQ(line.BandStatusText(), "");
    // A band from (10, 10) to (31, 19) in pixels spans 3 by 2 cells, 6 in all. An end at x = 500
    // is clipped to the 8-cell width.
    line.FBandStart = TFloatPoint{10, 10};
    line.FBandEnd = TFloatPoint{31, 19};
    EXPECT_EQ(line.BandStatusText(), "W:3,H:2 = 6");
    line.FBandEnd = TFloatPoint{500, 10};
    EXPECT_EQ(line.BandStatusText(), "W:8,H:1 = 8");
}

TEST(LineCore, StatusBarFollowsTheHoverCell)
{
    TLineModel line;
    line.Setup();
    line.SetLayoutSize(8, 8, true);
    Fill(Port(line, 0), 3);
    Fill(Port(line, 1), 2, 1, 0);  // shares cell (1, 0) with port 1's second point
    // Code 0x12 shows as GRBW in the colour panel.
    Port(line, 1)->Items(0)->FCode = 0x12;
    line.UpdatePortLabels();

    // Cell (1, 0) is node (2, 1) at pixel (20, 10).
    EXPECT_TRUE(line.UpdateStatusBar(21, 12));
    EXPECT_EQ(line.FStatusPanels[1], "[X:2,Y:1]");
    EXPECT_EQ(line.FStatusPanels[2], "GRBW");
    EXPECT_EQ(line.FStatusPanels[3], "[第C1-P1端口-第2点][第C1-P2端口-第1点]");
    // Only calls that change the shown cell return true, and only those raise FStatusUpdates.
    EXPECT_FALSE(line.UpdateStatusBar(19, 9));
    EXPECT_FALSE(line.UpdateStatusBar(24, 14));
    EXPECT_EQ(line.FStatusUpdates, 1);
    // Between nodes nothing changes.
    EXPECT_FALSE(line.UpdateStatusBar(25, 15));
    EXPECT_EQ(line.FStatusPanels[1], "[X:2,Y:1]");
    // An empty cell.
    EXPECT_TRUE(line.UpdateStatusBar(70, 70));
    EXPECT_EQ(line.FStatusPanels[1], "[X:7,Y:7]");
    EXPECT_EQ(line.FStatusPanels[3], "");
    // At x = 0 the coordinate panel empties, and this still counts as a change.
    EXPECT_TRUE(line.UpdateStatusBar(0, 10));
    EXPECT_EQ(line.FStatusPanels[1], "");
    EXPECT_EQ(line.FStatusUpdates, 3);
}

TEST(LineCore, PortLabelsOnePerPort)
{
    TLineModel line;
    line.Setup();
    AddSD(line, 3);
    AddMaster(line, 8, {11});
    Fill(Port(line, 1), 2, 4, 3);
    line.UpdatePortLabels();
    // One label per port in the flat order, including empty ports, with master ports named C2-0-P1
    // and so on.
    ASSERT_EQ(line.FPortLabels.size(), 8u);
    EXPECT_EQ(line.FPortLabels[1]->Text, "C1-P2");
    EXPECT_EQ(line.FPortLabels[4]->Text, "C2-0-P1");
    EXPECT_EQ(line.FPortLabels[1]->Port, Port(line, 1));
    const TTextPos& full = *line.FPortLabels[1];
    // The label of port 1 is centred at (50, 40), the node of its points at cell (4, 3) with 10 px
    // spacing. An empty port's label sits at the origin.
    EXPECT_FLOAT_EQ(full.Left + full.HalfWidth, 50.0f);
    EXPECT_FLOAT_EQ(full.Top + full.HalfHeight, 40.0f);
    const TTextPos& empty = *line.FPortLabels[0];
    EXPECT_FLOAT_EQ(empty.Left + empty.HalfWidth, 0.0f);

    // An empty text or a zero size adds no label.
    line.AddPortLabel("", 3.5f, nullptr, TFloatPoint{0, 0});
    line.AddPortLabel("X", 0, nullptr, TFloatPoint{0, 0});
    EXPECT_EQ(line.FPortLabels.size(), 8u);
    // With labels hidden, UpdatePortLabels leaves the list as it was even after a new controller
    // is added.
    line.FShowLabels = 0;
    AddSD(line, 3);
    line.UpdatePortLabels();
    EXPECT_EQ(line.FPortLabels.size(), 8u);
}

TEST(LineCore, OccupancyAndUniquePoints)
{
    TLineModel line;
    line.SetLayoutSize(5, 5, true);
    Fill(Port(line, 0), 2, 1, 1);
    // With unique points off, a rebuild leaves the cleared occupancy grid empty. Turning the
    // option on rebuilds the occupancy marks.
    line.SetUniquePoints(false);
    line.FOccupancy.Clear();
    line.RebuildOccupancy();
    EXPECT_EQ(line.FOccupancy.GetValue(1, 1), 0);
    line.SetUniquePoints(true);
    EXPECT_EQ(line.FOccupancy.GetValue(1, 1), 255);
    EXPECT_EQ(line.FOccupancy.GetValue(2, 1), 255);
    EXPECT_EQ(line.FOccupancy.GetValue(3, 1), 0);
}

TEST(LineCore, TotalPointsAndClearLayout)
{
    TLineModel line;
    line.SetLayoutSize(5, 5, true);
    Fill(Port(line, 0), 3);
    Fill(Port(line, 2), 2, 0, 2);
    // The shown total counts the points of all ports, 3 + 2 here.
    line.ShowTotalPoints();
    EXPECT_EQ(line.FTotalPointsText, "总点数是5");
    line.FUndoList.push_back({std::make_unique<TMemoryStream>()});
    // ClearLayout removes controllers, undo steps, the current port, the tree and the hover cell.
    line.ClearLayout();
    EXPECT_EQ(line.FModel->ControllerCount(), 0);
    EXPECT_TRUE(line.FUndoList.empty());
    EXPECT_EQ(line.FCurrentPort, nullptr);
    EXPECT_TRUE(line.FTree.empty());
    EXPECT_EQ(line.FHoverCell.X, -1);
}

// Whoever replaces or empties the wiring model (an open, an undo step, an
// import, a removed controller) leaves the editor holding nothing of what
// went: the open's own steps then run over the new ports, and a port is
// picked and edited. The sanitizer tree tells a write into a freed port.
TEST(LineCore, NothingIsHeldOfControllersThatLeaveTheModel)
{
    struct TRow {
        const char* Name;
        std::function<void(TLineModel&, TMemoryStream& Stored)> Act;
        // AllGo marks rows where every controller leaves, so the tree and the labels must end
        // empty.
        bool AllGo;
    };
    const std::vector<TRow> rows = {
        {"cleared", [](TLineModel& L, TMemoryStream&) { L.FModel->Clear(); }, true},
        {"replaced by a stored set with no port marked",
         [](TLineModel& L, TMemoryStream& Stored) {
             Stored.SetPosition(0);
             L.FModel->LoadFromStream(Stored);
         },
         true},
        {"the current port's controller removed",
         [](TLineModel& L, TMemoryStream&) { L.FModel->RemoveController(L.FModel->Controllers(0)); }, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TMemoryStream stored;
        {
            TLineModel other;
            other.SetLayoutSize(6, 6, true);
            for (TCom* port : other.FModel->Coms())
                port->FSelected = false;
            other.FModel->SaveToStream(stored);
        }
        TLineModel line;
        line.SetLayoutSize(8, 8, true);
        // A second controller, so that removing controller 0 leaves one controller standing.
        line.AddNewController();
        // Port 1 is referenced from every place the editor holds points or ports: current port,
        // selection, drop point, scale list, labels and the selected tree node.
        TCom* held = Port(line, 1);
        Fill(held, 3, 1, 1);
        line.SetCurrentPort(held);
        line.FSelection.Add(held->Items(0));
        line.FDropPoint = held->Items(1);
        line.FScaleList.push_back(TScaleData{held->Items(2), 0, 0});
        line.UpdatePortLabels();
        line.BuildTree(false);
        ASSERT_EQ(line.FCurrentPort, held);
        ASSERT_NE(line.FSelectedNode, nullptr);
        const size_t labelsBefore = line.FPortLabels.size();

        row.Act(line, stored);

        // After the action, none of those places may still refer to the port that went.
        EXPECT_EQ(line.FCurrentPort, nullptr);
        EXPECT_EQ(line.FSelection.Count(), 0);
        EXPECT_EQ(line.FDropPoint, nullptr);
        EXPECT_TRUE(line.FScaleList.empty());
        EXPECT_EQ(line.FSelectedNode, nullptr);
        for (const auto& label : line.FPortLabels)
            EXPECT_NE(label->Port, held);
        if (row.AllGo) {
            EXPECT_TRUE(line.FTree.empty());
            EXPECT_TRUE(line.FPortLabels.empty());
        } else {
            EXPECT_EQ(line.FTree.size(), 1u);
            EXPECT_LT(line.FPortLabels.size(), labelsBefore);
        }

        // The open's steps after a load.
        line.SetLayoutSize(std::max(line.FModel->FGridWidth, 1), std::max(line.FModel->FGridHeight, 1), false);
        line.RebuildOccupancy();
        line.SetCurrentPort(nullptr);
        line.AfterProjectLoad();
        line.ApplyModelKind();
        // With no controller left the user adds one first.
        if (line.FModel->Coms().empty())
            line.CnBitBtn1Click();
        ASSERT_FALSE(line.FModel->Coms().empty());
        TCom* picked = Port(line, 0);
        line.tv1Change(picked);
        ASSERT_EQ(line.FCurrentPort, picked);
        EXPECT_TRUE(picked->FSelected);
        const int before = picked->Count();
        // Placing a point in the freshly picked port must succeed, showing the editor works on the
        // new ports.
        line.AddPointAtPosition(2, 3);
        EXPECT_EQ(picked->Count(), before + 1);
    }
}

TEST(LineCore, NeedSelectionAndModes)
{
    TLineModel line;
    // Edit mode starts at 1. Mode 3 needs a selection, so it switches to 6 and remembers 3 for
    // later.
    EXPECT_EQ(line.FEditMode, 1);
    line.SetEditMode(3);
    EXPECT_TRUE(line.NeedSelection());
    EXPECT_EQ(line.FEditMode, 6);
    EXPECT_EQ(line.FModeBeforePlacement, 3);
    // Order 3 clears both link flags, order 9 leaves row linking off, and order 2 sets row linking
    // without zigzag.
    line.SetLinkOrder(3);
    EXPECT_EQ(line.FLinkByRows, 0);
    EXPECT_EQ(line.FLinkZigzag, 0);
    line.SetLinkOrder(9);
    EXPECT_EQ(line.FLinkByRows, 0);
    line.SetLinkOrder(2);
    EXPECT_EQ(line.FLinkByRows, 1);
    EXPECT_EQ(line.FLinkZigzag, 0);
}
