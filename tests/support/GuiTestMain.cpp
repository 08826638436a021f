// Test entry for the window tests: the real application object on Qt's offscreen screen
// (unless a platform is chosen), not scaled, so pictures land pixel for pixel.
#include "ui/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // The steps ask what manages the adapter over the system bus: never this machine's own.
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quvo-tests-have-no-system-bus");
    // Should a test still reach the network check, its ping stays on this machine.
    if (qEnvironmentVariableIsEmpty("QUVO_PUBLIC_TEST_ADDRESS"))
        qputenv("QUVO_PUBLIC_TEST_ADDRESS", "127.0.0.1");
    kit::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
