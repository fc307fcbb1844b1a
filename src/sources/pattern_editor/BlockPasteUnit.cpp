/*
 * Builds the block-paste dialog and hands its choices to the frame model when it is confirmed.
 * TRadioGroup wraps a QButtonGroup whose button ids equal the item positions, so ItemIndex and
 * SetItemIndex work by index, and any click is re-emitted as Clicked. TBlockPasteFrm shows a
 * 1-based start frame and a repeat count, and shows the transparency and operation choices only in
 * overwrite mode. On OK it converts the start to 0-based, calls PasteInsert or PasteOverwrite on
 * Generator and closes. FrameBar and Generator may be null; then the start range is left unchanged
 * and nothing is pasted.
 */
#include "sources/pattern_editor/BlockPasteUnit.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/BitScrollBar.h"
#include "controls/ControlTypes.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

TRadioGroup::TRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent)
    : QGroupBox(Caption, Parent), FButtons(new QButtonGroup(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(2);
    for (int i = 0; i < Items.size(); ++i) {
        auto* b = new QRadioButton(Items[i], this);
        // The id is the item's position, which is what checkedId later returns through ItemIndex.
        FButtons->addButton(b, i);
        column->addWidget(b);
    }
    // The first item starts checked; with an empty Items list no button 0 exists, nothing is
    // checked and ItemIndex returns -1.
    SetItemIndex(0);
    connect(FButtons, &QButtonGroup::idClicked, this, [this] { Q_EMIT Clicked(); });
}

int32_t TRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

void TRadioGroup::SetItemIndex(int32_t Index)
{
    // An index with no button is ignored and the current choice stays.
    if (QAbstractButton* b = FButtons->button(Index))
        b->setChecked(true);
}

TBlockPasteFrm::TBlockPasteFrm(QWidget* Parent) : TLangForm(Parent)
{
    setObjectName(QStringLiteral("BlockPasteFrm"));
    setWindowTitle(tr("块粘贴"));
    setFont(DialogFont());

    RadioGroup1 = new TRadioGroup(tr("粘贴模式"), {tr("插入"), tr("覆盖")}, this);
    RadioGroup1->setGeometry(8, 8, 150, 74);
    RadioGroup2 =
        new TRadioGroup(tr("粘贴方向"), {tr("原来方向"), tr("相反方向"), tr("水平翻转"), tr("竖直翻转")}, this);
    RadioGroup2->setGeometry(8, 90, 150, 122);
    Label1 = new QLabel(tr("起始帧"), this);
    Label1->setGeometry(172, 14, 76, 24);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setGeometry(250, 14, 96, 24);
    Label2 = new QLabel(tr("粘贴次数"), this);
    Label2->setGeometry(172, 46, 76, 24);
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setGeometry(250, 46, 96, 24);
    SpinEdit2->setRange(1, 50000);
    SpinEdit2->setValue(1);
    CheckBox1 = new QCheckBox(tr("透明粘贴"), this);
    CheckBox1->setGeometry(172, 80, 174, 24);
    RadioGroup3 = new TRadioGroup(
        QString(), {tr("正常覆盖"), tr("相加运算"), tr("相减运算"), tr("蒙板运算")}, this);
    RadioGroup3->setGeometry(172, 108, 174, 122);
    Button1 = new QPushButton(tr("确定"), this);
    Button1->setGeometry(172, 240, 84, 28);
    Button1->setDefault(true);
    Button2 = new QPushButton(tr("取消"), this);
    Button2->setGeometry(262, 240, 84, 28);

    // Only the mode group is wired, because its choice decides which overwrite controls are
    // visible.
    connect(RadioGroup1, &TRadioGroup::Clicked, this, [this] { RadioGroup1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    setFixedSize(356, 278);
}

void TBlockPasteFrm::showEvent(QShowEvent* E)
{
    // Refreshed before the base show, so the controls are already right when first drawn.
    FormShow();
    TLangForm::showEvent(E);
}

void TBlockPasteFrm::FormShow()
{
    if (FrameBar) {
        // The bar's positions are 0-based and the spin shows them 1-based; taking the larger of
        // Max and Min keeps the range non-empty, e.g. Min 0, Max -1 gives 1..1.
        SpinEdit1->setRange(FrameBar->Min + 1, std::max(FrameBar->Max, FrameBar->Min) + 1);
        SpinEdit1->setValue(FrameBar->Position() + 1);
    }
    // The repeat count goes back to 1 on every show.
    SpinEdit2->setValue(1);
    UpdateOverwriteChoices();
}

void TBlockPasteFrm::RadioGroup1Click() { UpdateOverwriteChoices(); }

// Transparency and the draw operation only mean something when overwriting.
void TBlockPasteFrm::UpdateOverwriteChoices()
{
    const bool overwrite = RadioGroup1->ItemIndex() == 1;
    CheckBox1->setVisible(overwrite);
    RadioGroup3->setVisible(overwrite);
}

void TBlockPasteFrm::Button1Click()
{
    // Back to the 0-based frame index the model takes.
    const int32_t start = SpinEdit1->value() - 1;
    if (Generator) {
        if (RadioGroup1->ItemIndex() == 0)
            Generator->PasteInsert(start, SpinEdit2->value(), RadioGroup2->ItemIndex());
        else
            Generator->PasteOverwrite(start, SpinEdit2->value(), CheckBox1->isChecked(), RadioGroup3->ItemIndex(),
                                      RadioGroup2->ItemIndex());
    }
    // The dialog closes with accept even when no Generator is set.
    accept();
}

}  // namespace glimora
