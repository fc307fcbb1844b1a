// The new-layout dialog TsculptFrm, the grid dialog TlineFrm (a wired grid
// layout or a module block) and the fill-a-block dialog TLineSizeFrm. Each
// is made once and reused, keeping its values while the program runs; what
// they hold and do lives in their models (GridDialogModels.h).
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "controls/CustomForms.h"
#include "layout/dialogs/GridDialogModels.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class QButtonGroup;

namespace glimora {

class TLayoutHost;
class TLineFrame;
class TLinePoints;

// The file the dialogs keep their sections in: the installed settings'
// file, or none.
std::string DialogSettingsFile();

// The four start-corner buttons in a square: btn10 top left, btn12 top
// right, btn11 bottom left, btn13 bottom right; one of them is down.
struct TCornerButtons {
    std::array<QToolButton*, 4> Buttons{};  // by corner 0..3
    QButtonGroup* Group = nullptr;
    QWidget* Box = nullptr;

    void Build(QWidget* Parent);
    // The corner whose button is down; -1 when none is.
    int32_t Down() const;
    void SetDown(int32_t Corner);
};

class TsculptFrm : public TCustomFrm {
    Q_OBJECT
public:
    explicit TsculptFrm(TLineFrame& Line, QWidget* Parent = nullptr,
                        const std::string& SettingsFile = DialogSettingsFile());

    TSculptModel& Model() { return FModel; }
    // The settings into the edits (the layout editor does it before showing).
    void LoadSettings();
    void btn1Click();
    void btn2Click();

    QLabel* lbl1 = nullptr;  // the title
    QLabel* lblCols = nullptr;
    QLabel* lblRows = nullptr;
    QSpinBox* ColSpinEdit = nullptr;
    QSpinBox* RowSpinEdit = nullptr;
    QLabel* lbl2 = nullptr;
    // Model boxes by tag: chk1, chk2, chk3, chk4, chk8, chk11.
    std::array<QCheckBox*, TSculptModel::ModelBoxCount> ModelBoxes{};
    QWidget* pnl4 = nullptr;
    std::array<QCheckBox*, 3> Group4Boxes{};  // chk5, chk6, chk7
    QWidget* pnl5 = nullptr;
    std::array<QCheckBox*, 2> Group5Boxes{};  // chk9, chk10
    QPushButton* btn1 = nullptr;
    QPushButton* btn2 = nullptr;

protected:
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();
    void ShowModel();

    TLineFrame& FLine;
    TSculptModel FModel;
};

class TlineFrm : public TCustomFrm {
    Q_OBJECT
public:
    // Host takes new layouts, Points module blocks; either may be nil.
    TlineFrm(TLayoutHost* Host, TLinePoints* Points, QWidget* Parent = nullptr,
             const std::string& SettingsFile = DialogSettingsFile());

    TGridDialogModel& Model() { return FModel; }
    // True: a whole new layout; False: a module block. Then the settings.
    void SetNewLayoutMode(bool Mode);
    int32_t GetStartCorner() const { return FModel.GetStartCorner(); }
    void OrderClick(int32_t Tag);
    void btn1Click();

    QLabel* lbl4 = nullptr;  // the title
    QLabel* lblW = nullptr;
    QLabel* lblH = nullptr;
    QLabel* lblHSpacing = nullptr;
    QLabel* lblVSpacing = nullptr;
    QSpinBox* se1 = nullptr;
    QSpinBox* se2 = nullptr;
    QSpinBox* se3 = nullptr;
    QSpinBox* se4 = nullptr;
    // Order boxes, their labels and pictures by tag: chk1, chk5, chk3, chk4;
    // lbl2, lbl3, lbl7, lbl8; btcptnpnl1 to btcptnpnl4.
    std::array<QCheckBox*, 4> OrderBoxes{};
    std::array<QLabel*, 4> OrderLabels{};
    std::array<QToolButton*, 4> OrderPictures{};
    QLabel* lbl1 = nullptr;  // "开始位置"
    TCornerButtons Corners;
    QCheckBox* chk2 = nullptr;
    QPushButton* btn3 = nullptr;
    QPushButton* btn4 = nullptr;

protected:
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RetranslateUi();
    void ShowModel();
    void ShowTitle();
    void ReadControls();

    TLayoutHost* FHost = nullptr;
    TLinePoints* FPoints = nullptr;
    TGridDialogModel FModel;
};

class TLineSizeFrm : public QDialog {
    Q_OBJECT
public:
    explicit TLineSizeFrm(TLinePoints& Points, QWidget* Parent = nullptr);

    TSizeDialogModel& Model() { return FModel; }
    // The clicked cell the block starts at.
    void SetStartCell(TPoint Cell) { FModel.FStartCell = Cell; }
    int32_t GetStartCorner() const;
    void btn1Click();

    QLabel* lblW = nullptr;
    QLabel* lblH = nullptr;
    QSpinBox* se1 = nullptr;
    QSpinBox* se2 = nullptr;
    QLabel* lbl3 = nullptr;  // "开始位置"
    TCornerButtons Corners;
    QCheckBox* chk1 = nullptr;
    QCheckBox* chk2 = nullptr;
    QPushButton* btn1 = nullptr;
    QPushButton* btn2 = nullptr;

protected:
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();

    TLinePoints& FPoints;
    TSizeDialogModel FModel;
};

}  // namespace glimora
