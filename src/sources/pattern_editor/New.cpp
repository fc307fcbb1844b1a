/*
 * Builds and runs the modal dialog that sizes a new pattern. The dialog holds four spin boxes laid
 * out as caption and box pairs, plus OK and Cancel buttons. OK hands the column and row counts to
 * TNewFrameModel, and the model decides whether the dialog closes. Captions are set in
 * RetranslateUi, which runs again on every language change. InstallNewDialog points the editor's
 * ShowNewDialog callback at a dialog built on the stack.
 */
#include "sources/pattern_editor/New.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "sources/effect_text/Font.h"
#include "sources/pattern_editor/NewFrame.h"

namespace glimora {

TNewFrameFrm::TNewFrameFrm(TFrameCreateCalls& Calls, QWidget* Parent) : QDialog(Parent), FModel(Calls)
{
    setObjectName("NewFrameFrm");
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    // Columns and rows share the model's MinCells to MaxCells range and start at 32.
    ColSpinEdit = NewSpinEdit(GroupBox1, "ColSpinEdit", TNewFrameModel::MinCells, TNewFrameModel::MaxCells, 32);
    RowSpinEdit = NewSpinEdit(GroupBox1, "RowSpinEdit", TNewFrameModel::MinCells, TNewFrameModel::MaxCells, 32);
    CelWSpinEdit = NewSpinEdit(GroupBox1, "CelWSpinEdit", 1, 150, 10);
    CelHSpinEdit = NewSpinEdit(GroupBox1, "CelHSpinEdit", 1, 150, 10);
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    // As the default button, Button1 also answers the Enter key.
    Button1->setDefault(true);
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");

    auto* grid = new QGridLayout(GroupBox1);
    QSpinBox* boxes[4] = {ColSpinEdit, RowSpinEdit, CelWSpinEdit, CelHSpinEdit};
    for (int i = 0; i < 4; ++i) {
        FCaptions[i] = new QLabel(GroupBox1);
        // Index i goes to grid row i/2, with its caption at column (i%2)*2 and its box one column
        // to the right; for example, i=3 lands in row 1 with the caption at column 2 and the box
        // at column 3.
        grid->addWidget(FCaptions[i], i / 2, (i % 2) * 2);
        grid->addWidget(boxes[i], i / 2, (i % 2) * 2 + 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    // RetranslateUi dereferences FCaptions, so it must run after the loop above has created the
    // labels.
    RetranslateUi();
    connect(Button1, &QPushButton::clicked, this, &TNewFrameFrm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TNewFrameFrm::Button2Click);
}

TNewFrameFrm::~TNewFrameFrm() = default;

void TNewFrameFrm::RetranslateUi()
{
    setWindowTitle(tr("新建"));
    GroupBox1->setTitle(tr("定义网格"));
    const QString captions[4] = {tr("宽度"), tr("高度"), tr("网格宽"), tr("网格高")};
    for (int i = 0; i < 4; ++i)
        FCaptions[i]->setText(captions[i]);
    Button1->setText(tr("确定"));
    Button2->setText(tr("取消(&C)"));
}

void TNewFrameFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    // The base handler still runs for every event, including language changes.
    QDialog::changeEvent(Event);
}

void TNewFrameFrm::Button1Click()
{
    // When the model returns false, the dialog stays open with its values as they are.
    if (FModel.Button1Click(ColSpinEdit->value(), RowSpinEdit->value()))
        accept();
}

void TNewFrameFrm::Button2Click() { reject(); }

void InstallNewDialog(TFrameCreate& FrameCreate, TFrameCreateCalls& Calls)
{
    // The lambda keeps references only, so FrameCreate and Calls must outlive the installed
    // callback.
    FrameCreate.ShowNewDialog = [&FrameCreate, &Calls] {
        TNewFrameFrm dialog(Calls, &FrameCreate);
        dialog.exec();
    };
}

}  // namespace glimora
