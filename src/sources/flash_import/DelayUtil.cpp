/*
 * Waits Ms milliseconds, running a nested Qt event loop when an application exists and blocking
 * the thread when none does.
 */
#include "sources/flash_import/DelayUtil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

namespace glimora {

void Delay(int32_t Ms)
{
    // Zero or negative waits return at once.
    if (Ms <= 0)
        return;
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
        return;
    }
    // Handlers of other events run inside this call while it waits.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(Ms);
    loop.exec();
}

}  // namespace glimora
