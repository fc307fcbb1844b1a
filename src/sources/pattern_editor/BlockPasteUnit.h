// The paste dialog ("块粘贴"): inserts the frame clipboard after a frame of
// the pattern editor's current scene, or draws it over the frames from one,
// as often as asked and in one of four directions.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <cstdint>

#include "controls/CustomForms.h"

namespace glimora {

class TBitScrollBar;
class TFrameCreateModel;

// A framed column of exclusive choices, reached by item index.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent);
    int32_t ItemIndex() const;
    void SetItemIndex(int32_t Index);
    QAbstractButton* Item(int32_t Index) const { return FButtons->button(Index); }

Q_SIGNALS:
    void Clicked();

private:
    QButtonGroup* FButtons;
};

class TBlockPasteFrm : public TLangForm {
    Q_OBJECT
public:
    explicit TBlockPasteFrm(QWidget* Parent = nullptr);

    // Set by the caller before showing: the editor's frame bar and the
    // editor that pastes.
    TBitScrollBar* FrameBar = nullptr;
    TFrameCreateModel* Generator = nullptr;

    TRadioGroup* RadioGroup1;
    TRadioGroup* RadioGroup2;
    QLabel* Label1;
    QSpinBox* SpinEdit1;
    QLabel* Label2;
    QSpinBox* SpinEdit2;
    QCheckBox* CheckBox1;
    TRadioGroup* RadioGroup3;
    QPushButton* Button1;
    QPushButton* Button2;

    void FormShow();
    void RadioGroup1Click();
    void Button1Click();
    void Button2Click() { reject(); }

protected:
    void showEvent(QShowEvent* E) override;

private:
    void UpdateOverwriteChoices();
};

}  // namespace glimora
