// Flat-looking standard controls: a combo box and an edit that carry a
// caption label (the ticket) beside them, and a check box drawn by the program.
#pragma once

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <array>

#include "controls/ControlTypes.h"

class QAction;

namespace glimora {

enum class TTicketPosition { poLeft, poTop, poRight, poBottom };
enum class TLayoutPosition { lpLeft, lpRight };

// The ticket's top-left corner beside a control at (L, T) of W x H.
QPoint TicketPlace(TTicketPosition Position, QRect Control, QSize Ticket, int Space);

// The check box's square and its tick: three polylines of three points.
QRect CheckSquare(TLayoutPosition Layout, int Width);
std::array<std::array<QPoint, 3>, 3> CheckTick(QRect Square);
// The size a check box takes for its caption.
QSize CheckBoxSize(const QFontMetrics& Metrics, const QString& Caption);

// The combo box's drop-down arrow: a filled triangle 8 wide and 4 high about
// the button's centre, apex down while the list is closed.
std::array<QPoint, 3> ComboArrow(QRect Button, bool DroppedDown);

// The caption label of a combo box or edit: a sibling label the owner places.
class TFlatTicket : public QLabel {
    Q_OBJECT
public:
    explicit TFlatTicket(QWidget* Owner);
    QWidget* Owner() const { return FOwner; }
    // Writing either keeps the position.
    void SetWidth(int Value) { resize(Value, height()); }
    void SetHeight(int Value) { resize(width(), Value); }
    void SetCaption(const QString& Value);
    // The owner places the ticket again whenever its size changes.
    std::function<void()> OnSizeChanged;

protected:
    void resizeEvent(QResizeEvent* E) override;

private:
    QWidget* FOwner;
};

// What the combo box and the edit share: their ticket and its placement.
class TTicketLink {
public:
    explicit TTicketLink(QWidget* Owner);
    ~TTicketLink();
    TFlatTicket* Ticket() const { return FTicket; }
    TTicketPosition TicketPosition() const { return FPosition; }
    void SetTicketPosition(TTicketPosition Value);
    int TicketSpace() const { return FSpace; }
    void SetTicketSpace(int Value);
    void Place();
    // Keeps the ticket's parent, visibility, enabled state, direction and
    // name in step with the owner's.
    void OwnerEvent(QEvent* E);

private:
    QWidget* FOwner;
    QPointer<TFlatTicket> FTicket;
    TTicketPosition FPosition = TTicketPosition::poLeft;
    int FSpace = 3;
    QString FOwnerName;
};

enum class TComboStyle { csDropDown, csDropDownList };

class TDefineComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDefineComboBox(QWidget* Parent = nullptr);

    static constexpr int ButtonWidth = 16;

    TFlatTicket* Ticket() const { return FTicketLink.Ticket(); }
    TTicketPosition TicketPosition() const { return FTicketLink.TicketPosition(); }
    void SetTicketPosition(TTicketPosition Value) { FTicketLink.SetTicketPosition(Value); }
    int TicketSpace() const { return FTicketLink.TicketSpace(); }
    void SetTicketSpace(int Value) { FTicketLink.SetTicketSpace(Value); }

    TComboStyle Style() const { return isEditable() ? TComboStyle::csDropDown : TComboStyle::csDropDownList; }
    void SetStyle(TComboStyle Value) { setEditable(Value == TComboStyle::csDropDown); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }

    // 0 ColorArrow, 1 ColorArrowBackground, 2 ColorBorder, 3 ColorFlat, 4 ColorFocued.
    TColor Color(int Index) const { return FColors.at(size_t(Index)); }
    void SetColor(int Index, TColor Value);
    TColor ColorArrow() const { return FColors[0]; }
    TColor ColorArrowBackground() const { return FColors[1]; }
    TColor ColorBorder() const { return FColors[2]; }
    TColor ColorFlat() const { return FColors[3]; }
    TColor ColorFocued() const { return FColors[4]; }
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // The field's colour now: focused or hovered, or flat.
    TColor FieldColor() const;
    bool DroppedDown() const { return FDroppedDown; }

    TControlEvent OnChange;

protected:
    void paintEvent(QPaintEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
    void enterEvent(QEnterEvent* E) override;
    void leaveEvent(QEvent* E) override;
    void showPopup() override;
    void hidePopup() override;
    bool event(QEvent* E) override;
    void focusInEvent(QFocusEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;

private:
    QRect ButtonRect() const;
    // The edit part of the editable style shows the field colour too.
    void ApplyFieldColor();
    std::array<TColor, 5> FColors{0, 12965593, 16744448, 14805739, 16777215};
    bool FParentColor = true;
    bool FReadOnly = false;
    bool FMouseIn = false;
    bool FDroppedDown = false;
    TTicketLink FTicketLink;
};

class TFlatComboBox : public TDefineComboBox {
    Q_OBJECT
public:
    using TDefineComboBox::TDefineComboBox;
};

// The edit of the family; no form places it.
class TDefineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDefineEdit(QWidget* Parent = nullptr);
    TFlatTicket* Ticket() const { return FTicketLink.Ticket(); }
    TTicketPosition TicketPosition() const { return FTicketLink.TicketPosition(); }
    void SetTicketPosition(TTicketPosition Value) { FTicketLink.SetTicketPosition(Value); }
    int TicketSpace() const { return FTicketLink.TicketSpace(); }
    void SetTicketSpace(int Value) { FTicketLink.SetTicketSpace(Value); }

protected:
    void paintEvent(QPaintEvent* E) override;
    void focusInEvent(QFocusEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;
    bool event(QEvent* E) override;

private:
    void ApplyFieldColor();
    TTicketLink FTicketLink;
};

class TDefineCheckBox : public QWidget {
    Q_OBJECT
public:
    explicit TDefineCheckBox(QWidget* Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool Checked() const { return FChecked; }
    // A change fires OnClick, from code too.
    void SetChecked(bool Value);
    TLayoutPosition Layout() const { return FLayout; }
    void SetLayout(TLayoutPosition Value);
    // 0 ColorFocused, 1 ColorDown, 2 ColorChecked, 3 ColorBorder.
    TColor CheckColor(int Index) const { return FColors.at(size_t(Index)); }
    void SetCheckColor(int Index, TColor Value);
    TColor ColorFocused() const { return FColors[0]; }
    TColor ColorDown() const { return FColors[1]; }
    TColor ColorChecked() const { return FColors[2]; }
    TColor ColorBorder() const { return FColors[3]; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool ParentColor() const { return !FTransparent; }
    void SetAction(QAction* Value);

    bool MouseInControl() const { return FMouseIn; }
    bool MouseDown() const { return FMouseDown; }

    TControlEvent OnClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent* E) override;
    bool event(QEvent* E) override;

private:
    void Toggle() { SetChecked(!FChecked); }
    void FitCaption();
    void UpdateMnemonic();

    QString FCaption;
    bool FChecked = false;
    TLayoutPosition FLayout = TLayoutPosition::lpLeft;
    std::array<TColor, 4> FColors{16777215, 12965593, 16711808, 16744448};
    TColor FColor = 14805739;
    bool FTransparent = true;
    bool FMouseIn = false;
    bool FMouseDown = false;
    int FShortcutId = 0;
    QPointer<QAction> FAction;
};

class TFlatCheckBox : public TDefineCheckBox {
    Q_OBJECT
public:
    using TDefineCheckBox::TDefineCheckBox;
};

}  // namespace glimora
