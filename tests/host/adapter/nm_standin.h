// A NetworkManager stand-in on a private bus of its own, for what the real service cannot be
// made to do in a lab: refuse a change (as polkit does for a user without the permission) or
// not answer at all. It follows NetworkManager's published D-Bus interface: a device is
// found by GetDeviceByIpIface and has Interface, HwAddress, Managed, State,
// ActiveConnection, AvailableConnections and Dhcp4Config (and no index); a profile has Flags,
// GetSettings and Update.
#pragma once

#include "host/linux/NetworkManager.h"
#include "lab_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <signal.h>
#include <sstream>
#include <vector>

namespace quvo::testing {

inline QVariant NmPath(const QString& p) {
    return QVariant::fromValue(QDBusObjectPath(p));
}

// Answers the calls the client makes from objects and properties held in tables, and keeps
// every call it got. Runs on a thread of its own, as a real service answers while the
// client waits.
class FakeNetworkManager : public QDBusVirtualObject {
public:
    QMap<QString, QVariantMap> properties; // object path -> property name -> value
    QMap<QString, QString> devices;        // interface name -> device object
    hostnet::NmSettings profile;
    QString profilePath;
    QString refuse;      // a method refused with AccessDenied
    bool silent = false; // answers nothing

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(m);
        }
        if (silent)
            return true;
        const QList<QVariant> args = m.arguments();
        QDBusMessage reply = m.createErrorReply(QDBusError::UnknownMethod, m.member());
        if (m.member() == refuse) {
            reply = m.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
        } else if (m.member() == QLatin1String("Get") && args.size() == 2) {
            const QVariantMap props = properties.value(m.path());
            if (props.contains(args[1].toString()))
                reply = m.createReply(QVariant::fromValue(QDBusVariant(props[args[1].toString()])));
            else
                reply = m.createErrorReply(QDBusError::UnknownProperty, args[1].toString());
        } else if (m.member() == QLatin1String("GetDeviceByIpIface")) {
            if (devices.contains(args.value(0).toString()))
                reply = m.createReply(NmPath(devices[args[0].toString()]));
            else
                reply = m.createErrorReply(
                    QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice"),
                    QStringLiteral("No such device"));
        } else if (m.member() == QLatin1String("GetSettings") && m.path() == profilePath) {
            reply = m.createReply(QVariant::fromValue(profile));
        } else if (m.member() == QLatin1String("Update") && m.path() == profilePath) {
            reply = m.createReply();
        }
        bus.send(reply);
        return true;
    }

    std::vector<QDBusMessage> Calls(const QString& member) {
        std::lock_guard lock(mutex_);
        std::vector<QDBusMessage> found;
        for (const QDBusMessage& m : calls_)
            if (m.member() == member)
                found.push_back(m);
        return found;
    }

private:
    std::mutex mutex_;
    std::vector<QDBusMessage> calls_;
};

// The stand-in on a private bus (a dbus-daemon of its own), and a client connection to it.
class NmStandIn {
public:
    static inline const QString kDevice =
        QStringLiteral("/org/freedesktop/NetworkManager/Devices/7");
    static inline const QString kActive =
        QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/3");
    static inline const QString kProfile =
        QStringLiteral("/org/freedesktop/NetworkManager/Settings/5");

    bool Start() {
        qDBusRegisterMetaType<hostnet::NmSettings>();
        const labtest::CommandResult bus =
            labtest::RunCommand({"dbus-daemon", "--session", "--fork", "--nopidfile",
                                 "--print-address=1", "--print-pid=1"});
        std::istringstream lines(bus.output);
        std::getline(lines, address_);
        lines >> busPid_;
        if (bus.status != 0 || address_.empty() || busPid_ <= 0) {
            ADD_FAILURE() << bus.output;
            return false;
        }
        service_ = QDBusConnection::connectToBus(QString::fromStdString(address_), "fake-nm");
        fake_ = new FakeNetworkManager;
        const bool registered = service_.registerVirtualObject(
            QStringLiteral("/org/freedesktop/NetworkManager"), fake_, QDBusConnection::SubPath);
        fake_->moveToThread(&thread_);
        thread_.start();
        client_ = QDBusConnection::connectToBus(QString::fromStdString(address_), "nm-client");
        return registered &&
               service_.registerService(QStringLiteral("org.freedesktop.NetworkManager")) &&
               client_.isConnected();
    }

    void Stop() {
        if (fake_ != nullptr) {
            service_.unregisterObject(QStringLiteral("/org/freedesktop/NetworkManager"),
                                      QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus("fake-nm");
            QDBusConnection::disconnectFromBus("nm-client");
            thread_.quit();
            thread_.wait();
            delete fake_;
            fake_ = nullptr;
        }
        if (busPid_ > 0)
            ::kill(busPid_, SIGTERM);
        busPid_ = 0;
    }

    // eth0 of the namespace the calling thread is in, managed, with a manual profile that
    // NetworkManager activated on it.
    bool ManageEth0(const std::string& hwAddress) {
        fake_->devices[QStringLiteral("eth0")] = kDevice;
        fake_->profilePath = kProfile;
        fake_->properties[kDevice] = {
            {"Managed", true},
            {"Interface", QStringLiteral("eth0")},
            {"HwAddress", QString::fromStdString(hwAddress).toUpper()},
            {"State", 100u},
            {"ActiveConnection", NmPath(kActive)},
            {"AvailableConnections", QVariant::fromValue(QList<QDBusObjectPath>{})},
            {"Dhcp4Config", NmPath("/")}};
        fake_->properties[kActive] = {{"Connection", NmPath(kProfile)}};
        fake_->properties[kProfile] = {{"Flags", 0u}};
        fake_->profile = {{"connection", {{"id", "Wired"}}},
                          {"ipv4", {{"method", "manual"}, {"gateway", "10.0.0.1"}}}};
        return true;
    }

    FakeNetworkManager& fake() { return *fake_; }
    QVariant& DeviceProperty(const char* name) { return fake_->properties[kDevice][name]; }
    const QDBusConnection& client() const { return client_; }

private:
    std::string address_;
    pid_t busPid_ = 0;
    QThread thread_;
    FakeNetworkManager* fake_ = nullptr;
    QDBusConnection service_{QString()};
    QDBusConnection client_{QString()};
};

} // namespace quvo::testing
