// The new-layout dialog, the grid dialog and the fill-a-block dialog: their
// models on a layout editor without a form, and the forms offscreen, each
// modal run worked by a zero-delay timer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>

#include "FreshHome.h"
#include "layout/dialogs/GridDialogModels.h"
#include "layout/dialogs/GridDialogs.h"
#include "layout/editor/LayoutEditHost.h"
#include "layout/editor/Line.h"
#include "layout/editor/LinePoints.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

using TCells = std::vector<std::pair<int32_t, int32_t>>;

// What the layout editor asks of the windows above it, recorded.
class TRecordingHost : public TLayoutEditHost {
public:
    // Each host call appends one line of text, so a test can compare the whole sequence.
    std::vector<std::string> Calls;
    // When set, this is run as the editor asks for the size dialog; a test uses it to run that
    // dialog modally.
    std::function<void(TPoint)> OnSizeDialog;
    void ResizePattern(int32_t W, int32_t H) override { Calls.push_back(Format("pattern %dx%d", {W, H})); }
    void ResizeCanvas(int32_t W, int32_t H) override { Calls.push_back(Format("canvas %dx%d", {W, H})); }
    void BuildSceneMenu() override { Calls.push_back("scenes"); }
    void ShowFirstPages() override { Calls.push_back("pages"); }
    void CreateGridLayout(int32_t Cols, int32_t Rows, int32_t PortPixels, int32_t Corner, bool ByRows,
                          bool Snake) override
    {
        // The two flags are written as 0 or 1, after the port pixels and corner.
        Calls.push_back(Format("grid %d %d %d %d %d %d", {Cols, Rows, PortPixels, Corner, int32_t(ByRows),
                                                        int32_t(Snake)}));
    }
    void OpenSizeDialog(TPoint Cell) override
    {
        // Without a handler the request is ignored.
        if (OnSizeDialog)
            OnSizeDialog(Cell);
    }
};

struct TEditor {
    TLineModel L;
    TLinePoints P{L};
    explicit TEditor(int32_t W = 10, int32_t H = 10)
    {
        L.Setup();
        L.SetLayoutSize(W, H, true);
    }
    // Lamps are listed port by port and within a port by lamp index, so front() is the first lamp
    // placed.
    TCells Cells() const
    {
        TCells c;
        for (const TCom* port : L.FModel->Coms())
            for (int i = 0; i < port->Count(); ++i)
                c.emplace_back(port->Lamps(i)->FCellX, port->Lamps(i)->FCellY);
        return c;
    }
};

// Lists the cells of the block held for placing, in the held block's order.
TCells HeldCells(const TLinePoints& P)
{
    TCells c;
    for (int i = 0; i < P.FHeld->Points.Count(); ++i)
        c.emplace_back(P.FHeld->Points.Items(i)->FCellX, P.FHeld->Points.Items(i)->FCellY);
    return c;
}

// A settings file that exists, with the given text.
std::string WriteSettings(const std::string& Dir, const std::string& Text)
{
    const std::string name = Dir + "/Glimora.ini";
    // Any earlier text is replaced; the models only use a file that exists when they are made.
    std::ofstream(name) << Text;
    return name;
}

// Runs the dialog modally; Work runs as soon as the modal loop does.
int RunModal(QDialog& Dialog, const std::function<void()>& Work)
{
    // With the dialog as context, the timer fires once exec has started its event loop. Work must
    // close the dialog, or exec does not return.
    QTimer::singleShot(0, &Dialog, Work);
    return Dialog.exec();
}

}  // namespace

// ------------------------------------------------------------- new layouts

TEST(NewLayoutDialog, ModelTableSetsFamilyPortsAndPortLimit)
{
    struct TCase {
        int32_t Model, Layout;
        int32_t Family, PortCount, PointMode, Limit;
    };
    const TCase cases[] = {
        {0, 2, 3, 0, 1, 1024}, {1, 0, 0, 0, 1, 1024}, {2, 1, 0, 1, 1, 1024}, {3, 0, 2, 0, 0, 512},
        {3, 1, 2, 1, 0, 512},  {3, 2, 2, 0, 1, 1024}, {4, 0, 6, 1, 0, 512},  {4, 1, 6, 1, 1, 1024},
        {5, 1, 7, 0, 2, 1536},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.Model << " layout " << c.Layout);
        TEditor e(5, 5);
        // Seeding undo and redo lets the test show that a new layout empties both lists.
        e.L.FUndoList.push_back({std::make_unique<TMemoryStream>()});
        e.L.FRedoList.push_back({std::make_unique<TMemoryStream>()});
        e.L.NewLayoutFromModel(12, 7, c.Model, c.Layout);
        EXPECT_EQ(e.L.FFamily, c.Family);
        EXPECT_EQ(e.L.FPortCountChoice, c.PortCount);
        EXPECT_EQ(e.L.FPortPointMode, c.PointMode);
        EXPECT_EQ(e.L.FPortLimitValue, c.Limit);
        EXPECT_EQ(e.L.FModel->ControllerCount(), 1);
        EXPECT_EQ(e.L.FLayoutWidth, 12);
        EXPECT_EQ(e.L.FLayoutHeight, 7);
        EXPECT_TRUE(e.L.FUndoList.empty());
        EXPECT_TRUE(e.L.FRedoList.empty());
    }
}

TEST(NewLayoutDialog, ChoiceWithoutARowKeepsTheModelValues)
{
    TEditor e(5, 5);
    e.L.NewLayoutFromModel(6, 6, 3, 1);  // family 2, eight ports, 512
    // Model 4 has no layout 2 row, so family, port count and point mode keep model 3 layout 1's
    // values (2, 1, 0), while the size still changes.
    e.L.NewLayoutFromModel(9, 4, 4, 2);  // a layout choice the model lacks
    EXPECT_EQ(e.L.FFamily, 2);
    EXPECT_EQ(e.L.FPortCountChoice, 1);
    EXPECT_EQ(e.L.FPortPointMode, 0);
    EXPECT_EQ(e.L.FLayoutWidth, 9);
    EXPECT_EQ(e.L.FModel->ControllerCount(), 1);
}

TEST(NewLayoutDialog, HostFollowsTheNewSize)
{
    TRecordingHost host;
    TEditor e(5, 5);
    e.L.FHost = &host;
    e.L.NewLayoutFromModel(30, 20, 1, 0);
    // The host is told of the new size in this order: pattern, canvas, scene menu, pages.
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"pattern 30x20", "canvas 30x20", "scenes", "pages"}));
    e.L.FHost = nullptr;
}

TEST(NewLayoutDialog, BoxesActAsRadioGroups)
{
    TSculptModel m("");
    EXPECT_FALSE(m.Group4Enabled());
    EXPECT_FALSE(m.Group5Enabled());
    // Model 3 enables only group 4.
    m.ModelBoxClick(3);
    EXPECT_TRUE(m.Group4Enabled());
    EXPECT_FALSE(m.Group5Enabled());
    m.LayoutBoxClick(4, 2);
    // The first argument names the group and the second the box in it.
    m.LayoutBoxClick(5, 1);
    // One choice for both groups: the box clicked last.
    EXPECT_EQ(m.FLayoutChoice, 1);
    EXPECT_EQ(m.FGroup4Choice, 2);
    EXPECT_EQ(m.FGroup5Choice, 1);
    // Model 9 is not taken; model 3 stays chosen.
    m.ModelBoxClick(9);
    EXPECT_EQ(m.FModelChoice, 3);
}

// ---------------------------------------------------------------- settings

TEST(GridDialogSettings, SectionsOnlyWhenTheFileExistedAtCreation)
{
    TFreshHome home;
    const std::string name = home.Dir() + "/Glimora.ini";
    // Both models are made before the file exists.
    TSculptModel sculpt(name);
    TGridDialogModel grid(name);
    // Made later, the file is not theirs: nothing read, nothing written.
    WriteSettings(home.Dir(), "[Newsculpt]\nWidth=50\n[place]\nWidth=70\n");
    sculpt.LoadSettings();
    grid.SetNewLayoutMode(true);
    EXPECT_EQ(sculpt.FCols, 32);
    // 32 columns and a width of 64 are the defaults, left alone because the file came too late.
    EXPECT_EQ(grid.FWidth, 64);
    std::filesystem::remove(name);
    sculpt.SaveSettings();
    grid.SaveSettings();
    // Saving does not create the removed file either.
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(GridDialogSettings, NewsculptAppliesPositiveSizes)
{
    TFreshHome home;
    struct TCase {
        std::string Text;
        int32_t Cols, Rows;
    };
    for (const TCase& c : {TCase{"[Newsculpt]\nWidth=50\nHeight=40\n", 50, 40}, TCase{"[Main]\nX=1\n", 32, 32},
                           TCase{"[Newsculpt]\nWidth=0\nHeight=-3\n", 32, 32}}) {
        TSculptModel m(WriteSettings(home.Dir(), c.Text));
        m.LoadSettings();
        EXPECT_EQ(m.FCols, c.Cols) << c.Text;
        EXPECT_EQ(m.FRows, c.Rows) << c.Text;
    }
    // An empty file still exists, so SaveSettings writes to it.
    TSculptModel m(WriteSettings(home.Dir(), ""));
    m.FCols = 17;
    m.FRows = 9;
    m.SaveSettings();
    TIniFile ini(home.Dir() + "/Glimora.ini");
    EXPECT_EQ(ini.ReadInteger("Newsculpt", "Width", 0), 17);
    EXPECT_EQ(ini.ReadInteger("Newsculpt", "Height", 0), 9);
}

TEST(GridDialogSettings, PlaceAppliesCornerAndOrderOnlyFromOneToThree)
{
    TFreshHome home;
    struct TCase {
        std::string Text;
        int32_t Width, Corner, Order;
    };
    // Before loading: corner 2 and order 1 chosen earlier in the run.
    const TCase cases[] = {
        {"[place]\nWidth=30\nposition=0\nrcType=0\n", 30, 2, 1},
        {"[place]\nposition=3\nrcType=3\n", 64, 3, 3},
        {"[place]\nWidth=0\nposition=4\nrcType=-1\n", 64, 2, 1},
        {"[place]\nWidth=99999\n", 2000, 2, 1},
    };
    for (const TCase& c : cases) {
        TGridDialogModel m(WriteSettings(home.Dir(), c.Text));
        m.FCorner = 2;
        m.OrderClick(1);
        m.LoadSettings();
        EXPECT_EQ(m.FWidth, c.Width) << c.Text;
        EXPECT_EQ(m.GetStartCorner(), c.Corner) << c.Text;
        EXPECT_EQ(m.FOrderTag, c.Order) << c.Text;
    }
    TGridDialogModel m(WriteSettings(home.Dir(), ""));
    m.FWidth = 5;
    m.FHeight = 6;
    m.FCorner = 1;
    m.OrderClick(2);
    m.SaveSettings();
    TIniFile ini(home.Dir() + "/Glimora.ini");
    EXPECT_EQ(ini.ReadInteger("place", "Width", 0), 5);
    EXPECT_EQ(ini.ReadInteger("place", "Height", 0), 6);
    EXPECT_EQ(ini.ReadInteger("place", "position", -1), 1);
    EXPECT_EQ(ini.ReadInteger("place", "rcType", -1), 2);
}

// ------------------------------------------------------------- grid dialog

TEST(GridDialog, OrderTagsAndModes)
{
    TGridDialogModel m("");
    EXPECT_EQ(m.FTitle, "     放置        ");
    // Index t gives (ByRows, Snake) for order tag t.
    const std::pair<uint8_t, uint8_t> orders[4] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (int32_t t = 0; t < 4; ++t) {
        m.OrderClick(t);
        EXPECT_EQ(std::make_pair(m.FByRows, m.FSnake), orders[t]) << t;
    }
    m.FWidth = 33;
    m.SetNewLayoutMode(true);  // no change of mode: the size stays
    EXPECT_EQ(m.FWidth, 33);
    EXPECT_EQ(m.FTitle, "     放置        ");
    m.SetNewLayoutMode(false);
    EXPECT_EQ(m.FTitle, "模块放置");
    // The switch to module mode retitles the dialog and resets the width to 16.
    EXPECT_EQ(m.FWidth, 16);
    m.SetNewLayoutMode(true);
    EXPECT_EQ(m.FTitle, "新建造型");
    // Returning to new-layout mode resets the size to 64.
    EXPECT_EQ(m.FHeight, 64);
    m.FCorner = -1;
    // A corner below 0 reads back as corner 0.
    EXPECT_EQ(m.GetStartCorner(), 0);
}

TEST(GridDialog, NewLayoutModeHandsTheGridToTheHost)
{
    TRecordingHost host;
    TEditor e;
    TGridDialogModel m("");
    m.FWidth = 20;
    m.FHeight = 10;
    m.FHSpacing = 3;
    m.FOnePortPerBlock = true;
    m.FCorner = 3;
    m.OrderClick(1);
    m.Confirm(&host, &e.P);
    // The host gets width, height, 1024, corner 3 and order 1's flags (by columns, snaking); the
    // spacing is not passed on.
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"grid 20 10 1024 3 0 1"}));
    EXPECT_FALSE(e.P.FHeld);
    // Nothing is held and the placement limit stays 0 in this mode.
    EXPECT_EQ(e.P.FPlacementLimit, 0);
}

TEST(GridDialog, ModuleModeHoldsTheBlockAndSetsThePortLimit)
{
    TRecordingHost host;
    TEditor e;
    TGridDialogModel m("");
    m.SetNewLayoutMode(false);
    m.FWidth = m.FHeight = 4;
    m.FOnePortPerBlock = true;
    m.Confirm(&host, &e.P);
    EXPECT_TRUE(host.Calls.empty());
    // One port per block sets the placement limit to the block's 4 * 4 = 16 cells.
    EXPECT_EQ(e.P.FPlacementLimit, 16);
    ASSERT_TRUE(e.P.FHeld);
    EXPECT_EQ(e.P.FHeld->Points.Count(), 16);
    m.FOnePortPerBlock = false;
    m.Confirm(&host, &e.P);
    // Turning one port per block off sets the limit back to 0.
    EXPECT_EQ(e.P.FPlacementLimit, 0);

    // Spaced: every other cell; the rectangle covers the whole spaced block.
    m.FWidth = 3;
    m.FHeight = 2;
    m.FHSpacing = m.FVSpacing = 1;
    m.OrderClick(2);
    m.Confirm(&host, &e.P);
    const TCells spaced{{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}};
    EXPECT_EQ(HeldCells(e.P), spaced);
    // With a spacing of 1, 3 columns take x = 0, 2, 4 and 2 rows take y = 0, 2, so the rectangle
    // spans (3 - 1) * 2 + 1 = 5 by (2 - 1) * 2 + 1 = 3 cells.
    EXPECT_EQ(e.P.FHeld->Rect, (TRect{0, 0, 5, 3}));
    EXPECT_EQ(e.P.FHeld->Turns, 0);
    ASSERT_EQ(e.P.FHeld->CellLists.size(), 1u);
    EXPECT_EQ(e.P.FHeld->CellLists[0].size(), 6u);
    const TLnfData* last = e.P.FHeld->Points.Items(5);
    // The display x is in pixels (cell times FCellSize), while the exact y stays in cells.
    EXPECT_FLOAT_EQ(last->FDisplayX, 4.0f * float(e.L.FCellSize));
    EXPECT_FLOAT_EQ(last->FExactY, 2.0f);

    // The block goes down where the mouse places it.
    const int32_t before = e.L.FModel->PointCount();
    e.P.MouseMove(TFloatPoint{20, 20}, TLineShift{});
    e.P.MouseDown(TFloatPoint{20, 20}, TLineShift{true});
    e.P.MouseUp(TFloatPoint{20, 20}, TLineShift{true});
    // Placing the held block adds all six of its points.
    EXPECT_EQ(e.L.FModel->PointCount(), before + 6);
}

// ------------------------------------------------------------- block fills

TEST(SizeDialog, RectangleHasTheClickedCellAtTheCorner)
{
    struct TCase {
        int32_t W, H, Corner;
        bool MirrorH, MirrorV;
        TRect Expected;
    };
    const TCase cases[] = {
        {3, 3, 0, false, false, {5, 5, 8, 8}},  {3, 3, 1, false, false, {6, 5, 3, 8}},
        {3, 3, 2, false, false, {5, 6, 8, 3}},  {3, 3, 3, false, false, {6, 6, 3, 3}},
        {3, 3, 3, true, false, {3, 6, 6, 3}},   {3, 2, 0, false, true, {5, 7, 8, 5}},
        {0, 3, 0, false, false, {5, 5, 5, 8}},
    };
    for (const TCase& c : cases) {
        TSizeDialogModel m;
        m.FStartCell = TPoint{5, 5};
        m.FWidth = c.W;
        m.FHeight = c.H;
        m.FCorner = c.Corner;
        m.FMirrorH = c.MirrorH;
        m.FMirrorV = c.MirrorV;
        EXPECT_EQ(m.CellRect(), c.Expected) << c.W << "x" << c.H << " corner " << c.Corner;
    }
}

TEST(SizeDialog, FillStartsAtTheClickedCellInsideTheLayout)
{
    struct TCase {
        TPoint Start;
        int32_t W, H, Corner;
        bool MirrorH;
        size_t Count;
        std::pair<int32_t, int32_t> First;
    };
    const TCase cases[] = {
        {{5, 5}, 3, 3, 3, false, 9, {5, 5}},
        {{5, 5}, 3, 3, 3, true, 9, {3, 5}},
        {{0, 0}, 3, 3, 3, false, 1, {0, 0}},
        {{8, 8}, 4, 4, 0, false, 4, {8, 8}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Start.X << "," << c.Start.Y << " corner " << c.Corner);
        TEditor e;
        // The mark is the clicked cell plus one; Confirm clears it to (0, 0) and pushes exactly
        // one undo step.
        e.L.FSizeStartNode = TPoint{c.Start.X + 1, c.Start.Y + 1};
        const int32_t pushes = e.L.FUndoPushes;
        TSizeDialogModel m;
        m.FStartCell = c.Start;
        m.FWidth = c.W;
        m.FHeight = c.H;
        m.FCorner = c.Corner;
        m.FMirrorH = c.MirrorH;
        m.Confirm(e.P);
        const TCells cells = e.Cells();
        ASSERT_EQ(cells.size(), c.Count);
        EXPECT_EQ(cells.front(), c.First);
        EXPECT_EQ(e.L.FSizeStartNode, (TPoint{0, 0}));
        EXPECT_EQ(e.L.FUndoPushes, pushes + 1);
        // Flipped corners give Left > Right or Top > Bottom, so each cell is checked with min and
        // max against the half-open rectangle.
        for (auto [x, y] : cells) {
            const TRect block = m.CellRect();
            EXPECT_GE(x, std::min(block.Left, block.Right));
            EXPECT_LT(x, std::max(block.Left, block.Right));
            EXPECT_GE(y, std::min(block.Top, block.Bottom));
            EXPECT_LT(y, std::max(block.Top, block.Bottom));
        }
    }
    // The 3 x 3 block at (5, 5) from corner 3: columns and rows 3..5.
    TEditor e;
    TSizeDialogModel m;
    m.FStartCell = TPoint{5, 5};
    m.FWidth = m.FHeight = 3;
    m.FCorner = 3;
    m.Confirm(e.P);
    const TCells cells = e.Cells();
    // A set is compared because this check is about which cells are filled, not their order.
    EXPECT_EQ(std::set(cells.begin(), cells.end()),
              (std::set<std::pair<int32_t, int32_t>>{{3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}, {3, 5}, {4, 5},
                                                     {5, 5}}));
}

TEST(SizeDialog, EmptyOrOutsideBlockAddsNothing)
{
    struct TCase {
        TPoint Start;
        int32_t W, H, Corner;
    };
    // Zero width, zero height, and a start at x = 10, just past the layout's last column 9.
    for (const TCase& c : {TCase{{5, 5}, 0, 3, 0}, TCase{{5, 5}, 3, 0, 3}, TCase{{10, 2}, 3, 3, 0}}) {
        TEditor e;
        e.L.FSizeStartNode = TPoint{6, 6};
        const int32_t pushes = e.L.FUndoPushes;
        TSizeDialogModel m;
        m.FStartCell = c.Start;
        m.FWidth = c.W;
        m.FHeight = c.H;
        m.FCorner = c.Corner;
        m.Confirm(e.P);
        EXPECT_TRUE(e.Cells().empty());
        // With nothing filled, no undo step is pushed, but the mark is still cleared.
        EXPECT_EQ(e.L.FUndoPushes, pushes);
        EXPECT_EQ(e.L.FSizeStartNode, (TPoint{0, 0}));
    }
}

// ------------------------------------------------------------ the forms

TEST(GridDialogForms, NewLayoutDialogMakesTheLayout)
{
    TFreshHome home;
    const std::string ini = WriteSettings(home.Dir(), "[Newsculpt]\nWidth=21\n");
    TLineFrame line;
    TsculptFrm f(line, nullptr, ini);
    f.LoadSettings();
    EXPECT_EQ(f.ColSpinEdit->value(), 21);
    EXPECT_EQ(f.ColSpinEdit->minimum(), 1);
    EXPECT_TRUE(f.ModelBoxes[1]->isChecked());
    // Model box 1 is checked at the start, and group 4 belongs to model 3 only.
    EXPECT_FALSE(f.pnl4->isEnabled());
    const int rc = RunModal(f, [&] {
        f.ModelBoxes[3]->click();
        f.Group4Boxes[1]->click();
        f.RowSpinEdit->setValue(15);
        f.btn1->click();
    });
    EXPECT_EQ(rc, QDialog::Accepted);
    EXPECT_TRUE(f.pnl4->isEnabled());
    EXPECT_FALSE(f.pnl5->isEnabled());
    EXPECT_TRUE(f.Group4Boxes[1]->isChecked());
    EXPECT_FALSE(f.Group4Boxes[0]->isChecked());
    EXPECT_FALSE(f.ModelBoxes[1]->isChecked());
    EXPECT_EQ(line.Model().FLayoutWidth, 21);
    EXPECT_EQ(line.Model().FLayoutHeight, 15);
    EXPECT_EQ(line.Model().FFamily, 2);
    // Model 3 with group 4 box 1 gives family 2 and port choice 1, as in the model table.
    EXPECT_EQ(line.Model().FPortCountChoice, 1);
    EXPECT_EQ(TIniFile(ini).ReadInteger("Newsculpt", "Height", 0), 15);

    // Esc closes without a new layout.
    EXPECT_EQ(RunModal(f,
                       [&] {
                           f.ColSpinEdit->setValue(40);
                           QTest::keyClick(&f, Qt::Key_Escape);
                       }),
              QDialog::Rejected);
    // The width typed before Escape is not applied.
    EXPECT_EQ(line.Model().FLayoutWidth, 21);
}

TEST(GridDialogForms, GridDialogHoldsAModuleBlock)
{
    TRecordingHost host;
    TEditor e;
    TlineFrm f(&host, &e.P, nullptr, "");
    f.SetNewLayoutMode(false);
    EXPECT_EQ(f.lbl4->text(), "模块放置");
    EXPECT_EQ(f.se1->value(), 16);
    // se3 is enabled in module mode and disabled in new-layout mode.
    EXPECT_TRUE(f.se3->isEnabled());
    const int rc = RunModal(f, [&] {
        f.OrderPictures[1]->click();  // the picture of "折返(列)"
        f.se1->setValue(3);
        f.se2->setValue(2);
        f.Corners.Buttons[1]->click();
        f.chk2->setChecked(true);
        f.btn3->click();
    });
    EXPECT_EQ(rc, QDialog::Accepted);
    EXPECT_TRUE(f.OrderBoxes[1]->isChecked());
    EXPECT_FALSE(f.OrderBoxes[0]->isChecked());
    EXPECT_EQ(f.GetStartCorner(), 1);
    ASSERT_TRUE(e.P.FHeld);
    // Order 1 snakes by columns and corner 1 starts at the right. The block starts at column 2
    // going down, climbs column 1, then goes down column 0.
    EXPECT_EQ(HeldCells(e.P), (TCells{{2, 0}, {2, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}}));
    // chk2 gives one port per block, so the limit is the block's 3 * 2 cells.
    EXPECT_EQ(e.P.FPlacementLimit, 6);

    // New-layout mode: the host builds the grid; Esc does nothing.
    f.SetNewLayoutMode(true);
    EXPECT_EQ(f.lbl4->text(), "新建造型");
    EXPECT_FALSE(f.se3->isEnabled());
    EXPECT_EQ(RunModal(f, [&] { QTest::keyClick(&f, Qt::Key_Escape); }), QDialog::Rejected);
    // Escape closes without any call to the host.
    EXPECT_TRUE(host.Calls.empty());
    RunModal(f, [&] {
        f.OrderLabels[3]->setFocus();
        QTest::mouseClick(f.OrderLabels[3], Qt::LeftButton);
        f.btn3->click();
    });
    // The mode switch reset the size to 64. Order 3 gives the flags 0 0, and corner 1 is kept from
    // the last run.
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"grid 64 64 1024 1 0 0"}));
}

TEST(GridDialogForms, SizeDialogFillsFromTheCtrlClickedNode)
{
    TRecordingHost host;
    TEditor e;
    e.L.FHost = &host;
    e.L.SetEditMode(0);
    TLineSizeFrm f(e.P);
    TPoint markedWhileOpen;
    int rc = -1;
    // The dialog runs modally inside the editor's MouseDown, so MouseDown returns only after it
    // closes.
    host.OnSizeDialog = [&](TPoint Cell) {
        f.SetStartCell(Cell);
        rc = RunModal(f, [&] {
            markedWhileOpen = e.L.FSizeStartNode;
            f.se1->setValue(3);
            f.se2->setValue(3);
            f.Corners.Buttons[3]->click();
            f.chk1->setChecked(true);
            f.btn1->click();
        });
    };
    const TLineShift ctrlLeft{true, false, false, true, false, false};
    // Cell (5, 5) is the grid node at image pixel (60, 60).
    e.P.MouseDown(TFloatPoint{60, 60}, ctrlLeft);
    EXPECT_EQ(rc, QDialog::Accepted);
    // While the dialog is open the clicked node is marked as cell (5, 5) plus one.
    EXPECT_EQ(markedWhileOpen, (TPoint{6, 6}));
    EXPECT_EQ(e.L.FSizeStartNode, (TPoint{0, 0}));
    const TCells cells = e.Cells();
    ASSERT_EQ(cells.size(), 9u);
    // A 3 by 3 block from corner 3 with chk1 checked begins at (3, 5), the same first cell as the
    // mirrored corner-3 case in the model tests.
    EXPECT_EQ(cells.front(), std::make_pair(3, 5));

    // Esc closes and the mark goes.
    host.OnSizeDialog = [&](TPoint Cell) {
        f.SetStartCell(Cell);
        rc = RunModal(f, [&] {
            markedWhileOpen = e.L.FSizeStartNode;
            QTest::keyClick(&f, Qt::Key_Escape);
        });
    };
    e.P.MouseDown(TFloatPoint{20, 20}, ctrlLeft);
    EXPECT_EQ(rc, QDialog::Rejected);
    EXPECT_EQ(markedWhileOpen, (TPoint{2, 2}));
    EXPECT_EQ(e.L.FSizeStartNode, (TPoint{0, 0}));
    // Escape leaves the mark cleared and the nine earlier cells alone.
    EXPECT_EQ(e.Cells().size(), 9u);
    e.L.FHost = nullptr;
}

// Every text of the three dialogs fits its control, in Chinese and in
// English. With GLIMORA_SHOT_DIR set, the dialogs are also saved as pictures.
TEST(GridDialogForms, TextsFitInBothLanguages)
{
    QTranslator english;
    // The English translation is loaded from the program's lang folder; the test fails at once if
    // it is absent.
    ASSERT_TRUE(english.load(QString::fromStdString(ProgramDir() + "lang/1033/ENU.qm")));
    TLineFrame line;
    TEditor e;
    TsculptFrm sculpt(line, nullptr, "");
    TlineFrm grid(nullptr, &e.P, nullptr, "");
    grid.SetNewLayoutMode(false);
    TLineSizeFrm size(e.P);
    // The pictures are saved only when this variable is set.
    const char* shots = std::getenv("GLIMORA_SHOT_DIR");
    for (const char* language : {"chs", "enu"}) {
        if (std::string(language) == "enu") {
            QCoreApplication::installTranslator(&english);
            // Installing a translator posts a language-change event; processing it lets the open
            // forms retranslate before their texts are read.
            QCoreApplication::processEvents();
            EXPECT_EQ(grid.lbl4->text(), "Module placement");
        }
        for (QDialog* d : {static_cast<QDialog*>(&sculpt), static_cast<QDialog*>(&grid), static_cast<QDialog*>(&size)}) {
            d->show();
            QCoreApplication::processEvents();
            for (QWidget* w : d->findChildren<QWidget*>()) {
                const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) ||
                                  qobject_cast<QPushButton*>(w);
                if (text && w->isVisible()) {
                    // Every visible label, check box and push button must be at least as wide as
                    // its size hint, or its text would be cut.
                    EXPECT_GE(w->width(), w->sizeHint().width())
                        << d->objectName().toStdString() << "." << w->objectName().toStdString() << " " << language;
                }
            }
            // grab renders the dialog even when it is offscreen.
            const QPixmap pic = d->grab();
            EXPECT_FALSE(pic.isNull());
            if (shots != nullptr)
                pic.save(QString("%1/%2-%3.png").arg(shots, d->objectName(), language));
            d->hide();
        }
    }
    // The translator is removed so later tests in the same process see the Chinese texts again.
    QCoreApplication::removeTranslator(&english);
}
