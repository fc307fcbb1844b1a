// The layout editor form: the controller tree on the left, the zoomable grid
// view on the right, the size and port limit edits above it and the status
// bar below. Its state and operations live in TLineModel; the form shows
// the model and hands it the user's clicks.
#pragma once

#include <QHash>
#include <QWidget>
#include <memory>

#include "controls/ControlTypes.h"
#include "layout/editor/LineModel.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QDropEvent;
class QMouseEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace glimora {

class TImgView32Ex;
class TLineFrame;

// The one layout editor of the run; set while it exists.
extern TLineFrame* LineFrame;

// Fills Menu with one submenu per group of the chip file and one item per
// chip; a click hands the item's caption to OnItem. The SD output dialog
// builds its chip menu with it too.
void FillChipMenu(QMenu* Menu, const std::vector<TChipMenuGroup>& Groups,
                  const std::function<void(const std::string& Caption, int32_t Tag)>& OnItem);

// Runs a form's handler; an error is shown as the program shows errors (out
// of memory as its own message) and goes no further.
void RunShowingErrors(const std::function<void()>& Handler);

class TLineFrame : public QWidget, public TLineView {
    Q_OBJECT
public:
    explicit TLineFrame(QWidget* Parent = nullptr);
    ~TLineFrame() override;

    TLineModel& Model() { return *FLine; }
    TLEDControlHelper& Controllers() { return *FLine->FModel; }

    // Components under their names.
    QWidget* Panel1 = nullptr;      // the tree side
    QLabel* Panel2 = nullptr;       // total points above the tree
    QTreeWidget* tv1 = nullptr;
    QPushButton* CnBitBtn1 = nullptr;
    QPushButton* CnBitBtn2 = nullptr;
    QSplitter* Splitter1 = nullptr;
    TImgView32Ex* ImgView = nullptr;
    QLabel* lblLimit = nullptr;     // "端口限制点数"
    QSpinBox* se1 = nullptr;
    QLabel* lblW = nullptr;
    QLineEdit* edt2 = nullptr;      // W
    QLabel* lblH = nullptr;
    QLineEdit* edt3 = nullptr;      // H
    QCheckBox* chk4 = nullptr;      // "缩放"
    // The DXF import options of the status bar.
    QCheckBox* chk1 = nullptr;      // "点重复"
    QCheckBox* chk2 = nullptr;      // "线段重复"
    QCheckBox* chk3 = nullptr;      // "圆间距最小"
    QCheckBox* chk5 = nullptr;      // "过圆心"
    QPushButton* btn2 = nullptr;    // "确定"
    QLineEdit* edt1 = nullptr;      // the typed port address
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[4] = {};

    // Controller menu.
    QMenu* pm1 = nullptr;
    QAction* N24 = nullptr;
    QMenu* N33 = nullptr;
    QAction* Rova441 = nullptr;
    QAction* Rova461 = nullptr;
    QAction* Rova471 = nullptr;
    QMenu* N34 = nullptr;
    QAction* NRova111 = nullptr;
    QAction* NRova151 = nullptr;
    QAction* NRova161 = nullptr;
    QMenu* IC1 = nullptr;
    QMenu* RGB1 = nullptr;
    QAction* ControllerOrders[7] = {};  // N29 "默认", RBG1, GRB1, GBR1, BRG1, BGR1, RGB2 by tag
    QAction* clearIC1 = nullptr;
    QMenu* W1 = nullptr;
    QAction* ControllerChannels[4] = {};  // N38, W2, WY2, WRGB2
    QMenu* N40 = nullptr;
    QAction* CopyModes[3] = {};  // N41, N42, N43
    QMenu* RGB8 = nullptr;
    QAction* N46 = nullptr;
    // Tree menu.
    QMenu* pm2 = nullptr;
    QAction* N27 = nullptr;
    QAction* N35 = nullptr;
    QAction* N36 = nullptr;
    // Port menu.
    QMenu* pm3 = nullptr;
    QAction* N25 = nullptr;
    QAction* N28 = nullptr;
    QAction* N30 = nullptr;
    QAction* N31 = nullptr;
    QAction* N32 = nullptr;
    QAction* N37 = nullptr;
    QMenu* RGB3 = nullptr;
    QAction* PortOrders[6] = {};  // RGB4, RBG2, GRB2, GBR2, BRG2, BGR2
    QMenu* RRGW1 = nullptr;
    QAction* PortChannels[4] = {};  // N39, RGBW1, WY1, WRGB1
    QMenu* RGB7 = nullptr;
    QAction* N45 = nullptr;
    // View menu.
    QMenu* pm4 = nullptr;
    QAction* ViewOrders[7] = {};  // N44 "清除" (-1), RGB6 .. BGR3 (0-5)
    QMenu* RGBDefine = nullptr;
    QAction* W7 = nullptr;
    // Undo, redo and the clipboard ("撤销", "恢复", "复制", "剪切", "粘贴").
    QAction* ActionUndo = nullptr;
    QAction* ActionRedo = nullptr;
    QAction* actionCopy = nullptr;
    QAction* actionCut = nullptr;
    QAction* actionParste = nullptr;

    void RetranslateUi();
    // The tree item that shows a model object; nil when there is none.
    QTreeWidgetItem* ItemOf(const void* Data) const { return FItems.value(Data, nullptr); }
    // Shows pm1 or pm3 for the selected node as a right click on it would,
    // with the radio items and pin set submenus set; Exec false only prepares.
    QMenu* PrepareNodeMenu();
    void CenterOnCurrentPort(bool First);
    // The layout view takes the keyboard again (after a dialog).
    void FocusView();
    void Splitter1Moved();

    // TLineView
    void RedrawView() override;
    void TreeRebuilt() override;
    void NodeCaptionChanged(const TLineNode& Node) override;
    void ExpandAllNodes(bool Expand) override;
    void StatusChanged() override;
    void TotalPointsChanged() override;
    void PortLimitChanged() override;
    void SizeEditsChanged() override;
    void EditModeChanged() override;
    void PortNumberEditChanged(int32_t X, int32_t Y) override;
    void ImageSizeChanged(int32_t Width, int32_t Height) override;
    void ResetZoom() override;
    void MaxZoomChanged(float Value) override;
    void ChipMenuChanged() override;
    void UndoActionsChanged() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void CreateMenus();
    void PaintView(TBitmap32& Buffer);
    void AddNode(QTreeWidgetItem* Parent, const TLineNode& Node);
    void SyncItem(QTreeWidgetItem* Item, const TLineNode& Node);
    void FillPinSetMenu(QMenu* Menu, const std::function<void(int32_t Tag)>& OnItem);
    void ViewMouseMove(const TMouseInfo& Mouse);
    void TreeMousePress(QMouseEvent* Event);
    bool TreeDrop(QDropEvent* Event);
    // Runs a handler; an error is shown as the program shows errors and the
    // event goes no further.
    void Guard(const std::function<void()>& Handler);

    std::unique_ptr<TLineModel> FLine;
    QHash<const void*, QTreeWidgetItem*> FItems;
    bool FSyncing = false;
    bool FNodeMenuShown = false;
    int32_t FImageWidth = 100;
    int32_t FImageHeight = 200;
};

}  // namespace glimora
