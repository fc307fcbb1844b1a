/*
 * Panel widgets drawn by hand. TPanel fills a flat or bevelled background and draws an aligned
 * caption. It turns a left press and release inside itself into OnClick and reports mouse events
 * through callbacks. TBitpanel shows pictures that swap on hover and treats its children's mouse
 * events as its own. TBitCheckBox draws a two-state switch from a background and a knob picture.
 * TImageList stores pixmaps and signals Changed, and TBitCaptionpanel is a button-like panel that
 * can follow a QAction and take its picture from a TImageList.
 */
#include "controls/Panels.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace glimora {

TIconCaptionPlace BitpanelIconPlace(int Width, int Height, int CaptionWidth, int IconWidth, int IconHeight)
{
    // Centres icon, a 6-pixel gap and caption as one block. For width 100, caption 40 and icon 16,
    // IconX is 19 and CaptionLeft is 22. CaptionLeft is measured from the panel's left edge.
    return {(Width - CaptionWidth - IconWidth - 6) / 2, (Height - IconHeight) / 2, IconWidth + 6};
}

// ------------------------------------------------------------------ TPanel

TPanel::TPanel(QWidget* Parent) : QFrame(Parent)
{
    setFont(DialogFont());
    // The panel does not promise to cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TPanel::SetCaption(const QString& Value)
{
    // The repaint happens only when Assign reports a change.
    if (Assign(FCaption, Value))
        update();
}

void TPanel::SetShowCaption(bool Value)
{
    if (Assign(FShowCaption, Value))
        update();
}

void TPanel::SetAlignment(Qt::Alignment Value)
{
    // Alignment, bevel and colour repaint even when the value is unchanged.
    FAlignment = Value;
    update();
}

void TPanel::SetBevelOuter(TBevelCut Value)
{
    FBevelOuter = Value;
    update();
}

void TPanel::SetColor(TColor Value)
{
    FColor = Value;
    update();
}

int TPanel::CaptionWidth(const QString& Text) const { return QFontMetrics(font()).horizontalAdvance(Text); }

void TPanel::DrawPlainPanel(QPainter& P)
{
    QRect r = rect();
    // A raised bevel has light top and left edges and dark bottom and right edges; lowered swaps
    // the colours.
    P.fillRect(r, ToQColor(FColor));
    if (FBevelOuter == TBevelCut::bvNone)
        return;
    QColor light = palette().color(QPalette::Light);
    QColor dark = palette().color(QPalette::Dark);
    if (FBevelOuter == TBevelCut::bvLowered)
        std::swap(light, dark);
    P.setPen(light);
    P.drawLine(r.left(), r.top(), r.right(), r.top());
    P.drawLine(r.left(), r.top(), r.left(), r.bottom());
    P.setPen(dark);
    P.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    P.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

void TPanel::DrawCaption(QPainter& P, const QRect& R, const QString& Text)
{
    P.setBrush(Qt::NoBrush);
    P.setFont(font());
    P.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The caption is always a single line with tabs expanded, aligned by FAlignment.
    int flags = int(FAlignment) | Qt::TextSingleLine | Qt::TextExpandTabs;
    P.drawText(R, flags, Text);
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawPlainPanel(p);
    if (FShowCaption && !FCaption.isEmpty())
        DrawCaption(p, rect());
}

void TPanel::mousePressEvent(QMouseEvent* E)
{
    // Only the left button arms a click, but OnMouseDown sees every button.
    if (E->button() == Qt::LeftButton)
        FPressed = true;
    if (OnMouseDown)
        OnMouseDown(this, MouseInfo(E));
}

void TPanel::mouseReleaseEvent(QMouseEvent* E)
{
    // Computed before FPressed is cleared. A press inside, a drag out and a release outside give
    // no click.
    bool click = FPressed && E->button() == Qt::LeftButton && rect().contains(E->position().toPoint());
    if (E->button() == Qt::LeftButton)
        FPressed = false;
    if (OnMouseUp)
        OnMouseUp(this, MouseInfo(E));
    // OnClick comes after OnMouseUp.
    if (click && OnClick)
        OnClick(this);
}

void TPanel::enterEvent(QEnterEvent*)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TPanel::leaveEvent(QEvent*)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

// --------------------------------------------------------------- TBitpanel

TBitpanel::TBitpanel(QWidget* Parent) : TPanel(Parent)
{
    // The highlight depends on these callbacks, so assigning other handlers to OnMouseEnter or
    // OnMouseLeave stops it.
    OnMouseEnter = [this](QObject*) { SetHighlight(true); };
    OnMouseLeave = [this](QObject*) { SetHighlight(false); };
}

void TBitpanel::SetGlyph(const QPixmap& Value)
{
    // Pictures bring their own alpha channel; no key colour is guessed.
    FGlyph = Value;
    // repaint draws at once rather than scheduling, as update would.
    repaint();
}

void TBitpanel::SetFoucsGlyph(const QPixmap& Value)
{
    FFoucsGlyph = Value;
    repaint();
}

void TBitpanel::SetBitGlyph(const QPixmap& Value)
{
    FBitGlyph = Value;
    repaint();
}

void TBitpanel::SetStretch(bool Value)
{
    if (Assign(FStretch, Value))
        repaint();
}

void TBitpanel::SetHighlight(bool Value)
{
    if (Assign(FHighlight, Value))
        repaint();
}

void TBitpanel::InitEvent()
{
    // Only children present at the time get the filter, so this must be called after they are
    // added.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TBitpanel::eventFilter(QObject* Watched, QEvent* E)
{
    QWidget* child = qobject_cast<QWidget*>(Watched);
    // Only descendants are handled; every other event goes to the base filter.
    if (child && child != this && isAncestorOf(child)) {
        switch (E->type()) {
        // A child's enter and leave report as the panel's, so the highlight follows the pointer
        // over children.
        case QEvent::Enter:
            if (OnMouseEnter)
                OnMouseEnter(this);
            break;
        case QEvent::Leave:
            if (OnMouseLeave)
                OnMouseLeave(this);
            break;
        // The child's own press and release are the panel's click.
        case QEvent::MouseButtonPress:
        // Presses and double clicks are swallowed, so the child never sees them.
        case QEvent::MouseButtonDblClick: return true;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(E);
            // A left release inside the child's own rectangle clicks the panel. No press is
            // tracked for children, so the release alone decides.
            if (me->button() == Qt::LeftButton && child->rect().contains(me->position().toPoint()) && OnClick)
                OnClick(this);
            return true;
        }
        default: break;
        }
    }
    return TPanel::eventFilter(Watched, E);
}

void TBitpanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!FGlyph.isNull()) {
        // The focus picture is used while highlighted, if one is set.
        const QPixmap& pic = (FHighlight && !FFoucsGlyph.isNull()) ? FFoucsGlyph : FGlyph;
        if (FStretch)
            p.drawPixmap(rect(), pic);
        else
            p.drawPixmap((width() - pic.width()) / 2, (height() - pic.height()) / 2, pic);
    } else {
        // Without a background picture the panel falls back to the plain fill and bevel.
        DrawPlainPanel(p);
    }
    bool caption = ShowCaption() && !Caption().isEmpty();
    if (!FBitGlyph.isNull()) {
        if (caption) {
            TIconCaptionPlace place =
                BitpanelIconPlace(width(), height(), CaptionWidth(Caption()), FBitGlyph.width(), FBitGlyph.height());
            p.drawPixmap(place.IconX, place.IconY, FBitGlyph);
            // The caption rectangle starts CaptionLeft pixels in, and FAlignment places the text
            // within it.
            DrawCaption(p, rect().adjusted(place.CaptionLeft, 0, 0, 0));
        } else {
            p.drawPixmap((width() - FBitGlyph.width()) / 2, (height() - FBitGlyph.height()) / 2, FBitGlyph);
        }
    } else if (caption) {
        DrawCaption(p, rect());
    }
}

// ------------------------------------------------------------ TBitCheckBox

TBitCheckBox::TBitCheckBox(QWidget* Parent) : TPanel(Parent) {}

void TBitCheckBox::SetGlyph(const QPixmap& Value)
{
    FGlyph = Value;
    repaint();
}

void TBitCheckBox::SetFoucsGlyph(const QPixmap& Value)
{
    FFoucsGlyph = Value;
    repaint();
}

void TBitCheckBox::SetChecked(bool Value)
{
    if (Assign(FChecked, Value))
        repaint();
}

void TBitCheckBox::SetStretch(bool Value)
{
    if (Assign(FStretch, Value))
        repaint();
}

void TBitCheckBox::SetAllCaption(bool Value)
{
    if (Assign(FAllCaption, Value))
        repaint();
}

void TBitCheckBox::SetSelectedCaption(const QString& Value)
{
    if (Assign(FSelectedCaption, Value))
        repaint();
}

void TBitCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Without a background picture no knob or caption is drawn.
    if (FGlyph.isNull()) {
        DrawPlainPanel(p);
        return;
    }
    if (FStretch) {
        p.drawPixmap(rect(), FGlyph);
        int half = width() / 2;
        // For width 101, half is 50: the checked knob covers x 50 to 100, and the unchecked one
        // covers x 0 to 49.
        QRect knob = FChecked ? QRect(half, 0, width() - half, height()) : QRect(0, 0, half, height());
        p.drawPixmap(knob, FFoucsGlyph);
        return;
    }
    p.drawPixmap(0, 0, FGlyph);
    // At natural size the knob sits flush with the left edge when unchecked and the right edge
    // when checked.
    p.drawPixmap(FChecked ? width() - FFoucsGlyph.width() : 0, 0, FFoucsGlyph);
    if (!ShowCaption() || FFoucsGlyph.isNull())
        return;
    int kw = FFoucsGlyph.width();
    int kh = FFoucsGlyph.height();
    QRect offRect(0, 0, kw, kh);
    // The two-point QRect is inclusive, so onRect is kw wide and spans the full height.
    QRect onRect(QPoint(width() - kw, 0), QPoint(width() - 1, height() - 1));
    // AllCaption shows both captions at once. Otherwise only the caption of the current side is
    // drawn.
    if (FAllCaption) {
        DrawCaption(p, offRect);
        if (!FSelectedCaption.isEmpty())
            DrawCaption(p, onRect, FSelectedCaption);
    } else if (!FChecked) {
        DrawCaption(p, offRect);
    } else if (!FSelectedCaption.isEmpty()) {
        DrawCaption(p, onRect, FSelectedCaption);
    }
}

// -------------------------------------------------------------- TImageList

QPixmap TImageList::Get(int Index) const
{
    // An out-of-range index yields a null pixmap.
    return Index >= 0 && Index < Count() ? FImages[size_t(Index)] : QPixmap();
}

int TImageList::Add(const QPixmap& Picture)
{
    FImages.push_back(Picture);
    // Changed fires on every Add and Clear, and Add returns the new picture's index.
    emit Changed();
    return Count() - 1;
}

void TImageList::Clear()
{
    FImages.clear();
    emit Changed();
}

// -------------------------------------------------------- TBitCaptionpanel

TBitCaptionpanel::TBitCaptionpanel(QWidget* Parent) : TPanel(Parent)
{
    // A click triggers the bound action, if any.
    OnClick = [this](QObject*) {
        if (FAction)
            FAction->trigger();
    };
}

void TBitCaptionpanel::SetGlyph(const QPixmap& Value)
{
    FGlyph = Value;
    update();
}

void TBitCaptionpanel::SetGrayGlyph(const QPixmap& Value)
{
    FGrayGlyph = Value;
    update();
}

void TBitCaptionpanel::SetSysColor(TColor Value)
{
    if (Assign(FSysColor, Value))
        repaint();
}

void TBitCaptionpanel::SetCheckedSysColor(TColor Value)
{
    if (Assign(FCheckedSysColor, Value))
        repaint();
}

void TBitCaptionpanel::SetSysSize(int Value)
{
    if (Assign(FSysSize, Value))
        repaint();
}

void TBitCaptionpanel::SetLayout(TButtonLayout Value)
{
    if (Assign(FLayout, Value))
        update();
}

void TBitCaptionpanel::SetSpacing(int Value)
{
    if (Assign(FSpacing, Value))
        update();
}

void TBitCaptionpanel::SetChecked(bool Value)
{
    if (Assign(FChecked, Value))
        update();
}

void TBitCaptionpanel::SetEnterColored(bool Value)
{
    if (Assign(FEnterColored, Value))
        update();
}

void TBitCaptionpanel::SetEnterColor(TColor Value)
{
    if (Assign(FEnterColor, Value))
        update();
}

void TBitCaptionpanel::SetCheckedEnterColor(TColor Value)
{
    if (Assign(FCheckedEnterColor, Value))
        update();
}

void TBitCaptionpanel::SetImages(TImageList* Value)
{
    // The old list's connection is dropped first, so only the current list's changes trigger a
    // repaint.
    if (FImagesLink)
        disconnect(FImagesLink);
    FImages = Value;
    if (Value)
        FImagesLink = connect(Value, &TImageList::Changed, this, [this] { update(); });
    repaint();
}

void TBitCaptionpanel::SetImageIndex(int Value)
{
    if (Assign(FImageIndex, Value))
        update();
}

void TBitCaptionpanel::SetAction(QAction* Value)
{
    if (FActionLink)
        disconnect(FActionLink);
    FAction = Value;
    if (Value) {
        // The action's state is copied at once, then again on each change. Unbinding keeps the
        // last caption and checked state.
        FActionLink = connect(Value, &QAction::changed, this, [this] { ActionChanged(); });
        ActionChanged();
    }
}

void TBitCaptionpanel::ActionChanged()
{
    if (!FAction)
        return;
    SetCaption(FAction->text());
    SetChecked(FAction->isChecked());
    // Enabling follows the action, and changeEvent then repaints for the grey picture.
    setEnabled(FAction->isEnabled());
}

void TBitCaptionpanel::changeEvent(QEvent* E)
{
    TPanel::changeEvent(E);
    if (E->type() == QEvent::EnabledChange)
        repaint();
}

void TBitCaptionpanel::enterEvent(QEnterEvent* E)
{
    // Hover is tracked only while EnterColored is set.
    if (FEnterColored) {
        FHover = true;
        repaint();
    }
    // The base call keeps the OnMouseEnter callback working.
    TPanel::enterEvent(E);
}

void TBitCaptionpanel::leaveEvent(QEvent* E)
{
    if (FEnterColored) {
        FHover = false;
        update();
    }
    TPanel::leaveEvent(E);
}

QPixmap TBitCaptionpanel::CurrentGlyph() const
{
    // The grey picture is used only while disabled and when one is set.
    if (isEnabled() || FGrayGlyph.isNull())
        return FGlyph;
    return FGrayGlyph;
}

void TBitCaptionpanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    // Without a caption the checked colours are not drawn: there is only the hover fill and a
    // centred picture.
    if (!ShowCaption() || Caption().isEmpty()) {
        if (FHover)
            p.fillRect(r, ToQColor(FEnterColor));
        QPixmap pic = CurrentGlyph();
        p.drawPixmap((width() - pic.width()) / 2, (height() - pic.height()) / 2, pic);
        return;
    }
    QPixmap pic;
    // The image list takes precedence when an index is set, and the style generates its disabled
    // look.
    if (FImages && FImageIndex >= 0) {
        pic = FImages->Get(FImageIndex);
        if (!isEnabled() && !pic.isNull()) {
            QStyleOption opt;
            opt.initFrom(this);
            pic = style()->generatedIconPixmap(QIcon::Disabled, pic, &opt);
        }
    } else {
        pic = CurrentGlyph();
    }
    // The checked fill takes precedence over the plain hover fill and has its own hover variant.
    if (FChecked)
        p.fillRect(r, ToQColor(FHover ? FCheckedEnterColor : FCheckedSysColor));
    else if (FHover)
        p.fillRect(r, ToQColor(FEnterColor));
    QFontMetrics fm(font());
    switch (FLayout) {
    case TButtonLayout::blGlyphLeft:
    case TButtonLayout::blGlyphRight: {
        // Both side layouts put the picture to the left of the caption, centring picture, spacing
        // and text as one block. For width 120, caption 40, picture 16 and spacing 4, the picture
        // sits at x 30, but the caption rectangle starts at x 20.
        int x = (width() - fm.horizontalAdvance(Caption()) - pic.width() - FSpacing) / 2;
        p.drawPixmap(x, (height() - pic.height()) / 2, pic);
        r.setLeft(pic.width() + FSpacing);
        break;
    }
    case TButtonLayout::blGlyphTop: {
        int y = (height() - pic.height() - fm.height() - FSpacing) / 2;
        p.drawPixmap((width() - pic.width()) / 2, y, pic);
        r.setTop(y + pic.height() + FSpacing);
        break;
    }
    // The bottom layout draws no picture and gives the caption the whole panel.
    case TButtonLayout::blGlyphBottom: break;
    }
    DrawCaption(p, r);
}

}  // namespace glimora
