/*
 * Ties a cell grid to an image view: SetView puts a paint layer and mouse handlers on the view,
 * and the view's state maps between view pixels, image pixels and cells. In region mode a drag
 * either draws a rubber band, which becomes a cell-snapped selection on release, or moves or
 * resizes the shown selection by an edge or a ratio-locked corner. FSelection holds the selection
 * in image pixels and FSelectionCells in cells. OnChange, OnSelectionSize and OnCellMove report
 * the changes, and painting runs through PaintGrid.
 */
#include "sources/pattern_editor/Design2DFrame.h"

#include <algorithm>
#include <cmath>

#include "controls/ImgView32Ex.h"
#include "controls/ImgViewState.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/text/OutlineText.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// The maps of a grid that has no view yet: scale 1, no offset.
const TImgViewState& IdentityState()
{
    static const TImgViewState s;
    return s;
}

int32_t Clamp(int32_t V, int32_t Lo, int32_t Hi) { return std::max(Lo, std::min(V, Hi)); }

// Floor division, so a point left of or above the grid never lands in cell 0.
int32_t CellOf(float ImagePos, int32_t CellSize) { return int32_t(std::floor(double(ImagePos) / CellSize)); }

// A rectangle from two corners in any order; Right and Bottom are the larger coordinates
// themselves.
TRect Normalized(TPoint A, TPoint B)
{
    return TRect{std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

// The grid's layer knows its grid, so a detach finds it by owner and never
// by an address the collection may have freed and handed out again.
class TDesignGridLayer : public TCustomLayer {
public:
    explicit TDesignGridLayer(const TDesign2DFrame* Owner) : FOwner(Owner) {}
    const TDesign2DFrame* FOwner;
};

}  // namespace

TDesign2DFrame::TDesign2DFrame() = default;

// Detaching removes this grid's layer and clears the view's mouse handlers, which call into this
// object.
TDesign2DFrame::~TDesign2DFrame() { SetView(nullptr); }

TCustomImgView32Ex* TDesign2DFrame::View() const { return FView.data(); }

const TImgViewState* TDesign2DFrame::State() const
{
    // A live view's state comes first, then FState, then the identity state.
    if (FView)
        return &FView->View();
    return FState ? FState : &IdentityState();
}

float TDesign2DFrame::ViewScale() const { return State()->Scale(); }

TFloatPoint TDesign2DFrame::ImageOrigin() const { return State()->BitmapToControl({0, 0}); }

// ------------------------------------------------------------------ set-up

void TDesign2DFrame::SetView(TCustomImgView32Ex* View)
{
    // Setting the same view again keeps its layer and only binds the mouse handlers again.
    if (View != FView.data()) {
        if (FView) {
            TLayerCollection& layers = FView->Layers();
            // Walks backward so a removal does not shift the indices still to be visited.
            for (int i = layers.Count() - 1; i >= 0; --i) {
                auto* mine = dynamic_cast<TDesignGridLayer*>(layers.Items(i));
                if (mine && mine->FOwner == this)
                    layers.Remove(mine);
            }
            // The old view's handlers are cleared because they call back into this grid.
            FView->OnMouseDown = nullptr;
            FView->OnMouseMove = nullptr;
            FView->OnMouseUp = nullptr;
        }
        // FLayer is dropped with the old view; the layer collection owns the layer.
        FLayer = nullptr;
        FView = View;
        if (View) {
            auto layer = std::make_unique<TDesignGridLayer>(this);
            layer->OnPaint = [this](TCustomLayer*, TBitmap32& Buffer) { PaintGrid(Buffer); };
            FLayer = View->Layers().Add(std::move(layer));
        }
    }
    // The handlers are set on every call, even for the same view, replacing whatever handlers it
    // had.
    if (View) {
        View->OnMouseDown = [this](QObject*, const TMouseInfo& M) { MouseDown(M); };
        View->OnMouseMove = [this](QObject*, const TMouseInfo& M) { MouseMove(M); };
        View->OnMouseUp = [this](QObject*, const TMouseInfo& M) { MouseUp(M); };
    }
}

void TDesign2DFrame::SetGridSize(int32_t Cols, int32_t Rows)
{
    // Negative counts become 0.
    FCols = std::max(Cols, 0);
    FRows = std::max(Rows, 0);
    if (FView) {
        auto side = [](int32_t Cells, int32_t Cell) {
            // Computed in 64 bits and clamped to INT32_MAX, so a huge grid cannot overflow the
            // image size.
            return int32_t(std::clamp<int64_t>(int64_t(Cells) * Cell, 0, INT32_MAX));
        };
        FView->SetImageSize(side(FCols, FCellWidth), side(FRows, FCellHeight));
    }
    // Reset to opaque black; painting refills only the cells in view from the frame picture.
    FCellBitmap.SetSize(FCols, FRows);
    FCellBitmap.Clear(0xFF000000);
}

void TDesign2DFrame::ClearBitmaps()
{
    FFrameBitmap.Clear(0xFF000000);
    FCellBitmap.Clear(0xFF000000);
}

int64_t TDesign2DFrame::ShowingBytes(const TLoadCost& Cost)
{
    // Decoded bytes plus two 32-bit bitmaps of the largest frame: 1000 decoded bytes and 100
    // pixels give 1000 + 2 * 4 * 100 = 1800.
    constexpr int64_t Bitmaps = 2, PictureBytesPerPixel = int64_t(sizeof(TColor32));
    return Cost.DecodedFrames + Bitmaps * PictureBytesPerPixel * Cost.LargestFramePixels;
}

void TDesign2DFrame::SetSelectionVisible(bool Value)
{
    // An unchanged value returns early, so OnChange fires only on a real change.
    if (Value == FSelectionVisible)
        return;
    FSelectionVisible = Value;
    if (OnChange)
        OnChange(this);
}

void TDesign2DFrame::ShowNormal()
{
    if (FView) {
        // With a number of layers other than one, it returns before setting FNormalPaint, so the
        // paint mode stays as it is.
        if (FView->Layers().Count() != 1)
            return;
        FView->Layers().Items(0)->OnPaint = [this](TCustomLayer*, TBitmap32& Buffer) { PaintGrid(Buffer); };
    }
    FNormalPaint = true;
}

void TDesign2DFrame::Repaint()
{
    ++FRepaintCount;
    if (FView)
        FView->Redraw();
}

TTextDatas& TDesign2DFrame::LampLabel(int32_t N)
{
    // Labels are 1-based and N below 1 counts as 1; each is laid out once, then reused from
    // FLabels.
    N = std::max(N, 1);
    if (size_t(N) > FLabels.size())
        FLabels.resize(size_t(N));
    auto& label = FLabels[size_t(N - 1)];
    if (!label) {
        if (!FGlyphs)
            FGlyphs = std::make_unique<TCharDataFactory>();
        label = std::make_unique<TTextDatas>();
        label->Layout(IntToStr(N), *FGlyphs, LabelSize);
    }
    return *label;
}

// --------------------------------------------------------------- geometry

TFloatRect TDesign2DFrame::GridInView() const
{
    return State()->BitmapToControlRect(
        TFloatRect{0, 0, float(FCols * FCellWidth), float(FRows * FCellHeight)});
}

TRect TDesign2DFrame::SelectionInView() const
{
    // The image-pixel selection corners mapped to view pixels.
    const TPoint a = State()->BitmapToControlPt({FSelection.Left, FSelection.Top});
    const TPoint b = State()->BitmapToControlPt({FSelection.Right, FSelection.Bottom});
    return TRect{a.X, a.Y, b.X, b.Y};
}

TRect TDesign2DFrame::BandRect() const { return Normalized(FDownPoint, FCurrentPoint); }

int32_t TDesign2DFrame::HitTest(const TRect& R, TPoint P)
{
    // A 6x6 box around each corner, from 3 pixels before it to 3 after, exclusive.
    auto inHandle = [&](int32_t X, int32_t Y) { return P.X >= X - 3 && P.X < X + 3 && P.Y >= Y - 3 && P.Y < Y + 3; };
    // Corners are tested before edges so a click near a corner grabs the corner; an edge then
    // matches within 3 pixels of its line, whatever the other coordinate.
    if (inHandle(R.Left, R.Top))
        return hcTopLeft;
    if (inHandle(R.Right, R.Top))
        return hcTopRight;
    if (inHandle(R.Right, R.Bottom))
        return hcBottomRight;
    if (inHandle(R.Left, R.Bottom))
        return hcBottomLeft;
    if (std::abs(P.X - R.Left) < 3)
        return hcLeft;
    if (std::abs(P.Y - R.Top) < 3)
        return hcTop;
    if (std::abs(P.X - R.Right) < 3)
        return hcRight;
    if (std::abs(P.Y - R.Bottom) < 3)
        return hcBottom;
    if (P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom)
        return hcInside;
    return hcNone;
}

Qt::CursorShape TDesign2DFrame::CursorShape() const
{
    switch (FHitCode) {
    case hcTopLeft:
    case hcBottomRight:
        return Qt::SizeFDiagCursor;
    case hcTopRight:
    case hcBottomLeft:
        return Qt::SizeBDiagCursor;
    case hcLeft:
    case hcRight:
        return Qt::SizeHorCursor;
    case hcTop:
    case hcBottom:
        return Qt::SizeVerCursor;
    case hcInside:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

void TDesign2DFrame::SetCursorShape()
{
    if (FView)
        FView->setCursor(CursorShape());
}

// ------------------------------------------------------------------ mouse

void TDesign2DFrame::FireCellMove(TPoint ViewPoint)
{
    // Nothing is computed without a listener.
    if (!OnCellMove)
        return;
    const TFloatPoint p = State()->ControlToBitmap({float(ViewPoint.X), float(ViewPoint.Y)});
    int32_t col = CellOf(p.X, FCellWidth), row = CellOf(p.Y, FCellHeight);
    // A point off the grid reports -1 for that axis.
    if (col < 0 || col >= FCols)
        col = -1;
    if (row < 0 || row >= FRows)
        row = -1;
    OnCellMove(col, row);
}

void TDesign2DFrame::MouseDown(const TMouseInfo& Mouse)
{
    // Clicks do nothing unless region mode is on.
    if (!FRegionMode)
        return;
    const TPoint p{Mouse.X, Mouse.Y};
    if (FSelectionVisible) {
        FHitCode = HitTest(SelectionInView(), p);
        // A click off the shown selection starts nothing; a new band starts only when no selection
        // is shown.
        if (FHitCode == hcNone)
            return;
        // A move keeps the image-pixel selection, while a resize keeps its view rectangle, since
        // resizing works in view pixels.
        FSavedRect = FHitCode == hcInside ? FSelection : SelectionInView();
        FDragStart = p;
        FDragging = true;
    } else {
        FCreating = true;
        FDownPoint = FCurrentPoint = p;
    }
}

void TDesign2DFrame::DragTo(TPoint P)
{
    const float scale = ViewScale();
    const int32_t dx = P.X - FDragStart.X, dy = P.Y - FDragStart.Y;
    if (FHitCode == hcInside) {
        // Moved in image pixels, so the size survives any zoom rounding.
        const int32_t w = FSavedRect.Width(), h = FSavedRect.Height();
        const int32_t gw = FCols * FCellWidth, gh = FRows * FCellHeight;
        // The mouse offset is divided by the scale: at scale 2, 10 view pixels move 5 image
        // pixels.
        int32_t l = FSavedRect.Left + int32_t(Round(dx / double(scale)));
        int32_t t = FSavedRect.Top + int32_t(Round(dy / double(scale)));
        // Clamped so the moved selection stays inside the grid.
        l = std::max(0, std::min(l, gw - w));
        t = std::max(0, std::min(t, gh - h));
        FSelection = TRect{l, t, l + w, t + h};
    } else {
        const TFloatRect gf = GridInView();
        const TRect g{int32_t(Round(gf.Left)), int32_t(Round(gf.Top)), int32_t(Round(gf.Right)),
                      int32_t(Round(gf.Bottom))};
        // Minimum side: one cell width in view pixels, at least 1.
        const int32_t m = std::max<int32_t>(1, int32_t(Round(double(FCellWidth) * scale)));
        TRect r = FSavedRect;
        switch (FHitCode) {
        case hcLeft:
            // Each edge moves alone, staying inside the grid and at least m from the opposite
            // edge.
            r.Left = Clamp(FSavedRect.Left + dx, g.Left, r.Right - m);
            break;
        case hcTop:
            r.Top = Clamp(FSavedRect.Top + dy, g.Top, r.Bottom - m);
            break;
        case hcRight:
            r.Right = Clamp(FSavedRect.Right + dx, r.Left + m, g.Right);
            break;
        case hcBottom:
            r.Bottom = Clamp(FSavedRect.Bottom + dy, r.Top + m, g.Bottom);
            break;
        default: {
            // A corner: anchored at the opposite one, keeping the saved
            // width-to-height ratio inside the box the mouse spans.
            const bool left = FHitCode == hcTopLeft || FHitCode == hcBottomLeft;
            const bool top = FHitCode == hcTopLeft || FHitCode == hcTopRight;
            const int32_t ax = left ? FSavedRect.Right : FSavedRect.Left;
            const int32_t ay = top ? FSavedRect.Bottom : FSavedRect.Top;
            const int32_t mx = left ? Clamp(P.X, g.Left, ax - m) : Clamp(P.X, ax + m, g.Right);
            const int32_t my = top ? Clamp(P.Y, g.Top, ay - m) : Clamp(P.Y, ay + m, g.Bottom);
            // Saved width-to-height ratio, or 1 when the height is zero.
            const double q = FSavedRect.Height() > 0 ? double(FSavedRect.Width()) / FSavedRect.Height() : 1.0;
            double hx = std::abs(mx - ax), vy = std::abs(my - ay);
            // The side that is too long for the ratio is shortened: q 2, hx 100, vy 30 gives 30 <=
            // 50, so hx becomes 60.
            if (vy <= hx / q)
                hx = vy * q;
            else
                vy = hx / q;
            const int32_t w = int32_t(Round(hx)), h = int32_t(Round(vy));
            r.Left = left ? ax - w : ax;
            r.Right = left ? ax : ax + w;
            r.Top = top ? ay - h : ay;
            r.Bottom = top ? ay : ay + h;
            break;
        }
        }
        // Back to image pixels; the snap to whole cells happens only on release, in EndDrag.
        const TFloatRect ir = State()->ControlToBitmapRect(
            TFloatRect{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)});
        FSelection = TRect{int32_t(Round(ir.Left)), int32_t(Round(ir.Top)), int32_t(Round(ir.Right)),
                           int32_t(Round(ir.Bottom))};
    }
    Repaint();
    // The size is reported in cells, rounded.
    if (OnSelectionSize)
        OnSelectionSize(int32_t(Round(FSelection.Width() / double(FCellWidth))),
                        int32_t(Round(FSelection.Height() / double(FCellHeight))));
}

void TDesign2DFrame::MouseMove(const TMouseInfo& Mouse)
{
    const TPoint p{Mouse.X, Mouse.Y};
    if (FDragging) {
        DragTo(p);
        return;
    }
    if (FCreating) {
        FCurrentPoint = p;
        Repaint();
        // The size the selection will have when the button is let go here.
        if (OnSelectionSize) {
            // While the band is being drawn, its cell size is reported on every move.
            const TRect c = BandCells();
            OnSelectionSize(c.Width(), c.Height());
        }
    } else if (FSelectionVisible) {
        FHitCode = HitTest(SelectionInView(), p);
        SetCursorShape();
    }
    FireCellMove(p);
    // Any move without Ctrl switches from the blended view back to normal painting.
    if (!FNormalPaint && !(Mouse.Shift & Qt::ControlModifier)) {
        ShowNormal();
        Repaint();
    }
}

TRect TDesign2DFrame::ClipCells(TRect C) const
{
    // Clamped to cell edges, so FCols and FRows are valid as Right and Bottom.
    C.Left = Clamp(C.Left, 0, FCols);
    C.Right = Clamp(C.Right, 0, FCols);
    C.Top = Clamp(C.Top, 0, FRows);
    C.Bottom = Clamp(C.Bottom, 0, FRows);
    return C;
}

TRect TDesign2DFrame::BandCells() const
{
    // The down point's own cell, and the cell edge nearest the band's end, so
    // the last cell counts once the mouse passed its middle.
    const TFloatPoint a = State()->ControlToBitmap({float(FDownPoint.X), float(FDownPoint.Y)});
    const TFloatPoint b = State()->ControlToBitmap({float(FCurrentPoint.X), float(FCurrentPoint.Y)});
    const TPoint down{CellOf(a.X, FCellWidth), CellOf(a.Y, FCellHeight)};
    // Example: cell width 10 with the band ending at image x 26 rounds to edge 3, so with the down
    // point in cell 0 the band covers three cells; x 24 gives two.
    const TPoint last{int32_t(Round(b.X / double(FCellWidth))), int32_t(Round(b.Y / double(FCellHeight)))};
    return ClipCells(Normalized(down, last));
}

void TDesign2DFrame::EndCreate()
{
    FCreating = false;
    const TRect c = BandCells();
    FSelectionCells = c;
    // Cells back to image pixels.
    FSelection = TRect{c.Left * FCellWidth, c.Top * FCellHeight, c.Right * FCellWidth, c.Bottom * FCellHeight};
    // A band with no cells still leaves a 1-pixel selection to show, while FSelectionCells keeps
    // its zero size.
    if (FSelection.Width() == 0)
        FSelection.Right = FSelection.Left + 1;
    if (FSelection.Height() == 0)
        FSelection.Bottom = FSelection.Top + 1;
    // OnChange fires here, and again from SetSelectionVisible if the selection was hidden.
    if (OnChange)
        OnChange(this);
    SetSelectionVisible(true);
    Repaint();
}

void TDesign2DFrame::EndDrag()
{
    FDragging = false;
    // Every side is rounded to its nearest cell edge.
    TRect c = ClipCells({int32_t(Round(FSelection.Left / double(FCellWidth))),
                         int32_t(Round(FSelection.Top / double(FCellHeight))),
                         int32_t(Round(FSelection.Right / double(FCellWidth))),
                         int32_t(Round(FSelection.Bottom / double(FCellHeight)))});
    // A ratio-locked corner can leave one side under half a cell; the
    // selection still covers at least one cell on each axis.
    if (c.Right <= c.Left) {
        // A collapsed axis grows to one cell, kept inside the grid: Left at FCols gives Left FCols
        // - 1 and Right FCols.
        c.Right = std::min(c.Left + 1, FCols);
        c.Left = std::max(c.Right - 1, 0);
    }
    if (c.Bottom <= c.Top) {
        c.Bottom = std::min(c.Top + 1, FRows);
        c.Top = std::max(c.Bottom - 1, 0);
    }
    FSelectionCells = c;
    FSelection = TRect{c.Left * FCellWidth, c.Top * FCellHeight, c.Right * FCellWidth, c.Bottom * FCellHeight};
    if (OnChange)
        OnChange(this);
    Repaint();
}

void TDesign2DFrame::MouseUp(const TMouseInfo& Mouse)
{
    // Release ends whichever gesture was started; after a band it also reports the cell under the
    // release point.
    if (FCreating) {
        EndCreate();
        FireCellMove({Mouse.X, Mouse.Y});
    } else if (FDragging) {
        EndDrag();
    }
}

}  // namespace glimora
