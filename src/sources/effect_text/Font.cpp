/*
 * Builds the effect-text tool window: widgets are made and laid out, captions and combo lists are
 * filled by RetranslateUi, the model is seeded from the controls' starting values, and only then
 * are signals connected. The change handlers pass each control's current value to TFontFrmModel,
 * which stores it and restarts the preview; afterwards they make sure the colour-mode list still
 * has a choice. Escape from any child closes the window, and closing stops the preview.
 * LinkFontDialog gives the pattern editor two hooks onto a live dialog.
 */
#include "sources/effect_text/Font.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

namespace {

// Makes a horizontal slider with the given range and starting value; the range is set first so
// Value is kept within [Min, Max].
QSlider* TrackBar(QWidget* Parent, const char* Name, int Min, int Max, int Value)
{
    auto* t = new QSlider(Qt::Horizontal, Parent);
    t->setObjectName(Name);
    t->setRange(Min, Max);
    t->setValue(Value);
    return t;
}

// Wraps one widget in an untitled group box; the title comes later from RetranslateUi.
QGroupBox* Group(QWidget* Parent, const char* Name, QWidget* Inside)
{
    auto* g = new QGroupBox(Parent);
    g->setObjectName(Name);
    auto* l = new QVBoxLayout(g);
    l->addWidget(Inside);
    return g;
}

}  // namespace

// The range is set before the value because a spin box starts with the range 0 to 99:
// NewSpinEdit(..., 1, 1000, 100) would otherwise clamp 100 to 99.
QSpinBox* NewSpinEdit(QWidget* Parent, const char* Name, int Min, int Max, int Value)
{
    auto* s = new QSpinBox(Parent);
    s->setObjectName(Name);
    s->setRange(Min, Max);
    s->setValue(Value);
    return s;
}

// A tool window of the window that opens it, kept above that window only: a
// box or file dialog opened while it is up comes above it.
TFontFrm::TFontFrm(TFrameCreateCalls& Calls, QWidget* Parent)
    : QWidget(Parent, Qt::Tool), FModel(std::make_unique<TFontFrmModel>(Calls))
{
    setObjectName("FontFrm");

    cbb1 = new QComboBox(this);
    cbb1->setObjectName("cbb1");
    cbb1->setEditable(true);
    cbb1->addItems(QFontDatabase::families());
    // The face may not exist here: the text effect's lookup falls back.
    cbb1->setEditText(QStringLiteral("黑体"));
    se1 = NewSpinEdit(this, "se1", 1, 1000, 12);
    cbb2 = new QComboBox(this);
    cbb2->setObjectName("cbb2");
    cbb3 = new QComboBox(this);
    cbb3->setObjectName("cbb3");
    trckbr1 = TrackBar(this, "trckbr1", -100, 100, 0);
    grp1 = Group(this, "grp1", trckbr1);
    btn1 = new QPushButton(this);
    btn1->setObjectName("btn1");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setFixedSize(40, 22);
    Label1->setAutoFillBackground(true);
    Memo1 = new QPlainTextEdit(QStringLiteral("welcome"), this);
    Memo1->setObjectName("Memo1");
    chk1 = new QCheckBox(this);
    chk1->setObjectName("chk1");
    trckbr2 = TrackBar(this, "trckbr2", 1, 100, 1);
    grp2 = Group(this, "grp2", trckbr2);
    trckbr3 = TrackBar(this, "trckbr3", 1, 100, 1);
    grp3 = Group(this, "grp3", trckbr3);
    se2 = NewSpinEdit(this, "se2", 1, 1000, 100);
    se3 = NewSpinEdit(this, "se3", 0, 1000, 0);
    cbb4 = new QComboBox(this);
    cbb4->setObjectName("cbb4");
    btn2 = new QPushButton(this);
    btn2->setObjectName("btn2");
    // Seven caption labels for the grid's first column, given their text by RetranslateUi in the
    // same order as the rows below.
    for (QLabel*& c : FCaptions)
        c = new QLabel(this);

    auto* grid = new QGridLayout;
    // Puts caption number caption in column 0 and the control in column 1 of row r.
    auto row = [&](int r, int caption, QWidget* w) {
        grid->addWidget(FCaptions[caption], r, 0);
        grid->addWidget(w, r, 1);
    };
    row(0, 0, cbb1);
    row(1, 1, se1);
    row(2, 2, cbb2);
    row(3, 3, cbb3);
    row(4, 4, se2);
    row(5, 5, se3);
    row(6, 6, cbb4);
    auto* colour = new QHBoxLayout;
    colour->addWidget(btn1);
    colour->addWidget(Label1);
    colour->addStretch();
    // The colour button and its swatch span both columns of row 7, under the seven captioned rows.
    grid->addLayout(colour, 7, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addWidget(grp1);
    left->addWidget(grp2);
    left->addWidget(grp3);
    left->addStretch();

    auto* right = new QVBoxLayout;
    right->addWidget(Memo1, 1);
    right->addWidget(chk1);
    auto* add = new QHBoxLayout;
    add->addStretch();
    add->addWidget(btn2);
    right->addLayout(add);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    resize(520, 420);

    RetranslateUi();
    // RetranslateUi's refill restores the old index, which is -1 on the first fill, so each list
    // starts with no choice; these calls pick the first entry. Signals are not connected yet, so
    // no handler runs here.
    cbb2->setCurrentIndex(0);
    cbb3->setCurrentIndex(0);
    cbb4->setCurrentIndex(0);
    ShowLabel1Color();
    // The model is seeded before any connect below, so no handler reaches it before its record is
    // filled; the controls give it size 12, ratio 100, spacing 0 and the single memo line.
    FModel->FormCreate(cbb1->currentText().toStdString(), se1->value(), se2->value(), se3->value(), MemoLines());

    connect(cbb1, &QComboBox::currentTextChanged, this, &TFontFrm::cbb1Change);
    connect(se1, &QSpinBox::valueChanged, this, &TFontFrm::se1Change);
    connect(se2, &QSpinBox::valueChanged, this, &TFontFrm::se2Change);
    connect(se3, &QSpinBox::valueChanged, this, &TFontFrm::se3Change);
    connect(cbb2, &QComboBox::currentIndexChanged, this, &TFontFrm::cbb2Change);
    connect(cbb3, &QComboBox::currentIndexChanged, this, &TFontFrm::cbb3Change);
    connect(cbb4, &QComboBox::currentIndexChanged, this, &TFontFrm::cbb4Change);
    // All three sliders share one handler, which reads all three values each time.
    for (QSlider* t : {trckbr1, trckbr2, trckbr3})
        connect(t, &QSlider::valueChanged, this, &TFontFrm::trckbr1Change);
    connect(chk1, &QCheckBox::clicked, this, &TFontFrm::chk1Click);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFontFrm::Memo1Change);
    connect(btn1, &QPushButton::clicked, this, &TFontFrm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TFontFrm::btn2Click);
    // Filters every child made so far, so Escape closes the window whichever of them has the
    // focus; eventFilter does the closing.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

TFontFrm::~TFontFrm() = default;

void TFontFrm::RetranslateUi()
{
    setWindowTitle(tr("特效字"));
    // The order matches the row numbers used with FCaptions in the constructor.
    const QString captions[7] = {tr("字体"), tr("大小"), tr("方式"), tr("方向"), tr("宽高比"), tr("字间距"), tr("渲染")};
    for (int i = 0; i < 7; ++i)
        FCaptions[i]->setText(captions[i]);
    grp1->setTitle(tr("位置"));
    grp2->setTitle(tr("步长"));
    grp3->setTitle(tr("重复次数"));
    btn1->setText(tr("颜色"));
    chk1->setText(tr("字符反向"));
    btn2->setText(tr("添加"));
    // Refills a list in the new language while keeping its position; the blocker keeps
    // currentIndexChanged from reaching the model during the clear and refill.
    auto fill = [](QComboBox* box, const QStringList& items) {
        const QSignalBlocker block(box);
        const int index = box->currentIndex();
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(index);
    };
    fill(cbb2, {tr("常规"), tr("粗体"), tr("斜体"), tr("粗斜体")});
    fill(cbb3, {tr("向左"), tr("向右"), tr("向上"), tr("向下")});
    fill(cbb4, {tr("无"), tr("向左"), tr("向右"), tr("向上"), tr("向下"), tr("向左上"), tr("向右上"), tr("向右下"),
                tr("向左下")});
}

void TFontFrm::changeEvent(QEvent* Event)
{
    // A language switch gives every caption and list its new text; the event still goes on to
    // QWidget.
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(Event);
}

// Splits the model's TColor into red, green and blue for the swatch's window colour;
// autoFillBackground makes that colour visible.
void TFontFrm::ShowLabel1Color()
{
    const TColor c = FModel->Label1Color;
    QPalette p = Label1->palette();
    p.setColor(QPalette::Window, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    Label1->setPalette(p);
}

// Empty text gives no lines rather than one empty line; otherwise each newline splits, so "a\nb"
// gives two lines and "a\n" gives "a" and an empty line.
std::vector<std::string> TFontFrm::MemoLines() const
{
    std::vector<std::string> lines;
    const QString text = Memo1->toPlainText();
    if (text.isEmpty())
        return lines;
    for (const QString& l : text.split('\n'))
        lines.push_back(l.toStdString());
    return lines;
}

// Reached through the editor's RebuildEffectText hook; restarts the preview from the current
// record.
void TFontFrm::StartPreview()
{
    FModel->StartPreview();
    KeepColourModeChosen();
}

// Restores the first entry with signals blocked, so the model is not told and no second preview
// starts.
void TFontFrm::KeepColourModeChosen()
{
    if (cbb4->currentIndex() < 0) {
        const QSignalBlocker block(cbb4);
        cbb4->setCurrentIndex(0);
    }
}

// Each handler lets the model write the setting and show the text again.
void TFontFrm::cbb1Change()
{
    FModel->cbb1Change(cbb1->currentText().toStdString());
    KeepColourModeChosen();
}

void TFontFrm::se1Change()
{
    FModel->se1Change(se1->value());
    KeepColourModeChosen();
}

void TFontFrm::se2Change()
{
    FModel->se2Change(se2->value());
    KeepColourModeChosen();
}

void TFontFrm::se3Change()
{
    FModel->se3Change(se3->value());
    KeepColourModeChosen();
}

void TFontFrm::cbb2Change()
{
    FModel->cbb2Change(cbb2->currentIndex());
    KeepColourModeChosen();
}

void TFontFrm::cbb3Change()
{
    FModel->cbb3Change(cbb3->currentIndex());
    KeepColourModeChosen();
}

void TFontFrm::cbb4Change()
{
    FModel->cbb4Change(cbb4->currentIndex());
    KeepColourModeChosen();
}

void TFontFrm::trckbr1Change()
{
    FModel->trckbr1Change(trckbr1->value(), trckbr2->value(), trckbr3->value());
    KeepColourModeChosen();
}

void TFontFrm::chk1Click()
{
    FModel->chk1Click(MemoLines(), chk1->isChecked());
    KeepColourModeChosen();
}

void TFontFrm::Memo1Change()
{
    FModel->Memo1Change(MemoLines());
    KeepColourModeChosen();
}

void TFontFrm::btn1Click()
{
    // The colour prompt may change Label1Color, so the swatch is repainted afterwards; cbb4's
    // current index goes along as the colour mode.
    FModel->btn1Click(cbb4->currentIndex());
    ShowLabel1Color();
    KeepColourModeChosen();
}

// Only commits the preview; nothing on the form changes.
void TFontFrm::btn2Click() { FModel->btn2Click(); }

// The Escape key press is swallowed after closing; every other event goes on to QWidget's filter.
bool TFontFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

// Covers Escape when the window itself, rather than a filtered child, gets the key.
void TFontFrm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(Event);
}

// The model stops the preview before the close goes on.
void TFontFrm::closeEvent(QCloseEvent* Event)
{
    FModel->FormClose();
    QWidget::closeEvent(Event);
}

// Form is captured by reference, so these hooks must not be called after the dialog is destroyed.
void LinkFontDialog(TFrameCreateModel& Model, TFontFrm& Form)
{
    Model.Hooks.EffectTextShowing = [&Form] { return Form.isVisible(); };
    Model.Hooks.RebuildEffectText = [&Form] { Form.StartPreview(); };
}

}  // namespace glimora
