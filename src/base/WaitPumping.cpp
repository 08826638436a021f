#include "base/WaitPumping.h"

#include "base/RunStop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace quvo {

std::uint32_t TickCount() {
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(now.count());
}

std::uint32_t WaitPumping(std::uint32_t ms) {
    using namespace std::chrono;
    // Measured on the steady clock itself, so the wait is never shorter than asked, not even
    // by the part of a millisecond that a tick count rounds away.
    const auto start = steady_clock::now();
    const auto deadline = start + milliseconds(ms);
    const auto* app = QCoreApplication::instance();
    const bool pump = app != nullptr && QThread::currentThread() == app->thread();
    if (pump)
        QCoreApplication::processEvents(QEventLoop::AllEvents); // at least once, also for 0
    else
        std::this_thread::sleep_for(milliseconds(1));
    steady_clock::duration passed = steady_clock::now() - start;
    while (passed < milliseconds(ms) && !(pump && RunStopped())) {
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (pump) {
            // Sleeps in the event loop until an event comes or a precise timer wakes it at
            // the deadline: the window stays alive, and an idle wait costs next to no CPU
            // (a loop that woke every millisecond cost about 3 % of a core).
            QTimer wake;
            wake.setTimerType(Qt::PreciseTimer);
            wake.setSingleShot(true);
            wake.start(static_cast<int>(std::max<milliseconds::rep>(left.count(), 1)));
            QCoreApplication::processEvents(QEventLoop::AllEvents |
                                            QEventLoop::WaitForMoreEvents);
        } else {
            std::this_thread::sleep_for(std::max(left, milliseconds(1)));
        }
        passed = steady_clock::now() - start;
    }
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(passed).count());
}

} // namespace quvo
