#include <gtest/gtest.h>

#include "ScriptedPrompts.h"
#include "TestLayoutFilesSupport.h"
#include "TestLineSupport.h"
#include "layout/editor/LinePoints.h"

using namespace glimora;
using namespace layout_test;

namespace {

using TCellList = std::vector<std::pair<int32_t, int32_t>>;

// Image position of a cell's grid node.
TFloatPoint Node(int32_t X, int32_t Y) { return TFloatPoint{float((X + 1) * 10), float((Y + 1) * 10)}; }

TLineShift Left() { return TLineShift{true, false, false, false, false, false}; }
TLineShift Right() { return TLineShift{false, true, false, false, false, false}; }

struct TEditor {
    TLineModel L;
    TLinePoints P{L};

    explicit TEditor(int32_t W = 20, int32_t H = 20)
    {
        L.Setup();
        L.SetLayoutSize(W, H, true);
    }
    TCom* Current() { return L.FCurrentPort; }
    TCellList CellsOf(const TCom* Port)
    {
        TCellList c;
        for (int i = 0; i < Port->Count(); ++i)
            c.emplace_back(Port->Lamps(i)->FCellX, Port->Lamps(i)->FCellY);
        return c;
    }
    void Click(TFloatPoint At, TLineShift Shift)
    {
        P.MouseDown(At, Shift);
        P.MouseUp(At, Shift);
    }
    void Drag(TFloatPoint From, TFloatPoint To, TLineShift Shift = Left())
    {
        P.MouseDown(From, Shift);
        P.MouseMove(To, Shift);
        P.MouseUp(To, Shift);
    }
};

}  // namespace

TEST(PointEditing, RunsByRightClickInAddMode)
{
    struct TCase {
        const char* Name;
        TPoint Target;
        bool AlignOff;
        TCellList Cells;  // after the start point (0, 0)
        std::vector<float> ExactY;
    };
    const std::vector<TCase> cases = {
        {"along a row", {5, 0}, false, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {}},
        {"sloping, snapped", {3, 2}, false, {{1, 1}, {2, 1}, {3, 2}}, {}},
        {"sloping, exact", {3, 2}, true, {{1, 1}, {2, 1}, {3, 2}}, {2.0f / 3, 4.0f / 3, 2.0f}},
        {"onto the last point", {0, 0}, false, {{0, 0}}, {}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        std::optional<line_test::TAlign> off;
        if (k.AlignOff)
            off.emplace(false);
        TEditor e;
        e.L.SetEditMode(0);
        e.Click(Node(0, 0), Right());
        const int32_t undo = e.L.FUndoPushes;
        e.Click(Node(k.Target.X, k.Target.Y), Right());
        EXPECT_GT(e.L.FUndoPushes, undo);
        TCellList cells = e.CellsOf(e.Current());
        cells.erase(cells.begin());
        EXPECT_EQ(cells, k.Cells);
        for (size_t i = 0; i < k.ExactY.size(); ++i)
            EXPECT_FLOAT_EQ(e.Current()->Lamps(int(i) + 1)->FExactY, k.ExactY[i]) << i;
    }
}

TEST(PointEditing, FillsFollowTheLinkOrderAndSkipTakenCells)
{
    TEditor e;
    e.L.SetEditMode(0);
    // 3 x 2 cells dragged from the bottom right, rows in snake order.
    e.Drag(Node(2, 1), Node(0, 0));
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{2, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 0}}));
    // Over the same block and one more column: only the new cells.
    e.Drag(Node(0, 0), Node(3, 1));
    EXPECT_EQ(e.CellsOf(e.Current()).size(), 8u);
    EXPECT_EQ(e.CellsOf(e.Current())[6], (std::pair<int32_t, int32_t>{3, 0}));
    EXPECT_EQ(e.CellsOf(e.Current())[7], (std::pair<int32_t, int32_t>{3, 1}));
    // A plain click adds one point at its node, without a run.
    e.Click(Node(9, 9), Left());
    EXPECT_EQ(e.CellsOf(e.Current()).back(), (std::pair<int32_t, int32_t>{9, 9}));
    EXPECT_EQ(e.Current()->Count(), 9);
}

TEST(PointEditing, FullPortsPassPointsOn)
{
    TEditor e;
    e.L.se1Change(100);
    for (int i = 0; i < 100; ++i)
        e.P.AddPointRaw(i % 20, i / 20);
    TCom* first = e.L.FModel->Coms()[0];
    EXPECT_EQ(first->Count(), 100);
    e.P.AddPointRaw(0, 10);
    EXPECT_EQ(first->Count(), 100);
    EXPECT_EQ(e.Current(), e.L.FModel->Coms()[1]);
    EXPECT_EQ(e.Current()->Count(), 1);

    // A port of limit 0 with nowhere to go ends the run with nothing added.
    TEditor z;
    auto* sd = new TSDControl;
    sd->FComs->CreatePorts(1, 0, sd);
    z.L.ClearLayout();
    z.L.FModel->AddController(sd);
    z.L.SetCurrentPort(sd->FComs->Items(0));
    z.L.FFamily = 99;
    z.L.SetEditMode(0);
    z.P.AddPointAt(TPoint{1, 1});
    z.Click(Node(5, 0), Right());
    EXPECT_EQ(z.L.FModel->PointCount(), 0);
    EXPECT_EQ(z.L.FModel->ControllerCount(), 1);
}

TEST(PointEditing, MovesAndMirrorsStayInsideTheGrid)
{
    TEditor e(6, 6);
    e.P.AddPointRaw(4, 1);
    e.P.AddPointRaw(5, 2);
    e.P.actAllExecute();
    const int32_t undo = e.L.FUndoPushes;
    e.P.MoveSelection(1, 0);
    EXPECT_EQ(e.L.FUndoPushes, undo);
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{4, 1}, {5, 2}}));
    e.P.MoveSelection(-4, 3);
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{0, 4}, {1, 5}}));
    EXPECT_FLOAT_EQ(e.Current()->Lamps(0)->FDisplayY, 50.0f);
    EXPECT_EQ(e.L.FOccupancy.GetValue(4, 1), 0);
    EXPECT_EQ(e.L.FOccupancy.GetValue(0, 4), 255);
    e.P.KeyDown(TPointKey::V, TLineShift{});
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{0, 5}, {1, 4}}));
    e.P.KeyDown(TPointKey::H, TLineShift{});
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{1, 5}, {0, 4}}));
    EXPECT_FLOAT_EQ(e.Current()->Lamps(0)->FExactX, 1.0f);
}

TEST(PointEditing, ClickSelectsAndDragDropsOnCells)
{
    TEditor e;
    // The port's first point carries its label; a click there goes to the label.
    e.P.AddPointRaw(9, 9);
    e.P.AddPointRaw(0, 0);
    e.P.AddPointRaw(2, 0);
    TLnfData* p = e.Current()->Lamps(1);
    e.L.SetEditMode(1);

    // A click on an unselected point selects it alone and leaves it in place.
    e.Click(Node(0, 0), Left());
    ASSERT_EQ(e.L.FSelection.Count(), 1);
    EXPECT_EQ(e.L.FSelection.Items(0), p);
    EXPECT_EQ(e.P.FPointDragging, 0);
    EXPECT_EQ(e.L.FOccupancy.GetValue(0, 0), 255);

    // Drag two cells to the right and click it again: it moves there.
    e.P.MouseDown(Node(0, 0), Left());
    e.P.MouseMove(Node(3, 1), Left());  // on the way
    e.P.MouseMove(Node(3, 0), Left());
    e.P.MouseUp(Node(3, 0), Left());
    EXPECT_EQ(e.P.FPointDragging, 1);
    e.P.MouseDown(Node(3, 0), Left());
    EXPECT_EQ(e.P.FPointDragging, 0);
    EXPECT_TRUE(p->IsAt(3, 0));
    EXPECT_FLOAT_EQ(p->FExactX, 3.0f);
    EXPECT_FLOAT_EQ(p->FDisplayX, 40.0f);
    EXPECT_EQ(e.L.FOccupancy.GetValue(3, 0), 255);
    EXPECT_EQ(e.L.FOccupancy.GetValue(0, 0), 0);

    // Dropped onto the occupied cell (2, 0), it goes back to (3, 0).
    e.P.MouseUp(Node(3, 0), Left());
    e.P.MouseDown(Node(3, 0), Left());
    e.P.MouseMove(Node(2, 0), Left());
    e.P.MouseUp(Node(2, 0), Left());
    e.P.MouseDown(Node(2, 0), Right());
    EXPECT_TRUE(p->IsAt(3, 0));
    EXPECT_FLOAT_EQ(p->FDisplayX, 40.0f);
    EXPECT_EQ(e.L.FOccupancy.GetValue(3, 0), 255);
}

TEST(PointEditing, RectangleSelectionAndDeletion)
{
    TEditor e;
    for (int x = 0; x < 5; ++x)
        e.P.AddPointRaw(x, 0);
    e.L.SetEditMode(1);
    // Each corner snaps to its nearest node: cells 1 and 2.
    e.Drag(TFloatPoint{18, 5}, TFloatPoint{32, 14});
    EXPECT_EQ(e.L.FSelection.Count(), 2);
    // Ctrl takes one out again.
    e.Drag(TFloatPoint{28, 5}, TFloatPoint{32, 14}, TLineShift{true, false, false, true, false, false});
    EXPECT_EQ(e.L.FSelection.Count(), 1);

    // Clearing the selection deletes nothing; the Delete key does.
    e.P.DeleteSelectedPoints();
    EXPECT_EQ(e.Current()->Count(), 5);
    e.Drag(TFloatPoint{18, 5}, TFloatPoint{32, 14});
    e.P.KeyDown(TPointKey::Delete, TLineShift{});
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{0, 0}, {3, 0}, {4, 0}}));
    EXPECT_EQ(e.L.FOccupancy.GetValue(1, 0), 0);

    // Without a selection Delete waits for rectangles, each one deleting.
    e.P.KeyDown(TPointKey::Delete, TLineShift{});
    EXPECT_EQ(e.L.FEditMode, 5);
    e.Drag(TFloatPoint{5, 5}, TFloatPoint{16, 14});
    e.Drag(TFloatPoint{48, 5}, TFloatPoint{52, 14});
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{3, 0}}));
}

TEST(PointEditing, ModulesRefusedOrPlaced)
{
    TScriptedPrompts prompts;
    TEditor e(40, 40);
    e.L.se1Change(512);
    std::vector<TPoint> long_chain;
    for (int i = 0; i < 600; ++i)
        long_chain.push_back({i % 30, i / 30});
    e.P.PlaceModule({long_chain}, 0, 0);
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"放置点数600大于端口限制像素点数512"});
    EXPECT_EQ(e.L.FModel->PointCount(), 0);

    // Two chains land on two ports side by side, selected.
    e.P.PlaceModule({{{0, 0}, {1, 0}}, {{0, 1}}}, 5, 5);
    EXPECT_EQ(e.CellsOf(e.L.FModel->Coms()[0]), (TCellList{{5, 5}, {6, 5}}));
    EXPECT_EQ(e.CellsOf(e.L.FModel->Coms()[1]), (TCellList{{5, 6}}));
    EXPECT_EQ(e.L.FSelection.Count(), 3);
    // The same cells again collide and place nothing.
    e.P.PlaceModule({{{0, 0}}}, 5, 5);
    EXPECT_EQ(e.L.FModel->PointCount(), 3);

    // A block larger than the port's capacity.
    prompts.Shown.clear();
    std::vector<TPoint> big;
    for (int i = 0; i < 1100; ++i)
        big.push_back({i % 40, 10 + i / 40});
    EXPECT_FALSE(e.P.PlacePoints(big, 0, 0, nullptr));
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"放置点数1100大于端口内像素点数1024"});
}

TEST(PointEditing, ScaleFrameStretchesTheSelection)
{
    TEditor e;
    e.P.AddPointRaw(2, 2);
    e.P.AddPointRaw(4, 2);
    e.P.AddPointRaw(4, 3);
    e.P.actAllExecute();
    e.P.KeyDown(TPointKey::S, TLineShift{});
    ASSERT_EQ(e.P.FScaling, 1);
    EXPECT_EQ(e.P.ScaleHandleAt(Node(4, 3)), 3);
    EXPECT_EQ(e.P.ScaleHandleAt(TFloatPoint{50, 35}), 7);
    EXPECT_EQ(e.P.ScaleHandleAt(TFloatPoint{42, 34}), 9);
    // Drag the right edge from cell 4 to cell 6: twice the width.
    e.P.MouseDown(TFloatPoint{50, 35}, Left());
    e.P.MouseMove(TFloatPoint{70, 35}, Left());
    e.P.MouseUp(TFloatPoint{70, 35}, Left());
    const int32_t undo = e.L.FUndoPushes;
    e.P.KeyDown(TPointKey::Enter, TLineShift{});
    EXPECT_EQ(e.L.FUndoPushes, undo + 1);
    EXPECT_EQ(e.P.FScaling, 0);
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{2, 2}, {6, 2}, {6, 3}}));
    EXPECT_FLOAT_EQ(e.Current()->Lamps(1)->FExactX, 6.0f);
    EXPECT_EQ(e.L.FOccupancy.GetValue(6, 3), 255);

    // Escape leaves everything as it was.
    e.P.KeyDown(TPointKey::S, TLineShift{});
    e.P.MouseDown(TFloatPoint{70, 35}, Left());
    e.P.MouseMove(TFloatPoint{90, 35}, Left());
    e.P.KeyDown(TPointKey::Escape, TLineShift{});
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{2, 2}, {6, 2}, {6, 3}}));
}

TEST(PointEditing, TwoClickModesReverseSelectAndLink)
{
    TEditor e;
    for (int x = 0; x < 5; ++x)
        e.P.AddPointRaw(x, 0);
    TCom* first = e.Current();
    e.P.ActionQuFanExecute();
    e.Click(Node(1, 0), Left());
    EXPECT_EQ(e.P.FReverseCursor, 207);
    e.Click(Node(3, 0), Left());
    EXPECT_EQ(e.CellsOf(first), (TCellList{{0, 0}, {3, 0}, {2, 0}, {1, 0}, {4, 0}}));

    e.P.N15Click();
    e.Click(Node(2, 0), Left());
    e.Click(Node(0, 0), Left());
    EXPECT_EQ(e.L.FSelection.Count(), 3);

    // Link: the chain from (2, 0) on moves to the end of the current port.
    TCom* second = e.L.FModel->Coms()[1];
    e.L.SetCurrentPort(second);
    e.P.AddPointRaw(9, 9);
    e.P.actionLinkExecute();
    e.Click(Node(2, 0), Left());
    EXPECT_EQ(e.CellsOf(first), (TCellList{{0, 0}, {3, 0}}));
    EXPECT_EQ(e.CellsOf(second), (TCellList{{9, 9}, {2, 0}, {1, 0}, {4, 0}}));
}

TEST(PointEditing, HeldBlockTurnsAndPlaces)
{
    TEditor e;
    auto block = std::make_unique<THeldBlock>();
    block->Points.Add(CellPoint(0, 0));
    block->Points.Add(CellPoint(1, 0));
    block->Points.Add(CellPoint(2, 0));
    block->Rect = TRect{0, 0, 3, 1};
    e.P.HoldBlock(std::move(block));
    e.P.KeyDown(TPointKey::Space, TLineShift{});
    EXPECT_EQ(e.P.FHeld->Turns, 1);
    EXPECT_EQ(e.P.FHeld->Rect, (TRect{0, 0, 1, 3}));
    e.Click(Node(5, 5), Left());
    EXPECT_EQ(e.CellsOf(e.Current()), (TCellList{{5, 5}, {5, 6}, {5, 7}}));
    // Off the grid's edge nothing is placed; placement goes on until a right click.
    e.Click(Node(5, 19), Left());
    EXPECT_EQ(e.Current()->Count(), 3);
    e.Click(Node(8, 5), Left());
    EXPECT_EQ(e.Current()->Count(), 6);
    e.Click(Node(8, 5), Right());
    EXPECT_FALSE(e.P.FHeld);
}

namespace {

class TEditHost : public TLayoutEditHost {
public:
    std::vector<TPoint> SizeDialogs;
    int32_t ArrayDialogs = 0;
    int32_t InsertTools = 0;
    void OpenSizeDialog(TPoint Cell) override { SizeDialogs.push_back(Cell); }
    void OpenArrayDialog() override { ++ArrayDialogs; }
    void UseInsertTool() override { ++InsertTools; }
};

}  // namespace

TEST(PointEditing, DialogsAndQuestionsGoThroughTheHost)
{
    TScriptedPrompts prompts;
    TEditHost host;
    TEditor e;
    e.L.FHost = &host;
    e.L.SetEditMode(0);
    e.P.MouseDown(Node(4, 3), TLineShift{true, false, false, true, false, false});
    EXPECT_EQ(host.SizeDialogs, (std::vector<TPoint>{TPoint{4, 3}}));

    // Mode 6: a rectangle that selects something opens the array dialog.
    e.P.AddPointRaw(2, 2);
    e.L.NeedSelection();
    ASSERT_EQ(e.L.FEditMode, 6);
    e.Drag(TFloatPoint{18, 18}, TFloatPoint{42, 42});
    EXPECT_EQ(host.ArrayDialogs, 1);
    EXPECT_EQ(e.L.FSelection.Count(), 1);

    // A right click in select mode hands over to the insert tool.
    e.L.SetEditMode(1);
    e.Click(Node(15, 15), Right());
    EXPECT_EQ(host.InsertTools, 1);

    // A typed size no layout takes is refused at the next press, before any
    // question; the layout stays as it was.
    const int32_t width = e.L.FLayoutWidth;
    e.L.edt2Change("70000");
    ASSERT_EQ(e.L.FSizePending, 1);
    const size_t asked = prompts.Shown.size();
    EXPECT_THROW(e.Click(Node(1, 1), Left()), EReadError);
    EXPECT_EQ(prompts.Shown.size(), asked);
    EXPECT_EQ(e.L.FLayoutWidth, width);
    EXPECT_EQ(e.L.FSizePending, 0);
    EXPECT_EQ(e.L.FWidthText, std::to_string(width));

    // A typed size waits: the next press asks first.
    e.L.edt2Change("30");
    ASSERT_EQ(e.L.FSizePending, 1);
    prompts.Answers.push_back(TPromptAnswer::Yes);
    e.Click(Node(1, 1), Left());
    EXPECT_EQ(prompts.Shown.back().Text, "是否确定修改?");
    EXPECT_EQ(prompts.Shown.back().Caption, "信息");
    EXPECT_EQ(e.L.FLayoutWidth, 30);
    e.L.FHost = nullptr;
}
