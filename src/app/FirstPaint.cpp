#include "app/FirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace quvo {
namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, bool exitAfter) : QObject(window), exitAfter_(exitAfter) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Report once the whole paint pass (children included) is done.
            QTimer::singleShot(0, this, [this] {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                std::printf("first-paint %lld\n",
                            static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
                std::fflush(stdout);
                if (exitAfter_)
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool exitAfter_;
    bool seen_ = false;
};

} // namespace

void ReportFirstPaintIfAsked(QWidget* window) {
    const QByteArray mode = qgetenv("QUVO_BENCH_FIRST_PAINT");
    if (mode.isEmpty())
        return;
    window->installEventFilter(new FirstPaintWatch(window, mode == "exit"));
}

} // namespace quvo
