// The array dialog: how many copies of the selected block go across and
// down, the spacing between them, the start corner and the visiting order,
// and whether every copy starts a port of its own. TArrayParsteModel holds
// the dialog's values and its settings; TArrayParsteFrm shows them.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "layout/dialogs/GridDialogModels.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;
class QWindow;

namespace glimora {

class TLinePoints;

class TArrayParsteModel {
public:
    // The settings are read and written only when SettingsFile exists now.
    explicit TArrayParsteModel(const std::string& SettingsFile);
    ~TArrayParsteModel();

    std::unique_ptr<TIniFile> FIni;
    uint8_t FByRows = 1;
    uint8_t FSnake = 1;
    // The controls' values.
    int32_t se1 = 1;  // blocks down
    int32_t se2 = 1;  // blocks across
    int32_t se3 = 0;  // horizontal spacing
    int32_t se4 = 0;  // vertical spacing
    int32_t FCorner = 0;  // the corner button that is down: 0 btn10, 1 btn12, 2 btn11, 3 btn13; -1 none
    std::array<bool, 4> FOrderChecks{true, false, false, false};  // chk1 .. chk4
    bool chk5 = false;

    static constexpr int32_t SpinMax = 2000;

    void LoadSettings();
    void SaveSettings();
    int32_t GetStartCorner() const { return ValidStartCorner(FCorner); }
    // The order box of Tag becomes the only checked one.
    void chk1Click(int32_t Tag);
    // False for a single block: nothing happens and the dialog stays open.
    bool btn1Click(TLinePoints& Points);
    void btn2Click(TLinePoints& Points);
};

class TArrayParsteFrm : public QDialog {
    Q_OBJECT
public:
    TArrayParsteFrm(TLinePoints& Points, const std::string& SettingsFile, QWidget* Parent = nullptr);

    TArrayParsteModel& Model() { return FModel; }
    // Applies the settings to the model and the controls.
    void LoadSettings();

    QWidget* pnl1 = nullptr;      // title bar, drags the window
    QLabel* lblTitle = nullptr;
    QPushButton* btpnl14 = nullptr;  // close
    QLabel* lblWide = nullptr;
    QSpinBox* se2 = nullptr;
    QLabel* lblHigh = nullptr;
    QSpinBox* se1 = nullptr;
    QLabel* lblHSpace = nullptr;
    QSpinBox* se3 = nullptr;
    QLabel* lblVSpace = nullptr;
    QSpinBox* se4 = nullptr;
    QLabel* lblCorner = nullptr;
    std::array<QToolButton*, 4> FCornerButtons{};  // btn10, btn12, btn11, btn13 by corner
    std::array<QCheckBox*, 4> FOrderBoxes{};       // chk1 .. chk4 by tag
    std::array<QLabel*, 4> FOrderLabels{};         // lbl2, lbl3, lbl7, lbl8
    std::array<QLabel*, 4> FOrderPictures{};       // btcptnpnl1 .. btcptnpnl4
    QCheckBox* chk5 = nullptr;
    QPushButton* btn3 = nullptr;  // "确定"
    QPushButton* btn4 = nullptr;  // "取消"

    void btn1Click();
    void btn2Click();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void RetranslateUi();
    void ShowModel();
    void TakeControls();
    void OrderClick(int32_t Tag);

    TLinePoints& FPoints;
    TArrayParsteModel FModel;
    // Ends the placing once the dialog, mapped, is reported where it belongs.
    void SettlePlace();
    // Centres the dialog again; Answer: for a place the window system reported.
    void PlaceAgain(bool Answer);

    // Set while the dialog, just shown, still takes its place over its window.
    bool FPlacing = false;
    // The dialog's window, whose reports end the placing.
    QPointer<QWindow> FWatched;
    int FPlaceAnswers = 0;
};

}  // namespace glimora
