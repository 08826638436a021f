#include "host/linux/NetworkManager.h"

#include "host/linux/Netlink.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <arpa/inet.h>
#include <vector>

namespace quvo::hostnet {
namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kActive = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kProfile = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kDhcp4 = QStringLiteral("org.freedesktop.NetworkManager.DHCP4Config");
constexpr int kTimeoutMs = 10000;

void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<NmSettings>();
        return true;
    }();
    (void)registered;
}

QString PathOf(const QVariant& v) {
    const QString path = v.value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

} // namespace

NmSettings AutomaticIpv4(NmSettings settings) {
    QVariantMap ipv4 = settings.value(QStringLiteral("ipv4"));
    ipv4.insert(QStringLiteral("method"), QStringLiteral("auto"));
    for (const char* fixed : {"addresses", "address-data", "gateway", "dns", "dns-data"})
        ipv4.remove(QLatin1String(fixed));
    settings.insert(QStringLiteral("ipv4"), ipv4);
    return settings;
}

NetworkManagerClient::NetworkManagerClient(QDBusConnection bus) : bus_(std::move(bus)) {
    RegisterTypes();
}

QVariant NetworkManagerClient::Property(const QString& path, const QString& interface,
                                        const QString& name) const {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString NetworkManagerClient::ManagedDevice(const std::string& interfaceName) const {
    if (!bus_.isConnected() || bus_.interface() == nullptr ||
        !bus_.interface()->isServiceRegistered(kService).value())
        return {};
    std::vector<InterfaceFacts> interfaces;
    if (!ReadInterfaces(interfaces))
        return {};
    const InterfaceFacts* facts = nullptr;
    for (const InterfaceFacts& f : interfaces)
        if (f.name == interfaceName)
            facts = &f;
    if (facts == nullptr)
        return {};

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                                       QStringLiteral("GetDeviceByIpIface"));
    call << QString::fromStdString(interfaceName);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QString device = PathOf(reply.arguments().constFirst());
    if (device.isEmpty())
        return {};
    const bool managed = Property(device, kDevice, QStringLiteral("Managed")).toBool();
    const QVariant index = Property(device, kDevice, QStringLiteral("Ifindex"));
    const QString hw = Property(device, kDevice, QStringLiteral("HwAddress")).toString();
    if (!managed || !index.isValid() || index.toUInt() != static_cast<unsigned>(facts->index) ||
        hw.compare(QString::fromStdString(facts->hwAddress), Qt::CaseInsensitive) != 0)
        return {};
    return device;
}

QString NetworkManagerClient::ProfileOf(const QString& device) const {
    const QString active = PathOf(Property(device, kDevice, QStringLiteral("ActiveConnection")));
    if (!active.isEmpty()) {
        const QString profile = PathOf(Property(active, kActive, QStringLiteral("Connection")));
        if (!profile.isEmpty())
            return profile;
    }
    const QVariant available = Property(device, kDevice, QStringLiteral("AvailableConnections"));
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(available);
    return paths.isEmpty() ? QString() : paths.constFirst().path();
}

bool NetworkManagerClient::SetAutomaticIpv4(const QString& device) {
    profile_ = ProfileOf(device);
    if (profile_.isEmpty())
        return true;
    const QDBusMessage get =
        QDBusMessage::createMethodCall(kService, profile_, kProfile, QStringLiteral("GetSettings"));
    const QDBusMessage settings = bus_.call(get, QDBus::Block, kTimeoutMs);
    if (settings.type() != QDBusMessage::ReplyMessage || settings.arguments().isEmpty())
        return false;
    const auto current = qdbus_cast<NmSettings>(settings.arguments().constFirst());
    if (current.isEmpty())
        return false;
    // Update saves the profile; it keeps the stored secrets, which GetSettings leaves out.
    QDBusMessage update =
        QDBusMessage::createMethodCall(kService, profile_, kProfile, QStringLiteral("Update"));
    update << QVariant::fromValue(AutomaticIpv4(current));
    return bus_.call(update, QDBus::Block, kTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool NetworkManagerClient::Activate(const QString& device) {
    QDBusMessage call;
    if (!profile_.isEmpty()) {
        call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                              QStringLiteral("ActivateConnection"));
        call << QVariant::fromValue(QDBusObjectPath(profile_));
    } else {
        // NetworkManager completes a partial profile for the device.
        call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                              QStringLiteral("AddAndActivateConnection"));
        NmSettings automatic;
        automatic[QStringLiteral("ipv4")][QStringLiteral("method")] = QStringLiteral("auto");
        call << QVariant::fromValue(automatic);
    }
    call << QVariant::fromValue(QDBusObjectPath(device))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    return bus_.call(call, QDBus::Block, kTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

std::string NetworkManagerClient::DhcpServer(const std::string& interfaceName) const {
    const QString device = ManagedDevice(interfaceName);
    if (device.isEmpty())
        return {};
    const QString config = PathOf(Property(device, kDevice, QStringLiteral("Dhcp4Config")));
    if (config.isEmpty())
        return {};
    const auto options =
        qdbus_cast<QVariantMap>(Property(config, kDhcp4, QStringLiteral("Options")));
    const std::string server =
        options.value(QStringLiteral("dhcp_server_identifier")).toString().toStdString();
    in_addr check{};
    return inet_pton(AF_INET, server.c_str(), &check) == 1 ? server : std::string();
}

} // namespace quvo::hostnet
