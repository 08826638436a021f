#include "app/FirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace quvo {
namespace {

// Waits until the window system has handled every request sent so far, the drawn frame
// included; on X11 one round trip to the server. Nothing to wait for on other platforms.
void WaitForWindowSystem() {
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
#endif
}

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, bool exitAfter) : QObject(window), exitAfter_(exitAfter) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Report once the whole paint pass (children included) is done and flushed.
            QTimer::singleShot(0, this, [this] {
                WaitForWindowSystem();
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                std::printf("first-paint %lld %ld\n",
                            static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec,
                            usage.ru_maxrss);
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
