/*
 * A frameless dialog that sets up an array of copies: two counts, two spacings, a start corner,
 * one of four visiting orders and a one-block-per-port check. TArrayParsteModel holds these values
 * and reads and writes them in the Array section of a settings file. The form copies its controls
 * into the model (TakeControls) before acting and shows the model in the controls (ShowModel)
 * afterwards, and OK hands the values to PlaceArray. After each show, the form keeps moving itself
 * back over its parent until the window system reports it there.
 */
#include "layout/dialogs/ArrayParsteUnit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "controls/CustomForms.h"
#include "layout/editor/Line.h"
#include "layout/editor/LinePoints.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// Every key this dialog keeps is read and written under this section.
const char* const ArraySection = "Array";

// ------------------------------------------------------------ pictures

constexpr int PictureSize = 36;

// Dots sit on a 12-pixel pitch from 6, so the 3 x 3 grid fits the 36-pixel picture: dot (2, 2) is
// at (30, 30).
QPointF Dot(int Column, int Row) { return QPointF(6 + Column * 12, 6 + Row * 12); }

// Grey dots are drawn first, then Draw adds its marks on top.
QPixmap DotGrid(const std::function<void(QPainter&)>& Draw)
{
    QPixmap pm(PictureSize, PictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 150));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawEllipse(Dot(c, r), 2.5, 2.5);
    Draw(p);
    return pm;
}

// The start corner: its dot marked.
QPixmap CornerPicture(int32_t Corner)
{
    return DotGrid([Corner](QPainter& p) {
        p.setBrush(QColor(0, 120, 215));
        // Corner 0 marks dot (0, 0), 1 dot (2, 0), 2 dot (0, 2) and 3 dot (2, 2).
        p.drawEllipse(Dot(Corner == 1 || Corner == 3 ? 2 : 0, Corner >= 2 ? 2 : 0), 4.5, 4.5);
    });
}

// The visiting order of a 3 x 3 array from the top-left corner.
QPixmap OrderPicture(int32_t Tag)
{
    // Tag 0 is zigzag by rows, 1 zigzag by columns, 2 one-way by rows and 3 one-way by columns;
    // chk1Click decodes tags the same way.
    const bool byRows = Tag == 0 || Tag == 2, snake = Tag <= 1;
    return DotGrid([=](QPainter& p) {
        p.setPen(QPen(QColor(0, 120, 215), 1.6));
        p.setBrush(Qt::NoBrush);
        const std::vector<TPoint> offsets = ArrayOffsets(0, 3, 3, 1, 1, snake, byRows);
        for (size_t i = 0; i + 1 < offsets.size(); ++i) {
            const QPointF a = Dot(offsets[i].X, offsets[i].Y), b = Dot(offsets[i + 1].X, offsets[i + 1].Y);
            // One-way orders leave out the steps from a line's last dot to the next line's first,
            // at i = 2 and 5.
            if (i % 3 == 2 && !snake)
                continue;  // one direction: each line starts over
            p.drawLine(a, b);
        }
        // The filled end dot shows where the order finishes.
        const QPointF end = Dot(offsets.back().X, offsets.back().Y);
        p.setBrush(QColor(0, 120, 215));
        p.drawEllipse(end, 3.0, 3.0);
    });
}

}  // namespace

// ------------------------------------------------------------ the model

TArrayParsteModel::TArrayParsteModel(const std::string& SettingsFile) : FIni(OpenExistingSettings(SettingsFile)) {}

TArrayParsteModel::~TArrayParsteModel() = default;

void TArrayParsteModel::chk1Click(int32_t Tag)
{
    // A tag outside 0..3 changes nothing; otherwise exactly one order box ends up checked.
    if (Tag < 0 || Tag > 3)
        return;
    for (int32_t i = 0; i < 4; ++i)
        FOrderChecks[size_t(i)] = i == Tag;
    FByRows = (Tag == 0 || Tag == 2) ? 1 : 0;
    FSnake = Tag <= 1 ? 1 : 0;
}

void TArrayParsteModel::LoadSettings()
{
    if (!FIni)
        return;
    // Spin edits keep their range, whatever the file says.
    const int64_t w = FIni->ReadInteger(ArraySection, "Width", 0);
    // Values above SpinMax are cut to it; zero, negative or missing values keep the current one.
    if (w > 0)
        se1 = int32_t(std::min<int64_t>(w, SpinMax));
    const int64_t h = FIni->ReadInteger(ArraySection, "Height", 0);
    if (h > 0)
        se2 = int32_t(std::min<int64_t>(h, SpinMax));
    const int64_t position = FIni->ReadInteger(ArraySection, "position", -1);
    // Only 1..3 are taken from the file, for corner and order alike; 0 or anything else keeps what
    // is set.
    if (position > 0 && position <= 3)
        FCorner = int32_t(position);
    const int64_t order = FIni->ReadInteger(ArraySection, "rcType", -1);
    if (order > 0 && order <= 3)
        chk1Click(int32_t(order));
}

void TArrayParsteModel::SaveSettings()
{
    if (!FIni)
        return;
    // The order is saved as the highest checked tag from 1 to 3, or 0 when none of them is
    // checked.
    int32_t order = 0;
    for (int32_t i = 1; i < 4; ++i)
        if (FOrderChecks[size_t(i)])
            order = i;
    FIni->WriteInteger(ArraySection, "Width", se1);
    FIni->WriteInteger(ArraySection, "Height", se2);
    FIni->WriteInteger(ArraySection, "position", GetStartCorner());
    FIni->WriteInteger(ArraySection, "rcType", order);
}

bool TArrayParsteModel::btn1Click(TLinePoints& Points)
{
    // With se1 below 2 and se2 at 1 nothing is placed, and false keeps the dialog open.
    if (se1 < 2 && se2 == 1)
        return false;
    const int32_t corner = GetStartCorner();
    Points.L.FOneBlockPerPort = chk5 ? 1 : 0;
    // Settings are saved only after placing returns, so an exception from PlaceArray saves
    // nothing.
    Points.PlaceArray(corner, se2, se4, se3, FSnake, FByRows, se1);
    SaveSettings();
    return true;
}

void TArrayParsteModel::btn2Click(TLinePoints& Points) { Points.ClearSelection(true); }

// ------------------------------------------------------------ the form

TArrayParsteFrm::TArrayParsteFrm(TLinePoints& Points, const std::string& SettingsFile, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint), FPoints(Points), FModel(SettingsFile)
{
    setObjectName("ArrayParsteFrm");
    // Selectors by object name style only the frame border, the dark title bar and its close
    // button, which turns red under the mouse.
    setStyleSheet("#ArrayParsteFrm { border: 1px solid #8c8c8c; background: #f4f4f4; }"
                  "#pnl1 { background: #3c3c3c; }"
                  "#pnl1 QLabel { color: white; }"
                  "#btpnl14 { color: white; border: none; background: transparent; font-weight: bold; }"
                  "#btpnl14:hover { background: #c42b1c; }");

    pnl1 = new QWidget(this);
    pnl1->setObjectName("pnl1");
    pnl1->setAttribute(Qt::WA_StyledBackground);
    pnl1->setFixedHeight(28);
    // The dialog has no window frame, so a left press on this bar starts a system move through
    // eventFilter.
    pnl1->installEventFilter(this);
    lblTitle = new QLabel(pnl1);
    // Presses on the title text reach pnl1, so dragging by the text moves the window too.
    lblTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    btpnl14 = new QPushButton(QStringLiteral("✕"), pnl1);
    btpnl14->setObjectName("btpnl14");
    btpnl14->setFixedSize(28, 28);
    // The close button takes no focus, so Enter still goes to the default button btn3.
    btpnl14->setFocusPolicy(Qt::NoFocus);
    auto* title = new QHBoxLayout(pnl1);
    title->setContentsMargins(10, 0, 0, 0);
    title->addWidget(lblTitle);
    title->addStretch();
    title->addWidget(btpnl14);

    auto spin = [this](const char* Name, int Min, int Value) {
        auto* s = new QSpinBox(this);
        s->setObjectName(Name);
        // All four boxes share SpinMax as their maximum; the counts start at 1 and the spacings at
        // 0.
        s->setRange(Min, TArrayParsteModel::SpinMax);
        s->setValue(Value);
        s->setMinimumWidth(80);
        return s;
    };
    lblWide = new QLabel(this);
    se2 = spin("se2", 1, 1);
    lblHigh = new QLabel(this);
    se1 = spin("se1", 1, 1);
    lblHSpace = new QLabel(this);
    se3 = spin("se3", 0, 0);
    lblVSpace = new QLabel(this);
    se4 = spin("se4", 0, 0);
    auto* values = new QGridLayout;
    values->setHorizontalSpacing(8);
    values->addWidget(lblWide, 0, 0);
    values->addWidget(se2, 0, 1);
    values->addWidget(lblHigh, 0, 2);
    values->addWidget(se1, 0, 3);
    values->addWidget(lblHSpace, 1, 0);
    values->addWidget(se3, 1, 1);
    values->addWidget(lblVSpace, 1, 2);
    values->addWidget(se4, 1, 3);

    lblCorner = new QLabel(this);
    auto* corners = new QButtonGroup(this);
    corners->setExclusive(true);
    auto* cornerGrid = new QGridLayout;
    cornerGrid->setSpacing(2);
    // Button ids are the corner codes 0..3, two to a row: 0 and 1 on top, 2 and 3 below. The
    // object names do not follow that order.
    const char* cornerNames[4] = {"btn10", "btn12", "btn11", "btn13"};
    for (int32_t c = 0; c < 4; ++c) {
        auto* b = new QToolButton(this);
        b->setObjectName(cornerNames[c]);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setIcon(QIcon(CornerPicture(c)));
        b->setIconSize(QSize(PictureSize, PictureSize));
        corners->addButton(b, c);
        cornerGrid->addWidget(b, c / 2, c % 2);
        FCornerButtons[size_t(c)] = b;
    }
    // A corner click goes straight into the model; the exclusive group already shows the check, so
    // no ShowModel is needed.
    connect(corners, &QButtonGroup::idClicked, this, [this](int Id) { FModel.FCorner = Id; });
    auto* cornerRow = new QHBoxLayout;
    cornerRow->addWidget(lblCorner);
    cornerRow->addLayout(cornerGrid);
    cornerRow->addStretch();

    auto* orders = new QGridLayout;
    orders->setHorizontalSpacing(6);
    const char* boxNames[4] = {"chk1", "chk2", "chk3", "chk4"};
    const char* labelNames[4] = {"lbl2", "lbl3", "lbl7", "lbl8"};
    for (int32_t t = 0; t < 4; ++t) {
        auto* box = new QCheckBox(this);
        box->setObjectName(boxNames[t]);
        auto* label = new QLabel(this);
        label->setObjectName(labelNames[t]);
        // Label and picture both get filters, so a press on either picks the order just as the box
        // does.
        label->installEventFilter(this);
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("btcptnpnl%1").arg(t + 1));
        picture->setPixmap(OrderPicture(t));
        picture->installEventFilter(this);
        // On clicked, ShowModel checks the box again after chk1Click, so clicking the checked box
        // does not leave all four unchecked.
        connect(box, &QCheckBox::clicked, this, [this, t] { OrderClick(t); });
        FOrderBoxes[size_t(t)] = box;
        FOrderLabels[size_t(t)] = label;
        FOrderPictures[size_t(t)] = picture;
        // Two orders to a row, three columns each: picture, box, label. Columns 2 and 5 take the
        // spare width.
        const int row = t / 2, col = (t % 2) * 3;
        orders->addWidget(picture, row, col);
        orders->addWidget(box, row, col + 1);
        orders->addWidget(label, row, col + 2);
    }
    orders->setColumnStretch(2, 1);
    orders->setColumnStretch(5, 1);

    chk5 = new QCheckBox(this);
    chk5->setObjectName("chk5");
    btn3 = new QPushButton(this);
    btn3->setObjectName("btn3");
    btn3->setDefault(true);
    btn4 = new QPushButton(this);
    btn4->setObjectName("btn4");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chk5);
    buttons->addStretch();
    buttons->addWidget(btn3);
    buttons->addWidget(btn4);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 10, 14, 12);
    body->setSpacing(10);
    body->addLayout(values);
    body->addLayout(cornerRow);
    body->addLayout(orders);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(pnl1);
    layout->addLayout(body);

    // OK goes through RunShowingErrors; Cancel clears the selection, and the close button only
    // closes.
    connect(btn3, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { btn1Click(); }); });
    connect(btn4, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(btpnl14, &QPushButton::clicked, this, [this] { close(); });

    // The controls show the model's values before the texts are set.
    ShowModel();
    RetranslateUi();
}

void TArrayParsteFrm::ShowModel()
{
    // Signals are blocked while values are set, so filling the controls never calls back into the
    // model.
    auto set = [](QSpinBox* Box, int32_t Value) {
        const QSignalBlocker block(Box);
        Box->setValue(Value);
    };
    set(se1, FModel.se1);
    set(se2, FModel.se2);
    set(se3, FModel.se3);
    set(se4, FModel.se4);
    for (int32_t c = 0; c < 4; ++c) {
        const QSignalBlocker block(FCornerButtons[size_t(c)]);
        FCornerButtons[size_t(c)]->setChecked(c == FModel.FCorner);
    }
    for (int32_t t = 0; t < 4; ++t) {
        const QSignalBlocker block(FOrderBoxes[size_t(t)]);
        FOrderBoxes[size_t(t)]->setChecked(FModel.FOrderChecks[size_t(t)]);
    }
    const QSignalBlocker block(chk5);
    chk5->setChecked(FModel.chk5);
}

void TArrayParsteFrm::TakeControls()
{
    // Corner and order are not read here: their clicks have already gone to the model.
    FModel.se1 = se1->value();
    FModel.se2 = se2->value();
    FModel.se3 = se3->value();
    FModel.se4 = se4->value();
    FModel.chk5 = chk5->isChecked();
}

void TArrayParsteFrm::LoadSettings()
{
    // Controls are taken first, so any value the file lacks keeps what the user entered; the
    // result is then shown.
    TakeControls();
    FModel.LoadSettings();
    ShowModel();
}

void TArrayParsteFrm::OrderClick(int32_t Tag)
{
    // The model decides the checks and ShowModel applies them to all four boxes.
    FModel.chk1Click(Tag);
    ShowModel();
}

void TArrayParsteFrm::btn1Click()
{
    TakeControls();
    // The dialog closes only when the model actually placed the array.
    if (FModel.btn1Click(FPoints))
        accept();
}

void TArrayParsteFrm::btn2Click()
{
    FModel.btn2Click(FPoints);
    // Cancel clears the points' selection before the dialog closes.
    reject();
}

bool TArrayParsteFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // The window system's reports of the mapped dialog: once the widget has
    // taken each in, the place it reports is judged.
    if (Watched == FWatched && FPlacing &&
        (Event->type() == QEvent::Expose || Event->type() == QEvent::Move || Event->type() == QEvent::Resize)) {
        // Queued, so SettlePlace runs after the widget has handled this event and pos() reflects
        // it; the event itself goes on as usual.
        QMetaObject::invokeMethod(this, [this] { SettlePlace(); }, Qt::QueuedConnection);
        return QDialog::eventFilter(Watched, Event);
    }
    if (Event->type() == QEvent::MouseButtonPress) {
        if (Watched == pnl1 && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            // A drag by the user ends placing, so its moves are not pulled back over the parent.
            FPlacing = false;
            if (QWindow* w = windowHandle())
                w->startSystemMove();
            return true;
        }
        // Presses on an order's label or picture act like a click on its box and are used up here.
        for (int32_t t = 0; t < 4; ++t)
            if (Watched == FOrderLabels[size_t(t)] || Watched == FOrderPictures[size_t(t)]) {
                OrderClick(t);
                return true;
            }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TArrayParsteFrm::keyPressEvent(QKeyEvent* Event)
{
    // Escape closes like the title bar's button, without going through btn2Click's clearing.
    if (Event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TArrayParsteFrm::changeEvent(QEvent* Event)
{
    // Texts are refreshed before the base class handles the change.
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(Event);
}

void TArrayParsteFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous shows come from the window system, not from show(), and leave placing alone.
    if (Event->spontaneous())
        return;
    // A frameless dialog gets no place from the window manager: left to
    // itself it can open at the screen's corner. The window manager may
    // still place it once more, by the size it had when it was mapped, and
    // that comes whenever the window manager gets to it: until the dialog
    // is mapped and the window system reports it where it belongs, every
    // move or resize that is not the user's brings it back over its window.
    FPlacing = true;
    FPlaceAnswers = 0;
    // The window handle gets a filter only when it is new, so the same handle is never filtered
    // twice.
    if (QWindow* w = windowHandle(); w != nullptr && w != FWatched) {
        w->installEventFilter(this);
        FWatched = w;
    }
    CentreOver(*this, parentWidget());
    // Centred now, and again once pending events have run, as the size may still change before the
    // window is mapped.
    QMetaObject::invokeMethod(this, [this] { CentreOver(*this, parentWidget()); }, Qt::QueuedConnection);
}

void TArrayParsteFrm::SettlePlace()
{
    // Nothing is judged until the dialog is visible and its window is exposed.
    if (!FPlacing || !isVisible() || windowHandle() == nullptr || !windowHandle()->isExposed())
        return;
    // Placing ends once the dialog sits where CentredPlace puts it; otherwise it centres again,
    // and that counts as one answer.
    if (pos() == CentredPlace(*this, parentWidget()))
        FPlacing = false;
    else
        PlaceAgain(true);
}

void TArrayParsteFrm::PlaceAgain(bool Answer)
{
    // A window manager that keeps the dialog elsewhere, whatever it is
    // asked, has the last word after a few answers.
    constexpr int MaxAnswers = 16;
    // Only spontaneous moves and resizes count as answers: the dialog's own moves do not use up
    // the 16.
    if (Answer && ++FPlaceAnswers > MaxAnswers) {
        FPlacing = false;
        return;
    }
    CentreOver(*this, parentWidget());
}

void TArrayParsteFrm::hideEvent(QHideEvent* Event)
{
    // Hiding ends placing, so moves that come while the dialog is hidden are not answered.
    FPlacing = false;
    QDialog::hideEvent(Event);
}

void TArrayParsteFrm::moveEvent(QMoveEvent* Event)
{
    QDialog::moveEvent(Event);
    // While placing, any move that reaches the dialog brings it back over its parent.
    if (FPlacing && isVisible())
        PlaceAgain(Event->spontaneous());
}

void TArrayParsteFrm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // A resize while placing changes the centred place, so the dialog is centred again with its
    // new size.
    if (FPlacing && isVisible())
        PlaceAgain(Event->spontaneous());
}

void TArrayParsteFrm::RetranslateUi()
{
    // Called from the constructor and on every language change, so every text set here follows the
    // current language.
    setWindowTitle(tr("阵列"));
    lblTitle->setText(tr("阵列"));
    lblWide->setText(tr("宽/块"));
    lblHigh->setText(tr("高/块"));
    lblHSpace->setText(tr("水平间距"));
    lblVSpace->setText(tr("竖直间距"));
    lblCorner->setText(tr("开始位置"));
    FOrderLabels[0]->setText(tr("折返(行)"));
    FOrderLabels[1]->setText(tr("折返(列)"));
    FOrderLabels[2]->setText(tr("单向(行)"));
    FOrderLabels[3]->setText(tr("单向(列)"));
    chk5->setText(tr("一块一个端口"));
    btn3->setText(tr("确定"));
    btn4->setText(tr("取消"));
}

}  // namespace glimora
