/*
 * Draws and drives a horizontal slider widget. TSliderMetrics maps between a position in [Min,
 * Max] and an x on the track, using the widget width and block size, and both painting and mouse
 * handling go through it. SetPosition is the one path that changes the position: it clamps, fires
 * OnChange only on a real change, and repaints. Drags and arrow keys feed positions into
 * SetPosition, and releasing a drag fires OnChanged once.
 */
#include "controls/BitScrollBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/SysUtils.h"

namespace glimora {

// For width 200 and block 20: HalfBlock 10, RightLimit 190, TrackLength 180, so the block's centre
// stays half a block inside each edge.
TSliderMetrics TSliderMetrics::For(int32_t Width, int32_t BlockSize)
{
    TSliderMetrics m;
    m.HalfBlock = BlockSize / 2;
    m.RightLimit = Width - m.HalfBlock;
    m.TrackLength = m.RightLimit - m.HalfBlock;
    return m;
}

int32_t TSliderMetrics::PositionToX(int32_t Position, int32_t Min, int32_t Max) const
{
    // Min equal to Max would divide by zero, so the slider then sits at the track's start.
    if (Max == Min)
        return HalfBlock;
    // Position 50 in 0..100 with TrackLength 180 gives 10 + 90 = 100.
    return HalfBlock + int32_t(Round(double(Position - Min) / double(Max - Min) * TrackLength));
}

int32_t TSliderMetrics::XToPosition(int32_t X, int32_t Min, int32_t Max) const
{
    // An x left of the track or right of RightLimit clamps to the ends. A zero-length track
    // returns Min rather than dividing by zero.
    if (X < HalfBlock)
        return Min;
    if (X > RightLimit)
        return Max;
    if (TrackLength == 0)
        return Min;
    // The inverse of PositionToX: x 100 on the 180 track gives 0 + 90/180·100 = 50.
    return Min + int32_t(Round(double(X - HalfBlock) / TrackLength * double(Max - Min)));
}

TBitScrollBar::TBitScrollBar(QWidget* Parent) : QWidget(Parent)
{
    // Strong focus lets the arrow keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

void TBitScrollBar::SetPosition(int32_t Value)
{
    // The upper bound is max(Min, Max) because std::clamp needs lo ≤ hi. With Max below Min, every
    // value becomes Min.
    Value = std::clamp(Value, Min, std::max(Min, Max));
    if (Value == FPosition)
        return;
    FPosition = Value;
    // OnChange fires on every change, during drags too, before the repaint.
    if (OnChange)
        OnChange(this);
    repaint();
}

void TBitScrollBar::SetBlockSize(int32_t Value)
{
    // Repaints only when Assign reports a changed value.
    if (Assign(FBlockSize, Value))
        repaint();
}

void TBitScrollBar::SetSliderWidth(int32_t Value)
{
    if (Assign(FSliderWidth, Value))
        repaint();
}

void TBitScrollBar::SetSliderColor(TColor Value)
{
    if (Assign(FSliderColor, Value))
        repaint();
}

void TBitScrollBar::SetBlockColor(TColor Value)
{
    if (Assign(FBlockColor, Value))
        repaint();
}

void TBitScrollBar::SetPositionColor(TColor Value)
{
    if (Assign(FPositionColor, Value))
        repaint();
}

void TBitScrollBar::SetLeftOffset(int32_t Value)
{
    // Offsets use update(), which queues the paint, rather than repaint's immediate paint.
    if (Assign(FLeftOffset, Value))
        update();
}

void TBitScrollBar::SetRightOffset(int32_t Value)
{
    if (Assign(FRightOffset, Value))
        update();
}

void TBitScrollBar::SetGlyph(const QPixmap& Value)
{
    FGlyph = Value;
    repaint();
}

void TBitScrollBar::SetBGlyph(const QPixmap& Value)
{
    FBGlyph = Value;
    repaint();
}

void TBitScrollBar::SetColor(TColor Value)
{
    // Once set, paintEvent fills with FColor instead of the palette's window colour.
    FHasColor = true;
    FColor = Value;
    update();
}

QRect TBitScrollBar::SliderRect() const
{
    int x = Metrics().PositionToX(FPosition, Min, Max);
    // A square of FBlockSize, centred on the position's x and on the widget's vertical middle.
    return QRect(x - FBlockSize / 2, height() / 2 - FBlockSize / 2, FBlockSize, FBlockSize);
}

void TBitScrollBar::paintEvent(QPaintEvent*)
{
    // Paints back to front: background, background picture, full track, filled part, then the
    // block on top.
    QPainter p(this);
    p.fillRect(rect(), FHasColor ? ToQColor(FColor) : palette().color(QPalette::Window));
    if (!FBGlyph.isNull())
        p.drawPixmap(rect(), FBGlyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    int top = (height() - FSliderWidth) / 2;
    qreal radius = FSliderWidth / 2.0;
    int left = Metrics().HalfBlock + FLeftOffset;
    int right = Metrics().HalfBlock + Metrics().TrackLength - FLeftOffset + FRightOffset;
    p.setBrush(ToQColor(FSliderColor));
    p.drawRoundedRect(QRectF(left, top, right - left, FSliderWidth), radius, radius);
    int filled = Metrics().HalfBlock + Metrics().PositionToX(FPosition, Min, Max);
    p.setBrush(ToQColor(FPositionColor));
    p.drawRoundedRect(QRectF(left, top, filled - left, FSliderWidth), radius, radius);
    // Antialiasing is switched off before the block's pixmap or square is drawn.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!FGlyph.isNull())
        p.drawPixmap(SliderRect(), FGlyph);
    else
        p.fillRect(SliderRect(), ToQColor(FBlockColor));
}

void TBitScrollBar::resizeEvent(QResizeEvent*) { update(); }

void TBitScrollBar::mousePressEvent(QMouseEvent* E)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    int x = int(E->position().x());
    QRect s = SliderRect();
    // A press within the block's horizontal span starts a drag; the press's vertical position is
    // not checked.
    if (x >= s.left() && x <= s.right()) {
        FDragging = true;
        FPressX = x;
        // Marks that OnChanged is owed when the button is released.
        FDraged = true;
        return;
    }
    int sliderX = Metrics().PositionToX(FPosition, Min, Max);
    // A press anywhere else steps the position one unit toward the press.
    SetPosition(FPosition + (sliderX < x ? 1 : -1));
}

void TBitScrollBar::mouseMoveEvent(QMouseEvent* E)
{
    if (!FDragging)
        return;
    // XToPosition clamps an x outside the track to Min or Max, and SetPosition ignores an
    // unchanged value.
    SetPosition(Metrics().XToPosition(int(E->position().x()), Min, Max));
    repaint();
}

void TBitScrollBar::mouseReleaseEvent(QMouseEvent*)
{
    FDragging = false;
    // OnChanged fires once per drag, at release; plain clicks and key steps never set FDraged.
    if (FDraged) {
        FDraged = false;
        if (OnChanged)
            OnChanged(this);
    }
    repaint();
}

void TBitScrollBar::keyPressEvent(QKeyEvent* E)
{
    // Up raises and Down lowers the position by one; other keys go to QWidget.
    if (E->key() == Qt::Key_Up)
        SetPosition(FPosition + 1);
    else if (E->key() == Qt::Key_Down)
        SetPosition(FPosition - 1);
    else
        QWidget::keyPressEvent(E);
}

}  // namespace glimora
