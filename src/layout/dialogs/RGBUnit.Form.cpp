/*
 * Builds the pin settings dialog on top of TRGBModel. Each control's change handler passes the new
 * text to a model handler, most of them through Run so any error is shown, and then calls
 * ShowModel. ShowModel copies the model's fields back into the controls under signal blockers, so
 * that copy does not fire the handlers again. The 64 pin boxes sit eight to a row, and each
 * reports its own index with its text. Keys typed into the quick input reach the model's
 * edt2KeyPress through an event filter, which may discard, pass on or replace each character.
 */
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include "layout/editor/Line.h"
#include "layout/dialogs/RGBUnit.h"

namespace glimora {

namespace {

// Converts a UTF-8 std::string for the Qt controls.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Sets a text only when it differs, so that the caret of a field being
// typed in stays where it is.
void SetText(QLineEdit* Edit, const std::string& Text)
{
    // Comparing first means an unchanged text is never set again, and the blocker keeps
    // textChanged from sending the model its own value back.
    if (Edit->text() != Q(Text)) {
        const QSignalBlocker block(Edit);
        Edit->setText(Q(Text));
    }
}

// Only the combo box's edit text is touched; its item list and current index stay as they are.
void SetText(QComboBox* Box, const std::string& Text)
{
    if (Box->currentText() != Q(Text)) {
        const QSignalBlocker block(Box);
        Box->setEditText(Q(Text));
    }
}

}  // namespace

TRGBFrm::TRGBFrm(TLineModel& Line, QWidget* Parent) : QDialog(Parent), FModel(Line)
{
    setObjectName("RGBFrm");
    // One validator, owned by the dialog, serves both number edits. The whole text must be digits,
    // so the empty text passes but a sign or a space cannot be typed.
    auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);

    lbl4 = new QLabel(this);
    edt3 = new QLineEdit("1", this);
    edt3->setObjectName("edt3");
    edt3->setValidator(digits);
    edt3->setFixedWidth(60);
    lbl1 = new QLabel(this);
    edt1 = new QLineEdit("0", this);
    edt1->setObjectName("edt1");
    edt1->setValidator(digits);
    edt1->setFixedWidth(60);
    lbl2 = new QLabel(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    // NoInsert keeps a typed name out of the list; the items come only from the model's FNameItems
    // through ShowModel.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(130);

    auto* top = new QHBoxLayout;
    top->addWidget(lbl4);
    top->addWidget(edt3);
    top->addSpacing(12);
    top->addWidget(lbl1);
    top->addWidget(edt1);
    top->addSpacing(12);
    top->addWidget(lbl2);
    top->addWidget(ComboBox1, 1);

    QStringList items;
    for (const std::string& s : PinBoxItems())
        items << Q(s);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(6);
    for (int32_t i = 0; i < PinBoxCount; ++i) {
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("cbb%1").arg(i + 1));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(items);
        // Index -1 leaves the box showing no item until ShowModel writes the model's text into it.
        box->setCurrentIndex(-1);
        box->setMinimumWidth(60);
        box->setMaxVisibleItems(20);
        // i is captured by value, so each box reports its own index, 0 to 63, to cbb1Change.
        connect(box, &QComboBox::currentTextChanged, this, [this, i](const QString& Text) {
            Run([&] { FModel.cbb1Change(i, Text.toStdString()); });
            ShowModel();
        });
        FPinBoxes[size_t(i)] = box;
        // Eight boxes to a row: i = 9 goes to row 1, column 1, and i = 63 to row 7, column 7.
        grid->addWidget(box, i / 8, i % 8);
    }

    lbl3 = new QLabel(this);
    edt2 = new QLineEdit(this);
    edt2->setObjectName("edt2");
    // The filter lets edt2KeyPress see every key before the edit inserts it.
    edt2->installEventFilter(this);
    auto* quick = new QHBoxLayout;
    quick->addWidget(lbl3);
    quick->addWidget(edt2, 1);

    btn1 = new QPushButton(this);
    btn1->setObjectName("btn1");
    btn2 = new QPushButton(this);
    btn2->setObjectName("btn2");
    btn3 = new QPushButton(this);
    btn3->setObjectName("btn3");
    // With no auto-default button, Return in any edit neither saves nor deletes.
    btn1->setAutoDefault(false);
    btn2->setAutoDefault(false);
    btn3->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);
    buttons->addWidget(btn3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(top);
    layout->addSpacing(4);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(quick);
    layout->addLayout(buttons);
    setFixedSize(593, 369);

    // The program's own changes come under a signal blocker; every other
    // change, typed or pasted, is the user's.
    connect(edt1, &QLineEdit::textChanged, this, [this](const QString& Text) {
        // The total is not run through Run; ShowModel then shows the clamped total and which boxes
        // are enabled.
        FModel.edt1Change(Text.toStdString());
        ShowModel();
    });
    // The pixel count and the quick text are only stored; the model reads them on the next key
    // press or save.
    connect(edt3, &QLineEdit::textChanged, this, [this](const QString& Text) { FModel.FPixelText = Text.toStdString(); });
    connect(edt2, &QLineEdit::textChanged, this, [this](const QString& Text) { FModel.FQuickText = Text.toStdString(); });
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this](const QString& Text) {
        Run([&] { FModel.ComboBox1Change(Text.toStdString()); });
        ShowModel();
    });
    connect(btn1, &QPushButton::clicked, this, [this] {
        Run([this] { FModel.btn1Click(); });
        ShowModel();
    });
    connect(btn2, &QPushButton::clicked, this, [this] {
        Run([this] { FModel.btn2Click(); });
        ShowModel();
    });
    // Cancel only closes the dialog; nothing in the model changes.
    connect(btn3, &QPushButton::clicked, this, [this] { reject(); });

    // FormCreate disables every pin box and sets FReady, so cbb1Change rebuilds the quick text
    // only from here on.
    FModel.FormCreate();
    ShowModel();
    RetranslateUi();
}

// Errors are shown by RunShowingErrors, the same way the line editor shows them.
void TRGBFrm::Run(const std::function<void()>& Handler) { RunShowingErrors(Handler); }

void TRGBFrm::UpdatePins()
{
    // The model reloads the saved names and loads the first one's set; the controls then show it.
    FModel.UpdatePins();
    ShowModel();
}

void TRGBFrm::ShowModel()
{
    QStringList names;
    for (const std::string& s : FModel.FNameItems)
        names << Q(s);
    QStringList shown;
    for (int i = 0; i < ComboBox1->count(); ++i)
        shown << ComboBox1->itemText(i);
    // The list is rebuilt only when its texts differ, because clear and addItems reset the edit
    // text. The blocker keeps ComboBox1Change from running on a change the program makes.
    if (shown != names || ComboBox1->currentIndex() != FModel.FNameIndex) {
        const QSignalBlocker block(ComboBox1);
        if (shown != names) {
            ComboBox1->clear();
            ComboBox1->addItems(names);
        }
        ComboBox1->setCurrentIndex(FModel.FNameIndex);
    }
    // The edit text is set after the index, because choosing an index replaces the edit text with
    // that item's text.
    SetText(ComboBox1, FModel.FNameText);
    SetText(edt1, FModel.FTotalText);
    SetText(edt2, FModel.FQuickText);
    SetText(edt3, FModel.FPixelText);
    for (int32_t i = 0; i < PinBoxCount; ++i) {
        QComboBox* box = FPinBoxes[size_t(i)];
        SetText(box, FModel.FBoxTexts[size_t(i)]);
        // Boxes past the total stay disabled but keep their text.
        box->setEnabled(FModel.FBoxEnabled[size_t(i)]);
    }
}

bool TRGBFrm::edt2KeyPress(QChar Key)
{
    // Keys above ASCII are swallowed, because the model works on single chars.
    if (Key.unicode() > 127)
        return true;  // discarded
    // failed stays true when the model throws; the key is then taken and nothing is inserted.
    char c = 0;
    bool failed = true;
    Run([&] {
        c = FModel.edt2KeyPress(char(Key.unicode()));
        failed = false;
    });
    ShowModel();
    if (failed || c == 0)
        return true;
    // Returning false lets QLineEdit insert the key itself. A changed character, such as X for a
    // space or R for r, is inserted here in its place.
    if (c == char(Key.unicode()))
        return false;  // the edit takes it as typed
    edt2->insert(QString(QChar(c)));
    return true;
}

bool TRGBFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == edt2 && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // Backspace gives the text 8, and Ctrl+C, Ctrl+V and Ctrl+X give 3, 22 and 24. The model
        // returns these unchanged, so the edit still acts on them. Keys with empty text, such as
        // the arrows, pass straight on.
        const QString text = key->text();
        // Tab and Delete are no typed characters: the edit handles them.
        if (text.size() == 1 && text[0].unicode() != 9 && text[0].unicode() != 127)
            return edt2KeyPress(text[0]);
    }
    return QDialog::eventFilter(Watched, Event);
}

void TRGBFrm::changeEvent(QEvent* Event)
{
    // The labels follow a language change made while the dialog is open.
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(Event);
}

void TRGBFrm::RetranslateUi()
{
    setWindowTitle(tr("控制引脚设置"));
    lbl4->setText(tr("像素个数"));
    lbl1->setText(tr("控制芯片引脚总位数"));
    lbl2->setText(tr("名称"));
    lbl3->setText(tr("快捷输入"));
    btn1->setText(tr("保存"));
    btn2->setText(tr("删除"));
    btn3->setText(tr("取消"));
}

}  // namespace glimora
