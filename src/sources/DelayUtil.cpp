/*
 * Waits a given number of milliseconds while the Qt loop keeps running, or sleeps the thread when
 * no application exists. TWaitHandle::Signal ends a wait early by quitting the loop the wait put
 * in the handle.
 */
#include "sources/DelayUtil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

namespace glimora {

void TWaitHandle::Signal()
{
    FSignalled = true;
    if (FLoop != nullptr)
        static_cast<QEventLoop*>(FLoop)->quit();
}

bool WaitWithMessages(TWaitHandle& Handle, int32_t Ms)
{
    // A handle signalled before the call returns false at once and waits not at all.
    if (Handle.Signalled())
        return false;
    if (Ms <= 0)
        return true;
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
        return !Handle.Signalled();
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // FLoop points at the loop only while it runs, so Signal quits just this wait.
    Handle.FLoop = &loop;
    timer.start(Ms);
    loop.exec();
    Handle.FLoop = nullptr;
    return !Handle.Signalled();
}

void Delay(int32_t Ms)
{
    TWaitHandle never;
    WaitWithMessages(never, Ms);
}

}  // namespace glimora
