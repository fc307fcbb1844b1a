// The colour tool ("颜色处理"): channel levels, replacing one colour or
// swapping channels over a frame range, and greying frames with an optional
// averaging, all on the pattern editor's current scene.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <array>
#include <cstdint>

#include "controls/Panels.h"

namespace glimora {

class TBitScrollBar;
class TFrameCreateModel;

class TColorToolFrm : public QDialog {
    Q_OBJECT
public:
    explicit TColorToolFrm(QWidget* Parent = nullptr);

    // The editor the tools work on; set by the caller.
    TFrameCreateModel* Generator = nullptr;
    // The frame ranges follow the editor's frame bar; called before showing.
    void InitFrameRange(const TBitScrollBar& FrameBar);

    QTabWidget* pgc1;
    QWidget* ts1;
    QLabel* lbl1;
    QLabel* lbl2;
    QLabel* lbl3;
    QSpinBox* se1;
    QSpinBox* se2;
    QSpinBox* se3;
    QScrollBar* scrlbr1;
    QScrollBar* scrlbr2;
    QScrollBar* scrlbr3;
    QPushButton* btn1;
    QPushButton* btn2;
    QWidget* ts2;
    QGroupBox* grp1;
    QRadioButton* rb1;
    TPanel* pnl3;
    QLabel* lbl4;
    TPanel* pnl4;
    QRadioButton* rb2;
    QComboBox* cbb1;
    QGroupBox* grp2;
    QSpinBox* se4;
    QSpinBox* se5;
    QPushButton* btn5;
    QPushButton* btn6;
    QPushButton* btn3;
    QPushButton* btn4;
    QWidget* ts3;
    QGroupBox* grp21;
    QSpinBox* se41;
    QSpinBox* se51;
    QPushButton* btn51;
    QPushButton* btn61;
    QLabel* lbl611;
    QSpinBox* se511;
    QPushButton* btn7;

    // Handlers; a spin edit and a scroll bar with the same Tag move together.
    void se1Change(QObject* Sender);
    void scrlbr1Change(QObject* Sender);
    void btn1Click();
    void btn2Click() { reject(); }
    void pnl3Click() { PickPanelColor(pnl3); }
    void pnl4Click() { PickPanelColor(pnl4); }
    void btn3Click();
    void btn7Click();

private:
    void PickPanelColor(TPanel* Panel);
    QWidget* BuildLevelsPage();
    QWidget* BuildColorPage();
    QWidget* BuildGreyPage();

    std::array<QSpinBox*, 3> FLevelEdits{};
    std::array<QScrollBar*, 3> FLevelBars{};
};

}  // namespace glimora
