/*
 * Drives a real TLineFrame through QTest mouse and key events, checking that right-click runs,
 * drag fills and the scale frame reach the point editor through the image view rather than through
 * direct calls. SetUp shows the frame, gives the layout 12 x 8 cells, and sets a view scale of 3
 * and centring. At converts a cell to widget coordinates, and Cells flattens every port's points
 * in port order, so indices follow the order of placement across ports.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ScriptedPrompts.h"
#include "controls/ImgView32Ex.h"
#include "layout/editor/Line.h"
#include "layout/editor/LinePoints.h"

using namespace glimora;

namespace {

class TPointFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Frame = std::make_unique<TLineFrame>();
        Frame->resize(900, 600);
        Frame->show();
        // Pending show and resize events are handled here, before the editor is looked up and the
        // view is scaled.
        QApplication::processEvents();
        Editor = &PointEditorOf(*Frame);
        Frame->Model().SetLayoutSize(12, 8, true);
        Frame->ImgView->SetScale(3.0f);
        Frame->ImgView->CenterView();
        // A second pass lets the new scale and centring take effect before any coordinates are
        // computed with At.
        QApplication::processEvents();
    }
    QPoint At(int32_t CellX, int32_t CellY)
    {
        // A cell's grid node sits at image pixel (c + 1) × 10, so cell 3 lies at 40. It is mapped
        // through the view's scale and offset and rounded, because QTest takes whole-pixel points.
        const TFloatPoint c = Frame->ImgView->BitmapToControl(TFloatPoint{float((CellX + 1) * 10), float((CellY + 1) * 10)});
        return QPoint(int(std::lround(c.X)), int(std::lround(c.Y)));
    }
    std::vector<std::pair<int32_t, int32_t>> Cells()
    {
        std::vector<std::pair<int32_t, int32_t>> c;
        for (TCom* port : Frame->Model().FModel->Coms())
            for (int i = 0; i < port->Count(); ++i)
                c.emplace_back(port->Lamps(i)->FCellX, port->Lamps(i)->FCellY);
        return c;
    }

    TScriptedPrompts Prompts;
    std::unique_ptr<TLineFrame> Frame;
    TLinePoints* Editor = nullptr;
};

}  // namespace

TEST_F(TPointFormTest, RightClickFillAndScaleThroughTheView)
{
    TImgView32Ex* view = Frame->ImgView;
    // The frame's point editor must stay the same object between SetUp and the test.
    EXPECT_EQ(&PointEditorOf(*Frame), Editor);
    Frame->Model().SetEditMode(0);
    QTest::mouseClick(view, Qt::RightButton, {}, At(0, 0));
    QTest::mouseClick(view, Qt::RightButton, {}, At(3, 0));
    EXPECT_EQ(Cells(), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));

    // A 2 x 2 fill dragged from (5, 2) to (6, 3).
    QTest::mousePress(view, Qt::LeftButton, {}, At(5, 2));
    QTest::mouseMove(view, At(6, 3));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(6, 3));
    EXPECT_EQ(Cells().size(), 8u);
    EXPECT_EQ(Cells()[4], (std::pair<int32_t, int32_t>{5, 2}));
    EXPECT_EQ(Cells()[7], (std::pair<int32_t, int32_t>{5, 3}));

    // "S" shows the frame around the selection; its right edge dragged one
    // cell further and Enter stretches the block.
    Frame->Model().SetEditMode(1);
    Editor->actAllExecute();
    QTest::keyClick(view, Qt::Key_S);
    ASSERT_EQ(Editor->FScaling, 1);
    // The selection spans cells 0 to 6 across and rows 0 to 3, so this point lies on the frame's
    // right edge, halfway down.
    const QPoint edge = At(6, 0) + QPoint(0, (At(6, 3).y() - At(6, 0).y()) / 2);
    QTest::mousePress(view, Qt::LeftButton, {}, edge);
    // The edge moves six cell steps, from cell 6 to cell 12, which doubles the width measured from
    // cell 0.
    QTest::mouseMove(view, edge + (At(7, 0) - At(6, 0)) * 6);
    QTest::mouseRelease(view, Qt::LeftButton, {}, edge + (At(7, 0) - At(6, 0)) * 6);
    // A screenshot is saved only when the environment variable is set; the test results do not
    // depend on it.
    if (const char* dir = std::getenv("GLIMORA_SCREENSHOT_DIR"))
        Frame->grab().save(QString::fromUtf8(dir) + "/point_scaling.png");
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(Editor->FScaling, 0);
    // Width 6 to 12: x doubles.
    EXPECT_EQ(Cells()[3], (std::pair<int32_t, int32_t>{6, 0}));
    // Index 3 is the run's (3, 0), now (6, 0), and index 5 is the fill's (6, 2), now (12, 2).
    EXPECT_EQ(Cells()[5], (std::pair<int32_t, int32_t>{12, 2}));
}
