/*
 * Talks to NetworkManager over D-Bus through CallPumping and GetProperty, and every call is
 * bounded by the client's time limit. Manages checks that the service runs and that its device for
 * a name matches netlink's view of that interface, and ProfileOf picks the profile to change.
 * SetAutomaticIpv4 stores the profile and its original settings in members. Activate then applies
 * them, or adds a new automatic profile when there is none. Undo reads those same members to
 * delete the added profile or save and reactivate the old settings, so it depends on the earlier
 * calls having run on this same client object.
 */
#include "host/linux/NetworkManager.h"

#include "host/linux/DbusCall.h"
#include "host/linux/Netlink.h"
#include "host/linux/PumpingPause.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QList>
#include <arpa/inet.h>

namespace quvo::hostnet {
namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kActive = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kProfile = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kDhcp4 = QStringLiteral("org.freedesktop.NetworkManager.DHCP4Config");

// Profile flags: one that NetworkManager generated for an interface configured outside it.
constexpr uint kFlagNmGenerated = 0x2;
constexpr uint kFlagExternal = 0x8;
// Device states.
constexpr uint kDeviceActivated = 100;
constexpr uint kDeviceDisconnected = 30;

// The static local's initializer runs once per process, on the first client made, even when
// threads construct clients at the same time; the NmSettings type must be registered before it can
// be sent or cast from D-Bus arguments.
void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<NmSettings>();
        return true;
    }();
    (void)registered;
}

// The root path "/" is mapped to an empty string, so callers can test for a missing object with
// isEmpty alone.
QString PathOf(const QVariant& v) {
    const QString path = v.value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

// Only a method reply counts as success; an error message or any other message type is a failure.
bool Ok(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

// The settings are taken by value, so the caller's copy stays untouched. A profile without an
// "ipv4" section gets one holding only method=auto, since value() returns an empty map.
NmSettings AutomaticIpv4(NmSettings settings) {
    QVariantMap ipv4 = settings.value(QStringLiteral("ipv4"));
    ipv4.insert(QStringLiteral("method"), QStringLiteral("auto"));
    for (const char* fixed : {"addresses", "address-data", "gateway", "dns", "dns-data"})
        ipv4.remove(QLatin1String(fixed));
    settings.insert(QStringLiteral("ipv4"), ipv4);
    return settings;
}

NetworkManagerClient::NetworkManagerClient(QDBusConnection bus, int timeoutMs)
    : bus_(std::move(bus)), timeoutMs_(timeoutMs) {
    RegisterTypes();
}

QDBusMessage NetworkManagerClient::Call(const QDBusMessage& call) const {
    return CallPumping(bus_, call, timeoutMs_);
}

QVariant NetworkManagerClient::Property(const QString& path, const QString& interface,
                                        const QString& name) const {
    return GetProperty(bus_, kService, path, interface, name, timeoutMs_);
}

Management NetworkManagerClient::Manages(const std::string& interfaceName, QString& device) const {
    device.clear();
    // The service check comes first, so a stopped NetworkManager answers None without any further
    // call, and a failed check answers Unknown.
    const std::optional<bool> running = ServiceRunning(bus_, kService, timeoutMs_);
    if (!running)
        return Management::Unknown;
    if (!*running)
        return Management::None;
    InterfaceFacts facts;
    // The netlink read confirms that the interface exists in this namespace and supplies the
    // hardware address to compare against below.
    if (!ReadInterface(interfaceName, facts))
        return Management::None;

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                                       QStringLiteral("GetDeviceByIpIface"));
    call << QString::fromStdString(interfaceName);
    const QDBusMessage reply = Call(call);
    // Only NetworkManager's UnknownDevice error is a definite None; any other failure leaves the
    // answer Unknown.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("org.freedesktop.NetworkManager.UnknownDevice"))
        return Management::None;
    if (!Ok(reply) || reply.arguments().isEmpty())
        return Management::Unknown;
    const QString path = PathOf(reply.arguments().constFirst());
    if (path.isEmpty())
        return Management::None;
    const QVariant managed = Property(path, kDevice, QStringLiteral("Managed"));
    const QVariant name = Property(path, kDevice, QStringLiteral("Interface"));
    const QVariant hw = Property(path, kDevice, QStringLiteral("HwAddress"));
    // A property that could not be read makes the answer Unknown rather than None, so nobody else
    // touches the interface.
    if (!managed.isValid() || !name.isValid() || !hw.isValid())
        return Management::Unknown;
    // The hardware address comparison ignores case, so "AA:BB:…" from D-Bus matches "aa:bb:…" from
    // netlink.
    if (!managed.toBool() || name.toString() != QString::fromStdString(interfaceName) ||
        hw.toString().compare(QString::fromStdString(facts.hwAddress), Qt::CaseInsensitive) != 0)
        return Management::None;
    device = path;
    return Management::Managed;
}

QString NetworkManagerClient::ManagedDevice(const std::string& interfaceName) const {
    QString device;
    return Manages(interfaceName, device) == Management::Managed ? device : QString();
}

QString NetworkManagerClient::ProfileOf(const QString& device) const {
    // A profile is skipped when its path is empty or when either flag bit is set. An unreadable
    // Flags property gives an invalid QVariant whose toUInt is 0, so such a profile counts as
    // real.
    auto real = [this](const QString& profile) {
        const uint flags = Property(profile, kProfile, QStringLiteral("Flags")).toUInt();
        return !profile.isEmpty() && (flags & (kFlagNmGenerated | kFlagExternal)) == 0;
    };
    const QString active = PathOf(Property(device, kDevice, QStringLiteral("ActiveConnection")));
    if (!active.isEmpty()) {
        const QString profile = PathOf(Property(active, kActive, QStringLiteral("Connection")));
        if (real(profile))
            return profile;
    }
    // This is the fallback when there is no active connection or its profile is not real: the
    // first real entry of AvailableConnections, in NetworkManager's order. When none qualifies,
    // the result is empty.
    const QVariant available = Property(device, kDevice, QStringLiteral("AvailableConnections"));
    for (const QDBusObjectPath& p : qdbus_cast<QList<QDBusObjectPath>>(available))
        if (real(p.path()))
            return p.path();
    return {};
}

bool NetworkManagerClient::SetAutomaticIpv4(const QString& device) {
    // profile_, changed_ and original_ are reset first, so Undo takes back only this call's
    // change. An empty profile returns true because Activate will add one instead.
    profile_ = ProfileOf(device);
    changed_ = false;
    original_.clear();
    if (profile_.isEmpty())
        return true;
    const QDBusMessage get =
        QDBusMessage::createMethodCall(kService, profile_, kProfile, QStringLiteral("GetSettings"));
    const QDBusMessage settings = Call(get);
    if (!Ok(settings) || settings.arguments().isEmpty())
        return false;
    original_ = qdbus_cast<NmSettings>(settings.arguments().constFirst());
    // Empty settings leave nothing to restore later, so no Update is sent.
    if (original_.isEmpty())
        return false;
    // Update saves the profile; it keeps the stored secrets, which GetSettings leaves out.
    QDBusMessage update =
        QDBusMessage::createMethodCall(kService, profile_, kProfile, QStringLiteral("Update"));
    update << QVariant::fromValue(AutomaticIpv4(original_));
    const QDBusMessage reply = Call(update);
    // A call that ran out of time may still be carried out: it is taken back on undo.
    changed_ =
        Ok(reply) || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
    // The result is still false on NoReply, even though changed_ is set.
    return Ok(reply);
}

bool NetworkManagerClient::Activate(const QString& device) {
    QDBusMessage call;
    // The last argument of both calls is the root path, the value PathOf reads as no object.
    if (!profile_.isEmpty()) {
        call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                              QStringLiteral("ActivateConnection"));
        call << QVariant::fromValue(QDBusObjectPath(profile_));
    } else {
        // NetworkManager completes a partial profile for the device. IPv6 is left as the
        // kernel keeps it, as it was without a profile: the repair is about IPv4 only.
        call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager,
                                              QStringLiteral("AddAndActivateConnection"));
        NmSettings automatic;
        automatic[QStringLiteral("ipv4")][QStringLiteral("method")] = QStringLiteral("auto");
        automatic[QStringLiteral("ipv6")][QStringLiteral("method")] = QStringLiteral("ignore");
        call << QVariant::fromValue(automatic);
    }
    call << QVariant::fromValue(QDBusObjectPath(device))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    const QDBusMessage reply = Call(call);
    // added_ is recorded only when a new profile was added and the call succeeded; the first reply
    // argument is that profile's path.
    if (profile_.isEmpty() && Ok(reply) && !reply.arguments().isEmpty())
        added_ = PathOf(reply.arguments().constFirst());
    return Ok(reply);
}

// Polls the State property every 100 ms while PausePumping keeps events flowing. It stops at 100
// when waiting for activation, or at 30 or below otherwise. The deadline is checked after each
// read, so at least one read happens even with a zero time limit. An unreadable State reads as 0
// and so passes a wait for disconnection.
bool NetworkManagerClient::WaitForDevice(const QString& device, bool activated) const {
    const QDeadlineTimer deadline(timeoutMs_);
    for (;;) {
        const uint state = Property(device, kDevice, QStringLiteral("State")).toUInt();
        if (activated ? state == kDeviceActivated : state <= kDeviceDisconnected)
            return true;
        if (deadline.hasExpired())
            return false;
        PausePumping(100);
    }
}

bool NetworkManagerClient::Undo(const QString& device) {
    bool ok = true;
    // The added profile is deleted first, and the device must reach a disconnected state before
    // any restore.
    if (!added_.isEmpty()) {
        const QDBusMessage del =
            QDBusMessage::createMethodCall(kService, added_, kProfile, QStringLiteral("Delete"));
        ok = Ok(Call(del)) && WaitForDevice(device, false);
        added_.clear();
    }
    if (changed_) {
        QDBusMessage update =
            QDBusMessage::createMethodCall(kService, profile_, kProfile, QStringLiteral("Update"));
        update << QVariant::fromValue(original_);
        QDBusMessage activate = QDBusMessage::createMethodCall(
            kService, kManagerPath, kManager, QStringLiteral("ActivateConnection"));
        activate << QVariant::fromValue(QDBusObjectPath(profile_))
                 << QVariant::fromValue(QDBusObjectPath(device))
                 << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
        // The trailing "&& ok" keeps the earlier deletion result while still running the update
        // and activation after a failed deletion. Each flag is cleared whatever the result, so a
        // second Undo does nothing.
        ok = Ok(Call(update)) && Ok(Call(activate)) && WaitForDevice(device, true) && ok;
        changed_ = false;
    }
    return ok;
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
    // The value is returned only when it parses as an IPv4 dotted quad; a missing option reads as
    // an empty string and gives an empty result.
    in_addr check{};
    return inet_pton(AF_INET, server.c_str(), &check) == 1 ? server : std::string();
}

} // namespace quvo::hostnet
