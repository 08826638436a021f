// The NetworkManager backend against a stand-in NetworkManager on a private D-Bus bus, in a
// lab's PC namespace: which interfaces count as managed, the profile change and
// re-activation of the repair, and the recorded DHCP server.
#include "adapter_lab.h"
#include "host/TcpIpRepair.h"
#include "host/linux/NetworkManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <mutex>
#include <signal.h>
#include <sstream>

namespace quvo::testing {
namespace {

using hostnet::NmSettings;
using Routes = QList<QList<uint>>;

const QString kDevicePath = QStringLiteral("/org/freedesktop/NetworkManager/Devices/7");
const QString kActivePath = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/3");
const QString kProfilePath = QStringLiteral("/org/freedesktop/NetworkManager/Settings/5");
const QString kDhcpPath = QStringLiteral("/org/freedesktop/NetworkManager/DHCP4Config/2");

QVariant Path(const QString& p) {
    return QVariant::fromValue(QDBusObjectPath(p));
}

// Answers the calls the client makes, from objects and properties held in tables, and keeps
// every call it got. Runs on a thread of its own, as a real service answers while the
// client blocks.
class FakeNetworkManager : public QDBusVirtualObject {
public:
    QMap<QString, QVariantMap> properties; // object path -> property name -> value
    QMap<QString, QString> devices;        // interface name -> device object
    NmSettings profile;
    bool refuseUpdate = false; // as NetworkManager does for a user without the permission

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(m);
        }
        const QList<QVariant> args = m.arguments();
        QDBusMessage reply = m.createErrorReply(QDBusError::UnknownMethod, m.member());
        if (m.member() == QLatin1String("Get") && args.size() == 2) {
            const QVariantMap props = properties.value(m.path());
            if (props.contains(args[1].toString()))
                reply = m.createReply(QVariant::fromValue(QDBusVariant(props[args[1].toString()])));
            else
                reply = m.createErrorReply(QDBusError::UnknownProperty, args[1].toString());
        } else if (m.member() == QLatin1String("GetDeviceByIpIface")) {
            if (devices.contains(args.value(0).toString()))
                reply = m.createReply(Path(devices[args[0].toString()]));
            else
                reply = m.createErrorReply(
                    QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice"),
                    QStringLiteral("No such device"));
        } else if (m.member() == QLatin1String("GetSettings") && m.path() == kProfilePath) {
            reply = m.createReply(QVariant::fromValue(profile));
        } else if (m.member() == QLatin1String("Update") && m.path() == kProfilePath) {
            reply = refuseUpdate ? m.createErrorReply(QDBusError::AccessDenied, "not allowed")
                                 : m.createReply();
        } else if (m.member() == QLatin1String("ActivateConnection")) {
            reply = m.createReply(Path(kActivePath));
        } else if (m.member() == QLatin1String("AddAndActivateConnection")) {
            reply = m.createReply(QList<QVariant>{Path(kProfilePath), Path(kActivePath)});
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

class NetworkManagerBackend : public AdapterLab {
protected:
    void SetUp() override {
        AdapterLab::SetUp();
        if (IsSkipped())
            return;
        qDBusRegisterMetaType<NmSettings>();
        qDBusRegisterMetaType<Routes>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        // A private bus of this test's own.
        const labtest::CommandResult bus =
            labtest::RunCommand({"dbus-daemon", "--session", "--fork", "--nopidfile",
                                 "--print-address=1", "--print-pid=1"});
        ASSERT_EQ(bus.status, 0) << bus.output;
        std::istringstream lines(bus.output);
        std::getline(lines, address_);
        lines >> busPid_;
        ASSERT_FALSE(address_.empty());
        ASSERT_GT(busPid_, 0);

        service_ = QDBusConnection::connectToBus(QString::fromStdString(address_), "fake-nm");
        ASSERT_TRUE(service_.isConnected());
        fake_ = new FakeNetworkManager;
        const bool registered = service_.registerVirtualObject(
            QStringLiteral("/org/freedesktop/NetworkManager"), fake_, QDBusConnection::SubPath);
        fake_->moveToThread(&thread_);
        thread_.start();
        ASSERT_TRUE(registered);
        ASSERT_TRUE(service_.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
        client_ = QDBusConnection::connectToBus(QString::fromStdString(address_), "nm-client");
        ASSERT_TRUE(client_.isConnected());
    }

    void TearDown() override {
        if (fake_ != nullptr) {
            service_.unregisterObject(QStringLiteral("/org/freedesktop/NetworkManager"),
                                      QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus("fake-nm");
            QDBusConnection::disconnectFromBus("nm-client");
            thread_.quit();
            thread_.wait();
            delete fake_;
        }
        if (busPid_ > 0)
            ::kill(busPid_, SIGTERM);
        AdapterLab::TearDown();
    }

    // eth0 as NetworkManager would see it when it runs in the PC's namespace.
    bool ManageEth0() {
        const std::string link = Output("pc", {"ip", "-o", "link", "show", "dev", "eth0"});
        const auto mac = link.find("link/ether ");
        if (mac == std::string::npos) {
            ADD_FAILURE() << link;
            return false;
        }
        fake_->devices[QStringLiteral("eth0")] = kDevicePath;
        fake_->properties[kDevicePath] = {
            {"Managed", true},
            {"Ifindex", static_cast<uint>(std::stoul(link))},
            {"HwAddress", QString::fromStdString(link.substr(mac + 11, 17)).toUpper()},
            {"ActiveConnection", Path("/")},
            {"AvailableConnections", QVariant::fromValue(QList<QDBusObjectPath>{})},
            {"Dhcp4Config", Path("/")}};
        return true;
    }

    QVariant& DeviceProperty(const char* name) { return fake_->properties[kDevicePath][name]; }

    std::string address_;
    pid_t busPid_ = 0;
    QThread thread_;
    FakeNetworkManager* fake_ = nullptr;
    QDBusConnection service_{QString()};
    QDBusConnection client_{QString()};
};

TEST_F(NetworkManagerBackend, ManagesOnlyThisVeryInterface) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw"}));
    ASSERT_TRUE(ManageEth0());
    const QVariant realIndex = DeviceProperty("Ifindex");
    const QVariant realHw = DeviceProperty("HwAddress");
    hostnet::NetworkManagerClient nm(client_);

    struct Case {
        const char* what;
        const char* property;
        QVariant value;
        const char* interfaceName;
        bool managed;
    };
    const Case cases[] = {
        {"the same interface", nullptr, {}, "eth0", true},
        {"not managed", "Managed", false, "eth0", false},
        {"another hardware address", "HwAddress", QStringLiteral("02:00:00:00:00:01"), "eth0",
         false},
        {"another index (another namespace)", "Ifindex", realIndex.toUInt() + 1000, "eth0", false},
        {"loopback, which is no adapter", nullptr, {}, "lo", false},
        {"an interface that is not there", nullptr, {}, "nosuch0", false},
    };
    for (const Case& c : cases) {
        DeviceProperty("Managed") = true;
        DeviceProperty("Ifindex") = realIndex;
        DeviceProperty("HwAddress") = realHw;
        if (c.property != nullptr)
            DeviceProperty(c.property) = c.value;
        EXPECT_EQ(nm.ManagedDevice(c.interfaceName), c.managed ? kDevicePath : QString()) << c.what;
    }

    DeviceProperty("Managed") = true;
    ASSERT_TRUE(service_.unregisterService(QStringLiteral("org.freedesktop.NetworkManager")));
    EXPECT_TRUE(nm.ManagedDevice("eth0").isEmpty()) << "no NetworkManager on the bus";
}

TEST_F(NetworkManagerBackend, RepairSwitchesTheActiveProfileToAutomaticAndActivatesIt) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw"}));
    ASSERT_TRUE(ManageEth0());
    DeviceProperty("ActiveConnection") = Path(kActivePath);
    fake_->properties[kActivePath] = {{"Connection", Path(kProfilePath)}};
    const Routes routes = {{0x0064a8c0u, 24, 0x0100000au, 10}};
    const QByteArray mac("\x02\x11\x22\x33\x44\x55", 6);
    fake_->profile = {
        {"connection", {{"id", "Wired"}, {"type", "802-3-ethernet"}, {"interface-name", "eth0"}}},
        {"802-3-ethernet", {{"mac-address", mac}}},
        {"ipv4",
         {{"method", "manual"},
          {"addresses", QVariant::fromValue(Routes{{0x0500000au, 24, 0x0100000au}})},
          {"address-data",
           QVariant::fromValue(QList<QVariantMap>{{{"address", "10.0.0.5"}, {"prefix", 24u}}})},
          {"gateway", "10.0.0.1"},
          {"dns", QVariant::fromValue(QList<uint>{0x0808080au})},
          {"dns-search", QStringList{"lab"}},
          {"routes", QVariant::fromValue(routes)},
          {"may-fail", false}}}};

    const auto settings = SystemTcpIpSettings("eth0", client_);
    EXPECT_TRUE(RepairAdapter(*settings, "eth0", 1));

    const auto updates = fake_->Calls("Update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].path(), kProfilePath);
    const auto sent = qdbus_cast<NmSettings>(updates[0].arguments().value(0));
    const QVariantMap ipv4 = sent.value("ipv4");
    EXPECT_EQ(ipv4.value("method").toString(), "auto");
    for (const char* fixed : {"addresses", "address-data", "gateway", "dns"})
        EXPECT_FALSE(ipv4.contains(fixed)) << fixed;
    EXPECT_EQ(ipv4.value("dns-search").toStringList(), QStringList{"lab"});
    EXPECT_EQ(qdbus_cast<Routes>(ipv4.value("routes")), routes);
    EXPECT_EQ(ipv4.value("may-fail"), QVariant(false));
    EXPECT_EQ(sent.value("802-3-ethernet").value("mac-address").toByteArray(), mac);
    EXPECT_EQ(sent.value("connection").value("id").toString(), "Wired");

    const auto activations = fake_->Calls("ActivateConnection");
    ASSERT_EQ(activations.size(), 1u);
    const QList<QVariant> args = activations[0].arguments();
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0].value<QDBusObjectPath>().path(), kProfilePath);
    EXPECT_EQ(args[1].value<QDBusObjectPath>().path(), kDevicePath);
    EXPECT_EQ(args[2].value<QDBusObjectPath>().path(), "/");
    // NetworkManager did the work: the interface itself was not touched.
    EXPECT_NE(Output("pc", {"ip", "-4", "-o", "addr", "show", "eth0"}).find("10.0.0.5/24"),
              std::string::npos);
}

TEST_F(NetworkManagerBackend, WithoutAProfileAnAutomaticOneIsAddedAndActivated) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw"}));
    ASSERT_TRUE(ManageEth0());
    const auto settings = SystemTcpIpSettings("eth0", client_);
    EXPECT_TRUE(RepairAdapter(*settings, "eth0", 1));
    EXPECT_TRUE(fake_->Calls("Update").empty());
    const auto adds = fake_->Calls("AddAndActivateConnection");
    ASSERT_EQ(adds.size(), 1u);
    const QList<QVariant> args = adds[0].arguments();
    ASSERT_EQ(args.size(), 3);
    const auto sent = qdbus_cast<NmSettings>(args[0]);
    EXPECT_EQ(sent.value("ipv4").value("method").toString(), "auto");
    EXPECT_EQ(args[1].value<QDBusObjectPath>().path(), kDevicePath);
}

TEST_F(NetworkManagerBackend, RefusedUpdateStopsTheRepair) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw"}));
    ASSERT_TRUE(ManageEth0());
    DeviceProperty("AvailableConnections") =
        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kProfilePath)});
    fake_->profile = {{"ipv4", {{"method", "manual"}}}};
    fake_->refuseUpdate = true;
    const auto settings = SystemTcpIpSettings("eth0", client_);
    EXPECT_FALSE(RepairAdapter(*settings, "eth0", 1));
    EXPECT_EQ(fake_->Calls("Update").size(), 1u); // the first available profile was the one
    EXPECT_TRUE(fake_->Calls("ActivateConnection").empty());
    EXPECT_TRUE(fake_->Calls("AddAndActivateConnection").empty());
}

TEST_F(NetworkManagerBackend, DhcpServerComesFromTheDevicesLease) {
    ASSERT_TRUE(BuildLab({"--pc", "foreign-gw"}));
    ASSERT_TRUE(ManageEth0());
    hostnet::NetworkManagerClient nm(client_);
    EXPECT_EQ(nm.DhcpServer("eth0"), "");
    DeviceProperty("Dhcp4Config") = Path(kDhcpPath);
    const char* values[][2] = {{"192.168.0.1", "192.168.0.1"}, {"192.168.0.1; x", ""}, {"", ""}};
    for (const auto& v : values) {
        fake_->properties[kDhcpPath] = {{"Options", QVariantMap{{"dhcp_server_identifier", v[0]},
                                                                {"ip_address", "192.168.0.150"}}}};
        EXPECT_EQ(nm.DhcpServer("eth0"), v[1]) << v[0];
    }
}

TEST(AutomaticIpv4, ClearsTheFixedPartsOnly) {
    NmSettings profile = {
        {"connection", {{"id", "Office"}}},
        {"ipv4",
         {{"method", "manual"}, {"gateway", "10.0.0.1"}, {"dns-search", QStringList{"lab"}}}}};
    const NmSettings automatic = hostnet::AutomaticIpv4(profile);
    EXPECT_EQ(automatic.value("ipv4"),
              (QVariantMap{{"method", "auto"}, {"dns-search", QStringList{"lab"}}}));
    EXPECT_EQ(automatic.value("connection"), profile.value("connection"));
    EXPECT_EQ(hostnet::AutomaticIpv4({}).value("ipv4"), (QVariantMap{{"method", "auto"}}));
}

} // namespace
} // namespace quvo::testing
