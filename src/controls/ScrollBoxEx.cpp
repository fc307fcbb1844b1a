/*
 * Lays out a scrollable grid of picture tiles and keeps track of one selected tile. TScrollBoxEx
 * creates its TLabelEx tiles inside a content widget, places each with TilePlace and sizes the
 * content so the scroll area can scroll over them. Releasing the left button on a tile calls
 * SelectItem, which moves the selection frame and reports the tile through OnSelect. The layout
 * setters call ArrangeItems when Assign reports a change.
 */
#include "controls/ScrollBoxEx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace glimora {

// Example: Index 5, Columns 3, tiles 40x30, spaces 4 gives row 1, column 2, so the tile goes at
// (4+2*44, 4+1*34) = (92, 38).
QPoint TilePlace(int Index, int Columns, int ItemWidth, int ItemHeight, int SpaceX, int SpaceY)
{
    // A column count below 1 counts as 1, which puts each tile on its own row and keeps the
    // division defined.
    Columns = std::max(Columns, 1);
    int row = Index / Columns, col = Index % Columns;
    return {SpaceX + col * (ItemWidth + SpaceX), SpaceY + row * (ItemHeight + SpaceY)};
}

// ---------------------------------------------------------------- TLabelEx

TLabelEx::TLabelEx(QWidget* Parent) : QLabel(Parent) {}

void TLabelEx::paintEvent(QPaintEvent* E)
{
    // A tile with no parent draws nothing.
    if (!parentWidget())
        return;
    QLabel::paintEvent(E);
    QPainter p(this);
    // The fill covers the whole tile, including anything QLabel drew, and the picture then sits 3
    // pixels inside it.
    p.fillRect(rect(), palette().color(QPalette::Button));
    if (!Picture.isNull())
        p.drawPixmap(rect().adjusted(3, 3, -3, -3), Picture);
    p.setBrush(Qt::NoBrush);
    if (Selected) {
        p.setPen(QPen(ToQColor(SelectedColor), 3));
        // A 3-pixel pen centred on a rectangle inset by 1.5 keeps the whole selection line inside
        // the tile.
        p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    if (FHover) {
        p.setPen(QPen(ToQColor(HoverColor), 2));
        // The hover outline is drawn inside the picture's 3-pixel margin, so it sits within the
        // selection frame.
        p.drawRect(QRectF(rect()).adjusted(3 + 1, 3 + 1, -2 - 1, -2 - 1));
    }
}

void TLabelEx::enterEvent(QEnterEvent*)
{
    // SetCount turns tracking off on every tile it makes, so those tiles ignore entering and
    // leaving.
    if (!HoverTracking)
        return;
    FHover = true;
    repaint();
}

void TLabelEx::leaveEvent(QEvent*)
{
    if (!HoverTracking)
        return;
    FHover = false;
    repaint();
}

void TLabelEx::mouseReleaseEvent(QMouseEvent* E)
{
    // The click counts only if the button is released inside the tile, so dragging off the tile
    // cancels it.
    if (E->button() == Qt::LeftButton && rect().contains(E->position().toPoint()) && OnClick)
        OnClick(this);
}

// ------------------------------------------------------------ TScrollBoxEx

TScrollBoxEx::TScrollBoxEx(QWidget* Parent) : QScrollArea(Parent), FContent(new QWidget)
{
    setWidget(FContent);
    // The content keeps the size ArrangeItems gives it instead of following the viewport.
    setWidgetResizable(false);
    FContent->resize(0, 0);
}

TLabelEx* TScrollBoxEx::GetItem(int Index) const
{
    return Index >= 0 && Index < int(FItems.size()) ? FItems[size_t(Index)] : nullptr;
}

void TScrollBoxEx::SetCount(int Value)
{
    Value = std::max(Value, 0);
    if (Value == FCount)
        return;
    // Every existing tile is replaced, even when the count only grows; the old ones are hidden,
    // unparented and moved to FRetired.
    for (TLabelEx* t : FItems) {
        t->hide();
        t->setParent(nullptr);
        FRetired.emplace_back(t);
    }
    FItems.clear();
    for (int i = 0; i < Value; ++i) {
        auto* t = new TLabelEx(FContent);
        t->setAutoFillBackground(false);
        t->resize(FItemWidth, FItemHeight);
        // The tile's index becomes FItemIndex when the tile is selected.
        t->Tag = i;
        t->HoverTracking = false;
        t->OnClick = [this](QObject* s) { SelectItem(s); };
        t->show();
        FItems.push_back(t);
    }
    FCount = Value;
    ArrangeItems();
    if (Value == 0) {
        FCurrentItem = nullptr;
        FItemIndex = -1;
    }
}

void TScrollBoxEx::SetColumns(int Value)
{
    if (Assign(FColumns, Value))
        ArrangeItems();
}

void TScrollBoxEx::SetItemWidth(int Value)
{
    if (Assign(FItemWidth, Value))
        ArrangeItems();
}

void TScrollBoxEx::SetItemHeight(int Value)
{
    if (Assign(FItemHeight, Value))
        ArrangeItems();
}

void TScrollBoxEx::SetSpaceX(int Value)
{
    if (Assign(FSpaceX, Value))
        ArrangeItems();
}

void TScrollBoxEx::SetSpaceY(int Value)
{
    if (Assign(FSpaceY, Value))
        ArrangeItems();
}

void TScrollBoxEx::ArrangeItems()
{
    if (FCount == 0) {
        FContent->resize(0, 0);
        return;
    }
    QRect extent;
    for (int i = 0; i < int(FItems.size()); ++i) {
        TLabelEx* t = FItems[size_t(i)];
        t->move(TilePlace(i, FColumns, FItemWidth, FItemHeight, FSpaceX, FSpaceY));
        extent |= t->geometry();
    }
    // The scrolled area reaches one gap past the last tile.
    FContent->resize(extent.right() + 1 + FSpaceX, extent.bottom() + 1 + FSpaceY);
}

void TScrollBoxEx::SelectItem(QObject* Sender)
{
    auto* tile = qobject_cast<TLabelEx*>(Sender);
    if (!tile)
        return;
    // Clicking the current tile again skips the repaints but still fires OnSelect.
    if (tile != FCurrentItem) {
        if (FCurrentItem) {
            FCurrentItem->Selected = false;
            FCurrentItem->repaint();
        }
        FCurrentItem = tile;
        tile->Selected = true;
        FItemIndex = tile->Tag;
        tile->repaint();
    }
    if (OnSelect)
        OnSelect(tile);
}

void TScrollBoxEx::wheelEvent(QWheelEvent* E)
{
    // One notch is 10 pixels whatever its size.
    QScrollBar* bar = verticalScrollBar();
    // A notch of 120 upwards moves the view up 10 pixels, and so does a touchpad delta of 1.
    bar->setValue(bar->value() + (E->angleDelta().y() > 0 ? -10 : 10));
    E->accept();
}

}  // namespace glimora
