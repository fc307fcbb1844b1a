/*
 * Tests that a TDesign2DFrame attached to a TImgView32Ex becomes that view's paint layer, turns
 * mouse drags into a cell selection and lets go of views it leaves or that die first. The fixture
 * makes a 200x150 view and a 6x4 grid whose bitmap is solid (10, 200, 30), then sets the view to
 * scale 4 and centres it. The expected image size is 30x20, which is 5 view-bitmap pixels per
 * cell. At turns cell positions into control pixels on that basis. Mouse events go through
 * QApplication::sendEvent, so the handlers have run before each assertion.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "controls/ImgView32Ex.h"
#include "sources/pattern_editor/Design2DFrame.h"

using namespace glimora;

namespace {

// Button is the button that changed and Buttons is the set held after the event. The event carries
// both local and global positions, because a handler may read either.
void SendMouse(QWidget* W, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons)
{
    QMouseEvent e(Type, QPointF(Pos), W->mapToGlobal(QPointF(Pos)), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

class DesignGridView : public ::testing::Test {
protected:
    void SetUp() override
    {
        View = std::make_unique<TImgView32Ex>();
        View->resize(200, 150);
        View->show();
        Grid.SetView(View.get());
        Grid.SetGridSize(6, 4);
        Grid.FFrameBitmap.SetSize(6, 4);
        Grid.FFrameBitmap.Clear(Color32(10, 200, 30));
        View->SetScale(4);
        View->CenterView();
    }
    // View pixel of a position given in cells.
    QPoint At(double C, double R) const
    {
        // Five bitmap pixels per cell gives cell (1.2, 1.2) the bitmap point (6, 6). The
        // conversion assumes the 30x20 image checked below.
        TFloatPoint p = View->BitmapToControl({float(C * 5), float(R * 5)});
        // The cast truncates toward zero. Fractional cell positions such as 3.8 still land inside
        // the intended cell.
        return {int(p.X), int(p.Y)};
    }

    std::unique_ptr<TImgView32Ex> View;
    TDesign2DFrame Grid;
};

TEST_F(DesignGridView, PaintsAsTheViewsLayerAndTakesItsMouse)
{
    ASSERT_EQ(View->Layers().Count(), 1);
    EXPECT_EQ(View->View().ImageWidth, 30);
    EXPECT_EQ(View->View().ImageHeight, 20);
    View->PaintNow();
    // Cell (2.5, 1.5) is bitmap point (12.5, 7.5), well inside the bitmap, so it must show the
    // frame bitmap's colour.
    const QPoint centre = At(2.5, 1.5);
    EXPECT_EQ(View->Buffer().Pixel(centre.x(), centre.y()), Color32(10, 200, 30));

    Grid.FRegionMode = true;
    int changes = 0;
    Grid.OnChange = [&](TObject*) { ++changes; };
    // In region mode a left drag from cell (1.2, 1.2) to (3.8, 2.8) covers cells (1,1) to (3,2).
    // The expected rectangle {1, 1, 4, 3} reaches one past the far cell.
    SendMouse(View.get(), QEvent::MouseButtonPress, At(1.2, 1.2), Qt::LeftButton, Qt::LeftButton);
    SendMouse(View.get(), QEvent::MouseMove, At(3.8, 2.8), Qt::NoButton, Qt::LeftButton);
    SendMouse(View.get(), QEvent::MouseButtonRelease, At(3.8, 2.8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Grid.FSelectionCells, (TRect{1, 1, 4, 3}));
    EXPECT_EQ(changes, 2);

    // Point (4, 3) is the selection's bottom-right corner, so hovering there gives the diagonal
    // resize cursor. An inner point gives the move cursor.
    SendMouse(View.get(), QEvent::MouseMove, At(4, 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View->cursor().shape(), Qt::SizeFDiagCursor);
    SendMouse(View.get(), QEvent::MouseMove, At(2.5, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View->cursor().shape(), Qt::SizeAllCursor);
}

TEST_F(DesignGridView, MovesBetweenViewsAndSurvivesTheirClearing)
{
    TImgView32Ex other;
    other.resize(100, 100);
    other.show();
    // Moving the grid to another view must take its layer and mouse handlers off the first view.
    Grid.SetView(&other);
    EXPECT_EQ(View->Layers().Count(), 0);
    EXPECT_FALSE(View->OnMouseDown);
    EXPECT_EQ(other.Layers().Count(), 1);
    EXPECT_TRUE(other.OnMouseMove);

    // The owner empties the view's layers itself and adds one of its own:
    // detaching leaves that one alone.
    other.Layers().Clear();
    other.Layers().Add(std::make_unique<TCustomLayer>());
    // Detaching removes nothing it did not add. The foreign layer survives, so the count stays 1.
    Grid.SetView(nullptr);
    EXPECT_EQ(other.Layers().Count(), 1);
    other.Layers().Clear();
    // Reattaching to an emptied view adds the grid's layer again.
    Grid.SetView(&other);
    EXPECT_EQ(other.Layers().Count(), 1);

    // The overlay ends only where the grid is the view's one layer.
    other.Layers().Add(std::make_unique<TCustomLayer>());
    // With two layers present, ShowNormal must leave the overlay flag alone.
    Grid.FNormalPaint = false;
    Grid.ShowNormal();
    EXPECT_FALSE(Grid.FNormalPaint);
    other.Layers().Clear();
    other.Layers().Add(std::make_unique<TCustomLayer>());
    // With a single layer, ShowNormal sets the flag. That layer then needs a paint handler that
    // draws the frame bitmap, checked at bitmap point (2, 2).
    Grid.ShowNormal();
    EXPECT_TRUE(Grid.FNormalPaint);
    ASSERT_TRUE(other.Layers().Items(0)->OnPaint);
    other.PaintNow();
    const TPoint cell = other.BitmapToControlPt({2, 2});
    EXPECT_EQ(other.Buffer().Pixel(cell.X, cell.Y), Color32(10, 200, 30));
}

TEST_F(DesignGridView, AViewDestroyedFirstIsLetGo)
{
    // Destroying the view first must clear Grid.View(). The later Repaint, SetGridSize and
    // SetView(nullptr) must then run without touching the dead view.
    View.reset();
    EXPECT_EQ(Grid.View(), nullptr);
    Grid.Repaint();
    Grid.SetGridSize(3, 3);
    Grid.SetView(nullptr);
}

}  // namespace
