#include "shell/OpenProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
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
    // A file deep in long folders would widen the line past the screen, and
    // Cancel with it: a text wider than most of the screen wraps where the
    // name's folders part.
    auto* text = new QLabel(FLine->labelText());
    const QScreen* screen = Owner != nullptr ? Owner->screen() : QGuiApplication::primaryScreen();
    text->setWordWrap(screen == nullptr || text->sizeHint().width() > screen->availableGeometry().width() * 3 / 4);
    FLine->setLabel(text);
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
