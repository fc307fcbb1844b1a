#include "sources/flash_import/swfInputUnit.h"

#include <QEvent>

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <system_error>
#include <thread>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#if defined(GLIMORA_HAVE_XCB)
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#endif

#include "controls/Panels.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/Bitmap32Qt.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"
#include "sources/video_import/MoveInput.h"

namespace glimora {

namespace {

constexpr int FormWidth = 548;

QSpinBox* SpinEdit(QWidget* Parent, int X, int Y)
{
    auto* s = new QSpinBox(Parent);
    s->setGeometry(X, Y, 90, 24);
    s->setRange(0, 8000);
    return s;
}

QLabel* Caption(QWidget* Parent, int X, int Y, int W = 70)
{
    auto* l = new QLabel(Parent);
    l->setGeometry(X, Y, W, 24);
    return l;
}

// A close of another window of ours (the main window) while an import runs:
// the window manager's, or a click on the window's own drawn close button
// (ClosesItsWindow). The dialog is modal, so Qt drops both unseen; here they
// reach OnClose instead. Only on X11: elsewhere the dialog's own close and
// Esc stop the import.
class TOtherWindowClose : public QAbstractNativeEventFilter {
public:
    TOtherWindowClose(QWidget& Dialog, std::function<void(QWidget*)> OnClose)
        : FDialog(Dialog), FOnClose(std::move(OnClose))
    {
#if defined(GLIMORA_HAVE_XCB)
        auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11 == nullptr || x11->connection() == nullptr)
            return;
        const char input[] = "XInputExtension";
        if (xcb_query_extension_reply_t* r = xcb_query_extension_reply(
                x11->connection(), xcb_query_extension(x11->connection(), uint16_t(sizeof input - 1), input), nullptr)) {
            FInput = r->present ? r->major_opcode : 0;
            std::free(r);
        }
        FProtocols = Atom(x11->connection(), "WM_PROTOCOLS");
        FDelete = Atom(x11->connection(), "WM_DELETE_WINDOW");
        if (FProtocols == XCB_NONE || FDelete == XCB_NONE)
            return;
        QCoreApplication::instance()->installNativeEventFilter(this);
        FInstalled = true;
#endif
    }
    ~TOtherWindowClose() override
    {
        if (FInstalled)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    TOtherWindowClose(const TOtherWindowClose&) = delete;
    TOtherWindowClose& operator=(const TOtherWindowClose&) = delete;

    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override
    {
#if defined(GLIMORA_HAVE_XCB)
        if (Type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(Message);
        const uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_CLIENT_MESSAGE) {
            const auto* m = static_cast<const xcb_client_message_event_t*>(Message);
            if (m->format == 32 && m->type == FProtocols && m->data.data32[0] == FDelete)
                if (QWidget* w = OtherWindow(m->window))
                    FOnClose(w);
        } else if (kind == XCB_BUTTON_RELEASE) {
            const auto* b = static_cast<const xcb_button_release_event_t*>(Message);
            if (b->detail == 1)
                ClickAt(b->root_x, b->root_y);
        } else if (kind == XCB_GE_GENERIC && FInput != 0) {
            // Qt takes the mouse through XInput 2: its button release, as
            // xcb hands it over (the full sequence number after "child").
            struct TXi2Button {
                uint8_t response_type, extension;
                uint16_t sequence;
                uint32_t length;
                uint16_t event_type, deviceid;
                uint32_t time, detail, root, event, child, full_sequence;
                int32_t root_x, root_y;
            };
            const auto* b = static_cast<const TXi2Button*>(Message);
            if (b->extension == FInput && b->event_type == XiButtonRelease && b->detail == 1)
                ClickAt(b->root_x >> 16, b->root_y >> 16);
        }
#else
        (void)Type;
        (void)Message;
#endif
        return false;
    }

private:
#if defined(GLIMORA_HAVE_XCB)
    static constexpr uint16_t XiButtonRelease = 5;
    // A left click released at the screen point X, Y.
    void ClickAt(int X, int Y)
    {
        const qreal ratio = FDialog.devicePixelRatioF();
        QWidget* at = QApplication::widgetAt(QPoint(int(X / ratio), int(Y / ratio)));
        QWidget* w = at != nullptr ? at->window() : nullptr;
        if (w == nullptr || w == &FDialog)
            return;
        for (; at != nullptr && at != w; at = at->parentWidget())
            if (at->property(ClosesItsWindow).toBool()) {
                FOnClose(w);
                return;
            }
    }
    // The shown top-level window of ours, other than the dialog, that Id is.
    QWidget* OtherWindow(xcb_window_t Id) const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &FDialog && w->isVisible() && w->internalWinId() == Id)
                return w;
        return nullptr;
    }
    static xcb_atom_t Atom(xcb_connection_t* C, const char* Name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(C, xcb_intern_atom(C, 1, uint16_t(std::strlen(Name)), Name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return atom;
    }
    uint8_t FInput = 0;
    xcb_atom_t FProtocols = XCB_NONE;
    xcb_atom_t FDelete = XCB_NONE;
#endif
    QWidget& FDialog;
    std::function<void(QWidget*)> FOnClose;
    bool FInstalled = false;
};

}  // namespace

TswfInput::TswfInput(QWidget* Parent, TswfInputModel::TPlayerFactory Factory)
    : QDialog(Parent), FModel(std::make_unique<TswfInputModel>(std::move(Factory)))
{
    grp1 = new QGroupBox(this);
    grp1->setGeometry(16, 8, 330, 145);
    lblStart = Caption(grp1, 12, 24);
    se1 = SpinEdit(grp1, 90, 24);
    TrackBar1 = new QSlider(Qt::Horizontal, grp1);
    TrackBar1->setGeometry(12, 52, 306, 22);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    lblEnd = Caption(grp1, 12, 82);
    se2 = SpinEdit(grp1, 90, 82);
    TrackBar2 = new QSlider(Qt::Horizontal, grp1);
    TrackBar2->setGeometry(12, 110, 306, 22);
    TrackBar2->setTickPosition(QSlider::NoTicks);

    grp3 = new QGroupBox(this);
    grp3->setGeometry(356, 8, 176, 86);
    lblWidth = Caption(grp3, 12, 22, 50);
    se5 = SpinEdit(grp3, 70, 22);
    se5->setRange(1, MaxFrameSide);
    lblHeight = Caption(grp3, 12, 52, 50);
    se6 = SpinEdit(grp3, 70, 52);
    se6->setRange(1, MaxFrameSide);
    se5->setEnabled(false);
    se6->setEnabled(false);

    chk1 = new QCheckBox(this);
    chk1->setGeometry(362, 98, 170, 22);
    btn2 = new QPushButton(this);
    btn2->setGeometry(356, 126, 84, 28);
    btn4 = new QPushButton(this);
    btn4->setGeometry(448, 126, 84, 28);

    RetranslateUi();

    sfFlashPlayer1 = new TPicturePanel(this);
    sfFlashPlayer1->OnPaint = [this](QPainter& P) {
        if (!FPreviewPicture.Empty())
            P.drawImage(sfFlashPlayer1->rect(), AsQImage(FPreviewPicture));
    };
    Gauge1 = new QProgressBar(this);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);

    tmrPreview = new QTimer(this);
    tmrPreview->setInterval(100);
    connect(tmrPreview, &QTimer::timeout, this, [this] {
        if (isVisible() && !FModel->Importing && FModel->MovieLoaded())
            RefreshPreview();
    });

    connect(TrackBar1, &QSlider::valueChanged, this, [this](int V) {
        if (!FUpdating)
            Guard([&] { FModel->TrackBar1Change(V); });
    });
    connect(TrackBar2, &QSlider::valueChanged, this, [this](int V) {
        if (!FUpdating)
            Guard([&] { FModel->TrackBar2Change(V); });
    });
    connect(se1, &QSpinBox::textChanged, this, [this](const QString& T) {
        if (!FUpdating)
            Guard([&] { FModel->Se1Changed(T.toStdString()); });
    });
    connect(se2, &QSpinBox::textChanged, this, [this](const QString& T) {
        if (!FUpdating)
            Guard([&] { FModel->Se2Changed(T.toStdString()); });
    });
    connect(se5, &QSpinBox::textChanged, this, [this](const QString& T) {
        if (!FUpdating)
            Guard([&] { FModel->Se5Changed(T.toStdString()); });
    });
    connect(se6, &QSpinBox::textChanged, this, [this](const QString& T) {
        if (!FUpdating)
            Guard([&] { FModel->Se6Changed(T.toStdString()); });
    });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(btn4, &QPushButton::clicked, this, [this] { btn4Click(); });
    connect(chk1, &QCheckBox::clicked, this, [](bool On) { Settings().SetBigFile(On); });
    SyncFromModel();
}

TswfInput::~TswfInput() = default;

bool TswfInput::Guard(const std::function<void()>& Work)
{
    try {
        Work();
        SyncFromModel();
        return true;
    } catch (const Exception& E) {
        SyncFromModel();
        UserPrompts().MessageBox(ExceptionText(E), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
        return false;
    }
}

void TswfInput::SyncFromModel()
{
    FUpdating = true;
    const TswfInputModel& m = *FModel;
    const int lo = m.SpinUnbounded() ? INT_MIN : 0;
    const int hi = m.SpinUnbounded() ? INT_MAX : m.SeMax;
    se1->setRange(lo, hi);
    se2->setRange(lo, hi);
    se1->setValue(m.Se1);
    se2->setValue(m.Se2);
    TrackBar1->setRange(0, m.TrackMax);
    TrackBar2->setRange(0, m.TrackMax);
    TrackBar1->setValue(m.Track1);
    TrackBar2->setValue(m.Track2);
    se5->setValue(m.Se5);
    se6->setValue(m.Se6);
    const TRect& r = m.PreviewRect;
    sfFlashPlayer1->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    sfFlashPlayer1->setVisible(m.MovieLoaded());
    const int height = m.FormHeight;
    Gauge1->setGeometry(16, height - 30, FormWidth - 32, 16);
    setFixedSize(FormWidth, height);
    FUpdating = false;
}

void TswfInput::SetGridSize(int32_t Cols, int32_t Rows)
{
    Guard([&] { FModel->SetGridSize(Cols, Rows); });
}

// The importer is made once and kept: it follows a later language switch.
void TswfInput::RetranslateUi()
{
    setWindowTitle(tr("swf转网格"));
    grp1->setTitle(tr("节拍"));
    lblStart->setText(tr("开始节拍"));
    lblEnd->setText(tr("结束节拍"));
    grp3->setTitle(tr("网格文件大小"));
    lblWidth->setText(tr("宽度"));
    lblHeight->setText(tr("高度"));
    chk1->setText(tr("大造型"));
    btn2->setText(tr("添加"));
    btn4->setText(tr("关闭"));
    // The running check's or import's note follows the switch too.
    if (Gauge1 != nullptr)
        ShowGaugeNote();
}

void TswfInput::ShowGaugeNote()
{
    Gauge1->setTextVisible(FGaugeNote != nullptr);
    Gauge1->setFormat(FGaugeNote != nullptr ? QStringLiteral("%p%   ") + tr(FGaugeNote) : QString());
}

void TswfInput::changeEvent(QEvent* E)
{
    if (E->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(E);
}

bool TswfInput::LoadMovie(const std::string& FileName)
{
    // The check and the players' load both keep the window's events going:
    // a second load asked meanwhile is not started.
    if (Busy())
        return false;
    FLoadingMovie = true;
    struct TDone {
        bool& Loading;
        ~TDone() { Loading = false; }
    } done{FLoadingMovie};
    std::optional<TCheckedSwf> movie;
    if (!Guard([&] { movie = CheckMovie(FileName); }) || !movie)
        return false;
    const bool ok = Guard([&] { FModel->LoadChecked(*movie); });
    if (ok) {
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        Guard([&] { RefreshPreview(); });
        tmrPreview->start();
    }
    return ok;
}

std::optional<TCheckedSwf> TswfInput::CheckMovie(const std::string& FileName)
{
    FChecking = true;
    FCheckStopAsked = false;
    tmrPreview->stop();
    SetCheckingUi(true);
    // A long check shows the dialog with its progress; a short one never
    // flashes it. The dialog keeps the other windows out meanwhile.
    const Qt::WindowModality modality = windowModality();
    bool shownHere = false;
    QTimer showLater;
    showLater.setSingleShot(true);
    connect(&showLater, &QTimer::timeout, this, [&] {
        if (isVisible())
            return;
        setWindowModality(Qt::ApplicationModal);
        show();
        shownHere = true;
    });
    showLater.start(std::max(CheckShowDelayMs, 0));

    std::optional<TCheckedSwf> result;
    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(40);
    connect(&poll, &QTimer::timeout, this, [&] {
        const TSwfCheckControl& c = FModel->CheckControl();
        const uint64_t total = c.Total, done = c.Done;
        Gauge1->setValue(total > 0 ? int(std::min<uint64_t>(done * 100 / total, 100)) : 0);
        if (finished)
            loop.quit();
    });
    // The main window's close stops the check, and is carried out once it
    // has ended. Until the dialog shows, nothing holds that close back: the
    // main window takes it itself (and may ask first), and a close that ends
    // the program ends the loop below, which stops the check.
    QPointer<QWidget> closeAfter;
    TOtherWindowClose watch(*this, [&](QWidget* Window) {
        if (!isVisible())
            return;
        closeAfter = Window;
        StopImport();
    });
    auto check = [&] {
        try {
            result = FModel->CheckMovie(FileName);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    FModel->BeginCheck();
    std::thread worker;
    try {
        worker = std::thread(check);
    } catch (const std::system_error&) {
        // No thread to be had: the check runs here, the window waiting.
        check();
    }
    if (!finished) {
        poll.start();
        loop.exec();
    }
    // The loop also ends when the program is asked to end (every loop of the
    // thread is told so): the check then stops rather than running on with
    // the window waiting, and nothing of it is loaded.
    const bool cutShort = !finished;
    if (cutShort)
        StopImport();
    if (worker.joinable())
        worker.join();
    poll.stop();
    showLater.stop();

    if (shownHere) {
        hide();
        setWindowModality(modality);
    }
    SetCheckingUi(false);
    FChecking = false;
    if (closeAfter)
        QTimer::singleShot(0, closeAfter.data(), [Window = closeAfter] {
            if (Window)
                Window->close();
        });
    if (cutShort || FCheckStopAsked)
        return std::nullopt;
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void TswfInput::SetBigFileBox(bool Value) { chk1->setChecked(Value); }

void TswfInput::RefreshPreview()
{
    // The player's wait keeps the loop running, in which the timer may come again.
    if (FRefreshing)
        return;
    FRefreshing = true;
    try {
        FModel->Preview().Snapshot(FPreviewPicture);
    } catch (const EFlashError&) {
        // The preview only shows what it can; an import reports the failure.
        tmrPreview->stop();
        FPreviewPicture.SetSize(0, 0);
    }
    FRefreshing = false;
    sfFlashPlayer1->update();
}

void TswfInput::SetImportingUi(bool On)
{
    // While the frames come in only the close stays: it stops the import.
    for (QWidget* w : {static_cast<QWidget*>(grp1), static_cast<QWidget*>(grp3), static_cast<QWidget*>(chk1),
                       static_cast<QWidget*>(btn2)})
        w->setEnabled(!On);
    FGaugeNote = On ? QT_TR_NOOP("关闭或按Esc停止导入，不加入任何帧") : nullptr;
    ShowGaugeNote();
}

void TswfInput::SetCheckingUi(bool On)
{
    // While the file is checked only the close stays: it stops the check.
    for (QWidget* w : {static_cast<QWidget*>(grp1), static_cast<QWidget*>(grp3), static_cast<QWidget*>(chk1),
                       static_cast<QWidget*>(btn2)})
        w->setEnabled(!On);
    sfFlashPlayer1->setVisible(!On && FModel->MovieLoaded());
    // The import's bar colour (it sets it again) would hide the note.
    if (On)
        Gauge1->setStyleSheet(QString());
    Gauge1->setValue(0);
    FGaugeNote = On ? QT_TR_NOOP("正在检查Flash影片，关闭或按Esc停止") : nullptr;
    ShowGaugeNote();
}

void TswfInput::btn2Click()
{
    if (FModel->Importing)
        return;
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #5C47F1; }"));
    tmrPreview->stop();
    SetImportingUi(true);
    // The main window's close stops the import, and is carried out once
    // the dialog has closed.
    QPointer<QWidget> closeAfter;
    TOtherWindowClose watch(*this, [&](QWidget* Window) {
        closeAfter = Window;
        StopImport();
    });
    TswfInputModel::TImportOutcome outcome;
    const bool ok = Guard([&] {
        outcome = FModel->RunImport([this](int32_t Percent) { Gauge1->setValue(Percent); });
    });
    SetImportingUi(false);
    if (closeAfter)
        QTimer::singleShot(0, closeAfter.data(), [Window = closeAfter] {
            if (Window)
                Window->close();
        });
    if (ok && outcome.Ran) {
        done(QDialog::Accepted);
        return;
    }
    if (ok && outcome.Stopped) {
        // The close that stopped the import closes the dialog too.
        Gauge1->setValue(0);
        done(QDialog::Rejected);
        return;
    }
    if (FModel->MovieLoaded())
        tmrPreview->start();
}

void TswfInput::StopImport()
{
    // A stop asked once the check has ended, before this thread has taken
    // its result, counts all the same: the user asked for nothing of it.
    if (FChecking)
        FCheckStopAsked = true;
    FModel->RequestStop();
}

void TswfInput::btn4Click()
{
    if (FModel->Importing || FChecking) {
        StopImport();
        return;
    }
    FModel->Import.SaveUndo = false;
    done(QDialog::Rejected);
}

void TswfInput::done(int Result)
{
    if (FModel->Importing || FChecking) {
        StopImport();
        return;
    }
    FModel->Import.SaveUndo = false;
    tmrPreview->stop();
    QDialog::done(Result);
}

void TswfInput::reject()
{
    if (FModel->Importing || FChecking) {
        StopImport();
        return;
    }
    QDialog::reject();
}

void TswfInput::closeEvent(QCloseEvent* E)
{
    if (FModel->Importing || FChecking) {
        // The dialog closes once the import has let go of its frames, or
        // the check has ended.
        StopImport();
        E->ignore();
        return;
    }
    FModel->Import.SaveUndo = false;
    QDialog::closeEvent(E);
}

}  // namespace glimora
