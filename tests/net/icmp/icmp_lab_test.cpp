// The pinger in the lab, against the real kernel: the PC pings the router and the Internet
// side behind it. Where a test needs to see or shape the traffic, a responder in the router's
// namespace makes the kernel there ignore pings, records every echo request that arrives from
// the PC and answers (or sends stray packets) by its own rules. Each test builds its own lab
// and runs inside the PC's namespace; it skips unless run as root.
#include "lab_fixture.h"
#include "net/ICMP.h"

#include <QCoreApplication>
#include <QTimer>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

using labtest::LabTest;
using Bytes = std::vector<std::uint8_t>;

constexpr char kPcAddress[] = "192.168.0.100";
constexpr char kRouter[] = "192.168.0.1";
constexpr std::array<std::uint8_t, 4> kRouterBytes = {192, 168, 0, 1};
constexpr char kEchoText[] = "#From Quvo Cfg App";

std::uint32_t Address(const char* text) {
    return inet_addr(text);
}

std::uint16_t Sum(const Bytes& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        sum += static_cast<std::uint32_t>(b[i] << 8 | (i + 1 < b.size() ? b[i + 1] : 0));
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

void Put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// An ICMP message with a correct checksum.
Bytes Icmp(std::uint8_t type, std::uint8_t code, unsigned id, unsigned seq, const Bytes& rest) {
    Bytes b(8, 0);
    b[0] = type;
    b[1] = code;
    Put16(b, 4, id);
    Put16(b, 6, seq);
    b.insert(b.end(), rest.begin(), rest.end());
    Put16(b, 2, Sum(b));
    return b;
}

// A 20-byte IPv4 header (checksum left 0) in front of an ICMP message.
Bytes Ipv4(std::uint32_t from, std::uint32_t to, const Bytes& icmp) {
    Bytes b(20, 0);
    b[0] = 0x45;
    Put16(b, 2, static_cast<unsigned>(20 + icmp.size()));
    b[8] = 64;
    b[9] = IPPROTO_ICMP;
    std::memcpy(&b[12], &from, 4);
    std::memcpy(&b[16], &to, 4);
    b.insert(b.end(), icmp.begin(), icmp.end());
    return b;
}

// An echo request as the router's namespace received it.
struct SeenRequest {
    std::uint8_t headerBytes = 0;
    std::uint8_t tos = 0;
    std::uint16_t flagsAndOffset = 0;
    std::uint8_t ttl = 0;
    std::uint32_t destination = 0;
    std::uint8_t code = 0;
    bool checksumOk = false;
    std::uint16_t id = 0;
    std::uint16_t seq = 0;
    std::string data;
};

// Sets a sysctl in one of the lab's namespaces.
void Sysctl(const labtest::Lab& lab, const std::string& which, const std::string& setting) {
    const labtest::CommandResult r = lab.Script("exec", {which, "sysctl", "-q", "-w", setting});
    ASSERT_EQ(r.status, 0) << r.output;
}

// Lets the PC's users open ICMP datagram sockets, or not.
void AllowDatagramSockets(const labtest::Lab& lab, bool allow) {
    Sysctl(lab, "pc", std::string("net.ipv4.ping_group_range=") + (allow ? "0 2147483647" : "1 0"));
}

// Takes CAP_NET_RAW out of the calling thread's effective set for its lifetime, as for a user
// without it; only this thread is affected.
class WithoutRawSockets {
public:
    WithoutRawSockets() {
        ok_ = syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[CAP_NET_RAW / 32].effective &= ~(1U << (CAP_NET_RAW % 32));
        ok_ = ok_ && syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutRawSockets() {
        if (ok_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

// The far end: in the router's namespace, with the kernel's own answers switched off.
class Responder {
public:
    struct Rules {
        int answerRequest = 0; // answer the Nth request (1-based); 0: none
        bool strays = false;   // before deciding, send the stray packets below
        int lateErrorMs = 0;   // this long after each request, an error about it; 0: none
    };

    Responder(const labtest::Lab& lab, Rules rules) : lab_(lab), rules_(rules) {
        Sysctl(lab, "router", "net.ipv4.icmp_echo_ignore_all=1");
        std::promise<bool> ready;
        std::future<bool> started = ready.get_future();
        thread_ = std::thread([this, &ready] { Run(ready); });
        ok_ = started.get();
    }
    ~Responder() {
        stop_ = true;
        thread_.join();
        Sysctl(lab_, "router", "net.ipv4.icmp_echo_ignore_all=0");
    }
    bool ok() const { return ok_; }

    std::vector<SeenRequest> Seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void Run(std::promise<bool>& ready) {
        labtest::InNamespace router(lab_, "router");
        const int in = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        const int out = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
        const bool ok = router.ok() && labtest::InLabNamespace() && in >= 0 && out >= 0;
        ready.set_value(ok);
        while (ok && !stop_) {
            pollfd entry{in, POLLIN, 0};
            if (poll(&entry, 1, 20) != 1) {
                continue;
            }
            std::uint8_t buffer[2048];
            const ssize_t n = recv(in, buffer, sizeof buffer, 0);
            const std::size_t header = n >= 20 ? static_cast<std::size_t>(buffer[0] & 0x0F) * 4 : 0;
            std::uint32_t source = 0;
            if (header != 0) {
                std::memcpy(&source, buffer + 12, 4);
            }
            if (header == 0 || static_cast<std::size_t>(n) < header + 8 ||
                source != Address(kPcAddress) || buffer[header] != 8) {
                continue;
            }
            const Bytes icmp(buffer + header, buffer + n);
            SeenRequest r;
            r.headerBytes = static_cast<std::uint8_t>(header);
            r.tos = buffer[1];
            r.flagsAndOffset = Get16(buffer + 6);
            r.ttl = buffer[8];
            std::memcpy(&r.destination, buffer + 16, 4);
            r.code = icmp[1];
            r.checksumOk = Sum(icmp) == 0;
            r.id = Get16(&icmp[4]);
            r.seq = Get16(&icmp[6]);
            r.data.assign(icmp.begin() + 8, icmp.end());
            int count = 0;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(r);
                count = static_cast<int>(seen_.size());
            }
            if (rules_.strays) {
                SendStrays(out, r);
            }
            if (count == rules_.answerRequest) {
                const Bytes data(r.data.begin(), r.data.end());
                Send(out, r.destination, Icmp(0, 0, r.id, r.seq, data));
            }
            if (rules_.lateErrorMs != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(rules_.lateErrorMs));
                // "Administratively prohibited", a hard error (a firewall's reject).
                Send(out, r.destination, ErrorAbout(r, r.destination, r.id, r.seq, 13));
            }
        }
        if (in >= 0) {
            close(in);
        }
        if (out >= 0) {
            close(out);
        }
    }

    static void Send(int fd, std::uint32_t from, const Bytes& icmp) {
        const Bytes packet = Ipv4(from, Address(kPcAddress), icmp);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = Address(kPcAddress);
        EXPECT_EQ(sendto(fd, packet.data(), packet.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(packet.size()))
            << std::strerror(errno);
    }

    // A destination unreachable (by default: host unreachable) about a request like r to
    // `to` with `id` and `seq`.
    static Bytes ErrorAbout(const SeenRequest& r, std::uint32_t to, unsigned id, unsigned seq,
                            std::uint8_t code = 1) {
        const Bytes data(r.data.begin(), r.data.end());
        return Icmp(3, code, 0, 0, Ipv4(Address(kPcAddress), to, Icmp(8, 0, id, seq, data)));
    }

    // Everything that looks like an answer to request r but is not one.
    static void SendStrays(int fd, const SeenRequest& r) {
        const std::uint32_t target = r.destination;
        const Bytes data(r.data.begin(), r.data.end());
        const unsigned otherId = r.id ^ 0x5A5Au;
        Bytes badSum = Icmp(0, 0, r.id, r.seq, data);
        badSum[2] ^= 0x01;
        Bytes cut = Icmp(0, 0, r.id, r.seq, {});
        cut.resize(6);
        Put16(cut, 2, 0);
        Put16(cut, 2, Sum(cut));
        Send(fd, target, Icmp(0, 0, otherId, r.seq, data));                  // other identifier
        Send(fd, target, Icmp(0, 0, r.id, r.seq + 1, data));                 // next sequence
        Send(fd, target, Icmp(0, 0, r.id, r.seq - 1u, data));                // earlier sequence
        Send(fd, Address("192.168.0.2"), Icmp(0, 0, r.id, r.seq, data));     // other source
        Send(fd, target, badSum);                                            // wrong checksum
        Send(fd, target, cut);                                               // 6 bytes
        Send(fd, target, Icmp(8, 0, r.id, r.seq, data));                     // a request
        Send(fd, target, Icmp(0, 0, otherId, r.seq, Bytes(1400, 'x')));      // longer than ours
        Send(fd, target, ErrorAbout(r, target, otherId, r.seq));             // someone else's
        Send(fd, target, ErrorAbout(r, target, r.id, r.seq + 1));            // another sequence
        Send(fd, target, ErrorAbout(r, Address("100.64.0.1"), r.id, r.seq)); // another target
    }

    const labtest::Lab& lab_;
    const Rules rules_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool ok_ = false;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Counts timer ticks, which only arrive while someone processes the thread's events.
struct EventCounter {
    EventCounter() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(20);
    }
    QTimer timer;
    int ticks = 0;
};

const char* KindName(quvo::IcmpSocketKind kind) {
    switch (kind) {
    case quvo::IcmpSocketKind::Datagram:
        return "datagram";
    case quvo::IcmpSocketKind::Raw:
        return "raw";
    case quvo::IcmpSocketKind::None:
        break;
    }
    return "none";
}

} // namespace

namespace quvo {
void PrintTo(IcmpSocketKind kind, std::ostream* out) {
    *out << KindName(kind);
}
} // namespace quvo

namespace {

class IcmpLab : public LabTest {
protected:
    bool BuildPc(const std::vector<std::string>& extra = {"--no-routersim"}) {
        std::vector<std::string> args = {"--pc", "fixed"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Build(args);
    }
};

// --- the kind of socket -----------------------------------------------------------------

struct KindCase {
    bool datagramAllowed;
    bool rawAllowed;
    quvo::IcmpSocketKind kind;
};

void PrintTo(const KindCase& c, std::ostream* out) {
    *out << "datagram" << (c.datagramAllowed ? "Allowed" : "Denied") << "_raw"
         << (c.rawAllowed ? "Allowed" : "Denied");
}

class IcmpSocketKinds : public IcmpLab, public ::testing::WithParamInterface<KindCase> {};

// A datagram socket where net.ipv4.ping_group_range allows one (no privilege needed), else a
// raw socket; with neither, nothing is sent and every ping is unanswered. The real kernel
// answers every kind that opens: the router on the LAN and the Internet behind it.
TEST_P(IcmpSocketKinds, UsesWhatTheSystemAllows) {
    const KindCase& c = GetParam();
    ASSERT_TRUE(BuildPc());
    AllowDatagramSockets(lab(), c.datagramAllowed);
    std::unique_ptr<WithoutRawSockets> lowered;
    if (!c.rawAllowed) {
        lowered = std::make_unique<WithoutRawSockets>();
        ASSERT_TRUE(lowered->ok());
    }
    const bool opens = c.kind != quvo::IcmpSocketKind::None;
    {
        quvo::CICMP pinger;
        EXPECT_EQ(pinger.OpenIcmp(), opens);
        EXPECT_EQ(pinger.socketKind(), c.kind) << KindName(pinger.socketKind());
        pinger.SetTarget(kRouter);
        EXPECT_EQ(pinger.SendEcho(), opens);
        pinger.CloseIcmp();
        EXPECT_EQ(pinger.socketKind(), quvo::IcmpSocketKind::None);
        EXPECT_FALSE(pinger.SendEcho()) << "sent after CloseIcmp";
    }
    for (const std::string& target : {lab().Info("router_lan"), lab().Info("wan_gateway"),
                                      lab().Info("dns_server"), lab().Info("public_address")}) {
        EXPECT_EQ(quvo::PingHost(target), opens) << target;
    }
    EXPECT_EQ(quvo::PingAddress(kRouterBytes), opens);
}

INSTANTIATE_TEST_SUITE_P(Lab, IcmpSocketKinds,
                         ::testing::Values(KindCase{true, true, quvo::IcmpSocketKind::Datagram},
                                           KindCase{true, false, quvo::IcmpSocketKind::Datagram},
                                           KindCase{false, true, quvo::IcmpSocketKind::Raw},
                                           KindCase{false, false, quvo::IcmpSocketKind::None}));

// --- per socket kind: the request on the wire, strays, errors -----------------------------

class IcmpPerKind : public IcmpLab, public ::testing::WithParamInterface<quvo::IcmpSocketKind> {
protected:
    // The PC's lab with the socket kind of the parameter.
    bool BuildForKind() {
        if (!BuildPc()) {
            return false;
        }
        AllowDatagramSockets(lab(), GetParam() == quvo::IcmpSocketKind::Datagram);
        quvo::CICMP probe;
        probe.OpenIcmp();
        EXPECT_EQ(probe.socketKind(), GetParam()) << KindName(probe.socketKind());
        return probe.socketKind() == GetParam();
    }
};

// The address bytes 192, 168, 0, 1 reach 192.168.0.1 as one echo request that carries
// exactly the 18 bytes "#From Quvo Cfg App", with time-to-live 128, type of service 0, no IP
// options and no "don't fragment" flag.
TEST_P(IcmpPerKind, RequestAsTheTargetReceivesIt) {
    ASSERT_TRUE(BuildForKind());
    Responder responder(lab(), {.answerRequest = 1});
    ASSERT_TRUE(responder.ok());
    EXPECT_TRUE(quvo::PingAddress(kRouterBytes));
    const std::vector<SeenRequest> seen = responder.Seen();
    ASSERT_EQ(seen.size(), 1u);
    const SeenRequest& r = seen[0];
    EXPECT_EQ(r.data, std::string(kEchoText));
    EXPECT_EQ(r.data.size(), 18u);
    EXPECT_EQ(r.ttl, 128);
    EXPECT_EQ(r.tos, 0);
    EXPECT_EQ(r.headerBytes, 20) << "IP options were sent";
    EXPECT_EQ(r.flagsAndOffset, 0) << "flags or a fragment offset were set";
    EXPECT_EQ(r.destination, Address(kRouter));
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.checksumOk);
}

// Replies with another identifier, another sequence or from another address, a wrong
// checksum, a cut header, a request instead of a reply, an oversized packet and errors about
// other requests: none answers the ping or ends an attempt early...
TEST_P(IcmpPerKind, StrayTrafficIsNoAnswer) {
    ASSERT_TRUE(BuildForKind());
    Responder responder(lab(), {.answerRequest = 0, .strays = true});
    ASSERT_TRUE(responder.ok());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(quvo::PingHost(kRouter));
    EXPECT_GE(MsSince(start), 3 * 1300 - 50) << "a stray packet ended an attempt";
    EXPECT_EQ(responder.Seen().size(), 3u);
}

// ...and none hides the real reply that follows them.
TEST_P(IcmpPerKind, ReplyAfterStrayTrafficCounts) {
    ASSERT_TRUE(BuildForKind());
    Responder responder(lab(), {.answerRequest = 2, .strays = true});
    ASSERT_TRUE(responder.ok());
    EXPECT_TRUE(quvo::PingHost(kRouter));
    EXPECT_EQ(responder.Seen().size(), 2u);
}

// A destination unreachable about the request (the router has an "unreachable" route to
// 203.0.113.0/24) leaves the attempt unanswered at once rather than after its second.
TEST_P(IcmpPerKind, IcmpErrorIsUnanswered) {
    ASSERT_TRUE(BuildForKind());
    const labtest::CommandResult route =
        lab().Script("exec", {"router", "ip", "route", "add", "unreachable", "203.0.113.0/24"});
    ASSERT_EQ(route.status, 0) << route.output;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(quvo::PingHost("203.0.113.7"));
    EXPECT_LT(MsSince(start), 3 * 1000) << "the errors did not end the attempts";
    EXPECT_GE(MsSince(start), 3 * 300 - 50);
}

// An error about a request that comes after its wait, during the pause, neither ends nor
// spoils the next attempt: every attempt is still sent.
TEST_P(IcmpPerKind, LateErrorDoesNotSpoilTheNextAttempt) {
    ASSERT_TRUE(BuildForKind());
    Responder responder(lab(), {.lateErrorMs = 1150});
    ASSERT_TRUE(responder.ok());
    EXPECT_FALSE(quvo::PingHost(kRouter));
    EXPECT_EQ(responder.Seen().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Lab, IcmpPerKind,
                         ::testing::Values(quvo::IcmpSocketKind::Datagram,
                                           quvo::IcmpSocketKind::Raw),
                         [](const auto& info) { return std::string(KindName(info.param)); });

// --- attempts and waits -------------------------------------------------------------------

struct AttemptCase {
    const char* name;
    std::variant<const char*, std::array<std::uint8_t, 4>> target; // PingHost or PingAddress
    int answerRequest;
    bool answered;
    std::size_t requests; // as the router saw them
    int waits;            // 300 ms pumping waits that must have passed
};

void PrintTo(const AttemptCase& c, std::ostream* out) {
    *out << c.name;
}

class IcmpAttempts : public IcmpLab, public ::testing::WithParamInterface<AttemptCase> {};

// Each attempt waits up to 1000 ms for its reply; every unanswered attempt is followed by a
// 300 ms wait that keeps processing events, and an answer ends the pinging at once.
TEST_P(IcmpAttempts, TriesAndWaits) {
    const AttemptCase& c = GetParam();
    ASSERT_TRUE(BuildPc());
    Responder responder(lab(), {.answerRequest = c.answerRequest});
    ASSERT_TRUE(responder.ok());
    EventCounter events;
    const auto start = std::chrono::steady_clock::now();
    const bool answered = std::holds_alternative<const char*>(c.target)
                              ? quvo::PingHost(std::get<const char*>(c.target))
                              : quvo::PingAddress(std::get<std::array<std::uint8_t, 4>>(c.target));
    const double ms = MsSince(start);
    EXPECT_EQ(answered, c.answered);
    const std::vector<SeenRequest> seen = responder.Seen();
    EXPECT_EQ(seen.size(), c.requests);
    // Lower bound only: the requests that went unanswered waited their second, and every
    // wait its 300 ms.
    const int unansweredRequests = static_cast<int>(c.requests) - (c.answered ? 1 : 0);
    EXPECT_GE(ms, unansweredRequests * 1000 + c.waits * 300 - 50);
    if (c.waits == 0) {
        EXPECT_EQ(events.ticks, 0) << "events were processed although no wait was due";
    } else {
        EXPECT_GE(events.ticks, c.waits) << "the waits did not process events";
    }
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].id, seen[0].id) << "one pinger, one identifier";
        EXPECT_NE(seen[i].seq, seen[i - 1].seq) << "each attempt is a new request";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lab, IcmpAttempts,
    ::testing::Values(AttemptCase{"HostAnsweredAtOnce", kRouter, 1, true, 1, 0},
                      AttemptCase{"HostAnsweredThirdTime", kRouter, 3, true, 3, 2},
                      AttemptCase{"HostNeverAnswers", kRouter, 0, false, 3, 3},
                      AttemptCase{"AddressNeverAnswers", kRouterBytes, 0, false, 10, 10},
                      // inet_addr cannot read it: the all-ones address, which is never sent
                      AttemptCase{"UnreadableText", "router.quvo.lab", 0, false, 0, 3},
                      // inet_addr reads it as 0.0.0.0: Linux sends that to this machine,
                      // whose reply from 127.0.0.1 is no answer
                      AttemptCase{"UnspecifiedAddress", "0.0.0", 0, false, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// After the restart command the router is silent for a while; PingAddress keeps trying until
// it is back.
TEST_F(IcmpLab, PingAddressWaitsForTheRestartedRouter) {
    ASSERT_TRUE(BuildPc({"--", "--restart-seconds", "3"}));
    const labtest::HttpResult restart =
        labtest::HttpExchange(kRouter, 80, labtest::WizardRequest("/cgi-bin/rebo?", ""));
    ASSERT_TRUE(restart.connected);
    ASSERT_NE(restart.bytes.find(" 200 "), std::string::npos) << restart.bytes;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(quvo::PingAddress(kRouterBytes));
    EXPECT_GE(MsSince(start), 2500) << "answered while the router was silent";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
