/*
 * Builds the floor-tile window and sends a chosen ".bin" image to a tile over a serial port
 * without blocking the window. btn2Click loads the image and creates a TTileSender. It then runs
 * the sender's Send on a QThread, which opens its own TSerialTilePort. Progress and the result
 * come back through the SendProgress and SendFinished signals. Finished joins and frees the thread
 * and sender. StopSending cancels and does the same, and runs both on close and on destruction.
 */
#include "layout/floor_tile/FloorTileFrm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QThread>

#include "layout/floor_tile/SerialTilePort.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {
std::string S(const QString& s) { return s.toStdString(); }

// The range always starts at 0, so Max alone caps the box; the group box's cap of 255 keeps the
// later cast to uint8_t from wrapping.
QSpinBox* Spin(QWidget* Parent, const char* Name, int Max, int Value)
{
    auto* s = new QSpinBox(Parent);
    s->setObjectName(Name);
    s->setRange(0, Max);
    s->setValue(Value);
    return s;
}
}  // namespace

TfloortileFrm::TfloortileFrm(QWidget* Parent) : QWidget(Parent, Qt::Window)
{
    setObjectName("floortileFrm");
    se1 = Spin(this, "se1", 60000, 10);
    se2 = Spin(this, "se2", 60000, 100);
    se4 = Spin(this, "se4", 255, 0);
    // Serial ports have names here, not numbers: the ones the system knows
    // are offered, and any device path can be typed.
    se3 = new QComboBox(this);
    se3->setObjectName("se3");
    se3->setEditable(true);
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        se3->addItem(p.systemLocation());
    se3->setMinimumWidth(160);
    btn2 = new QPushButton(this);
    btn2->setObjectName("btn2");
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);

    auto* grid = new QGridLayout(this);
    // Row i pairs FLabels[i] with fields[i], so this order must match the label texts set in
    // RetranslateUi.
    QWidget* fields[4] = {se1, se2, se3, se4};
    for (int i = 0; i < 4; ++i) {
        FLabels[i] = new QLabel(this);
        grid->addWidget(FLabels[i], i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    grid->addWidget(btn2, 4, 1);
    grid->addWidget(Gauge1, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(btn2, &QPushButton::clicked, this, &TfloortileFrm::btn2Click);
    // Both signals are emitted from the worker thread, so Qt's default connection queues them and
    // the gauge and Finished run on the window's thread.
    connect(this, &TfloortileFrm::SendProgress, Gauge1, &QProgressBar::setValue);
    connect(this, &TfloortileFrm::SendFinished, this, &TfloortileFrm::Finished);
    RetranslateUi();
    resize(300, 220);
}

// A transfer still running is cancelled and joined, so the worker never outlives the sender or the
// window it emits through.
TfloortileFrm::~TfloortileFrm() { StopSending(); }

void TfloortileFrm::RetranslateUi()
{
    setWindowTitle(tr("地砖灯工具"));
    FLabels[0]->setText(tr("数据包"));
    FLabels[1]->setText(tr("擦除"));
    FLabels[2]->setText(tr("串口"));
    FLabels[3]->setText(tr("组号"));
    btn2->setText(tr("发送"));
}

void TfloortileFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(Event);
}

void TfloortileFrm::btn2Click()
{
    // Only one transfer at a time: Sending stays true until the thread is freed.
    if (Sending())
        return;
    TFileDialogOptions o;
    o.Filter = "*.bin|*.bin";
    std::string chosen;
    if (!UserPrompts().OpenFile(o, chosen))
        return;
    // The worker captures this shared pointer, which keeps the image alive after this method
    // returns.
    auto image = std::make_shared<std::vector<uint8_t>>();
    std::string error;
    switch (TTileSender::LoadImage(chosen, *image, error)) {
    case TTileSendResult::Sent: break;
    case TTileSendResult::TooSmall:
        UserPrompts().Show(S(tr("文件太小，没有可发送的数据")), S(tr("错误")), TPromptIcon::Error);
        return;
    case TTileSendResult::TooLarge:
        UserPrompts().Show(S(tr("文件大于128MB，无法发送")), S(tr("错误")), TPromptIcon::Error);
        return;
    default:
        UserPrompts().Show(S(tr("无法读取文件")), S(tr("错误")), TPromptIcon::Error);
        return;
    }

    TTileSendOptions options;
    options.PacketDelay = se1->value();
    options.EraseDelay = se2->value();
    options.Group = uint8_t(se4->value());
    const QString portName = se3->currentText().trimmed();
    FSender = std::make_unique<TTileSender>();
    FSender->Progress = [this](int32_t p) { emit SendProgress(p); };
    TTileSender* sender = FSender.get();
    Gauge1->setValue(0);
    btn2->setEnabled(false);
    // The port is built inside the worker, so it is opened, written and closed on that thread;
    // sender stays owned by FSender until Finished or StopSending.
    FThread = QThread::create([this, sender, image, options, portName] {
        TSerialTilePort port(portName);
        std::string error;
        TTileSendResult r = sender->Send(*image, port, options, error);
        emit SendFinished(int(r), QString::fromStdString(error));
    });
    FThread->start();
}

void TfloortileFrm::Finished(int Result, const QString& Error)
{
    // By now the worker has emitted its last signal, so this wait is short and the thread can be
    // deleted.
    if (FThread) {
        FThread->wait();
        delete FThread;
        FThread = nullptr;
    }
    FSender.reset();
    btn2->setEnabled(true);
    const auto r = TTileSendResult(Result);
    // Only a failed open or write carries text worth showing; other results end silently.
    if (r == TTileSendResult::OpenFailed || r == TTileSendResult::WriteFailed)
        UserPrompts().Show(S(Error), S(tr("错误")), TPromptIcon::Error);
}

void TfloortileFrm::StopSending()
{
    if (!FThread)
        return;
    // Cancel comes before wait, so the worker stops before its next packet instead of sending the
    // whole image.
    FSender->Cancel();
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    FSender.reset();
    btn2->setEnabled(true);
}

void TfloortileFrm::closeEvent(QCloseEvent* Event)
{
    StopSending();
    QWidget::closeEvent(Event);
}

}  // namespace glimora
