/*
 * Runs the video import dialog: it lays out fixed-position controls, forwards every user action to
 * TMovieModel and copies the model's state back into the controls through SyncFromModel, which
 * sets FUpdating so that handlers ignore the changes it causes. Long waits (opening a file,
 * reading a preview frame, importing) call back into this form through hooks the model holds;
 * those hooks pump the event loop and show a progress line only after 250 ms. Cancel, Esc and the
 * close button all go through StopRunning, so a running open, read or import is asked to stop
 * before the dialog may close. TPicturePanel only paints black and hands painting and the mouse to
 * the std::function hooks this form installs in FormCreate.
 */
#include "sources/video_import/MoveInput.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "controls/BitScrollBar.h"
#include "data/video/VideoChild.h"
#include "data/video/VideoDecoder.h"
#include "platform/Bitmap32Qt.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

// fromStdString reads the bytes as UTF-8, which is how the model's strings and the message texts
// reach Qt.
QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// Converts from edge form to Qt's origin-and-size form, so the rectangle keeps the same position
// and extent.
QRect QtRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

// Zone numbers are those HitTestCropRect gives: 1 to 4 are the corners clockwise from top-left, 5
// to 8 the left, top, right and bottom edges. Opposite corners share a diagonal cursor; 0 or any
// other value gives the arrow.
Qt::CursorShape ZoneCursor(int32_t Zone)
{
    switch (Zone) {
    case 1:
    case 3: return Qt::SizeFDiagCursor;
    case 2:
    case 4: return Qt::SizeBDiagCursor;
    case 5:
    case 7: return Qt::SizeHorCursor;
    case 6:
    case 8: return Qt::SizeVerCursor;
    default: return Qt::ArrowCursor;
    }
}

// The number in an edit; false when it holds none.
bool NumberOf(const QLineEdit* Edit, int32_t& Value)
{
    bool ok = false;
    // toInt fails on empty or non-numeric text and then leaves Value at 0, so callers must check
    // the result rather than the value.
    Value = Edit->text().toInt(&ok);
    return ok;
}

}  // namespace

// ------------------------------------------------------------ picture panel

TPicturePanel::TPicturePanel(QWidget* Parent) : QWidget(Parent)
{
    // Without tracking, mouseMoveEvent would fire only while a button is held, and the cursor
    // could not change as the pointer hovers over a crop edge.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

void TPicturePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Black first, so any part of the panel the picture does not cover, or the whole panel when
    // there is no picture, shows black.
    p.fillRect(rect(), Qt::black);
    if (OnPaint)
        OnPaint(p);
}

void TPicturePanel::mousePressEvent(QMouseEvent* E)
{
    // Only the left button starts a crop drag, but a release of any button ends one.
    if (E->button() == Qt::LeftButton && OnMouseDown)
        OnMouseDown(E->position().toPoint());
}

void TPicturePanel::mouseMoveEvent(QMouseEvent* E)
{
    if (OnMouseMove)
        OnMouseMove(E->position().toPoint());
}

void TPicturePanel::mouseReleaseEvent(QMouseEvent*)
{
    if (OnMouseUp)
        OnMouseUp();
}

// ------------------------------------------------------------------- form

namespace {

// The property that keeps a control's caption as written in the sources.
constexpr char SourceCaption[] = "glimoraSourceCaption";

// Stores the untranslated source text on the control, so RetranslateUi can translate it again
// after a language change; returns the control so creation and tagging fit in one expression.
template <class TControl>
TControl* Captioned(TControl* Control, const char* Source)
{
    Control->setProperty(SourceCaption, QByteArray(Source));
    return Control;
}

}  // namespace

// findChildren searches recursively, so controls inside group boxes are found too. Controls
// without the property, such as btn3, lbl7 and the edits, keep their text.
void TMovieFrm::RetranslateUi()
{
    setWindowTitle(tr("视频导入"));
    for (QWidget* w : findChildren<QWidget*>()) {
        const QByteArray source = w->property(SourceCaption).toByteArray();
        if (source.isEmpty())
            continue;
        // The sources were marked with QT_TR_NOOP, so the same text serves as the translation key
        // within this class's context.
        const QString text = tr(source.constData());
        // QCheckBox and QRadioButton are QAbstractButtons, so the button branch covers them.
        if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(text);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(text);
    }
}

void TMovieFrm::changeEvent(QEvent* E)
{
    // Qt sends LanguageChange when a translator is installed or removed.
    if (E->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(E);
}


// Controls are created before FormCreate connects any handler, so the initial setValue and setText
// calls below reach no model code.
TMovieFrm::TMovieFrm(QWidget* Parent) : QDialog(Parent), FModel(std::make_unique<TMovieModel>())
{
    setFixedSize(500, 500);

    pnl1 = new TPicturePanel(this);
    // The panel's size follows the model; SyncFromModel sets it again after each open, to fit the
    // video's aspect.
    pnl1->setGeometry(QtRect(FModel->PanelRect));
    pnl2 = new TPicturePanel(this);
    pnl2->setGeometry(259, 20, 225, 182);

    auto slider = [this](int y) {
        auto* s = new TBitScrollBar(this);
        s->setGeometry(16, y, 225, 20);
        // A slider has no range until SyncFromModel copies RangeMax in after a video is opened.
        s->Max = 0;
        return s;
    };
    auto edit = [](QWidget* Parent, int x, int y, int w) {
        auto* e = new QLineEdit(Parent);
        e->setGeometry(x, y, w, 22);
        return e;
    };
    bitScrollBar1 = slider(222);
    lbl6 = Captioned(new QLabel(this), QT_TR_NOOP("开始"));
    lbl6->setGeometry(16, 246, 40, 22);
    edt2 = edit(this, 60, 246, 60);
    // The validator lets only digits within this range be typed, so Edt2Changed mostly sees
    // parsable text; an empty edit is still allowed while typing.
    edt2->setValidator(new QIntValidator(0, 1000000000, edt2));
    btscrlbr1 = slider(274);
    lbl10 = Captioned(new QLabel(this), QT_TR_NOOP("结束"));
    lbl10->setGeometry(16, 298, 40, 22);
    edt3 = edit(this, 60, 298, 60);
    edt3->setValidator(new QIntValidator(0, 1000000000, edt3));
    // btn3 is not Captioned: SetSourcePlaying switches its text between the play and stop
    // messages.
    btn3 = new QPushButton(Q(LangStr(SPlayInfo)), this);
    btn3->setGeometry(161, 246, 80, 26);

    BitScrollBar2 = new TBitScrollBar(this);
    BitScrollBar2->setGeometry(259, 210, 225, 20);
    BitScrollBar2->Max = 0;
    // lbl7 shows the 1-based number of the frame in the capture preview; "0" means none is shown.
    lbl7 = new QLabel("0", this);
    lbl7->setGeometry(259, 234, 60, 22);
    btn1 = Captioned(new QPushButton(this), QT_TR_NOOP("预览"));
    btn1->setGeometry(404, 234, 80, 26);

    // The spin box is returned through the reference, so the caller can set its range right after.
    auto spin = [this](const char* Caption, int y, QSpinBox*& Box) {
        // Room for the longest caption of the three languages.
        auto* l = Captioned(new QLabel(this), Caption);
        l->setGeometry(259, y, 112, 22);
        Box = new QSpinBox(this);
        Box->setGeometry(376, y, 108, 22);
    };
    spin(QT_TR_NOOP("开始位置"), 266, se1);
    // Placeholder ranges only: SyncFromModel replaces them with the model's Se1Min, Se1Max, Se2Min
    // and Se2Max.
    se1->setRange(1, 10000);
    se1->setValue(1);
    spin(QT_TR_NOOP("采集帧数"), 294, se2);
    se2->setRange(0, 10000);
    se2->setValue(1000);

    // Both edits are read-only: the first group shows the video's width and height, the second the
    // grid size the owner sets with SetGridSize.
    auto sizeGroup = [this](const char* Caption, int x, QLineEdit*& A, QLineEdit*& B) {
        auto* g = Captioned(new QGroupBox(this), Caption);
        g->setGeometry(x, 330, 150, 84);
        auto* la = Captioned(new QLabel(g), QT_TR_NOOP("宽度"));
        la->setGeometry(10, 24, 50, 22);
        A = new QLineEdit(g);
        A->setGeometry(62, 24, 76, 22);
        A->setReadOnly(true);
        auto* lb = Captioned(new QLabel(g), QT_TR_NOOP("高度"));
        lb->setGeometry(10, 52, 50, 22);
        B = new QLineEdit(g);
        B->setGeometry(62, 52, 76, 22);
        B->setReadOnly(true);
        return g;
    };
    grp1 = sizeGroup(QT_TR_NOOP("视频大小"), 16, lbledtw, lbledtH);
    grp2 = sizeGroup(QT_TR_NOOP("网格大小"), 172, CelW, CelH);
    // 32 by 32 stays shown until the owner calls SetGridSize.
    CelW->setText("32");
    CelH->setText("32");

    rg1 = Captioned(new QGroupBox(this), QT_TR_NOOP("截取方式"));
    rg1->setGeometry(334, 322, 150, 130);
    rg1Buttons = new QButtonGroup(this);
    const char* const modes[] = {QT_TR_NOOP("成比例拉伸"), QT_TR_NOOP("截取"), QT_TR_NOOP("拉伸"), QT_TR_NOOP("居中"),
                                 QT_TR_NOOP("自定义")};
    // Each button's id is passed straight to SetCropMode and compared with the model's CropMode in
    // SyncFromModel, so the order of these captions must match the model's mode numbering.
    for (int i = 0; i < 5; ++i) {
        auto* b = Captioned(new QRadioButton(rg1), modes[i]);
        b->setGeometry(6, 20 + 21 * i, 142, 20);
        rg1Buttons->addButton(b, i);
    }
    rg1Buttons->button(0)->setChecked(true);

    rg2 = Captioned(new QGroupBox(this), QT_TR_NOOP("缩放"));
    rg2->setGeometry(16, 420, 306, 44);
    rg2Buttons = new QButtonGroup(this);
    const char* const filters[] = {QT_TR_NOOP("正常"), QT_TR_NOOP("平滑缩放")};
    for (int i = 0; i < 2; ++i) {
        auto* b = Captioned(new QRadioButton(rg2), filters[i]);
        b->setGeometry(10 + 146 * i, 18, 140, 20);
        // Ids 0 and 1 go to the model as its Resample value.
        rg2Buttons->addButton(b, i);
    }
    rg2Buttons->button(0)->setChecked(true);

    btnOpen = Captioned(new QPushButton(this), QT_TR_NOOP("打开"));
    btnOpen->setGeometry(16, 470, 80, 26);
    pb1 = new QProgressBar(this);
    pb1->setGeometry(104, 473, 200, 20);
    // pb1 takes the import's percent, 0 to 100, from RunImport's progress callback.
    pb1->setRange(0, 100);
    pb1->setValue(0);
    pb1->setTextVisible(false);
    chk1 = Captioned(new QCheckBox(this), QT_TR_NOOP("大造型"));
    chk1->setGeometry(312, 470, 90, 26);
    btn2 = Captioned(new QPushButton(this), QT_TR_NOOP("添加"));
    btn2->setGeometry(404, 470, 80, 26);

    tmr1 = new QTimer(this);
    // 40 ms per tick, about 25 ticks a second; each tick moves a slider by one frame.
    tmr1->setInterval(40);
    tmr2 = new QTimer(this);
    tmr2->setInterval(40);

    // The Captioned controls were created without text; this gives them their captions in the
    // current language.
    RetranslateUi();
    FormCreate();
}

// The model outlives this body (it is a member destroyed afterwards); clearing the hooks that
// capture this keeps it from calling into a form that is being destroyed.
TMovieFrm::~TMovieFrm()
{
    tmr1->stop();
    tmr2->stop();
    FModel->ReadWait = nullptr;
    FModel->ReadEnded = nullptr;
}

bool TMovieFrm::ReadWaitStep()
{
    // The first call of a read starts the clock; ReadEnded invalidates it, so each read is timed
    // from its own start.
    if (!FReadSince.isValid())
        FReadSince.start();
    // A quick read shows no line at all.
    if (!FReadLine && FReadSince.elapsed() >= 250) {
        // A range of 0 to 0 makes the line a busy indicator with no percentage.
        FReadLine = std::make_unique<QProgressDialog>(
            Q(TLangMessage(SVideoReading, "Reading a picture of the video file \"%s\"", {FModel->FFileName}).Text()),
            Q(LangStr(SCancel)), 0, 0, this);
        FReadLine->setWindowTitle(windowTitle());
        FReadLine->setWindowModality(Qt::WindowModal);
        // The 250 ms delay is kept by FReadSince, so Qt's own delay is set to zero; autoClose and
        // autoReset off keep the line up until ReadEnded destroys it.
        FReadLine->setMinimumDuration(0);
        FReadLine->setAutoClose(false);
        FReadLine->setAutoReset(false);
        connect(FReadLine.get(), &QProgressDialog::canceled, this, [this] { CancelRead(); });
        // Esc on the line rejects it without its Cancel: it cancels alike.
        connect(FReadLine.get(), &QDialog::rejected, this, [this] { CancelRead(); });
        FReadLine->show();
        FReadLine->raise();
    }
    // Pumping events lets the window repaint and lets a click on Cancel reach CancelRead, which
    // sets the flag returned next.
    QApplication::processEvents();
    return !FReadCancelled;
}

// The model calls this after every preview read and at the end of an import, on success or failure
// alike.
void TMovieFrm::ReadEnded()
{
    FReadLine.reset();
    FReadSince.invalidate();
    FReadCancelled = false;
    // A reader that ended took the video with it: nothing plays on, and the
    // dialog shows no video, as before one was opened.
    if (FModel->FFileName.empty()) {
        SetSourcePlaying(false);
        SetCapturePlaying(false);
        SyncFromModel();
        lbl7->setText("0");
        pnl2->update();
        // During an import, btn2Click manages pb1 itself.
        if (!FImporting)
            pb1->setValue(0);
    }
}

// Must run after every control exists: each hook and connection below dereferences them.
void TMovieFrm::FormCreate()
{
    FModel->ReadWait = [this] { return ReadWaitStep(); };
    FModel->ReadEnded = [this] { ReadEnded(); };
    pnl1->OnPaint = [this](QPainter& P) { PaintSource(P); };
    pnl2->OnPaint = [this](QPainter& P) { PaintCapture(P); };
    pnl1->OnMouseDown = [this](QPoint P) {
        FModel->MouseDown({P.x(), P.y()});
        pnl1->update();
    };
    pnl1->OnMouseMove = [this](QPoint P) {
        // Read before MouseMove: only a drag changes the picture and needs a repaint; hovering
        // only changes the cursor.
        const bool dragging = FModel->FDragging;
        const int32_t zone = FModel->MouseMove({P.x(), P.y()});
        // Outside the custom mode no zone can be dragged, so the arrow is shown.
        pnl1->setCursor(ZoneCursor(FModel->CropMode == cmCustom ? zone : 0));
        if (dragging)
            pnl1->update();
    };
    pnl1->OnMouseUp = [this] { FModel->MouseUp(); };

    bitScrollBar1->OnChange = [this](QObject*) {
        // SyncFromModel sets slider positions, which come back here; the guard keeps the model
        // from being driven again with its own values.
        if (FUpdating)
            return;
        // While dragging, the model updates the range but decodes no frame; OnChanged below
        // previews once the slider settles.
        FModel->StartChanged(bitScrollBar1->Position(), bitScrollBar1->Dragging());
        SyncFromModel();
    };
    btscrlbr1->OnChange = [this](QObject*) {
        if (FUpdating)
            return;
        FModel->EndChanged(btscrlbr1->Position(), btscrlbr1->Dragging());
        SyncFromModel();
    };
    // While a slider is dragged the preview follows when it settles.
    bitScrollBar1->OnChanged = [this](QObject*) {
        // LivePreview does nothing and returns false while no video is live, so this is harmless
        // before a file is opened.
        FModel->LivePreview(bitScrollBar1->Position());
        pnl1->update();
    };
    btscrlbr1->OnChanged = [this](QObject*) {
        FModel->LivePreview(btscrlbr1->Position());
        pnl1->update();
    };
    BitScrollBar2->OnChange = [this](QObject*) {
        if (!FUpdating)
            ShowCapture(BitScrollBar2->Position());
    };
    // textEdited fires only on typing, not on setText, so the setText calls in SyncFromModel
    // cannot loop back here and need no FUpdating check.
    connect(edt2, &QLineEdit::textEdited, this, [this](const QString& T) {
        FModel->Edt2Changed(T.toStdString());
        SyncFromModel();
    });
    connect(edt3, &QLineEdit::textEdited, this, [this](const QString& T) {
        FModel->Edt3Changed(T.toStdString());
        SyncFromModel();
    });
    // valueChanged also fires on setValue, which SyncFromModel calls, hence the guard.
    connect(se1, &QSpinBox::valueChanged, this, [this](int V) {
        if (FUpdating)
            return;
        FModel->Se1Changed(V);
        SyncFromModel();
    });
    connect(se2, &QSpinBox::valueChanged, this, [this](int V) {
        if (!FUpdating)
            FModel->Se2Changed(V);
    });
    connect(rg1Buttons, &QButtonGroup::idClicked, this, [this](int Id) {
        FModel->SetCropMode(Id);
        pnl1->update();
    });
    connect(rg2Buttons, &QButtonGroup::idClicked, this, [this](int Id) { FModel->SetResample(Id); });
    // The setting is written at once; ImportCodecKind reads it when an import starts.
    connect(chk1, &QCheckBox::clicked, this, [](bool Checked) { Settings().SetBigFile(Checked); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(btn3, &QPushButton::clicked, this, [this] { btn3Click(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    // Each tick moves the start slider one frame on, wrapping past the end, and the new position
    // reaches the model through the slider's OnChange handler.
    connect(tmr1, &QTimer::timeout, this, [this] {
        bitScrollBar1->SetPosition(TMovieModel::NextPlayPosition(bitScrollBar1->Position(), bitScrollBar1->Max));
    });
    connect(tmr2, &QTimer::timeout, this, [this] {
        BitScrollBar2->SetPosition(TMovieModel::NextPlayPosition(BitScrollBar2->Position(), BitScrollBar2->Max));
    });
}

void TMovieFrm::SyncFromModel()
{
    // Every control write below re-enters a handler; FUpdating makes them return without touching
    // the model.
    FUpdating = true;
    const TMovieModel& m = *FModel;
    pnl1->setGeometry(QtRect(m.PanelRect));
    bitScrollBar1->Max = m.RangeMax;
    btscrlbr1->Max = m.RangeMax;
    bitScrollBar1->SetPosition(m.StartPos);
    btscrlbr1->SetPosition(m.EndPos);
    bitScrollBar1->update();
    btscrlbr1->update();
    BitScrollBar2->Max = m.CaptureMax;
    BitScrollBar2->SetPosition(m.CapturePos);
    BitScrollBar2->update();
    // Text is set only when it differs, since setText would move the cursor of an edit the user is
    // typing into.
    if (edt2->text() != Q(m.Edt2))
        edt2->setText(Q(m.Edt2));
    if (edt3->text() != Q(m.Edt3))
        edt3->setText(Q(m.Edt3));
    // std::max keeps each range from being inverted, as before a video is opened.
    se1->setRange(m.Se1Min, std::max(m.Se1Min, m.Se1Max));
    se1->setValue(m.Se1);
    se2->setRange(m.Se2Min, std::max(m.Se2Min, m.Se2Max));
    se2->setValue(m.Se2);
    // Width and height come from the decoder; CloseVideo leaves an empty decoder, so FDecoder is
    // never null here.
    if (m.VideoLoaded() || !m.FFileName.empty()) {
        lbledtw->setText(QString::number(m.FDecoder->Width));
        lbledtH->setText(QString::number(m.FDecoder->Height));
    } else {
        lbledtw->clear();
        lbledtH->clear();
    }
    rg1Buttons->button(m.CropMode)->setChecked(true);
    rg2Buttons->button(m.Resample)->setChecked(true);
    FUpdating = false;
    // Repainted after FUpdating is cleared, with the panel's new geometry already applied.
    pnl1->update();
}

// The open runs synchronously inside Open, while the hooks installed here pump events between
// reader steps.
bool TMovieFrm::WithOpenProgress(const std::string& FileName, const std::function<bool()>& Open)
{
    // The reader opens the file in a process of its own; meanwhile the
    // window answers, a line says what it waits for, and Cancel, Esc or
    // closing the line ends the reader at once.
    QWidget* owner = isVisible() ? this : parentWidget();
    QProgressDialog progress(Q(TLangMessage(SVideoOpening, "Opening the video file \"%s\"", {FileName}).Text()),
                             Q(LangStr(SCancel)), 0, 0, owner);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Kept hidden so only the 250 ms check in OpenWait shows it.
    progress.reset();
    progress.hide();
    QElapsedTimer since;
    since.start();
    FOpening = true;
    // Both hooks and FCancelOpen refer to locals of this call, so every exit path must clear them
    // before progress goes out of scope; that is why the catch block repeats the clean-up.
    FCancelOpen = [&] { progress.cancel(); };
    // The model calls OpenEnded once the file is open or has failed, so the line is gone before
    // any warning box or preview read.
    FModel->OpenEnded = [&] { progress.hide(); };
    FModel->OpenWait = [&] {
        // A quick open shows no line at all.
        if (!progress.isVisible() && since.elapsed() >= 250) {
            progress.show();
            progress.raise();
        }
        // A long film is read through before it opens: the line shows how
        // far the reader is.
        const TVideoOpenProgress moved = VideoOpenProgress();
        if (progress.isVisible() && moved.Total > 0 && moved.Bytes > 0) {
            // The line switches from busy indicator to a 0 to 1000 scale once sizes are known; for
            // 3 MB read of 12 MB the value is 250. std::min caps the value at 1000 should Bytes
            // exceed Total.
            if (progress.maximum() != 1000)
                progress.setRange(0, 1000);
            progress.setValue(int(std::min(moved.Bytes, moved.Total) * 1000 / moved.Total));
        }
        QApplication::processEvents();
        // False after Cancel, which asks the reader to end.
        return !progress.wasCanceled();
    };
    bool opened = false;
    try {
        opened = Open();
    } catch (...) {
        FModel->OpenWait = nullptr;
        FModel->OpenEnded = nullptr;
        FCancelOpen = nullptr;
        FOpening = false;
        throw;
    }
    FModel->OpenWait = nullptr;
    FModel->OpenEnded = nullptr;
    FCancelOpen = nullptr;
    FOpening = false;
    return opened;
}

bool TMovieFrm::CheckVideoFile(const std::string& FileName)
{
    // The model keeps this file's decoder open, so the later OpenVideo of the same name need not
    // open it again.
    return WithOpenProgress(FileName, [&] { return FModel->CheckVideoFile(FileName); });
}

void TMovieFrm::SetGridSize(int32_t Cols, int32_t Rows)
{
    FModel->SetGridSize(Cols, Rows);
    CelW->setText(QString::number(Cols));
    CelH->setText(QString::number(Rows));
}

bool TMovieFrm::OpenVideo(const std::string& FileName)
{
    // Timers are stopped first so they cannot move sliders over a decoder that is being replaced.
    SetSourcePlaying(false);
    SetCapturePlaying(false);
    // On failure the model keeps the video shown before, and the dialog is left as it was.
    if (!WithOpenProgress(FileName, [&] { return FModel->OpenVideo(FileName); }))
        return false;
    FModel->CapturePos = 0;
    // The capture slider covers Se2 frames, which the model set to the video's frame count.
    FModel->CaptureMax = FModel->Se2;
    SyncFromModel();
    // The capture preview shows nothing of the video before.
    lbl7->setText("0");
    pnl2->update();
    pb1->setValue(0);
    return true;
}

void TMovieFrm::SelectCropMode(int32_t Mode)
{
    FModel->SetCropMode(Mode);
    // SetCropMode clears the panel picture and draws only the outline; DrawSourcePreview puts the
    // decoder's current frame back under it.
    if (FModel->VideoLoaded())
        FModel->DrawSourcePreview();
    SyncFromModel();
}

void TMovieFrm::SetBigFileBox(bool Value)
{
    // No signal reaches the chk1 handler, so setting the box does not write the setting back.
    const QSignalBlocker quiet(chk1);
    chk1->setChecked(Value);
}

void TMovieFrm::PaintSource(QPainter& P)
{
    const TBitmap32& b = FModel->FPanelBitmap;
    if (!b.Empty())
        P.drawImage(0, 0, AsQImage(b));
}

void TMovieFrm::PaintCapture(QPainter& P)
{
    const TBitmap32& g = FModel->FGridBitmap;
    if (g.Empty())
        return;
    // The grid is fitted to the panel at the cells' aspect; with the 225 by 182 panel and 32 by 32
    // cells that is a 182 by 182 square 21 pixels from the left.
    const TRect r = FitAspect(TRect{0, 0, pnl2->width(), pnl2->height()}, FModel->CelW, FModel->CelH);
    // Cells stay sharp: one grid pixel is a block of the panel.
    P.setRenderHint(QPainter::SmoothPixmapTransform, false);
    P.drawImage(QtRect(r), AsQImage(g));
}

void TMovieFrm::ShowCapture(int32_t Pos)
{
    // Without a video there is no frame to read, and lbl7 keeps its text.
    if (!FModel->VideoLoaded())
        return;
    FModel->CapturePreview(Pos);
    // Pos is 0-based; lbl7 shows it from 1.
    lbl7->setText(QString::number(Pos + 1));
    pnl2->update();
}

void TMovieFrm::SetSourcePlaying(bool Value)
{
    Value ? tmr1->start() : tmr1->stop();
    btn3->setText(Q(LangStr(Value ? SStopInfo : SPlayInfo)));
}

void TMovieFrm::SetCapturePlaying(bool Value)
{
    Value ? tmr2->start() : tmr2->stop();
    btn1->setText(Q(LangStr(Value ? SPauseInfo : SPlayInfo)));
}

// A video that is not loaded is reported by the model's warning and nothing plays.
void TMovieFrm::btn3Click()
{
    if (!FModel->CheckVideoLoaded())
        return;
    const bool start = !tmr1->isActive();
    // Only one timer plays at a time: starting the source preview stops the capture preview.
    if (start)
        SetCapturePlaying(false);
    SetSourcePlaying(start);
}

void TMovieFrm::btn1Click()
{
    if (!FModel->CheckVideoLoaded())
        return;
    // Acts as a toggle: either way the grid is cleared and the capture range reset to Se2, and
    // capture play restarts only when it was off.
    const bool wasOff = !tmr2->isActive();
    if (wasOff)
        SetSourcePlaying(false);
    tmr2->stop();
    FModel->FGridBitmap.SetSize(FModel->CelW, FModel->CelH);
    FModel->FGridBitmap.Clear();
    pnl2->update();
    FModel->CaptureMax = FModel->Se2;
    BitScrollBar2->Max = FModel->CaptureMax;
    BitScrollBar2->update();
    SetCapturePlaying(wasOff);
}

void TMovieFrm::btnOpenClick()
{
    // Opening now would replace the decoder under the running work.
    if (FImporting || FOpening || FModel->Reading())
        return;
    TFileDialogOptions o;
    // The filter pairs a caption with its patterns, separated by "|": video files first, then all
    // files.
    o.Filter = tr("视频文件").toStdString() + "|" + VideoFilePatterns() + "|" +
               tr("所有文件").toStdString() + "|*";
    std::string file;
    if (!UserPrompts().OpenFile(o, file))
        return;
    if (OpenVideo(file)) {
        // The capture slider is put at 0 without its handler reading a capture preview.
        FUpdating = true;
        BitScrollBar2->SetPosition(0);
        FUpdating = false;
    }
}

void TMovieFrm::btn2Click()
{
    // Also refused while FBusy is set, which RunImport sets when it starts.
    if (FImporting || FOpening || FModel->Reading() || !FModel->VideoLoaded() || FModel->FBusy)
        return;
    int32_t gw = 0, gh = 0;
    // The grid edits are read-only and filled by SetGridSize, so they normally hold numbers.
    if (!NumberOf(CelW, gw) || !NumberOf(CelH, gh))
        return;
    SetSourcePlaying(false);
    SetCapturePlaying(false);
    // The import pumps messages: nothing in the dialog may start another
    // import, open a file or close the decoder under it meanwhile. Its
    // controls are off, the dialog itself is not: Esc and its close button
    // still reach it and stop the import.
    FImporting = true;
    // QPointer turns null if a control is deleted while events are pumped, and over then skips it;
    // only controls that were enabled are recorded, so those already disabled stay so.
    std::vector<QPointer<QWidget>> off;
    // Direct children are enough: disabling a group box disables what it holds.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && w->isEnabled()) {
            w->setEnabled(false);
            off.emplace_back(w);
        }
    // With no control to take the keys, they come to the dialog.
    setFocus();
    auto over = [&] {
        FImporting = false;
        for (const QPointer<QWidget>& w : off)
            if (w)
                w->setEnabled(true);
    };
    TMovieModel::TImportOutcome outcome;
    try {
        // Pumping events here repaints pb1 and lets Esc or the close button reach done or
        // closeEvent, and so StopRunning.
        outcome = FModel->RunImport(gw, gh, [this](int32_t Percent) {
            pb1->setValue(Percent);
            QApplication::processEvents();
        });
    } catch (const EReadError& e) {
        // The video's reader was ended: the import changed nothing, and the
        // dialog stays open on no video.
        FCloseAfterImport = false;
        over();
        pb1->setValue(0);
        UserPrompts().MessageBox(e.UserMessage().Text(), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
        return;
    } catch (...) {
        FCloseAfterImport = false;
        over();
        throw;
    }
    over();
    if (outcome.Cancelled) {
        // Stopped: nothing was added, and nothing needs saying.
        pb1->setValue(0);
        // std::exchange reads and clears the flag; done then finds FImporting false, StopRunning
        // returns false, and the dialog closes.
        if (std::exchange(FCloseAfterImport, false))
            done(QDialog::Rejected);
        return;
    }
    FCloseAfterImport = false;
    // Ran is false when the import never started, as with no target section; the dialog then stays
    // open.
    if (!outcome.Ran)
        return;
    if (outcome.OutOfMemory)
        UserPrompts().MessageBox(LangStr(SOutOfMemory), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
    // Frames were placed, even if memory ran short partway, so the dialog closes.
    done(QDialog::Accepted);
}

// The decoder is closed so its reader does not outlive the dialog.
void TMovieFrm::FormClose()
{
    SetSourcePlaying(false);
    SetCapturePlaying(false);
    FModel->FDecoder->Close();
    FModel->Import.SaveUndo = false;
}

void TMovieFrm::CancelRead()
{
    // The next ReadWaitStep returns false, which tells the reader to stop.
    FReadCancelled = true;
    // An import hears it at once, also while its frames come without a wait.
    if (FImporting)
        FModel->StopImport();
}

// The import is checked first: while it runs it has the dialog's attention, and its stop also ends
// its reader.
bool TMovieFrm::StopRunning()
{
    // An import stops, changing nothing, and the dialog closes after.
    if (FImporting) {
        FCloseAfterImport = true;
        CancelRead();
        return true;
    }
    // A file being opened: its reader ends; the dialog closes after.
    if (FOpening) {
        // FCancelOpen cancels the open's line, so the next OpenWait returns false.
        FCancelOpen();
        return true;
    }
    // A preview being read: its reader ends.
    if (FModel->Reading()) {
        CancelRead();
        return true;
    }
    return false;
}

// The result is ignored; while something runs the dialog stays open and only asks it to stop.
void TMovieFrm::done(int)
{
    if (StopRunning())
        return;
    FormClose();
    // However the dialog closes, it closes as done.
    QDialog::done(QDialog::Accepted);
}

// Esc arrives here and takes the same path as every other way of closing.
void TMovieFrm::reject() { done(QDialog::Rejected); }

void TMovieFrm::closeEvent(QCloseEvent* E)
{
    if (StopRunning()) {
        // Ignoring the event keeps the window open while what runs stops.
        E->ignore();
        return;
    }
    QDialog::closeEvent(E);
}

}  // namespace glimora
