// Hands the layout editor view's mouse and keys to the point editor and
// draws what its gestures show over the layout: the selection rectangle,
// the scaling frame and the block that follows the mouse.
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <cmath>

#include "controls/ImgView32Ex.h"
#include "layout/editor/Line.h"
#include "layout/editor/LinePoints.h"
#include "platform/Bitmap32Draw.h"

namespace glimora {

namespace {

// Return and Enter both map to Enter. Every other key becomes Other, which the key-down handler
// drops.
TPointKey KeyOf(int Key)
{
    switch (Key) {
    case Qt::Key_V: return TPointKey::V;
    case Qt::Key_H: return TPointKey::H;
    case Qt::Key_S: return TPointKey::S;
    case Qt::Key_Space: return TPointKey::Space;
    case Qt::Key_Return:
    case Qt::Key_Enter: return TPointKey::Enter;
    case Qt::Key_Escape: return TPointKey::Escape;
    case Qt::Key_Delete: return TPointKey::Delete;
    case Qt::Key_Shift: return TPointKey::Shift;
    case Qt::Key_Alt: return TPointKey::Alt;
    default: return TPointKey::Other;
    }
}

TLineShift ShiftOf(const TMouseInfo& Mouse, bool Double)
{
    TLineShift s;
    // Left is true for a left-button event, or for a move with the left button held. Right is true
    // only for the button that changed, so moves never report it.
    s.Left = Mouse.Button == Qt::LeftButton || (Mouse.Button == Qt::NoButton && (Mouse.Buttons & Qt::LeftButton));
    s.Right = Mouse.Button == Qt::RightButton;
    s.Double = Double;
    s.Ctrl = Mouse.Shift.testFlag(Qt::ControlModifier);
    s.ShiftKey = Mouse.Shift.testFlag(Qt::ShiftModifier);
    s.Alt = Mouse.Shift.testFlag(Qt::AltModifier);
    return s;
}

// Keyboard events carry only modifiers; every mouse flag stays false.
TLineShift ShiftOf(Qt::KeyboardModifiers Mods)
{
    TLineShift s;
    s.Ctrl = Mods.testFlag(Qt::ControlModifier);
    s.ShiftKey = Mods.testFlag(Qt::ShiftModifier);
    s.Alt = Mods.testFlag(Qt::AltModifier);
    return s;
}

// Draws the four sides of the A-B box, in control coordinates.
void FrameS(TBitmap32& Buffer, TPoint A, TPoint B, TColor32 C)
{
    LineTS(Buffer, A.X, A.Y, B.X, A.Y, C);
    LineTS(Buffer, B.X, A.Y, B.X, B.Y, C);
    LineTS(Buffer, B.X, B.Y, A.X, B.Y, C);
    LineTS(Buffer, A.X, B.Y, A.X, A.Y, C);
}

// A QObject child of the frame named "PointEditor", which is how PointEditorOf finds it. It owns
// the point editor and wires the view's mouse and key callbacks and a paint layer to it. Qt
// deletes it with the frame.
class TPointEditAdapter : public QObject {
public:
    TPointEditAdapter(TLineFrame& Frame) : QObject(&Frame), FFrame(Frame), FEditor(Frame.Model())
    {
        setObjectName("PointEditor");
        TImgView32Ex* view = Frame.ImgView;
        view->installEventFilter(this);
        view->OnMouseDown = [this](QObject*, const TMouseInfo& m) {
            // Sync runs first, so hit radii and click tests use the current zoom.
            Sync();
            FEditor.MouseDown(ToImage(m), ShiftOf(m, FDouble));
            // The double-click flag applies to one press only.
            FDouble = false;
        };
        // The previous move handler is kept and called after the editor's.
        TControlMouseEvent status = view->OnMouseMove;
        view->OnMouseMove = [this, status](QObject* sender, const TMouseInfo& m) {
            Sync();
            FEditor.MouseMove(ToImage(m), ShiftOf(m, false));
            if (status)
                status(sender, m);
        };
        view->OnMouseUp = [this](QObject*, const TMouseInfo& m) {
            Sync();
            FEditor.MouseUp(ToImage(m), ShiftOf(m, false));
        };
        view->OnKeyDown = [this](QObject*, int& Key, Qt::KeyboardModifiers Mods) {
            const TPointKey k = KeyOf(Key);
            if (k != TPointKey::Other)
                FEditor.KeyDown(k, ShiftOf(Mods));
        };
        view->OnKeyUp = [this](QObject*, int& Key, Qt::KeyboardModifiers) { FEditor.KeyUp(KeyOf(Key)); };
        auto layer = std::make_unique<TCustomLayer>();
        layer->OnPaint = [this](TCustomLayer*, TBitmap32& Buffer) { Paint(Buffer); };
        view->Layers().Add(std::move(layer));
    }

    TLinePoints& Editor() { return FEditor; }

protected:
    // Only records double clicks for the next OnMouseDown; the base result is returned, so the
    // event is not consumed.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::MouseButtonDblClick)
            FDouble = true;
        return QObject::eventFilter(Watched, Event);
    }

private:
    void Sync() { FEditor.FViewScale = FFrame.ImgView->Scale(); }

    TFloatPoint ToImage(const TMouseInfo& M) const
    {
        return FFrame.ImgView->ControlToBitmap(TFloatPoint{float(M.X), float(M.Y)});
    }

    TPoint ToControl(float X, float Y) const
    {
        const TFloatPoint c = FFrame.ImgView->BitmapToControl(TFloatPoint{X, Y});
        return TPoint{int32_t(std::lround(c.X)), int32_t(std::lround(c.Y))};
    }

    // Draws everything in control coordinates on each paint. Frame and node values in cells go
    // through (value + 1) * cell, the same offset the points' display positions use.
    void Paint(TBitmap32& Buffer)
    {
        const TLineModel& m = FEditor.L;
        const float cell = float(m.FCellSize);
        if (m.FBanding != 0)
            FrameS(Buffer, ToControl(m.FBandStart.X, m.FBandStart.Y), ToControl(m.FBandEnd.X, m.FBandEnd.Y),
                   0xFFFFFFFF);
        if (FEditor.FScaling != 0) {
            const float* f = FEditor.FScaleFrame;
            const TPoint a = ToControl((f[0] + 1) * cell, (f[1] + 1) * cell);
            const TPoint b = ToControl((f[2] + 1) * cell, (f[3] + 1) * cell);
            FrameS(Buffer, a, b, 0xFF00C0FF);
            // The four corners come first, then the four edge midpoints, each drawn as a 6-pixel
            // square.
            const TPoint handles[8] = {{a.X, a.Y}, {b.X, a.Y}, {b.X, b.Y}, {a.X, b.Y}, {a.X, (a.Y + b.Y) / 2},
                                       {(a.X + b.X) / 2, a.Y}, {b.X, (a.Y + b.Y) / 2}, {(a.X + b.X) / 2, b.Y}};
            for (const TPoint& h : handles)
                Buffer.FillRectS(TRect{h.X - 3, h.Y - 3, h.X + 3, h.Y + 3}, 0xFF00C0FF);
        }
        if (m.FSizeStartNode.X != 0 || m.FSizeStartNode.Y != 0) {
            const TPoint c = ToControl(float(m.FSizeStartNode.X) * cell, float(m.FSizeStartNode.Y) * cell);
            FrameS(Buffer, TPoint{c.X - 4, c.Y - 4}, TPoint{c.X + 4, c.Y + 4}, 0xFFFF4040);
        }
        if (FEditor.FHeld) {
            const TLnfDataList& points = FEditor.FHeld->Points;
            for (int i = 0; i < points.Count(); ++i) {
                const TLnfData* p = points.Items(i);
                // The held block's points are drawn offset by the cell under the mouse.
                const TPoint c = ToControl(float(p->FCellX + FEditor.FHeldCell.X + 1) * cell,
                                           float(p->FCellY + FEditor.FHeldCell.Y + 1) * cell);
                Buffer.FillRectS(TRect{c.X - 2, c.Y - 2, c.X + 3, c.Y + 3}, 0xFFFF80FF);
            }
        }
    }

    TLineFrame& FFrame;
    TLinePoints FEditor;
    bool FDouble = false;
};

}  // namespace

// Returns the frame's existing editor, or creates the adapter on the first call, so every caller
// shares one editor per frame.
TLinePoints& PointEditorOf(TLineFrame& Frame)
{
    if (auto* adapter = Frame.findChild<QObject*>("PointEditor", Qt::FindDirectChildrenOnly))
        return static_cast<TPointEditAdapter*>(adapter)->Editor();
    return (new TPointEditAdapter(Frame))->Editor();
}

}  // namespace glimora
