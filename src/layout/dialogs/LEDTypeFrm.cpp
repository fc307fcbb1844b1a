/*
 * Builds the LED type window and connects its widgets to TLEDTypeModel's rules: the pin count in
 * Edit1 rebuilds a grid of channel combo boxes, lines typed in Memo1 select channels in them, and
 * ReadPins turns the boxes back into pins. FPins holds the pins last loaded, taken from
 * ReversePins or confirmed, and ShowPins puts them into the boxes, so a load must come before
 * ShowPins. FKeptPins is taken at construction and after each save, and KeepPins compares against
 * it to decide whether closing writes the default file.
 */
#include "layout/dialogs/LEDTypeFrm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

#include "layout/dialogs/LEDTypeModel.h"
#include "platform/UserPrompts.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/LEDTypeUnit.h"

namespace glimora {

namespace {
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

TFrmLEDType::TFrmLEDType(TLEDControlHelper& Helper, QWidget* Parent) : QWidget(Parent, Qt::Tool), FHelper(Helper)
{
    setObjectName("FrmLEDType");

    Label1 = new QLabel(this);
    Edit1 = new QLineEdit("4", this);
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(60);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setFixedWidth(120);
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");
    // Button2 and CheckBox1 stay hidden but are still connected below, so their slots can run if
    // they are shown.
    Button2->hide();
    Button3 = new QPushButton(this);
    Button3->setObjectName("Button3");
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->hide();

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    // setWidget makes the scroll area the parent of FBoxHost; Edit1Change resizes FBoxHost to the
    // box rows, so tall grids scroll.
    FBoxHost = new QWidget;
    FBoxHost->resize(515, 20);
    ScrollBox1->setWidget(FBoxHost);
    // 515 is TPinBoxLayout's default Width, the width Edit1Change gives FBoxHost.
    ScrollBox1->setMinimumWidth(515 + 24);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(Edit1);
    top->addStretch();
    top->addWidget(Button2);
    top->addWidget(CheckBox1);

    auto* left = new QVBoxLayout;
    left->addWidget(Memo1, 1);
    left->addWidget(Label2);

    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addWidget(ScrollBox1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(700, 330);

    RetranslateUi();
    // The count starts as "4" without boxes, as the window was laid out.
    connect(Edit1, &QLineEdit::textChanged, this, &TFrmLEDType::Edit1Change);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFrmLEDType::Memo1Change);
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, &TFrmLEDType::ShowCursorLine);
    connect(Button1, &QPushButton::clicked, this, &TFrmLEDType::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrmLEDType::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFrmLEDType::Button3Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TFrmLEDType::CheckBox1Click);

    // The type last kept comes back; without one the window starts empty.
    const std::string kept = DefaultFileName();
    if (!kept.empty() && FileExists(kept) && LoadFromFile(kept))
        ShowPins();
    // Taken even when nothing loaded: Edit1 reads "4" with no boxes, so the kept pins are all -1,
    // and closing the untouched window finds them equal and writes nothing.
    FKeptPins = ReadPins();
}

void TFrmLEDType::RetranslateUi()
{
    setWindowTitle(tr("灯管类型"));
    Label1->setText(tr("灯管的引脚总数"));
    // FCursorLine is kept in a field so that a language change redraws the label with the current
    // line.
    Label2->setText(tr("光标在第%1行  ").arg(FCursorLine));
    Button1->setText(tr("清空"));
    Button2->setText(tr("打开"));
    Button3->setText(tr("确定"));
    CheckBox1->setText(tr("相反"));
}

void TFrmLEDType::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(Event);
}

std::string TFrmLEDType::DefaultFileName() { return PrivateUserFile(LEDTypeDefaultFile); }

// FPinBoxes holds whole rows and FBoxPins only the enabled boxes; the min keeps loops inside the
// vector. Both are 0 before the first rebuild.
int32_t TFrmLEDType::FilledBoxes() const { return std::min(FBoxPins, int32_t(FPinBoxes.size())); }

void TFrmLEDType::Edit1Change()
{
    const int32_t count = TLEDTypeModel::ParseCount(S(Edit1->text()));
    // An unaccepted count, such as 5 or 0, leaves the old boxes and FBoxPins in place, so the
    // typed count and the boxes can disagree.
    if (!TLEDTypeModel::AcceptsCount(count))
        return;
    for (QComboBox* b : FPinBoxes)
        delete b;
    FPinBoxes.clear();
    // Example: 12 pins give 2 rows of 8, 16 boxes with the last 4 disabled, and a host height of
    // 84.
    const TPinBoxLayout l = TLEDTypeModel::Layout(count);
    FBoxHost->resize(l.Width, l.RangeHeight);
    QStringList names;
    for (const std::string& n : LEDChannelNames())
        names << QString::fromStdString(n);
    for (int32_t i = 0; i < l.Boxes; ++i) {
        auto* box = new QComboBox(FBoxHost);
        const TPinBoxGeometry g = TLEDTypeModel::BoxGeometry(i);
        box->setGeometry(g.Left, g.Top, g.Width, g.Height);
        if (i < l.Enabled) {
            box->addItems(names);
            // Index -1 leaves a new box with no channel, which ReadPins reads back as -1.
            box->setCurrentIndex(-1);
        } else {
            box->setEnabled(false);
        }
        box->show();
        FPinBoxes.push_back(box);
    }
    FBoxPins = l.Enabled;
}

void TFrmLEDType::Memo1Change()
{
    const QStringList lines = Memo1->toPlainText().split('\n');
    std::vector<std::string> text;
    for (const QString& l : lines)
        text.push_back(S(l));
    const TMemoOutcome out =
        TLEDTypeModel::ParseMemo(text, TLEDTypeModel::ParseCount(S(Edit1->text())), FilledBoxes());
    for (const TPinSelection& s : out.Selections)
        FPinBoxes[size_t(s.Box)]->setCurrentIndex(s.Index);
    // Selections from the lines before a bad one have already been applied when the warning
    // appears.
    if (out.BadLine)
        UserPrompts().Show(S(tr("请重新输入数据")), S(tr("警告")), TPromptIcon::Warning);
}

void TFrmLEDType::ShowCursorLine()
{
    // blockNumber counts from 0; the label counts from 1.
    FCursorLine = Memo1->textCursor().blockNumber() + 1;
    Label2->setText(tr("光标在第%1行  ").arg(FCursorLine));
}

std::vector<int32_t> TFrmLEDType::ReadPins() const
{
    std::vector<int32_t> boxes;
    for (int32_t i = 0; i < FilledBoxes(); ++i)
        boxes.push_back(FPinBoxes[size_t(i)]->currentIndex());
    // Pins past the filled boxes, as after an unaccepted count, come back as -1.
    return TLEDTypeModel::ReadPins(TLEDTypeModel::ParseCount(S(Edit1->text())), boxes);
}

void TFrmLEDType::SaveToFile(const std::string& FileName) { SaveLEDTypeFile(FileName, ReadPins()); }

bool TFrmLEDType::LoadFromFile(const std::string& FileName)
{
    std::vector<int32_t> pins;
    try {
        pins = LoadLEDTypeFile(FileName);
    } catch (const ELEDTypeFormat&) {
        UserPrompts().Show(S(tr("文件格式错误")), S(tr("错误")), TPromptIcon::Error);
        return false;
    } catch (const std::exception&) {
        UserPrompts().Show(S(tr("无法打开文件")), S(tr("错误")), TPromptIcon::Error);
        return false;
    }
    const QString n = QString::number(pins.size());
    // Setting the count already shown changes no text, so Edit1Change is called directly to
    // rebuild empty boxes; either way a rebuild happens only for an accepted count.
    if (Edit1->text() == n)
        Edit1Change();
    else
        Edit1->setText(n);
    // FPins is set even when the count was not accepted; ShowPins then fills only the boxes there
    // are.
    FPins = std::move(pins);
    return true;
}

void TFrmLEDType::ShowPins()
{
    const int32_t n = int32_t(FPins.size());
    // An empty or oversized pin list leaves the boxes untouched.
    if (n < 1 || n > TLEDTypeModel::MaxPins)
        return;
    // A count the boxes were not rebuilt for fills the boxes there are.
    const int32_t names = int32_t(LEDChannelNames().size());
    for (int32_t i = 0; i < std::min(n, FilledBoxes()); ++i) {
        const int32_t p = FPins[size_t(i)];
        // A pin value outside the channel names clears the box instead of selecting past the list.
        FPinBoxes[size_t(i)]->setCurrentIndex(p >= 0 && p < names ? p : -1);
    }
}

void TFrmLEDType::Button3Click()
{
    // close runs closeEvent, which saves these same pins through KeepPins.
    FPins = ReadPins();
    FHelper.SetPinMapValues(FPins);
    close();
}

void TFrmLEDType::Button1Click()
{
    // The helper gets an empty map, while closing saves the cleared boxes as -1 pins if they
    // differ from the kept ones.
    FHelper.SetPinMap({});
    for (QComboBox* b : FPinBoxes)
        b->setCurrentIndex(-1);
    // Signals are blocked so that clearing does not run Memo1Change on the memo's empty line.
    Memo1->blockSignals(true);
    Memo1->clear();
    Memo1->blockSignals(false);
    close();
}

void TFrmLEDType::Button2Click()
{
    TFileDialogOptions o;
    o.Filter = "配置文件(*.pfg)|*.pfg";
    std::string chosen;
    if (!UserPrompts().OpenFile(o, chosen))
        return;
    // A failed load has already shown its message, and the boxes keep what they showed.
    if (LoadFromFile(chosen))
        ShowPins();
}

void TFrmLEDType::CheckBox1Click()
{
    // Only checking acts; unchecking leaves the boxes as they are, and checking again applies
    // ReversePins to what is shown now.
    if (!CheckBox1->isChecked())
        return;
    FPins = ReversePins(ReadPins());
    ShowPins();
}

bool TFrmLEDType::KeepPins()
{
    // Untouched, the file stays as it is: a type the window could not show
    // whole is not written over with what it shows.
    std::vector<int32_t> pins = ReadPins();
    if (pins == FKeptPins)
        return true;
    try {
        SaveToFile(DefaultFileName());
    } catch (const std::exception&) {
        UserPrompts().Show(S(tr("无法保存文件")), S(tr("错误")), TPromptIcon::Error);
        return false;
    }
    // FKeptPins changes only after a successful save, so a failed save is tried again on the next
    // close.
    FKeptPins = std::move(pins);
    return true;
}

void TFrmLEDType::closeEvent(QCloseEvent* Event)
{
    // The result is ignored: the window closes after the message even when saving failed.
    KeepPins();
    QWidget::closeEvent(Event);
}

}  // namespace glimora
