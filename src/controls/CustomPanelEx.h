// An output tile of the frame generator: a selectable coloured panel with a
// small picker at its right edge for its colour order (R, G, B, optionally W)
// or, for single-channel lamps, a W/Y toggle.
#pragma once

#include <QLabel>
#include <array>

class QMimeData;

#include "controls/Panels.h"

namespace glimora {

enum TChannelTag { chRed = 0, chGreen = 1, chBlue = 2, chWhite = 3 };

// Order code of the first two colour channels (R,G -> 0 ... B,G -> 5), -1 for
// any other pair.
int32_t OrderCode(int First, int Second);
// The three channels an order shows left to right; R,G,B for codes outside 0-5.
std::array<int, 3> OrderChannels(int32_t Order);
// From the four labels' channels left to right: the W label's position (1-4,
// 0 when there is none) and the order of the three colour labels.
void FourChannelOrder(const std::array<int, 4>& Tags, int32_t& WPosition, int32_t& Order);
TColor ChannelColor(int Tag);

// One order label; its channel is its Tag.
class TOrderLabel : public QLabel {
    Q_OBJECT
public:
    explicit TOrderLabel(QWidget* Parent);
    int Tag() const { return FTag; }
    void SetChannel(int Tag);
    std::function<void(TOrderLabel*)> OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* E) override;

private:
    int FTag = 0;
};

class TCustomPanelEx : public TPanel {
    Q_OBJECT
public:
    explicit TCustomPanelEx(QWidget* Parent = nullptr);

    TPanel* Picker3 = nullptr;
    TPanel* Picker4 = nullptr;

    bool Selected() const { return FSelected; }
    bool IsWhite() const { return FIsWhite; }
    bool FourChannel() const { return FFourChannel; }
    bool HasOrderLabels() const { return FHasOrderLabels; }
    TColor WYColor() const { return FWYColor; }
    bool Draggable() const { return FDraggable; }
    void SetDraggable(bool Value);

    TColor NormalColor = 3881787;
    TColor SelectedColor = 12177685;
    int32_t Order = 0;
    int32_t WPosition = 0;
    bool WYEnabled = true;

    std::function<void(QObject* Sender, QObject* Source)> OnSwap;
    TControlEvent OnSelect;
    TControlEvent OnWhiteChange;
    TControlEvent OnOrderChange;

    void InitColorOrder();
    void InitWhiteYellow();
    int32_t GetRGBOrder() const;
    void SetFourChannel(bool Value);
    void SetWhite(bool Value);
    void SetSelected(bool Value);
    void ApplyOrder();

    // The labels of a picker, left to right, and their channels.
    std::vector<TOrderLabel*> Labels(TPanel* Picker) const;
    std::array<int, 4> Channels4() const;
    // The W/Y toggle, when the tile has one.
    TPanel* WYToggle() const;

    // Drag and drop while Draggable: the owner starts a drag with BeginDrag;
    // a drop of one label on another of the same picker swaps their channels,
    // a drop of one tile on another swaps their places.
    void BeginDrag(QWidget* Source);
    bool DropLabel(TOrderLabel* Target, TOrderLabel* Source);
    bool DropTile(TCustomPanelEx* Source);

protected:
    void resizeEvent(QResizeEvent* E) override;
    void dragEnterEvent(QDragEnterEvent* E) override;
    void dropEvent(QDropEvent* E) override;
    bool eventFilter(QObject* Watched, QEvent* E) override;

private:
    void LabelMouseDown(TOrderLabel* Label);
    void ToggleWY();
    void RecomputeOrder();
    void PlacePickers();
    QWidget* DraggedWidget(const QMimeData* Data) const;

    bool FSelected = false;
    bool FIsWhite = false;
    bool FFourChannel = false;
    TColor FWYColor = clWhite;
    bool FHasOrderLabels = false;
    bool FDraggable = false;
};

}  // namespace glimora
