// The new-pattern dialog: the grid size of a new, empty pattern. The cell
// size boxes are shown but the pattern is made from the grid size alone.
#pragma once

#include <QDialog>
#include <memory>

#include "sources/effect_text/FontModel.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace glimora {

class TFrameCreate;

class TNewFrameFrm : public QDialog {
    Q_OBJECT
public:
    explicit TNewFrameFrm(TFrameCreateCalls& Calls, QWidget* Parent = nullptr);
    ~TNewFrameFrm() override;

    QGroupBox* GroupBox1;
    QSpinBox* ColSpinEdit;
    QSpinBox* RowSpinEdit;
    QSpinBox* CelWSpinEdit;
    QSpinBox* CelHSpinEdit;
    QPushButton* Button1;
    QPushButton* Button2;

    void Button1Click();
    void Button2Click();

protected:
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();

    TNewFrameModel FModel;
    QLabel* FCaptions[4] = {};
};

// The pattern editor's "new" command: the dialog, modal, over the editor.
void InstallNewDialog(TFrameCreate& FrameCreate, TFrameCreateCalls& Calls);

}  // namespace glimora
