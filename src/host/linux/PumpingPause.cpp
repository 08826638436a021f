/*
 * Waits about ms milliseconds in 1 ms sleeps, processing Qt events between them when called on the
 * application's main thread and only sleeping on any other thread.
 */
#include "host/linux/PumpingPause.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <thread>

namespace quvo::hostnet {

void PausePumping(int ms) {
    const QDeadlineTimer deadline(ms);
    const bool gui = QCoreApplication::instance() != nullptr &&
                     QThread::currentThread() == QCoreApplication::instance()->thread();
    // A do-while, so even a zero pause processes events once and sleeps 1 ms.
    do {
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!deadline.hasExpired());
}

} // namespace quvo::hostnet
