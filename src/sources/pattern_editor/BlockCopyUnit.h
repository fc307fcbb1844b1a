// The block dialog ("块复制"): picks a frame range of the pattern editor's
// current scene for one operation (copy, cut, delete, their region forms,
// the lamp mask), moving the editor's frame bar along as the range changes.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <cstdint>
#include <functional>

#include "controls/CustomForms.h"

namespace glimora {

class TBitScrollBar;
class TFrameCreateModel;

class TBlockCopyFrm : public TLangForm {
    Q_OBJECT
public:
    // The heights of the form without and with the repeat or spacing row.
    static constexpr int32_t ShortHeight = 180;
    static constexpr int32_t TallHeight = 225;

    explicit TBlockCopyFrm(QWidget* Parent = nullptr);

    // Set by the caller before Setup: the editor's frame bar and the editor
    // the operations go to.
    TBitScrollBar* FrameBar = nullptr;
    TFrameCreateModel* Generator = nullptr;
    // Frame deletion of the windows that host their own frames (modes 11
    // and 12): plain, and every n-th frame.
    std::function<void(int32_t Start, int32_t Count)> OnDeleteFrames;
    std::function<void(int32_t Start, int32_t Count, int32_t N)> OnDeleteFramesSpaced;

    void Setup(int32_t AMode);
    int32_t Mode() const { return FMode; }

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QSpinBox* SpinEdit1;
    QPushButton* Button1;
    QSlider* trckbr1;
    QLabel* Label2;
    QSpinBox* SpinEdit2;
    QPushButton* Button2;
    QSlider* trckbr2;
    QCheckBox* chk1;
    QSpinBox* se1;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

    void SpinEdit1Change();
    void SpinEdit2Change();
    void trckbr1Change();
    void trckbr2Change();
    void Button1Click();
    void Button2Click();
    void BtnOKClick();
    void BtnCancelClick() { reject(); }

private:
    void ShowFrame(int32_t Number);
    void RunOperation(int32_t Start, int32_t Count, int32_t N, bool Checked);

    int32_t FMode = 0;
};

}  // namespace glimora
