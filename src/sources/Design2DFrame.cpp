/*
 * Keeps the grid size, the view and the selection and normal-paint flags that the setters hand it.
 * Painting, mouse handling and clearing do nothing, and the geometry queries return empty
 * rectangles.
 */
#include "sources/Design2DFrame.h"

#include "controls/ImgView32Ex.h"
#include "drawing/OutlineText.h"

namespace glimora {

TDesign2DFrame::TDesign2DFrame() = default;

TDesign2DFrame::~TDesign2DFrame() { SetView(nullptr); }

void TDesign2DFrame::SetView(TCustomImgView32Ex* View) { FView = View; }
void TDesign2DFrame::SetGridSize(int32_t Cols, int32_t Rows)
{
    FCols = Cols;
    FRows = Rows;
}
void TDesign2DFrame::ClearBitmaps() {}
void TDesign2DFrame::SetSelectionVisible(bool Value) { FSelectionVisible = Value; }
void TDesign2DFrame::ShowNormal() { FNormalPaint = true; }
void TDesign2DFrame::Repaint() {}
void TDesign2DFrame::MouseDown(const TMouseInfo&) {}
void TDesign2DFrame::MouseMove(const TMouseInfo&) {}
void TDesign2DFrame::MouseUp(const TMouseInfo&) {}
void TDesign2DFrame::PaintGrid(TBitmap32&) {}
// Every hit test answers hcNone, so no part of the frame is ever hit.
int32_t TDesign2DFrame::HitTest(const TRect&, TPoint) { return hcNone; }
TRect TDesign2DFrame::BandRect() const { return {}; }
Qt::CursorShape TDesign2DFrame::CursorShape() const { return Qt::ArrowCursor; }
TRect TDesign2DFrame::SelectionInView() const { return {}; }
TFloatRect TDesign2DFrame::GridInView() const { return {}; }
// Ignores the index: the first call adds one label, and every call returns that same first label.
TTextDatas& TDesign2DFrame::LampLabel(int32_t)
{
    if (FLabels.empty())
        FLabels.push_back(std::make_unique<TTextDatas>());
    return *FLabels.front();
}

}  // namespace glimora
