#include "shell/OpenProgress.h"

#include <QApplication>
#include <QProgressDialog>
#include <algorithm>

#include "platform/MessageStrings.h"

namespace glimora {

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

}  // namespace

TOpenProgress::TOpenProgress(QWidget* Owner, const std::string& FileName)
    : FLine(std::make_unique<QProgressDialog>(
          Q(TLangMessage(SShowOpening, "Opening the show \"%s\"…", {FileName}).Text()), Q(LangStr(SCancel)), 0, 0, Owner)),
      FScope([this](int64_t Done, int64_t Total) { Step(Done, Total); })
{
    FLine->setWindowModality(Qt::WindowModal);
    FLine->setMinimumDuration(0);
    FLine->setAutoClose(false);
    FLine->setAutoReset(false);
    FLine->reset();
    FLine->hide();
    FSince.start();
}

TOpenProgress::~TOpenProgress() = default;

void TOpenProgress::Step(int64_t Done, int64_t Total)
{
    // The clock is read for every frame; the window answers a few dozen
    // times a second.
    const qint64 now = FSince.elapsed();
    if (now < QuietMs || now - FLastEvents < 40)
        return;
    FLastEvents = now;
    if (!FLine->isVisible()) {
        FLine->show();
        FLine->raise();
    }
    // While the read is reckoned the line only moves; then it fills.
    if (Total > 0) {
        if (FLine->maximum() != 1000)
            FLine->setRange(0, 1000);
        FLine->setValue(int(std::min(Done, Total) * 1000 / Total));
    }
    QApplication::processEvents();
    if (FLine->wasCanceled())
        throw ELoadStopped(TLangMessage(SShowOpenStopped, "The open was stopped: the show open stays as it was"));
}

}  // namespace glimora
