/*
 * Builds the SD output dialog's widgets at fixed positions and keeps them in step with a
 * TChipOutputModel, which holds the rules. Most operations read the controls into the model
 * (ReadControls), let the model act, then refill the controls from it (ShowControls). FShowing is
 * set during that refill so cbb2Change returns at once instead of treating the refill as a user
 * choice. The chip menu pm1 is refilled from the model's FChipMenu, and a chosen item sets both
 * the model and edt1. The output itself runs from btpnl2Click, whose result either closes the
 * dialog or leaves it open.
 */
#include "layout/sd_output/ChipOutput.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>

#include "controls/FlatControls.h"
#include "layout/editor/Line.h"
#include "layout/schedule/TimeListFrm.h"
#include "platform/Settings.h"

namespace glimora {

namespace {

// Conversions between the model's std::string values and Qt text, UTF-8 both ways.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The chip menu button's arrow, dark normally and blue while the mouse is over it.
QPixmap ArrowPicture(bool Highlighted)
{
    // 22 x 22, the size btpnl1 is given below; the triangle points down, with its base from (6,9)
    // to (16,9) and its tip at (11,15).
    QPixmap p(22, 22);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(Highlighted ? QColor(0x1E, 0x78, 0xD7) : QColor(0x40, 0x40, 0x40));
    const QPointF arrow[3] = {{6, 9}, {16, 9}, {11, 15}};
    g.drawPolygon(arrow, 3);
    return p;
}

}  // namespace

TChipOutputFrm::TChipOutputFrm(TLineModel& Line, TChipOutputHost* Host, QWidget* Parent)
    : TCustomFrm(Parent), FModel(Line)
{
    setObjectName("ChipOutputFrm");
    // The model is wired before any widget exists; OnBusy lets the writers show a wait cursor for
    // the length of the output.
    FModel.FHost = Host;
    // Qt's override cursors stack, so each true from the writers must be matched by a false or the
    // wait cursor stays.
    FModel.OnBusy = [](bool Busy) {
        if (Busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // The default run is a modal exec; btpnl3Click drops the returned code.
    RunTimeListFrm = [](TTimeListFrm& Frm) { return Frm.exec(); };
    // The client area of 428 x 320 below the title bar.
    setFixedSize(428, 320 + TitleHeight);
    pnl1->setGeometry(0, 0, width(), TitleHeight);
    // btpnl14 keeps its own width and sits flush with the right edge of the title bar.
    btpnl14->setGeometry(width() - btpnl14->width(), 0, btpnl14->width(), TitleHeight);
    const int top = TitleHeight;
    const int editLeft = 110;

    // Each widget is parented to the dialog, so Qt deletes it with the dialog, and gets an object
    // name equal to its member name.
    auto label = [this](const char* name, int x, int y, int w) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setGeometry(x, y, w, 24);
        return l;
    };
    auto spin = [this](const char* name, int lo, int hi, int value, QRect r) {
        auto* s = new QSpinBox(this);
        s->setObjectName(name);
        s->setRange(lo, hi);
        s->setValue(value);
        s->setGeometry(r);
        return s;
    };

    lbl1 = label("lbl1", 20, top + 18, 86);
    // Read-only: the chip type changes only through the pm1 menu (ChipItemClick) or from the model
    // in ShowControls.
    edt1 = new QLineEdit(Q(FModel.FControls.edt1), this);
    edt1->setObjectName("edt1");
    edt1->setReadOnly(true);
    edt1->setGeometry(editLeft, top + 18, 200, 24);
    btpnl1 = new TBitpanel(this);
    btpnl1->setObjectName("btpnl1");
    btpnl1->SetBevelOuter(TBevelCut::bvNone);
    btpnl1->SetStretch(false);
    btpnl1->SetGlyph(ArrowPicture(false));
    btpnl1->SetFoucsGlyph(ArrowPicture(true));
    btpnl1->setGeometry(editLeft + 201, top + 19, 22, 22);
    // Only a left press opens the menu; the press point is passed on so btpnl1MouseDown can
    // compare it with the pointer.
    btpnl1->OnMouseDown = [this](QObject*, const TMouseInfo& m) {
        if (m.Button == Qt::LeftButton)
            btpnl1MouseDown(QPoint(m.X, m.Y));
    };
    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");

    // The item index is used as the colour-order index: it is stored in FControls.cbb2, and the
    // model names the order from it.
    cbb2 = new TFlatComboBox(this);
    cbb2->setObjectName("cbb2");
    cbb2->addItems({"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"});
    cbb2->setGeometry(editLeft, top + 58, 80, 24);
    connect(cbb2, &QComboBox::activated, this, [this](int i) { cbb2Change(i); });

    // Edit1 shares cbb2's row; ShowControls shows either or both and moves cbb2 to the right when
    // Edit1 is visible.
    lbl3 = label("lbl3", 20, top + 58, 86);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(editLeft, top + 58, 140, 24);

    // Two to a row: the English captions are too long for four.
    auto check = [this](const char* name, int x, int y) {
        auto* c = new TFlatCheckBox(this);
        c->setObjectName(name);
        c->move(x, y);
        return c;
    };
    chk1 = check("chk1", 20, top + 98);
    fltchckbx1 = check("fltchckbx1", 216, top + 98);
    Savecfg = check("Savecfg", 20, top + 122);
    fltchckbx2 = check("fltchckbx2", 216, top + 122);

    lbl2 = label("lbl2", 20, top + 154, 86);
    // Gamma in tenths, 10 to 39, shown as 1.0 to 3.9 in the read-only edt17; se12 and se13 are the
    // bytes PackGamma stores beside it.
    se11 = spin("se11", 10, 39, 10, QRect(editLeft, top + 154, 56, 24));
    edt17 = new QLineEdit(this);
    edt17->setObjectName("edt17");
    edt17->setReadOnly(true);
    edt17->setAlignment(Qt::AlignCenter);
    edt17->setGeometry(editLeft + 60, top + 154, 40, 24);
    se12 = spin("se12", 0, 255, 0, QRect(editLeft + 112, top + 154, 60, 24));
    se13 = spin("se13", 0, 255, 255, QRect(editLeft + 178, top + 154, 60, 24));
    // Connected after se11 got its value, so the constructor calls se11Change once itself at the
    // end.
    connect(se11, &QSpinBox::valueChanged, this, [this](int v) { se11Change(v); });

    lbl4 = label("lbl4", 20, top + 192, 86);
    se1 = spin("se1", 0, 5000, 0, QRect(editLeft, top + 192, 76, 24));
    lbl5 = label("lbl5", 210, top + 192, 80);
    se2 = spin("se2", 0, 100, 0, QRect(292, top + 192, 60, 24));

    lbl6 = label("lbl6", 20, top + 230, 86);
    edt2 = new QLineEdit(Q(FModel.FControls.edt2), this);
    edt2->setObjectName("edt2");
    edt2->setGeometry(editLeft, top + 230, 200, 24);

    auto button = [this](const char* name, int x, void (TChipOutputFrm::*click)()) {
        auto* b = new TBitpanel(this);
        b->setObjectName(name);
        b->setGeometry(x, top + 276, 100, 30);
        b->OnClick = [this, click](QObject*) { (this->*click)(); };
        return b;
    };
    btpnl3 = button("btpnl3", 20, &TChipOutputFrm::btpnl3Click);
    btpnl2 = button("btpnl2", 308, &TChipOutputFrm::btpnl2Click);

    // Captions first, then the menu for the language in Settings, then edt17's text, then the
    // model's values into the controls.
    RetranslateUi();
    BuildChipMenu();
    se11Change(se11->value());
    ShowControls();
}

TChipOutputFrm::~TChipOutputFrm() = default;

void TChipOutputFrm::RetranslateUi()
{
    setWindowTitle(tr("SD数据输出"));
    Cptlbl1->setText(windowTitle());
    // The caption is centred in its label; the margin keeps it off the edge.
    Cptlbl1->resize(Cptlbl1->fontMetrics().horizontalAdvance(windowTitle()) + 24, TitleHeight);
    lbl1->setText(tr("芯片类型"));
    cbb2->Ticket()->SetCaption(tr("红绿蓝顺序"));
    chk1->SetCaption(tr("颜色取反"));
    fltchckbx1->SetCaption(tr("伽马矫正"));
    Savecfg->SetCaption(tr("加密cfg文件"));
    fltchckbx2->SetCaption(tr("DAT压缩   "));
    lbl2->setText(tr("自定义伽马"));
    lbl4->setText(tr("淡入淡出帧数"));
    lbl5->setText(tr("初始亮度"));
    lbl6->setText(tr("文件夹"));
    lbl3->setText(tr("脚位调整"));
    btpnl3->SetCaption(tr("定时列表"));
    btpnl2->SetCaption(tr("确定"));
}

void TChipOutputFrm::changeEvent(QEvent* Event)
{
    // Only the captions follow a language switch here; the chip menu is rebuilt through
    // SetLanguage.
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    TCustomFrm::changeEvent(Event);
}

bool TChipOutputFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Returning true consumes the key, so Edit1 never sees a character that Edit1KeyPress dropped
    // or already inserted in another form.
    if (Watched == Edit1 && Event->type() == QEvent::KeyPress && !Edit1KeyPress(static_cast<QKeyEvent*>(Event)))
        return true;
    return TCustomFrm::eventFilter(Watched, Event);
}

bool TChipOutputFrm::Edit1KeyPress(QKeyEvent* Event)
{
    const QString text = Event->text();
    // Keys giving no single character, such as arrows and Delete, pass through untouched.
    if (text.size() != 1)
        return true;  // keys without a character: moving, deleting
    const char16_t key = text.at(0).unicode();
    // With Ctrl held, control characters go on to PinKey, which keeps only Ctrl+C, Ctrl+V, Ctrl+X
    // and backspace and drops the rest.
    if (key < 0x20 && key != 8 && !(Event->modifiers() & Qt::ControlModifier))
        return true;  // tab, enter and escape keep their meaning for the dialog
    // Example: 'r' maps to 'R', which differs, so 'R' is inserted and the key dropped; a space
    // likewise becomes 'X'; 'R' or '5' maps to itself and passes through; any other character maps
    // to 0 and is dropped.
    const char16_t to = TChipOutputModel::PinKey(key);
    if (to == 0)
        return false;
    if (to != key) {
        Edit1->insert(QString(QChar(to)));
        return false;
    }
    return true;
}

// ----------------------------------------------------------- model sync

void TChipOutputFrm::ReadControls()
{
    // Only the values are copied; the enabled and visible flags belong to the model and are never
    // read back.
    TChipOutputControls& c = FModel.FControls;
    c.edt1 = S(edt1->text());
    c.cbb2 = cbb2->currentIndex();
    c.chk1 = chk1->Checked();
    c.fltchckbx1 = fltchckbx1->Checked();
    c.Savecfg = Savecfg->Checked();
    c.fltchckbx2 = fltchckbx2->Checked();
    c.se11 = se11->value();
    c.se12 = se12->value();
    c.se13 = se13->value();
    c.se1 = se1->value();
    c.se2 = se2->value();
    c.edt2 = S(edt2->text());
    c.Edit1 = S(Edit1->text());
}

void TChipOutputFrm::ShowControls()
{
    // Set while filling so that cbb2Change ignores what the filling causes.
    FShowing = true;
    const TChipOutputControls& c = FModel.FControls;
    edt1->setText(Q(c.edt1));
    edt1->setEnabled(c.edt1Enabled);
    btpnl1->setEnabled(c.edt1Enabled);
    cbb2->setCurrentIndex(c.cbb2);
    cbb2->setEnabled(c.cbb2Enabled);
    cbb2->setVisible(c.cbb2Visible);
    // Beside the pin text when that is shown, else in its place.
    cbb2->move(c.Edit1Visible ? width() - cbb2->width() - 20 : Edit1->x(), cbb2->y());
    chk1->SetChecked(c.chk1);
    fltchckbx1->SetChecked(c.fltchckbx1);
    Savecfg->SetChecked(c.Savecfg);
    fltchckbx2->SetChecked(c.fltchckbx2);
    // setValue emits valueChanged, which keeps edt17 in step with se11.
    se11->setValue(c.se11);
    se12->setValue(c.se12);
    se13->setValue(c.se13);
    se1->setValue(c.se1);
    se2->setValue(c.se2);
    edt2->setText(Q(c.edt2));
    Edit1->setText(Q(c.Edit1));
    Edit1->setEnabled(c.Edit1Enabled);
    Edit1->setVisible(c.Edit1Visible);
    lbl3->setVisible(c.Edit1Visible);
    FShowing = false;
}

// ---------------------------------------------------------- operations

void TChipOutputFrm::SetSimpleMode(bool Value)
{
    // The controls are read first so switching modes keeps what the user typed; the model may then
    // replace Edit1 with the wiring model's pin text.
    ReadControls();
    FModel.SetSimpleMode(Value);
    ShowControls();
}

void TChipOutputFrm::SetLanguage(int32_t LanguageId)
{
    // pm1 is refilled only when the model actually rebuilt its menu, that is when the language
    // changed.
    if (FModel.SetLanguage(LanguageId))
        ChipMenuChanged();
}

void TChipOutputFrm::BuildChipMenu()
{
    // Rebuilds every time, from the current Settings language, unlike SetLanguage.
    FModel.BuildChipMenu(Settings().GetLanguageID());
    ChipMenuChanged();
}

void TChipOutputFrm::ChipMenuChanged()
{
    // An item is passed on by its caption alone, which becomes the chip type; the callback's
    // number is ignored.
    FillChipMenu(pm1, FModel.FChipMenu, [this](const std::string& Caption, int32_t) { ChipItemClick(Caption); });
}

void TChipOutputFrm::UpdateFromModel()
{
    ReadControls();
    FModel.UpdateFromModel();
    ShowControls();
}

void TChipOutputFrm::SetSimpleSource(TLEDControlHelper* Model, TFrameDataLayer* Layer)
{
    // Only stored; WriteSimple refuses to write while either is null.
    FModel.FSimpleModel = Model;
    FModel.FSimpleLayer = Layer;
}

void TChipOutputFrm::ChipItemClick(const std::string& Caption)
{
    // edt1 is set here as well because no ShowControls follows.
    FModel.ChipItemClick(Caption);
    edt1->setText(Q(Caption));
}

void TChipOutputFrm::btpnl1MouseDown(QPoint Pressed)
{
    // Under edt1. The pointer, read from the window system, is where the
    // button was pressed: a borderless dialog's own idea of where it lies
    // can lag behind the window manager's placement, and the menu would
    // open far from its field.
    const QPoint shift = QCursor::pos() - btpnl1->mapToGlobal(Pressed);
    // Example: with the pointer at (500,300) and the press mapped to (490,295), the menu opens 10
    // right and 5 down of edt1's bottom-left corner.
    pm1->popup(edt1->mapToGlobal(QPoint(0, edt1->height())) + shift);
}

void TChipOutputFrm::cbb2Change(int Index)
{
    if (FShowing)
        return;
    ReadControls();
    // The model may replace Edit1 with the new order's name, hence the read before and the refill
    // after.
    FModel.cbb2Change(Index);
    ShowControls();
}

// Example: 25 shows as "2.5".
void TChipOutputFrm::se11Change(int Value) { edt17->setText(Q(TChipOutputModel::GammaText(Value))); }

void TChipOutputFrm::btpnl2Click()
{
    ReadControls();
    // A second click while the writers pump messages would start a second output.
    btpnl2->setEnabled(false);
    // Output blocks through its prompts, the file dialog and the writers; the controls are
    // refilled afterwards from whatever the model then holds.
    const TChipOutputResult result = FModel.Output();
    btpnl2->setEnabled(true);
    ShowControls();
    // Every other result, a cancelled file dialog included, leaves the dialog open for another
    // try.
    if (result == TChipOutputResult::Written)
        accept();
    else if (result == TChipOutputResult::Declined)
        reject();
}

TTimeListFrm& TChipOutputFrm::TimeListFrm() { return TTimeListFrm::Shared(this); }

// Runs through RunTimeListFrm so the modal run can be replaced; the dialog's result is not used.
void TChipOutputFrm::btpnl3Click() { RunTimeListFrm(TimeListFrm()); }

}  // namespace glimora
