// Dial-up entries from NetworkManager's settings service: a service of the test's own on the
// private bus answers as NetworkManager does (ListConnections, GetSettings, the Filename
// property), and the entries merge with the keyfiles of the profiles folder.
#include "host/MyRas.h"
#include "host/linux/NmSettings.h"
#include "host/linux/Phonebook.h"
#include "support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace quvo {
namespace {

// FakeSettings is registered at this path with SubPath, so it also receives the calls made to the
// profile paths below it.
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kName = QStringLiteral("org.freedesktop.NetworkManager");

using SettingsMap = QMap<QString, QVariantMap>;
using StringMap = QMap<QString, QString>;

// A profile as the fake service holds it. The Get of Filename answers fileName as it stands, the
// empty string for a profile held in memory.
struct FakeProfile {
    QString fileName; // empty: held in memory only
    SettingsMap settings;
};

// The settings map that GetSettings answers for a PPPoE profile: a connection.type and a pppoe
// group with the user and service.
SettingsMap Pppoe(const QString& user, const QString& service) {
    return {{QStringLiteral("connection"), {{QStringLiteral("type"), QStringLiteral("pppoe")}}},
            {QStringLiteral("pppoe"),
             {{QStringLiteral("username"), user}, {QStringLiteral("service"), service}}}};
}

// A VPN profile whose service-type is the NetworkManager prefix plus the plugin, so "pptp" gives
// "org.freedesktop.NetworkManager.pptp". The data group travels as a nested string map, which is
// why FakeNetworkManager registers StringMap.
SettingsMap Vpn(const QString& plugin, const QString& user, const QString& gateway) {
    const StringMap data = {{QStringLiteral("user"), user},
                            {QStringLiteral("gateway"), gateway},
                            {QStringLiteral("password-flags"), QStringLiteral("1")}};
    return {{QStringLiteral("connection"), {{QStringLiteral("type"), QStringLiteral("vpn")}}},
            {QStringLiteral("vpn"),
             {{QStringLiteral("service-type"),
               QStringLiteral("org.freedesktop.NetworkManager.") + plugin},
              {QStringLiteral("data"), QVariant::fromValue(data)}}}};
}

// A wireless profile, which the reader lists as no dial-up entry. It serves as filler among the
// profiles.
SettingsMap Wifi() {
    return {{QStringLiteral("connection"),
             {{QStringLiteral("type"), QStringLiteral("802-11-wireless")}}},
            {QStringLiteral("802-11-wireless"),
             {{QStringLiteral("mode"), QStringLiteral("infrastructure")}}}};
}

// NetworkManager's settings objects, answered on a thread of their own (the reader blocks the
// test's thread while it waits for the answers).
class FakeSettings : public QDBusVirtualObject {
public:
    explicit FakeSettings(std::vector<FakeProfile> profiles) : profiles_(std::move(profiles)) {}

    QString introspect(const QString&) const override { return {}; }

    // Each member name is recorded under the mutex before routing, since this runs on the object's
    // own thread while the test may read Members. ListConnections is answered only at the settings
    // path. GetSettings and Get of Filename are answered only at a profile's path. Anything else
    // returns false and is left unanswered here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        {
            QMutexLocker lock(&mutex_);
            members_ << message.member();
        }
        const QString path = message.path();
        // The paths come in profile order: index 0 answers as ".../Settings/1".
        if (path == kSettingsPath && message.member() == QLatin1String("ListConnections")) {
            QList<QDBusObjectPath> paths;
            for (std::size_t i = 0; i < profiles_.size(); ++i)
                paths << QDBusObjectPath(ProfilePath(i));
            return connection.send(message.createReply(QVariant::fromValue(paths)));
        }
        for (std::size_t i = 0; i < profiles_.size(); ++i) {
            if (path != ProfilePath(i))
                continue;
            if (message.member() == QLatin1String("GetSettings"))
                return connection.send(
                    message.createReply(QVariant::fromValue(profiles_[i].settings)));
            // The second argument of a properties Get is the property name. value(1) gives an
            // empty string when it is missing, so a call without arguments falls through to false.
            if (message.member() == QLatin1String("Get") &&
                message.arguments().value(1).toString() == QLatin1String("Filename"))
                return connection.send(
                    message.createReply(QVariant::fromValue(QDBusVariant(profiles_[i].fileName))));
        }
        return false;
    }

    // Object paths count from 1, so index 0 gives ".../Settings/1" and index 9 gives
    // ".../Settings/10".
    static QString ProfilePath(std::size_t i) {
        return kSettingsPath + QStringLiteral("/%1").arg(i + 1);
    }

    // Returns a copy taken under the lock, so the caller never shares the list the handling thread
    // appends to.
    QStringList Members() const {
        QMutexLocker lock(&mutex_);
        return members_;
    }

private:
    std::vector<FakeProfile> profiles_;
    mutable QMutex mutex_;
    QStringList members_;
};

// The service on the private bus for the lifetime of the object.
class FakeNetworkManager {
public:
    // Steps run in this order: the meta types are registered before any reply marshals them, the
    // object is registered, the thread started and the object moved onto it, and only then is the
    // well-known name claimed. A reader that calls by name therefore finds the object already
    // served on its own thread. ok_ is false if any step fails.
    explicit FakeNetworkManager(std::vector<FakeProfile> profiles)
        : bus_(QDBusConnection::connectToBus(QString::fromStdString(test::PrivateBusAddress()),
                                             QStringLiteral("fake-network-manager"))),
          settings_(new FakeSettings(std::move(profiles))) {
        qDBusRegisterMetaType<SettingsMap>();
        qDBusRegisterMetaType<StringMap>();
        ok_ = bus_.isConnected() &&
              bus_.registerVirtualObject(kSettingsPath, settings_, QDBusConnection::SubPath);
        thread_.start();
        // Answers come from thread_, so they can arrive while the test's thread blocks inside the
        // reader.
        settings_->moveToThread(&thread_);
        ok_ = ok_ && bus_.registerService(kName);
    }
    // The name and the object are released first, so no message is delivered to the object while
    // it is being destroyed. Then the thread is stopped and joined, the object is deleted, and the
    // named connection is dropped.
    ~FakeNetworkManager() {
        bus_.unregisterService(kName);
        bus_.unregisterObject(kSettingsPath, QDBusConnection::UnregisterTree);
        thread_.quit();
        thread_.wait();
        delete settings_;
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-network-manager"));
    }
    FakeNetworkManager(const FakeNetworkManager&) = delete;
    FakeNetworkManager& operator=(const FakeNetworkManager&) = delete;

    bool ok() const { return ok_; }
    QStringList Members() const { return settings_->Members(); }

private:
    QDBusConnection bus_;
    QThread thread_;
    // Owned through this raw pointer and deleted in the destructor after the thread has finished.
    FakeSettings* settings_;
    bool ok_ = false;
};

// Points the profiles folder at an empty folder of this test's own, so keyfiles merged with the
// service come only from what the test writes. Every test skips when main found no private bus.
class NmService : public testing::Test {
protected:
    void SetUp() override {
        if (test::PrivateBusAddress().empty())
            GTEST_SKIP() << "no dbus-daemon for a private bus";
        env.Set(kProfilesDirVariable, folder.path());
    }

    test::EnvGuard env;
    test::TempFolder folder;
};

// No fake service owns the name here, so the service lists nothing and reading a profile path
// fails, yet the keyfile in the folder is still found.
TEST_F(NmService, WithoutNetworkManagerTheServiceGivesNothing) {
    EXPECT_TRUE(ListNmProfiles().empty());
    ProfileFacts facts;
    EXPECT_FALSE(ReadNmProfile("/org/freedesktop/NetworkManager/Settings/1", facts));
    folder.Write("dsl", "[pppoe]\nusername=from-file\n");
    EXPECT_EQ(EnumerateEntries(10), std::vector<std::string>{"dsl"});
}

// The expected order is path(4) a-pptp, path(2) b-dsl, then path(1), path(3) and path(10). a-pptp
// under /run comes before b-dsl under /etc, so the order goes by the file's own name, not its
// folder. Profiles in memory follow in index order, ".../2", ".../4", ".../11", and the wireless
// ones are left out. b-dsl is the first PPPoE entry, so its user nm-user wins over memory-dsl.
TEST_F(NmService, ProfilesAreOrderedByFileNameThenThoseInMemory) {
    std::vector<FakeProfile> profiles = {
        {QStringLiteral("/etc/NetworkManager/system-connections/home.nmconnection"), Wifi()},
        {QString(), Pppoe(QStringLiteral("memory-dsl"), QStringLiteral("mem-svc"))},
        {QStringLiteral("/etc/NetworkManager/system-connections/b-dsl.nmconnection"),
         Pppoe(QStringLiteral("nm-user"), QStringLiteral("NM-Service"))},
        {QString(),
         Vpn(QStringLiteral("l2tp"), QStringLiteral("l2tp-nm"), QStringLiteral("l2tp.nm.example"))},
        {QStringLiteral("/run/NetworkManager/system-connections/a-pptp.nmconnection"),
         Vpn(QStringLiteral("pptp"), QStringLiteral("pptp-nm"), QStringLiteral("pptp.nm.example"))},
    };
    // More profiles in memory, so that object paths ".../10" and on would sort before ".../2".
    for (int i = 0; i < 5; ++i)
        profiles.push_back({QString(), Wifi()});
    profiles.push_back({QString(), Pppoe(QStringLiteral("memory-dsl-2"), QStringLiteral("s"))});
    FakeNetworkManager nm(profiles);
    ASSERT_TRUE(nm.ok());
    auto path = [](std::size_t i) { return FakeSettings::ProfilePath(i).toStdString(); };

    CMyRas ras;
    ASSERT_TRUE(ras.LoadEntries());
    test::ExpectEntries(ras, {{path(4), path(2), path(1), path(3), path(10)}, "nm-user",
                              "NM-Service", "pptp-nm", "l2tp-nm", "l2tp.nm.example"});
    // 5 is the L2TP kind; the L2TP profile here is held only in memory.
    EXPECT_TRUE(ras.HasVpnEntry(5));

    // Only settings were asked for: never the secrets.
    for (const QString& member : nm.Members())
        EXPECT_TRUE(member == QLatin1String("ListConnections") ||
                    member == QLatin1String("GetSettings") || member == QLatin1String("Get"))
            << member.toStdString();
}

// A profile whose Filename is a readable keyfile in the profiles folder is listed once, under the
// file's name and with the file's values. When the file cannot be read, the service's copy takes
// its place under the object path ".../Settings/1".
TEST_F(NmService, AProfileKeptInAReadableKeyfileCountsOnce) {
    struct Case {
        std::string keyfile; // the text of b-dsl in the folder
        std::vector<std::string> entries;
        std::string pppoeUser;
    };
    const std::string servicePath = FakeSettings::ProfilePath(0).toStdString();
    const Case cases[] = {
        {"[pppoe]\nusername=file-user\n", {"a-vpn", "b-dsl"}, "file-user"},
        // The reader cannot read the file (here: broken), so the service's copy is the entry.
        {"[pppoe]\nusername=file-user\nbroken line\n", {"a-vpn", servicePath}, "nm-user"},
    };
    // Each case gets a fresh folder and a fresh fake service. Setting the variable again is fine,
    // because EnvGuard restores the value from before the first Set.
    for (const Case& c : cases) {
        test::TempFolder keyfiles;
        env.Set(kProfilesDirVariable, keyfiles.path() + "/."); // the same folder, named otherwise
        keyfiles.Write("a-vpn", "[vpn]\nservice-type=org.freedesktop.NetworkManager.openvpn\n");
        const std::string file = keyfiles.Write("b-dsl", c.keyfile);
        FakeNetworkManager nm({{QString::fromStdString(file),
                                Pppoe(QStringLiteral("nm-user"), QStringLiteral("svc"))}});
        ASSERT_TRUE(nm.ok());
        CMyRas ras;
        ASSERT_TRUE(ras.LoadEntries());
        ASSERT_EQ(ras.EntryCount(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(ras.EntryName(i), c.entries[i]);
        CMyRas::UserName user;
        EXPECT_TRUE(ras.FindPppoeEntry(user, nullptr));
        EXPECT_EQ(user, c.pppoeUser);
    }
}

// The entries are loaded while the fake service runs, and it is gone when its scope ends. The
// look-up asks the service again, so it fails and empties the stale user.
TEST_F(NmService, AProfileThatIsGoneIsNotFound) {
    CMyRas ras;
    {
        FakeNetworkManager nm({{QString(), Pppoe(QStringLiteral("u"), QStringLiteral("s"))}});
        ASSERT_TRUE(nm.ok());
        ASSERT_TRUE(ras.LoadEntries());
    }
    CMyRas::UserName user("stale");
    EXPECT_FALSE(ras.FindPppoeEntry(user, nullptr)); // NetworkManager has stopped meanwhile
    EXPECT_TRUE(user.empty());
    // ReadNmProfile takes only a profile's own object path: not the settings object itself, a
    // trailing slash, a ".." segment, or a file path.
    ProfileFacts facts;
    for (const char* path :
         {"/org/freedesktop/NetworkManager/Settings", "/org/freedesktop/NetworkManager/Settings/",
          "/org/freedesktop/NetworkManager/Settings/1/../2", "/etc/passwd"})
        EXPECT_FALSE(ReadNmProfile(path, facts)) << path;
}

} // namespace
} // namespace quvo
