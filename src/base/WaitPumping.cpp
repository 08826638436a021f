#include "base/WaitPumping.h"

#include "base/RunStop.h"

#include <QCoreApplication>
#include <QThread>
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
    const auto* app = QCoreApplication::instance();
    const bool pump = app != nullptr && QThread::currentThread() == app->thread();
    steady_clock::duration passed{};
    do {
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(milliseconds(1));
        passed = steady_clock::now() - start;
    } while (passed < milliseconds(ms) && !(pump && RunStopped()));
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(passed).count());
}

} // namespace quvo
