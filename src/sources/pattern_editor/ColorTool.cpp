/*
 * Builds the three-page colour tool dialog and passes its settings to the frame model. The levels
 * page pairs a spin edit and a scroll bar for each channel, both ranging 0..255. Each control
 * carries its channel index in a "Tag" property, so the change handlers can move the other control
 * of the pair. The colour page chooses between replacing one colour and swapping channels over a
 * frame range, and the grey page greys a frame range with an extra count. InitFrameRange sets the
 * four range spins from the frame bar; each OK handler calls Generator if it is set and then
 * accepts.
 */
#include "sources/pattern_editor/ColorTool.h"

#include <QVariant>

#include "controls/BitScrollBar.h"
#include "controls/ControlTypes.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

namespace {

// Name of the dynamic property that holds a level control's channel index.
const char* const kTag = "Tag";

// A null sender gives -1, which the handlers reject; an object without the property reads as 0,
// since toInt on an invalid QVariant returns 0.
int32_t TagOf(const QObject* O) { return O ? O->property(kTag).toInt() : -1; }

// Makes the 28-pixel-high buttons that every page places by absolute position.
QPushButton* Button(const QString& Caption, QWidget* Parent, int X, int Y, int W = 80)
{
    auto* b = new QPushButton(Caption, Parent);
    b->setGeometry(X, Y, W, 28);
    return b;
}

// The range is set before the value, so Value is not clamped to QSpinBox's default range of 0..99.
QSpinBox* Spin(QWidget* Parent, int X, int Y, int Min, int Max, int Value, int W = 80)
{
    auto* s = new QSpinBox(Parent);
    s->setGeometry(X, Y, W, 24);
    s->setRange(Min, Max);
    s->setValue(Value);
    return s;
}

}  // namespace

TColorToolFrm::TColorToolFrm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ColorToolFrm"));
    setWindowTitle(tr("颜色处理"));
    setFont(DialogFont());
    pgc1 = new QTabWidget(this);
    pgc1->setGeometry(6, 6, 428, 296);
    pgc1->addTab(BuildLevelsPage(), tr("颜色亮度"));
    pgc1->addTab(BuildColorPage(), tr("颜色处理"));
    pgc1->addTab(BuildGreyPage(), tr("灰色处理"));
    setFixedSize(440, 308);
}

QWidget* TColorToolFrm::BuildLevelsPage()
{
    ts1 = new QWidget;
    const TColor colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    const char* names[3] = {"R", "G", "B"};
    // Addresses of the named label fields, so the loop can fill lbl1 to lbl3.
    QLabel** labels[3] = {&lbl1, &lbl2, &lbl3};
    for (int i = 0; i < 3; ++i) {
        // Rows are 48 pixels apart: y is 24, 72 and 120.
        const int y = 24 + 48 * i;
        auto* l = new QLabel(QString::fromLatin1(names[i]), ts1);
        l->setGeometry(16, y, 28, 24);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, ToQColor(colours[i]));
        pal.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(pal);
        *labels[i] = l;
        // Every channel starts at its full level, 255.
        FLevelEdits[size_t(i)] = Spin(ts1, 52, y, 0, 255, 255, 70);
        auto* bar = new QScrollBar(Qt::Horizontal, ts1);
        bar->setGeometry(132, y + 2, 270, 20);
        bar->setRange(0, 255);
        bar->setValue(255);
        FLevelBars[size_t(i)] = bar;
        // The tags equal the array slot, which se1Change and scrlbr1Change use to find the partner
        // control.
        FLevelEdits[size_t(i)]->setProperty(kTag, i);
        bar->setProperty(kTag, i);
        // Setting the partner fires its valueChanged, whose handler sets this control to the value
        // it already has; Qt emits nothing for an unchanged value, so the echo stops there.
        connect(FLevelEdits[size_t(i)], &QSpinBox::valueChanged, this,
                [this, i] { se1Change(FLevelEdits[size_t(i)]); });
        connect(bar, &QScrollBar::valueChanged, this, [this, i] { scrlbr1Change(FLevelBars[size_t(i)]); });
    }
    // The named fields alias the arrays; btn1Click reads the levels through se1 to se3.
    se1 = FLevelEdits[0], se2 = FLevelEdits[1], se3 = FLevelEdits[2];
    scrlbr1 = FLevelBars[0], scrlbr2 = FLevelBars[1], scrlbr3 = FLevelBars[2];
    btn1 = Button(tr("确定"), ts1, 232, 180);
    btn2 = Button(tr("取消"), ts1, 322, 180);
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    return ts1;
}

QWidget* TColorToolFrm::BuildColorPage()
{
    ts2 = new QWidget;
    grp1 = new QGroupBox(tr("颜色处理"), ts2);
    grp1->setGeometry(8, 6, 406, 104);
    rb1 = new QRadioButton(tr("颜色替换,颜色"), grp1);
    rb1->setGeometry(10, 24, 130, 26);
    rb1->setChecked(true);
    // Makes the two clickable colour swatches inside the group; the colours given are only the
    // starting choices.
    auto panel = [this](int X, TColor Colour) {
        auto* p = new TPanel(grp1);
        p->setGeometry(X, 24, 60, 26);
        p->SetShowCaption(false);
        p->SetColor(Colour);
        p->setCursor(Qt::PointingHandCursor);
        return p;
    };
    pnl3 = panel(144, 0x0000FF);
    lbl4 = new QLabel(tr("替换为"), grp1);
    lbl4->setGeometry(214, 24, 70, 26);
    lbl4->setAlignment(Qt::AlignCenter);
    pnl4 = panel(288, 0x00FF00);
    pnl3->OnClick = [this](QObject*) { pnl3Click(); };
    pnl4->OnClick = [this](QObject*) { pnl4Click(); };
    rb2 = new QRadioButton(tr("颜色分量交换 由RGB变为"), grp1);
    rb2->setGeometry(10, 62, 220, 26);
    cbb1 = new QComboBox(grp1);
    cbb1->setGeometry(236, 62, 112, 26);
    // The combo index goes unchanged to SwapChannels, so the order of these items matters to the
    // model.
    cbb1->addItems({QStringLiteral("RBG"), QStringLiteral("GRB"), QStringLiteral("GBR"), QStringLiteral("BGR"),
                    QStringLiteral("BRG")});
    cbb1->setCurrentIndex(0);

    grp2 = new QGroupBox(tr("帧范围"), ts2);
    grp2->setGeometry(8, 116, 406, 92);
    auto* l4 = new QLabel(tr("开始帧:"), grp2);
    l4->setGeometry(10, 24, 70, 24);
    // The 1..10000 range lasts only until InitFrameRange replaces it with the frame bar's range.
    se4 = Spin(grp2, 84, 24, 1, 10000, 1);
    btn5 = Button(tr("首帧"), grp2, 180, 22);
    auto* l5 = new QLabel(tr("结束帧:"), grp2);
    l5->setGeometry(10, 56, 70, 24);
    se5 = Spin(grp2, 84, 56, 1, 10000, 1);
    btn6 = Button(tr("末帧"), grp2, 180, 54);
    // The first and last buttons jump to the ends of whatever range the spin currently has.
    connect(btn5, &QPushButton::clicked, this, [this] { se4->setValue(se4->minimum()); });
    connect(btn6, &QPushButton::clicked, this, [this] { se5->setValue(se5->maximum()); });

    btn3 = Button(tr("确定"), ts2, 232, 222);
    btn4 = Button(tr("取消"), ts2, 322, 222);
    connect(btn3, &QPushButton::clicked, this, [this] { btn3Click(); });
    // Cancel on this page uses the same reject handler as the levels page.
    connect(btn4, &QPushButton::clicked, this, [this] { btn2Click(); });
    return ts2;
}

QWidget* TColorToolFrm::BuildGreyPage()
{
    ts3 = new QWidget;
    grp21 = new QGroupBox(tr("帧范围"), ts3);
    grp21->setGeometry(8, 6, 406, 130);
    auto* l41 = new QLabel(tr("开始帧:"), grp21);
    l41->setGeometry(10, 24, 70, 24);
    se41 = Spin(grp21, 84, 24, 1, 10000, 1);
    btn51 = Button(tr("首帧"), grp21, 180, 22);
    auto* l51 = new QLabel(tr("结束帧:"), grp21);
    l51->setGeometry(10, 56, 70, 24);
    se51 = Spin(grp21, 84, 56, 1, 10000, 1);
    btn61 = Button(tr("末帧"), grp21, 180, 54);
    lbl611 = new QLabel(tr("外扩点数"), grp21);
    lbl611->setGeometry(10, 90, 70, 24);
    // A count of 0..10, starting at 1, passed as the third argument of GreyFrames.
    se511 = Spin(grp21, 84, 90, 0, 10, 1);
    connect(btn51, &QPushButton::clicked, this, [this] { se41->setValue(se41->minimum()); });
    connect(btn61, &QPushButton::clicked, this, [this] { se51->setValue(se51->maximum()); });
    btn7 = Button(tr("灰色处理"), ts3, 302, 150, 100);
    connect(btn7, &QPushButton::clicked, this, [this] { btn7Click(); });
    return ts3;
}

void TColorToolFrm::InitFrameRange(const TBitScrollBar& FrameBar)
{
    // The bar's 0-based Min..Max shown 1-based; taking the larger of Max and Min keeps a bar with
    // no frames at a one-frame range.
    const int32_t first = FrameBar.Min + 1;
    const int32_t last = std::max(FrameBar.Max, FrameBar.Min) + 1;
    for (QSpinBox* s : {se4, se5, se41, se51})
        s->setRange(first, last);
    // The start shows the current frame and the end is set equal to it, so by default the range is
    // just the current frame.
    se4->setValue(FrameBar.Position() + 1);
    se5->setValue(se4->value());
}

void TColorToolFrm::se1Change(QObject* Sender)
{
    const int32_t tag = TagOf(Sender);
    // The range check also drops a sender from outside the level controls, such as a null one.
    if (tag >= 0 && tag < 3)
        FLevelBars[size_t(tag)]->setValue(FLevelEdits[size_t(tag)]->value());
}

void TColorToolFrm::scrlbr1Change(QObject* Sender)
{
    const int32_t tag = TagOf(Sender);
    if (tag >= 0 && tag < 3)
        FLevelEdits[size_t(tag)]->setValue(FLevelBars[size_t(tag)]->value());
}

void TColorToolFrm::btn1Click()
{
    if (Generator)
        Generator->AdjustChannels(se1->value(), se2->value(), se3->value());
    accept();
}

void TColorToolFrm::PickPanelColor(TPanel* Panel)
{
    // The picker opens at the swatch's current colour.
    TPromptColor colour = Panel->Color();
    TCustomColors custom{};
    if (UserPrompts().PickColor(colour, custom))
        Panel->SetColor(colour & 0xFFFFFF);
}

void TColorToolFrm::btn3Click()
{
    // The start is made 0-based while the end is passed as shown, e.g. frames 3 to 5 go to the
    // model as 2 and 5.
    const int32_t start = se4->value() - 1;
    const int32_t end = se5->value();
    if (Generator) {
        // The two radios share a parent and are auto-exclusive; rb1 starts checked, so one of the
        // two branches runs whenever Generator is set.
        if (rb1->isChecked())
            Generator->ReplaceColor(pnl3->Color(), pnl4->Color(), start, end);
        else if (rb2->isChecked())
            Generator->SwapChannels(cbb1->currentIndex(), start, end);
    }
    accept();
}

void TColorToolFrm::btn7Click()
{
    // The same start and end convention as btn3Click, plus the count from se511.
    if (Generator)
        Generator->GreyFrames(se41->value() - 1, se51->value(), se511->value());
    accept();
}

}  // namespace glimora
