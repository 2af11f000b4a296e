/*
 * Polls a condition while processing Qt events on the calling thread, checking it once more when
 * the time is up.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
