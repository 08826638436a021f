// The router simulator on this machine's loopback interface, on ports the system picks, for
// window tests that need a real router to talk to without any network beyond loopback. Its
// request log tells what the wizard sent; its settings page what it stored.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace quvo::test {

class LoopbackRouter {
public:
    // Starts the simulator with these extra options and waits until it serves.
    explicit LoopbackRouter(const QStringList& options = {});
    ~LoopbackRouter();
    LoopbackRouter(const LoopbackRouter&) = delete;
    LoopbackRouter& operator=(const LoopbackRouter&) = delete;

    bool ok() const { return port_ != 0; }
    const QString& error() const { return error_; }
    // "http://127.0.0.1:PORT"
    std::string Url() const;
    // Points the wizard's run at this router (its URL, and 127.0.0.1 to ping).
    void UseInWizard() const;

    // The targets of the web requests received so far ("/cgi-bin/prim?..."), in order.
    std::vector<std::string> Requests() const;
    // The targets that begin with `prefix`.
    std::vector<std::string> Requests(const std::string& prefix) const;
    // The settings the router stored, one "prim KEY=VALUE" or "wlap KEY=VALUE" line each,
    // read from its log of commands (decoded as the router decodes them).
    std::string StoredSettings(const std::string& password = "") const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    unsigned port_ = 0;
    QString error_;
};

// The simulator beside the test programs.
QString RouterSimPath();

} // namespace quvo::test
