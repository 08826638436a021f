#include "base/WaitPumping.h"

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
    const std::uint32_t start = TickCount();
    const auto* app = QCoreApplication::instance();
    const bool pump = app != nullptr && QThread::currentThread() == app->thread();
    std::uint32_t passed = 0;
    do {
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        passed = TickCount() - start;
    } while (passed < ms);
    return passed;
}

} // namespace quvo
