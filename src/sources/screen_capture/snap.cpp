/*
 * Shows the capture rectangle picker over the primary screen and passes mouse input to TsnapModel.
 * The form covers the whole screen but is masked to the eight corner bars, so only the bars are
 * painted and only they receive clicks. A left press on a bar copies the whole screen into the
 * model's frozen picture, so the magnifier enlarges that still copy. Every redraw reshapes the
 * mask, then moves or hides the separate magnifier window, then repaints the bars.
 */
#include "sources/screen_capture/snap.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include "controls/ControlTypes.h"
#include "platform/Bitmap32Qt.h"
#include "sources/screen_capture/ScreenshotsModel.h"

namespace glimora {

namespace {

// TRect's right and bottom are exclusive, so its Width and Height carry over directly to QRect's
// size form.
QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

// The enlarged corner and, below it, the selection's size.
class TMagnifierWindow : public QWidget {
public:
    explicit TMagnifierWindow(TsnapModel& Model)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FModel(Model)
    {
        // Showing the magnifier does not activate it, so focus stays with the picker form during a
        // drag.
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The 200 x 200 enlarged picture, with the 20-pixel text strip below it.
        setFixedSize(TsnapModel::MagnifierSize, TsnapModel::MagnifierSize + TsnapModel::MagnifierTextHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, AsQImage(FModel.FMagnifier));
        // The strip starts right under the picture, at y = 200.
        const QRect strip(0, TsnapModel::MagnifierSize, TsnapModel::MagnifierSize, TsnapModel::MagnifierTextHeight);
        p.fillRect(strip, palette().color(QPalette::Button));
        QFont f;
        // "黑体" is not on this system: the CJK faces stand in for it.
        f.setFamilies({QStringLiteral("黑体"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
        f.setPointSize(12);
        p.setFont(f);
        p.setPen(QColor(1, 1, 1));
        // The text is centred in the strip and is rebuilt from the model's current selection at
        // each paint.
        p.drawText(strip, Qt::AlignCenter, QString::fromStdString(FModel.MagnifierText()));
    }

private:
    TsnapModel& FModel;
};

}  // namespace

TsnapFrm::TsnapFrm(TScreenGrabber* Grabber, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FGrabber(Grabber)
{
    setObjectName(QStringLiteral("snapFrm"));
    FormCreate();
}

TsnapFrm::~TsnapFrm() = default;

void TsnapFrm::FormCreate()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024 x 768 area is assumed, so the model still gets a size to
    // clamp the selection to.
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(g);
    FModel.SetScreenSize(g.width(), g.height());
    // The magnifier starts hidden and is shown only while a corner is being dragged.
    FMagnifier = std::make_unique<TMagnifierWindow>(FModel);
    FMagnifier->hide();
    // The first mask is built from the bars that the model's constructor computed for its default
    // selection.
    UpdateMask();
}

void TsnapFrm::UpdateMask()
{
    QRegion shape;
    // The mask is the union of all eight bars, so everything between them lets the screen show
    // through.
    for (const TRect& r : FModel.Bars)
        shape += ToQRect(r);
    setMask(shape);
}

void TsnapFrm::Redraw()
{
    UpdateMask();
    ShowMagnifier();
    update();
}

void TsnapFrm::ShowMagnifier()
{
    // The source area is empty when no corner is dragged, which hides the magnifier.
    if (FModel.MagnifierSource().IsEmpty()) {
        FMagnifier->hide();
        return;
    }
    FModel.DrawMagnifier();
    const TPoint at = FModel.PlaceMagnifier(FModel.SelRect);
    // PlaceMagnifier works in form coordinates. The magnifier is a top-level window, so the form's
    // screen position is added.
    FMagnifier->move(geometry().left() + at.X, geometry().top() + at.Y);
    FMagnifier->show();
    FMagnifier->update();
}

void TsnapFrm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (size_t i = 0; i < FModel.Bars.size(); ++i) {
        // Bars i and i+1 for even i belong to corner i/2, so both bars of the dragged corner get
        // DraggedBarColor.
        const bool dragged = int32_t(i / 2) == FModel.Corner;
        p.fillRect(ToQRect(FModel.Bars[i]), QColor::fromRgba(dragged ? TsnapModel::DraggedBarColor : TsnapModel::BarColor));
    }
}

void TsnapFrm::mousePressEvent(QMouseEvent* E)
{
    const QPoint q = E->position().toPoint();
    // Only a left press that lands on a bar starts a drag; any other press is ignored.
    if (E->button() != Qt::LeftButton || !FModel.MouseDown({q.x(), q.y()}))
        return;
    // The magnifier shows the screen as it was when the drag began.
    FModel.FFrozen.SetSize(FModel.ScreenWidth, FModel.ScreenHeight);
    // The picture is cleared first, so without a grabber, or when the grab fails, the magnifier
    // shows black.
    FModel.FFrozen.Clear();
    if (FGrabber != nullptr)
        FGrabber->Grab(TRect{0, 0, FModel.ScreenWidth, FModel.ScreenHeight}, FModel.FFrozen);
    Redraw();
}

void TsnapFrm::mouseMoveEvent(QMouseEvent* E)
{
    const QPoint q = E->position().toPoint();
    const bool wasDragging = FModel.Dragging;
    // A redraw also follows when the drag ended because the button was found released, so the bars
    // recolour and the magnifier hides.
    if (FModel.MouseMove({q.x(), q.y()}, E->buttons() & Qt::LeftButton) || wasDragging != FModel.Dragging)
        Redraw();
}

void TsnapFrm::mouseReleaseEvent(QMouseEvent*)
{
    // Every release ends the drag, whether or not one was in progress.
    FModel.MouseUp();
    Redraw();
}

}  // namespace glimora
