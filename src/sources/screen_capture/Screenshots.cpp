/*
 * Runs the always-on-top screen capture tool window, which drives a TScreenshotsModel. The
 * rectangle picker (TsnapFrm, either given or owned here) supplies the capture rectangle through
 * its OnSelect callback. CnTimer1 calls the model's TimerTick at the interval derived from the se1
 * rate, and ScrollBar1 browses the captured frames into the 100×100 preview painted at (5,5). The
 * usual path is StartCapture, then PrepareCapture, then SetCapturing(true) from btn1, F3 or F2,
 * then ticks, and finally btn2 to add the frames, or a close that discards them. After each model
 * change, SyncTimer and SyncFrameRange copy Running, TimerInterval and ScrollMax into the timer
 * and the scroll bar.
 */
#include "sources/screen_capture/Screenshots.h"

#include <QCloseEvent>
#include <algorithm>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>

#include "controls/BitScrollBar.h"
#include "controls/ControlTypes.h"
#include "platform/Bitmap32Qt.h"
#include "platform/MessageStrings.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/BlockCopyUnit.h"
#include "sources/screen_capture/snap.h"

namespace glimora {

TScreenshotsFrm::TScreenshotsFrm(TsnapFrm* Picker, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint), FModel(std::make_unique<TScreenshotsModel>())
{
    setObjectName(QStringLiteral("ScreenshotsFrm"));
    setFont(DialogFont());
    // With no picker given, one is created on the embedded FScreen and owned through FOwnPicker.
    if (Picker == nullptr) {
        FOwnPicker = std::make_unique<TsnapFrm>(&FScreen);
        Picker = FOwnPicker.get();
    }
    FPicker = Picker;
    // The model grabs from the embedded FScreen until SetGrabber replaces the grabber in both the
    // model and the picker.
    FModel->Grabber = &FScreen;

    lbl1 = new QLabel(this);
    lbl1->setGeometry(112, 6, 120, 24);
    se1 = new QSpinBox(this);
    se1->setGeometry(236, 6, 72, 24);
    // The rate has no bounds of its own: 0 or less records nothing.
    se1->setRange(-9999, 99999);
    se1->setValue(FModel->Se1);
    btn1 = new QPushButton(this);
    btn1->setGeometry(112, 38, 76, 26);
    btn4 = new QPushButton(this);
    btn4->setGeometry(192, 38, 56, 26);
    btn2 = new QPushButton(this);
    btn2->setGeometry(252, 38, 56, 26);
    ScrollBar1 = new TBitScrollBar(this);
    ScrollBar1->setGeometry(112, 76, 156, 20);
    ScrollBar1->Max = 0;
    lbl2 = new QLabel(this);
    lbl2->setGeometry(272, 74, 40, 24);
    lbl2->setText(QStringLiteral("0"));
    CnTimer1 = new QTimer(this);
    setFixedSize(316, 110);

    // The model only stores the raw rate; the interval is derived from it in PrepareCapture and
    // SetCapturing(true), so a change made while recording applies at the next start.
    connect(se1, &QSpinBox::valueChanged, this, [this](int V) { FModel->Se1 = V; });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btn4, &QPushButton::clicked, this, [this] { btn4Click(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(CnTimer1, &QTimer::timeout, this, [this] { CnTimer1Timer(); });
    ScrollBar1->OnChange = [this](QObject*) { ScrollBar1Change(); };
    // F2 and F3 are window shortcuts, each passing its own key code to KeyPressed.
    for (int key : {Qt::Key_F2, Qt::Key_F3}) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, key] { KeyPressed(key); });
    }
    RetranslateUi();
}

TScreenshotsFrm::~TScreenshotsFrm()
{
    CnTimer1->stop();
    // The picker's callback captures this window, so it is cleared before the window goes away.
    if (FPicker)
        FPicker->Model().OnSelect = nullptr;
}

void TScreenshotsFrm::RetranslateUi()
{
    lbl1->setText(tr("录制频率(帧率)"));
    btn1->setText(QString::fromStdString(LangStr(FModel->Running ? SPauseInfo : SStart)) + QStringLiteral(" F3"));
    btn4->setText(tr("删除"));
    btn2->setText(tr("添加"));
}

void TScreenshotsFrm::changeEvent(QEvent* E)
{
    if (E->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(E);
}

void TScreenshotsFrm::SetGrabber(TScreenGrabber* Grabber)
{
    FModel->Grabber = Grabber;
    FPicker->SetGrabber(Grabber);
}

bool TScreenshotsFrm::CheckScreen()
{
    // A missing grabber, or one that reports the screen unreadable, leads to the warning and
    // false.
    if (FModel->Grabber != nullptr && FModel->Grabber->Available())
        return true;
    UserPrompts().MessageBox(LangStr(SScreenCaptureX11), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
    return false;
}

bool TScreenshotsFrm::StartCapture()
{
    if (!CheckScreen())
        return false;
    // From here on, each new selection in the picker resets the model's capture rectangle and its
    // capture picture size.
    FPicker->Model().OnSelect = [this](const TRect& R) { SetCaptureRect(R); };
    show();
    FPicker->show();
    FPicker->Redraw();
    // The capture is prepared from the picker's current selection after both windows are shown.
    PrepareCapture();
    return true;
}

void TScreenshotsFrm::PrepareCapture()
{
    // PrepareCapture resets Running and frees all frames, so the syncs that follow stop the timer
    // and collapse the scroll range to 0.
    FModel->PrepareCapture(FPicker->SelRect());
    SyncTimer();
    SyncFrameRange();
    update();
}

void TScreenshotsFrm::SyncTimer()
{
    if (FModel->Running) {
        if (CnTimer1->interval() != FModel->TimerInterval)
            CnTimer1->setInterval(FModel->TimerInterval);
        // QTimer::start restarts the countdown on every call, even when the timer is already
        // running.
        CnTimer1->start();
    } else {
        CnTimer1->stop();
    }
}

void TScreenshotsFrm::SyncFrameRange()
{
    ScrollBar1->Min = 0;
    ScrollBar1->Max = FModel->ScrollMax;
    // The position is clamped to the new maximum; for example, position 12 with ScrollMax 5
    // becomes 5.
    ScrollBar1->SetPosition(std::min(ScrollBar1->Position(), FModel->ScrollMax));
    ScrollBar1->update();
}

void TScreenshotsFrm::SetCapturing(bool On)
{
    FModel->SetCapturing(On);
    SyncTimer();
    // The frame range is refreshed only on a stop, since the model does not update it while
    // recording.
    if (!On)
        SyncFrameRange();
}

void TScreenshotsFrm::btn1Click()
{
    SetCapturing(!FModel->Running);
    btn1->setText(QString::fromStdString(LangStr(FModel->Running ? SPauseInfo : SStart)) + QStringLiteral(" F3"));
}

void TScreenshotsFrm::KeyPressed(int Key)
{
    if (Key == Qt::Key_F3) {
        SetCapturing(!FModel->Running);
    } else if (Key == Qt::Key_F2) {
        if (FModel->Running) {
            SetCapturing(false);
        } else {
            PrepareCapture();
            SetCapturing(true);
            btn1->setEnabled(false);
        }
    }
}

void TScreenshotsFrm::CnTimer1Timer()
{
    // False means the memory reserve ran short; the model has already cleared Running, and here
    // the timer stops and the range is refreshed.
    if (!FModel->TimerTick()) {
        CnTimer1->stop();
        btn1->setEnabled(true);
        SyncFrameRange();
        return;
    }
    // While recording, the window title shows the number of frames captured so far.
    setWindowTitle(QString::number(FModel->CapturedCount()));
    update();
}

void TScreenshotsFrm::ScrollBar1Change()
{
    lbl2->setText(QString::number(ScrollBar1->Position()));
    // ScrollMax equals the frame count, so the last position is one past the final frame; the
    // model ignores that index and the preview keeps its previous picture.
    FModel->ShowCapturedFrame(ScrollBar1->Position());
    update();
}

void TScreenshotsFrm::btn4Click()
{
    // Capturing stops first so the frame list cannot grow while the modal dialog is open.
    SetCapturing(false);
    if (FModel->CapturedCount() == 0)
        return;
    TBlockCopyFrm dialog(this);
    // The dialog reads its frame range from ScrollBar1, and both delete callbacks go through this
    // window so that the label and the range are refreshed afterwards.
    dialog.FrameBar = ScrollBar1;
    dialog.OnDeleteFrames = [this](int32_t Start, int32_t Count) { DeleteCapturedFrames(Start, Count); };
    dialog.OnDeleteFramesSpaced = [this](int32_t Start, int32_t Count, int32_t N) {
        DeleteEveryNthFrame(Start, Count, N);
    };
    dialog.Setup(12);
    // RunModal, when set, replaces exec so that nothing blocks.
    if (RunModal)
        RunModal(dialog);
    else
        dialog.exec();
}

void TScreenshotsFrm::DeleteCapturedFrames(int32_t Start, int32_t Count)
{
    FModel->DeleteCapturedFrames(Start, Count);
    lbl2->setText(QString::number(FModel->CapturedCount()));
    SyncFrameRange();
    update();
}

void TScreenshotsFrm::DeleteEveryNthFrame(int32_t Start, int32_t Count, int32_t Interval)
{
    FModel->DeleteEveryNthFrame(Start, Count, Interval);
    lbl2->setText(QString::number(FModel->CapturedCount()));
    SyncFrameRange();
    update();
}

void TScreenshotsFrm::btn2Click()
{
    SetCapturing(false);
    btn1->setEnabled(true);
    // AddCapturedFrames writes the frames into the model's import target, then the window closes.
    FModel->AddCapturedFrames();
    close();
}

void TScreenshotsFrm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A black 100×100 square stays visible when no preview exists.
    p.fillRect(QRect(5, 5, 100, 100), Qt::black);
    if (!FModel->FPreviewPicture.Empty())
        p.drawImage(5, 5, AsQImage(FModel->FPreviewPicture));
}

void TScreenshotsFrm::closeEvent(QCloseEvent* E)
{
    // Closing stops recording, discards the captured frames, resets the range and detaches and
    // hides the picker and its magnifier. OnClosed runs last, after the base handler.
    SetCapturing(false);
    btn1->setEnabled(true);
    FModel->FreeCapturedFrames();
    FModel->UpdateFrameRange();
    SyncFrameRange();
    FPicker->Model().OnSelect = nullptr;
    FPicker->hide();
    if (FPicker->Magnifier())
        FPicker->Magnifier()->hide();
    QWidget::closeEvent(E);
    if (OnClosed)
        OnClosed();
}

}  // namespace glimora
