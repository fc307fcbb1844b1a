/*
 * Builds the settings dialog and keeps its logic in a widget-free TSetupModel bound to the shared
 * settings object. The constructor sets defaults, lays out the widgets and connects each change
 * signal except chk1's and chk2's to a model handler, which writes its key at once. LoadSettings
 * reads the settings into a TControls value and copies it into the widgets, which fires those
 * handlers again. btn1 passes the two unconnected switches to the model, saves the ini file and
 * accepts. btn2 only rejects.
 */
#include "shell/SetupUnit.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "platform/SysUtils.h"

namespace glimora {

// ------------------------------------------------------------------ the model

TSetupModel::TControls TSetupModel::LoadSettings() const
{
    TControls c;
    c.chk1 = FSettings.GetShowVantle();
    // The box shows the inverse of the stored flag, so checked means GetMaxCounted is false;
    // btn1Click writes it back inverted the same way.
    c.chk2 = !FSettings.GetMaxCounted();
    c.chk3 = FSettings.GetBigFile();
    c.chk4 = !FSettings.FAlignOff;
    // Bit 5 is stored as the opposite of the box, so a cleared bit shows checked; chk5Click writes
    // !Checked to keep that mapping.
    c.chk5 = !FSettings.GetDataBuckFileBit(5);
    c.edt1 = SingleToStr(FSettings.GetHVScale());
    c.se1 = FSettings.GetLayerCount();
    c.se2 = FSettings.GetImgeScale();
    return c;
}

void TSetupModel::chk3Click(bool Checked) { FSettings.SetBigFile(Checked); }

void TSetupModel::chk4Click(bool Checked)
{
    // Align is stored as an "off" flag, so the box is inverted; SetSculptAlign runs after the
    // field changes and so sees the new value.
    FSettings.FAlignOff = !Checked;
    FSettings.SetSculptAlign();
}

void TSetupModel::chk5Click(bool Checked) { FSettings.SetDataBuckFileBit(5, !Checked); }

void TSetupModel::edt1Change(const std::string& Text)
{
    // The setter itself refuses a scale that is not positive.
    double v;
    // Text that does not parse as a number writes nothing and keeps the previous scale.
    if (TryStrToFloat(Text, v))
        FSettings.SetHVScale(float(v));
}

void TSetupModel::se1Change(int32_t Value) { FSettings.SetLayerCount(Value); }

void TSetupModel::se2Change(int32_t Value) { FSettings.SetImgeScale(Value); }

void TSetupModel::btn1Click(bool chk1Checked, bool chk2Checked)
{
    FSettings.SetShowVantle(chk1Checked);
    FSettings.SetMaxCounted(!chk2Checked);
    // UpdateIniFile is called only here, after both deferred switches are written.
    FSettings.UpdateIniFile();
}

// ----------------------------------------------------------------- the dialog

TSetupFrm::TSetupFrm(QWidget* Parent)
    : QDialog(Parent),
      chk1(new QCheckBox(this)),
      chk2(new QCheckBox(this)),
      chk3(new QCheckBox(this)),
      chk4(new QCheckBox(this)),
      chk5(new QCheckBox(this)),
      lbl1(new QLabel(this)),
      edt1(new QLineEdit(QStringLiteral("1"), this)),
      lbl2(new QLabel(this)),
      se1(new QSpinBox(this)),
      Label1(new QLabel(this)),
      se2(new QSpinBox(this)),
      btn1(new QPushButton(this)),
      btn2(new QPushButton(this)),
      FModel(Settings())
{
    setObjectName(QStringLiteral("SetupFrm"));
    setFixedSize(357, 247);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // These defaults are set before the signals are connected below, so they write no setting;
    // LoadSettings later replaces them with stored values.
    se1->setRange(MinLayerCount, MaxLayerCount);
    se1->setValue(3);
    se2->setRange(MinImgeScale, MaxImgeScale);
    se2->setValue(10);
    chk4->setChecked(true);
    chk5->setChecked(true);
    btn1->setDefault(true);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    fields->setColumnStretch(1, 1);
    fields->addWidget(lbl1, 0, 0);
    fields->addWidget(edt1, 0, 1);
    fields->addWidget(lbl2, 1, 0);
    fields->addWidget(se1, 1, 1);
    fields->addWidget(Label1, 2, 0);
    fields->addWidget(se2, 2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(2);
    for (QCheckBox* c : {chk1, chk2, chk3, chk4, chk5})
        layout->addWidget(c);
    layout->addSpacing(6);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // chk1 and chk2 get no handler: their state is read only when btn1 is clicked.
    connect(chk3, &QCheckBox::toggled, this, [this](bool on) { FModel.chk3Click(on); });
    connect(chk4, &QCheckBox::toggled, this, [this](bool on) { FModel.chk4Click(on); });
    connect(chk5, &QCheckBox::toggled, this, [this](bool on) { FModel.chk5Click(on); });
    connect(edt1, &QLineEdit::textChanged, this, [this](const QString& t) { FModel.edt1Change(t.toStdString()); });
    connect(se1, &QSpinBox::valueChanged, this, [this](int v) { FModel.se1Change(v); });
    connect(se2, &QSpinBox::valueChanged, this, [this](int v) { FModel.se2Change(v); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    // Cancel only rejects and undoes none of the values the handlers already wrote.
    connect(btn2, &QPushButton::clicked, this, &QDialog::reject);

    // Sets every visible text; changeEvent runs it again when the language changes.
    retranslateUi();
}

void TSetupFrm::retranslateUi()
{
    setWindowTitle(tr("设置"));
    chk1->setText(tr("显示简单版"));
    chk2->setText(tr("允许Rova08主控带超过32个分控"));
    chk3->setText(tr("大文件"));
    chk4->setText(tr("对齐模式"));
    chk5->setText(tr("自动备份"));
    lbl1->setText(tr("水平竖直缩放比例     "));
    lbl2->setText(tr("花样层数    "));
    Label1->setText(tr("点位图缩放比   "));
    btn1->setText(tr("确定"));
    btn2->setText(tr("取消"));
}

void TSetupFrm::LoadSettings()
{
    // Setting the controls runs their change handlers, which write the same
    // values back.
    TSetupModel::TControls c = FModel.LoadSettings();
    chk1->setChecked(c.chk1);
    chk2->setChecked(c.chk2);
    chk3->setChecked(c.chk3);
    chk4->setChecked(c.chk4);
    chk5->setChecked(c.chk5);
    // setText always emits textChanged, but setValue emits only when the value differs, so a
    // stored 3 or 10 triggers no spin-box handler.
    edt1->setText(QString::fromStdString(c.edt1));
    se1->setValue(c.se1);
    se2->setValue(c.se2);
}

void TSetupFrm::btn1Click()
{
    // The two switches are read at click time, since no handler tracked them.
    FModel.btn1Click(chk1->isChecked(), chk2->isChecked());
    accept();
}

void TSetupFrm::changeEvent(QEvent* Event)
{
    // Texts are refreshed before the base class handles the event.
    if (Event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(Event);
}

void TSetupFrm::showEvent(QShowEvent* Event)
{
    // Centres the dialog on its screen's available area before it appears; with no screen the
    // position is left as is.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(Event);
}

}  // namespace glimora
