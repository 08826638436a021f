// Helpers for tests that run in a lab of network namespaces (lab/quvo-lab): building and
// tearing down a lab, entering one of its namespaces, and small network clients that refuse
// to send anything unless the calling thread is inside a lab namespace.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace labtest {

struct CommandResult {
    int status = -1; // exit status; -1 when the command did not exit normally
    std::string output;
};

// Runs a program (stdout and stderr captured together) from the network namespace the test
// process started in.
CommandResult RunCommand(const std::vector<std::string>& argv);

bool IsRoot();

// True when the calling thread is in a namespace of a lab (quvo-*), not the one the process
// started in.
bool InLabNamespace();

// One lab, built by the constructor and torn down by the destructor.
class Lab {
public:
    explicit Lab(const std::vector<std::string>& upArgs);
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    std::string Namespace(std::string_view which) const {
        return "quvo-" + name_ + "-" + std::string(which);
    }
    std::string Info(const std::string& key) const;

    // Runs "quvo-lab COMMAND NAME ARGS...".
    CommandResult Script(const std::string& command,
                         const std::vector<std::string>& args = {}) const;
    // Restarts the simulator with these arguments (a new, empty request log).
    bool StartSim(const std::vector<std::string>& args) const;
    std::string RequestLogPath() const { return Info("request_log"); }

private:
    std::string name_;
    bool ok_ = false;
    std::string error_;
    std::map<std::string, std::string> info_;
};

// Moves the calling thread into one of a lab's namespaces for its lifetime.
class InNamespace {
public:
    InNamespace(const Lab& lab, std::string_view which);
    ~InNamespace();
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// A lab whose PC namespace the calling thread has entered, for the benchmarks. Empty (false)
// when it could not be had; the reason, naming `who`, is then on standard error.
struct LabPc {
    std::unique_ptr<Lab> lab;
    std::unique_ptr<InNamespace> pc;
    explicit operator bool() const { return pc != nullptr; }
};
LabPc EnterNewLab(const char* who, const std::vector<std::string>& upArgs);

// --- clients; each refuses (a test failure, nothing sent) outside a lab namespace ---------

struct Datagram {
    bool received = false;
    std::string from;
    std::uint16_t fromPort = 0;
    std::string payload;
    std::uint16_t localPort = 0; // the port the request was sent from
};

// Broadcasts one datagram to 255.255.255.255:port from a socket bound to device, and waits
// up to waitMs for one datagram back.
Datagram BroadcastAndWait(std::string_view payload, std::uint16_t port, const std::string& device,
                          int waitMs);

struct HttpResult {
    bool connected = false;
    bool closedByPeer = false;
    std::string bytes;
    std::uint16_t localPort = 0;
    double ms = 0; // from the end of sending to the end of reading
};

// Connects (up to connectMs), sends the request bytes, reads until the peer closes or readMs
// passed. With splitAt the request goes out in two pieces, pauseMs apart.
HttpResult HttpExchange(const std::string& host, std::uint16_t port, std::string_view request,
                        int connectMs = 1000, int readMs = 3000,
                        std::size_t splitAt = std::string_view::npos, int pauseMs = 0);

// The exact request the wizard sends: no Host line, "Connection:" directly followed by "Close".
std::string WizardRequest(std::string_view path, std::string_view password);
std::string Base64(std::string_view text);

// One ICMP echo; true when the matching echo reply came from address within waitMs.
bool Ping(const std::string& address, int waitMs);

// Sends raw bytes to a UDP port from a socket bound to device (no answer awaited).
bool SendDatagram(std::string_view payload, const std::string& address, std::uint16_t port,
                  const std::string& device);

// The wizard's DHCP probe: a 300-byte DHCPDISCOVER without a hardware address, broadcast from
// device; true when any datagram reaches UDP port 68 within waitMs.
bool DhcpProbeAnswered(const std::string& device, int waitMs);

// --- the simulator's request log ----------------------------------------------------------

struct LogRecord {
    double time = 0;
    std::string kind;
    std::string address;
    unsigned port = 0;
    std::string bytes;
};

// Parses a request log; false (and a test failure) when it is malformed.
bool ReadRequestLog(const std::string& path, std::vector<LogRecord>& records);

double WallSeconds();

// The text between marker and the next "<BR>" after it; false when either is missing.
bool ValueBeforeBr(const std::string& page, std::string_view marker, std::string& value);

} // namespace labtest
