// A D-Bus method call made from the window's thread: the call is sent without blocking and
// events keep flowing while its reply is awaited, up to a time limit.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <optional>

namespace quvo::hostnet {

// The reply, or an error message when the bus is not connected, the peer refused, or no
// reply came within `timeoutMs`. Events are processed while it waits (also once the run has
// stopped, so that a repair can still put things back).
QDBusMessage CallPumping(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs);

// The value of a property, or an invalid variant when it could not be read.
QVariant GetProperty(const QDBusConnection& bus, const QString& service, const QString& path,
                     const QString& interface, const QString& name, int timeoutMs);

// Whether a name is owned on the bus: false without a bus, nothing when the bus did not
// answer (so a service may run there).
std::optional<bool> ServiceRunning(const QDBusConnection& bus, const QString& service,
                                   int timeoutMs);

} // namespace quvo::hostnet
