// Runs the profile and proxy tests with a QCoreApplication and a private message bus in place of
// the system bus, so that no NetworkManager of the machine can reach the tests and the tests'
// own NetworkManager service reaches nothing else.
#include "support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);

    // A bus of our own, set as the system bus before anything connects to it.
    auto daemon = std::make_unique<QProcess>();
    daemon->setProgram(QStringLiteral("dbus-daemon"));
    daemon->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon->setStandardErrorFile(QProcess::nullDevice());
    daemon->start();
    std::string address;
    if (daemon->waitForStarted(5000) && daemon->waitForReadyRead(5000))
        address = daemon->readLine().trimmed().toStdString();
    quvo::test::SetPrivateBusAddress(address);
    if (address.empty())
        std::fprintf(stderr, "note: no dbus-daemon; the NetworkManager service tests skip\n");
    setenv("DBUS_SYSTEM_BUS_ADDRESS",
           address.empty() ? "unix:path=/nonexistent/quvo-test-bus" : address.c_str(), 1);

    const int result = RUN_ALL_TESTS();
    daemon->terminate();
    daemon->waitForFinished(5000);
    return result;
}
