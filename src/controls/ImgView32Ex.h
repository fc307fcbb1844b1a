// The zoomable, pannable image view. It scales nothing itself: its owner and
// its layers paint into a control-sized buffer through the view's maps, and
// the buffer is shown 1:1.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "controls/ControlTypes.h"
#include "controls/ImgViewState.h"
#include "platform/Bitmap32.h"

namespace glimora {

class TLayerCollection;

// A layer other parts of the program put into a view: it paints itself onto
// the view's buffer. The base layer only calls its paint handler.
class TCustomLayer {
public:
    virtual ~TCustomLayer() = default;
    std::function<void(TCustomLayer* Sender, TBitmap32& Buffer)> OnPaint;
    TLayerCollection* LayerCollection() const { return FCollection; }
    // The layer's own drawing, then its paint handler.
    void PaintLayer(TBitmap32& Buffer);

protected:
    virtual void Paint(TBitmap32&) {}

private:
    friend class TLayerCollection;
    TLayerCollection* FCollection = nullptr;
};

// The view's layers, painted from index 0 upward. Layers that map their own
// coordinates ask the collection for the view's zoom and pan.
class TLayerCollection {
public:
    int Count() const { return int(FItems.size()); }
    TCustomLayer* Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    TCustomLayer* Add(std::unique_ptr<TCustomLayer> Layer);
    // Frees Layer when it is in the collection; a layer already gone (the
    // collection was cleared meanwhile) is not touched.
    void Remove(const TCustomLayer* Layer);
    void Clear() { FItems.clear(); }

    std::function<void(float& ScaleX, float& ScaleY)> OnGetViewportScale;
    std::function<void(float& ShiftX, float& ShiftY)> OnGetViewportShift;
    void GetViewportScale(float& ScaleX, float& ScaleY) const;
    void GetViewportShift(float& ShiftX, float& ShiftY) const;

private:
    std::vector<std::unique_ptr<TCustomLayer>> FItems;
};

class TCustomImgView32Ex : public QWidget {
    Q_OBJECT
public:
    explicit TCustomImgView32Ex(QWidget* Parent = nullptr);
    ~TCustomImgView32Ex() override;

    // The zoom and pan figures; forms read them, the view changes them.
    const TImgViewState& View() const { return FState; }
    float Scale() const { return FState.Scale(); }
    float MinScale() const { return FState.MinScale(); }
    float MaxScale() const { return FState.MaxScale(); }
    TBitmap32& Buffer() { return FBuffer; }
    TLayerCollection& Layers() { return FLayers; }

    TFloatPoint BitmapToControl(TFloatPoint P) const { return FState.BitmapToControl(P); }
    TPoint BitmapToControlPt(TPoint P) const { return FState.BitmapToControlPt(P); }
    TFloatRect BitmapToControlRect(const TFloatRect& R) const { return FState.BitmapToControlRect(R); }
    TFloatPoint ControlToBitmap(TFloatPoint P) const { return FState.ControlToBitmap(P); }
    TPoint ControlToBitmapPt(TPoint P) const { return FState.ControlToBitmapPt(P); }
    TFloatRect ControlToBitmapRect(const TFloatRect& R) const { return FState.ControlToBitmapRect(R); }

    void SetImageSize(int32_t Width, int32_t Height) { FState.SetImageSize(Width, Height); }
    void CenterView()
    {
        SyncSize();
        FState.CenterView();
    }
    void CenterOn(TFloatPoint P)
    {
        SyncSize();
        FState.CenterOn(P);
    }
    void UpdateOffset() { FState.UpdateOffset(); }
    void SetScale(float Value) { FState.SetScale(Value); }
    void SetMaxScale(float Value) { FState.SetMaxScale(Value); }

    void ZoomAt(TPoint P, bool ZoomIn);
    void ZoomIn();
    void ZoomOut();
    void ZoomToFit();
    // False (and nothing changes) when Area is empty.
    bool ZoomToArea(const TFloatRect& Area);
    // TImgViewState::ShowAt at the control's present size, then a repaint.
    void ShowAt(float Scale, float OffsetX, float OffsetY)
    {
        SyncSize();
        FState.ShowAt(Scale, OffsetX, OffsetY);
        Paint();
    }
    // Renders now, or at the next tick while TimeOut > 0.
    void Redraw() { Paint(); }
    void PaintNow() { PaintBuffer(); }
    void PaintBuffer();
    // How many times the buffer was rendered: repaint requests between two
    // ticks of the deferred repaint cost one render.
    int RenderCount() const { return FRenderCount; }

    bool DragModed() const { return FDragModed; }
    void SetDragModed(bool Value);
    int space() const { return FState.space; }
    void Setspace(int Value) { FState.space = Value; }
    bool ResetCentered = true;
    TColor32 BufferColor = 0xFF000000;
    bool AutoFocused = true;
    bool Entered = false;
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int Value);
    bool PaintPending() const { return FPaintPending; }
    bool Panning() const { return FPanning; }

    TControlEvent OnBufferPaint;
    TControlKeyEvent OnKeyDown;
    std::function<void(QObject* Sender, QString& Text)> OnKeyPress;
    TControlKeyEvent OnKeyUp;
    TControlMouseEvent OnMouseDown;
    TControlMouseEvent OnMouseMove;
    TControlMouseEvent OnMouseUp;
    TControlEvent OnResize;
    TControlEvent OnMouseLeave;

protected:
    // The view's own paint request: deferred while TimeOut > 0.
    void Paint();

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseDoubleClickEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void wheelEvent(QWheelEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
    void keyReleaseEvent(QKeyEvent* E) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* E) override;

private:
    // The control's size, also before its first resize event arrives.
    void SyncSize()
    {
        FState.ControlWidth = width();
        FState.ControlHeight = height();
    }
    void Render();
    void EndPan();

    TImgViewState FState;
    TBitmap32 FBuffer;
    TLayerCollection FLayers;
    QPoint FPanAnchor;
    float FPanCentreX = 0;
    float FPanCentreY = 0;
    bool FPanning = false;
    QCursor FSavedCursor;
    bool FDragModed = false;
    int FTimeOut = 0;
    std::unique_ptr<QTimer> FTimer;
    bool FPaintPending = false;
    // The buffer holds a render the window has not shown yet.
    bool FFresh = false;
    int FRenderCount = 0;
};

class TImgView32Ex : public TCustomImgView32Ex {
    Q_OBJECT
public:
    using TCustomImgView32Ex::TCustomImgView32Ex;
};

}  // namespace glimora
