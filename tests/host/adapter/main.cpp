// Test entry: the waits pump events and NetworkManager is spoken to over D-Bus, both of
// which want an application object. Every DHCP client a test starts gets the lab's scripts,
// which never write the machine's resolv.conf, and keeps its files in a folder of this run.
// The system bus is a dead address, so no test reaches the machine's own services.
#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv) {
    char pattern[] = "/tmp/quvo-adapter-tests-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    // The half of a test that runs as a normal user is given its own state folder and its own
    // copies of the scripts.
    const int replace = std::getenv("QUVO_TEST_AS_USER_CHILD") ? 0 : 1;
    const std::string stateDir = std::string(pattern) + "/state";
    setenv("QUVO_DHCP_STATE_DIR", stateDir.c_str(), replace);
    // Nothing here may ask the machine's own services; tests that want one start their own.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quvo-tests-no-bus", 1);
    setenv("QUVO_DHCLIENT_SCRIPT", QUVO_LAB_DHCLIENT_SCRIPT, replace);
    setenv("QUVO_UDHCPC_SCRIPT", QUVO_TEST_UDHCPC_SCRIPT, replace);

    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(pattern);
    return result;
}
