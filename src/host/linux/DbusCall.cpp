#include "host/linux/DbusCall.h"

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <thread>

namespace quvo::hostnet {

namespace {

bool OnGuiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

QDBusMessage CallPumping(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs) {
    if (!bus.isConnected())
        return call.createErrorReply(QDBusError::Disconnected, QStringLiteral("no bus"));
    QDBusPendingCall pending = bus.asyncCall(call, timeoutMs);
    // The bus ends the call with an error at its time-out; the deadline only guards that.
    const QDeadlineTimer deadline(timeoutMs + 1000);
    const bool guiThread = OnGuiThread();
    while (!pending.isFinished() && !deadline.hasExpired()) {
        if (guiThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!pending.isFinished())
        return call.createErrorReply(QDBusError::NoReply, QStringLiteral("no reply in time"));
    return pending.reply();
}

QVariant GetProperty(const QDBusConnection& bus, const QString& service, const QString& path,
                     const QString& interface, const QString& name, int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = CallPumping(bus, call, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

std::optional<bool> ServiceRunning(const QDBusConnection& bus, const QString& service,
                                   int timeoutMs) {
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << service;
    const QDBusMessage reply = CallPumping(bus, call, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toBool();
}

} // namespace quvo::hostnet
