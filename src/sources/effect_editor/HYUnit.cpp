/*
 * Builds and runs the effect editor's frameless tool window: the constructor lays out a title bar,
 * four tabs, a stack of parameter pages, the effect menu and two clip pages, then routes each
 * control's signal to THYFrmModel, the palette page or the particle page. The model answers
 * through its OnChange, OnShowSpin and OnFocusSpin callbacks, which ShowModel and ShowSpin use to
 * rewrite the controls. THYSpinEdit accepts any whole number so the model judges out-of-range
 * values, and the form tracks the box being typed in (FTyping) and boxes to redraw once typing
 * ends (FPending). LinkHYFrm hands the form to the frame-create model.
 */
#include "sources/effect_editor/HYUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "controls/Panels.h"
#include "controls/ScrollBoxEx.h"
#include "platform/Bitmap32Qt.h"
#include "platform/SysUtils.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

namespace {

// The translation context for Tr; it is the same context the QT_TRANSLATE_NOOP entries below are
// marked with, so run-time lookups find those texts.
constexpr const char* kContext = "glimora::THYFrm";

// The names the transition combo offers, in its order, so that they reach the
// translations; a test keeps them in step with the transition table.
const char* const TransitionNames[HYTransitionItems] = {
    QT_TRANSLATE_NOOP("glimora::THYFrm", "随机"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "上移"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "下移"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左移"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右移"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左上角移"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右上角移"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左下角移"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右下角移"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "淡入淡出"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "中间缩放"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左上角缩放"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右上角缩放"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左下角缩放"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右下角缩放"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "上覆盖"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "下覆盖"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左覆盖"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右覆盖"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左上角覆盖(斜角)"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右上角覆盖(斜角)"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左下角覆盖(斜角)"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右下角覆盖(斜角)"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左上角覆盖(直角)"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右上角覆盖(直角)"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左下角覆盖(直角)"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "右下角覆盖(直角)"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "正时针360度"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "逆时针360度"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "正时针180度"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "逆时针180度"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "正时针90度"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "逆时针90度"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左右对开"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "左右闭合"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "上下对开"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "上下闭合"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "水平百叶窗"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "垂直百叶窗"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "矩形展开"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "矩形收缩"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "菱形展开"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "菱形收缩"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "十字展开"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "十字收缩"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "椭圆形展开"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "椭圆收缩"),
    QT_TRANSLATE_NOOP("glimora::THYFrm", "静止"),
};

// QT_TRANSLATE_NOOP only marks a text for extraction, so the transition names, menu captions and
// the model's effect caption are looked up here, under kContext, when they are shown.
QString Tr(const char* Source) { return QCoreApplication::translate(kContext, Source); }

// Creates a widget of type T under Parent with its object name set, so controls can be found by
// name. Parent may be nullptr, as for the tab pages and parameter pages that addTab and addWidget
// reparent.
template <class T>
T* Named(QWidget* Parent, const QString& Name)
{
    auto* w = new T(Parent);
    w->setObjectName(Name);
    return w;
}

// A named push button; its text is set later by Retranslate.
QPushButton* Button(QWidget* Parent, const char* Name) { return Named<QPushButton>(Parent, Name); }

// The close cross and the drop arrow of the title and name boxes.
QPixmap PanelGlyph(bool Cross, QColor Ink, int Size)
{
    // The pixmap starts transparent so only the strokes cover the bitpanel behind it.
    QPixmap pm(Size, Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink, Size / 10.0));
    // The pen is a tenth of Size wide and m keeps the glyph 30% inside each edge: at Size 24 the
    // pen is 2.4 wide and the cross runs from (7.2, 7.2) to (16.8, 16.8). The arrow is a filled
    // triangle between 40% and 65% of the height.
    const double m = Size * 0.3;
    if (Cross) {
        p.drawLine(QPointF(m, m), QPointF(Size - m, Size - m));
        p.drawLine(QPointF(Size - m, m), QPointF(m, Size - m));
    } else {
        const QPointF t[3] = {{m, Size * 0.4}, {Size - m, Size * 0.4}, {Size / 2.0, Size * 0.65}};
        p.setBrush(Ink);
        p.drawPolygon(t, 3);
    }
    return pm;
}

}  // namespace

const char* TransitionComboName(int32_t Item)
{
    // Any item outside 0..HYTransitionItems-1, negative ones included, gives the empty string
    // instead of reading past the table.
    return Item >= 0 && Item < HYTransitionItems ? TransitionNames[Item] : "";
}

// ------------------------------------------------------------- spin edits

THYSpinEdit::THYSpinEdit(QWidget* Parent, THYSpin Spin) : QSpinBox(Parent), FSpin(Spin)
{
    // Object name, range and starting value all come from the spin's SpinRange entry, so each box
    // starts at its default.
    const THYSpinRange& r = SpinRange(Spin);
    setObjectName(r.Name);
    setRange(r.Min, r.Max);
    setValue(r.Default);
    // The spin box itself reports only texts inside its range.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& Text) { emit TextEdited(Text); });
}

void THYSpinEdit::ShowValue(int Value)
{
    setValue(Value);
    // A value typed past the maximum stays in the box until the value is set
    // again: the text is written as well.
    lineEdit()->setText(QString::number(value()));
    // Puts the caret after the text without selecting it, so a following keystroke appends rather
    // than replacing the shown number.
    lineEdit()->end(false);
}

// Empty text and a lone minus sign are Intermediate so typing can go on; text that is not a whole
// number is Invalid and is refused. A number outside minimum..maximum is Intermediate: it stays in
// the box and reaches TextEdited, but the spin box does not take it as its value. With range
// 1..100, "250" is Intermediate and "12a" is Invalid.
QValidator::State THYSpinEdit::validate(QString& Input, int&) const
{
    const QString t = Input.trimmed();
    if (t.isEmpty() || t == QLatin1String("-"))
        return QValidator::Intermediate;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        return QValidator::Invalid;
    // Parsing as a 64-bit number lets numbers past the int range still be compared with the
    // bounds; text too long even for that fails to parse and is Invalid.
    return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

// ------------------------------------------------------------------ form

THYFrm::THYFrm(THYFrameCalls& Calls, QWidget* Parent) : THYFrm(Calls, TFiles{ProgramDir(), {}}, Parent) {}

// A tool window of the window that opens it, which the window manager keeps
// above that window; a dialog opened while it is up comes above it in turn.
// Kept above every window, it would hide the buttons of the dialogs.
THYFrm::THYFrm(THYFrameCalls& Calls, TFiles Files, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint), FCalls(Calls)
{
    // The object name of the form itself, as Named sets it for each control.
    setObjectName("HYFrm");
    // The model is made first: every signal lambda, both pages and ShowModel below reach it
    // through FModel.
    FModel = std::make_unique<THYFrmModel>(Calls, Files.ClipFolder);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(0);
    // BuildTitle creates Panel5, so it has to run before Panel5 is added to the layout.
    BuildTitle();
    layout->addWidget(Panel5);
    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    layout->addWidget(PageControl1, 1);
    // Each page is named from the tab count before it is added, giving ts1..ts4 in order; addTab
    // reparents the parentless page to the tab widget.
    for (QWidget** ts : {&ts1, &ts2, &ts3, &ts4}) {
        *ts = Named<QWidget>(nullptr, QStringLiteral("ts%1").arg(PageControl1->count() + 1));
        PageControl1->addTab(*ts, QString());
    }

    // BuildEffectPage needs ts1 and creates PalettePanel, which the palette page is built into
    // below; BuildMenu makes pm1, which btpnl1's click pops up.
    BuildEffectPage();
    BuildMenu();

    // The palette page reaches the model and the pattern editor only through these calls.
    THYPaletteCalls paletteCalls;
    paletteCalls.ApplyEffect = [this](bool UseLength) { FModel->ApplyEffect(UseLength); };
    paletteCalls.ClearPreview = [this] { FCalls.ClearPreview(); };
    paletteCalls.ActiveLayerPixelType = [this] { return FCalls.ActiveLayerPixelType(); };
    // The palette page builds its controls into PalettePanel and reads its files from
    // Files.Palettes.
    FPalettePage = std::make_unique<THYPalettePage>(PalettePanel, std::move(paletteCalls), Files.Palettes);

    pnl3 = Named<QWidget>(ts2, "pnl3");
    auto* particleLayout = new QVBoxLayout(ts2);
    particleLayout->setContentsMargins(0, 0, 0, 0);
    particleLayout->addWidget(pnl3);
    THYParticleCalls particleCalls;
    particleCalls.ParticleArea = [this] { return FCalls.EffectArea(); };
    particleCalls.ApplyEffect = [this](bool UseLength) { FModel->ApplyEffect(UseLength); };
    particleCalls.ParticlesChanged = [this] { FModel->ParticlesChanged(); };
    // The particle page shares FModel->FParams with the model, so both work on the same parameter
    // set.
    FParticlePage = std::make_unique<THYParticlePage>(pnl3, FModel->FParams, std::move(particleCalls));
    connect(FParticlePage->btn16, &QPushButton::clicked, this, [this] { FModel->btn16Click(); });
    // The particle page's btn17 closes the form the same way the effect page's btn3 does.
    connect(FParticlePage->btn17, &QPushButton::clicked, this, &QWidget::close);

    // Both clip pages read FModel->FClips through ShowClipTiles, so they are built after the
    // model.
    BuildClipPage(0);
    BuildClipPage(1);

    // These callbacks dereference the pages, so they are set only once both pages exist.
    FModel->CheckLayerPalette = [this] { return FPalettePage->CheckLayerPalette(); };
    FModel->ParticleAreaChanged = [this] {
        // True when the area the particle page last worked on differs from the pattern editor's
        // current effect area.
        return !(FParticlePage->Model().FParticleArea == FCalls.EffectArea());
    };
    FModel->GenerateParticles = [this] { FParticlePage->GenerateParticles(); };
    FModel->ParticleFrames = [this] { return FParticlePage->Model().FParticleFrames; };
    FModel->OnShowSpin = [this](THYSpin S) { ShowSpin(S); };
    FModel->OnFocusSpin = [this](THYSpin S) { Spin(S)->setFocus(); };
    FModel->OnChange = [this] { ShowModel(); };

    // The model learns every tab switch by index (0 is the effect page, 1 the particle page, 2 and
    // 3 the clip pages).
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int Index) { FModel->PageControl1Change(Index); });

    resize(Scaled(405), Scaled(567));
    // Every control was made with empty text; Retranslate fills them all, the combos and menu
    // included.
    Retranslate();
    PageControl1->setCurrentIndex(0);
    // Brings the caption, direction buttons, parameter page, combos and picture list into line
    // with the model's starting state.
    ShowModel();
}

THYFrm::~THYFrm()
{
    // The controls outlive the model (the widget base deletes them last), and
    // tabs and boxes report changes while they go.
    for (QObject* c : findChildren<QObject*>())
        QObject::disconnect(c, nullptr, this, nullptr);
    // With the callbacks cleared, a change the model reports while the form is going no longer
    // calls ShowModel or ShowSpin on a half-destroyed form.
    FModel->OnChange = nullptr;
    FModel->OnShowSpin = nullptr;
    // Resetting the pages here, in the body, deletes them before the QWidget base deletes the
    // child widgets they were built on.
    FParticlePage.reset();
    FPalettePage.reset();
}

// Uses the window's screen, else the primary screen, else 96 dpi. The integer math truncates: at
// 144 dpi, Scaled(33) is 33 * 144 / 96 = 49.5, giving 49.
int THYFrm::Scaled(int Value) const
{
    const QScreen* s = screen() ? screen() : QApplication::primaryScreen();
    const int dpi = s ? int(s->logicalDotsPerInch()) : 96;
    return Value * dpi / 96;
}

void THYFrm::BuildTitle()
{
    // Panel5 is the form's own title bar, as the window has no frame; it is filtered below so it
    // can be dragged.
    Panel5 = Named<TPanel>(this, "Panel5");
    Panel5->SetColor(3550763);
    Panel5->SetBevelOuter(TBevelCut::bvNone);
    Panel5->SetShowCaption(false);
    Panel5->setFixedHeight(Scaled(33));
    Label2 = Named<QLabel>(Panel5, "Label2");
    Label2->setStyleSheet("color: white;");
    btpnl14 = Named<TBitpanel>(Panel5, "btpnl14");
    btpnl14->SetShowCaption(false);
    btpnl14->SetBevelOuter(TBevelCut::bvNone);
    btpnl14->SetColor(3550763);
    btpnl14->SetStretch(false);
    // The close cross is drawn light grey, and white while the pointer is over it (SetHighlight in
    // eventFilter), at 24 pixels inside a 30-pixel button.
    btpnl14->SetGlyph(PanelGlyph(true, QColor(0xD0, 0xD0, 0xD0), Scaled(24)));
    btpnl14->SetFoucsGlyph(PanelGlyph(true, Qt::white, Scaled(24)));
    btpnl14->setFixedSize(Scaled(30), Scaled(30));
    // close() leads to closeEvent, which tells the model and calls OnClosed.
    btpnl14->OnClick = [this](QObject*) { close(); };
    auto* l = new QHBoxLayout(Panel5);
    l->setContentsMargins(Scaled(4), 0, Scaled(2), 0);
    l->addWidget(Label2);
    l->addStretch();
    l->addWidget(btpnl14);
    // Pressing on the bar or its label drags the window; the filter on btpnl14 gives only hover
    // highlighting.
    Panel5->installEventFilter(this);
    Label2->installEventFilter(this);
    btpnl14->installEventFilter(this);
}

void THYFrm::BuildEffectPage()
{
    // Read-only: the effect is chosen from the menu, and ShowModel writes its caption here.
    Edit1 = Named<QLineEdit>(ts1, "Edit1");
    Edit1->setReadOnly(true);
    btpnl1 = Named<TBitpanel>(ts1, "btpnl1");
    btpnl1->SetShowCaption(false);
    btpnl1->SetStretch(false);
    btpnl1->SetGlyph(PanelGlyph(false, QColor(0x60, 0x60, 0x60), Scaled(22)));
    btpnl1->SetFoucsGlyph(PanelGlyph(false, QColor(0x20, 0x60, 0xC0), Scaled(22)));
    btpnl1->setFixedSize(Scaled(24), Scaled(24));
    btpnl1->installEventFilter(this);
    // pm1 is made later by BuildMenu; the lambda reads it only when clicked, by which time it
    // exists. The menu opens under the name box's bottom-left corner.
    btpnl1->OnClick = [this](QObject*) { pm1->popup(Edit1->mapToGlobal(Edit1->rect().bottomLeft())); };

    // Creates lst1, which the page layout below adds.
    BuildParamPages();

    PalettePanel = Named<QWidget>(ts1, "PalettePanel");
    btn3 = Button(ts1, "btn3");
    btn1 = Button(ts1, "btn1");
    connect(btn3, &QPushButton::clicked, this, &QWidget::close);
    connect(btn1, &QPushButton::clicked, this, [this] { FModel->btn1Click(); });

    auto* name = new QHBoxLayout;
    name->setSpacing(0);
    name->addWidget(Edit1, 1);
    name->addWidget(btpnl1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn3);
    buttons->addWidget(btn1);
    // PalettePanel takes the spare height (stretch 1); lst1 keeps the fixed height BuildParamPages
    // gives it.
    auto* page = new QVBoxLayout(ts1);
    page->setContentsMargins(Scaled(4), Scaled(4), Scaled(4), Scaled(4));
    page->setSpacing(Scaled(3));
    page->addLayout(name);
    page->addWidget(lst1);
    page->addWidget(PalettePanel, 1);
    page->addLayout(buttons);
}

// All spin boxes and their labels are made in lst1 first; spinRow then places each in a page's
// grid, and the layout reparents them to that page.
void THYFrm::BuildParamPages()
{
    lst1 = Named<QStackedWidget>(ts1, "lst1");
    for (int i = 0; i < HYSpinCount; ++i) {
        Spins[size_t(i)] = new THYSpinEdit(lst1, THYSpin(i));
        FSpinLabels[size_t(i)] = new QLabel(lst1);
        THYSpinEdit* s = Spins[size_t(i)];
        // FTyping marks the box during SpinEdited so that ShowSpin, if the model calls back within
        // it, leaves the typed text alone.
        connect(s, &THYSpinEdit::TextEdited, this, [this, s](const QString& Text) {
            FTyping = s;
            FModel->SpinEdited(s->Spin(), Text.toStdString());
            FTyping = nullptr;
        });
        // When typing ends, a value held back for this box while it was typed in is written now.
        connect(s, &QSpinBox::editingFinished, this, [this, s] {
            if (FPending[size_t(s->Spin())])
                ShowSpin(s->Spin());
        });
    }
    auto page = [this](const char* Name) {
        auto* w = Named<QWidget>(nullptr, Name);
        lst1->addWidget(w);
        return w;
    };
    // The label goes in Column and its box in Column + 1, so each grid holds label/box pairs.
    auto spinRow = [this](QGridLayout* Grid, int Row, int Column, THYSpin S) {
        Grid->addWidget(FSpinLabels[size_t(S)], Row, Column);
        Grid->addWidget(Spin(S), Row, Column + 1);
    };

    // Page 1: pattern effects and their direction ring.
    QWidget* p1 = page("jvstndrdpg1");
    auto* g1 = new QGridLayout;
    spinRow(g1, 0, 0, THYSpin::se1);
    spinRow(g1, 1, 0, THYSpin::se2);
    spinRow(g1, 2, 0, THYSpin::se3);
    spinRow(g1, 3, 0, THYSpin::se4);
    auto* ring = new QGridLayout;
    ring->setSpacing(Scaled(2));
    static const char* const dirNames[8] = {"btn6", "btn7", "btn8", "btn9", "btn10", "btn11", "btn12", "btn13"};
    // The (row, column) in a 3x3 grid for each tag: tag 0 (btn6) goes to row 1 column 0, tag 4
    // (btn10) to the top-left corner. The centre cell stays empty.
    static const int ringPlace[8][2] = {{1, 0}, {1, 2}, {0, 1}, {2, 1}, {0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int tag = 0; tag < 8; ++tag) {
        auto* b = Named<QToolButton>(p1, dirNames[tag]);
        b->setFixedSize(Scaled(30), Scaled(30));
        b->setIconSize(QSize(Scaled(24), Scaled(24)));
        ring->addWidget(b, ringPlace[tag][0], ringPlace[tag][1]);
        // The button's tag is all the model receives; ShowModel later sets its visibility and
        // icon.
        connect(b, &QToolButton::clicked, this, [this, tag] { FModel->DirButtonClick(tag); });
        FDirButtons[size_t(tag)] = b;
    }
    // Minimum cell sizes keep the ring's shape when ShowModel hides some of its buttons.
    for (int i = 0; i < 3; ++i) {
        ring->setRowMinimumHeight(i, Scaled(30));
        ring->setColumnMinimumWidth(i, Scaled(30));
    }
    auto* h1 = new QHBoxLayout(p1);
    h1->addLayout(g1, 1);
    h1->addSpacing(Scaled(12));
    h1->addLayout(ring);

    // Page 2: chevrons.
    QWidget* p2 = page("jvstndrdpg2");
    auto* g2 = new QGridLayout;
    spinRow(g2, 0, 0, THYSpin::se5);
    spinRow(g2, 1, 0, THYSpin::se6);
    spinRow(g2, 2, 0, THYSpin::se7);
    spinRow(g2, 3, 0, THYSpin::se8);
    rg1 = Named<QGroupBox>(p2, "rg1");
    auto* rgl = new QVBoxLayout(rg1);
    for (int i = 0; i < 3; ++i) {
        rg1Items[size_t(i)] = new QRadioButton(rg1);
        rgl->addWidget(rg1Items[size_t(i)]);
        // The model gets the index 0..2 of the clicked radio button; the buttons share rg1, so
        // only one stays checked.
        connect(rg1Items[size_t(i)], &QRadioButton::clicked, this, [this, i] { FModel->rg1Click(i); });
    }
    rg1Items[0]->setChecked(true);
    auto* h2 = new QHBoxLayout(p2);
    h2->addLayout(g2, 1);
    h2->addWidget(rg1, 1);

    // Page 3: pictures.
    QWidget* p3 = page("jvstndrdpg3");
    lst2 = Named<QListWidget>(p3, "lst2");
    // Several pictures can be selected; btn5 sends the current row and every selected row, in
    // ascending order.
    lst2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btn4 = Button(p3, "btn4");
    btn5 = Button(p3, "btn5");
    cbb2 = Named<QComboBox>(p3, "cbb2");
    FCbb2Label = new QLabel(p3);
    connect(btn4, &QPushButton::clicked, this, [this] { FModel->btn4Click(); });
    connect(btn5, &QPushButton::clicked, this, [this] {
        std::vector<int32_t> selected;
        for (int i = 0; i < lst2->count(); ++i)
            if (lst2->item(i)->isSelected())
                selected.push_back(i);
        FModel->btn5Click(lst2->currentRow(), selected);
    });
    // Retranslate and ShowModel fill and set this combo under a QSignalBlocker, so only a user's
    // choice reaches cbb2Change.
    connect(cbb2, &QComboBox::currentIndexChanged, this, [this](int Index) { FModel->cbb2Change(Index); });
    auto* g3 = new QGridLayout;
    g3->addWidget(btn4, 0, 0);
    g3->addWidget(btn5, 0, 1);
    g3->addWidget(FCbb2Label, 1, 0);
    g3->addWidget(cbb2, 1, 1);
    spinRow(g3, 2, 0, THYSpin::se9);
    g3->setRowStretch(3, 1);
    auto* h3 = new QHBoxLayout(p3);
    h3->addWidget(lst2, 2);
    h3->addLayout(g3, 3);

    // Page 4: random points.
    QWidget* p4 = page("jvstndrdpg4");
    cbb3 = Named<QComboBox>(p4, "cbb3");
    FCbb3Label = new QLabel(p4);
    chk1 = Named<QCheckBox>(p4, "chk1");
    connect(cbb3, &QComboBox::currentIndexChanged, this, [this](int Index) { FModel->cbb3Change(Index); });
    connect(chk1, &QCheckBox::clicked, this, [this](bool Checked) { FModel->chk1Click(Checked); });
    // Two column pairs: se10, se11, se12 and se14 in columns 0-1; se13, the shape combo and the
    // check box in columns 2-3.
    auto* g4 = new QGridLayout(p4);
    spinRow(g4, 0, 0, THYSpin::se10);
    spinRow(g4, 1, 0, THYSpin::se11);
    spinRow(g4, 2, 0, THYSpin::se12);
    spinRow(g4, 3, 0, THYSpin::se14);
    spinRow(g4, 0, 2, THYSpin::se13);
    g4->addWidget(FCbb3Label, 1, 2);
    g4->addWidget(cbb3, 1, 3);
    g4->addWidget(chk1, 2, 3);

    // Page 5: toy bricks.
    QWidget* p5 = page("jvstndrdpg5");
    auto* kinds = new QHBoxLayout;
    for (int tag = 0; tag < 4; ++tag) {
        auto* b = Named<QToolButton>(p5, QStringLiteral("btnToy%1").arg(tag));
        b->setFixedSize(Scaled(34), Scaled(30));
        b->setIconSize(QSize(Scaled(26), Scaled(26)));
        // Tags 0..3 pick the toy-brick glyph and are what ToyButtonClick receives.
        b->setIcon(ToyBrickGlyph(tag, Scaled(26)));
        connect(b, &QToolButton::clicked, this, [this, tag] { FModel->ToyButtonClick(tag); });
        btnToy[size_t(tag)] = b;
        kinds->addWidget(b);
    }
    kinds->addStretch();
    auto* g5 = new QGridLayout;
    spinRow(g5, 0, 0, THYSpin::se101);
    spinRow(g5, 1, 0, THYSpin::se111);
    spinRow(g5, 2, 0, THYSpin::se121);
    spinRow(g5, 0, 2, THYSpin::se131);
    spinRow(g5, 1, 2, THYSpin::se132);
    spinRow(g5, 2, 2, THYSpin::se141);
    spinRow(g5, 3, 2, THYSpin::se133);
    auto* v5 = new QVBoxLayout(p5);
    v5->setSpacing(Scaled(2));
    v5->addLayout(kinds);
    v5->addLayout(g5);

    for (THYSpinEdit* s : Spins)
        s->setMinimumWidth(Scaled(64));
    // A fixed height keeps the window from resizing when ShowModel switches parameter pages.
    lst1->setFixedHeight(Scaled(142));
}

void THYFrm::BuildClipPage(int32_t Page)
{
    // Page 0 builds into ts3 and page 1 into ts4 with the same layout; only object names and the
    // members the controls are stored in differ.
    QWidget* ts = Page == 0 ? ts3 : ts4;
    auto* panel = Named<QWidget>(ts, Page == 0 ? "pnl5" : "pnl7");
    auto* box = Named<TScrollBoxEx>(panel, Page == 0 ? "FClipTiles" : "FClipTiles2");
    box->SetItemWidth(Scaled(115));
    box->SetItemHeight(Scaled(25));
    box->SetSpaceX(Scaled(5));
    box->SetSpaceY(Scaled(1));
    // Three columns of 115 x 25 tiles, spaced 5 across and 1 down, all DPI-scaled.
    box->SetColumns(3);
    auto* note = Named<QLabel>(panel, Page == 0 ? "lblNoClips" : "lblNoClips2");
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    auto* pl = new QVBoxLayout(panel);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(note);
    pl->addWidget(box);
    QPushButton* preview = Button(ts, Page == 0 ? "btn18" : "btn181");
    QPushButton* add = Button(ts, Page == 0 ? "btn19" : "btn191");
    // Selecting a tile applies that clip at once.
    box->OnSelect = [this, Page, box](QObject*) { FModel->ApplyClip(Page, box->ItemIndex()); };
    connect(preview, &QPushButton::clicked, this, [this, Page, box] {
        // Preview repeats the current tile's clip; with no tile selected (ItemIndex below 0) it
        // does nothing.
        if (box->ItemIndex() >= 0)
            FModel->ApplyClip(Page, box->ItemIndex());
    });
    connect(add, &QPushButton::clicked, this, [this] {
        // A wait cursor covers AddClipClick and is restored when the call returns.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FModel->AddClipClick();
        QApplication::restoreOverrideCursor();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(preview);
    buttons->addWidget(add);
    auto* v = new QVBoxLayout(ts);
    v->setContentsMargins(Scaled(4), Scaled(4), Scaled(4), Scaled(4));
    v->addWidget(panel, 1);
    v->addLayout(buttons);
    if (Page == 0) {
        pnl5 = panel;
        FClipTiles = box;
        btn18 = preview;
        btn19 = add;
        lblNoClips = note;
    } else {
        pnl7 = panel;
        FClipTiles2 = box;
        btn181 = preview;
        btn191 = add;
        lblNoClips2 = note;
    }
    // ShowClipTiles reads the members just assigned, so it runs after them.
    ShowClipTiles(Page);
}

void THYFrm::ShowClipTiles(int32_t Page)
{
    TScrollBoxEx* box = Page == 0 ? FClipTiles : FClipTiles2;
    const auto& thumbs = FModel->FClips[Page].Thumbnails;
    // The box gets one tile per thumbnail; a tile's Tag is its index in FClips[Page].Thumbnails.
    box->SetCount(int(thumbs.size()));
    for (int i = 0; i < int(thumbs.size()); ++i) {
        TLabelEx* tile = box->GetItem(i);
        // copy() makes a deep copy of the image before it becomes the tile's pixmap.
        tile->Picture = QPixmap::fromImage(AsQImage(*thumbs[size_t(i)]).copy());
        tile->Tag = i;
    }
    // Leaves the list scrolled to its last tiles.
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    // No clip library ships with the program: an empty page says why, and
    // its buttons, which would have no clip to work on, are off.
    const bool clips = !thumbs.empty();
    (Page == 0 ? lblNoClips : lblNoClips2)->setVisible(!clips);
    // With no thumbnails, the note replaces the tile box.
    box->setVisible(clips);
    (Page == 0 ? btn18 : btn181)->setEnabled(clips);
    (Page == 0 ? btn19 : btn191)->setEnabled(clips);
}

void THYFrm::BuildMenu()
{
    // Actions and submenus get their captions in Retranslate; here only their keys and connections
    // are set.
    pm1 = Named<QMenu>(this, "pm1");
    for (int i = 0; i < HYMenuItemCount; ++i) {
        const auto item = THYMenuItem(i);
        const std::vector<const char*> sub = SubMenuCaptions(item);
        // An item without submenu captions is a plain action keyed (item, 0); otherwise each
        // submenu entry is keyed (item, tag), tag counting from 0.
        if (sub.empty()) {
            QAction* a = pm1->addAction(QString());
            FMenuActions.push_back({a, {item, 0}});
            connect(a, &QAction::triggered, this, [this, item] { FModel->ChooseEffect(item); });
            continue;
        }
        QMenu* m = pm1->addMenu(QString());
        // The "item" property lets Retranslate find the submenu's caption without a second table.
        m->setProperty("item", i);
        FSubMenus.push_back(m);
        for (int tag = 0; tag < int(sub.size()); ++tag) {
            QAction* a = m->addAction(QString());
            FMenuActions.push_back({a, {item, tag}});
            connect(a, &QAction::triggered, this, [this, item, tag] { FModel->ChooseEffect(item, tag); });
        }
    }
}

// A linear search of the keys; nullptr when no action has that item and tag, as for a non-zero tag
// on an item without a submenu.
QAction* THYFrm::MenuAction(THYMenuItem Item, int32_t Tag) const
{
    for (const auto& [action, key] : FMenuActions)
        if (key.first == Item && key.second == Tag)
            return action;
    return nullptr;
}

// ---------------------------------------------------------------- texts

void THYFrm::Retranslate()
{
    Label2->setText(tr("     效果制作        "));
    PageControl1->setTabText(0, tr("常规"));
    PageControl1->setTabText(1, tr("粒子"));
    PageControl1->setTabText(2, tr("素材"));
    PageControl1->setTabText(3, tr("素材2"));
    btn3->setText(tr("取消"));
    btn1->setText(tr("确定"));
    for (int i = 0; i < HYSpinCount; ++i)
        FSpinLabels[size_t(i)]->setText(tr(SpinRange(THYSpin(i)).Caption).trimmed());
    rg1Items[0]->setText(tr("V型"));
    rg1Items[1]->setText(tr("V型翻转"));
    rg1Items[2]->setText(tr("V型双倍相向"));
    btn4->setText(tr("浏览"));
    btn5->setText(tr("删除"));
    FCbb2Label->setText(tr("特技   ").trimmed());
    FCbb3Label->setText(tr("形状     ").trimmed());
    chk1->setText(tr("呼吸"));
    btn18->setText(tr("预览"));
    btn181->setText(tr("预览"));
    btn19->setText(tr("添加"));
    btn191->setText(tr("添加"));
    lblNoClips->setText(tr("没有素材：程序文件夹中没有可读的素材库 %1。").arg(THYFrmModel::ClipLibraryName(0)));
    lblNoClips2->setText(tr("没有素材：程序文件夹中没有可读的素材库 %1。").arg(THYFrmModel::ClipLibraryName(1)));
    {
        // Clearing and refilling moves the current index; the blocker keeps those moves from
        // reaching cbb2Change as a user's choice.
        const QSignalBlocker block(cbb2);
        cbb2->clear();
        for (const char* name : TransitionNames)
            cbb2->addItem(Tr(name));
    }
    {
        const QSignalBlocker block(cbb3);
        cbb3->clear();
        cbb3->addItems({tr("方块"), tr("圆"), tr("球"), tr("亮点")});
    }
    // Menu captions come from MenuItemCaption and are translated under kContext, the submenu
    // titles with tag -1.
    for (const auto& [action, key] : FMenuActions)
        action->setText(Tr(MenuItemCaption(key.first, key.second)));
    for (QMenu* m : FSubMenus)
        m->setTitle(Tr(MenuItemCaption(THYMenuItem(m->property("item").toInt()), -1)));
}

void THYFrm::UpdateLanguage()
{
    // The form's own texts first, then the pages, then the model, whose update may report a change
    // back through OnChange.
    Retranslate();
    FPalettePage->UpdateLanguage();
    // Tells the particle page whether the effect page is the current tab.
    FParticlePage->UpdateLanguage(PageControl1->currentIndex() == 0);
    FModel->UpdateLanguage();
}

void THYFrm::changeEvent(QEvent* Event)
{
    // Skips the event while FModel is not yet made, since UpdateLanguage uses the model and both
    // pages.
    if (Event->type() == QEvent::LanguageChange && FModel)
        UpdateLanguage();
    QWidget::changeEvent(Event);
}

// --------------------------------------------------------- the model shown

void THYFrm::ShowSpin(THYSpin S)
{
    THYSpinEdit* s = Spin(S);
    // Cleared first: each path below either writes the value now or sets the flag again.
    FPending[size_t(S)] = false;
    if (s == FTyping) {
        // The box the user types in: a value past its maximum is replaced once
        // the keystroke is through; any other value (the preview's length)
        // waits until typing ends, so the next digit still lands on what was
        // typed.
        bool ok = false;
        // The queued call runs after the keystroke's handling, when FTyping is null again, and
        // then writes the model's value. With maximum 100, typing "250" is replaced that way.
        if (s->text().trimmed().toLongLong(&ok) > s->maximum() && ok) {
            QMetaObject::invokeMethod(this, [this, S] { ShowSpin(S); }, Qt::QueuedConnection);
        } else {
            // Written later by the editingFinished handler in BuildParamPages.
            FPending[size_t(S)] = true;
        }
        return;
    }
    // Blocks TextEdited, so the written value does not go back to the model as typing.
    const QSignalBlocker block(s);
    s->ShowValue(FModel->SpinValue(S));
}

void THYFrm::ShowModel()
{
    // The model gives the source text; it is translated here at each show.
    Edit1->setText(Tr(FModel->EffectCaption().c_str()));
    for (int tag = 0; tag < 8; ++tag) {
        const THYDirButton& d = FModel->DirButton(tag);
        QToolButton* b = FDirButtons[size_t(tag)];
        b->setVisible(d.Visible);
        if (d.Visible)
            b->setIcon(DirectionGlyph(d.ImageIndex, Scaled(24)));
    }
    lst1->setCurrentIndex(FModel->ParamPage());
    {
        const QSignalBlocker block(cbb2);
        // Blocked, so setting the model's own choice does not call cbb2Change again.
        cbb2->setCurrentIndex(FModel->TransitionItem());
    }
    {
        const QSignalBlocker block(cbb3);
        cbb3->setCurrentIndex(FModel->ShapeItem());
    }
    const std::vector<std::string> lines = FModel->PictureListLines();
    // The list is rebuilt only when its count or first line differs from the model's, which keeps
    // the user's selection across other changes.
    if (lst2->count() != int(lines.size()) ||
        (lst2->count() > 0 && lst2->item(0)->text().toStdString() != lines.front())) {
        lst2->clear();
        for (const std::string& l : lines)
            lst2->addItem(QString::fromStdString(l));
    }
}

// ---------------------------------------------------------------- showing

void THYFrm::PrepareShow()
{
    // The palette page is prepared before the model.
    FPalettePage->PrepareShow();
    FModel->PrepareShow();
}

void THYFrm::ApplyEffect(bool UseLength) { FModel->ApplyEffect(UseLength); }

void THYFrm::showEvent(QShowEvent* Event)
{
    // The base handler runs first; the model then learns the form is showing.
    QWidget::showEvent(Event);
    FModel->FormShow();
    // With no template chosen, the first is picked so ApplyParticleTemplate has one to apply.
    if (FParticlePage->cbbTemplet->currentIndex() < 0)
        FParticlePage->cbbTemplet->setCurrentIndex(0);
    FParticlePage->ApplyParticleTemplate(false);
    FPalettePage->DrawColorGrid();
}

void THYFrm::closeEvent(QCloseEvent* Event)
{
    // The model is told first, then the owner through OnClosed, before the base handler.
    FModel->FormClose();
    if (OnClosed)
        OnClosed();
    QWidget::closeEvent(Event);
}

void THYFrm::StartDrag(const QPoint& Global)
{
    // The window manager moves the window when the platform supports it; otherwise the form tracks
    // the press offset and moves itself in eventFilter.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    FDragging = true;
    // The offset of the pointer from the window's top-left, so moves keep the grab point under the
    // pointer.
    FDragOffset = Global - frameGeometry().topLeft();
}

bool THYFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Hover highlights the two bitpanels; the event still goes to the base handler and is not
    // consumed.
    if (Watched == btpnl1 || Watched == btpnl14) {
        if (Event->type() == QEvent::Enter)
            static_cast<TBitpanel*>(Watched)->SetHighlight(true);
        else if (Event->type() == QEvent::Leave)
            static_cast<TBitpanel*>(Watched)->SetHighlight(false);
        return QWidget::eventFilter(Watched, Event);
    }
    if (Watched == Panel5 || Watched == Label2) {
        auto mouse = [Event] { return static_cast<QMouseEvent*>(Event); };
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            // Only the left button starts a drag, and the press is consumed.
            if (mouse()->button() == Qt::LeftButton) {
                StartDrag(mouse()->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::MouseMove:
            // FDragging is set only when the system move was refused, so otherwise moves pass
            // through.
            if (FDragging) {
                move(mouse()->globalPosition().toPoint() - FDragOffset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Any release ends a manual drag and is not consumed.
            FDragging = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ------------------------------------------------------------ the link

void LinkHYFrm(TFrameCreateModel& Model, THYFrm& Form)
{
    // The hooks hold references, so Form and Model must outlive them.
    Model.Hooks.EffectPalette = [&Form] { return Form.Colors(); };
    Model.Hooks.EffectEditorShowing = [&Form] { return Form.isVisible(); };
    // A new selection keeps a typed length.
    Model.Hooks.ReapplyEffect = [&Form, &Model] { Form.ApplyEffect(Model.FUseLength); };
}

}  // namespace glimora
