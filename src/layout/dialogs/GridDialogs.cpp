/*
 * Builds the Qt forms for the new-layout, grid and fill-a-block dialogs on top of the models in
 * GridDialogModels. Each constructor makes the named controls with small factories, lays them out,
 * then calls RetranslateUi and, where there is one, ShowModel, which copies the model into the
 * controls. Control clicks go to the model and the controls are redrawn from it; spin edits are
 * read back only when a form reads its controls or confirms. Groups of check boxes are made to
 * behave as radio groups by CheckOnly. TCornerButtons supplies the shared four-corner picker,
 * whose button ids are the corner numbers 0..3.
 */
#include "layout/dialogs/GridDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "controls/ControlTypes.h"
#include "controls/ImgView32Ex.h"
#include "layout/files/GridLayout.h"
#include "layout/editor/Line.h"
#include "layout/editor/LinePoints.h"
#include "platform/Settings.h"

namespace glimora {

namespace {

// Edits without a range of their own still need one; this is beyond any
// grid the editor can hold.
constexpr int OpenMaximum = 99999;

QSpinBox* SpinEdit(QWidget* Parent, const char* Name, int Min, int Max, int Value)
{
    // The range is set before the value because a QSpinBox starts limited to 0..99, and a larger
    // initial value such as 2000 would otherwise be clamped.
    auto* s = new QSpinBox(Parent);
    s->setObjectName(Name);
    s->setRange(Min, Max);
    s->setValue(Value);
    s->setMinimumWidth(80);
    return s;
}

QCheckBox* Box(QWidget* Parent, const char* Name, int Tag)
{
    auto* b = new QCheckBox(Parent);
    b->setObjectName(Name);
    b->setProperty("tag", Tag);
    return b;
}

QLabel* Label(QWidget* Parent, const char* Name)
{
    auto* l = new QLabel(Parent);
    l->setObjectName(Name);
    return l;
}

QPushButton* Button(QWidget* Parent, const char* Name)
{
    auto* b = new QPushButton(Parent);
    b->setObjectName(Name);
    // Without auto-default, a focused button does not become the dialog's default, so Enter in a
    // spin edit does not press it.
    b->setAutoDefault(false);
    b->setMinimumWidth(80);
    return b;
}

// Checks Boxes[Index] only: a group of check boxes that acts as one radio group.
template <size_t N>
void CheckOnly(const std::array<QCheckBox*, N>& Boxes, int32_t Index)
{
    for (size_t i = 0; i < N; ++i) {
        // Blocking keeps toggled and stateChanged handlers from running while the states are
        // rewritten. An Index outside 0..N-1 leaves every box unchecked.
        const QSignalBlocker block(Boxes[i]);
        Boxes[i]->setChecked(int32_t(i) == Index);
    }
}

// A wiring order drawn on a 3 x 3 grid from the top-left corner.
QPixmap OrderPicture(int32_t Tag)
{
    // The same tag meaning as the model's order table: tags 0 and 2 go by rows, 0 and 1 snake.
    const bool byRows = Tag == 0 || Tag == 2, snake = Tag == 0 || Tag == 1;
    QPixmap pic(36, 36);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    std::vector<QPointF> path;
    // Corner 0 starts at the top-left. Cell centres are at 6 + 12 * index, so columns and rows
    // 0..2 land at 6, 18 and 30 inside the 36-pixel picture.
    VisitGridOrder(3, 3, 0, byRows, snake,
                   [&](int32_t C, int32_t R) { path.emplace_back(6.0 + 12.0 * C, 6.0 + 12.0 * R); });
    p.setPen(QPen(QColor(0x30, 0x80, 0xE0), 1.5));
    for (size_t i = 1; i < path.size(); ++i)
        p.drawLine(path[i - 1], path[i]);
    // The dots are painted after the lines so that they sit on top.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x40, 0x30));
    for (const QPointF& c : path)
        p.drawEllipse(c, 2.5, 2.5);
    return pic;
}

// The grid dialog's titles: before the mode first changes, new layout, module.
[[maybe_unused]] const char* const GridTitles[] = {
    QT_TRANSLATE_NOOP("glimora::TlineFrm", "     放置        "),
    QT_TRANSLATE_NOOP("glimora::TlineFrm", "新建造型"),
    QT_TRANSLATE_NOOP("glimora::TlineFrm", "模块放置"),
};

// A corner drawn as the corner of a square, marked with a dot.
QIcon CornerIcon(int32_t Corner)
{
    QPixmap pic(20, 20);
    pic.fill(Qt::transparent);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.drawRect(QRectF(3.5, 3.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x40, 0x30));
    // The dot position follows the model's corner numbering: 1 and 3 on the right, 2 and 3 at the
    // bottom.
    const bool right = Corner == 1 || Corner == 3, bottom = Corner == 2 || Corner == 3;
    p.drawEllipse(QPointF(right ? 16.5 : 3.5, bottom ? 16.5 : 3.5), 3, 3);
    return QIcon(pic);
}

// The title label in the title bar is as wide as its text, at least 160.
void FitTitle(QLabel* Title)
{
    // The height is kept; only the width follows the text.
    Title->resize(std::max(Title->sizeHint().width(), 160), Title->height());
}

}  // namespace

std::string DialogSettingsFile()
{
    // Without a settings file the dialogs receive an empty name, so OpenExistingSettings gives
    // them no settings.
    const TIniFile* ini = Settings().IniFile();
    return ini != nullptr ? ini->FileName() : std::string();
}

// The form's view gets the keys again after a dialog; a view that cannot
// take the focus is simply left as it is.
void TLineFrame::FocusView()
{
    if (ImgView != nullptr && ImgView->isEnabled())
        ImgView->setFocus();
}

// ---------------------------------------------------------- TCornerButtons

void TCornerButtons::Build(QWidget* Parent)
{
    // The names are listed by corner number, so button id c is corner c. The grid cell (c / 2, c %
    // 2) puts 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right.
    static constexpr const char* Names[4] = {"btn10", "btn12", "btn11", "btn13"};
    Box = new QWidget(Parent);
    auto* grid = new QGridLayout(Box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    Group = new QButtonGroup(Box);
    Group->setExclusive(true);
    for (int32_t c = 0; c < 4; ++c) {
        auto* b = new QToolButton(Box);
        b->setObjectName(Names[c]);
        b->setCheckable(true);
        b->setIcon(CornerIcon(c));
        b->setFixedSize(28, 28);
        Group->addButton(b, c);
        grid->addWidget(b, c / 2, c % 2);
        Buttons[size_t(c)] = b;
    }
    // Corner 0 is down until a form sets another.
    Buttons[0]->setChecked(true);
}

// checkedId gives -1 when no button is checked, and so does a picker that was never built;
// ValidStartCorner turns -1 into corner 0.
int32_t TCornerButtons::Down() const { return Group != nullptr ? Group->checkedId() : -1; }

void TCornerButtons::SetDown(int32_t Corner)
{
    // An out-of-range corner such as -1 leaves whichever button is already down.
    if (Corner >= 0 && Corner <= 3)
        Buttons[size_t(Corner)]->setChecked(true);
}

// --------------------------------------------------------------- TsculptFrm

TsculptFrm::TsculptFrm(TLineFrame& Line, QWidget* Parent, const std::string& SettingsFile)
    : TCustomFrm(Parent), FLine(Line), FModel(SettingsFile)
{
    setObjectName("sculptFrm");
    setModal(true);
    lbl1 = Cptlbl1;

    lblCols = Label(this, "lblCols");
    lblRows = Label(this, "lblRows");
    // The spin edits are not connected to the model; their values reach it only in LoadSettings
    // and btn1Click.
    ColSpinEdit = SpinEdit(this, "ColSpinEdit", 1, OpenMaximum, FModel.FCols);
    RowSpinEdit = SpinEdit(this, "RowSpinEdit", 1, OpenMaximum, FModel.FRows);
    lbl2 = Label(this, "lbl2");

    static constexpr const char* ModelNames[TSculptModel::ModelBoxCount] = {"chk1", "chk2", "chk3",
                                                                            "chk4", "chk8", "chk11"};
    for (int32_t t = 0; t < TSculptModel::ModelBoxCount; ++t) {
        QCheckBox* b = Box(this, ModelNames[t], t);
        b->setText(QString::fromUtf8(TSculptModel::ModelCaptions[t]));
        // A click unchecks an already checked box, so ShowModel checks the model's choice again,
        // which keeps exactly one box checked.
        connect(b, &QCheckBox::clicked, this, [this, t] {
            FModel.ModelBoxClick(t);
            ShowModel();
        });
        ModelBoxes[size_t(t)] = b;
    }
    pnl4 = new QWidget(this);
    pnl4->setObjectName("pnl4");
    static constexpr const char* Group4Names[3] = {"chk5", "chk6", "chk7"};
    static constexpr const char* Group4Captions[3] = {"Rova11", "Rova15", "Rova16"};
    auto* g4 = new QVBoxLayout(pnl4);
    g4->setContentsMargins(16, 0, 0, 0);
    for (int32_t t = 0; t < 3; ++t) {
        QCheckBox* b = Box(pnl4, Group4Names[t], t);
        b->setText(Group4Captions[t]);
        connect(b, &QCheckBox::clicked, this, [this, t] {
            FModel.LayoutBoxClick(4, t);
            ShowModel();
        });
        g4->addWidget(b);
        Group4Boxes[size_t(t)] = b;
    }
    pnl5 = new QWidget(this);
    pnl5->setObjectName("pnl5");
    static constexpr const char* Group5Names[2] = {"chk9", "chk10"};
    static constexpr const char* Group5Captions[2] = {"Rova15", "Rova17"};
    auto* g5 = new QVBoxLayout(pnl5);
    g5->setContentsMargins(16, 0, 0, 0);
    for (int32_t t = 0; t < 2; ++t) {
        QCheckBox* b = Box(pnl5, Group5Names[t], t);
        b->setText(Group5Captions[t]);
        connect(b, &QCheckBox::clicked, this, [this, t] {
            FModel.LayoutBoxClick(5, t);
            ShowModel();
        });
        g5->addWidget(b);
        Group5Boxes[size_t(t)] = b;
    }
    btn1 = Button(this, "btn1");
    btn2 = Button(this, "btn2");
    connect(btn1, &QPushButton::clicked, this, &TsculptFrm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TsculptFrm::btn2Click);

    auto* sizes = new QGridLayout;
    sizes->addWidget(lblCols, 0, 0);
    sizes->addWidget(ColSpinEdit, 0, 1);
    sizes->addWidget(lblRows, 1, 0);
    sizes->addWidget(RowSpinEdit, 1, 1);
    sizes->setColumnStretch(2, 1);

    auto* models = new QGridLayout;
    models->addWidget(lbl2, 0, 0, 1, 2);
    // Left column: the three models without choices; right: the two with
    // their layout boxes under them, then the last model.
    models->addWidget(ModelBoxes[0], 1, 0);
    models->addWidget(ModelBoxes[1], 2, 0);
    models->addWidget(ModelBoxes[2], 3, 0);
    models->addWidget(ModelBoxes[5], 4, 0);
    models->addWidget(ModelBoxes[3], 1, 1);
    // pnl4 spans rows 2 to 4 of the right column under its model box, and pnl5 spans rows 6 and 7.
    models->addWidget(pnl4, 2, 1, 3, 1);
    models->addWidget(ModelBoxes[4], 5, 1);
    models->addWidget(pnl5, 6, 1, 2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);

    auto* layout = new QVBoxLayout(this);
    // The top margin leaves room for the custom title bar.
    layout->setContentsMargins(16, TitleHeight + 12, 16, 12);
    layout->addLayout(sizes);
    layout->addLayout(models);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(330, 400);

    RetranslateUi();
    ShowModel();
}

void TsculptFrm::ShowModel()
{
    CheckOnly(ModelBoxes, FModel.FModelChoice);
    CheckOnly(Group4Boxes, FModel.FGroup4Choice);
    CheckOnly(Group5Boxes, FModel.FGroup5Choice);
    // Each layout group can be used only while its own model box is chosen.
    pnl4->setEnabled(FModel.Group4Enabled());
    pnl5->setEnabled(FModel.Group5Enabled());
}

void TsculptFrm::LoadSettings()
{
    // The spin values go into the model first, so that sizes the file lacks or stores as
    // non-positive keep what the controls show; the result is then shown again.
    FModel.FCols = ColSpinEdit->value();
    FModel.FRows = RowSpinEdit->value();
    FModel.LoadSettings();
    ColSpinEdit->setValue(FModel.FCols);
    RowSpinEdit->setValue(FModel.FRows);
}

void TsculptFrm::btn1Click()
{
    FModel.FCols = ColSpinEdit->value();
    FModel.FRows = RowSpinEdit->value();
    // Confirm builds the layout and saves the settings before the view regains focus and the
    // dialog closes.
    FModel.Confirm(FLine.Model());
    FLine.FocusView();
    accept();
}

void TsculptFrm::btn2Click()
{
    FLine.FocusView();
    reject();
}

void TsculptFrm::RetranslateUi()
{
    lbl1->setText(tr("     新建造型        "));
    FitTitle(lbl1);
    lblCols->setText(tr("宽度"));
    lblRows->setText(tr("高度"));
    lbl2->setText(tr("控制器  "));
    btn1->setText(tr("确定"));
    btn2->setText(tr("取消"));
}

void TsculptFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    TCustomFrm::changeEvent(Event);
}

// ----------------------------------------------------------------- TlineFrm

TlineFrm::TlineFrm(TLayoutHost* Host, TLinePoints* Points, QWidget* Parent, const std::string& SettingsFile)
    : TCustomFrm(Parent), FHost(Host), FPoints(Points), FModel(SettingsFile)
{
    setObjectName("lineFrm");
    setModal(true);
    lbl4 = Cptlbl1;

    lblW = Label(this, "lblW");
    lblH = Label(this, "lblH");
    lblHSpacing = Label(this, "lblHSpacing");
    lblVSpacing = Label(this, "lblVSpacing");
    // Sizes are limited to 1..MaxSide and spacings to 0..MaxSpacing, matching the model's clamps.
    se1 = SpinEdit(this, "se1", 1, TGridDialogModel::MaxSide, FModel.FWidth);
    se2 = SpinEdit(this, "se2", 1, TGridDialogModel::MaxSide, FModel.FHeight);
    se3 = SpinEdit(this, "se3", 0, TGridDialogModel::MaxSpacing, FModel.FHSpacing);
    se4 = SpinEdit(this, "se4", 0, TGridDialogModel::MaxSpacing, FModel.FVSpacing);

    static constexpr const char* BoxNames[4] = {"chk1", "chk5", "chk3", "chk4"};
    static constexpr const char* LabelNames[4] = {"lbl2", "lbl3", "lbl7", "lbl8"};
    static constexpr const char* PictureNames[4] = {"btcptnpnl1", "btcptnpnl2", "btcptnpnl3", "btcptnpnl4"};
    auto* orders = new QGridLayout;
    for (int32_t t = 0; t < 4; ++t) {
        QCheckBox* b = Box(this, BoxNames[t], t);
        // A click on a box or on its picture goes to OrderClick; a click on the label arrives
        // through eventFilter.
        connect(b, &QCheckBox::clicked, this, [this, t] { OrderClick(t); });
        QLabel* l = Label(this, LabelNames[t]);
        // A click on the label arrives through the form's application-wide filter.
        l->setProperty("tag", t);
        auto* pic = new QToolButton(this);
        pic->setObjectName(PictureNames[t]);
        pic->setProperty("tag", t);
        pic->setAutoRaise(true);
        pic->setIcon(QIcon(OrderPicture(t)));
        pic->setIconSize(QSize(36, 36));
        connect(pic, &QToolButton::clicked, this, [this, t] { OrderClick(t); });
        OrderBoxes[size_t(t)] = b;
        OrderLabels[size_t(t)] = l;
        OrderPictures[size_t(t)] = pic;
        const int col = t * 1;
        orders->addWidget(pic, 0, col, Qt::AlignHCenter);
        auto* line = new QHBoxLayout;
        line->setSpacing(2);
        line->addWidget(b);
        line->addWidget(l);
        orders->addLayout(line, 1, col, Qt::AlignHCenter);
    }
    lbl1 = Label(this, "lbl1");
    Corners.Build(this);
    chk2 = Box(this, "chk2", 0);
    btn3 = Button(this, "btn3");
    btn4 = Button(this, "btn4");
    connect(btn3, &QPushButton::clicked, this, &TlineFrm::btn1Click);
    // Cancel closes without reading the controls or saving anything.
    connect(btn4, &QPushButton::clicked, this, &TlineFrm::reject);

    auto* sizes = new QGridLayout;
    sizes->addWidget(lblW, 0, 0);
    sizes->addWidget(se1, 0, 1);
    sizes->addWidget(lblHSpacing, 0, 2);
    sizes->addWidget(se3, 0, 3);
    sizes->addWidget(lblH, 1, 0);
    sizes->addWidget(se2, 1, 1);
    sizes->addWidget(lblVSpacing, 1, 2);
    sizes->addWidget(se4, 1, 3);
    sizes->setColumnStretch(4, 1);

    auto* corner = new QHBoxLayout;
    corner->addWidget(lbl1);
    corner->addWidget(Corners.Box);
    corner->addSpacing(24);
    corner->addWidget(chk2);
    corner->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn3);
    buttons->addWidget(btn4);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, TitleHeight + 12, 16, 12);
    layout->addLayout(sizes);
    layout->addSpacing(8);
    layout->addLayout(orders);
    layout->addSpacing(8);
    layout->addLayout(corner);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(470, 330);

    RetranslateUi();
    ShowModel();
}

void TlineFrm::ShowModel()
{
    se1->setValue(FModel.FWidth);
    se2->setValue(FModel.FHeight);
    se3->setValue(FModel.FHSpacing);
    se4->setValue(FModel.FVSpacing);
    CheckOnly(OrderBoxes, FModel.FOrderTag);
    // A corner of -1 leaves the current button down.
    Corners.SetDown(FModel.FCorner);
    chk2->setChecked(FModel.FOnePortPerBlock);
    // Spacing and one port per block belong to module placement only.
    const bool module = FModel.FNewLayoutMode == 0;
    // In new-layout mode these controls are disabled but keep their values.
    for (QWidget* w : {static_cast<QWidget*>(se3), static_cast<QWidget*>(se4), static_cast<QWidget*>(lblHSpacing),
                       static_cast<QWidget*>(lblVSpacing), static_cast<QWidget*>(chk2)})
        w->setEnabled(module);
    ShowTitle();
}

void TlineFrm::ShowTitle()
{
    // The context must match the one used in GridTitles, or the title stays untranslated.
    lbl4->setText(QCoreApplication::translate("glimora::TlineFrm", FModel.FTitle.c_str()));
    FitTitle(lbl4);
}

void TlineFrm::ReadControls()
{
    // The setters clamp the sizes to 1..MaxSide; the corner is stored as it comes, including -1,
    // and GetStartCorner maps it later.
    FModel.SetWidth(se1->value());
    FModel.SetHeight(se2->value());
    FModel.FHSpacing = se3->value();
    FModel.FVSpacing = se4->value();
    FModel.FCorner = Corners.Down();
    FModel.FOnePortPerBlock = chk2->isChecked();
}

void TlineFrm::SetNewLayoutMode(bool Mode)
{
    // Reading first keeps the spacings, corner and per-block box the user edited, since ShowModel
    // rewrites every control from the model.
    ReadControls();
    FModel.SetNewLayoutMode(Mode);
    ShowModel();
}

void TlineFrm::OrderClick(int32_t Tag)
{
    FModel.OrderClick(Tag);
    // Redrawing the boxes from the model re-checks a box the click had just unchecked.
    CheckOnly(OrderBoxes, FModel.FOrderTag);
}

void TlineFrm::btn1Click()
{
    ReadControls();
    FModel.Confirm(FHost, FPoints);
    accept();
}

bool TlineFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // On the release of a click on one of the four order labels, the event is consumed and the
    // order is chosen; anything else goes to the base filter.
    if (Event->type() == QEvent::MouseButtonRelease) {
        for (int32_t t = 0; t < 4; ++t)
            if (Watched == OrderLabels[size_t(t)]) {
                OrderClick(t);
                return true;
            }
    }
    return TCustomFrm::eventFilter(Watched, Event);
}

void TlineFrm::RetranslateUi()
{
    ShowTitle();
    lblW->setText(tr("宽度        "));
    lblH->setText(tr("高度       "));
    lblHSpacing->setText(tr("水平间距                 "));
    lblVSpacing->setText(tr("竖直间距                 "));
    OrderLabels[0]->setText(tr("折返(行)"));
    OrderLabels[1]->setText(tr("折返(列)"));
    OrderLabels[2]->setText(tr("单向(行)"));
    OrderLabels[3]->setText(tr("单向(列)"));
    lbl1->setText(tr("开始位置"));
    chk2->setText(tr("一块一个端口"));
    btn3->setText(tr("确定"));
    btn4->setText(tr("取消"));
}

void TlineFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    TCustomFrm::changeEvent(Event);
}

// ------------------------------------------------------------- TLineSizeFrm

TLineSizeFrm::TLineSizeFrm(TLinePoints& Points, QWidget* Parent) : QDialog(Parent), FPoints(Points)
{
    setObjectName("LineSizeFrm");
    setModal(true);
    setFont(DialogFont());
    lblW = Label(this, "lblW");
    lblH = Label(this, "lblH");
    // These spin edits start at 0, not 1.
    se1 = SpinEdit(this, "se1", 0, OpenMaximum, FModel.FWidth);
    se2 = SpinEdit(this, "se2", 0, OpenMaximum, FModel.FHeight);
    lbl3 = Label(this, "lbl3");
    Corners.Build(this);
    chk1 = Box(this, "chk1", 0);
    chk2 = Box(this, "chk2", 0);
    btn1 = Button(this, "btn1");
    btn2 = Button(this, "btn2");
    connect(btn1, &QPushButton::clicked, this, &TLineSizeFrm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TLineSizeFrm::reject);
    // Every way of closing (OK, cancel, Esc, the window's close) ends the mark.
    connect(this, &QDialog::finished, this, [this] { FPoints.L.ClearSizeStartNode(); });

    auto* grid = new QGridLayout;
    grid->addWidget(lblW, 0, 0);
    grid->addWidget(se1, 0, 1);
    grid->addWidget(lblH, 1, 0);
    grid->addWidget(se2, 1, 1);
    grid->addWidget(lbl3, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(Corners.Box, 0, 3, 2, 1);
    grid->addWidget(chk1, 2, 0, 1, 2);
    grid->addWidget(chk2, 3, 0, 1, 2);
    grid->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(300, 170);
    RetranslateUi();
}

// Read from the buttons each time, so no corner button down gives corner 0.
int32_t TLineSizeFrm::GetStartCorner() const { return ValidStartCorner(Corners.Down()); }

void TLineSizeFrm::btn1Click()
{
    FModel.FWidth = se1->value();
    FModel.FHeight = se2->value();
    FModel.FCorner = GetStartCorner();
    FModel.FMirrorH = chk1->isChecked();
    FModel.FMirrorV = chk2->isChecked();
    // The fill happens before accept, whose finished signal then clears the start node.
    FModel.Confirm(FPoints);
    accept();
}

void TLineSizeFrm::RetranslateUi()
{
    // This form has no custom title bar, so the title goes to the window frame instead.
    setWindowTitle(tr("尺寸"));
    lblW->setText(tr("宽度  "));
    lblH->setText(tr("高度  "));
    lbl3->setText(tr("开始位置"));
    chk1->setText(tr("水平镜像"));
    chk2->setText(tr("竖直镜像"));
    btn1->setText(tr("确定"));
    btn2->setText(tr("取消"));
}

void TLineSizeFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(Event);
}

}  // namespace glimora
