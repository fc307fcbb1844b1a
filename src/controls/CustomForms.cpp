/*
 * Implements the borderless dialog base and the helper that places it. CentredPlace centres a
 * window's framed rectangle over its owner's window or its screen, then clamps it into the
 * screen's available area. TOwnerPlacement filters the dialog's show and hide events and its
 * owner's move and resize events, and reapplies that placement until Release is called. TCustomFrm
 * builds the title bar, caption and close button, and sends application key presses once through
 * FormKeyDown.
 */
#include "controls/CustomForms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>

namespace glimora {

QPixmap ClosePicture(bool Highlighted)
{
    // 41 by 33 is the close button's width and TitleHeight; the normal picture is transparent
    // behind its cross.
    QPixmap pic(41, 33);
    pic.fill(Highlighted ? QColor(0xE8, 0x11, 0x23) : QColor(Qt::transparent));
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(Highlighted ? 0xFFFFFF : 0xD0D0D0), 1.6));
    p.drawLine(QPointF(15.5, 11.5), QPointF(25.5, 21.5));
    p.drawLine(QPointF(25.5, 11.5), QPointF(15.5, 21.5));
    return pic;
}

namespace {

// A window with its frame; the bare window while the toolkit has no frame
// for it yet (before the window manager framed it, it may report none).
QRect Framed(const QWidget& W)
{
    const QRect outer = W.frameGeometry();
    return outer.contains(W.geometry()) ? outer : W.geometry();
}

}  // namespace

QPoint CentredPlace(const QWidget& Form, const QWidget* Parent)
{
    // The owner is the parent's top-level window. Without a parent, the form's own screen is used
    // and the form is centred over that screen's available area.
    const QWidget* owner = Parent != nullptr ? Parent->window() : nullptr;
    QScreen* screen = owner != nullptr ? owner->screen() : Form.screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect over = owner != nullptr && owner->isVisible() ? Framed(*owner) : area;
    QRect r(QPoint(0, 0), Framed(Form).size());
    r.moveCenter(over.center());
    // With no screen the area is empty, and no clamping happens.
    if (!area.isEmpty()) {
        // Right and bottom are clamped first, then left and top, so a form larger than the area
        // keeps its top-left on screen. For example, with an area 1920 wide and a form 2000 wide
        // centred at 960: left -40 and right 1959 become -80 and 1919, and then left is pushed to
        // 0.
        r.moveRight(std::min(r.right(), area.right()));
        r.moveBottom(std::min(r.bottom(), area.bottom()));
        r.moveLeft(std::max(r.left(), area.left()));
        r.moveTop(std::max(r.top(), area.top()));
    }
    return r.topLeft();
}

void CentreOver(QWidget& Form, const QWidget* Parent) { Form.move(CentredPlace(Form, Parent)); }

// --------------------------------------------------------- TOwnerPlacement

TOwnerPlacement::TOwnerPlacement(QWidget& Form) : QObject(&Form), FForm(Form) { Form.installEventFilter(this); }

void TOwnerPlacement::Watch(QWidget* Owner)
{
    // Moves the event filter from the previous owner window to the new one; a null Owner just
    // stops watching, and the QPointer reads null once the owner is destroyed.
    if (FOwner == Owner)
        return;
    if (FOwner)
        FOwner->removeEventFilter(this);
    FOwner = Owner;
    if (FOwner)
        FOwner->installEventFilter(this);
}

bool TOwnerPlacement::eventFilter(QObject* Watched, QEvent* E)
{
    if (Watched == &FForm) {
        // Only shows the program triggers start following; window-system re-exposures are
        // spontaneous and leave the placement alone.
        if (E->type() == QEvent::Show && !E->spontaneous()) {
            FFollow = true;
            QWidget* over = Over();
            Watch(over != nullptr ? over->window() : nullptr);
            CentreOver(FForm, over);
            // A dialog sized by its layout takes its final size only once shown.
            QPointer<QWidget> form(&FForm);
            // Queued so it runs after the show has finished. The QPointer covers a form destroyed
            // before then, and FFollow covers a drag begun meanwhile.
            QMetaObject::invokeMethod(
                this,
                [this, form] {
                    if (form && FFollow)
                        CentreOver(*form, Over());
                },
                Qt::QueuedConnection);
        } else if (E->type() == QEvent::Hide && !E->spontaneous()) {
            Watch(nullptr);
        }
    } else if (Watched == FOwner && (E->type() == QEvent::Move || E->type() == QEvent::Resize) && FFollow &&
               FForm.isVisible()) {
        CentreOver(FForm, Over());
    }
    // Nothing is consumed here; the form and its owner still get every event.
    return QObject::eventFilter(Watched, E);
}

// --------------------------------------------------------------- TTitleBar

TTitleBar::TTitleBar(QWidget* Parent) : QFrame(Parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(3550763));
    setPalette(pal);
}

void TTitleBar::mousePressEvent(QMouseEvent* E)
{
    // Presses on the caption label arrive here too; only the bar itself moves.
    if (childAt(E->position().toPoint()))
        return;
    if (OnMouseDown)
        OnMouseDown(this, MouseInfo(E));
}

void TTitleBar::mouseMoveEvent(QMouseEvent* E)
{
    if (!FMoving)
        return;
    // The new position is the window's position at the press plus how far the cursor has moved
    // since, both in global coordinates.
    window()->move(FWindowAtPress + (E->globalPosition().toPoint() - FPressGlobal));
}

void TTitleBar::mouseReleaseEvent(QMouseEvent*) { FMoving = false; }

void TTitleBar::resizeEvent(QResizeEvent* E)
{
    QFrame::resizeEvent(E);
    // Caption and close button are placed only when the bar's direct parent is a TCustomFrm: the
    // caption keeps its width at the left, the button keeps its width at the right, and both take
    // the bar's full height.
    auto* form = qobject_cast<TCustomFrm*>(parentWidget());
    if (!form)
        return;
    form->Cptlbl1->setGeometry(0, 0, form->Cptlbl1->width(), height());
    form->btpnl14->setGeometry(width() - form->btpnl14->width(), 0, form->btpnl14->width(), height());
}

// -------------------------------------------------------------- TCustomFrm

TCustomFrm::TCustomFrm(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFont(DialogFont());
    setObjectName(QStringLiteral("CustomFrm"));
    resize(495, 363);
    // Layouts a descendant sets on the dialog start below the title bar.
    setContentsMargins(0, TitleHeight, 0, 0);

    pnl1 = new TTitleBar(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setGeometry(0, 0, width(), TitleHeight);
    pnl1->OnMouseDown = [this](QObject* s, const TMouseInfo& m) { pnl1MouseDown(s, m); };

    Cptlbl1 = new QLabel(QString(13, QLatin1Char(' ')), pnl1);
    Cptlbl1->setObjectName(QStringLiteral("Cptlbl1"));
    Cptlbl1->setAlignment(Qt::AlignCenter);
    Cptlbl1->setFont(DialogFont());
    QPalette lp = Cptlbl1->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    Cptlbl1->setPalette(lp);
    Cptlbl1->setGeometry(0, 0, 87, TitleHeight);

    btpnl14 = new TBitpanel(pnl1);
    btpnl14->setObjectName(QStringLiteral("btpnl14"));
    btpnl14->SetBevelOuter(TBevelCut::bvNone);
    btpnl14->SetStretch(false);
    btpnl14->SetGlyph(ClosePicture(false));
    btpnl14->SetFoucsGlyph(ClosePicture(true));
    btpnl14->setGeometry(width() - 41, 0, 41, TitleHeight);
    btpnl14->OnClick = [this](QObject* s) { btpnl14Click(s); };

    // Filtering the whole application lets the form see a key before the focused child does; the
    // destructor removes this filter.
    qApp->installEventFilter(this);
    // The helper is a child QObject of the form, so it is deleted with it.
    FPlacement = new TOwnerPlacement(*this);
}

void TCustomFrm::SetOpener(QWidget* Opener) { FPlacement->SetOpener(Opener); }

TCustomFrm::~TCustomFrm() { qApp->removeEventFilter(this); }

void TCustomFrm::FormKeyDown(int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Escape) {
        Key = 0;
        close();
    }
}

void TCustomFrm::btpnl14Click(QObject*) { close(); }

void TCustomFrm::pnl1MouseDown(QObject*, const TMouseInfo& Mouse)
{
    if (Mouse.Button != Qt::LeftButton)
        return;
    // Where the user drags it, it stays.
    FPlacement->Release();
    QWindow* w = windowHandle();
    // startSystemMove returns false where the platform cannot move the window itself; the bar then
    // follows the mouse until release.
    if (w && w->startSystemMove())
        return;
    pnl1->FMoving = true;
    pnl1->FPressGlobal = pnl1->mapToGlobal(QPoint(Mouse.X, Mouse.Y));
    pnl1->FWindowAtPress = pos();
}

bool TCustomFrm::eventFilter(QObject* Watched, QEvent* E)
{
    if (E->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(Watched);
        // A key not taken by the focused control travels on to its parents;
        // the form sees it once, on its way to the focused control.
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus && focus->window() == this ? focus : this;
        // Handled only at the widget the key is aimed at, inside this dialog, while it is shown,
        // so the same press propagating to parents is not seen twice.
        if (w == target && w->window() == this && isVisible()) {
            auto* ke = static_cast<QKeyEvent*>(E);
            int key = ke->key();
            FormKeyDown(key, ke->modifiers());
            // Only a zeroed key is swallowed; any other change to Key leaves the event untouched.
            if (key == 0)
                return true;
        }
    }
    return QDialog::eventFilter(Watched, E);
}

void TCustomFrm::resizeEvent(QResizeEvent* E)
{
    QDialog::resizeEvent(E);
    // Keeps the bar full width; the bar's own resizeEvent then moves the close button to the new
    // right edge.
    pnl1->setGeometry(0, 0, width(), TitleHeight);
}

// --------------------------------------------------------------- TLangForm

TLangForm::TLangForm(QWidget* Parent) : QDialog(Parent) {}

}  // namespace glimora
