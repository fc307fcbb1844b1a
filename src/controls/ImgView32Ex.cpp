/*
 * Implements the image view's layer list and its widget behaviour: zoom, pan, deferred repaint and
 * passing input on to the owner's handlers. Zoom and pan figures live in FState. Each zoom call
 * first copies the control size into FState, changes the figures, then asks for a repaint through
 * Paint. Paint either renders at once or, while TimeOut is positive, sets a pending flag that the
 * next timer tick turns into a single render. A render clears the buffer, runs OnBufferPaint, then
 * paints the layers from index 0 upward, and FFresh tells paintEvent that the buffer already holds
 * that render.
 */
#include "controls/ImgView32Ex.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "controls/CursorSets.h"
#include "platform/Bitmap32Qt.h"

namespace glimora {

void TCustomLayer::PaintLayer(TBitmap32& Buffer)
{
    // The layer's own drawing goes first, so the handler draws over it.
    Paint(Buffer);
    if (OnPaint)
        OnPaint(this, Buffer);
}

TCustomLayer* TLayerCollection::Add(std::unique_ptr<TCustomLayer> Layer)
{
    // The back-pointer lets a layer ask its collection for the view's scale and shift.
    Layer->FCollection = this;
    FItems.push_back(std::move(Layer));
    return FItems.back().get();
}

void TLayerCollection::Remove(const TCustomLayer* Layer)
{
    // A linear search by address; a pointer that is not found leaves the collection unchanged, and
    // erasing the unique_ptr frees the layer.
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->get() == Layer) {
            FItems.erase(it);
            return;
        }
}

void TLayerCollection::GetViewportScale(float& ScaleX, float& ScaleY) const
{
    // Without a handler the map is the identity: scale 1, shift 0.
    ScaleX = ScaleY = 1;
    if (OnGetViewportScale)
        OnGetViewportScale(ScaleX, ScaleY);
}

void TLayerCollection::GetViewportShift(float& ShiftX, float& ShiftY) const
{
    ShiftX = ShiftY = 0;
    if (OnGetViewportShift)
        OnGetViewportShift(ShiftX, ShiftY);
}

TCustomImgView32Ex::TCustomImgView32Ex(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The figures are read from FState at call time, so layers see the zoom and pan current when
    // they paint.
    FLayers.OnGetViewportScale = [this](float& sx, float& sy) { sx = sy = FState.Scale(); };
    FLayers.OnGetViewportShift = [this](float& sx, float& sy) {
        sx = FState.OffsetHorz;
        sy = FState.OffsetVert;
    };
}

// Frees the timer before the rest of the view is torn down.
TCustomImgView32Ex::~TCustomImgView32Ex() { SetTimeOut(0); }

void TCustomImgView32Ex::ZoomAt(TPoint P, bool ZoomIn)
{
    SyncSize();
    FState.ZoomStep(P, ZoomIn ? 1.1L : 0.9L);
    Paint();
}

void TCustomImgView32Ex::ZoomIn() { ZoomAt({width() / 2, height() / 2}, true); }

void TCustomImgView32Ex::ZoomOut() { ZoomAt({width() / 2, height() / 2}, false); }

void TCustomImgView32Ex::ZoomToFit()
{
    SyncSize();
    if (FState.ZoomToFit())
        Paint();
}

bool TCustomImgView32Ex::ZoomToArea(const TFloatRect& Area)
{
    SyncSize();
    if (!FState.ZoomToArea(Area))
        return false;
    Paint();
    return true;
}

void TCustomImgView32Ex::SetDragModed(bool Value)
{
    if (Assign(FDragModed, Value))
        setCursor(ProgramCursor(Value ? 206 : 202));
}

void TCustomImgView32Ex::SetTimeOut(int Value)
{
    // An unchanged interval returns early and does not restart the timer.
    if (Value == FTimeOut)
        return;
    FTimeOut = Value;
    if (Value != 0) {
        // The timer is made once and reused; a tick renders only if Paint was called since the
        // last one, so many requests between ticks cost one render.
        if (!FTimer) {
            FTimer = std::make_unique<QTimer>();
            QObject::connect(FTimer.get(), &QTimer::timeout, this, [this] {
                if (FPaintPending) {
                    PaintBuffer();
                    FPaintPending = false;
                }
            });
        }
        FTimer->stop();
        FTimer->setInterval(Value);
        FTimer->start();
    } else {
        FTimer.reset();
    }
}

void TCustomImgView32Ex::Paint()
{
    if (FTimeOut > 0)
        FPaintPending = true;
    else
        PaintBuffer();
}

void TCustomImgView32Ex::Render()
{
    // Each render starts from a cleared buffer, so the owner and every layer redraw everything.
    FBuffer.Clear(BufferColor);
    if (OnBufferPaint)
        OnBufferPaint(this);
    for (int i = 0; i < FLayers.Count(); ++i)
        FLayers.Items(i)->PaintLayer(FBuffer);
    ++FRenderCount;
}

void TCustomImgView32Ex::PaintBuffer()
{
    Render();
    // The paint event that update triggers then shows this render instead of rendering again.
    FFresh = true;
    update();
}

void TCustomImgView32Ex::paintEvent(QPaintEvent*)
{
    // An expose while repaints are deferred shows the last render and asks
    // for a new one at the next tick; showing a render just made asks nothing.
    if (!FFresh) {
        if (FTimeOut > 0)
            FPaintPending = true;
        else
            Render();
    }
    // Cleared after every paint, so a later expose with no PaintBuffer before it renders or
    // defers.
    FFresh = false;
    QPainter p(this);
    // Before the first resize the buffer is empty and nothing is drawn.
    if (!FBuffer.Empty())
        p.drawImage(0, 0, AsQImage(FBuffer));
}

void TCustomImgView32Ex::resizeEvent(QResizeEvent*)
{
    // The buffer is shown 1:1, so it must match the control; its old content is stale, hence
    // FFresh is cleared.
    FBuffer.SetSize(width(), height());
    SyncSize();
    FFresh = false;
    if (ResetCentered)
        FState.CenterView();
    if (OnResize)
        OnResize(this);
}

void TCustomImgView32Ex::mousePressEvent(QMouseEvent* E)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // The middle button always pans and the left one only in drag mode; a press that starts a pan
    // never reaches OnMouseDown.
    if (E->button() == Qt::MiddleButton || (E->button() == Qt::LeftButton && FDragModed)) {
        FPanAnchor = E->position().toPoint();
        // Each move sets the centre to this start plus the total mouse offset in pixels: centre
        // (50,50), press at (100,100), move to (130,90) gives (80,40).
        FPanCentreX = FState.CentreX;
        FPanCentreY = FState.CentreY;
        FPanning = true;
        FSavedCursor = cursor();
        setCursor(ProgramCursor(206));
        return;
    }
    if (OnMouseDown)
        OnMouseDown(this, MouseInfo(E));
}

void TCustomImgView32Ex::mouseDoubleClickEvent(QMouseEvent* E)
{
    if (E->button() == Qt::MiddleButton) {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        FState.CenterView();
        Paint();
        return;
    }
    // Other buttons' double clicks act as a second press.
    mousePressEvent(E);
}

void TCustomImgView32Ex::EndPan()
{
    FPanning = false;
    setCursor(FSavedCursor);
}

void TCustomImgView32Ex::mouseMoveEvent(QMouseEvent* E)
{
    if (FPanning) {
        QPoint d = E->position().toPoint() - FPanAnchor;
        FState.CentreX = float((long double)FPanCentreX + d.x());
        FState.CentreY = float((long double)FPanCentreY + d.y());
        FState.UpdateOffset();
        Paint();
        // Outside drag mode, a move without the middle button held ends the pan, catching a
        // release the view did not see.
        if (!FDragModed && !(E->buttons() & Qt::MiddleButton))
            EndPan();
    }
    if (OnMouseMove)
        OnMouseMove(this, MouseInfo(E));
}

void TCustomImgView32Ex::mouseReleaseEvent(QMouseEvent* E)
{
    if (FPanning)
        EndPan();
    // Cleared even when EndPan did not run.
    FPanning = false;
    if (OnMouseUp)
        OnMouseUp(this, MouseInfo(E));
}

void TCustomImgView32Ex::wheelEvent(QWheelEvent* E)
{
    QPoint p = E->position().toPoint();
    if (FState.WheelZoom({p.x(), p.y()}, E->angleDelta().y() > 0, FPanning))
        Paint();
    // Left unhandled, as the parent may scroll too.
    E->ignore();
}

void TCustomImgView32Ex::keyPressEvent(QKeyEvent* E)
{
    int key = E->key();
    if (OnKeyDown)
        OnKeyDown(this, key, E->modifiers());
    // OnKeyPress fires only for keys that produce text.
    if (key != 0 && OnKeyPress && !E->text().isEmpty()) {
        QString text = E->text();
        OnKeyPress(this, text);
    }
}

void TCustomImgView32Ex::keyReleaseEvent(QKeyEvent* E)
{
    int key = E->key();
    if (OnKeyUp)
        OnKeyUp(this, key, E->modifiers());
}

void TCustomImgView32Ex::leaveEvent(QEvent*)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

bool TCustomImgView32Ex::event(QEvent* E)
{
    // Arrow keys reach the key handlers instead of moving the focus.
    if (E->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(E);
        switch (ke->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            keyPressEvent(ke);
            return true;
        default: break;
        }
    }
    return QWidget::event(E);
}

}  // namespace glimora
