// The two dialog bases: TCustomFrm, a borderless dialog with its own dark
// title bar, caption and close button; TLangForm, a plain dialog.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPointer>

#include "controls/Panels.h"

namespace glimora {

// The title bar: a press anywhere on the bar itself (not on its children)
// moves the dialog.
class TTitleBar : public QFrame {
    Q_OBJECT
public:
    explicit TTitleBar(QWidget* Parent);
    TControlMouseEvent OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;

private:
    friend class TCustomFrm;
    bool FMoving = false;
    QPoint FPressGlobal;
    QPoint FWindowAtPress;
};

class TOwnerPlacement;

class TCustomFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomFrm(QWidget* Parent = nullptr);
    ~TCustomFrm() override;

    TTitleBar* pnl1 = nullptr;
    QLabel* Cptlbl1 = nullptr;
    TBitpanel* btpnl14 = nullptr;

    static constexpr int TitleHeight = 33;

    // A form without a parent lies over the window it was opened from.
    void SetOpener(QWidget* Opener);

protected:
    // Sees every key pressed in the dialog before the focused control does.
    // Setting Key to 0 keeps the key from the control.
    virtual void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void btpnl14Click(QObject* Sender);
    // Starts moving the dialog with the mouse: the window system's own move
    // where it offers one, else the title bar follows the mouse itself.
    void pnl1MouseDown(QObject* Sender, const TMouseInfo& Mouse);

    bool eventFilter(QObject* Watched, QEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;

private:
    // Over its parent at every opening: the toolkit's own centring guesses
    // a frame this borderless dialog does not have.
    TOwnerPlacement* FPlacement = nullptr;
};

// The plain base of the block copy and paste dialogs.
class TLangForm : public QDialog {
    Q_OBJECT
public:
    explicit TLangForm(QWidget* Parent = nullptr);
};

// Moves a window, before or while it shows, to the centre of Parent's window
// (of its screen without one), kept inside that screen. A window manager
// places a borderless or tool window wherever it likes unless told.
void CentreOver(QWidget& Form, const QWidget* Parent);
// Where CentreOver puts Form's frame now.
QPoint CentredPlace(const QWidget& Form, const QWidget* Parent);

// Keeps a dialog centred over its parent's window (over the screen without
// one) while it is shown: as it shows, once more when its layout has given
// it its size, and whenever that window moves or changes size meanwhile; a
// window manager maximises a window in its own time, often after a dialog
// over it has come up. Release() leaves the dialog where the user put it
// until it shows again.
class TOwnerPlacement : public QObject {
    Q_OBJECT
public:
    explicit TOwnerPlacement(QWidget& Form);
    void Release() { FFollow = false; }
    // Where a form without a parent was opened from: it lies over that window.
    void SetOpener(QWidget* Opener) { FOpener = Opener; }

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override;

private:
    void Watch(QWidget* Owner);
    QWidget* Over() const { return FForm.parentWidget() != nullptr ? FForm.parentWidget() : FOpener.data(); }
    QWidget& FForm;
    QPointer<QWidget> FOwner;
    QPointer<QWidget> FOpener;
    bool FFollow = true;
};

// The close button's pictures: normal and highlighted.
QPixmap ClosePicture(bool Highlighted);

}  // namespace glimora
