#include "shell/OpenProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
#include <algorithm>

#include "platform/MessageStrings.h"
#include "shell/App.h"

namespace glimora {

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

}  // namespace

TOpenProgress::TOpenProgress(QWidget* Owner, const std::string& FileName)
    : FLine(std::make_unique<QProgressDialog>(
          Q(TLangMessage(SShowOpening, "Opening the show \"%s\"…", {FileName}).Text()), Q(LangStr(SCancel)), 0, 0, Owner)),
      FFileName(FileName),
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
    // times a second. The frames fill the line but its last mark; the step
    // past them, when the store has taken the read, fills it and always
    // answers: Cancel there is the last that keeps the show before.
    const qint64 now = FSince.elapsed();
    const bool last = Total > 0 && Done > Total;
    if (FPlacing || now < QuietMs || (now - FLastEvents < 40 && !last))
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
        FLine->setValue(last ? 1000 : int(std::min(Done, Total) * 999 / Total));
    }
    QApplication::processEvents();
    // A termination request met in those events kept the show before: the
    // read stops as on Cancel rather than run on to a show nobody sees.
    if (FLine->wasCanceled() || RunEndsUnasked())
        throw ELoadStopped(TLangMessage(SShowOpenStopped, "The open was stopped: the show open stays as it was"));
}

void TOpenProgress::Placing()
{
    FPlacing = true;
    if (!FLine->isVisible())
        return;
    FLine->setLabelText(Q(TLangMessage(SShowPlacing, "Putting the show \"%s\" in the window…", {FFileName}).Text()));
    FLine->setCancelButton(nullptr);
    if (FLine->maximum() != 1000)
        FLine->setRange(0, 1000);
    FLine->setValue(1000);
    // Painted once; no input is taken, so nothing can stop or start
    // anything while the show is put in place.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace glimora
