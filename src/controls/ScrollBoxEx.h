// A scrolling grid of picture tiles with one current tile: the effect gallery.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <memory>
#include <vector>

#include "controls/ControlTypes.h"

namespace glimora {

// Where tile Index of Count goes: full rows first, the rest fill the last
// row from the left. Fewer than one column counts as one.
QPoint TilePlace(int Index, int Columns, int ItemWidth, int ItemHeight, int SpaceX, int SpaceY);

class TLabelEx : public QLabel {
    Q_OBJECT
public:
    explicit TLabelEx(QWidget* Parent = nullptr);

    bool Selected = false;
    bool Hover() const { return FHover; }
    // Tiles of a box leave hovering to the box.
    bool HoverTracking = true;
    QPixmap Picture;
    TColor SelectedColor = 12177685;
    TColor HoverColor = 255;
    int Tag = 0;

    TControlEvent OnClick;

protected:
    void paintEvent(QPaintEvent* E) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* E) override;

private:
    bool FHover = false;
};

class TScrollBoxEx : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBoxEx(QWidget* Parent = nullptr);

    int ItemWidth() const { return FItemWidth; }
    void SetItemWidth(int Value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);
    int SpaceX() const { return FSpaceX; }
    void SetSpaceX(int Value);
    int SpaceY() const { return FSpaceY; }
    void SetSpaceY(int Value);
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    int Count() const { return FCount; }
    void SetCount(int Value);

    TLabelEx* GetItem(int Index) const;
    TLabelEx* CurrentItem() const { return FCurrentItem; }
    int ItemIndex() const { return FItemIndex; }
    void SelectItem(QObject* Sender);
    void ArrangeItems();

    TControlEvent OnSelect;

protected:
    void wheelEvent(QWheelEvent* E) override;

private:
    QWidget* FContent;
    std::vector<TLabelEx*> FItems;
    // Tiles removed by SetCount: kept until the box goes, as the current tile
    // may be one of them.
    std::vector<std::unique_ptr<TLabelEx>> FRetired;
    int FItemWidth = 100;
    int FItemHeight = 45;
    int FSpaceX = 15;
    int FSpaceY = 10;
    int FColumns = 2;
    int FCount = 0;
    TLabelEx* FCurrentItem = nullptr;
    int FItemIndex = -1;
};

}  // namespace glimora
