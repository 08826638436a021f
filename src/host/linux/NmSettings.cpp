#include "host/linux/NmSettings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace quvo {
namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr std::string_view kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettingsInterface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kConnectionInterface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr int kCallTimeoutMs = 2000;

using SettingsMap = QMap<QString, QVariantMap>; // a{sa{sv}}
using StringMap = QMap<QString, QString>;       // a{ss}, the VPN plugin's data items

void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<SettingsMap>();
        qDBusRegisterMetaType<StringMap>();
        return true;
    }();
    (void)registered;
}

// The system bus, when NetworkManager's name is owned on it. Asking the bus daemon whether a
// name has an owner never starts the service.
bool NetworkManagerRuns(QDBusConnection& bus) {
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon == nullptr)
        return false;
    const QDBusReply<bool> owned = daemon->isServiceRegistered(QString::fromLatin1(kService));
    return owned.isValid() && owned.value();
}

QDBusMessage Call(QDBusConnection& bus, const QString& path, const char* interface,
                  const char* method, const QVariantList& args = {}) {
    QDBusMessage msg =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                       QString::fromLatin1(interface), QString::fromLatin1(method));
    msg.setArguments(args);
    msg.setAutoStartService(false); // a NetworkManager that is not running stays so
    return bus.call(msg, QDBus::Block, kCallTimeoutMs);
}

bool IsReply(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// A profile object of the settings service: "<settings path>/<element>", plain characters only.
bool IsProfilePath(std::string_view path) {
    if (path.size() <= kSettingsPath.size() + 1 ||
        path.substr(0, kSettingsPath.size()) != kSettingsPath || path[kSettingsPath.size()] != '/')
        return false;
    char previous = '/';
    for (char c : path.substr(kSettingsPath.size() + 1)) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain && !(c == '/' && previous != '/'))
            return false;
        previous = c;
    }
    return previous != '/';
}

std::string Utf8(const QVariant& v) {
    if (v.metaType().id() != QMetaType::QString)
        return {};
    return v.toString().toStdString();
}

StringMap DataItems(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<StringMap>(v.value<QDBusArgument>());
    if (v.metaType() == QMetaType::fromType<StringMap>())
        return v.value<StringMap>();
    return {};
}

// The facts of one profile's settings, as GetSettings gives them.
ProfileFacts FactsOf(const SettingsMap& settings) {
    ProfileFacts facts;
    const auto pppoe = settings.constFind(QStringLiteral("pppoe"));
    const auto vpn = settings.constFind(QStringLiteral("vpn"));
    if (pppoe != settings.constEnd()) {
        facts.kind = ProfileKind::Pppoe;
        facts.userName = Utf8(pppoe->value(QStringLiteral("username")));
        facts.serviceOrServer = Utf8(pppoe->value(QStringLiteral("service")));
    } else if (vpn != settings.constEnd()) {
        const std::string serviceType = Utf8(vpn->value(QStringLiteral("service-type")));
        facts.kind = VpnKindOf(serviceType.c_str());
        if (facts.kind != ProfileKind::OtherVpn) {
            const StringMap data = DataItems(vpn->value(QStringLiteral("data")));
            facts.userName = data.value(QStringLiteral("user")).toStdString();
            facts.serviceOrServer = data.value(QStringLiteral("gateway")).toStdString();
        }
    }
    return facts;
}

bool GetFacts(QDBusConnection& bus, const QString& path, ProfileFacts& facts) {
    const QDBusMessage reply = Call(bus, path, kConnectionInterface, "GetSettings");
    if (!IsReply(reply))
        return false;
    const QVariant arg = reply.arguments().constFirst();
    if (arg.metaType() != QMetaType::fromType<QDBusArgument>())
        return false;
    const QDBusArgument settings = arg.value<QDBusArgument>();
    if (settings.currentSignature() != QLatin1String("a{sa{sv}}"))
        return false;
    facts = FactsOf(qdbus_cast<SettingsMap>(settings));
    return true;
}

std::string FileNameOf(QDBusConnection& bus, const QString& path) {
    const QDBusMessage reply =
        Call(bus, path, kPropertiesInterface, "Get",
             {QString::fromLatin1(kConnectionInterface), QStringLiteral("Filename")});
    if (!IsReply(reply))
        return {};
    const QVariant arg = reply.arguments().constFirst();
    if (arg.metaType() != QMetaType::fromType<QDBusVariant>())
        return {};
    return Utf8(arg.value<QDBusVariant>().variant());
}

} // namespace

std::vector<NmProfile> ListNmProfiles() {
    std::vector<NmProfile> profiles;
    RegisterTypes();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!NetworkManagerRuns(bus))
        return profiles;
    const QDBusMessage reply =
        Call(bus, QString::fromLatin1(kSettingsPath.data(), kSettingsPath.size()),
             kSettingsInterface, "ListConnections");
    if (!IsReply(reply))
        return profiles;
    const QVariant arg = reply.arguments().constFirst();
    if (arg.metaType() != QMetaType::fromType<QDBusArgument>())
        return profiles;
    const QDBusArgument list = arg.value<QDBusArgument>();
    if (list.currentSignature() != QLatin1String("ao"))
        return profiles;
    for (const QDBusObjectPath& object : qdbus_cast<QList<QDBusObjectPath>>(list)) {
        NmProfile p;
        p.objectPath = object.path().toStdString();
        if (!IsProfilePath(p.objectPath) || !GetFacts(bus, object.path(), p.facts))
            continue;
        p.fileName = FileNameOf(bus, object.path());
        profiles.push_back(std::move(p));
    }
    return profiles;
}

bool ReadNmProfile(std::string_view objectPath, ProfileFacts& facts) {
    facts = ProfileFacts{};
    if (!IsProfilePath(objectPath))
        return false;
    RegisterTypes();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!NetworkManagerRuns(bus))
        return false;
    return GetFacts(bus,
                    QString::fromUtf8(objectPath.data(), static_cast<qsizetype>(objectPath.size())),
                    facts);
}

} // namespace quvo
