/*
 * Checks the pattern editor's design grid. In region mode, mouse presses, moves and releases
 * create, move and resize a cell selection. The tests also cover which hit code and cursor each
 * view point gets, which cell is reported under the mouse, and what PaintGrid draws into a bitmap
 * for cells, grid lines, selection outlines and the wiring overlay. Each fixture attaches a view
 * state at scale 2 with the image origin at view (10, 10), so a cell is 10 view pixels wide. The
 * grid callbacks are counted or collected so tests can check how often the grid reports and with
 * what values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "controls/ImgViewState.h"
#include "drawing/text/OutlineText.h"
#include "platform/Bitmap32.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

constexpr TColor32 Black = 0xFF000000;
constexpr TColor32 White = 0xFFFFFFFF;
constexpr TColor32 Grey = 0xFF7F7F7F;

// Builds a left-button mouse event at a view point; the modifiers go into the Shift field, which
// the overlay test uses for Ctrl.
TMouseInfo At(int32_t X, int32_t Y, Qt::KeyboardModifiers Shift = Qt::NoModifier)
{
    TMouseInfo m;
    m.Button = Qt::LeftButton;
    m.X = X;
    m.Y = Y;
    m.Shift = Shift;
    return m;
}

// A 12 x 8 grid at view scale 2 (10 view pixels a cell) with the image origin
// at view (10, 10): cell (c, r) covers view x 10 + 10c .. 19 + 10c.
class DesignGrid : public ::testing::Test {
protected:
    // Region mode is on from the start so plain drags create selections, and the three callbacks
    // record every report for the tests to count.
    void SetUp() override
    {
        State.SetScale(2);
        State.OffsetHorz = 10;
        State.OffsetVert = 10;
        Grid.SetViewState(&State);
        Grid.SetGridSize(12, 8);
        Grid.FRegionMode = true;
        Grid.OnChange = [this](TObject*) { ++Changes; };
        Grid.OnSelectionSize = [this](int32_t W, int32_t H) { Sizes.push_back({W, H}); };
        Grid.OnCellMove = [this](int32_t C, int32_t R) { Cells.push_back({C, R}); };
    }

    // View point of a position given in cells.
    static TPoint CellPoint(double C, double R) { return {int32_t(10 + C * 10), int32_t(10 + R * 10)}; }

    // Sends one press, one move and one release; tests that need the state between them call the
    // mouse handlers themselves.
    void Drag(TPoint From, TPoint To)
    {
        Grid.MouseDown(At(From.X, From.Y));
        Grid.MouseMove(At(To.X, To.Y));
        Grid.MouseUp(At(To.X, To.Y));
    }

    TImgViewState State;
    TDesign2DFrame Grid;
    int Changes = 0;
    std::vector<TPoint> Sizes;
    std::vector<TPoint> Cells;
};

// The press takes the cell it lands in, while the release takes the nearest cell boundary: 7.7 is
// past the middle of cell 7 and gives right edge 8, while 7.3 gives 7. Drawn backwards, the press
// in cell 7 gives right edge 7 and the release at 3.3 gives left edge 3. Points outside the grid
// clip to 0 and to 12 x 8.
TEST_F(DesignGrid, NewSelectionTakesTheLastCellOnceTheMousePassedItsMiddle)
{
    struct Case {
        TPoint From, To;
        TRect Cells;
    } cases[] = {
        {CellPoint(3.4, 2.3), CellPoint(7.7, 5.6), {3, 2, 8, 6}},   // past the middle of (7, 5)
        {CellPoint(3.4, 2.3), CellPoint(7.3, 5.3), {3, 2, 7, 5}},   // before it
        {CellPoint(7.7, 5.6), CellPoint(3.3, 2.2), {3, 2, 7, 5}},   // drawn backwards
        {CellPoint(10.5, 6.5), CellPoint(20, 20), {10, 6, 12, 8}},  // clipped to the grid
        {CellPoint(-3, -3), CellPoint(1.7, 1.7), {0, 0, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.To.X << "," << c.To.Y);
        // Hiding the selection first lets each drag start a new one; a drag beside a shown
        // selection does nothing, as the next test checks.
        Grid.SetSelectionVisible(false);
        Changes = 0;
        Sizes.clear();
        Drag(c.From, c.To);
        EXPECT_EQ(Grid.FSelectionCells, c.Cells);
        // Selection() gives the same rectangle with every coordinate multiplied by five.
        EXPECT_EQ(Grid.Selection(), (TRect{c.Cells.Left * 5, c.Cells.Top * 5, c.Cells.Right * 5, c.Cells.Bottom * 5}));
        EXPECT_TRUE(Grid.FSelectionVisible);
        EXPECT_FALSE(Grid.Creating());
        // One report for the new rectangle, one for it becoming visible.
        EXPECT_EQ(Changes, 2);
        ASSERT_EQ(Sizes.size(), 1u);
        EXPECT_EQ(Sizes[0], (TPoint{c.Cells.Width(), c.Cells.Height()}));
    }
}

TEST_F(DesignGrid, NothingHappensOutsideRegionModeOrBesideAShownSelection)
{
    Grid.FRegionMode = false;
    Drag(CellPoint(1, 1), CellPoint(4, 4));
    EXPECT_FALSE(Grid.FSelectionVisible);
    EXPECT_EQ(Changes, 0);

    Grid.FRegionMode = true;
    // This drag shows cells 1..3 x 1..3, view 20..50. The next drag starts at view (90, 70), well
    // clear of it and its handles, so neither the rectangle nor the change count moves.
    Drag(CellPoint(1.5, 1.5), CellPoint(4, 4));
    const TRect before = Grid.FSelectionCells;
    Changes = 0;
    Drag(CellPoint(8, 6), CellPoint(10, 7));
    EXPECT_EQ(Grid.FSelectionCells, before);
    EXPECT_EQ(Changes, 0);
}

TEST_F(DesignGrid, HitTestCodes)
{
    // Codes as the cases show: 1 to 4 are the corners clockwise from top left, 5 to 8 the left,
    // top, right and bottom edges, 9 inside and 0 outside. A corner reaches 3 pixels outside, so
    // (17, 17) hits but (16, 17) does not. An edge band runs on past the rectangle along its own
    // line: (21, 100) is still the left edge and (200, 38) the bottom.
    const TRect r{20, 20, 60, 40};
    struct Case {
        TPoint P;
        int32_t Code;
    } cases[] = {
        {{20, 20}, 1}, {{17, 17}, 1}, {{22, 22}, 1}, {{16, 17}, 0},  {{23, 20}, 6},  {{60, 20}, 2},
        {{57, 17}, 2}, {{60, 40}, 3}, {{62, 42}, 3}, {{20, 40}, 4},  {{21, 30}, 5},  {{21, 100}, 5},
        {{40, 22}, 6}, {{58, 30}, 7}, {{40, 41}, 8}, {{200, 38}, 8}, {{40, 30}, 9},  {{23, 23}, 9},
        {{56, 36}, 9}, {{57, 37}, 3}, {{10, 30}, 0}, {{70, 30}, 0}, {{40, 10}, 0},  {{40, 43}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDesign2DFrame::HitTest(r, c.P), c.Code) << c.P.X << "," << c.P.Y;
}

TEST_F(DesignGrid, HoverSetsTheHitCodeAndCursor)
{
    // Cells 2..5 x 2..3, view 30..70 x 30..50. Corners 1 and 3 get the falling diagonal cursor, 2
    // and 4 the rising one, the side edges the horizontal one and the top and bottom edges the
    // vertical one.
    Drag(CellPoint(2, 2), CellPoint(6, 4));
    struct Case {
        TPoint P;
        int32_t Code;
        Qt::CursorShape Cursor;
    } cases[] = {
        {{30, 30}, 1, Qt::SizeFDiagCursor}, {{70, 30}, 2, Qt::SizeBDiagCursor}, {{70, 50}, 3, Qt::SizeFDiagCursor},
        {{30, 50}, 4, Qt::SizeBDiagCursor}, {{30, 40}, 5, Qt::SizeHorCursor},   {{50, 31}, 6, Qt::SizeVerCursor},
        {{71, 40}, 7, Qt::SizeHorCursor},   {{50, 49}, 8, Qt::SizeVerCursor},   {{50, 40}, 9, Qt::SizeAllCursor},
        {{100, 100}, 0, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        Grid.MouseMove(At(c.P.X, c.P.Y));
        EXPECT_EQ(Grid.HitCode(), c.Code) << c.P.X << "," << c.P.Y;
        EXPECT_EQ(Grid.CursorShape(), c.Cursor) << c.P.X << "," << c.P.Y;
    }
}

TEST_F(DesignGrid, DragsStopAtTheGridEdge)
{
    // Cells 3..7 x 2..5: view 40..90 x 30..70.
    Drag(CellPoint(3.4, 2.3), CellPoint(7.7, 5.6));
    ASSERT_EQ(Grid.FSelectionCells, (TRect{3, 2, 8, 6}));
    struct Case {
        TPoint From, To;
        TRect Cells;
    } cases[] = {
        {{60, 50}, {160, 150}, {7, 4, 12, 8}},   // moved past the bottom right: size kept
        {{60, 50}, {-200, -90}, {0, 0, 5, 4}},   // past the top left
        {{40, 50}, {-50, 50}, {0, 2, 8, 6}},     // left edge
        {{90, 50}, {500, 50}, {3, 2, 12, 6}},    // right edge
        {{60, 30}, {60, -40}, {3, 0, 8, 6}},     // top edge
        {{60, 70}, {60, 300}, {3, 2, 8, 8}},     // bottom edge
        {{90, 50}, {0, 50}, {3, 2, 4, 6}},       // right edge past the left one: one cell stays
        {{60, 30}, {60, 200}, {3, 5, 8, 6}},     // top edge past the bottom one
        {{60, 50}, {74, 50}, {4, 2, 9, 6}},      // a move snaps to whole cells (1.4 cells)
    };
    const TRect start = Grid.FSelectionCells;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.To.X << "," << c.To.Y);
        Grid.SetSelectionVisible(false);
        // Each case hides the selection and draws it again, so every drag starts from the same
        // rectangle and cases do not build on each other.
        Drag(CellPoint(3.4, 2.3), CellPoint(7.7, 5.6));
        ASSERT_EQ(Grid.FSelectionCells, start);
        Changes = 0;
        Sizes.clear();
        Drag(c.From, c.To);
        EXPECT_EQ(Grid.FSelectionCells, c.Cells);
        EXPECT_EQ(Grid.Selection(), (TRect{c.Cells.Left * 5, c.Cells.Top * 5, c.Cells.Right * 5, c.Cells.Bottom * 5}));
        EXPECT_FALSE(Grid.Dragging());
        // A move or resize reports one change and one size, while creating a selection reports two
        // changes.
        EXPECT_EQ(Changes, 1);
        EXPECT_EQ(Sizes.size(), 1u);
    }
}

TEST_F(DesignGrid, CornerDragKeepsTheRatio)
{
    // A 4 x 2 selection at cells 2..5 x 2..3: view 30..70 x 30..50.
    struct Case {
        TPoint From, To;
        TRect Cells;
    } cases[] = {
        {{70, 50}, {110, 90}, {2, 2, 10, 6}},  // mouse box 8 x 6 cells: the width leads
        {{70, 50}, {90, 100}, {2, 2, 8, 5}},   // 6 x 7: the width leads
        {{70, 50}, {150, 70}, {2, 2, 10, 6}},  // 12 x 4: the height leads
        {{30, 30}, {0, 0}, {0, 1, 6, 4}},      // top-left, stopped at the grid edge
        {{70, 30}, {150, 10}, {2, 0, 10, 4}},  // top-right
        {{30, 50}, {0, 60}, {0, 2, 6, 5}},     // bottom-left
    };
    // The start is 4 x 2, and the corner opposite the dragged one stays fixed. The result keeps 2
    // : 1 and follows whichever side keeps it inside the mouse box. A box of 8 x 6 cells gives 8 x
    // 4 from the width; 12 x 4 gives 8 x 4 from the height, because 12 x 6 would be too tall.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.From.X << "," << c.From.Y << " to " << c.To.X << "," << c.To.Y);
        Grid.SetSelectionVisible(false);
        Drag(CellPoint(2, 2), CellPoint(6, 4));
        ASSERT_EQ(Grid.FSelectionCells, (TRect{2, 2, 6, 4}));
        Sizes.clear();
        Drag(c.From, c.To);
        EXPECT_EQ(Grid.FSelectionCells, c.Cells);
        EXPECT_EQ(Grid.FSelectionCells.Width(), 2 * Grid.FSelectionCells.Height());
        ASSERT_EQ(Sizes.size(), 1u);
        EXPECT_EQ(Sizes[0], (TPoint{c.Cells.Width(), c.Cells.Height()}));
    }
}

TEST_F(DesignGrid, CellUnderTheMouse)
{
    struct Case {
        TPoint P, Cell;
    } cases[] = {
        {{10, 10}, {0, 0}},   {{19, 19}, {0, 0}}, {{9, 15}, {-1, 0}},  {{15, 9}, {0, -1}},
        {{129, 89}, {11, 7}}, {{130, 50}, {-1, 4}}, {{50, 90}, {4, -1}}, {{-40, -40}, {-1, -1}},
    };
    // With region mode off, moves only report cells. Each axis outside the grid is reported as -1
    // on its own; view 130 is the first pixel past the last of 12 cells (10 + 12 * 10).
    Grid.FRegionMode = false;
    for (const Case& c : cases) {
        Cells.clear();
        Grid.MouseMove(At(c.P.X, c.P.Y));
        ASSERT_EQ(Cells.size(), 1u);
        EXPECT_EQ(Cells[0], c.Cell) << c.P.X << "," << c.P.Y;
    }
}

// A 4 x 3 grid at scale 2 with the origin at view (10, 10): cells of 10 view
// pixels, grid lines on the first pixel row and column of each cell, the
// right and bottom borders on the pixel after the last cell.
class DesignGridPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        State.SetScale(2);
        State.OffsetHorz = 10;
        State.OffsetVert = 10;
        Grid.SetViewState(&State);
        Grid.SetGridSize(4, 3);
        // The frame bitmap holds one pixel per cell, and each cell gets its own colour so a
        // misplaced cell shows up.
        Grid.FFrameBitmap.SetSize(4, 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                Grid.FFrameBitmap.Pixel(c, r) = CellColour(c, r);
        // 70 x 60 leaves a black margin around the grid area, which spans view 10..50 x 10..40
        // with its borders.
        Buffer.SetSize(70, 60);
        Buffer.Clear(Black);
    }
    static TColor32 CellColour(int C, int R) { return Color32(uint8_t(40 + 50 * C), uint8_t(60 + 60 * R), 7); }

    TImgViewState State;
    TDesign2DFrame Grid;
    TBitmap32 Buffer;
};

TEST_F(DesignGridPaint, CellsAndLinesAtScaleTwo)
{
    Grid.FGridLines = true;
    Grid.PaintGrid(Buffer);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
            // Pixels 11, 15 and 19 lie inside cell c's 10-pixel span, after the grid line on its
            // first pixel.
            EXPECT_EQ(Buffer.Pixel(15 + 10 * c, 15 + 10 * r), CellColour(c, r));
            EXPECT_EQ(Buffer.Pixel(11 + 10 * c, 11 + 10 * r), CellColour(c, r));
            EXPECT_EQ(Buffer.Pixel(19 + 10 * c, 19 + 10 * r), CellColour(c, r));
        }
    // x 50 and y 40 are the right and bottom borders, one pixel past the last cell.
    for (int x : {10, 20, 30, 40, 50})
        for (int y : {10, 14, 25, 39, 40})
            EXPECT_EQ(Buffer.Pixel(x, y), Grey) << x << "," << y;
    for (int y : {10, 20, 30, 40})
        for (int x : {11, 27, 49})
            EXPECT_EQ(Buffer.Pixel(x, y), Grey) << x << "," << y;
    // Pixels just outside the borders stay black.
    for (TPoint p : {TPoint{9, 9}, TPoint{51, 25}, TPoint{25, 41}, TPoint{9, 25}, TPoint{25, 9}, TPoint{51, 41}})
        EXPECT_EQ(Buffer.Pixel(p.X, p.Y), Black) << p.X << "," << p.Y;
}

TEST_F(DesignGridPaint, InnerLinesNeedMoreThanThreePixelsACell)
{
    struct Case {
        float Scale;
        bool GridLines;
        bool Inner;
    } cases[] = {{0.4f, true, false}, {0.8f, true, true}, {0.8f, false, false}, {2.0f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Scale << " " << c.GridLines);
        State.SetScale(c.Scale);
        Grid.FGridLines = c.GridLines;
        Buffer.Clear(Black);
        Grid.PaintGrid(Buffer);
        // A cell is 5 units at scale 1, rounded to whole pixels. Scale 0.4 gives 2 pixels a cell
        // and no inner lines; 0.8 gives 4 pixels, with inner lines only when FGridLines is set;
        // scale 2 gives 10.
        const int step = int(5 * c.Scale + 0.5f);
        // First pixel of cell (1, 1); the borders are always there.
        EXPECT_EQ(Buffer.Pixel(10 + step, 10 + step + 1) == Grey, c.Inner);
        EXPECT_EQ(Buffer.Pixel(10 + step + 1, 10 + step) == Grey, c.Inner);
        EXPECT_EQ(Buffer.Pixel(10, 10 + step + 1), Grey);
        EXPECT_EQ(Buffer.Pixel(10 + 4 * step, 10 + step + 1), Grey);
        EXPECT_EQ(Buffer.Pixel(10 + step + 1, 10 + 3 * step), Grey);
    }
}

TEST_F(DesignGridPaint, SelectionAndRubberBandAreWhiteOutlines)
{
    Grid.FRegionMode = true;
    // A press and a move without a release leave the rubber band between view (21, 21) and (44,
    // 38).
    Grid.MouseDown(At(21, 21));
    Grid.MouseMove(At(44, 38));
    Grid.PaintGrid(Buffer);
    // The band is drawn, not inverted: a second pass leaves it white.
    Grid.PaintGrid(Buffer);
    for (TPoint p : {TPoint{21, 21}, TPoint{44, 21}, TPoint{30, 38}, TPoint{21, 30}, TPoint{44, 30}})
        EXPECT_EQ(Buffer.Pixel(p.X, p.Y), White) << p.X << "," << p.Y;
    EXPECT_EQ(Buffer.Pixel(30, 30), CellColour(2, 2));
    // The press keeps cell 1, and the release at 3.4 and 2.8 cells from the origin snaps to
    // boundary 3 on both axes.
    Grid.MouseUp(At(44, 38));
    ASSERT_EQ(Grid.FSelectionCells, (TRect{1, 1, 3, 3}));
    Buffer.Clear(Black);
    Grid.PaintGrid(Buffer);
    // View 20..40 x 20..40, drawn over the grid lines.
    for (TPoint p : {TPoint{20, 20}, TPoint{40, 20}, TPoint{40, 40}, TPoint{20, 33}, TPoint{33, 40}})
        EXPECT_EQ(Buffer.Pixel(p.X, p.Y), White) << p.X << "," << p.Y;
    // (44, 38) now lies outside the outline and shows its cell colour again.
    EXPECT_EQ(Buffer.Pixel(44, 38), CellColour(3, 2));
}

TEST_F(DesignGridPaint, OnlyTheCellsInViewAreDrawnAtAnyPan)
{
    // 2000 x 2000 cells at scale 4, panned far into the grid: the buffer shows
    // cells from 1500 on, and lines whose ends lie far outside the 16.16
    // range are still drawn where they cross the buffer.
    Grid.SetGridSize(2000, 2000);
    Grid.FFrameBitmap.SetSize(2000, 2000);
    Grid.FFrameBitmap.Clear(Black);
    Grid.FFrameBitmap.Pixel(1500, 1500) = Color32(1, 2, 3);
    Grid.FFrameBitmap.Pixel(1501, 1500) = Color32(4, 5, 6);
    Grid.FGridLines = true;
    State.SetScale(4);
    State.OffsetHorz = -30000;
    State.OffsetVert = -30000;
    // At scale 4 a cell is 20 pixels, and 1500 cells of 20 pixels cancel the offset of -30000.
    // Cell 1500 therefore starts at view 0 with its grid line there, cell 1501 starts at 20, and
    // (45, 45) falls in a black cell.
    Grid.PaintGrid(Buffer);
    EXPECT_EQ(Buffer.Pixel(0, 0), Grey);
    EXPECT_EQ(Buffer.Pixel(5, 5), Color32(1, 2, 3));
    EXPECT_EQ(Buffer.Pixel(25, 5), Color32(4, 5, 6));
    EXPECT_EQ(Buffer.Pixel(20, 12), Grey);
    EXPECT_EQ(Buffer.Pixel(45, 45), Black);
}

TEST_F(DesignGridPaint, MissingFrameCellsStayBlack)
{
    // A 2 x 1 frame on a 4 x 3 grid, so only cells (0, 0) and (1, 0) have a colour.
    Grid.FFrameBitmap.SetSize(2, 1);
    Grid.FFrameBitmap.Clear(0xFF102030);
    Grid.PaintGrid(Buffer);
    EXPECT_EQ(Buffer.Pixel(15, 15), 0xFF102030u);
    EXPECT_EQ(Buffer.Pixel(35, 15), Black);
    EXPECT_EQ(Buffer.Pixel(15, 25), Black);
}

// The wiring overlay: lamp k of port i at cell (i, k) of an 8 x 3 grid.
class DesignGridOverlay : public DesignGridPaint {
protected:
    void SetUp() override
    {
        DesignGridPaint::SetUp();
        Grid.SetGridSize(8, 3);
        Grid.FFrameBitmap.SetSize(8, 3);
        Grid.FFrameBitmap.Clear(Color32(200, 0, 0));
        Buffer.SetSize(100, 60);
        Buffer.Clear(Black);
        auto* c = new TSDControl;
        c->SetControlType(15);
        Wiring.AddController(c);
        // Stops the test before lamps are placed if the controller has fewer than six ports.
        ASSERT_GE(Wiring.Coms().size(), 6u);
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 2; ++k) {
                auto* lamp = new TLnfData;
                lamp->SetPosition(float(i), float(k), true);
                Wiring.Coms()[size_t(i)]->Add(lamp);
            }
        Grid.FWiring = &Wiring;
        // FNormalPaint set to false makes PaintGrid draw the wiring overlay.
        Grid.FNormalPaint = false;
    }
    TLEDControlHelper Wiring;
};

TEST_F(DesignGridOverlay, PortsInTheirColoursOverTheDimmedFrame)
{
    Wiring.Coms()[1]->Lamps(1)->FSelected = true;
    Wiring.Coms()[3]->FShown = false;
    // Port 3 is hidden, so its cells show the frame at half strength (red 200 becomes 100) and the
    // white dot grid at the cell centre. The selected lamp at cell (1, 1) is drawn white.
    Grid.PaintGrid(Buffer);
    const TColor32 expected[6] = {0xFFC80000, 0xFF00C800, 0xFF0000C8, 0xFFC800C8, 0xFFC80000, 0xFF00C800};
    for (int i = 0; i < 6; ++i) {
        // A dot of radius 2 at scale 2: the 5 x 5 square around the centre.
        EXPECT_EQ(Buffer.Pixel(15 + 10 * i, 15), i == 3 ? White : expected[i]) << i;
        EXPECT_EQ(Buffer.Pixel(17 + 10 * i, 13), i == 3 ? Color32(100, 0, 0) : expected[i]) << i;
        // Halfway to the next lamp of the port: the chain.
        EXPECT_EQ(Buffer.Pixel(15 + 10 * i, 20), i == 3 ? Color32(100, 0, 0) : expected[i]) << i;
    }
    EXPECT_EQ(Buffer.Pixel(25, 25), White);  // the selected lamp
    // The frame at half strength, the dot grid at the centre of a lamp-free cell.
    EXPECT_EQ(Buffer.Pixel(81, 22), Color32(100, 0, 0));
    EXPECT_EQ(Buffer.Pixel(85, 25), White);
}

TEST_F(DesignGridOverlay, MovingWithoutCtrlEndsTheOverlay)
{
    // Holding Ctrl keeps the overlay; the next move without it switches back to normal paint and
    // asks for a repaint.
    Grid.MouseMove(At(30, 30, Qt::ControlModifier));
    EXPECT_FALSE(Grid.FNormalPaint);
    const int repaints = Grid.RepaintCount();
    Grid.MouseMove(At(31, 30));
    EXPECT_TRUE(Grid.FNormalPaint);
    EXPECT_GT(Grid.RepaintCount(), repaints);
    Grid.PaintGrid(Buffer);
    EXPECT_EQ(Buffer.Pixel(15, 15), Color32(200, 0, 0));
}

TEST_F(DesignGridOverlay, LampNumbersBeyondOneThousandAndTwentyFour)
{
    // LampLabel keeps one label per number: asking again for 2048 returns the same object, the
    // longer number is wider, and every label has the fixed layout size.
    const TTextDatas& one = Grid.LampLabel(1);
    const TTextDatas& big = Grid.LampLabel(2048);
    EXPECT_FALSE(big.Outline().empty());
    EXPECT_GT(big.HalfWidth(), one.HalfWidth());
    EXPECT_EQ(big.LayoutSize(), TDesign2DFrame::LabelSize);
    EXPECT_EQ(&Grid.LampLabel(2048), &big);
}

TEST_F(DesignGridOverlay, NumbersShowFromADotRadiusAboveFive)
{
    // A black frame keeps the dimmed frame from being counted as red label pixels.
    Grid.FFrameBitmap.Clear(Black);
    auto numberPixels = [&](float Scale) {
        State.SetScale(Scale);
        State.OffsetHorz = 0;
        State.OffsetVert = 0;
        Buffer.SetSize(200, 200);
        Buffer.Clear(Black);
        Grid.PaintGrid(Buffer);
        // Right of and above the first lamp's dot, below the next column.
        const float x = 2.5f * Scale, y = 2.5f * Scale;
        // d is the dot radius and equals the scale: int(10.5) / 2 = 5 at scale 5, where no label
        // shows, and 12 at scale 12.
        const int d = int(2 * Scale + 0.5f) / 2;
        int n = 0;
        for (int py = 0; py < int(y) - d; ++py)
            for (int px = int(x) + d + 1; px < int(x + 5 * Scale) - d - 1; ++px) {
                const TColor32 p = Buffer.Pixel(px, py);
                // Only pure red pixels are counted as label pixels.
                if (RedComponent(p) > 0 && GreenComponent(p) == 0 && BlueComponent(p) == 0)
                    ++n;
            }
        return n;
    };
    EXPECT_EQ(numberPixels(5), 0);
    EXPECT_GT(numberPixels(12), 0);
}

}  // namespace
