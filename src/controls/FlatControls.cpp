/*
 * Implements the flat combo box, edit and check box, plus the caption ticket that sits beside a
 * combo box or edit. Free functions compute the geometry (ticket offset, check square, tick
 * strokes, arrow triangle), so the paint handlers only draw. The combo box and edit forward every
 * event to their TTicketLink, which moves, shows, hides and reparents the TFlatTicket to follow
 * its owner. Field colours switch on focus, enter and leave, and the paint handlers draw the
 * frame, button and check mark themselves.
 */
#include "controls/FlatControls.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcutEvent>

namespace glimora {

QPoint TicketPlace(TTicketPosition Position, QRect Control, QSize Ticket, int Space)
{
    int l = Control.left(), t = Control.top(), w = Control.width(), h = Control.height();
    switch (Position) {
    // Left and right centre the ticket vertically on the control, while top and bottom align it
    // with the control's left edge. For example, a control at (100,50) sized 120x20, a 40x14
    // ticket and space 3 give (57,53) for poLeft.
    case TTicketPosition::poLeft: return {l - Ticket.width() - Space, t + (h - Ticket.height()) / 2};
    case TTicketPosition::poTop: return {l, t - Ticket.height() - Space};
    case TTicketPosition::poRight: return {l + w + Space, t + (h - Ticket.height()) / 2};
    case TTicketPosition::poBottom: return {l, t + h + Space};
    }
    // Reached only for a value outside the four positions.
    return {l, t};
}

QRect CheckSquare(TLayoutPosition Layout, int Width)
{
    // A 12-pixel square one pixel below the top, at the left edge or one pixel in from the right
    // edge.
    return Layout == TLayoutPosition::lpLeft ? QRect(1, 1, 12, 12) : QRect(Width - 13, 1, 12, 12);
}

QSize CheckBoxSize(const QFontMetrics& Metrics, const QString& Caption)
{
    QString shown = Caption;
    // Ampersands mark mnemonics and take no width; the extra 20 pixels leave room for the check
    // square.
    shown.remove(QLatin1Char('&'));
    return {Metrics.horizontalAdvance(shown) + 20, Metrics.height() + 2};
}

std::array<std::array<QPoint, 3>, 3> CheckTick(QRect Square)
{
    // Centres the 12-pixel tick in a larger square; both offsets use the width, so the square is
    // taken as square. Each polyline is the tick shifted down one pixel, giving a stroke three
    // pixels thick.
    int x = Square.left() + (Square.width() - 12) / 2;
    int y = Square.top() + (Square.width() - 12) / 2;
    std::array<std::array<QPoint, 3>, 3> lines;
    for (int k = 0; k < 3; ++k)
        lines[size_t(k)] = {QPoint(x + 2, y + 5 + k), QPoint(x + 4, y + 7 + k), QPoint(x + 10, y + 1 + k)};
    return lines;
}

std::array<QPoint, 3> ComboArrow(QRect Button, bool DroppedDown)
{
    // A 9-wide, 5-high triangle about the button centre, pointing down while closed and up while
    // dropped down.
    int left = Button.left() + Button.width() / 2 - 4;
    int top = Button.top() + Button.height() / 2 - 1;
    if (DroppedDown)
        return {QPoint(left, top + 4), QPoint(left + 8, top + 4), QPoint(left + 4, top)};
    return {QPoint(left, top), QPoint(left + 8, top), QPoint(left + 4, top + 4)};
}

// ------------------------------------------------------------- TFlatTicket

TFlatTicket::TFlatTicket(QWidget* Owner) : QLabel(Owner->parentWidget()), FOwner(Owner)
{
    // Parented to the owner's parent, so the ticket is a sibling that can sit outside the owner's
    // rectangle.
    setObjectName(QStringLiteral("Ticket"));
    setFont(Owner->font());
    setAttribute(Qt::WA_TranslucentBackground);
    // A mnemonic in the ticket moves focus to the owner; the caption starts as the owner's object
    // name.
    setBuddy(Owner);
    SetCaption(Owner->objectName());
}

void TFlatTicket::SetCaption(const QString& Value)
{
    setText(Value);
    adjustSize();
}

void TFlatTicket::resizeEvent(QResizeEvent* E)
{
    QLabel::resizeEvent(E);
    // A resize, such as the one from SetCaption's adjustSize, makes the link re-place the ticket,
    // since left and top placement depend on its size.
    if (OnSizeChanged)
        OnSizeChanged();
}

// ------------------------------------------------------------- TTicketLink

TTicketLink::TTicketLink(QWidget* Owner) : FOwner(Owner), FOwnerName(Owner->objectName())
{
    // FTicket is a QPointer, so once the ticket is destroyed the guarded methods below do nothing.
    FTicket = new TFlatTicket(Owner);
    FTicket->OnSizeChanged = [this] { Place(); };
    QObject::connect(Owner, &QObject::objectNameChanged, FTicket, [this](const QString& Name) {
        // The caption follows the owner's name only while it still equals the old name, so a
        // caption set by hand survives a rename.
        if (FTicket->text() == FOwnerName)
            FTicket->SetCaption(Name);
        FOwnerName = Name;
    });
    Place();
}

TTicketLink::~TTicketLink() { delete FTicket.data(); }

void TTicketLink::SetTicketPosition(TTicketPosition Value)
{
    // Unlike SetTicketSpace, the position is stored even without a ticket.
    FPosition = Value;
    Place();
}

void TTicketLink::SetTicketSpace(int Value)
{
    if (!FTicket)
        return;
    FSpace = Value;
    Place();
}

void TTicketLink::Place()
{
    if (FTicket)
        FTicket->move(TicketPlace(FPosition, FOwner->geometry(), FTicket->size(), FSpace));
}

void TTicketLink::OwnerEvent(QEvent* E)
{
    if (!FTicket)
        return;
    switch (E->type()) {
    case QEvent::Move:
    case QEvent::Resize: Place(); break;
    case QEvent::ParentChange:
        // The ticket moves with the owner to its new parent and copies whether the owner is shown
        // there.
        FTicket->setParent(FOwner->parentWidget());
        FTicket->setVisible(FOwner->isVisibleTo(FOwner->parentWidget()));
        Place();
        break;
    // ShowToParent and HideToParent follow explicit show and hide of the owner itself, not of its
    // whole window.
    case QEvent::ShowToParent: FTicket->show(); break;
    case QEvent::HideToParent: FTicket->hide(); break;
    case QEvent::EnabledChange: FTicket->setEnabled(FOwner->isEnabled()); break;
    case QEvent::LayoutDirectionChange: FTicket->setLayoutDirection(FOwner->layoutDirection()); break;
    default: break;
    }
}

// --------------------------------------------------------- TDefineComboBox

TDefineComboBox::TDefineComboBox(QWidget* Parent) : QComboBox(Parent), FTicketLink(this)
{
    // Without a parent, falls back to the dialog font.
    setFont(Parent ? Parent->font() : DialogFont());
    resize(120, 20);
    setMouseTracking(true);
    if (Parent)
        FColors[3] = FromQColor(Parent->palette().color(QPalette::Window));
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TDefineComboBox::SetColor(int Index, TColor Value)
{
    // at() throws std::out_of_range for an index outside the colour slots.
    FColors.at(size_t(Index)) = Value;
    if (Index == 3)
        FParentColor = false;
    ApplyFieldColor();
    update();
}

void TDefineComboBox::ApplyFieldColor()
{
    if (!lineEdit())
        return;
    QColor field = ToQColor(FieldColor());
    // The palette is set only on a change, so an unchanged colour raises no palette change on the
    // line edit.
    if (lineEdit()->palette().color(QPalette::Base) == field)
        return;
    QPalette pal = lineEdit()->palette();
    pal.setColor(QPalette::Base, field);
    lineEdit()->setPalette(pal);
}

void TDefineComboBox::SetParentColor(bool Value)
{
    FParentColor = Value;
    if (Value && parentWidget())
        FColors[3] = FromQColor(parentWidget()->palette().color(QPalette::Window));
    update();
}

TColor TDefineComboBox::FieldColor() const
{
    // Focus on the box or its line edit, or hover while no TDefineComboBox has focus, gives the
    // ColorFocued colour; otherwise ColorFlat is used.
    if (hasFocus() || (lineEdit() && lineEdit()->hasFocus()))
        return ColorFocued();
    if (FMouseIn && !qobject_cast<TDefineComboBox*>(QApplication::focusWidget()))
        return ColorFocued();
    return ColorFlat();
}

QRect TDefineComboBox::ButtonRect() const
{
    // ButtonWidth plus one pixel at the right edge, full height; paintEvent's field rectangle ends
    // where it starts.
    return QRect(width() - ButtonWidth - 1, 0, ButtonWidth + 1, height());
}

void TDefineComboBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor field = ToQColor(FieldColor());
    QRect fieldRect(0, 0, width() - ButtonWidth - 1, height());
    p.fillRect(fieldRect, field);
    // Only a non-editable box draws its text here; an editable box's line edit draws over the
    // field.
    if (!isEditable()) {
        // The selection strip just left of the button shows the focus.
        bool focusedClosed = hasFocus() && !FDroppedDown;
        QColor hi = palette().color(QPalette::Highlight);
        p.fillRect(QRect(QPoint(width() - ButtonWidth - 10, 3), QPoint(width() - ButtonWidth - 6, height() - 4)),
                   focusedClosed ? hi : field);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        p.setFont(font());
        // The text stops 16 pixels short of the button, clear of the focus strip.
        p.drawText(QRect(4, 0, width() - ButtonWidth - 16, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   currentText());
        if (focusedClosed) {
            p.setPen(hi);
            p.drawRect(QRect(QPoint(3, 3), QPoint(width() - ButtonWidth - 6, height() - 4)).adjusted(0, 0, -1, -1));
        }
    }
    // The frame round the field, then the field colour twice inside it.
    p.setBrush(Qt::NoBrush);
    p.setPen(ToQColor(ColorBorder()));
    p.drawRect(fieldRect.adjusted(0, 0, -1, -1));
    p.setPen(field);
    p.drawRect(fieldRect.adjusted(1, 1, -2, -2));
    p.drawRect(fieldRect.adjusted(2, 2, -3, -3));
    // The drop-down button.
    QRect b = ButtonRect();
    p.fillRect(b, ToQColor(ColorArrowBackground()));
    p.setPen(ToQColor(ColorBorder()));
    p.drawRect(b.adjusted(0, 0, -1, -1));
    auto arrow = ComboArrow(b, FDroppedDown);
    p.setPen(Qt::NoPen);
    // When disabled, a white arrow offset by one pixel is drawn under a grey one.
    if (!isEnabled()) {
        p.setBrush(Qt::white);
        auto shifted = arrow;
        for (QPoint& q : shifted)
            q += QPoint(1, 1);
        p.drawPolygon(shifted.data(), 3);
        p.setBrush(QColor(0x80, 0x80, 0x80));
    } else {
        p.setBrush(ToQColor(ColorArrow()));
    }
    p.drawPolygon(arrow.data(), 3);
}

void TDefineComboBox::keyPressEvent(QKeyEvent* E)
{
    // Only printable characters without Ctrl or Alt are blocked, so navigation keys and shortcuts
    // still work.
    if (FReadOnly && !E->text().isEmpty() && E->text().at(0).unicode() >= 32 &&
        !(E->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // A read-only box takes no typing and does no keyboard search.
        if (E->text().at(0).unicode() <= 255)
            QApplication::beep();
        E->accept();
        return;
    }
    QComboBox::keyPressEvent(E);
}

void TDefineComboBox::enterEvent(QEnterEvent* E)
{
    // Hover counts only while some window of the application is active.
    FMouseIn = QApplication::activeWindow() != nullptr;
    ApplyFieldColor();
    update();
    QComboBox::enterEvent(E);
}

void TDefineComboBox::leaveEvent(QEvent* E)
{
    FMouseIn = false;
    ApplyFieldColor();
    update();
    QComboBox::leaveEvent(E);
}

void TDefineComboBox::showPopup()
{
    // While the list is open, the arrow points up and the focus strip is hidden.
    FDroppedDown = true;
    QComboBox::showPopup();
    update();
}

void TDefineComboBox::hidePopup()
{
    FDroppedDown = false;
    QComboBox::hidePopup();
    update();
}

void TDefineComboBox::focusInEvent(QFocusEvent* E)
{
    QComboBox::focusInEvent(E);
    ApplyFieldColor();
    update();
}

void TDefineComboBox::focusOutEvent(QFocusEvent* E)
{
    QComboBox::focusOutEvent(E);
    ApplyFieldColor();
    update();
}

bool TDefineComboBox::event(QEvent* E)
{
    // The ticket sees every event first, including those the combo box consumes.
    FTicketLink.OwnerEvent(E);
    if (E->type() == QEvent::ParentChange || E->type() == QEvent::PaletteChange) {
        // While following the parent, slot 3 is refreshed on every reparenting or palette change.
        if (FParentColor && parentWidget())
            FColors[3] = FromQColor(parentWidget()->palette().color(QPalette::Window));
    }
    bool r = QComboBox::event(E);
    // Runs after the base handler so this geometry replaces its layout of the line edit, 3 pixels
    // inside the drawn frame and clear of the button.
    if (E->type() == QEvent::Resize && lineEdit())
        lineEdit()->setGeometry(3, 3, width() - ButtonWidth - 8, height() - 6);
    // A line edit added by setEditable takes the field colour as it arrives.
    if (E->type() == QEvent::ChildAdded)
        ApplyFieldColor();
    return r;
}

// ------------------------------------------------------------- TDefineEdit

TDefineEdit::TDefineEdit(QWidget* Parent) : QLineEdit(Parent), FTicketLink(this)
{
    setFrame(false);
    if (Parent)
        setFont(Parent->font());
    ApplyFieldColor();
}

void TDefineEdit::ApplyFieldColor()
{
    QPalette pal = palette();
    // The background switches between a focused and an unfocused constant.
    pal.setColor(QPalette::Base, ToQColor(hasFocus() ? 16777215 : 14805739));
    setPalette(pal);
}

void TDefineEdit::focusInEvent(QFocusEvent* E)
{
    QLineEdit::focusInEvent(E);
    ApplyFieldColor();
}

void TDefineEdit::focusOutEvent(QFocusEvent* E)
{
    QLineEdit::focusOutEvent(E);
    ApplyFieldColor();
}

void TDefineEdit::paintEvent(QPaintEvent* E)
{
    QLineEdit::paintEvent(E);
    QPainter p(this);
    p.setPen(ToQColor(16744448));
    // Drawn after the base painting, since setFrame(false) leaves the edit without a frame of its
    // own.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TDefineEdit::event(QEvent* E)
{
    FTicketLink.OwnerEvent(E);
    return QLineEdit::event(E);
}

// --------------------------------------------------------- TDefineCheckBox

TDefineCheckBox::TDefineCheckBox(QWidget* Parent) : QWidget(Parent)
{
    setFont(Parent ? Parent->font() : DialogFont());
    setFocusPolicy(Qt::StrongFocus);
    resize(121, 15);
}

void TDefineCheckBox::SetCaption(const QString& Value)
{
    FCaption = Value;
    UpdateMnemonic();
    update();
}

void TDefineCheckBox::FitCaption()
{
    QSize want = CheckBoxSize(QFontMetrics(font()), FCaption);
    if (size() != want)
        resize(want);
}

void TDefineCheckBox::UpdateMnemonic()
{
    // The old mnemonic is released first, so the box holds at most one; a caption without a
    // mnemonic grabs none.
    if (FShortcutId)
        releaseShortcut(FShortcutId);
    FShortcutId = 0;
    QKeySequence mnemonic = QKeySequence::mnemonic(FCaption);
    if (!mnemonic.isEmpty())
        FShortcutId = grabShortcut(mnemonic);
}

void TDefineCheckBox::SetChecked(bool Value)
{
    if (Value == FChecked)
        return;
    FChecked = Value;
    // Pushes the state to a checkable action; OnClick fires on every change, including a change
    // made by code.
    if (FAction && FAction->isCheckable())
        FAction->setChecked(Value);
    if (OnClick)
        OnClick(this);
    update();
}

void TDefineCheckBox::SetLayout(TLayoutPosition Value)
{
    FLayout = Value;
    update();
}

void TDefineCheckBox::SetCheckColor(int Index, TColor Value)
{
    FColors.at(size_t(Index)) = Value;
    update();
}

void TDefineCheckBox::SetColor(TColor Value)
{
    FColor = Value;
    update();
}

void TDefineCheckBox::SetTransparent(bool Value)
{
    // Assign skips the repaint when nothing changed.
    if (Assign(FTransparent, Value))
        update();
}

void TDefineCheckBox::SetAction(QAction* Value)
{
    FAction = Value;
    if (!Value)
        return;
    // Runs now and on every QAction::changed; a checked state copied from the action does not fire
    // OnClick.
    auto sync = [this] {
        SetCaption(FAction->text());
        setEnabled(FAction->isEnabled());
        if (FAction->isCheckable() && FAction->isChecked() != FChecked) {
            FChecked = FAction->isChecked();
            update();
        }
    };
    connect(Value, &QAction::changed, this, sync);
    sync();
}

void TDefineCheckBox::paintEvent(QPaintEvent*)
{
    // Every paint resizes the box to fit its caption, so the constructor's size lasts only until
    // the first paint.
    FitCaption();
    QFontMetrics fm(font());
    QPainter p(this);
    if (!FTransparent)
        p.fillRect(rect(), ToQColor(FColor));
    QRect sq = CheckSquare(FLayout, width());
    TColor fill = FColor;
    // The square is filled with ColorDown while pressed and ColorFocused on focus or hover;
    // otherwise it takes the box colour.
    if (hasFocus() || FMouseIn)
        fill = FMouseDown ? ColorDown() : ColorFocused();
    p.fillRect(sq, ToQColor(fill));
    p.setPen(ToQColor(ColorBorder()));
    p.drawRect(sq.adjusted(0, 0, -1, -1));
    if (FChecked) {
        p.setPen(isEnabled() ? ToQColor(ColorChecked()) : palette().color(QPalette::Dark));
        for (const auto& line : CheckTick(sq))
            p.drawPolyline(line.data(), 3);
    }
    QRect text = FLayout == TLayoutPosition::lpLeft ? QRect(16, 0, width() - 16, height())
                                                     : QRect(0, 0, width() - 16, height());
    // Moves the text down by half the gap between the box height and a W's glyph height, centring
    // one line.
    text.translate(0, (height() - fm.boundingRect(QLatin1Char('W')).height()) / 2);
    int flags = Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignTop |
                (FLayout == TLayoutPosition::lpLeft ? Qt::AlignLeft : Qt::AlignRight);
    p.setFont(font());
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(text, flags, FCaption);
    } else {
        // Disabled captions are embossed: a light copy one pixel down-right under a dark one.
        p.setPen(palette().color(QPalette::Light));
        p.drawText(text.translated(1, 1), flags, FCaption);
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(text, flags, FCaption);
    }
}

void TDefineCheckBox::mousePressEvent(QMouseEvent* E)
{
    if (E->button() != Qt::LeftButton || !isEnabled())
        return;
    setFocus(Qt::MouseFocusReason);
    FMouseDown = true;
    update();
}

void TDefineCheckBox::mouseReleaseEvent(QMouseEvent* E)
{
    if (E->button() != Qt::LeftButton || !isEnabled())
        return;
    FMouseDown = false;
    // A release outside the box cancels the click; only a release inside calls Toggle.
    if (rect().contains(E->position().toPoint()))
        Toggle();
    update();
}

void TDefineCheckBox::keyPressEvent(QKeyEvent* E)
{
    if (E->key() == Qt::Key_Space) {
        Toggle();
        return;
    }
    QWidget::keyPressEvent(E);
}

void TDefineCheckBox::enterEvent(QEnterEvent*)
{
    FMouseIn = QApplication::activeWindow() != nullptr || testAttribute(Qt::WA_UnderMouse);
    update();
}

void TDefineCheckBox::leaveEvent(QEvent*)
{
    FMouseIn = false;
    update();
}

void TDefineCheckBox::focusInEvent(QFocusEvent*) { update(); }

void TDefineCheckBox::focusOutEvent(QFocusEvent*)
{
    FMouseIn = false;
    update();
}

void TDefineCheckBox::changeEvent(QEvent* E)
{
    // Disabling clears hover and press, so the box repaints plain.
    if (E->type() == QEvent::EnabledChange && !isEnabled()) {
        FMouseDown = false;
        FMouseIn = false;
    }
    if (E->type() == QEvent::ParentChange || E->type() == QEvent::PaletteChange) {
        if (parentWidget())
            FColor = FromQColor(parentWidget()->palette().color(QPalette::Window));
    }
    update();
    QWidget::changeEvent(E);
}

bool TDefineCheckBox::event(QEvent* E)
{
    // Only the mnemonic grabbed in UpdateMnemonic is handled here; it focuses the box and calls
    // Toggle as a click would.
    if (E->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(E)->shortcutId() == FShortcutId) {
        setFocus(Qt::ShortcutFocusReason);
        Toggle();
        return true;
    }
    return QWidget::event(E);
}

}  // namespace glimora
